// The download queue's name collapse: the result never grows, keeps no "/../" but one at the very
// start, and collapsing it again changes nothing.
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::u16string name(size / 2, u'\0');
    if (!name.empty())
        std::memcpy(name.data(), data, name.size() * sizeof(char16_t));
    const std::u16string out = DownloadTfsCollapseName(name);
    if (out.size() > name.size())
        std::abort();
    if (out.find(u"/../", 1) != std::u16string::npos)
        std::abort();
    if (DownloadTfsCollapseName(out) != out)
        std::abort();
    DownloadTfsTypeOfName(out.c_str());
    return 0;
}
