// The one way out of a command on error. Declared apart from the call frame so
// that codec and library code can end a command without seeing the host's API.
#pragma once

// Passes message unchanged to the host's error exit. Never returns: under Octave
// and our own host the exit unwinds the stack (destructors run), under MATLAB it
// does not, so callers release what they own before calling it.
[[noreturn]] void InterfError(const char* message);

// The same, with an error identifier "gifstable:<command>:<reason>" that users
// can catch (err.identifier in Octave and MATLAB). The message is passed as text,
// never as a format.
[[noreturn]] void InterfErrorId(const char* identifier, const char* message);

// The same with the identifier "gifstable:<command>:<reason>", the command being
// the module's own (command.h). reason: a short lower-case word ("nargin",
// "notgif", "write", ...).
[[noreturn]] void InterfFail(const char* reason, const char* message);
