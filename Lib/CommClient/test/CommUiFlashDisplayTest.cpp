// The conversation window against recording Flash windows: the movie's variables and message
// data, members and their names, chat logs, the sending rate and the movie's commands.
#include "CommClient/CommUiFlashDisplay.h"

#include "ChatLog/ChatLogManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "NullSoundManager3.h"
#include "RecordingUiSounds.h"
#include "RecordingAvatarDirectory.h"
#include "FakeGroup.h"
#include "FakeGroupManager.h"
#include "OneBuddyGroups.h"
#include "PublishedFocusRing.h"
#include "RecordingFlashWindows.h"
#include "RecordingTransitionManager.h"
#include "RecordingWindowSpawner.h"
#include "RecordingXmlServices.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PixPlatformClipboard.h"
#include "Url/PoxUrlGenerator.h"
#include "VirtualQueue.h"
#include "ZoneApi/PixPlacesManager.h"

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Drives the conversation window from its three sides: as the call manager through the display, as
// the movie through command() and the movie's user, and as the event loop through a virtual queue.
// The fixture publishes recording fakes in an environment, and the tests compare the strings these
// collect. A shown line waits until its author's name has been answered and is then fetched as
// XML; a fetch consumes what it delivers. The environment is given plain pointers, so a fake local
// to a test is taken out of it again before the test ends.
constexpr u64 kPilot = 100;
constexpr u64 kOwner = 300;
constexpr u64 kGroup = 4711;

// Widens one char to one UTF-16 unit, so it is meant for ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Replaces the mappings of the shared default generator. The fixture's constructor calls it for
// each test, so a test that configures other mappings does not pass them on to the next one.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Keeps the logs after the window has closed them, so that a test can still read their lines.
struct RecordingLogs final : PixChatLogFactory
{
    struct Log final : ChatLog
    {
        void close() override { closed = true; }
        void addLine(const WChar* name, const WChar* text, u32 colour) override
        {
            // One string holds name, text and colour. The colour is printed in decimal, so the
            // owner's 0x123456 appears as 1193046.
            lines.push_back(NarrowText(name) + ": " + NarrowText(text) + " " + std::to_string(colour));
        }
        const WChar* fileName() override { return u"/home/u/ChatLogs/Zamta_IM_1.htm"; }
        Lines lines;
        bool closed = false;
    };
    ChatLog* newChatLog(const WChar* name) override
    {
        names.push_back(NarrowText(name));
        // Held by pointer, so that the address handed to the window stays valid when the vector
        // grows.
        logs.push_back(std::make_unique<Log>());
        return logs.back().get();
    }
    Lines names;
    std::vector<std::unique_ptr<Log>> logs;
};

// The call manager's side of the window.
struct Conversation final : PixCommUiConversation
{
    void userEnteredText(const WChar* text) override { events.push_back("send " + NarrowText(text)); }
    // Only the owner has a colour other than 0, so a line's colour tells whether the author's doid
    // was asked for.
    u32 chatColor(u64 doid) override { return doid == kOwner ? 0x123456 : 0; }
    void invitePerson(u64 doid, StringId& details) override
    {
        events.push_back("invite " + std::to_string(doid) + " " + NarrowText(details.chars()));
    }
    void removePerson(u64 doid) override { events.push_back("remove " + std::to_string(doid)); }
    void end(bool leave) override
    {
        // Recorded before onEnd runs, because onEnd may free the window that is making this call.
        // Nothing after it may use the display.
        events.push_back(leave ? "end leave" : "end stay");
        if (onEnd)
            onEnd();
    }
    void participantJoined(u64 doid) override { events.push_back("joined " + std::to_string(doid)); }
    void participantLeft(u64 doid) override { events.push_back("left " + std::to_string(doid)); }
    void voiceActive() override { events.push_back("voice on"); }
    void voiceInactive() override { events.push_back("voice off"); }
    Lines events;
    // What the conversation does when it ends (the call manager frees the window there).
    std::function<void()> onEnd;
};

// A clipboard in memory, so the tests neither read nor change the one of the machine they run on.
struct MemoryClipboard final : PixPlatformClipboard
{
    bool text(std::u16string* out) override
    {
        // Tells an empty clipboard from one holding an empty string. On false, the caller's string
        // is left as it was.
        if (!has)
            return false;
        *out = content;
        return true;
    }
    bool clear() override
    {
        // The old content stays in the field, but text() no longer hands it out.
        has = false;
        return true;
    }
    bool setText(const std::u16string& t) override
    {
        content = t;
        has = true;
        return true;
    }
    std::u16string content;
    bool has = false;
};

// The GUI's avatar pickers: each opened picker keeps its texts and user; the test chooses.
struct RecordingPickers final : PixCommUiAvatarPickers
{
    struct Picker final : PixCommUiAvatarPicker
    {
        // Only marks the picker as closed; the object stays, so a test can look at it after the
        // window has let go of it.
        void close() override { closed = true; }
        std::string texts;
        PixCommUiAvatarPickerUser* user = nullptr;
        bool closed = false;
    };
    PixCommUiAvatarPicker* openAvatarPicker(const CommUiAvatarPickerTexts& t, PixCommUiAvatarPickerUser* user) override
    {
        // Held by pointer, so a reference a test keeps to the first picker survives the opening of
        // later ones.
        pickers.push_back(std::make_unique<Picker>());
        // Joins the texts with bars so that one comparison covers them. A text left empty shows as
        // two bars in a row, as in "Remove||IM Members: 300 301" for a picker without a type-in
        // prompt.
        pickers.back()->texts = NarrowText(t.windowTitle) + "|" + NarrowText(t.prompt) + "|" + NarrowText(t.button) +
                                "|" + NarrowText(t.typeInPrompt);
        if (t.morePeople)
            pickers.back()->texts += "|more people";
        // The given avatars count only under a list name, so they are recorded only then, in the
        // order given.
        if (t.listName != nullptr) {
            pickers.back()->texts += "|" + NarrowText(t.listName) + ":";
            for (u64 doid : t.avatars)
                pickers.back()->texts += " " + std::to_string(doid);
        }
        pickers.back()->user = user;
        return pickers.back().get();
    }
    std::vector<std::unique_ptr<Picker>> pickers;
};

// Which of the doids the picker's window lets be chosen.
std::vector<bool> Allowed(RecordingPickers::Picker& picker, std::initializer_list<u64> doids)
{
    // Asks the window once for each doid and keeps the order, so {kPilot, 302, kOwner} answered
    // with {false, false, true} means that only the owner may be chosen.
    std::vector<bool> allowed;
    for (u64 doid : doids)
        allowed.push_back(picker.user->avatarAllowed(doid));
    return allowed;
}

// Holds the fakes and the environment that a window runs in. A test opens its window itself, and
// either leaves it to the destructor or frees it and sets display to null.
class CommUiTest : public ::testing::Test
{
protected:
    CommUiTest()
    {
        FidEnableFidsInThread();
        ConfigureUrls(u"<UrlConfig><UrlMappings><CommClientFlash>http://movies.test/comm.swf</CommClientFlash>"
                      u"</UrlMappings></UrlConfig>");
        // The default queue and the platform clipboard are shared by the whole process, so the
        // previous ones are kept and put back in the destructor.
        previousQueue = DefaultEventQueue();
        // Queued and timed work now waits for vq.advance(), which lets a test look at the state
        // just before and just after it is due.
        SetDefaultEventQueue(vq.queue());
        previousClipboard = Win32SetPlatformClipboard(&clipboard);
        PixEnvironment* e = env->environment();
        SetAvatarDirectory(e, &directory);
        SetVersionedXmlServiceMan(e, &xml);
        SetEventTimeClock(e, &vq.clock);
        // The cast to the interface comes first, so that the stored address is that of the
        // interface, which is what a reader of the variable expects.
        e->setVariable(StringId(u"chatLogManager"), static_cast<PixChatLogFactory*>(&logs));
        e->setVariable(StringId(CommUiFlashWindowsVariableName), static_cast<PixCommUiFlashWindows*>(&windows));
    }
    ~CommUiTest() override
    {
        // The window goes first, while the environment, the queue and the clipboard it may still
        // use are in place. The null check is for tests that have freed their window already.
        if (display != nullptr) {
            display->setRunMode(RunModeFrozen);
            display->deleteMe();
        }
        Win32SetPlatformClipboard(previousClipboard);
        SetDefaultEventQueue(previousQueue);
        env->deleteMe();
    }
    // An instant-message window of the pilot and the owner, operating.
    void open(int mode = CommUiModeIm)
    {
        // A display starts frozen. Ids, name, conversation and mode are set in that state, and
        // Operating comes last, so that the window starts with all of them known.
        display = NewCommUiFlashDisplay();
        display->setEnvironment(env->environment());
        display->setGroupId(kGroup);
        display->setPilotDoid(kPilot);
        display->setWindowName(u"Zamta_IM");
        display->setConversation(&conversation);
        display->setOwnerDoid(kOwner);
        display->setMode(mode);
        display->setRunMode(RunModeOperating);
        // The names are filled in and the open lookups answered at once, so that lines of the
        // pilot and the owner show without further steps. Guest is listed for the tests that bring
        // in 301 later.
        directory.doids = {{u"Pilot", kPilot}, {u"Owner", kOwner}, {u"Guest", 301}};
        directory.answerAll();
    }
    // A window of the pilot alone (owner 0: none set), operating.
    void openAlone(u64 owner)
    {
        // Unlike open(), this sets no window name and no mode and answers no lookup, so a test
        // that needs names has to call answerAll() itself.
        display = NewCommUiFlashDisplay();
        display->setEnvironment(env->environment());
        display->setGroupId(kGroup);
        display->setPilotDoid(kPilot);
        // With 0 the setter is not called at all, which leaves the display as it is when no owner
        // was ever given.
        if (owner != 0)
            display->setOwnerDoid(owner);
        display->setConversation(&conversation);
        display->setRunMode(RunModeOperating);
    }
    PixCommUiChatDisplay* chat() { return display->chatDisplay(); }
    // This is the first window made in the test. A test that opens a second display reaches its
    // movie through windows.movies.back(); at() throws when no window was made.
    RecordingFlashWindows::Movie& movie() { return *windows.movies.at(0); }
    // The message data the movie fetches, as compact XML.
    std::string fetch()
    {
        // Ticks the window first, so that waiting lines are announced and the variables brought up
        // to date. The tick counts like any other, which matters where a test counts ticks.
        display->chatDisplay()->refresh();
        return xml.fetch();
    }

    VirtualQueue vq;
    PiEventQueue* previousQueue = nullptr;
    PixPlatformClipboard* previousClipboard = nullptr;
    MemoryClipboard clipboard;
    RecordingAvatarDirectory directory;
    RecordingXmlServices xml;
    RecordingLogs logs;
    RecordingFlashWindows windows;
    Conversation conversation;
    // Made before the constructor's body runs and freed by hand in the destructor's body. The
    // fakes above are destroyed only after that body, so they outlast the environment that points
    // to them.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxCommUiDisplay* display = nullptr;
};

// Covers what a window hands over on opening: the movie's address from the URL mapping, its
// variables, and the provider of the message data registered under the group id.
TEST_F(CommUiTest, TheMovieGetsItsVariablesAndTheMessageDataByGroup)
{
    open();
    ASSERT_EQ(windows.movies.size(), 1u);
    EXPECT_EQ(movie().url, "http://movies.test/comm.swf");
    EXPECT_EQ(movie().name, "Zamta_IM");
    EXPECT_EQ(xml.name, "conversationData");
    EXPECT_EQ(xml.doid, kGroup);
    EXPECT_EQ(movie().variables["Zamta_Mode"], "Im");
    EXPECT_EQ(movie().variables["Zamta_GroupId"], "4711");
    // The movie gets a colour as hexadecimal text with "0x", while the chat log gets the same
    // colour as a number.
    EXPECT_EQ(movie().variables["Zamta_InputColor"], "0x123456");
    EXPECT_EQ(movie().variables["Zamta_Ready"], "1");
    EXPECT_EQ(movie().variables["Zamta_Visible"], "1");
    EXPECT_EQ(movie().variables["Zamta_CanSendData"], "1");
    // The title is set on a running window and reaches the movie at once, without a tick.
    chat()->setTitle(u"Owner IM");
    EXPECT_EQ(movie().variables["Zamta_TitleText"], "Owner IM");
    // Nothing to fetch yet.
    EXPECT_EQ(fetch(), "");
}

// Follows two lines down both paths. The movie's copy has addresses wrapped and XML characters
// escaped, while the log's copy keeps the text as it was written.
TEST_F(CommUiTest, LinesCarryNamesColoursAndWrappedAddressesToTheMovieAndTheLog)
{
    open();
    // The "&" lies inside an address and "<ok>" outside one, so escaping is checked in both
    // places. The comma after the second address must end it.
    chat()->messageLine(u"see http://x.test/a?b=1&c=2 or www.y.test, <ok>", kOwner);
    chat()->messageLine(u"hi", kPilot);
    chat()->messageLine(u"who?", 999);  // not a member: dropped
    EXPECT_EQ(fetch(), "<messageData>"
                       "<msg><color>0x123456</color><authorName>Owner</authorName>"
                       "<text>see <URL>http://x.test/a?b=1&amp;c=2</URL> or <URL>www.y.test</URL>, &lt;ok&gt;</text></msg>"
                       "<msg><color>0x0</color><authorName>Pilot</authorName><text>hi</text></msg>"
                       "</messageData>");
    // The two lines shown were announced together, once, and not line by line.
    EXPECT_EQ(xml.announcements, 1);
    // Fetched data is not delivered again.
    EXPECT_EQ(fetch(), "");
    // One log is opened, under the window's name, and both lines go to it.
    ASSERT_EQ(logs.names, (Lines{"Zamta_IM"}));
    EXPECT_EQ(logs.logs[0]->lines,
              (Lines{"Owner: see http://x.test/a?b=1&c=2 or www.y.test, <ok> 1193046", "Pilot: hi 0"}));
}

// Sentence punctuation after an address, and a closing parenthesis the address did not open,
// are not part of it.
TEST_F(CommUiTest, AddressesEndBeforeTheirSentencesPunctuation)
{
    struct Case
    {
        const char16_t* line;
        const char* text;
    };
    const Case cases[] = {
        {u"go to www.a.test.", "go to <URL>www.a.test</URL>."},
        {u"(see http://a.test/x)", "(see <URL>http://a.test/x</URL>)"},
        {u"http://a.test/wiki/X_(y) ok", "<URL>http://a.test/wiki/X_(y)</URL> ok"},
        {u"really? https://a.test/?q=1!", "really? <URL>https://a.test/?q=1</URL>!"},
        {u"http://a.test/b;c", "<URL>http://a.test/b;c</URL>"},
        {u"www.a.test/x:", "<URL>www.a.test/x</URL>:"},
        {u"www. alone", "www. alone"},
        {u"http://...", "http://..."},
    };
    open();
    for (const Case& c : cases) {
        chat()->messageLine(c.line, kOwner);
        // Fetched after each line, so the data holds a single message and the first "<text>"
        // belongs to the current case.
        const std::string data = fetch();
        const size_t from = data.find("<text>");
        const size_t to = data.find("</text>");
        ASSERT_NE(from, std::string::npos) << c.text;
        // The 6 is the length of "<text>", so the comparison covers just what stands between the
        // tags.
        EXPECT_EQ(data.substr(from + 6, to - from - 6), c.text);
    }
}

TEST_F(CommUiTest, NamesAreLookedUpBeforeTheirLinesAreShown)
{
    open();
    // A guest is invited: its name is asked for; its lines wait for the answer.
    display->invited(301);
    // The invitation alone starts the lookup; neither a line nor an acceptance is needed for it.
    ASSERT_FALSE(directory.lookups.empty());
    EXPECT_EQ(directory.lookups.back()->doid, 301u);
    display->accepted(301);
    chat()->statusLine(u"%s is speaking", 301);
    // Joining is told to the conversation at once, by doid. Only the lines, which need the name,
    // wait for the directory.
    EXPECT_EQ(conversation.events, (Lines{"joined 301"}));
    EXPECT_EQ(fetch(), "");
    // One answer releases both waiting lines, in the order in which they came, with the name put
    // in place of "%s".
    directory.answerAll();
    EXPECT_EQ(fetch(), "<messageData>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest has been added to the "
                       "conversation.</text></msg>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest is speaking</text></msg>"
                       "</messageData>");
}

// A member's status can rise but not fall back: once 301 takes part, neither a refusal nor a new
// invitation changes it, and both are logged.
TEST_F(CommUiTest, AParticipatingMemberCanOnlyLeave)
{
    open();
    display->invited(301);
    directory.answerAll();
    display->accepted(301);
    TestLogCapture log(u"CommClient");
    // The refusal asks for status 1 while the member already has 2, so it is dropped with a log
    // line naming both numbers.
    display->rejected(301);
    EXPECT_TRUE(log.contains(u"CommUiFlashDisplay(4711)::updateAvatarMembershipStatus(301, 1) (was 2) Cannot downgrade "
                             u"status, aborting."));
    display->invited(301);
    EXPECT_EQ(log.count(u"Cannot downgrade"), 2);
    // An acceptance does not create a member: 999 was never invited, so the call is logged and the
    // conversation is told nothing.
    display->accepted(999);
    EXPECT_TRUE(log.contains(u"CommUiFlashDisplay(4711)::updateAvatarMembershipStatus(999): unknown avatar."));
    EXPECT_EQ(conversation.events, (Lines{"joined 301"}));
}

// The in-world chat's history window (no group, the system its partner) takes its members by
// hand: an added member's name is looked up, it takes part (its joining shown and told) and its
// lines show; a removed member has left; the partner is no member and is not removed.
TEST_F(CommUiTest, AHistoryWindowTakesItsMembersByHandAndShowsTheirLines)
{
    // Set up by hand instead of through open(), because this window has no group, has a partner
    // instead of an owner, and has to be hidden before it starts to operate.
    display = NewCommUiFlashDisplay();
    display->setEnvironment(env->environment());
    display->setGroupId(0);
    display->setPilotDoid(kPilot);
    display->setConversation(&conversation);
    display->setPartner(CommUiSystemDoid);
    chat()->setVisible(false);
    display->setMode(CommUiModeHistory);
    display->setWindowName(u"Zamta_ChatHistory");
    display->setRunMode(RunModeOperating);
    directory.doids = {{u"Pilot", kPilot}, {u"Guest", 301}};
    directory.answerAll();
    // Without a group the window's data goes by its partner's id.
    EXPECT_EQ(xml.doid, CommUiSystemDoid);
    ASSERT_EQ(windows.movies.size(), 1u);
    EXPECT_EQ(movie().variables["Zamta_Visible"], "0");
    EXPECT_FALSE(chat()->visible());
    // Hidden before its window was made: the window is made hidden.
    EXPECT_FALSE(movie().shown);
    chat()->messageLine(u"early", 301);  // not a member yet: dropped
    // The pilot is added without a "joined" event or a line of its own; the conversation hears
    // only of others.
    chat()->addMember(kPilot);
    chat()->addMember(301);
    chat()->addMember(301);  // already taking part
    // The second addMember(301) adds nothing, and "joined 301" is there before the name has been
    // answered.
    EXPECT_EQ(conversation.events, (Lines{"joined 301"}));
    directory.answerAll();
    // Said after the name is known and the member takes part, so unlike "early" it is kept. The
    // dropped line does not come back when its author joins.
    chat()->messageLine(u"hello bob", 301);
    chat()->removeMember(301);
    // The partner is not in the member list, so this has no effect: no "left" event and no line
    // follow.
    chat()->removeMember(CommUiSystemDoid);
    EXPECT_EQ(conversation.events, (Lines{"joined 301", "left 301"}));
    EXPECT_EQ(fetch(), "<messageData>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest has been added to the "
                       "conversation.</text></msg>"
                       "<msg><color>0x0</color><authorName>Guest</authorName><text>hello bob</text></msg>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest has left the "
                       "conversation.</text></msg>"
                       "</messageData>");
    EXPECT_EQ(logs.names, (Lines{"Zamta_ChatHistory"}));
    chat()->setVisible(true);
    EXPECT_EQ(movie().variables["Zamta_Visible"], "1");
    EXPECT_TRUE(chat()->visible());
    EXPECT_TRUE(movie().shown);
    chat()->setVisible(false);
    EXPECT_FALSE(movie().shown);
}

// The limit applies to what is delivered to the movie, not to what is logged, and the oldest lines
// are the ones left out.
TEST_F(CommUiTest, AHistoryWindowDeliversTheNewestFiveHundredAfterTwoNotices)
{
    open(CommUiModeHistory);
    // With 620 lines and a limit of 500, the first 120 (0 to 119) fall away. The notices do not
    // count against the limit, so 500 + 2 = 502 messages arrive.
    for (int i = 0; i < 620; ++i)
        chat()->messageLine(Wide("line " + std::to_string(i)).c_str(), kOwner);
    const std::string data = fetch();
    // 2 notices and lines 120 to 619.
    size_t count = 0;
    for (size_t at = data.find("<msg>"); at != std::string::npos; at = data.find("<msg>", at + 1))
        ++count;
    EXPECT_EQ(count, 502u);
    // No static texts are loaded, so the first notice shows as "*NO DATA*" and its registered
    // name. The second is the log's path as a wrapped file address, pointing to the lines left
    // out.
    const std::string first = "<messageData><msg><color>0x0</color><authorName>System</authorName><text>*NO DATA*: "
                              "Chat History: Chat History Limit</text></msg>"
                              "<msg><color>0x0</color><authorName>System</authorName><text><URL>"
                              "file:///home/u/ChatLogs/Zamta_IM_1.htm</URL></text></msg>"
                              "<msg><color>0x123456</color><authorName>Owner</authorName><text>line 120</text></msg>";
    // Compares just the beginning, up to the oldest line kept. The newest line is looked for
    // separately, together with the closing tag, which shows that nothing follows it.
    EXPECT_EQ(data.substr(0, first.size()), first);
    EXPECT_NE(data.find("<text>line 619</text></msg></messageData>"), std::string::npos);
    EXPECT_EQ(data.find("<text>line 119</text>"), std::string::npos);
    // Every line went to the log.
    EXPECT_EQ(logs.logs.at(0)->lines.size(), 620u);
}

// The movie's copy and paste commands come back to it as key commands in the message data, in the
// order in which they were given.
TEST_F(CommUiTest, PastingSendsTheClipboardAsAKeyCommand)
{
    open();
    clipboard.setText(u"a<b");
    // The clipboard is read when the command comes, so clearing it later does not change this
    // entry. Its "<" is escaped like that of any other text.
    movie().command(u"pasteText", u"");
    movie().command(u"copyText", u"");
    clipboard.clear();
    // An empty clipboard still yields a paste command, with empty data, so the movie gets an
    // answer either way.
    movie().command(u"pasteText", u"");
    EXPECT_EQ(fetch(), "<messageData>"
                       "<keycommand><command>paste</command><data>a&lt;b</data></keycommand>"
                       "<keycommand><command>copy</command></keycommand>"
                       "<keycommand><command>paste</command><data></data></keycommand>"
                       "</messageData>");
    // The arguments of a command are URL-encoded, so "+" arrives as a space. This command writes
    // the clipboard directly and adds nothing to the message data.
    movie().command(u"copyToClipboard", u"text=hello+there");
    EXPECT_EQ(NarrowText(clipboard.content.c_str()), "hello there");
}

// Two thresholds keep the window from switching back and forth: sending stops when fewer than 5
// remain and starts again only when more than 10 do.
TEST_F(CommUiTest, SendingStopsBelowFiveLeftAndResumesAboveTen)
{
    open();
    // 15 allowed at first; the eleventh leaves 4 and blocks (it still goes out).
    for (int i = 0; i < 13; ++i)
        movie().command(u"NewMessage", Wide("text=m" + std::to_string(i)));
    // Each message takes one of the 15. The eleventh, m10, leaves 15 - 11 = 4 and is the last to
    // go out; m11 and m12 are dropped, not kept for later.
    ASSERT_EQ(conversation.events.size(), 11u);
    EXPECT_EQ(conversation.events.back(), "send m10");
    // The variable is read after a tick, which brings it up to date with the block.
    chat()->refresh();
    EXPECT_EQ(movie().variables["Zamta_CanSendData"], "0");
    EXPECT_NE(fetch().find("System Message: You have exceeded the rate limit."), std::string::npos);
    // One comes back every 0.667 s: six (10 left) are not enough, seven are.
    vq.advance(6 * 0.667 + 0.01);
    // At about 4.01 s six have come back, 4 + 6 = 10, which is not above ten, so this text is
    // dropped.
    movie().command(u"NewMessage", u"text=blocked");
    EXPECT_EQ(conversation.events.size(), 11u);
    // Now about 4.68 s have passed, just over 7 * 0.667 = 4.669, so the seventh is back and 11 are
    // left.
    vq.advance(0.667);
    movie().command(u"NewMessage", u"text=");  // empty texts are never sent
    movie().command(u"NewMessage", u"text=again");
    EXPECT_EQ(conversation.events.back(), "send again");
    EXPECT_EQ(conversation.events.size(), 12u);
    chat()->refresh();
    EXPECT_EQ(movie().variables["Zamta_CanSendData"], "1");
}

// The window outlives its display's deleteMe(): after the host has left, the movie stays up so
// that its last message can be read, and a timer closes it.
TEST_F(CommUiTest, TheHostLeavingClosesTheWindowFiveSecondsLater)
{
    open();
    display->showHostLeft();
    // After the closing notice no more lines are taken; the fetch below holds the notice alone.
    chat()->messageLine(u"too late", kOwner);
    // The conversation is detached before the free, since the window stays for five more seconds
    // and the conversation need not.
    display->setConversation(nullptr);
    display->deleteMe();
    // Keeps the fixture's destructor from freezing and freeing the display a second time.
    display = nullptr;
    EXPECT_FALSE(windows.movies.at(0)->released);
    // Fetched from the service directly, because fetch() would go through the display pointer that
    // was just given up. The provider still answers.
    EXPECT_EQ(xml.fetch(), "<messageData><msg><color>0x0</color><authorName>System</authorName><text>*NO DATA*: "
                           "System Message: IM is closing because Host Left.</text></msg></messageData>");
    // 4.9 s and then 0.2 s more put the check on both sides of the five seconds.
    vq.advance(4.9);
    EXPECT_FALSE(windows.movies.at(0)->released);
    vq.advance(0.2);
    EXPECT_TRUE(windows.movies.at(0)->released);
    // On closing, the provider is withdrawn as well, so the service keeps no pointer to an object
    // that is gone.
    EXPECT_EQ(xml.provider, nullptr);
}

TEST_F(CommUiTest, WithoutAMappingTheMovieGoesByItsName)
{
    // Takes the place of the fixture's mapping, so the generic URL name has no address and is
    // itself handed to the movie host. The variables are set just as with an address.
    ConfigureUrls(u"<UrlConfig><UrlMappings><Other>http://movies.test/other.swf</Other></UrlMappings></UrlConfig>");
    open();
    ASSERT_EQ(windows.movies.size(), 1u);
    EXPECT_EQ(movie().url, "CommClientFlash");
    EXPECT_EQ(movie().variables["Zamta_GroupId"], "4711");
    EXPECT_EQ(movie().variables["Zamta_Ready"], "1");
}

// The display is freed while its own call to end() is still running, as the call manager does it.
TEST_F(CommUiTest, ClosingTheWindowLeavesTheConversationWhichFreesIt)
{
    open();
    // Detaches the conversation before stopping and freeing, and clears the pointer for the
    // destructor. The single "end leave" below shows that the teardown does not end the
    // conversation a second time.
    conversation.onEnd = [this] {
        display->setConversation(nullptr);
        display->setRunMode(RunModeFrozen);
        display->deleteMe();
        display = nullptr;
    };
    // When end() returns into the window's code, the display has already been freed, so nothing
    // after that call may touch the display's members.
    movie().user->closeWindow(u"");
    EXPECT_EQ(conversation.events, (Lines{"end leave"}));
    EXPECT_EQ(display, nullptr);
    EXPECT_TRUE(windows.movies.at(0)->released);
}

// A window joining a conversation already going on learns its members from the group: their
// lines show, and later joins and leaves reach the conversation.
TEST_F(CommUiTest, TheGroupsMembersTakePartAndTheirLinesShow)
{
    // Local to the test, so it is taken out of the environment at the end, after the window has
    // stopped and left the group.
    FakeGroupManager groups;
    SetGroupManager(env->environment(), &groups);
    open();
    // Operating sends one request for the group and starts it; the group itself comes later,
    // through complete().
    ASSERT_EQ(groups.requests.size(), 1u);
    EXPECT_EQ(groups.requests[0]->groupId, kGroup);
    EXPECT_TRUE(groups.requests[0]->started);
    chat()->messageLine(u"before", 301);  // not known yet: dropped
    FakeGroup group;
    group.id = kGroup;
    // The pilot and the owner are in the list too, yet only 301 is told as joined. The owner gets
    // a line in the window, the pilot none.
    group.members = {kOwner, kPilot, 301};
    groups.complete(&group);
    ASSERT_NE(group.user, nullptr);
    directory.answerAll();
    chat()->messageLine(u"hello", 301);
    // The name is entered before the member is added, so that the lookup started by the joining
    // finds an answer.
    directory.doids[u"Late"] = 302;
    // Somebody who joins after the group has come "has been added", while those found in it at
    // first are "participating".
    group.added(302);
    directory.answerAll();
    group.removed(301);
    group.removed(kOwner);  // the partner stays
    EXPECT_EQ(fetch(), "<messageData>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Owner is participating in the "
                       "conversation.</text></msg>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest is participating in the "
                       "conversation.</text></msg>"
                       "<msg><color>0x0</color><authorName>Guest</authorName><text>hello</text></msg>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Late has been added to the "
                       "conversation.</text></msg>"
                       "<msg><color>0x0</color><authorName>System</authorName><text>Guest has left the "
                       "conversation.</text></msg>"
                       "</messageData>");
    // The owner's removal left neither an event nor a line, whereas 301 leaving produced both.
    EXPECT_EQ(conversation.events, (Lines{"joined 301", "joined 302", "left 301"}));
    // The window going leaves the group.
    display->setRunMode(RunModeFrozen);
    EXPECT_EQ(group.user, nullptr);
    SetGroupManager(env->environment(), nullptr);
}

// The count goes by refresh() calls, not by the clock. The request to close is then sent through
// the event queue, so that the window is not freed inside its own tick.
TEST_F(CommUiTest, APilotMissingFromTheGroupClosesAfterNineHundredTicksUnlessItJoins)
{
    FakeGroupManager groups;
    SetGroupManager(env->environment(), &groups);
    open();
    FakeGroup group;
    group.id = kGroup;
    group.members = {kOwner};
    groups.complete(&group);
    // One tick short of the limit. The short advance afterwards would deliver a request already
    // waiting in the queue, and none is there.
    for (int i = 0; i < 899; ++i)
        chat()->refresh();
    vq.advance(0.1);
    EXPECT_EQ(conversation.events, Lines{});
    // The 900th tick puts the request into the queue; the conversation hears of it only once the
    // queue runs.
    chat()->refresh();
    EXPECT_EQ(conversation.events, Lines{}) << "asked from the event queue, not inside the tick";
    vq.advance(0.1);
    EXPECT_EQ(conversation.events, (Lines{"end leave"}));

    // The pilot joining in time stops the count; the pilot leaving the group asks to close.
    conversation.events.clear();
    display->setRunMode(RunModeFrozen);
    display->deleteMe();
    groups.requests.clear();
    open();
    FakeGroup second;
    second.id = kGroup;
    second.members = {kOwner};
    groups.complete(&second);
    // Joins before a tick has been counted against the new window, so the 1000 ticks below, more
    // than the limit, must not close it.
    second.added(kPilot);
    for (int i = 0; i < 1000; ++i)
        chat()->refresh();
    vq.advance(0.1);
    EXPECT_EQ(conversation.events, Lines{});
    // Leaving the group needs no count, but it goes through the queue as well: nothing happens
    // inside the call, and "end leave" follows with the next advance.
    second.removed(kPilot);
    EXPECT_EQ(conversation.events, Lines{});
    vq.advance(0.1);
    EXPECT_EQ(conversation.events, (Lines{"end leave"}));
    SetGroupManager(env->environment(), nullptr);
}

// A stopped window must not be handed a group later, so freezing cancels a request that is still
// open.
TEST_F(CommUiTest, AWindowGoneBeforeItsGroupCameCancelsTheRequest)
{
    FakeGroupManager groups;
    SetGroupManager(env->environment(), &groups);
    open();
    ASSERT_EQ(groups.requests.size(), 1u);
    display->setRunMode(RunModeFrozen);
    EXPECT_TRUE(groups.requests[0]->cancelled);
    SetGroupManager(env->environment(), nullptr);
}

// Follows the picker from opening to each of its ends: a last choice, a close without a choice,
// and the window going first.
TEST_F(CommUiTest, InviteOpensOnePickerWhoseChoiceIsInvitedUnlessAlreadyTakingPart)
{
    RecordingPickers pickers;
    env->environment()->setVariable(StringId(CommUiAvatarPickersVariableName),
                                    static_cast<PixCommUiAvatarPickers*>(&pickers), true);
    open();
    movie().command(u"IMAdd", u"");
    // While the first picker is open the command does nothing. The next picker opens only after
    // that one was closed.
    movie().command(u"IMAdd", u"");  // one at a time
    ASSERT_EQ(pickers.pickers.size(), 1u);
    RecordingPickers::Picker& first = *pickers.pickers[0];
    EXPECT_EQ(first.texts, "Invite to IM|Choose an avatar to invite to this IM|Invite|Enter the name of the avatar "
                           "you would like to IM:");
    // The owner takes part already and is refused; 301 is not in the conversation and may be
    // chosen.
    EXPECT_FALSE(first.user->avatarAllowed(kOwner));
    EXPECT_TRUE(first.user->avatarAllowed(301));
    // With last set, the window closes the picker itself. The details reach invitePerson
    // unchanged.
    first.user->avatarChosen(301, u"Guest", true, u"SelectionMethod=TypeIn");
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(conversation.events, (Lines{"invite 301 SelectionMethod=TypeIn"}));

    // A member taking part chosen from the list is told, not invited; a picker closed without a
    // choice invites nobody.
    movie().command(u"IMAdd", u"");
    ASSERT_EQ(pickers.pickers.size(), 2u);
    // A name can be chosen even though avatarAllowed would refuse it, so the window checks again
    // here. With last false the picker stays open for further choices.
    pickers.pickers[1]->user->avatarChosen(kOwner, u"Owner", false, u"SelectionMethod=SelectFromList");
    EXPECT_FALSE(pickers.pickers[1]->closed);
    // The user has closed the picker, but its face must still be given back, so the window calls
    // close() on it.
    pickers.pickers[1]->user->pickerClosed();
    EXPECT_TRUE(pickers.pickers[1]->closed);
    EXPECT_EQ(conversation.events, (Lines{"invite 301 SelectionMethod=TypeIn"}));
    EXPECT_NE(fetch().find("<text>Owner is already in the conversation.</text>"), std::string::npos);

    // The window going closes its open picker.
    movie().command(u"IMAdd", u"");
    ASSERT_EQ(pickers.pickers.size(), 3u);
    // The picker holds the window as its user, so the window closes it on stopping and gets no
    // call from it afterwards.
    display->setRunMode(RunModeFrozen);
    EXPECT_TRUE(pickers.pickers[2]->closed);
    env->environment()->setVariable(StringId(CommUiAvatarPickersVariableName), nullptr, true);
}

// An instant-message window offers its one other member for the pilot's buddy and ignore lists
// while that member is on neither, looked at once a second.
TEST_F(CommUiTest, TheOtherOneOfTwoGoesOnTheBuddyOrIgnoreListWhileNotOnIt)
{
    // 301 is the buddy from the start, so the owner is on neither list and can be offered for
    // both.
    OneBuddyGroups groups(301);
    env->environment()->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
    open();
    EXPECT_EQ(movie().variables["Zamta_AddBuddyEnabled"], "0");
    movie().command(u"IMAddBuddy", u"");  // not offered yet
    EXPECT_EQ(groups.changes, Lines{});
    // The first tick looks at the lists; until then both buttons are off.
    chat()->refresh();
    EXPECT_EQ(movie().variables["Zamta_AddBuddyEnabled"], "1");
    EXPECT_EQ(movie().variables["Zamta_AddIgnoreEnabled"], "1");
    movie().command(u"IMAddBuddy", u"");
    movie().command(u"IMAddIgnore", u"");
    // In this record "add 1" comes from the buddy command and "add 0" from the ignore command.
    // With one other member no picker is needed, so the owner, 300, is added directly.
    EXPECT_EQ(groups.changes, (Lines{"add 1 300", "add 0 300"}));

    // The owner becomes the buddy and leaves nobody else to add; seen only a second later.
    groups.buddy = 300;
    // Less than a second after the last look, so the lists are not read again and the button still
    // shows the old state.
    chat()->refresh();
    EXPECT_EQ(movie().variables["Zamta_AddBuddyEnabled"], "1");
    vq.advance(1.0);
    chat()->refresh();
    EXPECT_EQ(movie().variables["Zamta_AddBuddyEnabled"], "0");
    // The two buttons are worked out separately: being a buddy does not take the owner off the
    // offer for the ignore list.
    EXPECT_EQ(movie().variables["Zamta_AddIgnoreEnabled"], "1");
    // With the button off the command does nothing, so the movie sending it anyway adds no second
    // entry.
    movie().command(u"IMAddBuddy", u"");
    EXPECT_EQ(groups.changes, (Lines{"add 1 300", "add 0 300"}));
    env->environment()->setVariable(AvCustGroupsEnvName, nullptr, true);
}

// Invite's "more people" opens the find-person page with the conversation to invite to, once the
// URLs map it; the texts and the query are the page's arguments as the find-person mapping takes
// them (the flag fifth).
TEST_F(CommUiTest, MorePeopleOpensTheFindPersonPageForThisConversation)
{
    // Has ten places, as many as the page has arguments, so the address built below shows the
    // position of each.
    const char16_t* const kUrls =
        u"<UrlConfig><UrlMappings><CommClientFlash>http://movies.test/comm.swf</CommClientFlash>"
        u"<FindPerson>http://find.test/%s/%s/%s/%s/%s/%s/%s/%s/%s/%s</FindPerson></UrlMappings></UrlConfig>";
    ConfigureUrls(kUrls);
    RecordingPickers pickers;
    RecordingWindowSpawner spawner;
    RecordingTransitionManager transitions;
    PixEnvironment* e = env->environment();
    e->setVariable(StringId(CommUiAvatarPickersVariableName), static_cast<PixCommUiAvatarPickers*>(&pickers), true);
    e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner), true);
    e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions), true);
    open();
    movie().command(u"IMAdd", u"");
    ASSERT_EQ(pickers.pickers.size(), 1u);
    EXPECT_EQ(pickers.pickers[0]->texts, "Invite to IM|Choose an avatar to invite to this IM|Invite|Enter the name of "
                                         "the avatar you would like to IM:|more people");
    // The picker is closed and the page opened in the same call.
    pickers.pickers[0]->user->morePeopleSelected();
    EXPECT_TRUE(pickers.pickers[0]->closed);
    EXPECT_EQ(transitions.states, std::vector<u32>{1});
    // The fourth argument is empty, which gives the two slashes before the flag 0. The eighth is
    // an address with arguments of its own, escaped so that it fills a single place; it carries
    // the pilot's doid 100 and the group 4711.
    EXPECT_EQ(spawner.calls,
              Lines{"reuse Zamta_Find_An_Avatar http://find.test/Invite+to+conversation/Find+Matches/"
                    "Invite+to+conversation//0/Invite/Invite/"
                    "CallServer%2finvitetoconversation%3finitiatordoid%3d100%26amp%3bgroupid%3d4711/inviteddoid/"
                    "farp_addtocall_result.xsl bar"});

    // Without the mapping there is no such button, and the page cannot be opened.
    ConfigureUrls(u"<UrlConfig><UrlMappings><CommClientFlash>http://movies.test/comm.swf</CommClientFlash>"
                  u"</UrlMappings></UrlConfig>");
    TestLogCapture log(u"CommClient");
    movie().command(u"IMAdd", u"");
    ASSERT_EQ(pickers.pickers.size(), 2u);
    EXPECT_EQ(pickers.pickers[1]->texts.find("more people"), std::string::npos);
    // Called although this picker offered no such button: the picker still closes, the missing URL
    // is logged and no second page is opened.
    pickers.pickers[1]->user->morePeopleSelected();
    EXPECT_TRUE(pickers.pickers[1]->closed);
    EXPECT_TRUE(log.has(u"tag=a29bf994 CommUiFlashDisplay::morePeopleSelected - GenerateFindPersonUrl returned NULL.\n"));
    EXPECT_EQ(spawner.calls.size(), 1u);
    e->setVariable(StringId(CommUiAvatarPickersVariableName), nullptr, true);
    e->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
    e->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

// Remove offers the members taking part (not the pilot, not those only invited) and removes the
// one chosen.
TEST_F(CommUiTest, RemoveOffersTheMembersTakingPartAndRemovesTheOneChosen)
{
    RecordingPickers pickers;
    env->environment()->setVariable(StringId(CommUiAvatarPickersVariableName),
                                    static_cast<PixCommUiAvatarPickers*>(&pickers), true);
    open();
    // Brings 301 to taking part, while 302 below stays invited, so the two kinds of member can be
    // told apart in the offer.
    display->invited(301);
    directory.answerAll();
    display->accepted(301);
    display->invited(302);
    // Drops the "joined" event of the setup, so that the comparisons below see removals only.
    conversation.events.clear();
    movie().command(u"IMRemove", u"");
    ASSERT_EQ(pickers.pickers.size(), 1u);
    RecordingPickers::Picker& picker = *pickers.pickers[0];
    EXPECT_EQ(picker.texts, "Remove From IM|Choose an avatar to remove:|Remove||IM Members: 300 301");
    // The picker's own list and this check agree: the pilot and the merely invited 302 are
    // refused, the owner is allowed.
    EXPECT_EQ(Allowed(picker, {kPilot, 302, kOwner}), (std::vector<bool>{false, false, true}));
    picker.user->avatarChosen(301, u"Guest", true, u"SelectionMethod=SelectFromList");
    EXPECT_TRUE(picker.closed);
    EXPECT_EQ(conversation.events, (Lines{"remove 301"}));

    // A name typed in that is not taking part removes nobody.
    movie().command(u"IMRemove", u"");
    ASSERT_EQ(pickers.pickers.size(), 2u);
    // 302 is invited but not taking part. The choice is checked again when it comes, so the picker
    // closes without a removal.
    pickers.pickers[1]->user->avatarChosen(302, u"Other", true, u"SelectionMethod=TypeIn");
    EXPECT_TRUE(pickers.pickers[1]->closed);
    EXPECT_EQ(conversation.events, (Lines{"remove 301"}));
    env->environment()->setVariable(StringId(CommUiAvatarPickersVariableName), nullptr, true);
}

// With more than one other member taking part, Buddy and Ignore offer in a picker those not on
// that list yet, and the one chosen is added.
TEST_F(CommUiTest, WithMoreMembersAPickerOffersThoseNotOnTheList)
{
    OneBuddyGroups groups(301);
    RecordingPickers pickers;
    PixEnvironment* e = env->environment();
    e->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
    e->setVariable(StringId(CommUiAvatarPickersVariableName), static_cast<PixCommUiAvatarPickers*>(&pickers), true);
    open();
    // 302 needs a name in the directory before its lookup is answered in the loop below.
    directory.doids[u"Third"] = 302;
    // Each one is invited, named and accepted in turn, which makes three others with the owner and
    // so calls for a picker.
    for (u64 doid : {301u, 302u}) {
        display->invited(doid);
        directory.answerAll();
        display->accepted(doid);
    }
    chat()->refresh();
    ASSERT_EQ(movie().variables["Zamta_AddBuddyEnabled"], "1");
    movie().command(u"IMAddBuddy", u"");
    ASSERT_EQ(pickers.pickers.size(), 1u);
    RecordingPickers::Picker& buddy = *pickers.pickers[0];
    EXPECT_EQ(buddy.texts, "Add to Buddy List|Add to Buddy List|Add||IM Members: 300 302");
    // 301 is a buddy already.
    EXPECT_EQ(Allowed(buddy, {301, kPilot, kOwner}), (std::vector<bool>{false, false, true}));
    buddy.user->avatarChosen(302, u"Third", true, u"SelectionMethod=SelectFromList");
    EXPECT_TRUE(buddy.closed);
    EXPECT_EQ(groups.changes, (Lines{"add 1 302"}));

    movie().command(u"IMAddIgnore", u"");
    ASSERT_EQ(pickers.pickers.size(), 2u);
    RecordingPickers::Picker& ignore = *pickers.pickers[1];
    // Nobody is on the ignore list, so 301 is offered here although the buddy picker left it out.
    EXPECT_EQ(ignore.texts, "Add to Ignore List|Add to Ignore List|Add||IM Members: 300 301 302");
    ignore.user->avatarChosen(301, u"Guest", true, u"SelectionMethod=SelectFromList");
    EXPECT_EQ(groups.changes, (Lines{"add 1 302", "add 0 301"}));
    e->setVariable(StringId(CommUiAvatarPickersVariableName), nullptr, true);
    e->setVariable(AvCustGroupsEnvName, nullptr, true);
}

// No focus ring is published here, so the movie's commands switch the voice and the focus variable
// directly.
TEST_F(CommUiTest, FocusTurnsTheCallsVoiceOnAndOff)
{
    open();
    movie().command(u"getWindowFocus", u"");
    EXPECT_TRUE(chat()->voiceEnabled());
    EXPECT_EQ(movie().variables["Zamta_InFocus"], "1");
    movie().command(u"requestNextFocus", u"");
    EXPECT_FALSE(chat()->voiceEnabled());
    EXPECT_EQ(conversation.events, (Lines{"voice on", "voice off"}));
}

// The window joins the focus ring when it opens, taking the focus; the movie's focus commands go
// through the ring, and the conversation's voice and "Zamta_InFocus" follow the focus.
TEST_F(CommUiTest, TheWindowTakesPartInTheFocusRing)
{
    // The ring writes into the conversation's own list, so focus and voice events stand in one
    // order. What its setup recorded is cleared before the window opens.
    PublishedFocusRing ring(env->environment(), conversation.events);
    conversation.events.clear();
    open();
    chat()->setTitle(u"Owner IM");
    // The holder loses the focus before the window gains it, and the voice goes on only with the
    // gain.
    EXPECT_EQ(conversation.events, (Lines{"balloons lost", "voice on"}));
    EXPECT_EQ(movie().variables["Zamta_InFocus"], "1");
    EXPECT_TRUE(chat()->voiceEnabled());
    EXPECT_EQ(ring.face()->nextFocusUserName(), u"balloons");

    movie().command(u"requestNextFocus", u"");
    EXPECT_EQ(movie().variables["Zamta_InFocus"], "0");
    EXPECT_FALSE(chat()->voiceEnabled());
    // The balloons hold the focus; the window, named by its title, comes next.
    EXPECT_EQ(ring.face()->nextFocusUserName(), u"Owner IM");

    movie().command(u"getWindowFocus", u"");
    // Asking while already holding the focus adds no event; the full list below has just one gain
    // for the two commands.
    movie().command(u"getWindowFocus", u"");  // holding it already
    EXPECT_EQ(movie().variables["Zamta_InFocus"], "1");
    movie().command(u"requestDefaultFocus", u"");
    // Two rounds: opening and giving up the focus with requestNextFocus, then taking it and giving
    // it up with requestDefaultFocus. Each loss of the window is noted before the balloons gain.
    EXPECT_EQ(conversation.events, (Lines{"balloons lost", "voice on", "voice off", "balloons gained",
                                          "balloons lost", "voice on", "voice off", "balloons gained"}));
    EXPECT_EQ(movie().variables["Zamta_InFocus"], "0");

    // Going, the window leaves the ring.
    movie().command(u"getWindowFocus", u"");
    // Stopped while it holds the focus, which is the harder case: the focus has to go back to the
    // balloons. They are then the only ones left, so they come next after themselves.
    display->setRunMode(RunModeFrozen);
    display->deleteMe();
    display = nullptr;
    EXPECT_EQ(ring.face()->nextFocusUserName(), u"balloons");
    EXPECT_EQ(ring.face()->focusDistance(&ring.home), 0);
}

// While the window shows, gaining the focus puts up the tag telling how to type in balloons and
// losing it the tag telling how to type into the window; hiding or closing takes the tag away.
TEST_F(CommUiTest, TheFocusPutsUpTheTagForTypingElsewhereWhileShown)
{
    // No static texts are loaded: each text shows as its registered name.
    const std::string balloons =
        "*NO DATA*: Helper Tag: Click above your head or press the Tab key to chat in balloons.";
    const std::string window = "*NO DATA*: Helper Tag: Click on window to chat.";
    PublishedFocusRing ring(env->environment(), conversation.events);
    open();
    RecordingFlashWindows::Movie& m = movie();
    // Opening took the focus, so the first tag already tells how to type in the balloons.
    EXPECT_EQ(m.helperTags, Lines{balloons});
    m.command(u"requestNextFocus", u"");
    EXPECT_EQ(m.helperTags, (Lines{balloons, window}));
    chat()->setVisible(false);
    // The window gains the focus while hidden, so no tag goes up; the only new entry is the
    // "(none)" from hiding it.
    m.command(u"getWindowFocus", u"");
    EXPECT_EQ(m.helperTags, (Lines{balloons, window, "(none)"}));
    chat()->setVisible(true);
    // Showing the window again put up no tag by itself. The change of focus does, so one entry is
    // added for these two steps.
    m.command(u"requestNextFocus", u"");
    EXPECT_EQ(m.helperTags, (Lines{balloons, window, "(none)", window}));
    display->setRunMode(RunModeFrozen);
    EXPECT_EQ(m.helperTags, (Lines{balloons, window, "(none)", window, "(none)"}));
}

// A chat history window keeps the focus when the movie asks for the default.
TEST_F(CommUiTest, AHistoryWindowKeepsTheFocusWhenAskedForTheDefault)
{
    PublishedFocusRing ring(env->environment(), conversation.events);
    open(CommUiModeHistory);
    // In an instant-message window this command hands the focus to the balloons; in history mode
    // it leaves both focus and voice with the window.
    movie().command(u"requestDefaultFocus", u"");
    EXPECT_TRUE(chat()->voiceEnabled());
    EXPECT_EQ(ring.face()->nextFocusUserName(), u"balloons");
}

// In the record, "4110 loop" is the ringing and "4111 once" marks its end. Only the first one
// invited decides when it stops.
TEST_F(CommUiTest, TheFirstInvitationOfAWindowOfThePilotAloneRingsUntilItIsAnswered)
{
    UiSoundManager sound;
    SetSoundManager3(env->environment(), &sound);
    // The pilot's own call: the first invitee rings, a second does not ring again.
    openAlone(kPilot);
    display->invited(301);
    display->invited(302);
    EXPECT_EQ(sound.sounds.played, (Lines{"4110 loop"}));
    // 302 was not the one ringing, so its acceptance leaves the sound on; that of 301 ends it.
    display->accepted(302);
    EXPECT_EQ(sound.sounds.played, (Lines{"4110 loop"}));
    display->accepted(301);
    EXPECT_EQ(sound.sounds.played, (Lines{"4110 loop", "4111 once"}));

    // Someone else's call: no ringing.
    sound.sounds.played.clear();
    display->setRunMode(RunModeFrozen);
    display->deleteMe();
    // The owner is 300 and not the pilot, so an invitation in this window makes no sound.
    open();
    display->invited(301);
    EXPECT_TRUE(sound.sounds.played.empty());
    display->setRunMode(RunModeFrozen);
    display->deleteMe();

    // A window that stops while ringing ends the ringing; a refusal ends it too.
    for (bool stop : {true, false}) {
        // A window without an owner rings like one the pilot owns.
        openAlone(0);
        display->invited(301);
        // In the second pass the refusal ends the ringing first. Freezing afterwards must not end
        // it again, so both passes expect the same two sounds.
        if (!stop)
            display->rejected(301);
        display->setRunMode(RunModeFrozen);
        EXPECT_EQ(sound.sounds.played, (Lines{"4110 loop", "4111 once"})) << stop;
        display->deleteMe();
        sound.sounds.played.clear();
    }
    // The loop has freed its displays, so the pointer is cleared for the destructor.
    display = nullptr;
    SetSoundManager3(env->environment(), nullptr);
}

// The stored values follow the window's life: the store is opened with it, readable once loaded,
// and given up when the window freezes.
TEST_F(CommUiTest, ThePilotsStoredIntegersAreReadAndAChangedOneIsSaved)
{
    MapAvCustStore store;
    store.values = {{"kept", "7"}};
    SetAvCustManager(env->environment(), &store);
    open();
    EXPECT_EQ(store.name, "CommUiDisplay.conf");
    // The store already runs but has not reported its values, so even "kept" reads as -1, the same
    // answer as for an absent key.
    EXPECT_TRUE(store.running);
    // Nothing is known before the store has loaded.
    EXPECT_EQ(display->configValue(u"kept"), -1);
    store.ready();
    EXPECT_EQ(display->configValue(u"kept"), 7);
    EXPECT_EQ(display->configValue(u"absent"), -1);
    // Setting the value it already has writes nothing; only a changed or new one costs a save.
    display->setConfigValue(u"kept", 7);
    EXPECT_EQ(store.saves, 0);
    display->setConfigValue(u"shown", 1);
    EXPECT_EQ(store.values["shown"], "1");
    EXPECT_EQ(store.saves, 1);
    display->setRunMode(RunModeFrozen);
    EXPECT_FALSE(store.running);
    // Given up on freezing, before deleteMe(), and just once.
    EXPECT_EQ(store.deleted, 1);
    display->deleteMe();
    display = nullptr;
    SetAvCustManager(env->environment(), nullptr);
}

// Records the summons; the remaining methods are there because the interface asks for them, and
// give empty answers.
struct SummoningPlaces final : PixPlacesManager
{
    void gotoFavoritePlace(u64) override {}
    void deleteFavoritePlace(u64) override {}
    int numFavoritePlaces() override { return 0; }
    u64 nthFavoritePlace(int) override { return 0; }
    const WChar* favoritePlaceName(u64) override { return nullptr; }
    void setFavoritePlaceName(u64, const WChar*) override {}
    int favoritePlaceCreator(u64) override { return 0; }
    void addFavoritePlaceUser(PixPlacesFavoritePlacesUser*) override {}
    void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser*) override {}
    void gotoDoid(u64) override {}
    void summon(u64 doid, const StringId& requester) override
    {
        summoned.push_back(doid);
        // Keeps only whether a requester was given; the window is expected to pass a null one.
        requesters.push_back(requester.isNull());
    }
    void newFavoritePlace() override {}
    void undoLastTeleport() override {}
    u32 numHousesOwnedByPilot() override { return 0; }
    u32 numFunZonesOwnedByPilot() override { return 0; }
    u32 numNeighborhoodREOwnedByPilot() override { return 0; }
    const PlaceInformation* nthHousePlaceInformation(u32) override { return nullptr; }
    const PlaceInformation* nthFunZonePlaceInformation(u32) override { return nullptr; }
    std::vector<u64> summoned;
    std::vector<bool> requesters;
};

// Goes by who takes part: the owner and 301 are summoned, but not the pilot nor 302, who was
// invited and has not accepted.
TEST_F(CommUiTest, SummoningAsksEveryParticipatingMemberButThePilot)
{
    SummoningPlaces places;
    env->environment()->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&places));
    open();
    display->invited(301);
    display->invited(302);
    directory.answerAll();
    display->accepted(301);
    // Takes away the line about 301 joining, so that the next fetch holds what the summons adds.
    fetch();
    movie().command(u"IMSummon", u"");
    EXPECT_EQ(places.summoned, (std::vector<u64>{kOwner, 301}));
    EXPECT_EQ(places.requesters, (std::vector<bool>{true, true}));
    EXPECT_NE(fetch().find("Summoning all call members..."), std::string::npos);
    display->setRunMode(RunModeFrozen);
    display->deleteMe();

    // The pilot alone: nobody to summon.
    places.summoned.clear();
    openAlone(kPilot);
    directory.answerAll();
    // This is the second display of the test, so movie() would still give the first one's released
    // window.
    windows.movies.back()->command(u"IMSummon", u"");
    EXPECT_TRUE(places.summoned.empty());
    display->chatDisplay()->refresh();
    EXPECT_NE(xml.fetch().find("No one to summon."), std::string::npos);
    env->environment()->setVariable(PlacesManagerEnvName, nullptr, true);
}

}  // namespace
