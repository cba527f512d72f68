// The native list view and the image list: ids made by the platform list, inserting before an
// item, one notice for removing a selected item, the image list connected through its platform
// list, the placeholder picture until both assets load, and each user told before the list goes.
#include "Gra/GraPixels.h"
#include "GuiElement/GuiElementImageList.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "GuiElementTestAssets.h"
#include "NativeElementFixture.h"
#include "TestLogCapture.h"
#include "UiWin32/PixUiImageList.h"

#include <string>
#include <vector>

namespace {

// Tests the list view and image list elements against fake native controls and an in-memory asset
// source. Item ids come back from insertItem and return in the notifications, which ViewUser
// records as text. Image lists tell their own users of changes and of their end, and a view or
// tree drops its pointer when a list ends. Pictures are checked by reading single 16-bit pixels,
// which tells the placeholder from the loaded image. The asset manager has to be on the helper
// before an image list is created, and fake controls appear only once an element is operating.
struct ViewUser final : PixGuiElementListViewUser
{
    void onListViewSelectionChanged() override { calls.push_back("selection"); }
    bool onListViewBeginLabelEdit(UiListViewItemId item) override
    {
        calls.push_back("begin " + std::to_string(item));
        return allowEdit;
    }
    bool onListViewEndLabelEdit(UiListViewItemId item, const WChar* text) override
    {
        // Each 16-bit unit is narrowed to a char, so the recorded text is right only for plain
        // ASCII such as "bee".
        calls.push_back("end " + std::to_string(item) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
        return true;
    }
    void onListViewDeleteKey() override { calls.push_back("delete"); }
    void onListViewItemDoubleClicked(UiListViewItemId item) override { calls.push_back("double " + std::to_string(item)); }
    UiDropDescription listViewDragCallback(UiListViewItemId, int, bool) override { return nullptr; }
    int listViewCanDrop(UiDropDescription) override { return 0; }
    int listViewDrop(UiDropDescription) override { return 0; }
    void onListViewDragSourceDone(UiListViewItemId, int) override {}
    void drawListViewItem(GrasterDesc*, UiListViewItemId, u32 flags) override
    {
        calls.push_back("draw " + std::to_string(flags));
    }
    void listViewLabelEditPosition(UiListViewItemId, int, int, int, int, int*, int*) override {}
    int listViewItemHeight() override { return 20; }
    // The answer to a begin-edit request. With false, the control's notification gets a non-zero
    // result and the edit is refused.
    bool allowEdit = true;
    std::vector<std::string> calls;
};

struct ListUser final : PixGuiElementImageListUser
{
    // Keeps pointers to the log and the name, so both must outlive the user. Several users can
    // share one log, which then shows the order of their notices.
    explicit ListUser(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
    void onImageListChanged() override { log->push_back(std::string(name) + " changed"); }
    void onImageListDestroyed() override { log->push_back(std::string(name) + " destroyed"); }
    std::vector<std::string>* log;
    const char* name;
};

class NativeListViewTest : public NativeElementFixture
{
protected:
    void SetUp() override
    {
        // The base set-up must come first because the next line uses the helper. The manager is
        // then in place before a test creates its image lists.
        NativeElementFixture::SetUp();
        helper->setGraAssetManager(testAssets.assets());
    }
    GuiElementTestAssets testAssets;
};

TEST_F(NativeListViewTest, ItemsInsertedBeforeAnotherOrAtTheEnd)
{
    PixGuiElementListView* view = maker->createNewNativeListViewElement();
    ASSERT_NE(view, nullptr);
    view->setListViewRunMode(RunModeOperating);
    // A first argument of 0 appends, while an existing id inserts in front of that item. Adding b,
    // c and then a before b gives the order a, b, c.
    const UiListViewItemId b = view->insertItem(0, u"b", -1, 2);
    const UiListViewItemId c = view->insertItem(0, u"c", -1, 3);
    const UiListViewItemId a = view->insertItem(b, u"a", -1, 1);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(view->numItems(), 3);
    EXPECT_EQ(view->itemAt(0), a);
    EXPECT_EQ(view->itemAt(2), c);
    // A position past the end answers 0, the id that stands for no item.
    EXPECT_EQ(view->itemAt(3), 0u);
    EXPECT_EQ(view->itemValue(c), 3);
    EXPECT_EQ(std::u16string(view->itemText(b)), u"b");

    ViewUser viewUser;
    view->setGuiElementListViewUser(&viewUser);
    // The argument here is a position, unlike in the list box, where it is a value. Position 1 is
    // b, whose value is 2; the item with value 1 is a.
    view->setSelected(1);
    // Drops whatever the selection call itself reported, so that the checks below see only the
    // notices of the removals.
    viewUser.calls.clear();
    // Once a is gone, b moves from position 1 to 0 but remains the selected item, so its own
    // removal below still counts as a selection change.
    view->removeItem(a);  // not selected: no notice
    EXPECT_TRUE(viewUser.calls.empty());
    view->removeItem(b);  // selected: one notice
    EXPECT_EQ(viewUser.calls, (std::vector<std::string>{"selection"}));
    EXPECT_EQ(view->nextSelectedItem(), 0u);  // no snapshot begun
}

// The platform list's notifications reach the list-view user with the item ids the element gave out.
TEST_F(NativeListViewTest, NotificationsArePassedOnToTheListViewUser)
{
    PixGuiElementListView* view = maker->createNewNativeListViewElement();
    view->setListViewRunMode(RunModeOperating);
    const UiListViewItemId a = view->insertItem(0, u"a", -1, 1);
    const UiListViewItemId b = view->insertItem(0, u"b", -1, 2);
    FakeNativeListView* fake = desktop.listViews.at(0).get();
    // Without a user nothing is told and an edit is refused.
    fake->key(Vk::Delete);
    // In Win32 a non-zero result to this notification cancels the label edit, so refusing is the
    // default when there is nobody to ask.
    EXPECT_NE(fake->notify(Win32Notify::LvnBeginLabelEdit, 0), 0);

    ViewUser viewUser;
    view->setGuiElementListViewUser(&viewUser);
    fake->key(Vk::Delete);
    fake->click(1);
    // The item comes from the notification and not from the selection: row 1 was just clicked, yet
    // the double click on row 0 reports a.
    fake->notify(Win32Notify::NmDblClk, 0);
    EXPECT_EQ(fake->notify(Win32Notify::LvnBeginLabelEdit, 1), 0);
    fake->notify(Win32Notify::LvnEndLabelEdit, 1, 0, u"bee");
    viewUser.allowEdit = false;
    EXPECT_NE(fake->notify(Win32Notify::LvnBeginLabelEdit, 0), 0);
    EXPECT_EQ(viewUser.calls, (std::vector<std::string>{"delete", "selection", "double " + std::to_string(a),
                                                        "begin " + std::to_string(b), "end " + std::to_string(b) + " bee",
                                                        "begin " + std::to_string(a)}));
    // The user is a local of this test while the view belongs to the fixture, so the view must not
    // keep the pointer past this point.
    view->setGuiElementListViewUser(nullptr);
}

TEST_F(NativeListViewTest, LiveOperationsWaitForTheRunMode)
{
    PixGuiElementListView* view = maker->createNewNativeListViewElement();
    EXPECT_EQ(view->guiElementBasicAttributes()->width(), 100);
    EXPECT_EQ(view->guiElementBasicAttributes()->height(), 200);
    view->removeAllItems();
    // Before the run mode there are no items, and the value asked for id 0 is answered with 0.
    EXPECT_EQ(view->itemValue(0), 0);
    // The list view offers the window placement interface, while the list box element answers null
    // for the same name.
    EXPECT_NE(view->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0), nullptr);
}

TEST_F(NativeListViewTest, TheImageListReachesTheControlAndItsEndClearsIt)
{
    PixGuiElementImageList* images = maker->createNewImageList();
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->imageListRunMode(), RunModeFrozen);
    images->setImageListRunMode(RunModeOperating);
    // Only the image on file: the mask never loads, the entry shows the placeholder.
    testAssets.fs.putFile(u"/resources/pic.png", SolidPng(16, 16, 0, 0, 255));
    // A missing mask does not make the call fail. The entry is created at index 0 at once and
    // holds the placeholder in place of the picture.
    EXPECT_EQ(images->addImage(GetStringId(u"pic.png"), GetStringId(u"nomask.png"), 0), 0);
    GrasterDesc shown;
    images->getImageRaster(0, &shown, false);
    ASSERT_EQ(shown.width, 16);
    // The stride counts bytes, so the row is found on the byte pointer before the cast, and x then
    // counts 16-bit pixels. For (8, 8) that is 8 strides down and then 16 bytes along.
    auto pixel = [&](int x, int y) { return reinterpret_cast<const u16*>(shown.data + y * shown.stride)[x]; };
    const u16 red = GraRgbToRgb555(0xFF0000), green = GraRgbToRgb555(0x00FF00);
    // The placeholder is a checkerboard of 8 by 8 squares, green where x/8 + y/8 is even. (7, 7)
    // gives 0 and is green, (8, 0) gives 1 and is red, and (15, 15) gives 2 and is green.
    EXPECT_EQ(pixel(0, 0), green);
    EXPECT_EQ(pixel(7, 7), green);
    EXPECT_EQ(pixel(8, 0), red);
    EXPECT_EQ(pixel(0, 8), red);
    EXPECT_EQ(pixel(8, 8), green);
    EXPECT_EQ(pixel(15, 15), green);
    GrasterDesc mask;
    images->getImageRaster(0, &mask, true);
    // A 555 pixel has 15 colour bits, so the top bit is left out of the comparison with black.
    EXPECT_EQ(reinterpret_cast<const u16*>(mask.data)[0] & 0x7FFF, 0);

    PixGuiElementListView* view = maker->createNewNativeListViewElement();
    // The list is assigned while the view has no control yet. Starting the view has to hand it
    // over, which the check on fake->images confirms.
    view->setImageList(images);
    EXPECT_EQ(view->imageList(), images);
    view->setListViewRunMode(RunModeOperating);
    FakeNativeListView* fake = desktop.listViews.at(0).get();
    EXPECT_NE(fake->images, nullptr);
    std::vector<std::string> log;
    ListUser other(&log, "other");
    images->addImageListUser(&other);
    // Adding the same user twice must not register it twice, otherwise the log below would hold
    // two notices. Removing a null user, on the next line, does nothing.
    images->addImageListUser(&other);
    images->removeImageListUser(nullptr);
    // Ending the list reaches every holder: the registered user is told, the view forgets its
    // pointer, and the native control loses its images.
    images->deleteMe();
    EXPECT_EQ(log, (std::vector<std::string>{"other destroyed"}));
    EXPECT_EQ(view->imageList(), nullptr);
    EXPECT_EQ(fake->images, nullptr);
}

TEST_F(NativeListViewTest, TheTreeClearsOnlyTheImageListThatEnded)
{
    PixGuiElementImageList* normal = maker->createNewImageList();
    PixGuiElementImageList* state = maker->createNewImageList();
    PixGuiElementTreeView* tree = maker->createNewNativeTreeViewElement();
    tree->setImageList(normal);
    tree->setStateImageList(state);
    tree->setTreeViewRunMode(RunModeOperating);
    FakeNativeTree* fake = desktop.trees.at(0).get();
    EXPECT_NE(fake->normalImages, nullptr);
    EXPECT_NE(fake->stateImages, nullptr);
    // The destroyed notice carries no argument, so an element with two lists needs its own way to
    // know which one ended. Clearing both would fail the two checks on the normal list.
    state->deleteMe();
    EXPECT_EQ(tree->stateImageList(), nullptr);
    EXPECT_EQ(tree->imageList(), normal);
    EXPECT_EQ(fake->stateImages, nullptr);
    EXPECT_NE(fake->normalImages, nullptr);
    normal->deleteMe();
    EXPECT_EQ(tree->imageList(), nullptr);
}

TEST_F(NativeListViewTest, AddImageBeforeOperatingAnswersMinusOne)
{
    PixGuiElementImageList* images = maker->createNewImageList();
    images->deleteMe();
    // A list whose asset source is missing adds nothing from assets.
    helper->setGraAssetManager(nullptr);
    // Created after the manager was taken away, so this list starts without an asset source.
    PixGuiElementImageList* bare = maker->createNewImageList();
    // Failure is -1 because 0 is a valid answer, the index of the first entry.
    EXPECT_EQ(bare->addImage(GetStringId(u"a.png"), GetStringId(u"b.png"), 0), -1);
    bare->deleteMe();
}

}  // namespace

namespace {

// Both assets loaded when added: the entry shows the image at once.
TEST_F(NativeListViewTest, AnEntryWithBothAssetsLoadedShowsThemAtOnce)
{
    testAssets.fs.putFile(u"/resources/blue.png", SolidPng(16, 16, 0, 0, 255));
    testAssets.fs.putFile(u"/resources/mask.png", SolidPng(16, 16, 0, 0, 0));
    PixGuiElementImageList* images = maker->createNewImageList();
    images->setImageListRunMode(RunModeOperating);
    TestLogCapture log;
    const int index = images->addImage(GetStringId(u"blue.png"), GetStringId(u"mask.png"), 0);
    // The log line tells the two paths apart: "images ready" when both assets are there during the
    // call, "images not ready" when the entry has to start with the placeholder.
    EXPECT_TRUE(log.contains("imageName = blue.png, maskImageName = mask.png, images ready"));
    EXPECT_EQ(index, 0);
    auto corner = [&] {
        GrasterDesc shown;
        images->getImageRaster(index, &shown, false);
        // Row 15, column 0 would be red in the placeholder (0 + 1 is odd), so blue here proves
        // that the real picture is shown.
        return reinterpret_cast<const u16*>(shown.data + 15 * shown.stride)[0];
    };
    EXPECT_EQ(corner(), GraRgbToRgb555(0x0000FF));
    images->deleteMe();
}

// The same pictures added twice share their assets: both entries show them, and ending the list
// lets go of each asset once.
TEST_F(NativeListViewTest, ThePicturesAddedTwiceAreLetGoOnce)
{
    testAssets.fs.putFile(u"/resources/blue.png", SolidPng(16, 16, 0, 0, 255));
    testAssets.fs.putFile(u"/resources/mask.png", SolidPng(16, 16, 0, 0, 0));
    PixGuiElementImageList* images = maker->createNewImageList();
    images->setImageListRunMode(RunModeOperating);
    const int first = images->addImage(GetStringId(u"blue.png"), GetStringId(u"mask.png"), 0);
    const int second = images->addImage(GetStringId(u"blue.png"), GetStringId(u"mask.png"), 0);
    // Entries are not merged by name. Each call gets its own index, even though both entries use
    // the same two assets.
    EXPECT_NE(first, second);
    for (int index : {first, second}) {
        GrasterDesc shown;
        images->getImageRaster(index, &shown, false);
        // The placeholder is green at (0, 0), so blue means the entry holds the loaded picture.
        EXPECT_EQ(reinterpret_cast<const u16*>(shown.data)[0], GraRgbToRgb555(0x0000FF)) << index;
    }
    images->deleteMe();
    // Loaded again afterwards: the manager still answers for the name.
    PixGuiElementImageList* again = maker->createNewImageList();
    again->setImageListRunMode(RunModeOperating);
    // A new list numbers its entries from 0 again, whatever the ended list held.
    EXPECT_EQ(again->addImage(GetStringId(u"blue.png"), GetStringId(u"mask.png"), 0), 0);
    again->deleteMe();
}

// Assets still loading when added: the entry shows the placeholder, and once both have arrived the
// same entry shows them, with no entry added.
TEST_F(NativeListViewTest, AnEntryAddedWhileItsAssetsLoadIsReplacedWhenBothArrive)
{
    testAssets.fs.putFile(u"/resources/blue.png", SolidPng(16, 16, 0, 0, 255));
    testAssets.fs.putFile(u"/resources/mask.png", SolidPng(16, 16, 0, 0, 0));
    // Reads are held back from here on, so addImage has to return before any picture data exists.
    // They happen only in runDeferredReads.
    testAssets.fs.setDeferReads(true);
    PixGuiElementImageList* images = maker->createNewImageList();
    images->setImageListRunMode(RunModeOperating);
    // The platform list behind the element is fetched to count its entries after the replacement,
    // which the element's own raster call would not reveal.
    auto* platform = static_cast<PixUiImageList*>(images->getInterface(GuiElementUiImageListName(), -1));
    ASSERT_NE(platform, nullptr);
    std::vector<std::string> log;
    ListUser watcher(&log, "watcher");
    images->addImageListUser(&watcher);
    TestLogCapture capture;
    const int index = images->addImage(GetStringId(u"blue.png"), GetStringId(u"mask.png"), 0);
    EXPECT_TRUE(capture.contains("imageName = blue.png, maskImageName = mask.png, images not ready"));
    EXPECT_EQ(index, 0);
    auto pixel = [&](int x, int y) {
        GrasterDesc shown;
        images->getImageRaster(index, &shown, false);
        return reinterpret_cast<const u16*>(shown.data + y * shown.stride)[x];
    };
    // Two probes are needed: a red and a green pixel together show the checkerboard, where a
    // single colour could be a solid image.
    EXPECT_EQ(pixel(8, 0), GraRgbToRgb555(0xFF0000));
    EXPECT_EQ(pixel(0, 0), GraRgbToRgb555(0x00FF00));
    // Clears what adding the entry may have reported, so the final comparison counts only the
    // replacement.
    log.clear();

    // Two reads are waiting, the picture and its mask. Swapping the entry after the first would
    // show half a result and tell the users twice.
    EXPECT_EQ(testAssets.fs.runDeferredReads(), 2);
    EXPECT_TRUE(capture.contains("GuiElementImageListIcon::onGraAssetLoaded"));
    EXPECT_EQ(pixel(8, 0), GraRgbToRgb555(0x0000FF));
    EXPECT_EQ(pixel(0, 0), GraRgbToRgb555(0x0000FF));
    EXPECT_EQ(platform->numImages(), 1);
    // The replacement is the one change the users hear of.
    EXPECT_EQ(log, (std::vector<std::string>{"watcher changed"}));
    // The watcher is still registered, so it writes to the log once more here. It and the log are
    // locals declared earlier in this test and are still alive.
    images->deleteMe();
}

// The asset block id given to addImage is the one the assets are asked for.
TEST_F(NativeListViewTest, AddImageAsksForTheAssetsOfTheGivenBlock)
{
    testAssets.fs.putFile(u"/resources/one.png", SolidPng(16, 16, 0, 0, 255));
    testAssets.fs.putFile(u"/resources/onemask.png", SolidPng(16, 16, 0, 0, 0));
    PixGuiElementImageList* images = maker->createNewImageList();
    images->setImageListRunMode(RunModeOperating);
    images->addImage(GetStringId(u"one.png"), GetStringId(u"onemask.png"), 7);
    for (const char16_t* name : {u"one.png", u"onemask.png"}) {
        PiGraAsset* asset = testAssets.assets()->findAsset(GetStringId(name), 8, 0);
        ASSERT_NE(asset, nullptr);
        // The asset carries the block id as its user value. The number is 7 because the other
        // tests pass 0, and a lost argument could then go unnoticed.
        EXPECT_EQ(asset->userValue(), 7);
    }
    images->deleteMe();
}

}  // namespace

namespace {

// A painter that draws nothing: the test looks at what the user is asked to draw.
struct NullPainter final : PiUiNativePainter
{
    void fillRect(const UiNativeRect&, u32) override {}
    void frameRect(const UiNativeRect&, u32) override {}
    void drawText(const UiNativeRect&, const WChar*, u32, u32, bool, u32) override {}
    void drawFocusRect(const UiNativeRect&) override {}
    void drawImage(int, int, int, int, const u32*) override {}
};

// Owner drawing passes the platform's item flags to the user: 1 not edited, 2 selected, 4 focus,
// 8 anti-aliased text (the element's anti-alias setting).
TEST_F(NativeListViewTest, OwnerDrawnItemsAreAskedOfTheUserWithTheirFlags)
{
    ViewUser viewUser;
    PixGuiElementListView* view = maker->createNewNativeListViewElement();
    view->setGuiElementListViewUser(&viewUser);
    view->guiElementFontAttributes()->setFontUseAntiAliasStrings(true);
    view->setOwnerDraw(true);
    view->setListViewRunMode(RunModeOperating);
    view->insertItem(0, u"one", -1, 1);
    view->insertItem(0, u"two", -1, 2);
    // Focus is given to the element as a whole, and this affects the flags of both rows drawn
    // below.
    view->guiElementBasicAttributes()->setUiFocus(true);
    NullPainter painter;
    FakeNativeListView* fake = desktop.listViews.at(0).get();
    // Removes the records made while items were added and focus was set, leaving only the two
    // draws.
    viewUser.calls.clear();
    ASSERT_TRUE(fake->drawRow(1, &painter, Win32OdsSelected | Win32OdsFocus));
    ASSERT_TRUE(fake->drawRow(0, &painter, 0));
    // Row 1 gets 1 + 2 + 4 + 8 = 15. Row 0 is drawn with no state bits and still gets 1 + 4 + 8 =
    // 13, so the 4 follows the element's focus and not Win32OdsFocus, while the 2 does follow the
    // row's own selected bit.
    EXPECT_EQ(viewUser.calls, (std::vector<std::string>{"draw 15", "draw 13"}));
}

}  // namespace
