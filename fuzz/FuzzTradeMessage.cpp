// Trade record reader: never reads past its input; what it reads writes and reads back stably.
#include "FuzzRecordChain.h"
#include "TradeCommon/TradeCommonFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzRecordRoundTrip<TradeMessage>(
        data, size, [](PoTbufChain* c) { return NewTradeMessageFromTbufChain(c); },
        [](TradeMessage* m) { return MakeTbufForTradeMessage(m); });
    return 0;
}
