// The stablespectral module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablespectral();

DEFINE_MODULE_ENTRY(LAB_stablespectral, "stablespectral")
