// Fact datagram reader: the address split never reads past its input, and the query it yields
// serialises to a text that parses back to the same text (the MAC depends on it).
#include "Fact/FactDatagram.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <cstdlib>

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
    PoxHttpQuery again;
    again.setQueryString(first.c_str());
    const std::u16string second = again.queryString() != nullptr ? again.queryString() : u"";
    if (first != second)
        std::abort();
    return 0;
}
