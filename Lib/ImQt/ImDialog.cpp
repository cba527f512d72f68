/*
 * Builds a dialog whose label and buttons live inside a separate decorated window, and ties the
 * two lifetimes together. The constructor makes the widgets, puts the dialog into the window as
 * its side widget and shows it; texts set later fill the label and reveal buttons. A click passes
 * through push(), which records the index and then informs the requester or closes the window. The
 * end can start from either side: the window reports through windowDestroyed(), or the dialog's
 * destructor deletes the window.
 */
#include "ImQt/ImDialog.h"

#include "ImQt/CustomTabBar.h"
#include "ImQt/QtUtils.h"
#include "ZamtaCore/Heap.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <new>

ImDialog::ImDialog()
{
    setObjectName(QStringLiteral("ImDialog"));
    label_ = ZAMTA_NEW(QLabel)(this);
    // Dialog texts come from elsewhere (servers, names): never read as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setFixedWidth(200);
    label_->setWordWrap(true);
    QVBoxLayout* column = ZAMTA_NEW(QVBoxLayout)(this);
    column->addWidget(label_);
    QHBoxLayout* row = ZAMTA_NEW(QHBoxLayout)();
    column->addLayout(row);
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = ZAMTA_NEW(QPushButton)(this);
        buttons_[i]->hide();
        row->addWidget(buttons_[i]);
    }
    connect(buttons_[0], &QAbstractButton::clicked, this, &ImDialog::button0Pushed);
    connect(buttons_[1], &QAbstractButton::clicked, this, &ImDialog::button1Pushed);
    connect(buttons_[2], &QAbstractButton::clicked, this, &ImDialog::button2Pushed);
    setWindowTitle(tr("ZamtaIM Dialog"));

    decorWindow_ = ZAMTA_NEW(CustomDecorWindow)(this);
    decorWindow_->tabWidget()->hide();
    decorWindow_->setSideWidget(this);
    decorWindow_->show();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = decorWindow_->frameGeometry();
        // Half the spare room goes on either side: a 400 by 200 frame on a 1920 by 1080 area at
        // the origin gets its corner at (760, 440).
        const QPoint corner = area.topLeft() + QPoint((area.width() - frame.width()) / 2,
                                                      (area.height() - frame.height()) / 2);
        decorWindow_->move(decorWindow_->pos() + (corner - frame.topLeft()));
    }
}

ImDialog::~ImDialog()
{
    if (CustomDecorWindow* window = decorWindow_) {
        // Cleared before the delete, so a windowDestroyed() call arriving meanwhile finds no match
        // and does not delete the dialog again.
        decorWindow_ = nullptr;
        window->forgetOwner();
        if (window->sideWidget() == this)
            window->takeSideWidget();
        delete window;
    }
}

void ImDialog::close()
{
    if (decorWindow_ != nullptr)
        decorWindow_->close();
}

void ImDialog::setText(const WChar* text)
{
    label_->setText(wideToQString(text));
}

void ImDialog::setButtonText(const WChar* text, s32, s32 index)
{
    if (index < 0 || index > 2)
        return;
    buttons_[index]->setText(wideToQString(text));
    buttons_[index]->show();
}

void ImDialog::setUserText(const WChar* text)
{
    userText_ = text != nullptr ? std::u16string(text) : std::u16string();
}

void ImDialog::startRequest()
{
    state_ = ImDialogStateStarted;
    show();
    if (decorWindow_ != nullptr) {
        decorWindow_->show();
        decorWindow_->raise();
        decorWindow_->activateWindow();
    }
}

const WChar* ImDialog::name(Name& buffer)
{
    buffer.sprintf(u"%s", u"ImDialog");
    return buffer.text();
}

void ImDialog::windowDestroyed(CustomDecorWindow* window)
{
    if (window != decorWindow_)
        return;
    // The window is already going; with the pointer cleared, the destructor leaves it alone.
    decorWindow_ = nullptr;
    delete this;
}

void ImDialog::push(int index)
{
    // Stored first, because the requester may read pushedButton() inside its callback.
    pushed_ = index;
    if (requester_ != nullptr)
        requester_->onRequestComplete();
    else
        close();
}

PoImDialog* ImDialogManager::newDialog()
{
    try {
        return ZAMTA_NEW(ImDialog)();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
