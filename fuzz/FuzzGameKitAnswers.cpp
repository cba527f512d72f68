// The services' answers to a kit's source of truth: whatever text comes back for each kind of
// request it keeps outstanding. Byte 0 picks the request: 0 the ownership check of a drop ("pobman"),
// 1 a message with a help choice ("message"), 2 a teleport, 3 a repossession, 4 all of them at
// once; byte 1 bit 0 makes the service fail with the text instead of answering with it; the rest is
// the text (bytes widened one to one). Whatever the answer, the drop machine stays in one of its
// states.
#include "GameKitFuzzKit.h"

#include "AvManFakes.h"
#include "GameKit/GameKitFrameworkDasp.h"
#include "GameKit/GameKitText.h"
#include "LocalServices.h"

#include <cstdlib>
#include <string>
#include <vector>

std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

constexpr u64 kItem = 31;
constexpr u64 kObject = 500;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    static GameKitFuzzWorld world;
    const u8 kind = data[0] % 5;
    std::u16string text(data + 2, data + size);

    LocalServices local;  // outlives the kit's requests
    FakeAvManService pobman{u"pobman"}, message{u"message"}, teleport{u"teleport"}, repo{u"reposervice"};
    for (FakeAvManService* s : {&pobman, &message, &teleport, &repo}) {
        if (data[1] & 1)
            s->errorText = text.empty() ? u"failed" : text;
        else
            s->answer = text;
        local.serve(s);
    }
    local.homeHere({kItem, kObject, kFuzzKitOwner, 0});

    TestActivityZone zone;  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host(&clock);
    SetAvManClientFactory(host.env, local.factory);
    GameKitFramework1* kit = MakeFuzzKit(world, host, clock, zone);

    if (kind == 0 || kind == 4) {
        GameKitFrameworkDeve e{};
        e.code = 17;
        e.drop.pieceClassId = GameKitLeaky(u"vase");
        e.drop.pieceScriptId = GameKitLeaky(u"pieces/vase.zs");
        e.drop.piecePoid = kItem;
        e.drop.pos = {14, 0, 23};
        u8 record[512] = {};
        const unsigned n = GameKitFrameworkDeveMarshal(e, record, sizeof record);
        Require(n > 0);
        kit->receiveDeve(kFuzzKitOwner, record, n);
    }
    if (kind == 1 || kind == 4)
        kit->sendMessageWithHelpText(kFuzzKitOwner, u"Hello", u"shelf9", 253);
    if (kind == 2 || kind == 4)
        kit->sendTeleportRequest(kFuzzKitOwner, kObject, Triple(1, 2, 3), 45.0, -1);
    if (kind == 3 || kind == 4)
        kit->repossessDoid(kObject, 88);
    for (int i = 0; i < 24; ++i) {
        clock.advance();
        kit->step();
        local.settle();
        world.vq.advance(0.25);
    }
    Require(kit->dropMachine().state <= 6);  // a machine state, waiting or back at rest
    kit->clearConfiguredState();
    return 0;
}
