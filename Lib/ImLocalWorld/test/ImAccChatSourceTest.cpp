/*
 * Checks ImAccChatSource against a fake chat manager, with no real chat system behind it. The
 * source registers a listener with the manager, the test calls that listener as the chat system
 * would, and a recording sink turns what comes out into text lines to compare. A second test
 * covers the key sink and the name lookup, which the source takes from the manager and its
 * tracker. The fakes keep only the state these checks read; their other methods do nothing or
 * return fixed values.
 */
#include "ImLocalWorld/ImAccChatSource.h"

#include "Acc/AccManager.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Ui/UiEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Answers lookups by doid from a map that the test fills; an unknown doid gets the shared record
// none instead of a new entry.
struct Tracker final : PixAccAvatarTracker
{
    void addAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64 doid) override
    {
        auto it = infos.find(doid);
        return it != infos.end() ? it->second : none;
    }
    int numAvatars() override { return static_cast<int>(infos.size()); }
    const AccAvatarInfo& nthAvatarInfo(int) override { return none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    // A null name leaves accName as the record was created, which stands for an avatar whose name
    // has not arrived yet.
    void add(u64 doid, const char16_t* name)
    {
        AccAvatarInfo& info = infos[doid];
        info.doid = doid;
        if (name != nullptr) {
            // The copy includes the terminator, so "Alice" takes 5 + 1 units. The length is not
            // checked here, so a name must fit the buffer.
            std::memcpy(info.accNameOrUnknown, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(WChar));
            // Points into the record itself, which holds because map entries do not move when
            // others are added.
            info.accName = info.accNameOrUnknown;
        }
    }
    std::map<u64, AccAvatarInfo> infos;
    AccAvatarInfo none;
};

// Only its address matters: the test checks that the source returns this very object.
struct KeySink final : PiUiEventSink
{
    void onUiEvent(UiEvent&) override {}
};

// Plays both the manager and its PixAccManager face, so accManager() returns the object itself.
// The tests read listener to see whether the source is registered and set keys to give it a key
// sink.
struct Manager final : PoxAccManager, PixAccManager
{
    void setEnvironment(PixEnvironment*) override {}
    void setFileSystem(void*) override {}
    void setChatSource(PiWobAvatar*) override {}
    void setClientScreen(void*) override {}
    void setMessageTransport(PixAccMessageTransportConfiguration*) override {}
    void setProfanityFilter(PixAccProfanityFilter*) override {}
    void setChatWindowAllowed(bool) override {}
    void setChatGroupListener(PixAccChatGroupListener* l) override { listener = l; }
    void step() override {}
    void* keySink() override { return keys; }
    PixAccManager* accManager() override { return this; }
    PixAccMessageSender* accMessageSender() override { return nullptr; }
    PixAccMessageReceiver* accMessageReceiver() override { return nullptr; }
    PixAccChatMates* chatMates() override { return nullptr; }
    void queueAccMessage(AccMessage*) override {}
    void setChatWindowEnabled(bool, int) override {}
    int chatWindowMinPeople() override { return 0; }
    void setProfanityFilterEnabled(bool) override {}
    bool profanityFilterEnabled() override { return false; }
    void setPilotTextColor(u32) override {}
    u32 pilotTextColor() override { return 0; }
    PixAccAvatarTracker* accAvatarTracker() override { return &tracker; }

    PixAccChatGroupListener* listener = nullptr;
    PiUiEventSink* keys = nullptr;
    Tracker tracker;
};

// Writes each report as one line, so a single vector comparison checks content, order and number
// of reports together.
struct History final : PiChatHistorySink
{
    void participantEntered(u64 doid) override { lines.push_back("in " + std::to_string(doid)); }
    void participantLeft(u64 doid) override { lines.push_back("out " + std::to_string(doid)); }
    void setParticipantColour(u64 doid, u32 colour) override
    {
        lines.push_back("colour " + std::to_string(doid) + " " + std::to_string(colour));
    }
    void messageReceived(u64 doid, const WChar* text) override
    {
        std::string t;
        // Narrows each unit to a char, which keeps the text intact only for ASCII, as used here.
        for (const WChar* p = text; *p; ++p)
            t.push_back(static_cast<char>(*p));
        lines.push_back("line " + std::to_string(doid) + " " + t);
    }
    std::vector<std::string> lines;
};

// Covers the listener's whole life: none after construction, set with a sink, removed with a null
// sink, and removed again by the destructor.
TEST(ImAccChatSource, TheChatGroupsReportsFillTheHistory)
{
    Manager manager;
    History history;
    {
        ImAccChatSource source(&manager);
        EXPECT_EQ(manager.listener, nullptr);
        source.setHistorySink(&history);
        ASSERT_NE(manager.listener, nullptr);
        manager.listener->onAccJoined(7);
        // The sink prints colours in decimal: 0xFF8800 is 255 * 65536 + 136 * 256 = 16746496.
        manager.listener->onAccNameColourChanged(7, 0xFF8800);
        manager.listener->onAccChatLine(7, u"hello");
        // Text that no balloon showed (a speaker without an avatar in the world, such as the
        // conversation's system lines) is a line of its own.
        manager.listener->onAccChatText(1, u"ann is participating in the conversation.");
        // Empty and null text must leave no line, so the seven reports give five entries.
        manager.listener->onAccChatText(1, u"");
        manager.listener->onAccChatText(1, nullptr);
        manager.listener->onAccLeft(7);
        EXPECT_EQ(history.lines, (std::vector<std::string>{"in 7", "colour 7 16746496", "line 7 hello",
                                                           "line 1 ann is participating in the conversation.", "out 7"}));
        source.setHistorySink(nullptr);
        EXPECT_EQ(manager.listener, nullptr);
        // Registered once more, so that the check after the scope tests the destructor and not the
        // null sink above.
        source.setHistorySink(&history);
    }
    // The source leaves the manager when it goes.
    EXPECT_EQ(manager.listener, nullptr);
}

TEST(ImAccChatSource, KeysGoToTheChatSystemsKeySinkAndNamesComeFromItsTracker)
{
    Manager manager;
    ImAccChatSource source(&manager);
    EXPECT_EQ(source.inputEventSink(), nullptr);  // not operating: no sink
    KeySink keys;
    // Set after the source was built, so the source has to ask the manager at each call and cannot
    // keep an earlier answer.
    manager.keys = &keys;
    EXPECT_EQ(source.inputEventSink(), &keys);

    manager.tracker.add(7, u"Alice");
    manager.tracker.add(8, nullptr);
    PiChatNameDirectory* names = source.nameDirectory();
    ChatNameRecord alice = names->lookupChatName(7);
    EXPECT_TRUE(alice.valid);
    EXPECT_EQ(std::u16string(alice.name), u"Alice");
    // An avatar that is known but unnamed is a valid record with a null name, which sets it apart
    // from an unknown doid.
    ChatNameRecord waiting = names->lookupChatName(8);
    EXPECT_TRUE(waiting.valid);
    EXPECT_EQ(waiting.name, nullptr);
    // Neither doid was added to the tracker, and 0 must be refused just like any other unknown
    // one.
    EXPECT_FALSE(names->lookupChatName(9).valid);
    EXPECT_FALSE(names->lookupChatName(0).valid);
}

}  // namespace
