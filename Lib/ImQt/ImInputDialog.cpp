/*
 * Builds the prompt window and turns its events into calls on the user object. Enter clicks the OK
 * button, whose handler sends non-empty text to accepted(); an empty text, the Cancel button and
 * closing the window lead to cancel() instead. The window starts hidden, and accepting a text
 * leaves it usable, so the user object can answer with setErrorText() and receive another text.
 */
#include "ImQt/ImInputDialog.h"

#include "ZamtaCore/Heap.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace {

QLabel* NewCentredLabel(QWidget* parent)
{
    QLabel* label = ZAMTA_NEW(QLabel)(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    return label;
}

}  // namespace

ImInputDialog::ImInputDialog(PiImInputDialogUser* user, const QString& title, const QString& prompt, QWidget* parent,
                             Qt::WindowFlags flags)
    : QWidget(parent, flags), user_(user)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("imInputDialog"));
    setVisible(false);
    setFocusPolicy(Qt::StrongFocus);

    QLabel* promptLabel = NewCentredLabel(this);
    promptLabel->setText(prompt);
    // The size hint taken with the text in place becomes the lower limit, so the layout does not
    // squeeze the prompt below it.
    promptLabel->setMinimumSize(promptLabel->sizeHint());

    errorLabel_ = NewCentredLabel(this);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));

    ok_ = ZAMTA_NEW(QPushButton)(tr("OK"), this);
    connect(ok_, &QAbstractButton::clicked, this, &ImInputDialog::returnUserData);
    cancel_ = ZAMTA_NEW(QPushButton)(tr("Cancel"), this);
    connect(cancel_, &QAbstractButton::clicked, this, &ImInputDialog::cancel);

    // Right to left: "Cancel" stands left of "OK", both centred.
    QBoxLayout* buttons = ZAMTA_NEW(QBoxLayout)(QBoxLayout::RightToLeft);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch();

    edit_ = ZAMTA_NEW(QLineEdit)(this);
    edit_->setMaximumWidth(ImInputDialogEditWidth);
    connect(edit_, &QLineEdit::returnPressed, ok_, &QAbstractButton::click);

    mainLayout_ = ZAMTA_NEW(QVBoxLayout)(this);
    mainLayout_->addStretch();
    mainLayout_->addWidget(promptLabel, 0, Qt::AlignHCenter);
    // The error line takes the full width (its text is centred by its alignment): a word-wrapped
    // label centred by the layout keeps the width of its empty text.
    mainLayout_->addWidget(errorLabel_);
    mainLayout_->addWidget(edit_, 0, Qt::AlignHCenter);
    mainLayout_->addLayout(buttons);
    mainLayout_->addStretch();
}

void ImInputDialog::setErrorText(const QString& text)
{
    errorLabel_->setText(text);
    errorLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void ImInputDialog::focusInEvent(QFocusEvent* event)
{
    // The dialog itself takes the focus and hands it on to the edit field, so typing can start at
    // once.
    edit_->setFocus(event->reason());
}

void ImInputDialog::focusOutEvent(QFocusEvent*)
{
}

void ImInputDialog::closeEvent(QCloseEvent*)
{
    cancel();
}

void ImInputDialog::returnUserData()
{
    // An error from the previous try is cleared before the new text is judged.
    errorLabel_->clear();
    const QString text = edit_->text();
    if (text.isEmpty()) {
        cancel();
        return;
    }
    // One element more than the text for the closing zero: 3 UTF-16 units need 4.
    std::vector<WChar> buffer(static_cast<size_t>(text.size()) + 1, 0);
    std::copy_n(reinterpret_cast<const WChar*>(text.utf16()), text.size(), buffer.begin());
    if (user_ != nullptr)
        user_->accepted(buffer.data(), this);
}

void ImInputDialog::cancel()
{
    if (done_)
        return;
    // Set before the call, since the user may close the dialog from inside cancelled(), and
    // closeEvent() would come back here.
    done_ = true;
    if (user_ != nullptr)
        user_->cancelled(this);
}
