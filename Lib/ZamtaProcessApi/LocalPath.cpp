#include "ZamtaProcessApi/LocalPath.h"

#include "Os/OsFile.h"
#include "ZamtaText/Utf8Lead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// UTF-8 of count units with the terminator; *length gets the bytes before it.
bool Utf8Of(const WChar* text, size_t count, char* out, size_t size, size_t* length)
{
    size_t o = 0;
    auto put = [&](unsigned byte) {
        if (o + 1 >= size)
            return false;
        out[o++] = static_cast<char>(byte);
        return true;
    };
    for (size_t i = 0; i < count; ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || i + 1 >= count || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        bool ok;
        if (c < 0x80)
            ok = put(c);
        else if (c < 0x800)
            ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        else
            ok = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) && put(0x80 | ((c >> 6) & 0x3F)) &&
                 put(0x80 | (c & 0x3F));
        if (!ok)
            return false;
    }
    if (size == 0)
        return false;
    out[o] = 0;
    *length = o;
    return true;
}

}  // namespace

bool LocalPathToUtf8(const WChar* text, size_t count, char* out, size_t size)
{
    size_t length = 0;
    return Utf8Of(text, count, out, size, &length);
}

bool LocalPathFromUtf8(const char* text, WChar* out, size_t size)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0;
    auto put = [&](unsigned unit) {
        if (o + 1 >= size)
            return false;
        out[o++] = static_cast<WChar>(unit);
        return true;
    };
    while (*s) {
        u32 cp = 0;
        const int length = Utf8ScalarDecode(s, SIZE_MAX, &cp);
        if (length == 0) {
            if (!put(0xFFFD))
                return false;
            ++s;
            continue;
        }
        s += length;
        if (cp >= 0x10000) {
            if (!put(0xD800 + ((cp - 0x10000) >> 10)) || !put(0xDC00 + ((cp - 0x10000) & 0x3FF)))
                return false;
        } else if (!put(cp)) {
            return false;
        }
    }
    if (size == 0)
        return false;
    out[o] = 0;
    return true;
}

bool LocalPathNameStaysBelow(const WChar* name, size_t count)
{
    if (!name || count == 0)
        return false;
    char name8[LocalPathMax];
    size_t length = 0;
    return Utf8Of(name, count, name8, sizeof name8, &length) && OsFileNameStaysBelow(name8, length);
}

bool LocalPathNameBelowUtf8(const WChar* name, size_t count, char* out, size_t size)
{
    size_t length = 0;
    return name && count > 0 && Utf8Of(name, count, out, size, &length) && OsFileNameStaysBelow(out, length);
}

bool LocalPathResolveBelow(const char* base, const char* relative, char* out, size_t size)
{
    std::string path = base ? base : "";
    std::string rel = relative ? relative : "";
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    if (!path.empty() && path.back() != '/' && !rel.empty())
        path += '/';
    const size_t prefix = path.size();
    path += rel;
    if (path.size() + 1 > size || path.size() + 1 > OsFileNameMax)
        return false;
    char resolved[OsFileNameMax];
    if (!OsFileResolveNoCase(path.c_str(), resolved, sizeof resolved))
        return false;
    // The base is kept as given; only the part below it is looked up.
    std::string result = path.substr(0, prefix) + (resolved + std::min(prefix, std::strlen(resolved)));
    // Empty and "." components of the relative part are dropped.
    std::string tidy = result.substr(0, prefix);
    size_t i = prefix;
    while (i <= result.size()) {
        const size_t slash = result.find('/', i);
        const size_t end = slash == std::string::npos ? result.size() : slash;
        const std::string component = result.substr(i, end - i);
        if (!component.empty() && component != ".") {
            if (!tidy.empty() && tidy.back() != '/')
                tidy += '/';
            tidy += component;
        }
        i = end + 1;
    }
    if (tidy.size() + 1 > size)
        return false;
    std::memcpy(out, tidy.c_str(), tidy.size() + 1);
    return true;
}

LocalPathKind LocalPathKindOf(const char* path)
{
    OsFileStatus st;
    if (OsFileStat(path, &st) != 0)
        return LocalPathKind::Missing;
    if (st.isRegularFile)
        return LocalPathKind::File;
    if (st.isDirectory)
        return LocalPathKind::Directory;
    return LocalPathKind::Other;
}
