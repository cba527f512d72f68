// Group record reader: never reads past its input; what it reads writes and reads back stably.
#include "FuzzRecordChain.h"
#include "GroupMessage/GroupMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<GroupMessage>(
        data, size, [](PoTbufChain* c) { return NewGroupMessageFromTbufChain(c); },
        [](GroupMessage* m) { return MakeTbufForGroupMessage(m); });
    return 0;
}
