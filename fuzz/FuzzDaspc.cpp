// Record codec runtime parsers over arbitrary text: each answers at most the length it was given,
// and reads nothing beyond it (the text is copied into a buffer of exactly that size).
#include "Daspc/Daspc.h"

#include "ZamtaCore/StringId.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<char> copy(data, data + size);
    const char* t = copy.data();
    const u32 n = static_cast<u32>(size);
    auto check = [n](u32 consumed) {
        if (consumed > n)
            std::abort();
    };
    u32 code = 0, codeSize = 0;
    if (DaspCodeDemarshal(data, n, &code, &codeSize) == Ok && (codeSize == 0 || codeSize > 4 || codeSize > n))
        std::abort();
    u32 u = 0;
    u64 u64v = 0;
    double d = 0, x = 0, y = 0, z = 0;
    float f = 0;
    StringId s;
    check(DaspcParseNull(t, n, "R={"));
    check(DaspcParseUint32(t, n, "a=", &u));
    check(DaspcParseUint32(t, n, nullptr, &u));
    check(DaspcParseUint64(t, n, nullptr, &u64v));
    check(DaspcParseDouble(t, n, nullptr, &d));
    check(DaspcParseFloat(t, n, "f=", &f));
    check(DaspcParseTriple(t, n, nullptr, &x, &y, &z));
    check(DaspcParseUnicode(t, n, nullptr, &s, 64));
    check(DaspcParseUnicode(t, n, nullptr, &s, 1024));
    check(DaspcParseInetAddr(t, n, nullptr, &u));
    check(DaspcParseTime(t, n, "t=", &d));
    check(DaspcParseSkipUntil(t, n, "}"));
    check(DaspcSkipItem(t, n));
    check(DaspcGobbleDasp(t, n));
    return 0;
}
