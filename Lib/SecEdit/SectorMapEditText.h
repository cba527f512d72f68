// The readers of the sector map edit service's query values: positions, sector lists and host
// lists. Outside text: every reader is bounded and never reads past the terminator.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Decimal digits only, without overflow.
ZAMTA_NETCLIENT_API bool SecEditParseU64(const WChar* text, u64* out);

// Decimal numbers separated by any other characters; a text that starts with another character
// yields a first 0, and a number too large for 64 bits yields UINT64_MAX.
ZAMTA_NETCLIENT_API std::vector<u64> SecEditNumberList(const WChar* text);

// "(x,y,z)": three decimal numbers after "(", the last followed by ")" or the end; blanks around
// the numbers. False for anything else, or a number that is not finite.
ZAMTA_NETCLIENT_API bool SecEditParsePosition(const WChar* text, Triple* out);

// Host indexes from 1 to maxIndex separated by any other characters, at most maxCount of them.
// A bad index gives false with its digits in badWord; too many give false with badWord empty.
ZAMTA_NETCLIENT_API bool SecEditHostIndexList(const WChar* text, u32 maxIndex, size_t maxCount,
                                              std::vector<u32>* indexes, std::u16string* badWord);
