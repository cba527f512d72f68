/*
 * Runs one call attempt at a time between a Qt widget and the object that keeps its handle. The
 * wrapper is both the handle and the window's outward face, while the widget holds the controls
 * and what was typed. A click on "Call" goes from attemptCall to the user's callRequested; the
 * answer comes back through startCalling, callFailed or hideCallWindow, which switch the widget
 * between its ready and calling states. The user must be set before a click has any effect, and
 * deleteMe ends both objects. The maker function is also registered as the buddy window
 * controller's factory at static initialisation.
 */
#include "ImQt/ImCallInitiationWindow.h"

#include "ImQt/ImBuddyWindowWrapper.h"
#include "ImQt/ImWindowManager.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

class ImCallInitiationWindowWrapper final : public PiImCallInitiationWindowHandle, public PiImCallInitiationWindow
{
public:
    explicit ImCallInitiationWindowWrapper(ImWindowManager* manager) : manager_(manager)
    {
        window_ = new ImCallInitiationWindow(this);
    }

    // Handle
    PiImCallInitiationWindow* callWindow() override { return this; }
    void setCallUser(PiImCallUser* user) override { window_->setUser(user); }
    // deleted_ turns away a second call made while the first is still running, for example from
    // inside the manager's remove. Once the first call is over the object is gone and the handle
    // must not be used.
    void deleteMe() override
    {
        if (deleted_)
            return;
        deleted_ = true;
        if (manager_ != nullptr)
            manager_->remove(window_);
        // The widget lives on until the event loop deletes it, but the wrapper is freed now.
        // Without a user, attemptCall and closeEvent stop before they touch wrapper_.
        window_->setUser(nullptr);
        window_->deleteLater();
        delete this;
    }

    // PiImCallInitiationWindow
    void showCallWindow() override
    {
        // A window already on show is left alone, so it is not added to the manager twice.
        if (!window_->isHidden())
            return;
        if (manager_ != nullptr)
            manager_->add(window_);
        window_->show();
    }
    void hideCallWindow() override
    {
        if (manager_ != nullptr)
            manager_->remove(window_);
        window_->hide();
        // Forgets the call and blanks the fields, so that the next showCallWindow starts afresh.
        doid_ = 0;
        window_->showInitialState();
    }
    void cancelCallWindow() override { hideCallWindow(); }
    void callFailed(const WChar* message) override
    {
        // The typed name stays in the field, so the user can correct it and call again.
        doid_ = 0;
        window_->showFailureState(QString::fromUtf16(message != nullptr ? message : u""));
    }
    void startCalling(const WChar* name) override
    {
        // The name must be set first: showCallingState builds the title and the prompt from it.
        // "Ann" gives "Calling Ann" and "Attempting to call Ann.".
        window_->setNameText(QString::fromUtf16(name != nullptr ? name : u""));
        window_->showCallingState();
    }
    bool isCalling(const WChar* name) override
    {
        // The name field is disabled just while a call is being attempted, so it doubles as the
        // calling flag. The comparison is exact, case included.
        return !window_->nameEdit()->isEnabled() && window_->nameEdit()->text() == QString::fromUtf16(name);
    }
    void moveCallWindow(int x, int y) override { window_->move(x, y); }
    void setCallDoid(u64 doid) override { doid_ = doid; }
    u64 callDoid() override { return doid_; }

    ImWindowManager* manager() const { return manager_; }

private:
    // Private, so that the object can be ended through deleteMe alone.
    ~ImCallInitiationWindowWrapper() = default;

    ImCallInitiationWindow* window_;
    ImWindowManager* manager_;
    u64 doid_ = 0;
    bool deleted_ = false;
};

ImCallInitiationWindow::ImCallInitiationWindow(ImCallInitiationWindowWrapper* wrapper) : QWidget(nullptr), wrapper_(wrapper)
{
    // Closing just hides the widget; the handle can show it again until deleteMe.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowOpacity(1.0);
    setFocusPolicy(Qt::StrongFocus);
    callButton_ = new QPushButton(tr("Call"), this);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setMaximumWidth(140);
    promptLabel_ = new QLabel(tr("Enter the name of the avatar you want to call:"), this);
    promptLabel_->setTextFormat(Qt::PlainText);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    // Messages come from the server: shown as they are, never as markup.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMaximumWidth(260);
    errorLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    errorLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setMaximumHeight(8);
    progressBar_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    progressBar_->setTextVisible(false);
    // textEdited reports the user's typing but not setText, which is why setNameText stores name_
    // itself.
    connect(nameEdit_, &QLineEdit::textEdited, this, &ImCallInitiationWindow::setName);
    connect(nameEdit_, &QLineEdit::returnPressed, callButton_, &QPushButton::click);
    setButton(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QWidget* w : {static_cast<QWidget*>(promptLabel_), static_cast<QWidget*>(errorLabel_),
                       static_cast<QWidget*>(nameEdit_), static_cast<QWidget*>(callButton_),
                       static_cast<QWidget*>(progressBar_)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addStretch();
    setWindowTitle(tr("New Chat"));
    setObjectName(QStringLiteral("imCallInitiationWindow"));
    hide();
}

void ImCallInitiationWindow::setButton(bool call)
{
    // Drops the button's earlier clicked connection; otherwise one click would both call and
    // close. The connection from the name field's Return key has the button as receiver and
    // survives, so Return triggers whichever action is current.
    callButton_->disconnect();
    callButton_->setText(call ? tr("Call") : tr("Cancel"));
    if (call)
        connect(callButton_, &QPushButton::clicked, this, &ImCallInitiationWindow::attemptCall);
    else
        connect(callButton_, &QPushButton::clicked, this, &QWidget::close);
}

void ImCallInitiationWindow::setName(const QString& name)
{
    name_ = name;
}

void ImCallInitiationWindow::setNameText(const QString& name)
{
    nameEdit_->setText(name);
    name_ = name;
}

void ImCallInitiationWindow::attemptCall()
{
    if (user_ == nullptr)
        return;
    // A longer name is cut, not refused: of 40 characters the first 32 are sent. An empty name is
    // passed on as it is.
    const QString name = name_.left(ImCallNameMaxLength);
    // The pointer is good only during this call, since it points into the local string.
    user_->callRequested(wrapper_->callWindow(), reinterpret_cast<const WChar*>(name.utf16()));
}

void ImCallInitiationWindow::titleChanged()
{
    if (wrapper_->manager() != nullptr)
        wrapper_->manager()->updateTitle(this);
}

void ImCallInitiationWindow::showCallingState()
{
    setWindowTitle(QStringLiteral("Calling ") + name_);
    promptLabel_->setText(QStringLiteral("Attempting to call ") + name_ + QStringLiteral("."));
    // An empty range makes QProgressBar show a moving busy bar; showReadyToCall restores 0 to 100.
    progressBar_->setRange(0, 0);
    setButton(false);
    nameEdit_->setEnabled(false);
    titleChanged();
    errorLabel_->clear();
}

void ImCallInitiationWindow::showFailureState(const QString& message)
{
    // showReadyToCall leaves the error label alone, so the message stays until the next attempt or
    // showInitialState clears it.
    errorLabel_->setText(message);
    errorLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    showReadyToCall();
}

void ImCallInitiationWindow::showReadyToCall()
{
    setWindowTitle(tr("New Chat"));
    titleChanged();
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    setButton(true);
    nameEdit_->setEnabled(true);
}

void ImCallInitiationWindow::showInitialState()
{
    promptLabel_->setText(tr("Enter the name of the avatar you want to call:"));
    showReadyToCall();
    nameEdit_->clear();
    name_.clear();
    errorLabel_->clear();
}

void ImCallInitiationWindow::focusInEvent(QFocusEvent* event)
{
    nameEdit_->setFocus(event->reason());
    QWidget::focusInEvent(event);
}

void ImCallInitiationWindow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
}

void ImCallInitiationWindow::closeEvent(QCloseEvent* event)
{
    // "Cancel" arrives here too, since setButton connects it to close.
    if (user_ != nullptr) {
        user_->callWindowClosed(wrapper_->callWindow());
        event->accept();
    }
}

PiImCallInitiationWindowHandle* NewImCallInitiationWindow(ImWindowManager* windowManager)
{
    return new ImCallInitiationWindowWrapper(windowManager);
}

// The buddy window controller makes its call windows here.
static const bool sCallWindowFactorySet = ImSetCallWindowFactory(&NewImCallInitiationWindow);
