/*
 * Turns vertical drags on a small grip into movement of the boundary between two stacked panes.
 * The grip reports the pointer's travel, one distance per mouse move, through its signal alone;
 * the splitter's slot adds each distance to what it still owes and moves as far as the panes'
 * limits allow.
 */
#include "ImQt/WindowShadeSplitter.h"

#include "ZamtaCore/Heap.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

WindowShadeSplitter::WindowShadeSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent)
{
    setHandleWidth(1);
}

QSplitterHandle* WindowShadeSplitter::createHandle()
{
    return ZAMTA_NEW(WindowShadeSplitterHandle)(orientation(), this);
}

void WindowShadeSplitter::moveSplitterByDelta(int delta)
{
    if (delta == 0)
        return;
    const QList<int> panes = sizes();
    if (panes.isEmpty())
        return;
    // With the top pane at 100 and a lower limit of 80, a delta of -30 gives position 80 and
    // leaves -10 carried; a following +10 brings the carry to 0 and the boundary stays at 80.
    carried_ += delta;
    const int first = panes.at(0);
    const int position = closestLegalPosition(first + carried_, 1);
    carried_ -= position - first;
    moveSplitter(position, 1);
}

WindowShadeSplitterHandle::WindowShadeSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

WindowShadeHandle::WindowShadeHandle(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitVCursor);
    if (parent != nullptr)
        parentResized(parent->size());
}

void WindowShadeHandle::setPixmap(const QPixmap& pixmap)
{
    pixmap_ = pixmap;
    setMask(pixmap_.mask());
}

QSize WindowShadeHandle::sizeHint() const
{
    return pixmap_.size();
}

void WindowShadeHandle::parentResized(QSize size)
{
    move(size.width() / 2 - pixmap_.width() / 2, 0);
    resize(pixmap_.size());
}

void WindowShadeHandle::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
}

void WindowShadeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        last_ = event->globalPosition().toPoint();
        dragging_ = true;
    }
}

void WindowShadeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // Global coordinates, because the grip travels with the pane during the drag and a position
    // local to it would shift too.
    const QPoint at = event->globalPosition().toPoint();
    emit splitterMoved(at.y() - last_.y());
    last_ = at;
}

void WindowShadeHandle::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    last_ = QPoint();
}
