// The script debugger element: the member of the native family meant to show a debugger control
// for one script state. The platform offers no such control, so the element stands in its window
// as an empty, bordered placeholder and what it would pass to the control has no effect.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

class PoXmlElement;
struct lua_State;

class PiGuiElementLuaDebugger
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setLuaState(lua_State* state) = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    virtual int LuaDebuggerRunMode() = 0;
    virtual void setLuaDebuggerRunMode(int mode) = 0;

protected:
    ~PiGuiElementLuaDebugger() = default;
};
