// The wire string form inside buffer chains: a length prefix and the text's UTF-8 bytes.
//
// N (the UTF-8 length) <= 127: one byte N; 128 <= N <= 32,767: two bytes N | 0x8000, most
// significant first. Then the N bytes.
#pragma once

#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PoTbufChain;

// Appends the wire form of count units of text to chain (not null). Error, with nothing
// appended, when the text needs more than WireStringMaxBytes UTF-8 bytes.
ZAMTA_KERNEL_API Result WcharStringEncodeTbufChain(const WChar* text, u32 count, PoTbufChain* chain);

// Reads one string from the front of chain into out and returns the chain that remains (null
// when nothing does). A short or cut string clears ok (which is never set) and leaves out as it
// was: a chain too short for its prefix is returned unchanged, a string cut after its prefix
// leaves the chain without the prefix. A null chain clears ok.
ZAMTA_KERNEL_API PoTbufChain* WcharStringDecodeTbufChain(PoTbufChain* chain, std::u16string& out, bool& ok);
