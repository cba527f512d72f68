// The program in a loopback world served by this test on 127.0.0.1: ZamtaStation processes on
// their own Xvfb sign on over TLS, their channels are taken over on the dob home, and the world
// talks to them there (system messages, presence).
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpTestSupport.h"
#include "ImGolden.h"
#include "LoopbackWorld/LoopbackWorldServer.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "ZamtaText/Base64.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "StationChild.h"
#include "StationDesktop.h"
#include "StationServerTls.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

namespace {

using namespace station_test;

constexpr u64 kAnn = 4242;
constexpr u64 kBob = 4343;
constexpr u64 kCid = 4444;

// Bob's row in Ann's buddy window, which opens at the screen's top-left corner.
const QRect kBobRow(3, 90, 293, 19);
// The rows of Bob's states differ in the mark's shape and colour, far more pixels than this.
constexpr long long kRowAllowed = 5;
const char* const kRowGoldens[] = {"station_world_row_offline", "station_world_row_active", "station_world_row_away"};

// Two chat lines differ in their text, far more pixels than this.
constexpr long long kLineAllowed = 6;
// The 3-D view of a chat window at the screen's top-left, under the history.
const QRect kChatView(5, 130, 400, 295);

// What an installation carries for the 3-D chat: the chat props and their script, and the body
// the world's avatars wear.
void InstallChatContent(const TempRoot& root)
{
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(TempRoot::SourceResources() / ".." / "Resources", root.path() / "Resources", options);
    fs::copy(fs::path(ZAMTA_GENERATED_RESOURCES_DIR), root.path() / "Resources", options);
}

class ZamtaStationWorld : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(tls.make());
        world = std::make_unique<LoopbackWorldServer>(stack, tls.environment(), vq.queue());
        world->addAvatar(u"ann", u"pw&1", kAnn);
        world->addAvatar(u"bob", u"pw&2", kBob);
        world->addAvatar(u"cid", u"pw&3", kCid);
        world->setBuddies(kAnn, {kBob});
        world->login.answers[u"avatarlogout"] = u"<Answer><success>1</success></Answer>";
        // The chats are the 3-D ones: the world serves the avatars' looks.
        world->serveLooks();
    }
    void TearDown() override
    {
        world.reset();
        pollFor(0.02);
        tls.free();
        HttpStackFixture::TearDown();
    }
    std::vector<std::string> stationArgs() const
    {
        return {"-a", world->loginAddress(), "tlsCaFile=" + tls.certs.path("ca.crt")};
    }
    // The display of a program, polled with the world running.
    Desktop desktop(const std::string& display)
    {
        return Desktop(display, [this](double seconds) { pollFor(seconds); });
    }
    std::string windowId(const std::string& display, const std::string& name) { return desktop(display).windowId(name); }
    bool signOn(const std::string& display, const std::string& name, const std::string& password, std::string* loginId)
    {
        return desktop(display).signOn(name, password, loginId);
    }
    fs::path capture(const std::string& display, const TempRoot& root, const std::string& name)
    {
        return desktop(display).capture(root, name);
    }
    QImage Settled(const std::string& display, const TempRoot& root, const std::string& name,
                   const std::vector<QRect>& masks)
    {
        return desktop(display).settled(root, name, masks);
    }

    // Both sign on; Ann calls Bob: a double click on his row, then on the chat in her current
    // chats. Bob's program takes the call from his buddy; both chat windows come up.
    void AnnCallsBob(const std::string& displayA, const std::string& displayB, const TempRoot& rootA,
                     const TempRoot& rootB, Station& ann, Station& bob)
    {
        std::string loginId;
        ASSERT_TRUE(signOn(displayA, "ann", "pw&1", &loginId)) << ann.err() << rootA.log();
        ASSERT_TRUE(signOn(displayB, "bob", "pw&2", &loginId)) << bob.err() << rootB.log();
        ASSERT_TRUE(pollUntil([&] { return world->online(kAnn) && world->online(kBob); }, kWaitSeconds)) << rootA.log();
        ASSERT_TRUE(pollUntil([&] { return Contains(rootA.log(), "to \"bob\""); }, 10.0)) << rootA.log();
        pollFor(1.0);
        const std::string annWindow = windowId(displayA, "ZamtaIM");
        const std::string bobWindow = windowId(displayB, "ZamtaIM");
        Xdotool(displayA, {"mousemove", "--window", annWindow, "44", "100", "click", "--repeat", "2", "1"});
        ASSERT_TRUE(pollUntil([&] { return Contains(rootB.log(), "accepts invite to conversation"); }, 10.0)) << rootB.log();
        ASSERT_TRUE(pollUntil([&] { return Contains(rootA.log(), "4343 joined conversation"); }, 10.0)) << rootA.log();
        ASSERT_TRUE(desktop(displayA).openChat(rootA, annWindow, 50, 108)) << ann.err();
        ASSERT_TRUE(desktop(displayB).chatReady(rootB, bobWindow)) << bob.err() << rootB.log();
    }

    ServerTls tls;
    std::unique_ptr<LoopbackWorldServer> world;
};

TEST_F(ZamtaStationWorld, TheWorldsQuestionShowsInTheStripAndTheClickedAnswerGoesBackWithItsIdentifier)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    Station station(root, xvfb.display(), stationArgs(), false);
    ASSERT_TRUE(station.started());
    std::string loginId;
    ASSERT_TRUE(signOn(xvfb.display(), "ann", "pw&1", &loginId)) << station.err() << root.log();
    // The program takes its channel on the dob home, signed with the session key of its log-in.
    ASSERT_TRUE(pollUntil([&] { return world->online(kAnn) && world->channels.bytesIn > 0; }, 10.0)) << root.log();
    EXPECT_EQ(world->channels.refused, 0);
    // The buddy list is in (Bob, offline) before the world asks.
    ASSERT_TRUE(pollUntil([&] { return Contains(root.log(), "to \"bob\""); }, 10.0)) << root.log();

    // The world asks a question with two answers; the strip at the top of the buddy window shows
    // it, its text literally, with the two answers as buttons.
    ASSERT_TRUE(world->sysMesg.push(
        kAnn, *LoopbackSysMesgServer::Question(u"q-17", u"Join the <b>party</b>?", {u"Yes", u"Not now"})));
    // The window grows to hold the strip: the screen is compared once it has settled.
    const QImage question = Settled(xvfb.display(), root, "world-question", {QRect(4, 28, 40, 18)});
    const std::string difference = CompareWithGolden(question, "station_world_question");
    EXPECT_EQ(difference, "");

    // A click on the second answer: the world receives it with the message's own identifier.
    const std::string buddyId = windowId(xvfb.display(), "ZamtaIM");
    ASSERT_FALSE(buddyId.empty());
    Xdotool(xvfb.display(), {"mousemove", "--window", buddyId, "170", "73", "click", "1"});
    ASSERT_TRUE(pollUntil([&] { return !world->sysMesg.answers.empty(); }, 5.0)) << root.log();
    ASSERT_EQ(world->sysMesg.answers.size(), 1u);
    EXPECT_EQ(world->sysMesg.answers[0].doid, kAnn);
    EXPECT_EQ(world->sysMesg.answers[0].record->type_, SysMesgMessageTypeAnswerFromUser);
    EXPECT_EQ(std::u16string(world->sysMesg.answers[0].record->identifier), u"q-17");
    EXPECT_EQ(world->sysMesg.answers[0].record->chosenAnswer, 1u);
    capture(xvfb.display(), root, "world-answered");

    // The world drops the channel: the program hears its connection go.
    world->channels.drop(kAnn);
    EXPECT_FALSE(world->online(kAnn));
    EXPECT_TRUE(pollUntil([&] { return Contains(root.log(), "Connection was previously open"); }, 5.0)) << root.log();

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(pollUntil([&] { return station.ended(); }, 10.0)) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    EXPECT_TRUE(Contains(root.startupLog(), "QUIT=normal\n")) << root.startupLog();
    // The settings keep the buddy window's size and the name, never the password.
    const std::string settings = ReadFile(root.path() / "config" / "Ostrel" / "ZamtaIM.conf");
    EXPECT_TRUE(Contains(settings, "buddyWindowSize=@Size(")) << settings;
    EXPECT_TRUE(Contains(settings, "previousLogin=ann")) << settings;
    for (const char* secret : {"pw&1", "pw%261", "pw"})
        EXPECT_FALSE(Contains(settings, secret)) << secret;
    // Nor did the log get the password or the session key.
    const LoopbackWorldServer::Avatar* annAvatar = world->avatar(u"ann");
    char key[32];
    const std::string keyText(key, Base64Encode(annAvatar->key, annAvatar->key + 16, key, key + sizeof(key)));
    for (const std::string& secret : {std::string("pw&1"), std::string("pw%261"), keyText})
        EXPECT_FALSE(Contains(root.log(), secret)) << secret;
}

// "Sign Out" from the buddy window's own menu strip signs off and brings the login window back;
// the program then ends normally.
TEST_F(ZamtaStationWorld, SigningOutFromTheMenuBringsTheLoginBackAndTheProgramEndsNormally)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    Station station(root, xvfb.display(), stationArgs(), false);
    ASSERT_TRUE(station.started());
    std::string loginId;
    ASSERT_TRUE(signOn(xvfb.display(), "ann", "pw&1", &loginId)) << station.err() << root.log();
    ASSERT_TRUE(pollUntil([&] { return Contains(root.log(), "to \"bob\""); }, 10.0)) << root.log();
    Settled(xvfb.display(), root, "quit-buddies", {});
    const std::string buddyId = windowId(xvfb.display(), "ZamtaIM");
    ASSERT_FALSE(buddyId.empty());

    // "ZamtaIM" in the strip at the window's foot opens the main menu; its last entry signs out.
    Xdotool(xvfb.display(), {"mousemove", "--window", buddyId, "40", "187", "click", "1"});
    pollFor(0.3);
    capture(xvfb.display(), root, "quit-menu");
    Xdotool(xvfb.display(), {"key", "Up", "Return"});
    ASSERT_TRUE(pollUntil([&] { return !world->online(kAnn); }, 10.0)) << root.log();
    std::string login;
    ASSERT_TRUE(pollUntil([&] { return !(login = windowId(xvfb.display(), "ZamtaIM")).empty(); }, 10.0));
    Settled(xvfb.display(), root, "quit-login", {});
    EXPECT_FALSE(station.ended());

    // The windows offer no exit without a tray: the program is ended from outside.
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(pollUntil([&] { return station.ended(); }, 10.0)) << station.err() << root.log();
    EXPECT_EQ(station.status(), 0) << station.err();
    EXPECT_TRUE(Contains(root.startupLog(), "QUIT=normal\n")) << root.startupLog();
    const std::string settings = ReadFile(root.path() / "config" / "Ostrel" / "ZamtaIM.conf");
    // The size is the one the shown window had, not the toolkit's 640 x 480 of the never-shown
    // window of the next sign-on.
    EXPECT_TRUE(Contains(settings, "buddyWindowSize=@Size(")) << settings;
    EXPECT_FALSE(Contains(settings, "buddyWindowSize=@Size(640 480)")) << settings;
    for (const char* secret : {"pw&1", "pw%261"})
        EXPECT_FALSE(Contains(settings, secret)) << secret;
}

TEST_F(ZamtaStationWorld, AForcedLoginFailureKeepsTheLoginWindowAndOpensNoChannel)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    world->loginFailure = u"The world is closed for repairs.";
    Station station(root, xvfb.display(), stationArgs(), false);
    ASSERT_TRUE(station.started());
    std::string loginId;
    ASSERT_TRUE(signOn(xvfb.display(), "ann", "pw&1", &loginId)) << station.err() << root.log();
    ASSERT_TRUE(pollUntil([&] { return !world->login.calls.empty(); }, 10.0)) << root.log();
    EXPECT_EQ(world->login.calls[0].command, u"avatarlogin");
    // The world's text reaches the login (the window's details); the login window stays, and no
    // channel opens.
    ASSERT_TRUE(pollUntil([&] { return Contains(root.log(), "The world is closed for repairs."); }, 10.0)) << root.log();
    pollFor(0.5);
    Settled(xvfb.display(), root, "world-login-failed", {});
    EXPECT_EQ(windowId(xvfb.display(), "ZamtaIM"), loginId);
    EXPECT_FALSE(world->online(kAnn));
    EXPECT_FALSE(Contains(root.log(), "signed on")) << root.log();
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(pollUntil([&] { return station.ended(); }, 10.0)) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
}

TEST_F(ZamtaStationWorld, ABuddysPresenceFollowsTheSecondProgram)
{
    // Each program on its own display, with its own settings and runtime folders.
    ZAMTA_START_XVFB(xvfbA, "1024x768x24");
    ZAMTA_START_XVFB(xvfbB, "1024x768x24");
    TempRoot rootA, rootB;
    Station ann(rootA, xvfbA.display(), stationArgs(), false);
    ASSERT_TRUE(ann.started());
    std::string loginId;
    ASSERT_TRUE(signOn(xvfbA.display(), "ann", "pw&1", &loginId)) << ann.err() << rootA.log();
    ASSERT_TRUE(pollUntil([&] { return world->online(kAnn) && world->channels.bytesIn > 0; }, 10.0)) << rootA.log();
    // Ann's buddy window: Bob from her buddy group (by the name the world gives), offline. His
    // row is compared as a crop; the rows of the other two states fail against it.
    ASSERT_TRUE(pollUntil([&] { return Contains(rootA.log(), "to \"bob\""); }, 10.0)) << rootA.log();
    const auto rowIs = [&](const char* shot, const char* golden) {
        std::string difference;
        QImage row;
        pollUntil(
            [&] {
                row = Settled(xvfbA.display(), rootA, shot, {}).copy(kBobRow);
                return (difference = CompareWithGolden(row, golden, kRowAllowed)).empty();
            },
            8.0);
        EXPECT_EQ(difference, "") << golden;
        if (UpdatingGoldens())
            return;
        for (const char* other : kRowGoldens) {
            if (std::string(other) != golden) {
                EXPECT_GT(GoldenDifference(row, other), kRowAllowed) << shot << " against " << other;
            }
        }
    };
    rowIs("world-buddy-offline", "station_world_row_offline");

    // Bob signs on in the second program: his row in Ann's window turns Active.
    Station bob(rootB, xvfbB.display(), stationArgs(), false);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(signOn(xvfbB.display(), "bob", "pw&2", &loginId)) << bob.err() << rootB.log();
    ASSERT_TRUE(pollUntil([&] { return world->online(kBob); }, 10.0)) << rootB.log();
    rowIs("world-buddy-active", "station_world_row_active");
    // Bob chooses Away in his window's status box: his row in Ann's window follows.
    const std::string bobWindow = windowId(xvfbB.display(), "ZamtaIM");
    Xdotool(xvfbB.display(), {"mousemove", "--window", bobWindow, "100", "56", "click", "1"});
    pollFor(0.3);
    Xdotool(xvfbB.display(), {"mousemove", "58", "78", "click", "1"});
    ASSERT_TRUE(pollUntil([&] { return world->presence.availability(kBob) == WhosOnlineAvailabilityAway; }, 5.0));
    rowIs("world-buddy-away", "station_world_row_away");

    // Bob quits: his channel goes and his row in Ann's window is offline again.
    ASSERT_TRUE(OsSendTerminate(bob.pid()));
    ASSERT_TRUE(pollUntil([&] { return bob.ended(); }, 10.0)) << bob.err();
    EXPECT_EQ(bob.status(), 0) << bob.err();
    ASSERT_TRUE(pollUntil([&] { return !world->online(kBob); }, 5.0));
    rowIs("world-buddy-gone", "station_world_row_offline");

    ASSERT_TRUE(OsSendTerminate(ann.pid()));
    ASSERT_TRUE(pollUntil([&] { return ann.ended(); }, 10.0)) << ann.err();
    EXPECT_EQ(ann.status(), 0) << ann.err();
}

TEST_F(ZamtaStationWorld, AChatLineGoesFromOneProgramToTheOther)
{
    ZAMTA_START_XVFB(xvfbA, "1024x768x24");
    ZAMTA_START_XVFB(xvfbB, "1024x768x24");
    TempRoot rootA, rootB;
    InstallChatContent(rootA);
    InstallChatContent(rootB);
    Station ann(rootA, xvfbA.display(), stationArgs(), false);
    Station bob(rootB, xvfbB.display(), stationArgs(), false);
    ASSERT_TRUE(ann.started() && bob.started());
    AnnCallsBob(xvfbA.display(), xvfbB.display(), rootA, rootB, ann, bob);
    if (HasFatalFailure())
        return;
    // Bob's window once both users' avatars are seated: the history, the hint and the scene
    // behind it.
    ASSERT_TRUE(pollUntil([&] { return Contains(rootA.log(), "Pilot Avatar 4242 joined slot"); }, 30.0)) << rootA.log();
    ASSERT_TRUE(pollUntil([&] { return Contains(rootB.log(), "Pilot Avatar 4343 joined slot"); }, 30.0)) << rootB.log();
    std::string difference;
    pollUntil([&] { return (difference = CompareWithGolden(Settled(xvfbB.display(), rootB, "chat-b-open", {}), "station_world_chat_open")).empty(); }, 8.0);
    EXPECT_EQ(difference, "");

    // Ann types a line and Enter: Bob's history shows it once. His view is painted over: the
    // balloon with Ann's line rises as it ages.
    Xdotool(xvfbA.display(), {"mousemove", "200", "250", "click", "1"});
    Xdotool(xvfbA.display(), {"type", "--delay", "1", "hello there"});
    Xdotool(xvfbA.display(), {"key", "Return"});
    pollUntil([&] { return (difference = CompareWithGolden(Settled(xvfbB.display(), rootB, "chat-b-line", {kChatView}), "station_world_chat_line")).empty(); }, 8.0);
    EXPECT_EQ(difference, "");
    // Bob answers; the world carries it to Ann. Her history's last line is compared as a crop
    // (the system lines above it depend on when her window opened against Bob's accept); her
    // own line above it fails against the answer.
    const auto toAnn = [&] { return std::count(world->calls.relayed.begin(), world->calls.relayed.end(), std::pair<u64, u64>{kBob, kAnn}); };
    const auto before = toAnn();
    Xdotool(xvfbB.display(), {"mousemove", "200", "250", "click", "1"});
    Xdotool(xvfbB.display(), {"type", "--delay", "1", "hi ann"});
    Xdotool(xvfbB.display(), {"key", "Return"});
    ASSERT_TRUE(pollUntil([&] { return toAnn() > before; }, 5.0));
    QImage annScreen;
    pollUntil(
        [&] {
            annScreen = Settled(xvfbA.display(), rootA, "chat-a-answer", {});
            return (difference = CompareWithGolden(HistoryLine(annScreen), "station_world_chat_answer", kLineAllowed))
                .empty();
        },
        8.0);
    EXPECT_EQ(difference, "");
    if (!UpdatingGoldens()) {
        EXPECT_GT(GoldenDifference(HistoryLine(annScreen, 1), "station_world_chat_answer"), kLineAllowed);
    }

    for (Station* s : {&bob, &ann})
        ASSERT_TRUE(OsSendTerminate(s->pid()));
    ASSERT_TRUE(pollUntil([&] { return ann.ended() && bob.ended(); }, 10.0)) << ann.err() << bob.err();
    EXPECT_EQ(ann.status(), 0) << ann.err();
    EXPECT_EQ(bob.status(), 0) << bob.err();
}

// Each program's chat world holds both participants' avatars, made from the looks the world keeps
// (Ann's saved one, Bob's the body's own), and its user's avatar takes a seat at the chat prop.
TEST_F(ZamtaStationWorld, TheChatWorldsHoldBothAvatarsInTheLooksTheWorldServesAndSeatTheirUsers)
{
    world->looks[kAnn] = LoopbackWorldServer::BodyLook(0xdc28dc);
    ZAMTA_START_XVFB(xvfbA, "1024x768x24");
    ZAMTA_START_XVFB(xvfbB, "1024x768x24");
    TempRoot rootA, rootB;
    InstallChatContent(rootA);
    InstallChatContent(rootB);
    Station ann(rootA, xvfbA.display(), stationArgs(), false);
    Station bob(rootB, xvfbB.display(), stationArgs(), false);
    ASSERT_TRUE(ann.started() && bob.started());
    AnnCallsBob(xvfbA.display(), xvfbB.display(), rootA, rootB, ann, bob);
    if (HasFatalFailure())
        return;

    // Each program asked the world for its user's look and the partner's, as its user.
    const auto asked = [&](u64 by, const std::string& partner) {
        return std::any_of(world->login.calls.begin(), world->login.calls.end(), [&](const LoopbackLoginServer::Call& c) {
            return c.command == u"GetChatPartnerEdprops" && c.authDoid == by &&
                   Contains(std::string(c.query.begin(), c.query.end()), "partnerdoid=" + partner + "&");
        });
    };
    EXPECT_TRUE(pollUntil([&] { return asked(kBob, "4242") && asked(kBob, "4343") && asked(kAnn, "4242") && asked(kAnn, "4343"); }, 10.0));
    // Both avatars are made in each chat world, and each user's avatar is seated at the prop.
    for (const TempRoot* root : {&rootA, &rootB}) {
        EXPECT_TRUE(pollUntil([&] { return Contains(root->log(), "sobAdd( 4242, \"Avatar3\"") && Contains(root->log(), "sobAdd( 4343, \"Avatar3\""); }, 20.0));
        EXPECT_FALSE(Contains(root->log(), "There was an error loading an avatar"));
    }
    EXPECT_TRUE(pollUntil([&] { return Contains(rootB.log(), "Pilot Avatar 4343 joined slot"); }, 30.0));
    EXPECT_TRUE(pollUntil([&] { return Contains(rootA.log(), "Pilot Avatar 4242 joined slot"); }, 30.0));
    // The camera follows Bob's avatar: his view, compared as a crop, shows the seated scene (his
    // avatar from behind) over the sky. The view as it was when the camera stayed where the viewer
    // made it, the sky alone under the hint, fails against it.
    QImage view;
    std::string difference;
    pollUntil(
        [&] {
            view = Settled(xvfbB.display(), rootB, "chat-b-avatars", {}).copy(kChatView);
            return (difference = CompareWithGolden(view, "station_world_chat_seated")).empty();
        },
        10.0);
    EXPECT_EQ(difference, "");
    const QImage skyOnly(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/station_world_chat_sky_view.png"));
    ASSERT_EQ(skyOnly.size(), kChatView.size());
    if (!UpdatingGoldens()) {
        EXPECT_GT(GoldenDifference(skyOnly, "station_world_chat_seated"), kChatView.width() * kChatView.height() / 1000);
    }

    for (Station* s : {&bob, &ann})
        ASSERT_TRUE(OsSendTerminate(s->pid()));
    ASSERT_TRUE(pollUntil([&] { return ann.ended() && bob.ended(); }, 10.0)) << ann.err() << bob.err();
    EXPECT_EQ(ann.status(), 0) << ann.err();
    EXPECT_EQ(bob.status(), 0) << bob.err();
}

// Once both avatars are seated in each chat world, a line typed on either side still reaches the
// other's history, and both programs end normally.
TEST_F(ZamtaStationWorld, ChatLinesCrossWhileTheChatWorldsHoldBothAvatars)
{
    ZAMTA_START_XVFB(xvfbA, "1024x768x24");
    ZAMTA_START_XVFB(xvfbB, "1024x768x24");
    TempRoot rootA, rootB;
    InstallChatContent(rootA);
    InstallChatContent(rootB);
    Station ann(rootA, xvfbA.display(), stationArgs(), false);
    Station bob(rootB, xvfbB.display(), stationArgs(), false);
    ASSERT_TRUE(ann.started() && bob.started());
    AnnCallsBob(xvfbA.display(), xvfbB.display(), rootA, rootB, ann, bob);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pollUntil([&] { return Contains(rootA.log(), "Pilot Avatar 4242 joined slot"); }, 30.0)) << rootA.log();
    ASSERT_TRUE(pollUntil([&] { return Contains(rootB.log(), "Pilot Avatar 4343 joined slot"); }, 30.0)) << rootB.log();

    const auto relayed = [&](u64 from, u64 to) {
        return std::count(world->calls.relayed.begin(), world->calls.relayed.end(), std::pair<u64, u64>{from, to});
    };
    std::string difference;
    // Ann's line goes through the world and shows last in Bob's history; the line above it (the
    // participants' lines) fails against it. The top rows of the crop, the foot of the line
    // above, are left out: the participants' lines come in either order.
    const auto below = [](const QImage& line) { return line.copy(0, 4, line.width(), line.height() - 4); };
    const auto toBob = relayed(kAnn, kBob);
    Xdotool(xvfbA.display(), {"mousemove", "200", "250", "click", "1"});
    Xdotool(xvfbA.display(), {"type", "--delay", "1", "hello there"});
    Xdotool(xvfbA.display(), {"key", "Return"});
    EXPECT_TRUE(pollUntil([&] { return relayed(kAnn, kBob) > toBob; }, 5.0)) << rootA.log();
    QImage bobScreen;
    pollUntil(
        [&] {
            bobScreen = Settled(xvfbB.display(), rootB, "chat-b-hello", {});
            return (difference = CompareWithGolden(below(HistoryLine(bobScreen)), "station_world_chat_hello", kLineAllowed)).empty();
        },
        8.0);
    EXPECT_EQ(difference, "");
    if (!UpdatingGoldens()) {
        EXPECT_GT(GoldenDifference(below(HistoryLine(bobScreen, 1)), "station_world_chat_hello"), kLineAllowed);
    }
    // Bob's answer goes back the same way.
    const auto toAnn = relayed(kBob, kAnn);
    Xdotool(xvfbB.display(), {"mousemove", "200", "250", "click", "1"});
    Xdotool(xvfbB.display(), {"type", "--delay", "1", "hi ann"});
    Xdotool(xvfbB.display(), {"key", "Return"});
    EXPECT_TRUE(pollUntil([&] { return relayed(kBob, kAnn) > toAnn; }, 5.0)) << rootB.log();
    pollUntil(
        [&] {
            const QImage annScreen = Settled(xvfbA.display(), rootA, "chat-a-answer", {});
            return (difference = CompareWithGolden(HistoryLine(annScreen), "station_world_chat_answer", kLineAllowed)).empty();
        },
        8.0);
    EXPECT_EQ(difference, "");

    for (Station* s : {&bob, &ann})
        ASSERT_TRUE(OsSendTerminate(s->pid()));
    ASSERT_TRUE(pollUntil([&] { return ann.ended() && bob.ended(); }, 10.0)) << ann.err() << bob.err();
    EXPECT_EQ(ann.status(), 0) << ann.err();
    EXPECT_EQ(bob.status(), 0) << bob.err();
}

}  // namespace
