// The "Local Avatars" page: its layout (element ids keep 15 units), waiting for the user's avatar, the avatars within 25 units
// (once each, presences without an avatar skipped) refreshed every 2 seconds, the two buttons, and
// closing while its event waits.
#include "AdaPages/AdaPageNearbyAvatarList.h"
#include "DialogScene.h"
#include "Gui/UiEventBuilder.h"
#include "HostApi/PiWobPresence.h"
#include "NarrowText.h"
#include "RecordingAvatarDirectory.h"
#include "World/PixWobPresenceDirectory.h"

#include <gtest/gtest.h>

namespace {

struct Avatar final : PiWobAvatar
{
    explicit Avatar(u64 d) : id(d) {}
    u64 doid() override { return id; }
    u64 id;
};

// A presence that may or may not carry an avatar; a null avatar makes it a plain object the page
// has to skip.
struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return position; }
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // Answers for the PiWobAvatar interface only. The pointer leaves as void*, so the receiver
        // must cast it back to exactly PiWobAvatar*.
        return name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)) ? avatar : nullptr;
    }
    Triple position{0, 0, 0};
    PiWobAvatar* avatar = nullptr;
};

// Answers every sphere query with the presences it holds, recording the queries.
struct Presences final : PixWobPresenceDirectory, PixWobPresenceIterator
{
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    // The directory is its own iterator, so each query rewinds the one shared position and only
    // one walk can run at a time. The radius is recorded, not applied: all of found is returned.
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        queries.push_back({centre.x(), centre.y(), centre.z(), radius});
        next = 0;
        return this;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    PiWobPresence* nextPresence() override { return next < found.size() ? found[next++] : nullptr; }
    PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
    // Counts instead of freeing, because the iterator is this object, a member of the fixture.
    void releaseIterator() override { ++released; }

    std::vector<PiWobPresence*> found;
    size_t next = 0;
    std::vector<std::vector<double>> queries;
    int released = 0;
};

class NearbyAvatars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWobPresenceDirectory(scene.env(), &presences);
        // Three different coordinates, so that a query centred elsewhere or with swapped axes
        // would show.
        me.position = Triple(5, 6, 7);
        a.avatar = &avatarA;
        b.avatar = &avatarB;
        sameAsA.avatar = &avatarA;
        // Four presences but two avatars: thing has none and sameAsA repeats avatarA. A correct
        // pass therefore looks up 21 and 22 only.
        presences.found = {&a, &thing, &b, &sameAsA};
    }
    // Opened as the window manager opens it.
    void open()
    {
        page = NewAdaPageNearbyAvatarList();
        page->setGuiWindowManager(scene.manager());
        page->setAvatarDirectory(&directory);
        page->setEnvironment(scene.env());
        page->setEventQueue(scene.vq.queue());
        PiGuiWindowStandard* standard = scene.manager()->createNewGuiWindowStandard();
        standard->setGuiWindowStandardRunMode(3);
        standard->guiWindowBasicAttributes()->setTitleBar(true);
        standard->guiWindowBasicAttributes()->setTitleBarText(u"Local Avatars");
        standard->guiWindowAdvancedAttributes()->setGuiWindowUser(page->guiWindowUser());
        page->setGuiWindow(standard);
        // Comes after all the setters, since the page starts working here: with a chat source
        // already set, the first query is made and the rows exist before open() returns.
        page->setRunMode(3);
        window = standard->myGuiWindow();
    }
    std::string text(const WChar* id) { return NarrowText(DialogScene::text(window, id)); }
    // The doids in the order they were looked up, over all refreshes so far, so a second pass
    // appears as a repeat.
    std::vector<u64> looked() const
    {
        std::vector<u64> doids;
        for (const auto& l : directory.lookups)
            doids.push_back(l->doid);
        return doids;
    }

    // Declared first and so destroyed last, after the presences and the directory that the page
    // was given.
    DialogScene scene;
    Presences presences;
    RecordingAvatarDirectory directory;
    Presence me, a, b, sameAsA, thing;
    Avatar avatarA{21}, avatarB{22};
    PoAdaPageNearbyAvatarList* page = nullptr;
    PiGuiWindow* window = nullptr;
};

TEST_F(NearbyAvatars, LaysOutTheListAndItsButtons)
{
    scene.setChatSource(&me);
    open();
    EXPECT_EQ((std::vector<int>{59, 3, 200, 28}), DialogScene::rect(window, u"intro"));
    EXPECT_EQ("Local Avatars", text(u"intro"));
    for (const auto& [id, x] : {std::pair<const WChar*, int>{u"avatarinformati", 28}, {u"close", 182}}) {
        const std::vector<int> r = DialogScene::rect(window, id);
        ASSERT_EQ(4u, r.size());
        EXPECT_EQ(x, r[0]);
        EXPECT_EQ(382, r[1]);
        EXPECT_EQ(19, r[3]);
    }
    EXPECT_EQ((std::vector<int>{32, 35, 188, 298}), DialogScene::rect(window, u"listbox"));
    EXPECT_EQ(339, DialogScene::rect(window, u"listboxdesc")[1]);
    EXPECT_EQ(360, DialogScene::rect(window, u"listboxstatus")[1]);
    // Each test closes the page and then runs the clock past the 2-second refresh, so that the
    // waiting event is dealt with before the fixture goes.
    DialogScene::user(window)->onLeftClick(u"close", window);
    scene.vq.advance(3);
}

TEST_F(NearbyAvatars, WaitsForTheUsersAvatarThenListsEachAvatarNearOnce)
{
    // No chat source is set yet, so the page has no centre to search around and must keep waiting.
    open();
    EXPECT_TRUE(presences.queries.empty());
    scene.vq.advance(1);
    scene.vq.advance(1);
    EXPECT_TRUE(presences.queries.empty());
    EXPECT_EQ("Loading...", text(u"listboxdesc"));
    scene.setChatSource(&me);
    // The first query follows within a second of the source appearing, sooner than the 2-second
    // refresh would bring it.
    scene.vq.advance(1);
    ASSERT_EQ(1u, presences.queries.size());
    EXPECT_EQ((std::vector<double>{5, 6, 7, 25}), presences.queries[0]);
    EXPECT_EQ(1, presences.released);
    EXPECT_EQ((std::vector<u64>{21, 22}), looked());
    directory.answerAll();
    EXPECT_EQ("2 items in list.\n", text(u"listboxdesc"));
    // Every 2 seconds again, the count starting from 0.
    scene.vq.advance(1);
    // One second after the first query nothing new has happened; the next second brings the second
    // query.
    EXPECT_EQ(1u, presences.queries.size());
    scene.vq.advance(1);
    EXPECT_EQ(2u, presences.queries.size());
    EXPECT_EQ((std::vector<u64>{21, 22, 21, 22}), looked());
    // Only one lookup of the second pass is answered. A count of 1 rather than 3 shows that the
    // refresh started the count again.
    directory.answer(u"Bo", 22);
    EXPECT_EQ("1 item in list.\n", text(u"listboxdesc"));
    // Deleted directly while the next refresh is still queued; advancing 3 seconds passes the
    // moment it was due.
    page->deleteMe();
    scene.vq.advance(3);
}

TEST_F(NearbyAvatars, AvatarInformationAsksForASelectionFirst)
{
    scene.setChatSource(&me);
    open();
    // The full id of 17 units, with nothing selected: the page answers with a hint in the status
    // line.
    DialogScene::user(window)->onLeftClick(u"avatarinformation", window);
    EXPECT_EQ("Select an avatar in list first.", text(u"listboxstatus"));
    PiWidgit* rows = window->guiElementContainer()->getElement(u"listbox")->myWidgit()->child(0);
    UiEvent press = UiEventBuilder::press(1, 1), release = UiEventBuilder::release(1, 1);
    // The first row can be selected although no name has been answered yet.
    rows->child(0)->uiEventSink()->onUiEvent(press);
    rows->child(0)->uiEventSink()->onUiEvent(release);
    // The button reports the 15 units of its id that elements keep.
    DialogScene::user(window)->onLeftClick(u"avatarinformati", window);
    // The hint is gone, so the click was taken with a selection in place.
    EXPECT_EQ("", text(u"listboxstatus"));
    DialogScene::user(window)->onGuiWindowRequestDestroy(window);
    scene.vq.advance(3);
}

TEST_F(NearbyAvatars, CloseHidesAtOnceAndThePageGoesWithItsEvent)
{
    scene.setChatSource(&me);
    open();
    EXPECT_FALSE(scene.vq.queue()->isEmpty());
    DialogScene::user(window)->onLeftClick(u"close", window);
    // Checked before the clock moves: the window closes at once, while the page still waits for
    // its event.
    EXPECT_FALSE(scene.open(window));
    // Names answered after closing reach a detached list.
    directory.answerAll();
    scene.vq.advance(2);
    // The last event has run without queueing another, and the query count below is still the one
    // from open().
    EXPECT_TRUE(scene.vq.queue()->isEmpty());
    EXPECT_EQ(1u, presences.queries.size());
}

}  // namespace
