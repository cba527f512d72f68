// The client area of a platform window as Qt shows it: RGBA, five bits a channel as a format-8
// raster keeps them. width and height receive the client size, bounded by the picture grabbed;
// empty when the window has no widget.
#pragma once

#include "Fid/Fid.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiWindow.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <vector>

inline std::vector<u8> NativeWindowShot(Win32UiWindow* window, int& width, int& height)
{
    QWidget* widget = window != nullptr ? UiQtNativeWidget(window->nativeWindow()) : nullptr;
    if (widget == nullptr)
        return {};
    QImage shot;
    {
        FidSystemScope system;
        shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    width = std::min(window->clientWidth(), shot.width());
    height = std::min(window->clientHeight(), shot.height());
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = shot.pixel(x, y);
            u8* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = static_cast<u8>(qRed(p) & 0xF8);
            out[1] = static_cast<u8>(qGreen(p) & 0xF8);
            out[2] = static_cast<u8>(qBlue(p) & 0xF8);
            out[3] = 255;
        }
    return rgba;
}
