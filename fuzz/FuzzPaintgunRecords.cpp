// The paintgun's records (state, event, broadcast) and its ammunition helper's (shot count and
// configuration) over arbitrary bytes and text: every decoder stays inside the data, whatever
// decodes marshals again into no more bytes than it consumed and prints, and the text parsers stay
// inside the text.
#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/PaintgunAmmoHelperDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(Paintgun4DaspDemarshal, Paintgun4DaspMarshal, Paintgun4DaspPrettyPrintToBuffer,
                        Paintgun4DaspPrettyParse, bytes);
    FuzzRecordRoundTrip(Paintgun4DeveDemarshal, Paintgun4DeveMarshal, Paintgun4DevePrettyPrintToBuffer,
                        Paintgun4DevePrettyParse, bytes);
    FuzzRecordRoundTrip(Paintgun4DanimDemarshal, Paintgun4DanimMarshal, Paintgun4DanimPrettyPrintToBuffer,
                        Paintgun4DanimPrettyParse, bytes);
    FuzzRecordRoundTrip(PaintgunAmmoHelperDaspDemarshal, PaintgunAmmoHelperDaspMarshal,
                        PaintgunAmmoHelperDaspPrettyPrintToBuffer, PaintgunAmmoHelperDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(PaintgunAmmoHelperStateDemarshal, PaintgunAmmoHelperStateMarshal,
                        PaintgunAmmoHelperStatePrettyPrintToBuffer, PaintgunAmmoHelperStatePrettyParse, bytes);
    return 0;
}
