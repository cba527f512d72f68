// Numbers of a HUD description: integers and the comma-separated column widths and row heights.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

constexpr u32 GameKitHudMaxSizes = 100;
constexpr int GameKitHudMaxSize = 4096;

// A decimal integer with an optional sign, blanks around it allowed; false for anything else or
// a value beyond 32 bits.
bool ParseGameKitHudInteger(const WChar* text, int* out);
// At most 100 sizes of 0 to 4096 separated by commas; false for an empty list, an empty or
// unreadable entry, a negative or larger size, or more entries.
bool ParseGameKitHudSizes(const WChar* text, std::vector<int>* out);
