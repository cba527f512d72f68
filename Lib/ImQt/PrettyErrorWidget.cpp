/*
 * Builds a column of message label, disclosure button and details box, with the box hidden at
 * first. A click on the button runs toggleAdvanced, which flips the box and swaps the icon
 * together, so the icon always matches the box's state. Texts can be set whether the box is open
 * or closed.
 */
#include "ImQt/PrettyErrorWidget.h"

#include "ImQt/CustomButton.h"
#include "ZamtaCore/Heap.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Normal and Active share one picture, so only the Selected mode looks different.
QIcon DisclosureIcon(const QString& normal, const QString& selected)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal);
    icon.addFile(normal, QSize(), QIcon::Active);
    icon.addFile(selected, QSize(), QIcon::Selected);
    return icon;
}

}  // namespace

PrettyErrorWidget::PrettyErrorWidget() : QWidget(nullptr)
{
    label_ = ZAMTA_NEW(QLabel)(this);
    label_->setObjectName(QStringLiteral("LoginError"));
    // Without this QLabel would guess the format and could render markup found in an error text.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    details_ = ZAMTA_NEW(QTextEdit)(this);
    details_->setReadOnly(true);
    details_->setAcceptRichText(false);
    // Fixes minimum and maximum height alike, so the expanding policy below only has effect on the
    // width.
    details_->setFixedHeight(PrettyErrorDetailsHeight);
    details_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    details_->hide();

    openIcon_ = DisclosureIcon(QStringLiteral(":/im-ui/folder_arrow_open_normal.png"),
                               QStringLiteral(":/im-ui/folder_arrow_pressed4.png"));
    closedIcon_ = DisclosureIcon(QStringLiteral(":/im-ui/folder_arrow_closed_normal.png"),
                                 QStringLiteral(":/im-ui/folder_arrow_pressed1.png"));

    button_ = ZAMTA_NEW(CustomButton)(this);
    // The closed icon goes with the hidden box; both starting states must agree.
    button_->setIcon(closedIcon_);
    button_->setText(tr("Details"));
    connect(button_, &QAbstractButton::clicked, this, &PrettyErrorWidget::toggleAdvanced);

    QVBoxLayout* layout = ZAMTA_NEW(QVBoxLayout)(this);
    layout->addWidget(label_, 0, Qt::AlignHCenter);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addWidget(details_);
}

void PrettyErrorWidget::setMessage(const QString& text)
{
    label_->setText(text);
    // A wrapping QLabel turns on height-for-width in its size policy when its text changes;
    // setting a fresh policy clears that again.
    label_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void PrettyErrorWidget::setDetails(const QString& text)
{
    details_->setPlainText(text);
}

void PrettyErrorWidget::toggleAdvanced()
{
    // isHidden reads the box's own state. isVisible would also be false while the parent is not
    // shown, and a toggle at that time would go wrong.
    if (!details_->isHidden()) {
        details_->hide();
        button_->setIcon(closedIcon_);
    } else {
        details_->show();
        button_->setIcon(openIcon_);
    }
}
