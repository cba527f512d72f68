// The messenger's main window: the user's name and presence, the current chats, the buddy list,
// the messenger's menus and the tray icon. It keeps no server state: it shows what its controller
// hands it and turns the user's choices into calls on the controller and on the command face.
#pragma once

#include "ImQt/CurrentChats.h"
#include "ImQt/InfoMessageDisplay.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class PiImMenuManager;
class QComboBox;
class QLabel;
class QMenu;

// What the window asks of the session (the session manager's command face).
class ImBuddyCommands
{
public:
    virtual void setPresence(int status) = 0;
    virtual void inviteByName(const QString& name, Cpid cpid) = 0;
    virtual void renameFolder(const QString& name, quint64 nodeId) = 0;
    virtual void removeItem(quint64 nodeId) = 0;
    virtual void moveNode(quint64 nodeId, quint64 parentId, int childIndex) = 0;
    virtual void addFolder(const QString& name, quint64 parentId) = 0;

protected:
    ~ImBuddyCommands() = default;
};

// What the window asks of its controller.
class ImBuddyWindowController
{
public:
    // Shows or hides the window through the window manager.
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    // The user signs out (the window has forgotten its controller before this call).
    virtual void end() = 0;
    virtual void openCallInitiation(const QString& buddyName) = 0;
    virtual void openAddBuddy() = 0;
    virtual void openSetStatusMessage() = 0;
    virtual void setHideOfflinePreference(bool hide) = 0;
    // The configured address of a link key (with the doid where given); null when not mapped.
    virtual QString urlOf(const char* key, quint64 doid) = 0;
    // Opens an address in the user's browser; false when it could not.
    virtual bool openUrl(const QString& url) = 0;
    virtual void shutdown() = 0;
    // The main menu's secondary windows: "Blocked Users", "Customize", "About ZamtaIM" and
    // "Organize Gear".
    virtual void openBlockedUsers() = 0;
    virtual void openCustomize() = 0;
    virtual void openAbout() = 0;
    virtual void openGear() = 0;

protected:
    ~ImBuddyWindowController() = default;
};

class ImBuddyWindow : public QWidget, public PiImInfoMessageHost
{
    Q_OBJECT

public:
    // trayAvailable: whether the desktop has a system tray (QSystemTrayIcon's answer by default).
    explicit ImBuddyWindow(ImBuddyWindowController* controller, QWidget* parent = nullptr, int trayAvailable = -1);
    ~ImBuddyWindow() override;

    void setCommands(ImBuddyCommands* commands) { commands_ = commands; }
    void setOwnDoid(quint64 doid) { ownDoid_ = doid; }
    void forgetController() { controller_ = nullptr; }
    // True while the destructor runs.
    bool destroying() const { return destroying_; }
    // True once the window was shown: only then is its size the user's.
    bool wasShown() const { return wasShown_; }

    // Controller operations.
    void setBuddyTree(PixImOrganizerNode* root);
    void addFolder(PixImOrganizerNode* node);
    void removeFolder(PixImOrganizerNode* node);
    void renameNode(PixImOrganizerNode* node);
    void addBuddy(PixImOrganizerNode* node);
    void removeBuddy(PixImOrganizerNode* node);
    void updateBuddy(PixImOrganizerNode* node);
    void setUserName(const char* utf8Name);
    void setStatusMessage(const QString& text);
    void selectStatus(int status);
    // The balance text ("Z1,234,567"); empty until a balance was set.
    void setBalance(quint64 amount);
    QString balanceText() const { return balanceText_; }
    void setTrayShown(bool shown);

    // Parts, for the controller and the tests.
    BuddyTreeModel* model() const { return model_; }
    BuddyTreeView* treeView() const { return view_; }
    CurrentChatsPanel* currentChats() const { return chats_; }
    QComboBox* statusBox() const { return statusBox_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* userNameLabel() const { return userName_; }
    QLabel* statusMessageLabel() const { return statusMessage_; }
    QMenu* mainMenu() const { return mainMenu_; }
    QMenu* shopMenu() const { return shopMenu_; }
    // "Profile", "Clubs" and "Events", in that order.
    QList<QAction*> linkActions() const { return linkActions_; }
    QMenu* changeStatusMenu() const { return changeStatus_; }
    QMenu* trayMenu() const { return tray_->contextMenu(); }
    QMenu* shownTrayMenu() const { return trayShown_; }
    QMenu* hiddenTrayMenu() const { return trayHidden_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // The system-message strip at the top, hidden until a message arrives.
    InfoMessageDisplay* infoDisplay() const { return info_; }
    QAction* systemMessagesAction() const { return systemMessages_; }

    // PiImInfoMessageHost
    void showInfoMessages() override;
    void hideInfoMessages(bool closedByUser) override;
    // The digits of amount with a "," after every third from the right, after the currency letter.
    static QString formatBalance(quint64 amount);

public slots:
    // The frame's menu strip: "&ZamtaIM" and "&Shop" as menus, then "Profile", "Clubs" and "Events".
    void menuManager(PiImMenuManager* manager);
    void showBuddyWindow();
    void changeHideOffline(bool hide);
    void openCatalog();
    void openAuctions();
    void openProfile();
    void openClubs();
    void openEvents();

private slots:
    void setUserStatus(int index);
    void setUserStatusFromAction(QAction* action);
    void call(QModelIndex index);
    void sort(QModelIndex index);
    void removeItem(QModelIndex index);
    void invite(QModelIndex index, Cpid cpid);
    void viewProfile(QModelIndex index);
    void moveItem(quint64 item, quint64 parent, int childNumber);
    void logout();
    void newBuddy();
    void newFolder();
    void setHideOffline(bool hide);
    void renameFolder(QString name, quint64 id);
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void shutdown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateEmptyLabel();
    PiImMenuManager* currentMenuManager() const;
    void updateStatusColour(int index);
    void openWebLink(const char* key, bool withDoid);
    // The buddy item of an index, or null for a folder or a stale index.
    BuddyTreeItem* buddyAt(const QModelIndex& index) const;

    ImBuddyWindowController* controller_;
    ImBuddyCommands* commands_ = nullptr;
    quint64 ownDoid_ = 0;
    QString balanceText_;
    QLabel* userName_;
    QComboBox* statusBox_;
    QLabel* statusMessage_;
    CurrentChatsPanel* chats_;
    QLabel* buddyLabel_;
    QLabel* emptyLabel_;
    BuddyTreeView* view_;
    BuddyTreeModel* model_;
    BuddyDelegate* delegate_;
    QMenu* mainMenu_;
    QMenu* shopMenu_;
    QList<QAction*> linkActions_;
    // The frame that holds the window; tracked, since the window may outlive it.
    PiImMenuManager* menuManager_ = nullptr;
    QPointer<QObject> menuOwner_;
    bool menuIsObject_ = false;
    QMenu* changeStatus_;
    QMenu* trayShown_;
    QMenu* trayHidden_;
    QSystemTrayIcon* tray_;
    InfoMessageDisplay* info_;
    QAction* systemMessages_;
    bool trayAvailable_;
    bool destroying_ = false;
    bool wasShown_ = false;
};
