// The buddy list's tree view (right-click menus per row kind, folder renaming, drag and drop,
// hiding of offline buddies) and the row delegate shared with the current-chats list.
#pragma once

#include "ImQt/BuddyTreeModel.h"

#include <QItemDelegate>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

using Cpid = quint64;

// A conversation that the messenger lists, as the invite entries need it (UTF-8 names).
struct BuddyTreeConversation
{
    Cpid cpid = 0;
    std::vector<std::string> members;
    std::string originator;
};

class BuddyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit BuddyTreeView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setOwnName(const QString& name) { ownName_ = name; }
    // Where the conversations come from (the window's controller).
    void setConversationSource(std::function<std::vector<BuddyTreeConversation>()> source)
    {
        conversations_ = std::move(source);
    }
    QAction* hideOfflineAction() const { return hideOffline_; }
    QModelIndex contextIndex() const { return contextIndex_; }
    // Fills menu for the row at index (invalid: empty space) and makes it the context index.
    void fillContextMenu(QMenu* menu, const QModelIndex& index);

signals:
    void userRemovedItem(QModelIndex index);
    void userCalled(QModelIndex index);
    void userSorted(QModelIndex index);
    void userInvited(QModelIndex index, Cpid cpid);
    void userProfileViewed(QModelIndex index);
    void userBuddyAdded();
    void userFolderAdded();
    void userHidOfflineBuddies(bool hide);

public slots:
    void remove();
    void call();
    void sort();
    void rename();
    void viewProfile();
    void newBuddy();
    void newFolder();
    void sendHideOffline();
    void handleContextAction(QAction* action);
    void checkBuddyVisibility(QModelIndex index);
    void doAllItemVisibility();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BuddyTreeModel* buddyModel() const { return qobject_cast<BuddyTreeModel*>(model()); }

    QModelIndex contextIndex_;
    QAction* remove_;
    QAction* removeNotEmpty_;
    QAction* call_;
    QAction* sort_;
    QAction* rename_;
    QAction* viewProfile_;
    QAction* inviteHeading_;
    QAction* addFolder_;
    QAction* newBuddy_;
    QAction* hideOffline_;
    QString ownName_;
    std::function<std::vector<BuddyTreeConversation>()> conversations_;
};

class BuddyDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit BuddyDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
