// The Gear submenu a kit builds whenever the pilot opens it (buildPlacementMenu): a kit script of
// 40 piece classes in four layout classes, built into a submenu of the real menu manager, beside
// the floor of formatting the same 40 labels alone.
#include "GameKit/GameKitFramework1.h"

#include "Fid/Fid.h"
#include "GameKit/test/GameKitTestDoubles.h"
#include "GameKitTestHost.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "MemScriptAssets.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "UnicodeApi/StdlibU.h"
#include "VirtualQueue.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

// Times a kit's placement menu build against plain label formatting. A generated Lua script is
// both run in the script engine and stored as the asset the kit is told to load; the fixture then
// steps the kit until it reports the script loaded, and makes the submenu the build fills. That
// setup happens once and is shared by later calls, so the timed loop holds the build and a read of
// the widget count. The floor benchmark uses none of the fixture.
std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

constexpr int kClasses = 40;
constexpr const char* kLayouts[] = {"vase", "rug", "chair", "lamp"};

// Writes the script as text: four empty tables, a descriptor per layout, then for each piece its
// class and a one-entry contents list. For i = 5 the piece is piece5, its layout is kLayouts[5 %
// 4], the rug, and its contents go to KIT_CONTENTS[6], because Lua lists start at 1. Each layout
// gets ten pieces.
std::string KitScript()
{
    std::string s = "PIECE_CLASSES = {}\nLAYOUT_CLASSES = {}\nLAYOUT_DESCRIPTORS = {}\nKIT_CONTENTS = {}\n";
    for (const char* layout : kLayouts)
        s += std::string("LAYOUT_DESCRIPTORS.") + layout + " = { droppable = 1, name = '" + layout +
             "', pluralName = '" + layout + "s' }\n";
    for (int i = 0; i < kClasses; ++i) {
        const std::string id = "piece" + std::to_string(i);
        s += "PIECE_CLASSES." + id + " = { id = '" + id + "', layoutClass = '" + kLayouts[i % 4] + "', name = 'Piece " +
             std::to_string(i) + "', pobList = { { poid = 0, count = 2 } } }\n";
        s += "KIT_CONTENTS[" + std::to_string(i + 1) + "] = { '" + id + "' }\n";
    }
    return s;
}

struct MenuKit
{
    MenuKit()
    {
        FidEnableFidsInThread();
        SetGamePieceFactory(&RecordingPiece::Make);
        const std::string script = KitScript();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(scripts.env);
        engine->setEventQueue(vq.queue());
        engine->setName(StringId(u"Host"));
        engine->setRunMode(RunModeOperating);
        engine->myScriptEngine()->runBuffer(script.c_str(), 0, "kit");
        assets.put(u"kit.zs", script);
        host.zone = &zone;
        kit = host.makeKit(GameKitClob);
        kit->setRunMode(RunModeOperating);
        kit->setScriptEngine(engine->myScriptEngine());
        kit->setUseGameKit(true);
        kit->setGameKitScript(u"kit.zs");
        // Loading takes steps of the kit and turns of the queue, so both are driven here, with the
        // clock moved on before each step. The loop ends as soon as the script is loaded, and
        // after eight rounds (2 units of queue time) at the latest.
        for (int i = 0; i < 8 && !kit->kitScriptLoaded(); ++i) {
            clock.advance();
            kit->step();
            vq.advance(0.25);
        }
        menus = NewGuiMenuManager2();
        menus->setPlatform(&platform);
        menus->setRunMode(RunModeOperating);
        top = menus->menuManager()->newGuiMenuPopup();
        gear = top->addSubmenu(u"Gear", gearId, false, 0, 3, 0);
    }
    ~MenuKit()
    {
        top->releaseMenu();
        menus->deleteMe();
        kit->clearConfiguredState();
    }

    SystemScriptEnv scripts;
    VirtualQueue vq;
    // Built from the script environment and the queue, so it has to stay declared after both; the
    // same holds for the host and its clock.
    MemScriptAssets assets{scripts.env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
    TestActivityZone zone;
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;
    RecordingMenuPlatform platform;
    GuiMenuManager2* menus = nullptr;
    PixGuiMenu* top = nullptr;
    PixGuiMenu* gear = nullptr;
    u32 gearId = 0;
};

MenuKit& Kit()
{
    // The benchmark library may call a benchmark function several times to settle the iteration
    // count. The static local keeps the setup to the first call and is destroyed at program exit.
    static MenuKit k;
    return k;
}

void BM_BuildPlacementMenu(benchmark::State& state)
{
    MenuKit& k = Kit();
    for (auto _ : state) {
        // The same submenu is passed in each iteration and nothing here empties it in between, so
        // a build after the first meets the menu left by the one before.
        k.kit->buildPlacementMenu(k.gear);
        benchmark::DoNotOptimize(k.gear->numWidgets());
    }
    state.counters["groups"] = k.gear->numWidgets();
}
BENCHMARK(BM_BuildPlacementMenu)->Unit(benchmark::kMicrosecond);

// The floor: the 40 entry labels formatted as the build formats them, nothing else.
void BM_FormatLabelsFloor(benchmark::State& state)
{
    // The names are widened before timing starts, so the loop measures formatting alone. Copying
    // char by char is enough because the text is ASCII.
    std::u16string names[kClasses];
    for (int i = 0; i < kClasses; ++i) {
        const std::string n = "Piece " + std::to_string(i);
        names[i].assign(n.begin(), n.end());
    }
    for (auto _ : state) {
        WChar label[128];
        for (const std::u16string& name : names) {
            SnprintfU(label, std::size(label), u"%s", name.c_str());
            benchmark::DoNotOptimize(label);
        }
    }
}
BENCHMARK(BM_FormatLabelsFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
