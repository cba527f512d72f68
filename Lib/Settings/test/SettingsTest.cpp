// Preferences and settings over a scripted property tree whose loads complete on a virtual queue.
#include "Settings/ClientPreferencesManager.h"
#include "Settings/SettingsManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ScriptedOidpropManager.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

StringId S(const WChar* text)
{
    return GetStringId(text);
}

struct RecordingPreferences final : PixClientPreferencesNotify
{
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override
    {
        calls.push_back(std::u16string(name.chars()) + u"=" + (value.isNull() ? u"" : value.chars()) + u"/" +
                        static_cast<WChar>(u'0' + reason));
    }
    void onPreferencesReady(bool ready) override { calls.push_back(ready ? u"ready" : u"unready"); }
    std::vector<std::u16string> calls;
};

int sDomainListenerCalls = 0;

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
        manager->setOidpropManager(&oidprops);
        manager->setRunMode(RunModeOperating);
        prefs = manager->clientPreferencesManager();
        ScriptedOidpropNode& tree = oidprops.tree(42, u"/p_preferences");
        tree.put(u"voice", u"12abc");
        tree.put(u"volume", u"7");
    }
    void TearDown() override { manager->deleteMe(); }

    VirtualQueue vq;
    ScriptedOidpropManager oidprops{vq.queue()};
    PoxClientPreferencesManager* manager = nullptr;
    PixClientPreferencesManager* prefs = nullptr;
};

TEST_F(PreferencesTest, ListenerHearsDefaultsThenReadyAndTreeValues)
{
    prefs->setPreferenceDefault(S(u"volume"), S(u"3"));
    prefs->setPreferenceDefault(S(u"theme"), S(u"dark"));
    RecordingPreferences listener;
    prefs->addClientPreferencesNotify(&listener);
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=3/1", u"theme=dark/1"}));
    manager->setPilotDoid(42);
    manager->setPilotDoid(42);
    EXPECT_EQ(oidprops.loads, 1);
    EXPECT_FALSE(prefs->preferencesLoaded());
    vq.advance(0);
    EXPECT_TRUE(prefs->preferencesLoaded());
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
    prefs->addClientPreferencesNotify(&late);
    EXPECT_EQ(late.calls, (std::vector<std::u16string>{u"voice=12abc/1", u"volume=7/1", u"theme=dark/1", u"speed=2/1"}));
}

TEST_F(PreferencesTest, ListenerWhoseDomainEndsIsDropped)
{
    FidEnableFidsInThread();
    sDomainListenerCalls = 0;
    DomainListener doomed;
    prefs->addClientPreferencesNotify(doomed.listener);
    manager->setPilotDoid(42);
    EXPECT_EQ(sDomainListenerCalls, 1);
    FidProcessManager()->terminateFid(doomed.id);
    RecordingPreferences alive;
    prefs->addClientPreferencesNotify(&alive);
    {
        // No call reaches the dead domain: nothing faults.
        TestLogCapture fidLog(u"Fid");
        vq.advance(0);
        EXPECT_TRUE(fidLog.lines.empty());
    }
    EXPECT_EQ(sDomainListenerCalls, 1);
    EXPECT_EQ(alive.calls, (std::vector<std::u16string>{u"ready", u"voice=12abc/0", u"volume=7/0"}));
}

TEST_F(PreferencesTest, ReadsFallBackAndNumbersTakeLeadingDigits)
{
    EXPECT_EQ(prefs->integerPreference(S(u"nothing")), 0u);
    EXPECT_TRUE(prefs->preference(S(u"nothing")).isNull());
    prefs->setIntegerPreferenceDefault(S(u"voice"), -4);
    EXPECT_EQ(prefs->preference(S(u"voice")), S(u"-4"));
    manager->setPilotDoid(42);
    vq.advance(0);
    EXPECT_EQ(prefs->integerPreference(S(u"voice")), 12u);
    EXPECT_EQ(prefs->integerPreference(S(u"volume")), 7u);
}

TEST_F(PreferencesTest, WritesNeedTheLoadedTreeAndComeBackAsChanges)
{
    TestLogCapture log(u"ClientPreferences");
    manager->setPilotDoid(42);
    prefs->setPreference(S(u"volume"), S(u"9"));
    EXPECT_TRUE(log.has(u"ClientPreferencesManager::setPreference name volume, value 9 is failing because we have not "
                        u"loaded the oidprop tree yet.\n"));
    vq.advance(0);
    RecordingPreferences listener;
    prefs->addClientPreferencesNotify(&listener);
    listener.calls.clear();
    prefs->setIntegerPreference(S(u"volume"), 9);
    const auto& writes = oidprops.tree(42, u"/p_preferences").writes;
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<std::u16string, std::u16string>{u"volume", u"9"}));
    EXPECT_EQ(listener.calls, (std::vector<std::u16string>{u"volume=9/2"}));
    EXPECT_EQ(prefs->integerPreference(S(u"volume")), 9u);
}

TEST_F(PreferencesTest, FailedLoadStaysUnloadedAndNewDoidReloads)
{
    TestLogCapture log(u"ClientPreferences");
    oidprops.failLoads = true;
    manager->setPilotDoid(42);
    vq.advance(0);
    EXPECT_FALSE(prefs->preferencesLoaded());
    EXPECT_TRUE(log.has(u"ClientPreferencesManager::onRequestError Doid: 42, Errorcode: 7, Message: no such subtree.\n"));
    oidprops.failLoads = false;
    manager->setPilotDoid(43);
    manager->setPilotDoid(0);
    EXPECT_EQ(oidprops.cancels, 1);
    vq.advance(0);
    EXPECT_FALSE(prefs->preferencesLoaded());
}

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
        SetOidpropManager(store->environment(), &oidprops);
        settings.setEnvironment(store->environment());
        settings.addUser(&user);
    }
    void TearDown() override { store->deleteMe(); }

    VirtualQueue vq;
    ScriptedOidpropManager oidprops{vq.queue()};
    PoxHashingEnvironment* store = nullptr;
    SettingsManager settings;
    RecordingUser user;
};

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
    EXPECT_TRUE(oidprops.tree(42, u"/p_preferences").writes.empty());
}

TEST_F(SettingsTest, LoadedValuesReachUsersOnceAndAreNotWrittenBack)
{
    ScriptedOidpropNode& tree = oidprops.tree(42, u"/p_preferences");
    tree.put(u"movieOn", u"0");
    tree.put(u"detail", u"2");
    settings.setPilotDoid(42);
    vq.advance(0);
    EXPECT_EQ(user.calls, (std::vector<std::pair<u32, s64>>{{SettingDetail, 2}, {SettingMovieOn, 0}}));
    EXPECT_FALSE(settings.getMovieOn());
    EXPECT_TRUE(tree.writes.empty());

    settings.setDetail(2, true);
    settings.setWaterOn(false, true);
    settings.setStickyOn(true, false);
    EXPECT_EQ(tree.writes, (std::vector<std::pair<std::u16string, std::u16string>>{{u"detail", u"2"}, {u"waterOn", u"0"}}));
}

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

TEST_F(SettingsTest, UserWhoseDomainEndsIsDropped)
{
    FidEnableFidsInThread();
    sDomainListenerCalls = 0;
    DomainUser doomed;
    settings.addUser(doomed.user);
    settings.setMusicOn(false, false);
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

TEST_F(SettingsTest, SongValuesAreSigned)
{
    ScriptedOidpropNode& tree = oidprops.tree(42, u"/p_preferences");
    tree.put(u"songIdVals/9", u"-12");
    settings.setPilotDoid(42);
    vq.advance(0);
    EXPECT_EQ(settings.getSongIdVal(9), -12);
    EXPECT_EQ(settings.getSongIdVal(10), 0);
    settings.setSongIdVal(-5, 7);
    EXPECT_EQ(tree.writes.back(), (std::pair<std::u16string, std::u16string>{u"songIdVals/7", u"-5"}));
    // A fresh manager reads it back from the tree.
    SettingsManager other;
    other.setOidpropManager(&oidprops);
    other.setPilotDoid(42);
    vq.advance(0);
    EXPECT_EQ(other.getSongIdVal(7), -5);
}

}  // namespace
