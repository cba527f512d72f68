// Two avatars, A and B, each with its own channel connection, property database, groups,
// customisation stores and presence client, against the loopback property server, a host-mode
// group manager with "PersonalGroups", and the presence hub.
#include "AvCustWholeStack.h"

namespace {

std::string Text(const WChar* s)
{
    return s == nullptr ? "<null>" : NarrowText(s);
}

class AvCustWholeStackTest : public AvCustWholeStackFixture
{
};

TEST_F(AvCustWholeStackTest, BuddiesPresenceAndStoredFolders)
{
    AvatarProgram& a = program(kA);
    connect(a.side);
    ASSERT_TRUE(pollUntil([&] { return a.avCustGroups()->ready(); }));

    // A adds B as a buddy: B appears in A's buddy group through the host's event.
    a.avCustGroups()->addMember(AvCustGroupTypeBuddy, kB);
    ASSERT_TRUE(pollUntil([&] { return a.avCustGroups()->isMember(AvCustGroupTypeBuddy, kB); }));
    a.side.presence->registerForAvailabilityInfo(kB);
    ASSERT_TRUE(pollUntil([&] {
        return std::find(a.presence.heard.begin(), a.presence.heard.end(), "avail 43 4") != a.presence.heard.end();
    }));
    a.presence.take();

    // B connects: A hears the buddy log-in and B's availability.
    AvatarProgram& b = program(kB);
    connect(b.side);
    ASSERT_TRUE(pollUntil([&] { return a.presence.heard.size() >= 3; }));
    EXPECT_EQ(a.presence.take(), (Strings{"buddy in 43 2", "in 43 2", "avail 43 0"}));
    ASSERT_TRUE(pollUntil([&] { return b.avCustGroups()->ready(); }));

    // B sets Away.
    b.side.presence->setPilotAvailability(WhosOnlineAvailabilityAway);
    ASSERT_TRUE(pollUntil([&] { return !a.presence.heard.empty(); }));
    EXPECT_EQ(a.presence.take(), Strings{"avail 43 1"});

    // B's connection drops.
    drop(b.side, 0);
    ASSERT_TRUE(pollUntil([&] { return a.presence.heard.size() >= 3; }));
    EXPECT_EQ(a.presence.take(), (Strings{"buddy out 43", "out 43", "avail 43 4"}));

    // A keeps two folder keys and a second store; a fresh client of A loads both.
    ReadyUser foldersUser, labelsUser;
    PixAvCustResource1* folders = a.store(u"Folders.conf", &foldersUser);
    PixAvCustResource1* labels = a.store(u"Labels", &labelsUser);
    ASSERT_TRUE(pollUntil([&] { return foldersUser.ready == 1 && labelsUser.ready == 1; }));
    folders->avCustResourceValues()->setValue(u"Friends", u"43");
    folders->avCustResourceValues()->setValue(u"Work", u"");
    labels->avCustResourceValues()->setIntValue(u"Size", 12);
    folders->save()->startRequest();
    labels->save()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return foldersUser.saved == 1 && labelsUser.saved == 1; }));

    AvatarProgram& fresh = program(kA);
    connect(fresh.side);
    ReadyUser freshFolders, freshLabels;
    PixAvCustResource1* folders2 = fresh.store(u"Folders.conf", &freshFolders);
    PixAvCustResource1* labels2 = fresh.store(u"Labels", &freshLabels);
    ASSERT_TRUE(pollUntil([&] { return freshFolders.ready == 1 && freshLabels.ready == 1; }));
    EXPECT_EQ(folders2->avCustResourceValues()->numValues(), 2);
    EXPECT_EQ(Text(folders2->avCustResourceValues()->value(u"friends")), "43");
    EXPECT_EQ(Text(folders2->avCustResourceValues()->value(u"work")), "");
    s64 size = 0;
    EXPECT_TRUE(labels2->avCustResourceValues()->intValue(u"size", &size));
    EXPECT_EQ(size, 12);
}

} // namespace
