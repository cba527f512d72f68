// The RAW reader: a name (up to the first 0 byte, as UTF-16 units of one byte each) and data.
#include "Gra/GraImageFile.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    size_t n = 0;
    while (n < size && n < 64 && data[n] != 0)
        ++n;
    const std::u16string name(data, data + n);
    const size_t skip = n < size ? n + 1 : n;
    const std::vector<u8> file(data + skip, data + size);
    if (PoGraster* g = GraDecodeRaw(name.c_str(), file.data(), file.size(), StringIdNull)) {
        if (static_cast<size_t>(g->desc().width) * g->desc().height * 3 > file.size())
            std::abort();
        g->deleteMe();
    }
    return 0;
}
