// The vis transport's records over arbitrary bytes and text: every decoder stays inside the data
// and refuses counts above its arrays, whatever decodes marshals again into no more bytes than it
// consumed and prints, and the text parsers stay inside the text.
#include "Tvp/TvpDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(TvpConnectionDanimDemarshal, TvpConnectionDanimMarshal, TvpConnectionDanimPrettyPrintToBuffer,
                        TvpConnectionDanimPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpDoidTableDaspDemarshal, TvpDoidTableDaspMarshal, TvpDoidTableDaspPrettyPrintToBuffer,
                        TvpDoidTableDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpDoidTableDaspArmDemarshal, TvpDoidTableDaspArmMarshal,
                        TvpDoidTableDaspArmPrettyPrintToBuffer, TvpDoidTableDaspArmPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpVduAckDemarshal, TvpVduAckMarshal, TvpVduAckPrettyPrintToBuffer, TvpVduAckPrettyParse,
                        bytes);
    FuzzRecordRoundTrip(TvpDigestDanimDemarshal, TvpDigestDanimMarshal, TvpDigestDanimPrettyPrintToBuffer,
                        TvpDigestDanimPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpSessionIdDemarshal, TvpSessionIdMarshal, TvpSessionIdPrettyPrintToBuffer,
                        TvpSessionIdPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpVoiceHeaderDemarshal, TvpVoiceHeaderMarshal, TvpVoiceHeaderPrettyPrintToBuffer,
                        TvpVoiceHeaderPrettyParse, bytes);
    FuzzRecordRoundTrip(TvpInvisibleDaspDemarshal, TvpInvisibleDaspMarshal, TvpInvisibleDaspPrettyPrintToBuffer,
                        TvpInvisibleDaspPrettyParse, bytes);
    return 0;
}
