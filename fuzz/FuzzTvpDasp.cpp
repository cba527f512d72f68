// The vis transport's records over arbitrary bytes and text: every decoder stays inside the data
// and refuses counts above its arrays, whatever decodes marshals again into no more bytes than it
// consumed and prints, and the text parsers stay inside the text.
#include "Tvp/TvpDasp.h"

#include <cstdlib>
#include <vector>

namespace {

template <class R>
void Decode(Result (*demarshal)(const void*, unsigned, R*, unsigned*), unsigned (*marshal)(const R&, void*, unsigned),
            int (*print)(char*, unsigned, const R*), unsigned (*parse)(const char*, unsigned, R*),
            const std::vector<u8>& bytes)
{
    const unsigned n = static_cast<unsigned>(bytes.size());
    R r{};
    unsigned consumed = 0;
    if (demarshal(bytes.data(), n, &r, &consumed) == Ok) {
        u8 again[1400];
        const unsigned written = marshal(r, again, sizeof again);
        if (consumed > n || written == 0 || written > consumed)
            std::abort();
        char text[8192];
        const int printed = print(text, sizeof text, &r);
        R back{};
        if (printed <= 0 || parse(text, static_cast<unsigned>(printed), &back) > static_cast<unsigned>(printed))
            std::abort();
    }
    R parsed{};
    if (parse(reinterpret_cast<const char*>(bytes.data()), n, &parsed) > n)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    Decode(TvpConnectionDanimDemarshal, TvpConnectionDanimMarshal, TvpConnectionDanimPrettyPrintToBuffer,
           TvpConnectionDanimPrettyParse, bytes);
    Decode(TvpDoidTableDaspDemarshal, TvpDoidTableDaspMarshal, TvpDoidTableDaspPrettyPrintToBuffer,
           TvpDoidTableDaspPrettyParse, bytes);
    Decode(TvpDoidTableDaspArmDemarshal, TvpDoidTableDaspArmMarshal, TvpDoidTableDaspArmPrettyPrintToBuffer,
           TvpDoidTableDaspArmPrettyParse, bytes);
    Decode(TvpVduAckDemarshal, TvpVduAckMarshal, TvpVduAckPrettyPrintToBuffer, TvpVduAckPrettyParse, bytes);
    Decode(TvpDigestDanimDemarshal, TvpDigestDanimMarshal, TvpDigestDanimPrettyPrintToBuffer,
           TvpDigestDanimPrettyParse, bytes);
    Decode(TvpSessionIdDemarshal, TvpSessionIdMarshal, TvpSessionIdPrettyPrintToBuffer, TvpSessionIdPrettyParse,
           bytes);
    Decode(TvpVoiceHeaderDemarshal, TvpVoiceHeaderMarshal, TvpVoiceHeaderPrettyPrintToBuffer,
           TvpVoiceHeaderPrettyParse, bytes);
    Decode(TvpInvisibleDaspDemarshal, TvpInvisibleDaspMarshal, TvpInvisibleDaspPrettyPrintToBuffer,
           TvpInvisibleDaspPrettyParse, bytes);
    return 0;
}
