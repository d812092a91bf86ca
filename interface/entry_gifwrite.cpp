// The gifwrite module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_gifwrite();

DEFINE_MODULE_ENTRY(LAB_gifwrite, "gifwrite")
