// The stablepdf module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stablepdf();

DEFINE_MODULE_ENTRY(LAB_stablepdf, "stablepdf")
