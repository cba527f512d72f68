// Conversation record reader: never reads past its input; what it reads writes and reads back stably.
#include "CallMessage/CallMessage.h"
#include "FuzzRecordChain.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<CallMessage>(
        data, size, [](PoTbufChain* c) { return NewCallMessageFromTbufChain(c); },
        [](CallMessage* m) { return MakeTbufForCallMessage(m); });
    return 0;
}
