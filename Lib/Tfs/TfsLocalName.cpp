/*
 * Turns wide names into paths below a root and does the checked writes on them. Resolving keeps
 * the root and the name below it apart, and the file operations pass both on, so the rule for
 * names below a root holds at each call and not just once. A replace creates a temporary beside
 * the target, fills it, syncs it, renames it and then syncs the folder. TfsWriteLocalFile does
 * this in one call; the stage, sync, place and drop functions split it, with fd and temp in
 * TfsStagedReplace recording how far it has come.
 */
#include "Tfs/TfsLocalName.h"

#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsIovec.h"
#include "Os/OsRawFile.h"
#include "Os/OsThread.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool IsSeparator(WChar c) { return c == u'/' || c == u'\\'; }

// Looks for the prefix at every position, not just at the start, with either separator and without
// regard to ASCII case: "a/FileDescriptor=3" matches at index 1.
bool HasDescriptorPrefix(const WChar* name, size_t count)
{
    static const char16_t prefix[] = u"\\filedescriptor=";
    const size_t n = sizeof prefix / sizeof prefix[0] - 1;
    // Written as a sum because count - n would wrap around for a name shorter than the prefix.
    for (size_t i = 0; i + n <= count; ++i) {
        size_t k = 0;
        while (k < n) {
            WChar c = name[i + k];
            if (k > 0 && c >= u'A' && c <= u'Z')
                c = static_cast<WChar>(c - u'A' + u'a');
            if (k == 0 ? !IsSeparator(c) : c != prefix[k])
                break;
            ++k;
        }
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

bool TfsLocalRootFromWide(const WChar* wide, size_t count, char* root, size_t size)
{
    std::u16string r(wide ? wide : u"", wide ? count : 0);
    // The later steps work on C strings, which an embedded NUL would cut short.
    if (r.find(u'\0') != std::u16string::npos)
        return false;
    for (WChar& c : r)
        if (c == u'\\')
            c = u'/';
    // Stops at one character, so "//" ends as "/", while "/srv/data//" ends as "/srv/data".
    while (r.size() > 1 && r.back() == u'/')
        r.pop_back();
    // Converted into a local buffer first, so root is written only after every check has passed.
    // With 3 bytes kept free, the longest root is 4093 bytes.
    char buffer[TfsPathMax];
    // Room for a separator and a one-letter name below the root.
    if (!LocalPathToUtf8(r.data(), r.size(), buffer, sizeof buffer) || std::strlen(buffer) + 3 > TfsPathMax ||
        std::strlen(buffer) + 1 > size)
        return false;
    std::memcpy(root, buffer, std::strlen(buffer) + 1);
    return true;
}

bool TfsResolveLocalName(const char* root, const WChar* name, size_t count, TfsLocalName* out)
{
    if (!name)
        count = 0;
    // Each UTF-16 unit takes at least one byte in UTF-8, so a longer name could not fit. The count
    // includes leading separators that are dropped below.
    if (count >= TfsPathMax || HasDescriptorPrefix(name, count))
        return false;
    size_t start = 0;
    while (start < count && IsSeparator(name[start]))
        ++start;
    const WChar* rel = name ? name + start : u"";
    const size_t n = count - start;
    char rel8[TfsPathMax] = "";
    // With nothing left after the separators, rel8 stays empty and stands for the root itself.
    if (n > 0 && !LocalPathNameBelowUtf8(rel, n, rel8, sizeof rel8))
        return false;
    const std::string base = root ? root : "";
    char below[TfsPathMax];
    if (!OsFileResolveBelow(base.c_str(), rel8, below, sizeof below))
        return false;
    std::string path = base;
    // Root "/srv" and "a" give "/srv/a", root "/" gives "/a", and an empty below leaves the root
    // without an added separator.
    if (below[0]) {
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += below;
    }
    if (path.size() + 1 > TfsPathMax)
        return false;
    out->root = base;
    out->below = below;
    out->path = path;
    return true;
}

bool TfsResolveLocalName(const char* root, const WChar* name, size_t count, char* out, size_t size)
{
    TfsLocalName resolved;
    if (!TfsResolveLocalName(root, name, count, &resolved) || resolved.path.size() + 1 > size)
        return false;
    std::memcpy(out, resolved.path.c_str(), resolved.path.size() + 1);
    return true;
}

int TfsMakeParentFolders(const TfsLocalName& name)
{
    return OsFileMakeParentsBelow(name.root.c_str(), name.below.c_str(), 0700) == 0 ? 0 : OsLastError();
}

namespace {

// Leaves *written alone for an empty chain, so the caller sets it to 0 first. It is updated after
// each write and so tells how far a failed one got.
int WriteChain(int fd, const PoTbufChain* data, u32* written)
{
    const u32 total = TbufChainLength(data);
    u32 at = 0;
    while (at < total) {
        Iovec pieces[64];
        // Up to 64 pieces a call; a short write goes on from where it stopped.
        const int n = data->getChainIovec(at, pieces, 64, false);
        // Bytes remain but no piece came back; going on would loop without end.
        if (n <= 0)
            return EIO;
        const s64 moved = OsWriteIovecs(fd, pieces, n);
        // A failure with no error number becomes EIO, since 0 would read as success.
        if (moved < 0)
            return OsLastError() ? OsLastError() : EIO;
        if (moved == 0)
            return EIO;
        at += static_cast<u32>(moved);
        *written = at;
    }
    return 0;
}

// Shared by all threads, so two replaces in one process get different temporary names. A leftover
// file with the same name is met by the EEXIST retry.
std::atomic<u32> sTempCounter{0};

} // namespace

namespace {

// The temporary "<below>.ato.<pid>.<n>" of a replace of name, created beside it with the mode the
// target keeps (0600 when new, or with ownerOnly). 0 or the error number.
int OpenTemporary(const TfsLocalName& name, bool ownerOnly, std::string* temp, int* out)
{
    *out = -1;
    const char* root = name.root.c_str();
    const char* below = name.below.c_str();
    // A target that leads outside the root is refused before anything is created.
    if (!OsFileResolvesBelow(root, below))
        return EXDEV;
    unsigned mode = 0600;
    if (!ownerOnly)
        OsFilePermissionsBelow(root, below, &mode);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        *temp = name.below + ".ato." + std::to_string(OsCurrentProcessId()) + "." +
                std::to_string(sTempCounter.fetch_add(1));
        // The 2 covers the separator after the root and the terminator.
        if (name.root.size() + temp->size() + 2 > TfsPathMax)
            return ENAMETOOLONG;
        fd = OsFdOpenBelow(root, temp->c_str(), OsFileBelowOpen::CreateNew, 0600);
        if (fd < 0 && OsLastError() != EEXIST)
            return OsLastError();
    }
    if (fd < 0)
        return EEXIST;
    // The target's mode is set through the descriptor before any content goes in.
    if (mode != 0600 && OsFdSetPermissions(fd, mode) != 0) {
        // Saved first, because the close and the unlink may change the last error.
        const int error = OsLastError();
        OsFdClose(fd);
        OsFileUnlinkBelow(root, temp->c_str());
        return error;
    }
    *out = fd;
    return 0;
}

// Syncs and closes a temporary that holds its content; on failure it is removed. 0 or the error.
int SyncTemporary(const std::string& root, const std::string& temp, int fd)
{
    int error = OsFdDataSync(fd) != 0 ? OsLastError() : 0;
    // Closes even after a failed sync, and the first error is the one kept.
    if (OsFdClose(fd) != 0 && error == 0)
        error = OsLastError();
    if (error != 0)
        OsFileUnlinkBelow(root.c_str(), temp.c_str());
    return error;
}

// Renames a synced temporary over the target; on failure it is removed. 0 or the error.
int PlaceTemporary(const std::string& root, const std::string& temp, const std::string& below)
{
    if (OsFileRenameBelow(root.c_str(), temp.c_str(), below.c_str()) == 0)
        return 0;
    const int error = OsLastError();
    OsFileUnlinkBelow(root.c_str(), temp.c_str());
    return error;
}

std::string FolderOf(const std::string& below)
{
    const size_t slash = below.rfind('/');
    return slash == std::string::npos ? std::string() : below.substr(0, slash);
}

} // namespace

int TfsWriteLocalFile(const TfsLocalName& name, const PoTbufChain* data, bool append, u32* written,
                      bool ownerOnly)
{
    *written = 0;
    const char* root = name.root.c_str();
    const char* below = name.below.c_str();
    // An append has no temporary: a failure part way leaves the bytes already written, and
    // *written tells how many.
    if (append) {
        if (!OsFileResolvesBelow(root, below))
            return EXDEV;
        const int fd = OsFdOpenBelow(root, below, OsFileBelowOpen::Append, 0600);
        if (fd < 0)
            return OsLastError();
        int error = ownerOnly && OsFdSetPermissions(fd, 0600) != 0 ? OsLastError() : 0;
        if (error == 0)
            error = WriteChain(fd, data, written);
        if (OsFdClose(fd) != 0 && error == 0)
            error = OsLastError();
        return error;
    }
    std::string temp;
    int fd = -1;
    int error = OpenTemporary(name, ownerOnly, &temp, &fd);
    if (error != 0)
        return error;
    error = WriteChain(fd, data, written);
    // Just this failure is cleaned up here; SyncTemporary and PlaceTemporary remove the temporary
    // themselves when they fail.
    if (error != 0) {
        OsFdClose(fd);
        OsFileUnlinkBelow(root, temp.c_str());
    } else {
        error = SyncTemporary(name.root, temp, fd);
    }
    if (error == 0)
        error = PlaceTemporary(name.root, temp, name.below);
    // Whatever went into the temporary never reached the target, so the count goes back to 0.
    if (error != 0) {
        *written = 0;
        return error;
    }
    TfsSyncFolderOf(name);
    return 0;
}

int TfsStageReplace(const TfsLocalName& name, int from, TfsStagedReplace* staged)
{
    // The record is emptied first and filled again only at the end, so after a failure
    // TfsDropStaged finds nothing to do. The caller still owns from.
    staged->name = name;
    staged->fd = -1;
    staged->temp.clear();
    const char* root = name.root.c_str();
    unsigned mode = 0600;
    int fd = -1;
    std::string suffix;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        suffix = ".ato." + std::to_string(OsCurrentProcessId()) + "." + std::to_string(sTempCounter.fetch_add(1));
        if (name.root.size() + name.below.size() + suffix.size() + 2 > TfsPathMax)
            return ENAMETOOLONG;
        fd = OsFdCreateBesideBelow(root, name.below.c_str(), suffix.c_str(), &mode);
        if (fd < 0 && OsLastError() != EEXIST)
            return OsLastError();
    }
    if (fd < 0)
        return EEXIST;
    const std::string temp = name.below + suffix;
    int error = mode != 0600 && OsFdSetPermissions(fd, mode) != 0 ? OsLastError() : 0;
    u64 copied = 0;
    if (error == 0 && OsFdCopyAll(from, fd, &copied) != 0)
        error = OsLastError();
    if (error != 0) {
        OsFdClose(fd);
        OsFileUnlinkBelow(root, temp.c_str());
        return error;
    }
    // Starting the disk writes now leaves less to wait for in TfsSyncStaged.
    OsFdStartWriteback(fd);
    staged->temp = temp;
    staged->fd = fd;
    return 0;
}

int TfsSyncStaged(TfsStagedReplace* staged)
{
    // SyncTemporary closes the descriptor whatever happens, so the record gives it up first and it
    // cannot be closed twice.
    const int fd = staged->fd;
    staged->fd = -1;
    const int error = SyncTemporary(staged->name.root, staged->temp, fd);
    // The temporary is already removed; clearing the name keeps a later drop from unlinking it
    // again.
    if (error != 0)
        staged->temp.clear();
    return error;
}

int TfsPlaceStaged(TfsStagedReplace* staged)
{
    // Call this only after TfsSyncStaged returned 0: a failed sync has removed the file and
    // cleared its name. The temporary is gone after this step either way.
    const int error = PlaceTemporary(staged->name.root, staged->temp, staged->name.below);
    staged->temp.clear();
    return error;
}

void TfsDropStaged(TfsStagedReplace* staged)
{
    if (staged->fd >= 0)
        OsFdClose(staged->fd);
    staged->fd = -1;
    if (!staged->temp.empty())
        OsFileUnlinkBelow(staged->name.root.c_str(), staged->temp.c_str());
    staged->temp.clear();
}

void TfsSyncFolderOf(const TfsLocalName& name)
{
    OsFileSyncDirectoryBelow(name.root.c_str(), FolderOf(name.below).c_str());
}

bool TfsErrorIsBadFilename(int error)
{
    return error == EXDEV || error == ELOOP;
}

void TfsErrorText(int error, WChar* out, size_t units)
{
    if (TfsErrorIsBadFilename(error)) {
        std::u16string bad = TfsBadFilename;
        if (units > 0) {
            // Cut to fit with its terminator: 4 units give "Bad". With 0 units nothing is written.
            bad.resize(std::min(bad.size(), units - 1));
            std::copy(bad.begin(), bad.end(), out);
            out[bad.size()] = 0;
        }
        return;
    }
    char text[128];
    OsErrorText(error, text, sizeof text);
    if (!LocalPathFromUtf8(text, out, units) && units > 0)
        out[0] = 0;
}

std::u16string TfsWideOfPath(const char* path)
{
    WChar wide[TfsPathMax];
    if (!LocalPathFromUtf8(path, wide, TfsPathMax))
        return u"";
    return wide;
}

TfsStatBuf TfsStatBufOf(const OsFileStatus& st, bool isLink)
{
    TfsStatBuf s{};
    // A file of 5 GiB reports 0xFFFFFFFF, so that value means "this size or more".
    s.size = static_cast<u32>(std::min<u64>(st.size, 0xFFFFFFFFu));
    s.isDir = st.isDirectory && !isLink;
    s.isRegFile = st.isRegularFile;
    s.modificationTime = static_cast<u32>(st.modificationTime);
    s.writable = st.ownerWritable;
    return s;
}
