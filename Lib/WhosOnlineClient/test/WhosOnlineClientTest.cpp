// The presence model over real channel connections on 127.0.0.1 against the presence hub, with
// recording doubles of the tracker, the transition services, the avatar directory, the system
// messages and the preferences, and a virtual clock. Without the table of texts, the data-driven
// notices carry the "*NO DATA*: " mark before their default text.
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include "WhosOnlineTestSupport.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "FakeClientPreferences.h"
#include "Os/OsTcpPeer.h"
#include "Gra/Graster.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingAvatarDirectory.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "Ui/UiEvent.h"
#include "VirtualClock.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <filesystem>
#include <set>

namespace {

// Checks the presence model from both ends: the records the hub received, and what the model
// reports to its users. The fixture fills the pilot's environment with the doubles before the
// model gets it; start() then sets the model operating and connects. Messages cross real
// connections, so tests poll until an expected state is reached, and poll briefly before checking
// that nothing happened. Notices take a further step: the directory double holds each name lookup
// until the test answers it, and only then does a text reach the system message double.
std::string Text(const WChar* text)
{
    return text != nullptr ? NarrowText(text) : "(null)";
}

// The tracker as its users see it: the test reports avatars coming and going.
struct TestTracker final : PixAccAvatarTracker
{
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { users.push_back(u); }
    // Removes every entry of this user, so a user added twice is gone after one call.
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { std::erase(users, u); }
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64) override { return none; }
    int numAvatars() override { return 0; }
    const AccAvatarInfo& nthAvatarInfo(int) override { return none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    // Keeps no record of who is near, so a repeated call tells the users again; a test relies on
    // this to show that the model ignores the repeat.
    void comes(u64 doid)
    {
        // Walks the live list, so a user must not add or remove itself from within the callback.
        for (auto* u : users)
            u->onAvatarNewlyAvailable(doid);
    }
    void goes(u64 doid)
    {
        for (auto* u : users)
            u->onAvatarNoLongerAvailable(doid);
    }
    AccAvatarInfo none;
    std::vector<PixAccAvatarTrackerUser*> users;
};

// One object plays both the manager and the notifier; the fixture publishes it under both names.
struct RecordingTransitions final : PixOutZamtaTransitionManager, PixOutZamtaTransitionNotifier
{
    u32 outZamtaClientState() override { return OutZamtaClientStateInZamta; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return false; }
    void addBusyRequest() override { calls.push_back("add busy"); }
    void removeBusyRequest() override { calls.push_back("remove busy"); }
    int addTransitionNotify(PixOutZamtaTransitionNotify* n) override
    {
        notifies.push_back(n);
        // Ids are the slot index plus one, so the first listener gets 1 and an id of 0 is never
        // given out.
        return static_cast<int>(notifies.size());
    }
    // The slot is emptied, not erased, so later ids keep their meaning: removing id 1 clears slot
    // 0 and id 2 still finds slot 1. tell() skips the empty slots.
    void removeTransitionNotify(int id) override { notifies[static_cast<size_t>(id - 1)] = nullptr; }
    int transitionState() override { return 2; }
    void tell(int state)
    {
        for (auto* n : notifies)
            if (n != nullptr)
                n->onOutZamtaTransition(state);
    }
    Strings calls;
    std::vector<PixOutZamtaTransitionNotify*> notifies;
};

struct RecordingSysMesg final : TextSysMesgSender
{
    // Goes through the delayed form, so an immediate message is recorded with the delay "0.0" and
    // can be told from a delayed one.
    void sendSysMesg(u64 target, int type, const WChar* text) override { sendSysMesgWithDelay(target, type, text, 0.0); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double delay) override
    {
        char d[32];
        std::snprintf(d, sizeof d, "%.1f", delay);
        // Each entry reads target, type, delay, text: a notice to target 0 of type 0 after 2.5
        // seconds starts with "0 0 2.5 ".
        sent.push_back(std::to_string(target) + " " + std::to_string(type) + " " + d + " " + Text(text));
    }
    Strings sent;
};

struct RecordingPilotListener final : PixPilotAvailabilityNotify
{
    void onPilotAvailabilityChanged(int a) override { heard.push_back(a); }
    std::vector<int> heard;
};

// The tag goes in front of each entry, so "a in 7" and "b in 7" show which of several users heard
// of the log-in.
struct RecordingBuddyUser final : PixBuddyLoginUser
{
    explicit RecordingBuddyUser(std::string t) : tag(std::move(t)) {}
    void onBuddyLogIn(u64 d) override { heard.push_back(tag + " in " + std::to_string(d)); }
    void onBuddyLogOut(u64 d) override { heard.push_back(tag + " out " + std::to_string(d)); }
    void onBuddyDataOutdated() override { heard.push_back(tag + " outdated"); }
    std::string tag;
    Strings heard;
};

// The two values carry the mouse position for position events and stay 0 for the others.
UiEvent Event(s32 type, int x = 0, int y = 0)
{
    UiEvent e;
    e.type = type;
    e.value0 = x;
    e.value1 = y;
    return e;
}

// A copy of the test's resources below a private root folder, for as long as it lives.
class IconRoot
{
public:
    // Has to be constructed inside a running test, since the folder takes its name from the
    // current test.
    explicit IconRoot(const std::vector<std::string>& missing = {})
    {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        path_ = std::filesystem::temp_directory_path() /
                ("whosonline-" + std::to_string(OsProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name may have left.
        std::filesystem::remove_all(path_);
        // The name of a parameterized test contains a slash, as in "Name/0", so there can be a
        // parent folder to create as well.
        std::filesystem::create_directories(path_);
        std::filesystem::copy(std::string(ZAMTA_TEST_DATA_DIR), path_, std::filesystem::copy_options::recursive);
        // Files are removed from the copy only, after copying, so the shared test data stays
        // complete for other tests.
        for (const auto& m : missing)
            std::filesystem::remove(path_ / "Resources/GuiMan" / m);
        // The old root is read before it is replaced, since the destructor puts it back.
        old_ = ZamtaRootPath();
        const std::string p = path_.string();
        SetZamtaRootPath(std::u16string(p.begin(), p.end()).c_str());
    }
    ~IconRoot()
    {
        SetZamtaRootPath(old_.c_str());
        // With an error code the removal reports a failure instead of throwing, which would end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
    std::u16string old_;
};

class WhosOnlineClientTest : public PresenceFixture
{
protected:
    void SetUp() override
    {
        pilot = &newSide(42, false);
        PixEnvironment* env = pilot->env->environment();
        // The environment hands variables out as untyped pointers, and the two bases of
        // transitions lie at different addresses. Each is therefore cast to the exact interface
        // under whose name it is stored.
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions),
                         true);
        env->setVariable(OutZamtaTransitionNotifierEnvName, static_cast<PixOutZamtaTransitionNotifier*>(&transitions),
                         true);
        env->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker), true);
        SetAvatarDirectory(env, &directory);
        SetSysMesgSender(env, &sysMesg);
        SetClientPreferencesManager(env, &preferences);
        // Log-in notices are shown with "1" and held back with "0"; the tests that expect notices
        // depend on this default.
        preferences.values["ShowBuddiesLogin"] = "1";
        model = NewWhosOnlineClient();
        model->setTimeClock(&clock);
        // Comes after the doubles are stored and the clock is set, so the model finds them all
        // from the start.
        model->setEnvironment(env);
        // Both faces belong to the model and are invalid once TearDown() has deleted it.
        presence = model->whosOnlineClient();
        buddies = model->buddyNotificationManager();
    }
    void TearDown() override
    {
        // The connections close while the model still exists, because closing them calls into it.
        dropAll();
        model->deleteMe();
    }
    // The model operates before the pilot connects, so it is there to hear the connection open. A
    // failed ASSERT in this helper ends only the helper; the test itself goes on.
    void start()
    {
        model->setRunMode(RunModeOperating);
        connect(*pilot);
        ASSERT_TRUE(pollUntil([&] { return hub.online(42); }));
    }
    // Another avatar with a channel client of its own, logged in at the hub.
    PresenceSide& other(u64 doid)
    {
        PresenceSide& s = newSide(doid);
        connect(s);
        // EXPECT, not ASSERT, because a fatal assertion returns without a value and this method
        // has to return the side.
        EXPECT_TRUE(pollUntil([&] { return hub.online(doid); }));
        return s;
    }
    void logOut(PresenceSide& side)
    {
        // Each drop takes the first link out of the list, so index 0 stays right until the list is
        // empty.
        while (!side.links.empty())
            drop(side, 0);
    }
    // The pilot's own entry, known after the tracker reports the pilot.
    void trackPilot()
    {
        tracker.comes(42);
        // The value 0 (Available) can only come back through the hub, so passing this wait means
        // the pilot's entry is in place.
        ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 0; }));
    }
    void key() { event(Event(UiEventTypeKeyDown)); }
    void event(UiEvent e) { model->myUiEventSink()->onUiEvent(e); }
    std::vector<std::string> availabilityRequests()
    {
        Strings out;
        // A record reads type, requester, subject, availability. "5 0 42 1" starts with "5 " and
        // is kept; the registration "1 42 7 4" is not.
        for (const auto& r : hub.received)
            if (r.rfind("5 ", 0) == 0)
                out.push_back(r);
        return out;
    }

    // As a member it is built before SetUp() and destroyed after TearDown(), so the root folder is
    // in place for the model's whole life.
    IconRoot icons;
    // Moves only when a test steps it, so idle times are exact whatever the real polling takes.
    VirtualClock clock;
    TestTracker tracker;
    RecordingTransitions transitions;
    RecordingAvatarDirectory directory;
    RecordingSysMesg sysMesg;
    FakeClientPreferences preferences;
    // Outlive the connections, whose closing tells them.
    RecordingBuddyUser first{"a"}, second{"b"}, third{"c"};
    PresenceSide* pilot = nullptr;
    PoxWhosOnlineClient* model = nullptr;
    PixWhosOnlineClient* presence = nullptr;
    PixBuddyNotificationManager* buddies = nullptr;
};

TEST_F(WhosOnlineClientTest, PublishesBothFacesInTheEnvironment)
{
    PixEnvironment* env = pilot->env->environment();
    // The environment's pointer is untyped, so each face is compared by the address of that very
    // interface.
    EXPECT_EQ(env->variable(StringId(u"whosOnlineClient")), static_cast<void*>(presence));
    EXPECT_EQ(env->variable(StringId(u"buddyNotificationManager")), static_cast<void*>(buddies));
}

TEST_F(WhosOnlineClientTest, AnAvatarComingNearIsRegisteredAndLeavingUnregistered)
{
    // Set before 7 logs in, so the hub already holds 2 for it when the pilot registers.
    hub.availabilityAtLogIn = 2;
    PresenceSide& seven = other(7);
    start();
    tracker.comes(7);
    tracker.comes(7);  // already near: no second registration
    ASSERT_TRUE(pollUntil([&] { return presence->availabilityOf(7) == 2; }));
    // Type 1 from 42 about 7, with 4 (Offline) as the filler availability. That it is the only
    // record shows the second report of 7 sent nothing.
    EXPECT_EQ(hub.received, (Strings{"1 42 7 4"}));
    // A change of the avatar's availability reaches the model.
    seven.presence->setPilotAvailability(3);
    ASSERT_TRUE(pollUntil([&] { return presence->availabilityOf(7) == 3; }));

    tracker.goes(7);
    // The change of availability by 7 was the second record, so the unregistration is the third,
    // at index 2.
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 3; }));
    EXPECT_EQ(hub.received[2], "2 42 7 4");
    // Neither the pilot nor a buddy: forgotten.
    EXPECT_EQ(presence->availabilityOf(7), 4);
    EXPECT_EQ(presence->availabilityOf(0), 4);
    EXPECT_EQ(presence->clientTypeOf(7), 0);
}

TEST_F(WhosOnlineClientTest, BuddyLogInAndOutAreCountedToldAndAnnounced)
{
    // Makes 7 and 8 buddies of the pilot at the hub, so their log-ins arrive as buddy messages
    // without any registration.
    hub.buddies[42] = {7, 8};
    hub.clientType = 2;
    directory.doids = {{u"Alice", 7}, {u"Bob", 8}};
    buddies->addBuddyLoginUser(&first);
    buddies->addBuddyLoginUser(&second);
    buddies->addBuddyLoginUser(&third);  // both slots taken
    start();
    PresenceSide& seven = other(7);
    other(8);
    ASSERT_TRUE(pollUntil([&] { return buddies->numOnlineBuddies() == 2; }));
    // Compared as a set, because the order of the online buddies is not part of what is checked.
    std::set<u64> online{buddies->nthOnlineBuddy(0), buddies->nthOnlineBuddy(1)};
    EXPECT_EQ(online, (std::set<u64>{7, 8}));
    // An index past the last online buddy gives 0.
    EXPECT_EQ(buddies->nthOnlineBuddy(2), 0u);
    EXPECT_TRUE(buddies->isBuddyOnline(8));
    EXPECT_FALSE(buddies->isBuddyOnline(9));
    EXPECT_EQ(presence->clientTypeOf(7), 2);
    EXPECT_EQ(first.heard, (Strings{"a in 7", "a in 8"}));
    EXPECT_EQ(second.heard, (Strings{"b in 7", "b in 8"}));
    EXPECT_TRUE(third.heard.empty());

    // A second log-in of a buddy already online: no notice, no callback.
    WhosOnlineMessage again{};
    again.type = WhosOnlineMessageTypeLogIn;
    again.subjectDoid = 8;
    // Sent by hand, as 8 is already logged in and does not log in a second time by itself.
    hub.sendRecord(42, again);
    // Gives the repeated message time to arrive; without it the checks below could pass before the
    // model had seen it.
    pollBriefly();
    directory.answerAll();
    // Three log-in messages came in, but only two notices result, one for each buddy that was new.
    EXPECT_EQ(sysMesg.sent, (Strings{"0 0 2.5 *NO DATA*: System Message: Your buddy Alice is logged in.",
                                     "0 0 2.5 *NO DATA*: System Message: Your buddy Bob is logged in."}));
    EXPECT_EQ(first.heard.size(), 2u);

    logOut(seven);
    ASSERT_TRUE(pollUntil([&] { return buddies->numOnlineBuddies() == 1; }));
    directory.answerAll();
    EXPECT_EQ(sysMesg.sent.back(), "0 0 2.5 *NO DATA*: System Message: Your buddy Alice is logged out.");
    EXPECT_EQ(first.heard.back(), "a out 7");
    EXPECT_FALSE(buddies->isBuddyOnline(7));
    EXPECT_EQ(presence->availabilityOf(7), 4);
}

TEST_F(WhosOnlineClientTest, AvatarsRegisteredForAreAnnouncedWithoutTheBuddyWording)
{
    directory.doids = {{u"Carol", 9}};
    start();
    // Carol is registered for while still offline and is no buddy of the pilot, so her log-in
    // comes as that of a registered avatar.
    tracker.comes(9);
    // The registration has to be at the hub before 9 logs in, or the log-in could pass
    // unannounced.
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 1; }));
    PresenceSide& nine = other(9);
    ASSERT_TRUE(pollUntil([&] { return directory.lookups.size() == 1; }));
    directory.answerAll();
    logOut(nine);
    // Answered lookups stay in the list, so the log-out brings the count to two, not back to one.
    ASSERT_TRUE(pollUntil([&] { return directory.lookups.size() == 2; }));
    directory.answerAll();
    EXPECT_EQ(sysMesg.sent, (Strings{"0 0 2.5 *NO DATA*: System Message: Carol is logged in.",
                                     "0 0 2.5 *NO DATA*: System Message: Carol is logged out."}));
    // Registered log-ins are not buddies; the avatar is still near and stays known.
    EXPECT_EQ(buddies->numOnlineBuddies(), 0);
    EXPECT_EQ(presence->clientTypeOf(9), 0);
}

TEST_F(WhosOnlineClientTest, NoticesWaitForThePreferencesAndFollowTheSetting)
{
    // Both cases run against the same model and pilot, so each round has to leave the buddy logged
    // out and no lookup open.
    struct Case
    {
        const char* show;
        size_t shown;
    } cases[] = {{"1", 1}, {"0", 0}};
    hub.buddies[42] = {7};
    directory.doids = {{u"Alice", 7}};
    // Cleared before the start, so the model meets preferences that are not yet loaded.
    preferences.loaded = false;
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        sysMesg.sent.clear();
        directory.lookups.clear();
        preferences.loaded = false;
        PresenceSide& seven = other(7);
        // The buddy counts as online at once; only the notice waits for the preferences.
        ASSERT_TRUE(pollUntil([&] { return buddies->isBuddyOnline(7); }));
        model->step();
        EXPECT_TRUE(directory.lookups.empty());  // waiting for the preferences
        preferences.loaded = true;
        preferences.values["ShowBuddiesLogin"] = c.show;
        // The setting is read when the waiting notice is taken up in this step, not when the buddy
        // logged in, so the value set just above decides.
        model->step();
        directory.answerAll();
        EXPECT_EQ(sysMesg.sent.size(), c.shown);
        if (c.shown != 0) {
            EXPECT_EQ(sysMesg.sent[0], "0 0 2.5 *NO DATA*: System Message: Your buddy Alice is logged in.");
        }
        logOut(seven);
        ASSERT_TRUE(pollUntil([&] { return !buddies->isBuddyOnline(7); }));
        // The log-out may raise a notice of its own. It is worked off here, and the clearing at
        // the top of the loop keeps it out of the next case.
        model->step();
        directory.answerAll();
    }
}

TEST_F(WhosOnlineClientTest, AnEmptyNameShowsNoNotice)
{
    TestLogCapture log(u"WhosOnlineClient");
    hub.buddies[42] = {7};
    start();
    other(7);
    // The lookup shows that the notice was under way, so the missing message below is due to the
    // empty name and not to an early check.
    ASSERT_TRUE(pollUntil([&] { return directory.lookups.size() == 1; }));
    directory.answer(u"", 7);
    EXPECT_TRUE(sysMesg.sent.empty());
    EXPECT_TRUE(log.contains(u"nameAndDoidResponse returned NULL or \"\" for 7"));
}

// The idle settings the hub hands out, and whether the pilot is expected to turn Away under them.
struct IdleCase
{
    bool enabled;
    u8 minutes;
    bool away;
};

class WhosOnlineClientIdleTest : public WhosOnlineClientTest, public ::testing::WithParamInterface<IdleCase>
{
};

TEST_P(WhosOnlineClientIdleTest, IdleSettingsDecideWhenThePilotTurnsAway)
{
    const IdleCase c = GetParam();
    hub.idleSettings = std::make_pair(c.enabled, c.minutes);
    start();
    trackPilot();
    // The input marks the moment from which idle time is counted.
    key();
    // Five minutes are 300 seconds. At exactly 300.0 the pilot is still Available, as the idle
    // time has to be exceeded; the further 0.5 below makes it 300.5.
    clock.step(300.0);
    model->step();  // not more than the idle time
    // A wrong request would need time to reach the hub, so the empty list means something only
    // after polling.
    pollBriefly();
    EXPECT_TRUE(availabilityRequests().empty());
    clock.step(0.5);
    model->step();
    if (c.away) {
        ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 1; }));
        EXPECT_EQ(availabilityRequests(), (Strings{"5 0 42 1"}));
    } else {
        // With the setting off, even a wait far beyond the five minutes sends nothing.
        clock.step(100000.0);
        model->step();
        pollBriefly();
        EXPECT_TRUE(availabilityRequests().empty());
        EXPECT_EQ(presence->pilotAvailability(), 0);
    }
}

// Both cases use five minutes, so the enabled flag alone makes the difference.
INSTANTIATE_TEST_SUITE_P(OnAndOff, WhosOnlineClientIdleTest,
                         ::testing::Values(IdleCase{true, 5, true}, IdleCase{false, 5, false}));

TEST_F(WhosOnlineClientTest, AStepRightAfterTheStartDoesNotTurnThePilotAway)
{
    hub.idleSettings = std::make_pair(true, 5);
    start();
    trackPilot();
    // Runs with no input before it and the clock not moved, so it checks that a missing first
    // input is not taken for a long idle time.
    model->step();
    pollBriefly();
    EXPECT_TRUE(availabilityRequests().empty());
    EXPECT_EQ(presence->pilotAvailability(), 0);
}

TEST_F(WhosOnlineClientTest, IdleAwayIsUndoneByTheNextCountedInput)
{
    hub.idleSettings = std::make_pair(true, 5);
    RecordingPilotListener listener;
    presence->addPilotAvailabilityNotify(&listener);
    start();
    trackPilot();
    // Counts as input and also sets the position that later mouse events are compared with.
    event(Event(UiEventTypeMousePositionChange, 10, 20));
    clock.step(301.0);
    model->step();
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 1; }));
    // Turning Away automatically also adds a busy request; it is taken back when the pilot
    // returns, so the two stay paired.
    EXPECT_EQ(transitions.calls, (Strings{"add busy"}));

    // Not activity: the wheel, a repaint, the mouse where it was, events outside the input types.
    for (UiEvent e : {Event(UiEventTypeMouseWheel), Event(UiEventTypeRepaint),
                      Event(UiEventTypeMousePositionChange, 10, 20), Event(UiEventTypeModifierChange)})
        event(e);
    pollBriefly();
    EXPECT_EQ(availabilityRequests(), (Strings{"5 0 42 1"}));

    // A move by one pixel, from 10 to 11, is already activity.
    event(Event(UiEventTypeMousePositionChange, 11, 20));
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 0; }));
    EXPECT_EQ(availabilityRequests(), (Strings{"5 0 42 1", "5 0 42 0"}));
    EXPECT_EQ(transitions.calls, (Strings{"add busy", "remove busy"}));
    // Told of the changes away from the value to restore: Available at first, then Away.
    EXPECT_EQ(listener.heard, (std::vector<int>{0, 1}));

    // Input reset the grace: the next idle Away again comes after the idle time.
    clock.step(300.5);
    model->step();
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 1; }));
}

TEST_F(WhosOnlineClientTest, EachAutomaticAwayWaitsLongerUntilInputResetsTheGrace)
{
    hub.idleSettings = std::make_pair(true, 5);
    start();
    trackPilot();
    key();
    // The first Away needs only the plain idle time: 300.5 is more than 300.
    clock.step(300.5);
    model->step();
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 1; }));
    // Coming back into the world restores the pilot without resetting the grace.
    transitions.tell(static_cast<int>(OutZamtaClientStateInZamta));
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 0; }));
    // After one automatic Away the wait is 30 seconds longer: 330.0 after the return is not yet
    // more than 300 + 30, while the 330.5 reached below is.
    clock.step(330.0);
    model->step();
    pollBriefly();
    EXPECT_EQ(presence->pilotAvailability(), 0);
    clock.step(0.5);
    model->step();
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 1; }));
    EXPECT_EQ(availabilityRequests(), (Strings{"5 0 42 1", "5 0 42 0", "5 0 42 1"}));
}

TEST_F(WhosOnlineClientTest, ThePilotReadsWorkingUntilTheServerConfirms)
{
    start();
    trackPilot();
    presence->setPilotAvailability(2);
    // Read without polling in between, so the hub's answer cannot have arrived; 5 is the value
    // named "Working...".
    EXPECT_EQ(presence->pilotAvailability(), 5);
    ASSERT_TRUE(pollUntil([&] { return presence->pilotAvailability() == 2; }));
    EXPECT_EQ(hub.availability(42), 2);
}

TEST_F(WhosOnlineClientTest, AClosedChannelMakesEveryoneOfflineAndRegistersAgainOnOpening)
{
    hub.buddies[42] = {7};
    // Uses the fixture's member instead of a local, because TearDown() closes connections after
    // the test body has ended and that still calls the user.
    RecordingBuddyUser& user = first;
    buddies->addBuddyLoginUser(&user);
    start();
    other(7);
    tracker.comes(7);
    tracker.comes(9);
    // 7 is both a buddy and near, while 9 is only near and never logs in; both registrations have
    // to be at the hub before the list is cleared.
    ASSERT_TRUE(pollUntil([&] { return presence->availabilityOf(7) == 0 && hub.received.size() == 2; }));
    hub.received.clear();
    logOut(*pilot);
    pollBriefly();
    EXPECT_EQ(presence->availabilityOf(7), 4);
    // The closing is told once as outdated data, not as a log-out of each buddy.
    EXPECT_EQ(user.heard, (Strings{"a in 7", "a outdated"}));
    // The buddy list survives; the user was forgotten.
    EXPECT_TRUE(buddies->isBuddyOnline(7));
    connect(*pilot);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 2 && presence->availabilityOf(7) == 0; }));
    // The registrations are sent again in the order the avatars came near, without new reports
    // from the tracker.
    EXPECT_EQ(hub.received, (Strings{"1 42 7 4", "1 42 9 4"}));
    // Still two entries: 7 was kept as online, so reconnecting is no new log-in for the listener.
    EXPECT_EQ(user.heard.size(), 2u);
}

TEST_F(WhosOnlineClientTest, TextsFileNamesAndTheSixIconsAndMasks)
{
    // The position in both lists is the availability value itself, so 4 is Offline and 5 is
    // Working.
    const char* names[] = {"Available", "Away", "Do Not Disturb", "Buddies Only", "Offline", "Working..."};
    const char* files[] = {"available", "away", "donotdisturb", "buddiesonly", "offline", "working"};
    start();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(presence->availabilityName(i)), names[i]);
        EXPECT_EQ(Text(presence->availabilityIconFileName(i).chars()),
                  std::string("Resources/GuiMan/avail_") + files[i] + ".png");
        EXPECT_EQ(Text(presence->availabilityIconMaskFileName(i).chars()),
                  std::string("Resources/GuiMan/avail_") + files[i] + "_mask.png");
        // The pictures are (2 + i) pixels wide, the icons 3 high, the masks 4.
        ASSERT_NE(presence->availabilityIcon(i), nullptr);
        ASSERT_NE(presence->availabilityIconMask(i), nullptr);
        EXPECT_EQ(presence->availabilityIcon(i)->desc().width, 2 + i);
        EXPECT_EQ(presence->availabilityIcon(i)->desc().height, 3);
        EXPECT_EQ(presence->availabilityIconMask(i)->desc().width, 2 + i);
        EXPECT_EQ(presence->availabilityIconMask(i)->desc().height, 4);
    }
    const WChar* seven = presence->availabilityName(7);
    EXPECT_EQ(Text(seven), "INVALID VALUE (7)");
    const WChar* minus = presence->availabilityName(-1);
    // The second call overwrites the first text: what read 7 now reads -1. A caller that wants to
    // keep such a text has to copy it before the next call.
    EXPECT_EQ(minus, seven);  // one shared buffer
    EXPECT_EQ(Text(seven), "INVALID VALUE (-1)");
    // Outside 0 to 5 the file name is a fixed text and the icon is null.
    EXPECT_EQ(Text(presence->availabilityIconFileName(6).chars()), "INVALID");
    EXPECT_EQ(presence->availabilityIcon(6), nullptr);
}

// Derives from the plain test class, because the usual fixture sets up a root folder with all the
// icons.
class WhosOnlineClientMissingIconTest : public ::testing::Test
{
};

TEST_F(WhosOnlineClientMissingIconTest, AMissingIconIsLoggedAndTheOthersLoad)
{
    TestLogCapture log(u"WhosOnlineClient");
    // Set before the model is made, so the model looks for its icons in the folder that lacks this
    // one.
    IconRoot root({"avail_away.png"});
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxWhosOnlineClient* model = NewWhosOnlineClient();
    model->setEnvironment(env->environment());
    model->setRunMode(RunModeOperating);
    PixWhosOnlineClient* presence = model->whosOnlineClient();
    EXPECT_EQ(presence->availabilityIcon(1), nullptr);
    // The mask of the same availability is still there, so one missing file costs only its own
    // picture.
    EXPECT_NE(presence->availabilityIconMask(1), nullptr);
    EXPECT_NE(presence->availabilityIcon(0), nullptr);
    EXPECT_NE(presence->availabilityIcon(2), nullptr);
    EXPECT_TRUE(log.contains(u"Resources/GuiMan/avail_away.png", 3));
    // The model goes first, as it was given this environment and may use it until it is deleted.
    model->deleteMe();
    env->deleteMe();
}

} // namespace
