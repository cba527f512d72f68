// The sector map edit service's readers of query values: the input (bytes widened to UTF-16
// units, or pairs of bytes taken as units when the first byte is odd) read as a position, a
// sector list, a number and a host list.
#include "SecEdit/SectorMapEditText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::u16string text;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    } else {
        text.assign(data + 1, data + size);
    }
    // Query values end at the first terminator.
    text = std::u16string(text.c_str());

    Triple position;
    if (SecEditParsePosition(text.c_str(), &position) &&
        !(std::isfinite(position.x()) && std::isfinite(position.y()) && std::isfinite(position.z())))
        std::abort();

    const std::vector<u64> sectors = SecEditNumberList(text.c_str());
    if (sectors.size() > text.size() + 1)
        std::abort();

    u64 number = 0;
    SecEditParseU64(text.c_str(), &number);

    std::vector<u32> hosts;
    std::u16string bad;
    const bool ok = SecEditHostIndexList(text.c_str(), 2047, 64, &hosts, &bad);
    if (hosts.size() > 65 || (ok && !bad.empty()) || (ok && hosts.size() > 64))
        std::abort();
    for (u32 h : hosts)
        if (h < 1 || h > 2047)
            std::abort();
    return 0;
}
