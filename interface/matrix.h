// Typed access to host matrices: the neutral matrix operations through which the
// gateways test, read, create and reshape host matrices. Each check that fails
// ends the command through the host's error exit with a fixed message and the
// identifier gifstable:<command>:<reason> (InterfFail), the reason one of
// notnumeric, notdouble, notcomplex, notuint8, notlogical, nomemory, badtype,
// notimplemented.
#pragma once

#include <cstdint>

#include "interface/host_api.h"

int32_t MatrixIsNumeric(const mxArray* m);
int32_t MatrixIsReal(const mxArray* m);
int32_t MatrixIsComplex(const mxArray* m);
int32_t MatrixIsScalar(const mxArray* m);
// A character matrix of exactly one row (a 1x0 one counts).
int32_t MatrixIsString(const mxArray* m);
// Writes "complex", "real" or "string" into type (at least 8 bytes); leaves it
// untouched for any other class.
void MatrixGetType(const mxArray* m, char* type);
int32_t MatrixGetWidth(const mxArray* m);
int32_t MatrixGetHeight(const mxArray* m);
// The characters as NUL-terminated text, converted by the host itself so that
// multibyte text comes out whole. Release it with MatrixFreeString.
char* MatrixReadString(const mxArray* m);
void MatrixFreeString(char* text);
mxArray* MatrixCreateString(const char* text);
void MatrixFree(mxArray* m);
// type is "real" or "complex", exactly.
mxArray* MatrixCreate(int32_t rows, int32_t columns, const char* type);
// Only for full (not sparse) double matrices: any other class holds no array of
// rows x columns doubles.
double* MatrixGetPr(const mxArray* m);
double* MatrixGetPi(const mxArray* m);
double MatrixGetScalar(const mxArray* m);
void MatrixTranspose(mxArray* m);
int32_t MatrixMemSize();
