// Text encoding filter on buffer chains: UTF-8 to UCS-2 (UTF-16 units, low byte first).
//
// Sequences of 1 to 3 bytes decode to one unit (continuation bytes are not checked); sequences
// of 4 to 6 bytes, and the bytes 0xFE and 0xFF on their own, give U+00FE. A sequence split
// across writes is decoded once its last byte arrives. Output as for the other filters (see
// UnicodeTextFilters/Ucs2ToUtf8Filter.h).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTbufFilter;
class PoTbufChain;

ZAMTA_KERNEL_API PiTbufFilter* RealNewUtf8ToUcs2Filter(const char* file, int line);
#define NewUtf8ToUcs2Filter() RealNewUtf8ToUcs2Filter(__FILE__, __LINE__)

// Runs a whole chain through a fresh filter. The input chain is consumed. The result is the
// converted chain, or null when the input is empty, nothing was produced or the conversion
// failed. An unfinished sequence at the end is dropped.
ZAMTA_KERNEL_API PoTbufChain* RealConvertUtf8ToUcs2(PoTbufChain* chain, const char* file, int line);
#define ConvertUtf8ToUcs2(chain) RealConvertUtf8ToUcs2((chain), __FILE__, __LINE__)
