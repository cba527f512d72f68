/*
 * Spans the view with width 1 and height aspect(); without a renderer it draws nothing.
 */
#include "GuiMan/GuiManTwodOverlay.h"

#include "Ren/TwodRenderer.h"

void GuiManTwodOverlay::drawFullViewQuad(u32 rgb, double depth)
{
    if (twod_ == nullptr)
        return;
    twod_->setColor(rgb);
    twod_->drawRect(0.0f, 0.0f, 1.0f, twod_->aspect(), static_cast<float>(depth), TwodFilter);
}
