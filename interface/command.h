// The name of the command a module serves, module-wide, so that every error of
// the module (its gateway's, its codec's, the matrix operations') carries the
// identifier "gifstable:<command>:<reason>". Each module's entry sets it on every
// call, before the gateway runs.
#pragma once

// name must live as long as the module (a string literal).
void InterfSetCommand(const char* name);
// The name set last; "unknown" before any.
const char* InterfCommand();
