// Our small host for tests: builds input matrices, calls a module's mexFunction the
// way a real host does, and hands back the outputs or the error message.
//
// Lifetime rules, as a real host keeps them:
// - arrays made with the make_* helpers belong to the test (ArrayPtr);
// - arrays and mxMalloc memory created during a call and not stored in plhs are
//   reclaimed when the call ends, whether it returns or ends in an error;
// - the error exit throws mex_error, caught by call(); no module code after it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/mex_host.h"

namespace host {

struct ArrayDeleter {
    void operator()(mxArray* m) const noexcept;
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

struct mex_error : std::runtime_error {
    explicit mex_error(const std::string& message, std::string id = {})
        : std::runtime_error(message), identifier(std::move(id)) {}
    std::string identifier;  // empty for mexErrMsgTxt
};

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct CallResult {
    bool ok = false;                // the call returned (no error exit)
    std::string error;              // the message of the error exit, when !ok
    std::string error_id;           // its identifier ("" when it had none)
    std::vector<ArrayPtr> outputs;  // nlhs slots; null where the module stored nothing
};

CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs);

// Inputs. Data is column-major.
ArrayPtr make_double(std::size_t rows, std::size_t cols, const std::vector<double>& re = {},
                     const std::vector<double>& im = {});
ArrayPtr make_scalar(double v);
ArrayPtr make_string(std::string_view text);  // 1 x n char
ArrayPtr make_char(std::size_t rows, std::size_t cols, std::string_view column_major_text);
// Any numeric or logical class with N-d dims; bytes is the raw element storage.
ArrayPtr make_numeric(mxClassID cls, const std::vector<std::size_t>& dims,
                      const std::vector<uint8_t>& bytes = {});
ArrayPtr make_sparse_double(std::size_t rows, std::size_t cols);
ArrayPtr make_cell(std::size_t rows, std::size_t cols);
ArrayPtr make_struct();
ArrayPtr make_function_handle();

// Reading outputs.
std::vector<double> real_of(const mxArray* m);
std::vector<double> imag_of(const mxArray* m);

// Arrays currently alive in the host (made by tests or during calls): a leak check.
std::size_t live_arrays();
// mxMalloc blocks currently alive.
std::size_t live_blocks();

// Largest array or mxMalloc block, in bytes, that a module may have the host make
// during a call; beyond it the host ends the call with an out-of-memory error, as
// a real host does when it cannot allocate an output. Unset (the default): no
// limit. Lets a test end a command from the host side.
void set_allocation_limit(std::size_t bytes);

// The host's rand as a module reaches it through mexCallMATLAB: each call returns
// a copy of result (the default: the 1x1 double 0.5). A null result restores the
// default.
void set_rand_result(ArrayPtr result);
// How many times a module has called the host's rand so far.
std::size_t rand_calls();
// A user's interrupt (Ctrl-C), as a module sees it: its checks number 1 to
// checks - 1 from now find nothing pending, check number `checks` finds the
// interrupt (and consumes it). 0, the default: never.
void set_interrupt_after(std::size_t checks);

}  // namespace host
