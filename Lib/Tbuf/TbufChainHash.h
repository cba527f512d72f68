// Hash of a buffer chain's bytes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

// zlib CRC-32 (initial value 0) running over every byte of the chain; 0 for a null chain.
ZAMTA_KERNEL_API u32 TbufChainHash(const PoTbufChain* chain);
