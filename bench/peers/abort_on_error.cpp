// The codec ends a command through the layer's error exit; a benchmark has no
// host to return to, so a failure prints the message and stops the process.
#include <cstdio>
#include <cstdlib>

#include "interface/error.h"

void InterfError(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

void InterfErrorId(const char* identifier, const char* message) {
    std::fputs(identifier, stderr);
    std::fputs(": ", stderr);
    InterfError(message);
}

void InterfFail(const char* reason, const char* message) { InterfErrorId(reason, message); }
