// The window layer's controls on Qt widgets (offscreen platform, Fusion style, the project's
// fonts): the widgets they become, the notifications synthesised from the widgets' signals reaching
// the controls' users, and the look in screenshots (goldens in test/data; ZAMTA_UPDATE_GOLDENS=1
// writes them anew, ZAMTA_SCREENSHOT_DIR keeps every screenshot).
#include "Fid/Fid.h"
#include "Ui/UiKeyCode.h"
#include "UiQt/UiQtNativeControls.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiEditBox.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiListBox.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiProgressBar.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "UiWin32/Win32UiTabControl.h"
#include "UiWin32/Win32UiTrackBar.h"
#include "UiWin32/Win32UiTreeView.h"
#include "UiWin32/Win32UiListView.h"
#include "UiWin32/Win32UiDirNameRequest.h"
#include "UiWin32/Win32UiImageList.h"
#include "Gra/GraPixels.h"
#include "EventApi/PoEventScheduler.h"
#include "VirtualClock.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSizeGrip>
#include <QSlider>
#include <QTabBar>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QFileDialog>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "OffscreenApp.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Notes = std::vector<std::string>;

// Sends the event synchronously inside a FidSystemScope: when this returns, the widget has handled
// it and the users' notes can be read. sendEvent takes no ownership, so callers may pass events
// that live on their stack.
void Send(QObject* w, QEvent* e)
{
    FidSystemScope system;
    QApplication::sendEvent(w, e);
}

// Presses and releases the left button at a point in w's own coordinates. Item views handle the
// mouse on their viewport, so for a list or tree pass the viewport, not the view.
void Click(QWidget* w, QPoint at, bool twice = false)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons argument is the state after the event, hence NoButton on a release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    Send(w, &press);
    Send(w, &release);
    if (twice) {
        // Qt delivers the second press of a double click as MouseButtonDblClick in place of a
        // press, so the whole sequence is press, release, double click, release.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        Send(w, &dbl);
        Send(w, &release);
    }
}

// A key with its X scan code and key symbol, as the X server gives them.
void Key(QWidget* w, int key, const QString& text)
{
    // A key without a case below is sent with scan code and symbol 0, so add a case before testing
    // code that reads the native values.
    u32 scan = 0, sym = 0;
    switch (key) {
    case Qt::Key_Return: scan = 36; sym = 0xff0d; break;
    case Qt::Key_Tab: scan = 23; sym = 0xff09; break;
    case Qt::Key_A: scan = 38; sym = 0x61; break;
    case Qt::Key_F2: scan = 68; sym = 0xffbf; break;
    case Qt::Key_Delete: scan = 119; sym = 0xffff; break;
    case Qt::Key_Escape: scan = 9; sym = 0xff1b; break;
    default: break;
    }
    // The three numbers after the modifiers are the native scan code, native key symbol and native
    // modifiers. Return, for example, goes out as Qt::Key_Return with 36 and 0xff0d.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scan, sym, 0, text);
    Send(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scan, sym, 0, text);
    Send(w, &release);
}

// Renders the widget with its children into an image. Pending events run first so that layouts,
// scrolling and state changes are in the picture, and the fixed RGB32 format makes pixels from
// different shots comparable.
QImage Shot(QWidget* w)
{
    FidSystemScope system;
    QCoreApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Does nothing unless ZAMTA_SCREENSHOT_DIR is set. The results of the saves are not checked, so a
// directory that does not exist leaves no files and fails no test.
void Keep(const QImage& image, const char* name)
{
    if (const char* out = std::getenv("ZAMTA_SCREENSHOT_DIR")) {
        const QString base = QString::fromUtf8(out) + QStringLiteral("/") + QString::fromUtf8(name);
        image.save(base + QStringLiteral(".png"));
        // And four times the size, to look at the pixels.
        image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(base + QStringLiteral("-x4.png"));
    }
}

// Compares with the golden of that name, pixel for pixel.
void ExpectGolden(const QImage& image, const char* name)
{
    // Kept before any check, so the picture is on disk even when an assertion below leaves the
    // function.
    Keep(image, name);
    const QString path = QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png");
    // The mere presence of the variable counts, whatever its value: ZAMTA_UPDATE_GOLDENS=0
    // rewrites the goldens too. Nothing is compared in that mode.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr) {
        // A failing ASSERT returns from ExpectGolden alone. The calling test is marked as failed
        // but runs on with its next line.
        ASSERT_TRUE(image.save(path));
        return;
    }
    QImage golden(path);
    // A missing golden is a failure and is not created silently.
    ASSERT_FALSE(golden.isNull()) << "no golden " << name;
    // A PNG may load in another pixel format. After the conversion both images have opaque RGB32
    // pixels, and comparing whole pixel values compares just the colours.
    golden = golden.convertToFormat(QImage::Format_RGB32);
    // The sizes must agree before the loop, which walks the new image's size and reads the golden
    // at the same coordinates.
    ASSERT_EQ(golden.size(), image.size()) << name;
    // Differing pixels are counted, not reported one by one, so a failure gives one number: a few
    // for a moved edge, thousands for a wrong background.
    int differ = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differ += golden.pixel(x, y) != image.pixel(x, y);
    EXPECT_EQ(differ, 0) << name;
}

// Drops the alpha byte, which RGB32 sets to 0xFF: a pixel of 0xFFC0C0C0 reads as 0xC0C0C0 and can
// be compared with a plain colour value.
u32 Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Gives each test a running top-level window whose Qt widget is reachable as parent. Tests create
// controls through maker(), look up the resulting widgets under parent, drive those with Qt events
// and compare what the control and its user report. Controls are released by the test itself,
// before TearDown releases the window.
class ControlsOnQt : public ::testing::Test
{
protected:
    MyWin32UiManager* manager = nullptr;
    Win32UiWindow* window = nullptr;
    // Borrowed from the window's native window. It goes with the window and is not deleted here.
    QWidget* parent = nullptr;

    void SetUp() override
    {
        // Must come first: Qt needs its application object before any widget exists.
        EnsureOffscreenApp();
        Win32ResetUiControlFactories();
        manager = new MyWin32UiManager(UiQtNativeDesktop());
        manager->setRunMode(RunModeOperating);
        window = manager->newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        // Tests rely on this size when they pick points. The drag test, for instance, uses (315,
        // 190) as a place inside the window but outside both trees.
        window->setClientSize(320, 200);
        parent = UiQtNativeWidget(window->nativeWindow());
        // Opened only for the direct Qt calls that follow. The window layer's calls above run
        // outside it, as they do in the tests.
        FidSystemScope system;
        // The window's own user paints its client area; here a plain grey stands for it.
        parent->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QPalette palette = parent->palette();
        palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        parent->setPalette(palette);
        parent->setAutoFillBackground(true);
        parent->show();
        // Qt reports a focus widget only within the active window, so the focus checks of the
        // tests depend on this and on the event processing after it.
        parent->activateWindow();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes before the manager that created it.
        window->releaseUiWindow();
        delete manager;
        FidSystemScope system;
        // No event loop runs here, so objects handed to deleteLater would stay alive. A null
        // receiver flushes them for all objects, and the next test starts without leftover
        // widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PixUiElementConstructor* maker() { return window->uiElementConstructor(); }
    // Finds the one widget of class W below parent. The result is null for none and for several,
    // so asserting non-null also proves that a control made exactly one such widget. The search is
    // recursive and accepts subclasses.
    template <class W>
    W* only()
    {
        const auto found = parent->findChildren<W*>();
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Renders the whole window and cuts the rectangle out, in client coordinates. The cut
    // therefore shows a control as it lies on the window, background included.
    QImage region(int x, int y, int w, int h) { return Shot(parent).copy(x, y, w, h); }
};

// Writes each notification down with the id given to setButtonUser, so several buttons can share
// one user and the order between them stays visible.
class ButtonUser final : public PixUiButtonUser
{
public:
    Notes notes;
    void onButtonClicked(int id) override { notes.push_back("clicked " + std::to_string(id)); }
    void onButtonFocus(int id, bool gained) override
    {
        notes.push_back(std::string(gained ? "focus " : "blur ") + std::to_string(id));
    }
};

// Not passed to the button in the test below, which sets the four edge colours alone: this is the
// face the button is expected to have by default.
constexpr u32 kFace = 0x77CCDD;
constexpr u32 kLight = 0xBBE6EE;
constexpr u32 kShadow = 0x5C868F;
constexpr u32 kDark = 0x404040;
constexpr u32 kHighlight = 0xFFFFFF;

// Checks the drawing twice: against goldens and by reading single edge pixels. The pixel checks
// still hold when the goldens are being rewritten, so a wrong edge cannot slip into a new golden
// unnoticed.
TEST_F(ControlsOnQt, OwnerDrawnButtonsPaintTheirFaceAndEdgesPixelByPixel)
{
    PixUiButton* button = maker()->newUiButton();
    ASSERT_NE(button, nullptr);
    button->setButtonColours(kHighlight, kLight, kShadow, kDark);
    button->setButtonText(u"Enter");
    button->setPosition(10, 10);
    button->setWidth(80);
    button->setHeight(24);
    button->setButtonRunMode(RunModeOperating);
    // Found by position: the button covers x 10 to 89 and y 10 to 33, so (20, 20) lies inside it.
    auto* widget = static_cast<QAbstractButton*>(parent->childAt(20, 20));
    ASSERT_NE(widget, nullptr);
    // QFontInfo names the font that was really matched, not the one asked for, so this fails when
    // the font is not available and a substitute is used.
    EXPECT_EQ(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(widget->font().bold());

    for (const bool down : {false, true}) {
        SCOPED_TRACE(down);
        {
            FidSystemScope system;
            // Changes the look alone: no mouse event is involved and no click is reported.
            widget->setDown(down);
        }
        const QImage shot = region(10, 10, 80, 24);
        ExpectGolden(shot, down ? "owner-drawn-button-sunken" : "owner-drawn-button-raised");
        // The sunken look swaps the raised colours across the diagonal. Raised, the outer left and
        // top are 0xFFFFFF and the outer right and bottom 0x404040; sunken, it is the other way
        // round. The inner ring does the same with the light and shadow colours.
        const u32 outerLT = down ? kDark : kHighlight;
        const u32 innerLT = down ? kShadow : kLight;
        const u32 outerRB = down ? kHighlight : kDark;
        const u32 innerRB = down ? kLight : kShadow;
        // Stops at y 22: the corner pixel (0, 23) belongs to the bottom edge, which is checked
        // over its full width below. The top row likewise leaves x 79 to the right edge.
        for (int y = 0; y < 23; ++y)
            ASSERT_EQ(Rgb(shot, 0, y), outerLT) << y;
        for (int x = 0; x < 79; ++x)
            ASSERT_EQ(Rgb(shot, x, 0), outerLT) << x;
        // The inner ring follows the same corner rule one pixel further in: its left line ends at
        // y 21, because (1, 22) belongs to the inner bottom line.
        for (int y = 1; y < 22; ++y)
            ASSERT_EQ(Rgb(shot, 1, y), innerLT) << y;
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ(Rgb(shot, 79, y), outerRB) << y;
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(Rgb(shot, x, 23), outerRB) << x;
        for (int y = 1; y < 23; ++y)
            ASSERT_EQ(Rgb(shot, 78, y), innerRB) << y;
        for (int x = 1; x < 79; ++x)
            ASSERT_EQ(Rgb(shot, x, 22), innerRB) << x;
        // Beyond the two edge rings and clear of the centred text.
        EXPECT_EQ(Rgb(shot, 4, 4), kFace);
        // The text is drawn in black inside the face.
        bool black = false;
        // The search leaves out both edge rings, so a black pixel can only come from the text; the
        // darkest edge colour is 0x404040 anyway.
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 78; ++x)
                black = black || Rgb(shot, x, y) == 0x000000;
        EXPECT_TRUE(black);
    }
    // Disabled: the text in the shadow colour, never black.
    {
        FidSystemScope system;
        widget->setDown(false);
    }
    button->setEnabled(false);
    // Kept as a screenshot but not compared with a golden; the two pixel rules below decide.
    const QImage greyed = region(10, 10, 80, 24);
    Keep(greyed, "owner-drawn-button-disabled");
    bool shadowText = false;
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 78; ++x) {
            ASSERT_NE(Rgb(greyed, x, y), 0x000000u);
            // The inner shadow lines at x 78 and y 22 lie outside the loops, so a shadow-coloured
            // pixel found here is text.
            shadowText = shadowText || Rgb(greyed, x, y) == kShadow;
        }
    EXPECT_TRUE(shadowText);
    button->releaseButton();
}

// One control class turns into four Qt classes, chosen by setCheckBox, setGroupBox or
// setStaticLabel before the run mode is set, and a push button when none of them is called.
TEST_F(ControlsOnQt, ButtonKindsBecomeTheirWidgetsAndReportClicksAndFocus)
{
    ButtonUser user;
    PixUiButton* push = maker()->newUiButton();
    push->setButtonUser(&user, 11);
    push->setButtonText(u"Push");
    push->setPosition(10, 10);
    push->setButtonRunMode(RunModeOperating);
    PixUiButton* check = maker()->newUiButton();
    check->setButtonUser(&user, 12);
    check->setCheckBox(true);
    check->setButtonText(u"Check");
    check->setPosition(10, 50);
    check->setButtonRunMode(RunModeOperating);
    PixUiButton* group = maker()->newUiButton();
    group->setGroupBox(true);
    group->setButtonText(u"Group");
    group->setPosition(150, 10);
    group->setHeight(80);
    group->setButtonRunMode(RunModeOperating);
    PixUiButton* label = maker()->newUiButton();
    label->setStaticLabel(true);
    label->setButtonText(u"Label");
    label->setPosition(150, 100);
    label->setButtonRunMode(RunModeOperating);

    // Each lookup also proves that the kinds do not overlap: a second QPushButton, for example,
    // would make the first result null.
    auto* pushWidget = only<QPushButton>();
    auto* checkWidget = only<QCheckBox>();
    auto* groupWidget = only<QGroupBox>();
    auto* labelWidget = only<QLabel>();
    ASSERT_TRUE(pushWidget && checkWidget && groupWidget && labelWidget);
    EXPECT_EQ(pushWidget->text(), QStringLiteral("Push"));
    EXPECT_EQ(groupWidget->title(), QStringLiteral("Group"));
    EXPECT_FALSE(labelWidget->isEnabled());
    // The test has not disabled the label: being a static label is enough.
    EXPECT_FALSE(label->enabled());
    // Neither width nor height was set, so 100 by 30 are the control's defaults. The label's
    // region below counts on the same size.
    EXPECT_EQ(pushWidget->geometry(), QRect(10, 10, 100, 30));

    Keep(Shot(parent), "buttons-default");
    // The disabled label still reads as plain dark text.
    const QImage labelShot = region(150, 100, 100, 30);
    // A style normally greys the text of a disabled widget. One pixel darker than grey level 0x40
    // shows that this label's text escapes that.
    bool dark = false;
    for (int y = 0; y < labelShot.height(); ++y)
        for (int x = 0; x < labelShot.width(); ++x)
            dark = dark || qGray(labelShot.pixel(x, y)) < 0x40;
    EXPECT_TRUE(dark);
    Click(pushWidget, QPoint(5, 5));
    EXPECT_EQ(user.notes.back(), "clicked 11");
    // A plain check box changes only when its owner checks it.
    Click(checkWidget, QPoint(5, 10));
    // The click is reported although the box keeps its state. The owner decides, and the next
    // lines show setChecked changing the widget and the control together.
    EXPECT_EQ(user.notes.back(), "clicked 12");
    EXPECT_FALSE(check->checked());
    check->setChecked(true);
    EXPECT_TRUE(checkWidget->isChecked());
    EXPECT_TRUE(check->checked());
    // Puts the focus on the check box before the notes are cleared, so the sequence below starts
    // from a known holder and includes its loss.
    check->setFocus(true);
    user.notes.clear();
    push->setFocus(true);
    push->setFocus(false);
    // When the focus moves, the old holder's loss comes before the new holder's gain.
    // setFocus(false) then gives the focus up without another button taking it.
    EXPECT_EQ(user.notes, (Notes{"blur 12", "focus 11", "blur 11"}));
    Keep(Shot(parent), "buttons-checked");
    for (PixUiButton* b : {push, check, group, label})
        b->releaseButton();
}

// A user may release its button from the click (a dialog closing itself).
TEST_F(ControlsOnQt, AButtonReleasedFromItsOwnClickIsGoneSafely)
{
    class Closer final : public PixUiButtonUser
    {
    public:
        PixUiButton* button = nullptr;
        void onButtonClicked(int) override
        {
            // Runs inside the widget's own click signal, so the widget's code is still on the
            // stack when its control is released.
            button->releaseButton();
            button = nullptr;
        }
        void onButtonFocus(int, bool) override {}
    } closer;
    closer.button = maker()->newUiButton();
    closer.button->setButtonUser(&closer, 5);
    closer.button->setButtonText(u"Close");
    closer.button->setButtonRunMode(RunModeOperating);
    auto* widget = only<QPushButton>();
    ASSERT_NE(widget, nullptr);
    Click(widget, QPoint(5, 5));
    // The pointer is cleared only in the callback, so null proves that the click arrived and that
    // the release returned.
    EXPECT_EQ(closer.button, nullptr);
    {
        FidSystemScope system;
        // A widget cannot be destroyed while it is still emitting a signal, so its deletion may be
        // deferred. It is looked for only after the deferred deletions have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(parent->findChild<QPushButton*>(), nullptr);
}

class EditUser final : public PixUiEditBoxUser
{
public:
    Notes notes;
    void onEditBoxFocusLost() override { notes.push_back("lost"); }
    void onStringEntered() override { notes.push_back("entered"); }
    void onTabPressed() override { notes.push_back("tab"); }
    void onTextChanged() override { notes.push_back("changed"); }
};

// The same control class serves both kinds of box. In a single line, Enter and Tab are told to the
// user and kept from the widget; in several lines, Enter is ordinary input that changes the text.
TEST_F(ControlsOnQt, EditBoxesTakeEnterAndTabThroughTheirSinkAndCutALineFeed)
{
    EditUser user;
    PixUiEditBox* box = maker()->newUiEditBox();
    box->setEditBoxUser(&user);
    box->setPosition(10, 10);
    box->setWidth(200);
    box->setHeight(24);
    // Colours are 0xRRGGBB: blue text on yellow. The pixel check further down reads the background
    // back in the same order.
    box->setTextColour(0x0000FF);
    box->setBackgroundColour(0xFFFF00);
    box->setEditBoxRunMode(RunModeOperating);
    auto* line = only<QLineEdit>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(QFontInfo(line->font()).family(), QStringLiteral("URW Gothic"));
    box->setFocus(true);
    Key(line, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(std::u16string(box->textValue()), u"a");
    // Typing reports the change alone.
    EXPECT_EQ(user.notes, (Notes{"changed"}));
    user.notes.clear();
    Key(line, Qt::Key_Return, QStringLiteral("\r"));
    Key(line, Qt::Key_Tab, QStringLiteral("\t"));
    // There is no "changed" here: the two keys leave the text as it was.
    EXPECT_EQ(user.notes, (Notes{"entered", "tab"}));
    EXPECT_EQ(QApplication::focusWidget(), line);  // Tab did not move the focus: the sink took it
    user.notes.clear();
    // A line feed that reaches a single-line box ends the entry there.
    {
        FidSystemScope system;
        // Set on the Qt widget directly, past the control, as a paste would bring it in.
        line->setText(QStringLiteral("abc\ndef"));
    }
    EXPECT_EQ(line->text(), QStringLiteral("abc"));
    // The text is cut to "abc" and reported as one entry. No "changed" comes along, neither for
    // the set text nor for the cut.
    EXPECT_EQ(user.notes, (Notes{"entered"}));
    box->appendText(u"xyz");
    EXPECT_EQ(std::u16string(box->textValue()), u"abcxyz");
    const QImage shot = region(10, 10, 200, 24);
    Keep(shot, "edit-box-coloured");
    EXPECT_EQ(Rgb(shot, 100, 12), 0xFFFF00u);  // the background colour the box answered

    PixUiEditBox* multi = maker()->newUiEditBox();
    multi->setEditBoxUser(&user);
    // Must precede the run mode, as this is what makes the control a QPlainTextEdit instead of a
    // QLineEdit.
    multi->setMultiLine(true);
    multi->setPosition(10, 50);
    multi->setWidth(200);
    multi->setHeight(80);
    multi->setEditBoxRunMode(RunModeOperating);
    auto* plain = only<QPlainTextEdit>();
    ASSERT_NE(plain, nullptr);
    multi->setFocus(true);
    // Both boxes share one user, so the note comes from the first box, which loses the focus to
    // this one.
    EXPECT_EQ(user.notes.back(), "lost");
    user.notes.clear();
    Key(plain, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("\n"));
    // Unlike in the single-line box, Enter inserts a line and counts as a change, not as an entry.
    EXPECT_EQ(user.notes, (Notes{"changed"}));
    Keep(Shot(parent), "edit-boxes");
    box->releaseEditBox();
    multi->releaseEditBox();
}

class SliderUser final : public PixUiTrackBarUser
{
public:
    std::vector<int> values;
    void onSliderValueChanged(int value) override { values.push_back(value); }
};

// Drives the slider with Qt's own actions and checks the values the control makes of them, using
// its own step and page and keeping to its range of 10 to 20.
TEST_F(ControlsOnQt, SliderActionsBecomeTrackBarCodes)
{
    SliderUser user;
    PixUiTrackBar* bar = maker()->newUiTrackBar();
    bar->setTrackBarUser(&user);
    bar->setSliderMin(10);
    bar->setSliderMax(20);
    bar->setSliderStep(2);
    bar->setSliderPage(5);
    bar->setSliderValue(12);
    bar->setPosition(10, 10);
    bar->setWidth(200);
    bar->setHeight(30);
    bar->setTrackBarRunMode(RunModeOperating);
    auto* slider = only<QSlider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 10);
    EXPECT_EQ(slider->maximum(), 20);
    // The page of 5 set above is not given to the widget, yet the page action below moves by 5:
    // the control does that arithmetic itself.
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->value(), 12);
    Keep(Shot(parent), "track-bar-default");
    {
        FidSystemScope system;
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // line down: 12 + 2
        slider->triggerAction(QAbstractSlider::SliderPageStepSub);    // page up: 14 - 5
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        // While the slider is held down, a new position counts as a drag. The position is reported
        // once for the move and again for the release.
        slider->setSliderDown(true);
        slider->setSliderPosition(15);
        slider->setSliderDown(false);  // released: the slider's own position
    }
    // Traced from 12: a step adds 2 and gives 14; a page back would give 9 but stops at the
    // minimum 10; then the maximum 20; then 15 for the drag and 15 again for the release.
    EXPECT_EQ(user.values, (std::vector<int>{14, 10, 20, 15, 15}));
    EXPECT_EQ(bar->sliderValue(), 15);
    Keep(Shot(parent), "track-bar-moved");
    bar->releaseTrackBar();
}

TEST_F(ControlsOnQt, ProgressAndStatusBarsShowRangeAndParts)
{
    PixUiProgressBar* progress = maker()->newUiProgressBar();
    progress->setPosition(10, 10);
    progress->setWidth(200);
    progress->setHeight(20);
    progress->setProgressBarRunMode(RunModeOperating);
    auto* bar = only<QProgressBar>();
    ASSERT_NE(bar, nullptr);
    // No range was set, so 0 to 100 with position 0 is the default.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(progress->progressPos(), 0);
    Keep(region(10, 10, 200, 20), "progress-empty");
    progress->setProgressPos(50);
    EXPECT_EQ(bar->value(), 50);
    Keep(region(10, 10, 200, 20), "progress-half");

    // Widened before the status bar is made, so that the part widths below come out as whole
    // numbers.
    window->setClientSize(400, 200);
    PixUiStatusBar* status = maker()->newUiStatusBar();
    // The constructor for elements inside the bar exists only once the bar is running.
    EXPECT_EQ(status->guiElementConstructor(), nullptr);
    status->setStatusBarRunMode(RunModeOperating);
    EXPECT_NE(status->guiElementConstructor(), nullptr);
    // A width of -1 takes an equal share of what the fixed parts leave. Of 400 pixels, 100 are
    // fixed and the two open parts get 150 each, so the parts start at 0, 100 and 250.
    const int widths[3] = {100, -1, -1};
    status->setParts(3, widths);
    EXPECT_TRUE(status->setPartText(0, u"Ready"));
    // Part numbers run from 0, so 3 is one past the last of three parts and is refused.
    EXPECT_FALSE(status->setPartText(3, u"no part"));
    // No position or size was set. The bar takes the window's full width and lies along its
    // bottom, which is why the strip is cut out at y 180 of 200.
    EXPECT_EQ(status->width(), 400);
    EXPECT_EQ(status->height(), 20);
    const QImage strip = region(0, 180, 400, 20);
    Keep(strip, "status-bar");
    // Each part's frame: shadow on its left edge, light on its right one.
    // Each part's sunken frame: its own shadow line on the left, light on the right.
    constexpr u32 light = 0xFFFFFF, shadow = 0xA0A0A0, face = 0xF0F0F0;
    // The parts touch without a gap: pixel 99 is the light right edge of the first part and pixel
    // 100 the shadow that opens the second; 249 and 250 repeat this.
    for (int edge : {100, 250}) {
        EXPECT_EQ(Rgb(strip, edge - 1, 10), light) << edge;
        EXPECT_EQ(Rgb(strip, edge, 10), shadow) << edge;
    }
    EXPECT_EQ(Rgb(strip, 0, 10), shadow);
    EXPECT_EQ(Rgb(strip, 399, 10), light);
    // Inside the second part, away from the frame's side lines.
    EXPECT_EQ(Rgb(strip, 200, 1), face);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(status->getPartRect(1, &x, &y, &w, &h));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(w, 150);
    EXPECT_NE(parent->findChild<QSizeGrip*>(), nullptr);
    EXPECT_TRUE(parent->findChild<QSizeGrip*>()->isVisible());
    progress->releaseProgressBar();
    status->releaseStatusBar();
}

class ListUser final : public PixUiListBoxUser
{
public:
    Notes notes;
    void onItemDoubleClicked(u32 value) override { notes.push_back("double " + std::to_string(value)); }
    void onListBoxFocusLost() override { notes.push_back("lost"); }
    void onListBoxSelectionChanged() override { notes.push_back("changed"); }
    void onListBoxTabPressed() override { notes.push_back("tab"); }
};

// A list box and a combo box share one interface and one user class. The list sorts its items, the
// combo keeps the order of adding, and items are addressed by their value in both.
TEST_F(ControlsOnQt, ListsAreSortedCombosKeepTheirOrderAndTheUserIsTold)
{
    ListUser user;
    PixUiListBox* list = maker()->newUiListBox();
    list->setListBoxUser(&user);
    list->setPosition(10, 10);
    list->setWidth(120);
    list->setHeight(100);
    list->setListBoxRunMode(RunModeOperating);
    for (auto [text, value] : {std::pair{u"pear", 3u}, {u"apple", 1u}, {u"melon", 2u}})
        list->addItem(text, value);
    auto* widget = only<QListWidget>();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->item(0)->text(), QStringLiteral("apple"));
    EXPECT_EQ(widget->item(2)->text(), QStringLiteral("pear"));
    // The argument is an item's value, not its row: 2 is "melon", which sorting puts in row 1. The
    // click on "pear" in row 2 is therefore a real change.
    list->selectItem(2);
    EXPECT_EQ(list->nthSelected(0), 2u);
    EXPECT_TRUE(user.notes.empty());  // selections from code are not told
    Keep(Shot(parent), "list-selected");
    // visualItemRect answers in viewport coordinates, which is why the clicks go to the viewport.
    const QRect pear = widget->visualItemRect(widget->item(2));
    Click(widget->viewport(), pear.center());
    EXPECT_EQ(user.notes, (Notes{"changed"}));
    user.notes.clear();
    Click(widget->viewport(), pear.center(), true);
    // "pear" is already selected, so no "changed" comes before the double click. The number told
    // is the item's value 3, not its row 2.
    EXPECT_EQ(user.notes, (Notes{"double 3"}));
    user.notes.clear();
    list->setFocus(true);
    Key(widget, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(user.notes, (Notes{"tab"}));

    PixUiListBox* combo = maker()->newUiComboBox();
    combo->setListBoxUser(&user);
    combo->setPosition(150, 10);
    combo->setWidth(120);
    // The height of the opened list is separate from the height of the closed box, which stays 24
    // as set below.
    combo->setDropDownHeight(120);
    combo->setHeight(24);
    combo->setListBoxRunMode(RunModeOperating);
    for (auto [text, value] : {std::pair{u"pear", 3u}, {u"apple", 1u}})
        combo->addItem(text, value);
    auto* box = only<QComboBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0), QStringLiteral("pear"));
    EXPECT_EQ(box->height(), 24);
    combo->selectItem(1);
    EXPECT_EQ(combo->nthSelected(0), 1u);
    // Asking past the last selected item gives 0. As 0 is the answer for "no such item", it cannot
    // be told apart from an item whose value is 0.
    EXPECT_EQ(combo->nthSelected(1), 0u);
    Keep(Shot(parent), "list-and-combo");
    list->releaseListBox();
    combo->releaseListBox();
}

// The platform list compares texts without regard to case, as the list it stands for does.
TEST_F(ControlsOnQt, ListsSortWithoutRegardToCase)
{
    PixUiListBox* list = maker()->newUiListBox();
    list->setListBoxRunMode(RunModeOperating);
    // A comparison by character code would put "Fig" first, since F (0x46) comes before a (0x61).
    // The expected place between "banana" and "pear" tells the two orders apart.
    for (auto [text, value] : {std::pair{u"pear", 1u}, {u"apple", 2u}, {u"Fig", 3u}, {u"banana", 4u}})
        list->addItem(text, value);
    auto* widget = only<QListWidget>();
    ASSERT_NE(widget, nullptr);
    QStringList texts;
    for (int i = 0; i < widget->count(); ++i)
        texts << widget->item(i)->text();
    EXPECT_EQ(texts, (QStringList{"apple", "banana", "Fig", "pear"}));
    // The value 3 belongs to "Fig", which sits in row 2 after sorting.
    list->selectItem(3);
    EXPECT_EQ(list->nthSelected(0), 3u);
    list->releaseListBox();
}

class TabUser final : public PixUiTabControlUser
{
public:
    std::vector<int> selected;
    void onTabSelected(int tabId) override { selected.push_back(tabId); }
};

// Tabs are known to the user by id and to Qt by index. The test checks the translation both ways
// and that changes made from code stay untold.
TEST_F(ControlsOnQt, TheTabStripIsDrawnInItsColoursAndToldOnlyOfClicks)
{
    TabUser user;
    PixUiTabControl* tabs = maker()->newUiTabControl();
    tabs->setUiTabControlUser(&user);
    tabs->setPosition(10, 10);
    tabs->setWidth(300);
    tabs->setHeight(30);
    tabs->setTabControlRunMode(RunModeOperating);
    // The second argument is the id that selectTab takes and onTabSelected gives: 7, 8 and 9 here
    // for the Qt indexes 0, 1 and 2.
    tabs->addTab(u"General", 7, 70);
    tabs->addTab(u"Chat", 8, 80);
    // A null text still makes a tab that can be clicked; its id 9 is reported below.
    tabs->addTab(nullptr, 9, 90);
    auto* bar = only<QTabBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QFontInfo(bar->font()).family(), QStringLiteral("URW Gothic"));
    EXPECT_TRUE(bar->font().bold());
    // Qt makes the first tab added the current one by itself. That change must not reach the user.
    EXPECT_TRUE(user.selected.empty());
    const QImage shot = region(10, 10, 300, 30);
    ExpectGolden(shot, "tab-strip");
    // The far right end of the strip, past the last tab, where the control's own default
    // background shows.
    EXPECT_EQ(Rgb(shot, 299, 1), 0x77CCDDu);  // the background colour
    tabs->selectTab(8);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_TRUE(user.selected.empty());
    Click(bar, bar->tabRect(2).center());
    EXPECT_EQ(user.selected, (std::vector<int>{9}));
    Click(bar, bar->tabRect(0).center());
    EXPECT_EQ(user.selected, (std::vector<int>{9, 7}));
    // The strip takes no focus even when clicked, so a control being typed into keeps it.
    EXPECT_FALSE(bar->hasFocus());
    tabs->setFontColor(0xFF0000);
    Keep(region(10, 10, 300, 30), "tab-strip-red");
    tabs->releaseUiTabControl();
}

}  // namespace

namespace {

// Tells what the tree says, by item text.
class QtTreeUser final : public PixUiTreeViewUser
{
public:
    Notes notes;
    // Must be set before the tree can call back. Until then t() answers "0" for every item, and
    // the notes would not name them.
    PixUiTreeView* tree = nullptr;
    std::vector<std::string> descriptions;
    // Names an item by its current text; the id 0 means no item.
    std::string t(UiTreeViewItemId i)
    {
        if (i == 0 || tree == nullptr)
            return "0";
        const WChar* text = tree->itemText(i);
        return QString::fromUtf16(text).toStdString();
    }
    void onSelectionChanged(UiTreeViewItemId now, UiTreeViewItemId) override { notes.push_back("selected " + t(now)); }
    void onItemExpanding(UiTreeViewItemId) override {}
    bool canEditLabel(UiTreeViewItemId) override { return true; }
    bool onLabelEdited(UiTreeViewItemId item, const WChar* text) override
    {
        // The item still has its old text during this call, and returning true lets the new one
        // through. Renaming "cats" therefore reads "edited cats kittens".
        notes.push_back("edited " + t(item) + " " + QString::fromUtf16(text).toStdString());
        return true;
    }
    bool onKeyPressed(int key) override
    {
        notes.push_back("key " + std::to_string(key));
        return true;
    }
    UiDropDescription describeDrop(UiTreeViewItemId target, int position, int flag) override
    {
        descriptions.push_back(t(target) + " " + std::to_string(position) + " " + std::to_string(flag));
        // Points into the vector, which may move its strings when it grows. A description is good
        // only until the next one is made, so the tree must use the latest.
        return &descriptions.back();
    }
    bool canDrag(UiTreeViewItemId) override { return true; }
    bool canDrop(UiDropDescription) override { return true; }
    int dropItems(UiDropDescription d) override
    {
        // The description handed out by describeDrop comes back as an untyped pointer and is
        // turned into the string it was.
        notes.push_back("drop " + *static_cast<std::string*>(d));
        // The result travels on to the source tree's user, where it appears as the last number of
        // onDragFinished.
        return 1;
    }
    void onDragFinished(UiTreeViewItemId item, int result) override
    {
        notes.push_back("finished " + t(item) + " " + std::to_string(result));
    }
    int onItemDoubleClicked(UiTreeViewItemId) override { return 0; }
    int onItemClicked(UiTreeViewItemId item) override
    {
        notes.push_back("click " + t(item));
        return 0;
    }
};

// Adds a scheduler on a virtual clock as the default event queue. Work that a control posts waits
// until the test calls runDueEvents, so the states before and after it can both be checked.
class TreesOnQt : public ControlsOnQt
{
protected:
    VirtualClock clock;
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* previousQueue = nullptr;
    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        previousQueue = DefaultEventQueue();
        // Done before the base SetUp, so the window and its controls find this queue from the
        // start. The earlier queue is remembered because the default is global and outlives the
        // test.
        SetDefaultEventQueue(scheduler->eventQueue());
        ControlsOnQt::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes while its queue still exists, then the default is
        // put back, and only then is the scheduler deleted. Otherwise the default would point to a
        // deleted queue.
        ControlsOnQt::TearDown();
        SetDefaultEventQueue(previousQueue);
        scheduler->deleteMe();
    }
    PixUiTreeView* makeTree(QtTreeUser* user, int x, bool checkBoxes)
    {
        PixUiTreeView* tree = maker()->newUiTreeView();
        // Set before the user is attached, so that the first notification can already name its
        // item. The user stays owned by the test and must outlive the tree.
        user->tree = tree;
        tree->setUiTreeViewUser(user);
        tree->setPosition(x, 10);
        tree->setWidth(140);
        tree->setHeight(150);
        tree->setCheckBoxes(checkBoxes);
        tree->setFontColor(0x000000);
        tree->setTreeViewRunMode(RunModeOperating);
        return tree;
    }
    // Gives the i-th tree from the left, independent of the order of creation; null when there are
    // not that many.
    QTreeWidget* widget(int i)
    {
        auto found = parent->findChildren<QTreeWidget*>();
        std::sort(found.begin(), found.end(), [](QTreeWidget* a, QTreeWidget* b) { return a->x() < b->x(); });
        return i < found.size() ? found[i] : nullptr;
    }
    // Sends a single mouse event, for drags that need more than Click. The buttons argument is the
    // state after the event: the left button for presses and moves, none for a release.
    void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        Send(w, &e);
    }
};

TEST_F(TreesOnQt, ABoxClickReachesTheDescendantsAfterTheClickAndLabelsEditWithF2)
{
    QtTreeUser user;
    PixUiTreeView* tree = makeTree(&user, 10, true);
    // The fourth argument is the parent, 0 for the top level, and the last one the sibling to
    // insert after. "bears" and "cats" thus lie under "animals", and "plants" beside it.
    const UiTreeViewItemId a = tree->insertItem(u"animals", 0, 0, 0, 1, 0);
    const UiTreeViewItemId b = tree->insertItem(u"bears", 0, 0, a, 2, 0);
    const UiTreeViewItemId c = tree->insertItem(u"cats", 0, 0, a, 3, b);
    const UiTreeViewItemId p = tree->insertItem(u"plants", 0, 0, 0, 4, a);
    for (UiTreeViewItemId i : {a, b, c, p})
        tree->setItemCheckBox(i, true);
    // The rows of "bears" and "cats" must be visible, since a later click needs the rectangle of
    // "cats".
    tree->expandItem(a, true);
    QTreeWidget* w = widget(0);
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    // An item id is the address of its QTreeWidgetItem, so the tests can cast between the two.
    auto* row = reinterpret_cast<QTreeWidgetItem*>(a);
    QStyleOptionViewItem option;
    option.initFrom(w);
    option.rect = w->visualItemRect(row);
    // Without this feature the style reserves no room for a check box, and the rectangle asked for
    // below would not be where the view draws it.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = w->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, w);
    Click(w->viewport(), box.center());
    EXPECT_TRUE(tree->itemChecked(a));
    // The clicked box changes at once, but its descendants follow through a posted event. They are
    // unchanged until the scheduler runs.
    EXPECT_FALSE(tree->itemChecked(b));
    EXPECT_EQ(user.notes, (Notes{"click animals"}));
    scheduler->runDueEvents();
    EXPECT_TRUE(tree->itemChecked(b));
    EXPECT_TRUE(tree->itemChecked(c));
    EXPECT_FALSE(tree->itemChecked(p));
    user.notes.clear();
    const QRect label = w->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(c));
    // Twenty pixels in from the row's right end, well away from the check box.
    Click(w->viewport(), QPoint(label.right() - 20, label.center().y()));
    EXPECT_EQ(user.notes, (Notes{"selected cats", "click cats"}));
    // A click on the label posts no update of the check marks.
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
    Keep(Shot(parent), "tree-checked");

    user.notes.clear();
    Key(w, Qt::Key_F2, QString());
    auto* editor = w->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor limits a label to 31 characters.
    EXPECT_EQ(editor->maxLength(), 31);
    editor->setText(QStringLiteral("kittens"));
    Key(editor, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(user.notes, (Notes{"edited cats kittens"}));
    EXPECT_EQ(QString::fromUtf16(tree->itemText(c)), QStringLiteral("kittens"));
    user.notes.clear();
    Key(w, Qt::Key_Delete, QString());
    // The number told is neither Qt's key value nor the scan code 119 that was sent with the key.
    EXPECT_EQ(user.notes, (Notes{"key 174"}));
    tree->releaseUiTreeView();
}

// Follows one drag through both trees. The press and first move go to the left tree; once the drag
// has begun, the window's widget gets the mouse and finds the tree below the pointer. The target's
// user describes and takes the drop, then the source's user hears the result.
TEST_F(TreesOnQt, AnItemDraggedToTheOtherTreeIsDroppedThere)
{
    QtTreeUser from, to;
    PixUiTreeView* left = makeTree(&from, 10, false);
    PixUiTreeView* right = makeTree(&to, 170, false);
    const UiTreeViewItemId moved = left->insertItem(u"apple", 0, 0, 0, 1, 0);
    left->insertItem(u"pear", 0, 0, 0, 2, moved);
    const UiTreeViewItemId box = right->insertItem(u"basket", 0, 0, 0, 3, 0);
    right->insertItem(u"shelf", 0, 0, 0, 4, box);
    QCoreApplication::processEvents();
    QTreeWidget* lw = widget(0);
    QTreeWidget* rw = widget(1);
    const QPoint start = lw->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(moved)).center();
    mouse(lw->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Twenty pixels with the button held are far enough to start the drag.
    mouse(lw->viewport(), QEvent::MouseMove, start + QPoint(20, 0), Qt::LeftButton);
    auto* drag = dynamic_cast<Win32UiTreeView*>(left);
    ASSERT_EQ(drag->dragItem(), moved);
    // The press selects the item, but no "click" is noted, as the button was not released on it.
    EXPECT_EQ(from.notes, (Notes{"selected apple"}));
    // The window has the mouse now: moves over the right tree's basket row.
    const QRect basket = rw->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(box));
    // From here on events go to the window, so the row's centre is converted from viewport to
    // window coordinates by way of global ones.
    const QPoint over = parent->mapFromGlobal(rw->viewport()->mapToGlobal(basket.center()));
    mouse(parent, QEvent::MouseMove, over, Qt::LeftButton);
    auto* target = dynamic_cast<Win32UiTreeView*>(right);
    EXPECT_EQ(target->dropItem(), box);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    // An arrow over a target whose user allows the drop; over no tree, further down, it is the
    // forbidden cursor.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    Keep(Shot(parent), "tree-drag-over");
    QImage shot = Shot(parent);
    // Near the right end of the row, where no text hides the drop background.
    const QPoint inRow = parent->mapFromGlobal(rw->viewport()->mapToGlobal(QPoint(basket.right() - 4, basket.center().y())));
    EXPECT_EQ(Rgb(shot, inRow.x(), inRow.y()), Win32UiTreeView::DropBackgroundRgb);
    // The trees end at x 309 and y 159, so this point is inside the window but over neither.
    mouse(parent, QEvent::MouseMove, QPoint(315, 190), Qt::LeftButton);  // over no tree
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
    // Back over the basket, because the release drops at the place under the pointer at that
    // moment.
    mouse(parent, QEvent::MouseMove, over, Qt::LeftButton);
    mouse(parent, QEvent::MouseButtonRelease, over, Qt::NoButton);
    EXPECT_EQ(to.notes, (Notes{"drop basket 0 1"}));
    // The 1 is what the target user's dropItems returned.
    EXPECT_EQ(from.notes, (Notes{"selected apple", "finished apple 1"}));
    // The drag sets an application-wide cursor, which has to be taken back when it ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(drag->dragItem(), 0u);
    left->releaseUiTreeView();
    right->releaseUiTreeView();
}

TEST_F(TreesOnQt, InsertMarksShowWithinTheSameTree)
{
    QtTreeUser user;
    PixUiTreeView* tree = makeTree(&user, 10, false);
    UiTreeViewItemId last = 0;
    for (const char16_t* name : {u"one", u"two", u"three"})
        last = tree->insertItem(name, 0, 0, 0, 0, last);
    QCoreApplication::processEvents();
    QTreeWidget* w = widget(0);
    const auto* first = w->topLevelItem(0);
    const QPoint start = w->visualItemRect(first).center();
    mouse(w->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(w->viewport(), QEvent::MouseMove, start + QPoint(20, 0), Qt::LeftButton);
    const QRect two = w->visualItemRect(w->topLevelItem(1));
    // One pixel below the top of the second row: the upper part of a row means inserting before
    // it, while the middle would mean dropping onto it.
    const QPoint upper = parent->mapFromGlobal(w->viewport()->mapToGlobal(QPoint(30, two.top() + 1)));
    mouse(parent, QEvent::MouseMove, upper, Qt::LeftButton);
    auto* t = dynamic_cast<Win32UiTreeView*>(tree);
    EXPECT_EQ(t->insertPosition(), 1);
    EXPECT_EQ(t->insertMarkItem(), reinterpret_cast<UiTreeViewItemId>(w->topLevelItem(1)));
    const QImage shot = Shot(parent);
    Keep(shot, "tree-insert-mark");
    // The mark is drawn along the top line of the row it stands before; x 60 is a sample point on
    // it.
    const QPoint mark = parent->mapFromGlobal(w->viewport()->mapToGlobal(QPoint(60, two.top())));
    EXPECT_EQ(Rgb(shot, mark.x(), mark.y()), 0x000000u);
    // Escape sent to the tree cancels the drag and clears the mark. No drop follows.
    Key(w, Qt::Key_Escape, QString());
    EXPECT_EQ(t->dragItem(), 0u);
    EXPECT_EQ(t->insertPosition(), 0);
    tree->releaseUiTreeView();
}

}  // namespace

namespace {

// Draws each item as a fill of its value (1-5-5-5) with a 2-pixel dark band on the left when
// selected; tells what the list says.
class QtListViewUser final : public PixUiListViewUser
{
public:
    Notes notes;
    PixUiListView* view = nullptr;
    std::vector<std::string> descriptions;
    // Names an item by its value in decimal, so 0x7C00 appears in the notes as 31744. The view
    // must be set before any call that names an item.
    std::string n(UiListViewItemId i) { return std::to_string(view->itemValue(i)); }
    void onSelectionChanged() override { notes.push_back("selection"); }
    bool canEditLabel(UiListViewItemId) override { return true; }
    bool onLabelEdited(UiListViewItemId item, const WChar* text) override
    {
        notes.push_back("edited " + n(item) + " " + QString::fromUtf16(text).toStdString());
        return true;
    }
    void onDeletePressed() override { notes.push_back("delete"); }
    void onItemDoubleClicked(UiListViewItemId item) override { notes.push_back("double " + n(item)); }
    UiDropDescription describeDrop(UiListViewItemId target, int flag, bool onto) override
    {
        // Records whether there was a target at all, the flag, and whether the drop goes onto the
        // target or between rows: "1 1 onto", for example.
        descriptions.push_back(std::to_string(target != 0) + " " + std::to_string(flag) + (onto ? " onto" : " between"));
        return &descriptions.back();
    }
    bool canDrop(UiDropDescription) override { return true; }
    int dropItems(UiDropDescription d) override
    {
        notes.push_back("drop " + *static_cast<std::string*>(d));
        // Differs from the tree user's 1, so a result that came from elsewhere would show in the
        // notes.
        return 2;
    }
    void onDragFinished(UiListViewItemId item, int result) override
    {
        notes.push_back("finished " + n(item) + " " + std::to_string(result));
    }
    void drawListViewItem(GrasterDesc* raster, UiListViewItemId item, u32 flags) override
    {
        // The value's low 16 bits are the colour itself: 0x7C00 is red, 0x03E0 green, 0x001F blue.
        const u16 fill = static_cast<u16>(view->itemValue(item));
        for (int y = 0; y < raster->height; ++y) {
            // The stride is added before the cast to 16-bit pixels, so it counts in the units of
            // data and not in pixels.
            auto* row = reinterpret_cast<u16*>(raster->data + y * raster->stride);
            // The whole condition chooses between 0 and the fill: black when the item is selected
            // and x is 0 or 1, the fill colour otherwise.
            for (int x = 0; x < raster->width; ++x)
                row[x] = (flags & UiListViewDrawItemFlagsItemSelected) != 0 && x < 2 ? 0 : fill;
        }
    }
    void placeLabelEditor(UiListViewItemId, int x, int y, int, int, int* outX, int* outY) override
    {
        *outX = x + 10;
        *outY = y;
    }
    // The view takes the height of its rows from here; the test below checks the 20 and derives
    // its drop points from it.
    int itemHeight() override { return 20; }
};

class ListViewsOnQt : public ControlsOnQt
{
protected:
    PixUiListView* makeList(QtListViewUser* user, int x, bool ownerDraw)
    {
        PixUiListView* view = maker()->newUiListView();
        // Set before the user is attached, because drawing a row already asks the view for the
        // item's value.
        user->view = view;
        view->setListViewUser(user);
        view->setPosition(x, 10);
        view->setWidth(120);
        view->setHeight(100);
        view->setOwnerDraw(ownerDraw);
        view->setListViewRunMode(RunModeOperating);
        return view;
    }
    QListWidget* widget(int i)
    {
        auto found = parent->findChildren<QListWidget*>();
        std::sort(found.begin(), found.end(), [](QListWidget* a, QListWidget* b) { return a->x() < b->x(); });
        return i < found.size() ? found[i] : nullptr;
    }
    void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        Send(w, &e);
    }
};

TEST_F(ListViewsOnQt, OwnerDrawnRowsTheInsertionMarkAndADropOntoAnItem)
{
    QtListViewUser from, to;
    PixUiListView* left = makeList(&from, 10, true);
    PixUiListView* right = makeList(&to, 170, true);
    // A first argument of 0 appends: red becomes row 0 and green row 1. On the right the rows are
    // blue, yellow and magenta, an order on which the colour checks below depend.
    left->insertItem(0, u"red", 0, 0x7C00);
    left->insertItem(0, u"green", 0, 0x03E0);
    for (int v : {0x001F, 0x7FE0, 0x7C1F})
        right->insertItem(0, u"item", 0, v);
    left->selectItemAt(0);
    QCoreApplication::processEvents();
    QListWidget* lw = widget(0);
    QListWidget* rw = widget(1);
    ASSERT_NE(rw, nullptr);
    const QRect row = rw->visualItemRect(rw->item(1));
    EXPECT_EQ(row.height(), 20);
    QImage shot = Shot(parent);
    const QPoint inRow = parent->mapFromGlobal(rw->viewport()->mapToGlobal(QPoint(60, row.center().y())));
    // Row 1 has the value 0x7FE0: red and green at 31, blue at 0, which widens to 0xFFFF00.
    EXPECT_EQ(Rgb(shot, inRow.x(), inRow.y()), 0xFFFF00u);
    const QPoint red = parent->mapFromGlobal(lw->viewport()->mapToGlobal(QPoint(60, 10)));
    EXPECT_EQ(Rgb(shot, red.x(), red.y()), 0xFF0000u);
    // One pixel from the left edge, within the two-pixel band of a selected row.
    EXPECT_EQ(Rgb(shot, red.x() - 59, red.y()), 0x000000u);  // the selected row's band

    // Dragging the red row over the right list: between rows 1 and 2 a mark, in the second
    // quarter of row 1 onto it.
    const QPoint start = lw->visualItemRect(lw->item(0)).center();
    mouse(lw->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(lw->viewport(), QEvent::MouseMove, start + QPoint(20, 0), Qt::LeftButton);
    auto* target = dynamic_cast<Win32UiListView*>(right);
    // Row 1 covers 20 pixels, and this point is in its last quarter, which means a drop after the
    // row and thus before row 2.
    const QPoint between = parent->mapFromGlobal(rw->viewport()->mapToGlobal(QPoint(60, row.bottom() - 2)));
    mouse(parent, QEvent::MouseMove, between, Qt::LeftButton);
    EXPECT_EQ(target->dropTarget(), 2);
    EXPECT_FALSE(target->dropOnto());
    shot = Shot(parent);
    // Cuts out the right list's viewport alone, so neither the left list nor any frame is part of
    // the golden.
    ExpectGolden(shot.copy(QRect(rw->viewport()->mapTo(parent, QPoint(0, 0)), rw->viewport()->size())),
                 "list-view-insertion-mark");
    // The first pixel line of row 2. The mark covers this line and the last one of row 1, so both
    // rows' colours are seen inverted.
    const QPoint mark = parent->mapFromGlobal(rw->viewport()->mapToGlobal(QPoint(60, row.bottom() + 1)));
    // Inverted: the magenta row below turns green, the yellow one above blue.
    EXPECT_EQ(Rgb(shot, mark.x(), mark.y()), 0x00FF00u);
    EXPECT_EQ(Rgb(shot, mark.x(), mark.y() - 1), 0x0000FFu);
    // Six pixels down a row of 20 is in the second quarter, which counts as onto the item.
    const QPoint onto = parent->mapFromGlobal(rw->viewport()->mapToGlobal(QPoint(60, row.top() + 6)));
    mouse(parent, QEvent::MouseMove, onto, Qt::LeftButton);
    EXPECT_TRUE(target->dropOnto());
    mouse(parent, QEvent::MouseButtonRelease, onto, Qt::NoButton);
    EXPECT_EQ(to.notes, (Notes{"drop 1 1 onto"}));
    // 31744 is the red item's value 0x7C00 and 2 the target's result. No "selection" is noted: the
    // item was already selected from code, which is not told.
    EXPECT_EQ(from.notes, (Notes{"finished 31744 2"}));
    left->releaseListView();
    right->releaseListView();
}

TEST_F(ListViewsOnQt, TheLabelEditorSwallowsIllegalCharacters)
{
    QtListViewUser user;
    PixUiListView* view = makeList(&user, 10, true);
    view->setIllegalCharacters(u"/\\");
    const UiListViewItemId item = view->insertItem(0, u"name", 0, 0x7FFF);
    QCoreApplication::processEvents();
    view->editItemLabel(item);
    QListWidget* w = widget(0);
    auto* editor = w->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 31);
    // The user's placeLabelEditor moved the editor 10 to the right. The viewport's offset is added
    // because the editor's position is relative to the list widget.
    EXPECT_EQ(editor->x(), 10 + w->viewport()->x());
    editor->clear();
    for (const char* c : {"a", "/", "b", "\\"}) {
        // Key code 0 with just a text: the filter has to judge the character typed, not the key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(c));
        Send(editor, &press);
    }
    // The slash and the backslash are dropped one by one; the letters around them stay.
    EXPECT_EQ(editor->text(), QStringLiteral("ab"));
    Key(editor, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(user.notes, (Notes{"edited 32767 ab"}));
    EXPECT_EQ(QString::fromUtf16(view->itemText(item)), QStringLiteral("ab"));
    view->releaseListView();
}

}  // namespace

namespace {

class DialogAnswers final : public PixUiFileNameRequestUser, public PixUiDirNameRequestUser
{
public:
    Notes notes;
    void onFileNameRequestCompleted(const WChar* path) override
    {
        // A null path means that no file was chosen. It gets its own note, so that it cannot be
        // mistaken for an empty path.
        notes.push_back(path == nullptr ? "none" : QString::fromUtf16(path).toStdString());
    }
    void onDirNameRequestCompleted(const WChar* path) override { notes.push_back("folder " + QString::fromUtf16(path).toStdString()); }
};

class DialogsOnQt : public TreesOnQt
{
protected:
    // Finds the file dialog that is showing. Closed dialogs may still exist as top-level widgets,
    // so visibility decides; null when none is open.
    QFileDialog* openDialog()
    {
        FidSystemScope system;
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible())
                return d;
        }
        return nullptr;
    }
    // Lets the dialog's answer arrive: it waits in the queue on virtual time, so the clock must
    // move before the due events are run.
    void finish()
    {
        clock.step(0.2);
        scheduler->runDueEvents();
    }
};

TEST_F(DialogsOnQt, ReadOpensWriteSavesAndTheAnswerComesThroughTheQueue)
{
    QTemporaryDir dir;
    // Creates an empty file; the temporary QFile closes it at the end of the statement. It must
    // exist, because the dialog accepts existing files only.
    QFile(dir.filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
    DialogAnswers answers;
    PixUiFileNameRequest* read = window->newUiFileNameRequest();
    read->setUiFileNameRequestUser(&answers);
    read->setEventQueue(scheduler->eventQueue());
    read->setFilePurpose(UiFileNameRequestFilePurposeRead);
    read->setFilter(StringId(u"*.txt"));
    read->setInitialDirectory(StringId(dir.path().toStdU16String().c_str()));
    read->request()->startRequest();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // The pattern also serves as its own description, and an entry for all files is added after
    // it.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("(*.txt) (*.txt)"), QStringLiteral("All Files (*)")}));
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    Keep(dialog->grab().toImage(), "file-dialog-open");
    // The user types the name.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("a.txt"));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's version still runs.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_TRUE(answers.notes.empty());  // not before the queue runs it
    finish();
    // Asserted, because the next line reads the first note.
    ASSERT_EQ(answers.notes.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdString(answers.notes[0])).canonicalPath(),
              QDir(dir.filePath(QStringLiteral("a.txt"))).canonicalPath());

    PixUiFileNameRequest* write = window->newUiFileNameRequest();
    write->setUiFileNameRequestUser(&answers);
    write->setEventQueue(scheduler->eventQueue());
    write->setFilePurpose(UiFileNameRequestFilePurposeWrite);
    write->request()->startRequest();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog itself asks before an existing file is replaced.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->nameFilters().size() <= 1);  // no filter list
    dialog->reject();
    finish();
    // Rejecting is answered as well, with a null path, so the user hears about each request.
    EXPECT_EQ(answers.notes.back(), "none");

    PixUiDirNameRequest* folder = window->newUiDirNameRequest();
    folder->setUiDirNameRequestUser(&answers);
    folder->setEventQueue(scheduler->eventQueue());
    folder->request()->startRequest();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->reject();
    finish();
    // Unlike a file request, a rejected folder request brings an empty text after the prefix.
    EXPECT_EQ(answers.notes.back(), "folder ");
}

}  // namespace

namespace {

TEST_F(TreesOnQt, ItemsShowTheirImagesFromTheImageList)
{
    Win32UiImageList* images = NewWin32UiImageList();
    images->setRunMode(RunModeOperating);
    PixUiImageList* list = images->uiImageList();
    list->createImageList(2);
    // The order of adding gives the image indexes: red is 0, blue is 1.
    for (u32 rgb : {0xFF0000u, 0x0000FFu}) {
        PoGraster* r = NewGraster(16, 16, GraFormatRgba, StringIdNull);
        GraFill(r->desc(), rgb);
        // The mask colour magenta occurs in neither image, so both stay fully opaque. The raster
        // is deleted right afterwards, so the list must not depend on it.
        list->addImageMasked(r->desc(), 0xFF00FF);
        r->deleteMe();
    }
    QtTreeUser user;
    PixUiTreeView* tree = maker()->newUiTreeView();
    user.tree = tree;
    tree->setUiTreeViewUser(&user);
    tree->setPosition(10, 10);
    tree->setWidth(140);
    tree->setHeight(100);
    tree->setImageList(list);
    tree->setTreeViewRunMode(RunModeOperating);
    // The second and third arguments are the images for the normal and the selected state: 0 is
    // red, 1 is blue. Both end up in one QIcon under its Normal and Selected modes.
    const UiTreeViewItemId a = tree->insertItem(u"red", 0, 1, 0, 0, 0);
    QTreeWidget* w = widget(0);
    ASSERT_NE(w, nullptr);
    const QIcon icon = reinterpret_cast<QTreeWidgetItem*>(a)->icon(0);
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Normal).toImage().pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Selected).toImage().pixel(8, 8) & 0xFFFFFF, 0x0000FFu);
    // Swaps the two, so the normal icon, read below without naming a mode, turns blue.
    tree->setItemImages(a, 1, 0);
    EXPECT_EQ(reinterpret_cast<QTreeWidgetItem*>(a)->icon(0).pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF, 0x0000FFu);
    Keep(Shot(parent), "tree-images");
    // Released before the image list it was given.
    tree->releaseUiTreeView();
    list->releaseUiImageList();
}

}  // namespace
