// The "New Chat" window: the user types the name of an avatar to call, then watches the attempt
// ("Calling " title, a busy bar, "Cancel") until the call starts or fails.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <QString>
#include <QWidget>

class ImWindowManager;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ImCallInitiationWindowWrapper;

// Longest name a call is requested for, in characters.
constexpr int ImCallNameMaxLength = 32;

class PiImCallInitiationWindow
{
public:
    virtual void showCallWindow() = 0;
    virtual void hideCallWindow() = 0;
    virtual void cancelCallWindow() = 0;
    virtual void callFailed(const WChar* message) = 0;
    virtual void startCalling(const WChar* name) = 0;
    virtual bool isCalling(const WChar* name) = 0;
    virtual void moveCallWindow(int x, int y) = 0;
    virtual void setCallDoid(u64 doid) = 0;
    virtual u64 callDoid() = 0;

protected:
    ~PiImCallInitiationWindow() = default;
};

// The buddy window's side.
class PiImCallUser
{
public:
    virtual void callRequested(PiImCallInitiationWindow* window, const WChar* name) = 0;
    virtual void callWindowClosed(PiImCallInitiationWindow* window) = 0;

protected:
    ~PiImCallUser() = default;
};

class PiImCallInitiationWindowHandle
{
public:
    virtual PiImCallInitiationWindow* callWindow() = 0;
    virtual void setCallUser(PiImCallUser* user) = 0;
    // Once: the window leaves the window manager and goes with the wrapper.
    virtual void deleteMe() = 0;

protected:
    ~PiImCallInitiationWindowHandle() = default;
};

class ImCallInitiationWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ImCallInitiationWindow(ImCallInitiationWindowWrapper* wrapper);

    void setUser(PiImCallUser* user) { user_ = user; }
    void showInitialState();
    void showCallingState();
    void showFailureState(const QString& message);
    const QString& name() const { return name_; }
    void setNameText(const QString& name);

    QPushButton* callButton() const { return callButton_; }
    QLineEdit* nameEdit() const { return nameEdit_; }
    QLabel* promptLabel() const { return promptLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

public slots:
    void setName(const QString& name);
    void attemptCall();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void titleChanged();
    // "New Chat", an idle bar and the "Call" button.
    void showReadyToCall();
    // The button's one action: call (true) or close the window.
    void setButton(bool call);

    QPushButton* callButton_;
    QLineEdit* nameEdit_;
    QLabel* promptLabel_;
    QLabel* errorLabel_;
    QString name_;
    QProgressBar* progressBar_;
    PiImCallUser* user_ = nullptr;
    ImCallInitiationWindowWrapper* wrapper_;
};

// The window manager may be null (the window then shows on its own).
PiImCallInitiationWindowHandle* NewImCallInitiationWindow(ImWindowManager* windowManager);
