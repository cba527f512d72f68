// Text encoding filters on buffer chains: UCS-2 (UTF-16 units, low byte first) to UTF-8, and
// ISO-8859-1 to UCS-2. UTF-8 to UCS-2 is in UnicodeTextFilters/Utf8ToUcs2Filter.h.
//
// A filter takes buffers on its input sink face (tbufSink()->doTbuf) and hands the converted
// data to its downstream sink in 1,024-byte blocks, at most one buffer of blocks per hand-over.
// Input that ends inside a character (an odd byte) stays in the filter for the next write.
// Every block and buffer a filter makes is tagged with the file and line given to its factory.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTbufFilter;
class PoTbufChain;

// A new UCS-2 to UTF-8 filter: each unit becomes 1 to 3 bytes (surrogate halves on their own).
// A failed allocation or a refusal by the downstream sink puts it into a failed state
// (hasFailed) in which every write answers false until reset.
ZAMTA_KERNEL_API PiTbufFilter* RealNewUcs2ToUtf8Filter(const char* file, int line);
#define NewUcs2ToUtf8Filter() RealNewUcs2ToUtf8Filter(__FILE__, __LINE__)

// A new ISO-8859-1 to UCS-2 filter: each byte becomes the unit of the same value.
ZAMTA_KERNEL_API PiTbufFilter* RealNewIsoToUcs2Filter(const char* file, int line);
#define NewIsoToUcs2Filter() RealNewIsoToUcs2Filter(__FILE__, __LINE__)

// Run a whole chain through a fresh filter. The input chain is consumed. The result is the
// converted chain, or null when the input is empty, nothing was produced or the conversion
// failed. An unfinished character at the end is dropped.
ZAMTA_KERNEL_API PoTbufChain* RealConvertUcs2ToUtf8(PoTbufChain* chain, const char* file, int line);
#define ConvertUcs2ToUtf8(chain) RealConvertUcs2ToUtf8((chain), __FILE__, __LINE__)
ZAMTA_KERNEL_API PoTbufChain* RealConvertIsoToUcs2(PoTbufChain* chain, const char* file, int line);
#define ConvertIsoToUcs2(chain) RealConvertIsoToUcs2((chain), __FILE__, __LINE__)
