// In-world chat between two full clients of the local test world: the world relays each chat
// record of a pilot to the other pilots as that pilot's, and records each finished line once; a
// line Ann types in her client window comes into Bob's balloons over Ann's avatar and into Bob's
// chat history.
#include "AccMessage/AccMessage.h"
#include "Fid/Fid.h"
#include "LoopbackWorld/LoopbackAccRelay.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"

#include "FullClientHarness.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace full_client_test;

// --- The world's relay ---------------------------------------------------------------------------

// The chat records a client's channel end receives on control id 2.
struct ClientSide final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        records.emplace_back(NewAccMessageFromTbufChain(chain));
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override { endpoint = nullptr; }
    // "type sender text" of each record received.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        for (auto& r : records)
            out.push_back(r == nullptr ? "undecoded"
                                       : std::to_string(r->type_) + " " + std::to_string(r->senderDoid) +
                                             (r->message != nullptr ? " " + NarrowText(r->message) : ""));
        records.clear();
        return out;
    }
    std::vector<std::unique_ptr<AccMessage>> records;
    PixEtpEndpoint* endpoint = nullptr;
};

// Avatars on the relay, each over a channel joined in memory.
class RelayWorld
{
public:
    struct Pilot
    {
        u64 doid = 0;
        PoxEtpMemoryTransportPair* pair = nullptr;
        PoxEtpConnection1* client = nullptr;
        PoxEtpConnection1* server = nullptr;
        ClientSide side;
    };
    RelayWorld() { FidEnableFidsInThread(); }
    ~RelayWorld()
    {
        // The world's endpoints go before the channels they are on.
        for (auto& p : pilots)
            relay.disconnect(p->doid, p->server->castToPixEtpConnection());
        for (auto& p : pilots)
            ReleaseMemoryChannel(p->side.endpoint, p->client, p->server, p->pair);
    }
    Pilot& join(u64 doid)
    {
        auto p = std::make_unique<Pilot>();
        p->doid = doid;
        p->pair = NewEtpMemoryTransportPair();
        p->client = NewMemoryChannelEnd(local, p->pair->end(0));
        p->server = NewMemoryChannelEnd(local, p->pair->end(1));
        p->side.endpoint = p->client->castToPixEtpConnection()->newEtpEndpoint(EtpControlIdAcc, &p->side);
        relay.connect(doid, p->server->castToPixEtpConnection());
        local.settle();
        pilots.push_back(std::move(p));
        return *pilots.back();
    }
    void say(Pilot& from, AccMessage* m)
    {
        from.side.endpoint->sendTbufChain(MakeTbufChain(MakeTbufForAccMessage(m)));
        delete m;
        local.settle();
    }

    LocalServices local;
    LoopbackAccRelay relay;
    std::vector<std::unique_ptr<Pilot>> pilots;
};

constexpr u64 kAnn = 100001;
constexpr u64 kBob = 100002;
constexpr u64 kCarol = 100003;

// Ann types "hello bob": her words come to Bob and Carol as Ann's texts (a text record carries no
// sender; the world names it), then her newline; she hears nothing back; the world records the
// line once. A record naming another sender is Ann's all the same; recipient records stay in the
// world.
TEST(FullClientChat, TheWorldRelaysAPilotsRecordsToTheOthersAsThePilotsAndRecordsEachLineOnce)
{
    RelayWorld w;
    RelayWorld::Pilot& ann = w.join(kAnn);
    RelayWorld::Pilot& bob = w.join(kBob);
    RelayWorld::Pilot& carol = w.join(kCarol);
    w.say(ann, NewAccMessageTypeMesg(u"hello ", AccMessageTriggerTyped));
    w.say(ann, NewAccMessageTypeMesgFromNewSender(u"bob", kCarol, AccMessageTriggerTyped));
    w.say(ann, NewAccMessageTypeNewline(kBob, 3, true));
    w.say(ann, NewAccMessageTypeAddRecipient(kAnn, kBob));
    const std::vector<std::string> heard = {"6 100001 hello ", "6 100001 bob", "2 100001"};
    EXPECT_EQ(bob.side.take(), heard);
    EXPECT_EQ(carol.side.take(), heard);
    EXPECT_TRUE(ann.side.take().empty());
    ASSERT_EQ(w.relay.lines.size(), 1u);
    EXPECT_EQ(w.relay.lines[0].first, kAnn);
    EXPECT_EQ(NarrowText(w.relay.lines[0].second.c_str()), "hello bob");
    EXPECT_EQ(w.relay.received, 4);
    EXPECT_EQ(w.relay.relayed, 6);

    // A newline without words ends no line; the next line is recorded once more.
    w.say(ann, NewAccMessageTypeNewline(kAnn, 4, true));
    w.say(bob, NewAccMessageTypeMesg(u"hi", AccMessageTriggerTyped));
    w.say(bob, NewAccMessageTypeNewline(kBob, 0, true));
    ASSERT_EQ(w.relay.lines.size(), 2u);
    EXPECT_EQ(w.relay.lines[1].first, kBob);
    EXPECT_EQ(NarrowText(w.relay.lines[1].second.c_str()), "hi");
    EXPECT_EQ(ann.side.take(), (std::vector<std::string>{"6 100002 hi", "2 100002"}));
}

// A pilot whose channel closes hears nothing more; the close of an older channel of a pilot
// leaves the newer one in use.
TEST(FullClientChat, ThePilotsOfClosedChannelsHearNothingMore)
{
    RelayWorld w;
    RelayWorld::Pilot& ann = w.join(kAnn);
    RelayWorld::Pilot& bob = w.join(kBob);
    RelayWorld::Pilot& bobAgain = w.join(kBob);
    w.relay.disconnect(kBob, bob.server->castToPixEtpConnection());
    EXPECT_TRUE(w.relay.online(kBob));
    w.say(ann, NewAccMessageTypeMesg(u"one", AccMessageTriggerTyped));
    EXPECT_TRUE(bob.side.take().empty());
    EXPECT_EQ(bobAgain.side.take(), std::vector<std::string>{"6 100001 one"});
    w.relay.disconnect(kBob, nullptr);
    EXPECT_FALSE(w.relay.online(kBob));
    w.say(ann, NewAccMessageTypeMesg(u"two", AccMessageTriggerTyped));
    EXPECT_TRUE(bobAgain.side.take().empty());
}

// --- Two full clients ----------------------------------------------------------------------------

// The chat's log lines of the chat records and the balloons, and the conversation window's, go to
// the client's log file too, and the loading veil's.
void LogChatDetails(const TempRoot& root)
{
    std::ofstream(root.path() / "logservice.cfg") << "Acc 2 2 2 2 1 1 0 0 0 0 0 0 0\n"
                                                  << "CommClient 2 2 2 2 1 1 0 0 0 0 0 0 0\n"
                                                  << "GuiMan 2 2 2 2 1 1 0 0 0 0 0 0 0\n";
}

// The text of the client's chat logs (its installation root's "ChatLogs").
std::string ChatLogs(const TempRoot& root)
{
    std::string all;
    const fs::path folder = root.path() / "ChatLogs";
    if (!fs::is_directory(folder))
        return all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return all;
}

// The viewport above the GUI's bar at its foot.
constexpr int kViewportWidth = 800;
constexpr int kViewportRows = 560;
// A balloon with its name tag (the balloon is 100 by 60 pixels at its largest, on a screen 800
// wide) and the least of its text: a name and a word.
constexpr int kBalloonWidth = 140;
constexpr int kBalloonHeight = 90;
constexpr int kBalloonTextPixels = 40;

// The near-black pixels of the viewport (text: the sky, the haze and the ground are light).
struct Dark
{
    int count = 0;
    QRect box;
};
Dark DarkPixels(const QImage& image, const QRect& leaveOut = QRect())
{
    Dark d;
    for (int y = 0; y < std::min(image.height(), kViewportRows); ++y)
        for (int x = 0; x < std::min(image.width(), kViewportWidth); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) < 90 && !leaveOut.contains(x, y)) {
                ++d.count;
                d.box |= QRect(x, y, 1, 1);
            }
        }
    return d;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Ann and Bob stand together at the start place, each in the other's chat group; Ann walks off to
// one side. Ann types a line in her client window: Bob's balloons put its words in Ann's balloon,
// shown in Bob's window in her column over her avatar, and close it with her newline; Bob's chat
// history shows the line as Ann's, and the world records the line once.
TEST(FullClientChat, AnnsTypedLineIsInBobsBalloonOverAnnAndInBobsChatHistoryAndTheWorldRecordsItOnce)
{
    ZAMTA_START_XVFB(annDisplay, "1280x1024x24");
    ZAMTA_START_XVFB(bobDisplay, "1280x1024x24");
    TempRoot worldRoot, annRoot, bobRoot;
    FillRoot(annRoot);
    FillRoot(bobRoot);
    LogChatDetails(annRoot);
    LogChatDetails(bobRoot);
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
    std::unique_ptr<Station> ann = StartClient(annRoot, annDisplay.display(), address, ca, "ann");
    std::unique_ptr<Station> bob = StartClient(bobRoot, bobDisplay.display(), address, ca, "bob");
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
    // Ann's window takes the keyboard now: it hands it on to its viewport, which takes what Ann
    // types once the chat is ready.
    Xdotool(annDisplay.display(), {"windowfocus", "--sync", annWindow});

    // Ann's avatar is her chat's source; Bob's chat-mate grouping puts Ann in Bob's chat group.
    EXPECT_TRUE(desktop.until([&] { return Contains(annRoot.log(), "AccManager::setChatSource( "); }, 2 * kWaitSeconds))
        << annRoot.log();
    ASSERT_TRUE(desktop.until(
        [&] { return Contains(bobRoot.log(), "AccManager::notifyChatGroupStatusChange( " + annDoid + ", true, true )"); },
        2 * kWaitSeconds))
        << bobRoot.log();

    // Bob's window before the line, once the sign-on's veil has lifted: the sky and his own
    // avatar in the middle of his view once his camera rests behind him (Ann stands inside him),
    // no text beside it (his avatar's hair and shoes are dark too: the column of his body is left
    // out).
    std::string bobWindow = Xdotool(bobDisplay.display(), {"search", "--onlyvisible", "--name", "Client Title Bar"});
    bobWindow = bobWindow.substr(0, bobWindow.find('\n'));
    // His window is active too, as a window manager makes the window it maps (an inactive
    // program's view is dimmed); Ann's keeps the keyboard of her own display.
    Xdotool(bobDisplay.display(), {"windowfocus", "--sync", bobWindow});
    ASSERT_TRUE(desktop.until([&] { return Contains(bobRoot.log(), "veil request destructor, lifting veil\n"); },
                              2 * kWaitSeconds))
        << bobRoot.log();
    QImage frame;
    // The veil fades out over a few seconds after it lifts: the sky is clear again first.
    ASSERT_TRUE(desktop.until(
        [&] {
            frame = Capture(bobRoot, bobDisplay.display(), bobWindow, "bob-unveiled");
            return !frame.isNull() && qBlue(frame.pixel(10, 10)) > 200 && qBlue(frame.pixel(10, 10)) > qRed(frame.pixel(10, 10)) + 40;
        },
        kWaitSeconds))
        << bobRoot.log();
    ShirtPixels bobs;
    ASSERT_TRUE(UntilABodyRests(desktop, bobRoot, bobDisplay.display(), bobWindow, "bob-together", &frame, &bobs))
        << bobs.count << " shirt pixels in " << bobs.box.width() << " x " << bobs.box.height();
    ASSERT_TRUE(qBlue(frame.pixel(10, 10)) > qRed(frame.pixel(10, 10)));
    const QRect bobsOwn = bobs.box.adjusted(-8, -8, 8, 8);
    const QRect bobsColumn(bobsOwn.left(), 0, bobsOwn.width(), kViewportRows);
    const Dark before = DarkPixels(frame, bobsColumn);
    EXPECT_EQ(before.count, 0) << before.box.x() << "," << before.box.y();
    TurnLeftAndWalk(desktop, annDisplay.display(), annWindow);
    // Where she stands in Bob's view: her shirt outside his, the same in two captures.
    ShirtPixels hers;
    ASSERT_TRUE(desktop.until(
        [&] {
            const ShirtPixels now = Shirt(Capture(bobRoot, bobDisplay.display(), bobWindow, "bob-sees-ann"), bobsOwn);
            const bool rested = now.count >= 100 && std::abs(now.box.center().x() - hers.box.center().x()) <= 3;
            hers = now;
            return rested;
        },
        kWaitSeconds))
        << hers.count << " shirt pixels outside Bob's own box";

    // Ann types the line into her client window. The keyboard goes to it again first (a window the
    // client raised while starting may have taken it) and keys typed just after a focus change are
    // dropped, so the line waits a moment.
    Xdotool(annDisplay.display(), {"windowfocus", "--sync", annWindow});
    Sleep(1.0);
    const std::string line = "hello bob";
    Xdotool(annDisplay.display(), {"type", "--delay", "60", line});
    Xdotool(annDisplay.display(), {"key", "Return"});
    const std::string said = "says " + annDoid + ": " + line + "\n";
    ASSERT_TRUE(desktop.until([&] { return Contains(world.child.out(), said); }, kWaitSeconds))
        << world.child.out() << annRoot.log();

    // Bob's balloons: Ann's words in Ann's open balloon, then her newline (which closes the balloon
    // once its words are drawn; words and newline that come in one burst leave it open).
    EXPECT_TRUE(desktop.until(
        [&] {
            const std::string log = bobRoot.log();
            return Contains(log, "Acc Received message hello , doid: " + annDoid + ",") &&
                   Contains(log, "Acc Received message bob, doid: " + annDoid + ",") &&
                   Contains(log, "ACB: addBeingEditedChatBalloon (" + annDoid + ")") &&
                   Contains(log, "Acc Received newline, doid: " + annDoid + ",");
        },
        kWaitSeconds))
        << bobRoot.log();
    // Bob's window shows the balloon: Ann's name and words, dark text in one balloon-sized box, in
    // Ann's column of the overlay (a chat-group member's balloons stand in a column at her screen
    // place, at a height of their own), over her body and clear of Bob's.
    Dark after;
    EXPECT_TRUE(desktop.until(
        [&] {
            after = DarkPixels(Capture(bobRoot, bobDisplay.display(), bobWindow, "bob-balloon"));
            return after.count >= kBalloonTextPixels && after.box.width() <= kBalloonWidth &&
                   after.box.height() <= kBalloonHeight && hers.box.left() <= after.box.center().x() &&
                   after.box.center().x() <= hers.box.right();
        },
        kWaitSeconds))
        << after.count << " dark pixels in " << after.box.width() << " x " << after.box.height() << " at "
        << after.box.x() << "," << after.box.y() << "; Ann's shirt from x " << hers.box.left() << " to "
        << hers.box.right();
    EXPECT_FALSE(bobsOwn.contains(after.box.center())) << after.box.x() << "," << after.box.y();
    // Ann's own balloon shows her words, the chat's local echo.
    EXPECT_TRUE(Contains(annRoot.log(), "Acc Received message hello , doid: " + annDoid + ",")) << annRoot.log();

    // Bob's chat history shows the line as Ann's, once (its chat log is written out every few
    // seconds).
    const std::string row = "<b>ann</b></td><td><font color=#000000>" + line + "</font>";
    EXPECT_TRUE(desktop.until([&] { return Contains(ChatLogs(bobRoot), row); }, kWaitSeconds))
        << ChatLogs(bobRoot) << bobRoot.log();
    EXPECT_EQ(Count(ChatLogs(bobRoot), row), 1) << ChatLogs(bobRoot);

    for (Station* client : clients) {
        ASSERT_TRUE(OsSendTerminate(client->pid()));
        ASSERT_TRUE(client->waitExit()) << client->err();
        EXPECT_EQ(client->status(), 0) << client->err() << CrashDumps(client == ann.get() ? annRoot : bobRoot);
    }
    clients.clear();
    // The world recorded the line once, and heard nothing from Bob.
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
    EXPECT_EQ(Count(world.child.out(), said), 1) << world.child.out();
    EXPECT_FALSE(Contains(world.child.out(), "says " + bobDoid + ":")) << world.child.out();
}

}  // namespace
