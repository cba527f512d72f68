// The buggy's records (its state, events and broadcasts, its engine share of the physics state and
// one step of the driver's controls) over arbitrary bytes and text: every decoder stays inside the
// data, whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parsers stay inside the text.
#include "Buggy/BuggyDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

#define BUGGY_ROUND_TRIP(R) \
    FuzzRecordRoundTrip(R##Demarshal, R##Marshal, R##PrettyPrintToBuffer, R##PrettyParse, bytes)

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    BUGGY_ROUND_TRIP(BuggyDasp);
    BUGGY_ROUND_TRIP(BuggyDeve);
    BUGGY_ROUND_TRIP(BuggyDanim);
    BUGGY_ROUND_TRIP(RovivBuggyState);
    BUGGY_ROUND_TRIP(BuggyUiDasp);
    return 0;
}
