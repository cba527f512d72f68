// The messenger's "Organize Gear" window: the gear tree of the inventory widget manager with a
// "Create Folder" button under it. The tree belongs to the manager and survives the window.
#pragma once

#include "ImInventory/ImInventoryWidgetManager.h"

#include <QPointer>
#include <QWidget>

class ImWindowManager;
class QPushButton;

class ImGearWindow final : public QWidget, public PiImInventoryWidgetUser
{
    Q_OBJECT
    Q_INTERFACES(PiImInventoryWidgetUser)

public:
    ImGearWindow(ImWindowManager* windowManager, PiImInventoryWidgetManager* manager, QWidget* parent = nullptr);
    ~ImGearWindow() override;

    QWidget* inventoryWidget() const { return inventoryWidget_; }
    QPushButton* createFolderButton() const { return button_; }
    // The window releases this manager when it goes, after giving its tree back.
    void keepManager(PoImInventoryWidgetManager* owned) { owned_ = owned; }

    // The manager's reports are not used here.
    void onInventoryWidgetReady() override {}
    void onInventoryItemAction(const StringId&, const ScriptValue&, u64) override {}

private slots:
    void createFolder();

private:
    ImWindowManager* windowManager_;
    PiImInventoryWidgetManager* manager_;
    QPointer<QWidget> inventoryWidget_;
    QPushButton* button_;
    PoImInventoryWidgetManager* owned_ = nullptr;
};
