#include "AuctionsShared/PiItem.h"
#include "ProductCommon/CommerceFields.h"

#include <string>


bool unpackXmlCompactData(const WChar* text, u64* itemId, u64* productHierarchyId, u64* currentPrice, u32* featured,
                          u32* type, u64* seller, u64* designer, double* startTime, double* endTime, u64* productId,
                          u32* bidCount, u64* highBidder, double* activationTime)
{
    *itemId = *productHierarchyId = *currentPrice = *seller = *designer = *productId = *highBidder = 0;
    *featured = *type = *bidCount = 0;
    std::u16string copy;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i < 255; ++i)
        copy.push_back(text[i]);
    std::u16string fields[13];
    size_t at = 0;
    for (int f = 0; f < 12; ++f) {
        const size_t semi = copy.find(u';', at);
        if (semi == std::u16string::npos)
            return false;
        fields[f] = copy.substr(at, semi - at);
        at = semi + 1;
    }
    fields[12] = copy.substr(at);
    // Integer fields in the writer's order; the times (fields 7, 8 and 9) last.
    const int integers[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, 12};
    u64 values[13] = {};
    for (int f : integers) {
        const std::u16string& s = fields[f];
        if (s.empty() || s[0] < u'0' || s[0] > u'9')
            return false;
        values[f] = CommerceLeadingNumber(s.c_str());
    }
    *itemId = values[0];
    *productHierarchyId = values[1];
    *currentPrice = values[2];
    *featured = static_cast<u32>(values[3]);
    *type = static_cast<u32>(values[4]);
    *seller = values[5];
    *designer = values[6];
    *productId = values[10];
    *bidCount = static_cast<u32>(values[11]);
    *highBidder = values[12];
    *startTime = static_cast<double>(CommerceLeadingNumber(fields[7].c_str()));
    *endTime = static_cast<double>(CommerceLeadingNumber(fields[8].c_str()));
    *activationTime = static_cast<double>(CommerceLeadingNumber(fields[9].c_str()));
    return true;
}
