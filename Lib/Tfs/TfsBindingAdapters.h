// Operations of the file-system binding packages that do more than forward to one member.
#pragma once

#include "Tbuf/PoTbufChain.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTfsFileSystem;

// A chain read for a script file user whose script took no function for it.
inline void TfsReleaseUnhandledChain(PoTbufChain* chain) { TbufChainDelete(chain, __FILE__, __LINE__); }

// Whether a script may make `path` the file system's root: only a path inside the current root
// ("\" read as "/", no ".." component), so a script narrows the root and never widens it. A
// refusal is logged.
bool TfsScriptMayNarrowRoot(PiTfsFileSystem* fs, const WChar* path);
