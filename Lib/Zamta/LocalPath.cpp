#include "Zamta/LocalPath.h"

#include "Os/OsLocalFile.h"

#include <cstring>
#include <string>

bool LocalPathNarrow(const WChar* text, size_t count, char* out, size_t size)
{
    if (count + 1 > size)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] > 0xFF)
            return false;
        out[i] = static_cast<char>(text[i]);
    }
    out[count] = 0;
    return true;
}

bool LocalPathWiden(const char* text, WChar* out, size_t size)
{
    const size_t n = std::strlen(text);
    if (n + 1 > size)
        return false;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[n] = 0;
    return true;
}

bool LocalPathNameStaysBelow(const WChar* name, size_t count)
{
    if (!name || count == 0)
        return false;
    if (name[0] == u'/' || name[0] == u'\\')
        return false;
    if (count >= 2 && name[1] == u':')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= count; ++i) {
        if (i < count && name[i] == 0)
            return false;
        if (i == count || name[i] == u'/' || name[i] == u'\\') {
            if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

namespace {

bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

struct CaseSearch
{
    const char* wanted;
    std::string best;
    bool found = false;
};

bool VisitForCase(const char* name, void* context)
{
    CaseSearch& s = *static_cast<CaseSearch*>(context);
    if (EqualIgnoringAsciiCase(name, s.wanted) && (!s.found || std::strcmp(name, s.best.c_str()) < 0)) {
        s.best = name;
        s.found = true;
    }
    return true;
}

}  // namespace

bool LocalPathResolveBelow(const char* base, const char* relative, char* out, size_t size)
{
    std::string path = base ? base : "";
    bool parentExists = true;
    std::string component;
    for (const char* p = relative;; ++p) {
        if (*p != 0 && *p != '/' && *p != '\\') {
            component += *p;
            continue;
        }
        if (!component.empty() && component != ".") {
            std::string next = path;
            if (!next.empty() && next.back() != '/')
                next += '/';
            const size_t prefix = next.size();
            next += component;
            if (parentExists && OsPathKindOf(next.c_str()) == OsPathKind::Missing) {
                CaseSearch search{component.c_str(), {}, false};
                const std::string folder = path.empty() ? std::string(".") : path;
                if (OsListDirectory(folder.c_str(), VisitForCase, &search) && search.found)
                    next = next.substr(0, prefix) + search.best;
                else
                    parentExists = false;
            }
            path = std::move(next);
        }
        component.clear();
        if (*p == 0)
            break;
    }
    if (path.size() + 1 > size)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}
