/*
 * Builds the wardrobe window and turns its widgets' signals into calls on an owner, an inventory
 * manager and a window manager, any of which may be null. The trees are made when the inventory
 * manager is set, and the tabs are added once the gender is known, so the manager has to come
 * first. Tab changes and menu choices both pass through one view chooser, whose resulting code
 * goes to the owner. Saving an outfit opens a single name dialog that answers through accepted or
 * cancelled. Closing the window tells the owner once and then lets go of it.
 */
#include "ImInventory/ImChangeMeWindow.h"

#include "ImInventory/ImInventoryWidgetManager.h"
#include "ImInventory/InventoryTree.h"
#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/WindowShadeSplitter.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The wardrobe range takes in both ends, so seven trees are made, and type 10 is at once its last
// type and the outfit favourites.
constexpr int FirstWardrobeType = 4;
constexpr int LastWardrobeType = 10;
constexpr int OutfitFavoritesType = 10;

}  // namespace

ImChangeMeWindow::ImChangeMeWindow(PiImChangeMeWindowOwner* owner, PiUiEventSink* viewSink)
    : QWidget(nullptr), owner_(owner)
{
    hide();
    setMinimumSize(150, 500);
    setWindowOpacity(1.0);
    setWindowTitle(tr("Change Me"));
    setObjectName(QStringLiteral("ImChangeMeWindow"));
    resize(150, 500);
    auto* main = new QBoxLayout(QBoxLayout::TopToBottom, this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    view_ = new RenWidget;
    view_->setFocus(Qt::OtherFocusReason);
    view_->setUiEventSink(viewSink);
    aspect_ = new FixedAspectRatioWidget;
    aspect_->setAspectRatio(0.66f);
    aspect_->setChild(view_);

    viewsMenu_ = new QMenu(tr("Views"), this);
    // Actions are added in table order, and changeView turns an action's position back into a
    // table row. Anything inserted before or between them would shift the view codes.
    for (const ImChangeMeView& v : ImChangeMeViews) {
        QAction* action = viewsMenu_->addAction(tr(v.text));
        action->setCheckable(true);
        action->setChecked(v.code == ImChangeMeAutomaticView);
    }
    connect(viewsMenu_, &QMenu::triggered, this, &ImChangeMeWindow::changeView);

    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("wardrobeContainer"));
    auto* itemLabel = new QLabel(tr("Item"));
    itemLabel->setObjectName(QStringLiteral("wardrobeLabel"));
    itemLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    itemLabel->setIndent(42);
    statusLabel_ = new QLabel(tr("Status"));
    statusLabel_->setObjectName(QStringLiteral("wardrobeLabel"));
    statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLabel_->setIndent(20);

    tabs_ = new ChangeMeTabWidget(nullptr, QSize(36, 36));
    // Connected before any tab exists, so the first page added in buildWardrobeTabs already causes
    // a tabChanged call and sets the starting view.
    connect(tabs_, &QTabWidget::currentChanged, this, &ImChangeMeWindow::tabChanged);

    auto* drawerButton = new QPushButton(QStringLiteral("Create Drawer"));
    auto* saveButton = new QPushButton(QStringLiteral("Save Outfit"));
    applyButton_ = new QPushButton(QStringLiteral("Apply Changes"));
    applyButton_->setToolTip(
        tr("This will apply the currently shown clothing set to all ZamtaIM chats and save it to the server."));
    connect(drawerButton, &QPushButton::clicked, this, &ImChangeMeWindow::createFolder);
    connect(saveButton, &QPushButton::clicked, this, &ImChangeMeWindow::saveOutfit);
    connect(applyButton_, &QPushButton::clicked, this, &ImChangeMeWindow::applyOutfit);
    for (QPushButton* b : {drawerButton, saveButton, applyButton_})
        b->setProperty("light", true);

    auto* labels = new QHBoxLayout;
    labels->addWidget(itemLabel);
    labels->addWidget(statusLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(3, 3, 3, 3);
    buttons->setSpacing(2);
    buttons->addWidget(drawerButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(applyButton_);
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(labels);
    column->addWidget(tabs_);
    column->addLayout(buttons);

    auto* splitter = new WindowShadeSplitter;
    splitter->addWidget(container);
    splitter->addWidget(aspect_);
    // Index 1 is the avatar view. It takes the extra height when the window grows, while the
    // wardrobe above keeps its size unless the handle is dragged.
    splitter->setStretchFactor(1, 3);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    auto* handle = new WindowShadeHandle(aspect_);
    handle->setPixmap(QPixmap(QStringLiteral(":/im-ui/shade_handle_short.png")));
    connect(handle, &WindowShadeHandle::splitterMoved, splitter, &WindowShadeSplitter::moveSplitterByDelta);
    connect(aspect_, &FixedAspectRatioWidget::resized, handle, &WindowShadeHandle::parentResized);
    main->addWidget(splitter);
}

// saveDialog_ is non-null only while a dialog is open, because both answers clear it. An answered
// dialog is therefore not deleted twice.
ImChangeMeWindow::~ImChangeMeWindow()
{
    delete saveDialog_;
}

// Makes the trees ahead of the tabs, since buildWardrobeTabs only looks them up. Null is accepted
// and leaves the window without a manager.
void ImChangeMeWindow::setInventoryWidgetManager(PiImInventoryWidgetManager* manager)
{
    manager_ = manager;
    if (manager_ == nullptr)
        return;
    for (int type = FirstWardrobeType; type <= LastWardrobeType; ++type)
        manager_->createInventoryTree(type);
}

void ImChangeMeWindow::buildWardrobeTabs(int gender)
{
    // A call that comes before the manager or the gender is known returns without setting the
    // flag, so it doesn't use up the one build and a later call can still do it.
    if (tabsBuilt_ || manager_ == nullptr || gender == ImChangeMeGenderUnknown)
        return;
    tabsBuilt_ = true;
    for (const ImChangeMeWardrobeTab& tab : ImChangeMeWardrobeTabs) {
        QWidget* page = static_cast<QWidget*>(manager_->inventoryTree(tab.folderType));
        // A type without a tree gets an empty page, so its tab and icon still appear and the other
        // tabs keep their positions.
        if (page == nullptr)
            page = new QWidget(tabs_);
        const int index = tabs_->addTab(page, ImChangeMeTabIcon(gender, tab.iconStem), QString());
        tabs_->setTabToolTip(index,
                             QString::fromLatin1(gender == ImChangeMeGenderMale ? tab.maleTooltip : tab.femaleTooltip));
    }
}

void ImChangeMeWindow::menuManager(PiImMenuManager* manager)
{
    if (manager != nullptr)
        manager->addMenu(viewsMenu_);
}

// An index of -1, as when there are no tabs, gives a null page and so type -1, which the chooser
// still turns into a view code.
void ImChangeMeWindow::tabChanged(int index)
{
    QWidget* page = tabs_->widget(index);
    // The favourites page hides the "Status" heading, as the inventory manager writes no status
    // text for outfits.
    const bool favourites = manager_ != nullptr && page != nullptr &&
                            page == static_cast<QWidget*>(manager_->inventoryTree(OutfitFavoritesType));
    statusLabel_->setVisible(!favourites);
    const int type = manager_ != nullptr && page != nullptr ? manager_->folderTypeOfTree(page) : -1;
    const int code = views_.tabChanged(type);
    if (owner_ != nullptr)
        owner_->setView(code);
}

void ImChangeMeWindow::createFolder()
{
    if (manager_ != nullptr)
        manager_->createFolder(tabs_->currentWidget());
}

void ImChangeMeWindow::saveOutfit()
{
    // One dialog at a time: while one is open, a further click does nothing.
    if (saveDialog_ != nullptr)
        return;
    saveDialog_ = new ImInputDialog(this, QStringLiteral("Save Outfit"),
                                    QStringLiteral("You can save a shortcut in Outfit Favorites to all the items "
                                                   "you're currently wearing.  Enter the name for this Outfit "
                                                   "Favorite:"),
                                    this);
    if (windowManager_ != nullptr)
        windowManager_->add(saveDialog_);
}

void ImChangeMeWindow::applyOutfit()
{
    if (owner_ != nullptr)
        owner_->applyOutfit();
}

void ImChangeMeWindow::changeView(QAction* action)
{
    const QList<QAction*> actions = viewsMenu_->actions();
    const int row = static_cast<int>(actions.indexOf(action));
    if (row < 0 || row >= static_cast<int>(std::size(ImChangeMeViews)))
        return;
    // Qt toggles a checkable action when it is clicked, so clicking the current view would clear
    // its mark. Setting every action afresh keeps exactly the chosen one checked.
    for (QAction* a : actions)
        a->setChecked(a == action);
    const int code = views_.choose(ImChangeMeViews[row].code);
    if (owner_ != nullptr)
        owner_->setView(code);
}

// The text is passed on before endDialog, as it may belong to the dialog. saveDialog_ is cleared
// first, so saveOutfit can open a new dialog from then on.
void ImChangeMeWindow::accepted(const WChar* text, ImInputDialog* dialog)
{
    if (dialog == saveDialog_) {
        saveDialog_ = nullptr;
        if (manager_ != nullptr)
            manager_->saveOutfit(text);
    }
    endDialog(dialog);
}

void ImChangeMeWindow::cancelled(ImInputDialog* dialog)
{
    if (dialog == saveDialog_)
        saveDialog_ = nullptr;
    endDialog(dialog);
}

void ImChangeMeWindow::endDialog(ImInputDialog* dialog)
{
    if (windowManager_ != nullptr)
        windowManager_->remove(dialog);
    // This runs inside a call made by the dialog itself, so deletion has to wait until control is
    // back in the event loop.
    dialog->deleteLater();
}

void ImChangeMeWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (owner_ != nullptr) {
        // owner_ is cleared before the call, so a second close event reports nothing. No member is
        // touched afterwards, which leaves the owner free to drop the window in its handler.
        PiImChangeMeWindowOwner* owner = owner_;
        owner_ = nullptr;
        owner->changeMeWindowGone();
    }
}
