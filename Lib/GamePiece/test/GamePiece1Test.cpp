// The game piece as the kit drives it: configuration from the class tables, its model through the
// host's obstaclettes, pose and node reports, interface queries, zones and node pieces.
#include "GamePieceFixture.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"
#include "Material/ImpMaterialSet1.h"
#include "RecordingMaterialFactory.h"
#include "RecordingSom.h"

namespace {

using GamePiece1Test = GamePieceFixture;

// The model comes from the model factory the client publishes in the environment; it loads and the
// kit hears the piece is ready.
TEST_F(GamePiece1Test, TheModelComesFromTheEnvironmentsModelFactory)
{
    // The rig holds back loading until settle(), which lets the test look at the piece between
    // having a model and being ready.
    SomLoadRig models;
    SetSomAssetManager(models.manager->somFactory(), script.environment());
    script.run("PIECE_CLASSES.block = { layoutClass = 'deco', model = 'blocks.model' }");
    make(u"block");
    // The pose arrives before there is an obstaclette to move, so the piece has to keep it. The
    // journal below shows it handed over last, after the model.
    piece->setPosOri(Triple(1, 0, 0), Heading(0));
    piece->notifyScriptLoaded();
    ASSERT_NE(piece->somModel(), nullptr);
    EXPECT_EQ(piece->somModel()->name(), StringId(u"blocks.model"));
    EXPECT_FALSE(piece->isModelReady());
    EXPECT_EQ(host.journal, (std::vector<std::string>{"allocate", "model", "position 1,0,0"}));
    models.settle();
    EXPECT_TRUE(piece->isModelReady());
    EXPECT_EQ(kit.ready, std::vector<u8>{18}) << "loaded, the piece tells the kit";
    // The rig is a local of this test, so the piece that uses its model is deleted before the rig
    // goes out of scope.
    piece->deleteMe();
    piece = nullptr;
    // The environment belongs to the fixture and outlives the rig; left alone, it would still name
    // a factory that is gone.
    SetSomAssetManager(nullptr, script.environment());
}

// The override windows list the model's materials by name once it has loaded; none before.
TEST_F(GamePiece1Test, TheLoadedModelsMaterialsAreListedByName)
{
    RecordingSomFactory models;
    SetSomAssetManager(&models, script.environment());
    script.run("PIECE_CLASSES.block = { layoutClass = 'deco', model = 'blocks.model' }");
    make(u"block");
    piece->notifyScriptLoaded();
    ASSERT_EQ(models.made.size(), 1u);
    RecordingSom* som = models.made[0].get();
    RecordingMaterial wood(u"wood"), glass(u"glass");
    PoxMaterialSet* set = NewImpMaterialSet1();
    set->setNumMaterials(2);
    set->materialSet()->setMaterial(0, &wood);
    set->materialSet()->setMaterial(1, &glass);
    // The set is attached while the model still counts as not loaded. The zero count below
    // therefore comes from the loaded flag and not from a missing set.
    som->materialSet = set->materialSet();
    EXPECT_EQ(piece->shownModelName(), StringId(u"blocks.model"));
    EXPECT_EQ(piece->modelMaterialCount(), 0u) << "not loaded yet";
    EXPECT_TRUE(piece->modelMaterialName(0).isNull());
    som->loaded = true;
    EXPECT_EQ(piece->modelMaterialCount(), 2u);
    EXPECT_EQ(piece->modelMaterialName(0), StringId(u"wood"));
    EXPECT_EQ(piece->modelMaterialName(1), StringId(u"glass"));
    // An index equal to the count answers a null name instead of reading past the set.
    EXPECT_TRUE(piece->modelMaterialName(2).isNull());
    piece->deleteMe();
    piece = nullptr;
    SetSomAssetManager(nullptr, script.environment());
    // The set goes last, once the piece that reads names from it is deleted. Its two materials are
    // locals declared before it and are still alive here.
    set->destroy();
}

// Component 111 is refused with a null piece, while the fixture's component 18 gives one. Making a
// piece reads no class table yet: model, layout class and script name stay empty until
// notifyScriptLoaded.
TEST_F(GamePiece1Test, MadeEmptyInItsSlotsComponent)
{
    EXPECT_EQ(NewGamePiece1(&kit, 111, u"goal"), nullptr);
    make(u"goal");
    EXPECT_EQ(piece->componentId(), 18);
    EXPECT_FALSE(piece->isConfigured());
    EXPECT_EQ(piece->obstaclette(), nullptr);
    EXPECT_TRUE(piece->layoutClass().isNull());
    EXPECT_EQ(piece->scriptName(), StringIdEmpty);
}

// posOri answers 1 while the piece has no pose and 0 once it has one, its own or an override. The
// starting values 7 and heading 33 are there to show up any write made along with the answer 1.
TEST_F(GamePiece1Test, PosOriBeforeAnyPoseAnswersOneAndWritesNothing)
{
    make(u"plain");
    Triple p(7, 7, 7);
    FastOri o = Heading(33);
    const FastOri before = o;
    EXPECT_EQ(piece->posOri(&p, &o), 1);
    EXPECT_EQ(p.x(), 7);
    EXPECT_EQ(o.x, before.x);
    EXPECT_EQ(o.w, before.w);
    // An override alone gives a pose; the piece's own pose comes back after the override ends.
    piece->setOverridePosOri(Triple(1, 2, 3), Heading(0));
    EXPECT_EQ(piece->posOri(&p, nullptr), 0);
    EXPECT_EQ(p.z(), 3);
    // A pose set during an override is stored, not dropped: z stays 3 for now, and 6 appears once
    // the override is cleared.
    piece->setPosOri(Triple(4, 5, 6), Heading(0));
    EXPECT_EQ(piece->posOri(&p, nullptr), 0);
    EXPECT_EQ(p.z(), 3) << "the override wins while set";
    piece->clearOverridePosOri();
    // Either output may be null, or both, when the caller just wants to know whether there is a
    // pose.
    EXPECT_EQ(piece->posOri(nullptr, nullptr), 0);
    EXPECT_EQ(piece->posOri(&p, nullptr), 0);
    EXPECT_EQ(p.z(), 6);
}

// Unlike posOri, overridePosOri never falls back on the piece's own pose. Without an override it
// answers false and leaves the outputs as they were, so p.x stays 7 although the piece stands at x
// = 4.
TEST_F(GamePiece1Test, TheOverridePoseOnlyWhileOneIsSet)
{
    make(u"plain");
    piece->setPosOri(Triple(4, 5, 6), Heading(0));
    Triple p(7, 7, 7);
    FastOri o = Heading(33);
    EXPECT_FALSE(piece->overridePosOri(&p, &o)) << "the obstaclette keeps its own pose";
    EXPECT_EQ(p.x(), 7);
    piece->setOverridePosOri(Triple(1, 2, 3), Heading(180));
    // Called through the interface type as well, since that is how a caller holding a PixGamePiece
    // reaches it.
    ASSERT_TRUE(static_cast<PixGamePiece*>(piece)->overridePosOri(&p, &o));
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(p.z(), 3);
    EXPECT_EQ(o.w, Heading(180).w);
    EXPECT_TRUE(piece->overridePosOri(nullptr, nullptr));
    piece->clearOverridePosOri();
    EXPECT_FALSE(piece->overridePosOri(&p, &o));
}

// Follows one piece through its configurations: unconfigured with a stored pose, configured from
// "goal", then moved to a class without a layout. The host's journal proves the order of calls,
// because the whole vector is compared.
TEST_F(GamePiece1Test, ConfigurationMakesTheModelThroughTheHostAndPlacesIt)
{
    make(u"goal");
    piece->setPosOri(Triple(1, 2, 3), Heading(0));
    // There is no obstaclette yet, so this call leaves no journal entry. The one sink entry below
    // comes from the configuration.
    piece->applySinkToGround(false);
    piece->notifyScriptLoaded();
    EXPECT_TRUE(piece->isConfigured());
    EXPECT_EQ(piece->layoutClass(), StringId(u"goal"));
    EXPECT_EQ(piece->modelName(), StringId(u"goal.som"));
    ASSERT_EQ(piece->obstaclette(), &host.obstaclette);
    ASSERT_EQ(host.owners.size(), 1u);
    // The host finds the piece's faces through the owner it was given.
    EXPECT_EQ(host.owners[0]->queryInterface(InterfaceStringId<PixGamePieceZones>(), -1),
              static_cast<PixGamePieceZones*>(piece));
    EXPECT_EQ(host.journal, (std::vector<std::string>{"allocate", "position 1,2,3", "sink 1 5"}));
    EXPECT_EQ(piece->sinkToGroundFlags(), 5u);
    EXPECT_EQ(piece->polygons().entries().size(), 1u);
    u8 id = 0;
    EXPECT_TRUE(piece->presenceId(&id));
    EXPECT_EQ(id, 42);
    // Configured: a second notice does nothing; the same class again keeps it configured.
    piece->notifyScriptLoaded();
    piece->setPieceClass(StringId(u"goal"));
    EXPECT_TRUE(piece->isConfigured());
    EXPECT_EQ(host.owners.size(), 1u);
    // A new class reconfigures: the old model goes first.
    piece->setPieceClass(StringId(u"nolayout"));
    EXPECT_FALSE(piece->isConfigured());
    // Cleared after the class change, so the "removed" below belongs to the next notice.
    // setPieceClass just drops the configured state; the old model stays until notifyScriptLoaded
    // replaces it.
    host.journal.clear();
    TestLogCapture log(u"GameKit");
    piece->notifyScriptLoaded();
    // The class has no "sinkToGround": flags 0, sinking off.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"removed", "allocate", "position 1,2,3", "sink 0 0"}));
    EXPECT_TRUE(log.has(u"4660 notifyScriptLoaded PIECE did not get valid layout class from (nolayout) classConf:", 3));
    EXPECT_TRUE(piece->polygons().entries().empty());
}

// The journal must hold exactly two entries in this order: the source is taken off first, then the
// obstaclette gets the new position.
TEST_F(GamePiece1Test, SetPosOriWithAMotionSourceDropsItBeforeTheObstacletteMoves)
{
    make(u"goal");
    piece->notifyScriptLoaded();
    PixPoseSource* source = reinterpret_cast<PixPoseSource*>(&host);  // never called
    piece->setRovivPosVelOriAveSource(source);
    EXPECT_TRUE(piece->colliderHasMotionSource());
    host.journal.clear();
    piece->setPosOri(Triple(3, 0, 0), Heading(0));
    EXPECT_EQ(host.journal, (std::vector<std::string>{"no source", "position 3,0,0"}));
    EXPECT_FALSE(piece->colliderHasMotionSource());
}

// A full host costs the piece its model but not its life. Queries answer "no", the log line
// appears a single time over two attempts, and a later reload succeeds once the host has room.
TEST_F(GamePiece1Test, NoObstacletteLeavesThePieceWithoutModelLoggedOnceAndTriesAgain)
{
    make(u"goal");
    host.full = true;
    TestLogCapture log(u"GameKit");
    piece->notifyScriptLoaded();
    EXPECT_EQ(piece->obstaclette(), nullptr);
    u8 id;
    EXPECT_FALSE(piece->presenceId(&id));
    // Starts as true and isn't checked afterwards; the answer 1 alone says there is no model to
    // search. A model that merely lacks the node answers 0 with found false.
    bool found = true;
    EXPECT_EQ(piece->modelNode(u"objhigh", &found, nullptr, nullptr), 1);
    piece->reloadScript();
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message == u"4660 GamePiece id 18 got no obstaclette for model goal.som\n";
    EXPECT_EQ(lines, 1);
    // owners counts the requests made to the host, the refused ones included.
    EXPECT_EQ(host.owners.size(), 2u) << "each configuration asks again";
    host.full = false;
    piece->reloadScript();
    EXPECT_EQ(piece->obstaclette(), &host.obstaclette);
}

// A class without a table still ends up configured, so the piece doesn't look for it again on the
// next notice. The script name is set first because the log line quotes it.
TEST_F(GamePiece1Test, MissingClassTableLogsAndCountsAsConfigured)
{
    make(u"nosuch", 2);
    piece->setScriptName(StringId(u"kit.zs"));
    TestLogCapture log(u"GameKit");
    piece->notifyScriptLoaded();
    EXPECT_TRUE(piece->isConfigured());
    EXPECT_TRUE(log.has(u"tag=3dc4d59c 4660 CLOB Missing piece 'nosuch' for component 18 in script 'kit.zs' of zone "
                        u"'Plaza'\n",
                        2));
}

// With 107 slots used the piece fits and with 108 it doesn't. As 4 free slots are needed, that
// puts the limit at 111: 111 - 107 = 4 is enough, 111 - 108 = 3 is not. The third case is over the
// limit too, yet its second make argument, 2, brings neither a message nor a deletion.
TEST_F(GamePiece1Test, DropSlotsOfConsumedAndReserved)
{
    struct Case
    {
        u32 dira, used;
        bool refused;
        std::vector<std::string> messages;
    };
    // consumed 3 + reserved 2: need 5, refused when fewer than 4 slots are free.
    const Case cases[] = {
        {1, 107, false, {"555 2 As a reminder, this piece takes up 5 slots in your zone's drop limit!"}},
        {1, 108, true, {"555 2 Not enough free slots to deploy this piece.\n"}},
        {2, 108, true, {}},
    };
    for (const Case& c : cases) {
        // The recorders belong to the fixture and gather across cases, so they are emptied before
        // each one.
        messages.texts.clear();
        kit.deletes.clear();
        kit.slots = c.used;
        make(u"big", c.dira);
        piece->notifyScriptLoaded();
        // One less than the 5 slots the piece takes up, and the same whether or not it is refused.
        EXPECT_EQ(piece->extraSlots(), 4);
        EXPECT_EQ(messages.texts, c.messages) << c.used;
        EXPECT_EQ(kit.deletes, c.refused && c.dira == 1 ? std::vector<u8>{18} : std::vector<u8>{}) << c.used;
        piece->deleteMe();
        piece = nullptr;
    }
}

// "goal" answers 0 on both axes and "seat" doesn't. The Z buffer follows the environment variable
// set here; X, which this test leaves alone, answers 1.8.
TEST_F(GamePiece1Test, ExtentBuffersOnlyWithAnExperience)
{
    make(u"goal");
    piece->notifyScriptLoaded();
    EXPECT_EQ(piece->extentBufferX(), 0);
    EXPECT_EQ(piece->extentBufferZ(), 0);
    piece->deleteMe();
    script.environment()->setDoubleVariable(StringId(u"extentBuffZ"), 2.5);
    make(u"seat");
    piece->notifyScriptLoaded();
    EXPECT_EQ(piece->extentBufferX(), 1.8);
    EXPECT_EQ(piece->extentBufferZ(), 2.5);
}

// A piece mod never settles as configured, so a repeated notice builds its model anew, where an
// ordinary piece would ignore it. The growing number of owners given to the host counts these
// configurations.
TEST_F(GamePiece1Test, APieceModIsConfiguredAgainOnEveryNotice)
{
    // Resting on nothing: the layout class's default piece is the base.
    kit.layoutClassOfBase = u"";
    make(u"red");
    piece->notifyScriptLoaded();
    EXPECT_FALSE(piece->isConfigured());
    EXPECT_EQ(piece->modelName(), StringId(u"armchair.som")) << "the base's model, merged";
    EXPECT_EQ(host.owners.size(), 1u);
    piece->notifyScriptLoaded();
    EXPECT_EQ(host.owners.size(), 2u) << "configured again";

    // The piece it rests on not yet known: retried on the next step.
    kit.layoutAnswer = false;
    piece->notifyScriptLoaded();
    // While the kit can't answer, no model is requested at all; the count stays at 2 until
    // stepPiece finds the answer.
    EXPECT_EQ(host.owners.size(), 2u);
    kit.layoutAnswer = true;
    kit.layoutClassOfBase = u"table";
    piece->stepPiece();
    EXPECT_EQ(host.owners.size(), 3u) << "the step retries; the table's default chair is the base";
    EXPECT_EQ(piece->layoutClass(), StringId(u"chair"));
}

// Covers both sides of a model load: the kit hears of readiness even for a model with no nodes,
// and with nodes, each one is reported in world space when the piece is placed.
TEST_F(GamePiece1Test, ModelNodesReportWorldPosesAndTheModelIsReady)
{
    make(u"goal");
    piece->notifyScriptLoaded();
    MapNodes none;
    piece->onModelLoaded(&none);
    EXPECT_EQ(kit.ready, std::vector<u8>{18});
    piece->setPosOri(Triple(10, 0, 0), Heading(90));
    EXPECT_TRUE(kit.moves.empty()) << "a model without nodes reports nothing";

    MapNodes three;
    three.add(u"a", Triple(1, 0, 0));
    three.add(u"b", Triple(0, 2, 0), 45);
    three.add(u"c", Triple(0, 0, 3));
    piece->onModelLoaded(&three);
    piece->setPosOri(Triple(10, 0, 0), Heading(90));
    ASSERT_EQ(kit.moves.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        // The report names the node by its index in the model and the piece by its parent slot,
        // not by the component id 18.
        EXPECT_EQ(kit.moves[i].parentSlot, 2);
        EXPECT_EQ(kit.moves[i].node, i);
        // World = heading 90 applied to the node position, plus (10, 0, 0).
        Triple turned;
        FastOri::apply(three.nodes[i].position, Heading(90), &turned);
        EXPECT_NEAR(kit.moves[i].position.x(), 10 + turned.x(), 1e-6);
        EXPECT_NEAR(kit.moves[i].position.z(), turned.z(), 1e-6);
    }
    // Node b: heading 45 followed by the piece's 90.
    double h, p, r;
    kit.moves[1].orientation.hpr(&h, &p, &r);
    EXPECT_NEAR(h, 135, 1e-3);
    bool found = false;
    Triple at;
    // modelNode answers in the model's own frame: z is 3 as added, though the piece stands at x =
    // 10 and is turned by 90.
    EXPECT_EQ(piece->modelNode(u"c", &found, &at, nullptr), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(at.z(), 3);
    // An unknown name is no error. The answer is still 0, and found is what tells the two cases
    // apart.
    EXPECT_EQ(piece->modelNode(u"d", &found, nullptr, nullptr), 0);
    EXPECT_FALSE(found);
}

// Follows a touch from collider to kit. A detector report holds step, component, detector number
// and participant: 900, 18, 7 and 150, the last being the kit's number for actor 321.
TEST_F(GamePiece1Test, DetectorsReachTheKitWithTheComponent)
{
    make(u"goal");
    piece->notifyScriptLoaded();
    MapNodes nodes;
    const Triple square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Corner names count from 1: the character '1' plus j gives CollPoly1_1 to CollPoly1_4, in the
    // order that makes the square face +z.
    for (int j = 0; j < 4; ++j)
        nodes.add(u"CollPoly1_" + std::u16string(1, u'1' + j), square[j]);
    piece->onModelLoaded(&nodes);
    kit.participants[321] = 150;
    CollisionColliderActor actor;
    actor.doid = 321;
    actor.step = 900;
    actor.radius = 0.2;
    CollisionColliderMotion motion;
    motion.position = Triple(0.5, 0.5, 0.1);
    // polygons() gives a const reference, but collide records contacts, hence the cast.
    GamePieceCollisionPolygons& collider = const_cast<GamePieceCollisionPolygons&>(piece->polygons());
    collider.collide(actor, motion);
    EXPECT_EQ(kit.detectors, (std::vector<RecordingGameKit::Detector>{{900, 18, 7, 150}}));
}

// A written model's joints lay out the polygon and the high point once the model has loaded.
TEST_F(GamePiece1Test, AWrittenModelsJointsLayOutThePolygonAndTheHighPoint)
{
    SomLoadRig models;
    // The class table names the model as "post.model"; the loader finds it under /Resources/.
    models.files.putFile(u"/Resources/post.model",
                         SomWrittenJointModel({u"CollPoly1_1", u"CollPoly1_2", u"CollPoly1_3", u"CollPoly1_4", u"objhigh"},
                                              {Triple(0, 0, 0), Triple(1, 0, 0), Triple(1, 1, 0), Triple(0, 1, 0),
                                               Triple(0, 2.5, 0)}));
    SetSomAssetManager(models.manager->somFactory(), script.environment());
    script.run("PIECE_CLASSES.post = { layoutClass = 'goal', model = 'post.model', collPoly1 = 7 }");
    make(u"post");
    piece->setPosOri(Triple(0, 0, 0), Heading(0));
    piece->notifyScriptLoaded();
    ASSERT_EQ(piece->polygons().entries().size(), 1u);
    // The entry comes from the class table during configuration, but its corners are known just
    // when the joints are there, so it starts disabled.
    EXPECT_FALSE(piece->polygons().entries().front().enabled) << "not before the model has loaded";
    models.settle();
    ASSERT_TRUE(piece->isModelReady());
    EXPECT_TRUE(piece->polygons().entries().front().enabled);
    Triple high(0, 0, 0);
    ASSERT_TRUE(piece->highPoint(&high));
    // Joint positions come back as the model file stores them, to a thousandth.
    EXPECT_NEAR(high.y(), 2.5, 1e-3);
    bool found = false;
    Triple corner;
    ASSERT_EQ(piece->modelNode(u"CollPoly1_3", &found, &corner, nullptr), 0);
    EXPECT_TRUE(found);
    EXPECT_NEAR(corner.x(), 1, 1e-3);
    EXPECT_NEAR(corner.y(), 1, 1e-3);
    // An actor 0.1 m in front of the square touches it.
    kit.participants[321] = 150;
    CollisionColliderActor actor;
    actor.doid = 321;
    actor.step = 900;
    actor.radius = 0.2;
    CollisionColliderMotion motion;
    motion.position = Triple(0.5, 0.5, 0.1);
    const_cast<GamePieceCollisionPolygons&>(piece->polygons()).collide(actor, motion);
    EXPECT_EQ(kit.detectors, (std::vector<RecordingGameKit::Detector>{{900, 18, 7, 150}}));
    // The piece goes before the environment's factory entry, and the rig ends last, with the
    // scope.
    piece->deleteMe();
    piece = nullptr;
    SetSomAssetManager(nullptr, script.environment());
}

// The nodes describe model zone 1 and the queries ask for zone number 2, so the answers also prove
// the class table's mapping. World x 100.5 less the piece's 100 is 0.5, inside the unit square;
// world x 0.5 becomes -99.5, far outside.
TEST_F(GamePiece1Test, ZonesThroughTheZoneFaceInThePiecesFrame)
{
    make(u"goal");
    piece->notifyScriptLoaded();
    MapNodes nodes;
    nodes.add(u"zone1height", Triple(0, 2, 0));
    nodes.add(u"zone1floor1", Triple(0, 0, 0));
    nodes.add(u"zone1floor2", Triple(1, 0, 0));
    nodes.add(u"zone1floor3", Triple(1, 0, 1));
    nodes.add(u"zone1floor4", Triple(0, 0, 1));
    nodes.add(u"objhigh", Triple(0, 3, 0));
    piece->onModelLoaded(&nodes);
    piece->setPosOri(Triple(100, 0, 0), Heading(0));
    auto* zones = static_cast<PixGamePieceZones*>(piece->queryInterface(InterfaceStringId<PixGamePieceZones>(), -1));
    ASSERT_NE(zones, nullptr);
    EXPECT_TRUE(zones->isZoneDefined(2));
    EXPECT_TRUE(zones->isPointInZone(2, Triple(100.5, 1, 0.5)));
    EXPECT_FALSE(zones->isPointInZone(2, Triple(0.5, 1, 0.5)));
    Triple high;
    EXPECT_TRUE(piece->highPoint(&high));
    // The high point follows "objhigh" at 3, not the zone's height node at 2.
    EXPECT_EQ(high.y(), 3);
}

// The zone interface answers to component -1 or 0. Even the piece's own id, 18, gets null, and so
// does a query for PixGamePiece itself.
TEST_F(GamePiece1Test, InterfaceQueriesByComponentId)
{
    make(u"goal");
    const StringId zones = InterfaceStringId<PixGamePieceZones>();
    struct Case
    {
        s32 component;
        bool answers;
    };
    for (const Case& c : {Case{-1, true}, Case{0, true}, Case{1, false}, Case{18, false}, Case{156, false}})
        EXPECT_EQ(piece->queryInterface(zones, c.component) != nullptr, c.answers) << c.component;
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PixGamePiece>(), -1), nullptr);
}

// A plain node name is taken as a layout class and gives that class's default piece: "chair" gives
// "armchair". With a dot, the part after it decides, and an unknown one gives null instead of
// falling back on the default for "chair".
TEST_F(GamePiece1Test, NodePiecesByLayoutAndPieceClassUpToTheReserve)
{
    make(u"goal");
    piece->setPosOri(Triple(0, 0, 5), Heading(0));
    piece->notifyScriptLoaded();
    MapNodes nodes;
    nodes.add(u"chair", Triple(1, 0, 0));
    nodes.add(u"anything.lamp", Triple(2, 0, 0));
    nodes.add(u"rug", Triple(3, 0, 0));
    nodes.add(u"chair.nosuch", Triple(4, 0, 0));
    piece->onModelLoaded(&nodes);
    EXPECT_EQ(piece->nodePieceClass(0), StringId(u"armchair"));
    EXPECT_EQ(piece->nodePieceClass(1), StringId(u"lampClass"));
    EXPECT_TRUE(piece->nodePieceClass(2).isNull()) << "layout class without a default table";
    EXPECT_TRUE(piece->nodePieceClass(3).isNull());
    // The pieces are added by the step, not by the model load.
    piece->stepPiece();
    ASSERT_EQ(kit.added.size(), 2u) << "no reserve key: every node is tried";
    EXPECT_EQ(kit.added[0].pieceClass, u"armchair");
    EXPECT_EQ(kit.added[0].node, 0);
    EXPECT_EQ(kit.added[0].parentSlot, 2);
    // The piece's z of 5 plus the node's 0: the kit gets a world position.
    EXPECT_EQ(kit.added[0].position.z(), 5);
    EXPECT_EQ(kit.added[1].node, 1);
    // One recount covers both added pieces.
    EXPECT_EQ(kit.recounts, 1);
    piece->stepPiece();
    EXPECT_EQ(kit.added.size(), 2u) << "spawned once";
}

// All three nodes name a piece, but reserved = 1 lets just the first through. The second hits the
// limit and logs, and the third must not log again.
TEST_F(GamePiece1Test, AReserveBelowTheNodePiecesLogsOnceAndStops)
{
    script.run("PIECE_CLASSES.shelf = { layoutClass = 'shelf', model = 's.som', reserved = 1 }");
    make(u"shelf");
    piece->notifyScriptLoaded();
    MapNodes nodes;
    nodes.add(u"chair", Triple(1, 0, 0));
    nodes.add(u"x.lamp", Triple(2, 0, 0));
    nodes.add(u"chair", Triple(3, 0, 0));
    piece->onModelLoaded(&nodes);
    TestLogCapture log(u"GameKit");
    piece->stepPiece();
    EXPECT_EQ(kit.added.size(), 1u);
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message == u"model for piece 'shelf' has more nodes then allowed by reserve";
    EXPECT_EQ(lines, 1);
}

}  // namespace
