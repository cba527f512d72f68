// A window over the recording desktop whose element constructor makes the real controls on the
// fake native faces; a painter that draws into a pixel grid for the owner-drawn controls.
#pragma once

#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ProjectFonts.h"
#include "RecordingNativeDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ControlFixture : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* window = nullptr;
    PiUiNativeWindow* native = nullptr;

    void SetUp() override
    {
        UseProjectFonts();
        Win32ResetUiControlFactories();
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        native = window->nativeWindow();
        desktop.take();
    }
    // The window's owner releases the controls it made before the window.
    void TearDown() override
    {
        while (PixUiWin32Control* control = window->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        window->releaseUiWindow();
    }
    PixUiElementConstructor* maker() { return window->uiElementConstructor(); }
    s64 send(u32 m, u64 w, s64 l) { return desktop.send(native, m, w, l); }
};

// Draws into width x height pixels of 0xRRGGBB; text and focus rectangles are noted, not drawn.
class PixelPainter final : public PiUiNativePainter
{
public:
    PixelPainter(int width, int height, u32 background = 0x123456)
        : width(width), height(height), pixels(static_cast<size_t>(width * height), background)
    {
    }
    int width;
    int height;
    std::vector<u32> pixels;
    struct Text
    {
        UiNativeRect rect;
        std::u16string text;
        u32 rgb;
        u32 format;
        bool opaque;
    };
    std::vector<Text> texts;
    std::vector<UiNativeRect> focusRects;

    u32 at(int x, int y) const { return pixels.at(static_cast<size_t>(y * width + x)); }
    void fillRect(const UiNativeRect& r, u32 rgb) override
    {
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
                pixels[static_cast<size_t>(y * width + x)] = rgb;
    }
    void frameRect(const UiNativeRect& r, u32 rgb) override
    {
        fillRect({r.left, r.top, r.right, r.top + 1}, rgb);
        fillRect({r.left, r.bottom - 1, r.right, r.bottom}, rgb);
        fillRect({r.left, r.top, r.left + 1, r.bottom}, rgb);
        fillRect({r.right - 1, r.top, r.right, r.bottom}, rgb);
    }
    void drawText(const UiNativeRect& r, const WChar* text, u32 rgb, u32 format, bool opaque, u32) override
    {
        texts.push_back({r, text, rgb, format, opaque});
    }
    void drawFocusRect(const UiNativeRect& r) override { focusRects.push_back(r); }
    void drawImage(int x, int y, int w, int h, const u32* image) override
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (x + i >= 0 && x + i < width && y + j >= 0 && y + j < height)
                    pixels[static_cast<size_t>((y + j) * width + x + i)] = image[j * w + i];
    }
};

// A draw-item record for a control's whole window.
inline UiNativeDrawItem DrawItemFor(PiUiNativeControl* control, int width, int height, u32 state, u32 itemId = 0,
                                    PiUiNativePainter* painter = nullptr)
{
    UiNativeDrawItem item;
    item.controlId = static_cast<u32>(control->controlId());
    item.itemId = itemId;
    item.itemAction = Win32OdaDrawEntire;
    item.itemState = state;
    item.item = control;
    item.deviceContext = painter;
    item.rect = {0, 0, width, height};
    return item;
}
