// Preferences and settings over in-memory property subtrees whose loads wait for the test.
#include "Settings/ClientPreferencesManager.h"
#include "Settings/SettingsManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "FakeOidpropNode.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

StringId S(const WChar* text)
{
    return GetStringId(text);
}

// A subtree that keeps every update record it is sent.
struct RecordingSubtree final : FakeOidpropSubtree
{
    using FakeOidpropSubtree::FakeOidpropSubtree;
    PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) override
    {
        // Recorded before the refusal check, so refused updates show up in sent as well.
        sent.insert(sent.end(), updates, updates + count);
        if (refuseUpdates)
            return new Refused;
        return FakeOidpropSubtree::newUpdateRequest(updates, count);
    }
    // An update the server refuses.
    struct Refused final : PixTaskRequest
    {
        // Fails inside startRequest, which makes the updating object get destroyed during its own
        // start call. The requester is copied first because the request deletes itself before it
        // reports.
        void startRequest() override
        {
            PixRequester* r = requester;
            delete this;
            r->onRequestError(5, u"update refused");
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", u"RefusedUpdate");
            return buffer.text();
        }
        PixRequester* requester = nullptr;
    };
    std::vector<OidpropUpdate> sent;
    bool refuseUpdates = false;
};

// Subtree requests wait for FinishLoad.
struct Oidprops : FakeOidpropManagerOf<RecordingSubtree>
{
    // Manual mode keeps a load pending until the test ends it, so the state between start and
    // completion can be checked.
    Oidprops() { manual = true; }
};

// Ends the waiting subtree request: with the subtree it asked for, or failed.
void FinishLoad(Oidprops& oidprops, bool fail = false)
{
    // Without a waiting request this does nothing. Otherwise it completes with the subtree of the
    // latest opened pair of doid and name.
    Oidprops::Request* request = oidprops.current;
    if (request == nullptr)
        return;
    if (fail)
        request->fail(7, u"no such subtree");
    else
        request->complete(&oidprops.subtree(oidprops.opened.back().first, oidprops.opened.back().second));
}

void Put(RecordingSubtree& tree, const std::u16string& path, const WChar* value)
{
    // Sets the value directly, without the change report that tree.change gives, so it suits
    // filling a tree before it is loaded.
    tree.root.make(path)->value_ = GetStringId(value);
}

struct RecordingPreferences final : PixClientPreferencesNotify
{
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override
    {
        // One string for each call, as name=value/reason: "volume=3/1" is the value 3 with reason
        // 1. The reason is a single character, so it has to stay below 10.
        calls.push_back(std::u16string(name.chars()) + u"=" + (value.isNull() ? u"" : value.chars()) + u"/" +
                        static_cast<WChar>(u'0' + reason));
    }
    void onPreferencesReady(bool ready) override { calls.push_back(ready ? u"ready" : u"unready"); }
    std::vector<std::u16string> calls;
};

// Kept outside the listeners so that the count can still be read after their domain has ended.
// Both domain tests share it and set it to 0 first.
int sDomainListenerCalls = 0;

// A listener allocated inside a domain of its own. Nothing here deletes it; the test ends it by
// terminating the domain.
struct DomainListener
{
    struct Listener final : PixClientPreferencesNotify
    {
        void onPreferenceChanged(const StringId&, const StringId&, int) override { ++sDomainListenerCalls; }
        void onPreferencesReady(bool) override { ++sDomainListenerCalls; }
    };
    DomainListener()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        listener = new (m->allocateIn(id, sizeof(Listener))) Listener();
    }
    unsigned id = 0;
    Listener* listener = nullptr;
};

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = NewClientPreferencesManager();
        // Set before the run mode changes, so startOperating finds a manager and does not need an
        // environment. Without an environment the requests are not adapted either.
        manager->setOidpropManager(&oidprops);
        manager->setRunMode(RunModeOperating);
        prefs = manager->clientPreferencesManager();
        RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
        Put(tree, u"voice", u"12abc");
        Put(tree, u"volume", u"7");
    }
    // Runs before the fixture's members are destroyed, so the manager can still let go of the fake
    // tree.
    void TearDown() override { manager->deleteMe(); }

    Oidprops oidprops;
    PoxClientPreferencesManager* manager = nullptr;
    PixClientPreferencesManager* prefs = nullptr;
};

// Follows a listener from the defaults through the load to later changes, checking the order and
// the reason of each call.
TEST_F(PreferencesTest, ListenerHearsDefaultsThenReadyAndTreeValues)
{
    prefs->setPreferenceDefault(S(u"volume"), S(u"3"));
    prefs->setPreferenceDefault(S(u"theme"), S(u"dark"));
    RecordingPreferences listener;
    prefs->addClientPreferencesNotify(&listener);
    // No tree is loaded yet, so the default 3 is reported although the stored tree holds volume=7.
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=3/1", u"theme=dark/1"}));
    manager->setPilotDoid(42);
    // The repeated doid returns early, which is why a single start is counted.
    manager->setPilotDoid(42);
    EXPECT_EQ(oidprops.starts, 1);
    EXPECT_FALSE(prefs->preferencesLoaded());
    FinishLoad(oidprops);
    EXPECT_TRUE(prefs->preferencesLoaded());
    // "unready" comes from setPilotDoid, although nothing had been loaded. The default theme=dark
    // is not repeated after the load.
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=3/1", u"theme=dark/1", u"unready", u"ready",
                                                           u"voice=12abc/0", u"volume=7/0"}));
    // A default for a name the tree holds is not reported; one for a free name is.
    listener.calls.clear();
    prefs->setPreferenceDefault(S(u"voice"), S(u"1"));
    prefs->setPreferenceDefault(S(u"speed"), S(u"2"));
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"speed=2/2"}));
    // A late listener hears the tree's values and the free defaults with reason 1.
    RecordingPreferences late;
    prefs->addClientPreferencesNotify(&late);
    // The second add is ignored; otherwise each line below would appear twice.
    prefs->addClientPreferencesNotify(&late);
    EXPECT_EQ(late.calls, (std::vector<std::u16string>{u"voice=12abc/1", u"volume=7/1", u"theme=dark/1", u"speed=2/1"}));
}

// Ends a listener's domain while a load is waiting, then lets the load report to the listeners
// that are left.
TEST_F(PreferencesTest, ListenerWhoseDomainEndsIsDropped)
{
    FidEnableFidsInThread();
    sDomainListenerCalls = 0;
    DomainListener doomed;
    prefs->addClientPreferencesNotify(doomed.listener);
    manager->setPilotDoid(42);
    // The one call is the unready report from setPilotDoid.
    EXPECT_EQ(sDomainListenerCalls, 1);
    FidProcessManager()->terminateFid(doomed.id);
    RecordingPreferences alive;
    prefs->addClientPreferencesNotify(&alive);
    {
        // No call reaches the dead domain: nothing faults.
        TestLogCapture fidLog(u"Fid");
        FinishLoad(oidprops);
        EXPECT_TRUE(fidLog.lines.empty());
    }
    EXPECT_EQ(sDomainListenerCalls, 1);
    // This listener joined after the unready report, so its record begins with "ready".
    EXPECT_EQ(alive.calls, (std::vector<std::u16string>{u"ready", u"voice=12abc/0", u"volume=7/0"}));
}

// Covers reads with no value at all, with a default, and with a tree value that overrides the
// default.
TEST_F(PreferencesTest, ReadsFallBackAndNumbersTakeLeadingDigits)
{
    EXPECT_EQ(prefs->integerPreference(S(u"nothing")), 0u);
    EXPECT_TRUE(prefs->preference(S(u"nothing")).isNull());
    prefs->setIntegerPreferenceDefault(S(u"voice"), -4);
    EXPECT_EQ(prefs->preference(S(u"voice")), S(u"-4"));
    manager->setPilotDoid(42);
    FinishLoad(oidprops);
    // The tree's "12abc" now hides the default "-4", and the digits before the "a" give 12.
    EXPECT_EQ(prefs->integerPreference(S(u"voice")), 12u);
    EXPECT_EQ(prefs->integerPreference(S(u"volume")), 7u);
}

// The same write is tried during the load and after it: the first is logged and dropped, the
// second reaches the tree.
TEST_F(PreferencesTest, WritesNeedTheLoadedTreeAndComeBackAsChanges)
{
    TestLogCapture log(u"ClientPreferences");
    manager->setPilotDoid(42);
    prefs->setPreference(S(u"volume"), S(u"9"));
    EXPECT_TRUE(log.has(u"ClientPreferencesManager::setPreference name volume, value 9 is failing because we have not "
                        u"loaded the oidprop tree yet.\n"));
    FinishLoad(oidprops);
    RecordingPreferences listener;
    prefs->addClientPreferencesNotify(&listener);
    // Drops the replay that joining a loaded manager causes, so that just the effect of the write
    // is checked below.
    listener.calls.clear();
    prefs->setIntegerPreference(S(u"volume"), 9);
    const auto& writes = oidprops.subtree(42, u"/p_preferences").updates;
    // A single entry shows that the write tried during the load was not kept and sent later.
    EXPECT_EQ(writes, (std::vector<std::u16string>{u"2 volume=9"}));
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=9/2"}));
    EXPECT_EQ(prefs->integerPreference(S(u"volume")), 9u);
}

// Checks the fields of the update that is sent, then makes the tree refuse one.
TEST_F(PreferencesTest, WriteSendsOneSetValueUpdateAndLogsARefusal)
{
    manager->setPilotDoid(42);
    FinishLoad(oidprops);
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    prefs->setPreference(S(u"theme"), S(u"dark"));
    ASSERT_EQ(tree.sent.size(), 1u);
    EXPECT_EQ(tree.sent[0].type, 2);
    EXPECT_EQ(tree.sent[0].path, S(u"theme"));
    EXPECT_EQ(tree.sent[0].value, S(u"dark"));
    EXPECT_EQ(tree.sent[0].flags, 0u);
    EXPECT_EQ(prefs->preference(S(u"theme")), S(u"dark"));

    TestLogCapture log(u"ClientPreferences");
    tree.refuseUpdates = true;
    prefs->setPreference(S(u"theme"), S(u"light"));
    EXPECT_TRUE(log.has(u"ClientPreferencesManagerUpdate::onRequestError Doid: 42, Errorcode: 5, Message: update refused.\n"));
    // The refused "light" leaves "dark" in place, because setPreference stores nothing itself and
    // waits for the tree's report.
    EXPECT_EQ(prefs->preference(S(u"theme")), S(u"dark"));
}

// Changes made in the tree itself, not through the manager, also reach the listeners.
TEST_F(PreferencesTest, ServerChangesOfRootChildrenAreReportedUntilTheSubtreeGoes)
{
    manager->setPilotDoid(42);
    FinishLoad(oidprops);
    RecordingPreferences listener;
    prefs->addClientPreferencesNotify(&listener);
    listener.calls.clear();
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    tree.change(u"volume", u"3");
    // A grandchild of the root: its parent is the "ui" node, so no call is expected for it.
    tree.change(u"ui/color", u"blue");
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=3/2"}));
    tree.goAway();
    EXPECT_FALSE(prefs->preferencesLoaded());
    EXPECT_TRUE(tree.users.empty());
    prefs->setPreference(S(u"volume"), S(u"4"));
    // After the subtree has gone, a write stops at the loaded check and sends no update.
    EXPECT_TRUE(tree.sent.empty());
}

// A failed load leaves the manager unloaded, and a different doid starts a new one.
TEST_F(PreferencesTest, FailedLoadStaysUnloadedAndNewDoidReloads)
{
    TestLogCapture log(u"ClientPreferences");
    manager->setPilotDoid(42);
    FinishLoad(oidprops, true);
    EXPECT_FALSE(prefs->preferencesLoaded());
    EXPECT_TRUE(log.has(u"ClientPreferencesManager::onRequestError Doid: 42, Errorcode: 7, Message: no such subtree.\n"));
    manager->setPilotDoid(43);
    manager->setPilotDoid(0);
    // The cancelled load is the one for 43, stopped by the switch to 0. The load for 42 had
    // already failed and cleared load_.
    EXPECT_EQ(oidprops.cancels, 1);
    FinishLoad(oidprops);
    EXPECT_FALSE(prefs->preferencesLoaded());
}

// Records switches as 1 or 0 next to the integer values, so one list shows the order across both
// callbacks.
struct RecordingUser final : PixSettingsManagerUser
{
    void onBoolSettingChanged(u32 id, bool value) override { calls.push_back({id, value ? 1 : 0}); }
    void onIntegerSettingChanged(u32 id, s64 value) override { calls.push_back({id, value}); }
    std::vector<std::pair<u32, s64>> calls;
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        // Has to come before setEnvironment, which reads the oidprop manager from the environment
        // at once.
        SetOidpropManager(store->environment(), &oidprops);
        settings.setEnvironment(store->environment());
        settings.addUser(&user);
    }
    void TearDown() override { store->deleteMe(); }

    // Declared before settings, and members are destroyed in reverse order, so the fake trees
    // still exist when the SettingsManager destructor releases its tree.
    Oidprops oidprops;
    PoxHashingEnvironment* store = nullptr;
    SettingsManager settings;
    RecordingUser user;
};

// Without a load the getters give their built-in values, and a saving setter has nothing to write
// to.
TEST_F(SettingsTest, DefaultsBeforeAnyLoad)
{
    EXPECT_EQ(store->environment()->variable(GetStringId(u"SettingsManager")), &settings);
    EXPECT_EQ(settings.getDetail(), 3);
    for (bool value : {settings.getMovieOn(), settings.getMusicOn(), settings.getSecondMovieThreadOn(),
                       settings.getWeatherOn(), settings.getWaterOn(), settings.getStickyOn(), settings.getMoviestickyOn()})
        EXPECT_TRUE(value);
    // Before the tree loads a change is only local.
    settings.setDetail(1, true);
    EXPECT_EQ(settings.getDetail(), 1);
    EXPECT_TRUE(oidprops.subtree(42, u"/p_preferences").updates.empty());
}

// Loading must report the stored values without sending them back as updates.
TEST_F(SettingsTest, LoadedValuesReachUsersOnceAndAreNotWrittenBack)
{
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    Put(tree, u"movieOn", u"0");
    Put(tree, u"detail", u"2");
    settings.setPilotDoid(42);
    FinishLoad(oidprops);
    // Detail comes first although movieOn was put in first, because onLoaded walks its own list.
    // The six settings missing from the tree cause no calls.
    EXPECT_EQ(user.calls, (std::vector<std::pair<u32, s64>>{{SettingDetail, 2}, {SettingMovieOn, 0}}));
    EXPECT_FALSE(settings.getMovieOn());
    EXPECT_TRUE(tree.updates.empty());

    settings.setDetail(2, true);
    settings.setWaterOn(false, true);
    settings.setStickyOn(true, false);
    // Saving detail=2 sends an update although 2 was already loaded, as setters do not compare.
    // The sticky change had saving off and is absent.
    EXPECT_EQ(tree.updates, (std::vector<std::u16string>{u"2 detail=2", u"2 waterOn=0"}));
}

// Runs each kind of saving setter against a loaded tree and checks the path and text it sends.
TEST_F(SettingsTest, EachSavedChangeSendsOneSetValueUpdate)
{
    settings.setPilotDoid(42);
    FinishLoad(oidprops);
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    struct Case
    {
        std::function<void()> change;
        const WChar* path;
        const WChar* value;
    };
    const Case cases[] = {
        {[&] { settings.setDetail(2, true); }, u"detail", u"2"},
        {[&] { settings.setMovieOn(false, true); }, u"movieOn", u"0"},
        {[&] { settings.setWeatherOn(true, true); }, u"weatherOn", u"1"},
        {[&] { settings.setSongIdVal(-5, 7); }, u"songIdVals/7", u"-5"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one belongs to that case alone.
        tree.sent.clear();
        c.change();
        ASSERT_EQ(tree.sent.size(), 1u) << NarrowText(c.path);
        EXPECT_EQ(tree.sent[0].type, 2);
        EXPECT_EQ(tree.sent[0].path, S(c.path));
        EXPECT_EQ(tree.sent[0].value, S(c.value));
        EXPECT_EQ(tree.sent[0].flags, 0u);
    }
    // An unsaved change sends nothing.
    tree.sent.clear();
    settings.setDetail(1, false);
    EXPECT_TRUE(tree.sent.empty());
}

// The settings counterpart of DomainListener, counting into the same variable.
struct DomainUser
{
    struct User final : PixSettingsManagerUser
    {
        void onBoolSettingChanged(u32, bool) override { ++sDomainListenerCalls; }
        void onIntegerSettingChanged(u32, s64) override { ++sDomainListenerCalls; }
    };
    DomainUser()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        user = new (m->allocateIn(id, sizeof(User))) User();
    }
    unsigned id = 0;
    User* user = nullptr;
};

// Once its domain ends, the user must be off the list, so the next change reaches just the
// fixture's own user.
TEST_F(SettingsTest, UserWhoseDomainEndsIsDropped)
{
    FidEnableFidsInThread();
    sDomainListenerCalls = 0;
    DomainUser doomed;
    settings.addUser(doomed.user);
    settings.setMusicOn(false, false);
    // The one call is the change to false made while the domain was still alive.
    EXPECT_EQ(sDomainListenerCalls, 1);
    FidProcessManager()->terminateFid(doomed.id);
    {
        TestLogCapture fidLog(u"Fid");
        settings.setMusicOn(true, false);
        EXPECT_TRUE(fidLog.lines.empty());
    }
    EXPECT_EQ(sDomainListenerCalls, 1);
    EXPECT_EQ(user.calls.back(), (std::pair<u32, s64>{SettingMusicOn, 1}));
}

// The property database may end before the store: the store then forgets the tree instead of
// writing to it or releasing it later.
TEST_F(SettingsTest, SubtreeGoingAwayIsForgotten)
{
    settings.setPilotDoid(42);
    FinishLoad(oidprops);
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    ASSERT_TRUE(settings.treeLoaded());
    ASSERT_EQ(tree.users.size(), 1u);
    const int releasesBefore = tree.releases;
    // Leads to onSubtreeReleased in the tree watch, which clears tree_ and treeUser_.
    tree.goAway();
    EXPECT_FALSE(settings.treeLoaded());
    settings.setDetail(2, true);
    settings.setSongIdVal(4, 7);
    EXPECT_TRUE(tree.updates.empty());
    // Saving was asked for, but without a tree the change lands in memory alone.
    EXPECT_EQ(settings.getDetail(), 2);
    // Loading another pilot releases nothing of the tree that went.
    settings.setPilotDoid(43);
    // The load for 43 is left waiting here; the SettingsManager destructor cancels it.
    EXPECT_EQ(tree.releases, releasesBefore);
}

// A tree the store lets go of no longer has it as a user.
TEST_F(SettingsTest, ReleasedTreeLosesItsUser)
{
    settings.setPilotDoid(42);
    FinishLoad(oidprops);
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    ASSERT_EQ(tree.users.size(), 1u);
    settings.setPilotDoid(43);
    EXPECT_TRUE(tree.users.empty());
    // One release, made when setPilotDoid switched to 43 and before the new load began.
    EXPECT_EQ(tree.releases, 1);
}

// Reads a negative song value from the tree, then writes one and reads it back through a second
// manager.
TEST_F(SettingsTest, SongValuesAreSigned)
{
    RecordingSubtree& tree = oidprops.subtree(42, u"/p_preferences");
    Put(tree, u"songIdVals/9", u"-12");
    settings.setPilotDoid(42);
    FinishLoad(oidprops);
    EXPECT_EQ(settings.getSongIdVal(9), -12);
    // Song 10 has no node, so 0 is returned.
    EXPECT_EQ(settings.getSongIdVal(10), 0);
    settings.setSongIdVal(-5, 7);
    EXPECT_EQ(tree.updates.back(), u"2 songIdVals/7=-5");
    // A fresh manager reads it back from the tree.
    SettingsManager other;
    // Given directly, since this manager has no environment to fetch it from. Its own song map is
    // empty, so the -5 below has to come from the tree.
    other.setOidpropManager(&oidprops);
    other.setPilotDoid(42);
    FinishLoad(oidprops);
    EXPECT_EQ(other.getSongIdVal(7), -5);
}

}  // namespace
