#include "Os/OsSysFiles.h"

#include "Os/OsFile.h"

#include <sys/statvfs.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

char gRoot[OsFileNameMax] = "";

// The root-relative form of name in out; false when it does not fit.
bool RootedName(const char* name, char* out, size_t size)
{
    if (!name)
        return false;
    const int n = std::snprintf(out, size, "%s%s", gRoot, name);
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace

void OsSetSysFileRoot(const char* root)
{
    if (!root) {
        gRoot[0] = 0;
        return;
    }
    std::snprintf(gRoot, sizeof gRoot, "%s", root);
    // "/x/" and "/x" name the same root; names below it start with "/".
    size_t n = std::strlen(gRoot);
    while (n > 0 && gRoot[n - 1] == '/')
        gRoot[--n] = 0;
}

const char* OsSysFileRoot()
{
    return gRoot;
}

long long OsReadSysFile(const char* name, char* out, size_t size)
{
    if (!out || size == 0)
        return -1;
    out[0] = 0;
    char path[OsFileNameMax];
    if (!RootedName(name, path, sizeof path))
        return -1;
    FILE* f = OsFileOpen(path, "rb");
    if (!f)
        return -1;
    size_t total = 0;
    while (total + 1 < size) {
        const size_t got = std::fread(out + total, 1, size - 1 - total, f);
        if (got == 0)
            break;
        total += got;
    }
    std::fclose(f);
    out[total] = 0;
    return static_cast<long long>(total);
}

bool OsSysFileExists(const char* name)
{
    char path[OsFileNameMax];
    if (!RootedName(name, path, sizeof path))
        return false;
    FILE* f = OsFileOpen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool OsDiskFreeBytes(const char* path, u64* bytes)
{
    struct statvfs info;
    if (!path || !bytes || statvfs(path, &info) != 0)
        return false;
    *bytes = static_cast<u64>(info.f_bavail) * static_cast<u64>(info.f_frsize);
    return true;
}

namespace {

// The "kB" figure of a "/proc/meminfo" key, in bytes; false when the key is missing or malformed.
bool MeminfoBytes(const char* text, const char* key, u64* bytes)
{
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; line && *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end)
            end = line + std::strlen(line);
        if (static_cast<size_t>(end - line) > keyLength && std::strncmp(line, key, keyLength) == 0 &&
            line[keyLength] == ':') {
            const char* p = line + keyLength + 1;
            while (p < end && *p == ' ')
                ++p;
            u64 kb = 0;
            const auto [next, ec] = std::from_chars(p, end, kb);
            if (ec != std::errc() || next == p || kb > (~u64{0} >> 10))
                return false;
            *bytes = kb << 10;
            return true;
        }
        line = *end ? end + 1 : nullptr;
    }
    return false;
}

}  // namespace

bool OsReadMemoryStatus(OsMemoryStatus* status)
{
    if (!status)
        return false;
    *status = OsMemoryStatus{};
    char text[16384];
    if (OsReadSysFile("/proc/meminfo", text, sizeof text) < 0)
        return false;
    if (!MeminfoBytes(text, "MemTotal", &status->totalPhysical))
        return false;
    if (!MeminfoBytes(text, "MemAvailable", &status->availablePhysical))
        MeminfoBytes(text, "MemFree", &status->availablePhysical);
    MeminfoBytes(text, "SwapTotal", &status->totalSwap);
    MeminfoBytes(text, "SwapFree", &status->availableSwap);
    return true;
}
