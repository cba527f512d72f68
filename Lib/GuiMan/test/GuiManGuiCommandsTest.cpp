// The GUI command handler over recording browser windows, preferences and focus: what each
// command opens or changes, and what is refused when it comes from outside the client.
#include "GuiMan/GuiManGuiCommands.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "Fid/StdFidImpl.h"
#include "Gui/GuiCommandRig.h"
#include "Gui/RecordingGuiWindow.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingMessageBar.h"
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

// Loads a URL configuration into the default generator, which the commands read when they turn a
// tag into an address. It returns void because `ASSERT_TRUE` needs that; a failed parse leaves
// only this helper, and the caller carries on with the earlier mappings.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Holds one operating handler in its own environment. The doubles are members, so they outlive
// `TearDown()`, and the pointers stored in the environment stay valid while the handler shuts
// down.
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
        // The cast makes the stored pointer one to the interface that the variable name stands
        // for, not one to the recording class.
        e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        SetClientPreferencesManager(e, &preferences);
        commands = NewGuiManGuiCommands();
        // The spawner, transitions and preferences are already in the environment at this point,
        // so the handler finds them whether it looks them up now, on the mode change or on the
        // first command.
        commands->setEnvironment(e);
        commands->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The reverse of `SetUp()`: the handler is frozen, then deleted, and the environment goes
        // last because the handler was given a pointer to it.
        commands->setRunMode(RunModeFrozen);
        commands->deleteMe();
        env->deleteMe();
    }
    // Sends a command the way a caller would: as query text, through the action facilitator found
    // in the environment, and not by a direct call on `commands`. Splitting and percent-decoding
    // the query are therefore part of what the tests cover.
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
    // A `reuse` line holds the window name, the address and whether the navigation bar is shown; a
    // `browser` line holds only an address. Without a `topic`, `helptopic` falls back to the
    // general help page. The `browse` address arrives percent-encoded, and with no address at all
    // the browser is still opened, on an empty one.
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
        // Without this reset the first row would leave the state at `OutZamtaClientStateOutZamta`,
        // and later rows would pass without asking for the focus.
        transitions.state = OutZamtaClientStateInZamta;
        run(c.query);
        // Comparing the whole list also proves that the command made no second call.
        EXPECT_EQ(spawner.calls, (Lines{c.opened})) << NarrowText(c.query);
        EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta) << NarrowText(c.query);
    }
}

TEST_F(GuiCommandsTest, EachPageCommandOpensItsTagInItsWindow)
{
    // Replaces the fixture's mappings. The host differs as well, so an address built from the
    // earlier configuration would fail the comparison.
    ConfigureUrls(u"<UrlConfig><UrlMappings>"
                  u"<ZamtaCentralUrl>Base/central</ZamtaCentralUrl><HappeningNowUrl>Base/now</HappeningNowUrl>"
                  u"<CatalogUrl>Base/catalog</CatalogUrl><ClubDirectory>Base/clubs</ClubDirectory>"
                  u"<Conversations>Base/talk</Conversations><FindActivitiesUrl>Base/act</FindActivitiesUrl>"
                  u"<FindAPlaceUrl>Base/places</FindAPlaceUrl><AuctionsUrl>Base/auctions</AuctionsUrl>"
                  u"<quickstart>Base/guide</quickstart>"
                  u"</UrlMappings><UrlVars><Base>http://b.test</Base></UrlVars></UrlConfig>");
    // The action, the tag and the window often have different names: `shop` opens `CatalogUrl` in
    // `Zamta_Catalog`. Two actions may share a window, as `happeningNow` and `conversations` do
    // with different pages.
    const struct
    {
        const char16_t* query;
        const char* opened;
        // Whether the command must ask for the focus; when false, the state has to stay as the
        // loop set it.
        bool focus;
    } cases[] = {
        {u"action=zamtaCentral", "reuse Zamta_Central http://b.test/central bar", true},
        {u"action=happeningNow", "reuse Zamta_Happening_Now http://b.test/now bar", true},
        {u"action=shop", "reuse Zamta_Catalog http://b.test/catalog bar", true},
        {u"action=clubs", "reuse Zamta_Clubs http://b.test/clubs bar", true},
        {u"action=conversations", "reuse Zamta_Happening_Now http://b.test/talk bar", true},
        {u"action=activities", "reuse Zamta_Activities http://b.test/act bar", true},
        {u"action=places", "reuse Zamta_Places http://b.test/places bar", true},
        {u"action=auctions", "reuse Zamta_Auctions http://b.test/auctions bar", true},
        // The guide opens without its navigation bar and asks for no focus.
        {u"action=guide", "reuse Zamta_Quickguide2 http://b.test/guide nobar", false},
    };
    for (const auto& c : cases) {
        spawner.calls.clear();
        transitions.state = OutZamtaClientStateInZamta;
        run(c.query);
        EXPECT_EQ(spawner.calls, (Lines{c.opened})) << NarrowText(c.query);
        EXPECT_EQ(transitions.state, c.focus ? OutZamtaClientStateOutZamta : OutZamtaClientStateInZamta)
            << NarrowText(c.query);
    }
    // Unknown tags: a named window is not opened without its page, the guide says so.
    TestLogCapture log(u"GuiMan");
    // An empty mapping list takes away the tags configured above: `clubs` opened its page in the
    // loop and must not do so now. Configuring therefore replaces the old mappings and does not
    // add to them.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    spawner.calls.clear();
    transitions.state = OutZamtaClientStateInZamta;
    run(u"action=clubs");
    run(u"action=guide");
    run(u"action=Url&url=NoSuchTag");
    // Checked once for the three commands together, as nothing is cleared between them.
    EXPECT_TRUE(spawner.calls.empty());
    EXPECT_EQ(transitions.state, OutZamtaClientStateInZamta);
    EXPECT_TRUE(log.has(u"GuiManMenuSupport2::launchUrlWithTargetName called with url == NULL and windowName = "
                        u"Zamta_Clubs, can't do anything with that.\n",
                        3));
    EXPECT_TRUE(log.has(u"tag=7d3890fb No URL could be found for quickstart guide\n", 2));
}

// The fake keeps its values between commands, so each toggle depends on the writes before it and
// the order of the lines matters.
TEST_F(GuiCommandsTest, PreferenceCommandsFromTheUserSetAndToggleTheirPreferences)
{
    TestLogCapture log(u"GuiMan");
    run(u"action=setpreference&pref=Compass&value=1");
    EXPECT_TRUE(log.has(u"handleGuiCommand settingPreference pref:Compass value:1\n", 5));
    run(u"action=togglepreference&pref=Compass");
    run(u"action=togglepreference&pref=Compass");
    run(u"action=setpreference&pref=Compass");  // no value: nothing
    run(u"action=togglepreference");            // no preference: nothing
    run(u"action=communicator");
    run(u"action=helperHighlights");            // on, whatever it was
    run(u"action=helperHighlights&toggle=1");   // turned over
    run(u"action=helperHighlights&toggle=1");
    run(u"action=voiceTalk");                   // no voice control: nothing
    // Ten commands give seven writes. `Compass` is set to 1, then toggled to 0 and back to 1; the
    // two incomplete commands and `voiceTalk` add nothing. `helperHighlights` writes the
    // preference `ShowTips`: first 1, then 0 and 1 through `toggle=1`.
    EXPECT_EQ(preferences.writes, (Lines{"Compass=1", "Compass=0", "Compass=1", "Communicator=1", "ShowTips=1",
                                         "ShowTips=0", "ShowTips=1"}));
    EXPECT_TRUE(spawner.calls.empty());
}

TEST_F(GuiCommandsTest, MessageBarShowsTheMessageBar)
{
    RecordingMessageBar bar;
    SetGuiManMessageManager(env->environment(), &bar);
    run(u"action=messageBar");
    // The second command must show the bar again; a command that toggled would record false here.
    run(u"action=messageBar");
    EXPECT_EQ(bar.visibility, (std::vector<bool>{true, true}));
    // `bar` is a local and is destroyed before `TearDown()` freezes the handler, so the
    // environment must let go of it first.
    SetGuiManMessageManager(env->environment(), nullptr);
}

TEST_F(GuiCommandsTest, RestoreLastWindowRestoresTheLastMinimisedWindow)
{
    run(u"action=restoreLastWindow");  // no window manager: nothing
    PoxGuiWindowManager* windows = NewGuiWindowManager1();
    SetGuiWindowManager(env->environment(), windows->guiWindowManager());
    std::vector<std::string> log;
    RecordingGuiWindow first("First", log);
    RecordingGuiWindow second("Second", log);
    run(u"action=restoreLastWindow");  // none minimised: nothing
    windows->guiWindowManager()->addMinimizedWindow(&first, true);
    windows->guiWindowManager()->addMinimizedWindow(&second, true);
    // Drops whatever the windows recorded while they were being added, so that only the effect of
    // the command is compared.
    log.clear();
    run(u"action=restoreLastWindow");
    // The window added last comes back first. One command restores one window: `First` has no
    // entry and stays minimised.
    EXPECT_EQ(log, (std::vector<std::string>{"minimized Second 0"}));
    // Taken out of the environment before it is deleted, because the handler goes on using the
    // environment until `TearDown()`.
    SetGuiWindowManager(env->environment(), nullptr);
    windows->deleteMe();
}

TEST_F(GuiCommandsTest, MissingArgumentsAndUnknownActionsOpenNothing)
{
    // Each row fails for its own reason: an empty window name, no arguments, a tag the fixture
    // does not configure (`shop`), an unknown action, an empty query, and an answer to a message
    // nobody waits for. Nothing is reset between rows, since none may leave a trace.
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
    // Counting, instead of only searching, shows that a refusal is logged once per command.
    EXPECT_EQ(log.count(u"handleGuiCommand: action 'setpreference' from outside refused\n", 2), 1);
    EXPECT_EQ(log.count(u"handleGuiCommand: action 'togglepreference' from outside refused\n", 2), 1);
    // Other preferences from outside, and the same ones from the client itself, are changed.
    run(u"action=setpreference&pref=ShowTips&value=0", GuiCommandOriginOutside);
    run(u"action=togglepreference&pref=ShowTips", GuiCommandOriginOutside);
    // The same query as the first one in this test; only the origin differs, and now the
    // preference is written.
    run(u"action=setpreference&pref=VoiceHandsFree&value=1");
    EXPECT_EQ(preferences.writes, (Lines{"ShowTips=0", "ShowTips=1", "VoiceHandsFree=1"}));
    // Commands that open windows are accepted from outside too.
    run(u"action=map", GuiCommandOriginOutside);
    EXPECT_EQ(spawner.calls, (Lines{"reuse Zamta_Map http://www.example.test/map bar"}));
}

// Asks the deciding function directly, without a handler or an environment. The decision depends
// on the action, the preference name and the origin.
TEST(GuiCommandOrigins, OnlyTheMicrophoneIsRefusedFromOutside)
{
    // Preference names are compared whole: `VoiceHandsFreeX` is allowed although it begins with a
    // refused name. `setpreference` without a preference is allowed as well; the handler then has
    // nothing to write.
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
        // A null origin is treated like the client, so every row must be allowed.
        EXPECT_TRUE(GuiManGuiCommandAllowedFrom(c.action, c.pref, nullptr)) << NarrowText(c.action);
    }
}

} // namespace

namespace {

// The handler over recording doubles of every service it drives.
struct CommandRig : GuiCommandRig
{
    // The base has already built the environment, the handler and the doubles when this body runs;
    // what remains is to configure the URLs and start the handler. In the XML, `&amp;` stands for
    // a plain `&`, so the address ends in `&origin=` and a number.
    CommandRig()
    {
        ConfigureUrls(u"<UrlConfig><UrlMappings>"
                      u"<EmailVariableUrl>Base/email?to=%s&amp;origin=%llu</EmailVariableUrl>"
                      u"<MapUrl>Base/map</MapUrl>"
                      u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
        commands->setRunMode(RunModeOperating);
    }
    // A derived destructor runs before the base's members are destroyed, so the doubles still
    // exist while the handler is frozen and deleted.
    ~CommandRig()
    {
        commands->setRunMode(RunModeFrozen);
        commands->deleteMe();
        env->deleteMe();
    }
    // Takes a string object so that tests can build long queries piece by piece.
    void run(const std::u16string& query, const WChar* origin = GuiCommandOriginClient)
    {
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        GetGuiManActionFacilitator(env->environment())->performQueryFrom(&q, origin);
    }
};

TEST(GuiCommandTable, EachCommandMakesItsCallsOnTheServices)
{
    // Shared by the four views that move the avatar's own camera; the aerial views play no sound.
    const std::string sound = "sound guiman/camera_pov.ogg 0.350000";
    // The doubles write to one log, so the order of calls across services is checked too. A number
    // that cannot be read counts as missing: `gotoAvatar&av=x` calls nothing. The aerial zooms
    // rise by 0.0045 from low (0) to super (0.0135), with world at 1. An unknown `viewId` changes
    // no camera but still marks the view.
    const struct
    {
        const char16_t* query;
        // The expected calls in order; an empty list means that no service may be reached.
        Lines calls;
    } cases[] = {
        {u"action=summon&av=5", {"places summon 5 <null>"}},
        {u"action=summon", {}},
        {u"action=gotoAvatar&av=6", {"places goto 6"}},
        {u"action=gotoAvatar&av=x", {}},
        {u"action=addBuddy&av=7", {"group 1 add 7"}},
        {u"action=addBuddy", {"dialog 77"}},
        {u"action=removeBuddy&av=8", {"group 1 remove 8"}},
        {u"action=removeIgnore&av=9", {"group 0 remove 9"}},
        {u"action=addIgnore&av=10&avName=Bob", {"ignore query 10 Bob"}},
        {u"action=addIgnore&av=10", {}},
        {u"action=addIgnore", {"dialog 65"}},
        {u"action=im", {"dialog 74"}},
        {u"action=im&av=1&av=2&factDetails=club", {"call start 2 [1,2] club 01 nouser <null>"}},
        {u"action=email", {"dialog 62"}},
        {u"action=funFinder", {"funFinder 1"}},
        {u"action=shortcutBar", {"shortcutBar 1"}},
        {u"action=emotions", {"emotions open"}},
        {u"action=changeMe", {"changeMe toggle"}},
        {u"action=forcefield", {"pilot forcefield 1"}},
        {u"action=forcefield&toggle=1", {"pilot forcefield 1"}},
        {u"action=autoChatGroup", {"pilot autoChatGroup 1"}},
        {u"action=autoChatGroup&toggle=1", {"pilot autoChatGroup 0"}},
        {u"action=voiceTalk", {"voice talk 1"}},
        {u"action=voiceTalk&toggle=true", {"voice talk 1"}},
        {u"action=chatHistory", {"chat history show", "marks chat history"}},
        {u"action=chatHistory&toggle=1", {"chat history show", "marks chat history"}},
        {u"action=setView&viewId=standard", {"avatar view 1", sound, "marks view"}},
        {u"action=setView&viewId=body", {"avatar view 5", sound, "marks view"}},
        {u"action=setView&viewId=face", {"avatar view 4", sound, "marks view"}},
        {u"action=setView&viewId=1stPerson", {"avatar view 2", sound, "marks view"}},
        {u"action=setView&viewId=aerialLow", {"satcam active 1", "satcam zoom 0.000000", "marks view"}},
        {u"action=setView&viewId=aerialMedium", {"satcam active 1", "satcam zoom 0.004500", "marks view"}},
        {u"action=setView&viewId=aerialHigh", {"satcam active 1", "satcam zoom 0.009000", "marks view"}},
        {u"action=setView&viewId=aerialSuper", {"satcam active 1", "satcam zoom 0.013500", "marks view"}},
        {u"action=setView&viewId=aerialWorld", {"satcam active 1", "satcam zoom 1.000000", "marks view"}},
        {u"action=setView&viewId=sideways", {"marks view"}},
        {u"action=organizer&folder=people", {"organizer folder 1"}},
        {u"action=organizer&folder=places", {"organizer folder 3"}},
        {u"action=organizer&folder=gear", {"organizer folder 0"}},
        {u"action=organizer&folder=wardrobe", {"organizer folder 4"}},
        {u"action=organizer&folder=attic", {}},
        {u"action=thisPlaceInfo", {"place info 1"}},
        {u"action=thisPlaceExit", {"place leave"}},
        {u"action=activePobAction&verb=open&poid=77", {"item 77 open"}},
        {u"action=activePobAction&verb=open", {}},
        {u"action=moderate&av=12", {"moderation 12"}},
        {u"action=moderate", {}},
        {u"action=addavannot&av=3", {"annotation add 3"}},
        {u"action=editviewavannot&av=4", {"annotation edit 4"}},
        {u"action=messageBar", {}},
        {u"action=nonsense", {}},
    };
    for (const auto& c : cases) {
        // A new rig for each row, because the doubles remember state such as a visible chat
        // history, which would change what a later toggle does.
        CommandRig rig;
        rig.run(c.query);
        EXPECT_EQ(rig.log.lines, c.calls) << NarrowText(c.query);
        EXPECT_TRUE(rig.spawner.calls.empty()) << NarrowText(c.query);
        EXPECT_TRUE(rig.preferences.writes.empty()) << NarrowText(c.query);
    }
}

TEST(GuiCommandTable, TogglesReadTheCurrentState)
{
    CommandRig rig;
    // With the satellite camera on, the standard view first records `satcam active 0`; the same
    // query in the table above starts directly with `avatar view 1`.
    rig.satCam.isActive = true;
    rig.run(u"action=setView&viewId=standard");  // the standard view leaves the satellite camera
    rig.run(u"action=chatHistory&toggle=1");     // not shown: shown
    rig.run(u"action=chatHistory&toggle=1");     // shown: hidden
    rig.run(u"action=chatHistory");              // shown
    rig.run(u"action=chatHistory");              // without toggle shown again
    // With the dialog closed this command records `changeMe toggle`; here it must add no line, so
    // an open dialog is not closed by it.
    rig.targets.changeMeOpen = true;
    rig.run(u"action=changeMe");                 // already open: nothing
    EXPECT_EQ(rig.log.lines, (Lines{"satcam active 0", "avatar view 1", "sound guiman/camera_pov.ogg 0.350000",
                                    "marks view", "chat history show", "marks chat history", "chat history hide",
                                    "marks chat history", "chat history show", "marks chat history",
                                    "chat history show", "marks chat history"}));
    // The second comparison is then about the three following commands alone.
    rig.log.lines.clear();
    rig.voice.released = false;  // talking
    rig.run(u"action=voiceTalk&toggle=1");
    // With the field already on, `toggle=1` switches it off, and the command with `toggle=0` then
    // switches it on.
    rig.pilot.field = true;
    rig.run(u"action=forcefield&toggle=1");
    rig.run(u"action=forcefield&toggle=0");
    EXPECT_EQ(rig.log.lines, (Lines{"voice talk 0", "pilot forcefield 0", "pilot forcefield 1"}));
}

// Covers a pilot that disappears while the handler still holds it: its commands must turn into
// nothing, without touching the freed memory.
TEST(GuiCommandTable, ThePilotsCommandsStopOnceItsAvatarsDomainEnds)
{
    CommandRig rig;
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    RecordingPilot* pilot = nullptr;
    {
        FidSystemScope system;
        id = fids->newFid(0x100);
        // The pilot is constructed inside memory belonging to the domain `id`, so it ends with
        // that domain and the test must not delete it.
        pilot = new (fids->allocateIn(id, sizeof(RecordingPilot))) RecordingPilot(rig.log);
    }
    // Takes the place of the rig's own pilot; the two commands below prove that it is reached
    // while its domain exists.
    rig.commands->setPilotAvatar(pilot);
    rig.run(u"action=forcefield");
    rig.run(u"action=autoChatGroup&toggle=1");
    EXPECT_EQ(rig.log.lines, (Lines{"pilot forcefield 1", "pilot autoChatGroup 0"}));
    // The avatar's memory goes with its domain; the handler no longer reaches it.
    fids->terminateFid(id);
    rig.log.lines.clear();
    rig.run(u"action=forcefield");
    rig.run(u"action=autoChatGroup&toggle=1");
    // With a pilot this records three lines, the first being `avatar view 4`. Only that line
    // depends on the avatar; the sound and the mark are still made.
    rig.run(u"action=setView&viewId=face");
    EXPECT_EQ(rig.log.lines, (Lines{"sound guiman/camera_pov.ogg 0.350000", "marks view"}));
}

TEST(GuiCommandTable, AnInstantMessageStartsOneCallWithTwentyAvatarsAndTheChosenName)
{
    CommandRig rig;
    std::u16string query = u"action=im";
    std::string expected = "call start 20 [";
    // The query names 25 avatars but the expected list stops at 20; the last five must be dropped
    // without a second call being started.
    for (int i = 1; i <= 25; ++i) {
        const std::string doid = std::to_string(i);
        query += u"&av=" + std::u16string(doid.begin(), doid.end());
        if (i <= 20)
            expected += (i > 1 ? "," : "") + std::to_string(i);
    }
    // `<null>` stands where `factDetails` would appear, as the query has none, and the chosen name
    // comes last.
    expected += "] <null> 01 nouser Ann";
    rig.targets.chosenName = StringId(u"Ann");
    rig.run(query);
    EXPECT_EQ(rig.log.lines, (Lines{expected}));
    // The call uses up the chosen name, so the next message does not start with it.
    EXPECT_TRUE(rig.targets.chosenName.isNull());
}

TEST(GuiCommandTable, WithoutRoomForAnotherCallTheUserIsTold)
{
    CommandRig rig;
    // With room for a call the same query opens dialog 74; here a message to the user replaces the
    // dialog.
    rig.calls.allowed = false;
    rig.run(u"action=im");
    ASSERT_EQ(rig.log.lines.size(), 1u);
    // `rfind` with position 0 tests only for the prefix, which leaves the wording of the message
    // free.
    EXPECT_EQ(rig.log.lines[0].rfind("sysmesg 0 0 ", 0), 0u) << rig.log.lines[0];
}

TEST(GuiCommandTable, BuddyCommandsBeforeTheGroupsAreReadyOnlyTellTheUser)
{
    // The same three queries reach their groups in the table above; the only difference here is
    // `isReady`.
    for (const WChar* query : {u"action=removeBuddy&av=8", u"action=removeIgnore&av=9", u"action=addBuddy&av=7"}) {
        CommandRig rig;
        rig.groups.isReady = false;
        rig.run(query);
        // Stops the test before `lines[0]` is read from an empty list.
        ASSERT_EQ(rig.log.lines.size(), 1u) << NarrowText(query);
        EXPECT_EQ(rig.log.lines[0].rfind("sysmesg 0 0 ", 0), 0u) << rig.log.lines[0];
    }
    // Without a doid, adding a buddy opens the dialog whatever the groups' state.
    CommandRig rig;
    rig.groups.isReady = false;
    rig.run(u"action=addBuddy");
    EXPECT_EQ(rig.log.lines, (Lines{"dialog 77"}));
}

TEST(GuiCommandTable, AnEmailListsTheFirstTwentyDoidsInItsWindow)
{
    CommandRig rig;
    std::u16string query = u"action=email&originCode=3";
    std::string list;
    for (int i = 0; i < 25; ++i) {
        // These numbers lie just below the largest unsigned 64-bit value and do not fit a signed
        // one, so they would come out changed if a doid passed through a signed type. The highest
        // is 18446744073709551024, which still does not overflow.
        const std::string doid = std::to_string(18446744073709551000ull + static_cast<unsigned>(i));
        query += u"&av=" + std::u16string(doid.begin(), doid.end());
        if (i < 20)
            list += doid + "%2c";  // the "," after each doid, percent-encoded into the URL
    }
    rig.run(query);
    // The separator after the twentieth doid stays in the list, and `originCode=3` fills the
    // `%llu` of the mapping.
    EXPECT_EQ(rig.spawner.calls, (Lines{"reuse Zamta_Email http://www.example.test/email?to=" + list + "&origin=3 bar"}));
}

TEST(GuiCommandTable, AFlashAnswerGoesOnceToTheMessageWaitingForIt)
{
    CommandRig rig;
    // Both entries have the same receiver, so only the tag in the recorded answer shows which
    // message was found.
    rig.commands->addPendingFlashResponse(StringId(u"m1"), &rig.targets, StringId(u"tag1"));
    rig.commands->addPendingFlashResponse(StringId(u"m2"), &rig.targets, StringId(u"tag2"));
    // An unknown id and a missing id must not use up a waiting entry: `m2` and `m1` are still
    // answered below.
    rig.run(u"action=flashresponse&id=m9&button=0");
    rig.run(u"action=flashresponse&button=0");
    EXPECT_TRUE(rig.log.lines.empty());
    rig.run(u"action=flashresponse&id=m2&button=1");
    // The first answer removed the entry, so the repeat records nothing. Answering `m2` before
    // `m1` shows that entries are found by id and not by order.
    rig.run(u"action=flashresponse&id=m2&button=1");
    rig.run(u"action=flashresponse&id=m1&button=0");
    EXPECT_EQ(rig.log.lines, (Lines{"flash answer tag2 1", "flash answer tag1 0"}));
}

TEST(GuiCommandTable, LogLinesCarryOutsideTextAsArgumentsAndCutTheQuery)
{
    TestLogCapture log(u"GuiMan");
    CommandRig rig;
    // `%25` decodes to `%`, so the action becomes `%s%n%x`. Used as a format string it would be
    // interpreted; the log must show it unchanged.
    rig.run(u"action=%25s%25n%25x");
    EXPECT_TRUE(log.has(u"tag=7cb16596 Invalid action '%s%n%x' passed to GuiManMenuSupport2::handleGuiCommand\n", 2));
    // The query is 2015 characters long: 15 up to `pad=` and 2000 of padding. The log keeps the
    // first 1024, that is, those 15 and 1009 of the padding.
    const std::u16string query = u"action=map&pad=" + std::u16string(2000, u'a');
    rig.run(query);
    EXPECT_TRUE(log.has(u"handleGuiCommand called action:map querystring:" + query.substr(0, 1024) + u"\n", 5));
}

TEST(GuiCommandTable, FromOutsideTheMicrophoneStaysOffAndFromTheUserItIsSwitched)
{
    TestLogCapture log(u"GuiMan");
    CommandRig rig;
    // Both forms are refused, with and without `toggle`, before the voice service is called, and
    // each refusal is logged.
    rig.run(u"action=voiceTalk", GuiCommandOriginOutside);
    rig.run(u"action=voiceTalk&toggle=1", GuiCommandOriginOutside);
    EXPECT_TRUE(rig.log.lines.empty());
    EXPECT_EQ(log.count(u"handleGuiCommand: action 'voiceTalk' from outside refused\n", 2), 2);
    rig.run(u"action=addBuddy&av=7", GuiCommandOriginOutside);
    rig.run(u"action=voiceTalk");
    // One list for both origins: the outside buddy command and the user's own `voiceTalk` got
    // through, while the two refused commands left no line.
    EXPECT_EQ(rig.log.lines, (Lines{"group 1 add 7", "voice talk 1"}));
}

} // namespace
