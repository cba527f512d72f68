// The ball state records over arbitrary bytes and text (the shared round trip), and beyond it: a
// record that decodes has mode 0 or 1 and is 1 or 15 bytes long.
#include "FuzzRecordRoundTrip.h"
#include "Roviv/RovivBallDasp.h"

#include <cstdlib>
#include <vector>

namespace {

template <class R>
void CheckShape(Result (*demarshal)(const void*, unsigned, R*, unsigned*), const std::vector<u8>& bytes)
{
    R r{};
    unsigned consumed = 0;
    if (demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &consumed) == Ok &&
        (r.mode > 1 || consumed != (r.mode == 1 ? 15u : 1u)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    using L = RovivBallLocal;
    using R = RovivBallRelative;
    const auto demL = static_cast<Result (*)(const void*, unsigned, L*, unsigned*)>(&RovivBallLocalDemarshal);
    const auto demR = static_cast<Result (*)(const void*, unsigned, R*, unsigned*)>(&RovivBallRelativeDemarshal);
    FuzzRecordRoundTrip<L>(demL, static_cast<unsigned (*)(const L&, void*, unsigned)>(&RovivBallLocalMarshal),
                           &RovivBallLocalPrettyPrintToBuffer, &RovivBallLocalPrettyParse, bytes);
    FuzzRecordRoundTrip<R>(demR, static_cast<unsigned (*)(const R&, void*, unsigned)>(&RovivBallRelativeMarshal),
                           &RovivBallRelativePrettyPrintToBuffer, &RovivBallRelativePrettyParse, bytes);
    CheckShape<L>(demL, bytes);
    CheckShape<R>(demR, bytes);
    return 0;
}
