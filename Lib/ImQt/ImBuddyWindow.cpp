/*
 * Builds the buddy window's widgets, menus and tray icon, and turns what the user does there into
 * calls on two outside faces: the controller for windows, links and sign-out, and the command face
 * for changes to the buddy list and presence. Calls in the other direction, such as setBuddyTree()
 * and addBuddy(), update the model and then recompute the empty-list label. Either face may be
 * null, so the slots check before they call. logout() and the destructor clear the controller
 * pointer before calling end(), so the window asks for the end at most once.
 */
#include "ImQt/ImBuddyWindow.h"

#include "ImQt/ImBuddyWindowWrapper.h"

#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ImFunctions.h"
#include "LogApi/Log.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

LogFacilityHandle sLog(u"ImBuddyWindow");

// The redirector path on the world's web-application host, used when no mapping is configured.
constexpr const char* DefaultRedirector = "https://web.zamta.com/cgi-bin/metarefresh-unix.cgi/";
// The world currency's sign.
constexpr QChar CurrencyLetter = QLatin1Char('Z');

// The row order of both the status box and the tray's status menu. The constructor's loop runs to
// a fixed 4, so a status added here needs that bound raised too.
const int kComboStatuses[] = {StatusActive, StatusAway, StatusDoNotDisturb, StatusBuddiesOnly};

}  // namespace

// A negative trayAvailable asks Qt whether the desktop has a tray, 0 means it has none and any
// other value means it has one. The controller is only stored here; the slots connected below call
// it later.
ImBuddyWindow::ImBuddyWindow(ImBuddyWindowController* controller, QWidget* parent, int trayAvailable)
    : QWidget(parent), controller_(controller),
      trayAvailable_(trayAvailable < 0 ? QSystemTrayIcon::isSystemTrayAvailable() : trayAvailable != 0)
{
    emptyLabel_ = new QLabel(QStringLiteral("Loading Buddies..."), this);
    delegate_ = new BuddyDelegate(this);
    chats_ = new CurrentChatsPanel(delegate_, this);
    buddyLabel_ = new QLabel(QStringLiteral("Buddies"), this);
    buddyLabel_->setObjectName(QStringLiteral("buddyLabel"));
    buddyLabel_->setIndent(22);
    buddyLabel_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    view_ = new BuddyTreeView(this);
    view_->setObjectName(QStringLiteral("buddyListView"));
    view_->setMinimumSize(100, 50);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setDropIndicatorShown(true);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->setHeaderHidden(true);
    view_->setItemDelegate(delegate_);
    model_ = new BuddyTreeModel(this);
    // Needs both the label and the model to exist. The view gets its model only in setBuddyTree(),
    // so until a tree arrives the label says that the buddies are loading.
    updateEmptyLabel();

    // Where the view reports a request by index, the slot turns it into a node id or a name before
    // anything leaves the window.
    connect(view_, &BuddyTreeView::userRemovedItem, this, &ImBuddyWindow::removeItem);
    connect(view_, &BuddyTreeView::userCalled, this, &ImBuddyWindow::call);
    connect(view_, &BuddyTreeView::userSorted, this, &ImBuddyWindow::sort);
    connect(view_, &BuddyTreeView::userInvited, this, &ImBuddyWindow::invite);
    connect(view_, &BuddyTreeView::userProfileViewed, this, &ImBuddyWindow::viewProfile);
    connect(view_, &BuddyTreeView::userBuddyAdded, this, &ImBuddyWindow::newBuddy);
    connect(view_, &BuddyTreeView::userFolderAdded, this, &ImBuddyWindow::newFolder);
    connect(view_, &BuddyTreeView::userHidOfflineBuddies, this, &ImBuddyWindow::setHideOffline);
    // Activating a folder arrives here as well; call() drops it through buddyAt().
    connect(view_, &QAbstractItemView::activated, this, &ImBuddyWindow::call);
    connect(model_, &BuddyTreeModel::userMovedItem, this, &ImBuddyWindow::moveItem);
    connect(model_, &BuddyTreeModel::renameFolder, this, &ImBuddyWindow::renameFolder);
    connect(model_, &BuddyTreeModel::doBuddyVisibility, view_, &BuddyTreeView::checkBuddyVisibility);
    connect(model_, &BuddyTreeModel::doBuddyVisibilityTreeChange, view_, &BuddyTreeView::doAllItemVisibility);

    const auto action = [this](const QString& text, bool checkable = false) {
        auto* a = new QAction(text, this);
        a->setCheckable(checkable);
        return a;
    };
    QAction* newChat = action(tr("New Chat..."));
    QAction* signOut = action(tr("Sign Out"));
    QAction* newBuddyAction = action(tr("New Buddy..."));
    QAction* newFolderAction = action(tr("Add New Folder"));
    QAction* systemMessages = action(tr("Show System Messages"), true);
    QAction* blocked = action(tr("Blocked Users"), true);
    QAction* customize = action(tr("Customize"), true);
    QAction* gear = action(tr("Organize Gear"), true);
    gear->setEnabled(false);
    QAction* about = action(tr("About ZamtaIM"), true);
    QAction* showWindow = action(tr("Show Buddy Window"));
    QAction* exit = action(tr("Exit"));
    QAction* changeMe = action(tr("Change Me"), true);
    changeMe->setEnabled(false);
    QAction* catalog = action(tr("Catalog"));
    QAction* auctions = action(tr("Auctions"));
    QAction* profile = action(tr("Profile"));
    QAction* clubs = action(tr("Clubs"));
    QAction* events = action(tr("Events"));
    connect(newChat, &QAction::triggered, this, [this] {
        if (controller_ != nullptr)
            controller_->openCallInitiation(QString());
    });
    systemMessages_ = systemMessages;
    // Read once: a gear window factory set after the window is built does not enable this entry.
    // The entry joins the menu only when ZAMTAIM_ENABLEGEAR exists in the environment, whatever
    // its value.
    gear->setEnabled(ImGearWindowFactoryOf() != nullptr);
    const auto open = [this](QAction* a, void (*call)(ImBuddyWindowController*)) {
        connect(a, &QAction::triggered, this, [this, a, call] {
            // The entries open windows; they keep no check mark of their own.
            a->setChecked(false);
            if (controller_ != nullptr)
                call(controller_);
        });
    };
    open(blocked, [](ImBuddyWindowController* c) { c->openBlockedUsers(); });
    open(customize, [](ImBuddyWindowController* c) { c->openCustomize(); });
    open(about, [](ImBuddyWindowController* c) { c->openAbout(); });
    open(gear, [](ImBuddyWindowController* c) { c->openGear(); });
    // Only a user's choice emits triggered. showInfoMessages() and hideInfoMessages() set the
    // check mark with setChecked(), which does not emit it, so the action and the strip cannot set
    // each other off in a loop.
    connect(systemMessages, &QAction::triggered, this, [this](bool shown) {
        if (shown)
            showInfoMessages();
        else
            hideInfoMessages(true);
    });
    connect(signOut, &QAction::triggered, this, &ImBuddyWindow::logout);
    connect(newBuddyAction, &QAction::triggered, this, &ImBuddyWindow::newBuddy);
    connect(newFolderAction, &QAction::triggered, this, &ImBuddyWindow::newFolder);
    connect(showWindow, &QAction::triggered, this, &ImBuddyWindow::showBuddyWindow);
    connect(exit, &QAction::triggered, this, &ImBuddyWindow::shutdown);
    connect(catalog, &QAction::triggered, this, &ImBuddyWindow::openCatalog);
    connect(auctions, &QAction::triggered, this, &ImBuddyWindow::openAuctions);
    connect(profile, &QAction::triggered, this, &ImBuddyWindow::openProfile);
    connect(clubs, &QAction::triggered, this, &ImBuddyWindow::openClubs);
    connect(events, &QAction::triggered, this, &ImBuddyWindow::openEvents);
    linkActions_ = {profile, clubs, events};

    mainMenu_ = new QMenu(tr("&ZamtaIM"), this);
    mainMenu_->addAction(newChat);
    mainMenu_->addAction(newBuddyAction);
    mainMenu_->addAction(newFolderAction);
    mainMenu_->addAction(changeMe);
    if (std::getenv("ZAMTAIM_ENABLEGEAR") != nullptr)
        mainMenu_->addAction(gear);
    mainMenu_->addAction(blocked);
    mainMenu_->addAction(systemMessages);
    mainMenu_->addAction(chats_->showAction());
    mainMenu_->addAction(customize);
    mainMenu_->addAction(about);
    mainMenu_->addAction(signOut);
    shopMenu_ = new QMenu(tr("&Shop"), this);
    shopMenu_->addAction(catalog);
    shopMenu_->addAction(auctions);

    userName_ = new QLabel(this);
    userName_->setObjectName(QStringLiteral("BuddyWindowUserNameLabel"));
    statusBox_ = new QComboBox(this);
    statusBox_->setObjectName(QStringLiteral("ImUserStatusBox"));
    // Shared by both tray menus; goes with the window.
    changeStatus_ = new QMenu(tr("Change Status"), this);
    changeStatus_->setProperty("boxChecked", 1);
    // Each status gets a row in the box, holding the status as its data and the colour as its
    // foreground, and a tray action whose data is the row number i. setUserStatusFromAction()
    // relies on that number meaning the same row in the box.
    for (int i = 0; i < 4; ++i) {
        const int status = kComboStatuses[i];
        statusBox_->addItem(BuddyTreeModel::statusIcon(status), BuddyTreeModel::statusText(status), status);
        statusBox_->setItemData(i, QBrush(BuddyTreeModel::statusColor(status)), Qt::ForegroundRole);
        QAction* a = changeStatus_->addAction(BuddyTreeModel::statusIcon(status), BuddyTreeModel::statusText(status));
        a->setData(i);
    }
    // QComboBox::activated fires only when the user picks a row, so a status set through
    // selectStatus() is not sent back to the session as a new choice.
    connect(statusBox_, &QComboBox::activated, this, &ImBuddyWindow::setUserStatus);
    connect(changeStatus_, &QMenu::triggered, this, &ImBuddyWindow::setUserStatusFromAction);
    updateStatusColour(statusBox_->currentIndex());

    // The two tray menus differ only in the entry that brings the window back; closeEvent() and
    // showBuddyWindow() swap them.
    trayShown_ = new QMenu(tr("&ZamtaIM"), this);
    trayShown_->addMenu(changeStatus_);
    trayShown_->addAction(signOut);
    trayShown_->addSeparator();
    trayShown_->addAction(exit);
    trayHidden_ = new QMenu(tr("&ZamtaIM"), this);
    trayHidden_->addMenu(changeStatus_);
    trayHidden_->addAction(showWindow);
    trayHidden_->addAction(signOut);
    trayHidden_->addSeparator();
    trayHidden_->addAction(exit);
    tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/im-ui/zamtaim_exe_16_trans.png")), this);
    tray_->setToolTip(tr("ZamtaIM"));
    tray_->setContextMenu(trayShown_);
    connect(tray_, &QSystemTrayIcon::activated, this, &ImBuddyWindow::trayActivated);

    statusMessage_ = new QLabel(this);
    // Plain text, like the user name below, so markup typed into a message is shown as typed and
    // not rendered.
    statusMessage_->setTextFormat(Qt::PlainText);
    statusMessage_->hide();
    userName_->setTextFormat(Qt::PlainText);

    auto* top = new QGridLayout;
    top->setContentsMargins(5, 5, 5, 5);
    top->addWidget(userName_, 0, 0);
    top->addWidget(statusBox_, 1, 0);
    top->addWidget(statusMessage_, 2, 0);
    info_ = new InfoMessageDisplay;
    info_->setParent(this);
    info_->setInfoMessageHost(this);
    info_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(info_);
    column->addLayout(top);
    column->addWidget(chats_);
    column->addWidget(buddyLabel_);
    column->addWidget(emptyLabel_);
    column->addWidget(view_);
    setWindowTitle(tr("Buddies"));
    setWindowOpacity(1.0);
    chats_->hideCurrentChatsDisplay();
}

ImBuddyWindow::~ImBuddyWindow()
{
    // Must be set before end() is called below: the controller reads destroying() to decide
    // whether it still has to hide the window and schedule its deletion.
    destroying_ = true;
    tray_->hide();
    // The view lets go of the model while both still exist; as children of the window they are
    // deleted later, by QWidget's destructor.
    view_->setModel(nullptr);
    if (ImBuddyWindowController* controller = controller_) {
        if (wasShown_)
            QSettings().setValue(QStringLiteral("ImBuddyWindow/buddyWindowSize"), size());
        // Cleared first, so that nothing end() sets off can reach the controller through this
        // window again.
        controller_ = nullptr;
        controller->end();
    }
}

void ImBuddyWindow::showInfoMessages()
{
    info_->show();
    systemMessages_->setChecked(true);
}

void ImBuddyWindow::hideInfoMessages(bool)
{
    info_->hide();
    systemMessages_->setChecked(false);
}

void ImBuddyWindow::updateEmptyLabel()
{
    // Counts the root's direct children, so a single empty folder is enough to hide the label.
    emptyLabel_->setVisible(model_->root()->childCount() == 0);
}

void ImBuddyWindow::updateStatusColour(int index)
{
    // The colour comes back from the row's foreground data, so the closed box matches the entry in
    // its list. A row without such data gives a default brush, hence rgb( 0, 0, 0 ).
    const QColor c = statusBox_->itemData(index, Qt::ForegroundRole).value<QBrush>().color();
    statusBox_->setStyleSheet(
        QStringLiteral("QComboBox { color: rgb( %1, %2, %3 ); }").arg(c.red()).arg(c.green()).arg(c.blue()));
}

void ImBuddyWindow::setBuddyTree(PixImOrganizerNode* root)
{
    // From here on an empty list means there is nothing to show, not that it is still loading. The
    // tree is loaded before the model is attached, and expandAll() comes after setModel() because
    // it needs the rows.
    emptyLabel_->setText(QStringLiteral("No Buddies or Folders."));
    model_->loadOrganizerTree(root);
    view_->setModel(model_);
    view_->expandAll();
    updateEmptyLabel();
}

void ImBuddyWindow::addFolder(PixImOrganizerNode* node)
{
    model_->addFolder(node);
    updateEmptyLabel();
}

void ImBuddyWindow::removeFolder(PixImOrganizerNode* node)
{
    model_->removeFolder(node);
    updateEmptyLabel();
}

void ImBuddyWindow::renameNode(PixImOrganizerNode* node)
{
    model_->renameNode(node);
    updateEmptyLabel();
}

void ImBuddyWindow::addBuddy(PixImOrganizerNode* node)
{
    model_->addBuddy(node);
    updateEmptyLabel();
}

void ImBuddyWindow::removeBuddy(PixImOrganizerNode* node)
{
    model_->removeBuddy(node);
    updateEmptyLabel();
}

void ImBuddyWindow::updateBuddy(PixImOrganizerNode* node)
{
    model_->updateBuddy(node);
    view_->viewport()->update();
    updateEmptyLabel();
}

void ImBuddyWindow::setUserName(const char* utf8Name)
{
    // A null name is shown as an empty one, and the view is given the same text as the label.
    const QString name = QString::fromUtf8(utf8Name != nullptr ? utf8Name : "");
    userName_->setText(name);
    view_->setOwnName(name);
}

void ImBuddyWindow::setStatusMessage(const QString& text)
{
    statusMessage_->setText(text);
    // The label is hidden until the first message and is not hidden again here, even for an empty
    // one.
    statusMessage_->show();
}

void ImBuddyWindow::selectStatus(int status)
{
    // Looks the status up in the rows' data. One that is not in kComboStatuses gives -1 and leaves
    // both the selection and the colour as they were.
    const int index = statusBox_->findData(status);
    if (index >= 0) {
        statusBox_->setCurrentIndex(index);
        updateStatusColour(index);
    }
}

QString ImBuddyWindow::formatBalance(quint64 amount)
{
    const QString digits = QString::number(amount);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three. For
        // 1234567, six remain at i = 1 and three at i = 4, giving 1,234,567. The i > 0 test keeps
        // 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return QString(CurrencyLetter) + grouped;
}

void ImBuddyWindow::setBalance(quint64 amount)
{
    // Kept even when no frame is attached, so that balanceText() can still answer.
    balanceText_ = formatBalance(amount);
    if (PiImMenuManager* manager = currentMenuManager())
        manager->setBalanceText(balanceText_);
}

void ImBuddyWindow::menuManager(PiImMenuManager* manager)
{
    menuManager_ = manager;
    // The cast finds out whether the frame is also a QObject. If so, menuOwner_ turns null when
    // the frame is destroyed, and menuIsObject_ tells that case apart from a frame that never was
    // a QObject, whose pointer is used as it stands.
    menuOwner_ = dynamic_cast<QObject*>(manager);
    menuIsObject_ = menuOwner_ != nullptr;
    // A null manager only makes the window forget the previous frame; nothing is taken out of that
    // frame here.
    if (manager == nullptr)
        return;
    manager->addMenu(mainMenu_);
    manager->addMenu(shopMenu_);
    for (QAction* action : linkActions_)
        manager->addAction(action);
}

PiImMenuManager* ImBuddyWindow::currentMenuManager() const
{
    // A frame that is a QObject is used only while it lives.
    return menuIsObject_ && menuOwner_.isNull() ? nullptr : menuManager_;
}

void ImBuddyWindow::setTrayShown(bool shown)
{
    // Without a tray the icon stays hidden whatever is asked, and closeEvent() then signs out
    // where it would otherwise hide the window.
    tray_->setVisible(shown && trayAvailable_);
}

void ImBuddyWindow::showBuddyWindow()
{
    // A minimised window does not count as hidden in Qt, so it is only activated. For a hidden one
    // the tray menu drops its "Show Buddy Window" entry and the controller does the showing.
    if (isHidden()) {
        tray_->setContextMenu(trayShown_);
        if (controller_ != nullptr)
            controller_->showWindow();
    }
    activateWindow();
}

void ImBuddyWindow::changeHideOffline(bool hide)
{
    // The end of the hide-offline path: the view's signal reaches setHideOffline(), which asks the
    // controller, which calls back here. The check mark, the rows and the stored setting therefore
    // change together.
    view_->hideOfflineAction()->setChecked(hide);
    view_->doAllItemVisibility();
    QSettings().setValue(QStringLiteral("ImBuddyWindow/hideOfflineBuddies"), hide ? 1u : 0u);
}

void ImBuddyWindow::openWebLink(const char* key, bool withDoid)
{
    if (controller_ == nullptr)
        return;
    // The address opened is the redirector's followed by the link's own. A null string marks a key
    // that is not mapped: the redirector then falls back to the built-in one, while a link without
    // a target opens nothing.
    QString base = controller_->urlOf("ZamtaIMMetarefeshUrl", 0);
    if (base.isNull())
        base = QString::fromLatin1(DefaultRedirector);
    // A doid of 0 asks for the address without one, which is also what the profile link gets until
    // setOwnDoid() has been called.
    const QString target = controller_->urlOf(key, withDoid ? ownDoid_ : 0);
    if (target.isNull())
        return;
    const QString url = base + target;
    if (!controller_->openUrl(url))
        ZLOG(sLog, 3, u"::openUrl - Failed to open: %s\n", reinterpret_cast<const WChar*>(url.utf16()));
}

void ImBuddyWindow::openCatalog()
{
    openWebLink("CatalogUrl", false);
}

void ImBuddyWindow::openAuctions()
{
    openWebLink("AuctionsUrl", false);
}

void ImBuddyWindow::openProfile()
{
    openWebLink("ProfilesViewUrl", true);
}

void ImBuddyWindow::openClubs()
{
    openWebLink("ClubDirectory", false);
}

void ImBuddyWindow::openEvents()
{
    openWebLink("MyScheduleUrl", false);
}

void ImBuddyWindow::setUserStatus(int index)
{
    if (commands_ != nullptr)
        commands_->setPresence(statusBox_->itemData(index).toInt());
    // The colour follows the choice even when there is no command face to tell.
    updateStatusColour(index);
}

void ImBuddyWindow::setUserStatusFromAction(QAction* action)
{
    if (action == nullptr || !action->data().isValid())
        return;
    const int index = action->data().toInt();
    // Setting the row from code does not emit activated, so the presence is sent by the explicit
    // call that follows.
    statusBox_->setCurrentIndex(index);
    setUserStatus(index);
}

BuddyTreeItem* ImBuddyWindow::buddyAt(const QModelIndex& index) const
{
    BuddyTreeItem* item = index.isValid() ? model_->itemFromIndex(index) : nullptr;
    // Refusing the root and folders here lets call(), invite() and viewProfile() work with a
    // buddy's name without checking the kind of item themselves.
    return item != nullptr && item != model_->root() && !item->isFolder() ? item : nullptr;
}

void ImBuddyWindow::call(QModelIndex index)
{
    if (BuddyTreeItem* buddy = buddyAt(index); buddy != nullptr && controller_ != nullptr)
        controller_->openCallInitiation(buddy->name());
}

void ImBuddyWindow::sort(QModelIndex index)
{
    model_->sortFolder(index);
}

void ImBuddyWindow::removeItem(QModelIndex index)
{
    // Folders are accepted here, unlike in buddyAt(), since both kinds are removed by node id. The
    // model is left alone; the row goes when removeBuddy() or removeFolder() is called.
    BuddyTreeItem* item = index.isValid() ? model_->itemFromIndex(index) : nullptr;
    if (item != nullptr && commands_ != nullptr)
        commands_->removeItem(item->data(NodeIdRole).toULongLong());
}

void ImBuddyWindow::invite(QModelIndex index, Cpid cpid)
{
    if (BuddyTreeItem* buddy = buddyAt(index); buddy != nullptr && commands_ != nullptr)
        commands_->inviteByName(buddy->name(), cpid);
}

void ImBuddyWindow::viewProfile(QModelIndex index)
{
    BuddyTreeItem* buddy = buddyAt(index);
    if (buddy == nullptr || controller_ == nullptr)
        return;
    // Opened directly, with no redirector in front, and with the buddy's name appended. The null
    // check matters because a null address plus a name would leave just the name.
    const QString url = controller_->urlOf("ProfilesViewByNameUrl", 0);
    if (!url.isNull() && !controller_->openUrl(url + buddy->name()))
        ZLOG(sLog, 3, u"::openUrl - Failed to open: %s\n", reinterpret_cast<const WChar*>((url + buddy->name()).utf16()));
}

void ImBuddyWindow::moveItem(quint64 item, quint64 parent, int childNumber)
{
    if (commands_ != nullptr)
        commands_->moveNode(item, parent, childNumber);
}

void ImBuddyWindow::logout()
{
    // The local copy lets the member be cleared before the call. end() may destroy the controller,
    // so neither pointer is used afterwards, and a later logout() or the destructor finds null and
    // skips the call.
    if (ImBuddyWindowController* controller = controller_) {
        controller_ = nullptr;
        controller->end();
    }
}

void ImBuddyWindow::newBuddy()
{
    if (controller_ != nullptr)
        controller_->openAddBuddy();
}

void ImBuddyWindow::newFolder()
{
    // Only asks the session for a folder under parent id 0; the row appears when addFolder() is
    // called with the new node.
    if (commands_ != nullptr)
        commands_->addFolder(QStringLiteral("New Folder"), 0);
}

void ImBuddyWindow::setHideOffline(bool hide)
{
    if (controller_ != nullptr)
        controller_->setHideOfflinePreference(hide);
}

void ImBuddyWindow::renameFolder(QString name, quint64 id)
{
    if (commands_ != nullptr)
        commands_->renameFolder(name, id);
}

void ImBuddyWindow::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        showBuddyWindow();
}

void ImBuddyWindow::shutdown()
{
    tray_->hide();
    if (controller_ != nullptr)
        controller_->shutdown();
}

void ImBuddyWindow::showEvent(QShowEvent* event)
{
    wasShown_ = true;
    QWidget::showEvent(event);
}

void ImBuddyWindow::closeEvent(QCloseEvent* event)
{
    // With the tray icon visible, closing means hiding: the tray menu gains the entry that brings
    // the window back, and the event is ignored so that Qt does not close the window as well.
    // Without the icon, closing signs out.
    if (tray_->isVisible()) {
        tray_->setContextMenu(trayHidden_);
        if (controller_ != nullptr)
            controller_->hideWindow();
        event->ignore();
        return;
    }
    // The controller only schedules the window's deletion, so the window and its event are still
    // valid after this call.
    logout();
    event->accept();
}
