// A Flash runtime for tests: a movie of scripted premultiplied pixels drawn over the background
// the host asks for, hit where its alpha is not 0; it records the variables, calls and messages it
// gets and answers messages as told.
#pragma once

#include "UiWin32/PiFlashRuntime.h"

#include <string>
#include <cstring>
#include <vector>

class FakeFlashRuntime final : public PiFlashRuntime
{
public:
    // One movie pixel: premultiplied red, green, blue and alpha.
    struct Pixel
    {
        u8 r = 0, g = 0, b = 0, a = 0;
    };

    FakeFlashRuntime(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width * height)) {}

    bool loads = true;
    bool drawFails = false;
    bool keepsFrame = false;  // offers its pixels as the last frame
    bool takesMessages = true;
    int width;
    int height;
    std::vector<Pixel> pixels;  // rows top-down, stage-relative
    std::vector<u32> framePixels;
    std::u16string loadedUrl;
    Variables loadedVariables;
    std::vector<std::pair<std::u16string, std::u16string>> variables;
    std::vector<std::u16string> calls;
    struct Message
    {
        u32 message;
        u64 wParam;
        s64 lParam;
    };
    std::vector<Message> messages;
    UiNativeRect position;
    UiNativeRect clip;
    PiFlashRuntimeSink* sink = nullptr;
    bool released = false;

    Pixel& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }

    bool load(const std::u16string& url, const Variables& vars, PiFlashRuntimeSink* s) override
    {
        loadedUrl = url;
        loadedVariables = vars;
        sink = s;
        return loads;
    }
    bool setRects(const UiNativeRect& p, const UiNativeRect& c) override
    {
        position = p;
        clip = c;
        return true;
    }
    bool setVariable(const std::u16string& key, const std::u16string& value) override
    {
        variables.emplace_back(key, value);
        return true;
    }
    void callFunction(const std::u16string& xml) override { calls.push_back(xml); }
    bool draw(const UiNativeRect& rect, u32 background, u8* out) override
    {
        if (drawFails)
            return false;
        const int w = rect.right - rect.left;
        const int h = rect.bottom - rect.top;
        const int bg[3] = {static_cast<int>(background >> 16) & 0xff, static_cast<int>(background >> 8) & 0xff,
                           static_cast<int>(background) & 0xff};
        for (int row = 0; row < h; ++row) {
            // Bottom-up: the first row written is the rectangle's last.
            const int y = rect.bottom - 1 - row - position.top;
            for (int col = 0; col < w; ++col) {
                const int x = rect.left + col - position.left;
                Pixel p;
                if (x >= 0 && y >= 0 && x < width && y < height)
                    p = at(x, y);
                const int rgb[3] = {p.r, p.g, p.b};
                u8* o = out + (static_cast<size_t>(row) * w + col) * 4;
                for (int c = 0; c < 3; ++c)
                    o[2 - c] = static_cast<u8>(rgb[c] + (bg[c] * (255 - p.a) + 127) / 255);
                o[3] = 0;
            }
        }
        return true;
    }
    // The kept frame's pixels as the bytes red, green, blue, alpha.
    bool rgbaFrame = false;
    bool frame(FlashFrame* out) override
    {
        if (!keepsFrame || drawFails)
            return false;
        framePixels.clear();
        for (const Pixel& p : pixels) {
            if (rgbaFrame) {
                const u8 bytes[4] = {p.r, p.g, p.b, p.a};
                u32 word;
                std::memcpy(&word, bytes, 4);
                framePixels.push_back(word);
            } else {
                framePixels.push_back(u32{p.a} << 24 | u32{p.r} << 16 | u32{p.g} << 8 | p.b);
            }
        }
        *out = {framePixels.data(), rgbaFrame, width, height, width, position.left, position.top};
        return true;
    }
    bool forwardMessage(u32 message, u64 wParam, s64 lParam) override
    {
        messages.push_back({message, wParam, lParam});
        return takesMessages;
    }
    bool hitTest(int x, int y) override
    {
        const int mx = x - position.left;
        const int my = y - position.top;
        return mx >= 0 && my >= 0 && mx < width && my < height && at(mx, my).a != 0;
    }
    void releaseRuntime() override { released = true; }
};
