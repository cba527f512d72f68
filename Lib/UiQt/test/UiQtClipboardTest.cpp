// The platform clipboard functions over QClipboard and the key translation of Qt key events, on
// Qt's offscreen platform.
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "UiQt/UiQtKeys.h"
#include "UiWin32/Win32UiFunctions.h"
#include "ZamtaCore/Heap.h"

#include "OffscreenApp.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The process's one application object on the offscreen platform, made by the first test that
// needs it.
QApplication* App() { return EnsureOffscreenApp(); }

// Reads QClipboard directly, so a put can be checked without relying on the platform's own getter.
// The pointer from utf16() belongs to t, hence the copy with an explicit length before t goes
// away.
std::u16string ClipboardText()
{
    const QString t = QGuiApplication::clipboard()->text();
    return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
}

// The clipboard is shared by the whole process, so it is emptied before each test; otherwise text
// left by one test could satisfy the next. App() comes first because QGuiApplication::clipboard()
// needs an application object.
class QtClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        QGuiApplication::clipboard()->clear();
    }
};

TEST_F(QtClipboard, LoneCarriageReturnsAreExpanded)
{
    struct Case
    {
        const char16_t* text;
        bool expand;
        const char16_t* expected;
    };
    // In the fourth case the first \r is followed by another \r and gains a \n, the second already
    // has one and stays, and the last stands at the end and gains one: three \r\n pairs in all.
    const Case cases[] = {
        {u"a\rb", true, u"a\r\nb"},
        {u"a\r\nb", true, u"a\r\nb"},
        {u"x\r", true, u"x\r\n"},
        {u"\r\r\n\r", true, u"\r\n\r\n\r\n"},
        {u"a\rb", false, u"a\rb"},
        {u"\u0150\u20AC \U0001F600", true, u"\u0150\u20AC \U0001F600"},  // UTF-16 as it is
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(PlatformPutTextIntoClipboard(c.text, c.expand));
        EXPECT_EQ(ClipboardText(), c.expected);
        WChar buffer[64];
        ASSERT_TRUE(PlatformGetTextFromClipboard(buffer, 64));
        // The same expected text as above: reading does not convert line ends a second time or
        // undo the expansion.
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
}

TEST_F(QtClipboard, EmptyTextClearsAndFails)
{
    // Text is put first so that the failing call is seen to remove it, not merely to leave an
    // empty clipboard empty.
    ASSERT_TRUE(PlatformPutTextIntoClipboard(u"before", false));
    EXPECT_FALSE(PlatformPutTextIntoClipboard(u"", true));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data == nullptr || !data->hasText());
    WChar buffer[8] = {u'x', 0};
    EXPECT_FALSE(PlatformGetTextFromClipboard(buffer, 8));
    EXPECT_EQ(PlatformGetTextFromClipboardAllocate(), nullptr);
}

TEST_F(QtClipboard, OnlyAnImageIsNoText)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    WChar buffer[8];
    EXPECT_FALSE(PlatformGetTextFromClipboard(buffer, 8));
    EXPECT_EQ(PlatformGetTextFromClipboardAllocate(), nullptr);
}

// The text is six UTF-16 units: abc, a surrogate pair and d. The buffer size includes the
// terminating zero. Size 4 holds abc; size 5 has room for four units, but the fourth would be half
// a pair, so abc again; size 6 holds abc and the pair, and drops d.
TEST_F(QtClipboard, TextIsCutToTheBufferWithoutSplittingAPair)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf16(u"abc\U0001F600d"));
    WChar buffer[8];
    ASSERT_TRUE(PlatformGetTextFromClipboard(buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"abc");
    ASSERT_TRUE(PlatformGetTextFromClipboard(buffer, 5));
    EXPECT_EQ(std::u16string(buffer), u"abc");  // the pair does not fit whole
    ASSERT_TRUE(PlatformGetTextFromClipboard(buffer, 6));
    EXPECT_EQ(std::u16string(buffer), u"abc\U0001F600");

    // This form has no size limit, so d is kept. The caller owns the result and frees it with
    // zamta_free.
    WChar* copy = PlatformGetTextFromClipboardAllocate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"abc\U0001F600d");
    zamta_free(copy);
}

TEST_F(QtClipboard, NoMouseButtonIsHeld)
{
    EXPECT_FALSE(Win32AnyMouseButtonDown());
}

// A widget that translates every key event it receives.
class KeyRecorder final : public QWidget
{
public:
    std::vector<UiNativeKeyMessage> messages;
    std::vector<u32> codes;

protected:
    void keyPressEvent(QKeyEvent* event) override { record(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { record(*event); }

private:
    // Both lists grow by one per event, so the same index in codes and messages means the same key
    // event.
    void record(const QKeyEvent& event)
    {
        const UiKeyTranslation t = UiQtTranslateKey(event);
        codes.push_back(UiKeyCodeFromVirtualKey(t.virtualKey, t.extended));
        messages.push_back(UiQtKeyMessage(event));
    }
};

TEST(QtKeys, KeyEventsReachTheTableWithTheirNativeKeysym)
{
    App();
    KeyRecorder widget;
    // The keypad Home with Num Lock off (evdev 71, X key code 79), then the separate Home key.
    QKeyEvent kpHome(QEvent::KeyPress, Qt::Key_Home, Qt::KeypadModifier, 79, 0xFF95, 0);
    // sendEvent delivers before it returns, so the event can live on the stack and the widget need
    // not be shown.
    QApplication::sendEvent(&widget, &kpHome);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, 110, 0xFF50, 0);
    QApplication::sendEvent(&widget, &home);
    QKeyEvent homeUp(QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier, 110, 0xFF50, 0);
    QApplication::sendEvent(&widget, &homeUp);
    QKeyEvent altA(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, 38, 'a', 0, QStringLiteral("a"), true);
    QApplication::sendEvent(&widget, &altA);

    ASSERT_EQ(widget.codes.size(), 4u);
    // Both Home keys give scan code 0x47 below; the extended flag separates them, as 36 for the
    // keypad and 36 + 128 = 164 for the separate key.
    EXPECT_EQ(widget.codes[0], 36u);
    EXPECT_EQ(widget.codes[1], 164u);
    EXPECT_EQ(widget.codes[2], 164u);
    EXPECT_EQ(widget.codes[3], 65u);
    EXPECT_EQ(widget.messages[0].message, 0x0100u);
    // Win32 layout: repeat count 1 in the low 16 bits, scan code in bits 16 to 23. X key code 79
    // less 8 is 71, or 0x47. The separate Home key adds bit 24, the extended flag.
    EXPECT_EQ(widget.messages[0].lParam, 0x00470001u);
    EXPECT_EQ(widget.messages[1].lParam, 0x01470001u);
    EXPECT_EQ(widget.messages[2].message, 0x0101u);
    // A release also sets bit 30, the key was down before, and bit 31, the key is going up:
    // 0xC0000000 on top of 0x01470001.
    EXPECT_EQ(widget.messages[2].lParam, 0xC1470001u);
    EXPECT_EQ(widget.messages[3].message, 0x0104u);  // Alt, held down
    // X key code 38 less 8 is 30, or 0x1E. Bit 29 stands for Alt and bit 30 for the auto-repeat
    // passed as the event's last argument, which together make 0x60000000.
    EXPECT_EQ(widget.messages[3].lParam, 0x601E0001u);
}

}  // namespace
