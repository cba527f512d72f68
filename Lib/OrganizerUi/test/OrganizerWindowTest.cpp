// The Organizer window on the landed native controls over Qt's offscreen platform: its tabs, the
// tool buttons of the tab shown, the folder buttons by the tree selection, the clicks, closing and
// showing again, the tree state kept per tab, and its look against a golden picture.
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "FakeXmlSource.h"
#include "Fid/Fid.h"
#include "GoldenImage.h"
#include "Gra/GraAssetManager.h"
#include "Gra/Graster.h"
#include "Gui/RecordingMenuTree.h"
#include "Gui/SolidPng.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "MemFileSystem.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTabControl1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "Organizer/OrganizerStorage.h"
#include "Script/FidSafeScriptFactory.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerTabSupport.h"
#include "OrganizerUi/OrganizerWindow.h"
#include "OrganizerUiDoubles.h"
#include "TestLogCapture.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiManagerEnvName.h"
#include "UiWin32/Win32UiWindow.h"
#include "VirtualQueue.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The English texts of the window's own words, read before any case asks for them (a word keeps the
// text of its first use), as the program reads its tables at start.
class WindowWords final : public ::testing::Environment
{
public:
    // Feeds the string tables a small document with one row per word. It has to run before the
    // first window is made, which a global test environment guarantees, as its SetUp comes ahead
    // of all cases.
    void SetUp() override
    {
        std::u16string rows;
        for (const char16_t* word : {u"Help", u"Organizer"}) {
            // The row's id is read from the registered handle instead of being written out here,
            // so the row matches whatever id the key "CommonWord: Help" receives.
            const _dataDrivenSprintfHandle* handle =
                RegisterDataDrivenSprintfHandle((std::u16string(u"CommonWord: ") + word).c_str(), nullptr);
            std::u16string id;
            for (char c : std::to_string(handle->portableId))
                id.push_back(static_cast<char16_t>(c));
            // The widening loop above handles only digits, so copying each char is enough. A
            // word's own text serves as its format string.
            rows += u"<Row><DDSHASH>" + id + u"</DDSHASH><FORMAT_STRING>" + word + u"</FORMAT_STRING></Row>";
        }
        FakeXmlSource source;
        source.document = u"<Rows>" + rows + u"</Rows>";
        PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
        // The service reads through this pointer to a local, so it is loaded and deleted before
        // the source goes out of scope.
        service->setXmlSource(&source);
        service->loadStaticData();
        service->deleteMe();
    }
};
::testing::Environment* const sWindowWords = ::testing::AddGlobalTestEnvironment(new WindowWords);

// A tab over its own root folders: it records what the window asks and labels items with its
// name; `buttons` configures the tool buttons when it is activated.
class RecordingTab final : public PixOrganizerWindowTab, public PixOrganizerViewController
{
public:
    // The tabs of one test share the log, and the name put before each line tells them apart. That
    // is how the order of calls across tabs can be checked.
    RecordingTab(std::string name, Lines* log) : name_(std::move(name)), log_(log) {}
    std::vector<PixOrganizerFolder*> roots;
    std::function<void(PixOrganizerWindowHost*)> buttons;
    // Set by attachView() and null again after detaching. activate() uses it unchecked, so a tab
    // has to be attached before it is activated.
    PixOrganizerWindowHost* host = nullptr;
    bool agreeDelete = true;
    // Set: the tab shows the owner-drawn list with this renderer.
    PixOrganizerEntryRenderer* renderer = nullptr;

    void attachView(PixOrganizerWindowHost* h) override
    {
        host = h;
        note(h != nullptr ? "attach" : "detach");
    }
    void activate() override
    {
        note("activate");
        // The renderer reaches the view before the list mode that needs it. Without a renderer the
        // mode is still set, to false, which brings the label list back after a tab with an
        // owner-drawn one.
        if (renderer != nullptr)
            host->folderView()->setEntryRenderer(renderer);
        host->folderView()->setListMode(renderer != nullptr);
        for (PixOrganizerFolder* root : roots)
            host->folderView()->addRootFolder(root);
        // The test is needed because calling an empty std::function throws; a tab without tool
        // buttons leaves it empty.
        if (buttons)
            buttons(host);
    }
    void deactivate() override { note("deactivate"); }
    void command(u32 code) override { note("command " + std::to_string(code)); }
    PixOrganizerViewController* controller() override { return this; }
    void windowShown(bool shown) override { note(shown ? "shown" : "hidden"); }

    bool entryLabel(PixOrganizerFolderIterator* at, bool, WChar* text, int* icon, int* selected) override
    {
        // For a folder the outputs stay unwritten and true is returned. For an item the label is
        // written and false returned, so tab A's item 11 reads "A item 11".
        if (at->type() != OrganizerNodeItem)
            return true;
        const std::string s = name_ + " item " + std::to_string(at->itemId());
        // The size bounds the copy into the caller's buffer. Widening char by char is right
        // because the label is plain ASCII.
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", std::u16string(s.begin(), s.end()).c_str());
        *icon = *selected = -1;
        return false;
    }
    bool deleteEntries(PixOrganizerEntryEnumeration* e) override
    {
        note("delete " + std::to_string(e->count()));
        // The tab deletes nothing itself: it notes the number of entries and answers yes or no.
        return agreeDelete;
    }
    bool entryActivated(PixOrganizerFolderIterator*) override { return true; }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator*) override { return true; }
    bool labelEdited(PixOrganizerFolderIterator*, const WChar*) override { return true; }
    void selectionChanged(PixOrganizerEntryEnumeration*) override {}
    void folderShown(PixOrganizerEntryEnumeration*) override {}

private:
    void note(const std::string& what) { log_->push_back(name_ + " " + what); }
    std::string name_;
    Lines* log_;
};

// A 16 by 16 picture: a cross (or a bar) of one colour on another.
std::string ButtonPicture(bool cross, u8 ink, u8 paper)
{
    std::vector<u8> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The bar covers rows 7 and 8 in columns 3 to 12. The cross adds a stem with rows and
            // columns exchanged, so both shapes sit in the middle of the 16 by 16 square.
            const bool bar = y >= 7 && y <= 8 && x >= 3 && x <= 12;
            const bool stem = cross && x >= 7 && x <= 8 && y >= 3 && y <= 12;
            const u8 v = bar || stem ? ink : paper;
            // Ink pixels have blue fixed at 0x80 while the paper is grey: ink 0x20 gives (0x20,
            // 0x20, 0x80). A picture with red and blue exchanged would therefore look different.
            rgb.insert(rgb.end(), {v, v, static_cast<u8>(bar || stem ? 0x80 : paper)});
        }
    return PixelsPng(16, 16, PNG_FORMAT_RGB, rgb);
}

// Holds what a window needs to run: manager, environment with virtual clock and event queue,
// pictures in memory and folder storage. SetUp leaves the window made but not operating, so a test
// can add tabs or capture the log before the start.
class OrganizerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOffscreenApp();
        Win32ResetUiControlFactories();
        manager = new MyWin32UiManager(UiQtNativeDesktop());
        manager->setRunMode(RunModeOperating);
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        // Time comes from the virtual queue and moves only when a test advances it, so results do
        // not depend on the speed of the machine.
        SetClusterTimeClock(env, &vq.clock);
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        FidEnableFidsInThread();
        // The "on" and "off" pictures differ in both ink and paper, which lets the golden
        // comparison notice a button in the wrong state.
        pictures.putFile(u"/resources/organizer/new_folder_on.png", ButtonPicture(true, 0x20, 0xFF));
        pictures.putFile(u"/resources/organizer/new_folder_off.png", ButtonPicture(true, 0x90, 0xC0));
        pictures.putFile(u"/resources/organizer/delete_folder_on.png", ButtonPicture(false, 0x20, 0xFF));
        pictures.putFile(u"/resources/organizer/delete_folder_off.png", ButtonPicture(false, 0x90, 0xC0));
        for (const char16_t* folder :
             {u"/resources/organizer/small_folder_open.png", u"/resources/organizer/small_folder_closed.png"})
            pictures.putFile(folder, SolidPng(16, 16, 0xF0, 0xC8, 0x40));
        for (const char16_t* mask :
             {u"/resources/organizer/small_folder_open_mask.png", u"/resources/organizer/small_folder_closed_mask.png"})
            pictures.putFile(mask, SolidPng(16, 16, 0, 0, 0));
        assets = NewGraAssetManager();
        assets->setEventQueue(vq.queue());
        assets->setFileSystem(&pictures);
        assets->setName(u"OrganizerTest");
        assets->setRunMode(RunModeOperating);
        // The manager is published in the environment before the window receives that environment,
        // so the window can find its pictures from the start.
        SetGraAssetManager(env, assets->manager());
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        window = NewOrganizerWindow();
        window->setEnvironment(env);
        window->setUiManager(manager);
    }
    void TearDown() override
    {
        // The window goes first because it still refers to the tabs, folders, manager and
        // environment. The tabs are members of the fixture and live until after this function.
        window->setRunMode(RunModeFrozen);
        window->deleteMe();
        // Folders were given the storage's face, so they are released before the storage is
        // deleted.
        for (PixOrganizerFolder* root : made)
            root->release();
        storage->deleteMe();
        // The environment's pointer is cleared before its target is deleted, so nothing can look
        // up a dead asset manager.
        SetGraAssetManager(env, nullptr);
        assets->deleteMe();
        envStore->deleteMe();
        delete manager;
        FidSystemScope system;
        // Qt deletes objects passed to deleteLater() when their DeferredDelete event is delivered.
        // No event loop runs between the tests, so those events are sent by hand, or widgets of
        // one test would linger into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The folder is noted in made and released by TearDown; a test uses the pointer but does not
    // release it.
    PixOrganizerFolder* newRoot(const WChar* name)
    {
        PoxOrganizerFolder* f = NewOrganizerRootFolder();
        f->setEnvironment(env);
        f->setStorage(storage->storageFace());
        f->setRunMode(RunModeOperating);
        f->folderFace()->setName(name);
        made.push_back(f->folderFace());
        return f->folderFace();
    }
    static PixOrganizerFolder* sub(PixOrganizerFolder* parent, const WChar* name)
    {
        // The new folder goes in after the last child, so successive calls leave the folders in
        // the order written: Empty, then Full. This works for an empty parent too. Only the
        // iterator is released here.
        PixOrganizerFolderIterator* last = parent->lastChild();
        PixOrganizerFolder* f = parent->newFolder(last);
        last->release();
        f->setName(name);
        return f;
    }
    // Starts the window with the tabs A (kind 0) and B (kind 4) added before and C (kind 1) and
    // D (kind 3) after.
    void startWithFourTabs()
    {
        for (const char* name : {"A", "B", "C", "D"})
            tabs.push_back(std::make_unique<RecordingTab>(name, &log));
        // The kinds are added as 0, 4, 1, 3, which is not ascending, so a control that sorted its
        // tabs by kind would be caught. Two are added on either side of the start to cover both
        // ways a tab can reach the window.
        window->host()->addTab(tabs[0].get(), 0, u"Things");
        window->host()->addTab(tabs[1].get(), 4, u"Wardrobe");
        window->setRunMode(RunModeOperating);
        window->host()->addTab(tabs[2].get(), 1, u"People");
        window->host()->addTab(tabs[3].get(), 3, u"Places");
    }
    // Selects through the view, as the window's buttons read the selection from there; the
    // iterator is needed only for the call.
    void select(PixOrganizerFolder* folder)
    {
        PixOrganizerFolderIterator* self = folder->selfIterator();
        window->host()->folderView()->selectInTree(self);
        self->release();
    }
    std::string selectedName()
    {
        PixOrganizerEntryEnumeration* s = window->host()->folderView()->treeSelection();
        // Anything but a folder at the front of the selection, or an empty selection, gives
        // "(none)". A failed expectation then shows a readable word instead of crashing on a null
        // folder.
        if (s->count() == 0 || s->nth(0)->subfolder() == nullptr)
            return "(none)";
        return NarrowText(s->nth(0)->subfolder()->name());
    }
    // Index 0 is the button for a new folder, 1 for deleting and 2 for renaming, as the case table
    // of the folder button test compares them.
    bool enabled(int index) { return window->host()->windowButton(index)->enabled(); }
    std::string listText()
    {
        // Reads the label list, with "|" between the items. While the owner-drawn list is shown
        // this gives an empty string.
        PixGuiElementListView* list = window->listView();
        std::string out;
        for (int i = 0; i < list->numItems(); ++i)
            out += (i ? "|" : "") + NarrowText(list->itemText(list->itemAt(i)));
        return out;
    }
    // The window's client area as RGBA.
    std::vector<u8> shot(int* width, int* height)
    {
        FidSystemScope system;
        // Pending events are handled first so that layout and painting already requested are in
        // the picture.
        QCoreApplication::processEvents();
        QWidget* widget = UiQtNativeWidget(window->platformWindow()->nativeWindow());
        *width = window->platformWindow()->clientWidth();
        *height = window->platformWindow()->clientHeight();
        // Cropped to the client size the window reports and converted so that the bytes come as
        // red, green, blue, alpha, which the golden comparison and the colour test below read
        // directly.
        const QImage image =
            widget->grab().toImage().copy(0, 0, *width, *height).convertToFormat(QImage::Format_RGBA8888);
        std::vector<u8> rgba(static_cast<size_t>(*width) * *height * 4);
        // Copied row by row because a QImage decides its own line length. The result is packed
        // tightly: pixel (x, y) begins at (y * width + x) * 4.
        for (int row = 0; row < *height; ++row)
            std::copy(image.constScanLine(row), image.constScanLine(row) + *width * 4,
                      rgba.begin() + static_cast<size_t>(row) * *width * 4);
        return rgba;
    }

    MyWin32UiManager* manager = nullptr;
    VirtualQueue vq;
    MemFileSystem pictures;
    PoGraAssetManager* assets = nullptr;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    OrganizerStorage* storage = nullptr;
    OrganizerWindow* window = nullptr;
    std::vector<PixOrganizerFolder*> made;
    // The window is given plain pointers to these tabs, so they must stay alive until it is
    // deleted.
    std::vector<std::unique_ptr<RecordingTab>> tabs;
    Lines log;
};

TEST_F(OrganizerWindowTest, FourTabsInOrderOfAddingAndShowingOneActivatesIt)
{
    startWithFourTabs();
    PixGuiElementTabControl* control = window->tabControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->numTabs(), 4);
    EXPECT_EQ(std::vector<int>({control->tabKey(0), control->tabKey(1), control->tabKey(2), control->tabKey(3)}),
              std::vector<int>({0, 4, 1, 3}));
    // Attaching is all that happens before the first showing: no tab is activated, the window is
    // hidden and the kind is -1, meaning none.
    EXPECT_EQ(log, Lines({"A attach", "B attach", "C attach", "D attach"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->currentKind(), -1);

    log.clear();
    window->show(1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentKind(), 1);
    // The face other parts of the program use must agree with the window's own answer.
    EXPECT_EQ(window->organizerWindowFace()->shownKind(), 1);
    // Every tab hears of the showing (newest first); the tab is selected, then picked as by the user.
    EXPECT_EQ(log, Lines({"D shown", "C shown", "B shown", "A shown", "C activate", "C deactivate", "C activate"}));
}

TEST_F(OrganizerWindowTest, PlacedAtTheDefaultAdviceWithOneLogLine)
{
    // The capture has to exist before the start, since the line about the placement is logged
    // while the window is being made.
    TestLogCapture capture(u"Organizer");
    window->setRunMode(RunModeOperating);
    Win32UiWindow* platform = window->platformWindow();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->windowX(), OrganizerWindowDefaultX);
    EXPECT_EQ(platform->windowY(), OrganizerWindowDefaultY);
    EXPECT_EQ(platform->windowWidth(), OrganizerWindowWidth);
    // The caption's height is added to the base height, so the expectation holds whatever caption
    // the platform has.
    EXPECT_EQ(platform->windowHeight(), manager->captionHeightAdjustment() + OrganizerWindowBaseHeight);
    EXPECT_TRUE(capture.has(u"OrganizerWindow - no stored placement for Zamta_Organizer, placed at (50, 50)\n"));
}

TEST_F(OrganizerWindowTest, ToolButtonsOfTheShownTabStandInRowsWithoutGaps)
{
    startWithFourTabs();
    // A shows t1, t3 and b2; B none.
    tabs[0]->buttons = [](PixOrganizerWindowHost* host) {
        OrganizerSetToolButton(host, 0, u"Sort", 40);
        OrganizerSetToolButton(host, 2, u"Add", 50);
        OrganizerSetToolButton(host, OrganizerBottomButton + 1, u"Remove", 60);
    };
    window->show(0);
    PixOrganizerWindowHost* host = window->host();
    // Both rows are measured from the bottom of the client area: the top row stands at H - 245 and
    // the bottom row at H - 36.
    const int H = window->platformWindow()->clientHeight();
    struct Expect
    {
        u32 code;
        bool shown;
        int x, y, width;
    };
    // The hidden t2 leaves no gap: t1 begins at 180 and is 40 wide, so with 3 pixels between them
    // t3 begins at 223. In the bottom row b2 takes the first place at 180, as b1 is hidden.
    for (const Expect& e : {Expect{0, true, 180, H - 245, 40}, Expect{1, false, 0, 0, 0},
                            Expect{2, true, 180 + 40 + 3, H - 245, 50}, Expect{3, false, 0, 0, 0},
                            Expect{OrganizerBottomButton, false, 0, 0, 0},
                            Expect{OrganizerBottomButton + 1, true, 180, H - 36, 60},
                            Expect{OrganizerBottomButton + 2, false, 0, 0, 0}}) {
        PixUiButton* button = host->tabButton(e.code);
        ASSERT_NE(button, nullptr) << e.code;
        EXPECT_EQ(button->shown(), e.shown) << e.code;
        // The place and size of a hidden button are not part of the promise, so only its hidden
        // state is checked.
        if (!e.shown)
            continue;
        int x = 0, y = 0;
        button->position(&x, &y);
        EXPECT_EQ(std::vector<int>({x, y, button->width(), button->height()}),
                  std::vector<int>({e.x, e.y, e.width, 23}))
            << e.code;
    }
    // One past the end of each row gives null, as the top row has four buttons, the bottom row
    // three and the window itself four.
    EXPECT_EQ(host->tabButton(4), nullptr);
    EXPECT_EQ(host->tabButton(OrganizerBottomButton + 3), nullptr);
    EXPECT_EQ(host->windowButton(4), nullptr);

    // Tab B sets up no buttons, so those of tab A disappear only if the window hides them itself
    // on the change of tab.
    window->tabSelected(4);
    for (u32 code : {0u, 1u, 2u, 3u, OrganizerBottomButton, OrganizerBottomButton + 1, OrganizerBottomButton + 2})
        EXPECT_FALSE(host->tabButton(code)->shown()) << code;
}

TEST_F(OrganizerWindowTest, FolderButtonsFollowTheTreeSelection)
{
    PixOrganizerFolder* root = newRoot(u"Root");
    PixOrganizerFolder* empty = sub(root, u"Empty");
    PixOrganizerFolder* full = sub(root, u"Full");
    full->addItem(7);
    PixOrganizerFolder* chainTop = sub(root, u"Chain");
    PixOrganizerFolder* hiddenOnly = sub(root, u"Hidden");
    hiddenOnly->addItem(8);
    // Item 8 gets a time, and that is what sets this folder apart from "Full": it also holds one
    // entry, yet the table below expects it to be deletable.
    PixOrganizerFolderIterator* eight = hiddenOnly->findItem(8, false);
    eight->setTime(100.0);
    eight->release();
    // Levels 2 to 7 below the root.
    std::vector<PixOrganizerFolder*> chain{chainTop};
    // chain[0] is level 2, so chain[i] is level i + 2: the sixth level is chain[4] and the seventh
    // chain[5].
    for (int level = 3; level <= 7; ++level)
        chain.push_back(sub(chain.back(), u"Deeper"));
    startWithFourTabs();
    // The roots are given before show(), because activate() is what passes them to the view.
    tabs[0]->roots = {root};
    window->show(0);

    struct Case
    {
        const char* what;
        PixOrganizerFolder* folder;
        bool newFolder, deleteFolder, rename;
    };
    // New folders are allowed down to the sixth level and refused in the seventh. Deleting is
    // refused for the root and for folders with a visible entry or a sub-folder, so chain[4] fails
    // for holding chain[5], which is itself empty. Renaming is refused for the root alone.
    for (const Case& c : {Case{"root", root, true, false, false}, Case{"empty", empty, true, true, true},
                          Case{"visible entry", full, true, false, true},
                          Case{"a folder inside", chain[0], true, false, true},
                          Case{"hidden entries only", hiddenOnly, true, true, true},
                          Case{"sixth level", chain[4], true, false, true},
                          Case{"seventh level", chain[5], false, true, true}}) {
        select(c.folder);
        // Checks that the selection really moved; otherwise the button states could be those of
        // the case before.
        EXPECT_EQ(selectedName(), NarrowText(c.folder->name())) << c.what;
        EXPECT_EQ(std::vector<bool>({enabled(0), enabled(1), enabled(2)}),
                  std::vector<bool>({c.newFolder, c.deleteFolder, c.rename}))
            << c.what;
    }
    EXPECT_TRUE(enabled(3));
}

TEST_F(OrganizerWindowTest, ToolButtonClicksReachTheTabShownAsCommandCodes)
{
    startWithFourTabs();
    window->onLeftClick(u"t1");
    // The four lines are the attach notes from the start, so a count still at 4 means the click
    // added nothing.
    EXPECT_TRUE(log.size() == 4) << "no tab is shown: the click is ignored";
    window->show(3);
    log.clear();
    // Nine clicks lead to seven commands: t5 and other are no tool buttons and are dropped. The
    // bottom row starts at 65536, a 1 in the upper 16 bits with the button's index in the lower
    // ones.
    for (const WChar* id : {u"t1", u"t2", u"t3", u"t4", u"b1", u"b2", u"b3", u"t5", u"other"})
        window->onLeftClick(id);
    EXPECT_EQ(log, Lines({"D command 0", "D command 1", "D command 2", "D command 3", "D command 65536",
                          "D command 65537", "D command 65538"}));
}

TEST_F(OrganizerWindowTest, NewFolderIsMadeFirstInTheSelectedFolder)
{
    PixOrganizerFolder* root = newRoot(u"Root");
    // Item 5 is there beforehand, so the result shows that the new folder goes in front of
    // existing entries and not at the end.
    root->addItem(5);
    startWithFourTabs();
    tabs[0]->roots = {root};
    window->show(0);
    select(root);
    window->onLeftClick(u"newFolder");
    EXPECT_EQ(Tree(root), "[New Folder] 5");
}

TEST_F(OrganizerWindowTest, DeleteFolderTakesOnlyAFolderWithoutVisibleEntries)
{
    PixOrganizerFolder* root = newRoot(u"Root");
    PixOrganizerFolder* empty = sub(root, u"Empty");
    PixOrganizerFolder* full = sub(root, u"Full");
    full->addItem(7);
    startWithFourTabs();
    tabs[0]->roots = {root};
    window->show(0);
    // Cleared after the showing, so that the empty log below speaks for the delete click alone.
    log.clear();

    select(full);
    window->onLeftClick(u"deleteFolder");
    EXPECT_EQ(Tree(root), "[Empty] [Full 7]");
    // The tab is not even asked about a folder with a visible entry; the window refuses before
    // that.
    EXPECT_TRUE(log.empty());

    select(empty);
    window->onLeftClick(u"deleteFolder");
    EXPECT_EQ(Tree(root), "[Full 7]");
    // Here the tab is asked about one entry and agrees, as agreeDelete is true by default. The
    // folder goes only after that answer.
    EXPECT_EQ(log, Lines({"A delete 1"}));
    // The deleted folder was the selected one, so the selection has to move on, here to its
    // parent.
    EXPECT_EQ(selectedName(), "Root");

    select(root);
    window->onLeftClick(u"deleteFolder");
    EXPECT_EQ(Tree(root), "[Full 7]") << "a root is never deleted";
}

TEST_F(OrganizerWindowTest, ClosingHidesAndShowBringsBackTheSameWindowAndTree)
{
    PixOrganizerFolder* root = newRoot(u"Root");
    PixOrganizerFolder* inner = sub(root, u"Inner");
    startWithFourTabs();
    tabs[0]->roots = {root};
    window->show(0);
    select(inner);
    // Kept for comparison only: the same pointer after show() proves the platform window was
    // hidden, not destroyed and made anew.
    Win32UiWindow* platform = window->platformWindow();
    log.clear();

    window->onCloseRequested();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->organizerWindowFace()->isShown());
    // Each tab hears of the hiding, newest first, and none is deactivated: closing leaves the
    // current tab in place.
    EXPECT_EQ(log, Lines({"D hidden", "C hidden", "B hidden", "A hidden"}));

    window->show(0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->platformWindow(), platform);
    EXPECT_EQ(selectedName(), "Inner");
}

TEST_F(OrganizerWindowTest, EachTabKeepsItsTreeStateAndLabelsItsOwnEntries)
{
    PixOrganizerFolder* a = newRoot(u"RootA");
    // Inner lies two levels below the root, so coming back to it needs the tree's state and not
    // just the root's default selection.
    PixOrganizerFolder* deep = sub(sub(a, u"Outer"), u"Inner");
    deep->addItem(11);
    PixOrganizerFolder* b = newRoot(u"RootB");
    b->addItem(12);
    startWithFourTabs();
    tabs[0]->roots = {a};
    tabs[1]->roots = {b};
    window->show(0);
    select(deep);
    EXPECT_EQ(listText(), "A item 11");

    window->tabSelected(4);
    // No folder was selected on this tab before, so its root is the starting selection.
    EXPECT_EQ(selectedName(), "RootB");
    EXPECT_EQ(listText(), "B item 12");

    window->tabSelected(0);
    // Back on the first tab the earlier selection returns without a call to select(), and the list
    // is filled from it again.
    EXPECT_EQ(selectedName(), "Inner");
    EXPECT_EQ(listText(), "A item 11");
}

TEST_F(OrganizerWindowTest, HelpWithoutAnAddressIsLogged)
{
    TestLogCapture capture(u"Organizer");
    window->setRunMode(RunModeOperating);
    // The test gives the window no help address, so the click must end in a log line and nothing
    // more.
    window->onLeftClick(u"help");
    EXPECT_TRUE(capture.has(u"tag=35a51093 OrganizerWindow::getHelp - GenerateGenericUrl returned NULL.\n", 2));
}

TEST_F(OrganizerWindowTest, StopDetachesEveryTabStillListed)
{
    startWithFourTabs();
    window->show(1);
    // A removed tab is only forgotten.
    window->host()->removeTab(tabs[1].get());
    // Cleared after the removal, so the list below holds only what stopping does: the remaining
    // tabs are detached, newest first, and B is left out.
    log.clear();
    window->setRunMode(RunModeFrozen);
    EXPECT_EQ(log, Lines({"D detach", "C detach", "A detach"}));
    // Stopping also gives up the platform window, unlike closing, which keeps it hidden.
    EXPECT_EQ(window->platformWindow(), nullptr);
}

// Paints item 1 red and item 2 blue.
class TwoColourRenderer final : public PixOrganizerEntryRenderer
{
public:
    int entryHeight() override { return 36; }
    void drawEntry(GrasterDesc* raster, PixOrganizerFolderIterator* entry, u32) override
    {
        // 1-5-5-5: red 0x7C00, blue 0x001F.
        const u16 pixel = entry->itemId() == 1 ? 0x7C00 : 0x001F;
        for (int y = 0; y < raster->height; ++y)
            for (int x = 0; x < raster->width; ++x) {
                // The 16-bit pixel is stored low byte first: red 0x7C00 becomes the bytes 0x00,
                // 0x7C and blue 0x001F becomes 0x1F, 0x00.
                raster->pixel(x, y)[0] = static_cast<u8>(pixel & 0xFF);
                raster->pixel(x, y)[1] = static_cast<u8>(pixel >> 8);
            }
        // Keeps the ids drawn, so a test can tell a renderer that was never asked from one whose
        // pixels got lost on the way to the screen.
        drawn.push_back(entry->itemId());
    }
    std::vector<u64> drawn;
};

// A tab with an entry renderer shows the owner-drawn list, 36 pixels an entry as its renderer
// paints them; the next tab without one shows the list of labels again.
TEST_F(OrganizerWindowTest, TheOwnerDrawnListShowsTheEntriesItsRendererPaints)
{
    PixOrganizerFolder* root = newRoot(u"My Things");
    root->addItem(1);
    root->addItem(2);
    PixOrganizerFolder* other = newRoot(u"Other");
    other->addItem(7);
    startWithFourTabs();
    TwoColourRenderer renderer;
    tabs[0]->renderer = &renderer;
    tabs[0]->roots = {root};
    tabs[1]->roots = {other};
    window->show(0);
    select(root);
    // The label list has no items while the owner-drawn one is shown, so the two are never filled
    // together.
    EXPECT_EQ(listText(), "");

    int width = 0, height = 0;
    std::vector<u8> drawn = shot(&width, &height);
    EXPECT_NE(std::find(renderer.drawn.begin(), renderer.drawn.end(), 1u), renderer.drawn.end());
    // Down a column of the list: 36 rows of blue (item 2, added last, comes first), then 36 of
    // red, then no more entries.
    auto runs = [&](const std::vector<u8>& rgba) {
        std::string out;
        // A column 40 pixels inside the list, clear of its left edge.
        const int x = OrganizerToolButtonLeft + 40;
        char last = 0;
        int length = 0;
        for (int y = 0; y < height; ++y) {
            const u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // A full 5-bit channel comes out well above 200 in 8 bits and an unused one below 50.
            // Whatever is neither clear red nor clear blue, such as background or text, counts as
            // 0.
            const char c = p[0] > 200 && p[1] < 50 && p[2] < 50 ? 'r' : p[2] > 200 && p[0] < 50 && p[1] < 50 ? 'b' : 0;
            if (c == last) {
                ++length;
                continue;
            }
            // A run is written at the change of colour that ends it, and stretches of other
            // colours leave no trace. Two entries of 36 rows thus read "b36 r36 ".
            if (last != 0)
                out += std::string(1, last) + std::to_string(length) + " ";
            last = c;
            length = 1;
        }
        return out;
    };
    EXPECT_EQ(runs(drawn), "b36 r36 ");

    window->tabSelected(4);
    select(other);
    EXPECT_EQ(listText(), "B item 7");
    // shot() sets width and height before runs() reads them. An empty result means no red or blue
    // entry is left on screen once the label list is back.
    EXPECT_EQ(runs(shot(&width, &height)), "");
}

TEST_F(OrganizerWindowTest, TheWindowLooksAsDrawn)
{
    PixOrganizerFolder* root = newRoot(u"My Things");
    sub(root, u"Tools");
    sub(root, u"Toys")->addItem(3);
    root->addItem(1);
    root->addItem(2);
    startWithFourTabs();
    tabs[0]->roots = {root};
    tabs[0]->buttons = [](PixOrganizerWindowHost* host) {
        OrganizerSetToolButton(host, 0, u"Sort", 40);
        OrganizerSetToolButton(host, 1, u"Give", 40);
    };
    window->show(0);
    select(root);
    // The folder buttons' pictures load.
    vq.advance(1.0);
    int width = 0, height = 0;
    const std::vector<u8> drawn = shot(&width, &height);
    // The comparison returns an empty string for a match and a description otherwise, so a failure
    // prints its reason.
    EXPECT_EQ(CompareWithGolden(drawn, width, height, "organizer-window"), "");

    // The pictures below are altered on purpose, so they are compared only when the goldens are
    // not being updated. They show that the comparison can fail at all.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr) {
        // The greyed delete-folder button enabled shows its "on" picture: the picture differs,
        // and greyed again it is the golden once more.
        window->host()->windowButton(1)->setEnabled(true);
        // The root is selected, which greys the delete button; enabling it by hand changes just
        // that one picture.
        EXPECT_NE(CompareWithGolden(shot(&width, &height), width, height, "organizer-window"), "");
        window->host()->windowButton(1)->setEnabled(false);
        EXPECT_EQ(CompareWithGolden(shot(&width, &height), width, height, "organizer-window"), "");

        // One tool button fewer: the picture differs.
        tabs[0]->buttons = [](PixOrganizerWindowHost* host) { OrganizerSetToolButton(host, 0, u"Sort", 40); };
        // Picking the tab already shown activates it again, and that runs the new buttons function
        // with a single button.
        window->tabSelected(0);
        const std::vector<u8> other = shot(&width, &height);
        EXPECT_NE(CompareWithGolden(other, width, height, "organizer-window"), "");
    }
}

}  // namespace

namespace {

// The program's Organizer makes the window with its four tabs on the platform the program
// publishes, and shows it on the kind asked.
TEST_F(OrganizerWindowTest, TheOrganizerShowsTheWindowWithItsFourTabs)
{
    // The manager is published before the Organizer starts, because the Organizer has to find it
    // in the environment and is not handed it directly.
    env->setVariable(Win32UiManagerEnvName(), manager);
    Organizer* organizer = NewOrganizer();
    organizer->setEnvironment(env);
    organizer->setRunMode(RunModeOperating);
    SetOrganizer(env, organizer->organizerFace());
    organizer->enableTranslators();
    PixOrganizer* face = organizer->organizerFace();
    // Asked before any window has been shown, and again below once the favourite places tab is up,
    // where the answer changes to 1.
    EXPECT_EQ(face->shownCategory(), 4);

    face->showWindow(OrganizerFolderTypeFavoritePlaces);
    PixOrganizerWindow* shown = face->window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isShown());
    EXPECT_EQ(shown->shownKind(), OrganizerFolderTypeFavoritePlaces);
    EXPECT_EQ(face->shownCategory(), 1);

    // Taken out of the environment before the Organizer is stopped and deleted, so nothing finds
    // it half gone.
    SetOrganizer(env, nullptr);
    organizer->setRunMode(RunModeFrozen);
    organizer->deleteMe();
    // TearDown deletes the manager while the environment is shared with other parts, so the
    // published pointer is withdrawn here.
    env->setVariable(Win32UiManagerEnvName(), nullptr);
    // The gear translator's items run on this environment's script engine.
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
}

// The program's Organizer publishes the gear translator's Zamtabucks filler for the main menu
// while its translators live.
TEST_F(OrganizerWindowTest, TheTranslatorsPublishTheZamtabucksFillerWhileTheyLive)
{
    const StringId name(GuiManZamtabucksMenuFillerEnvName);
    Organizer* organizer = NewOrganizer();
    organizer->setEnvironment(env);
    organizer->setRunMode(RunModeOperating);
    SetOrganizer(env, organizer->organizerFace());
    // Starting the Organizer is not enough to publish the filler; it appears with
    // enableTranslators(), which the two checks around that call pin down.
    EXPECT_EQ(env->variable(name), nullptr);
    organizer->enableTranslators();
    // static_cast checks nothing at run time: the pointer is usable only because this name is
    // reserved for exactly this interface.
    auto* filler = static_cast<PixGuiManZamtabucksMenuFiller*>(env->variable(name));
    ASSERT_NE(filler, nullptr);
    // It fills a Zamtabucks submenu with the entry's four choices.
    RecordingMenuTree menu;
    u32 widget = 0;
    PixGuiMenu* submenu = menu.addSubmenu(u"Zamtabucks", widget, false, 0, 3, 0);
    // The filler gets the submenu to fill, the menu that holds it and the submenu's entry there;
    // the four choices must land in the submenu.
    filler->fillZamtabucksMenu(submenu, &menu, widget);
    EXPECT_EQ(submenu->numWidgets(), 4);
    SetOrganizer(env, nullptr);
    organizer->setRunMode(RunModeFrozen);
    organizer->deleteMe();
    // The environment outlives the Organizer, so the filler has to withdraw its variable when it
    // goes, or the main menu would call a deleted object.
    EXPECT_EQ(env->variable(name), nullptr);
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
}

}  // namespace
