/*
 * Turns a caller's name into a Target, then does every check, measurement, read or write through
 * that Target. Names below a root and paths of the caller's own enter by different builders, but a
 * path that leads into the root folder is moved over to the stricter rule for names below it. A
 * refused name still yields a Target, with ok false, so the public functions can pass the result
 * straight on and the shared workers turn it into false, 0 or null. Nothing is cached: each call
 * resolves the name and opens the file anew. The StringId overloads at the end mostly unwrap the
 * text and call the wide-character versions.
 */
#include "ZamtaProcessApi/LocalFile.h"

#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"OS");

// A wide name turned into the local file to open.
struct Target
{
    // Borrowed, not copied, so a Target must not outlive the name it was built from.
    const WChar* shown = nullptr;  // the caller's name, for log lines
    char path[LocalPathMax];       // the whole path, for the caller's own paths and for showing
    // Stays false until every step of the resolving has passed. Before that path may hold no text
    // at all, so ok has to be tested before Stat or Open is called.
    bool ok = false;
    // Names below a root: the root, and the name below it as the rule found it. Such a name is only
    // opened, measured and made through the root, so no link leads it outside.
    char root[LocalPathMax] = "";
    char below[LocalPathMax] = "";
    // Selects which fields Open and Stat use: root and below when true, path when false. In the
    // true case path only mirrors the joined name.
    bool isBelow = false;
};

void SlashesForward(char* p)
{
    for (; *p; ++p)
        if (*p == '\\')
            *p = '/';
}

// A root as an 8-bit path with '/' separators and no trailing '/' (unless it is "/").
bool Root8Of(const WChar* root, char* out, size_t size)
{
    // The separators are changed after the conversion and before the trimming, so that trailing
    // backslashes are trimmed too.
    if (!LocalPathToUtf8(root, WcslenU(root), out, size))
        return false;
    SlashesForward(out);
    size_t n = std::strlen(out);
    // Stopping at one character keeps "/" whole, while "/srv//" becomes "/srv". An empty root
    // stays empty.
    while (n > 1 && out[n - 1] == '/')
        out[--n] = 0;
    return true;
}

bool Root8(char* out, size_t size)
{
    return Root8Of(ZamtaRootPath(), out, size);
}

std::FILE* Open(const Target& t, const char* mode)
{
    // Opening by path here would give up the protection against links that lead outside, so a name
    // below a root goes with its root as a separate argument.
    if (t.isBelow)
        return OsFileOpenBelow(t.root, t.below, mode);
    return OsFileOpen(t.path, mode);
}

int Stat(const Target& t, OsFileStatus* status)
{
    return t.isBelow ? OsFileStatBelow(t.root, t.below, status) : OsFileStat(t.path, status);
}

// name (UTF-8) below root8, through the one rule.
Target FromBelow(const char* root8, const char* name8, const WChar* shown)
{
    Target t;
    t.shown = shown;
    // Fills t.below with the name as it was resolved, which may differ from name8 in case. On
    // failure t goes back with ok still false.
    if (!OsFileResolveBelow(root8, name8, t.below, sizeof t.below)) {
        ZLOG(sLog, 2, u"LocalFile: refusing name '%s': it leads outside the root folder\n", t.shown);
        return t;
    }
    // The separator is added only between two non-empty parts when the root does not already end
    // in one: "/srv" and "a" give "/srv/a", "/" and "a" give "/a", and an empty name gives just
    // the root.
    const int n = std::snprintf(t.path, sizeof t.path, "%s%s%s", root8,
                                root8[0] && root8[std::strlen(root8) - 1] != '/' && t.below[0] ? "/" : "", t.below);
    // snprintf returns the length it needed, not the length it wrote, so a result equal to the
    // buffer size already means that the text was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof t.path) {
        ZLOG(sLog, 2, u"LocalFile: refusing name '%s' (path longer than %d bytes)\n", t.shown,
             static_cast<int>(LocalPathMax - 1));
        return t;
    }
    // Fits because the callers build root8 in a buffer of LocalPathMax bytes, the size of t.root.
    std::memcpy(t.root, root8, std::strlen(root8) + 1);
    t.isBelow = true;
    t.ok = true;
    return t;
}

// Gives a Target with ok false that still carries the name for later log lines.
Target Refused(const WChar* shown)
{
    Target t;
    t.shown = shown;
    return t;
}

Target FromNameBelow(const WChar* root, const WChar* name)
{
    // The log lines print this text, so a null name is shown as an empty one.
    const WChar* shown = name ? name : u"";
    const size_t n = name ? WcslenU(name) : 0;
    char root8[LocalPathMax];
    char n8[LocalPathMax];
    // Tested on the wide name before any conversion; the resolving in FromBelow then applies its
    // own check to the 8-bit text.
    if (!LocalPathNameStaysBelow(name, n)) {
        ZLOG(sLog, 2, u"LocalFile: refusing name '%s': names must stay below the root folder\n", shown);
        return Refused(shown);
    }
    // Both texts must convert and fit with their terminators. A null root is treated as an empty
    // one.
    if (!LocalPathToUtf8(name, n, n8, sizeof n8) || !Root8Of(root ? root : u"", root8, sizeof root8)) {
        ZLOG(sLog, 2, u"LocalFile: refusing name '%s' (malformed or longer than %d bytes)\n", shown,
             static_cast<int>(LocalPathMax - 1));
        return Refused(shown);
    }
    return FromBelow(root8, n8, shown);
}

Target FromObjectName(const WChar* name)
{
    return FromNameBelow(ZamtaRootPath(), name);
}

Target FromPathName(const WChar* path)
{
    Target t;
    t.shown = path ? path : u"";
    char p8[LocalPathMax];
    // The null and empty tests come first because WcslenU needs a real text.
    if (!path || !*path || !LocalPathToUtf8(path, WcslenU(path), p8, sizeof p8)) {
        ZLOG(sLog, 2, u"LocalFile: refusing path name '%s' (empty, malformed or longer than %d bytes)\n", t.shown,
             static_cast<int>(LocalPathMax - 1));
        return t;
    }
    SlashesForward(p8);
    if (p8[0] == '/') {
        // A path into the root folder names a file below it: the rule for names below the root holds.
        char root[LocalPathMax];
        // Stays 0 when the root is relative or cannot be converted; an absolute path then cannot
        // be matched against it and is taken as it stands.
        const size_t rn = Root8(root, sizeof root) && root[0] == '/' ? std::strlen(root) : 0;
        // The character after the prefix must be a '/', or a neighbour would match: with root
        // "/srv/app", "/srv/app/x" is below it but "/srv/app2/x" is not. A root of "/" has length
        // 1 and is left out, since every absolute path would match it.
        if (rn > 1 && std::strncmp(p8, root, rn) == 0 && p8[rn] == '/') {
            const char* below = p8 + rn + 1;
            // Catches paths that start with the root's text but climb out again, such as
            // "/srv/app/../x".
            if (!OsFileNameStaysBelow(below, std::strlen(below))) {
                ZLOG(sLog, 2, u"LocalFile: refusing name '%s': names must stay below the root folder\n", t.shown);
                return t;
            }
            return FromBelow(root, below, t.shown);
        }
        std::memcpy(t.path, p8, std::strlen(p8) + 1);
        t.ok = true;
    } else {
        // A relative path is resolved against an empty base and leaves isBelow false, so it is
        // opened by path.
        t.ok = LocalPathResolveBelow("", p8, t.path, sizeof t.path);
    }
    if (!t.ok)
        ZLOG(sLog, 2, u"LocalFile: refusing path name '%s' (longer than %d bytes)\n", t.shown,
             static_cast<int>(LocalPathMax - 1));
    return t;
}

bool FileSize(const Target& t, u64* size)
{
    OsFileStatus st;
    if (Stat(t, &st) != 0)
        return false;
    *size = st.size;
    return true;
}

bool Exists(const Target& t)
{
    // A folder is ruled out by its status, because opening one for reading can succeed on some
    // platforms. A failed Stat does not decide anything; the trial open below does.
    OsFileStatus st;
    if (!t.ok || (Stat(t, &st) == 0 && st.isDirectory))
        return false;
    std::FILE* f = Open(t, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// An empty file also gives 0, so the value alone does not tell a missing file from an empty one.
u64 Length(const Target& t)
{
    u64 size = 0;
    if (!Exists(t) || !FileSize(t, &size)) {
        ZLOG(sLog, 4, u"File not found: %s\n", t.shown);
        return 0;
    }
    return size;
}

bool BloadInto(const Target& t, void* buffer, u64 bufferSize)
{
    if (!Exists(t)) {
        ZLOG(sLog, 3, u"LocalFileBloadAsPathName: file not found: %s\n", t.shown);
        return false;
    }
    u64 length = 0;
    FileSize(t, &length);
    // If the size cannot be read, length is still 0 and the file is refused here as well. A file
    // of exactly bufferSize bytes is accepted.
    if (length == 0 || length > bufferSize) {
        ZLOG(sLog, 3, u"LocalFileBloadAsPathName: refusing to read file '%s' of length %lld into buffer length %lld\n",
             t.shown, static_cast<long long>(length), static_cast<long long>(bufferSize));
        return false;
    }
    std::FILE* f = Open(t, "rb");
    if (!f) {
        ZLOG(sLog, 3, u"LocalFileBloadAsPathName: failed to open file '%s'\n", t.shown);
        return false;
    }
    u8* out = static_cast<u8*>(buffer);
    u64 done = 0;
    // fread may deliver less than asked, so reading goes on until the measured length is reached.
    // A return of 0 means end of file or an error, and both end up as a short read below. Bytes
    // added to the file after it was measured are not read, so the buffer cannot overflow.
    while (done < length) {
        const size_t n = std::fread(out + done, 1, static_cast<size_t>(length - done), f);
        if (n == 0)
            break;
        done += n;
    }
    std::fclose(f);
    if (done < length) {
        ZLOG(sLog, 3, u"LocalFileBloadAsPathName: expected to read %lld bytes from '%s' but only read %lld bytes\n",
             static_cast<long long>(length), t.shown, static_cast<long long>(done));
        return false;
    }
    return true;
}

u8* BloadNew(const Target& t, u64* lengthOut)
{
    // Cleared before anything can fail, so that a null result comes with length 0.
    if (lengthOut)
        *lengthOut = 0;
    if (!Exists(t)) {
        char cwd8[LocalPathMax];
        WChar cwd[LocalPathMax];
        if (!(OsFileGetCwd(cwd8, sizeof cwd8) != nullptr) || !LocalPathFromUtf8(cwd8, cwd, LocalPathMax))
            cwd[0] = 0;
        ZLOG(sLog, 2, u"tag=f945ce73 File not found: '%s', cwd = %s\n", t.shown, cwd);
        return nullptr;
    }
    u64 length = 0;
    FileSize(t, &length);
    // An empty file still gets a real one-byte buffer, which lets callers tell it from a failure:
    // the pointer is non-null and the length is 0.
    u8* buffer = ZAMTA_NEW_TAG("uchar[ len ]", DefaultNew, false) u8[length ? length : 1];
    // BloadInto refuses empty files, so it is skipped for them. It measures the file again; one
    // that has grown since then no longer fits and gives null.
    if (length > 0 && !BloadInto(t, buffer, length)) {
        delete[] buffer;
        return nullptr;
    }
    if (lengthOut)
        *lengthOut = length;
    return buffer;
}

bool Write(const Target& t, const void* data, u64 length)
{
    std::FILE* f = Open(t, "wb");
    if (!f) {
        ZLOG(sLog, 2, u"LocalFileBsave: failed to open file '%s' for writing\n", t.shown);
        return false;
    }
    // With length 0 fwrite is not called, so data may be null and the file is left empty.
    const bool written = length == 0 || std::fwrite(data, 1, static_cast<size_t>(length), f) == length;
    // Closed whether or not the write worked, and its result counts: buffered bytes may reach the
    // disk only here, so a full disk can show up first in fclose.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        ZLOG(sLog, 2, u"LocalFileBsave: failed to write %lld bytes to '%s'\n", static_cast<long long>(length),
             t.shown);
        return false;
    }
    return true;
}

}  // namespace

bool LocalFileExistsAsPathName(const WChar* path)
{
    return Exists(FromPathName(path));
}

bool LocalFileExistsAsObjectName(const WChar* name)
{
    return Exists(FromObjectName(name));
}

u64 LocalFileLengthAsPathName(const WChar* path)
{
    return Length(FromPathName(path));
}

u64 LocalFileLengthAsObjectName(const WChar* name)
{
    return Length(FromObjectName(name));
}

bool LocalFileBloadAsPathName(const WChar* path, void* buffer, u64 bufferSize)
{
    return BloadInto(FromPathName(path), buffer, bufferSize);
}

bool LocalFileBloadAsObjectName(const WChar* name, void* buffer, u64 bufferSize)
{
    return BloadInto(FromObjectName(name), buffer, bufferSize);
}

u8* LocalFileBloadAsPathName(const WChar* path, u64* length)
{
    return BloadNew(FromPathName(path), length);
}

u8* LocalFileBloadAsObjectName(const WChar* name, u64* length)
{
    return BloadNew(FromObjectName(name), length);
}

bool LocalFileBsaveAsPathName(const WChar* path, const void* data, u64 length)
{
    const Target t = FromPathName(path);
    if (!t.ok)
        return false;
    char parent[LocalPathMax];
    // For a name below the root the folder is worked out from the part below it, because it is
    // made through the root as well.
    std::memcpy(parent, t.isBelow ? t.below : t.path, LocalPathMax);
    // No folder is made for a bare name or for a file directly under "/". For "a/b/c.txt" the text
    // is cut to "a/b".
    if (char* slash = std::strrchr(parent, '/'); slash && slash != parent) {
        *slash = 0;
        // The result is not looked at, as the folder often exists already; if it is really
        // missing, the open in Write fails and reports it.
        if (t.isBelow)
            OsFileMakeDirectoryBelow(t.root, parent, 0777);
        else
            OsFileMakeDirectory(parent);
    }
    return Write(t, data, length);
}

bool LocalFileBsaveAsObjectName(const WChar* name, const void* data, u64 length)
{
    // Unlike the path version, this makes no parent folder before writing.
    const Target t = FromObjectName(name);
    return t.ok && Write(t, data, length);
}

bool LocalFileExistsBelow(const WChar* root, const WChar* name)
{
    return Exists(FromNameBelow(root, name));
}

u64 LocalFileLengthBelow(const WChar* root, const WChar* name)
{
    return Length(FromNameBelow(root, name));
}

bool LocalFileBloadBelow(const WChar* root, const WChar* name, void* buffer, u64 bufferSize)
{
    return BloadInto(FromNameBelow(root, name), buffer, bufferSize);
}

const WChar* LocalFileFileNameFromPathName(const WChar* path)
{
    const size_t n = WcslenU(path);
    // The search starts at the last character but one, so a trailing '/' does not count: "a/b/"
    // gives "b/" and "a/b" gives "b". For texts of zero or one character the loop does not run.
    for (size_t i = n > 0 ? n - 1 : 0; i-- > 0;)
        if (path[i] == u'/')
            return path + i + 1;
    return path;
}

bool LocalFileInSameParentDirectory(const WChar* a, const WChar* b)
{
    auto lastSlash = [](const WChar* p) {
        size_t last = 0;
        bool any = false;
        for (size_t i = 0; p[i]; ++i)
            if (p[i] == u'/') {
                last = i;
                any = true;
            }
        return any ? last : 0;
    };
    const size_t la = lastSlash(a), lb = lastSlash(b);
    // Comparing the positions first makes sure that both texts have la characters to compare.
    // "a/x" and "a/y" both give 1 and match on "a"; two names without a '/' give 0 and match as
    // well.
    return la == lb && std::memcmp(a, b, la * sizeof(WChar)) == 0;
}

Result LocalFileParentDirectory(const WChar* path, WChar* buffer, size_t units)
{
    if (!path || !*path || units == 0 || !path[1])
        return Error;
    auto isSep = [](WChar c) { return c == u'/' || c == u':'; };
    const size_t n = WcslenU(path);
    // n stands for "no separator found", since a real index is always smaller.
    size_t last = n;
    for (size_t i = n; i-- > 0;)
        if (isSep(path[i])) {
            last = i;
            break;
        }
    // Refuses a path without a separator, one whose last separator is a ':', and one with fewer
    // than two characters before it, such as "a/b".
    if (last == n || last < 2 || path[last] == u':')
        return Error;
    size_t start = 0;  // first character of the name
    for (size_t i = last; i-- > 0;)
        if (isSep(path[i])) {
            start = i + 1;
            break;
        }
    const size_t length = last - start;
    // For "Data/Maps/a.txt" last is 9 and start is 5, so the result is the four characters "Maps".
    // "C:/x" has nothing between ':' and '/', which gives length 0 and Error.
    if (length == 0 || (start == 0 && length < 2))
        return Error;
    // One unit is kept for the terminator. A name that does not fit is refused rather than cut,
    // and buffer is left untouched.
    if (length + 1 > units)
        return Error;
    std::memcpy(buffer, path + start, length * sizeof(WChar));
    buffer[length] = 0;
    return Ok;
}

bool LocalFileOrDirectoryExists(const WChar* path)
{
    const Target t = FromPathName(path);
    OsFileStatus st;
    // Status alone decides, without a trial open, so folders and files that cannot be read count
    // too.
    return t.ok && Stat(t, &st) == 0;
}

namespace {

const WChar* CharsOf(const StringId& id)
{
    return id.chars();
}

}  // namespace

bool LocalFileExistsAsPathName(const StringId& path)
{
    return LocalFileExistsAsPathName(CharsOf(path));
}

bool LocalFileExistsAsObjectName(const StringId& name)
{
    return LocalFileExistsAsObjectName(CharsOf(name));
}

u64 LocalFileLengthAsPathName(const StringId& path)
{
    return LocalFileLengthAsPathName(CharsOf(path));
}

u64 LocalFileLengthAsObjectName(const StringId& name)
{
    return LocalFileLengthAsObjectName(CharsOf(name));
}

bool LocalFileBloadAsPathName(const StringId& path, void* buffer, u64 bufferSize)
{
    return LocalFileBloadAsPathName(CharsOf(path), buffer, bufferSize);
}

bool LocalFileBloadAsObjectName(const StringId& name, void* buffer, u64 bufferSize)
{
    return LocalFileBloadAsObjectName(CharsOf(name), buffer, bufferSize);
}

u8* LocalFileBloadAsPathName(const StringId& path, u64* length)
{
    return LocalFileBloadAsPathName(CharsOf(path), length);
}

u8* LocalFileBloadAsObjectName(const StringId& name, u64* length)
{
    return LocalFileBloadAsObjectName(CharsOf(name), length);
}

bool LocalFileBsaveAsPathName(const StringId& path, const void* data, u64 length)
{
    return LocalFileBsaveAsPathName(CharsOf(path), data, length);
}

bool LocalFileBsaveAsObjectName(const StringId& name, const void* data, u64 length)
{
    return LocalFileBsaveAsObjectName(CharsOf(name), data, length);
}

StringId LocalFileFileNameFromPathName(const StringId& path)
{
    if (path.isNull())
        return path;
    const WChar* name = LocalFileFileNameFromPathName(path.chars());
    // The same pointer means that no '/' was found, so the id is returned without interning the
    // text again.
    return name == path.chars() ? path : GetStringId(name);
}

bool LocalFileInSameParentDirectory(const StringId& a, const StringId& b)
{
    // Equal ids need no look at their text. After this, a null id on either side gives false
    // before its characters are read.
    if (a == b)
        return true;
    if (a.isNull() || b.isNull())
        return false;
    return LocalFileInSameParentDirectory(a.chars(), b.chars());
}

Result LocalFileParentDirectory(const StringId& path, WChar* buffer, size_t units)
{
    return LocalFileParentDirectory(path.chars(), buffer, units);
}
