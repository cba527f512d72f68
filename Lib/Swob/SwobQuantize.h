// Quantisers: values put onto the grids of the object records, and the colour word mask.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// -1000 .. 1097.151 in steps of 0.001 (21 bits).
double RoundSwobOffsetCoordinate(double value);
// -181 .. 228.4 in steps of 0.2 degrees (11 bits).
double RoundSwobHeading(double heading);
// Whole numbers 0 .. 4095.
double RoundSwobUint12(double value);
// -8,388,608 .. 8,388,607.984375 in steps of 1/64 (30 bits).
double RoundSwobPositionCoordinate(double value);
// 0.1 .. 10 (16 bits).
double RoundSwobScale(double scale);
// 0 .. 1.27 in steps of 0.01 (7 bits).
double RoundSwobUnitFraction(double value);
// Limited to -181 .. 180, then on the heading grid.
double ClampAndRoundSwobHeading(double heading);
// Wrapped into -181 .. 179 and put on the 0.2-degree grid; -181 and 179 both occur.
double NormalizeAndRoundSwobHeading(double heading);
// The low 24 bits (0xRRGGBB).
u32 SwobRgb8BitColorMask(u32 color);
