// The "New Chat" window: the user types the name of an avatar to call, then watches the attempt
// ("Calling " title, a busy bar, "Cancel") until the call starts or fails.
#pragma once

#include "ImBuddy/ImHubFaces.h"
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

// The window's faces are the buddy window controller's: the window, its user (the buddy window's
// side) and the handle the controller keeps.
using PiImCallUser = PiImCallInitiationUser;
using PiImCallInitiationWindowHandle = PiImCallInitiationHandle;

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
