// The stablernd module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablernd();

DEFINE_MODULE_ENTRY(LAB_stablernd, "stablernd")
