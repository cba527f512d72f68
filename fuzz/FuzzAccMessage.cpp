// Chat record reader: never reads past its input; what it reads writes and reads back stably.
#include "AccMessage/AccMessage.h"
#include "FuzzRecordChain.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<AccMessage>(
        data, size, [](PoTbufChain* c) { return NewAccMessageFromTbufChain(c); },
        [](AccMessage* m) { return MakeTbufForAccMessage(m); });
    return 0;
}
