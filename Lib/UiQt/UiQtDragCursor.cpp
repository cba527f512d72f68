/*
 * Turns a drag picture into a Qt cursor by pairing its colour pixels with a one-bit mask built
 * from the picture's own. Without a colour raster or a current picture the result is the arrow.
 */
#include "UiQt/UiQtDragCursor.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

QCursor UiQtDragCursor(const UiDragCursor& picture)
{
    if (!picture.color)
        return QCursor(Qt::ArrowCursor);
    const GrasterDesc& color = picture.color->desc();
    const QImage image(color.data, color.width, color.height, color.stride, QImage::Format_RGB555);
    // The image above only borrows the raster's memory; the copy gives the pixmap pixels of its
    // own.
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    // In a mask black (index 1 here) is visible, white see-through; the picture's mask marks the
    // see-through pixels.
    QImage visible(color.width, color.height, QImage::Format_MonoLSB);
    visible.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Starts fully see-through, so pixels past the end of a short mask stay hidden. With width 32,
    // pixel (3, 2) reads mask entry 67.
    visible.fill(0);
    for (int y = 0; y < color.height; ++y)
        for (int x = 0; x < color.width; ++x)
            if (static_cast<size_t>(y * color.width + x) < picture.mask.size() && picture.mask[y * color.width + x] == 0)
                visible.setPixel(x, y, 1);
    pixmap.setMask(QBitmap::fromImage(visible));
    return QCursor(pixmap, 0, 0);
}

QCursor UiQtCurrentDragCursor()
{
    MyWin32UiDragImage* drag = Win32DefaultUiDragImage();
    const UiDragCursor* picture = drag->cursor(drag->currentImage());
    return picture ? UiQtDragCursor(*picture) : QCursor(Qt::ArrowCursor);
}
