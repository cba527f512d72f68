// Operations of the file-system binding packages that do more than forward to one member.
#pragma once

#include "Tbuf/PoTbufChain.h"

// A chain read for a script file user whose script took no function for it.
inline void TfsReleaseUnhandledChain(PoTbufChain* chain) { TbufChainDelete(chain, __FILE__, __LINE__); }
