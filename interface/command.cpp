#include "interface/command.h"

#include <cstdio>

#include "interface/error.h"

namespace {

const char* command = "unknown";

// "gifstable:" + command + ":" + reason; longer ones are cut (none of ours is).
constexpr int kIdentifierMax = 96;

}  // namespace

void InterfSetCommand(const char* name) { command = name; }

const char* InterfCommand() { return command; }

void InterfFail(const char* reason, const char* message) {
    char identifier[kIdentifierMax];
    std::snprintf(identifier, sizeof identifier, "gifstable:%s:%s", command, reason);
    InterfErrorId(identifier, message);
}
