// Window-screen and 2-D overlay doubles for GUI window tests: the screen records what it is asked
// ("show 260x410", "resize 37x...", "place 15,35"), the overlay records each textured quad with
// the colour and alpha in force.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"

#include <algorithm>
#include <string>
#include <vector>

class RecordingGuiWindowScreen final : public PixGuiWindowScreen
{
public:
    void showGuiWindow(PiGuiWindow*, int w, int h) override { calls.push_back("show " + Size(w, h)); }
    void resizeGuiWindow(PiGuiWindow*, int w, int h) override { calls.push_back("resize " + Size(w, h)); }
    void placeGuiWindowByAnchor(PiGuiWindow*, int w, int h, int a, int b) override
    {
        calls.push_back("anchor " + Size(w, h) + " " + std::to_string(a) + "," + std::to_string(b));
    }
    void placeGuiWindow(PiGuiWindow*, int& x, int& y) override
    {
        calls.push_back("place " + std::to_string(x) + "," + std::to_string(y));
    }
    void forgetGuiWindow(PiGuiWindow*) override { calls.push_back("forget"); }
    // A new listener is told the viewport's size at once when one is set.
    void addViewportSizeListener(PixGuiWindowViewportSizeListener* l) override
    {
        listeners.push_back(l);
        if (viewportWidth > 0 && viewportHeight > 0)
            l->onViewportSizeChanged(viewportWidth, viewportHeight);
    }
    void removeViewportSizeListener(PixGuiWindowViewportSizeListener* l) override
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    // Tells every listener the viewport's new size.
    void tellViewportSize(int w, int h)
    {
        viewportWidth = w;
        viewportHeight = h;
        for (PixGuiWindowViewportSizeListener* l : std::vector<PixGuiWindowViewportSizeListener*>(listeners))
            l->onViewportSizeChanged(w, h);
    }

    std::vector<std::string> calls;
    std::vector<PixGuiWindowViewportSizeListener*> listeners;
    // The viewport's size a listener is told when it joins (none while a side is 0).
    int viewportWidth = 0;
    int viewportHeight = 0;

private:
    static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
};

class RecordingGui2dRenderer final : public PiGuiWindow2dRenderer
{
public:
    struct Quad
    {
        PixTexAsset* texture;
        float corners[8];
        float priority;
        bool blended;
        u32 color;
        u8 alpha;
        float uExtent;
        float vExtent;
        bool overlay = false;  // multiplied over what lies beneath
        float u0 = 0.0f;       // where the texture starts (a range quad)
        float v0 = 0.0f;
    };
    struct Line
    {
        float x1, y1, x2, y2;
        u32 color;
        int mode;
    };

    void setColor(u32 rgb) override { color_ = rgb; }
    u32 color() override { return color_; }
    void setAlpha(u8 a) override { alpha_ = a; }
    u8 alpha() override { return alpha_; }
    void setDrawingMode(int m) override { mode_ = m; }
    int drawingMode() override { return mode_; }
    void drawLine(float x1, float y1, float x2, float y2) override { lines.push_back({x1, y1, x2, y2, color_, mode_}); }
    void drawTexturedQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent, float priority,
                          bool blended) override
    {
        Quad q{texture, {}, priority, blended, color_, alpha_, uExtent, vExtent, false};
        for (int i = 0; i < 8; ++i)
            q.corners[i] = corners[i];
        quads.push_back(q);
    }
    void drawTexturedQuadRange(PixTexAsset* texture, const float* corners, float u0, float v0, float u1, float v1,
                               float priority) override
    {
        drawTexturedQuad(texture, corners, u1, v1, priority, true);
        quads.back().u0 = u0;
        quads.back().v0 = v0;
    }
    void drawOverlayQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent,
                         float priority) override
    {
        drawTexturedQuad(texture, corners, uExtent, vExtent, priority, false);
        quads.back().overlay = true;
    }

    std::vector<Quad> quads;
    std::vector<Line> lines;

private:
    u32 color_ = 0x808080;
    u8 alpha_ = 255;
    int mode_ = 0;
};
