// Record layouts of the graphics interface, checked with 32-bit pointers.
#include <cstddef>

#include "tarvex/vd.h"
#include "tarvex/vg.h"

// The font-attribute record: 56 bytes, fields in the order the programs fill them.
static_assert(sizeof(FATTRS) == 56);
static_assert(offsetof(FATTRS, fsSelection) == 2 && offsetof(FATTRS, lMatch) == 4);
static_assert(offsetof(FATTRS, szFacename) == 8 && offsetof(FATTRS, idRegistry) == 40);
static_assert(offsetof(FATTRS, usCodePage) == 42 && offsetof(FATTRS, lMaxBaselineExt) == 44);
static_assert(offsetof(FATTRS, lAveCharWidth) == 48 && offsetof(FATTRS, fsType) == 52 &&
              offsetof(FATTRS, fsFontUse) == 54);
// Bitmap headers: the 64-byte form followed by 4-byte colour entries, and the 12-byte form.
static_assert(sizeof(BITMAPINFOHEADER2) == 64);
static_assert(offsetof(BITMAPINFOHEADER2, cPlanes) == 12 && offsetof(BITMAPINFOHEADER2, cBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER2, cclrUsed) == 32);
static_assert(offsetof(BITMAPINFO2, argbColor) == 64 && sizeof(RGB2) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == 12 && offsetof(BITMAPINFO, argbColor) == 12 && sizeof(RGB) == 3);
static_assert(sizeof(MATRIXLF) == 36 && sizeof(ARCPARAMS) == 16 && sizeof(SIZEF) == 8 && sizeof(GRADIENTL) == 8);
// Device open data: nine pointers.
static_assert(sizeof(DEVOPENSTRUC) == 36 && offsetof(DEVOPENSTRUC, pszDataType) == 12);
static_assert(offsetof(DRIVDATA, szDeviceName) == 8 && offsetof(DRIVDATA, abGeneralData) == 40);
