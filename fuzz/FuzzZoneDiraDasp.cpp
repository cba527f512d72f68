// The zone world object's state record over arbitrary bytes and text: the decoder stays inside the data,
// whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parser stays inside the text.
#include "ZoneDira/ZoneDiraDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(ZoneDiraDaspDemarshal, ZoneDiraDaspMarshal, ZoneDiraDaspPrettyPrintToBuffer, ZoneDiraDaspPrettyParse, bytes);
    return 0;
}
