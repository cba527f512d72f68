/*
 * Paints a button from an icon and wrapped text, choosing the icon image by the pressed, hovered
 * and enabled state and by whether the window is active. sizeHint and paintEvent lay the text out
 * through the same layOutText, so the measured and the drawn lines break at the same places.
 */
#include "ImQt/CustomButton.h"

#include "ImQt/ImFunctions.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Halves rounded up.
int RoundHalfUp(qreal value)
{
    // 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(value + 0.5));
}

}  // namespace

CustomButton::CustomButton(QWidget* parent) : QAbstractButton(parent)
{
}

void CustomButton::layOutText(QTextLayout& layout) const
{
    layout.setText(text());
    layout.setFont(font());
    qreal y = 0;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up, which ends the loop.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(CustomButtonLineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

QSize CustomButton::sizeHint() const
{
    const QSize icon = iconSize();
    if (text().isEmpty())
        return icon;
    QTextLayout layout;
    layOutText(layout);
    const QRectF bounds = layout.boundingRect();
    // An icon 30 wide and text 47.5 wide give a width of 30 + 48 + 5 = 83.
    return QSize(icon.width() + RoundHalfUp(bounds.width()) + CustomButtonTextGap,
                 icon.height() + RoundHalfUp(bounds.height()));
}

void CustomButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    QAbstractButton::enterEvent(event);
    update();
}

void CustomButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    QAbstractButton::leaveEvent(event);
    update();
}

void CustomButton::paintEvent(QPaintEvent*)
{
    const QIcon::State state = isEnabled() ? QIcon::On : QIcon::Off;
    iconState_ = isEnabled() && isActiveWindow() ? QIcon::On : QIcon::Off;
    QPainter painter(this);
    // Stays in the corner without an icon; an image 30 wide moves the text to x = 29 + 5 = 34.
    QPointF textOrigin(0, 0);
    if (!icon().isNull()) {
        // Pressed wins over hovered. Only the resting image also depends on the window being
        // active.
        if (isDown()) {
            lastMode_ = QIcon::Selected;
            lastState_ = state;
        } else if (hovered_) {
            lastMode_ = QIcon::Active;
            lastState_ = state;
        } else {
            lastMode_ = QIcon::Normal;
            lastState_ = iconState_;
        }
        const QPixmap pixmap = icon().pixmap(QSize(CustomButtonIconExtent, CustomButtonIconExtent), lastMode_, lastState_);
        painter.drawPixmap(0, 0, pixmap);
        // QRect's right is one short of the edge.
        textOrigin = QPointF(pixmap.rect().right() + CustomButtonTextGap, pixmap.rect().top());
    }
    if (!text().isEmpty()) {
        QTextLayout layout;
        layOutText(layout);
        painter.setPen(ImColor(15));
        layout.draw(&painter, textOrigin);
    }
}
