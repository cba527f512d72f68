// The login window on the offscreen platform: its look idle and with an error (goldens), the
// sign-in states, the cuts of name and password, the remembered settings and password (in a secret
// store of the test's own), the grey hints, and the terms dialog with its single answer, its links
// and its refused resources.
#include "ImQt/ImFunctions.h"
#include "ImQt/ImLoginWindow.h"
#include "ImQt/ImRememberedPassword.h"
#include "ImQt/ImTosWindow.h"
#include "ImQt/ImUrlLauncher.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/PrettyErrorWidget.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"
#include "PrivateSecretService.h"

#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the login form and the terms dialog through their widgets and checks what reaches the
// other side. RecordingLoginUser takes the place of the form's user and turns each call into text,
// so tests can compare whole sequences. The secret store answers asynchronously, so the login
// tests pump Qt's events until an answer is there before they rely on it. The terms tests record
// into the globals gAnswers and gOpened, which their SetUp() clears. No event loop runs here, so
// deferred deletions are carried out by sending the DeferredDelete events by hand.
class RecordingLoginUser final : public ImLoginFace
{
public:
    void login(const WChar* name, const WChar* password) override
    {
        calls.push_back("login " + QString::fromUtf16(name).toStdString() + " / " +
                        QString::fromUtf16(password).toStdString());
    }
    void cancelLogin() override { calls.push_back("cancel"); }
    void loginWindowClosed() override { calls.push_back("closed"); }
    std::vector<std::string> calls;
};

// Each call gives a new object owned by the caller, so a test reads the settings apart from the
// object that the form uses.
std::unique_ptr<QSettings> Settings()
{
    return std::unique_ptr<QSettings>(ImNewSettings());
}

// The forms keep a pointer to the fixture's user. Tests hold them in local variables, so they are
// gone before the user is.
class ImLoginWindowTest : public ::testing::Test
{
protected:
    // A form with the user, in the golden font.
    std::unique_ptr<ImLoginWindow> form()
    {
        auto window = std::make_unique<ImLoginWindow>(&user);
        window->setFont(GoldenFont());
        return window;
    }
    // Sets the field and the form's own value together, since QLineEdit::setText() does not emit
    // textEdited as real typing does.
    void type(ImLoginWindow& window, const QString& name, const QString& password)
    {
        window.nameEdit()->setText(name);
        window.setName(name);
        window.passwordEdit()->setText(password);
        window.setPassword(password);
    }
    // The fixed size matters: GoldenDifference() returns -1 for an image of another size than its
    // golden. The events are processed first so that the layout has settled before the grab.
    QImage shot(ImLoginWindow& window)
    {
        window.resize(260, 400);
        window.show();
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }

    // Runs Qt's events until the predicate holds (at most 10 s).
    static bool PumpQtUntil(const std::function<bool()>& predicate)
    {
        const double deadline = OsMonotonicSeconds() + 10.0;
        // The predicate is tested before the clock, so a condition that already holds returns at
        // once without handling any event.
        while (!predicate()) {
            if (OsMonotonicSeconds() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Gives up the processor briefly, so that waiting for another process does not become
            // a busy loop.
            OsSleepMilliseconds(1);
        }
        return true;
    }
    // What the secret store holds: "found TEXT", "not found" or "unavailable".
    static std::string StoredPassword()
    {
        QObject context;
        std::string answer;
        // A write or removal just asked may still be under way: its answer comes first.
        ImReadRememberedPassword(&context, [&](ImStoredPassword kind, QString text) {
            answer = kind == ImStoredPassword::Found      ? "found " + text.toStdString()
                     : kind == ImStoredPassword::NotFound ? "not found"
                                                         : "unavailable";
        });
        // If nothing comes within the time limit the answer stays empty. That equals none of the
        // three texts, so the comparison in the calling test fails.
        PumpQtUntil([&] { return !answer.empty(); });
        return answer;
    }
    // Searches the raw bytes, so the text is found under whatever key it was written. A file that
    // cannot be opened counts as not holding it.
    static bool SettingsFileHolds(const char* text)
    {
        QFile file(Settings()->fileName());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }
    void SetUp() override
    {
        // A death test in the threadsafe style starts the program again and runs SetUp() in the
        // child too. Returning here keeps the child from meeting this process's bus before the
        // test has set its own, because the store's client stays with the first one.
        if (::testing::internal::InDeathTestChild())
            return;
        ZAMTA_NEED_SECRET_SERVICE();
        // Each case starts with nothing remembered.
        ImForgetRememberedPassword();
        // The read also waits for the removal just asked. A fatal failure in SetUp() keeps the
        // test body from running on a store that still holds something.
        ASSERT_EQ(StoredPassword(), "not found");
    }

    ImScratchPlace place{false};
    RecordingLoginUser user;
};

// With the messenger's style sheet on the application, as the program shows the window.
TEST_F(ImLoginWindowTest, IdleAndWithAnErrorLookAsTheGoldens)
{
    // Declared before the form, so the style sheet is still in place when the form is destroyed.
    ImAppStyleSheetScope styled;
    auto window = form();
    EXPECT_EQ(window->windowTitle().toStdString(), "ZamtaIM sign in");
    // CompareWithGolden() returns an empty string for a match, so on failure the message itself
    // says how many pixels differ.
    EXPECT_EQ(CompareWithGolden(shot(*window), "login_idle"), "");
    type(*window, QStringLiteral("ann"), QStringLiteral("secret"));
    // The error needs a submission before it, since the form ignores an error that arrives while
    // none is under way.
    window->signInButton()->click();
    window->showLoginError(QStringLiteral("Your user name and/or password is incorrect."),
                           QStringLiteral("&name=ann&password=********"));
    EXPECT_EQ(CompareWithGolden(shot(*window), "login_error"), "");
}

// One button serves both directions: at rest it submits, and during a submission it cancels. The
// order of the clicks therefore decides what each one means, and adding or removing one changes
// all that follow.
TEST_F(ImLoginWindowTest, SigningInCancellingAndErrorsMoveTheFormBetweenItsStates)
{
    auto window = form();
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Sign in");
    type(*window, QStringLiteral("ann"), QStringLiteral("secret"));
    window->signInButton()->click();
    EXPECT_EQ(user.calls, (std::vector<std::string>{"login ann / secret"}));
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Cancel");
    EXPECT_FALSE(window->nameEdit()->isEnabled());
    EXPECT_FALSE(window->passwordEdit()->isEnabled());
    EXPECT_TRUE(window->progressBar()->isEnabled());
    // A maximum of 0, equal to the minimum, makes QProgressBar show its moving busy indicator. At
    // rest the maximum is 100 again.
    EXPECT_EQ(window->progressBar()->maximum(), 0);

    // Cancel: the user hears it, the form resets, and a late error is not shown.
    window->signInButton()->click();
    EXPECT_EQ(user.calls.back(), "cancel");
    // A click on Cancel leaves the button reading "Login", while cancelLogin() and a shown error
    // leave it reading "Sign in".
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Login");
    EXPECT_TRUE(window->nameEdit()->isEnabled());
    window->signInButton()->click();
    // This time the program cancels, not the button. The error that follows belongs to a
    // submission already given up, so the box stays hidden.
    window->cancelLogin();
    window->showLoginError(QStringLiteral("late"), QStringLiteral("late details"));
    EXPECT_TRUE(window->errorBox()->isHidden());
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Sign in");

    // An error after a submission is shown and ends the busy state.
    window->signInButton()->click();
    window->showLoginError(QStringLiteral("Your user name and/or password is incorrect."), QStringLiteral("d"));
    EXPECT_FALSE(window->errorBox()->isHidden());
    EXPECT_EQ(window->errorBox()->messageLabel()->text().toStdString(), "Your user name and/or password is incorrect.");
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Sign in");
    EXPECT_FALSE(window->progressBar()->isEnabled());
    EXPECT_EQ(window->progressBar()->maximum(), 100);
    // A new submission hides it.
    window->signInButton()->click();
    EXPECT_TRUE(window->errorBox()->isHidden());
}

TEST_F(ImLoginWindowTest, NameAndPasswordAreCutTo32And20Characters)
{
    auto window = form();
    // Both texts exceed their limits: 40 characters go in as the name and 32 reach the user, 25 go
    // in as the password and 20 arrive. The setters get the full length too, so a limit on the
    // fields alone would not be enough.
    type(*window, QString(40, QLatin1Char('n')), QString(25, QLatin1Char('p')));
    window->signInButton()->click();
    ASSERT_EQ(user.calls.size(), 1u);
    EXPECT_EQ(user.calls[0], "login " + std::string(32, 'n') + " / " + std::string(20, 'p'));
}

// Runs in stages, each with a new form, so that what one stage leaves reaches the next only
// through the settings and the secret store. The recording user is shared by all of them and its
// calls add up.
TEST_F(ImLoginWindowTest, TheRememberedNamePasswordAndAutomaticSignIn)
{
    {
        auto window = form();
        // Without a remembered name the field shows the grey hint.
        EXPECT_TRUE(window->nameEdit()->showingHint());
        EXPECT_EQ(window->nameEdit()->text().toStdString(), "Avatar Name");
        // The remember box can be used only once the store has answered, so the test waits before
        // it looks at the box.
        ASSERT_TRUE(PumpQtUntil([&] { return !window->passwordPending(); }));
        EXPECT_TRUE(window->rememberBox()->isEnabled());
        type(*window, QStringLiteral("ann"), QStringLiteral("secret"));
        window->rememberBox()->setChecked(true);
        // Automatic sign-in can be chosen only while the password is remembered. The two boxes
        // therefore have to be checked in this order.
        EXPECT_TRUE(window->autoLoginBox()->isEnabled());
        window->autoLoginBox()->setChecked(true);
        window->saveCredentials();
        // The typed password is wiped once it has served.
        EXPECT_TRUE(window->passwordEdit()->typedText().isEmpty());
        EXPECT_EQ(StoredPassword(), "found secret");
    }
    {
        // The settings keep the name and the choice of automatic sign-in, never the password.
        auto settings = Settings();
        EXPECT_EQ(settings->value(QString::fromLatin1(ImLoginPreviousLoginKey)).toString().toStdString(), "ann");
        EXPECT_FALSE(settings->contains(QString::fromLatin1(ImLoginPasswordKey)));
        EXPECT_TRUE(settings->value(QString::fromLatin1(ImLoginAutoLoginKey)).toBool());
        // Looks at the file itself and not just at the password's key, so plain text under another
        // key would be found too.
        EXPECT_FALSE(SettingsFileHolds("secret"));
    }
    {
        // A new form takes all three back; automatic sign-in asked before the store answers
        // waits for the password.
        auto window = form();
        EXPECT_FALSE(window->nameEdit()->showingHint());
        EXPECT_EQ(window->nameEdit()->text().toStdString(), "ann");
        EXPECT_TRUE(window->autoLoginBox()->isChecked());
        window->autoLoginIfChosen();
        // No events have been handled since the request, so the store's answer cannot have arrived
        // yet. A call here would mean a sign-in without the password.
        EXPECT_TRUE(user.calls.empty());
        ASSERT_TRUE(PumpQtUntil([&] { return !user.calls.empty(); }));
        EXPECT_EQ(user.calls, (std::vector<std::string>{"login ann / secret"}));
        EXPECT_TRUE(window->rememberBox()->isChecked());
        // The automatic sign-in put the form into its busy state. It is brought back to rest
        // before the box is used.
        window->resetLogin();
        // Unchecking "Remember password" forgets it and turns automatic sign-in off.
        window->rememberBox()->setChecked(false);
        EXPECT_FALSE(window->autoLoginBox()->isChecked());
        EXPECT_FALSE(window->autoLoginBox()->isEnabled());
        // Unchecking takes effect in the settings at once: saveCredentials() is not called in this
        // stage.
        EXPECT_FALSE(Settings()->value(QString::fromLatin1(ImLoginAutoLoginKey)).toBool());
        EXPECT_EQ(StoredPassword(), "not found");
    }
    {
        auto window = form();
        ASSERT_TRUE(PumpQtUntil([&] { return !window->passwordPending(); }));
        window->autoLoginIfChosen();
        // The one call is the automatic sign-in of the stage before. A second would mean that the
        // form had signed in with nothing remembered.
        EXPECT_EQ(user.calls.size(), 1u);
        EXPECT_TRUE(window->passwordEdit()->showingHint());
    }
}

TEST_F(ImLoginWindowTest, APasswordAnEarlierRunKeptInTheSettingsMovesToTheSecretStoreOnce)
{
    {
        auto settings = Settings();
        // The password is encrypted with the default key, since the settings written here hold no
        // key of their own.
        const QByteArray key = RememberedPasswordKey(nullptr);
        settings->setValue(QString::fromLatin1(ImLoginPreviousLoginKey), QStringLiteral("ann"));
        settings->setValue(QString::fromLatin1(ImLoginPasswordKey),
                           encryptRememberedPassword(QStringLiteral("earlier"),
                                                     reinterpret_cast<const unsigned char*>(key.constData()), 16));
        // The values have to be written out before the form is made, because it reads them through
        // another settings object.
        ImSyncSettings(*settings);
    }
    {
        auto window = form();
        // Shown at once, gone from the settings, kept in the store.
        EXPECT_TRUE(window->rememberBox()->isChecked());
        EXPECT_EQ(window->passwordEdit()->typedText().toStdString(), "earlier");
        // Tested before any event is handled, so the form has already removed the old entry while
        // it is being made.
        EXPECT_FALSE(Settings()->contains(QString::fromLatin1(ImLoginPasswordKey)));
        ASSERT_TRUE(PumpQtUntil([&] { return !window->passwordPending(); }));
        EXPECT_EQ(StoredPassword(), "found earlier");
    }
    // The settings no longer hold a password, so what this second form shows can come only from
    // the secret store. That proves the move lasted beyond the form that made it.
    auto window = form();
    ASSERT_TRUE(PumpQtUntil([&] { return !window->passwordPending(); }));
    EXPECT_TRUE(window->rememberBox()->isChecked());
    EXPECT_EQ(window->passwordEdit()->typedText().toStdString(), "earlier");
}

// The child gathers its failures as text and reports through its exit code, because a failed
// expectation inside it would not be counted by the parent. std::_Exit() then ends it without
// running destructors of static objects. The checks separate the two halves of saveCredentials():
// without a store the password is dropped, while the name still goes to the settings.
TEST_F(ImLoginWindowTest, WithoutASecretStoreNothingIsRememberedAndTheBoxSaysWhy)
{
    // A process of its own: the store's client keeps its first bus for the process.
    EXPECT_EXIT(
        {
            OsSetenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zamta-no-bus");
            std::string failures;
            {
                auto window = form();
                if (!PumpQtUntil([&] { return !window->passwordPending(); }))
                    failures += "no answer from the store; ";
                if (window->rememberBox()->isEnabled() || window->rememberBox()->isChecked())
                    failures += "the remember box is on; ";
                if (!window->rememberBox()->toolTip().contains(QStringLiteral("secret store")))
                    failures += "the tooltip does not say why; ";
                type(*window, QStringLiteral("ann"), QStringLiteral("secret"));
                window->saveCredentials();
                QCoreApplication::processEvents();
            }
            if (Settings()->contains(QString::fromLatin1(ImLoginPasswordKey)) || SettingsFileHolds("secret"))
                failures += "the password was written; ";
            if (Settings()->value(QString::fromLatin1(ImLoginPreviousLoginKey)).toString() != QStringLiteral("ann"))
                failures += "the name was not remembered; ";
            fprintf(stderr, "%s\n", failures.c_str());
            fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ImLoginWindowTest, HintsAreGreyAndThePasswordEchoesOnlyOnceTyped)
{
    auto window = form();
    LoginLineEdit* password = window->passwordEdit();
    EXPECT_TRUE(password->showingHint());
    EXPECT_EQ(password->text().toStdString(), "Password");
    // The hint is ordinary text in the field. In password mode the word "Password" would show as
    // dots.
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->styleSheet().toStdString(), "LoginLineEdit { color: rgb( 214, 214, 214 ); }");
    // Sending the event directly runs the handler at once, without a shown window or real keyboard
    // focus, which the offscreen platform need not give.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(password, &in);
    EXPECT_FALSE(password->showingHint());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The grey comes from a style sheet on the field itself. Clearing it lets typed text take the
    // colour of the surrounding style again.
    EXPECT_TRUE(password->styleSheet().isEmpty());
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(password, &out);
    // The field was left empty, so the hint returns and with it the readable echo mode.
    EXPECT_TRUE(password->showingHint());
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // Focus given by the program itself leaves the hint alone.
    QFocusEvent other(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(password, &other);
    EXPECT_TRUE(password->showingHint());
}

// Shown as the program shows it, in a window of its own from the window manager at the size that
// window takes by itself, styled or not: "Need help signing in?" lies whole inside the window,
// as high as its text needs, above the progress bar at the foot.
TEST(ImLoginWindowLayout, TheHelpLinkIsWholeAtTheWindowsDefaultSize)
{
    for (bool styled : {false, true}) {
        ImScratchPlace place(styled);
        RecordingLoginUser user;
        // A plain pointer, because the form passes through the manager's window and has to outlive
        // it. The test deletes it after the manager is gone.
        auto* login = new ImLoginWindow(&user);
        {
            ImWindowManager manager;
            manager.showLogin(login);
            QCoreApplication::processEvents();
            QWidget* window = login->window();
            // The form must sit inside a window of the manager's. If it were the window itself,
            // the checks below would measure the wrong thing.
            ASSERT_NE(window, login);
            EXPECT_EQ(window->styleSheet().isEmpty(), !styled);
            QLabel* help = login->helpLabel();
            ASSERT_TRUE(help->isVisible());
            // Positions of widgets are relative to their parents. Both rectangles are mapped into
            // the window so that they can be compared.
            const QRect helpRect(help->mapTo(window, QPoint(0, 0)), help->size());
            const QRect barRect(login->progressBar()->mapTo(window, QPoint(0, 0)), login->progressBar()->size());
            EXPECT_GE(help->height(), help->sizeHint().height()) << styled;
            EXPECT_TRUE(window->rect().contains(helpRect)) << styled;
            // QRect::bottom() is the last row inside the rectangle. A label at 300 with height 20
            // ends at 319, so a bar that starts at 320 passes and one at 319 fails.
            EXPECT_LT(helpRect.bottom(), barRect.top()) << styled;
            // The form can be smaller than its window and clips its children, so lying inside the
            // window does not prove that the whole label is drawn.
            EXPECT_TRUE(QRect(QPoint(0, 0), login->size()).contains(QRect(help->pos(), help->size()))) << styled;
            // Has to come before the deletions are carried out. A form still inside the window
            // would be destroyed with it, and the delete below would then act on a dead object.
            manager.hideLogin(login);
            // The window the manager made goes while its owner still exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete login;
        // The style sheet belongs to the application and not to the window, so it would otherwise
        // reach the next pass and later tests.
        qApp->setStyleSheet(QString());
        ImForgetStyleSheet();
    }
}

TEST_F(ImLoginWindowTest, TheHandleGivesTheFormAndItsReleaseTellsTheUser)
{
    ImLoginWindowHandle* handle = NewImLoginWindow(nullptr);
    ImLoginWindow* window = ImLoginWindowOf(handle);
    ASSERT_NE(window, nullptr);
    // The form was made without a user, so this has to happen before anything is submitted.
    handle->form()->setLoginUser(&user);
    window->nameEdit()->setText(QStringLiteral("bo"));
    window->setName(QStringLiteral("bo"));
    // The name and password given here win over what the form holds: "bo" is in the field, yet the
    // user is asked to sign in "cy".
    handle->form()->loginWith(u"cy", u"pw");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"login cy / pw"}));
    handle->form()->showLoginError(u"m", u"d");
    EXPECT_EQ(window->signInButton()->text().toStdString(), "Sign in");
    handle->release();
    // Checked before the pending deletions run, so it is release() itself that tells the user and
    // not the later destruction. After release() the test touches neither the handle nor the
    // window.
    EXPECT_EQ(user.calls.back(), "closed");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- the terms ----------------------------------------------------------------------------------

std::vector<bool> gAnswers;
// Global because the launch function set in SetUp() is a lambda without captures. Each address is
// copied into a string, so it stays readable after the launcher's call has ended.
std::vector<std::u16string> gOpened;

class RecordingSink final : public ImTosAnswerSink
{
public:
    void termsAnswered(bool accepted) override { gAnswers.push_back(accepted); }
};

class ImTosWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because Qt needs its application object before any widget is made.
        ImTestApp();
        gAnswers.clear();
        gOpened.clear();
        ImUrlLauncher::setLaunchFunction([](const WChar* url) { gOpened.emplace_back(url); });
    }
    // The launch function is shared by the whole process, so it is taken back before other tests
    // run.
    void TearDown() override { ImUrlLauncher::setLaunchFunction(nullptr); }
    // The caller gets a plain pointer and ends the window itself, with destroy() or by an answer
    // or a close followed by the deferred deletions.
    ImTosWindow* make()
    {
        auto* window = static_cast<ImTosWindow*>(NewImTosWindow());
        window->setAnswerSink(&sink);
        window->setTermsHtml("<p>The terms \xc3\xa9</p>");
        return window;
    }
    RecordingSink sink;
};

TEST_F(ImTosWindowTest, SizedTitledAndShowingTheTermsAsUtf8)
{
    ImTosWindow* window = make();
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
    EXPECT_EQ(window->maximumSize(), QSize(800, 600));
    EXPECT_EQ(window->windowTitle().toStdString(), "ZamtaIM Terms of Service");
    // Making the window does not show it; that takes setShown(true).
    EXPECT_TRUE(window->isHidden());
    window->setShown(true);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->browser()->toPlainText().toStdString(), "The terms \xc3\xa9");
    window->destroy();
    // Destroyed without an answer: declined, once.
    EXPECT_EQ(gAnswers, (std::vector<bool>{false}));
}

TEST_F(ImTosWindowTest, ExactlyOneAnswer)
{
    ImTosWindow* accepted = make();
    accepted->setShown(true);
    accepted->acceptButton()->click();
    // The window is destroyed before the answers are counted. Destruction without an answer
    // declines, so a window that forgot its answer would add a false after the true.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gAnswers, (std::vector<bool>{true}));

    gAnswers.clear();
    ImTosWindow* declined = make();
    declined->setShown(true);
    declined->declineButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gAnswers, (std::vector<bool>{false}));

    // Closing with the close box declines, once.
    gAnswers.clear();
    ImTosWindow* closed = make();
    closed->setShown(true);
    // The close box and the destruction after it could each decline. The single entry shows that
    // only the first of them counts.
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gAnswers, (std::vector<bool>{false}));
}

TEST_F(ImTosWindowTest, LinksGoToTheLauncherOnlyForWebPagesAndNoResourceLoads)
{
    ImTosWindow* window = make();
    // Emitting the browser's signal acts as a click on a link, without having to find one in the
    // laid-out text.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("https://w.example/terms")));
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(gOpened, (std::vector<std::u16string>{u"https://w.example/terms"}));
    // An image of the terms is never fetched from the disk or the network.
    window->setTermsHtml("<img src=\"file:///usr/share/pixmaps/debian-logo.png\">");
    // The browser is asked directly, as it would be while laying out the terms. A null result
    // means that it has nothing to draw, for a local file as well as for a web address.
    EXPECT_TRUE(window->browser()->loadResource(QTextDocument::ImageResource,
                                                QUrl(QStringLiteral("file:///usr/share/pixmaps/debian-logo.png")))
                    .isNull());
    EXPECT_TRUE(window->browser()->loadResource(QTextDocument::ImageResource,
                                                QUrl(QStringLiteral("https://w.example/x.png")))
                    .isNull());
    window->destroy();
}

}  // namespace
