// Gateway of the tailprobe command (not built yet).
#include "interface/interf.h"

void LAB_tailprobe() { InterfError("tailprobe : not available yet\n"); }
