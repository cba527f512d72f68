// Reading one asset file of the resource file system: the file is named "/" + the asset's name,
// cached without time-out and fetched through the download manager; the read is atomic and
// starts outside any causality.
#pragma once

#include "Causality/CausalityScopes.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The length of an asset name that stays below the resource root, or -1 (logged with the
// owner's name) for one that does not: absolute, with "..", or holding NUL.
ZAMTA_KERNEL_API int AssetNameLengthBelowRoot(const WChar* name, const WChar* owner);

inline PiTfsFile* NewAssetFile(PiTfsFileSystem* fs, StringId name, PiTfsFileUser* user, const char* file, int line)
{
    PiTfsFile* f = fs->newFile(file, line);
    f->setFileUser(user);
    std::u16string path = u"/";
    path += name.chars();
    f->setName(path.c_str());
    f->setCacheTimeout(TfsCacheTimeoutInfinity);
    f->useDownloadManager();
    return f;
}

// The user may hear of the read before this returns.
inline void StartAssetFileRead(PiTfsFile* f)
{
    SuspendCausalityIf suspend(true);
    f->newReadRequest(TfsReadModeAtomic)->startRequest();
}
