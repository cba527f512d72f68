// The GUI command handler over recording browser windows, preferences and focus: what each
// command opens or changes, and what is refused when it comes from outside the client.
#include "GuiMan/GuiManGuiCommands.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingWindowSpawner.h"
#include "TestLogCapture.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { state = s; }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
};

void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

class GuiCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfigureUrls(u"<UrlConfig><UrlMappings>"
                      u"<MapUrl>Base/map</MapUrl>"
                      u"<HelpTopicsUrl>Base/help</HelpTopicsUrl>"
                      u"<HelpForTopic>Base/help?topic=%llu</HelpForTopic>"
                      u"<ProfilesViewUrl>Base/profile?av=%llu</ProfilesViewUrl>"
                      u"<LeaveAMessage>Base/leave?av=%llu</LeaveAMessage>"
                      u"<ZamtaCentralUrl>Base/central</ZamtaCentralUrl>"
                      u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        SetClientPreferencesManager(e, &preferences);
        commands = NewGuiManGuiCommands();
        commands->setEnvironment(e);
        commands->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        commands->setRunMode(RunModeFrozen);
        commands->deleteMe();
        env->deleteMe();
    }
    void run(const WChar* query, const WChar* origin = GuiCommandOriginClient)
    {
        PoxHttpQuery q;
        q.setQueryString(query);
        GetGuiManActionFacilitator(env->environment())->performQueryFrom(&q, origin);
    }

    PoxHashingEnvironment* env = nullptr;
    PoxGuiManGuiCommands* commands = nullptr;
    RecordingWindowSpawner spawner;
    Transitions transitions;
    FakeClientPreferences preferences;
};

TEST_F(GuiCommandsTest, BrowserCommandsOpenTheirWindowsAndGiveTheBrowsersTheFocus)
{
    const struct
    {
        const char16_t* query;
        const char* opened;
    } cases[] = {
        {u"action=map", "reuse Zamta_Map http://www.example.test/map bar"},
        {u"action=help", "reuse Zamta_Help http://www.example.test/help bar"},
        {u"action=helptopic", "reuse Zamta_Help http://www.example.test/help bar"},
        {u"action=helptopic&topic=12", "reuse Zamta_Help http://www.example.test/help?topic=12 bar"},
        {u"action=profile&av=42", "reuse Zamta_People http://www.example.test/profile?av=42 bar"},
        {u"action=leaveMessage&av=7", "browser http://www.example.test/leave?av=7"},
        {u"action=Url&url=ZamtaCentralUrl", "reuse Zamta_Central http://www.example.test/central bar"},
        {u"action=outZamtaWindow&urlTag=MapUrl&targetName=Zamta_Map", "reuse Zamta_Map http://www.example.test/map bar"},
        {u"action=browse&url=http%3A%2F%2Fa.example.test%2Fx%3Fy%3D1", "browser http://a.example.test/x?y=1"},
        {u"action=browse", "browser "},
    };
    for (const auto& c : cases) {
        spawner.calls.clear();
        transitions.state = OutZamtaClientStateInZamta;
        run(c.query);
        EXPECT_EQ(spawner.calls, (Lines{c.opened})) << NarrowText(c.query);
        EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta) << NarrowText(c.query);
    }
}

TEST_F(GuiCommandsTest, MissingArgumentsAndUnknownActionsOpenNothing)
{
    for (const WChar* query : {u"action=outZamtaWindow&urlTag=MapUrl&targetName=", u"action=outZamtaWindow",
                               u"action=shop", u"action=nonsense", u"", u"action=flashresponse&id=9"}) {
        run(query);
        EXPECT_TRUE(spawner.calls.empty()) << NarrowText(query);
        EXPECT_EQ(transitions.state, OutZamtaClientStateInZamta) << NarrowText(query);
    }
}

TEST_F(GuiCommandsTest, OutsideCommandsMayNotOpenTheMicrophone)
{
    TestLogCapture log(u"GuiMan");
    run(u"action=setpreference&pref=VoiceHandsFree&value=1", GuiCommandOriginOutside);
    run(u"action=togglepreference&pref=VoiceToggle", GuiCommandOriginOutside);
    EXPECT_TRUE(preferences.writes.empty());
    EXPECT_EQ(log.count(u"handleGuiCommand: action 'setpreference' from outside refused\n", 2), 1);
    EXPECT_EQ(log.count(u"handleGuiCommand: action 'togglepreference' from outside refused\n", 2), 1);
    // Other preferences from outside, and the same ones from the client itself, are changed.
    run(u"action=setpreference&pref=ShowTips&value=0", GuiCommandOriginOutside);
    run(u"action=togglepreference&pref=ShowTips", GuiCommandOriginOutside);
    run(u"action=setpreference&pref=VoiceHandsFree&value=1");
    EXPECT_EQ(preferences.writes, (Lines{"ShowTips=0", "ShowTips=1", "VoiceHandsFree=1"}));
    run(u"action=map", GuiCommandOriginOutside);
    EXPECT_EQ(spawner.calls, (Lines{"reuse Zamta_Map http://www.example.test/map bar"}));
}

TEST(GuiCommandOrigins, OnlyTheMicrophoneIsRefusedFromOutside)
{
    const struct
    {
        const char16_t* action;
        const char16_t* pref;
        bool fromOutside;
    } cases[] = {
        {u"voiceTalk", nullptr, false},
        {u"setpreference", u"VoiceHandsFree", false},
        {u"togglepreference", u"VoiceToggle", false},
        {u"setpreference", u"ShowTips", true},
        {u"togglepreference", u"VoiceHandsFreeX", true},
        {u"setpreference", nullptr, true},
        {u"removeBuddy", nullptr, true},
        {u"activePobAction", nullptr, true},
        {u"map", nullptr, true},
        {u"im", nullptr, true},
        {u"openThing", nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuiManGuiCommandAllowedFrom(c.action, c.pref, GuiCommandOriginOutside), c.fromOutside)
            << NarrowText(c.action);
        EXPECT_TRUE(GuiManGuiCommandAllowedFrom(c.action, c.pref, GuiCommandOriginClient)) << NarrowText(c.action);
        EXPECT_TRUE(GuiManGuiCommandAllowedFrom(c.action, c.pref, nullptr)) << NarrowText(c.action);
    }
}

} // namespace
