// A game piece configured from a class table built of fuzz bytes (types and sizes out of range in
// every key the piece reads), then given a fixed model's nodes, placed, stepped, collided with,
// asked about its zones and released.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "FuzzScriptTable.h"
#include "GamePiece/GamePiece1.h"
#include "RecordingGameKit.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <string>
#include <vector>

namespace {

// Names that the generated class table draws on through kShape. Two of them, bulb and chair, are
// also node names in FixedNodes, and goal is also the class id that the entry point registers.
const char* const kKeys[] = {
    "model", "layoutClass", "isPieceMod", "defaultPieces", "collPoly1", "collPoly2", "collPoly3", "collPoly10",
    "goalZone1", "goalZone2", "goalZone9", "sinkToGround", "consumed", "reserved", "expFramework", "expSkeleton",
    "modelSettings", "lightSettings", "particleSettings", "light", "nodeName", "direction", "ambientColor",
    "diffuseColor", "beamWidth", "id", "goal", "chair", "bulb", "body", "colour"};
// Derived from the array, so a key added above is counted without a second edit.
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr FuzzScriptShape kShape{kKeys, kKeyCount, 12, 12, 4};

// A model without a file: the constructor fills two parallel vectors and nothing changes them
// afterwards, so one object can serve every input.
class FixedNodes final : public GamePieceNodes
{
public:
    FixedNodes()
    {
        const Triple square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int j = 0; j < 4; ++j)
            add(u"CollPoly1_" + std::u16string(1, u'1' + j), square[j]);
        // These three points, (0,0,0), (1,0,0) and (2,0,0), lie on one line, so the second polygon
        // has no area, unlike the unit square before it.
        for (int j = 0; j < 3; ++j)
            add(u"CollPoly2_" + std::u16string(1, u'1' + j), Triple(j, 0, 0));
        add(u"zone1height", Triple(0, 2, 0));
        // The square's y becomes the floor's z: corner 3, (1,1,0), turns into zone1floor3 at
        // (1,0,1). The floor thus lies flat at y 0, under the height node at y 2.
        for (int j = 0; j < 4; ++j)
            add(u"zone1floor" + std::u16string(1, u'1' + j), Triple(square[j].x(), 0, square[j].y()));
        add(u"bulb", Triple(0, 1, 0));
        add(u"chair", Triple(2, 0, 0));
        add(u"x.goal", Triple(3, 0, 0));
    }
    bool nodePose(const WChar* name, Triple* position, FastOri* orientation) override
    {
        // Compares whole names; on a miss both outputs keep what the caller had in them.
        for (u32 i = 0; i < names_.size(); ++i)
            if (names_[i] == name) {
                nodePoseAt(i, position, orientation);
                return true;
            }
        return false;
    }
    u32 nodeCount() override { return u32(names_.size()); }
    // The pointer stays valid as long as this object, because no name is added after construction.
    // The index must be below nodeCount().
    const WChar* nodeName(u32 index) override { return names_[index].c_str(); }
    void nodePoseAt(u32 index, Triple* position, FastOri* orientation) override
    {
        // Either output may be null when the caller wants only the other one.
        if (position)
            *position = positions_[index];
        if (orientation)
            orientation->setIdentity();
    }

private:
    void add(const std::u16string& name, const Triple& p)
    {
        names_.push_back(name);
        positions_.push_back(p);
    }
    // names_[i] and positions_[i] describe the same node; add() is the one place that grows them,
    // and it grows both.
    std::vector<std::u16string> names_;
    std::vector<Triple> positions_;
};

struct Engine
{
    Engine()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setRunMode(RunModeOperating);
        // Runs once per process, so these globals carry over from input to input; the entry point
        // replaces PIECE_CLASSES alone.
        const char* setup = "DEFAULT_PIECES = { chair = 'goal' } LAYOUT_CLASSES = { chair = { default = { id = 'goal' } } }";
        engine->myScriptEngine()->runBuffer(setup, 0, "setup");
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Engine* shared = new Engine;
    static FixedNodes* nodes = new FixedNodes;
    PixScriptEngine* engine = shared->engine->myScriptEngine();
    // The bytes are taken in order: first the class table, then the dira, the slots and the piece
    // number. Reordering these reads changes what a saved input means.
    FuzzScriptBytes in{data, size};
    {
        const ScriptValue classTable = FuzzScriptTable(engine, in, kShape, 0);
        ScriptValue classes = engine->newTable();
        engine->setTableValue(classes, ScriptValue("goal"), classTable);
        engine->setGlobal("PIECE_CLASSES", classes);
        RecordingGameKit kit;
        kit.engine = engine;
        kit.env = shared->store->environment();
        // Gives 1 or 2: a byte of 7 leaves remainder 1 and so makes 2.
        kit.dira = 1 + in.next() % 2;
        kit.pilotInZoneAnswer = true;
        kit.slots = in.next();
        kit.participants[5] = 150;
        auto* piece = static_cast<GamePiece1*>(NewGamePiece1(&kit, in.next() % 111, u"goal"));
        piece->setGameKitFramework(&kit);
        piece->setDiraType(kit.dira);
        piece->setDeployerDoid(5);
        piece->setPieceClass(StringId(u"goal"));
        piece->setPosOri(Triple(1, 2, 3), FastOri::identity());
        piece->notifyScriptLoaded();
        piece->onModelLoaded(nodes);
        piece->stepPiece();
        piece->setModelSettingsKey(StringId(u"red"));
        CollisionColliderActor actor;
        // The same doid as the piece's deployer and the kit's one participant entry.
        actor.doid = 5;
        actor.step = 1;
        actor.radius = 0.5;
        CollisionColliderMotion motion;
        // In node coordinates this is 0.1 above the middle of the CollPoly1 square, less than the
        // radius of 0.5, and the velocity points down at it.
        motion.position = Triple(0.5, 0.5, 0.1);
        motion.velocity = Triple(0, 0, -30);
        const_cast<GamePieceCollisionPolygons&>(piece->polygons()).collide(actor, motion);
        // Relative to the piece's position (1,2,3) the point is (0.5,0.5,0.5), over the zone1
        // floor and below its height node. The answers are not checked, only that each call
        // returns.
        for (u32 z = 0; z < 10; ++z)
            piece->isPointInZone(z, Triple(1.5, 2.5, 3.5));
        piece->destroyEffects();
        // The piece was given the address of kit, so it has to go before kit leaves this scope.
        piece->deleteMe();
        // The engine outlives this run; without this the next input would start with this one's
        // class table still in the global.
        engine->setGlobal("PIECE_CLASSES", ScriptValue());
    }
    engine->clearStack();
    return 0;
}
