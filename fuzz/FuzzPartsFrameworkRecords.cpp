// The parts framework's state item and request records over arbitrary bytes and text: every decoder
// stays inside the data, whatever decodes marshals again into no more bytes than it consumed and
// prints, and the text parsers stay inside the text.
#include "Parts/PartsFrameworkDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(PartsFrameworkDaspDemarshal, PartsFrameworkDaspMarshal, PartsFrameworkDaspPrettyPrintToBuffer,
                        PartsFrameworkDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(PartsFrameworkDeveDemarshal, PartsFrameworkDeveMarshal, PartsFrameworkDevePrettyPrintToBuffer,
                        PartsFrameworkDevePrettyParse, bytes);
    return 0;
}
