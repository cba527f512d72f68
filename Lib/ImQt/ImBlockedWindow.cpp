/*
 * Lets a user block a typed name or unblock the names selected in a list, passing each request to
 * user_ as UTF-8. The window borrows the list: the constructor puts it in the layout, and the
 * destructor lets it go without a parent. Closing deletes the window and reports to user_, whereas
 * destroy() stays silent.
 */
#include "ImQt/ImBlockedWindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ImBlockedWindow::ImBlockedWindow(QListWidget* list) : QWidget(nullptr), list_(list)
{
    setAttribute(Qt::WA_DeleteOnClose);
    hide();
    setWindowOpacity(1.0);
    setWindowTitle(tr("Blocked Users"));
    setObjectName(QStringLiteral("imBlockedWindow"));
    name_ = new QLineEdit(this);
    block_ = new QPushButton(QStringLiteral("&Block"), this);
    unblock_ = new QPushButton(QStringLiteral("&Unblock"), this);
    block_->setEnabled(false);
    unblock_->setEnabled(false);
    connect(block_, &QPushButton::clicked, this, &ImBlockedWindow::blockInputName);
    connect(unblock_, &QPushButton::clicked, this, &ImBlockedWindow::unblockListName);
    connect(name_, &QLineEdit::textChanged, this, &ImBlockedWindow::inputBoxTextChanged);
    // click() does nothing on a disabled button, so Return on an empty line sends nothing.
    connect(name_, &QLineEdit::returnPressed, block_, &QPushButton::click);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(5, 5, 5, 5);
    layout_->addWidget(name_);
    layout_->addWidget(block_, 0, Qt::AlignHCenter);
    if (list_ != nullptr) {
        connect(list_, &QListWidget::itemSelectionChanged, this, &ImBlockedWindow::itemSelectionChanged);
        layout_->addWidget(list_);
    }
    layout_->addWidget(unblock_, 0, Qt::AlignHCenter);
}

ImBlockedWindow::~ImBlockedWindow()
{
    // The list must be detached here, or the QWidget destructor would delete it as a child.
    // disconnect() drops the connections from the list's signals, including those made elsewhere.
    if (list_ != nullptr) {
        layout_->removeWidget(list_);
        list_->hide();
        list_->setParent(nullptr);
        list_->disconnect();
    }
    if (user_ != nullptr)
        user_->blockedWindowClosed();
}

void ImBlockedWindow::destroy()
{
    user_ = nullptr;
    delete this;
}

void ImBlockedWindow::blockInputName()
{
    const QString name = name_->text();
    if (!name.isEmpty() && user_ != nullptr)
        user_->blockName(name.toUtf8().constData());
    // Clearing the text also disables Block again through inputBoxTextChanged.
    name_->clear();
}

void ImBlockedWindow::unblockListName()
{
    if (list_ == nullptr || user_ == nullptr)
        return;
    // The names are gathered before the first unblockName call, so a change to the list during a
    // call can't disturb the walk over its rows.
    QStringList names;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            names << list_->item(row)->text();
    for (const QString& name : names)
        user_->unblockName(name.toUtf8().constData());
}

void ImBlockedWindow::inputBoxTextChanged(const QString& text) { block_->setEnabled(!text.isEmpty()); }

void ImBlockedWindow::itemSelectionChanged()
{
    unblock_->setEnabled(list_ != nullptr && !list_->selectedItems().isEmpty());
}

PoImBlockedWindow* NewImBlockedWindow(QListWidget* list)
{
    return new ImBlockedWindow(list);
}
