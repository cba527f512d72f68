// The GUI manager's overlay on the 2-D renderer of the view's render context: a full-view
// rectangle of the filter kind, which multiplies the view by its colour (white leaves it as it is).
#pragma once

#include "GuiMan/GuiMan1.h"

class TwodRenderer;

class GuiManTwodOverlay final : public PixGuiManOverlay
{
public:
    explicit GuiManTwodOverlay(TwodRenderer* twod) : twod_(twod) {}
    void drawFullViewQuad(u32 rgb, double depth) override;

private:
    TwodRenderer* twod_;
};
