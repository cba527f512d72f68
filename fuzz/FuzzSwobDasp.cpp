// The object records (the art helper's too) over arbitrary bytes and text: every decoder stays inside the data, whatever
// decodes marshals again into no more bytes than it consumed and prints, and the text parsers
// stay inside the text.
#include "Swob/SwobArtHelperDasp.h"
#include "Swob/SwobDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(SwobOffsetDemarshal, SwobOffsetMarshal, SwobOffsetPrettyPrintToBuffer, SwobOffsetPrettyParse,
                        bytes);
    FuzzRecordRoundTrip(SwobXzOffsetDemarshal, SwobXzOffsetMarshal, SwobXzOffsetPrettyPrintToBuffer,
                        SwobXzOffsetPrettyParse, bytes);
    FuzzRecordRoundTrip(SwobXzOffsetAndHeadingDemarshal, SwobXzOffsetAndHeadingMarshal,
                        SwobXzOffsetAndHeadingPrettyPrintToBuffer, SwobXzOffsetAndHeadingPrettyParse, bytes);
    FuzzRecordRoundTrip(SwobOffsetAndHeadingDemarshal, SwobOffsetAndHeadingMarshal,
                        SwobOffsetAndHeadingPrettyPrintToBuffer, SwobOffsetAndHeadingPrettyParse, bytes);
    FuzzRecordRoundTrip(SwobLocalAndHeadingDemarshal, SwobLocalAndHeadingMarshal,
                        SwobLocalAndHeadingPrettyPrintToBuffer, SwobLocalAndHeadingPrettyParse, bytes);
    FuzzRecordRoundTrip(SwobRgb8BitColorDemarshal, SwobRgb8BitColorMarshal, SwobRgb8BitColorPrettyPrintToBuffer,
                        SwobRgb8BitColorPrettyParse, bytes);
    FuzzRecordRoundTrip(SwobArtHelperDaspDemarshal, SwobArtHelperDaspMarshal, SwobArtHelperDaspPrettyPrintToBuffer,
                        SwobArtHelperDaspPrettyParse, bytes);
    return 0;
}
