// The dynamic objects' records (state machine, grab helper and colliding actors) over arbitrary bytes and text:
// every decoder stays inside the data, whatever decodes marshals again into no more bytes than it
// consumed and prints, and the text parsers stay inside the text.
#include "Dswob/DswobCollidingActorHelperDasp.h"
#include "Dswob/DswobGrabHelperDasp.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(DswobStateMachineDeveDemarshal, DswobStateMachineDeveMarshal,
                        DswobStateMachineDevePrettyPrintToBuffer, DswobStateMachineDevePrettyParse, bytes);
    FuzzRecordRoundTrip(DswobStateMachineDanimDemarshal, DswobStateMachineDanimMarshal,
                        DswobStateMachineDanimPrettyPrintToBuffer, DswobStateMachineDanimPrettyParse, bytes);
    FuzzRecordRoundTrip(DswobStateMachineDaspStateDemarshal, DswobStateMachineDaspStateMarshal,
                        DswobStateMachineDaspStatePrettyPrintToBuffer, DswobStateMachineDaspStatePrettyParse, bytes);
    FuzzRecordRoundTrip(DswobStateMachineDaspDoidDemarshal, DswobStateMachineDaspDoidMarshal,
                        DswobStateMachineDaspDoidPrettyPrintToBuffer, DswobStateMachineDaspDoidPrettyParse, bytes);
    FuzzRecordRoundTrip(DswobCollidingActorHelperDeveDemarshal, DswobCollidingActorHelperDeveMarshal,
                        DswobCollidingActorHelperDevePrettyPrintToBuffer, DswobCollidingActorHelperDevePrettyParse,
                        bytes);
    FuzzRecordRoundTrip(DswobCollidingActorHelperDanimDemarshal, DswobCollidingActorHelperDanimMarshal,
                        DswobCollidingActorHelperDanimPrettyPrintToBuffer, DswobCollidingActorHelperDanimPrettyParse,
                        bytes);
    FuzzRecordRoundTrip(DswobGrabHelperDaspDemarshal, DswobGrabHelperDaspMarshal,
                        DswobGrabHelperDaspPrettyPrintToBuffer, DswobGrabHelperDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(DswobGrabHelperDeveDemarshal, DswobGrabHelperDeveMarshal,
                        DswobGrabHelperDevePrettyPrintToBuffer, DswobGrabHelperDevePrettyParse, bytes);
    FuzzRecordRoundTrip(DswobGrabHelperDanimDemarshal, DswobGrabHelperDanimMarshal,
                        DswobGrabHelperDanimPrettyPrintToBuffer, DswobGrabHelperDanimPrettyParse, bytes);
    return 0;
}
