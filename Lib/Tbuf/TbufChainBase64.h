// Base64 on buffer chains. Each block of the input is coded on its own, so a block whose length
// is not a multiple of 3 ends with "=" padding inside the text. Not re-entrant (static buffers).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

// A new chain of Base64 text as UTF-16 (null for empty input); the input stays with the caller.
ZAMTA_KERNEL_API PoTbufChain* Base64EncodeTbufChain(const PoTbufChain* chain);
// The decoded bytes of a chain of UTF-16 Base64 text, or null when a block does not hold whole
// 4-character groups (or decodes to nothing); the input stays with the caller.
ZAMTA_KERNEL_API PoTbufChain* Base64DecodeTbufChain(const PoTbufChain* chain);
