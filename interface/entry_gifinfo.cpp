// The gifinfo module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_gifinfo();

DEFINE_MODULE_ENTRY(LAB_gifinfo, "gifinfo")
