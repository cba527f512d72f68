// The pipe file system's descriptor name reader: it reads only the units it is given and, when it
// accepts a name, gives the number written after the prefix.
#include "Tfs/PoPipeTfsFileSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::vector<WChar> name(size / 2);
    if (!name.empty())
        std::memcpy(name.data(), data, name.size() * sizeof(WChar));
    u32 fd = 0;
    if (!TfsParseDescriptorName(name.data(), name.size(), &fd))
        return 0;
    if (fd == 0xFFFFFFFFu)
        std::abort();
    // The same name with a terminator gives the same number.
    std::u16string copy(name.begin(), name.end());
    u32 again = 1;
    if (!TfsParseDescriptorName(copy.c_str(), copy.size(), &again) || again != fd)
        std::abort();
    return 0;
}
