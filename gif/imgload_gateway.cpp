// Gateway of the imgload command (not built yet).
#include "interface/interf.h"

void LAB_imgload() { InterfError("imgload : not available yet\n"); }
