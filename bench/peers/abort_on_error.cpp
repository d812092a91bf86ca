// The codec ends a command through InterfError; a benchmark has no host to
// return to, so a failure prints the message and stops the process.
#include <cstdio>
#include <cstdlib>

#include "interface/error.h"

void InterfError(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}
