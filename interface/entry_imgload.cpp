// The imgload module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_imgload();

DEFINE_MODULE_ENTRY(LAB_imgload, "imgload")
