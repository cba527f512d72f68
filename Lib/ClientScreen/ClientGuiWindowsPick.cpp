#include "ClientScreen/ClientGuiWindowsPick.h"

#include "GuiElement/GuiElementFaces.h"
#include "GuiWindow/GuiWindowManager1.h"

PixClientScreenPickable* ClientGuiWindowsPick::pickableAt(int x, int y)
{
    PiUiPresence* presence = manager_ != nullptr ? manager_->nearestUiPresence(x, y) : nullptr;
    picked_ = presence != nullptr ? static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))
                                  : nullptr;
    return picked_ != nullptr ? this : nullptr;
}
