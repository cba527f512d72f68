// Users' requests walked through a kit's source of truth: drops, swaps, pick-ups, placements and
// the one-shot requests, as a fuzzed sequence of records from the wire. Each record is one byte
// choosing the requester (odd: the zone's owner, who may decorate; even: anyone), one byte of
// length and the record; a few steps follow each. The kit has its script and pieces, and the
// placer stands in front of them, so the machines run past their refusals.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/test/GameKitTestDoubles.h"
#include "GameKitTestHost.h"
#include "MemScriptAssets.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"

#include <vector>

std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

constexpr u64 kOwner = 42;

const char kKitScript[] =
    "PIECE_CLASSES = {}\nLAYOUT_CLASSES = {}\nLAYOUT_DESCRIPTORS = {}\n"
    "PIECE_CLASSES.vase = { id = 'vase', layoutClass = 'vase' }\n"
    "PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 1 }\n"
    "PIECE_CLASSES.rug = { id = 'rug', layoutClass = 'rug' }\n"
    "LAYOUT_CLASSES.vase = { default = PIECE_CLASSES.vase }\nLAYOUT_CLASSES.rug = { default = PIECE_CLASSES.rug }\n"
    "LAYOUT_DESCRIPTORS.vase = { droppable = 1, name = 'Vase', pluralName = 'Vases' }\n"
    "LAYOUT_DESCRIPTORS.rug = { droppable = 1, name = 'Rug', pluralName = 'Rugs', perGamekitLimit = 1 }\n";

struct World
{
    World()
    {
        SetGamePieceFactory(&RecordingPiece::Make);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(scripts.env);
        engine->setEventQueue(vq.queue());
        engine->setName(StringId(u"Host"));
        engine->setRunMode(RunModeOperating);
        engine->myScriptEngine()->runBuffer(kKitScript, 0, "kit");
        assets.put(u"kit.zs", kKitScript);
    }
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 2048)
        return 0;
    static World world;
    TestActivityZone zone;  // outlives the kit
    zone.owner = kOwner;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    host.positions[kOwner] = Triple(14, 0, 23);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->setRunMode(RunModeOperating);
    kit->setScriptEngine(world.engine->myScriptEngine());
    kit->setUseGameKit(true);
    kit->setGameKitScript(u"kit.zs");
    kit->setKitPosition(Triple(10, 0, 20));
    for (int i = 0; i < 8 && !kit->kitScriptLoaded(); ++i) {
        clock.advance();
        kit->step();
        world.vq.advance(0.25);
    }
    kit->setComponentRecord(0, u"vase", u"", 0, Triple(4, 0, 1), 0.0, 255, -1);
    kit->setComponentRecord(1, u"rug", u"", 0, Triple(4, 0, 2), 0.0, 16, -1);
    size_t at = 0;
    while (at + 2 <= size) {
        const u64 requester = (data[at] & 1) ? kOwner : data[at];
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        // An exact copy, so that the sanitizer sees any read past the record.
        const std::vector<u8> record(data + at + 2, data + at + 2 + n);
        at += 2 + n;
        kit->receiveDeve(requester, record.data(), static_cast<u32>(record.size()));
        for (int i = 0; i < 4; ++i) {
            clock.advance();
            kit->step();
        }
    }
    kit->clearConfiguredState();
    return 0;
}
