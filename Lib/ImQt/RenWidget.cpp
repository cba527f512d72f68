#include "ImQt/RenWidget.h"

#include "ImQt/ImFunctions.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

UiEventSourceWidget::UiEventSourceWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void UiEventSourceWidget::flushPendingInput()
{
    if (!inputSeen_)
        return;
    inputSeen_ = false;
    UiEvent e;
    e.type = UiEventTypeAllUiProcessed;
    converter_.deliver(e);
}

void UiEventSourceWidget::mousePressEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventPress);
    event->accept();
}

void UiEventSourceWidget::mouseReleaseEvent(QMouseEvent* event)
{
    inputSeen_ = true;
    sendQtMouseEvent(converter_, *event, QtMouseEventRelease);
    event->accept();
}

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
        return QRect(area.left(), area.bottom() - fontMetrics().height(), 1, fontMetrics().height());
    }
    case Qt::ImFont: return font();
    default: return QWidget::inputMethodQuery(query);
    }
}

bool UiEventSourceWidget::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = k->modifiers();
    const bool control = m & Qt::ControlModifier;
    const bool altOrMeta = m & (Qt::AltModifier | Qt::MetaModifier);
    const bool chordOk = (!control && !altOrMeta) || (control && k->key() == Qt::Key_V);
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
    setFocusPolicy(Qt::ClickFocus);
}

s32 RenWidget::removeResizeListener(PiRenResizeListener* listener)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return static_cast<s32>(listeners_.size());
    listeners_.erase(it);
    return 0;
}

void RenWidget::resizeEvent(QResizeEvent* event)
{
    emit resized(event->size());
    for (PiRenResizeListener* l : std::vector<PiRenResizeListener*>(listeners_))
        l->onResize(event->size().width(), event->size().height());
    event->accept();
}

void RenWidget::paintEvent(QPaintEvent* event)
{
    event->accept();
    QPainter p(this);
    p.fillRect(rect(), ImColor(0));
    const RenWidgetHint hint = hint_ ? hint_() : RenWidgetHint{};
    p.setPen(QColor(80, 80, 80));
    QFont f = font();
    if (hint.mode != 0) {
        f.setPointSize(18);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        p.drawText(QRect(0, 5, width(), 42), Qt::AlignCenter | Qt::TextWordWrap,
                   hint.mode == 1 ? QStringLiteral("click here and start typing to chat")
                                  : QStringLiteral("start typing to chat"));
    }
    const QString typed = hint.typedLine + preeditText();
    if (!typed.isEmpty()) {
        p.setFont(font());
        p.setPen(QColor(230, 230, 230));
        p.drawText(typingArea(), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere, typed);
    }
}
