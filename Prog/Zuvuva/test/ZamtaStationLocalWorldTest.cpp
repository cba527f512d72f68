// What `tools/zamta run` runs, from the build: the local test world and the program signed on to
// it, each a process of its own on a display of its own, driven with xdotool as a newcomer would.
#include "ImGolden.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <regex>

namespace {

using namespace station_test;

// The first buddy's row in the buddy window at the screen's top-left corner, and its status mark.
const QRect kFirstRow(3, 90, 293, 19);
const QRect kMark(0, 0, 26, 19);
// Two status marks differ in shape and colour, far more pixels than this.
constexpr long long kMarkAllowed = 5;
constexpr long long kLineAllowed = 6;
// A history row drawn as a paragraph (below the edge it shares with the row above), and the
// pitch of two rows.
constexpr int kRowHeight = 16;
constexpr int kRowPitch = 15;
// The line being typed, at the foot of the typing view of a chat window at the screen's top-left.
const QRect kTypedLine(20, 384, 370, 22);

void Sleep(double seconds)
{
    OsSleepMilliseconds(static_cast<int>(seconds * 1000));
}

// `tools/zamta run` with the programs of this build, and its output.
class RunScript
{
public:
    RunScript(const TempRoot& root, const std::string& display, const std::vector<std::string>& args = {})
    {
        OsSetenv("ZAMTA_RUN_BUILT", ZAMTA_BINARY_DIR);
        std::vector<std::string> all = {"run"};
        all.insert(all.end(), args.begin(), args.end());
        script = std::make_unique<Station>(root, display, all, false, ZAMTA_SCRIPT_PATH);
        OsUnsetenv("ZAMTA_RUN_BUILT");
    }
    // What it wrote so far.
    const std::string& out()
    {
        script->ended();
        return script->out();
    }
    // The value of the world's line "key value" ("" until it came).
    std::string world(const std::string& key)
    {
        std::smatch m;
        const std::string& out = this->out();
        if (std::regex_search(out, m, std::regex("(^|\n)" + key + " ([^\n]*)\n")))
            return m[2];
        return "";
    }
    std::unique_ptr<Station> script;
};

class ZamtaStationLocalWorld : public ::testing::Test
{
protected:
    // The top of the history pane's row that matches the golden row, or -1.
    static int RowOf(const QImage& screen, const char* golden)
    {
        for (int y = kHistory.top(); y + kRowHeight <= kHistory.bottom(); ++y) {
            const long long d = GoldenDifference(screen.copy(kHistory.left(), y, kHistory.width(), kRowHeight), golden);
            if (d >= 0 && d <= kLineAllowed)
                return y;
        }
        return -1;
    }
    static QImage Mark(const QImage& screen) { return screen.copy(kFirstRow).copy(kMark); }
    static long long MarkDifference(const QImage& mark, const char* rowGolden)
    {
        const QImage golden(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + "/golden/" + rowGolden + ".png");
        const QImage expected = golden.copy(kMark).convertToFormat(QImage::Format_ARGB32);
        const QImage actual = mark.convertToFormat(QImage::Format_ARGB32);
        long long differing = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))}) > 2)
                    ++differing;
            }
        return differing;
    }
};

TEST_F(ZamtaStationLocalWorld, ANewcomerSignsOnSeesTheGuideOnlineAndGetsAnAnswer)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    RunScript run(root, xvfb.display());
    ASSERT_TRUE(run.script->started());
    Desktop desktop(xvfb.display(), Sleep);
    // The world starts first and says where it is.
    ASSERT_TRUE(desktop.until([&] { return !run.world("ca").empty() || run.script->ended(); }, 30.0)) << run.script->err();
    EXPECT_TRUE(std::regex_match(run.world("address"), std::regex("127\\.0\\.0\\.1:[0-9]+"))) << run.out();
    EXPECT_TRUE(Contains(run.out(), "Local test world")) << run.out();

    std::string loginId;
    ASSERT_TRUE(desktop.signOn("newcomer", "secret77", &loginId)) << run.script->err() << root.log();
    ASSERT_TRUE(desktop.until([&] { return Contains(root.log(), "to \"guide\""); }, 20.0)) << root.log();
    // The guide's row shows the available mark, not the offline one.
    QImage screen;
    long long active = -1;
    desktop.until(
        [&] {
            screen = desktop.settled(root, "local-buddies", {});
            active = MarkDifference(Mark(screen), "station_world_row_active");
            return active >= 0 && active <= kMarkAllowed;
        },
        10.0);
    EXPECT_LE(active, kMarkAllowed);
    EXPECT_GT(MarkDifference(Mark(screen), "station_world_row_offline"), kMarkAllowed);

    // A double click on the guide calls it; the guide takes the call; the chat opens from the
    // current chats.
    const std::string buddyWindow = desktop.windowId("ZamtaIM");
    ASSERT_FALSE(buddyWindow.empty());
    desktop.xdotool({"mousemove", "--window", buddyWindow, "44", "100", "click", "--repeat", "2", "1"});
    ASSERT_TRUE(desktop.until([&] { return Contains(root.log(), "joined conversation"); }, 10.0)) << root.log();
    // Both join lines before the newcomer's own: the answer's row is compared with the newcomer's
    // line above it.
    ASSERT_TRUE(desktop.openChat(root, buddyWindow, 50, 108, 2)) << run.script->err();
    desktop.capture(root, "local-chat-open");

    // A line to the guide: the world relays it, and the guide's answer shows on the newcomer's
    // screen (its history's last line); the newcomer's own line above it fails against it.
    desktop.xdotool({"mousemove", "200", "250", "click", "1"});
    desktop.xdotool({"type", "--delay", "1", "hello guide"});
    desktop.capture(root, "local-chat-typed");
    desktop.xdotool({"key", "Return"});
    ASSERT_TRUE(desktop.until([&] { return std::regex_search(run.out(), std::regex("\nline [0-9]+: hello guide\n")); },
                              10.0))
        << run.out() << root.log();
    std::string difference;
    desktop.until(
        [&] {
            screen = desktop.settled(root, "local-chat-answer", {});
            return (difference = CompareWithGolden(HistoryLine(screen), "station_local_guide_answer", kLineAllowed)).empty();
        },
        10.0);
    EXPECT_EQ(difference, "");
    if (!UpdatingGoldens()) {
        EXPECT_GT(GoldenDifference(HistoryLine(screen, 1), "station_local_guide_answer"), kLineAllowed);
    }

    // Quit: the program and the world it started end, both with status 0.
    ASSERT_TRUE(OsSendTerminate(run.script->pid()));
    ASSERT_TRUE(desktop.until([&] { return run.script->ended(); }, 20.0)) << run.script->err();
    EXPECT_EQ(run.script->status(), 0) << run.script->err();
    EXPECT_FALSE(Contains(run.script->err(), "local test world ended")) << run.script->err();
    EXPECT_TRUE(Contains(root.startupLog(), "QUIT=normal\n")) << root.startupLog();
    EXPECT_FALSE(Contains(root.log(), "Failed to load stylesheet")) << root.log();
    // The world's certificates went with it.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("zamta-tls-", 0), std::string::npos) << entry.path();
}

// A newcomer types in any script into a chat with a second program signed on to the same world.
TEST_F(ZamtaStationLocalWorld, AnyScriptTypedIntoAChatShowsAsTypedAndTravelsInTheRecordsWireForm)
{
    ZAMTA_START_XVFB(xvfbA, "1024x768x24");
    ZAMTA_START_XVFB(xvfbB, "1024x768x24");
    TempRoot rootA, rootB;
    RunScript run(rootA, xvfbA.display());
    ASSERT_TRUE(run.script->started());
    Desktop newcomer(xvfbA.display(), Sleep), other(xvfbB.display(), Sleep);
    ASSERT_TRUE(newcomer.until([&] { return !run.world("ca").empty() || run.script->ended(); }, 30.0)) << run.script->err();
    // The second program is named the world the script started.
    Station ann(rootB, xvfbB.display(), {"-a", run.world("address"), "tlsCaFile=" + run.world("ca")}, false);
    ASSERT_TRUE(ann.started());
    std::string loginId;
    ASSERT_TRUE(other.signOn("ann", "secret42", &loginId)) << ann.err() << rootB.log();
    ASSERT_TRUE(other.until([&] { return Contains(rootB.log(), "to \"guide\""); }, 20.0)) << rootB.log();
    ASSERT_TRUE(newcomer.signOn("newcomer", "secret77", &loginId)) << run.script->err() << rootA.log();
    ASSERT_TRUE(newcomer.until([&] { return Contains(rootA.log(), "to \"ann\""); }, 20.0)) << rootA.log();
    const std::string newcomerWindow = newcomer.windowId("ZamtaIM");
    // Ann's buddies: the guide, then the newcomer, who joined after her.
    ASSERT_TRUE(other.until([&] { return Contains(rootB.log(), "to \"newcomer\""); }, 20.0)) << rootB.log();
    Sleep(1.0);
    other.settled(rootB, "local-ann-buddies", {});

    // Ann calls the newcomer, whose program takes the call; Ann opens the chat from her current chats.
    const std::string annWindow = other.windowId("ZamtaIM");
    other.xdotool({"mousemove", "--window", annWindow, "44", "119", "click", "--repeat", "2", "1"});
    ASSERT_TRUE(newcomer.until([&] { return Contains(rootA.log(), "accepts invite to conversation"); }, 10.0)) << rootA.log();
    other.settled(rootB, "local-ann-calling", {});
    ASSERT_TRUE(other.openChat(rootB, annWindow, 50, 127)) << ann.err();
    other.settled(rootB, "local-ann-chat", {});
    // The newcomer's window came up with the accepted call.
    ASSERT_TRUE(newcomer.chatReady(rootA, newcomerWindow)) << run.script->err();

    // The newcomer types; the input shows the text as typed, before it is sent.
    newcomer.xdotool({"mousemove", "200", "250", "click", "1"});
    // The keymap gets a key for each character it lacks first (xdotool's own mapping of one key
    // per character races with the program reading the new map), then the keys are typed.
    std::string err;
    ::RunTool({"xmodmap", "-display", xvfbA.display(), "-e", "keycode 200 = udiaeresis", "-e", "keycode 201 = ssharp",
               "-e", "keycode 202 = onehalf", "-e", "keycode 203 = EuroSign", "-e", "keycode 204 = U4F60", "-e",
               "keycode 205 = U597D", "-e", "keycode 206 = U1F44B"},
              &err);
    Sleep(1.0);
    newcomer.xdotool({"type", "--delay", "50", "Grüße, ½ € 你好 "});
    const QImage withoutTheEmoji = newcomer.settled(rootA, "local-typed-part", {}).copy(kTypedLine);
    newcomer.xdotool({"type", "--delay", "50", "👋"});
    std::string difference;
    newcomer.until(
        [&] {
            const QImage typed = newcomer.settled(rootA, "local-typed", {}).copy(kTypedLine);
            return (difference = CompareWithGolden(typed, "station_local_typed_any_script", kLineAllowed)).empty();
        },
        8.0);
    EXPECT_EQ(difference, "");
    // The line without its last character fails the comparison.
    if (!UpdatingGoldens()) {
        EXPECT_GT(GoldenDifference(withoutTheEmoji, "station_local_typed_any_script"), kLineAllowed);
    }
    newcomer.xdotool({"key", "Return"});
    // The world's record of the line: one bar per UTF-16 unit outside 32 to 126.
    EXPECT_TRUE(newcomer.until([&] { return Contains(run.out(), ": Gr||e, | | || ||\n"); }, 10.0)) << run.out();
    // Ann's screen shows the line as typed, in the words' glyphs: a row of her history pane
    // (below the system lines, however many) matches it; the row above it does not.
    QImage screen;
    int row = -1;
    other.until(
        [&] {
            screen = other.settled(rootB, "local-ann-any-script", {});
            return (row = RowOf(screen, "station_local_any_script_line")) >= 0;
        },
        10.0);
    ASSERT_GE(row, 0) << "the line is not in the history";
    EXPECT_GT(GoldenDifference(screen.copy(kHistory.left(), row - kRowPitch, kHistory.width(), kRowHeight),
                               "station_local_any_script_line"),
              kLineAllowed);

    ASSERT_TRUE(OsSendTerminate(ann.pid()));
    ASSERT_TRUE(OsSendTerminate(run.script->pid()));
    ASSERT_TRUE(newcomer.until([&] { return ann.ended() && run.script->ended(); }, 20.0)) << ann.err() << run.script->err();
    EXPECT_EQ(ann.status(), 0) << ann.err();
    EXPECT_EQ(run.script->status(), 0) << run.script->err();
}

}  // namespace
