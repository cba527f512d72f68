// Files and folders by 8-bit name (the bytes given to the kernel as they are).
// Failures return -1 (or null) with errno set, as the system calls do.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

// Bytes of the longest file name the system takes, terminator included.
constexpr size_t OsFileNameMax = 4096;

struct OsFileStatus
{
    u64 size;
    bool isDirectory;
    bool isRegularFile;
    bool ownerWritable;
    s64 modificationTime;  // seconds since 1970-01-01 00:00 UTC
    s64 changeTime;
    s64 accessTime;
};

ZAMTA_KERNEL_API int OsFileStat(const char* name, OsFileStatus* status);
ZAMTA_KERNEL_API int OsFileSetTimes(const char* name, s64 accessTime, s64 modificationTime);
// One rename(2): atomic, replaces an existing target.
ZAMTA_KERNEL_API int OsFileRename(const char* from, const char* to);
// Copies the content, replacing an existing target; the target keeps the source's permission bits.
ZAMTA_KERNEL_API int OsFileCopy(const char* from, const char* to);
ZAMTA_KERNEL_API int OsFileMakeDirectory(const char* name);
ZAMTA_KERNEL_API int OsFileRemoveDirectory(const char* name);
ZAMTA_KERNEL_API int OsFileUnlink(const char* name);
ZAMTA_KERNEL_API int OsFileChangeDirectory(const char* name);
ZAMTA_KERNEL_API char* OsFileGetCwd(char* buffer, size_t size);
// For a replace of resolved, a name below root that the rule has already resolved (its case is not
// looked up again): *mode gets the permission bits of the target when it exists (links below the
// root followed), and a new file "<resolved><suffix>" is created beside it, exclusively, mode 0600.
// The descriptor, or -1: EXDEV or ELOOP when the target leads outside the root or loops, EEXIST
// when the new name exists.
ZAMTA_KERNEL_API int OsFdCreateBesideBelow(const char* root, const char* resolved, const char* suffix,
                                           unsigned* mode);
// Replaces the trailing "XXXXXX" of the template and creates that file exclusively, mode 0600;
// the file is closed again. 0 or -1.
ZAMTA_KERNEL_API int OsFileCreateUnique(char* nameTemplate);
// fopen, with the descriptor closed on exec.
ZAMTA_KERNEL_API FILE* OsFileOpen(const char* name, const char* mode);

// Copies name into out (size bytes), replacing each component that does not exist by an existing
// entry of its folder that differs only in ASCII case (the smallest such name when several do).
// The leading "/" is kept; the first missing component without such an entry and everything after
// it stay as given. False with ENAMETOOLONG when name does not fit.
ZAMTA_KERNEL_API bool OsFileResolveNoCase(const char* name, char* out, size_t size);

// Names below a root folder: the one rule for every name that comes from data, scripts, the
// network or a setting and becomes a file below a root. The root is an 8-bit path as it is ("" for
// the current folder); the name below it:
// - is refused when absolute ('/' or '\' first), with a drive ("X:" first), with a ".."
//   component or with a NUL byte; the empty name (or ".") is the root itself;
// - has '\' read as '/', and empty and "." components dropped;
// - has each component that does not exist replaced by an entry of its folder that differs only in
//   ASCII case (the smallest such name when several do);
// - is resolved by the kernel (openat2 with RESOLVE_BENEATH) so that no symbolic link, swapped in
//   at any time, leads outside the root; links that stay below it are followed. Where the kernel
//   cannot, the resolved paths of the root and of the deepest existing part of the name are
//   compared right before the call (useOpenat2 false asks for that).
// Failures return -1 (or null, or false) with errno set: EXDEV for a refused name or one that
// leads outside, ELOOP for a loop of links, otherwise the system call's error.

// True when the length bytes of name pass the rule's checks of the text alone.
ZAMTA_KERNEL_API bool OsFileNameStaysBelow(const char* name, size_t length);

// The name as the rule finds it below root (tidied, case looked up), into out (size bytes).
ZAMTA_KERNEL_API bool OsFileResolveBelow(const char* root, const char* relative, char* out, size_t size);

// True when relative passes the rule and, with symbolic links followed, stays below root. A missing
// entry is not refused (opening it fails by itself); a link that leads outside and a loop are.
ZAMTA_KERNEL_API bool OsFileResolvesBelow(const char* root, const char* relative, bool useOpenat2 = true);

// Opens relative below root like OsFileOpen ("r", "w", "a", optionally "+" and "b").
ZAMTA_KERNEL_API FILE* OsFileOpenBelow(const char* root, const char* relative, const char* mode,
                                       bool useOpenat2 = true);

enum class OsFileBelowOpen
{
    Read,          // an existing file, for reading
    WriteInPlace,  // an existing file, for writing without truncation
    Append,        // for appending, created with the mode when missing
    Replace,       // for writing, truncated, created with the mode when missing
    CreateNew,     // a new file for writing; EEXIST when the name (or a link of that name) exists
};
// A descriptor (closed on exec) of relative below root, or -1.
ZAMTA_KERNEL_API int OsFdOpenBelow(const char* root, const char* relative, OsFileBelowOpen how,
                                   unsigned mode = 0600);
// Replaces the trailing "XXXXXX" of the template (a name below root) with random letters and
// creates that file as OsFileBelowOpen::CreateNew does; the descriptor, or -1.
ZAMTA_KERNEL_API int OsFdCreateUniqueBelow(const char* root, char* relativeTemplate, unsigned mode = 0600);

// Status of relative below root. With isLink null, links are followed; otherwise *isLink tells
// whether the name itself is a link, and status describes its target, or the link itself when the
// target is missing; a link whose target lies outside the root fails (EXDEV) either way.
ZAMTA_KERNEL_API int OsFileStatBelow(const char* root, const char* relative, OsFileStatus* status,
                                     bool* isLink = nullptr);
// A descriptor (closed on exec) that only names relative below root (O_PATH, links below the root
// followed), or -1.
ZAMTA_KERNEL_API int OsFdPathBelow(const char* root, const char* relative);
// Permission bits of relative below root (links followed).
ZAMTA_KERNEL_API int OsFilePermissionsBelow(const char* root, const char* relative, unsigned* mode);
ZAMTA_KERNEL_API int OsFileMakeDirectoryBelow(const char* root, const char* relative, unsigned mode);
// Makes the missing folders (with the mode) above the last component of relative. 0, or -1 with
// the error of the folder that could not be made.
ZAMTA_KERNEL_API int OsFileMakeParentsBelow(const char* root, const char* relative, unsigned mode);
ZAMTA_KERNEL_API int OsFileRemoveDirectoryBelow(const char* root, const char* relative);
// Removes the name itself (a link, not its target).
ZAMTA_KERNEL_API int OsFileUnlinkBelow(const char* root, const char* relative);
// Removes the names (links themselves), each an entry of the folder relative below root as it is
// (one component, no case lookup), in order, through one descriptor of the folder; the number
// removed before the first that could not be (errno set then).
ZAMTA_KERNEL_API size_t OsFileUnlinkEachBelow(const char* root, const char* relative, const char* const* names,
                                              size_t count);
// One rename(2) of names both below root.
ZAMTA_KERNEL_API int OsFileRenameBelow(const char* root, const char* from, const char* to);
ZAMTA_KERNEL_API int OsFileSetTimesBelow(const char* root, const char* relative, s64 accessTime,
                                         s64 modificationTime);
// Makes the entries of the folder relative below root durable.
ZAMTA_KERNEL_API int OsFileSyncDirectoryBelow(const char* root, const char* relative);

// Folder listing.
struct OsDirectory;
ZAMTA_KERNEL_API OsDirectory* OsDirectoryOpen(const char* name);
// The next entry's name (valid until the next call), "." and ".." included, with its status when
// status is not null (zeroed when the entry cannot be examined); null at the end.
ZAMTA_KERNEL_API const char* OsDirectoryRead(OsDirectory* dir, OsFileStatus* status);
ZAMTA_KERNEL_API void OsDirectoryClose(OsDirectory* dir);
// Lists the folder relative below root (the rule above).
ZAMTA_KERNEL_API OsDirectory* OsDirectoryOpenBelow(const char* root, const char* relative);
// The next entry of a folder that OsDirectoryOpenBelow(root, relative) opened, with what
// OsFileStatBelow(root, "relative/entry", status, isLink) gives for it: *statOk false when that
// fails. Only links cost more than one call.
ZAMTA_KERNEL_API const char* OsDirectoryReadBelow(OsDirectory* dir, const char* root, const char* relative,
                                                  OsFileStatus* status, bool* isLink, bool* statOk);
