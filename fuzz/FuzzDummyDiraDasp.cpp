// The dummy server's records over arbitrary bytes and text: every decoder stays inside the data,
// whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parsers stay inside the text.
#include "Vis/DummyDiraDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(DummyDiraDaspDemarshal, DummyDiraDaspMarshal, DummyDiraDaspPrettyPrintToBuffer,
                        DummyDiraDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(DummyDiraDummiesDaspDemarshal, DummyDiraDummiesDaspMarshal,
                        DummyDiraDummiesDaspPrettyPrintToBuffer, DummyDiraDummiesDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(DummyDiraDanimDemarshal, DummyDiraDanimMarshal, DummyDiraDanimPrettyPrintToBuffer,
                        DummyDiraDanimPrettyParse, bytes);
    FuzzRecordRoundTrip(DummyDiraBasePositionDemarshal, DummyDiraBasePositionMarshal,
                        DummyDiraBasePositionPrettyPrintToBuffer, DummyDiraBasePositionPrettyParse, bytes);
    FuzzRecordRoundTrip(DummyDiraPosUpdateDemarshal, DummyDiraPosUpdateMarshal, DummyDiraPosUpdatePrettyPrintToBuffer,
                        DummyDiraPosUpdatePrettyParse, bytes);
    return 0;
}
