/*
 * Runs the sign-in form and reports to an ImLoginFace. Typed or filled-in values are mirrored into
 * name_ and password_, which returnLoginCredentials() submits; it then turns the button into
 * Cancel until endBusy() restores it. The remembered password arrives through a callback, so
 * automatic sign-in waits until passwordPending_ is clear. Hint fields hold their hint as real
 * text, so the mirrored values, not the field contents, are submitted. ImLoginWindowWrapper joins
 * the window to its host and user and ends with release().
 */
#include "ImQt/ImLoginWindow.h"

#include "ImQt/ImFunctions.h"
#include "ImQt/ImRememberedPassword.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/PrettyErrorWidget.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace {

const char* const kHintStyle = "LoginLineEdit { color: rgb( 214, 214, 214 ); }";
const char* const kInfoText = "Please enter your avatar name and password to sign in";

// Overwrites the text's characters before it is let go.
void Wipe(QString& text)
{
    text.fill(QChar(0));
    text.clear();
}

std::unique_ptr<QSettings> Settings()
{
    return std::unique_ptr<QSettings>(ImNewSettings());
}

}  // namespace

// --- LoginLineEdit -----------------------------------------------------------------------------

LoginLineEdit::LoginLineEdit(QWidget* parent, const QString& hint) : QLineEdit(parent), hint_(hint)
{
    applyState();
    connect(this, &QLineEdit::textEdited, this, &LoginLineEdit::handleTextEdited);
}

void LoginLineEdit::setText(const QString& text)
{
    // Leaving the hint empties the field, so it has to come before the new text goes in.
    leaveHint();
    QLineEdit::setText(text);
}

void LoginLineEdit::setHint(const QString& hint)
{
    hint_ = hint;
    if (showingHint_)
        QLineEdit::setText(hint_);
}

void LoginLineEdit::setPassword(bool password)
{
    isPassword_ = password;
    applyState();
}

void LoginLineEdit::handleTextEdited(const QString&)
{
    leaveHint();
}

void LoginLineEdit::focusInEvent(QFocusEvent* event)
{
    // Focus given with OtherFocusReason, as ImLoginWindow does for the name field at the start,
    // keeps the hint visible; a click or Tab removes it.
    if (event->reason() != Qt::OtherFocusReason)
        leaveHint();
    QLineEdit::focusInEvent(event);
}

void LoginLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!showingHint_ && text().isEmpty()) {
        showingHint_ = true;
        applyState();
    }
}

void LoginLineEdit::leaveHint()
{
    // Needed beyond saving work: applyState() empties the field outside the hint state, so running
    // it again would erase typed text.
    if (!showingHint_)
        return;
    showingHint_ = false;
    applyState();
}

void LoginLineEdit::applyState()
{
    if (showingHint_) {
        QLineEdit::setText(hint_);
        // The hint must stay readable in a password field, so the password echo is off while it
        // shows.
        setEchoMode(QLineEdit::Normal);
        setStyleSheet(QString::fromLatin1(kHintStyle));
    } else {
        QLineEdit::setText(QString());
        if (isPassword_)
            setEchoMode(QLineEdit::Password);
        setStyleSheet(QString());
    }
}

// --- ImLoginWindow -----------------------------------------------------------------------------

ImLoginWindow::ImLoginWindow(ImLoginFace* user, QWidget* parent) : QFrame(parent), user_(user)
{
    setObjectName(QStringLiteral("ImLoginWindow"));
    setWindowTitle(tr("ZamtaIM sign in"));
    setProperty("shadowborder", true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    hide();

    nameEdit_ = new LoginLineEdit(this, tr("Avatar Name"));
    nameEdit_->setFocus(Qt::OtherFocusReason);
    nameEdit_->setMinimumWidth(180);
    passwordEdit_ = new LoginLineEdit(this, tr("Password"));
    passwordEdit_->setPassword(true);
    passwordEdit_->setMinimumWidth(180);
    signInButton_ = new QPushButton(tr("Sign in"), this);
    signInButton_->setMinimumWidth(100);
    connect(nameEdit_, &QLineEdit::returnPressed, signInButton_, &QPushButton::click);
    connect(passwordEdit_, &QLineEdit::returnPressed, signInButton_, &QPushButton::click);
    connect(nameEdit_, &QLineEdit::textEdited, this, &ImLoginWindow::setName);
    connect(passwordEdit_, &QLineEdit::textEdited, this, &ImLoginWindow::setPassword);
    connect(signInButton_, &QPushButton::clicked, this, &ImLoginWindow::returnLoginCredentials);

    auto settings = Settings();
    if (settings->contains(QString::fromLatin1(ImLoginPreviousLoginKey))) {
        // Setting text from code does not emit textEdited, so name_ is filled by hand.
        name_ = settings->value(QString::fromLatin1(ImLoginPreviousLoginKey)).toString();
        nameEdit_->setText(name_);
    }
    rememberBox_ = new QCheckBox(tr("&Remember password"), this);
    // Connected before the password is looked up, since ticking this box from
    // showRememberedPassword() has to enable the automatic sign-in box through
    // savedPasswordState().
    connect(rememberBox_, &QCheckBox::stateChanged, this, &ImLoginWindow::savedPasswordState);
    autoLoginBox_ = new QCheckBox(tr("&Automatically sign in"), this);
    connect(autoLoginBox_, &QCheckBox::stateChanged, this, &ImLoginWindow::autoLoginState);
    autoLoginBox_->setEnabled(false);
    if (settings->contains(QString::fromLatin1(ImLoginPasswordKey))) {
        // An earlier run kept the password in the settings: it moves to the secret store once.
        const QByteArray key = RememberedPasswordKey(settings.get());
        QString earlier =
            decryptRememberedPassword(settings->value(QString::fromLatin1(ImLoginPasswordKey)).toByteArray(),
                                      reinterpret_cast<const unsigned char*>(key.constData()), key.size());
        // The key setting goes only after it has served the decryption above. Both removals are
        // synced before the store is asked, so the old copy leaves the settings whatever the store
        // answers.
        settings->remove(QString::fromLatin1(ImLoginPasswordKey));
        settings->remove(QStringLiteral("ImFunctions/rememberedPasswordKey"));
        ImSyncSettings(*settings);
        if (!earlier.isEmpty()) {
            showRememberedPassword(earlier);
            passwordPending_ = true;
            ImWriteRememberedPassword(earlier, this, [this](bool ok) {
                passwordPending_ = false;
                if (!ok)
                    noSecretStore();
                autoLoginIfWanted();
            });
            Wipe(earlier);
        } else {
            readRememberedPassword();
        }
    } else {
        readRememberedPassword();
    }
    if (settings->value(QString::fromLatin1(ImLoginAutoLoginKey), false).toBool()) {
        // A stored choice enables the box by itself, without waiting for the password. Ticking it
        // runs autoLoginState(), which writes the same value back.
        autoLoginBox_->setEnabled(true);
        autoLoginBox_->setChecked(true);
    }

    auto* welcome = new QLabel(tr("Welcome to ZamtaIM!"), this);
    welcome->setObjectName(QStringLiteral("LoginWelcome"));
    welcome->setAlignment(Qt::AlignCenter);
    infoLabel_ = new QLabel(tr(kInfoText), this);
    infoLabel_->setObjectName(QStringLiteral("LoginInfo"));
    infoLabel_->setWordWrap(true);
    infoLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    infoLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    infoLabel_->setMinimumSize(infoLabel_->sizeHint());
    helpLabel_ = new QLabel(QStringLiteral("<a style=\"color: #dcdcdc\" href=\"%1\">%2</a>")
                                .arg(QString::fromLatin1(ImLoginHelpUrl), tr("Need help signing in?")),
                            this);
    helpLabel_->setObjectName(QStringLiteral("LoginHelp"));
    helpLabel_->setTextFormat(Qt::RichText);
    helpLabel_->setOpenExternalLinks(true);
    helpLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    helpLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    errorBox_ = new PrettyErrorWidget;
    errorBox_->setParent(this);
    errorBox_->hide();
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("LoginProgress"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setEnabled(false);
    progressBar_->setMaximumHeight(8);
    progressBar_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(welcome);
    column->addWidget(infoLabel_);
    column->addWidget(nameEdit_);
    column->addWidget(passwordEdit_);
    column->addWidget(signInButton_);
    column->addWidget(rememberBox_);
    column->addWidget(autoLoginBox_);
    column->addSpacing(5);
    column->addWidget(errorBox_);
    column->addStretch(1);
    column->addWidget(helpLabel_);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(progressBar_, 10);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 11, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(column);
    outer->addLayout(bottom);
}

ImLoginWindow::~ImLoginWindow()
{
    // Child widgets are deleted later, by the base class, so the password field still exists here.
    wipePassword();
}

void ImLoginWindow::setName(const QString& name)
{
    name_ = name;
}

void ImLoginWindow::setPassword(const QString& password)
{
    Wipe(password_);
    password_ = password;
}

void ImLoginWindow::returnLoginCredentials()
{
    errorBox_->hide();
    // A new submission ends the cancelled state, so errors of this attempt are shown again.
    cancelled_ = false;
    if (user_ != nullptr) {
        // Longer input is cut, not refused. The pointers passed on stay valid during the call
        // because both strings outlive it.
        const QString name = name_.left(ImLoginNameMaxLength);
        QString password = password_.left(ImLoginPasswordMaxLength);
        user_->login(reinterpret_cast<const WChar*>(name.utf16()), reinterpret_cast<const WChar*>(password.utf16()));
        Wipe(password);
    }
    nameEdit_->setEnabled(false);
    passwordEdit_->setEnabled(false);
    signInButton_->setText(tr("Cancel"));
    // Removes the earlier handler, so a click does one thing: submit when idle, cancel when busy.
    // endBusy() makes the opposite switch.
    disconnect(signInButton_, &QPushButton::clicked, nullptr, nullptr);
    connect(signInButton_, &QPushButton::clicked, this, &ImLoginWindow::cancelLogin);
    progressBar_->setEnabled(true);
    // Equal limits of zero make the bar show activity without a percentage.
    progressBar_->setRange(0, 0);
}

void ImLoginWindow::cancelLogin()
{
    signInButton_->setEnabled(false);
    // Set before the user is told, so an error reported from inside cancelLogin() is already
    // suppressed. resetLogin() leaves the flag set and makes the button usable again.
    cancelled_ = true;
    if (user_ != nullptr)
        user_->cancelLogin();
    resetLogin();
}

void ImLoginWindow::savedPasswordState(int state)
{
    // Unticking deletes the stored password. If automatic sign-in was ticked, clearing that box
    // also stores false for it through autoLoginState().
    if (state == Qt::Unchecked) {
        ImForgetRememberedPassword();
        autoLoginBox_->setChecked(false);
        autoLoginBox_->setEnabled(false);
    } else if (state == Qt::Checked) {
        autoLoginBox_->setEnabled(true);
    }
}

void ImLoginWindow::autoLoginState(int state)
{
    if (state != Qt::Unchecked && state != Qt::Checked)
        return;
    auto settings = Settings();
    settings->setValue(QString::fromLatin1(ImLoginAutoLoginKey), state == Qt::Checked);
    ImSyncSettings(*settings);
}

void ImLoginWindow::saveCredentials()
{
    auto settings = Settings();
    settings->setValue(QString::fromLatin1(ImLoginPreviousLoginKey), name_);
    ImSyncSettings(*settings);
    if (rememberBox_->isChecked() && rememberBox_->isEnabled())
        ImWriteRememberedPassword(password_, this, [this](bool ok) {
            if (!ok)
                noSecretStore();
        });
    // Signed on: the password has served.
    wipePassword();
}

void ImLoginWindow::showLoginError(const QString& summary, const QString& details)
{
    // Late errors of a cancelled attempt are dropped, but the form is made usable in both cases.
    if (!cancelled_) {
        errorBox_->setMessage(summary);
        errorBox_->setDetails(details);
        errorBox_->show();
    }
    endBusy(tr("Sign in"));
}

void ImLoginWindow::loginWith(const QString& name, const QString& password)
{
    // Clears an earlier attempt first: fields, button and error box return to idle. The fields do
    // not report text set from code, so name_ and password_ are set beside them, and the usual
    // submission path follows.
    resetLogin();
    nameEdit_->setText(name);
    name_ = name;
    passwordEdit_->setText(password);
    setPassword(password);
    returnLoginCredentials();
}

void ImLoginWindow::resetLogin()
{
    infoLabel_->setText(tr(kInfoText));
    errorBox_->setDetails(QString());
    errorBox_->setMessage(QString());
    errorBox_->hide();
    // A cancelled attempt stays cancelled until the next submission, so that its late error (which
    // the session manager reports after a reset) is not shown.
    endBusy(tr("Login"));
}

void ImLoginWindow::autoLoginIfChosen()
{
    // The wish is remembered, as the password may still be on its way. If the store answers later,
    // its callback calls autoLoginIfWanted() again; if it has already answered, the decision falls
    // now.
    autoLoginWanted_ = true;
    autoLoginIfWanted();
}

void ImLoginWindow::autoLoginIfWanted()
{
    // While the store has not answered, the password may still come.
    if (!autoLoginWanted_ || passwordPending_)
        return;
    // Spent before submitting, so one request starts at most one sign-in.
    autoLoginWanted_ = false;
    if (autoLoginBox_->isChecked())
        returnLoginCredentials();
}

void ImLoginWindow::readRememberedPassword()
{
    passwordPending_ = true;
    ImReadRememberedPassword(this, [this](ImStoredPassword answer, QString password) {
        passwordPending_ = false;
        // Other answers, and an empty password, leave the form as it is; the boxes are disabled
        // just when the store is unavailable.
        if (answer == ImStoredPassword::Found && !password.isEmpty())
            showRememberedPassword(password);
        else if (answer == ImStoredPassword::Unavailable)
            noSecretStore();
        Wipe(password);
        autoLoginIfWanted();
    });
}

void ImLoginWindow::showRememberedPassword(const QString& password)
{
    // A password typed meanwhile stays.
    if (!passwordEdit_->typedText().isEmpty())
        return;
    // Ticking runs savedPasswordState(), which enables the automatic sign-in box. The password
    // then goes into both the field and password_, as the field does not report it.
    rememberBox_->setChecked(true);
    passwordEdit_->setText(password);
    setPassword(password);
}

// The signal blockers matter here: without them, unticking would run savedPasswordState() and
// autoLoginState(), deleting the remembered password and storing false for automatic sign-in.
void ImLoginWindow::noSecretStore()
{
    // Only the boxes change: the stored choice of automatic sign-in stays for a later run.
    const QSignalBlocker rememberQuiet(rememberBox_);
    const QSignalBlocker autoLoginQuiet(autoLoginBox_);
    rememberBox_->setChecked(false);
    rememberBox_->setEnabled(false);
    autoLoginBox_->setChecked(false);
    autoLoginBox_->setEnabled(false);
    rememberBox_->setToolTip(tr("No secret store (such as GNOME Keyring or KWallet) is running on this desktop, "
                                "so the password cannot be remembered."));
}

void ImLoginWindow::endBusy(const QString& buttonText)
{
    progressBar_->setEnabled(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    nameEdit_->setEnabled(true);
    passwordEdit_->setEnabled(true);
    signInButton_->setEnabled(true);
    signInButton_->setText(buttonText);
    disconnect(signInButton_, &QPushButton::clicked, nullptr, nullptr);
    connect(signInButton_, &QPushButton::clicked, this, &ImLoginWindow::returnLoginCredentials);
}

void ImLoginWindow::wipePassword()
{
    Wipe(password_);
    // While the hint shows, the field's text is the hint and must stay.
    if (!passwordEdit_->showingHint()) {
        QString text = passwordEdit_->text();
        Wipe(text);
        // Naming the base class setter skips the field's own hint handling. Zeros of the same
        // length replace the text before it is emptied: 8 characters become 8 zeros, then none.
        passwordEdit_->QLineEdit::setText(QString(passwordEdit_->text().size(), QChar(0)));
        passwordEdit_->QLineEdit::setText(QString());
    }
}

// --- the wrapper -------------------------------------------------------------------------------

namespace {

// One object serves as both the form and its handle, and lives until release(). It keeps its own
// copy of the user pointer, because the window's is cleared before the closing notice goes out.
class ImLoginWindowWrapper final : public ImLoginForm, public ImLoginWindowHandle
{
public:
    explicit ImLoginWindowWrapper(ImWindowManager* host) : host_(host), window_(new ImLoginWindow(nullptr))
    {
        if (host_ != nullptr)
            host_->showLogin(window_);
    }

    ImLoginWindow* window() const { return window_; }

    // ImLoginWindowHandle
    ImLoginForm* form() override { return this; }
    // The order matters: the host lets go of the window first, then the window loses its user so
    // it makes no further calls to it, and deleteLater() leaves it alive until the event loop
    // runs, which allows release() from one of its own signals. The wrapper deletes itself last;
    // neither handle nor form may be used afterwards.
    void release() override
    {
        if (host_ != nullptr)
            host_->hideLogin(window_);
        window_->setUser(nullptr);
        window_->deleteLater();
        if (user_ != nullptr)
            user_->loginWindowClosed();
        delete this;
    }

    // ImLoginForm
    void saveCredentials() override { window_->saveCredentials(); }
    void showLoginError(const WChar* message, const WChar* details) override
    {
        window_->showLoginError(QString::fromUtf16(message != nullptr ? message : u""),
                                QString::fromUtf16(details != nullptr ? details : u""));
    }
    void loginWith(const WChar* name, const WChar* password) override
    {
        QString secret = QString::fromUtf16(password != nullptr ? password : u"");
        window_->loginWith(QString::fromUtf16(name != nullptr ? name : u""), secret);
        Wipe(secret);
    }
    void resetLogin() override { window_->resetLogin(); }
    void setLoginUser(ImLoginFace* user) override
    {
        user_ = user;
        window_->setUser(user);
    }
    void autoLoginIfChosen() override { window_->autoLoginIfChosen(); }

private:
    ImWindowManager* host_;
    ImLoginWindow* window_;
    ImLoginFace* user_ = nullptr;
};

}  // namespace

ImLoginWindowHandle* NewImLoginWindow(ImWindowManager* host)
{
    return new ImLoginWindowWrapper(host);
}

ImLoginWindow* ImLoginWindowOf(ImLoginWindowHandle* handle)
{
    // The cast gives null for a null handle or one of another class. The returned window is usable
    // until release().
    auto* wrapper = dynamic_cast<ImLoginWindowWrapper*>(handle);
    return wrapper != nullptr ? wrapper->window() : nullptr;
}
