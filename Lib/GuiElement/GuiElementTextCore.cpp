/*
 * Sorts the events reaching a text element into typing, design mode work, clicks and events passed
 * on to the focus distributor.
 */
#include "GuiElement/GuiElementTextCore.h"

LogFacilityHandle GuiElementLog(u"Gui");

void GuiElementTextCore::onUiEvent(UiEvent& event)
{
    FidInnerScope entry(this);
    const s32 t = event.type;
    if (t != UiEventTypeCharacter && t != UiEventTypeMousePositionChange && t != UiEventTypeLeftMouseButton &&
        t != UiEventTypeRightMouseButton && t != UiEventTypeMouseDelta) {
        GuiElementPassOn(focus_, event);
        return;
    }
    switch (design_.handle(event, focus_, container_, x_, y_)) {
    case GuiDesignResult::Handled:
        return;
    case GuiDesignResult::Character:
        type(event.character());
        return;
    case GuiDesignResult::NotHandled:
        GuiElementNotifyClicks(event, user_, id_, container_, true);
        return;
    }
}

void GuiElementTextCore::type(WChar c)
{
    // Code 8 deletes, 13 is kept as a line break character, and other codes below 32 return early
    // without a new layout or redraw.
    if (c == 8)
        buffers_.backspace();
    else if (c >= 32 || c == 13)
        buffers_.append(c);
    else
        return;
    layout();
    redraw();
}
