// The "Change Me" window: the wardrobe's tabs (one inventory tree per folder type) with the
// drawer, outfit and apply buttons above the 3-D view of the user's avatar, and the "Views" menu
// of the camera views, "Automatic" following the current tab.
#pragma once

#include "ImQt/ChangeMeWidgets.h"
#include "ImQt/ImInputDialog.h"
#include "ImQt/RenWidget.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

class ImWindowManager;
class PiImInventoryWidgetManager;
class PiImMenuManager;

// What the window asks of its owner.
class PiImChangeMeWindowOwner
{
public:
    // The avatar's view (0: the current tab's automatic view, already resolved).
    virtual void setView(int code) = 0;
    // Puts the look shown on the avatar for all conversations and saves it.
    virtual void applyOutfit() = 0;
    // The window is closing.
    virtual void changeMeWindowGone() = 0;

protected:
    ~PiImChangeMeWindowOwner() = default;
};

class ImChangeMeWindow : public QWidget, private PiImInputDialogUser
{
    Q_OBJECT

public:
    ImChangeMeWindow(PiImChangeMeWindowOwner* owner, PiUiEventSink* viewSink);
    ~ImChangeMeWindow() override;

    // Has the manager make the wardrobe's trees (types 4 to 10).
    void setInventoryWidgetManager(PiImInventoryWidgetManager* manager);
    void setWindowManager(ImWindowManager* manager) { windowManager_ = manager; }
    // The wardrobe's tabs for a gender (once); an unknown gender builds none.
    void buildWardrobeTabs(int gender);
    // The owner is going: the window no longer calls it.
    void detach() { owner_ = nullptr; }

    RenWidget* view() const { return view_; }
    FixedAspectRatioWidget* aspect() const { return aspect_; }
    QMenu* viewsMenu() const { return viewsMenu_; }
    ChangeMeTabWidget* tabs() const { return tabs_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* applyButton() const { return applyButton_; }
    ImInputDialog* saveDialog() const { return saveDialog_; }
    int currentView() const { return views_.current(); }

public slots:
    void menuManager(PiImMenuManager* manager);

private slots:
    void tabChanged(int index);
    void createFolder();
    void saveOutfit();
    void applyOutfit();
    void changeView(QAction* action);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // PiImInputDialogUser
    void accepted(const WChar* text, ImInputDialog* dialog) override;
    void cancelled(ImInputDialog* dialog) override;
    void endDialog(ImInputDialog* dialog);

    PiImChangeMeWindowOwner* owner_;
    PiImInventoryWidgetManager* manager_ = nullptr;
    ImWindowManager* windowManager_ = nullptr;
    RenWidget* view_;
    FixedAspectRatioWidget* aspect_;
    QMenu* viewsMenu_;
    QLabel* statusLabel_;
    ChangeMeTabWidget* tabs_;
    QPushButton* applyButton_;
    ImInputDialog* saveDialog_ = nullptr;
    ImChangeMeViewChooser views_;
    bool tabsBuilt_ = false;
};
