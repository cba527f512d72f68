// The full client's test program against the local test world, each a process of its own, the
// client on a display of its own with Mesa's llvmpipe: the pilot signs on under the loading veil,
// which lifts once the viewer reports the world ready, the client window draws the sky and the
// ground, the world's object host sends each client the pilots' avatars, and both end with status
// 0 on SIGTERM, the client through the program's quit path; the avatar body the build installs
// loads as an avatar's skeleton and skin.
//
// Before Qt, whose keywords are macros.
#include "Av3/Av3Skeleton.h"
#include "ActivityFlag/ActivityFlagAssistant.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZamtaCore/HashFunctions.h"
#include "Skute/ImpSkuteAggregateSkin.h"

#include "Host/HostDaspState.h"
#include "Host/HostManDira.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "Inet/PoBsdlikeInetStack.h"

#include "Av3/Avatar3Dasp.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSimpleObject.h"

#include "Avatar3FloorWorld.h"
#include "Avatar3LoadRig.h"
#include "LoopbackWorld/LoopbackAvatarTruth.h"
#include "LoopbackWorld/LoopbackObjectHost.h"
#include "NarrowText.h"

#include "FullClientHarness.h"
#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <regex>

namespace {

using namespace station_test;
using namespace full_client_test;

// A column down the middle of the viewport: the sky, the horizon and the ground.
constexpr int kColumnX = 396;
constexpr int kColumnWidth = 8;
constexpr int kViewportHeight = 600;
// The crop of the ground near the viewport's foot, below the horizon of the pilot's camera.
constexpr int kHorizonTop = 460;
// Above the GUI's bar at the viewport's foot.
constexpr int kHorizonHeight = 100;

// The generated avatar body, installed as the client finds it: a shown avatar of skeleton "ft0"
// with every skin received without names loads the skeleton and makes its skin of eight components
// from the installed files (the default garments of "ft0").
TEST(FullClient, TheInstalledAvatarBodyLoadsAsAShownAvatarsSkeletonAndSkin)
{
    Avatar3LoadRig rig;
    const fs::path generated(ZAMTA_GENERATED_RESOURCES_DIR);
    auto install = [&](const std::string& name) {
        std::ifstream in(generated / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rig.models.files.putFile(u"/Resources/" + std::u16string(name.begin(), name.end()), bytes);
    };
    install("av/ft0.skeleton");
    install("av/ft0.agsc");
    for (const char* garment : {"hd/kft0hd01", "hr/kft0hr01", "ub/kft0ub01", "lb/kft0lb01", "sh/kft0sh02"})
        install(std::string("av/ft0/") + garment + ".skute");
    rig.makeAvatar(true);
    for (u32 s = 0; s < 8; ++s) {
        Avatar3Dasp r{};
        r.code = 51 + s;
        r.skin.numTextureNames = 1;
        ASSERT_TRUE(Avatar3LoadRigFeed(rig.avatar, r));
    }
    Avatar3Dasp h{};
    h.code = 50;
    h.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
    ASSERT_TRUE(Avatar3LoadRigFeed(rig.avatar, h));
    for (int i = 0; i < 40 && !rig.avatar->everythingLoaded(); ++i)
        rig.step();
    ASSERT_TRUE(rig.avatar->everythingLoaded());
    EXPECT_TRUE(rig.avatar->skeletonLoaded());
    EXPECT_EQ(rig.avatar->skeleton()->numJoints(), 32);
    ImpSkuteAggregateSkin* skin = rig.avatar->aggregateSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->numComponents(), 8u);
    delete rig.avatar;
    rig.avatar = nullptr;
    SetViewer(rig.env, nullptr);
}

// The world's host holds each arriving pilot's avatar with the looks its copies wait for before
// they go operating: the colour scheme (39), the accoutrements (40), the forcefield (34) and the
// skin header (50) of the installed body "ft0" announcing eight skins (51 to 58), one texture name
// each. A copy handed what the host holds goes operating and loads that body.
TEST(FullClient, TheWorldsHostHoldsTheLooksAnAvatarsCopyNeedsToGoOperating)
{
    Avatar3LoadRig rig;
    PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
    {
        LoopbackObjectHost objects(stack->inetStack(), nullptr);
        objects.pilotArrived(Avatar3LoadRig::Doid);
        HostManDira* record = objects.host()->findDira(Avatar3LoadRig::Doid);
        ASSERT_NE(record, nullptr);
        const std::vector<u32> looks = {39, 40, 34, 50, 51, 52, 53, 54, 55, 56, 57, 58};
        // The avatar's own members follow the host's standard records (0 to 13).
        for (u32 code = 14; code < 128; ++code) {
            const HostDaspState* slot = record->findSlot(code);
            const bool held = slot != nullptr && slot->current() != nullptr;
            EXPECT_EQ(held, std::find(looks.begin(), looks.end(), code) != looks.end()) << "member " << code;
        }

        // The copy is handed the records as they stand in the host's slots, the skin header last.
        rig.makeAvatar(true);
        EXPECT_FALSE(rig.avatar->readyToGoOperating());
        for (u32 code : {51, 52, 53, 54, 55, 56, 57, 58, 39, 40, 34, 50}) {
            PiTbufBlock* block = record->findSlot(code)->current();
            ASSERT_NE(block, nullptr) << code;
            Avatar3Dasp r{};
            unsigned consumed = 0;
            PoTbuf* tbuf = DebuggingNewTbuf(TBUF_HERE);
            block->hold();
            tbuf->addTail(block);
            ASSERT_EQ(Avatar3DaspDemarshal(tbuf, 0, tbuf->length(), &r, &consumed), Ok) << code;
            EXPECT_EQ(r.code, code);
            if (code == 50) {
                EXPECT_TRUE(r.skinHeader.skeletonName.filename == GetStringId(u"ft0"));
                EXPECT_EQ(r.skinHeader.numSkins, 8u);
            } else if (code >= 51) {
                EXPECT_EQ(r.skin.numTextureNames, 1u) << code;
            }
            if (!rig.avatar->daspSink()->takeDasp(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        }
    }
    stack->deleteMe();
    EXPECT_TRUE(rig.avatar->readyToGoOperating());
    for (int i = 0; i < 40 && !rig.avatar->everythingLoaded(); ++i)
        rig.step();
    EXPECT_TRUE(rig.avatar->skeletonLoaded());
}

// An avatar's source of truth as the world's host can run it (a real avatar in a small world of
// the host's own) stands on the ground at its place and writes its position records in the
// avatar's own layout: the global record (1) and the local record (2) with the physics state of
// its step. A copy in another world at the same step, handed the two records as a client is, goes
// operating with its body where the source of truth stands.
TEST(FullClient, AnAvatarsSourceOfTruthOnTheWorldsHostWritesItsPositionInTheAvatarsOwnLayout)
{
    const Triple ground = LoopbackObjectHost::GroundBelow(Triple(0, 0, 1));
    Triple up = ground;
    up.normalize();
    constexpr u64 kDoid = Avatar3LoadRig::Doid;
    std::map<u32, std::vector<std::vector<u8>>> records;
    auto keep = [&](PoTbuf* record) {
        std::vector<u8> bytes(record->length());
        record->copyData(0, bytes.data(), record->length());
        record->deleteMe(TBUF_HERE);
        if (!bytes.empty())
            records[bytes[0]].push_back(bytes);
    };
    LoopbackAvatarTruths truths(6000000.0, ground);
    truths.stepTo(30000);
    truths.add(kDoid, ground, keep, [](PoTbuf* broadcast) { broadcast->deleteMe(TBUF_HERE); });
    // Two seconds: the body has settled.
    truths.stepTo(30060);
    ASSERT_FALSE(records[1].empty());
    ASSERT_FALSE(records[2].empty());
    // Standing: the ball's centre is held 1.02 m (the standing height of a body without a skeleton)
    // over the ground, on the vertical of the place.
    Triple truth;
    ASSERT_TRUE(truths.position(kDoid, &truth));
    Triple over;
    over.setToDifference(truth, ground);
    const double above = Triple::dotProduct(over, up);
    EXPECT_NEAR(above, 1.02, 0.05);
    over.addScaled(up, -above);
    EXPECT_LT(over.length(), 0.01);

    // The local record is the avatar's: out and about, with the physics state of its step.
    const std::vector<u8>& local = records[2].back();
    Avatar3Dasp r{};
    unsigned used = 0;
    ASSERT_EQ(Avatar3DaspDemarshal(local.data(), static_cast<unsigned>(local.size()), &r, &used), Ok);
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.local.posMode, 0u);
    EXPECT_GT(r.local.rovivState.count, 0u);

    Avatar3FloorWorld copyWorld;
    copyWorld.clock.currentStepNumber = truths.currentStep();
    auto* copy = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    copy->setEnvironment(copyWorld.env);
    copy->setDoid(kDoid);
    copy->setDiraType(2);
    auto give = [&](const std::vector<u8>& bytes) {
        PoTbuf* tbuf = NewTbuf();
        std::memcpy(tbuf->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
        if (!copy->daspSink()->takeDasp(tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
    };
    give(records[1].back());
    give(local);
    EXPECT_TRUE(copy->body()->root()->readyToGoOperating());
    copy->setRunMode(RunModeOperating);
    // Operating, it takes the records that keep coming; a copy's body computes its steps up to 18
    // behind the world's, so 19 steps on the record's step is in.
    give(local);
    const s64 now = copyWorld.clock.currentStepNumber;
    for (int i = 0; i < 19; ++i) {
        copyWorld.clock.advance();
        copy->step();
    }
    bool placed = false;
    for (s64 step = now; step > now - 40 && !placed; --step) {
        if ((step & 0xfff) != static_cast<s64>(r.local.step))
            continue;
        Triple body, velocity;
        placed = copy->bodyAt(step, &body, &velocity);
        // To the record's lattice (2048 m over 2^21 steps).
        EXPECT_LT(Triple::distance(body, truth), 0.002) << body.x() << " " << body.y() << " " << body.z();
    }
    EXPECT_TRUE(placed) << "no body state at the record's step " << r.local.step;
    delete copy;
}

// The world's host stands each pilot's avatar on the generated terrain's surface at the start
// place, straight below the viewer's first camera: its source of truth stands there and its
// position records put it there, where the view server finds it (the sessions make what they
// cannot place invisible).
TEST(FullClient, TheWorldsHostStandsEachAvatarOnTheGroundAtTheStartPlace)
{
    // The ground on the +z axis as the terrain database gives it: the centre of a cube face.
    PoxEarthCoordSystem* earth = NewEarthCoordSystem();
    earth->setRunMode(RunModeOperating);
    PoxTerrainDb* terrain = NewTerrainDb(6000000.0);
    terrain->setCoordSystem(earth->coordinateSystem());
    terrain->setRunMode(RunModeOperating);
    TerrainCoord centre{};
    terrain->terrainDb()->pointToCoord(Triple(0, 0, 1), &centre);
    EXPECT_EQ(centre.x, 1 << 29);
    EXPECT_EQ(centre.y, 1 << 29);
    const double height = TerrainHeightMetres(terrain->terrainDb()->heightAt(centre));
    terrain->setRunMode(RunModeFrozen);
    terrain->deleteMe();
    earth->deleteMe();
    // Generated ground, not the sea floor: above the minimum of -0.75 m, within the mountains'.
    EXPECT_GE(height, -0.75);
    EXPECT_LT(height, 9000.0);

    PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
    {
        LoopbackObjectHost objects(stack->inetStack(), nullptr);
        objects.pilotArrived(Avatar3LoadRig::Doid);
        HostManDira* record = objects.host()->findDira(Avatar3LoadRig::Doid);
        ASSERT_NE(record, nullptr);
        // The avatar's source of truth writes its position records from its first steps on.
        for (int i = 0; i < 30; ++i) {
            stack->inetStack()->poll(0.001);
            objects.advance(1.0 / 30);
        }
        // It stands on its feet over the place.
        Triple truth;
        ASSERT_TRUE(objects.truthPosition(Avatar3LoadRig::Doid, &truth));
        EXPECT_NEAR(truth.x(), 0.0, 0.002);
        EXPECT_NEAR(truth.y(), 0.0, 0.002);
        EXPECT_NEAR(truth.z(), 6000000.0 + height + LoopbackAvatarTruths::kStandingHeight, 0.05);
        // Its records are out and about there. The host reads the avatar's local record in the
        // standard layout, whose offset falls on the start of the physics state's bytes: near
        // the body, which is all the view server needs to find it.
        for (u32 code : {1u, 2u})
            EXPECT_NE(record->findSlot(code), nullptr) << code;
        DiraPosition at{};
        EXPECT_EQ(record->determinePosition(&at), 0);
        EXPECT_EQ(at.delegate, 0u);
        EXPECT_EQ(at.layer, 0u);
        EXPECT_LT(Triple::distance(at.position, truth), 0.25)
            << at.position.x() << " " << at.position.y() << " " << at.position.z();
    }
    stack->deleteMe();
}

// The generated static-data table holds a row for every text the full client registers, those of
// its menus' words among them ("CommonWord: Zamta Central" reads "Zamta Central"), so that none
// reads "*NO DATA*" once the table is loaded.
TEST(FullClient, TheGeneratedTextTableHasARowForEveryTextTheClientRegisters)
{
    std::ifstream in(fs::path(ZAMTA_GENERATED_RESOURCES_DIR) / "Messages" / "data_driven_sprintf.en.xml",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(table, "<DDSHASH>" + std::to_string(StringHashPortable(u"CommonWord: Zamta Central", -1)) +
                                    "</DDSHASH><FORMAT_STRING>Zamta Central</FORMAT_STRING>"))
        << table.substr(0, 2000);
    std::vector<std::string> missing;
    size_t registered = 0;
    DataDrivenSprintfTable().forEach([&](DataDrivenFormatEntry& e) {
        ++registered;
        if (!Contains(table, "<DDSHASH>" + std::to_string(e.portableId) + "</DDSHASH>"))
            missing.push_back(NarrowText(e.shortDescription.chars()));
    });
    EXPECT_GT(registered, 124u);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << registered << " missing, first: " << (missing.empty() ? "" : missing.front());
}

// A registered system message's body is worded in the generated table as the message's
// description, its "$name" arguments in place, never as the body's own name.
TEST(FullClient, TheGeneratedTextTableWordsEachSystemMessageAsItsDescription)
{
    std::ifstream in(fs::path(ZAMTA_GENERATED_RESOURCES_DIR) / "Messages" / "data_driven_sprintf.en.xml",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto format = [&](u32 body) {
        const std::string key = "<DDSHASH>" + std::to_string(body) + "</DDSHASH><FORMAT_STRING>";
        const size_t at = table.find(key);
        if (at == std::string::npos)
            return std::string("(no row)");
        const size_t from = at + key.size();
        return table.substr(from, table.find("</FORMAT_STRING>", from) - from);
    };
    _dataDrivenSysMesgHandle* preempted = ActivityFlagAssistantMessage(ActivityFlagMessagePreempted);
    ASSERT_NE(preempted, nullptr);
    EXPECT_EQ(format(preempted->bodyHandle),
              "System Message: Activity flag %s was pre-empted by an older nearby activity flag.");
    EXPECT_TRUE(Contains(table, "pre-empted by an older nearby activity flag.</FORMAT_STRING>"
                                "<KEY_ORDER_QUERY>key=topic</KEY_ORDER_QUERY>"));
    std::vector<std::string> misworded;
    DataDrivenSysMesgTableInstance().forEach([&](_dataDrivenSysMesgHandle& e) {
        const std::string text = format(e.bodyHandle);
        if (text.rfind("System Message Body: ", 0) == 0 || text == "(no row)")
            misworded.push_back(NarrowText(e.shortName.chars()) + ": " + text);
    });
    EXPECT_TRUE(misworded.empty()) << misworded.size() << ", first: " << (misworded.empty() ? "" : misworded.front());
}

// Two full clients, each on a display of its own, sign on to one local world as "ann" and "bob",
// each window up; the world's object host sends each client both pilots' avatars; both quit
// cleanly (QuitClients: status 0, their settings kept, nothing left running).
TEST(FullClient, TwoClientsOnDisplaysOfTheirOwnSignOnAsAnnAndBobAreSentBothAvatarsAndQuitCleanly)
{
    ZAMTA_START_XVFB(annDisplay, "1280x1024x24");
    ZAMTA_START_XVFB(bobDisplay, "1280x1024x24");
    TempRoot worldRoot, annRoot, bobRoot;
    FillRoot(annRoot);
    FillRoot(bobRoot);
    LocalWorldChild world(worldRoot);
    std::vector<Station*> clients;
    Desktop desktop(annDisplay.display(), [&](double seconds) {
        world.child.ended();
        for (Station* c : clients)
            c->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    const std::string address = world.value("address"), ca = world.value("ca");
    // The world names its view server's management address beside the login's.
    EXPECT_TRUE(std::regex_match(world.value("visman"), std::regex("127\\.0\\.0\\.1:[0-9]+"))) << world.child.out();
    JoinCluster(annRoot, world);
    JoinCluster(bobRoot, world);
    SeedSettings(annRoot);
    SeedSettings(bobRoot);
    std::unique_ptr<Station> ann = StartClient(annRoot, annDisplay.display(), address, ca, "ann");
    std::unique_ptr<Station> bob = StartClient(bobRoot, bobDisplay.display(), address, ca, "bob");
    ASSERT_TRUE(ann->started());
    ASSERT_TRUE(bob->started());
    clients = {ann.get(), bob.get()};

    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(annRoot, "ann").empty(); }, kWaitSeconds)) << annRoot.log();
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(bobRoot, "bob").empty(); }, kWaitSeconds)) << bobRoot.log();
    const std::string annDoid = SignedOnDoid(annRoot, "ann"), bobDoid = SignedOnDoid(bobRoot, "bob");
    EXPECT_NE(annDoid, bobDoid);
    for (const std::string& display : {annDisplay.display(), bobDisplay.display()})
        EXPECT_TRUE(desktop.until(
            [&] { return !Xdotool(display, {"search", "--onlyvisible", "--name", "Client Title Bar"}).empty(); },
            kWaitSeconds))
            << display;

    // Each client's user host finds its pilot in the world's sector, opens a session with the
    // world's view server and is sent both avatars; the guide, who never signs on, has none.
    for (const TempRoot* root : {&annRoot, &bobRoot})
        EXPECT_TRUE(desktop.until([&] { return Contains(root->log(), "onSectorIdQuerySuccess: host id is 0x01000001 layer 0"); },
                                  kWaitSeconds))
            << root->log();
    for (const std::string& pilot : {annDoid, bobDoid})
        for (const std::string& avatar : {annDoid, bobDoid})
            EXPECT_TRUE(desktop.until([&] { return Contains(world.child.out(), "sees " + pilot + " " + avatar + "\n"); },
                                      kWaitSeconds))
                << pilot << " " << avatar << "\n" << world.child.out();
    EXPECT_FALSE(Contains(world.child.out(), " 100000\n")) << world.child.out();

    QuitClients(desktop, {{ann.get(), &annRoot}, {bob.get(), &bobRoot}});
    clients.clear();
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

// Ann and Bob sign on at the start place. Bob's client has Ann's avatar standing there, its body's
// centre 1.02 m over the ground (the standing height of the world's source of truth, within the
// replication's tenth of a metre), drawn where Bob's own avatar stands in his window, while Ann's
// window shows the sky, the ground and her avatar; after Ann turns and walks off in her window,
// Bob's copy of her stands more than a metre further on and his window shows her body beside his;
// both clients quit cleanly (QuitClients).
TEST(FullClient, BobSeesAnnsAvatarStandOnTheGroundAndWalk)
{
    ZAMTA_START_XVFB(annDisplay, "1280x1024x24");
    ZAMTA_START_XVFB(bobDisplay, "1280x1024x24");
    TempRoot worldRoot, annRoot, bobRoot;
    FillRoot(annRoot);
    FillRoot(bobRoot);
    LocalWorldChild world(worldRoot);
    std::vector<Station*> clients;
    Desktop desktop(annDisplay.display(), [&](double seconds) {
        world.child.ended();
        for (Station* c : clients)
            c->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    const std::string address = world.value("address"), ca = world.value("ca");
    JoinCluster(annRoot, world);
    JoinCluster(bobRoot, world);
    SeedSettings(annRoot);
    SeedSettings(bobRoot);
    std::unique_ptr<Station> ann = StartClient(annRoot, annDisplay.display(), address, ca, "ann");
    std::unique_ptr<Station> bob = StartClient(bobRoot, bobDisplay.display(), address, ca, "bob", {"-reportAvatars"});
    ASSERT_TRUE(ann->started());
    ASSERT_TRUE(bob->started());
    clients = {ann.get(), bob.get()};
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(annRoot, "ann").empty(); }, kWaitSeconds)) << annRoot.log();
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(bobRoot, "bob").empty(); }, kWaitSeconds)) << bobRoot.log();
    const std::string annDoid = SignedOnDoid(annRoot, "ann");
    std::string annWindow;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = Xdotool(annDisplay.display(), {"search", "--onlyvisible", "--name", "Client Title Bar"});
            annWindow = ids.substr(0, ids.find('\n'));
            return !annWindow.empty();
        },
        kWaitSeconds));

    // Standing at the start place in Bob's world, once her copy has come to rest there.
    const Triple ground = LoopbackObjectHost::GroundBelow(Triple(0, 0, 1));
    Triple up = ground;
    up.normalize();
    Triple before(0, 0, 0);
    ASSERT_TRUE(desktop.until(
        [&] {
            Triple at;
            if (!ReportedPlace(*bob, annDoid, &at))
                return false;
            Triple over;
            over.setToDifference(at, ground);
            const double above = Triple::dotProduct(over, up);
            before = at;
            return std::abs(above - LoopbackAvatarTruths::kStandingHeight) < 0.1 && over.length() < 1.2;
        },
        2 * kWaitSeconds))
        << before.x() << " " << before.y() << " " << before.z() << "\n" << bob->out();

    // Bob's window: his own avatar in the middle of the view, Ann's where he stands, in front of
    // the sky and the sea; one shirt in one body's box, once the camera has come to rest (two
    // captures a moment apart show it in the same place).
    std::string bobWindow = Xdotool(bobDisplay.display(), {"search", "--onlyvisible", "--name", "Client Title Bar"});
    bobWindow = bobWindow.substr(0, bobWindow.find('\n'));
    // The window is active, as a window manager makes the window it maps (an inactive program's
    // view is dimmed).
    Xdotool(bobDisplay.display(), {"windowfocus", "--sync", bobWindow});
    ShirtPixels together;
    QImage togetherFrame;
    ASSERT_TRUE(UntilABodyRests(desktop, bobRoot, bobDisplay.display(), bobWindow, "bob-together", &togetherFrame,
                                &together))
        << together.count << " shirt pixels in " << together.box.width() << " x " << together.box.height();
    // One body's shirt, not two side by side.
    EXPECT_LT(together.box.width(), 200);

    // Ann's window shows her world as Bob's does: the sky at the viewport's top, her avatar (Bob's
    // standing in it) in the middle of her view, and the ground at its foot once her camera rests
    // (the foot of the middle column as the single client's view shows it).
    Xdotool(annDisplay.display(), {"windowfocus", "--sync", annWindow});
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;
    QImage annFrame;
    ShirtPixels annShirt;
    std::string annGround = "no frame";
    EXPECT_TRUE(desktop.until(
        [&] {
            if (!UntilABodyRests(desktop, annRoot, annDisplay.display(), annWindow, "ann-together", &annFrame, &annShirt))
                return false;
            if (updating)
                return true;
            annGround = CompareWithGolden(Rgba(annFrame.copy(kColumnX, kHorizonTop, kColumnWidth, kHorizonHeight)),
                                          kColumnWidth, kHorizonHeight, "full_client_ground");
            return annGround.empty();
        },
        2 * kWaitSeconds))
        << annShirt.count << " shirt pixels in " << annShirt.box.width() << " x " << annShirt.box.height() << "; ground: "
        << annGround;
    ASSERT_GE(annFrame.width(), 800);
    EXPECT_GT(qBlue(annFrame.pixel(10, 10)), qRed(annFrame.pixel(10, 10)));
    EXPECT_TRUE(annShirt.box.contains(400, annShirt.box.center().y())) << annShirt.box.x() << "," << annShirt.box.y();
    EXPECT_GT(annShirt.box.height(), 80);
    EXPECT_LT(annShirt.box.width(), 200);

    // Ann walks off to her left.
    TurnLeftAndWalk(desktop, annDisplay.display(), annWindow);
    Triple after = before;
    EXPECT_TRUE(desktop.until([&] { return ReportedPlace(*bob, annDoid, &after) && Triple::distance(after, before) > 1.0; },
                              kWaitSeconds))
        << before.x() << " " << before.y() << " " << before.z() << " to " << after.x() << " " << after.y() << " "
        << after.z();

    // Bob's window shows Ann where she went: a second shirt outside his own avatar's box, which
    // the frame of the two together (Ann inside Bob) does not have.
    const QRect bobsOwn = together.box.adjusted(-8, -8, 8, 8);
    ShirtPixels hers;
    EXPECT_TRUE(desktop.until(
        [&] {
            hers = Shirt(Capture(bobRoot, bobDisplay.display(), bobWindow, "bob-sees-ann"), bobsOwn);
            return hers.count >= 100;
        },
        kWaitSeconds))
        << hers.count << " shirt pixels outside Bob's own box";
    EXPECT_EQ(Shirt(togetherFrame, bobsOwn).count, 0);

    QuitClients(desktop, {{ann.get(), &annRoot}, {bob.get(), &bobRoot}});
    clients.clear();
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

TEST(FullClient, SignsOnToTheLocalWorldDrawsTheSkyAndTheGroundAndQuitsCleanly)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    // The world logs in a root of its own: two processes writing one log file overwrite each
    // other's lines.
    TempRoot worldRoot, root;
    FillRoot(root);
    LocalWorldChild world(worldRoot);
    // The children's output is collected while the test waits, so that they never block on it.
    Station* client = nullptr;
    Desktop desktop(xvfb.display(), [&](double seconds) {
        world.child.ended();
        if (client != nullptr)
            client->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    const std::string address = world.value("address");
    ASSERT_TRUE(std::regex_match(address, std::regex("127\\.0\\.0\\.1:[0-9]+"))) << world.child.out();
    JoinCluster(root, world);
    SeedSettings(root);
    std::unique_ptr<Station> child = StartClient(root, xvfb.display(), address, world.value("ca"), "ann");
    ASSERT_TRUE(child->started());
    client = child.get();

    std::string window;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = desktop.xdotool({"search", "--onlyvisible", "--name", "Client Title Bar"});
            window = ids.substr(0, ids.find('\n'));
            return !window.empty() || client->ended();
        },
        kWaitSeconds))
        << client->err();
    ASSERT_FALSE(window.empty()) << client->err();
    // The window is active, as a window manager makes the window it maps (an inactive program's
    // view is dimmed).
    desktop.xdotool({"windowfocus", "--sync", window});
    // Ann signs on to the world through the client's login front end; the world's object host
    // sends her client her avatar.
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(root, "ann").empty(); }, kWaitSeconds)) << root.log();
    const std::string annDoid = SignedOnDoid(root, "ann");
    EXPECT_TRUE(desktop.until([&] { return Contains(world.child.out(), "sees " + annDoid + " " + annDoid + "\n"); },
                              kWaitSeconds))
        << world.child.out() << root.log();
    // The client's world numbers its steps as the world's host does, 30 a second of the servers'
    // time its session sends: once the session's time has come, the world snaps to within a
    // minute's steps of the host's step at the sighting.
    const std::string hostStep = world.value("step");
    ASSERT_TRUE(std::regex_match(hostStep, std::regex("[0-9]+"))) << world.child.out();
    long long clientStep = -1;
    EXPECT_TRUE(desktop.until(
        [&] {
            const std::string log = root.log();
            const std::regex snap("snapping currentStepNumber from -?[0-9]+ to (-?[0-9]+)");
            for (auto it = std::sregex_iterator(log.begin(), log.end(), snap); it != std::sregex_iterator(); ++it)
                clientStep = std::stoll((*it)[1]);
            return std::llabs(clientStep - std::stoll(hostStep)) < 30 * 60;
        },
        kWaitSeconds))
        << "host step " << hostStep << ", the client's world last snapped to " << clientStep;

    // Frames come with the steps. Once the pilot's avatar stands at its place, her camera rests
    // behind it: the sky above the horizon, her avatar in the middle and, at the viewport's foot
    // below its feet, the ground at the start place, which lies under the sea (the sea's
    // translucent map over the sea floor). The haze high in the sky changes with the weather's
    // time; the foot is compared with the golden once two captures two seconds apart show the
    // same foot (the camera has come to rest), until it matches: the loading veil covers the view
    // until the ground is built, and on a busy machine the camera may rest before or after it
    // lifts. Updating the golden takes the first foot at rest: look at it.
    EXPECT_TRUE(desktop.until([&] { return Contains(root.log(), "StartControlling for: Default Avatar Cam\n"); },
                              kWaitSeconds))
        << root.log();
    const fs::path shot = root.path() / "full-client.png";
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;
    QImage column, previous;
    auto since = std::chrono::steady_clock::now();
    std::string failure = "no frame";
    desktop.until(
        [&] {
            std::string err;
            ::RunTool({"import", "-display", xvfb.display(), "-window", window, shot.string()}, &err);
            const QImage image(QString::fromStdString(shot.string()));
            if (const char* keep = std::getenv("ZAMTA_KEEP_CAPTURES"))
                fs::copy_file(shot, fs::path(keep) / "full-client.png", fs::copy_options::overwrite_existing);
            if (image.height() < kViewportHeight || image.width() < kColumnX + kColumnWidth) {
                failure = "no frame: the capture is " + std::to_string(image.width()) + " x " +
                          std::to_string(image.height());
                return false;
            }
            column = image.copy(kColumnX, 0, kColumnWidth, kViewportHeight);
            const QImage foot = column.copy(0, kHorizonTop, kColumnWidth, kHorizonHeight);
            // A horizon divides the column: the foot is not the colour of the top.
            const QRgb top = column.pixel(0, 0), low = foot.pixel(0, kHorizonHeight - 1);
            if (std::abs(qRed(top) - qRed(low)) + std::abs(qGreen(top) - qGreen(low)) + std::abs(qBlue(top) - qBlue(low)) < 60) {
                failure = "no horizon: the top and the foot are both rgb(" + std::to_string(qRed(low)) + ", " +
                          std::to_string(qGreen(low)) + ", " + std::to_string(qBlue(low)) + ")";
                previous = QImage();
                return false;
            }
            if (previous.isNull() || foot != previous) {
                previous = foot;
                since = std::chrono::steady_clock::now();
            }
            // At rest: the same foot for two seconds.
            if (std::chrono::steady_clock::now() - since < std::chrono::seconds(2)) {
                failure = "the view has not come to rest";
                return false;
            }
            failure = CompareWithGolden(Rgba(foot), kColumnWidth, kHorizonHeight, "full_client_ground");
            return failure.empty();
        },
        // The first frames come at the end of the world's start, which takes longest on a busy machine.
        2 * kWaitSeconds);
    if (!failure.empty() && fs::exists(shot)) {
        // The last capture goes beside the golden's difference, to be looked at.
        std::error_code ignored;
        fs::create_directories("golden-out", ignored);
        fs::copy_file(shot, "golden-out/full-client-last.png", fs::copy_options::overwrite_existing, ignored);
    }
    EXPECT_EQ(failure, "") << root.log();
    // The sky is above it: the top of the viewport beside the avatar is blue.
    ASSERT_FALSE(column.isNull());
    const QImage frame(QString::fromStdString(shot.string()));
    EXPECT_GT(qBlue(frame.pixel(10, 10)), qRed(frame.pixel(10, 10)));
    // Her avatar stands in the middle of her view, before her camera: its shirt a body's width
    // across the viewport's middle column.
    const ShirtPixels shirt = Shirt(frame);
    EXPECT_TRUE(shirt.box.contains(400, shirt.box.center().y())) << shirt.box.x() << "," << shirt.box.y();
    EXPECT_GT(shirt.box.width(), 60);
    EXPECT_LT(shirt.box.width(), 200);
    EXPECT_GT(shirt.box.height(), 80);
    if (!updating) {
        // The sky is not that picture, nor is the sea drawn without its map (white), nor the sea
        // before the sea floor is drawn under it (its map, half of rgb(41, 97, 148), over the
        // sky's colour at the horizon, rgb(124, 174, 222): as the frames before the ground show it).
        EXPECT_NE(CompareWithGolden(Rgba(column.copy(0, 0, kColumnWidth, kHorizonHeight)), kColumnWidth, kHorizonHeight,
                                    "full_client_ground"),
                  "");
        for (const QColor& wrong : {QColor(Qt::white), QColor(82, 135, 185)}) {
            QImage plain(kColumnWidth, kHorizonHeight, QImage::Format_RGB32);
            plain.fill(wrong);
            EXPECT_NE(CompareWithGolden(Rgba(plain), kColumnWidth, kHorizonHeight, "full_client_ground"), "")
                << wrong.name().toStdString();
        }
    }

    // The main menu bar has been shown all along, every entry inside it: an entry drawn past the
    // bar's edge would be skipped with a line at every frame.
    {
        const std::string log = root.log();
        EXPECT_TRUE(Contains(log, "GuiMenu2::createWindow, setting pos to 0, "));
        int skipped = 0;
        for (size_t at = log.find("Menu size out of date"); at != std::string::npos;
             at = log.find("Menu size out of date", at + 1))
            ++skipped;
        EXPECT_EQ(skipped, 0);
    }

    // Quit: the client quits cleanly (QuitClients) and the world ends with status 0.
    QuitClients(desktop, {{client, &root}});
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

// The viewport's middle column above the GUI's bar is black: the loading veil covers the view.
bool VeiledColumn(const QImage& image)
{
    if (image.height() < kHorizonTop + kHorizonHeight || image.width() < kColumnX + kColumnWidth)
        return false;
    for (int y = 0; y < kHorizonTop + kHorizonHeight; y += 4)
        for (int x = kColumnX; x < kColumnX + kColumnWidth; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 12 || qGreen(c) > 12 || qBlue(c) > 12)
                return false;
        }
    return true;
}

// The viewer's count of consecutive ready frames when the veil was lifted because the viewer
// reported the view ready: the GUI manager's fade "due to viewer", then the viewer's lift lines
// after it; -1 until then. The lift of a replaced request does not count: it names the viewer's
// reason of that moment, "ready to lift" too when no frame was drawn since the veil went up.
int ReadyFramesAtViewerLift(const std::string& log)
{
    const size_t fade = log.find("GuiManVeilRequest transition to fade out due to viewer\n");
    if (fade == std::string::npos)
        return -1;
    std::smatch m;
    const std::string after = log.substr(fade);
    if (!std::regex_search(after, m,
                           std::regex("Stopping ignoring 3d world.\n[^\n]*Viewer reports ready to lift.\n[^\n]*# of "
                                      "consecutive ready frames = ([0-9]+)\n")))
        return -1;
    return std::stoi(m[1]);
}

// At sign-on the loading veil darkens the view while the world around the pilot arrives: a
// capture right after the sign-on is black down the viewport, without the sea or the sky. It lifts
// because the viewer reports the scene ready (the terrain built for the view, the pilot seen), well
// before the veil's time limit, and then the sky shows again above the ground.
TEST(FullClient, SignedOnTheVeilCoversTheViewUntilTheViewerIsReadyAndThenLifts)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    TempRoot worldRoot, root;
    FillRoot(root);
    // The veil's and the viewer's steps are logged (priority 5 of their facilities, to the file).
    std::ofstream(root.path() / "logservice.cfg") << "GuiMan 2 2 2 2 1 1\nGraphics 2 2 2 2 1 1\n";
    LocalWorldChild world(worldRoot);
    Station* client = nullptr;
    Desktop desktop(xvfb.display(), [&](double seconds) {
        world.child.ended();
        if (client != nullptr)
            client->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    JoinCluster(root, world);
    std::unique_ptr<Station> child = StartClient(root, xvfb.display(), world.value("address"), world.value("ca"), "ann");
    ASSERT_TRUE(child->started());
    client = child.get();
    std::string window;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = desktop.xdotool({"search", "--onlyvisible", "--name", "Client Title Bar"});
            window = ids.substr(0, ids.find('\n'));
            return !window.empty() || client->ended();
        },
        kWaitSeconds))
        << client->err();
    ASSERT_FALSE(window.empty()) << client->err();
    desktop.xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(root, "ann").empty(); }, kWaitSeconds)) << root.log();

    // Right after the sign-on, once her avatar's camera has the view (unveiled, the sky and the
    // sea with her avatar), the view is veiled: black, the world not drawn.
    EXPECT_TRUE(desktop.until([&] { return Contains(root.log(), "StartControlling for: Default Avatar Cam\n"); },
                              kWaitSeconds))
        << root.log();
    QImage frame = Capture(root, xvfb.display(), window, "veiled");
    EXPECT_TRUE(VeiledColumn(frame)) << root.log();
    EXPECT_TRUE(Contains(root.log(), "veil request displaying veil (-1.000000, 60.000000)\n")) << root.log();
    // The viewer lifts it once ready (the terrain built for the view, the pilot seen, eleven
    // ready frames), not the veil's time limit.
    // (A request that replaces another, once the URL generator is ready, lifts the one it replaces
    // first: the viewer's "Stopping ignoring 3d world." comes once for that too.)
    EXPECT_TRUE(desktop.until([&] { return ReadyFramesAtViewerLift(root.log()) >= 0; }, 2 * kWaitSeconds))
        << root.log();
    const std::string log = root.log();
    EXPECT_GT(ReadyFramesAtViewerLift(log), 10) << log;
    // The veil was up before the viewer let the world show (a ready viewer may lift it before the
    // capture above; the fade-out keeps it dark for a while).
    const size_t shown = log.find("veil request displaying veil (-1.000000, 60.000000)\n");
    const size_t lifted = log.rfind("Stopping ignoring 3d world.\n");
    EXPECT_NE(shown, std::string::npos) << log;
    EXPECT_LT(shown, lifted) << log;
    EXPECT_FALSE(Contains(log, "GuiManVeilRequest past max time")) << log;
    // As it fades out the ground under the sea shows through it: the sea's colour over the sea
    // floor, grey-blue (rgb(87, 115, 123) once clear), never the sea alone over the sky's colour,
    // blue (rgb(82, 135, 185)), which the veil darkens alike in every channel. Faded out, the sky
    // shows above the horizon.
    std::string seaAlone;
    EXPECT_TRUE(desktop.until(
        [&] {
            frame = Capture(root, xvfb.display(), window, "lifted");
            if (frame.height() < kViewportHeight)
                return false;
            const QRgb foot = frame.pixel(100, kHorizonTop + 40);
            if (qRed(foot) + qGreen(foot) + qBlue(foot) > 30 && qBlue(foot) * 10 > qRed(foot) * 18)
                seaAlone = "rgb(" + std::to_string(qRed(foot)) + ", " + std::to_string(qGreen(foot)) + ", " +
                           std::to_string(qBlue(foot)) + ")";
            const QRgb sky = frame.pixel(10, 10);
            return !VeiledColumn(frame) && qBlue(sky) > qRed(sky) + 40;
        },
        kWaitSeconds))
        << root.log();
    EXPECT_EQ(seaAlone, "");

    ASSERT_TRUE(OsSendTerminate(client->pid()));
    ASSERT_TRUE(client->waitExit()) << client->err();
    EXPECT_EQ(client->status(), 0) << client->err() << CrashDumps(root);
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

// Signed on, the client maps its pilot: its copy of Ann's avatar, sent its looks by the world's
// host, goes operating; the doid map's report puts it in pilot mode 2 (this host's address) and
// hands its camera advisor to the viewer's camera manager; at quit the pilot gives that back and
// the client ends with status 0. The pilot's object properties and favourites go to the pilot's
// home, which the client finds in the world's names: the world's host stores the window places the
// client writes for the pilot at sign-on and lists the favourites, both asked in the pilot's name,
// and no request fails for want of a home-lookup service.
TEST(FullClient, SignedOnTheClientMapsItsPilotAndReachesThePilotsHome)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    // The world logs in a root of its own: two processes writing one log file overwrite each
    // other's lines.
    TempRoot worldRoot, root;
    FillRoot(root);
    LocalWorldChild world(worldRoot);
    Station* client = nullptr;
    Desktop desktop(xvfb.display(), [&](double seconds) {
        world.child.ended();
        if (client != nullptr)
            client->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    JoinCluster(root, world);
    std::unique_ptr<Station> child = StartClient(root, xvfb.display(), world.value("address"), world.value("ca"), "ann");
    ASSERT_TRUE(child->started());
    client = child.get();
    std::string window;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = desktop.xdotool({"search", "--onlyvisible", "--name", "Client Title Bar"});
            window = ids.substr(0, ids.find('\n'));
            return !window.empty() || client->ended();
        },
        kWaitSeconds))
        << client->err();
    ASSERT_FALSE(window.empty()) << client->err();
    // The window is active, as a window manager makes the window it maps (an inactive program's
    // view is dimmed).
    desktop.xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(root, "ann").empty(); }, kWaitSeconds)) << root.log();
    const std::string annDoid = SignedOnDoid(root, "ann");

    // The map reports Ann's avatar: mapped as the pilot, in pilot mode 2, its camera in control.
    EXPECT_TRUE(desktop.until(
        [&] { return std::regex_search(root.log(), std::regex("onDoidDiraMappingChanged: doid " + annDoid + ", av 0x[1-9a-f]")); },
        kWaitSeconds))
        << root.log();
    EXPECT_TRUE(desktop.until(
        [&] { return std::regex_search(root.log(), std::regex("onDoidDiraMappingChanged: pilot_ is 0x[1-9a-f]")); },
        kWaitSeconds))
        << root.log();
    EXPECT_TRUE(desktop.until([&] { return Contains(root.log(), "Avatar3::setPilotMode: doid " + annDoid + ", pilot mode 2\n"); },
                              kWaitSeconds))
        << root.log();
    // The viewer's camera manager is handed the avatar's advisor right after the mapping.
    EXPECT_TRUE(std::regex_search(root.log(), std::regex("pilot_ is 0x[1-9a-f][0-9a-f]*\n[^\n]*CameraUserAdvisableManager::addCameraAdvisor\n")))
        << root.log();

    EXPECT_TRUE(desktop.until(
        [&] {
            return Contains(world.child.out(), "\ncall listFavorites " + annDoid + "\n") &&
                   Contains(root.log(), "PlacesManager::handleListFavoritesRequest\n");
        },
        kWaitSeconds))
        << world.child.out();
    // The places of the client's windows, which the client stores for the pilot at sign-on.
    EXPECT_TRUE(desktop.until(
        [&] { return Contains(world.child.out(), "\nupdate " + annDoid + " /p_AvCustResource/p_OZMgrPosRec.xml otnname_0\n"); },
        kWaitSeconds))
        << world.child.out();
    EXPECT_FALSE(Contains(root.log(), "Cannot find the DobHome service")) << root.log();

    ASSERT_TRUE(OsSendTerminate(client->pid()));
    ASSERT_TRUE(client->waitExit()) << client->err();
    EXPECT_EQ(client->status(), 0) << client->err() << CrashDumps(root);
    EXPECT_TRUE(Contains(root.startupLog(), "QUIT=normal\n")) << root.startupLog();
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

}  // namespace
