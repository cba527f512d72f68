/*
 * Feeds command and argument strings to the Flash command handler and compares what it does with
 * the expected effects. A recording target turns effects into lines of text in call order, so one
 * dispatch is checked as a single vector, and a log capture holds the messages. Most tests go
 * through a helper that clears both recordings before each command, while the target's URL table
 * and key states last for the whole test. The final test covers a static function that builds an
 * ordered list of variables from a source structure.
 */
#include "UiWin32/Win32UiFlashCommands.h"

#include "TestLogCapture.h"

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

// Notes every effect as one line of text.
class RecordingTarget final : public PiFlashCommandTarget
{
public:
    // Kept in call order, so a test checks the sequence of effects as well as their content.
    std::vector<std::string> calls;
    std::map<std::u16string, std::u16string> urlGen;
    // Indexed directly by key code, so codes must lie between 0 and 255. All keys start as not
    // released.
    bool released[256] = {};

    void setStageWidthHeight(int width, int height) override
    {
        calls.push_back("stage " + std::to_string(width) + "x" + std::to_string(height));
    }
    void setKeyboardFocus(bool on) override { calls.push_back(on ? "focus on" : "focus off"); }
    void beginDrag() override { calls.push_back("drag"); }
    void closeWindow(const std::u16string& args) override { calls.push_back("close " + Narrow(args)); }
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        calls.push_back("message " + Narrow(command) + " " + Narrow(args));
    }
    // A lookup records nothing, so it shows only through the effects that follow it. On a miss the
    // output string is left untouched.
    bool urlGenEntry(const std::u16string& name, std::u16string* url) override
    {
        const auto found = urlGen.find(name);
        if (found == urlGen.end())
            return false;
        *url = found->second;
        return true;
    }
    void createOrReuseWindow(const std::u16string& target, const std::u16string& url, bool bar) override
    {
        calls.push_back("window " + Narrow(target) + " " + Narrow(url) + (bar ? " bar" : " nobar"));
    }
    void spawnBrowser(const std::u16string& url) override { calls.push_back("spawn " + Narrow(url)); }
    void playSound(const std::u16string& description, bool ui) override
    {
        calls.push_back(std::string(ui ? "uisound " : "sound ") + Narrow(description));
    }
    void registerFlashProp(const std::u16string& name, const std::u16string& value) override
    {
        calls.push_back("register " + Narrow(name) + "=" + Narrow(value));
    }
    void setFlashProp(const std::u16string& name, const std::u16string& value) override
    {
        calls.push_back("prop " + Narrow(name) + "=" + Narrow(value));
    }
    void sendFact(int type, const std::u16string& query) override
    {
        calls.push_back("fact " + std::to_string(type) + " " + Narrow(query));
    }
    // The two key state methods add no line to the calls. Tests read the array itself to see a
    // change.
    bool keyReleased(int code) override { return released[code]; }
    void setKeyReleased(int code, bool on) override { released[code] = on; }
    void grabKey(int code) override { calls.push_back("grab " + std::to_string(code)); }
    // Writes the format, the pairs in brackets, the two buttons and the variable on one line, such
    // as "sysmesg F [name=Zed;] Ok/Cancel answer". The pairs keep the order in which they were
    // passed.
    void showSysMesg(const std::u16string& format, const std::vector<std::pair<std::u16string, std::u16string>>& args,
                     const std::u16string& b1, const std::u16string& b2, const std::u16string& var) override
    {
        std::string line = "sysmesg " + Narrow(format) + " [";
        for (const auto& [k, v] : args)
            line += Narrow(k) + "=" + Narrow(v) + ";";
        calls.push_back(line + "] " + Narrow(b1) + "/" + Narrow(b2) + " " + Narrow(var));
    }
};

// The calls must match completely and in order, so an empty list means that the command had no
// recorded effect. An empty logged text checks nothing about the log.
struct Case
{
    std::u16string command;
    std::u16string args;
    std::vector<std::string> calls;
    std::u16string logged;  // a line that must be logged, or empty
};

class Win32UiFlashCommandsTest : public ::testing::Test
{
protected:
    // Declared before the handler, which is constructed with its address.
    RecordingTarget target;
    Win32UiFlashCommands commands{&target};
    TestLogCapture log{u"UiWin32"};

    // Clears only the calls and the log lines. Key states and URL entries carry over to the next
    // run, which the key grabbing test depends on.
    void run(const Case& c)
    {
        SCOPED_TRACE(Narrow(c.command) + " " + Narrow(c.args));
        target.calls.clear();
        log.lines.clear();
        commands.onFsCommandEvent(c.command, c.args);
        EXPECT_EQ(target.calls, c.calls);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.has(c.logged)) << (log.lines.empty() ? "" : Narrow(log.lines[0].message));
        }
    }
};

// Most commands handled here perform their effect first and then pass the raw command and
// arguments on as a message. The two property commands are not passed on, and a stage size that is
// refused gives neither effect nor message. A browser command is still passed on when nothing was
// opened.
TEST_F(Win32UiFlashCommandsTest, DispatchTable)
{
    // The only entry, so "Help" is found and "Nope" takes the failing path. With a target the URL
    // goes to a window, which has a navigation bar unless navigationBar=0 is given; without a
    // target it goes to the browser.
    target.urlGen[u"Help"] = u"https://example.com/help";
    const Case cases[] = {
        {u"setStageWidthHeight", u"width=640&height=480",
         {"stage 640x480", "message setStageWidthHeight width=640&height=480"}, u""},
        {u"setStageWidthHeight", u"width=640", {},
         u"tag=7331b703 fscommand setStageWidthHeight called without required args 'width' and 'height'\n"},
        {u"setStageWidthHeight", u"height=5", {},
         u"tag=7331b703 fscommand setStageWidthHeight called without required args 'width' and 'height'\n"},
        {u"setStageWidthHeight", u"width=16385&height=10", {}, u""},
        {u"getKeyboardFocus", u"", {"focus on", "message getKeyboardFocus "}, u""},
        {u"beginDragWindow", u"", {"drag", "message beginDragWindow "}, u""},
        {u"closeWindow", u"why=done", {"close why=done", "message closeWindow why=done"}, u""},
        {u"browser", u"urlGen=Help&target=helpWin&navigationBar=0",
         {"window helpWin https://example.com/help nobar", "message browser urlGen=Help&target=helpWin&navigationBar=0"},
         u""},
        {u"browser", u"urlGen=Help&target=helpWin",
         {"window helpWin https://example.com/help bar", "message browser urlGen=Help&target=helpWin"}, u""},
        {u"browser", u"urlGen=Help", {"spawn https://example.com/help", "message browser urlGen=Help"}, u""},
        {u"browser", u"urlGen=Nope", {"message browser urlGen=Nope"}, u"tag=05162483 Cannot find urlGenConfig entry for urlGen=Nope\n"},
        {u"browser", u"http://example.com/a?b=c", {"spawn http://example.com/a?b=c", "message browser http://example.com/a?b=c"},
         u""},
        // The desktop's browser opens web pages only.
        {u"browser", u"file:///etc/passwd", {"message browser file:///etc/passwd"}, u""},
        {u"PlaySound", u"name=click", {"sound name=click", "message PlaySound name=click"}, u""},
        {u"PlayUISound", u"name=beep", {"uisound name=beep", "message PlayUISound name=beep"}, u""},
        {u"registerFlashProp", u"var=mode&val=3", {"register mode=3"}, u""},
        {u"registerFlashProp", u"var=mode", {}, u""},
        {u"setFlashProp", u"var=mode&val=4", {"prop mode=4"}, u""},
        {u"setFlashProp", u"val=4", {}, u""},
        // Names are compared exactly; anything else goes to the user.
        {u"log", u"msg=x", {"message log msg=x"}, u""},
        {u"somethingElse", u"a=1", {"message somethingElse a=1"}, u""},
    };
    for (const Case& c : cases)
        run(c);
}

// A command of 64 characters is accepted and passed on; one of 65 is refused and logged.
TEST_F(Win32UiFlashCommandsTest, CommandLength)
{
    const std::u16string longest(64, u'c');
    run({longest, u"x", {"message " + std::string(64, 'c') + " x"}, u""});
    // 63 times "d" plus "ef" makes 65 characters. The log shows the first 63 followed by "...",
    // and the differing ending proves where the cut falls.
    const std::u16string tooLong = std::u16string(63, u'd') + u"ef";
    run({tooLong, u"x", {},
         u"tag=644a34c8 fscommand '" + std::u16string(63, u'd') +
             u"...' longer than maximum allowable length (64 characters).\n"});
}

// Without a level the text is logged at priority 4. Level 0 gives priority 2, levels 3 and 4 keep
// their own number, and levels 5 and 7 log nothing.
TEST_F(Win32UiFlashCommandsTest, LogPriorities)
{
    struct LogCase
    {
        std::u16string args;
        int priority;  // -1: nothing logged
        std::u16string text;
    };
    const LogCase cases[] = {
        {u"msg=hello", 4, u"hello"},
        {u"msg=hello&level=0", 2, u"hello"},
        {u"msg=hello&level=3", 3, u"hello"},
        {u"msg=hello&level=4", 4, u"hello"},
        {u"msg=hello&level=5", -1, u""},
        {u"msg=hello&level=7", -1, u""},
        // Movie text is an argument, never the format, and cannot start a line of its own.
        {u"msg=%25s%25d%0A2026-12-16 tag=fake forged%0Dline", 4, u"%s%d\\n2026-12-16 tag=fake forged\\rline"},
    };
    // Does not use the shared helper, because the priority and the exact number of lines matter
    // here.
    for (const LogCase& c : cases) {
        SCOPED_TRACE(Narrow(c.args));
        target.calls.clear();
        log.lines.clear();
        commands.onFsCommandEvent(u"Log", c.args);
        // Unlike most commands, this one is not passed on as a message, whether or not it logs.
        EXPECT_TRUE(target.calls.empty());
        if (c.priority < 0) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            // Exactly one line, even for the text holding %0A and %0D: these are decoded and then
            // written out as a visible \n and \r.
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].priority, c.priority);
            EXPECT_EQ(Narrow(log.lines[0].message), Narrow(c.text));
        }
    }
    run({u"Log", u"level=2", {}, u"tag=bbdd18e1 fscommand Log called without required arg 'msg'\n"});
}

// The factId must come first, and whatever follows its "&" is handed over unchanged as the query,
// which may be empty. The number is matched whole, so 3060 does not pass as 306. An id of 999, an
// empty id or a factId in second place has no effect.
TEST_F(Win32UiFlashCommandsTest, DataFacts)
{
    const Case cases[] = {
        {u"DataFact", u"factId=306", {"fact 306 "}, u""},
        {u"DataFact", u"factId=307&eventStr=next&timeElapsed=12", {"fact 307 eventStr=next&timeElapsed=12"}, u""},
        {u"DataFact", u"factId=308&", {"fact 308 "}, u""},
        {u"DataFact", u"factId=999&eventStr=x", {}, u""},
        {u"DataFact", u"factId=3060", {}, u""},
        {u"DataFact", u"eventStr=x&factId=306", {}, u""},
        {u"DataFact", u"factId=", {}, u""},
    };
    for (const Case& c : cases)
        run(c);
}

// The steps build on each other through the released state of key 65, so their order matters.
TEST_F(Win32UiFlashCommandsTest, GrabKey)
{
    run({u"GrabKey", u"Release=1", {}, u"Flash movie send grab key command with no key code argument\n"});
    run({u"GrabKey", u"Code=300", {}, u"Flash movie send grab key command with bad key code argument 300\n"});
    // Reads the line left by the run just above, so it must come before the next run clears the
    // log.
    EXPECT_EQ(log.lines[0].priority, 4);
    // Grabbing a key Flash already has changes nothing.
    run({u"GrabKey", u"Code=65", {}, u""});
    // Releasing only sets the key's flag, which the target does not record as a call; hence the
    // empty list and the check of the array.
    run({u"GrabKey", u"Code=65&Release=1", {}, u""});
    EXPECT_TRUE(target.released[65]);
    // Taking it back sends the client's key-up first, once.
    run({u"GrabKey", u"Code=65", {"grab 65"}, u""});
    EXPECT_FALSE(target.released[65]);
    run({u"GrabKey", u"Code=65", {}, u""});
}

// The msgid picks the text and buttons, flashvar names the variable, and the remaining arguments
// become the pairs. If either of the two is missing, or the msgid is unknown, no message is shown.
TEST_F(Win32UiFlashCommandsTest, SysMesg)
{
    run({u"SysMesg", u"msgid=confirmNewGame&flashvar=answer&name=Zed",
         {"sysmesg Flash Message: New Game will reset the game [name=Zed;] Ok/Cancel answer"}, u""});
    run({u"SysMesg", u"msgid=confirmNewGame&name=Zed", {}, u""});
    run({u"SysMesg", u"msgid=unknown&flashvar=a", {}, u""});
    run({u"SysMesg", u"flashvar=a", {}, u""});
}

TEST(Win32UiFlashInitialVariablesTest, InOrder)
{
    FlashInitialSource source;
    // The largest unsigned 64-bit value, which would come out as -1 if it were formatted as
    // signed.
    source.pilotDoid = 18446744073709551615ull;
    source.homeAvMan = u"avman:1";
    source.hasDerArevRoot = true;
    source.derArevRoot = u"http://derarev/";
    source.hasLocalResourcesHostAndPortRoot = true;
    source.localResourcesHostAndPortRoot = u"127.0.0.1:4000";
    const std::vector<std::pair<std::u16string, std::u16string>> all = {
        {u"Zamta_PilotDoid", u"18446744073709551615"},
        {u"Zamta_HomeAvMan", u"avman:1"},
        {u"Zamta_Derarev", u"http://derarev/"},
        {u"Zamta_ResourcesHost", u"127.0.0.1:4000"},
        {u"Zamta_Visible", u"1"},
        {u"Zamta_UiEnabled", u"1"},
        {u"Zamta_TranslucencyEnabled", u"1"},
        {u"Zamta_KeyboardFocusEnabled", u"0"},
        {u"Zamta_DirtyFlag", u"1"},
        {u"Zamta_Ready", u"1"},
    };
    EXPECT_EQ(Win32UiFlashCommands::initialVariables(source), all);

    // Created after the first call, so it captures only what the second one logs.
    TestLogCapture log(u"UiWin32");
    // Only the flags are cleared while the strings stay filled, which shows that the flags decide
    // whether an entry is used.
    source.hasDerArevRoot = false;
    source.hasLocalResourcesHostAndPortRoot = false;
    auto missing = all;
    // Removes the entries at index 2 and 3, the end being exclusive. A missing entry is left out
    // altogether instead of being sent empty, and the others keep their order.
    missing.erase(missing.begin() + 2, missing.begin() + 4);
    EXPECT_EQ(Win32UiFlashCommands::initialVariables(source), missing);
    EXPECT_TRUE(log.has(u"tag=071503f5 urlGenConfig does not have entry for <DerArevRoot>"));
    EXPECT_TRUE(log.has(u"tag=09beec9e urlGenConfig does not have entry for <LocalResourcesHostAndPortRoot>"));
}

}  // namespace
