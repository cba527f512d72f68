// Real key presses under Xvfb: xdotool types into a window of a child process that runs Qt on xcb,
// and every key reaches the key table with its native keysym and X key code.
#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsGlProbe.h"
#include "Os/OsProcess.h"
#include "UiQt/UiQtKeys.h"

#include "XcbTestChild.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kChildVariable[] = "ZAMTA_UIQT_XCB_CHILD";
constexpr u32 kLastKeysym = 0xFFB7;  // KP_7, typed last

// The child's window: prints each key press as "key <keysym> <key code> <lParam>" and quits
// after the last key.
class PrintingWidget final : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const UiKeyTranslation t = UiQtTranslateKey(*event);
        std::printf("key %x %u %x\n", event->nativeVirtualKey(), UiKeyCodeFromVirtualKey(t.virtualKey, t.extended),
                    UiQtKeyMessage(*event).lParam);
        std::fflush(stdout);
        if (event->nativeVirtualKey() == kLastKeysym)
            QCoreApplication::quit();
    }
};

// Runs only as the child of the test below, which sets the variable.
TEST(QtKeysXvfbChild, DISABLED_TypedIntoByTheParent)
{
    const char* child = OsGetenv(kChildVariable);
    if (child == nullptr || child[0] == 0)
        GTEST_SKIP() << "runs only as the child of QtKeysXvfb.XdotoolKeysReachTheTable";
    static int argc = 1;
    static char name[] = "TestUiQt";
    static char* argv[] = {name, nullptr};
    FidSystemScope system;
    QApplication app(argc, argv);
    OsKeepGlDriversLoaded();  // as the program's application does
    PrintingWidget widget;
    widget.resize(200, 200);
    widget.show();
    widget.activateWindow();
    std::printf("window %llu\n", static_cast<unsigned long long>(widget.winId()));
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, &QApplication::quit);
    app.exec();
}

TEST(QtKeysXvfb, XdotoolKeysReachTheTable)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    // The child and the tools have the display.
    XcbTestChild child(xvfb.display(), kChildVariable, "QtKeysXvfbChild.*");
    ASSERT_TRUE(child.started());
    const double deadline = OsMonotonicSeconds() + 30.0;
    const std::string window = child.untilLine("window ", deadline);
    ASSERT_FALSE(window.empty()) << child.out() << child.err();

    std::string toolErr;
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, &toolErr), 0) << toolErr;
    // Num Lock is off at first: the keypad gives its navigation keys; then on: its digits.
    EXPECT_EQ(RunTool({"xdotool", "key", "KP_Home", "Home", "Return", "KP_Enter", "KP_Divide", "a", "F1", "F12",
                       "Num_Lock", "KP_7"},
                      &toolErr),
              0)
        << toolErr;

    EXPECT_EQ(child.waitExit(deadline), 0) << child.err();

    std::map<u32, u32> codes;
    std::map<u32, u32> lParams;
    std::istringstream lines(child.out());
    std::string word;
    while (lines >> word) {
        if (word != "key")
            continue;
        u32 keysym = 0, code = 0, lParam = 0;
        lines >> std::hex >> keysym >> std::dec >> code >> std::hex >> lParam >> std::dec;
        codes[keysym] = code;
        lParams[keysym] = lParam;
    }
    const std::map<u32, u32> expected = {
        {0xFF95, 36},  {0xFF50, 164}, {0xFF0D, 13},  {0xFF8D, 141}, {0xFFAF, 239},
        {0x61, 65},    {0xFFBE, 112}, {0xFFC9, 123}, {0xFFB7, 103},
    };
    for (const auto& [keysym, code] : expected) {
        ASSERT_EQ(codes.count(keysym), 1u) << std::hex << keysym << "\n" << child.out();
        EXPECT_EQ(codes[keysym], code) << std::hex << keysym;
    }
    // Scan codes and the extended bit from the key's position.
    EXPECT_EQ(lParams[0xFF95], 0x00470001u);
    EXPECT_EQ(lParams[0xFF50], 0x01470001u);
    EXPECT_EQ(lParams[0xFF8D], 0x011C0001u);
    EXPECT_EQ(lParams[0xFF0D], 0x001C0001u);
}

}  // namespace
