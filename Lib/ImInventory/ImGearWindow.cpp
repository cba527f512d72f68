/*
 * Shows the manager's gear tree in a window with a button that adds a folder to it. The tree is
 * only borrowed: the constructor asks the manager for it and the layout makes it a child, so the
 * destructor must hand it back before anything is destroyed.
 */
#include "ImInventory/ImGearWindow.h"

#include "ImQt/ImWindowManager.h"

#include <QBoxLayout>
#include <QPushButton>

ImGearWindow::ImGearWindow(ImWindowManager* windowManager, PiImInventoryWidgetManager* manager, QWidget* parent)
    : QWidget(parent), windowManager_(windowManager), manager_(manager)
{
    // Closing deletes the window, so its destructor is where the tree is returned.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowOpacity(1.0);
    setWindowTitle(tr("Organize Gear"));
    setObjectName(QStringLiteral("imGearWindow"));
    if (manager_ != nullptr) {
        manager_->createInventoryTree(InventoryFolderTypeGear);
        inventoryWidget_ = manager_->inventoryTree(InventoryFolderTypeGear);
    }
    if (windowManager_ != nullptr)
        windowManager_->add(this);
    button_ = new QPushButton(tr("Create Folder"), this);
    connect(button_, &QPushButton::clicked, this, &ImGearWindow::createFolder);
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(5, 5, 5, 5);
    if (inventoryWidget_ != nullptr)
        layout->addWidget(inventoryWidget_);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
}

ImGearWindow::~ImGearWindow()
{
    if (inventoryWidget_ != nullptr) {
        inventoryWidget_->hide();
        // Without this, Qt would delete the tree along with the window's other children while the
        // manager still points at it.
        inventoryWidget_->setParent(nullptr);
    }
    if (windowManager_ != nullptr)
        windowManager_->remove(this);
    // Comes last, because releasing the manager deletes its trees, this one included.
    if (owned_ != nullptr)
        owned_->release();
}

void ImGearWindow::createFolder()
{
    if (manager_ != nullptr && inventoryWidget_ != nullptr)
        manager_->createFolder(inventoryWidget_);
}
