// The stablecdf module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablecdf();

DEFINE_MODULE_ENTRY(LAB_stablecdf, "stablecdf")
