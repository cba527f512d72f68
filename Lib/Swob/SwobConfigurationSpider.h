// A small figure drawn at an object's position through the immediate renderer: the four space
// diagonals of a cube, turning and pulsing with a counter.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRenderer;

class SwobConfigurationSpider
{
public:
    virtual ~SwobConfigurationSpider() = default;
    // Draws the figure for the counter's low six bits; answers the renderer's result (0: the
    // immediate renderer has nothing to finish).
    virtual int drawConfigurationSpider(PixRenderer* renderer, u64 counter, const Triple& position);
    // 0xRRGGBB; red when made.
    virtual void setSpiderColor(u32 color) { color_ = color; }

    u32 spiderColor() const { return color_; }

private:
    u32 color_ = 0xFF0000;
};

SwobConfigurationSpider* NewSwobConfigurationSpider();
