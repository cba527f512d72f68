// An error in two levels: a short message and, behind a "Details" disclosure button, read-only
// technical details (hidden until opened). Both are shown literally, never as rich text.
#pragma once

#include <QIcon>
#include <QWidget>

class CustomButton;
class QLabel;
class QTextEdit;

// The details box's height in pixels.
constexpr int PrettyErrorDetailsHeight = 120;

class PrettyErrorWidget : public QWidget
{
    Q_OBJECT

public:
    PrettyErrorWidget();

    void setMessage(const QString& text);
    void setDetails(const QString& text);

    QLabel* messageLabel() const { return label_; }
    QTextEdit* detailsBox() const { return details_; }
    CustomButton* disclosureButton() const { return button_; }
    const QIcon& openIcon() const { return openIcon_; }
    const QIcon& closedIcon() const { return closedIcon_; }

private slots:
    void toggleAdvanced();

private:
    QLabel* label_;
    QTextEdit* details_;
    CustomButton* button_;
    QIcon openIcon_;
    QIcon closedIcon_;
};
