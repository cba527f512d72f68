// The animated object's records (the root's state, events and broadcasts, its physics-state share,
// and its components' records) over arbitrary bytes and text: every decoder stays inside the data,
// whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parsers stay inside the text.
#include "Animob/AnimobRootDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

#define ANIMOB_ROUND_TRIP(R) \
    FuzzRecordRoundTrip(R##Demarshal, R##Marshal, R##PrettyPrintToBuffer, R##PrettyParse, bytes)

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    ANIMOB_ROUND_TRIP(AnimalRootDasp);
    ANIMOB_ROUND_TRIP(AnimalRootDeve);
    ANIMOB_ROUND_TRIP(AnimalRootDanim);
    ANIMOB_ROUND_TRIP(AnimobRootRovivState);
    ANIMOB_ROUND_TRIP(PersistentBrainOnlyStateDasp);
    ANIMOB_ROUND_TRIP(AnimobBrain1Deve);
    ANIMOB_ROUND_TRIP(AnimobBrain1Danim);
    ANIMOB_ROUND_TRIP(AnimobViewable1Deve);
    ANIMOB_ROUND_TRIP(AnimobViewable1Danim);
    ANIMOB_ROUND_TRIP(AnimalPhysMass1Deve);
    ANIMOB_ROUND_TRIP(AnimalPhysMass1Danim);
    ANIMOB_ROUND_TRIP(AnimalFocusControllerDanim);
    ANIMOB_ROUND_TRIP(AnimalControlManager1Danim);
    return 0;
}
