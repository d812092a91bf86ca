/* [A, B] = mex_output_probe(H, W, NCOLORS): an H-by-W and an NCOLORS-by-3 double
 * matrix, every element written once, and nothing else. Its time and peak memory
 * are what the host itself costs any module that returns matrices of that size
 * (Octave copies a module's outputs into its own arrays on return), the floor
 * that imgload's figures are read against. */
#include "mex.h"

static mxArray* filled(size_t rows, size_t cols) {
    mxArray* a = mxCreateDoubleMatrix(rows, cols, mxREAL);
    double* p = mxGetPr(a);
    for (size_t i = 0; i < rows * cols; ++i) p[i] = 1.0;
    return a;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 3) mexErrMsgTxt("mex_output_probe: three inputs, H, W and NCOLORS");
    (void)nlhs;
    plhs[0] = filled((size_t)mxGetScalar(prhs[0]), (size_t)mxGetScalar(prhs[1]));
    plhs[1] = filled((size_t)mxGetScalar(prhs[2]), 3);
}
