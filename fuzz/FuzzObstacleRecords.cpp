// The obstacle's state, event and animation records, with the helpers' records they carry, over
// arbitrary bytes and text: every decoder stays inside the data, whatever decodes marshals again
// into no more bytes than it consumed and prints, and the text parsers stay inside the text.
#include "Obstacle/ObstacleDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(ObstacleDaspDemarshal, ObstacleDaspMarshal, ObstacleDaspPrettyPrintToBuffer,
                        ObstacleDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(ObstacleDeveDemarshal, ObstacleDeveMarshal, ObstacleDevePrettyPrintToBuffer,
                        ObstacleDevePrettyParse, bytes);
    FuzzRecordRoundTrip(ObstacleDanimDemarshal, ObstacleDanimMarshal, ObstacleDanimPrettyPrintToBuffer,
                        ObstacleDanimPrettyParse, bytes);
    FuzzRecordPrettyParse<ObstacleDasp>(bytes);
    FuzzRecordPrettyParse<ObstacleDeve>(bytes);
    FuzzRecordPrettyParse<ObstacleDanim>(bytes);
    return 0;
}
