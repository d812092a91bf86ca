// Gateway of the gifwrite command (not built yet).
#include "interface/interf.h"

void LAB_gifwrite() { InterfError("gifwrite : not available yet\n"); }
