// Owned-item change reader: never reads past its input; what it reads writes and reads back stably.
#include "FuzzRecordChain.h"
#include "PobMessage/PobMessageFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<PobMessage>(
        data, size, [](PoTbufChain* c) { return NewPobMessageFromTbufChain(c); },
        [](PobMessage* m) { return MakeTbufForPobMessage(m); });
    return 0;
}
