/*
 * Feeds Qt input to a UI event sink and shows a view drawn either by an attached painter or by the
 * widget itself. The widget's own input handlers set a mark and pass the input on at once;
 * flushPendingInput, called afterwards, turns the mark into one closing event. Without a painter,
 * paintEvent fills the view and has paintOverlay add the hint and typed line; overlay uses the
 * same drawing for a separate picture. A resize reaches the signal, the painter and the listeners,
 * in that order.
 */
#include "ImQt/RenWidget.h"

#include "ImQt/ImFunctions.h"
#include "UiWin32/PiRenUiWindowPainter.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

UiEventSourceWidget::UiEventSourceWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // Without tracking, Qt reports moves only while a button is held; without the next attribute,
    // no composed text arrives.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void UiEventSourceWidget::flushPendingInput()
{
    if (!inputSeen_)
        return;
    // Cleared before delivery, so input that arrives while the sink handles this event is marked
    // for the next call. Ten inputs between two calls still give one event.
    inputSeen_ = false;
    UiEvent e;
    e.type = UiEventTypeAllUiProcessed;
    converter_.deliver(e);
}

void UiEventSourceWidget::mousePressEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventPress);
    // Accepting keeps Qt from offering the event to the parent widget as well.
    event->accept();
}

void UiEventSourceWidget::mouseReleaseEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventRelease);
    event->accept();
}

// Qt sends this in place of the second press, so a double-click reaches the sink as down, up,
// double-click, up.
void UiEventSourceWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventDoubleClick);
    event->accept();
}

void UiEventSourceWidget::mouseMoveEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventMove);
    event->accept();
}

void UiEventSourceWidget::keyPressEvent(QKeyEvent* event)
{
    inputSeen_ = true;
    sendQtKeyEvent(converter_, *event, true);
    event->accept();
}

void UiEventSourceWidget::keyReleaseEvent(QKeyEvent* event)
{
    inputSeen_ = true;
    sendQtKeyEvent(converter_, *event, false);
    event->accept();
}

void UiEventSourceWidget::inputMethodEvent(QInputMethodEvent* event)
{
    inputSeen_ = true;
    // Committed text has no key records, only characters. Text still being composed is kept for
    // drawing and does not go to the sink.
    sendQtText(converter_, event->commitString());
    if (preedit_ != event->preeditString()) {
        preedit_ = event->preeditString();
        update();
    }
    event->accept();
}

QVariant UiEventSourceWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        // The candidate window opens at the foot of the typed line.
        const QRect area = typingArea();
        // In a view of 400 by 300 the typing area ends at y 274; with a font 16 high the rectangle
        // starts at y 258.
        return QRect(area.left(), area.bottom() - fontMetrics().height(), 1, fontMetrics().height());
    }
    case Qt::ImFont: return font();
    default: return QWidget::inputMethodQuery(query);
    }
}

// Returning true takes the key from the watched widget; false leaves it there and sends nothing to
// the sink.
bool UiEventSourceWidget::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = k->modifiers();
    const bool control = m & Qt::ControlModifier;
    const bool altOrMeta = m & (Qt::AltModifier | Qt::MetaModifier);
    // Shift does not matter here. Ctrl+V is passed on, while Ctrl+C and Alt combinations without
    // Ctrl+V stay with the watched widget.
    const bool chordOk = (!control && !altOrMeta) || (control && k->key() == Qt::Key_V);
    // These keys stay with the watched widget whatever the modifiers, so it can still move its
    // cursor or scroll.
    switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return false;
    default: break;
    }
    if (!chordOk)
        return false;
    sendQtKeyEvent(converter_, *k, event->type() == QEvent::KeyPress);
    return true;
}

RenWidget::RenWidget(QWidget* parent) : UiEventSourceWidget(parent)
{
    setObjectName(QStringLiteral("RenWidget"));
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click gives the view the keyboard focus; the Tab key does not.
    setFocusPolicy(Qt::ClickFocus);
}

s32 RenWidget::removeResizeListener(PiRenResizeListener* listener)
{
    // Only the first match goes, so a listener added twice needs two removals.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return static_cast<s32>(listeners_.size());
    listeners_.erase(it);
    return 0;
}

void RenWidget::setPainter(PiRenUiWindowPainter* painter)
{
    painter_ = painter;
    if (painter != nullptr)
        painter->setWindowHandle(static_cast<QWidget*>(this));
    // Repaints at once after a change, which matters most for null: the widget then has to draw
    // itself.
    update();
}

void RenWidget::resizeEvent(QResizeEvent* event)
{
    emit resized(event->size());
    if (painter_ != nullptr)
        painter_->updateViewport();
    // Walks a copy, so a listener may add or remove listeners in its callback. One removed during
    // the round is still called, so it must live until the round ends.
    for (PiRenResizeListener* l : std::vector<PiRenResizeListener*>(listeners_))
        l->onResize(event->size().width(), event->size().height());
    event->accept();
}

namespace {

// Shared by measuring and drawing, so that the hint wraps to the same lines in both.
constexpr int kHintFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

QString RenWidget::HintText(int mode)
{
    if (mode == 0)
        return QString();
    return mode == 1 ? QStringLiteral("click here and start typing to chat") : QStringLiteral("start typing to chat");
}

QFont RenWidget::hintFont() const
{
    QFont f = font();
    f.setPointSize(18);
    f.setWeight(QFont::Normal);
    return f;
}

QRect RenWidget::hintTextRect(const QString& text, const QFont& font) const
{
    // Below whatever hangs over the top edge (the splitter's shade handle), as many lines as the
    // text wraps to.
    int top = 5;
    // A handle at y 0 and 12 high has its bottom at 11 and moves the text to 14. The limit grows
    // with each child found, so one starting at 14 and met later pushes the text further down.
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        // A child that covers the whole view is the painter's surface, not laid over the edge.
        if (!child->isHidden() && child->y() <= top && !child->geometry().contains(rect()))
            top = std::max(top, child->geometry().bottom() + 3);
    const QRect area(4, top, std::max(0, width() - 8), std::max(0, height() - top));
    return QFontMetrics(font).boundingRect(area, kHintFlags, text);
}

void RenWidget::paintEvent(QPaintEvent* event)
{
    event->accept();
    // The painter draws the view.
    if (painter_ != nullptr)
        return;
    QPainter p(this);
    p.fillRect(rect(), ImColor(0));
    paintOverlay(p);
}

bool RenWidget::paintOverlay(QPainter& p) const
{
    // The source is asked at each drawing, so a changed hint shows only after a repaint. Without a
    // source there is no hint, but composed text can still show.
    const RenWidgetHint hint = hint_ ? hint_() : RenWidgetHint{};
    const QString typed = hint.typedLine + preeditText();
    if (hint.mode == 0 && typed.isEmpty())
        return false;
    if (hint.mode != 0) {
        const QString text = HintText(hint.mode);
        const QFont f = hintFont();
        const QRect textRect = hintTextRect(text, f);
        // A pale border round the view while the hint shows; the text lies in its top band.
        QRegion border(rect());
        // Cuts out the middle. At 400 by 300, with text ending at y 30, the hole starts at (24,
        // 42) and leaves 24 pixels at the left, right and bottom; text ending at y 60 moves its
        // top to 65.
        border -= QRect(QPoint(24, std::max(42, textRect.bottom() + 5)), QPoint(width() - 25, height() - 25));
        p.setClipRegion(border);
        p.fillRect(rect(), QColor(233, 244, 255, 192));
        // The clip has to go, or the typed line below would be cut off inside the hole.
        p.setClipping(false);
        p.setPen(QColor(80, 80, 80));
        p.setFont(f);
        p.drawText(textRect, kHintFlags, text);
    }
    if (!typed.isEmpty()) {
        constexpr int kFlags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere;
        p.setFont(font());
        // The line lies on a band of the view's own colour across the foot of the view, readable
        // over whatever the scene shows there.
        const QRect lines = QFontMetrics(font()).boundingRect(typingArea(), kFlags, typed);
        // Starts 4 pixels above the text and runs to the bottom edge: with height 300 and lines
        // from y 259, it covers 255 to 299. Longer text wraps upwards and the band grows with it.
        p.fillRect(QRect(0, lines.top() - 4, width(), height() - lines.top() + 4), ImColor(0));
        p.setPen(QColor(230, 230, 230));
        p.drawText(typingArea(), kFlags, typed);
    }
    return true;
}

QImage RenWidget::overlay() const
{
    if (width() <= 0 || height() <= 0)
        return QImage();
    // copyQImageToRawImage refuses this premultiplied format, so the picture must be converted
    // before going there.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; unfilled, they would show wherever nothing is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!paintOverlay(p))
        return QImage();
    // Ends the drawing before the picture is handed out.
    p.end();
    return image;
}
