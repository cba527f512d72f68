// Two messengers without windows on the loopback world: calling by name, the invitation accepted,
// lines typed and shown once on each side, leaving, and calls that cannot be made.
#include "LoopbackWorld/LoopbackChatWorld.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

class LoopbackChatTest : public ::testing::Test, protected LoopbackChatWorld
{
protected:
    LoopbackChatTest() : LoopbackChatWorld(false) { directory.doids = {{u"Ann", 10}, {u"Bob", 20}, {u"Cy", 30}}; }
    void SetUp() override { ASSERT_TRUE(ok); }
    Strings take(HeadlessChatPeer& peer)
    {
        Strings out;
        out.swap(peer.events);
        return out;
    }
};

TEST_F(LoopbackChatTest, ACallByNameALineEachWayAndLeaving)
{
    const ImCpid a = ann.session().inviteByName("Bob", 0);
    pump();
    EXPECT_EQ(take(ann), (Strings{"created " + std::to_string(a), "result Bob 1 (null)"}));
    ASSERT_EQ(bob.events.size(), 1u);
    const ImCpid b = 1;
    EXPECT_EQ(take(bob), (Strings{"invited 1"}));
    const u64 id = ann.session().conversationIdForCpid(a);
    ASSERT_NE(world.group(id), nullptr);
    EXPECT_EQ(world.group(id)->members(), (std::vector<u64>{10, 20}));
    EXPECT_EQ(bob.session().conversationIdForCpid(b), id);

    ann.type(a, u"hello there\r");
    pump();
    const Strings annSees = ann.chat(a)->history.lines;
    const Strings bobSees = bob.chat(b)->history.lines;
    EXPECT_EQ(std::count(bobSees.begin(), bobSees.end(), "10: hello there"), 1);
    EXPECT_EQ(std::count(annSees.begin(), annSees.end(), "10: hello there"), 1);

    // Characters outside ASCII are typed too: the words carry them to Ann (this peer's history
    // shows each such UTF-16 unit as '?', so the emoji as two).
    bob.type(b, u"hi \u00e9\U0001F600Ann\r");
    pump();
    const Strings annHears = ann.chat(a)->history.lines;
    EXPECT_EQ(std::count(annHears.begin(), annHears.end(), "20: hi ???Ann"), 1);

    bob.session().leaveConversation(b);
    pump();
    EXPECT_EQ(world.group(id)->members(), (std::vector<u64>{10}));
    EXPECT_EQ(ann.chat(a)->history.lines.back(), "1: Bob has left the conversation.");
    ann.session().leaveConversation(a);
    pump();
    EXPECT_EQ(world.conversationCount(), 0);
}

TEST_F(LoopbackChatTest, UnknownAndOfflineNamesCannotBeCalled)
{
    ann.session().inviteByName("Nobody", 0);
    pump();
    EXPECT_EQ(take(ann),
              (Strings{"result (null) 3 The person you are trying to call does not exist.  Please try calling someone else."}));
    const ImCpid c = ann.session().inviteByName("Cy", 0);
    pump();
    EXPECT_EQ(take(ann), (Strings{"created " + std::to_string(c), "result Cy 3 Your chat invitation failed.\nReason: not online"}));
    EXPECT_TRUE(take(bob).empty());
}

} // namespace

namespace {

// The same call with both channels over TCP sockets on 127.0.0.1.
TEST(LoopbackChatTcpTest, ALineCrossesBothChannelsOverLoopbackTcpOnce)
{
    LoopbackChatWorld w(true);
    ASSERT_TRUE(w.ok);
    const ImCpid a = w.ann.session().inviteByName("Bob", 0);
    for (int i = 0; i < 500 && w.bob.chat(1) == nullptr; ++i)
        w.pump();
    ASSERT_NE(w.bob.chat(1), nullptr) << "Bob was not invited";
    ASSERT_NE(w.ann.chat(a), nullptr);

    w.ann.type(a, u"hello there\r");
    const std::vector<std::string>& bobSees = w.bob.chat(1)->history.lines;
    auto lines = [&] { return std::count(bobSees.begin(), bobSees.end(), "10: hello there"); };
    for (int i = 0; i < 500 && lines() == 0; ++i)
        w.pump();
    w.pump();
    EXPECT_EQ(lines(), 1);
    const std::vector<std::string>& annSees = w.ann.chat(a)->history.lines;
    EXPECT_EQ(std::count(annSees.begin(), annSees.end(), "10: hello there"), 1);
}

} // namespace
