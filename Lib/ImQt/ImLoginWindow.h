// The messenger's sign-in form: avatar name and password fields with grey hints, a button that
// reads "Cancel" while a sign-in runs, a busy bar, an error box, the remembered name and
// automatic sign-in in the messenger's settings, and the remembered password in the desktop's
// secret store (a password an earlier run kept, encrypted, in the settings moves there once).
// The form signs on through its user; the wrapper is what the session manager holds.
#pragma once

#include "ImQt/ImSignOnFaces.h"

#include <QFrame>
#include <QLineEdit>
#include <QString>

class ImWindowManager;
class PrettyErrorWidget;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// A line edit that shows a grey hint while it is empty and unfocused.
class LoginLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    LoginLineEdit(QWidget* parent, const QString& hint);

    // Text from code: the hint goes first.
    void setText(const QString& text);
    void setHint(const QString& hint);
    void setPassword(bool password);
    bool showingHint() const { return showingHint_; }
    // The typed text (empty while the hint shows).
    QString typedText() const { return showingHint_ ? QString() : text(); }

public slots:
    void handleTextEdited(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void leaveHint();
    void applyState();

    QString hint_;
    bool showingHint_ = true;
    bool isPassword_ = false;
};

// Longest name and password handed to the user.
constexpr int ImLoginNameMaxLength = 32;
constexpr int ImLoginPasswordMaxLength = 20;

class ImLoginWindow : public QFrame
{
    Q_OBJECT

public:
    explicit ImLoginWindow(ImLoginFace* user, QWidget* parent = nullptr);
    ~ImLoginWindow() override;

    void setUser(ImLoginFace* user) { user_ = user; }
    void saveCredentials();
    void showLoginError(const QString& summary, const QString& details);
    void loginWith(const QString& name, const QString& password);
    void resetLogin();
    void autoLoginIfChosen();

    LoginLineEdit* nameEdit() const { return nameEdit_; }
    LoginLineEdit* passwordEdit() const { return passwordEdit_; }
    QPushButton* signInButton() const { return signInButton_; }
    QCheckBox* rememberBox() const { return rememberBox_; }
    QCheckBox* autoLoginBox() const { return autoLoginBox_; }
    QProgressBar* progressBar() const { return progressBar_; }
    PrettyErrorWidget* errorBox() const { return errorBox_; }
    QLabel* infoLabel() const { return infoLabel_; }
    QLabel* helpLabel() const { return helpLabel_; }
    // The secret store has not answered yet.
    bool passwordPending() const { return passwordPending_; }

public slots:
    void setName(const QString& name);
    void setPassword(const QString& password);
    void returnLoginCredentials();
    void cancelLogin();
    void savedPasswordState(int state);
    void autoLoginState(int state);

private:
    void endBusy(const QString& buttonText);
    void wipePassword();
    void readRememberedPassword();
    void showRememberedPassword(const QString& password);
    void noSecretStore();
    void autoLoginIfWanted();

    bool cancelled_ = false;
    // The secret store has not answered yet; automatic sign-in was asked meanwhile.
    bool passwordPending_ = false;
    bool autoLoginWanted_ = false;
    QString name_;
    QString password_;
    LoginLineEdit* nameEdit_;
    LoginLineEdit* passwordEdit_;
    QLabel* infoLabel_;
    QLabel* helpLabel_;
    PrettyErrorWidget* errorBox_;
    QProgressBar* progressBar_;
    QPushButton* signInButton_;
    QCheckBox* rememberBox_;
    QCheckBox* autoLoginBox_;
    ImLoginFace* user_;
};

// The settings keys.
constexpr const char* ImLoginPreviousLoginKey = "ImLoginWindow/previousLogin";
// Where earlier runs kept the encrypted password; read once and removed.
constexpr const char* ImLoginPasswordKey = "ImLoginWindow/password";
constexpr const char* ImLoginAutoLoginKey = "ImLoginWindow/autoLogin";
// The address behind "Need help signing in?".
constexpr const char* ImLoginHelpUrl = "https://www.zamta.example/help/signin";

// Makes the form and hands it to the window manager (when given) to show; the handle's release
// takes it back, tells the user the window closed and frees both.
ImLoginWindowHandle* NewImLoginWindow(ImWindowManager* host);
// The form of a handle made by NewImLoginWindow (for tests).
ImLoginWindow* ImLoginWindowOf(ImLoginWindowHandle* handle);
