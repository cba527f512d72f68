/*
 * Gives the session manager its Qt windows: the sign-in form, messages, questions and terms, plus
 * the window manager behind the chats. start() makes the window manager once a Qt application
 * exists, tick() drives it, and stop() takes everything down in a fixed order. A question or terms
 * window gets a DialogAnswer, which turns the window's outcome into one number for the waiting
 * user and then deletes itself. The service keeps at most one such answer per user, and a new
 * window for the same user silently replaces the old one. The last part makes the program's Qt
 * application and has it deleted at quit.
 */
#include "ImQt/ImQtSignOnWindows.h"

#include "ImQt/ImBuddyWindowWrapper.h"
#include "ImQt/ImDialog.h"
#include "ImQt/ImLoginWindow.h"
#include "ImQt/ImTosWindow.h"
#include "ImQt/ImUrlLauncher.h"
#include "ImBuddy/ImHubFaces.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/ZamtaQtApp.h"
#include "UiWin32/Win32EventLoop.h"

#include <QCoreApplication>
#include <QPointer>

#include <map>

namespace {

// One open question or terms window of a user.
class DialogAnswer final : public QObject, public PixRequester, public ImTosAnswerSink
{
public:
    // The ids are in button order. Only questions use them; termsAnswered gives its own 1 and 2.
    DialogAnswer(ImSessionDialogUser* user, int firstId, int secondId) : user_(user), ids_{firstId, secondId} {}

    // The question's pushed button (its index 0 or 1 gives the id).
    void onRequestComplete() override
    {
        // With ids {10, 20}, pushed button 1 tells the user 20; any other index, or no dialog,
        // tells 0.
        const int index = dialog_ != nullptr ? dialog_->pushedButton() : -1;
        PoImDialog* dialog = dialog_;
        // Cleared before the user is told and the dialog closed, so the handler of the dialog's
        // destruction sees an answered question and does not report it again.
        dialog_ = nullptr;
        tell(index == 0 || index == 1 ? ids_[index] : 0);
        if (dialog != nullptr)
            dialog->close();
    }
    void onRequestError(int, const WChar*) override { tell(0); }
    // The terms: accepted 1, declined (or closed) 2.
    void termsAnswered(bool accepted) override
    {
        terms_ = nullptr;
        tell(accepted ? 1 : 2);
    }
    // The window went without an answer.
    void gone()
    {
        dialog_ = nullptr;
        tell(0);
    }
    // Closes the window without telling the user.
    void drop()
    {
        // Goes first: should closing the window still call back here, tell() finds no user and
        // stays silent.
        user_ = nullptr;
        if (PoImDialog* dialog = dialog_) {
            dialog_ = nullptr;
            dialog->close();
        }
        if (PoImTosWindow* terms = terms_) {
            terms_ = nullptr;
            // Taken off before the window is destroyed, so its going cannot be reported as a
            // declined answer.
            terms->setAnswerSink(nullptr);
            terms->destroy();
        }
    }

    PoImDialog* dialog_ = nullptr;
    PoImTosWindow* terms_ = nullptr;

private:
    void tell(int button)
    {
        // Takes the user out before calling it, so a second outcome, or a call back into the
        // service from onDialogAnswer, cannot answer twice.
        ImSessionDialogUser* user = user_;
        user_ = nullptr;
        if (user != nullptr)
            user->onDialogAnswer(button);
        // Deferred because this runs inside calls from the dialog or terms window, and
        // onRequestComplete still goes on after it.
        deleteLater();
    }

    ImSessionDialogUser* user_;
    int ids_[2];
};

// Passes the window manager's reports on to the application.
class ChatWindowReportsListener final : public PiImWindowListener
{
public:
    void widgetActivated(u32 windowId) override
    {
        if (reports != nullptr)
            reports->widgetActivated(windowId);
    }
    void widgetDeactivated(u32 windowId) override
    {
        if (reports != nullptr)
            reports->widgetDeactivated(windowId);
    }
    void widgetHovered(u32 windowId) override
    {
        if (reports != nullptr)
            reports->widgetHovered(windowId);
    }
    // Null until setChatWindowReports is called; reports are dropped meanwhile. The listener lives
    // in the service, so the target can change without touching the window manager.
    PiImChatWindowReports* reports = nullptr;
};

class QtSignOnWindows final : public PoImQtSignOnWindows
{
public:
    ImWindowManager* windowManager() override { return manager_; }
    PiImBuddyWindowController* newBuddyWindowController() override
    {
        return manager_ != nullptr ? NewImBuddyWindowWrapper(manager_) : nullptr;
    }
    void setChatWindowReports(PiImChatWindowReports* reports) override { reportsListener_.reports = reports; }
    void alertChatWindow(u32 windowId) override
    {
        if (manager_ != nullptr)
            manager_->alertChat(windowId);
    }

    bool active() override { return manager_ != nullptr; }

    void start(PiEventQueue* eventQueue) override
    {
        // Without a Qt application nothing starts: manager_ stays null, active() is false, and the
        // calls that need the manager do nothing or return null.
        if (QCoreApplication::instance() == nullptr)
            return;
        // Qt's names, then its events processed from the application's queue (unless the Qt
        // application already has a queue).
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
        QCoreApplication::setApplicationName(QStringLiteral("ZamtaIM"));
        ZamtaQtApp* app = ZamtaQtApp::instance();
        if (app != nullptr && app->eventQueue() == nullptr) {
            app->setEventQueue(eventQueue);
            // Remembered only when this service set the queue, so that stop() does not take away a
            // queue somebody else gave.
            queue_ = eventQueue;
        }
        manager_ = new ImWindowManager;
        manager_->setListener(&reportsListener_);
    }
    void tick() override
    {
        if (manager_ != nullptr)
            manager_->tick();
    }
    void stop() override
    {
        // Open windows go first, and their users are not told. Each drop() clears dialog_ before
        // closing, so the destruction handler does not erase from the map while this loop walks
        // it. An entry is null when its answer has already deleted itself.
        for (auto& [user, answer] : open_)
            if (answer != nullptr)
                answer->drop();
        open_.clear();
        // Makes a second stop() harmless, as when deleteMe() follows one.
        if (manager_ == nullptr)
            return;
        // Windows the manager let go of are deleted later; they report to it until then.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete manager_;
        manager_ = nullptr;
        // Only a started service has a Qt application to let go of (asking for one would make it).
        if (queue_ != nullptr) {
            ZamtaQtApp* app = ZamtaQtApp::instance();
            if (app != nullptr && app->eventQueue() == queue_)
                app->setEventQueue(nullptr);
        }
        queue_ = nullptr;
    }
    void deleteMe() override
    {
        stop();
        delete this;
    }

    // --- ImSessionWindows ---------------------------------------------------------------------

    ImLoginWindowHandle* newLoginWindow() override
    {
        // Only remembered for showLogin(); the caller holds the handle and releases it.
        current_ = NewImLoginWindow(manager_);
        return current_;
    }
    void showLogin(bool shown) override
    {
        if (shown && current_ != nullptr && manager_ != nullptr)
            manager_->showLogin(ImLoginWindowOf(current_));
    }

    // --- ImSessionDialogs ---------------------------------------------------------------------

    void showMessage(const WChar* text, const WChar* button) override
    {
        // No requester is set, so nobody learns when the message is closed.
        if (PoImDialog* dialog = ImDialogManager().newDialog()) {
            dialog->setText(text);
            dialog->setButtonText(button, 0, 0);
            dialog->taskRequest()->startRequest();
        }
    }
    void showQuestion(const WChar* text, const WChar* yes, int yesId, const WChar* no, int noId,
                      ImSessionDialogUser* user) override
    {
        drop(user);
        PoImDialog* dialog = ImDialogManager().newDialog();
        // The user still gets an answer, 0, and gets it before this call returns.
        if (dialog == nullptr) {
            user->onDialogAnswer(0);
            return;
        }
        auto* answer = new DialogAnswer(user, yesId, noId);
        answer->dialog_ = dialog;
        open_[user] = answer;
        // Catches a dialog destroyed without a pushed button, so the user is not left waiting.
        // With answer as the context object, the connection ends when the answer is deleted.
        if (auto* object = dynamic_cast<QObject*>(dialog))
            QObject::connect(object, &QObject::destroyed, answer, [this, user, answer] {
                // Null means the question was already answered or dropped.
                if (answer->dialog_ != nullptr) {
                    forget(user, answer);
                    answer->gone();
                }
            });
        dialog->setText(text);
        dialog->setButtonText(yes, 0, 0);
        dialog->setButtonText(no, 0, 1);
        dialog->taskRequest()->setRequester(answer);
        // Comes last, so the texts and the requester are in place if the request completes at
        // once.
        dialog->taskRequest()->startRequest();
    }
    void showTerms(const WChar* text, ImSessionDialogUser* user) override
    {
        drop(user);
        auto* answer = new DialogAnswer(user, 1, 2);
        PoImTosWindow* terms = NewImTosWindow();
        answer->terms_ = terms;
        open_[user] = answer;
        terms->setAnswerSink(answer);
        // Null terms show as an empty page. The byte array is named so that its data outlives the
        // call below.
        const QByteArray utf8 = QString::fromUtf16(text != nullptr ? text : u"").toUtf8();
        terms->setTermsHtml(utf8.constData());
        terms->setShown(true);
    }
    void drop(ImSessionDialogUser* user) override
    {
        const auto found = open_.find(user);
        if (found == open_.end())
            return;
        DialogAnswer* answer = found->second;
        // Erased before the window closes, so a call back for the same user finds no entry.
        open_.erase(found);
        if (answer != nullptr)
            answer->drop();
    }

private:
    void forget(ImSessionDialogUser* user, DialogAnswer* answer)
    {
        // Erases only if the entry still belongs to this answer; by now the user may have a newer
        // window there.
        const auto found = open_.find(user);
        if (found != open_.end() && found->second == answer)
            open_.erase(found);
    }

    ImWindowManager* manager_ = nullptr;
    ChatWindowReportsListener reportsListener_;
    PiEventQueue* queue_ = nullptr;
    ImLoginWindowHandle* current_ = nullptr;
    // QPointer turns null when an answer deletes itself after telling its user; the leftover entry
    // goes at the user's next window or at stop().
    std::map<ImSessionDialogUser*, QPointer<DialogAnswer>> open_;
};

}  // namespace

// The object is given up through deleteMe(), which stops it first.
PoImQtSignOnWindows* NewImQtSignOnWindows()
{
    return new QtSignOnWindows;
}

namespace {

// Qt tears its font database, pixmap cache and platform connection down in the application's
// destructor; left to the static destructors at exit they drop what they hold unreleased.
void EndProgramApplication()
{
    // Runs while the Qt application still exists. If that is already gone, the delete below gets
    // null and does nothing.
    ImUrlLauncher::uninstall();
    delete QCoreApplication::instance();
}

}  // namespace

// True when a Qt application exists afterwards. One that was there before is left to whoever made
// it, so no quit step is added; for the same reason a second call does not add another.
bool ImQtMakeProgramApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return true;
    if (ZamtaQtApp::instance() == nullptr)
        return false;
    // The windows are gone once the applications are frozen; the Qt application goes next.
    Win32AddQuitStep(Win32QuitStage::BeforeHeapOff, EndProgramApplication);
    return true;
}
