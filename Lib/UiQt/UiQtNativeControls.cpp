/*
 * Puts Win32-style native controls on Qt widgets. A factory makes a control object, which makes
 * its widget inside the parent window's widget and turns Qt signals and events into Win32 command,
 * notify, scroll, colour and draw messages for the parent's handler. QtControl holds what the
 * controls share. Dynamic properties on the widgets lead back to the control, its accelerator sink
 * and its drag sink; the lookup functions at the end read them. Controls end through deleteMe,
 * which cuts these links before Qt deletes the widget later.
 */
#include "UiQt/UiQtNativeControls.h"

#include "UiQt/UiQtFont.h"
#include "UiQt/UiQtKeys.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFileDialog>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QIcon>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace S = Win32ControlStyle;

// The dynamic property naming a control's key sink (on the control's widget).
constexpr const char* kSinkProperty = "PixUiWin32AcceleratorSink";
// The property leading from a widget to its control.
constexpr const char* kControlProperty = "ZamtaNativeControl";
// The property holding a control's drag sink.
constexpr const char* kDragSinkProperty = "Zamta drag sink";

// Colours travel as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. The top byte is ignored
// and the colour is opaque.
QColor ColourOf(u32 rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
// Native rectangles exclude their right and bottom edges, so {10, 20, 110, 50} is 100 wide and 30
// high.
QRect RectOf(const UiNativeRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
// The text must end in a zero unit; null gives an empty string.
QString StringOf(const WChar* text) { return text != nullptr ? QString::fromUtf16(text) : QString(); }

// Copies at most capacity - 1 UTF-16 units and a closing zero, and returns the units copied
// without the zero. A text of 5 units into a buffer of 4 gives 3 units, the zero and the result 3.
// With a capacity of 0 or less the buffer is not touched, so it may then be null.
int CopyOut(const QString& text, WChar* buffer, int capacity)
{
    if (capacity <= 0)
        return 0;
    const int n = std::min(static_cast<int>(text.size()), capacity - 1);
    for (int i = 0; i < n; ++i)
        buffer[i] = text.at(i).unicode();
    buffer[n] = 0;
    return n;
}

// Runs a function for the events of the objects it watches.
class EventHook final : public QObject
{
public:
    explicit EventHook(std::function<void(QObject*, QEvent*)> f) : f_(std::move(f)) {}
    // Returning false lets the event go on to the widget: the hook watches and does not consume.
    // It runs before the widget handles the event, which is what lets colours be fetched just
    // ahead of a paint.
    bool eventFilter(QObject* object, QEvent* e) override
    {
        if (f_)
            f_(object, e);
        return false;
    }
    // Its control is gone: the widgets it still watches while they go are let through.
    void disarm() { f_ = nullptr; }

private:
    std::function<void(QObject*, QEvent*)> f_;
};

// WM_DRAWITEM's device context over a QPainter, in the widget's font.
class QtPainter final : public PiUiNativePainter
{
public:
    // The QPainter is borrowed and must outlive this object. In this code both live for one paint,
    // so a handler that gets the object as its device context must not keep it.
    QtPainter(QPainter* p, const QFont& font) : p_(p), font_(font) {}
    void fillRect(const UiNativeRect& r, u32 rgb) override { p_->fillRect(RectOf(r), ColourOf(rgb)); }
    // The four lines lie inside the rectangle: with right and bottom excluded, the last row is
    // bottom - 1 and the last column right - 1.
    void frameRect(const UiNativeRect& r, u32 rgb) override
    {
        const QColor c = ColourOf(rgb);
        p_->fillRect(QRect(r.left, r.top, r.right - r.left, 1), c);
        p_->fillRect(QRect(r.left, r.bottom - 1, r.right - r.left, 1), c);
        p_->fillRect(QRect(r.left, r.top, 1, r.bottom - r.top), c);
        p_->fillRect(QRect(r.right - 1, r.top, 1, r.bottom - r.top), c);
    }
    void drawText(const UiNativeRect& r, const WChar* text, u32 rgb, u32 format, bool opaque, u32 backgroundRgb) override
    {
        // Without the centre bits the text goes to the left and the top. Format bits other than
        // the three tested here have no effect.
        int flags = (format & Win32DtCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= (format & Win32DtVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
        if (format & Win32DtSingleLine)
            flags |= Qt::TextSingleLine;
        // Saved and restored so that the font and pen set here do not carry over into what the
        // handler draws next with the same painter.
        p_->save();
        p_->setFont(font_);
        const QString s = StringOf(text);
        // An opaque background covers the text's own bounds, not the whole rectangle. The font has
        // to be set before this, because the bounds are measured with it.
        if (opaque)
            p_->fillRect(p_->boundingRect(RectOf(r), flags, s), ColourOf(backgroundRgb));
        p_->setPen(ColourOf(rgb));
        p_->drawText(RectOf(r), flags, s);
        p_->restore();
    }
    void drawFocusRect(const UiNativeRect& r) override
    {
        // Every other pixel of the outline, in black.
        for (int x = r.left; x < r.right; x += 2) {
            // Both horizontal edges start at the left, so a rectangle from 0 to 5 gets dots at x
            // 0, 2 and 4 in its first and last row.
            p_->fillRect(QRect(x, r.top, 1, 1), Qt::black);
            p_->fillRect(QRect(x, r.bottom - 1, 1, 1), Qt::black);
        }
        for (int y = r.top; y < r.bottom; y += 2) {
            p_->fillRect(QRect(r.left, y, 1, 1), Qt::black);
            p_->fillRect(QRect(r.right - 1, y, 1, 1), Qt::black);
        }
    }
    void drawImage(int x, int y, int width, int height, const u32* pixels) override
    {
        // The image wraps the caller's pixels without copying them, with rows packed at width * 4
        // bytes. They need to stay valid just for this call. The top byte of a pixel is ignored in
        // this format.
        const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
        p_->drawImage(x, y, image);
    }

private:
    QPainter* p_;
    QFont font_;
};

// What every control does the same way over its widget.
template <class Face>
class QtControl : public Face
{
public:
    // The property stores the address as a PiUiNativeControl pointer, the same type
    // UiQtControlWidget compares and self() sends. With another base type the numbers could differ
    // and the lookup would fail. The derived part of the control is not built yet at this point,
    // so nothing here may call into it.
    QtControl(PiUiNativeWindow* parent, QWidget* widget) : parent_(parent), widget_(widget)
    {
        widget_->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(
                                                   static_cast<PiUiNativeControl*>(this))));
        hook_ = new EventHook([this](QObject* object, QEvent* e) { onEvent(object, e); });
        // Owned by the widget, not the control: the widget is deleted later than the control, and
        // its event filter has to last as long.
        hook_->setParent(widget_);
        widget_->installEventFilter(hook_);
    }
    virtual ~QtControl() = default;
    QWidget* widget() const { return widget_; }

    // Positions count from the parent's client area, while the widget's position counts from the
    // parent widget's top. With a client top of 24, y 10 places the widget at 34, and geometry()
    // gives 10 back. Negative sizes become 0.
    void setGeometry(int x, int y, int w, int h) override
    {
        widget_->setGeometry(x, y + UiQtClientTop(parent_), std::max(w, 0), std::max(h, 0));
    }
    UiNativeRect geometry() override
    {
        const QRect g = widget_->geometry();
        const int top = UiQtClientTop(parent_);
        // The far edges are built from left plus width, since QRect::right() would be one less
        // than the excluded edge the caller expects.
        return {g.left(), g.top() - top, g.left() + g.width(), g.top() - top + g.height()};
    }
    void setVisible(bool visible) override { widget_->setVisible(visible); }
    void repaint() override { widget_->update(); }
    void setControlId(int id) override { id_ = id; }
    int controlId() override { return id_; }
    void placeOnTop() override { widget_->raise(); }
    void placeAtBottom() override { widget_->lower(); }
    // Stacks this widget directly under the other one. A null control, or one whose widget is not
    // found, leaves the order as it is.
    void placeAfter(PiUiNativeControl* other) override
    {
        if (QWidget* w = UiQtControlWidget(other))
            widget_->stackUnder(w);
    }
    // Ends the control; the pointer is dead when this returns. The links are cut first, then the
    // widget is hidden, so that focus or selection events raised by the hiding no longer reach the
    // control. The widget itself goes through deleteLater, because this call may come from a
    // message sent inside one of its own events.
    void deleteMe() override
    {
        // Some controls put the same hook on a viewport as well, where it is not removed.
        // Disarmed, it stays there without effect until the widget goes.
        hook_->disarm();
        widget_->removeEventFilter(hook_);
        // Every connection of the control ends with its context.
        delete context_;
        // The widget lives on until the event loop deletes it. With the properties cleared, a
        // lookup in between does not find the deleted control or its sinks.
        widget_->setProperty(kControlProperty, QVariant());
        widget_->setProperty(kSinkProperty, QVariant());
        widget_->setProperty(kDragSinkProperty, QVariant());
        widget_->hide();
        widget_->deleteLater();
        delete this;
    }
    void setEnabled(bool enabled) override { widget_->setEnabled(enabled); }
    // Taking the focus away clears it from whichever widget holds it at the moment, even if that
    // is not this control's.
    void setFocus(bool focus) override
    {
        if (focus)
            widget_->setFocus(Qt::OtherFocusReason);
        else if (QWidget* holder = QApplication::focusWidget())
            holder->clearFocus();
    }
    bool hasFocus() override { return widget_->hasFocus(); }
    // Handle 0 sets a font with nothing specified, which puts the widget back on the font it
    // inherits.
    void setFont(u32 handle) override { widget_->setFont(handle != 0 ? UiQtFontForHandle(handle) : QFont()); }
    void setToolTip(const WChar* text) override { widget_->setToolTip(text != nullptr ? StringOf(text) : QString()); }
    // The widget keeps the bare address and does not own the sink, so the sink has to be cleared
    // with null before it is destroyed. UiQtControlPreTranslateKey reads the property and calls
    // through it.
    void setAcceleratorSink(PiUiAcceleratorSink* sink) override
    {
        widget_->setProperty(kSinkProperty, sink != nullptr ? QVariant::fromValue(reinterpret_cast<quintptr>(sink))
                                                            : QVariant());
    }
    // Kept like the accelerator sink, as an address without ownership. UiQtDragSinkAt returns it
    // for points over this widget or over children that have no sink of their own.
    void setDragSink(void* sink) override
    {
        widget_->setProperty(kDragSinkProperty,
                             sink != nullptr ? QVariant::fromValue(reinterpret_cast<quintptr>(sink)) : QVariant());
    }
    // The point goes in and comes out through the same variables. It counts from the widget's own
    // corner, not from the parent's client area, and the mapping reports success in all cases.
    bool mapToScreen(int* x, int* y) override
    {
        const QPoint p = widget_->mapToGlobal(QPoint(*x, *y));
        *x = p.x();
        *y = p.y();
        return true;
    }
    bool mapFromScreen(int* x, int* y) override
    {
        const QPoint p = widget_->mapFromGlobal(QPoint(*x, *y));
        *x = p.x();
        *y = p.y();
        return true;
    }

protected:
    s64 self() { return reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(this)); }
    // Calls the parent's handler directly and returns its answer, so structures passed by address
    // may live on the caller's stack. With no parent or no handler the answer is 0, which the
    // callers take as no objection or no answer. The handler may change or delete things during
    // the call.
    s64 send(u32 message, u64 wParam, s64 lParam)
    {
        PiUiNativeWindowHandler* handler = parent_ != nullptr ? parent_->handler() : nullptr;
        return handler != nullptr ? handler->onNativeMessage(parent_, message, wParam, lParam) : 0;
    }
    // Packed as WM_COMMAND: the code above the low 16 bits, the id in them. Code 2 from id 5 gives
    // 0x00020005. The id is cut to 16 bits, and lParam names the control.
    void command(u32 code) { send(Win32Msg::Command, (static_cast<u64>(code) << 16) | static_cast<u16>(id_), self()); }
    // Asks the parent for the control's colours (WM_CTLCOLOR*) and shows them when it answers.
    void askColours(u32 message, QWidget* painted)
    {
        // The handler fills this structure through the address in wParam. An answer of 0 means it
        // has no wish, and the palette stays.
        UiNativeColours colours;
        if (send(message, reinterpret_cast<u64>(&colours), self()) == 0)
            return;
        QPalette palette = painted->palette();
        const QColor text = ColourOf(colours.textRgb);
        const QColor background = ColourOf(colours.backgroundRgb);
        // Setting a palette schedules another paint, and this runs on paint events. Without the
        // comparison each paint would cause the next one without end.
        if (palette.color(QPalette::Text) == text && palette.color(QPalette::Base) == background)
            return;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Button, background);
        // The palette goes to the control's main widget, from which a viewport inherits it.
        widget_->setPalette(palette);
    }
    // Focus events become the control's focus notifications.
    virtual void focusChanged(bool) {}
    // Turns focus events into focusChanged, which does nothing unless a control overrides it.
    // Controls that also watch a viewport pass on just the events of the main widget.
    virtual void onEvent(QObject*, QEvent* e)
    {
        if (e->type() == QEvent::FocusIn)
            focusChanged(true);
        else if (e->type() == QEvent::FocusOut)
            focusChanged(false);
    }

    PiUiNativeWindow* parent_;
    QWidget* widget_;
    EventHook* hook_ = nullptr;
    // The context of the control's signal connections.
    QObject* context_ = new QObject;
    int id_ = 0;
};

QWidget* ParentWidget(PiUiNativeWindow* parent) { return UiQtNativeWidget(parent); }

// --- Buttons ---------------------------------------------------------------------------------------

// An owner-drawn button: the window layer draws it through WM_DRAWITEM.
class OwnerDrawButton final : public QAbstractButton
{
public:
    OwnerDrawButton(QWidget* parent, std::function<void(QPainter*)> draw) : QAbstractButton(parent), draw_(std::move(draw))
    {
        // Qt then does not erase the widget before a paint, so the draw function has to cover the
        // whole area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        draw_(&p);
    }

private:
    std::function<void(QPainter*)> draw_;
};

// One control class for five widgets: push button, check box, group box, label and owner-drawn
// button. makeWidget picks one from the style, and the methods tell them apart by casting. Group
// box and label are not QAbstractButtons, so they send no click.
class QtButton final : public QtControl<PiUiNativeButton>
{
public:
    QtButton(PiUiNativeWindow* parent, u32 style, int id) : QtControl(parent, makeWidget(this, parent, style))
    {
        id_ = id;
        checkBox_ = qobject_cast<QCheckBox*>(widget_);
        group_ = qobject_cast<QGroupBox*>(widget_);
        if (auto* button = qobject_cast<QAbstractButton*>(widget_)) {
            QObject::connect(button, &QAbstractButton::clicked, context_, [this](bool checked) {
                // A plain check box changes only when told to (the owner checks it on the click).
                if (checkBox_ != nullptr) {
                    // Qt has already toggled the box when the click arrives, so it is turned back
                    // here. An unchecked box that is clicked is checked by Qt, unchecked again
                    // here, and checked for good when the owner answers the command with
                    // setChecked(true). The blocker keeps this turning back from raising signals
                    // of its own.
                    const QSignalBlocker block(checkBox_);
                    checkBox_->setChecked(!checked);
                }
                command(Win32Notify::BnClicked);
            });
        }
        // The background colour from setEraseColour is the palette's Window colour, which shows
        // only when the group box fills its background.
        if (group_ != nullptr)
            group_->setAutoFillBackground(true);
        if ((style & S::Disabled) != 0)
            widget_->setEnabled(false);
        // A label is made disabled (it takes no input) but reads as plain text.
        if (auto* label = qobject_cast<QLabel*>(widget_)) {
            QPalette palette = label->palette();
            // Copies the active text colour into the disabled group, so the label is not greyed.
            palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
            label->setPalette(palette);
        }
    }
    void setText(const WChar* text) override
    {
        const QString s = StringOf(text);
        if (auto* button = qobject_cast<QAbstractButton*>(widget_))
            button->setText(s);
        else if (group_ != nullptr)
            group_->setTitle(s);
        else if (auto* label = qobject_cast<QLabel*>(widget_))
            label->setText(s);
    }
    int text(WChar* buffer, int capacity) override
    {
        QString s;
        if (auto* button = qobject_cast<QAbstractButton*>(widget_))
            s = button->text();
        else if (group_ != nullptr)
            s = group_->title();
        else if (auto* label = qobject_cast<QLabel*>(widget_))
            s = label->text();
        return CopyOut(s, buffer, capacity);
    }
    // Sets the box without raising signals. On the other kinds of button it does nothing, and
    // checked() gives false for them.
    void setChecked(bool checked) override
    {
        if (checkBox_ != nullptr) {
            const QSignalBlocker block(checkBox_);
            checkBox_->setChecked(checked);
        }
    }
    bool checked() override { return checkBox_ != nullptr && checkBox_->isChecked(); }
    // Has an effect on group boxes alone, which the constructor made fill their background.
    void setEraseColour(u32 rgb) override
    {
        if (group_ == nullptr)
            return;
        QPalette palette = group_->palette();
        palette.setColor(QPalette::Window, ColourOf(rgb));
        group_->setPalette(palette);
    }

private:
    // Made before the control is: only the control's address is kept for the drawing.
    static QWidget* makeWidget(QtButton* self, PiUiNativeWindow* parent, u32 style)
    {
        QWidget* p = ParentWidget(parent);
        const u32 type = style & S::BsTypeMask;
        if (type == S::BsOwnerDraw) {
            // The lambda runs at the first paint at the earliest, when the control is complete;
            // calling it while the widget is being made would reach an unbuilt object.
            auto* button = new OwnerDrawButton(p, [self](QPainter* painter) { self->draw(painter); });
            // Focus by click and by Tab, so that the focus commands and the focus bit of the draw
            // state occur.
            button->setFocusPolicy(Qt::StrongFocus);
            return button;
        }
        if (type == S::BsCheckBox)
            return new QCheckBox(p);
        if (type == S::BsGroupBox)
            return new QGroupBox(p);
        // Tested after the three special types: a style with none of them that is made disabled
        // stands for fixed text and becomes a label. An ordinary button therefore has to be made
        // enabled and disabled afterwards.
        if ((style & S::Disabled) != 0)
            return new QLabel(p);
        return new QPushButton(p);
    }
    void draw(QPainter* p)
    {
        auto* button = static_cast<QAbstractButton*>(widget_);
        QtPainter painter(p, widget_->font());
        // The structure and the painter sit on the stack and are valid during the send alone. The
        // handler must finish drawing before it returns.
        UiNativeDrawItem item;
        item.controlType = Win32OdtButton;
        item.controlId = static_cast<u32>(id_);
        item.itemAction = Win32OdaDrawEntire;
        // The bits add up: a pressed button with the focus sends selected and focus together, and
        // an enabled idle one sends 0.
        item.itemState = (button->isDown() ? Win32OdsSelected : 0) | (widget_->isEnabled() ? 0 : Win32OdsDisabled) |
                         (widget_->hasFocus() ? Win32OdsFocus : 0);
        item.item = this;
        item.deviceContext = &painter;
        item.rect = {0, 0, widget_->width(), widget_->height()};
        send(Win32Msg::DrawItem, static_cast<u64>(id_), reinterpret_cast<s64>(&item));
    }
    void focusChanged(bool gained) override { command(gained ? Win32Notify::BnSetFocus : Win32Notify::BnKillFocus); }

    QCheckBox* checkBox_ = nullptr;
    QGroupBox* group_ = nullptr;
};

// --- Edit boxes ------------------------------------------------------------------------------------

class QtEdit final : public QtControl<PiUiNativeEdit>
{
public:
    // Exactly one of line_ and plain_ is set, chosen by the multi-line style; the methods test
    // line_ and otherwise use plain_ without a further check.
    QtEdit(PiUiNativeWindow* parent, u32 style) : QtControl(parent, makeWidget(parent, style))
    {
        line_ = qobject_cast<QLineEdit*>(widget_);
        plain_ = qobject_cast<QPlainTextEdit*>(widget_);
        Qt::Alignment align = Qt::AlignLeft;
        // The low two style bits hold the alignment, and a value other than right or centre means
        // left. It is applied to the single-line box.
        if ((style & 0x3) == S::EsRight)
            align = Qt::AlignRight;
        else if ((style & 0x3) == S::EsCenter)
            align = Qt::AlignHCenter;
        if (line_ != nullptr) {
            line_->setAlignment(align | Qt::AlignVCenter);
            if (style & S::EsPassword)
                line_->setEchoMode(QLineEdit::Password);
            line_->setReadOnly((style & S::EsReadOnly) != 0);
            // This signal also comes when code calls setText, so the owner hears EnUpdate for its
            // own changes as well as the user's, provided the text really differs.
            QObject::connect(line_, &QLineEdit::textChanged, context_, [this] { command(Win32Notify::EnUpdate); });
        } else {
            // Without horizontal scrolling a multi-line box wraps its lines.
            plain_->setLineWrapMode((style & S::EsAutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            plain_->setReadOnly((style & S::EsReadOnly) != 0);
            // A multi-line box paints on its viewport, so paint events have to be watched there to
            // fetch the colours. The main widget has the hook from the base class.
            plain_->viewport()->installEventFilter(hook_);
            // One update per change of the text (a change of formatting alone is not told).
            QObject::connect(plain_->document(), &QTextDocument::contentsChange, context_, [this] {
                // The document reports formatting changes through the same signal, so the whole
                // text is compared with the last one told. shown_ is updated before the command
                // goes out, so a handler that sets the same text again causes no second update.
                QString now = plain_->toPlainText();
                if (now == shown_)
                    return;
                shown_ = std::move(now);
                command(Win32Notify::EnUpdate);
            });
        }
    }
    void setText(const WChar* text) override
    {
        if (line_ != nullptr)
            line_->setText(StringOf(text));
        else
            plain_->setPlainText(StringOf(text));
    }
    int text(WChar* buffer, int capacity) override
    {
        return CopyOut(line_ != nullptr ? line_->text() : plain_->toPlainText(), buffer, capacity);
    }
    void setReadOnly(bool readOnly) override
    {
        if (line_ != nullptr)
            line_->setReadOnly(readOnly);
        else
            plain_->setReadOnly(readOnly);
    }
    // A limit of 0 or less restores QLineEdit's usual maximum of 32767 units. A multi-line box
    // ignores the limit.
    void setTextLimit(int units) override
    {
        if (line_ != nullptr)
            line_->setMaxLength(units > 0 ? units : 32767);
    }
    // Negative positions mean the end of the text, and larger ones are cut to it. With 5 units,
    // (0, -1) selects 0 to 5, and (-1, -1) puts the caret at 5 with nothing selected.
    void setSelection(int start, int end) override
    {
        const int length = line_ != nullptr ? static_cast<int>(line_->text().size())
                                            : static_cast<int>(plain_->toPlainText().size());
        start = start < 0 ? length : std::min(start, length);
        end = end < 0 ? length : std::min(end, length);
        if (line_ != nullptr) {
            // Qt takes a start and a length here. A start beyond the end gives a negative length,
            // which selects backwards and leaves the caret at the smaller position.
            line_->setSelection(start, end - start);
            if (start == end)
                line_->setCursorPosition(end);
        } else {
            QTextCursor cursor = plain_->textCursor();
            // The first call places anchor and caret together, and the second moves the caret
            // alone, so the selection spans between them.
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            plain_->setTextCursor(cursor);
        }
    }
    // With nothing selected the text is inserted at the caret. The change is told through EnUpdate
    // like typing.
    void replaceSelection(const WChar* text) override
    {
        if (line_ != nullptr)
            line_->insert(StringOf(text));
        else
            plain_->insertPlainText(StringOf(text));
    }
    void scrollLines(int lines) override
    {
        // The scroll bar of a plain text box counts in lines, so the number is added directly;
        // negative values scroll up, and the bar cuts the result to its range. A single-line box
        // ignores the call.
        if (plain_ != nullptr)
            plain_->verticalScrollBar()->setValue(plain_->verticalScrollBar()->value() + lines);
    }

protected:
    // Losing the focus is the one focus change an edit box tells its parent.
    void focusChanged(bool gained) override
    {
        if (!gained)
            command(Win32Notify::EnKillFocus);
    }
    void onEvent(QObject* object, QEvent* e) override
    {
        // The parent is asked for colours before the paint is carried out. A read-only single-line
        // box asks with the message of static text; the others, read-only multi-line boxes
        // included, use the second message.
        if (e->type() == QEvent::Paint)
            askColours(line_ != nullptr && line_->isReadOnly() ? Win32Msg::CtlColorStatic : Win32Msg::CtlColorMsgBox + 1,
                       widget_);
        // Viewport events stop here, so a focus change is told once, from the main widget.
        if (object == widget_)
            QtControl::onEvent(object, e);
    }

private:
    static QWidget* makeWidget(PiUiNativeWindow* parent, u32 style)
    {
        if (style & S::EsMultiLine)
            return new QPlainTextEdit(ParentWidget(parent));
        return new QLineEdit(ParentWidget(parent));
    }
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    QString shown_;
};

// --- Slider and progress bar ------------------------------------------------------------------------

class QtSlider final : public QtControl<PiUiNativeSlider>
{
public:
    QtSlider(PiUiNativeWindow* parent, u32) : QtControl(parent, new QSlider(Qt::Horizontal, ParentWidget(parent)))
    {
        slider()->setTickPosition(QSlider::TicksBelow);
        // This signal comes from user actions, not from setValue, so changes made by code are not
        // told. It is raised before value() is updated, and sliderPosition() already holds the new
        // place; that is why the position is read from there.
        QObject::connect(slider(), &QAbstractSlider::actionTriggered, context_, [this](int action) {
            u32 code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = Win32Notify::TbLineUp; break;
            case QAbstractSlider::SliderSingleStepAdd: code = Win32Notify::TbLineDown; break;
            case QAbstractSlider::SliderPageStepSub: code = Win32Notify::TbPageUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = Win32Notify::TbPageDown; break;
            case QAbstractSlider::SliderToMinimum: code = Win32Notify::TbTop; break;
            case QAbstractSlider::SliderToMaximum: code = Win32Notify::TbBottom; break;
            case QAbstractSlider::SliderMove: code = Win32Notify::TbThumbTrack; break;
            // Actions without a counterpart send nothing.
            default: return;
            }
            scroll(code, slider()->sliderPosition());
        });
        QObject::connect(slider(), &QAbstractSlider::sliderReleased, context_,
                         [this] { scroll(Win32Notify::TbEndTrack, 0); });
    }
    void setText(const WChar*) override {}
    // A slider has no caption: setText is ignored and the text reads as empty, still with a
    // closing zero when there is room.
    int text(WChar* buffer, int capacity) override { return CopyOut(QString(), buffer, capacity); }
    void setRange(int minimum, int maximum) override { slider()->setRange(minimum, maximum); }
    void setValue(int value) override { slider()->setValue(value); }
    // sliderPosition() rather than value(), so that a handler asking in the middle of a scroll
    // message gets the new place.
    int value() override { return slider()->sliderPosition(); }
    void setLineSize(int step) override { slider()->setSingleStep(step); }
    void setPageSize(int page) override { slider()->setPageStep(page); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget_); }
    // The position goes above the low 16 bits and is itself cut to 16 bits: 50 arrives as 50,
    // 70000 as 4464. value() gives the full number.
    void scroll(u32 code, int position)
    {
        send(Win32Msg::HScroll, (static_cast<u64>(static_cast<u16>(position)) << 16) | code, self());
    }
};

class QtProgress final : public QtControl<PiUiNativeProgress>
{
public:
    // Starts as an empty bar from 0 to 100 without the percentage text.
    QtProgress(PiUiNativeWindow* parent, u32) : QtControl(parent, new QProgressBar(ParentWidget(parent)))
    {
        bar()->setTextVisible(false);
        bar()->setRange(0, 100);
        bar()->setValue(0);
    }
    void setText(const WChar*) override {}
    int text(WChar* buffer, int capacity) override { return CopyOut(QString(), buffer, capacity); }
    void setRange(int minimum, int maximum) override { bar()->setRange(minimum, maximum); }
    void range(int* minimum, int* maximum) override
    {
        *minimum = bar()->minimum();
        *maximum = bar()->maximum();
    }
    // QProgressBar ignores a value outside its range, so it is cut first: 130 in a range of 0 to
    // 100 shows a full bar instead of leaving the old one.
    void setValue(int value) override { bar()->setValue(std::clamp(value, bar()->minimum(), bar()->maximum())); }
    int value() override { return bar()->value(); }

private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget_); }
};

// --- Status strip ----------------------------------------------------------------------------------

// A strip of parts, each with a sunken one-pixel frame and its text, and a size grip at the right.
class StatusStrip final : public QWidget
{
public:
    // The strip's fixed height in pixels; fitToParent sets it whatever the parent's size.
    static constexpr int Height = 20;
    // The strip's face and the parts' sunken frames.
    static constexpr u32 Face = 0xF0F0F0, Shadow = 0xA0A0A0, Light = 0xFFFFFF;
    explicit StatusStrip(QWidget* parent) : QWidget(parent)
    {
        // The strip fills its whole face in paintEvent, so Qt need not erase it before.
        setAttribute(Qt::WA_OpaquePaintEvent);
        grip_ = new QSizeGrip(this);
        grip_->hide();
    }
    // The right edge of each part, with texts holding the text at the same index. setParts keeps
    // the two lists equally long, and painting relies on that. At the start there is one part
    // reaching to the right end.
    std::vector<int> edges{-1};
    std::vector<QString> texts{QString()};
    void setGrip(bool grip)
    {
        grip_->setVisible(grip);
        placeGrip();
    }
    // A part's rectangle: from the previous edge to its own (-1: the strip's right end).
    QRect partRect(int part) const
    {
        // With edges {100, 250, -1} and a strip 400 wide, part 0 covers 0 to 100, part 1 covers
        // 100 to 250 and part 2 covers 250 to 400. An edge left of the one before gives width 0.
        // The part number must be a valid index.
        const int left = part == 0 ? 0 : edgeAt(part - 1);
        return QRect(left, 0, std::max(edgeAt(part) - left, 0), height());
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeGrip(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ColourOf(Face));
        const QColor shadow = ColourOf(Shadow);
        const QColor light = ColourOf(Light);
        for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
            // The frame leaves 2 pixels free at the top. A part without width is passed over, and
            // the others keep their own texts.
            const QRect r = partRect(i).adjusted(0, 2, 0, 0);
            if (r.width() <= 0)
                continue;
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), shadow);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), shadow);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), light);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), light);
            p.setPen(Qt::black);
            // The text stays clear of the frame by 3 pixels at the sides and 1 above and below; a
            // single line, centred in height.
            p.drawText(r.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texts[i]);
        }
    }

private:
    // A negative edge is worked out from the current width, so that part grows and shrinks with
    // the window.
    int edgeAt(int part) const { return edges[part] < 0 ? width() : edges[part]; }
    void placeGrip()
    {
        // Keeps the grip in the bottom right corner at its preferred size. It has to be placed
        // again whenever the strip's size changes.
        const QSize s = grip_->sizeHint();
        grip_->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    }
    QSizeGrip* grip_;
};

class QtStatus final : public QtControl<PiUiNativeStatus>
{
public:
    QtStatus(PiUiNativeWindow* parent, u32) : QtControl(parent, new StatusStrip(ParentWidget(parent))) {}
    // The control's caption is the text of its first part.
    void setText(const WChar* text) override { setPartText(0, text); }
    int text(WChar* buffer, int capacity) override { return CopyOut(strip()->texts.front(), buffer, capacity); }
    void fitToParent() override
    {
        // The client area counts from 0, so its right edge is the width: for 640 by 480 the strip
        // goes to y 460, 640 wide and 20 high. The parent does not call this by itself here; it
        // has to be called after a resize.
        const UiNativeRect client = parent_->clientRect();
        setGeometry(0, client.bottom - StatusStrip::Height, client.right, StatusStrip::Height);
    }
    void setParts(int count, const int* rightEdges) override
    {
        // The array must hold count edges; a negative count is taken as 0. Texts of parts that
        // remain are kept, and new parts start empty.
        strip()->edges.assign(rightEdges, rightEdges + std::max(count, 0));
        strip()->texts.resize(strip()->edges.size());
        widget_->update();
    }
    // An unknown part gives false and leaves the rectangle as it was.
    bool partRect(int part, UiNativeRect* rect) override
    {
        if (part < 0 || part >= static_cast<int>(strip()->edges.size()))
            return false;
        const QRect r = strip()->partRect(part);
        *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return true;
    }
    bool setPartText(int part, const WChar* text) override
    {
        if (part < 0 || part >= static_cast<int>(strip()->texts.size()))
            return false;
        // The strip is drawn from these texts at its next paint, which update() asks for.
        strip()->texts[part] = StringOf(text);
        widget_->update();
        return true;
    }
    void setSizeGrip(bool grip) override { strip()->setGrip(grip); }

private:
    StatusStrip* strip() const { return static_cast<StatusStrip*>(widget_); }
};

// --- List and combo boxes ---------------------------------------------------------------------------

// A sorted list orders its items without regard to case, as the platform's list box does.
class ListItem final : public QListWidgetItem
{
public:
    explicit ListItem(const QString& text) : QListWidgetItem(text) {}
    bool operator<(const QListWidgetItem& other) const override
    {
        // Strictly less, so texts that differ just in case count as equal in both directions, as
        // sorting requires.
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

// Serves list boxes and combo boxes: exactly one of list_ and combo_ is set, and the methods
// branch on it. Changes made through this interface are wrapped in a Quiet guard, so that the
// selection changes they cause are not reported as the user's.
class QtList final : public QtControl<PiUiNativeList>
{
public:
    QtList(PiUiNativeWindow* parent, u32 style, bool combo) : QtControl(parent, makeWidget(parent, style, combo))
    {
        list_ = qobject_cast<QListWidget*>(widget_);
        combo_ = qobject_cast<QComboBox*>(widget_);
        if (list_ != nullptr) {
            // A list paints on its viewport, so the request for colours hangs on the viewport's
            // paint events.
            list_->viewport()->installEventFilter(hook_);
            QObject::connect(list_, &QListWidget::itemSelectionChanged, context_, [this] {
                // The signal does not say who changed the selection; the flag is set while this
                // class changes the list itself.
                if (!quiet_)
                    command(Win32Notify::LbnSelChange);
            });
            QObject::connect(list_, &QListWidget::itemDoubleClicked, context_,
                             [this] { command(Win32Notify::LbnDblClk); });
        } else {
            // Only the user's choice is told.
            QObject::connect(combo_, &QComboBox::activated, context_, [this] { command(Win32Notify::CbnSelChange); });
        }
    }
    void setText(const WChar*) override {}
    int text(WChar* buffer, int capacity) override
    {
        // The text of the control is that of its current item, and empty without one.
        const int index = current();
        return CopyOut(index < 0 ? QString() : (list_ != nullptr ? list_->item(index)->text() : combo_->itemText(index)),
                       buffer, capacity);
    }
    int addItem(const WChar* text) override
    {
        // A new item can become current in an empty combo box or move the rows of a sorted list,
        // so the guard is held.
        const Quiet q(this);
        if (combo_ != nullptr) {
            combo_->addItem(StringOf(text));
            return combo_->count() - 1;
        }
        // ListItem brings the comparison that ignores case; a plain QListWidgetItem would sort
        // capitals apart.
        auto* item = new ListItem(StringOf(text));
        list_->addItem(item);
        // A sorted list places the item itself, so the row is asked for afterwards: adding
        // "Banana" to "apple" and "pear" gives 1. An unsorted list gives the last row.
        return list_->row(item);
    }
    // The number is kept with the item, so it moves along when rows are sorted or removed. An
    // unknown index is ignored.
    void setItemData(int index, u32 data) override
    {
        if (combo_ != nullptr)
            combo_->setItemData(index, QVariant::fromValue(data));
        else if (QListWidgetItem* item = list_->item(index))
            item->setData(Qt::UserRole, QVariant::fromValue(data));
    }
    // An item without data, or an index without an item, gives 0.
    u32 itemData(int index) override
    {
        if (combo_ != nullptr)
            return combo_->itemData(index).value<u32>();
        QListWidgetItem* item = list_->item(index);
        return item != nullptr ? item->data(Qt::UserRole).value<u32>() : 0;
    }
    void removeItem(int index) override
    {
        // Removing the selected row makes Qt select or drop another one, which is not the user's
        // doing.
        const Quiet q(this);
        if (combo_ != nullptr)
            combo_->removeItem(index);
        else
            delete list_->takeItem(index);
    }
    void removeAll() override
    {
        const Quiet q(this);
        if (combo_ != nullptr)
            combo_->clear();
        else
            list_->clear();
    }
    int count() override { return combo_ != nullptr ? combo_->count() : list_->count(); }
    int current() override
    {
        if (combo_ != nullptr)
            return combo_->currentIndex();
        // The current row alone is not enough: a list can keep one after its selection was
        // cleared. Without a selected current item the result is -1.
        return list_->currentItem() != nullptr && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
    }
    // A negative index means no selection. In a list both the selection and the current row are
    // cleared then, so that keys do not go on from the old row.
    void setCurrent(int index) override
    {
        const Quiet q(this);
        if (combo_ != nullptr) {
            combo_->setCurrentIndex(index);
        } else if (index < 0) {
            list_->clearSelection();
            list_->setCurrentRow(-1);
        } else {
            // Drops the rows selected before, so a list with extended selection ends with just
            // this one.
            list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        }
    }
    bool isSelected(int index) override
    {
        if (combo_ != nullptr)
            return combo_->currentIndex() == index;
        QListWidgetItem* item = list_->item(index);
        return item != nullptr && item->isSelected();
    }
    // A negative index sets or clears the rows together. A combo box has no separate selection and
    // ignores the call, and an unknown row is ignored too.
    void setSelected(int index, bool selected) override
    {
        if (combo_ != nullptr)
            return;
        const Quiet q(this);
        if (index < 0) {
            for (int i = 0; i < list_->count(); ++i)
                list_->item(i)->setSelected(selected);
        } else if (QListWidgetItem* item = list_->item(index)) {
            item->setSelected(selected);
        }
    }
    int selectedCount() override
    {
        // A combo box counts as one selected item when something is chosen, else none.
        return combo_ != nullptr ? (combo_->currentIndex() >= 0 ? 1 : 0) : static_cast<int>(list_->selectedItems().size());
    }
    // The rectangle counts from the list's viewport. Combo boxes and unknown rows give false and
    // leave it as it was.
    bool itemRect(int index, UiNativeRect* rect) override
    {
        if (list_ == nullptr || list_->item(index) == nullptr)
            return false;
        const QRect r = list_->visualItemRect(list_->item(index));
        *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return true;
    }
    int itemHeight(int which) override
    {
        if (combo_ == nullptr)
            return -1;
        // -1 asks for the selection field, other values for a row of the drop-down list, estimated
        // as one line of text. A list box answers -1.
        return which == -1 ? combo_->height() : combo_->fontMetrics().height();
    }
    // Remembers the height as well as applying it, since a later setGeometry takes the field's
    // height from there. Row heights are left to Qt.
    void setItemHeight(int which, int height) override
    {
        if (combo_ != nullptr && which == -1) {
            fieldHeight_ = height;
            combo_->resize(combo_->width(), height);
        }
    }
    // A combo box asked to be 120 by 200 becomes 120 by 30 with the initial field height, and 120
    // by whatever setItemHeight set later. A list box takes the height as given.
    void setGeometry(int x, int y, int w, int h) override
    {
        // A combo box's window height counts its drop-down list; the widget is the selection field.
        QtControl::setGeometry(x, y, w, combo_ != nullptr ? fieldHeight_ : h);
    }

protected:
    void focusChanged(bool gained) override
    {
        // The parent hears of a lost focus, not of a gained one.
        if (!gained)
            command(combo_ != nullptr ? Win32Notify::CbnKillFocus : Win32Notify::LbnKillFocus);
    }
    void onEvent(QObject* object, QEvent* e) override
    {
        // The event may come from the main widget or the viewport; either way the colours go to
        // the main widget. Focus is handled for the main widget alone, so it is told once.
        if (e->type() == QEvent::Paint)
            askColours(Win32Msg::CtlColorMsgBox + 2, widget_);
        if (object == widget_)
            QtControl::onEvent(object, e);
    }

private:
    // Changes made by the window layer raise no notification.
    class Quiet
    {
    public:
        // Remembers the flag's earlier value and puts that back, so a guard inside another one
        // does not end the outer one's silence.
        explicit Quiet(QtList* list) : list_(list), was_(list->quiet_) { list->quiet_ = true; }
        ~Quiet() { list_->quiet_ = was_; }

    private:
        QtList* list_;
        bool was_;
    };
    static QWidget* makeWidget(PiUiNativeWindow* parent, u32 style, bool combo)
    {
        if (combo) {
            auto* box = new QComboBox(ParentWidget(parent));
            box->setEditable(false);
            return box;
        }
        auto* list = new QListWidget(ParentWidget(parent));
        // Set before items are added, so that each one is put in its sorted place from the start.
        list->setSortingEnabled((style & S::LbsSort) != 0);
        list->setSelectionMode((style & S::LbsExtendedSel) ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
        return list;
    }
    QListWidget* list_ = nullptr;
    QComboBox* combo_ = nullptr;
    int fieldHeight_ = 30;
    bool quiet_ = false;
};

// --- Tab strip -------------------------------------------------------------------------------------

// The tabs are drawn by the window layer (WM_DRAWITEM per tab) over the erase colour.
class TabStrip final : public QTabBar
{
public:
    // The strip takes no focus, so a click on a tab leaves it where it was. Tabs keep their own
    // width instead of filling the strip, and the base line is left out because the draw function
    // paints everything.
    TabStrip(QWidget* parent, std::function<void(QPainter*)> draw) : QTabBar(parent), draw_(std::move(draw))
    {
        setFocusPolicy(Qt::NoFocus);
        setDrawBase(false);
        setExpanding(false);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        draw_(&p);
    }
    // Room for the text and a frame: the line height and 6 pixels, at least the strip's height.
    QSize tabSizeHint(int index) const override
    {
        // With a line height of 14 and a strip 24 high, the tab is 24 high, the larger of 20 and
        // 24. In a strip 100 high it is 28, since twice the line height is the limit. The width is
        // the text and 24 pixels.
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(tabText(index)) + 24,
                     std::max(metrics.height() + 6, std::min(height(), 2 * metrics.height())));
    }

private:
    std::function<void(QPainter*)> draw_;
};

class QtTabs final : public QtControl<PiUiNativeTabs>
{
public:
    // The lambda holds this before the control is complete, which works because drawing starts
    // with a later paint event.
    QtTabs(PiUiNativeWindow* parent, u32)
        : QtControl(parent, new TabStrip(ParentWidget(parent), [this](QPainter* p) { draw(p); }))
    {
        QObject::connect(bar(), &QTabBar::currentChanged, context_, [this](int) {
            // The signal also comes for changes made by code, which addTab and setCurrent mark
            // with the flag.
            if (quiet_)
                return;
            // Sent directly, so the structure on the stack lasts as long as the handler needs it.
            // It holds no index: the handler asks current(), which already gives the new tab.
            UiNativeNotify notify;
            notify.from = this;
            notify.idFrom = static_cast<u32>(id_);
            notify.code = Win32Notify::TcnSelChange;
            send(Win32Msg::Notify, static_cast<u64>(id_), reinterpret_cast<s64>(&notify));
        });
    }
    void setText(const WChar*) override {}
    int text(WChar* buffer, int capacity) override { return CopyOut(QString(), buffer, capacity); }
    void addTab(const WChar* text, u64 data) override
    {
        // The first tab added to an empty bar becomes current and would raise a selection change.
        // The flag stays up until the data is stored too.
        quiet_ = true;
        const int index = bar()->addTab(StringOf(text));
        bar()->setTabData(index, QVariant::fromValue(static_cast<qulonglong>(data)));
        quiet_ = false;
    }
    int count() override { return bar()->count(); }
    u64 tabData(int index) override { return bar()->tabData(index).value<qulonglong>(); }
    int tabText(int index, WChar* buffer, int capacity) override { return CopyOut(bar()->tabText(index), buffer, capacity); }
    int current() override { return bar()->currentIndex(); }
    // The selection set from code is not told.
    void setCurrent(int index) override
    {
        quiet_ = true;
        bar()->setCurrentIndex(index);
        quiet_ = false;
    }
    // Takes the height of the tab row off the top of the caller's rectangle and leaves the other
    // edges. A rectangle starting at 0 with tabs 24 high then starts at 24. Without tabs the
    // strip's preferred height is used.
    void displayArea(UiNativeRect* rect) override
    {
        const int row = bar()->count() > 0 ? bar()->tabRect(0).height() : bar()->sizeHint().height();
        rect->top += row;
    }
    void setEraseColour(u32 rgb) override
    {
        erase_ = rgb;
        widget_->update();
    }

private:
    TabStrip* bar() const { return static_cast<TabStrip*>(widget_); }
    void draw(QPainter* p)
    {
        // Filled first: the strip is marked opaque, so nothing has erased it, and the tabs do not
        // cover all of it.
        p->fillRect(widget_->rect(), ColourOf(erase_));
        QtPainter painter(p, widget_->font());
        const QColor light = Qt::white;
        const QColor dark = widget_->palette().color(QPalette::Dark);
        for (int i = 0; i < bar()->count(); ++i) {
            // The strip frames each tab (the selected one stands 2 pixels higher); the item inside
            // the frame is the window layer's to draw.
            QRect frame = bar()->tabRect(i);
            // Moves the top edge alone; the bottom stays, so a tab 24 high shows as 22 when it is
            // not selected.
            if (i != bar()->currentIndex())
                frame.setTop(frame.top() + 2);
            // Light at the left and top, dark at the right; the bottom stays open so that the tab
            // joins the page below it.
            p->fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), light);
            p->fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), light);
            p->fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), dark);
            // One pixel inside the left, top and right lines. Nothing is taken off at the bottom,
            // where there is no line.
            const QRect r = frame.adjusted(1, 1, -1, 0);
            UiNativeDrawItem item;
            item.controlType = Win32OdtTab;
            item.controlId = static_cast<u32>(id_);
            item.itemId = static_cast<u32>(i);
            item.itemAction = Win32OdaDrawEntire;
            // A tab counts as disabled when it is so itself or when the whole control is.
            item.itemState = (i == bar()->currentIndex() ? Win32OdsSelected : 0) |
                             (bar()->isTabEnabled(i) && widget_->isEnabled() ? 0 : Win32OdsDisabled);
            item.item = this;
            item.deviceContext = &painter;
            item.rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
            // The number given to addTab goes along, so the handler can tell what the tab stands
            // for without its index.
            item.itemData = tabData(i);
            send(Win32Msg::DrawItem, static_cast<u64>(id_), reinterpret_cast<s64>(&item));
        }
    }
    u32 erase_ = 0xFFFFFF;
    bool quiet_ = false;
};


// An image list's picture (format 8, 1-5-5-5, with its mask: set pixels transparent) as a pixmap;
// null for an index the list does not have.
QPixmap ImageListPixmap(PixWin32UiImageList* list, int index)
{
    int count = 0;
    // The list owns the entries; they are read here and not kept. A null list, an index outside it
    // (-1 included) and an entry without a picture give a null pixmap.
    const UiImageListEntry* entries = list != nullptr ? list->imageListHandle(&count) : nullptr;
    if (entries == nullptr || index < 0 || index >= count || entries[index].image == nullptr)
        return QPixmap();
    const GrasterDesc& image = entries[index].image->desc();
    const GrasterDesc* mask = entries[index].mask != nullptr ? &entries[index].mask->desc() : nullptr;
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        // Rows are stride bytes apart, which may be more than the width needs, so each row's
        // address is worked out from the stride. The mask has its own stride and must be at least
        // as large as the picture.
        const auto* row = reinterpret_cast<const u16*>(image.data + y * image.stride);
        const auto* masked = mask != nullptr ? reinterpret_cast<const u16*>(mask->data + y * mask->stride) : nullptr;
        for (int x = 0; x < image.width; ++x) {
            const u16 p = row[x];
            const u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            // The top bit of a mask pixel does not count. Without a mask the picture is opaque
            // throughout.
            const bool transparent = masked != nullptr && (masked[x] & 0x7FFF) != 0;
            // Widens 5 bits to 8 by proportion: 31 becomes 255, 16 becomes 131 and 0 stays 0. A
            // transparent pixel is written as plain 0, alpha included.
            out.setPixel(x, y, transparent ? 0u : (0xFF000000u | (r * 255 / 31) << 16 | (g * 255 / 31) << 8 | (b * 255 / 31)));
        }
    }
    // The pixmap holds its own copy, so the image list may change or go afterwards.
    return QPixmap::fromImage(out);
}

// The icon of an item with its picture and the one shown while it is selected.
QIcon ItemIcon(PixWin32UiImageList* list, int image, int selectedImage)
{
    QIcon icon;
    const QPixmap normal = ImageListPixmap(list, image);
    if (!normal.isNull())
        icon.addPixmap(normal, QIcon::Normal);
    // Without a picture for the selected state (callers pass -1 for none) the icon holds the
    // normal one, from which Qt makes the selected look.
    const QPixmap selected = ImageListPixmap(list, selectedImage);
    if (!selected.isNull())
        icon.addPixmap(selected, QIcon::Selected);
    return icon;
}

// A part of a widget as a drag picture.
bool GrabPicture(QWidget* w, const QRect& r, UiNativeDragPicture* picture)
{
    // Renders the widget into an image rather than reading the screen, so windows lying above it
    // do not show. The picture takes its size from the image, which on a scaled display can be
    // larger than the rectangle.
    const QImage image = w->grab(r).toImage().convertToFormat(QImage::Format_ARGB32);
    picture->width = image.width();
    picture->height = image.height();
    // Pixels are packed without gaps, so row y starts at y * width: in a picture 40 wide, row 2
    // starts at 80.
    picture->pixels.resize(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const u32*>(image.constScanLine(y));
        std::copy(line, line + image.width(), picture->pixels.begin() + static_cast<size_t>(y) * image.width());
    }
    return true;
}

// --- Tree -------------------------------------------------------------------------------------------

// The tree widget: clicks, double clicks, keys, drags and selection changes go to its control,
// which reports them; it paints the insert mark over the rows.
class TreeWidget final : public QTreeWidget
{
public:
    explicit TreeWidget(QWidget* parent) : QTreeWidget(parent) {}
    // Asked before the user's input changes the selection; false keeps the old one. This callback
    // and the three below may be unset, and the widget then behaves as a plain QTreeWidget there.
    std::function<bool(QTreeWidgetItem*)> selectionAllowed;
    std::function<void(QMouseEvent*, bool doubleClick)> clicked;
    std::function<bool(QKeyEvent*)> key;
    std::function<void(QTreeWidgetItem*, QPoint)> dragStarted;
    QTreeWidgetItem* insertMark = nullptr;
    bool markAfter = false;
    // Set while code selects an item, so that selectionAllowed is not asked about it.
    bool programmatic = false;

    // The check box's rectangle in a row (viewport coordinates).
    QRect checkRect(QTreeWidgetItem* item)
    {
        // The style works out the box from the row's rectangle. The check feature has to be set by
        // hand, since without it the style reserves no room for a box.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualItemRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        // Qt asks this for each input that could move the selection. NoUpdate leaves it untouched,
        // so a refusal needs no undoing. Calls without an event come from code and pass.
        if (event != nullptr && !programmatic && selectionAllowed && !selectionAllowed(itemFromIndex(index)))
            return QItemSelectionModel::NoUpdate;
        return QTreeWidget::selectionCommand(index, event);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            // Remembers the item and the point before Qt handles the press, so that a drag can be
            // reported from where it began rather than from where it was noticed.
            pressed_ = itemAt(e->position().toPoint());
            pressAt_ = e->position().toPoint();
        }
        QTreeWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // A drag starts when the pointer has moved far enough with the button down, counted as
        // horizontal plus vertical distance: with a threshold of 10, a move of 6 and 5 is enough.
        if (pressed_ != nullptr && (e->buttons() & Qt::LeftButton) != 0 &&
            (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            QTreeWidgetItem* item = pressed_;
            // Cleared before the callback, so one press starts at most one drag. The return keeps
            // Qt from moving the selection along with the pointer.
            pressed_ = nullptr;
            if (dragStarted)
                dragStarted(item, pressAt_);
            return;
        }
        QTreeWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        pressed_ = nullptr;
        // Qt handles the release first, so the control hears of the click with the selection
        // already settled.
        QTreeWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && clicked)
            clicked(e, false);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTreeWidget::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton && clicked)
            clicked(e, true);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // True from the control means the key is used up; otherwise the tree's own keys such as
        // the arrows work.
        if (key && key(e))
            return;
        QTreeWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QTreeWidget::paintEvent(e);
        if (insertMark == nullptr)
            return;
        const QRect row = visualItemRect(insertMark);
        // An item inside a collapsed parent has no rectangle, and no mark is drawn for it.
        if (!row.isValid())
            return;
        QPainter p(viewport());
        const int y = markAfter ? row.bottom() : row.top();
        p.fillRect(QRect(0, y - 1, viewport()->width(), 2), palette().color(QPalette::Text));
    }

private:
    QTreeWidgetItem* pressed_ = nullptr;
    QPoint pressAt_;
};

// A tree whose item handles are the addresses of its QTreeWidgetItems, with 0 for none or the
// root. Handles are not checked, so one must not be used after its item is deleted. The control
// keeps item pointers of its own (selection, drop item, insert mark, edited item), which
// deleteItem clears or ends first.
class QtTree final : public QtControl<PiUiNativeTree>
{
public:
    QtTree(PiUiNativeWindow* parent, u32 style) : QtControl(parent, new TreeWidget(ParentWidget(parent)))
    {
        TreeWidget* t = tree();
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        // Qt's own editing and dragging are off: editLabel opens the editor, and the widget's
        // mouse handling reports drags.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setDragEnabled(false);
        t->setRootIsDecorated((style & S::TvsLinesAtRoot) != 0);
        t->setFrameShape((style & S::Border) != 0 ? QFrame::Box : QFrame::NoFrame);
        t->setLineWidth(1);
        // An answer other than 0 from the parent refuses the change. selected_ still names the old
        // item, because it is updated after the change has happened.
        t->selectionAllowed = [this](QTreeWidgetItem* item) {
            return notify(Win32Notify::TvnSelChanging, handle(item), handle(selected_)) == 0;
        };
        t->clicked = [this](QMouseEvent* e, bool doubleClick) {
            // Mouse points count from the viewport, and the parent expects them from the control's
            // corner. With the viewport at (1, 1), a click at (10, 20) is told as (11, 21), which
            // is also what hitTest takes.
            const QPoint p = e->position().toPoint() + tree()->viewport()->pos();
            notify(doubleClick ? Win32Notify::NmDblClk : Win32Notify::NmClick, 0, 0, 0, nullptr, p.x(), p.y());
        };
        t->key = [this](QKeyEvent* e) {
            const UiNativeKeyMessage m = UiQtKeyMessage(*e);
            // A key without a translation goes on to Qt untold. For the others, an answer other
            // than 0 uses the key up.
            if (m.message != Win32Msg::KeyDown || m.wParam == 0)
                return false;
            return notify(Win32Notify::TvnKeyDown, 0, 0, static_cast<u32>(m.wParam)) != 0;
        };
        t->dragStarted = [this](QTreeWidgetItem* item, QPoint at) {
            const QPoint p = at + tree()->viewport()->pos();
            notify(Win32Notify::TvnBeginDrag, handle(item), 0, 0, nullptr, p.x(), p.y());
        };
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, context_, [this]() {
            const QList<QTreeWidgetItem*> now = tree()->selectedItems();
            QTreeWidgetItem* item = now.isEmpty() ? nullptr : now.front();
            QTreeWidgetItem* old = selected_;
            // Updated before the notification, so a handler that asks for the caret gets the new
            // item. The old one travels in the message.
            selected_ = item;
            // Qt can raise the signal without the item having changed; that is not passed on.
            if (item != old)
                notify(Win32Notify::TvnSelChanged, handle(item), handle(old));
        });
        // The signal comes when the item is already open, and the answer is not used. Closing an
        // item tells nothing.
        QObject::connect(t, &QTreeWidget::itemExpanded, context_,
                         [this](QTreeWidgetItem* item) { notify(Win32Notify::TvnItemExpanding, handle(item)); });
        QObject::connect(&timer_, &QTimer::timeout, context_, [this]() { notify(Win32Notify::ControlTimer, 0); });
    }
    ~QtTree() override
    {
        // Runs from deleteMe after the signal connections have been cut, so an edit still open is
        // dropped here without telling the parent.
        timer_.stop();
        delete editor_;
    }
    void setText(const WChar*) override {}
    int text(WChar* buffer, int capacity) override { return CopyOut(QString(), buffer, capacity); }

    UiNativeTreeItem insertItem(UiNativeTreeItem parent, UiNativeTreeItem after, const WChar* text, int image,
                                int selectedImage, u64 data) override
    {
        QTreeWidgetItem* under = parent != 0 ? item(parent) : tree()->invisibleRootItem();
        // After the last child is the common case: found without a search.
        const int n = under->childCount();
        // Zero puts the item first. With children A and B, after A gives 1 and after B gives 2,
        // the latter found without a search. An item that is no child here also gives 0, because
        // indexOfChild answers -1.
        const int at = after == 0 ? 0 : (n > 0 && under->child(n - 1) == item(after) ? n : under->indexOfChild(item(after)) + 1);
        auto* made = new QTreeWidgetItem(QStringList(StringOf(text)));
        // The caller's number sits in the first user role; setItemImages uses the two after it for
        // the picture numbers.
        made->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(data)));
        made->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Set before the item is in the tree: no change is reported for them.
        setItemImages(handle(made), image, selectedImage);
        // Tells the two meanings of 0 apart: with no item to follow, the new one goes first; with
        // one that is not a child here, it goes last.
        under->insertChild(at > 0 ? at : (after != 0 ? under->childCount() : 0), made);
        return handle(made);
    }
    // A handle of 0 empties the tree. Pointers to the item or to something below it are cleared
    // before the deletion, since deleting raises selection signals and repaints that would use
    // them.
    void deleteItem(UiNativeTreeItem target) override
    {
        endEditing(false);
        QTreeWidgetItem* gone = target != 0 ? item(target) : nullptr;
        // Climbs from the selected item to the top: if B lies in A and is selected, deleting A
        // finds A on the way and clears the selection.
        for (QTreeWidgetItem* s = selected_; s != nullptr; s = s->parent()) {
            if (gone == nullptr || s == gone)
                selected_ = nullptr;
        }
        // The same climb for the item with the insert mark and the one highlighted for a drop.
        for (QTreeWidgetItem** kept : {&tree()->insertMark, &dropItem_}) {
            for (QTreeWidgetItem* s = *kept; s != nullptr; s = s->parent()) {
                if (gone == nullptr || s == gone)
                    *kept = nullptr;
            }
        }
        if (gone == nullptr)
            tree()->clear();
        else
            delete gone;
    }
    // Answers 0 when there is no such item, for instance beyond the first or last child.
    UiNativeTreeItem relative(UiNativeTreeItem of, UiNativeTreeRelation relation) override
    {
        using R = UiNativeTreeRelation;
        TreeWidget* t = tree();
        QTreeWidgetItem* i = of != 0 ? item(of) : nullptr;
        switch (relation) {
        case R::Root:
            return handle(t->topLevelItem(0));
        case R::Caret:
            return handle(selected_);
        case R::FirstVisible:
            // The item at the top of what is scrolled into view, unlike LastVisible below, which
            // does not depend on scrolling.
            return handle(t->itemAt(0, 0));
        case R::LastVisible: {
            // Follows the last child downwards for as long as items are open, which gives the
            // tree's last row, even when it is scrolled out of sight.
            QTreeWidgetItem* last = t->topLevelItem(t->topLevelItemCount() - 1);
            while (last != nullptr && last->isExpanded() && last->childCount() > 0)
                last = last->child(last->childCount() - 1);
            return handle(last);
        }
        case R::Child:
            return handle(i != nullptr ? i->child(0) : t->topLevelItem(0));
        case R::Parent:
            return handle(i != nullptr ? i->parent() : nullptr);
        case R::Next:
        case R::Previous: {
            if (i == nullptr)
                return 0;
            QTreeWidgetItem* under = i->parent() != nullptr ? i->parent() : t->invisibleRootItem();
            // Asking for the child at -1 or past the end gives null, so the first item has no
            // previous and the last no next.
            return handle(under->child(under->indexOfChild(i) + (relation == R::Next ? 1 : -1)));
        }
        case R::NextVisible:
            return handle(i != nullptr ? t->itemBelow(i) : nullptr);
        }
        return 0;
    }
    // The handle must be that of an existing item; 0 is not accepted here, nor in the other calls
    // that read or change an item directly.
    u64 itemData(UiNativeTreeItem i) override { return item(i)->data(0, Qt::UserRole).value<qulonglong>(); }
    bool isExpanded(UiNativeTreeItem i) override { return item(i)->isExpanded(); }
    void expand(UiNativeTreeItem i, bool e) override
    {
        if (i != 0)
            item(i)->setExpanded(e);
    }
    // Selects without asking the parent for leave, but the parent still hears TvnSelChanged while
    // this call runs. 0 clears the selection.
    void selectItem(UiNativeTreeItem i, bool scrollToTop) override
    {
        TreeWidget* t = tree();
        t->programmatic = true;
        if (i == 0) {
            t->clearSelection();
        } else {
            t->setCurrentItem(item(i));
            if (scrollToTop)
                t->scrollToItem(item(i), QAbstractItemView::PositionAtTop);
        }
        t->programmatic = false;
    }
    // State 0 takes the check box away, 2 is checked, other values are unchecked. The stored state
    // is emptied as well as the flag, because Qt draws a box wherever a check state is present.
    void setStateImage(UiNativeTreeItem i, int state) override
    {
        QTreeWidgetItem* it = item(i);
        if (state == 0) {
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
            it->setData(0, Qt::CheckStateRole, QVariant());
        } else {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(0, state == 2 ? Qt::Checked : Qt::Unchecked);
        }
    }
    int stateImage(UiNativeTreeItem i) override
    {
        const QVariant v = item(i)->data(0, Qt::CheckStateRole);
        // No stored state means no box and gives 0; otherwise 1 for unchecked and 2 for checked,
        // matching setStateImage.
        if (!v.isValid())
            return 0;
        return v.value<int>() == Qt::Checked ? 2 : 1;
    }
    void setItemImages(UiNativeTreeItem i, int image, int selectedImage) override
    {
        // The numbers are kept even when there is no image list yet, so that setImageLists can
        // make the icons later. Without a list, and with no old icon to remove, no icon is made.
        item(i)->setData(0, Qt::UserRole + 1, image);
        item(i)->setData(0, Qt::UserRole + 2, selectedImage);
        if (images_ != nullptr || !item(i)->icon(0).isNull())
            item(i)->setIcon(0, ItemIcon(images_, image, selectedImage));
    }
    void setItemText(UiNativeTreeItem i, const WChar* text) override { item(i)->setText(0, StringOf(text)); }
    int itemText(UiNativeTreeItem i, WChar* buffer, int capacity) override
    {
        return CopyOut(item(i)->text(0), buffer, capacity);
    }
    // Our own line editor over the row: Enter or leaving it ends the edit with the text, Escape
    // cancels.
    void editLabel(UiNativeTreeItem i, int maxUnits) override
    {
        // An edit still open is cancelled first, since there is one editor at a time. The parent
        // may refuse the new one with an answer other than 0.
        endEditing(false);
        if (notify(Win32Notify::TvnBeginLabelEdit, i) != 0)
            return;
        QTreeWidgetItem* it = item(i);
        tree()->scrollToItem(it);
        editing_ = it;
        // A child of the viewport, so the row's rectangle fits without conversion. Scrolling to
        // the item comes before, since the rectangle depends on the scroll position.
        editor_ = new QLineEdit(tree()->viewport());
        editor_->setMaxLength(maxUnits);
        editor_->setText(it->text(0));
        editor_->selectAll();
        editor_->setGeometry(tree()->visualItemRect(it));
        // Enter raises both signals and losing the focus just the second. The first call to
        // endEditing clears editor_, so a second finds nothing to do.
        QObject::connect(editor_, &QLineEdit::returnPressed, context_, [this]() { endEditing(true); });
        QObject::connect(editor_, &QLineEdit::editingFinished, context_, [this]() { endEditing(true); });
        editorHook_ = new EventHook([this](QObject*, QEvent* e) {
            // Put off until the event loop runs again, because the editor is still in the middle
            // of this key event. With context_ as receiver, the call is dropped if the control is
            // deleted meanwhile.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                QTimer::singleShot(0, context_, [this]() { endEditing(false); });
        });
        editorHook_->setParent(editor_);
        editor_->installEventFilter(editorHook_);
        editor_->show();
        editor_->setFocus(Qt::OtherFocusReason);
    }
    bool itemRect(UiNativeTreeItem i, UiNativeRect* rect) override
    {
        QTreeWidgetItem* it = item(i);
        // An item below a closed one is not shown, however deep the closed one lies above it, and
        // gives false.
        for (QTreeWidgetItem* up = it->parent(); up != nullptr; up = up->parent()) {
            if (!up->isExpanded())
                return false;
        }
        const QRect r = tree()->visualItemRect(it);
        if (!r.isValid())
            return false;
        // Counts from the control's corner and spans the whole width of the viewport, not just the
        // item's text.
        const QPoint o = tree()->viewport()->pos();
        *rect = {o.x(), r.top() + o.y(), o.x() + tree()->viewport()->width(), r.top() + o.y() + r.height()};
        return true;
    }
    UiNativeTreeItem hitTest(int x, int y, bool* onStateImage) override
    {
        *onStateImage = false;
        // Takes the control's coordinates. Points on the frame or a scroll bar lie outside the
        // viewport and hit nothing.
        const QPoint p = QPoint(x, y) - tree()->viewport()->pos();
        if (!tree()->viewport()->rect().contains(p))
            return 0;
        QTreeWidgetItem* it = tree()->itemAt(p);
        // Items without a check box are left out, as the style would still work out a place for
        // one.
        if (it != nullptr && it->data(0, Qt::CheckStateRole).isValid())
            *onStateImage = tree()->checkRect(it).contains(p);
        return handle(it);
    }
    UiNativeRect clientArea() override
    {
        // The viewport within the control, so without frame and scroll bars.
        const QRect r = tree()->viewport()->geometry();
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    void setInsertMark(UiNativeTreeItem i, bool after) override
    {
        tree()->insertMark = i != 0 ? item(i) : nullptr;
        tree()->markAfter = after;
        // The whole viewport is repainted, which also wipes the mark at its old place.
        tree()->viewport()->update();
    }
    void setDropHighlight(UiNativeTreeItem i, u32 backgroundRgb, u32 textRgb) override
    {
        // The last highlighted item gets its own colours back first, so at most one item is
        // highlighted.
        if (dropItem_ != nullptr) {
            dropItem_->setData(0, Qt::BackgroundRole, QVariant());
            dropItem_->setData(0, Qt::ForegroundRole, QVariant());
        }
        dropItem_ = i != 0 ? item(i) : nullptr;
        // A selected item keeps the look of the selection, but is still remembered, and clearing
        // it later does no harm.
        if (dropItem_ != nullptr && !dropItem_->isSelected()) {
            dropItem_->setBackground(0, ColourOf(backgroundRgb));
            dropItem_->setForeground(0, ColourOf(textRgb));
        }
    }
    void scrollLine(bool down) override
    {
        tree()->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
    }
    // Check boxes are the style's; the state pictures are not shown.
    void setImageLists(PixWin32UiImageList* normal, PixWin32UiImageList*) override
    {
        // The list is kept by address and not owned; it has to be replaced, by null if need be,
        // before it goes. Icons are made anew from the stored numbers, so items inserted before
        // the list was set get theirs here.
        images_ = normal;
        for (QTreeWidgetItemIterator it(tree()); *it != nullptr; ++it)
            setItemImages(handle(*it), (*it)->data(0, Qt::UserRole + 1).toInt(), (*it)->data(0, Qt::UserRole + 2).toInt());
    }
    void setColours(u32 textRgb, u32 backgroundRgb) override
    {
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::Text, ColourOf(textRgb));
        palette.setColor(QPalette::Base, ColourOf(backgroundRgb));
        widget_->setPalette(palette);
    }
    void setTimer(int milliseconds) override
    {
        // The timer repeats until it is stopped with 0 or less. Starting a running timer restarts
        // its interval.
        if (milliseconds > 0)
            timer_.start(milliseconds);
        else
            timer_.stop();
    }
    bool dragPicture(UiNativeTreeItem i, UiNativeDragPicture* picture) override
    {
        const QRect r = tree()->visualItemRect(item(i));
        // False for an item that has no row on view; the picture is then left as it was.
        return r.isValid() && GrabPicture(tree()->viewport(), r, picture);
    }

private:
    TreeWidget* tree() const { return static_cast<TreeWidget*>(widget_); }
    static QTreeWidgetItem* item(UiNativeTreeItem i) { return reinterpret_cast<QTreeWidgetItem*>(i); }
    static UiNativeTreeItem handle(QTreeWidgetItem* i) { return reinterpret_cast<UiNativeTreeItem>(i); }
    s64 notify(s32 code, UiNativeTreeItem itemNew, UiNativeTreeItem itemOld = 0, u32 key = 0,
               const WChar* text = nullptr, int x = 0, int y = 0)
    {
        // Lives on the stack for the length of the call. The result is the parent's answer, whose
        // meaning depends on the code: for some, other than 0 refuses, for TvnEndLabelEdit it
        // accepts.
        UiNativeTreeNotify n = Win32TreeNotify(this, id_, code, itemNew, itemOld, key, text, x, y);
        return send(Win32Msg::Notify, static_cast<u64>(id_), reinterpret_cast<s64>(&n));
    }
    // Ends the edit once, whichever of Enter, lost focus, Escape or another call comes first. The
    // members are cleared and the signals cut before the editor is hidden, because hiding takes
    // its focus away and would start this again.
    void endEditing(bool accept)
    {
        if (editor_ == nullptr)
            return;
        QLineEdit* editor = editor_;
        QTreeWidgetItem* it = editing_;
        editor_ = nullptr;
        editing_ = nullptr;
        editor->disconnect(context_);
        editorHook_->disarm();
        const std::u16string text = editor->text().toStdU16String();
        editor->hide();
        // Deleted later, since this may run inside one of the editor's own signals.
        editor->deleteLater();
        // A cancelled edit sends null as its text. An accepted one changes the item just when the
        // parent answers other than 0. The handler must not delete the item itself while the
        // answer is still to be used.
        if (notify(Win32Notify::TvnEndLabelEdit, handle(it), 0, 0, accept ? text.c_str() : nullptr) != 0 && accept)
            it->setText(0, QString::fromStdU16String(text));
        tree()->setFocus(Qt::OtherFocusReason);
    }

    PixWin32UiImageList* images_ = nullptr;
    // The selection as last told to the parent, kept here because Qt's signal does not name the
    // item selected before.
    QTreeWidgetItem* selected_ = nullptr;
    QTreeWidgetItem* dropItem_ = nullptr;
    QTreeWidgetItem* editing_ = nullptr;
    QLineEdit* editor_ = nullptr;
    EventHook* editorHook_ = nullptr;
    QTimer timer_;
};


// --- List view ----------------------------------------------------------------------------------------

// The list widget of a list view: clicks, double clicks, keys and drag starts go to its control; it
// paints the insertion mark by inverting pixels.
class ListViewWidget final : public QListWidget
{
public:
    explicit ListViewWidget(QWidget* parent) : QListWidget(parent) {}
    std::function<void(int index, bool doubleClick)> clicked;
    std::function<void(QKeyEvent*)> key;
    std::function<void(int index, QPoint)> dragStarted;
    // The row above which the mark stands; the number of rows or more puts it below the last one,
    // and -1 shows none.
    int mark = -1;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            // -1 when the press hits no row, and then no drag can start from it.
            pressed_ = indexAt(e->position().toPoint()).row();
            pressAt_ = e->position().toPoint();
        }
        QListWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton) != 0 &&
            (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            const int index = pressed_;
            // Cleared before the callback, so a press is reported as one drag at most, from the
            // point where it began.
            pressed_ = -1;
            if (dragStarted)
                dragStarted(index, pressAt_);
            return;
        }
        QListWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        pressed_ = -1;
        QListWidget::mouseReleaseEvent(e);
        // A click on the empty area is told too, with row -1.
        if (e->button() == Qt::LeftButton && clicked)
            clicked(indexAt(e->position().toPoint()).row(), false);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QListWidget::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton && clicked)
            clicked(indexAt(e->position().toPoint()).row(), true);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The control is told of the key but cannot hold it back, unlike in the tree: the list
        // acts on it as well.
        if (key)
            key(e);
        QListWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QListWidget::paintEvent(e);
        if (mark < 0 || count() == 0)
            return;
        const QRect row = mark < count() ? visualItemRect(item(mark)) : visualItemRect(item(count() - 1));
        // With 3 rows of 16 pixels from the top, mark 1 gives y 16 and mark 3 gives 48, just below
        // the last row.
        const int y = mark < count() ? row.top() : row.bottom() + 1;
        const int w = viewport()->width();
        QPainter p(viewport());
        // Combining with white by exclusive or inverts the colours, so the mark shows on light and
        // dark rows alike. It is drawn over freshly painted rows; drawn twice on the same pixels
        // it would vanish.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        const QColor invert(0xFF, 0xFF, 0xFF);
        p.fillRect(QRect(2, y - 1, w - 4, 2), invert);
        // Widens the bar towards its ends, by one line above and below and then by another. In a
        // viewport 100 wide the bar covers x 2 to 97, the first loop 2 to 3 and 96 to 97, the
        // second 2 and 97. The pieces do not overlap, since a pixel inverted twice would be back
        // as it was.
        for (int x : {2, w - 4}) {
            p.fillRect(QRect(x, y - 2, 2, 1), invert);
            p.fillRect(QRect(x, y + 1, 2, 1), invert);
        }
        for (int x : {2, w - 3}) {
            p.fillRect(QRect(x, y - 3, 1, 1), invert);
            p.fillRect(QRect(x, y + 2, 1, 1), invert);
        }
    }

private:
    int pressed_ = -1;
    QPoint pressAt_;
};

// Paints owner-drawn rows through WM_DRAWITEM.
class OwnerDrawDelegate final : public QStyledItemDelegate
{
public:
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> draw;
    int rowHeight = 16;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Replaces Qt's drawing of the row altogether, selection and text included; without a
        // function the row stays blank.
        if (draw)
            draw(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The same height for all rows, as the view's uniform item sizes expect.
        return QSize(option.rect.width(), rowHeight);
    }
};

// A list view whose rows are known by index, so indexes go stale when rows are inserted or
// removed. Clicks, keys, drags, activation and the timer go to the parent as notify messages, and
// rows are drawn either by Qt or by the parent through drawRow. Unlike the tree, it does not
// report selection changes by itself; postSelectionCheck lets the owner ask for a later look.
class QtListView final : public QtControl<PiUiNativeListView>
{
public:
    QtListView(PiUiNativeWindow* parent, u32 style) : QtControl(parent, new ListViewWidget(ParentWidget(parent)))
    {
        ListViewWidget* l = view();
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setDragEnabled(false);
        // Qt measures one row and takes its size for the others, which is why setOwnerDraw has to
        // ask for a new layout after changing the height.
        l->setUniformItemSizes(true);
        l->setFrameShape((style & S::Border) != 0 ? QFrame::Box : QFrame::NoFrame);
        l->setLineWidth(1);
        ownerDrawn_ = new OwnerDrawDelegate;
        // The delegate's draw function holds this control, so it goes with the control's context
        // and not with the widget, which lives a little longer.
        ownerDrawn_->setParent(context_);
        ownerDrawn_->draw = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) { drawRow(p, o, i); };
        // The widget's own delegate, fetched before owner drawing can replace it, so that
        // setOwnerDraw(false) can bring it back.
        plain_ = l->itemDelegate();
        if ((style & S::LvsOwnerDrawFixed) != 0)
            setOwnerDraw(true, 16);
        l->clicked = [this](int index, bool doubleClick) {
            notify(doubleClick ? Win32Notify::NmDblClk : Win32Notify::NmClick, index);
        };
        l->key = [this](QKeyEvent* e) {
            const UiNativeKeyMessage m = UiQtKeyMessage(*e);
            if (m.message == Win32Msg::KeyDown && m.wParam != 0)
                notify(Win32Notify::LvnKeyDown, -1, static_cast<u32>(m.wParam));
        };
        l->dragStarted = [this](int index, QPoint at) {
            // From viewport to control coordinates, matching hitTest and itemRect.
            const QPoint p = at + view()->viewport()->pos();
            notify(Win32Notify::LvnBeginDrag, index, 0, nullptr, p.x(), p.y());
        };
        // Which input activates an item, such as a double click or Enter, is decided by Qt and its
        // style.
        QObject::connect(l, &QListWidget::itemActivated, context_,
                         [this](QListWidgetItem* item) { notify(Win32Notify::LvnItemActivate, view()->row(item)); });
        QObject::connect(&timer_, &QTimer::timeout, context_, [this]() { notify(Win32Notify::ControlTimer, -1); });
    }
    ~QtListView() override { timer_.stop(); }
    void setText(const WChar*) override {}
    int text(WChar* buffer, int capacity) override { return CopyOut(QString(), buffer, capacity); }

    int insertItem(int index, const WChar* text, int image, u64 value) override
    {
        // An index outside the list is moved to its nearest end: 99 in a list of 3 becomes 3,
        // which is also the result.
        index = std::clamp(index, 0, view()->count());
        auto* item = new QListWidgetItem(StringOf(text));
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(value)));
        // Kept beside the icon, so that setImageList can make icons for rows inserted before the
        // list was set.
        item->setData(Qt::UserRole + 1, image);
        if (images_ != nullptr)
            item->setIcon(ItemIcon(images_, image, -1));
        view()->insertItem(index, item);
        return index;
    }
    void removeItem(int index) override
    {
        // An edit is tied to a row number, which removing a row could shift, so it is cancelled
        // first.
        endEditing(false);
        delete view()->takeItem(index);
    }
    void removeAll() override
    {
        endEditing(false);
        view()->clear();
    }
    int count() override { return view()->count(); }
    // The index must name an existing row, as in the calls below that read or change one row; it
    // is not checked.
    u64 itemValue(int index) override { return view()->item(index)->data(Qt::UserRole).value<qulonglong>(); }
    int itemImage(int index) override { return view()->item(index)->data(Qt::UserRole + 1).toInt(); }
    void setItemText(int index, const WChar* text) override { view()->item(index)->setText(StringOf(text)); }
    int itemText(int index, WChar* buffer, int capacity) override
    {
        return CopyOut(view()->item(index)->text(), buffer, capacity);
    }
    bool isSelected(int index) override { return view()->item(index)->isSelected(); }
    void setSelected(int index, bool selected) override { view()->item(index)->setSelected(selected); }
    int selectedCount() override { return static_cast<int>(view()->selectedItems().size()); }
    int focusedIndex() override { return view()->currentRow(); }
    int topIndex() override
    {
        // Looks just inside the corner of the viewport. An empty list has no row there and gives
        // 0.
        const int row = view()->indexAt(QPoint(1, 1)).row();
        return row < 0 ? 0 : row;
    }
    int countPerPage() override
    {
        // Measured on the first row and rounded down: a viewport of 100 with rows of 16 gives 6.
        // An empty list gives 0, which callers must not divide by.
        const int h = view()->count() > 0 ? view()->visualItemRect(view()->item(0)).height() : 0;
        return h > 0 ? view()->viewport()->height() / h : 0;
    }
    bool itemRect(int index, UiNativeRect* rect) override
    {
        if (index < 0 || index >= view()->count())
            return false;
        // Moved from viewport to control coordinates. A row scrolled out of view still gives true,
        // with a rectangle outside the client area.
        const QRect r = view()->visualItemRect(view()->item(index)).translated(view()->viewport()->pos());
        *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return true;
    }
    int hitTest(int x, int y) override
    {
        const QPoint p = QPoint(x, y) - view()->viewport()->pos();
        // Points on the frame or scroll bars, and those below the last row, give -1.
        return view()->viewport()->rect().contains(p) ? view()->indexAt(p).row() : -1;
    }
    UiNativeRect clientArea() override
    {
        const QRect r = view()->viewport()->geometry();
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    void scrollLine(bool down) override
    {
        view()->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
    }
    // Our own line editor over the row (or where the owner pinned it): Enter or leaving it ends
    // the edit with the text, Escape cancels; illegal characters never reach it.
    void editLabel(int index) override
    {
        endEditing(false);
        // Reset before the parent is told, because its handler may call shapeLabelEditor while the
        // notification runs. What it sets there is used below; after the notification a reset
        // would lose it.
        shapeLimit_ = 0;
        shapeX_ = shapeY_ = -1;
        illegal_.clear();
        pinned_ = false;
        // An unknown row or an answer other than 0 from the parent means no edit.
        if (index < 0 || index >= view()->count() || notify(Win32Notify::LvnBeginLabelEdit, index) != 0)
            return;
        editing_ = index;
        // A child of the control's widget, not of the viewport, so both itemRect's result and a
        // pinned place fit as they are.
        editor_ = new QLineEdit(widget_);
        if (shapeLimit_ > 0)
            editor_->setMaxLength(shapeLimit_);
        editor_->setText(view()->item(index)->text());
        editor_->selectAll();
        UiNativeRect r;
        itemRect(index, &r);
        // Pinning moves the editor but keeps the row's size.
        editor_->setGeometry(pinned_ ? shapeX_ : r.left, pinned_ ? shapeY_ : r.top, r.right - r.left, r.bottom - r.top);
        // Both signals may come for one edit; endEditing does its work at the first.
        QObject::connect(editor_, &QLineEdit::returnPressed, context_, [this]() { endEditing(true); });
        QObject::connect(editor_, &QLineEdit::editingFinished, context_, [this]() { endEditing(true); });
        editorFilter_ = new KeyFilter(this);
        editorFilter_->setParent(editor_);
        editor_->installEventFilter(editorFilter_);
        editor_->show();
        editor_->setFocus(Qt::OtherFocusReason);
        view()->viewport()->update();
    }
    // Meant to be called while LvnBeginLabelEdit is being handled: editLabel wipes earlier values
    // before it sends that message and reads them right after. A limit of 0 or less leaves the
    // editor's own limit.
    void shapeLabelEditor(int maxUnits, int x, int y, const WChar* illegal) override
    {
        shapeLimit_ = maxUnits;
        shapeX_ = x;
        shapeY_ = y;
        pinned_ = true;
        illegal_ = StringOf(illegal);
    }
    void setOwnerDraw(bool ownerDraw, int itemHeight) override
    {
        ownerDraw_ = ownerDraw;
        // A height of 0 or less falls back to 16.
        ownerDrawn_->rowHeight = itemHeight > 0 ? itemHeight : 16;
        view()->setItemDelegate(ownerDraw ? static_cast<QAbstractItemDelegate*>(ownerDrawn_) : plain_);
        // The rows were laid out with the other delegate's height, so they are placed again.
        view()->doItemsLayout();
    }
    void setImageList(PixWin32UiImageList* list) override
    {
        // Kept by address and not owned. The rows' icons are made anew from their stored picture
        // numbers; a null list removes them.
        images_ = list;
        for (int i = 0; i < view()->count(); ++i)
            view()->item(i)->setIcon(ItemIcon(list, view()->item(i)->data(Qt::UserRole + 1).toInt(), -1));
    }
    void setColours(u32 textRgb, u32 backgroundRgb) override
    {
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::Text, ColourOf(textRgb));
        palette.setColor(QPalette::Base, ColourOf(backgroundRgb));
        widget_->setPalette(palette);
    }
    void setInsertionMark(int index) override
    {
        view()->mark = index;
        // Repaints the whole viewport, so that the mark also goes from its old place.
        view()->viewport()->update();
    }
    void setDropHighlight(int index) override
    {
        // The highlight is kept as a row number, and rows may have been removed since, so it is
        // checked before use. Clearing the stored background returns the row to its usual look.
        if (highlight_ >= 0 && highlight_ < view()->count())
            view()->item(highlight_)->setData(Qt::BackgroundRole, QVariant());
        highlight_ = index;
        // The background serves rows drawn by Qt; owner-drawn rows show the highlight through
        // drawRow, which reports them as selected.
        if (index >= 0 && index < view()->count())
            view()->item(index)->setBackground(widget_->palette().color(QPalette::Highlight));
        view()->viewport()->update();
    }
    void setTimer(int milliseconds) override
    {
        if (milliseconds > 0)
            timer_.start(milliseconds);
        else
            timer_.stop();
    }
    void postSelectionCheck() override
    {
        // Runs once the events already waiting are done, so the parent looks at the settled
        // selection. If the control is deleted first, the call is dropped with its context.
        QTimer::singleShot(0, context_, [this]() { notify(Win32Notify::ListSelectionPosted, -1); });
    }
    bool dragPicture(int index, UiNativeDragPicture* picture) override
    {
        if (index < 0 || index >= view()->count())
            return false;
        // Taken from the viewport, whose coordinates the row's rectangle already has.
        return GrabPicture(view()->viewport(), view()->visualItemRect(view()->item(index)), picture);
    }

private:
    ListViewWidget* view() const { return static_cast<ListViewWidget*>(widget_); }
    // The label editor's keys: Escape cancels, illegal characters are swallowed.
    class KeyFilter final : public QObject
    {
    public:
        explicit KeyFilter(QtListView* owner) : owner_(owner) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The filter lives until the editor is deleted, which is later than the end of the
            // edit; owner_ is null from then on and keys pass.
            if (owner_ == nullptr || e->type() != QEvent::KeyPress)
                return false;
            auto* k = static_cast<QKeyEvent*>(e);
            // Enter ends the edit here and goes no further (the list would take it as activation).
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // The editor is deleted later, not here, so returning to its event handling is
                // still possible.
                owner_->endEditing(true);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                // Copied because owner_ is cleared when the edit ends, perhaps before the call
                // runs. By then endEditing finds no editor and does nothing.
                QtListView* owner = owner_;
                QTimer::singleShot(0, owner->context_, [owner]() { owner->endEditing(false); });
                return true;
            }
            // One illegal character drops the whole key press. Keys that yield no text, such as
            // the arrows, pass.
            for (QChar c : k->text()) {
                if (owner_->illegal_.contains(c))
                    return true;
            }
            return false;
        }
        QtListView* owner_;
    };
    s64 notify(s32 code, int index, u32 key = 0, const WChar* text = nullptr, int x = 0, int y = 0)
    {
        UiNativeListNotify n = Win32ListNotify(this, id_, code, index, key, text, x, y);
        return send(Win32Msg::Notify, static_cast<u64>(id_), reinterpret_cast<s64>(&n));
    }
    // Has the parent draw one row. The painter and the structure live for this call alone, and the
    // row's number from insertItem goes along as itemData.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        QtPainter painter(p, widget_->font());
        UiNativeDrawItem item;
        item.controlType = Win32OdtListView;
        item.controlId = static_cast<u32>(id_);
        item.itemId = static_cast<u32>(index.row());
        item.itemAction = Win32OdaDrawEntire;
        // A row highlighted for a drop is drawn as selected, though it is not part of the
        // selection.
        const bool selected = (option.state & QStyle::State_Selected) != 0 || index.row() == highlight_;
        item.itemState = (selected ? Win32OdsSelected : 0) |
                         (index.row() == view()->currentRow() && widget_->hasFocus() ? Win32OdsFocus : 0);
        item.item = this;
        item.deviceContext = &painter;
        const QRect r = option.rect;
        item.rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        item.itemData = index.data(Qt::UserRole).value<qulonglong>();
        send(Win32Msg::DrawItem, static_cast<u64>(id_), reinterpret_cast<s64>(&item));
    }
    // Works in the same order as in the tree: members cleared and signals cut first, then the
    // editor hidden, so that its loss of focus does not start this again.
    void endEditing(bool accept)
    {
        if (editor_ == nullptr)
            return;
        QLineEdit* editor = editor_;
        const int index = editing_;
        editor_ = nullptr;
        editing_ = -1;
        editor->disconnect(context_);
        // Keys still on their way to the hidden editor must not reach the control any more.
        editorFilter_->owner_ = nullptr;
        const std::u16string text = editor->text().toStdU16String();
        editor->hide();
        editor->deleteLater();
        // The parent's handler may have removed rows, so the row number is checked again after the
        // call. The text is changed for an accepted edit to which the parent answered other than
        // 0.
        if (notify(Win32Notify::LvnEndLabelEdit, index, 0, accept ? text.c_str() : nullptr) != 0 && accept &&
            index < view()->count())
            view()->item(index)->setText(QString::fromStdU16String(text));
        widget_->setFocus(Qt::OtherFocusReason);
    }

    PixWin32UiImageList* images_ = nullptr;
    OwnerDrawDelegate* ownerDrawn_ = nullptr;
    QAbstractItemDelegate* plain_ = nullptr;
    bool ownerDraw_ = false;
    int highlight_ = -1;
    int editing_ = -1;
    QLineEdit* editor_ = nullptr;
    KeyFilter* editorFilter_ = nullptr;
    int shapeLimit_ = 0;
    int shapeX_ = -1, shapeY_ = -1;
    bool pinned_ = false;
    QString illegal_;
    QTimer timer_;
};

// --- Drag picture -------------------------------------------------------------------------------------

// A frameless window above the others showing the picture, its hot spot under the pointer.
class DragPicture final : public QWidget, public PiUiNativeDragImage
{
public:
    // The window lets input through to what lies below and takes neither focus nor activation, so
    // showing it does not disturb the drag in progress.
    DragPicture(const UiNativeDragPicture& picture, int hotX, int hotY)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
          hotX_(hotX), hotY_(hotY)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setProperty(kDragPictureProperty, true);
        // The pixels are copied, so the caller's picture need not last. With an empty size or too
        // few pixels the image stays null, and setVisible then keeps the window hidden.
        if (picture.width > 0 && picture.height > 0 &&
            picture.pixels.size() >= static_cast<size_t>(picture.width) * picture.height) {
            image_ = QImage(picture.width, picture.height, QImage::Format_ARGB32);
            for (int y = 0; y < picture.height; ++y)
                std::copy_n(picture.pixels.begin() + static_cast<size_t>(y) * picture.width, picture.width,
                            reinterpret_cast<u32*>(image_.scanLine(y)));
        }
        resize(std::max(1, picture.width), std::max(1, picture.height));
    }
    // The position is that of the pointer: at (500, 300) with the hot spot at (8, 8) the window
    // goes to (492, 292).
    void moveTo(int x, int y) override { move(x - hotX_, y - hotY_); }
    // Overrides the function of QWidget and of the drag image interface at once, so show() comes
    // through here too.
    void setVisible(bool visible) override { QWidget::setVisible(visible && !image_.isNull()); }
    void deleteMe() override
    {
        hide();
        deleteLater();
    }
    const QImage& image() const { return image_; }
    static constexpr const char* kDragPictureProperty = "ZamtaDragPicture";

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Replaces the window's pixels together with their alpha instead of blending, so
        // transparent parts of the picture are transparent in the window.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, image_);
    }

private:
    QImage image_;
    int hotX_;
    int hotY_;
};

// Whether an override cursor of ours lies on Qt's stack. It keeps set and restore in pairs, so
// cursors pushed elsewhere are not taken off.
bool sDragCursorSet = false;
}  // namespace

// This factory and those for the other controls give null without a parent. The control returned
// is ended with deleteMe, which also disposes of the widget.
PiUiNativeButton* UiQtNewButton(PiUiNativeWindow* parent, u32 style, int id)
{
    return parent != nullptr ? new QtButton(parent, style, id) : nullptr;
}
PiUiNativeEdit* UiQtNewEdit(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtEdit(parent, style) : nullptr;
}
PiUiNativeSlider* UiQtNewSlider(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtSlider(parent, style) : nullptr;
}
PiUiNativeProgress* UiQtNewProgress(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtProgress(parent, style) : nullptr;
}
PiUiNativeStatus* UiQtNewStatus(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtStatus(parent, style) : nullptr;
}
PiUiNativeList* UiQtNewList(PiUiNativeWindow* parent, u32 style, bool combo)
{
    return parent != nullptr ? new QtList(parent, style, combo) : nullptr;
}
PiUiNativeTabs* UiQtNewTabs(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtTabs(parent, style) : nullptr;
}

// Compares addresses over the application's widgets without touching the control itself. The cost
// grows with the number of widgets, and after deleteMe the control is no longer found.
QWidget* UiQtControlWidget(PiUiNativeControl* control)
{
    if (control == nullptr)
        return nullptr;
    // Only controls made here carry the property leading back to them.
    for (QWidget* w : QApplication::allWidgets()) {
        const QVariant v = w->property(kControlProperty);
        if (v.isValid() && reinterpret_cast<PiUiNativeControl*>(v.value<quintptr>()) == control)
            return w;
    }
    return nullptr;
}

// Offers a key to the accelerator sink of the control it is meant for. The search climbs from the
// receiver, because the key may go to a child inside the control.
bool UiQtControlPreTranslateKey(QObject* receiver, const QKeyEvent& event)
{
    for (auto* w = qobject_cast<QWidget*>(receiver); w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property(kSinkProperty);
        if (!v.isValid()) {
            // A control without a sink ends the search, so that the sink of another control around
            // it does not get the key.
            if (w->property(kControlProperty).isValid())
                return false;
            continue;
        }
        const UiNativeKeyMessage m = UiQtKeyMessage(event);
        // Releases and keys without a translation are not offered.
        if (m.message != Win32Msg::KeyDown || m.wParam == 0)
            return false;
        auto* sink = reinterpret_cast<PiUiAcceleratorSink*>(v.value<quintptr>());
        return sink->preTranslate(m.message, m.wParam, m.lParam);
    }
    return false;
}

PiUiNativeTree* UiQtNewTree(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtTree(parent, style) : nullptr;
}

PiUiNativeListView* UiQtNewListView(PiUiNativeWindow* parent, u32 style)
{
    return parent != nullptr ? new QtListView(parent, style) : nullptr;
}

PiUiNativeDragImage* UiQtNewDragImage(const UiNativeDragPicture& picture, int hotX, int hotY)
{
    return new DragPicture(picture, hotX, hotY);
}

// Arrow gives the arrow, Restore takes our cursor away, and other values give the forbidden sign.
// Restoring when nothing was set does nothing.
void UiQtSetDragCursor(UiNativeDragCursor cursor)
{
    if (cursor == UiNativeDragCursor::Restore) {
        if (sDragCursorSet)
            QApplication::restoreOverrideCursor();
        sDragCursorSet = false;
        return;
    }
    const QCursor shape(cursor == UiNativeDragCursor::Arrow ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    // Changing replaces our entry on Qt's cursor stack. Setting again would add one more, and a
    // single restore would then uncover the older one.
    if (sDragCursorSet)
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
    sDragCursorSet = true;
}

// Returns the sink nearest to the point: the deepest child is tried first, then its parents up to
// the window. Null when no window there has one.
void* UiQtDragSinkAt(int x, int y)
{
    const QPoint global(x, y);
    // The drag picture lies under the pointer: the windows below it are searched instead.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->property(DragPicture::kDragPictureProperty).isValid() ||
            !top->frameGeometry().contains(global))
            continue;
        QWidget* w = top->childAt(top->mapFromGlobal(global));
        // Without a child at the point the window itself is tried. If the climb finds no sink, the
        // search goes on with the next window containing the point.
        for (w = w != nullptr ? w : top; w != nullptr; w = w->parentWidget()) {
            const QVariant v = w->property(kDragSinkProperty);
            if (v.isValid())
                return reinterpret_cast<void*>(v.value<quintptr>());
        }
    }
    return nullptr;
}

// True means that the dialog was shown, not that a file was chosen. The result comes later through
// answer, which therefore has to live until then; without one, nothing is shown.
bool UiQtOpenFileDialog(const UiNativeFileDialog& request, PiUiFileDialogAnswer* answer)
{
    if (answer == nullptr)
        return false;
    // Our own dialog (not the desktop's), so tests can drive it; it waits for nobody.
    auto* dialog = new QFileDialog(nullptr, QString::fromStdU16String(request.title),
                                   QString::fromStdU16String(request.directory));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog frees itself when it closes, so no one has to keep its pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    if (request.folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else if (request.save) {
        // The dialog asks before a file is overwritten.
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.defaultSuffix.empty())
        dialog->setDefaultSuffix(QString::fromStdU16String(request.defaultSuffix));
    QStringList filters;
    // Qt reads the patterns from the brackets at the end: a label "Text" with patterns "*.txt"
    // becomes "Text (*.txt)".
    for (const auto& [label, patterns] : request.filters)
        filters << QString::fromStdU16String(label) + QStringLiteral(" (") + QString::fromStdU16String(patterns) +
                       QStringLiteral(")");
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // Closing in whatever way finishes the dialog, and the answer is then called. The dialog still
    // exists at this point, so its selection can be read.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            // The path handed over is valid during the callback alone and has to be copied to be
            // kept. A cancelled dialog gives false and null.
            const std::u16string path = chosen.front().toStdU16String();
            answer->onFileDialogClosed(true, path.c_str());
        } else {
            answer->onFileDialogClosed(false, nullptr);
        }
    });
    dialog->show();
    return true;
}
