// Names of the local file systems: how a name given to a file, stat, listing or folder operation
// becomes a path below the root, and the checked writes both local file systems share.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <string>

// Bytes of a local path, terminator included (PATH_MAX).
constexpr size_t TfsPathMax = 4096;

// The details text of a refused name.
inline constexpr const WChar* TfsBadFilename = u"Bad filename";

// Sets root (UTF-8) from a wide root: "\" becomes "/", a trailing "/" is dropped (except for "/"
// itself). False, root unchanged, when it holds NUL, is not valid UTF-16 or does not fit.
ZAMTA_NETCLIENT_API bool TfsLocalRootFromWide(const WChar* wide, size_t count, char* root, size_t size);

// A name of a local file system as the one rule for names below a root found it (Os/OsFile.h):
// the root, the name below it, and the whole path (for showing and for keys).
struct TfsLocalName
{
    std::string root;
    std::string below;
    std::string path;
};

// Resolves a name below root: "\" becomes "/", leading separators are dropped (a name is always
// root-relative), case is kept, and a component that does not exist is matched without regard to
// case, below the root only. Refused (false): NUL, a ".." component, a drive letter, the
// descriptor prefix "\filedescriptor=", text that is not valid UTF-16, and a result over
// TfsPathMax. The empty name is the root itself. Every operation then goes through the root with
// the Os forms for names below a root: what follows a link (reading, writing, a stat's target)
// refuses one that leads outside (EXDEV, reported as TfsBadFilename); what acts on the name itself
// (unlink, rename, listing) acts on the link, below the root.
ZAMTA_NETCLIENT_API bool TfsResolveLocalName(const char* root, const WChar* name, size_t count, TfsLocalName* out);
// The same, with the whole path into out.
ZAMTA_NETCLIENT_API bool TfsResolveLocalName(const char* root, const WChar* name, size_t count, char* out,
                                             size_t size);
inline bool TfsResolveLocalName(const char* root, const WChar* name, char* out, size_t size)
{
    size_t n = 0;
    while (name && name[n])
        ++n;
    return TfsResolveLocalName(root, name, n, out, size);
}

// Makes the missing folders (mode 0700) above the name's last component, below its root. 0, or the
// error number of the folder that could not be made.
ZAMTA_NETCLIENT_API int TfsMakeParentFolders(const TfsLocalName& name);

struct OsFileStatus;

// The wide form of a local path ("" when it is not valid UTF-8 or too long).
ZAMTA_NETCLIENT_API std::u16string TfsWideOfPath(const char* path);

// A stat record as the file systems report it: sizes beyond 32 bits are capped; a link is never
// reported as a folder, so that walkers do not enter it.
ZAMTA_NETCLIENT_API TfsStatBuf TfsStatBufOf(const OsFileStatus& status, bool isLink);

class PoTbufChain;

// Writes the chain to the named file, below its root only: a name that leads outside through a
// link is refused (EXDEV). Appending writes in place (a new file gets mode 0600). A replace
// writes a new temporary "<path>.ato.<pid>.<n>" beside the target, checks every write, syncs it,
// renames it over the target and syncs the folder; the target keeps its mode (0600 when new).
// On any failure the temporary is removed and the target stays as it was. With ownerOnly the file
// ends with mode 0600 whatever mode it had. 0 or the error number; *written gets the bytes written.
ZAMTA_NETCLIENT_API int TfsWriteLocalFile(const TfsLocalName& name, const PoTbufChain* data, bool append,
                                          u32* written, bool ownerOnly = false);

// A replace in steps, so that the flushes of many files share the disk's time: staged (the new
// content in a temporary "<path>.ato.<pid>.<n>" beside the target, which keeps its mode, 0600 when
// new), synced, then put in place. A failed step removes the temporary.
struct TfsStagedReplace
{
    TfsLocalName name;
    std::string temp;  // below the root; empty once placed or removed
    int fd = -1;       // the temporary, open until synced
};
// Stages a replace of name, as just resolved (its case is not looked up again), with the whole of
// the open file from, and starts its writeback. 0 or the error number.
ZAMTA_NETCLIENT_API int TfsStageReplace(const TfsLocalName& name, int from, TfsStagedReplace* staged);
// Syncs and closes the staged temporary (any thread). 0 or the error number.
ZAMTA_NETCLIENT_API int TfsSyncStaged(TfsStagedReplace* staged);
// Renames the synced temporary over its target, whose last component the rule for names below a
// root looks up again (an entry made meanwhile that differs only in case is the one replaced).
// 0 or the error number.
ZAMTA_NETCLIENT_API int TfsPlaceStaged(TfsStagedReplace* staged);
// Removes what is left of a staged replace.
ZAMTA_NETCLIENT_API void TfsDropStaged(TfsStagedReplace* staged);
// Makes the entries of the folder of name durable.
ZAMTA_NETCLIENT_API void TfsSyncFolderOf(const TfsLocalName& name);

// True for the errors of a name that the rule for names below a root refused (EXDEV, ELOOP).
ZAMTA_NETCLIENT_API bool TfsErrorIsBadFilename(int error);

// "text (errno text)" style details: the system's text for the error number, as wide text.
ZAMTA_NETCLIENT_API void TfsErrorText(int error, WChar* out, size_t units);
