// A page of native elements on Qt's offscreen platform (Fusion style, the project's fonts): the
// elements made by a container over a window whose controls are Qt widgets, compared with
// cropped goldens (test/data/golden; ZAMTA_UPDATE_GOLDENS=1 writes them anew).
#include "Fid/Fid.h"
#include "GoldenImage.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementNativeButton.h"
#include "GuiElement/GuiElementNativeListBox1.h"
#include "GuiElement/GuiElementNativeTabControl1.h"
#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "GuiElement/GuiElementStatusBar1.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include "OffscreenApp.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one native window on the Qt desktop for each test and puts an element container over it;
// a test makes elements through `maker`, photographs them with shot() and compares the pixels.
// SetUp links manager, window, container helper and element constructor in that order, and
// TearDown takes them apart from the helper back to the manager. The members are plain pointers,
// so that order is what keeps one object from outliving another it was given. `parent` is the Qt
// widget behind `window` and is the widget that gets grabbed.
class NativeElementsOnQt : public ::testing::Test
{
protected:
    MyWin32UiManager* manager = nullptr;
    Win32UiWindow* window = nullptr;
    QWidget* parent = nullptr;
    RecordingWidgitContainer root;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* maker = nullptr;
    int shots_ = 0;

    void SetUp() override
    {
        EnsureOffscreenApp();
        Win32ResetUiControlFactories();
        manager = new MyWin32UiManager(UiQtNativeDesktop());
        manager->setRunMode(RunModeOperating);
        window = manager->newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        window->setClientSize(360, 260);
        parent = UiQtNativeWidget(window->nativeWindow());
        {
            FidSystemScope system;
            // Qt skips the background fill of a widget marked as painting all its own pixels. The
            // mark has to go, or the grey set below would not appear between the elements.
            parent->setAttribute(Qt::WA_OpaquePaintEvent, false);
            QPalette palette = parent->palette();
            palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
            parent->setPalette(palette);
            parent->setAutoFillBackground(true);
            parent->show();
            QCoreApplication::processEvents();
        }
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setNativeParentWindow(window);
        helper->setRunMode(RunModeOperating);
        maker = helper->guiElementContainerHelper()->guiElementConstructor();
    }
    void TearDown() override
    {
        // The helper goes before the window, which it was given as its native parent.
        helper->deleteMe();
        // Asks for index 0 each time, so the loop ends only because deleteMe() takes the control
        // out of the constructor's list. Counting an index upwards would skip every second control
        // as the list closes up.
        while (PixUiWin32Control* control = window->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        window->releaseUiWindow();
        delete manager;
        FidSystemScope system;
        // No event loop runs after the test, so the deletions Qt has put off are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window's pixels in the rectangle, as RGBA.
    std::vector<u8> shot(int x, int y, int w, int h)
    {
        FidSystemScope system;
        // Lets pending layout and show events take effect before the picture is taken.
        QCoreApplication::processEvents();
        // grab() draws the widget with its children. RGBA8888 fixes the byte order as R, G, B, A
        // on any machine, which a golden compared by bytes needs.
        const QImage image = parent->grab().toImage().copy(x, y, w, h).convertToFormat(QImage::Format_RGBA8888);
        // The counter rises only when a picture is written. In the test below the page is
        // native-1.png, the list native-2.png and the shortened list native-3.png.
        if (const char* out = std::getenv("ZAMTA_SCREENSHOT_DIR"))
            image.save(QString::fromUtf8(out) + QStringLiteral("/native-%1.png").arg(++shots_));
        std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
        // Copies row by row through constScanLine(), so the result is tightly packed whatever the
        // image's row stride: 360 x 260 pixels give 374400 bytes.
        for (int row = 0; row < h; ++row)
            std::copy(image.constScanLine(row), image.constScanLine(row) + w * 4, rgba.begin() + row * w * 4);
        return rgba;
    }
    static void place(PiGuiElementBasicAttributes* basic, int x, int y, int w, int h)
    {
        basic->setWidth(w);
        basic->setHeight(h);
        basic->setPosition(x, y);
    }
};

// Puts one element of each kind at a fixed place, so that a single picture covers them all, then
// narrows the check to the list box.
TEST_F(NativeElementsOnQt, APageOfNativeControls)
{
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    place(button->guiElementBasicAttributes(), 10, 10, 80, 24);
    button->setSimpleButtonRunMode(RunModeOperating);
    button->setButtonText(u"OK");

    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    place(edit->guiElementBasicAttributes(), 100, 10, 120, 26);
    edit->setEditBoxRunMode(RunModeOperating);
    edit->setTextValue(u"typed");

    PixGuiElementListBox2* list = maker->createNewNativeListBoxElement();
    place(list->guiElementBasicAttributes(), 10, 50, 100, 80);
    list->guiElementFontAttributes()->setFontPointSize(11);
    list->setListBox2RunMode(RunModeOperating);
    for (auto [text, value] : {std::pair{u"pear", 1}, {u"apple", 2}, {u"Fig", 3}})
        list->addItem(text, value);

    PixGuiElementTrackBar* slider = maker->createNewNativeTrackBarElement();
    place(slider->guiElementBasicAttributes(), 120, 50, 120, 33);
    // The maximum is set before the value, so 5 is already within the range when it arrives.
    slider->setSliderMax(10);
    slider->setSliderValue(5);
    slider->setTrackBarRunMode(RunModeOperating);

    PixGuiElementProgressBar* progress = maker->createNewProgressBar();
    place(progress->guiElementBasicAttributes(), 120, 90, 120, 24);
    progress->setProgressPos(40);
    progress->setProgressBarRunMode(RunModeOperating);

    PixGuiElementTabControl* tabs = maker->createNewNativeTabControlElement();
    place(tabs->guiElementBasicAttributes(), 250, 10, 100, 60);
    tabs->setTabControlRunMode(RunModeOperating);
    tabs->addTab(u"One", 1, 0);
    tabs->addTab(u"Two", 2, 0);
    // 2 is the number that "Two" was added with.
    tabs->selectTab(2);

    PixGuiElementTreeView* tree = maker->createNewNativeTreeViewElement();
    place(tree->guiElementBasicAttributes(), 250, 80, 100, 80);
    tree->setTreeViewRunMode(RunModeOperating);
    // The returned id is passed as the parent of "pear" below. The parent is then expanded, since
    // a child of a closed item would not show in the picture.
    const UiTreeViewItemId fruit = tree->insertItem(u"fruit", -1, -1, 0, 1, 0);
    tree->insertItem(u"pear", -1, -1, fruit, 2, 0);
    tree->expandItem(fruit, true);

    PixGuiElementStatusBar* status = maker->createNewStatusBar();
    status->setStatusBarRunMode(RunModeOperating);
    // As in a Win32 status bar, the numbers are right edges, and -1 runs the last part to the end
    // of the bar.
    const int parts[] = {100, -1};
    status->setParts(2, parts);
    status->setPartText(0, u"ready");

    {
        // No caret or focus frame in the pictures.
        FidSystemScope system;
        // focusWidget() is null when nothing has the focus. A blinking caret would make the
        // picture depend on the moment it was taken.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    EXPECT_EQ(CompareWithGolden(shot(0, 0, 360, 260), 360, 260, "native-page"), "");
    // The list crop; the list without one of its items does not match it.
    EXPECT_EQ(CompareWithGolden(shot(10, 50, 100, 80), 100, 80, "native-list"), "");
    // When goldens are being written, the comparison below would store the shortened list as the
    // list's golden. Only the variable's presence counts, so a value of 0 returns here as well.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr)
        return;
    list->removeItem(2);
    // Shows that the comparison can fail: a missing item has to be enough to tell the two pictures
    // apart.
    EXPECT_NE(CompareWithGolden(shot(10, 50, 100, 80), 100, 80, "native-list"), "");
}

}  // namespace
