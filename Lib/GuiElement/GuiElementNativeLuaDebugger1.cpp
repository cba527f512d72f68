/*
 * Fills the debugger's place in the native element family without a control behind it. The base
 * class still supplies the attributes, the event sink and the stored run mode, while the script
 * state and the XML element are accepted and dropped.
 */
#include "GuiElement/GuiElementNativeLuaDebugger1.h"

#include "UiWin32/Win32UiElementConstructor.h"
#include "ZamtaCore/Heap.h"

namespace {

// controlOptional is set by name after the braces, so a function builds the traits and the
// constant below can still be const.
GuiElementNativeTraits DebuggerTraits()
{
    GuiElementNativeTraits t{u"<Gui Native Lua Debuggerelement>", u"GuiElementNativeLuaDebugger1", 50, 33, 0xFFFFFF,
                             true, false, true, true};
    // makeControl() returns null in all cases here, so the element depends on the base class
    // accepting that.
    t.controlOptional = true;
    return t;
}
// Constants in one source file are initialised in order of definition, so these traits are
// complete before the maker at the end is registered.
const GuiElementNativeTraits LuaDebuggerTraits = DebuggerTraits();

class GuiElementNativeLuaDebugger1 final : public GuiElementNativeElement, public PiGuiElementLuaDebugger
{
public:
    GuiElementNativeLuaDebugger1() : GuiElementNativeElement(LuaDebuggerTraits) {}

    // --- PiGuiElementLuaDebugger: without a control the state and the run mode go nowhere.
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setLuaState(lua_State*) override {}
    void setXmlElement(const PoXmlElement*) override {}
    PiUiEventSink* myUiEventSink() override { return this; }
    int LuaDebuggerRunMode() override { return elementRunMode(); }
    // The mode is kept in the element alone, and LuaDebuggerRunMode() reads it back from there.
    void setLuaDebuggerRunMode(int mode) override { storeRunMode(mode); }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        // The platform offers no debugger control (its answer is null); the element keeps none.
        (void)constructor->newUiLuaDebugger();
        return nullptr;
    }
    // Empty because makeControl() keeps no control that would have to be released.
    void releaseControl() override {}

private:
    ~GuiElementNativeLuaDebugger1() override = default;
};

bool MakeNativeLuaDebugger(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeLuaDebugger1)();
    return GuiElementNativeMade<PiGuiElementLuaDebugger>(element, element, services, made);
}

// The registration is a side effect of this initialiser; the comma expression supplies the true.
const bool sNativeLuaDebuggerMaker =
    (GuiElementSetMaker(GuiElementMakerSlot::NativeLuaDebugger, MakeNativeLuaDebugger), true);

}  // namespace
