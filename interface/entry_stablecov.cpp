// The stablecov module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablecov();

DEFINE_MODULE_ENTRY(LAB_stablecov, "stablecov")
