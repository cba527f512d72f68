// A game kit's source of truth for fuzz targets: one script engine for the process with a small
// kit script (vases, a singleton candle, rugs) and a vase script, and a kit on a test host in a zone
// whose owner may decorate, loaded and holding a vase and a rug.
#pragma once

#include "GameKit/GameKitFramework1.h"

#include "GameKit/test/GameKitTestDoubles.h"
#include "GameKitTestHost.h"
#include "MemScriptAssets.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"

constexpr u64 kFuzzKitOwner = 42;

inline const char kFuzzKitScript[] =
    "PIECE_CLASSES = {}\nLAYOUT_CLASSES = {}\nLAYOUT_DESCRIPTORS = {}\n"
    "PIECE_CLASSES.vase = { id = 'vase', layoutClass = 'vase' }\n"
    "PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 1 }\n"
    "PIECE_CLASSES.rug = { id = 'rug', layoutClass = 'rug' }\n"
    "LAYOUT_CLASSES.vase = { default = PIECE_CLASSES.vase }\nLAYOUT_CLASSES.rug = { default = PIECE_CLASSES.rug }\n"
    "LAYOUT_DESCRIPTORS.vase = { droppable = 1, name = 'Vase', pluralName = 'Vases' }\n"
    "LAYOUT_DESCRIPTORS.rug = { droppable = 1, name = 'Rug', pluralName = 'Rugs', perGamekitLimit = 1 }\n";

struct GameKitFuzzWorld
{
    GameKitFuzzWorld()
    {
        SetGamePieceFactory(&RecordingPiece::Make);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(scripts.env);
        engine->setEventQueue(vq.queue());
        engine->setName(StringId(u"Host"));
        engine->setRunMode(RunModeOperating);
        engine->myScriptEngine()->runBuffer(kFuzzKitScript, 0, "kit");
        assets.put(u"kit.zs", kFuzzKitScript);
        assets.put(u"pieces/vase.zs", "vaseScript = 1\n");
    }
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
};

// The kit of host, operating in zone, its script loaded, a vase in slot 0 and a rug on it in slot 1.
inline GameKitFramework1* MakeFuzzKit(GameKitFuzzWorld& world, GameKitTestHost& host, TestWobClock& clock,
                                      TestActivityZone& zone)
{
    zone.owner = kFuzzKitOwner;
    host.zone = &zone;
    host.positions[kFuzzKitOwner] = Triple(14, 0, 23);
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
    return kit;
}
