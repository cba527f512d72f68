// Query-string parsing and URL coding: any text parses in the three modes without reading
// outside it; a query's string parses back to the same pairs; encoding then decoding gives the
// text back.
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::vector<std::u16string>>>;

// Keys in order, each with the values that multiValues gives for it.
Pairs Collect(const PoxHttpQuery& q)
{
    Pairs out;
    std::vector<const WChar*> values(q.numKeys() + 1);
    for (u32 i = 0; i < q.numKeys(); ++i) {
        const WChar* key = q.nthKey(i);
        if (!key)
            std::abort();
        u32 count = static_cast<u32>(values.size());
        q.multiValues(key, values.data(), &count);
        std::vector<std::u16string> v;
        for (u32 k = 0; k < count; ++k)
            v.emplace_back(values[k]);
        out.emplace_back(key, std::move(v));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    const u8 mode = data[0];
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) {
        WChar c = static_cast<WChar>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }

    PoxHttpQuery q;
    q.setCaseSensitive(mode & 4);
    if ((mode & 3) == 1)
        q.setUnescapedQueryString(text.c_str());
    else if ((mode & 3) == 2)
        q.setQueryStringAllEsc(text.c_str());
    else
        q.setQueryString(text.c_str());

    // The query string parses back to the same pairs, but for trailing pairs with empty key and
    // value, which a trailing "&" cannot carry.
    Pairs before = Collect(q);
    PoxHttpQuery back;
    back.setCaseSensitive(mode & 4);
    back.setQueryString(q.queryString());
    Pairs after = Collect(back);
    while (!before.empty() && before.back().first.empty() && after.size() < before.size())
        before.pop_back();
    if (before.size() == after.size()) {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].first != after[i].first ||
                (!before[i].first.empty() && before[i].second != after[i].second))
                std::abort();
    } else {
        std::abort();
    }
    u64 n;
    u64 numbers[4];
    u64 count = 4;
    int s;
    double d;
    for (u32 i = 0; i < q.numKeys(); ++i) {
        const WChar* key = q.nthKey(i);
        q.numericValue(key, &n);
        q.signedNumericValue(key, &s);
        q.doubleNumericValue(key, &d);
        q.numericValuesCommaSeparated(key, numbers, &count);
        count = 0;
        q.numericValuesCommaSeparated(key, nullptr, &count);
        q.boolValue(key);
    }

    // Encoding and decoding.
    for (bool narrow : {false, true}) {
        size_t length = UrlEncodedLength(text.c_str(), 0, narrow);
        std::vector<WChar> encoded(length + 1);
        size_t written = narrow ? UrlQueryEncode(encoded.data(), encoded.size(), text.c_str(), 0)
                                : UrlEncode(encoded.data(), encoded.size(), text.c_str(), 0);
        if (written != length)
            std::abort();
        std::vector<WChar> decoded(length + 1);
        size_t back = UrlDecode(decoded.data(), length, encoded.data(), length);
        // "+" in the wide set decodes as a space; elsewhere the text comes back.
        if (narrow && (back != text.size() || std::u16string(decoded.data(), back) != text))
            std::abort();
        // A short output stops on a whole character.
        std::vector<WChar> small(8);
        size_t cut = UrlEncode(small.data(), small.size(), text.c_str(), 0);
        if (cut > 7 || small[cut] != 0)
            std::abort();
    }
    std::vector<WChar> out(text.size() + 1);
    size_t decodedLength = UrlDecode(out.data(), text.size(), text.c_str(), text.size());
    if (decodedLength > text.size())
        std::abort();
    return 0;
}
