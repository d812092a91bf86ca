// The stableinv module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_stableinv();

DEFINE_MODULE_ENTRY(LAB_stableinv, "stableinv")
