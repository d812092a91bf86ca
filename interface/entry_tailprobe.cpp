// The tailprobe module's entry: binds mexFunction to its gateway.
#include "interface/interf.h"

void LAB_tailprobe();

DEFINE_MODULE_ENTRY(LAB_tailprobe, "tailprobe")
