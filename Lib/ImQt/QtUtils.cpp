/*
 * Turns Qt input into flat UI event records and converts texts and images between Qt's types and
 * plain buffers. The key, text and mouse senders translate Qt's codes, then fill a record through
 * one helper, which passes it to the sender's sink; with no sink the record is dropped. The key
 * table is built at the first lookup and stays unchanged. The text and image conversions keep
 * nothing between calls.
 */
#include "ImQt/QtUtils.h"

#include "Fid/Fid.h"
#include "Ui/UiKeyCode.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstring>
#include <map>

namespace {

using KeyMap = std::map<int, u32>;

const KeyMap& QtKeyToUiKeyCodeMap()
{
    // The lambda runs once, at the first call, even if several threads arrive together; afterwards
    // the map is only read.
    static const KeyMap map = [] {
        KeyMap m;
        // Qt numbers its letters, digits and function keys consecutively, so an offset is enough:
        // Key_A + 2 is C and gets UiKeyCodeA + 2. The UI codes must stay consecutive too.
        for (int i = 0; i < 26; ++i)
            m[Qt::Key_A + i] = UiKeyCodeA + i;
        for (int i = 0; i < 10; ++i)
            m[Qt::Key_0 + i] = UiKeyCode0 + i;
        for (int i = 0; i < 12; ++i)
            m[Qt::Key_F1 + i] = UiKeyCodeF1 + i;
        // Punctuation needs entries because a key below 256 without one passes through as itself:
        // Qt's semicolon is 59, which in this table is the code for equals.
        const std::pair<int, u32> others[] = {
            {Qt::Key_Space, UiKeyCodeSpace},
            {Qt::Key_Home, UiKeyCodeHome},
            {Qt::Key_End, UiKeyCodeEnd},
            {Qt::Key_PageUp, UiKeyCodePageUp},
            {Qt::Key_PageDown, UiKeyCodePageDown},
            {Qt::Key_Left, UiKeyCodeLeftArrow},
            {Qt::Key_Right, UiKeyCodeRightArrow},
            {Qt::Key_Up, UiKeyCodeUpArrow},
            {Qt::Key_Down, UiKeyCodeDownArrow},
            {Qt::Key_Tab, UiKeyCodeTab},
            {Qt::Key_Escape, UiKeyCodeEscape},
            {Qt::Key_Backspace, UiKeyCodeBackspace},
            {Qt::Key_Enter, UiKeyCodeEnter},
            {Qt::Key_Shift, UiKeyCodeShift},
            {Qt::Key_Control, UiKeyCodeControl},
            {Qt::Key_CapsLock, UiKeyCodeCapsLock},
            {Qt::Key_Insert, UiKeyCodeInsert},
            {Qt::Key_Delete, UiKeyCodeDelete},
            {Qt::Key_Semicolon, 58},
            {Qt::Key_Equal, 59},
            {Qt::Key_Comma, UiKeyCodeLessThan},
            {Qt::Key_Minus, 61},
            {Qt::Key_Period, UiKeyCodeGreaterThan},
            {Qt::Key_Slash, 63},
            {Qt::Key_QuoteLeft, 64},
            {Qt::Key_BracketLeft, 91},
            {Qt::Key_BracketRight, 92},
            {Qt::Key_Backslash, 93},
            {Qt::Key_Apostrophe, 94},
        };
        for (const auto& [key, code] : others)
            m[key] = code;
        return m;
    }();
    return map;
}

// The value slots depend on the type: a key code is in value0, a character in value1; a button has
// its state in value0 and position in value1 and value2; a move has the position in value0 and
// value1 and the state in the last two.
void Deliver(UiEventSender& sender, s32 type, u32 flags, s32 v0, s32 v1, s32 v2, s32 v3)
{
    UiEvent event;
    event.type = type;
    event.modifierFlags = flags;
    event.value0 = v0;
    event.value1 = v1;
    event.value2 = v2;
    event.value3 = v3;
    sender.deliver(event);
}

}  // namespace

void UiEventSender::deliver(UiEvent& event)
{
    PiUiEventSink* sink = sink_;
    if (sink == nullptr)
        return;
    FidGuardedCall(sink, [&] { sink->onUiEvent(event); });
}

u32 qtKeyToUiKeyCode(int qtKey)
{
    const KeyMap& map = QtKeyToUiKeyCodeMap();
    const auto found = map.find(qtKey);
    if (found != map.end())
        return found->second;
    // An exclamation mark, 33 in Qt, has no entry and gives 33; F13 lies far above 255 and gives
    // the null code.
    return qtKey >= 0 && qtKey < 256 ? static_cast<u32>(qtKey) : UiKeyCodeNull;
}

int qtKeyToUiKeyCodeMapSize()
{
    // 26 letters, 10 digits, 12 function keys and 29 others, none listed twice, make 77.
    return static_cast<int>(QtKeyToUiKeyCodeMap().size());
}

u32 qtModifiersToUiModifierFlags(Qt::KeyboardModifiers modifiers)
{
    // The flags combine as bits: Shift with Alt gives 1 + 16 = 17.
    u32 flags = UiModifierFlagsNone;
    if (modifiers & Qt::ShiftModifier)
        flags |= UiModifierFlagsShift;
    if (modifiers & Qt::ControlModifier)
        flags |= UiModifierFlagsControl;
    if (modifiers & Qt::AltModifier)
        flags |= UiModifierFlagsAlt;
    return flags;
}

s32 qtButtonToUiEventType(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return UiEventTypeLeftMouseButton;
    case Qt::RightButton: return UiEventTypeRightMouseButton;
    default: return UiEventTypeNull;
    }
}

void sendQtKeyEvent(UiEventSender& sender, const QKeyEvent& event, bool pressed)
{
    Deliver(sender, pressed ? UiEventTypeKeyDown : UiEventTypeKeyUp, qtModifiersToUiModifierFlags(event.modifiers()),
            static_cast<s32>(qtKeyToUiKeyCode(event.key())), 0, 0, 0);
    // Shift+A therefore gives a key-down record and then the character 65. A release sends no
    // characters, or the text would arrive twice.
    if (pressed)
        sendQtText(sender, event.text());
}

void sendQtText(UiEventSender& sender, const QString& text)
{
    for (const QChar c : text)
        Deliver(sender, UiEventTypeCharacter, 0, 0, c.unicode(), 0, 0);
}

void sendQtMouseEvent(UiEventSender& sender, const QMouseEvent& event, int kind)
{
    const u32 flags = qtModifiersToUiModifierFlags(event.modifiers());
    const QPoint at = event.position().toPoint();
    switch (kind) {
    case QtMouseEventPress:
    case QtMouseEventRelease:
    case QtMouseEventDoubleClick: {
        const s32 state = kind == QtMouseEventPress     ? UiButtonStateDown
                          : kind == QtMouseEventRelease ? UiButtonStateUp
                                                        : UiButtonStateDoubleClick;
        // A middle or side button is still delivered, as a record of the null type.
        Deliver(sender, qtButtonToUiEventType(event.button()), flags, state, at.x(), at.y(), 0);
        break;
    }
    case QtMouseEventMove: {
        // A move has no button of its own, so the held buttons are asked; holding only the right
        // one counts as up.
        const s32 state = (event.buttons() & Qt::LeftButton) ? UiButtonStateDown : UiButtonStateUp;
        Deliver(sender, UiEventTypeMousePositionChange, flags, at.x(), at.y(), state, state);
        break;
    }
    default: break;
    }
}

QString wideToQString(const WChar* text, int length)
{
    if (text == nullptr)
        return QString();
    if (length < 0)
        length = static_cast<int>(std::char_traits<char16_t>::length(text));
    return QString(reinterpret_cast<const QChar*>(text), length);
}

int qStringToWide(const QString& text, WChar* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // One unit is reserved for the terminator: five units into a capacity of 4 copy 3, put the
    // zero at index 3 and return 3.
    const int count = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    if (count > 0)
        std::memcpy(buffer, text.utf16(), static_cast<size_t>(count) * sizeof(WChar));
    buffer[count] = 0;
    return count;
}

UniString qStringToUniString(const QString& text)
{
    // utf16() is terminated.
    return UniString(reinterpret_cast<const WChar*>(text.utf16()));
}

int copyQImageToRawImage(const QImage& image, ImRawImage& target)
{
    if (image.format() != QImage::Format_ARGB32 || target.format != ImRawImageFormatArgb32)
        return 1;
    if (image.width() > target.width || image.height() > target.height || target.pixels == nullptr)
        return 1;
    const qsizetype row = static_cast<qsizetype>(image.width()) * 4;
    // The stride is measured against the target's width, not the image's: a target 10 wide needs
    // at least 40 bytes a row even for an image 4 wide.
    if (target.stride < static_cast<s64>(target.width) * 4)
        return 1;
    // Row by row, since the two strides may differ. Target pixels to the right of and below a
    // smaller image keep their old contents.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(target.pixels + static_cast<qsizetype>(y) * target.stride, image.constScanLine(y),
                    static_cast<size_t>(row));
    return 0;
}
