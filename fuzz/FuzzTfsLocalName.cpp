// The local name resolver: whatever it accepts stays below the root (no ".." component, no NUL,
// nothing outside the root's folder), and it never writes beyond its output.
#include "Tfs/TfsLocalName.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::vector<WChar> name(size / 2);
    if (!name.empty())
        std::memcpy(name.data(), data, name.size() * sizeof(WChar));
    static const char root[] = "/nonexistent-fuzz-root/base";
    std::vector<char> out(TfsPathMax + 16, '\x7f');
    if (!TfsResolveLocalName(root, name.data(), name.size(), out.data(), TfsPathMax)) {
        for (size_t i = 0; i < 16; ++i)
            if (out[TfsPathMax + i] != '\x7f')
                std::abort();
        return 0;
    }
    const std::string path(out.data());
    if (path.size() >= TfsPathMax || path.compare(0, std::strlen(root), root) != 0)
        std::abort();
    const std::string rest = path.substr(std::strlen(root));
    if (!rest.empty() && rest[0] != '/')
        std::abort();
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        if (rest.compare(start, end - start, "..") == 0 && end - start == 2)
            std::abort();
        start = end + 1;
    }
    return 0;
}
