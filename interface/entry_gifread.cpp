// The gifread module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_gifread();

DEFINE_MODULE_ENTRY(LAB_gifread, "gifread")
