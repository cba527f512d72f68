// Qt bridging: the key table and its fallbacks, modifier flags, key and mouse events as UI event
// records, strings both ways and the image copy into a raw buffer.
#include "ImQt/QtUtils.h"
#include "ImQt/ZamtaQtApp.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Feeds hand-made Qt values to the bridging functions and compares the results with literal
// numbers, so a changed code or field order shows up at once. For input events the path is Qt
// event, send function, UiEventSender, then this sink, which keeps a copy of each record in order
// of arrival. The string tests go from UTF-16 to QString and back, and the image test copies into
// a marked buffer to see both what was written and what was not.
class RecordingSink final : public PiUiEventSink
{
public:
    void onUiEvent(UiEvent& event) override { events.push_back(event); }
    std::vector<UiEvent> events;
};

// Qt's events need the application object (offscreen).
class QtUtilsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt chooses its platform when the application object is made, so the variable has to be
        // gone before instance() is called.
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
    }
};

struct KeyCase
{
    int qtKey;
    u32 code;
};

TEST_F(QtUtilsTest, KeyTableAndFallbacks)
{
    // The 29 keys listed ahead of the fallbacks, 26 letters, 10 digits and 12 function keys below
    // add up to these 77 entries.
    EXPECT_EQ(qtKeyToUiKeyCodeMapSize(), 77);
    // The table wins over the fallback: Key_Semicolon is 59 in Qt, yet gives 58. Key_Exclam has no
    // entry and is 33, below 256, so it gives itself.
    std::vector<KeyCase> cases = {
        {Qt::Key_Space, 32},      {Qt::Key_Home, 164},         {Qt::Key_End, 163},        {Qt::Key_PageUp, 161},
        {Qt::Key_PageDown, 162},  {Qt::Key_Left, 165},         {Qt::Key_Right, 167},      {Qt::Key_Up, 166},
        {Qt::Key_Down, 168},      {Qt::Key_Tab, 9},            {Qt::Key_Escape, 27},      {Qt::Key_Backspace, 8},
        {Qt::Key_Enter, 13},      {Qt::Key_Shift, 16},         {Qt::Key_Control, 17},     {Qt::Key_CapsLock, 255},
        {Qt::Key_Insert, 173},    {Qt::Key_Delete, 174},       {Qt::Key_Semicolon, 58},   {Qt::Key_Equal, 59},
        {Qt::Key_Comma, 60},      {Qt::Key_Minus, 61},         {Qt::Key_Period, 62},      {Qt::Key_Slash, 63},
        {Qt::Key_QuoteLeft, 64},  {Qt::Key_BracketLeft, 91},   {Qt::Key_BracketRight, 92}, {Qt::Key_Backslash, 93},
        {Qt::Key_Apostrophe, 94},
        // Fallbacks: Return is not in the table; below 256 a key gives itself, above it 0.
        {Qt::Key_Return, 0},      {Qt::Key_Exclam, 33},        {Qt::Key_F13, 0},          {Qt::Key_Alt, 0},
    };
    // Qt numbers the letters, the digits and the function keys without gaps, so adding i walks
    // through each group. F1 to F12 give 112 to 123; F13 already falls back to 0.
    for (int i = 0; i < 26; ++i)
        cases.push_back({Qt::Key_A + i, static_cast<u32>(65 + i)});
    for (int i = 0; i < 10; ++i)
        cases.push_back({Qt::Key_0 + i, static_cast<u32>(48 + i)});
    for (int i = 0; i < 12; ++i)
        cases.push_back({Qt::Key_F1 + i, static_cast<u32>(112 + i)});
    // Qt lists its key values in hexadecimal, so a failing key is printed that way.
    for (const KeyCase& c : cases)
        EXPECT_EQ(qtKeyToUiKeyCode(c.qtKey), c.code) << std::hex << c.qtKey;
}

TEST_F(QtUtilsTest, ModifierFlagsAndButtonTypes)
{
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::NoModifier), 0u);
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::ShiftModifier), 1u);
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::ControlModifier), 2u);
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::AltModifier), 16u);
    // Flags combine by bits: Shift 1 and Alt 16 give 17.
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::ShiftModifier | Qt::AltModifier), 17u);
    // Modifiers without a flag of their own are dropped and do not disturb the result.
    EXPECT_EQ(qtModifiersToUiModifierFlags(Qt::MetaModifier | Qt::KeypadModifier), 0u);
    EXPECT_EQ(qtButtonToUiEventType(Qt::LeftButton), 7);
    EXPECT_EQ(qtButtonToUiEventType(Qt::RightButton), 8);
    // The middle button has no event type here and gives 0; the mouse test below shows that its
    // press is delivered all the same.
    EXPECT_EQ(qtButtonToUiEventType(Qt::MiddleButton), 0);
}

TEST_F(QtUtilsTest, KeyPressWithTextAddsACharacterRecord)
{
    RecordingSink sink;
    UiEventSender sender;
    sender.setSink(&sink);
    // Key and text are separate inputs: Key_A leads to the code 65 in the first record, and the
    // text "a" to the character record after it.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("a"));
    sendQtKeyEvent(sender, press, true);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeKeyDown);
    EXPECT_EQ(sink.events[0].modifierFlags, 1u);
    // A key record carries its code in value0 and leaves value1 at 0; the character record does
    // the opposite.
    EXPECT_EQ(sink.events[0].value0, 65);
    EXPECT_EQ(sink.events[0].value1, 0);
    EXPECT_EQ(sink.events[1].type, UiEventTypeCharacter);
    EXPECT_EQ(sink.events[1].value0, 0);
    EXPECT_EQ(sink.events[1].value1, u'a');

    sink.events.clear();
    // The release carries text too, but only a press turns text into character records, so one
    // record is expected.
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    sendQtKeyEvent(sender, release, false);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeKeyUp);
    EXPECT_EQ(sink.events[0].value0, 65);

    sink.events.clear();
    // Without text a press gives the key record alone.
    const QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    sendQtKeyEvent(sender, shift, true);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].value0, 16);

    // A key whose text is more than one UTF-16 unit (a surrogate pair, a composed sequence) gives
    // one character record per unit, in order.
    sink.events.clear();
    // U+1F44B lies above 0xFFFF and is stored as the pair 0xD83D, 0xDC4B; with 'a' and the
    // combining accent 0x0301 that makes four units. One key record comes before them, hence five.
    const QKeyEvent wave(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf16(u"\U0001F44Ba\u0301"));
    sendQtKeyEvent(sender, wave, true);
    ASSERT_EQ(sink.events.size(), 5u);
    const s32 units[] = {0xD83D, 0xDC4B, u'a', 0x0301};
    for (size_t i = 0; i < 4; ++i) {
        // The index is shifted by one to pass over the key record.
        EXPECT_EQ(sink.events[i + 1].type, UiEventTypeCharacter);
        EXPECT_EQ(sink.events[i + 1].value1, units[i]);
    }

    // Without a sink nothing is delivered and nothing fails.
    sink.events.clear();
    sender.setSink(nullptr);
    sendQtKeyEvent(sender, press, true);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(QtUtilsTest, MouseEventsAsRecords)
{
    struct Case
    {
        // Chosen by the caller, not read from the event: 0 is a press, 1 a release, 2 a double
        // click and 3 a move with a button held. Kinds 4 and -1 deliver nothing.
        int kind;
        QEvent::Type qtType;
        Qt::MouseButton button;
        // Buttons still held after the event, so a release no longer lists its own button. A move
        // has no button of its own and is told apart by this field.
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool delivered;
        UiEvent expected;
    };
    // The field order depends on the type. Button records hold the click value (2 press, 1
    // release, 3 double click) and then x, y; move records hold x, y first and then the held
    // button twice, 2 for left and 1 for right.
    auto record = [](s32 type, u32 flags, s32 v0, s32 v1, s32 v2, s32 v3) {
        UiEvent e;
        e.type = type;
        e.modifierFlags = flags;
        e.value0 = v0;
        e.value1 = v1;
        e.value2 = v2;
        e.value3 = v3;
        return e;
    };
    const Case cases[] = {
        {0, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, true, record(7, 0, 2, 12, 34, 0)},
        {1, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Qt::ControlModifier, true,
         record(8, 2, 1, 12, 34, 0)},
        {2, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, true, record(7, 0, 3, 12, 34, 0)},
        {0, QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, true, record(0, 0, 2, 12, 34, 0)},
        {3, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier, true, record(4, 1, 12, 34, 2, 2)},
        {3, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, Qt::NoModifier, true, record(4, 0, 12, 34, 1, 1)},
        {4, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, false, {}},
        {-1, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, false, {}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        UiEventSender sender;
        sender.setSink(&sink);
        const QPointF at(12, 34);
        const QMouseEvent event(c.qtType, at, at, c.button, c.buttons, c.modifiers);
        sendQtMouseEvent(sender, event, c.kind);
        // Checked before events[0] is read, since an undelivered case leaves the list empty.
        ASSERT_EQ(sink.events.size(), c.delivered ? 1u : 0u) << c.kind;
        if (!c.delivered)
            continue;
        const UiEvent& e = sink.events[0];
        EXPECT_EQ(e.type, c.expected.type) << c.kind;
        EXPECT_EQ(e.modifierFlags, c.expected.modifierFlags) << c.kind;
        EXPECT_EQ(e.value0, c.expected.value0) << c.kind;
        EXPECT_EQ(e.value1, c.expected.value1) << c.kind;
        EXPECT_EQ(e.value2, c.expected.value2) << c.kind;
        EXPECT_EQ(e.value3, c.expected.value3) << c.kind;
        EXPECT_EQ(e.window, nullptr);
        EXPECT_EQ(e.target, nullptr);
    }
}

TEST_F(QtUtilsTest, StringsBothWays)
{
    // Covers empty text, plain ASCII, one unit beyond ASCII and a surrogate pair; the last text is
    // four units long, not three.
    const std::u16string texts[] = {u"", u"abc", u"caf\u00e9", u"a\U0001F600b"};
    for (const std::u16string& text : texts) {
        const QString q = wideToQString(text.c_str());
        EXPECT_EQ(q.size(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(q, QString::fromStdU16String(text));
        WChar buffer[16];
        // The returned count leaves out the closing zero, which is written as well: the next line
        // reads the buffer up to it.
        EXPECT_EQ(qStringToWide(q, buffer, 16), static_cast<int>(text.size()));
        EXPECT_EQ(std::u16string(buffer), text);
        const UniString u = qStringToUniString(q);
        // text() may be null, and a std::u16string must not be built from a null pointer, so null
        // is read as empty.
        EXPECT_EQ(std::u16string(u.text() != nullptr ? u.text() : u""), text);
    }
    // The surrogate pair stays two units; "é" is one.
    EXPECT_EQ(wideToQString(u"\U0001F600").size(), 2);
    EXPECT_EQ(wideToQString(u"\u00e9").at(0).unicode(), 0xE9);
    // An explicit length, an embedded zero kept.
    const WChar withZero[] = {u'a', 0, u'b'};
    // With a length given, reading does not stop at the zero; the calls without one rely on it as
    // the end.
    EXPECT_EQ(wideToQString(withZero, 3).size(), 3);
    EXPECT_EQ(wideToQString(u"abcdef", 2), QStringLiteral("ab"));
    EXPECT_TRUE(wideToQString(nullptr).isEmpty());
    // Capacity limits.
    WChar small[4] = {u'x', u'x', u'x', u'x'};
    // The capacity includes the closing zero. One unit of room therefore holds no text, only the
    // zero that replaces the 'x'.
    EXPECT_EQ(qStringToWide(QStringLiteral("hello"), small, 1), 0);
    EXPECT_EQ(small[0], 0);
    // Four units of room take "hel" and the zero, so the result is cut but always ended.
    EXPECT_EQ(qStringToWide(QStringLiteral("hello"), small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"hel");
}

TEST_F(QtUtilsTest, ImageCopyIntoARawTarget)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    // Red follows x and green follows y, so no two pixels are alike and a swapped or shifted row
    // is noticed. The largest value is 9 * 20 = 180, which fits a byte.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgba(x * 20, y * 20, 7, 255));
    struct Case
    {
        const char* what;
        QImage::Format imageFormat;
        s32 width, height, format, stride;
        int result;
    };
    // A row of ten pixels at 4 bytes takes 40 bytes. A target may be larger than the image, but a
    // smaller size, a stride of 36 or another format on either side gives 1.
    const Case cases[] = {
        {"exact", QImage::Format_ARGB32, 10, 10, 5, 40, 0},
        {"larger target with padding", QImage::Format_ARGB32, 12, 11, 5, 64, 0},
        {"narrower target", QImage::Format_ARGB32, 8, 10, 5, 40, 1},
        {"lower target", QImage::Format_ARGB32, 10, 9, 5, 40, 1},
        {"stride shorter than a row", QImage::Format_ARGB32, 10, 10, 5, 36, 1},
        {"target format", QImage::Format_ARGB32, 10, 10, 4, 40, 1},
        {"image format", QImage::Format_RGB32, 10, 10, 5, 40, 1},
    };
    for (const Case& c : cases) {
        const QImage source = image.convertToFormat(c.imageFormat);
        // Filled with a mark and 64 bytes longer than the target needs, so that untouched bytes
        // can be told from written ones.
        std::vector<u8> pixels(static_cast<size_t>(c.stride) * c.height + 64, 0xAB);
        ImRawImage target;
        target.width = c.width;
        target.height = c.height;
        target.format = c.format;
        target.stride = c.stride;
        target.pixels = pixels.data();
        EXPECT_EQ(copyQImageToRawImage(source, target), c.result) << c.what;
        if (c.result != 0) {
            // A refusal has to come before the first write: not one byte may have changed.
            for (u8 b : pixels)
                ASSERT_EQ(b, 0xAB) << c.what;
            continue;
        }
        for (int y = 0; y < 10; ++y) {
            // Rows start at multiples of the target's stride, not of the image's: with 64, row 3
            // begins at byte 192. The strides divide by 4, which keeps the u32 reads aligned.
            const auto* row = reinterpret_cast<const u32*>(pixels.data() + static_cast<size_t>(y) * c.stride);
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(row[x], qRgba(x * 20, y * 20, 7, 255)) << c.what << " " << x << "," << y;
            // Bytes past the image's row are left alone.
            for (int b = 40; b < c.stride; ++b)
                ASSERT_EQ(pixels[static_cast<size_t>(y) * c.stride + b], 0xAB) << c.what;
        }
    }
}

}  // namespace
