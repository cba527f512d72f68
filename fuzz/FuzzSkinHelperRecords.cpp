// The aggregate skin helper's header and component records over arbitrary bytes and text: the
// decoders stay inside the data, whatever decodes marshals again into no more bytes than it
// consumed and prints, and the text parsers stay inside the text.
#include "Skute/SkuteAggregateSkinHelperDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(SkuteSkinHeaderDaspDemarshal, SkuteSkinHeaderDaspMarshal,
                        SkuteSkinHeaderDaspPrettyPrintToBuffer, SkuteSkinHeaderDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(SkuteSkinComponentDaspDemarshal, SkuteSkinComponentDaspMarshal,
                        SkuteSkinComponentDaspPrettyPrintToBuffer, SkuteSkinComponentDaspPrettyParse, bytes);
    return 0;
}
