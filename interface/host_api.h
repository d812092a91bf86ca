// Selects the mx/mex interface the layer is compiled against: the real host's own
// header for a module (Octave or MATLAB), our small test host otherwise. Only the
// host interface layer and the command gateways include this file.
#pragma once

#if defined(HOST_OCTAVE) || defined(HOST_MATLAB)
#include <mex.h>
#else
#include "host/mex_host.h"
#endif
