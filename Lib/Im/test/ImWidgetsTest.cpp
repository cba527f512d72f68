// The kit's small widgets on the offscreen platform: the flat button's images and size hints, the
// input dialog's buttons, reports and focus, and the error widget's disclosure.
#include "ImQt/CustomButton.h"
#include "ImQt/ImInputDialog.h"
#include "ImQt/PrettyErrorWidget.h"
#include "ImQt/ZamtaQtApp.h"

#include "ImGolden.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives CustomButton, ImInputDialog and PrettyErrorWidget with synthetic events and reads back
// their sizes, painted pixels and reports. The application object is made once, before the first
// test, because widgets cannot exist without it. ColourIcon gives the button a different colour
// per mode and state, so one pixel tells which image was painted; RoundedTextSize lays text out
// independently to predict size hints; RecordingUser collects what the dialog reports. Two tests
// compare or save whole pictures, the saving being controlled by an environment variable.
class ImWidgetsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt picks its platform while the application object is constructed, so the variable has
        // to be cleared before instance() is called.
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
    }
    // Writes what a widget draws beside the test's output, to look at.
    static void Snapshot(QWidget& widget, const char* name)
    {
        // Unset means no picture is written. The directory must exist already: save() does not
        // create it, and its failure is not reported. The .png ending selects the format.
        const char* dir = std::getenv("ZAMTA_SNAPSHOT_DIR");
        if (dir != nullptr)
            widget.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
    }
};

// Pixmaps need a living application object, so this may be called from a test body but not from a
// static initializer.
QIcon ColourIcon()
{
    // Normal, Active and Selected images of distinct colours, each with an On and Off state.
    QIcon icon;
    const struct
    {
        QIcon::Mode mode;
        QIcon::State state;
        QColor colour;
    } images[] = {{QIcon::Normal, QIcon::Off, Qt::gray},    {QIcon::Normal, QIcon::On, Qt::blue},
                  {QIcon::Active, QIcon::Off, Qt::darkRed}, {QIcon::Active, QIcon::On, Qt::red},
                  {QIcon::Selected, QIcon::Off, Qt::darkGreen}, {QIcon::Selected, QIcon::On, Qt::green}};
    for (const auto& image : images) {
        QPixmap pixmap(30, 30);
        // One flat colour survives scaling unchanged, so the pixel read later can be compared
        // exactly.
        pixmap.fill(image.colour);
        icon.addPixmap(pixmap, image.mode, image.state);
    }
    return icon;
}

// Predicts the size of a text wrapped at 50 pixels. The lines are stacked by hand, y growing by
// the height of the line just placed, and the bounding box of the stack is rounded to the nearest
// pixel: 23.4 gives 23, 23.5 gives 24.
QSize RoundedTextSize(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    // createLine() returns an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the text, so it must come before the height is read.
        line.setLineWidth(50);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    const QRectF r = layout.boundingRect();
    return QSize(static_cast<int>(std::floor(r.width() + 0.5)), static_cast<int>(std::floor(r.height() + 0.5)));
}

TEST_F(ImWidgetsTest, ButtonSizeHints)
{
    CustomButton iconOnly;
    iconOnly.setIcon(ColourIcon());
    iconOnly.setIconSize(QSize(18, 18));
    // Without text the hint is the icon size alone, with no margin.
    EXPECT_EQ(iconOnly.sizeHint(), QSize(18, 18));

    for (const QString& text : {QStringLiteral("Details"), QStringLiteral("A longer text that wraps in lines")}) {
        CustomButton button;
        button.setText(text);
        button.setIconSize(QSize(12, 12));
        const QSize rounded = RoundedTextSize(text, button.font());
        // The icon size counts although no icon is set. Widths add up with 5 pixels more, and
        // heights add up too: a text of 40 by 15 beside a 12 by 12 icon gives 57 by 27.
        EXPECT_EQ(button.sizeHint(), QSize(12 + rounded.width() + 5, 12 + rounded.height())) << text.toStdString();
    }
    // The long text wraps into lines of at most 50 pixels.
    CustomButton wrapped;
    wrapped.setText(QStringLiteral("A longer text that wraps in lines"));
    // A zero icon size leaves the text as the sole source of the height. More than two font
    // heights then proves at least a third line.
    wrapped.setIconSize(QSize(0, 0));
    EXPECT_GT(wrapped.sizeHint().height(), 2 * wrapped.fontMetrics().height());
}

TEST_F(ImWidgetsTest, ButtonImageFollowsStateAndPointer)
{
    QWidget window;
    window.resize(200, 60);
    // The window is the parent and deletes the button, so the test must not.
    CustomButton* button = new CustomButton(&window);
    button->setIcon(ColourIcon());
    button->setText(QStringLiteral("Go"));
    button->setGeometry(10, 10, 100, 40);
    window.show();

    struct Step
    {
        const char* what;
        bool enabled;
        bool active;
        bool hover;
        bool down;
        QIcon::Mode mode;
        QIcon::State state;
        QRgb pixel;
    };
    // From the second row on, a row adds one condition to the one before. The state is On when the
    // button is enabled and its window active; the mode goes from Normal to Active under the
    // pointer and to Selected when pressed, so pressing outranks hovering.
    const Step steps[] = {
        {"disabled", false, true, false, false, QIcon::Normal, QIcon::Off, QColor(Qt::gray).rgb()},
        {"enabled, inactive window", true, false, false, false, QIcon::Normal, QIcon::Off, QColor(Qt::gray).rgb()},
        {"enabled, active window", true, true, false, false, QIcon::Normal, QIcon::On, QColor(Qt::blue).rgb()},
        {"hovered", true, true, true, false, QIcon::Active, QIcon::On, QColor(Qt::red).rgb()},
        {"pressed", true, true, true, true, QIcon::Selected, QIcon::On, QColor(Qt::green).rgb()},
    };
    for (const Step& s : steps) {
        button->setEnabled(s.enabled);
        QApplication::setActiveWindow(s.active ? &window : nullptr);
        // The events are sent straight to the button, so the result does not depend on where the
        // real cursor is. sendEvent() delivers at once and does not take ownership, which is why
        // stack objects will do.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(11, 11));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, s.hover ? static_cast<QEvent*>(&enter) : &leave);
        button->setDown(s.down);
        // grab() paints the button now. It has to come before the lastPaint checks, which would
        // otherwise describe the previous row.
        const QImage image = button->grab().toImage();
        EXPECT_EQ(button->hovered(), s.hover) << s.what;
        EXPECT_EQ(button->lastPaintMode(), s.mode) << s.what;
        EXPECT_EQ(button->lastPaintState(), s.state) << s.what;
        EXPECT_EQ(image.pixel(15, 15), s.pixel) << s.what;
    }
    button->setDown(false);
    Snapshot(window, "custom_button");
}

TEST_F(ImWidgetsTest, ButtonTextWithoutIconAtTheOrigin)
{
    CustomButton button;
    button.setText(QStringLiteral("W"));
    button.resize(60, 40);
    QImage image = button.grab().toImage();
    // The text's colour (palette colour 15) appears near the top-left corner only.
    const QRgb ink = QColor(220, 221, 221).rgb();
    // Stays false if no pixel has the ink colour, so a button that paints no text fails as well.
    bool nearOrigin = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == ink) {
                // Blended edge pixels differ from the ink and are skipped. A text centred in the
                // 60 pixel width would have ink near x = 30 and fail here.
                EXPECT_LT(x, 20);
                nearOrigin = true;
            }
    EXPECT_TRUE(nearOrigin);
}

TEST_F(ImWidgetsTest, ButtonStatesGolden)
{
    // Normal, hovered and pressed, enabled above and disabled below, in the active window.
    QIcon icon;
    const QString base = QStringLiteral(":/im-ui/title_close_");
    icon.addFile(base + "normal.png", QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(base + "over.png", QSize(), QIcon::Active, QIcon::On);
    icon.addFile(base + "down.png", QSize(), QIcon::Selected, QIcon::On);
    // The disabled picture serves the Off state in the three modes, so hovering or pressing a
    // disabled button does not change its image.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
        icon.addFile(base + "disabled.png", QSize(), mode, QIcon::Off);
    QWidget window;
    window.setFont(GoldenFont());
    window.setFixedSize(3 * 80, 2 * 40);
    std::vector<CustomButton*> buttons;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            CustomButton* button = new CustomButton(&window);
            button->setIcon(icon);
            button->setIconSize(QSize(18, 18));
            button->setText(QStringLiteral("Close"));
            // Cells are 80 by 40 with a 4 pixel margin: row 1, column 2 starts at (164, 44).
            button->setGeometry(column * 80 + 4, row * 40 + 4, 72, 32);
            button->setEnabled(row == 0);
            if (column == 1) {
                QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                QApplication::sendEvent(button, &enter);
            }
            if (column == 2)
                button->setDown(true);
            buttons.push_back(button);
        }
    window.show();
    // The upper row needs an active window for its On images; without it the enabled buttons would
    // show the disabled picture.
    QApplication::setActiveWindow(&window);
    const QImage image = window.grab().toImage();
    Snapshot(window, "custom_button_states");
    // An empty result means the picture matches; otherwise the text appears in the failure
    // message.
    EXPECT_EQ(CompareWithGolden(image, "custom_button_states"), "");
}

class RecordingUser final : public PiImInputDialogUser
{
public:
    // The text is copied into a string, so the record stays valid after the dialog's pointer is
    // gone.
    void accepted(const WChar* text, ImInputDialog*) override { texts.push_back(text); }
    void cancelled(ImInputDialog*) override { ++cancels; }
    std::vector<std::u16string> texts;
    int cancels = 0;
};

TEST_F(ImWidgetsTest, InputDialogLayout)
{
    RecordingUser user;
    ImInputDialog dialog(&user, QStringLiteral("Add New Buddy"), QStringLiteral("Name of the buddy:"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("imInputDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add New Buddy"));
    EXPECT_EQ(dialog.errorLabel()->objectName(), QStringLiteral("errorLabel"));
    EXPECT_EQ(dialog.edit()->maximumWidth(), 140);
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    dialog.resize(300, 200);
    dialog.show();
    // Positions are read after show(), when the layout has placed the buttons.
    EXPECT_LT(dialog.cancelButton()->geometry().right(), dialog.okButton()->geometry().left());
    // Centred: the gaps left and right of the pair are about equal.
    const int left = dialog.cancelButton()->geometry().left();
    // QRect::right() is left plus width less one, so this gap comes out one too large: buttons
    // from 70 to 229 in a width of 300 give 70 and 71. The tolerance of 2 covers that.
    const int right = dialog.width() - dialog.okButton()->geometry().right();
    EXPECT_LE(std::abs(left - right), 2);
    dialog.setErrorText(QStringLiteral("<b>Not found</b>"));
    EXPECT_EQ(dialog.errorLabel()->textFormat(), Qt::PlainText);
    Snapshot(dialog, "input_dialog");
}

TEST_F(ImWidgetsTest, InputDialogReports)
{
    RecordingUser user;
    ImInputDialog dialog(&user, QStringLiteral("T"), QStringLiteral("P"));
    dialog.show();
    QTest::keyClicks(dialog.edit(), QStringLiteral("ba"));
    dialog.edit()->setCursorPosition(1);
    // Inserted at cursor position 1, between the typed b and a, which makes the expected three
    // characters.
    dialog.edit()->insert(QStringLiteral("\u00e9"));
    // Return in the edit acts like the OK button.
    QTest::keyClick(dialog.edit(), Qt::Key_Return);
    ASSERT_EQ(user.texts.size(), 1u);
    EXPECT_EQ(user.texts[0], u"b\u00e9a");
    // An error is cleared by the next OK; accepted may come again.
    dialog.setErrorText(QStringLiteral("No such user"));
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.errorLabel()->text().isEmpty());
    EXPECT_EQ(user.texts.size(), 2u);
    EXPECT_EQ(user.cancels, 0);
    // An empty OK cancels, once; later cancels and closes report nothing.
    dialog.edit()->clear();
    dialog.okButton()->click();
    EXPECT_EQ(user.cancels, 1);
    dialog.cancelButton()->click();
    dialog.close();
    EXPECT_EQ(user.cancels, 1);
    EXPECT_EQ(user.texts.size(), 2u);
}

TEST_F(ImWidgetsTest, InputDialogCloseCancelsAndFocusGoesToTheEdit)
{
    RecordingUser user;
    ImInputDialog dialog(&user, QStringLiteral("T"), QStringLiteral("P"));
    dialog.show();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    // The event goes to the dialog itself, which must pass the focus on. focusWidget() names the
    // chosen child even when the window is not active.
    QApplication::sendEvent(&dialog, &focus);
    EXPECT_EQ(dialog.focusWidget(), dialog.edit());
    // Closing counts as a cancel. The click that follows must not be reported as a second one.
    dialog.close();
    EXPECT_EQ(user.cancels, 1);
    dialog.cancelButton()->click();
    EXPECT_EQ(user.cancels, 1);
}

TEST_F(ImWidgetsTest, ErrorWidgetDisclosure)
{
    PrettyErrorWidget widget;
    EXPECT_EQ(widget.parent(), nullptr);
    EXPECT_EQ(widget.messageLabel()->objectName(), QStringLiteral("LoginError"));
    // isHidden() is usable before the widget is shown, while isVisible() also needs shown parents;
    // hence show() comes before the first click below.
    EXPECT_TRUE(widget.detailsBox()->isHidden());
    EXPECT_TRUE(widget.detailsBox()->isReadOnly());
    EXPECT_EQ(widget.detailsBox()->height(), 120);
    EXPECT_EQ(widget.detailsBox()->minimumHeight(), 120);
    EXPECT_EQ(widget.detailsBox()->maximumHeight(), 120);
    EXPECT_EQ(widget.disclosureButton()->text(), QStringLiteral("Details"));
    // Icons have no equality operator; copies of one icon share its cache key, so the keys are
    // compared instead.
    EXPECT_EQ(widget.disclosureButton()->icon().cacheKey(), widget.closedIcon().cacheKey());
    EXPECT_NE(widget.openIcon().cacheKey(), widget.closedIcon().cacheKey());

    // New details do not open the box; that is left to the button.
    widget.setDetails(QStringLiteral("code 7"));
    EXPECT_TRUE(widget.detailsBox()->isHidden());
    widget.show();
    widget.disclosureButton()->click();
    EXPECT_TRUE(widget.detailsBox()->isVisible());
    EXPECT_EQ(widget.disclosureButton()->icon().cacheKey(), widget.openIcon().cacheKey());
    widget.disclosureButton()->click();
    EXPECT_TRUE(widget.detailsBox()->isHidden());
    EXPECT_EQ(widget.disclosureButton()->icon().cacheKey(), widget.closedIcon().cacheKey());
}

TEST_F(ImWidgetsTest, ErrorWidgetShowsOutsideTextLiterally)
{
    PrettyErrorWidget widget;
    // A tag that names a file, a bold tag and an entity: rich text would consume all three, so
    // getting the same string back proves that none was interpreted.
    const QString html = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Bad</b> &amp;");
    widget.setMessage(html);
    widget.setDetails(html);
    EXPECT_EQ(widget.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget.messageLabel()->text(), html);
    // Had the box parsed the text as HTML, toPlainText() would return it without the tags.
    EXPECT_EQ(widget.detailsBox()->toPlainText(), html);
    widget.setMessage(QStringLiteral("Sign-in failed: the server did not answer."));
    widget.resize(260, 200);
    widget.show();
    widget.disclosureButton()->click();
    Snapshot(widget, "pretty_error");
}

}  // namespace
