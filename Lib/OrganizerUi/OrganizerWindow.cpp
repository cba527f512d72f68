/*
 * Shows the Organizer as one window with a tab control, a folder tree, two lists and rows of
 * buttons, and lends these to the tabs that translators add. Entering the operating mode builds
 * the controls and leaving it tears them down. Showing a kind saves the old tab's tree state,
 * deactivates it, empties the folder view, and activates the new tab, which puts in its own roots
 * and buttons. Folder view questions go to the current tab's controller, and button clicks either
 * run the window's own folder commands or become command codes for that tab.
 */
#include "OrganizerUi/OrganizerWindow.h"

#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Gra/GraAssetManager.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementImageList.h"
#include "GuiElement/GuiElementNativeElement.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTabControl1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "OrganizerUi/OrganizerFolderViewMan.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Url/PoxUrlGenerator.h"
#include "TxmlSources/PoXmlElement.h"

#include <array>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Organizer");
GuiConstantsCommonWord kWordOrganizer(u"CommonWord: Organizer");
GuiConstantsCommonWord kWordHelp(u"CommonWord: Help");

constexpr u32 kBackground = 0x77CCDD;
constexpr int kFontSize = 12;
// Counts a terminator, so addTab keeps at most 63 characters of a title.
constexpr int kTitleSize = 64;
constexpr int kButtonHeight = 23;

// The window's buttons, in the order they are made; the index is the button's user id.
enum Button : int
{
    FoldersPanel,
    ContentsPanel,
    // NewFolder to Help must stay adjacent and in this order, because windowButton adds an index
    // of 0 to 3 to NewFolder.
    NewFolder,
    DeleteFolder,
    Rename,
    Help,
    // Top1 to Bottom3 must stay one unbroken run with the bottom row last. Loops walk the whole
    // run, and tabButton and onLeftClick calculate with the distance from Top1 and Bottom1.
    Top1,
    Top2,
    Top3,
    Top4,
    Bottom1,
    Bottom2,
    Bottom3,
    ButtonCount,
};

// Indexed by Button, so the order must follow the enum. onButtonClicked turns a button's number
// into the id that onLeftClick compares.
const WChar* const kButtonIds[ButtonCount] = {u"",   u"",   u"newFolder", u"deleteFolder", u"renameFolder",
                                              u"help", u"t1", u"t2",        u"t3",           u"t4",
                                              u"b1",   u"b2", u"b3"};

// Compares the characters, not the pointers. A null on either side matches nothing, not even
// another null.
bool SameId(const WChar* a, const WChar* b)
{
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// One added tab. The tab object is borrowed, while saved is owned: it holds the tree state from
// the last time the tab was left, until it is applied, replaced or freed with the cell.
struct TabCell
{
    PixOrganizerWindowTab* tab = nullptr;
    std::u16string title;
    int kind = 0;
    PoXmlElement* saved = nullptr;
};

// Moves an element to the top through its window placement interface. An element without that
// interface stays where it is.
void Raise(PiGuiElementBasicAttributes* basic)
{
    if (auto* placement = static_cast<PixGuiElementWindowPlacement*>(
            basic != nullptr ? basic->getInterface(GuiElementWindowPlacementName(), 0) : nullptr))
        placement->moveToTop();
}

void SetFont(PiGuiElementFontAttributes* font)
{
    font->setFont("Tahoma");
    font->setFontPointSize(kFontSize);
    font->setFontAttributes(0);
}

void Place(PiGuiElementBasicAttributes* basic, int x, int y, int width, int height)
{
    basic->setPosition(x, y);
    basic->setWidth(width);
    basic->setHeight(height);
}

void Place(PixUiButton* button, int x, int y, int width, int height)
{
    if (button == nullptr)
        return;
    button->setPosition(x, y);
    button->setWidth(width);
    button->setHeight(height);
}

// One object serves as the window, the host of the tabs, the view controller and the listener of
// each control it makes. The tabs are borrowed; the cells, the controls and the platform window
// live until stop.
class OrganizerWindow1 final : public OrganizerWindow,
                               public PixOrganizerWindow,
                               public PixOrganizerWindowHost,
                               public PixOrganizerViewController,
                               public PixOrganizerUser,
                               public PixGuiElementTabControlUser,
                               public PixUiButtonUser,
                               public PiUiWindowUser,
                               public PiGraAssetUser
{
public:
    OrganizerWindow1() = default;

    // OrganizerWindow
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setUiManager(MyWin32UiManager* manager) override { ui_ = manager; }
    Win32UiWindow* platformWindow() override { return window_; }
    void show(int kind) override;
    PixGuiElementListView* listView() override { return lists_[0]; }
    PixGuiElementTreeView* treeView() override { return tree_; }
    PixGuiElementTabControl* tabControl() override { return tabs_; }
    PixOrganizerWindowHost* host() override { return this; }
    // Depends on current_ and not on currentKind_ alone: after a switch to a kind that has no tab,
    // currentKind_ holds that kind but the answer is -1.
    int currentKind() override { return current_ != nullptr ? currentKind_ : -1; }
    bool isVisible() override { return window_ != nullptr && window_->visible(); }
    void onLeftClick(const WChar* id) override;
    void onCloseRequested() override
    {
        // The tabs hear of the closing while the window is still visible. The loop runs over a
        // copy because a change to cells_ from inside windowShown would invalidate its iterators.
        // Closing only hides the window, so the controls and the current tab remain.
        for (TabCell* cell : std::vector<TabCell*>(cells_))
            cell->tab->windowShown(false);
        if (window_ != nullptr)
            window_->setVisible(false);
    }
    void tabSelected(int kind) override
    {
        // The folder view stays suspended for the whole switch, in which the old roots are removed
        // and the new tab puts in its own.
        view()->setSuspended(true);
        selectTab(kind, false);
        view()->setSuspended(false);
    }
    PixOrganizerWindow* organizerWindowFace() override { return static_cast<PixOrganizerWindow*>(this); }

    // PixOrganizerWindow
    bool isShown() override { return isVisible(); }
    int shownKind() override { return currentKind(); }
    void removeAllRootFolders() override
    {
        if (folderView_ != nullptr)
            view()->removeAllRootFolders();
    }
    void release() override
    {
        setRunMode(RunModeFrozen);
        deleteMe();
    }

    // PixOrganizerWindowHost
    void addTab(PixOrganizerWindowTab* tab, int kind, const WChar* title) override
    {
        if (tab == nullptr)
            return;
        auto* cell = new TabCell;
        cell->tab = tab;
        cell->kind = kind;
        cell->title = title != nullptr ? std::u16string(title).substr(0, kTitleSize - 1) : u"";
        // New cells go to the front, so cells_ runs from newest to oldest. Code that needs the
        // order of adding walks it backwards.
        cells_.insert(cells_.begin(), cell);
        tab->attachView(this);
        // Without a tab control the cell simply waits, and start adds it later.
        if (tabs_ != nullptr)
            tabs_->addTab(cell->title.c_str(), kind, 0);
    }
    void removeTab(PixOrganizerWindowTab* tab) override
    {
        // The walk goes through all cells because the same tab may have been added under several
        // kinds.
        for (auto it = cells_.begin(); it != cells_.end();) {
            TabCell* cell = *it;
            if (cell->tab != tab) {
                ++it;
                continue;
            }
            if (tabs_ != nullptr)
                tabs_->removeTab(cell->kind);
            // current_ must let go of the cell before it is freed. From then on no tab answers for
            // the view until another one is selected.
            if (current_ == cell)
                current_ = nullptr;
            it = cells_.erase(it);
            // The tab itself asked to go, so it is not called back with a null view as it is in
            // stop.
            freeCell(cell, false);
        }
    }
    void layoutButtons() override;
    PixUiButton* tabButton(u32 code) override
    {
        // Codes above 0xFFFF mean the bottom row, with the index in the low 16 bits: 0x10001 gives
        // Bottom2. Codes 0 to 3 give Top1 to Top4. Anything else gives null, as does a button that
        // has not been made.
        if (code > 0xFFFF) {
            const u32 index = code & 0xFFFF;
            return index < 3 ? buttons_[Bottom1 + index] : nullptr;
        }
        return code < 4 ? buttons_[Top1 + code] : nullptr;
    }
    PixUiButton* windowButton(int index) override
    {
        // Index 0 is new folder, 1 delete folder, 2 rename and 3 help.
        return index >= 0 && index < 4 ? buttons_[NewFolder + index] : nullptr;
    }
    PixOrganizerFolderView* folderView() override { return folderView_ != nullptr ? view() : nullptr; }

    // PixOrganizerViewController: the tab shown answers.
    bool entryLabel(PixOrganizerFolderIterator* entry, bool inList, WChar* text, int* icon, int* selected) override
    {
        // With no current tab, or a tab without a controller, this and the other bool questions
        // below answer true and leave the output arguments untouched.
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->entryLabel(entry, inList, text, icon, selected) : true;
    }
    bool deleteEntries(PixOrganizerEntryEnumeration* entries) override
    {
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->deleteEntries(entries) : true;
    }
    bool entryActivated(PixOrganizerFolderIterator* entry) override
    {
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->entryActivated(entry) : true;
    }
    bool acceptDrop(PixOrganizerFolderIterator* entry, PixOrganizerFolderIterator* after) override
    {
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->acceptDrop(entry, after) : true;
    }
    bool canEdit(PixOrganizerFolderIterator* entry) override
    {
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->canEdit(entry) : true;
    }
    bool labelEdited(PixOrganizerFolderIterator* entry, const WChar* text) override
    {
        PixOrganizerViewController* c = controller();
        return c != nullptr ? c->labelEdited(entry, text) : true;
    }
    void selectionChanged(PixOrganizerEntryEnumeration* selection) override
    {
        if (PixOrganizerViewController* c = controller())
            c->selectionChanged(selection);
    }
    void folderShown(PixOrganizerEntryEnumeration* shown) override
    {
        // The folder buttons belong to the window and not to a tab, so they are updated here even
        // when no controller is there to be told.
        updateFolderButtons();
        if (PixOrganizerViewController* c = controller())
            c->folderShown(shown);
    }

    // PixOrganizerUser
    void folderCreated(PixOrganizerFolder*) override {}
    void organizerReady(bool ready, u64) override
    {
        // The current tab is activated again once the Organizer reports ready, since it may have
        // been selected before that. A report of not ready changes nothing.
        if (ready && current_ != nullptr)
            current_->tab->activate();
    }

    // PixGuiElementTabControlUser
    void onTabSelected(int key) override { tabSelected(key); }

    // PixUiButtonUser
    void onButtonClicked(int id) override
    {
        // The range check guards the lookup in kButtonIds.
        if (id >= 0 && id < ButtonCount)
            onLeftClick(kButtonIds[id]);
    }
    void onButtonFocus(int, bool) override {}

    // PiUiWindowUser
    void onCloseRequested(PiUiWindow*) override { onCloseRequested(); }
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return true; }
    void onResized(PiUiWindow*, int, int) override
    {
        // A minimized window is not laid out.
        if (window_ != nullptr && !window_->minimized())
            layoutButtons();
    }
    void onMoved(PiUiWindow*, int, int) override {}
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool) override {}
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

    // RunModeMixIn
    void startOperating() override { start(); }
    void stopOperating() override { stop(); }

private:
    // Covers deletion without a prior freeze. A second stop is harmless because the first one
    // clears every pointer and list it has dealt with.
    ~OrganizerWindow1() override { stop(); }

    // Valid only while folderView_ is set, which is from start until stop.
    PixOrganizerFolderView* view() { return folderView_->folderViewFace(); }
    PixOrganizerViewController* controller() { return current_ != nullptr ? current_->tab->controller() : nullptr; }

    // PiGraAssetUser: a button's two pictures are given to it once both have loaded.
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetReady(PiGraAsset* asset) override { pictureLoaded(asset); }
    void onGraAssetChanged(PiGraAsset*) override {}

    // The pending pictures of one picture button.
    struct PictureCell
    {
        Button button;
        // Each asset is held by a reference from getAsset. The user records are what removeUser
        // needs to end the load callbacks, and dropPictures gives back both.
        PiGraAsset* on = nullptr;
        PiGraAsset* off = nullptr;
        GraAssetUserRecord* onUser = nullptr;
        GraAssetUserRecord* offUser = nullptr;
        bool onLoaded = false;
        bool offLoaded = false;
    };

    void start();
    void stop();
    PixUiButton* makeButton(Button which, const WChar* text);
    void requestPictures(Button which, const WChar* on, const WChar* off);
    void pictureLoaded(PiGraAsset* asset);
    void dropPictures(PictureCell* cell);
    void layoutWindow();
    void selectTab(int kind, bool inTabControl);
    void updateFolderButtons();
    void newFolder();
    void deleteFolder();
    void rename();
    void help();
    // The first entry of the tree selection; without one the folder buttons are updated.
    PixOrganizerFolderIterator* selectedOrUpdate();
    void freeCell(TabCell* cell, bool detach)
    {
        if (detach)
            cell->tab->attachView(nullptr);
        // The saved tree state goes with the cell, but the tab object is not deleted because the
        // window does not own it.
        if (cell->saved != nullptr)
            cell->saved->deleteMe();
        delete cell;
    }
    TabCell* cellOfKind(int kind)
    {
        // The tab control finds the first tab added with a key: the oldest cell.
        for (auto it = cells_.rbegin(); it != cells_.rend(); ++it)
            if ((*it)->kind == kind)
                return *it;
        return nullptr;
    }

    PixEnvironment* env_ = nullptr;
    MyWin32UiManager* ui_ = nullptr;
    PixOrganizer* organizer_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    PoGuiElementContainerHelper1* helper_ = nullptr;
    // Newest first. The cells are owned here and freed by removeTab or stop.
    std::vector<TabCell*> cells_;
    TabCell* current_ = nullptr;
    int currentKind_ = -1;
    PixGuiElementTabControl* tabs_ = nullptr;
    PixGuiElementImageList* images_ = nullptr;
    PixGuiElementTreeView* tree_ = nullptr;
    std::array<PixGuiElementListView*, 2> lists_{};
    std::array<PixUiButton*, ButtonCount> buttons_{};
    // Holds only buttons still waiting for a picture. A cell leaves the list when both pictures
    // have loaded.
    std::vector<PictureCell*> pictures_;
    OrganizerFolderViewMan* folderView_ = nullptr;
    // The tops of the two tool button rows and their common left edge, zero until layoutWindow
    // sets them.
    int topRowY_ = 0, bottomRowY_ = 0, rowX_ = 0;
    // Not zero while start is creating controls. layoutButtons then returns at once, so a resize
    // event in the middle of building moves nothing.
    int building_ = 0;
};

PixUiButton* OrganizerWindow1::makeButton(Button which, const WChar* text)
{
    PixUiButton* button = window_->elementConstructor()->newUiButton();
    if (button == nullptr)
        return nullptr;
    // The enum value becomes the button's user id and comes back in onButtonClicked.
    button->setButtonUser(this, which);
    button->setFontName("Tahoma");
    button->setFontHeight(kFontSize);
    button->setFontStyle(0);
    const bool panel = which == FoldersPanel || which == ContentsPanel;
    if (panel)
        button->setGroupBox(true);
    else
        button->setButtonColours(0xFFFFFF, 0xBBE6EE, 0x5C868F, 0x404040);
    // The fourth top button serves as a label rather than something to press; start disables it as
    // well.
    if (which == Top4)
        button->setStaticLabel(true);
    button->setButtonText(text);
    button->setButtonRunMode(RunModeOperating);
    button->applyFont();
    if (PixUiControlPlacement* placement = button->controlPlacement())
        placement->placeOnTop();
    buttons_[which] = button;
    return button;
}

void OrganizerWindow1::start()
{
    ++building_;
    organizer_ = env_ != nullptr ? GetOrganizer(env_) : nullptr;
    // Registered even if no window can be made below. stop removes the user in either case.
    if (organizer_ != nullptr)
        organizer_->addUser(this);
    topRowY_ = bottomRowY_ = rowX_ = 0;

    window_ = ui_ != nullptr ? ui_->newUiWindow() : nullptr;
    if (window_ == nullptr) {
        ZLOG(sLog, 2, u"OrganizerWindow - no platform window to show the Organizer in\n");
        // The counter has to be restored on this early way out too, or layoutButtons would stay
        // blocked after a later, successful start.
        --building_;
        return;
    }
    window_->setUiWindowType(UiWindowTypeTopLevelWindow);
    window_->setTitleBar(true);
    window_->setWindowTitle(kWordOrganizer.text());
    window_->setUiWindowBorder(true);
    window_->setMinimizeButton(true);
    window_->setMaximizeButton(false);
    window_->setCloseButton(true);
    window_->setAllowUserResize(false);
    window_->setUiWindowUser(this);
    // The window is built hidden; show makes it visible.
    window_->setVisible(false);
    window_->setRunMode(RunModeOperating);
    // The stored placement of "Zamta_Organizer" has no keeper yet: the default advice holds.
    ZLOG(sLog, 4, u"OrganizerWindow - no stored placement for %s, placed at (%d, %d)\n",
         OrganizerWindowPositionRecord, OrganizerWindowDefaultX, OrganizerWindowDefaultY);
    window_->setWindowPosition(OrganizerWindowDefaultX, OrganizerWindowDefaultY, false);

    helper_ = NewGuiElementContainerHelper1();
    // The helper needs its parent window and asset settings before it operates, and the element
    // constructor is taken from it only after that.
    helper_->setNativeParentWindow(window_);
    if (env_ != nullptr) {
        helper_->setGraAssetManager(GetGraAssetManager(env_));
        helper_->setGraAssetBlockId(GetOrganizerGraAssetBlockId(env_));
    }
    helper_->setRunMode(RunModeOperating);
    PiGuiElementConstructor* maker = helper_->guiElementContainerHelper()->guiElementConstructor();

    tabs_ = maker->createNewNativeTabControlElement();
    SetFont(tabs_->guiElementFontAttributes());
    tabs_->guiElementFontAttributes()->setFontBackgroundColor(static_cast<int>(kBackground));
    tabs_->setGuiElementTabControlUser(this);
    tabs_->setTabControlRunMode(RunModeOperating);
    // Tabs added before the window operated are waiting in cells_. Walking backwards gives the tab
    // control the order in which they were added.
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it)
        tabs_->addTab((*it)->title.c_str(), (*it)->kind, 0);
    Raise(tabs_->guiElementBasicAttributes());

    makeButton(FoldersPanel, u"Folders");
    makeButton(ContentsPanel, u"Folder Contents");

    // One image list serves the tree and the first list. It is kept apart from the helper's
    // elements, and stop deletes it separately after them.
    images_ = maker->createNewImageList();
    images_->setImageListRunMode(RunModeOperating);

    tree_ = maker->createNewNativeTreeViewElement();
    SetFont(tree_->guiElementFontAttributes());
    tree_->setImageList(images_);
    tree_->setTreeViewRunMode(RunModeOperating);
    Raise(tree_->guiElementBasicAttributes());

    // The first list uses the shared images and starts visible. The second draws its own items and
    // starts hidden; both are handed to the folder view below.
    for (int i = 0; i < 2; ++i) {
        lists_[i] = maker->createNewNativeListViewElement();
        SetFont(lists_[i]->guiElementFontAttributes());
        if (i == 0)
            lists_[i]->setImageList(images_);
        else
            lists_[i]->setOwnerDraw(true);
        lists_[i]->guiElementBasicAttributes()->setVisible(i == 0);
    }
    lists_[0]->setListViewRunMode(RunModeOperating);
    Raise(lists_[0]->guiElementBasicAttributes());

    makeButton(NewFolder, u"+");
    makeButton(DeleteFolder, u"-");
    makeButton(Rename, u"Rename");
    makeButton(Help, kWordHelp.text());
    // Nothing is selected yet, so there is nothing to delete or rename. updateFolderButtons
    // decides from the first folderShown on.
    buttons_[DeleteFolder]->setEnabled(false);
    buttons_[Rename]->setEnabled(false);
    requestPictures(NewFolder, u"organizer/new_folder_on.png", u"organizer/new_folder_off.png");
    requestPictures(DeleteFolder, u"organizer/delete_folder_on.png", u"organizer/delete_folder_off.png");

    // The folder view receives its lists, tree, images and controller before it operates. The
    // window names itself as controller and passes the calls on to the current tab.
    folderView_ = NewOrganizerFolderViewMan();
    folderView_->setEnvironment(env_);
    folderView_->setLists(lists_[0], lists_[1]);
    folderView_->setTree(tree_);
    folderView_->setImageList(images_);
    view()->setController(this);
    lists_[1]->setListViewRunMode(RunModeOperating);
    folderView_->setRunMode(RunModeOperating);

    // The text is only a filler. The buttons stay hidden until a tab gives them a text and a width
    // and shows them.
    for (int b = Top1; b <= Bottom3; ++b) {
        if (PixUiButton* button = makeButton(static_cast<Button>(b), u"Test"))
            button->setShown(false);
    }
    if (buttons_[Top4] != nullptr)
        buttons_[Top4]->setEnabled(false);

    if (window_->windowX() < 0)
        window_->setWindowPosition(0, window_->windowY(), false);
    // Must be back at zero before the layout calls, because layoutButtons does nothing while it is
    // set, including the call at the end of layoutWindow.
    --building_;
    layoutButtons();
    layoutWindow();
}

void OrganizerWindow1::layoutWindow()
{
    const int adjustment = ui_ != nullptr ? ui_->captionHeightAdjustment() : 0;
    window_->setWindowSize(OrganizerWindowWidth, adjustment + OrganizerWindowBaseHeight);
    // The client size is read only after setWindowSize, since it depends on the new window size.
    const int W = window_->clientWidth(), H = window_->clientHeight();
    // Positions are measured up from the bottom edge. With a client height of 400 the panels span
    // 140 to 392, the tree 181 to 361, and the button rows start at 155 and 364, which places them
    // above and below the tree inside the panels.
    Place(tabs_->guiElementBasicAttributes(), 3, 2, W - 6, H - 5);
    Place(buttons_[FoldersPanel], 7, H - 260, 169, 252);
    Place(buttons_[ContentsPanel], 174, H - 260, W - 181, 252);
    Place(tree_->guiElementBasicAttributes(), 14, H - 219, 155, 180);
    // Both lists get the same rectangle, so whichever is visible fills the same spot.
    for (PixGuiElementListView* list : lists_)
        Place(list->guiElementBasicAttributes(), OrganizerToolButtonLeft, H - 219, 154, 180);
    Place(buttons_[NewFolder], 14, H - 245, 31, kButtonHeight);
    Place(buttons_[DeleteFolder], 48, H - 245, 31, kButtonHeight);
    Place(buttons_[Rename], 82, H - 245, 53, kButtonHeight);
    Place(buttons_[Help], 14, H - 36, 50, kButtonHeight);
    // The tool button rows line up with the folder buttons above the tree and with Help below it.
    // They must be set before layoutButtons reads them.
    topRowY_ = H - 245;
    bottomRowY_ = H - 36;
    rowX_ = OrganizerToolButtonLeft;
    layoutButtons();
}

void OrganizerWindow1::layoutButtons()
{
    if (building_ != 0)
        return;
    // Packs the shown buttons of a row from the left; a hidden one takes no room. If Top1 is 60
    // wide and Top2 is hidden, Top3 starts at rowX_ + 60 + OrganizerToolButtonGap. Widths are left
    // as the tab set them.
    const auto row = [this](int first, int count, int y) {
        int x = rowX_;
        for (int b = first; b < first + count; ++b) {
            PixUiButton* button = buttons_[b];
            if (button == nullptr || !button->shown())
                continue;
            button->setPosition(x, y);
            button->setHeight(kButtonHeight);
            x += button->width() + OrganizerToolButtonGap;
        }
    };
    row(Top1, 4, topRowY_);
    row(Bottom1, 3, bottomRowY_);
}

void OrganizerWindow1::requestPictures(Button which, const WChar* on, const WChar* off)
{
    PiGraAssetManager* assets = env_ != nullptr ? GetGraAssetManager(env_) : nullptr;
    if (assets == nullptr || buttons_[which] == nullptr)
        return;
    auto* cell = new PictureCell{which};
    cell->on = assets->getAsset(StringId(on), GraFormat1555, 0, StringIdNull);
    cell->off = assets->getAsset(StringId(off), GraFormat1555, 0, StringIdNull);
    // One picture without the other is of no use, so both are dropped and the button keeps its
    // text. No users are registered yet, so dropPictures only gives back the reference of the one
    // that was found.
    if (cell->on == nullptr || cell->off == nullptr) {
        ZLOG(sLog, 2, u"OrganizerWindow - the pictures %s and %s are not available\n", on, off);
        dropPictures(cell);
        return;
    }
    cell->onUser = cell->on->addUser(this);
    cell->offUser = cell->off->addUser(this);
    // The cell must be in pictures_ before the status checks, because pictureLoaded looks it up
    // there.
    pictures_.push_back(cell);
    // Pictures loaded before are there at once.
    if (cell->on->status() == 1)
        pictureLoaded(cell->on);
    if (cell->off->status() == 1)
        pictureLoaded(cell->off);
}

void OrganizerWindow1::pictureLoaded(PiGraAsset* asset)
{
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
        PictureCell* cell = *it;
        if (cell->on != asset && cell->off != asset)
            continue;
        // The flags add up over calls. When the on picture arrives first, onLoaded is set and the
        // function returns; the off picture's call then finds both set and goes on to the button.
        cell->onLoaded = cell->onLoaded || cell->on == asset;
        cell->offLoaded = cell->offLoaded || cell->off == asset;
        if (!cell->onLoaded || !cell->offLoaded)
            return;
        if (PixUiButton* button = buttons_[cell->button])
            button->setButtonImages(&cell->on->grasterDesc(), &cell->off->grasterDesc());
        // The cell leaves the list before it is freed, so pictures_ holds no dead pointer. The
        // erase invalidates the iterator, which is why the function returns instead of looping on.
        pictures_.erase(it);
        dropPictures(cell);
        return;
    }
}

void OrganizerWindow1::dropPictures(PictureCell* cell)
{
    // Copes with a half-filled cell: a missing asset is skipped, and an asset without a user
    // record only loses its reference. The user is removed first, while the reference still holds
    // the asset.
    for (auto [asset, user] : {std::pair{cell->on, cell->onUser}, std::pair{cell->off, cell->offUser}}) {
        if (asset == nullptr)
            continue;
        if (user != nullptr)
            asset->removeUser(user);
        asset->releaseRef();
    }
    delete cell;
}

void OrganizerWindow1::stop()
{
    // Pending pictures go first, so no load callback can reach a button that is released further
    // down.
    for (PictureCell* cell : pictures_)
        dropPictures(cell);
    pictures_.clear();
    if (organizer_ != nullptr)
        organizer_->removeUser(this);
    organizer_ = nullptr;
    if (folderView_ != nullptr) {
        // The folder view is emptied, frozen and deleted while the tree and lists it works on
        // still exist. They go with the helper below.
        view()->removeAllRootFolders();
        folderView_->setRunMode(RunModeFrozen);
        folderView_->deleteMe();
        folderView_ = nullptr;
    }
    // Every remaining tab is told that it has no view any more, and its saved tree state is freed.
    for (TabCell* cell : cells_)
        freeCell(cell, true);
    cells_.clear();
    current_ = nullptr;
    currentKind_ = -1;
    for (PixUiButton*& button : buttons_) {
        if (button != nullptr)
            button->releaseButton();
        button = nullptr;
    }
    // The tab control, the tree and the lists were made through the helper's constructor and are
    // not deleted one by one; their pointers are just cleared after it.
    if (helper_ != nullptr)
        helper_->deleteMe();
    helper_ = nullptr;
    tabs_ = nullptr;
    tree_ = nullptr;
    lists_ = {};
    if (images_ != nullptr)
        images_->deleteMe();
    images_ = nullptr;
    if (window_ != nullptr) {
        // Asks for the first control again after each delete and ends when the constructor has
        // none left.
        while (PixUiWin32Control* control = window_->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        // The window user is cleared before the release, so the closing window no longer calls
        // back into this object.
        window_->setUiWindowUser(nullptr);
        window_->releaseUiWindow();
    }
    window_ = nullptr;
}

// Switches the content to the tab of the kind. The flag says whether the tab control must be moved
// too: show passes true, while tabSelected passes false because the control has already changed.
void OrganizerWindow1::selectTab(int kind, bool inTabControl)
{
    if (folderView_ == nullptr)
        return;
    if (current_ != nullptr) {
        // If nothing is selected, the first root is, so that the saved state includes a selection
        // to return to.
        if (tree_->selectedItem() == 0 && tree_->firstChild(0) != 0)
            tree_->selectItem(tree_->firstChild(0));
        if (current_->saved != nullptr)
            current_->saved->deleteMe();
        // The state has to be taken before the roots are removed, since that empties the tree. An
        // older state was freed just above.
        current_->saved = tree_->treeStateXml(0);
        current_->tab->deactivate();
    }
    currentKind_ = kind;
    // Null when no tab has the kind. The old roots are still removed, and the window then shows no
    // tab's content.
    current_ = cellOfKind(kind);
    if (inTabControl && current_ != nullptr)
        tabs_->selectTab(kind);
    view()->removeAllRootFolders();
    if (current_ != nullptr) {
        // All tool buttons are hidden before the tab is activated. The tab then shows the ones it
        // uses, so none of the previous tab's buttons are left over.
        for (int b = Top1; b <= Bottom3; ++b)
            if (buttons_[b] != nullptr)
                buttons_[b]->setShown(false);
        current_->tab->activate();
        for (int b = Top1; b <= Bottom3; ++b)
            if (buttons_[b] != nullptr && buttons_[b]->shown())
                buttons_[b]->repaint();
        // Positions depend on which buttons activate has shown and how wide they are, so the rows
        // are packed only now.
        layoutButtons();
    }
    if (current_ != nullptr && current_->saved != nullptr) {
        // Applied after activate, because the tab's roots must be back in the tree before their
        // state can be restored. The state is used once and then freed; leaving the tab makes a
        // new one.
        tree_->applyTreeStateXml(current_->saved, 0);
        current_->saved->deleteMe();
        current_->saved = nullptr;
    } else {
        // On a first visit there is no state to restore, so a first entry is selected instead.
        view()->selectFirstIfNone();
    }
}

void OrganizerWindow1::show(int kind)
{
    if (window_ == nullptr)
        return;
    if (!window_->visible()) {
        // A position left of the screen's origin is pulled back to x = 0 and keeps its height on
        // the screen.
        if (window_->windowX() < 0)
            window_->setWindowPosition(0, window_->windowY(), false);
        window_->setVisible(true);
        // Told only when the window changes from hidden to visible, not on each call of show, and
        // again over a copy of the cells.
        for (TabCell* cell : std::vector<TabCell*>(cells_))
            cell->tab->windowShown(true);
    }
    if (window_->minimized())
        window_->setMinimized(false);
    // The first call also moves the tab control. tabSelected then runs the switch again for the
    // same kind with the view suspended, so the tab gets a further deactivate and activate, and
    // its tree state is saved and restored in between.
    selectTab(kind, true);
    tabSelected(kind);
}

// The first entry of the tree selection and the number of folders from its folder up to its
// root, both included; null (and 0) without a selection.
PixOrganizerFolderIterator* FirstSelected(PixOrganizerFolderView* view, int* levels)
{
    PixOrganizerEntryEnumeration* selection = view->treeSelection();
    PixOrganizerFolderIterator* first = selection != nullptr && selection->count() > 0 ? selection->nth(0) : nullptr;
    *levels = 0;
    if (first == nullptr)
        return nullptr;
    // A folder counts itself, any other entry starts at the folder that holds it. A root gives 1;
    // a folder directly under the root gives 2, and so does a person inside that folder.
    PixOrganizerFolder* folder = first->type() == OrganizerNodeFolder ? first->subfolder() : first->folder();
    for (; folder != nullptr; folder = folder->parent())
        ++*levels;
    return first;
}

// A root is a folder without a parent. The window neither deletes nor offers to rename one.
bool IsRoot(PixOrganizerFolderIterator* entry)
{
    return entry->type() == OrganizerNodeFolder && entry->subfolder() != nullptr &&
           entry->subfolder()->parent() == nullptr;
}

void OrganizerWindow1::updateFolderButtons()
{
    if (folderView_ == nullptr)
        return;
    int levels = 0;
    PixOrganizerFolderIterator* s = FirstSelected(view(), &levels);
    // Tested first in the delete condition below, so IsRoot and subfolder are only reached with a
    // real folder.
    const bool folder = s != nullptr && s->type() == OrganizerNodeFolder && s->subfolder() != nullptr;
    // A new folder would lie one level deeper, so the button goes grey once the selection already
    // sits at OrganizerMaxFolderLevels.
    if (buttons_[NewFolder] != nullptr)
        buttons_[NewFolder]->setEnabled(s != nullptr && levels < OrganizerMaxFolderLevels);
    // Only an empty folder that is not a root can be deleted.
    if (buttons_[DeleteFolder] != nullptr)
        buttons_[DeleteFolder]->setEnabled(folder && !IsRoot(s) && s->subfolder()->childCount(true) == 0);
    // Any selected entry except a root can be renamed, not just folders.
    if (buttons_[Rename] != nullptr)
        buttons_[Rename]->setEnabled(s != nullptr && !IsRoot(s));
}

void OrganizerWindow1::onLeftClick(const WChar* id)
{
    // The window's own commands are tried first and work without a current tab. The remaining ids
    // are tool buttons, which mean something only to a tab.
    if (SameId(id, u"newFolder"))
        return newFolder();
    if (SameId(id, u"deleteFolder"))
        return deleteFolder();
    if (SameId(id, u"renameFolder"))
        return rename();
    if (SameId(id, u"help"))
        return help();
    if (current_ == nullptr)
        return;
    for (int b = Top1; b <= Bottom3; ++b)
        if (SameId(id, kButtonIds[b])) {
            // Turns the button back into the code that tabButton understands: t3 becomes 2, and b2
            // becomes OrganizerBottomButton + 1.
            current_->tab->command(b < Bottom1 ? static_cast<u32>(b - Top1)
                                               : OrganizerBottomButton + static_cast<u32>(b - Bottom1));
            return;
        }
}

void OrganizerWindow1::newFolder()
{
    if (folderView_ == nullptr)
        return;
    int levels = 0;
    PixOrganizerFolderIterator* s = FirstSelected(view(), &levels);
    if (s == nullptr || s->type() != OrganizerNodeFolder || s->subfolder() == nullptr)
        return;
    PixOrganizerFolder* parent = s->subfolder();
    PixOrganizerFolder* made = parent->newFolder(nullptr);
    if (made == nullptr)
        return;
    // The new folder is looked up in its parent because editLabel needs an iterator. The name can
    // then be typed at once, and the iterator found is released here.
    if (PixOrganizerFolderIterator* at = parent->findFolder(made, true)) {
        view()->editLabel(at, false);
        at->release();
    }
}

PixOrganizerFolderIterator* OrganizerWindow1::selectedOrUpdate()
{
    if (folderView_ == nullptr)
        return nullptr;
    int levels = 0;
    PixOrganizerFolderIterator* s = FirstSelected(view(), &levels);
    // A command that finds no selection refreshes the buttons, so they turn grey to match.
    if (s == nullptr)
        updateFolderButtons();
    return s;
}

void OrganizerWindow1::deleteFolder()
{
    PixOrganizerFolderIterator* s = selectedOrUpdate();
    // The button's conditions are checked again, because onLeftClick can be called with an id
    // directly, without an enabled button being pressed.
    if (s == nullptr || s->type() != OrganizerNodeFolder || s->subfolder() == nullptr || IsRoot(s))
        return;
    if (s->subfolder()->childCount(true) != 0)
        return;
    // Both folders are noted before the controller runs, because the call may change the selection
    // that s comes from.
    PixOrganizerFolder* parent = s->folder();
    PixOrganizerFolder* doomed = s->subfolder();
    if (PixOrganizerViewController* c = controller())
        c->deleteEntries(view()->treeSelection());
    // The controller may have changed the folders: the folder is found again in its parent.
    PixOrganizerFolderIterator* at = parent != nullptr ? parent->findFolder(doomed, false) : nullptr;
    // Not found means the folder has already left its parent, so there is nothing more to delete.
    if (at == nullptr)
        return;
    parent->deleteItem(at);
    at->release();
    // The selection moves to the parent, since the selected folder is gone. The iterator is
    // released once the view has been told.
    PixOrganizerFolderIterator* self = parent->selfIterator();
    view()->selectInTree(self);
    self->release();
    // Gives the keyboard focus back to the tree after the button press.
    if (tree_ != nullptr)
        tree_->guiElementBasicAttributes()->setUiFocus(true);
}

void OrganizerWindow1::rename()
{
    if (PixOrganizerFolderIterator* s = selectedOrUpdate()) {
        // The edit gets a copy of its own, which is released here; s comes from the selection and
        // is not released.
        PixOrganizerFolderIterator* at = s->clone();
        view()->editLabel(at, false);
        at->release();
    }
}

void OrganizerWindow1::help()
{
    const StringId url = GenerateGenericUrl(u"HelpTopicsUrl");
    if (url.isNull()) {
        ZLOG(sLog, 2, u"tag=35a51093 OrganizerWindow::getHelp - GenerateGenericUrl returned NULL.\n");
        return;
    }
    auto* windows = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(env_->variable(OutZamtaWindowSpawnerEnvName))
                                    : nullptr;
    // Without a published window spawner the help command does nothing.
    if (windows != nullptr)
        windows->spawnWindow(url.chars(), u"Zamta_Help", true);
}

}  // namespace

// The constructor makes no window. Set the environment and the UI manager first, then the
// operating mode, which builds everything.
OrganizerWindow* NewOrganizerWindow() { return new OrganizerWindow1; }
