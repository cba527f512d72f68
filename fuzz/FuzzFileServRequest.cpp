// The file service's reading of a request: the command as a path and the query's keys.
//
// Input: byte 0 the method (mod 5), byte 1 the authDoid (0 nobody, 1 root, else that doid); the
// rest is the command, a line feed, and "key=value&..." query text, widened byte by byte.
//
// The reading must keep: an admitted path is at most 191 characters, lower case, holds no "..",
// control character or "\" (as given or after percent-decoding), and has a root; a refused one
// has an error text; a write is admitted under /resources/ and /system/ only for root; a rate is
// never above 2^31-1.
#include "AvManHost/FileServPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int method = data[0] % 5;
    const u64 doid = data[1];
    std::u16string command;
    std::u16string queryText;
    bool inQuery = false;
    for (size_t i = 2; i < size; ++i) {
        if (!inQuery && data[i] == '\n') {
            inQuery = true;
            continue;
        }
        (inQuery ? queryText : command).push_back(static_cast<char16_t>(data[i]));
    }
    std::map<std::u16string, std::u16string> query;
    size_t start = 0;
    while (start <= queryText.size()) {
        size_t end = queryText.find(u'&', start);
        if (end == std::u16string::npos)
            end = queryText.size();
        const std::u16string pair = queryText.substr(start, end - start);
        const size_t eq = pair.find(u'=');
        if (!pair.empty())
            query.emplace(pair.substr(0, eq), eq == std::u16string::npos ? u"" : pair.substr(eq + 1));
        start = end + 1;
    }
    const auto lookup = [&](const WChar* key) -> const WChar* {
        auto it = query.find(key);
        return it == query.end() ? nullptr : it->second.c_str();
    };
    FileServPlan plan;
    const bool ok = FileServReadRequest(doid, method, command.c_str(), lookup, &plan);
    Require(plan.downloadRate <= FileServRateMax);
    if (!ok) {
        Require(!plan.error.empty());
        return 0;
    }
    Require(plan.error.empty());
    Require(plan.path.size() <= FileServPathMax);
    Require(plan.root != FileServRoot::None);
    Require(plan.path.find(u"..") == std::u16string::npos);
    for (char16_t c : plan.path) {
        Require(c >= 0x20 && c != 0x7f && c != u'\\');
        Require(!(c >= u'A' && c <= u'Z'));
    }
    for (const char16_t* encoded : {u"%2e%2e", u"%2e.", u".%2e", u"%00", u"%5c"})
        Require(plan.path.find(encoded) == std::u16string::npos);
    if (plan.writeMode != TfsWriteModeNull && plan.path.rfind(u"/usr/", 0) != 0)
        Require(doid == 1);
    return 0;
}
