// The stablefit module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablefit();

DEFINE_MODULE_ENTRY(LAB_stablefit, "stablefit")
