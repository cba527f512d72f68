// The buddy window controller on the offscreen platform: its dialogs, the window's size, the
// balloon of a new system message, the organizer's and the session's reports, and ending once;
// then with the application's hub, one sign-off and one new controller when the user signs out.
#include "ImQt/ImBuddyWindowWrapper.h"

#include "ImQt/ImAboutWindow.h"
#include "ImQt/ImBlockedWindow.h"
#include "ImQt/ImCallInitiationWindow.h"
#include "ImQt/ImPreferencePanel.h"

#include "Im/ImAppHub.h"
#include "ImQt/CurrentChats.h"
#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ImBuddyWindow.h"
#include "ImQt/ImFunctions.h"
#include "ImQt/InfoMessageDisplay.h"
#include "ImQt/ImInputDialog.h"
#include "ImQt/ImWindowManager.h"
#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Strings.h"

#include "FakeOrganizerNode.h"
#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A null text becomes "(none)", so the logs tell a missing name from an empty one.
std::string W(const WChar* text) { return text != nullptr ? U16ToUtf8String(text) : std::string("(none)"); }

// Stands in for the signed-on session: each request becomes one line of text and nothing is
// carried out. No report ever comes back by itself, so a test plays the session's answers through
// the controller's display.
class RecordingCommands final : public PiImSessionCommands
{
public:
    void setPresence(int status) override { calls.push_back("presence " + std::to_string(status)); }
    // Every new conversation gets cpid 5. The call window tests rely on it in "cpid 5" and "leave
    // 5", and two windows that both called hold the same number until a test changes one.
    ImCpid newConversation(const WChar* name) override
    {
        calls.push_back("call " + W(name));
        return 5;
    }
    ImCpid inviteByName(const WChar* name, ImCpid cpid) override
    {
        calls.push_back("invite " + W(name) + " " + std::to_string(cpid));
        return cpid;
    }
    void leaveConversation(ImCpid cpid) override { calls.push_back("leave " + std::to_string(cpid)); }
    void addBuddyByName(const WChar* name, u64 folder) override
    {
        calls.push_back("add buddy " + W(name) + " " + std::to_string(folder));
    }
    void removeBuddyByName(const WChar* name) override { calls.push_back("remove buddy " + W(name)); }
    void addFolder(const WChar* name, u64 parent) override
    {
        calls.push_back("add folder " + W(name) + " " + std::to_string(parent));
    }
    void renameFolder(const WChar* name, u64 folder) override
    {
        calls.push_back("rename " + W(name) + " " + std::to_string(folder));
    }
    void removeItem(u64 node) override { calls.push_back("remove " + std::to_string(node)); }
    void moveNode(u64 n, u64 p, int i) override
    {
        calls.push_back("move " + std::to_string(n) + " " + std::to_string(p) + " " + std::to_string(i));
    }
    void ignoreUser(const WChar* name) override { calls.push_back("ignore " + NarrowName(name)); }
    void unignoreUser(const WChar* name) override { calls.push_back("unignore " + NarrowName(name)); }
    // Converts through QString instead of W; for ordinary names the two give the same UTF-8 text.
    static std::string NarrowName(const WChar* name) { return QString::fromUtf16(name).toStdString(); }
    void setBuddyListener(PixImOrganizerBuddyListener*) override {}
    void setFolderListener(PixImOrganizerFolderListener*) override {}
    void setIgnoreListener(PixImOrganizerIgnoreListener*) override {}
    void setBriefcaseListener(PiImBalanceUser*) override {}
    void setOwnPresenceListener(PiImUserStatusUser*) override {}
    std::vector<std::string> calls;
};

// The controller's owner, reduced to a counter. The other answers are null or zero, so the
// controller finds no conversations and no chat windows here.
class RecordingHost final : public ImBuddyWindowHost
{
public:
    // Counted instead of flagged, so that a controller reporting its end twice shows up as 2.
    void buddyWindowGone() override { ++gone; }
    PiImEdpropsManager* edpropsManager() override { return nullptr; }
    int conversationCount() override { return 0; }
    ImPluginConversation* conversationAt(int) override { return nullptr; }
    u32 chatWindow(ImCpid) override { return 0; }
    int tellChats(int) override { return 0; }
    int gone = 0;
};

// The session's services with a URL generator that knows the profile link and the redirector.
class LinkGenerator final : public PixUrlGenerate
{
public:
    // Knows two templates. The result is cleared first, so an unknown name such as CatalogUrl
    // leaves an empty id along with Error. For ProfilesViewUrl the doid comes from the argument
    // list: 42 gives "profiles/view?doid=42".
    Result getUrlArgs(StringId* out, const WChar* templateName, PrintfArgList args) override
    {
        *out = StringId();
        const std::u16string name = templateName;
        UniString text;
        if (name == u"ProfilesViewUrl")
            text = VsprintfUniString(u"profiles/view?doid=%llu", args);
        else if (name == u"ZamtaIMMetarefeshUrl")
            text = UniString(u"https://r.test/go/");
        else
            return Error;
        *out = StringId(text.text());
        return Ok;
    }
    Result getUrlVar(StringId*, const WChar*) override { return Error; }
};

class LinkServices final : public ImPluginSessionServices
{
public:
    void setSessionHost(ImSessionHost*) override {}
    PoxAvManClientFactory* avManClientFactory() override { return nullptr; }
    PixAvatarDirectory* avatarDirectory() override { return nullptr; }
    PixClientPreferencesManager* clientPreferencesManager() override { return nullptr; }
    // The generator is a member, so the pointer handed out is good only as long as these services
    // live.
    PixUrlGenerate* urlGenerator() override { return &generator; }
    LinkGenerator generator;
};

// A session that records the strips handed to its system messages.
class SinkServices final : public ImPluginSessionServices
{
public:
    void setSessionHost(ImSessionHost*) override {}
    PoxAvManClientFactory* avManClientFactory() override { return nullptr; }
    PixAvatarDirectory* avatarDirectory() override { return nullptr; }
    PixClientPreferencesManager* clientPreferencesManager() override { return nullptr; }
    PixUrlGenerate* urlGenerator() override { return nullptr; }
    // Null is recorded like any other value, which makes taking the strip away visible as an entry
    // of its own.
    void setInfoMessageSink(PiImInfoMessageSink* sink) override { sinks.push_back(sink); }
    std::vector<PiImInfoMessageSink*> sinks;
};

class RecordingOpener final : public PiImUrlOpener
{
public:
    // Success is 0 and failure 1, the reverse of a bool. The address is recorded in both cases,
    // and an open with a ticket gets " ticket" appended, so expected addresses without that word
    // also state that none was asked for.
    int openUrl(const WChar* url, bool withTicket) override
    {
        opened.push_back(W(url) + (withTicket ? " ticket" : ""));
        return succeed ? 0 : 1;
    }
    int openNamedUrl(const WChar*, const WChar*) override { return 1; }
    std::vector<std::string> opened;
    bool succeed = true;
};

// Call-initiation windows of a build that has them, recording what the controller asks.
std::vector<std::string> gCallCalls;

// Handle and window in one object, so callWindow can return the object itself. Everything it is
// asked goes to the shared gCallCalls, where the tag in front tells the windows apart and the
// order across windows is kept.
class FakeCallWindow final : public PiImCallInitiationHandle, public PiImCallInitiationWindow
{
public:
    explicit FakeCallWindow(int serial) : tag_("window" + std::to_string(serial) + " ") {}
    PiImCallInitiationWindow* callWindow() override { return this; }
    // Kept so that a test can act as the user of this window and call the controller back through
    // it.
    void setCallUser(PiImCallInitiationUser* u) override { user = u; }
    // The line is written before the object deletes itself. gCallWindows still holds the pointer
    // afterwards, so a test must not use that entry once "deleted" has been logged.
    void deleteMe() override
    {
        gCallCalls.push_back(tag_ + "deleted");
        delete this;
    }
    void showCallWindow() override { gCallCalls.push_back(tag_ + "show"); }
    void hideCallWindow() override { gCallCalls.push_back(tag_ + "hide"); }
    void cancelCallWindow() override { gCallCalls.push_back(tag_ + "cancel"); }
    void callFailed(const WChar* message) override { gCallCalls.push_back(tag_ + "failed " + W(message)); }
    // The name is copied, because isCalling compares against it long after this call has returned.
    void startCalling(const WChar* n) override
    {
        name = n;
        gCallCalls.push_back(tag_ + "calling " + W(n));
    }
    bool isCalling(const WChar* n) override { return name == n; }
    void moveCallWindow(int, int) override {}
    // The conversation's cpid is stored in doid, and callDoid gives it back. That number decides
    // which window a failed call belongs to.
    void setCallDoid(u64 cpid) override
    {
        doid = cpid;
        gCallCalls.push_back(tag_ + "cpid " + std::to_string(cpid));
    }
    u64 callDoid() override { return doid; }
    PiImCallInitiationUser* user = nullptr;
    std::u16string name;
    u64 doid = 0;

private:
    std::string tag_;
};

// Entries are never removed, so window N stays at index N - 1 even after earlier windows are
// deleted.
std::vector<FakeCallWindow*> gCallWindows;

PiImCallInitiationHandle* MakeFakeCallWindow(ImWindowManager*)
{
    // The number is taken from the size before the push: with an empty list the first window is
    // "window1".
    gCallWindows.push_back(new FakeCallWindow(static_cast<int>(gCallWindows.size()) + 1));
    return gCallWindows.back();
}

// Objects given to deleteLater wait for an event loop, and none is running in these tests. This
// delivers the waiting deletions at once, so a test can check what is gone.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ImBuddyWindowWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = NewImBuddyWindowWrapper(&manager, 0);
        controller->setHost(&host);
        controller->setCommands(&commands);
        // A balloon becomes one string, title, text and milliseconds with bars between, instead of
        // appearing on a desktop.
        controller->setBalloon([this](const QString& title, const QString& text, int ms) {
            balloons.push_back(title.toStdString() + "|" + text.toStdString() + "|" + std::to_string(ms));
        });
    }
    // A test that ends the controller itself must set the pointer to null, or it would be ended
    // here again. The deletions are flushed while the window manager, host and commands still
    // exist, since they are members and go later.
    void TearDown() override
    {
        if (controller != nullptr)
            controller->end();
        FlushDeletes();
    }
    // Goes through the field and the button, so the dialog's own handling of OK is part of the
    // test.
    void accept(ImInputDialog* dialog, const QString& text)
    {
        dialog->edit()->setText(text);
        dialog->okButton()->click();
    }

    // Declared first, so it is in place before the window manager is made and outlives it.
    ImScratchPlace place{false};
    ImWindowManager manager;
    RecordingHost host;
    RecordingCommands commands;
    std::vector<std::string> balloons;
    PoImBuddyWindowWrapper* controller = nullptr;
};

TEST_F(ImBuddyWindowWrapperTest, TheAddBuddyDialogStaysUntilTheBuddyArrives)
{
    // A direct call runs the slot before returning, so the dialog can be looked at on the next
    // line.
    QMetaObject::invokeMethod(controller->window(), "newBuddy", Qt::DirectConnection);
    ImInputDialog* dialog = controller->addBuddyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add New Buddy"));
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
    bool prompt = false;
    // The dialog has more than one label, the error label among them, so the prompt is searched
    // for instead of taken from the first.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        prompt = prompt || label->text() == QStringLiteral("Enter the name of the buddy you are adding.");
    EXPECT_TRUE(prompt);
    // A second "New Buddy..." opens no second dialog.
    QMetaObject::invokeMethod(controller->window(), "newBuddy", Qt::DirectConnection);
    EXPECT_EQ(controller->addBuddyDialog(), dialog);
    accept(dialog, QStringLiteral("Bob"));
    // The name goes out with folder 0. The dialog stays open after OK because the session has yet
    // to answer, and a refusal is shown in it.
    EXPECT_EQ(commands.calls, std::vector<std::string>{"add buddy Bob 0"});
    EXPECT_EQ(controller->addBuddyDialog(), dialog);
    // An error report shows in the open dialog, literally.
    controller->display()->addBuddyError("The buddy you are trying to add does not exist.  Please try adding someone else.");
    EXPECT_EQ(dialog->errorLabel()->text(),
              QStringLiteral("The buddy you are trying to add does not exist.  Please try adding someone else."));
    // The buddy arrives: the dialog goes and the buddy shows.
    FakeOrganizerNode root(ImOrganizerNodeFolder, 0, "", 0, nullptr);
    // The tree is loaded while still empty and Bob is made afterwards, so the one row counted
    // below comes from the buddy report.
    controller->display()->folderListener()->onTreeLoaded(&root);
    FakeOrganizerNode bob(ImOrganizerNodeBuddy, 7, "Bob", StatusActive, &root);
    controller->display()->buddyListener()->onBuddyAdded(&bob);
    EXPECT_EQ(controller->addBuddyDialog(), nullptr);
    EXPECT_EQ(controller->window()->model()->rowCount(), 1);
    // Cancelling closes without a request.
    QMetaObject::invokeMethod(controller->window(), "newBuddy", Qt::DirectConnection);
    ASSERT_NE(controller->addBuddyDialog(), nullptr);
    controller->addBuddyDialog()->cancelButton()->click();
    EXPECT_EQ(controller->addBuddyDialog(), nullptr);
    // Still 1: the request for Bob from before, with none added by the cancelled dialog.
    EXPECT_EQ(commands.calls.size(), 1u);
}

TEST_F(ImBuddyWindowWrapperTest, TheStatusMessageShowsUnderTheStatusAndTheDialogCloses)
{
    // What the window's "Set Status Message..." entry asks of its controller.
    ImBuddyWindow* window = controller->window();
    // The pointer's type does not lead to the window's controller face directly. It is first
    // converted to one base, and the dynamic_cast then crosses over to the other base of the same
    // object.
    dynamic_cast<ImBuddyWindowController*>(static_cast<PiImBuddyWindowController*>(controller))->openSetStatusMessage();
    ImInputDialog* dialog = controller->statusMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Status Message"));
    accept(dialog, QStringLiteral("<b>away</b> for lunch"));
    // Unlike the buddy dialog, this one closes on OK, since there is no answer to wait for.
    EXPECT_EQ(controller->statusMessageDialog(), nullptr);
    EXPECT_EQ(window->statusMessageLabel()->text(), QStringLiteral("<b>away</b> for lunch"));
    EXPECT_EQ(window->statusMessageLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ImBuddyWindowWrapperTest, TheWindowSizeIsSavedAndRestored)
{
    controller->display()->show(true);
    EXPECT_TRUE(controller->window()->isVisible());
    controller->window()->resize(333, 444);
    // Hiding is the moment the size is saved.
    controller->display()->show(false);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(QSettings().value(QString::fromLatin1(ImBuddyWindowSizeKey)).toSize(), QSize(333, 444));
    // A different size is given while hidden, so that 333 by 444 afterwards can only come from the
    // saved value that showing reads back.
    controller->window()->resize(200, 200);
    controller->display()->show(true);
    EXPECT_EQ(controller->window()->size(), QSize(333, 444));
}

// The controller made after a sign-off may end without ever showing its window (the program quits
// at the login): the size the user gave the window stays.
TEST_F(ImBuddyWindowWrapperTest, AWindowNeverShownLeavesTheSavedSizeAlone)
{
    // Written directly, as if an earlier run had saved it. Ending a controller whose window was
    // never shown must not replace it with the window's default size.
    QSettings().setValue(QString::fromLatin1(ImBuddyWindowSizeKey), QSize(333, 444));
    controller->end();
    controller = nullptr;
    FlushDeletes();
    EXPECT_EQ(QSettings().value(QString::fromLatin1(ImBuddyWindowSizeKey)).toSize(), QSize(333, 444));
    // Nor does a window destroyed while it still has its controller.
    RecordingHost otherHost;
    // Not ended by the test: deleting its window ends it. The flush follows while otherHost, a
    // local, is still alive.
    PoImBuddyWindowWrapper* other = NewImBuddyWindowWrapper(&manager, 0);
    other->setHost(&otherHost);
    delete other->window();
    FlushDeletes();
    EXPECT_EQ(QSettings().value(QString::fromLatin1(ImBuddyWindowSizeKey)).toSize(), QSize(333, 444));
}

// "Exit" in the tray menu hides the tray and quits through the window manager, which keeps where
// the user last put a window.
TEST_F(ImBuddyWindowWrapperTest, ExitFromTheTrayMenuQuitsAndKeepsTheWindowPosition)
{
    std::vector<double> exits;
    // Replaces the real exit, which would stop the test program, and keeps the delay that was
    // asked for.
    manager.setExitFunction([&](double delay) { exits.push_back(delay); });
    controller->display()->show(true);
    // The manager only notes the position here. The check at the end reads it from the settings,
    // so quitting has to write it there.
    manager.rememberWindowPosition(230, 170);
    QAction* exit = nullptr;
    for (QAction* a : controller->window()->shownTrayMenu()->actions())
        if (a->text() == QStringLiteral("Exit"))
            exit = a;
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    EXPECT_EQ(exits, std::vector<double>{0.01});
    EXPECT_FALSE(controller->window()->trayIcon()->isVisible());
    // The caller owns the returned settings object, hence the unique_ptr.
    std::unique_ptr<QSettings> settings(ImNewSettings());
    EXPECT_EQ(settings->value(QString::fromLatin1(ImStartWindowPosKey)).toPoint(), QPoint(230, 170));
}

TEST_F(ImBuddyWindowWrapperTest, ANewSystemMessageWhileTheWindowIsNotActiveShowsABalloon)
{
    // The window was never shown in this test, so it cannot be the active one. The message becomes
    // the balloon's text under a fixed title, for 10000 milliseconds.
    controller->newInfoMessage(QStringLiteral("Server restart at noon"));
    EXPECT_EQ(balloons, std::vector<std::string>{"Incoming Message|Server restart at noon|10000"});
}

TEST_F(ImBuddyWindowWrapperTest, ReportsReachTheWindowAndTheIgnoreList)
{
    controller->display()->setUserName(u"Ann \u00e9");
    // The same letter in two encodings: the one UTF-16 unit passed in equals the two UTF-8 bytes
    // compared here.
    EXPECT_EQ(controller->window()->userNameLabel()->text(), QString::fromUtf8("Ann \xc3\xa9"));
    controller->display()->balanceListener()->onBalance(1234567);
    EXPECT_EQ(controller->window()->balanceText(), QStringLiteral("Z1,234,567"));
    // A report from the session only selects the entry. No command goes back, as the list at the
    // end, with "presence 5" alone, confirms.
    controller->display()->userStatusListener()->onUserStatus(StatusAway);
    EXPECT_EQ(controller->window()->statusBox()->currentData().toInt(), StatusAway);
    controller->display()->ignoreListener()->onIgnoredUserAdded("Al");
    controller->display()->ignoreListener()->onIgnoredUserAdded("Alice");
    controller->display()->ignoreListener()->onIgnoredUserAdded("Al");
    // The list keeps duplicates and a removal takes one exact match. Al, Alice, Al becomes Alice,
    // Al: two entries remain with Alice first, and Alice is not touched although her name begins
    // with "Al".
    controller->display()->ignoreListener()->onIgnoredUserRemoved("Al");
    ASSERT_EQ(controller->ignoreList()->count(), 2);
    EXPECT_EQ(controller->ignoreList()->item(0)->text(), QStringLiteral("Alice"));
    EXPECT_EQ(controller->ignoreList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Current chats: participants other than the pilot, shown, removed.
    CurrentChatsPanel* chats = controller->window()->currentChats();
    EXPECT_TRUE(chats->header()->isHidden());
    // The first number identifies the chat. chatRemoved gets the same 9 below, and with the last
    // participant gone the header hides again.
    controller->display()->chatParticipantAdded(9, 500, u"Bob");
    EXPECT_FALSE(chats->header()->isHidden());
    EXPECT_EQ(chats->list()->model()->rowCount(), 1);
    controller->display()->chatRemoved(9);
    EXPECT_TRUE(chats->header()->isHidden());
    // The window's choices reach the session's command face (Do Not Disturb: 5).
    emit controller->window()->statusBox()->activated(2);
    EXPECT_EQ(commands.calls, std::vector<std::string>{"presence 5"});
}

TEST_F(ImBuddyWindowWrapperTest, WebLinksAreBuiltByTheSessionsGeneratorAndOpenedByTheOpener)
{
    TestLogCapture log(u"ImBuddyWindow");
    RecordingOpener opener;
    LinkServices services;
    controller->setUrlOpener(&opener);
    controller->setPilotDoid(42);
    // Before sign-on there is no generator: nothing opens.
    controller->window()->openProfile();
    EXPECT_TRUE(opener.opened.empty());
    controller->setServices(&services);
    controller->window()->openProfile();
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://r.test/go/profiles/view?doid=42"});
    // A link without an address opens nothing; a failed open is logged.
    controller->window()->openCatalog();
    // The generator answers Error for the catalog, so the count stays at the one profile opened
    // before.
    EXPECT_EQ(opener.opened.size(), 1u);
    opener.succeed = false;
    // The opener now returns 1. The generator still delivers the address, which is why the logged
    // line can name it in full.
    controller->window()->openProfile();
    EXPECT_TRUE(log.has(u"::openUrl - Failed to open: https://r.test/go/profiles/view?doid=42\n", 3));
    // The window lets go of this test's session and opener before they go.
    controller->setServices(nullptr);
    controller->setUrlOpener(nullptr);
}

TEST_F(ImBuddyWindowWrapperTest, CallsRunInCallInitiationWindows)
{
    // The factory is shared by the whole process. It is saved here and put back at the end, so
    // that later tests get the build's own windows.
    const ImCallWindowFactory previous = ImCallWindowFactoryOf();
    ImSetCallWindowFactory(&MakeFakeCallWindow);
    // Both lists are global and may hold entries from an earlier run. Clearing them makes the
    // numbering start at window1 again.
    gCallCalls.clear();
    gCallWindows.clear();
    // Calling a buddy: a window calling the name, shown, then the new conversation's cpid.
    dynamic_cast<ImBuddyWindowController*>(static_cast<PiImBuddyWindowController*>(controller))
        ->openCallInitiation(QStringLiteral("Bob"));
    // The window is shown before the session is asked, and the cpid follows once newConversation
    // has returned it.
    EXPECT_EQ(gCallCalls, (std::vector<std::string>{"window1 calling Bob", "window1 show", "window1 cpid 5"}));
    EXPECT_EQ(commands.calls, std::vector<std::string>{"call Bob"});
    // "New Chat...": an empty window; its request calls in that window.
    gCallCalls.clear();
    dynamic_cast<ImBuddyWindowController*>(static_cast<PiImBuddyWindowController*>(controller))
        ->openCallInitiation(QString());
    // Without a name the window is cancelled, which brings it to its empty state, and then shown.
    // It gets no cpid because no call has been made yet.
    EXPECT_EQ(gCallCalls, (std::vector<std::string>{"window2 cancel", "window2 show"}));
    gCallCalls.clear();
    // The test plays the window whose user typed a name. Index 1 is window2, and the call runs in
    // that same window with no third one made.
    gCallWindows[1]->user->callRequested(gCallWindows[1], u"Cy");
    EXPECT_EQ(gCallCalls, (std::vector<std::string>{"window2 calling Cy", "window2 show", "window2 cpid 5"}));
    EXPECT_EQ(controller->callWindowCount(), 2);
    // A failed call shows in the window holding the conversation; an accepted call closes its
    // window without leaving.
    gCallCalls.clear();
    // Both windows hold 5, the recorder's fixed cpid. Giving the first one 7 makes it possible to
    // see that the failure finds its window by number; 99 is held by neither and is dropped
    // without a trace.
    gCallWindows[0]->doid = 7;
    controller->display()->callResult(u"Your chat invitation was not accepted", 7);
    controller->display()->callResult(u"nobody", 99);
    EXPECT_EQ(gCallCalls, std::vector<std::string>{"window1 failed Your chat invitation was not accepted"});
    gCallCalls.clear();
    // An accepted call is matched by the name being called, so Bob's window goes and Cy's stays.
    controller->display()->callAccepted(u"Bob");
    EXPECT_EQ(gCallCalls, std::vector<std::string>{"window1 deleted"});
    EXPECT_EQ(controller->callWindowCount(), 1);
    // Closing a window that holds a conversation leaves it.
    commands.calls.clear();
    gCallCalls.clear();
    // This window still holds cpid 5, so closing it leaves that conversation and releases the
    // window.
    gCallWindows[1]->user->callWindowClosed(gCallWindows[1]);
    EXPECT_EQ(commands.calls, std::vector<std::string>{"leave 5"});
    EXPECT_EQ(gCallCalls, std::vector<std::string>{"window2 deleted"});
    // The end releases what is left.
    dynamic_cast<ImBuddyWindowController*>(static_cast<PiImBuddyWindowController*>(controller))
        ->openCallInitiation(QString());
    gCallCalls.clear();
    // The third window has made no call, yet it is the controller that has to release it.
    controller->end();
    controller = nullptr;
    EXPECT_EQ(gCallCalls, std::vector<std::string>{"window3 deleted"});
    ImSetCallWindowFactory(previous);
}

TEST_F(ImBuddyWindowWrapperTest, TheSessionsSystemMessagesGoToTheWindowsStripUntilTheWindowEnds)
{
    SinkServices first;
    SinkServices second;
    // The strip that the window shows system messages in. The sessions are compared against this
    // one pointer.
    PiImInfoMessageSink* strip = controller->window()->infoDisplay();
    ASSERT_NE(strip, nullptr);
    controller->setServices(&first);
    ASSERT_EQ(first.sinks.size(), 1u);
    EXPECT_EQ(first.sinks[0], strip);
    // Given the same session again, nothing changes; a new session takes the strip from the old.
    controller->setServices(&first);
    EXPECT_EQ(first.sinks.size(), 1u);
    controller->setServices(&second);
    // The old session is told null as its second entry, so it no longer holds a strip that now
    // belongs to another session.
    ASSERT_EQ(first.sinks.size(), 2u);
    EXPECT_EQ(first.sinks[1], nullptr);
    ASSERT_EQ(second.sinks.size(), 1u);
    EXPECT_EQ(second.sinks[0], strip);
    controller->end();
    controller = nullptr;
    // Ending takes the strip back before the window goes, or the session would keep a pointer to a
    // destroyed widget. Only the current session is told: the first one stays at two entries.
    ASSERT_EQ(second.sinks.size(), 2u);
    EXPECT_EQ(second.sinks[1], nullptr);
    EXPECT_EQ(first.sinks.size(), 2u);
}

TEST_F(ImBuddyWindowWrapperTest, EndingTwiceTearsDownOnce)
{
    QMetaObject::invokeMethod(controller->window(), "newBuddy", Qt::DirectConnection);
    // QPointers, because the controller must not be asked about its dialog and window once it has
    // ended.
    QPointer<ImInputDialog> dialog = controller->addBuddyDialog();
    QPointer<ImBuddyWindow> window = controller->window();
    controller->display()->show(true);
    window->resize(321, 345);
    controller->end();
    controller = nullptr;
    // The host hears of the end at once, while the dialog and window are checked only after the
    // flush has delivered their deletion.
    EXPECT_EQ(host.gone, 1);
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(window.isNull());
    // Ending while the window is shown saves the size too, without a hide before it.
    EXPECT_EQ(QSettings().value(QString::fromLatin1(ImBuddyWindowSizeKey)).toSize(), QSize(321, 345));
    // The window's sign-out ends its controller once, and a destroyed window ends it too.
    PoImBuddyWindowWrapper* second = NewImBuddyWindowWrapper(&manager, 0);
    RecordingHost secondHost;
    second->setHost(&secondHost);
    // Signing out from the window comes back to the controller and ends it, so the test makes no
    // call to end.
    QMetaObject::invokeMethod(second->window(), "logout", Qt::DirectConnection);
    EXPECT_EQ(secondHost.gone, 1);
    FlushDeletes();
    PoImBuddyWindowWrapper* third = NewImBuddyWindowWrapper(&manager, 0);
    RecordingHost thirdHost;
    third->setHost(&thirdHost);
    delete third->window();
    // Deleting the window ends its controller exactly once; the controller's own clean-up of its
    // window must not start a second round.
    EXPECT_EQ(thirdHost.gone, 1);
    FlushDeletes();
}

// The session's face for the hub: its logout signs off at once.
class SigningOffSession final : public ImHubSession
{
public:
    // Signs off inside the call, so the hub is re-entered while the controller is still ending.
    // The guard keeps it from signing off a hub that is already signed off, and the counter shows
    // how often logout was reached.
    void logout() override
    {
        ++logouts;
        if (hub->signedOnNow())
            hub->signedOff();
    }
    void leaveConversation(ImCpid) override {}
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid) override { return nullptr; }
    PiImSessionCommands* commands() override { return &commands_; }
    ImPluginSessionServices* sessionServices() override { return nullptr; }
    u64 conversationIdForCpid(ImCpid) override { return 0; }
    ImAppHub* hub = nullptr;
    int logouts = 0;
    RecordingCommands commands_;
};

class WrapperMakingApplication final : public ImHubApplication
{
public:
    explicit WrapperMakingApplication(ImWindowManager* manager) : manager_(manager) {}
    void storePilotDoid(u64) override {}
    // Makes a real controller for each request, counts it and remembers the newest one, which the
    // hub then uses.
    PiImBuddyWindowController* newBuddyWindowController() override
    {
        ++made;
        last = NewImBuddyWindowWrapper(manager_, 0);
        return last;
    }
    void alertChatWindow(u32) override {}
    int made = 0;
    PoImBuddyWindowWrapper* last = nullptr;

private:
    ImWindowManager* manager_;
};

TEST(ImBuddyWindowWrapperHub, SigningOutInTheWindowSignsOffOnceAndMakesOneController)
{
    ImScratchPlace place{false};
    ImWindowManager manager;
    WrapperMakingApplication app(&manager);
    SigningOffSession session;
    {
        // The inner scope ends the hub before the session, application and window manager it works
        // with.
        ImAppHub hub(&app);
        session.hub = &hub;
        hub.setSession(&session);
        // The first controller is made through the application as well, so made is 1 before anyone
        // signs out.
        hub.setController(app.newBuddyWindowController());
        PoImBuddyWindowWrapper* first = app.last;
        // Signing on is what shows the window, as the check two lines down requires.
        hub.signedOn(42, u"Ann");
        QPointer<ImBuddyWindow> firstWindow = first->window();
        EXPECT_TRUE(firstWindow->isVisible());
        // "Sign Out" in the window.
        QMetaObject::invokeMethod(firstWindow.data(), "logout", Qt::DirectConnection);
        // One click gives one logout and one replacement: made goes from 1 to 2. Since the session
        // signs off from within logout, a second round would show in either number.
        EXPECT_EQ(session.logouts, 1);
        EXPECT_EQ(app.made, 2);
        EXPECT_FALSE(hub.signedOnNow());
        EXPECT_NE(hub.controller(), nullptr);
        // Only the addresses are compared. The first controller has ended and must not be used
        // through its pointer.
        EXPECT_NE(static_cast<PiImBuddyWindowController*>(app.last), static_cast<PiImBuddyWindowController*>(first));
        FlushDeletes();
        EXPECT_TRUE(firstWindow.isNull());
        // A sign-off from the session (not through the window): the controller ends once and no
        // second sign-off follows.
        hub.signedOn(42, u"Ann");
        // The hub is signed off directly. logouts stays at 1, so ending the controller from this
        // side does not ask the session to log out, and made rises to 3.
        hub.signedOff();
        EXPECT_EQ(session.logouts, 1);
        EXPECT_EQ(app.made, 3);
    }
    // Delivers what was still waiting when the hub went, while the window manager exists.
    FlushDeletes();
}

// The main menu's entry of that text.
QAction* Entry(ImBuddyWindow* window, const char* text)
{
    // Searches all actions below the window, whichever menu they are in, and takes the first
    // match. A text found in several menus, such as "Sign Out", would not say which one is
    // returned.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == QString::fromUtf8(text))
            return a;
    return nullptr;
}

// Has no parent, so whoever called the factory has to take care of it. The pilot's doid is kept as
// a property, which lets the test see that it was passed through.
QWidget* MakeFakeGearWindow(ImWindowManager*, PixEnvironment*, u64 pilot)
{
    auto* gear = new QWidget;
    gear->setObjectName(QStringLiteral("imGearWindow"));
    gear->setProperty("pilot", static_cast<qulonglong>(pilot));
    return gear;
}

TEST_F(ImBuddyWindowWrapperTest, TheMainMenuEntriesOpenTheirWindows)
{
    ImBuddyWindow* window = controller->window();
    // "Blocked Users" borrows the blocked list; its requests go to the session.
    controller->display()->ignoreListener()->onIgnoredUserAdded("Mal");
    Entry(window, "Blocked Users")->trigger();
    ImBlockedWindow* blocked = controller->blockedWindow();
    ASSERT_NE(blocked, nullptr);
    EXPECT_TRUE(blocked->isVisible());
    // The controller's list widget itself is moved into the window, not a copy of it.
    EXPECT_EQ(controller->ignoreList()->parentWidget(), blocked);
    Entry(window, "Blocked Users")->trigger();
    EXPECT_EQ(controller->blockedWindow(), blocked);
    blocked->nameField()->setText(QStringLiteral("Eve"));
    // Only sends the request. The list changes when the session reports a change, which the
    // recorder never does, so Mal is still its single entry at the end of this part.
    blocked->blockButton()->click();
    controller->ignoreList()->item(0)->setSelected(true);
    blocked->unblockButton()->click();
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"ignore Eve", "unignore Mal"}));
    blocked->close();
    FlushDeletes();
    EXPECT_EQ(controller->blockedWindow(), nullptr);
    // The list has outlived the window that borrowed it: it was handed back before the deletion,
    // which would otherwise have destroyed it as a child.
    EXPECT_EQ(controller->ignoreList()->count(), 1);

    // "Customize": the panel, shown; hiding offline buddies reaches the buddy window.
    Entry(window, "Customize")->trigger();
    ImPreferencePanelWrapper* panel = controller->preferencePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->panelWidget()->isVisible());
    EXPECT_EQ(panel->panelWidget()->windowTitle(), QStringLiteral("Customize"));

    // "About ZamtaIM": once, until closed.
    Entry(window, "About ZamtaIM")->trigger();
    ImAboutWindow* about = controller->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About ZamtaIM"));
    // The window deletes itself later and not during close. The controller's pointer is expected
    // to be null only after the flush.
    about->close();
    FlushDeletes();
    EXPECT_EQ(controller->aboutWindow(), nullptr);

    // "Show System Messages" shows and hides the strip; a message shows it by itself.
    EXPECT_TRUE(window->infoDisplay()->isHidden());
    Entry(window, "Show System Messages")->trigger();
    EXPECT_FALSE(window->infoDisplay()->isHidden());
    Entry(window, "Show System Messages")->trigger();
    EXPECT_TRUE(window->infoDisplay()->isHidden());

    // "New Chat...": the build's call-initiation window.
    ASSERT_NE(ImCallWindowFactoryOf(), nullptr);
    Entry(window, "New Chat...")->trigger();
    EXPECT_EQ(controller->callWindowCount(), 1);
    bool callWindowShown = false;
    // The call window may be a top-level window itself or sit inside a frame, so each top-level
    // widget is tested in both ways.
    for (QWidget* w : QApplication::topLevelWidgets())
        callWindowShown = callWindowShown || (w->inherits("ImCallInitiationWindow") && w->isVisible()) ||
                          (w->findChild<ImCallInitiationWindow*>() != nullptr &&
                           w->findChild<ImCallInitiationWindow*>()->isVisible());
    EXPECT_TRUE(callWindowShown);
}

// Shown by the window manager, the window's menus sit in its frame's menu strip, and the
// secondary windows open from there.
TEST_F(ImBuddyWindowWrapperTest, TheFramesMenuStripHoldsTheWindowsMenusAndOpensItsWindows)
{
    // Has to come first: showing is what places the window in a frame, and the frame's strip
    // receives the menus with it.
    controller->display()->show(true);
    ImBuddyWindow* window = controller->window();
    CustomDecorWindow* frame = manager.windowOf(window);
    ASSERT_NE(frame, nullptr);
    std::vector<std::string> strip;
    for (QAction* a : frame->menuBar()->actions())
        strip.push_back(a->text().toStdString());
    EXPECT_EQ(strip, (std::vector<std::string>{"&ZamtaIM", "&Shop", "Profile", "Clubs", "Events"}));
    QMenu* main = frame->menuBar()->actions().at(0)->menu();
    ASSERT_NE(main, nullptr);
    // Looks only in the menu reached through the frame, unlike Entry, which would find the actions
    // even if the strip held no menu.
    const auto entry = [main](const char* text) -> QAction* {
        for (QAction* a : main->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        return nullptr;
    };
    ASSERT_NE(entry("Blocked Users"), nullptr);
    entry("Blocked Users")->trigger();
    ASSERT_NE(controller->blockedWindow(), nullptr);
    EXPECT_TRUE(controller->blockedWindow()->isVisible());
    entry("Customize")->trigger();
    ASSERT_NE(controller->preferencePanel(), nullptr);
    EXPECT_TRUE(controller->preferencePanel()->panelWidget()->isVisible());
    entry("About ZamtaIM")->trigger();
    ASSERT_NE(controller->aboutWindow(), nullptr);
    EXPECT_TRUE(controller->aboutWindow()->isVisible());

    // The balance shows in the strip.
    controller->display()->balanceListener()->onBalance(2500);
    // The frame was attached before this balance came in, so it reaches the label at once, as
    // Z2,500.
    EXPECT_EQ(frame->balanceLabel()->text(), QStringLiteral("Z2,500"));
}

TEST_F(ImBuddyWindowWrapperTest, OrganizeGearIsEnabledAndOpensWhenTheBuildHasTheWindow)
{
    // Without a gear window in the build the entry is disabled (the program's own is set aside).
    const ImGearWindowFactory previous = ImGearWindowFactoryOf();
    ImSetGearWindowFactory(nullptr);
    // The controller is made anew after each change of the factory, so that the entry is set up
    // under the factory then in force. The factory is shared by the process and is put back at the
    // end.
    controller->end();
    controller = NewImBuddyWindowWrapper(&manager, 0);
    EXPECT_FALSE(Entry(controller->window(), "Organize Gear")->isEnabled());
    ImSetGearWindowFactory(&MakeFakeGearWindow);
    controller->end();
    controller = NewImBuddyWindowWrapper(&manager, 0);
    // Given before the entry is used, because the doid is passed to the factory when the window is
    // made.
    controller->setPilotDoid(42);
    QAction* gear = Entry(controller->window(), "Organize Gear");
    EXPECT_TRUE(gear->isEnabled());
    gear->trigger();
    ASSERT_NE(controller->gearWindow(), nullptr);
    EXPECT_EQ(controller->gearWindow()->objectName(), QStringLiteral("imGearWindow"));
    EXPECT_EQ(controller->gearWindow()->property("pilot").toULongLong(), 42u);
    EXPECT_TRUE(controller->gearWindow()->isVisible());
    ImSetGearWindowFactory(previous);
}

}  // namespace
