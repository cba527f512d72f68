// Drag pictures become 32 x 32 Qt cursors with their hot spot at the top left: the source's
// transparent pixels and everything outside the source are see-through, the rest shows its colour.
#include "UiQt/UiQtDragCursor.h"

#include "Gra/GraPixels.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "OffscreenApp.h"

namespace {

TEST(UiQtDragCursor, TransparentPixelsAndTheRestOfTheSquareAreSeeThrough)
{
    EnsureOffscreenApp();
    // 40 x 20 in format 5: the ten left columns have alpha 64 (transparent), the rest 65.
    PoGraster* source = NewGraster(40, 20, GraFormatRgba, StringIdNull);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            u8* p = source->desc().pixel(x, y);
            p[0] = 0xF8;
            p[1] = 0x80;
            p[2] = 0x40;
            p[3] = x < 10 ? 64 : 65;
        }
    MyWin32UiDragImage* drag = Win32DefaultUiDragImage();
    drag->makeImages(&source->desc(), 1);
    source->deleteMe();
    EXPECT_EQ(UiQtCurrentDragCursor().shape(), Qt::ArrowCursor);  // none chosen yet
    drag->setCurrentImage(0);
    const QCursor cursor = UiQtCurrentDragCursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool shown = x >= 10 && y < 20;
            if (shown != (qAlpha(p) == 255))
                ++wrong;
            // Five bits per channel: the top five bits are the source's.
            if (shown && ((qRed(p) & 0xF8) != 0xF8 || (qGreen(p) & 0xF8) != 0x80 || (qBlue(p) & 0xF8) != 0x40))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << std::hex << image.pixel(0, 0) << " " << image.pixel(15, 5) << " " << image.pixel(15, 25);
    drag->releaseImages();
    EXPECT_EQ(UiQtCurrentDragCursor().shape(), Qt::ArrowCursor);
}

}  // namespace
