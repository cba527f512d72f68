// The possession interaction list parser: UTF-16 text from the input's bytes; every parsed pair
// has a key below the limit and the list stays within its size.
#include "InventoryManager/WobInteractions.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    text = text.c_str();  // up to the first NUL, as the node's text is
    PossessionInteractions list;
    ParseWobInteractions(text.c_str(), 1, &list);
    if (list.numPairs > MaxPossessionInteractions || list.count() > PossessionInteractionKeyLimit)
        std::abort();
    for (u32 i = 0; i < list.numPairs; ++i) {
        if (list.pairs[i].key >= PossessionInteractionKeyLimit || list.nameOfKey(list.pairs[i].key) == nullptr)
            std::abort();
    }
    return 0;
}
