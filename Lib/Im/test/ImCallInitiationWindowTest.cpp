// The new-chat window on the offscreen platform: its states, the requested name, cancelling, and
// how it looks.
#include "ImQt/ImCallInitiationWindow.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the new-chat window from both ends: the calls its owner makes through
// PiImCallInitiationWindow, and the keys and clicks of a person at the Qt widgets. What the window
// reports back lands in CallUser, which only records it, so a test can check the widgets' state
// against the callbacks received. The fixture creates a window, registers the recorder and finds
// the Qt widget behind the interface before each test body runs.
struct CallUser final : PiImCallUser
{
    void callRequested(PiImCallInitiationWindow* w, const WChar* name) override
    {
        window = w;
        requested.push_back(QString::fromUtf16(name).toStdString());
    }
    void callWindowClosed(PiImCallInitiationWindow*) override { ++closed; }
    PiImCallInitiationWindow* window = nullptr;
    std::vector<std::string> requested;
    int closed = 0;
};

// The destructor body runs before the members are destroyed, so the handle is released while the
// recorder it points to still exists.
class CallWindowTest : public ::testing::Test
{
protected:
    CallWindowTest()
    {
        handle = NewImCallInitiationWindow(nullptr);
        handle->setCallUser(&user);
        call = handle->callWindow();
        // The recorder is already registered, so a close reported here would add to the count that
        // the cancel test expects to be exactly 1.
        call->cancelCallWindow();
        window = findWindow();
    }
    ~CallWindowTest() override { handle->deleteMe(); }
    // Marks each window it returns, so a later search skips a window from an earlier test that is
    // still in Qt's list. An unset property reads as false, which lets a new window match. The
    // result is null when nothing matches.
    static ImCallInitiationWindow* findWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ImCallInitiationWindow*>(w); c != nullptr && c->objectName() == "imCallInitiationWindow" &&
                                                                  !c->property("seen").toBool()) {
                c->setProperty("seen", true);
                return c;
            }
        return nullptr;
    }

    // The comma expression runs ImTestApp() during member initialization, ahead of the constructor
    // body, because Qt needs an application object before any widget is created.
    bool appMade = (ImTestApp(), true);
    CallUser user;
    PiImCallInitiationWindowHandle* handle = nullptr;
    PiImCallInitiationWindow* call = nullptr;
    ImCallInitiationWindow* window = nullptr;
};

TEST_F(CallWindowTest, TypingANameRequestsItsFirst32Characters)
{
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowTitle().toStdString(), "New Chat");
    EXPECT_EQ(window->callButton()->text().toStdString(), "Call");
    EXPECT_EQ(window->promptLabel()->text().toStdString(), "Enter the name of the avatar you want to call:");
    call->showCallWindow();
    EXPECT_TRUE(window->isVisible());
    const std::string forty(40, 'n');
    QTest::keyClicks(window->nameEdit(), QString::fromStdString(forty));
    QTest::keyClick(window->nameEdit(), Qt::Key_Return);
    // Fatal on failure, since the next check indexes the first entry.
    ASSERT_EQ(user.requested.size(), 1u);
    EXPECT_EQ(user.requested[0], forty.substr(0, 32));
    EXPECT_EQ(user.window, call);
}

TEST_F(CallWindowTest, CallingFailingAndHiding)
{
    call->showCallWindow();
    call->startCalling(u"Bob");
    call->setCallDoid(20);
    EXPECT_EQ(window->windowTitle().toStdString(), "Calling Bob");
    EXPECT_EQ(window->promptLabel()->text().toStdString(), "Attempting to call Bob.");
    EXPECT_EQ(window->callButton()->text().toStdString(), "Cancel");
    // With a minimum of 0, a maximum of 0 puts the bar in Qt's busy mode.
    EXPECT_EQ(window->progressBar()->maximum(), 0);
    EXPECT_TRUE(call->isCalling(u"Bob"));
    // "Bo" is a prefix of "Bob", so a partial match is not enough.
    EXPECT_FALSE(call->isCalling(u"Bo"));
    EXPECT_EQ(call->callDoid(), 20u);

    call->callFailed(u"<b>Your chat invitation was not accepted</b>");
    EXPECT_EQ(call->callDoid(), 0u);
    EXPECT_FALSE(call->isCalling(u"Bob"));
    EXPECT_EQ(window->errorLabel()->text().toStdString(), "<b>Your chat invitation was not accepted</b>");
    // Plain format makes the label show the tags as characters instead of rendering bold text.
    EXPECT_EQ(window->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->windowTitle().toStdString(), "New Chat");
    EXPECT_EQ(window->promptLabel()->text().toStdString(), "Attempting to call Bob.");
    EXPECT_EQ(window->callButton()->text().toStdString(), "Call");
    // Calling again from the failure state.
    QTest::mouseClick(window->callButton(), Qt::LeftButton);
    // startCalling itself requested nothing, so the one entry comes from the click, and it reuses
    // the name though nothing was typed.
    EXPECT_EQ(user.requested, (std::vector<std::string>{"Bob"}));

    call->hideCallWindow();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->promptLabel()->text().toStdString(), "Enter the name of the avatar you want to call:");
    EXPECT_TRUE(window->nameEdit()->text().isEmpty());
    EXPECT_TRUE(window->errorLabel()->text().isEmpty());
}

TEST_F(CallWindowTest, CancelClosesTheWindowAndReportsOnce)
{
    call->showCallWindow();
    call->startCalling(u"Bob");
    // During a call this same button cancels, so the click must raise the close count and request
    // no name.
    QTest::mouseClick(window->callButton(), Qt::LeftButton);
    EXPECT_EQ(user.closed, 1);
    EXPECT_TRUE(user.requested.empty());
}

TEST_F(CallWindowTest, LooksAsTheGoldensShow)
{
    window->setFont(GoldenFont());
    // Set on every child too, so that a widget with a font of its own also draws with the golden
    // font.
    for (QWidget* w : window->findChildren<QWidget*>())
        w->setFont(GoldenFont());
    window->resize(300, 160);
    call->showCallWindow();
    EXPECT_EQ(CompareWithGolden(window->grab().toImage(), "call_window_idle"), "");
    call->startCalling(u"Bob");
    window->progressBar()->setRange(0, 100);  // a busy bar animates; drawn still here
    EXPECT_EQ(CompareWithGolden(window->grab().toImage(), "call_window_calling"), "");
}

} // namespace
