// The terrain modification and edit session records over arbitrary bytes and text (the first byte
// picks the record): the decoder stays inside the data, whatever decodes marshals again into no
// more bytes than it consumed and prints, and the text parser stays inside the text.
#include "Swob/SwobLargeDaspManDasp.h"
#include "TerrainEditor/TerrainEditSession2Dasp.h"
#include "TerrainModifications/VectorThreedTerrainModificationDasp.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <class R>
void RoundTrip(Result (*demarshal)(const void*, unsigned, R*, unsigned*), unsigned (*marshal)(const R&, void*, unsigned),
               int (*print)(char*, unsigned, const R*), unsigned (*parse)(const char*, unsigned, R*),
               const std::vector<u8>& bytes)
{
    const unsigned n = static_cast<unsigned>(bytes.size());
    auto r = std::make_unique<R>();
    unsigned consumed = 0;
    if (demarshal(bytes.data(), n, r.get(), &consumed) == Ok) {
        std::vector<u8> again(2048);
        const unsigned written = marshal(*r, again.data(), static_cast<unsigned>(again.size()));
        if (consumed > n || written == 0 || written > consumed)
            std::abort();
        std::vector<char> text(64 * 1024);
        const int printed = print(text.data(), static_cast<unsigned>(text.size()), r.get());
        auto back = std::make_unique<R>();
        if (printed <= 0 || parse(text.data(), static_cast<unsigned>(printed), back.get()) > static_cast<unsigned>(printed))
            std::abort();
    }
    // The bytes as text.
    auto parsed = std::make_unique<R>();
    if (parse(reinterpret_cast<const char*>(bytes.data()), n, parsed.get()) > n)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data + 1, data + size);
    switch (data[0] & 3) {
    case 0:
        RoundTrip(VtmDaspDemarshal, VtmDaspMarshal, VtmDaspPrettyPrintToBuffer, VtmDaspPrettyParse, bytes);
        break;
    case 1:
        RoundTrip(VtmDataDemarshal, VtmDataMarshal, VtmDataPrettyPrintToBuffer, VtmDataPrettyParse, bytes);
        break;
    case 2:
        RoundTrip(Tes2DaspDemarshal, Tes2DaspMarshal, Tes2DaspPrettyPrintToBuffer, Tes2DaspPrettyParse, bytes);
        break;
    default:
        RoundTrip(SwobLargeDaspManDaspDemarshal, SwobLargeDaspManDaspMarshal, SwobLargeDaspManDaspPrettyPrintToBuffer,
                  SwobLargeDaspManDaspPrettyParse, bytes);
        break;
    }
    return 0;
}
