// The avatar choices: a menu row's dialog settings, the choice turned into the command again
// (through the real command handler, over recording services), the "SelectAvatarDialog" service,
// and the query before ignoring avatars.
#include "GuiMan/GuiManAvatarChoice.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeXmlSource.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "Gui/RecordingSelectAvatarDialog.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManCommandTargets.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingWindowSpawner.h"
#include "RecordingXmlServices.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWorld.h"
#include "TestLogCapture.h"
#include "Ui/PiUiWindow.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "ConfigureTestUrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Stands in for the viewport: a parentless 800 by 600 window at the origin. The fixture installs
// it in the environment, and one test swaps it for null to see the query refused.
struct PlainWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return 800; }
    int clientHeight() override { return 600; }
};

// The message bar: records the queries shown and cancelled.
struct RecordingMessageBar final : PixGuiManMessageManager
{
    // The short form goes through the long one with no buttons, a zero timeout and no user, so a
    // message shown this way also takes a number and resets the kept user to null.
    u64 showMessage(u32 type, const WChar* text) override { return showMessage(type, text, nullptr, 0, 0.0, nullptr); }
    u64 showMessage(u32 type, const WChar* text, const WChar* const* buttons, int count, double timeout,
                    PixGuiManMessageUser* u) override
    {
        // The id is raised before it is written, so the first message of a test is 41, the next
        // 42. The expected lines in the tests rely on this numbering.
        std::string line = "show " + std::to_string(++lastId) + " type " + std::to_string(type) + " \"" +
                           NarrowText(text) + "\"";
        for (int i = 0; i < count; ++i)
            line += " [" + NarrowText(buttons[i]) + "]";
        // std::to_string writes a double with six decimals, which is why a zero timeout reads
        // 0.000000 in the expected lines.
        line += " " + std::to_string(timeout);
        lines.push_back(line);
        // Kept so that a test can play the player's answer by calling onMessageResponse on it with
        // a message id and a button index.
        user = u;
        return lastId;
    }
    // Cancelling is only written down: the kept user stays set and is not told, so a test can
    // still deliver a late answer for the cancelled id.
    void cancelMessage(u64 id) override { lines.push_back("cancel " + std::to_string(id)); }
    bool respondToMessage(u64, int) override { return true; }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool) override {}
    bool messageBarVisible() override { return true; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener*) override { return nullptr; }
    void removeMessageListener(GuiManMessageListenerNode*) override {}

    Lines lines;
    u64 lastId = 40;
    PixGuiManMessageUser* user = nullptr;
};

// Gives a message description its text the way the data file would. The handle is registered first
// because its portableId is the key of the row; a one-row XML document with that id, the format
// and the key order is then run through the real sprintf service.
void LoadFormat(const WChar* description, const std::u16string& format, const std::u16string& keys)
{
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(description, u"memberNames=%s");
    std::u16string hash;
    // The id is written as decimal digits, which are plain ASCII, so widening char by char is
    // enough.
    for (char c : std::to_string(h->portableId))
        hash.push_back(static_cast<char16_t>(c));
    // The source lives on the stack while the service is given its address, so the service is
    // deleted before this function returns.
    FakeXmlSource source;
    source.document = u"<Rows><Row><DDSHASH>" + hash + u"</DDSHASH><FORMAT_STRING>" + format +
                      u"</FORMAT_STRING><KEY_ORDER_QUERY>" + keys + u"</KEY_ORDER_QUERY></Row></Rows>";
    PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
    service->setXmlSource(&source);
    service->setXmlSourceName(u"/Resources/Messages/data_driven_sprintf.en.xml");
    service->loadStaticData();
    service->deleteMe();
}

class AvatarChoiceTest : public ::testing::Test
{
protected:
    // Builds the fixture from the outside in: message formats and menu rows, then the environment
    // with its recorders, then the avatar choice, and last the command handler that is handed the
    // choice. Both objects get their environment before they are switched to operating.
    void SetUp() override
    {
        LoadFormat(u"SystemMessageIgnoreMultipleMembers", u"Ignore %s?", u"key=memberNames");
        LoadFormat(u"System Message: If you ignore this member, he or she will not be able to communicate with you "
                   u"in any manner. You can use Stop Ignoring under the Avatar's menu to end the ignore. Do you Want "
                   u"to start ignoring this member?",
                   u"Ignore one: %s?", u"key=memberNames");
        // The tests index GuiManMenuItemDefs by row number, so the table has to be filled before
        // any dialog is opened from it.
        fillGuiManMenuItemDefs();
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        windows = NewGuiWindowManager1();
        SetGuiWindowManager(e, windows->guiWindowManager());
        SetViewportWindow(e, &view);
        SetGuiManMessageManager(e, &bar);
        SetVersionedXmlServiceMan(e, &xml);
        SetCallManager(e, &calls);
        SetSysMesgSender(e, &sysMesgs);
        // Variables set by name carry no interface type in the name, so the cast states which base
        // of the recorder is stored.
        e->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&places));
        e->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups));
        choice = NewGuiManAvatarChoice();
        choice->setEnvironment(e);
        choice->setDialogMaker(&dialogs);
        choice->setRunMode(RunModeOperating);
        commands = NewGuiManGuiCommands();
        commands->setEnvironment(e);
        // This link lets a command without an avatar, such as action=email, open a dialog through
        // the choice. With av given, as in action=im&av=9, the command runs at once.
        commands->setAvatarChoice(choice->avatarChoice());
        commands->setRunMode(RunModeOperating);
    }
    // Goes down in the reverse order of SetUp: the commands hold the choice, so they are frozen
    // and deleted before it, and the environment that both were given goes last.
    void TearDown() override
    {
        commands->setRunMode(RunModeFrozen);
        commands->deleteMe();
        choice->setRunMode(RunModeFrozen);
        choice->deleteMe();
        windows->deleteMe();
        env->deleteMe();
    }
    // Sends a query string through the real handler. The query object is local, so it lasts just
    // for the call.
    void run(const WChar* query)
    {
        PoxHttpQuery q;
        q.setQueryString(query);
        commands->actionFacilitator()->performQuery(&q);
    }
    // Read it again after each dialog is opened: the value comes from the dialog maker, and a user
    // kept from an earlier dialog may be out of date.
    PixGuiManSelectAvatarDialogUser* user() { return dialogs.user; }

    TestLogCapture quiet{u"DataDriven"};
    // One log shared by the places, groups, calls and system message recorders, so an empty log
    // means none of the four was asked for anything. It is declared before them because they are
    // built from it. The dialogs, message bar and XML services keep their own records.
    GuiCommandLog log;
    RecordingPlaces places{log};
    RecordingGroups groups{log};
    RecordingCalls calls{log};
    RecordingSysMesgs sysMesgs{log};
    RecordingSelectAvatarDialogMaker dialogs;
    RecordingMessageBar bar;
    RecordingXmlServices xml;
    PlainWindow view;
    PoxGuiWindowManager* windows = nullptr;
    PoxHashingEnvironment* env = nullptr;
    PoxGuiManAvatarChoice* choice = nullptr;
    PoxGuiManGuiCommands* commands = nullptr;
};

TEST_F(AvatarChoiceTest, AMenuRowsDialogGetsTheRowsSettingsInOrder)
{
    // No av is given, so the handler has nobody to act on and asks for a person with the e-mail
    // row's dialog. The comparison covers the order of the settings as well as their values, with
    // run as the last step.
    run(u"action=email");
    ASSERT_NE(dialogs.current, nullptr);
    EXPECT_EQ(dialogs.current->settings,
              (Lines{"position -1,-1", "title Email", "prompt Choose person(s) to Email: ", "button Email",
                     "morePeople 1", "typeIn 1 Enter the name of the person you would like to Email:", "categories 1",
                     "mode 2", "hidePilot 1", "locals 1", "online 1", "offline 0", "excludeBuddies 0",
                     "excludeIgnores 0", "ignores 0", "run 3"}));
    // The ignore list: no button text (the dialog keeps its own), no type-in button; the open dialog
    // is released first.
    choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[67]);
    // One release is the e-mail dialog's; the ignore list is still open and so is not counted.
    EXPECT_EQ(dialogs.released, 1);
    EXPECT_EQ(dialogs.current->settings,
              (Lines{"position -1,-1", "title Ignore List", "prompt My Ignore List", "morePeople 0", "typeIn 0 <null>",
                     "categories 1", "mode 0", "hidePilot 1", "locals 0", "online 0", "offline 0",
                     "excludeBuddies 0", "excludeIgnores 0", "ignores 1", "run 3"}));
}

TEST_F(AvatarChoiceTest, AChosenAvatarRunsTheCommandOfTheDialogsPurpose)
{
    // Each row is paired with the calls that choosing avatar 31 must leave in the log. Group 0 is
    // the ignore list and group 1 the buddy list. Row 67 shows the ignore list, so a choice there
    // runs no command yet still closes the dialog.
    const struct
    {
        int row;
        Lines calls;
    } cases[] = {
        {69, {"places summon 31 <null>"}},
        {70, {"places goto 31"}},
        {77, {"group 1 add 31"}},
        {78, {"group 1 remove 31"}},
        {66, {"group 0 remove 31"}},
        {67, {}},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that a command from the row before cannot satisfy this one.
        log.lines.clear();
        choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[c.row]);
        // The third argument marks the last choice. With false the dialog would stay open for more
        // avatars.
        user()->avatarSelected(31, u"Ann", true, u"");
        EXPECT_EQ(log.lines, c.calls) << c.row;
        EXPECT_EQ(dialogs.current, nullptr) << c.row;  // the last choice closes the dialog
    }
    // Adding an ignore asks first.
    choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[65]);
    user()->avatarSelected(32, u"Bob", true, u"");
    // A single name takes the one-member format. The order of the buttons matters: an answer gives
    // the index, so 0 is Ok and 1 is Cancel.
    EXPECT_EQ(bar.lines, (Lines{"show 41 type 0 \"Ignore one: Bob?\" [" + NarrowText(GuiConstantsCommonWordOk.text()) +
                                "] [" + NarrowText(GuiConstantsCommonWordCancel.text()) + "] 0.000000"}));
}

TEST_F(AvatarChoiceTest, IgnoringTheSameAvatarTwiceChangesNothingAndASecondJoinsTheQuery)
{
    run(u"action=addIgnore&av=5&avName=Ann");
    // The avatar is already in the open query, so nothing is cancelled or shown again and the bar
    // keeps its single line.
    run(u"action=addIgnore&av=5&avName=Ann");
    ASSERT_EQ(bar.lines.size(), 1u);
    EXPECT_EQ(bar.lines[0].rfind("show 41 type 0 \"Ignore one: Ann?\"", 0), 0u) << bar.lines[0];
    // A name from outside is an argument, never a format.
    run(u"action=addIgnore&av=6&avName=%25s%25n");
    ASSERT_EQ(bar.lines.size(), 3u);
    // A second avatar replaces the open query instead of adding another: 41 is cancelled, then 42
    // names both. With the first show that makes three lines.
    EXPECT_EQ(bar.lines[1], "cancel 41");
    // In the query string %25 stands for a percent sign, so the name arrives as the literal text
    // %s%n. It has to appear unchanged; used as a format it would read arguments that do not
    // exist. Two names also switch to the plural format.
    EXPECT_EQ(bar.lines[2].rfind("show 42 type 0 \"Ignore Ann, %s%n?\"", 0), 0u) << bar.lines[2];
    // Ok ignores both; an answer for another message is not ours.
    bar.user->onMessageResponse(41, 0);
    // Message 41 was replaced by 42, so a late Ok for it must not add the avatars.
    EXPECT_TRUE(log.lines.empty());
    bar.user->onMessageResponse(42, 0);
    // The avatars are added in the order in which they were asked about.
    EXPECT_EQ(log.lines, (Lines{"group 0 add 5", "group 0 add 6"}));
    // The query is over: the same avatar may be asked about again.
    run(u"action=addIgnore&av=5&avName=Ann");
    EXPECT_EQ(bar.lines.back().rfind("show 43 type 0 \"Ignore one: Ann?\"", 0), 0u) << bar.lines.back();
    bar.user->onMessageResponse(43, 1);
    EXPECT_EQ(log.lines.size(), 2u);  // Cancel adds nothing
}

TEST_F(AvatarChoiceTest, TheMemberNamesStayWithinTheMessagesBound)
{
    // Two names of 200 characters cannot both fit, which forces the cut into the second one.
    const std::u16string longName(200, u'x');
    run((u"action=addIgnore&av=5&avName=" + longName).c_str());
    run((u"action=addIgnore&av=6&avName=" + longName).c_str());
    const std::string& shown = bar.lines.back();
    // The message is formatted into 256 characters: 255 of text, the names joined with ", " and cut.
    const std::string text = "Ignore " + std::string(200, 'x') + ", " + std::string(46, 'x');
    // Checks the sum behind the expected text: 7 for "Ignore " with its space, 200 for the first
    // name, 2 for the separator and 46 left of the second name make 255. The closing question mark
    // is lost to the cut too.
    ASSERT_EQ(text.size(), 255u);
    // The closing quote and the opening bracket of the first button are part of the match, so a
    // text longer than 255 characters would fail here.
    EXPECT_EQ(shown.rfind("show 42 type 0 \"" + text + "\" [", 0), 0u) << shown;
}

TEST_F(AvatarChoiceTest, WithoutAViewportTheIgnoreQueryIsNotShown)
{
    TestLogCapture captured(u"GuiMan");
    // Takes away the window the query would be opened in, while the message bar stays available.
    // The query must be refused before the bar is reached.
    SetViewportWindow(env->environment(), nullptr);
    run(u"action=addIgnore&av=5&avName=Ann");
    EXPECT_TRUE(bar.lines.empty());
    EXPECT_TRUE(captured.has(
        u"GuiManMenuSupport2::makeIgnoreQuery no UiWindow/WindowManager; can't open query dialog\n", 3));
    SetViewportWindow(env->environment(), &view);
    run(u"action=addIgnore&av=5&avName=Ann");  // the doid did not join the list
    // Had the refused avatar stayed in the list, this request would count as a repeat, as in the
    // test of ignoring twice, and the bar would still be empty.
    EXPECT_EQ(bar.lines.size(), 1u);
}

TEST_F(AvatarChoiceTest, TwentyFiveAvatarsForAnImStartOneCallWithTwenty)
{
    TestLogCapture captured(u"GuiMan");
    run(u"action=im");
    ASSERT_NE(user(), nullptr);
    // Grows in step with the choices into "1,2,...,20". Doids 21 to 25 are chosen but left out,
    // since one call takes at most 20.
    std::string expected = "call start 20 [";
    for (u64 doid = 1; doid <= 25; ++doid) {
        // Only the first choice is named Ann and only the 25th is marked last. The expected line
        // therefore shows that the call takes its name from the first avatar and is started once,
        // at the end.
        user()->avatarSelected(doid, doid == 1 ? u"Ann" : u"Other", doid == 25, u"club");
        if (doid <= 20)
            expected += (doid > 1 ? "," : "") + std::to_string(doid);
    }
    expected += "] club 01 nouser Ann";
    EXPECT_EQ(log.lines, (Lines{expected}));
    EXPECT_TRUE(captured.has(u"Too many doids to call at once, reducing\n", 4));
    EXPECT_EQ(dialogs.current, nullptr);
}

TEST_F(AvatarChoiceTest, AnImDialogEndedBeforeItsLastChoiceLeavesNoNameForTheNextCall)
{
    run(u"action=im");
    ASSERT_NE(user(), nullptr);
    user()->avatarSelected(7, u"Ann", false, u"");
    // Ends the dialog while avatar 7 is chosen but no last choice has come: no call may start, and
    // the remembered name has to be dropped with it.
    user()->notifyDialogTerminated();
    EXPECT_TRUE(log.lines.empty());
    // A later call started elsewhere is not named after the avatar of the ended dialog.
    run(u"action=im&av=9");
    // Both the name and the text that comes with a choice read <null>, so neither was carried over
    // from the ended dialog.
    EXPECT_EQ(log.lines, (Lines{"call start 1 [9] <null> 01 nouser <null>"}));
}

TEST_F(AvatarChoiceTest, ADoidOfZeroRunsNothingButTheLastChoiceStillEndsTheDialog)
{
    run(u"action=addBuddy");
    // A doid of zero names nobody, so no command runs, and as this is not the last choice the
    // dialog stays open.
    user()->avatarSelected(0, u"Nobody", false, u"");
    EXPECT_NE(dialogs.current, nullptr);
    // The end of the dialog depends on the last-choice flag and not on a usable doid; otherwise
    // this dialog would stay open with nothing more to come.
    user()->avatarSelected(0, u"Nobody", true, u"");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(dialogs.current, nullptr);
    EXPECT_EQ(dialogs.released, 1);
}

TEST_F(AvatarChoiceTest, TheServiceAnswersTheChosenDoidOrDeclinesAClosedDialog)
{
    // The name is already there because the choice registered itself as provider during SetUp.
    EXPECT_EQ(xml.name, "SelectAvatarDialog");
    PoxHttpQuery query;
    // Covers the ways a setting can arrive: 1 and true both switch it on, 0 switches it off, and
    // one left out keeps its default, as the prompt shows with <null>.
    query.setQueryString(u"dialogTitleBarText=Pick&dialogHidePilot=1&dialogListLocals=true&dialogShowCategoryNames=0");
    // No real request is built. The address of the recorder's token serves as the opaque request
    // handle passed to the provider.
    auto* request = reinterpret_cast<VersionedXmlOpenRequest*>(&xml.requestToken);
    xml.provider->requestXmlData(&xml, nullptr, request, 0, &query);
    ASSERT_NE(dialogs.current, nullptr);
    EXPECT_EQ(dialogs.current->settings,
              (Lines{"position -1,-1", "title Pick", "prompt <null>", "morePeople 1", "typeIn 1 Enter an avatar's name:",
                     "categories 0", "mode 1", "hidePilot 1", "locals 1", "online 0", "offline 0", "excludeBuddies 0",
                     "excludeIgnores 0", "ignores 0", "run 3"}));
    // This is the largest 64-bit unsigned value. Handled as a signed number it would come out as
    // -1, so the answer shows that the doid stays unsigned all the way into the XML.
    user()->avatarSelected(18446744073709551615ull, u"Max", true, u"");
    EXPECT_EQ(xml.answers, (Lines{"<SelectAvatarResponse><SelectedAvatarDoid>18446744073709551615</SelectedAvatarDoid>"
                                  "</SelectAvatarResponse>"}));
    // A second request whose dialog is closed without a choice is declined.
    xml.provider->requestXmlData(&xml, nullptr, request, 0, &query);
    // The requester still has to get an answer when the dialog is closed without a choice, here
    // "unavailable".
    user()->notifyDialogTerminated();
    EXPECT_EQ(xml.answers.back(), "unavailable");
    EXPECT_EQ(dialogs.current, nullptr);
    // A dialog opened for the service answers its requester and must not run a menu command as
    // well.
    EXPECT_TRUE(log.lines.empty());
}

// Supplies the pilot's doid, 1000, which the new-conversation page must carry as initiatordoid.
struct PilotDirectory final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return 1000; }
};

// Grants a requested client state at once, so a test can read from state whether focus was asked
// to move out.
struct FocusRequests final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { state = s; }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
};

// Runs a text through the same encoder the expected page arguments went through, so the tables can
// be written in readable form.
std::string Encoded(const WChar* text)
{
    WChar out[192];
    UrlQueryEncode(out, 192, text, 0);
    return NarrowText(out);
}

TEST_F(AvatarChoiceTest, MorePeopleOpensTheFindPersonPageOfThePurposeOrTheEmailSearch)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    // The FindPerson mapping has ten places, so each row of the table below lists ten parts. Base
    // is replaced by the address given under UrlVars.
    chain.appendString(u"<UrlConfig><UrlMappings>"
                       u"<FindPerson>Base/find/%s/%s/%s/%s/%s/%s/%s/%s/%s/%s</FindPerson>"
                       u"<EmailSearchUrl>Base/emailsearch?origin=%llu</EmailSearchUrl>"
                       u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    // Released straight after configuring: the generator has to answer the later lookups without
    // the document.
    doc->release();
    RecordingWindowSpawner spawner;
    FocusRequests focus;
    PilotDirectory pilot;
    PixEnvironment* e = env->environment();
    e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
    e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&focus));
    SetWobLocatarDirectory(e, &pilot);
    // These ids end up in the add-member commands: 77 for the ignore list and 55 for the buddy
    // list. The id 77 has nothing to do with menu row 77.
    groups.ids[0] = 77;
    groups.ids[1] = 55;

    // The page's texts are the common words' texts, query-encoded.
    // The page's texts are the common words' texts, query-encoded; the URL's mapping encodes each
    // argument once more, so each part of the path decodes to what the page was handed.
    const auto word = [](const char16_t* description) {
        GuiConstantsCommonWord w(description);
        return Encoded(w.text());
    };
    const std::string add = Encoded(GuiConstantsCommonWordAdd.text());
    const std::string begin = Encoded(GuiConstantsCommonWordBegin.text());
    const std::string matches = word(u"CommonWord: Find Matches");
    const std::string buddies = word(u"CommonWord: Add To Buddy List");
    const std::string ignores = word(u"CommonWord: Add To Ignore List");
    const std::string conversation = word(u"CommonWord: Create Conversation");
    // The eighth part is a whole command passed on to the page. It is listed encoded because the
    // test decodes each part once, which removes the mapping's encoding and leaves the argument's
    // own.
    const struct
    {
        int row;
        std::vector<std::string> parts;
    } cases[] = {
        {77, {buddies, matches, buddies, "", "1", add, add, Encoded(u"Group/addMember?GroupId=55"), "AddMemberDoid",
              "farp_addbuddy_result.xsl"}},
        {65, {ignores, matches, ignores, "", "1", add, add, Encoded(u"Group/addMember?GroupId=77"), "AddMemberDoid",
              "farp_addignore_result.xsl"}},
        {74, {conversation, matches, conversation, "", "0", begin, begin,
              Encoded(u"CallServer/createnewconversation?initiatordoid=1000"), "inviteddoid", "farp_newcall_result.xsl"}},
    };
    // The spawner's record is the word reuse, the window's name and the URL, followed by " bar".
    // The ten parts lie between this prefix and those last four characters.
    const std::string page = "reuse Zamta_Find_An_Avatar http://www.example.test/find/";
    for (const auto& c : cases) {
        spawner.calls.clear();
        // Set back for each row, so that the later check sees a move made by this row and not by
        // the one before.
        focus.state = OutZamtaClientStateInZamta;
        choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[c.row]);
        user()->morePeopleSelected();
        // An assertion that stops the test, because the next line reads the first call.
        ASSERT_EQ(spawner.calls.size(), 1u) << c.row;
        const std::string& opened = spawner.calls[0];
        ASSERT_EQ(opened.rfind(page, 0), 0u) << opened;
        ASSERT_EQ(opened.substr(opened.size() - 4), " bar");
        std::vector<std::string> parts;
        std::u16string path;
        for (char ch : opened.substr(page.size(), opened.size() - page.size() - 4))
            path.push_back(static_cast<char16_t>(ch));
        size_t from = 0;
        // Splits at the slashes. A slash inside an argument is encoded and does not split, and two
        // slashes in a row give an empty part, as the fourth one is. The last part has no slash
        // after it, which ends the loop.
        for (;;) {
            const size_t slash = path.find(u'/', from);
            const std::u16string part = path.substr(from, slash == std::u16string::npos ? std::u16string::npos : slash - from);
            // The limit passed to the decoder is one less than the buffer's 512 places.
            WChar decoded[512];
            UrlDecode(decoded, 511, part.c_str(), part.size());
            parts.push_back(NarrowText(decoded));
            if (slash == std::u16string::npos)
                break;
            from = slash + 1;
        }
        EXPECT_EQ(parts, c.parts) << c.row;
        EXPECT_EQ(focus.state, OutZamtaClientStateOutZamta) << c.row;
        EXPECT_EQ(dialogs.current, nullptr) << c.row;
    }
    // E-mail: the search page in the e-mail window.
    spawner.calls.clear();
    choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[62]);
    user()->morePeopleSelected();
    EXPECT_EQ(spawner.calls, std::vector<std::string>{"reuse Zamta_Email http://www.example.test/emailsearch?origin=2 bar"});
    // Without a search page nothing opens, the text says why and the client keeps its focus.
    {
        TestLogCapture captured(u"GuiMan");
        // Comes after the page checks because it replaces the mappings they need. With no mapping
        // the search page has no URL to open.
        ConfigureTestUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
        spawner.calls.clear();
        focus.state = OutZamtaClientStateInZamta;
        choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[62]);
        user()->morePeopleSelected();
        EXPECT_TRUE(spawner.calls.empty());
        EXPECT_EQ(focus.state, OutZamtaClientStateInZamta);
        EXPECT_TRUE(captured.has(u"GuiManMenuSupport2::launchUrlWithTargetName called with url == NULL and "
                                 u"windowName = Zamta_Email, can't do anything with that.\n",
                                 3));
    }
    // Without the group's id, and for other purposes, nothing opens.
    groups.ids[1] = 0;
    spawner.calls.clear();
    for (int row : {77, 69}) {
        choice->openSelectAvatarDialogWith(GuiManMenuItemDefs[row]);
        user()->morePeopleSelected();
    }
    EXPECT_TRUE(spawner.calls.empty());
    // The spawner, focus and pilot objects are locals of this test, but the environment lasts
    // until TearDown, where the commands and the choice are still frozen and deleted. Unsetting
    // them here leaves no pointer to a dead object.
    e->setVariable(OutZamtaWindowSpawnerEnvName, nullptr);
    e->setVariable(OutZamtaTransitionManagerEnvName, nullptr);
    SetWobLocatarDirectory(e, nullptr);
}

} // namespace
