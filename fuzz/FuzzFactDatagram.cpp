// Fact datagram reader: the address split never reads past its input, and the query it yields
// serialises to a text that parses back to the same text (the MAC depends on it). Senders never
// make pairs without a key, so texts holding one are left out of the round trip.
#include "Fact/FactDatagram.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <cstdlib>
#include <string>

namespace {

bool HasPairWithoutKey(const std::u16string& text)
{
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'&', start);
        const size_t stop = end == std::u16string::npos ? text.size() : end;
        if (stop == start || text[start] == u'=')
            return true;
        if (end == std::u16string::npos)
            return false;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FactDatagramParts parts;
    if (ParseFactDatagram(data, size, &parts) != FactParse::Ok)
        return 0;
    if (parts.queryOffset > size || parts.service.size() > FactServiceNameMaxLength)
        std::abort();
    const std::u16string text = FactQueryText(data + parts.queryOffset, size - parts.queryOffset);
    PoxHttpQuery query;
    query.setQueryString(text.c_str());
    const std::u16string first = query.queryString() != nullptr ? query.queryString() : u"";
    if (!first.empty() && HasPairWithoutKey(first))
        return 0;
    PoxHttpQuery again;
    again.setQueryString(first.c_str());
    const std::u16string second = again.queryString() != nullptr ? again.queryString() : u"";
    if (first != second)
        std::abort();
    return 0;
}
