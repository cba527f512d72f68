// The piece's light and model settings: shown only while the pilot is in the kit's zone and the
// piece stands at its own pose, placed at a model node, and gone with destroyEffects.
#include "GamePieceFixture.h"
#include "HostApi/PiWobPresence.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderCore.h"

namespace {

// Keeps copies of what the piece registers and withdraws, in two separate lists. They show how
// often each call came and with what values, but not how the two kinds of call were interleaved.
class RecordingRegistrar final : public PixLightRegistrar
{
public:
    struct Registered
    {
        u64 doid;
        int id;
        LightDesc desc;
    };
    void registerLight(u64 doid, const void*, const LightDesc* light, int id) override
    {
        // The description arrives by pointer, so it is copied here; the tests read it long after
        // the call has returned.
        registered.push_back({doid, id, *light});
    }
    void unregisterLight(u64 doid, int id) override { unregistered.emplace_back(doid, id); }
    std::vector<Registered> registered;
    std::vector<std::pair<u64, int>> unregistered;
};

// Runs a real piece against a recording registrar and a one-node model. The script classes differ
// in one point each: "lamp" leaves out the direction, "spot" gives one, "dark" names no node, and
// "painted" has model settings instead of a light.
class GamePieceEffectsTest : public GamePieceFixture
{
protected:
    GamePieceEffectsTest()
    {
        SetLightRegistrar(script.environment(), &registrar);
        script.run(R"(
            PIECE_CLASSES.lamp = { layoutClass = 'lamp', model = 'lamp.som',
              lightSettings = { light = { nodeName = 'bulb', diffuseColor = { 1, 2, 300 },
                                          ambientColor = { 255, 0, 16 }, linearAttenuation = 0.25,
                                          beamWidth = 40 } } }
            PIECE_CLASSES.spot = { layoutClass = 'lamp', model = 'lamp.som',
              lightSettings = { light = { nodeName = 'bulb', direction = { 1, 0, 0 } } } }
            PIECE_CLASSES.dark = { layoutClass = 'lamp', model = 'lamp.som', lightSettings = { light = {} } }
            PIECE_CLASSES.painted = { layoutClass = 'deco', model = 'p.som',
              dynamicSurfaceName = 'body', dynamicSurfaceKey = 'colour',
              modelSettings = { body = { colour = 'none' } } }
        )");
        // The node sits 2 up and is pitched by 90, so its up axis is no longer vertical and a
        // light that ignored the node's orientation would show.
        bulb.add(u"bulb", Triple(0, 2, 0), 0, 90);
    }
    ~GamePieceEffectsTest() override
    {
        // The piece goes first, while the registrar is still installed and alive, because deleting
        // it withdraws its light. Members such as the registrar and the nodes are gone by the time
        // the base destructor runs.
        if (piece)
            piece->deleteMe();
        piece = nullptr;
        SetLightRegistrar(script.environment(), nullptr);
    }
    // Brings a piece all the way to a loaded model. If the kit says the pilot is in the zone, the
    // light is registered during this call, without a step. The pointer to an earlier piece is
    // simply overwritten, so a test that loads twice must delete the first one itself.
    void loaded(const WChar* pieceClass, u32 slot = 2)
    {
        kit.dira = 1;
        piece = static_cast<GamePiece1*>(NewGamePiece1(&kit, slot, pieceClass));
        piece->setGameKitFramework(&kit);
        piece->setPieceClass(StringId(pieceClass));
        piece->setPosOri(Triple(10, 0, 0), Heading(90));
        piece->notifyScriptLoaded();
        piece->onModelLoaded(&bulb);
    }

    RecordingRegistrar registrar;
    MapNodes bulb;
};

TEST_F(GamePieceEffectsTest, LightOnlyWhileThePilotIsInTheZoneFromTheNextStep)
{
    // Set before loading, since loading with the pilot in the zone would register the light at
    // once and leave nothing for the step to show.
    kit.pilotInZoneAnswer = false;
    loaded(u"lamp");
    piece->stepPiece();
    EXPECT_TRUE(registrar.registered.empty());
    kit.pilotInZoneAnswer = true;
    piece->stepPiece();
    ASSERT_EQ(registrar.registered.size(), 1u);
    const RecordingRegistrar::Registered& r = registrar.registered[0];
    EXPECT_EQ(r.doid, 4660u);
    EXPECT_EQ(r.id, 280) << "component 18";
    EXPECT_TRUE(r.desc.enabled);
    // The colour is packed with red in the lowest byte, then green, blue and a full alpha: { 1, 2,
    // 300 } gives 01, 02 and 300 - 256 = 44 = 2C, read from the top as FF2C0201.
    EXPECT_EQ(r.desc.diffuse, 0xFF2C0201u) << "300 keeps its low 8 bits, 44";
    EXPECT_EQ(r.desc.ambient, 0xFF1000FFu);
    EXPECT_EQ(r.desc.specular, 0u) << "absent: colour 0";
    EXPECT_EQ(r.desc.constantAttenuation, 0.0);
    EXPECT_EQ(r.desc.linearAttenuation, 0.25);
    EXPECT_EQ(r.desc.spotCutoff, 40.0);
    // At the node: heading 90 applied to (0, 2, 0) is still (0, 2, 0), plus the piece's position.
    EXPECT_NEAR(r.desc.position.x(), 10, 1e-6);
    EXPECT_NEAR(r.desc.position.y(), 2, 1e-6);
    // No "direction": the node's up axis, turned by the node's pitch 90 and the piece's heading.
    FastOri nodeThenPiece;
    // The order matters: the node's own turn comes first and the piece's heading is applied after
    // it.
    nodeThenPiece.setHpr(0, 90, 0);
    nodeThenPiece.postApply(Heading(90));
    Triple up;
    FastOri::apply(Triple(0, 1, 0), nodeThenPiece, &up);
    EXPECT_NEAR(r.desc.direction.x(), up.x(), 1e-6);
    EXPECT_NEAR(r.desc.direction.y(), up.y(), 1e-6);
    EXPECT_NEAR(r.desc.direction.z(), up.z(), 1e-6);
    // Guards the three checks above: had the pitch no effect, up would still be (0, 1, 0) and they
    // would prove nothing about the node.
    EXPECT_GT(std::fabs(up.y() - 1), 0.5) << "the pitch really turned it";

    // Moving the piece moves the light (same id); destroying ends it until unsuspended.
    piece->setPosOri(Triple(20, 0, 0), Heading(90));
    // The move registers again at once, without a step.
    ASSERT_EQ(registrar.registered.size(), 2u);
    EXPECT_NEAR(registrar.registered[1].desc.position.x(), 20, 1e-6);
    piece->destroyEffects();
    // One withdrawal in total, so the move before it replaced the light under its id without
    // withdrawing it first.
    EXPECT_EQ(registrar.unregistered, (std::vector<std::pair<u64, int>>{{4660, 280}}));
    piece->stepPiece();
    EXPECT_EQ(registrar.registered.size(), 2u);
    // The piece was never suspended here; the call itself is what lets a later step make the
    // effects again.
    piece->setSuspended(false);
    piece->stepPiece();
    EXPECT_EQ(registrar.registered.size(), 3u);
}

TEST_F(GamePieceEffectsTest, LightIdsFollowTheComponent)
{
    std::vector<int> ids;
    for (u32 slot : {0u, 1u}) {
        loaded(u"lamp", slot);
        ids.push_back(registrar.registered.back().id);
        piece->deleteMe();
        piece = nullptr;
    }
    // Ids are 10 apart per slot: slots 0 and 1 give 260 and 270, and slot 2 in the test above
    // gives 280.
    EXPECT_EQ(ids, (std::vector<int>{260, 270}));
}

TEST_F(GamePieceEffectsTest, NoLightUnderAnOverridePose)
{
    // Keeps loading from making the light, so that the override is already in place when the pilot
    // enters the zone.
    kit.pilotInZoneAnswer = false;
    loaded(u"lamp");
    piece->setOverridePosOri(Triple(0, 0, 0), Heading(0));
    kit.pilotInZoneAnswer = true;
    piece->stepPiece();
    EXPECT_TRUE(registrar.registered.empty());
    piece->clearOverridePosOri();
    piece->stepPiece();
    EXPECT_EQ(registrar.registered.size(), 1u);
}

TEST_F(GamePieceEffectsTest, AGivenDirectionIsTurnedAndBadLightsAreLogged)
{
    loaded(u"spot");
    ASSERT_EQ(registrar.registered.size(), 1u);
    FastOri nodeThenPiece;
    nodeThenPiece.setHpr(0, 90, 0);
    nodeThenPiece.postApply(Heading(90));
    Triple d;
    // The script's direction is relative to the node, so it goes through the same two turns as the
    // default up axis.
    FastOri::apply(Triple(1, 0, 0), nodeThenPiece, &d);
    EXPECT_NEAR(registrar.registered[0].desc.direction.x(), d.x(), 1e-6);
    EXPECT_NEAR(registrar.registered[0].desc.direction.z(), d.z(), 1e-6);
    piece->deleteMe();
    piece = nullptr;

    TestLogCapture log(u"GameKit");
    loaded(u"dark");
    EXPECT_TRUE(log.has(u"GamePiece (doid 4660 class dark): light contains no nodeName\n", 2));
    piece->deleteMe();
    piece = nullptr;
    // With no nodes left, "bulb" is a name the model can't answer, which is a different error from
    // giving no name.
    bulb.nodes.clear();
    loaded(u"lamp");
    EXPECT_TRUE(log.has(u"GamePiece (doid 4660 class lamp): light contains invalid nodeName\n", 2));
    // The one entry is still that of "spot"; neither faulty light reached the registrar.
    EXPECT_EQ(registrar.registered.size(), 1u);
}

TEST_F(GamePieceEffectsTest, DynamicSurfaceTakesTheKeyOrItsValue)
{
    kit.textProperties[u"dynamicSurfaceName"] = u"body";
    kit.textProperties[u"dynamicSurfaceKey"] = u"colour";
    loaded(u"painted");
    // Loading applies the script's own settings once, so the counts below start from 1.
    EXPECT_EQ(piece->modelSettingsApplied(), 1u);
    piece->setModelSettingsKey(StringId(u"red"));
    EXPECT_EQ(piece->modelSettingsApplied(), 2u);
    // "dynamicSurfaceValues" is no table (the double answers text): the key itself.
    kit.textProperties[u"dynamicSurfaceValues"] = u"not a table";
    piece->setModelSettingsKey(StringId(u"blue"));
    const ScriptValue body = piece->modelSettings().get(ScriptValue("body"));
    const ScriptValue colour = body.get(ScriptValue("colour"));
    ASSERT_TRUE(colour.isString());
    EXPECT_EQ(std::u16string(static_cast<const WChar*>(colour)), u"blue");
    piece->setModelSettingsKey(StringId(u"blue"));
    // Three in all: loading, red and the first blue.
    EXPECT_EQ(piece->modelSettingsApplied(), 3u) << "the same key applies nothing";
}

TEST_F(GamePieceEffectsTest, ComingToRestTellsTheKitEndsSinkingAndMakesTheEffects)
{
    // The pilot stays out during loading and no step is run afterwards, so the light expected
    // below can only come from onSunk.
    kit.pilotInZoneAnswer = false;
    loaded(u"lamp");
    GamePieceSinkResult before;
    EXPECT_FALSE(piece->lastSink(&before));
    piece->applySinkToGround(false);
    EXPECT_TRUE(piece->sinkAllowed());
    kit.pilotInZoneAnswer = true;
    EXPECT_TRUE(registrar.registered.empty());
    struct Below final : PiWobPresence
    {
        Triple presencePosition() override { return Triple(10, -1, 0); }
    } below;
    GamePieceSinkResult rest;
    rest.position = Triple(10, -0.5, 0);
    // A unit quaternion, as 0.36 + 0.64 = 1, with y and w different so that swapped components
    // would be noticed.
    rest.orientation = FastOri(0, 0.6, 0, 0.8);
    rest.restingOn = &below;
    static_cast<PixGamePiece*>(piece)->onSunk(rest);  // as the obstacle calls it, through the kit's pieceObject
    ASSERT_EQ(kit.rehashes.size(), 1u);
    EXPECT_EQ(kit.rehashes[0].first, 18u);
    const GamePieceSinkResult& told = kit.rehashes[0].second;
    EXPECT_EQ(told.position.x(), 10);
    EXPECT_EQ(told.position.y(), -0.5);
    EXPECT_EQ(told.position.z(), 0);
    EXPECT_EQ(told.orientation.y, 0.6f);
    EXPECT_EQ(told.orientation.w, 0.8f);
    EXPECT_EQ(told.restingOn, &below) << "the kit hears what the piece rests on";
    EXPECT_FALSE(piece->sinkAllowed());
    EXPECT_EQ(registrar.registered.size(), 1u) << "the light, without waiting for a step";
    GamePieceSinkResult last;
    ASSERT_TRUE(piece->lastSink(&last));
    EXPECT_EQ(last.position.y(), -0.5);
    EXPECT_EQ(last.restingOn, &below);
    // Sinking stays over: a new configuration asks the obstaclette for none.
    host.journal.clear();
    piece->reloadScript();
    // rfind with start 0 returns 0 only when the line begins with "sink"; a match further along
    // doesn't count.
    for (const std::string& line : host.journal)
        EXPECT_NE(line.rfind("sink", 0), 0u) << line;
}

TEST_F(GamePieceEffectsTest, AControllersDynamicSurfaceIsTheModelSettingsKey)
{
    kit.textProperties[u"dynamicSurfaceName"] = u"body";
    kit.textProperties[u"dynamicSurfaceKey"] = u"colour";
    kit.textProperties[u"dynamicSurfaceValues"] = u"not a table";
    loaded(u"painted");
    piece->setDynamicSurface(StringId(u"green"));
    const ScriptValue colour = piece->modelSettings().get(ScriptValue("body")).get(ScriptValue("colour"));
    ASSERT_TRUE(colour.isString());
    EXPECT_EQ(std::u16string(static_cast<const WChar*>(colour)), u"green");
    // One for loading and one for green: the surface goes through the same counted path as a model
    // settings key.
    EXPECT_EQ(piece->modelSettingsApplied(), 2u);
    piece->setDynamicSurface(StringId(u"green"));
    EXPECT_EQ(piece->modelSettingsApplied(), 2u) << "the same surface applies nothing";
}

}  // namespace

namespace {

// Writes its calls into the host's journal, beside the obstaclette's.
class JournalRegistrar final : public PixLightRegistrar
{
public:
    // The journal is borrowed and must outlive the registrar. Sharing one list with the
    // obstaclette puts both kinds of call in a single order, which separate lists could not show.
    explicit JournalRegistrar(std::vector<std::string>* journal) : journal_(journal) {}
    void registerLight(u64, const void*, const LightDesc*, int id) override
    {
        journal_->push_back("light " + std::to_string(id));
    }
    void unregisterLight(u64, int id) override { journal_->push_back("no light " + std::to_string(id)); }

private:
    std::vector<std::string>* journal_;
};

TEST_F(GamePieceEffectsTest, DeleteMeReleasesTheModelBeforeTheEffects)
{
    JournalRegistrar journal(&host.journal);
    // Takes the place of the fixture's registrar and has to be installed before the piece
    // registers its light.
    SetLightRegistrar(script.environment(), &journal);
    loaded(u"lamp");
    EXPECT_EQ(host.journal.back(), "light 280");
    host.journal.clear();
    // Deleted here and not left to the fixture, because the local registrar ends with the test
    // body and the piece still calls it to withdraw the light.
    piece->deleteMe();
    piece = nullptr;
    EXPECT_EQ(host.journal, (std::vector<std::string>{"removed", "no light 280"}));
}

}  // namespace
