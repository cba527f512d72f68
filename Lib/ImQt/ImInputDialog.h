// A window that asks for one line of text: title, prompt, an error line, a short edit field and
// "Cancel" left of "OK". It never closes itself: its user gets the text or the cancel and decides.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <QWidget>

class ImInputDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class PiImInputDialogUser
{
public:
    // The text (zero-terminated, valid during the call).
    virtual void accepted(const WChar* text, ImInputDialog* dialog) = 0;
    virtual void cancelled(ImInputDialog* dialog) = 0;

protected:
    ~PiImInputDialogUser() = default;
};

// The edit field's maximum width in pixels.
constexpr int ImInputDialogEditWidth = 140;

class ImInputDialog : public QWidget
{
    Q_OBJECT

public:
    ImInputDialog(PiImInputDialogUser* user, const QString& title, const QString& prompt, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = {});

    // Shown literally, never as rich text.
    void setErrorText(const QString& text);

    QLabel* errorLabel() const { return errorLabel_; }
    QLineEdit* edit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void returnUserData();
    void cancel();

private:
    QLabel* errorLabel_;
    PiImInputDialogUser* user_;
    QLineEdit* edit_;
    QVBoxLayout* mainLayout_;
    bool done_ = false;
    QPushButton* ok_;
    QPushButton* cancel_;
};
