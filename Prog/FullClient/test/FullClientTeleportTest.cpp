// Ann's and Bob's full clients against the local test world, each a process of its own under
// Xvfb: Ann asks the world's "teleport" service to take her to Bob, whose source of truth on the
// world's host says where she lands and hers teleports there; Bob's copy of her leaves and
// arrives. Ann switches her forcefield on, and her name tag in Bob's client glows.
#include "ZamtaBase/ZamtaBase.h"

#include "FullClientHarness.h"
#include "LoopbackWorld/LoopbackObjectHost.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

using namespace station_test;
using namespace full_client_test;

// A GUI command for the client whose -guiCommands file it is.
void RunGuiCommand(const TempRoot& root, const std::string& command)
{
    std::ofstream(root.path() / "commands.txt", std::ios::app) << command << "\n";
}

// The world's line "teleport DOID X Y Z" for the avatar (false until it came).
bool WorldTeleported(LocalWorldChild& world, const std::string& doid, Triple* to)
{
    world.child.ended();
    std::smatch m;
    const std::string& out = world.child.out();
    if (!std::regex_search(out, m, std::regex("(^|\n)teleport " + doid + " (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\n")))
        return false;
    *to = Triple(std::stod(m[2]), std::stod(m[3]), std::stod(m[4]));
    return true;
}

// The last "glow DOID 0|1" the client printed for the avatar after the first `from` characters of
// its output: -1 while there is none.
int LastGlow(Station& client, const std::string& doid, size_t from = 0)
{
    client.ended();
    const std::string out = client.out().substr(std::min(from, client.out().size()));
    const std::regex line("(^|\n)glow " + doid + " ([01])\n");
    int glow = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        glow = std::stoi((*it)[2]);
    return glow;
}

// Ann and Bob sign on at the start place and Ann walks off a few metres. Her GUI command "go to
// Bob" reaches the world's "teleport" service, where Bob's source of truth gives the place one
// metre from him and Ann's source of truth accepts the teleport there. Bob's client is sent her
// departure and, 60 steps after she is moved, her arrival; his copy of her stands at the
// destination, a metre from where Ann's client has him, more than a metre from where she stood. Then Ann
// switches her forcefield on: Bob's copy of her takes the state from her source of truth and her
// name tag in his client, which did not glow, glows.
TEST(FullClientTeleport, BobSeesAnnTeleportToHimAndHerNameTagGlowWithHerForcefield)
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
    // Bob's client logs the avatar's lines of priority 6 (its teleport records) to its file.
    std::ofstream(bobRoot.path() / "logservice.cfg") << "Avatar3 5 3 3 2 1 0 1 0 0 0 0 0 0\n";
    std::ofstream(annRoot.path() / "commands.txt").flush();
    std::unique_ptr<Station> ann = StartClient(annRoot, annDisplay.display(), address, ca, "ann",
                                               {"-reportAvatars", "-guiCommands", (annRoot.path() / "commands.txt").string()});
    std::unique_ptr<Station> bob = StartClient(bobRoot, bobDisplay.display(), address, ca, "bob", {"-reportAvatars"});
    ASSERT_TRUE(ann->started());
    ASSERT_TRUE(bob->started());
    clients = {ann.get(), bob.get()};
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(annRoot, "ann").empty(); }, kWaitSeconds)) << annRoot.log();
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(bobRoot, "bob").empty(); }, kWaitSeconds)) << bobRoot.log();
    const std::string annDoid = SignedOnDoid(annRoot, "ann"), bobDoid = SignedOnDoid(bobRoot, "bob");
    std::string annWindow;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = Xdotool(annDisplay.display(), {"search", "--onlyvisible", "--name", "Client Title Bar"});
            annWindow = ids.substr(0, ids.find('\n'));
            return !annWindow.empty();
        },
        kWaitSeconds));

    // Ann's copy in Bob's client stands near the start place.
    const Triple ground = LoopbackObjectHost::GroundBelow(Triple(0, 0, 1));
    Triple before(0, 0, 0);
    ASSERT_TRUE(desktop.until([&] { return ReportedPlace(*bob, annDoid, &before) && Triple::distance(before, ground) < 3.0; },
                              2 * kWaitSeconds))
        << bob->out();

    // Ann walks off; Bob's copy of her stands still again a few metres away.
    const Triple start = before;
    TurnLeftAndWalk(desktop, annDisplay.display(), annWindow);
    ASSERT_TRUE(desktop.until([&] { return ReportedPlace(*bob, annDoid, &before) && Triple::distance(before, start) > 1.0; },
                              kWaitSeconds))
        << bob->out();
    desktop.until([] { return false; }, 2.0);
    ASSERT_TRUE(ReportedPlace(*bob, annDoid, &before));
    // Bob, as Ann's client has him.
    Triple bobAt(0, 0, 0);
    ASSERT_TRUE(ReportedPlace(*ann, bobDoid, &bobAt)) << ann->out();

    // Ann asks to go to Bob. The world's service has her source of truth teleport to one metre
    // from his.
    const size_t bobLogBefore = bobRoot.log().size();
    RunGuiCommand(annRoot, "action=gotoAvatar&av=" + bobDoid);
    Triple destination(0, 0, 0);
    ASSERT_TRUE(desktop.until([&] { return WorldTeleported(world, annDoid, &destination); }, kWaitSeconds))
        << world.child.out() << annRoot.log();
    EXPECT_NEAR(Triple::distance(destination, bobAt), 1.0, 0.25);

    // Bob's copy of Ann arrives there: within the replication's tenth of a metre (and the ground's
    // height under it), more than a metre from where she stood.
    Triple after = before;
    EXPECT_TRUE(desktop.until(
        [&] { return ReportedPlace(*bob, annDoid, &after) && Triple::distance(after, destination) < 0.25; }, kWaitSeconds))
        << after.x() << " " << after.y() << " " << after.z() << " for " << destination.x() << " " << destination.y()
        << " " << destination.z();
    EXPECT_GT(Triple::distance(after, before), 1.0);
    // The records of her departure and her arrival came to Bob's copy of her, in that order.
    std::string bobLog;
    EXPECT_TRUE(desktop.until(
        [&] {
            bobLog = bobRoot.log().substr(bobLogBefore);
            return Contains(bobLog, "Avatar3::handleTeleportingInDanim, av " + annDoid + "\n");
        },
        kWaitSeconds))
        << bobLog;
    const size_t out = bobLog.find("Avatar3::handleTeleportingOutDanim: heading ");
    ASSERT_NE(out, std::string::npos) << bobLog;
    EXPECT_LT(out, bobLog.find("Avatar3::handleTeleportingInDanim, av " + annDoid));

    // Her name tag in Bob's client does not glow, until she switches her forcefield on.
    ASSERT_TRUE(desktop.until([&] { return LastGlow(*bob, annDoid) == 0; }, kWaitSeconds)) << bob->out();
    const size_t bobOutBefore = bob->out().size();
    RunGuiCommand(annRoot, "action=forcefield");
    EXPECT_TRUE(desktop.until([&] { return LastGlow(*bob, annDoid, bobOutBefore) == 1; }, kWaitSeconds))
        << bob->out().substr(bobOutBefore);
    // Bob's own tag, where his client has one, still does not glow.
    EXPECT_NE(LastGlow(*bob, bobDoid, bobOutBefore), 1);

    QuitClients(desktop, {{ann.get(), &annRoot}, {bob.get(), &bobRoot}});
    clients.clear();
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

}  // namespace
