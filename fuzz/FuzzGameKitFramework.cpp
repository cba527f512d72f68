// Requests and broadcasts of a kit's source of truth from a fuzzed requester: the first eight bytes
// are the requester's doid, the ninth chooses a request or a broadcast, the rest is the record as
// it comes from the wire. The kit runs an action logic and holds a controller, so every receiver
// is reached; a step after each record lets what arrived take effect.
#include "GameKit/GameKitFramework1.h"

#include "GameKitTestHost.h"

#include <cstring>
#include <vector>

namespace {

class NullController final : public PixGameKitController
{
public:
    void setControls(PixGameKitControls*) override {}
    void onActionKitLoaded(u64, double, double, double) override {}
    void onPlayerEntered(u64) override {}
    void onPlayerLeft(u64) override {}
    void onStep(double) override {}
    void onDanim(u64, u64, u64, u64, u64, u64, u64, u64, u64, u64) override {}
    void onDeve(u64, u64, u64, u64, u64, u64, u64, u64, u64, u64) override {}
    void onPilotGuiId(u64, u64) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 9 || size > 4096)
        return 0;
    u64 requester = 0;
    std::memcpy(&requester, data, 8);
    const bool broadcast = data[8] & 1;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> record(data + 9, data + size);

    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->setRunMode(RunModeOperating);
    kit->setUseGameKit(true);
    kit->setGameKitType(u"action");
    NullController controller;
    kit->setController(&controller);
    clock.advance();
    kit->step();
    if (broadcast)
        kit->receiveDanim(record.data(), static_cast<u32>(record.size()));
    else
        kit->receiveDeve(requester, record.data(), static_cast<u32>(record.size()));
    clock.advance();
    kit->step();
    return 0;
}
