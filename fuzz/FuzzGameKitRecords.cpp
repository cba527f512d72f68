// The game kit's state, request and broadcast records over arbitrary bytes and text: every decoder
// stays inside the data, whatever decodes marshals again into no more bytes than it consumed and
// prints, and the text parsers stay inside the text.
#include "GameKit/GameKitFrameworkDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(GameKitFrameworkDaspDemarshal, GameKitFrameworkDaspMarshal,
                        GameKitFrameworkDaspPrettyPrintToBuffer, GameKitFrameworkDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(GameKitFrameworkDeveDemarshal, GameKitFrameworkDeveMarshal,
                        GameKitFrameworkDevePrettyPrintToBuffer, GameKitFrameworkDevePrettyParse, bytes);
    FuzzRecordRoundTrip(GameKitFrameworkDanimDemarshal, GameKitFrameworkDanimMarshal,
                        GameKitFrameworkDanimPrettyPrintToBuffer, GameKitFrameworkDanimPrettyParse, bytes);
    return 0;
}
