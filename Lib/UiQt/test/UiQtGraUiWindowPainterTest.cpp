// The raster painter on Qt's offscreen platform: even-width rows, the window showing the raster's
// pixels, and repaints ignored while the raster is locked.
#include "UiQt/UiQtGraUiWindowPainter.h"

#include "Gra/GraPixels.h"
#include "Os/OsEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include "OffscreenApp.h"

namespace {

// A window whose paint event asks the painter to repaint, as the window layer does.
class PaintedWidget final : public QWidget
{
public:
    PiUiEventSink* sink = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        UiEvent e;
        e.type = UiEventTypeRepaint;
        e.value2 = width();
        e.value3 = height();
        if (sink)
            sink->onUiEvent(e);
    }
};

TEST(UiQtGraUiWindowPainter, TheWindowShowsTheRaster)
{
    EnsureOffscreenApp();
    PaintedWidget widget;
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.resize(101, 40);
    UiQtGraUiWindowPainter* painter = NewGraUiWindowPainter();
    painter->setWidget(&widget);
    widget.sink = painter->uiEventSink();
    painter->setWidth(101);
    painter->setHeight(40);
    painter->setRunMode(RunModeOperating);
    GrasterDesc* raster = painter->lockRaster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->format, GraFormat1555);
    EXPECT_EQ(raster->stride, 102 * 2); // 101 pixels round up to 102
    EXPECT_EQ(raster->dataSize, 102 * 2 * 40);
    GraFill(*raster, 0x408020);
    GraFillRect(*raster, 10, 5, 30, 20, 0xF80000);
    GraFillRect(*raster, 60, 20, 41, 20, 0x0000F8);
    painter->unlockRaster();

    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.width(), 101);
    int mismatches = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 101; ++x) {
            const u32 rgb = GraGetPixel(*raster, x, y); // 5 bits per channel, low bits clear
            const QRgb p = shot.pixel(x, y);
            // Qt widens 5 bits by repeating the top bits; the top five must equal the raster's.
            if ((u32(qRed(p)) & 0xF8) != (rgb >> 16 & 0xF8) || (u32(qGreen(p)) & 0xF8) != (rgb >> 8 & 0xF8) ||
                (u32(qBlue(p)) & 0xF8) != (rgb & 0xF8))
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(qRed(shot.pixel(20, 10)) & 0xF8, 0xF8);
    EXPECT_EQ(qGreen(shot.pixel(0, 0)) & 0xF8, 0x80);
    // Five bits widen to eight by repeating their top bits: 31 → 255, 16 → 132, 0 → 0.
    EXPECT_EQ(shot.pixel(20, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(qGreen(shot.pixel(0, 0)), 0x84);

    // Locked: a repaint draws nothing of the new contents.
    raster = painter->lockRaster();
    GraFill(*raster, 0xF8F8F8);
    const QImage locked = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(locked.pixel(0, 0) & 0xF8F8F8, 0xF8F8F8u);
    painter->unlockRaster();
    const QImage after = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after.pixel(0, 0) & 0xF8F8F8, 0xF8F8F8u);

    painter->setRunMode(RunModeReboot);
    EXPECT_EQ(painter->width(), 0);
    painter->deleteMe();
}

} // namespace
