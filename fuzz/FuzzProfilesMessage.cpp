// Profile match reader: never reads past its input; what it reads writes and reads back stably.
#include "FuzzRecordChain.h"
#include "ProfilesCommon/ProfilesMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<ProfilesMessage>(
        data, size, [](PoTbufChain* c) { return NewProfilesMessageFromTbufChain(c); },
        [](ProfilesMessage* m) { return m->buildTbuf(); });
    return 0;
}
