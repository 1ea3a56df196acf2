#pragma once
// Writing a composed bitmap as a PNG file (through WIC).

#include <string>

#include "wrenui/WrenBitmap.h"

// Writes the bitmap's premultiplied pixels as a PNG file; false when it cannot.
bool SavePngFile(const TWrenBitmap32& bmp, const std::wstring& path);
