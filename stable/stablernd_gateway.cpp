// Gateway of the stablernd command (not built yet).
#include "interface/interf.h"

void LAB_stablernd() { InterfError("stablernd : not available yet\n"); }
