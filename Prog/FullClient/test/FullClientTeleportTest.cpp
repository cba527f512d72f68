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

// The last "glow DOID 0|1 RRGGBB" the client printed for the avatar after the first `from`
// characters of its output, without its doid ("1 00ff00": glowing green); "" while there is none.
std::string LastGlow(Station& client, const std::string& doid, size_t from = 0)
{
    client.ended();
    const std::string out = client.out().substr(std::min(from, client.out().size()));
    const std::regex line("(^|\n)glow " + doid + " ([01] [0-9a-f]{6})\n");
    std::string glow;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        glow = (*it)[2];
    return glow;
}

// The local world with Ann's and Bob's installation roots and displays: Ann's client runs the GUI
// commands of her root's "commands.txt" and both report the avatars; Bob's logs the avatar's
// lines of priority 6 (its teleport records) to its file.
class FullClientTeleport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const XvfbServer* x : {&annDisplay, &bobDisplay})
            if (x->display().empty()) {
                if (XvfbServer::Required())
                    FAIL() << x->error();
                GTEST_SKIP() << x->error();
            }
        FillRoot(annRoot);
        FillRoot(bobRoot);
        ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
            << world.child.err();
        JoinCluster(annRoot, world);
        JoinCluster(bobRoot, world);
        SeedSettings(annRoot);
        SeedSettings(bobRoot);
        std::ofstream(bobRoot.path() / "logservice.cfg") << "Avatar3 5 3 3 2 1 0 1 0 0 0 0 0 0\n";
        std::ofstream(annRoot.path() / "commands.txt").flush();
    }
    void TearDown() override
    {
        std::vector<std::pair<Station*, const TempRoot*>> running;
        if (ann)
            running.emplace_back(ann.get(), &annRoot);
        if (bob)
            running.emplace_back(bob.get(), &bobRoot);
        QuitClients(desktop, running);
        clients_.clear();
        ASSERT_TRUE(OsSendTerminate(world.child.pid()));
        ASSERT_TRUE(world.child.waitExit());
        EXPECT_EQ(world.child.status(), 0) << world.child.err();
    }

    // The pilot's client, signed on; its doid ("" when it did not sign on).
    std::string startAnn()
    {
        ann = StartClient(annRoot, annDisplay.display(), world.value("address"), world.value("ca"), "ann",
                          {"-reportAvatars", "-guiCommands", (annRoot.path() / "commands.txt").string()});
        return signOn(*ann, annRoot, "ann");
    }
    std::string startBob()
    {
        bob = StartClient(bobRoot, bobDisplay.display(), world.value("address"), world.value("ca"), "bob",
                          {"-reportAvatars"});
        return signOn(*bob, bobRoot, "bob");
    }
    // Ann's command for her client.
    void annCommand(const std::string& command)
    {
        std::ofstream(annRoot.path() / "commands.txt", std::ios::app) << command << "\n";
    }

    XvfbServer annDisplay{"1280x1024x24"};
    XvfbServer bobDisplay{"1280x1024x24"};
    TempRoot worldRoot, annRoot, bobRoot;
    LocalWorldChild world{worldRoot};
    std::unique_ptr<Station> ann, bob;
    Desktop desktop{annDisplay.display(), [this](double seconds) {
                        world.child.ended();
                        for (Station* c : clients_)
                            c->ended();
                        Sleep(seconds);
                    }};

private:
    std::string signOn(Station& client, const TempRoot& root, const std::string& pilot)
    {
        if (!client.started())
            return "";
        clients_.push_back(&client);
        desktop.until([&] { return !SignedOnDoid(root, pilot).empty(); }, kWaitSeconds);
        return SignedOnDoid(root, pilot);
    }
    std::vector<Station*> clients_;
};

// Ann and Bob sign on at the start place and Ann walks off a few metres. Her GUI command "go to
// Bob" reaches the world's "teleport" service, where Bob's source of truth gives the place one
// metre from him and Ann's source of truth accepts the teleport there. Bob's client is sent her
// departure and, 60 steps after she is moved, her arrival; his copy of her stands at the
// destination, a metre from where Ann's client has him, more than a metre from where she stood.
// Then Ann switches her forcefield on: Bob's copy of her takes the state from her source of truth
// and her name tag in his client, which did not glow, glows green; his own does not.
TEST_F(FullClientTeleport, BobSeesAnnTeleportToHimAndHerNameTagGlowWithHerForcefield)
{
    const std::string annDoid = startAnn(), bobDoid = startBob();
    ASSERT_FALSE(annDoid.empty()) << annRoot.log();
    ASSERT_FALSE(bobDoid.empty()) << bobRoot.log();
    std::string annWindow;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids =
                Xdotool(annDisplay.display(), {"search", "--onlyvisible", "--name", "Client Title Bar"});
            annWindow = ids.substr(0, ids.find('\n'));
            return !annWindow.empty();
        },
        kWaitSeconds));

    // Ann's copy in Bob's client stands near the start place.
    const Triple ground = LoopbackObjectHost::GroundBelow(Triple(0, 0, 1));
    Triple before(0, 0, 0);
    ASSERT_TRUE(
        desktop.until([&] { return ReportedPlace(*bob, annDoid, &before) && Triple::distance(before, ground) < 3.0; },
                      2 * kWaitSeconds))
        << bob->out();

    // Ann walks off; Bob's copy of her stands still again a few metres away.
    const Triple start = before;
    TurnLeftAndWalk(desktop, annDisplay.display(), annWindow);
    ASSERT_TRUE(desktop.until(
        [&] { return ReportedPlace(*bob, annDoid, &before) && Triple::distance(before, start) > 1.0; }, kWaitSeconds))
        << bob->out();
    desktop.until([] { return false; }, 2.0);
    ASSERT_TRUE(ReportedPlace(*bob, annDoid, &before));
    // Bob, as Ann's client has him.
    Triple bobAt(0, 0, 0);
    ASSERT_TRUE(ReportedPlace(*ann, bobDoid, &bobAt)) << ann->out();

    // Ann asks to go to Bob. The world's service has her source of truth teleport to one metre
    // from his.
    const size_t bobLogBefore = bobRoot.log().size();
    annCommand("action=gotoAvatar&av=" + bobDoid);
    Triple destination(0, 0, 0);
    ASSERT_TRUE(desktop.until([&] { return WorldTeleported(world, annDoid, &destination); }, kWaitSeconds))
        << world.child.out() << annRoot.log();
    EXPECT_NEAR(Triple::distance(destination, bobAt), 1.0, 0.25);

    // Bob's copy of Ann arrives there: within the replication's tenth of a metre (and the ground's
    // height under it), more than a metre from where she stood.
    Triple after = before;
    EXPECT_TRUE(desktop.until(
        [&] { return ReportedPlace(*bob, annDoid, &after) && Triple::distance(after, destination) < 0.25; },
        kWaitSeconds))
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
    ASSERT_TRUE(desktop.until([&] { return LastGlow(*bob, annDoid)[0] == '0'; }, kWaitSeconds)) << bob->out();
    const size_t bobOutBefore = bob->out().size();
    annCommand("action=forcefield");
    EXPECT_TRUE(desktop.until([&] { return LastGlow(*bob, annDoid, bobOutBefore) == "1 00ff00"; }, kWaitSeconds))
        << bob->out().substr(bobOutBefore);
    // Bob's own tag still does not glow.
    EXPECT_EQ(LastGlow(*bob, bobDoid, bobOutBefore)[0], '0') << bob->out().substr(bobOutBefore);
}

// Ann signs on alone and switches her forcefield on: her own name tag glows. Bob signs on after:
// his copy of her comes with her forcefield on, and her tag in his client glows from the start.
TEST_F(FullClientTeleport, ANameTagGlowsForAForcefieldSwitchedOnBeforeTheOtherSignedOn)
{
    const std::string annDoid = startAnn();
    ASSERT_FALSE(annDoid.empty()) << annRoot.log();
    ASSERT_TRUE(desktop.until([&] { return LastGlow(*ann, annDoid)[0] == '0'; }, 2 * kWaitSeconds)) << ann->out();
    annCommand("action=forcefield");
    ASSERT_TRUE(desktop.until([&] { return LastGlow(*ann, annDoid) == "1 00ff00"; }, kWaitSeconds)) << ann->out();

    ASSERT_FALSE(startBob().empty()) << bobRoot.log();
    // Her tag, once his client has one, glows, and it never showed without the glow.
    EXPECT_TRUE(desktop.until([&] { return !LastGlow(*bob, annDoid).empty(); }, 2 * kWaitSeconds)) << bob->out();
    desktop.until([] { return false; }, 2.0);
    EXPECT_EQ(LastGlow(*bob, annDoid), "1 00ff00") << bob->out();
    EXPECT_FALSE(Contains(bob->out(), "\nglow " + annDoid + " 0")) << bob->out();
}

}  // namespace
