#include "Tfs/TfsLocalName.h"

#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsRawFile.h"
#include "Os/OsThread.h"
#include "Tbuf/PoTbufChain.h"
#include "Zamta/LocalPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool IsSeparator(WChar c) { return c == u'/' || c == u'\\'; }

bool HasDescriptorPrefix(const WChar* name, size_t count)
{
    static const char16_t prefix[] = u"\\filedescriptor=";
    const size_t n = sizeof prefix / sizeof prefix[0] - 1;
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
    if (r.find(u'\0') != std::u16string::npos)
        return false;
    for (WChar& c : r)
        if (c == u'\\')
            c = u'/';
    while (r.size() > 1 && r.back() == u'/')
        r.pop_back();
    char buffer[TfsPathMax];
    // Room for a separator and a one-letter name below the root.
    if (!LocalPathToUtf8(r.data(), r.size(), buffer, sizeof buffer) || std::strlen(buffer) + 3 > TfsPathMax ||
        std::strlen(buffer) + 1 > size)
        return false;
    std::memcpy(root, buffer, std::strlen(buffer) + 1);
    return true;
}

bool TfsResolveLocalName(const char* root, const WChar* name, size_t count, char* out, size_t size)
{
    if (!name)
        count = 0;
    if (count >= TfsPathMax || HasDescriptorPrefix(name, count))
        return false;
    size_t start = 0;
    while (start < count && IsSeparator(name[start]))
        ++start;
    const WChar* rel = name ? name + start : u"";
    const size_t n = count - start;
    if (n > 0 && !LocalPathNameStaysBelow(rel, n))
        return false;
    char rel8[TfsPathMax];
    if (!LocalPathToUtf8(rel, n, rel8, sizeof rel8))
        return false;
    char path[TfsPathMax];
    if (!LocalPathResolveBelow(root ? root : "", rel8, path, sizeof path))
        return false;
    const size_t len = std::strlen(path);
    if (len + 1 > size)
        return false;
    std::memcpy(out, path, len + 1);
    return true;
}

int TfsMakeParentFolders(const char* path, size_t rootLength)
{
    std::string p(path);
    const size_t last = p.rfind('/');
    if (last == std::string::npos || last <= rootLength)
        return 0;
    OsFileStatus st;
    if (OsFileStat(p.substr(0, last).c_str(), &st) == 0)
        return st.isDirectory ? 0 : ENOTDIR;
    int error = 0;
    for (size_t i = rootLength + 1; i <= last; ++i) {
        if (p[i] != '/')
            continue;
        const std::string prefix = p.substr(0, i);
        if (OsFileMakeDirectoryMode(prefix.c_str(), 0700) == 0)
            error = 0;
        else
            error = OsLastError() == EEXIST ? 0 : OsLastError();
    }
    return error;
}

namespace {

int WriteChain(int fd, const PoTbufChain* data, u32* written)
{
    const u32 total = TbufChainLength(data);
    u32 at = 0;
    while (at < total) {
        Iovec pieces[64];
        const int n = data->getChainIovec(at, pieces, 64, false);
        if (n <= 0)
            return EIO;
        for (int i = 0; i < n; ++i) {
            if (!OsRawWrite(fd, pieces[i].data, pieces[i].length))
                return OsLastError() ? OsLastError() : EIO;
            at += pieces[i].length;
            *written = at;
        }
    }
    return 0;
}

std::atomic<u32> sTempCounter{0};

} // namespace

int TfsWriteLocalFile(const char* path, const PoTbufChain* data, bool append, u32* written)
{
    *written = 0;
    if (append) {
        const int fd = OsFdOpenAppend(path, 0600);
        if (fd < 0)
            return OsLastError();
        int error = WriteChain(fd, data, written);
        if (OsFdClose(fd) != 0 && error == 0)
            error = OsLastError();
        return error;
    }
    unsigned mode = 0600;
    OsFilePermissions(path, &mode);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = std::string(path) + ".ato." + std::to_string(OsCurrentProcessId()) + "." +
               std::to_string(sTempCounter.fetch_add(1));
        if (temp.size() + 1 > TfsPathMax)
            return ENAMETOOLONG;
        fd = OsFdCreateExclusive(temp.c_str(), 0600);
        if (fd < 0 && OsLastError() != EEXIST)
            return OsLastError();
    }
    if (fd < 0)
        return EEXIST;
    int error = 0;
    if (mode != 0600 && OsFdSetPermissions(fd, mode) != 0)
        error = OsLastError();
    if (error == 0)
        error = WriteChain(fd, data, written);
    if (error == 0 && OsFdDataSync(fd) != 0)
        error = OsLastError();
    if (OsFdClose(fd) != 0 && error == 0)
        error = OsLastError();
    if (error == 0 && OsFileRename(temp.c_str(), path) != 0)
        error = OsLastError();
    if (error != 0) {
        OsFileUnlink(temp.c_str());
        *written = 0;
        return error;
    }
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    OsFileSyncDirectory(folder.c_str());
    return 0;
}

void TfsErrorText(int error, WChar* out, size_t units)
{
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
    s.size = static_cast<u32>(std::min<u64>(st.size, 0xFFFFFFFFu));
    s.isDir = st.isDirectory && !isLink;
    s.isRegFile = st.isRegularFile;
    s.modificationTime = static_cast<u32>(st.modificationTime);
    s.writable = st.ownerWritable;
    return s;
}
