// Bridges between Qt and the system: Qt keys, modifiers and mouse events as UI event records,
// UTF-16 texts and UniStrings as QStrings, and a QImage copied into a raw pixel buffer.
#pragma once

#include "Ui/UiEvent.h"
#include "Unicode/UniString.h"
#include "ZamtaBase/ZamtaBase.h"

#include <Qt>
#include <QString>

class QImage;
class QKeyEvent;
class QMouseEvent;

// Delivers UI event records to one sink (possibly none); a fault in the sink ends only its own
// fault domain.
class UiEventSender
{
public:
    void setSink(PiUiEventSink* sink) { sink_ = sink; }
    PiUiEventSink* sink() const { return sink_; }
    void deliver(UiEvent& event);

private:
    PiUiEventSink* sink_ = nullptr;
};

// The UI key code of a Qt key: the table's value; a key outside it gives itself below 256, else 0.
u32 qtKeyToUiKeyCode(int qtKey);
// The number of entries of the key table.
int qtKeyToUiKeyCodeMapSize();
// Shift 1, Control 2, Alt 16; other modifiers give nothing.
u32 qtModifiersToUiModifierFlags(Qt::KeyboardModifiers modifiers);
// Left 7, right 8, any other button 0.
s32 qtButtonToUiEventType(Qt::MouseButton button);

// Key down or up with the key code; a press with text is followed by its character records.
void sendQtKeyEvent(UiEventSender& sender, const QKeyEvent& event, bool pressed);
// One character record per UTF-16 unit of the text (both units of a surrogate pair, in order).
void sendQtText(UiEventSender& sender, const QString& text);

enum QtMouseEventKind : int
{
    QtMouseEventPress = 0,
    QtMouseEventRelease = 1,
    QtMouseEventDoubleClick = 2,
    QtMouseEventMove = 3,
};
// A button record (press, release, double-click) or a position change (move); other kinds
// deliver nothing.
void sendQtMouseEvent(UiEventSender& sender, const QMouseEvent& event, int kind);

// A QString of length UTF-16 units; -1 reads up to the terminating zero.
QString wideToQString(const WChar* text, int length = -1);
// Copies at most capacity - 1 units and a terminating zero; returns the units copied.
int qStringToWide(const QString& text, WChar* buffer, int capacity);
UniString qStringToUniString(const QString& text);

// A raw image: 32-bit pixels, stride bytes from one row to the next.
struct ImRawImage
{
    s32 width = 0;
    s32 height = 0;
    s32 format = 0;
    s32 reserved = 0;
    s32 stride = 0;
    u8* pixels = nullptr;
};
// The raw format value of 32-bit ARGB pixels.
constexpr s32 ImRawImageFormatArgb32 = 5;
// Copies an ARGB32 image into the target: 0 on success; 1, with nothing copied, when the image is
// larger than the target, either format is not ARGB32, or the target's stride is shorter than a
// row of its width.
int copyQImageToRawImage(const QImage& image, ImRawImage& target);
