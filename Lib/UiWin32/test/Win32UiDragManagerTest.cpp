// The drag manager over the recording desktop: the picture's nested hiding, the sink under the
// pointer (left before the next is entered), the cursor, and the drop.
#include "ControlFixture.h"
#include "UiWin32/Win32UiDragManager.h"
#include "UiWin32/Win32UiTreeView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sink recording its calls, standing on a control's window.
class RecordingSink final : public PixUiDragSink
{
public:
    RecordingSink(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
    // Null until SetUp assigns a tree. Positions reach the sink relative to this control's window.
    PixUiWin32Control* control = nullptr;
    // Returned by dragEnter and dragOver alike. Bit 0 set accepts the drag, so 1 accepts while 0
    // and 2 refuse.
    int answer = 1;
    // Returned by drop. A value other than 0 is passed on to the source's dragFinished.
    int result = 4;
    PixUiWin32Control* dropControl() override { return control; }
    int dragEnter(PixUiDragSource*, int x, int y, int flag) override
    {
        note("enter", x, y, flag);
        return answer;
    }
    int dragOver(int x, int y, int flag) override
    {
        note("over", x, y, flag);
        return answer;
    }
    void dragLeave() override { log_->push_back(name_ + " leave"); }
    // The flag comes before the position here, unlike in dragEnter and dragOver. All are ints, so
    // a mix-up would compile, and note() puts them back in one order for the log.
    int drop(PixUiDragSource*, int flag, int x, int y) override
    {
        note("drop", x, y, flag);
        return result;
    }

private:
    void note(const char* what, int x, int y, int flag)
    {
        log_->push_back(name_ + " " + what + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(flag));
    }
    std::string name_;
    // Shared by both sinks and the source, which is what lets a test check the order of calls
    // between them.
    std::vector<std::string>* log_;
};

class RecordingSource final : public PixUiDragSource, public PixUiDragImageDisplay
{
public:
    explicit RecordingSource(std::vector<std::string>* log) : log_(log) {}
    PixUiDragImageDisplay* dragImageFace() override { return this; }
    // Does nothing: the tests hide and show the picture through the manager's own display instead.
    void showDragImage(bool) override {}
    UiDropDescription describeDrop(u64, int, int) override { return nullptr; }
    void dragFinished(int result) override { log_->push_back("finished " + std::to_string(result)); }

private:
    std::vector<std::string>* log_;
};

class DragManagerTest : public ControlFixture
{
protected:
    // Declared before the recorders that keep its address, so it is destroyed after them.
    std::vector<std::string> log;
    RecordingSink left{"left", &log};
    RecordingSink right{"right", &log};
    RecordingSource source{&log};
    // Within this fixture the name hides the manager object used by the button tests.
    Win32UiDragManager* manager = nullptr;
    Win32UiTreeView* leftTree = nullptr;
    Win32UiTreeView* rightTree = nullptr;

    void SetUp() override
    {
        ControlFixture::SetUp();
        // The origin is not zero, so a mix-up of window and screen positions shows up in the
        // numbers.
        native->setGeometry(100, 50, 400, 300);
        leftTree = tree(0);
        // The trees cover columns 0 to 149 and 200 to 349, with a gap between them.
        rightTree = tree(200);
        manager = Win32UiDragManager::make(&desktop);
        manager->setRunMode(RunModeOperating);
        // The recording sinks stand on the trees' windows in place of the trees' own.
        left.control = leftTree;
        right.control = rightTree;
        manager->registerDropTarget(leftTree->controlHandle(), &left);
        manager->registerDropTarget(rightTree->controlHandle(), &right);
    }
    void TearDown() override
    {
        // Goes first, while the desktop it was made on and the registered trees are still there.
        manager->deleteMe();
        ControlFixture::TearDown();
    }
    Win32UiTreeView* tree(int x)
    {
        PixUiTreeView* face = maker()->newUiTreeView();
        face->setPosition(x, 0);
        face->setWidth(150);
        face->setHeight(100);
        // Needed before controlHandle() is used for registration, because the window is made by
        // this call.
        face->setTreeViewRunMode(RunModeOperating);
        return dynamic_cast<Win32UiTreeView*>(face);
    }
    void begin()
    {
        UiNativeDragPicture picture;
        picture.width = picture.height = 4;
        picture.pixels.assign(16, 0xFFFFFFFF);
        // The last pair is the starting point in the native window: (5, 5) with the origin at
        // (100, 50) places the picture at (105, 55).
        manager->beginDrag(leftTree, &source, picture, 2, 2, 5, 5);
    }
    // The newest picture, so it is valid only after begin().
    FakeNativeDragImage* image() { return desktop.dragImages.back().get(); }
};

TEST_F(DragManagerTest, NestedHidesKeepThePictureHiddenUntilTheOutermostShow)
{
    begin();
    EXPECT_TRUE(image()->visible);
    EXPECT_EQ(image()->x, 105);
    EXPECT_EQ(image()->y, 55);
    PixUiDragImageDisplay* display = manager->dragImageFace();
    display->showDragImage(false);
    display->showDragImage(false);
    EXPECT_FALSE(image()->visible);
    display->showDragImage(true);
    EXPECT_FALSE(image()->visible);
    // Two hides and one show leave a count of 1, and the picture returns only at 0.
    EXPECT_EQ(manager->hideCount(), 1);
    display->showDragImage(true);
    EXPECT_TRUE(image()->visible);
    // The second hide did not reach the native picture. Of the two shows, one came from beginDrag
    // and one from the outermost show.
    EXPECT_EQ(image()->hides, 1);
    EXPECT_EQ(image()->shows, 2);
}

TEST_F(DragManagerTest, TheOldSinkIsLeftBeforeTheNewOneIsEnteredAndOnlyMoveIsOffered)
{
    begin();
    manager->dragMove(10, 20);
    manager->dragMove(11, 21);
    // Entering replaces the over call for that move: the log has "right enter 30 40" and no over
    // for the same point.
    manager->dragMove(230, 40);  // 30 pixels into the right tree
    right.answer = 2;            // any answer without bit 0 refuses
    manager->dragMove(231, 40);
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Forbidden);
    manager->dragMove(600, 40);  // over no control
    EXPECT_EQ(log, (std::vector<std::string>{"left enter 10 20 1", "left over 11 21 1", "left leave",
                                             "right enter 30 40 1", "right over 31 40 1", "right leave"}));
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Forbidden);
    EXPECT_EQ(manager->currentSink(), nullptr);
    // The left sink still answers 1, so entering it again brings the arrow back after the refusal.
    manager->dragMove(20, 20);
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Arrow);
    EXPECT_EQ(image()->x, 120);
    EXPECT_EQ(image()->y, 70);
}

TEST_F(DragManagerTest, ADropAskedAgainReportsOnlyANonZeroResult)
{
    struct Case
    {
        int answer;
        int result;
        std::vector<std::string> expected;
    };
    // Releasing asks dragOver once more at the drop point, and only an accepting answer leads to
    // drop. With result 4 the source hears "finished 4" before the sink is left. With result 0 it
    // hears nothing, and with answer 0 there is no drop at all.
    const Case cases[] = {
        {1, 4, {"right enter 30 40 1", "right over 30 40 1", "right drop 30 40 1", "finished 4", "right leave"}},
        {1, 0, {"right enter 30 40 1", "right over 30 40 1", "right drop 30 40 1", "right leave"}},
        {0, 4, {"right enter 30 40 1", "right over 30 40 1", "right leave"}},
    };
    for (const Case& c : cases) {
        log.clear();
        right.answer = c.answer;
        right.result = c.result;
        // One manager serves all the drags, so each round also shows that the one before left no
        // state behind.
        begin();
        manager->dragMove(230, 40);
        manager->endDrag(true, 230, 40);
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(image()->alive);
        EXPECT_FALSE(manager->dragging());
        // The cursor is restored whether or not the drop was accepted.
        EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Restore);
    }
    // Cancelled: left without a drop; released over nothing: nothing at all.
    log.clear();
    begin();
    manager->dragMove(230, 40);
    // Cancelling does not ask dragOver again, so the sink sees only the enter and the leave.
    manager->endDrag(false, 230, 40);
    begin();
    manager->dragMove(600, 40);
    manager->endDrag(true, 600, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"right enter 30 40 1", "right leave"}));
}

}  // namespace
