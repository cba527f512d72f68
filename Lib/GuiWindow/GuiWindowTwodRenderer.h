// The windows' 2-D drawing face over the renderer's 2-D overlay: page textures as textured quads
// (blended for translucent windows), and lines.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"

class TwodRenderer;

class PoGuiWindowTwodRenderer : public PiGuiWindow2dRenderer
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoGuiWindowTwodRenderer() = default;
};

PoGuiWindowTwodRenderer* NewGuiWindowTwodRenderer(TwodRenderer* overlay);
