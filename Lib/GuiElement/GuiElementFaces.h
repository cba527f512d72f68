// The faces every in-world GUI element shows: basic attributes, what a container needs of it, the
// presence by which event and tooltip services find its other faces, and the receiver of its
// notifications; with the run-mode rules elements and containers share.
#pragma once

#include "Ui/UiEvent.h"
#include "Wig/Widgit.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiGuiElementBasicAttributes;
class PiGuiElementContainer;
class PixGuiElementBorderConstructor;

// Element ids are buffers of this many units, the terminator included.
constexpr int GuiElementIdCapacity = 16;

class PiUiPresence
{
public:
    // The element's face of that interface name and version, or null.
    virtual void* getInterface(StringId name, int version) = 0;

protected:
    ~PiUiPresence() = default;
};

class PixTooltipGenerator
{
public:
    // The tooltip text (null for none); *delay receives the seconds the pointer must rest first.
    // Buttons also write the height the tooltip shows at into *top (may be null). The other
    // arguments come from the tooltip service and are not used by elements.
    virtual const WChar* tooltipText(void* service, int* top, double* delay, int x, int y) = 0;

protected:
    ~PixTooltipGenerator() = default;
};

class PiGuiElementBasicAttributes
{
public:
    virtual void setPosition(int x, int y) = 0;
    virtual void setHeight(int height) = 0;
    virtual int height() = 0;
    virtual void setWidth(int width) = 0;
    virtual int width() = 0;
    virtual void setRotateAngle(double angle) = 0;
    virtual void setTransparentColor(int color) = 0;
    virtual void setElementId(const WChar* id) = 0;
    virtual const WChar* elementId() = 0;
    virtual void setTooltipText(const WChar* text) = 0;
    virtual void setUiFocus(bool focus) = 0;
    virtual bool visible() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void redraw() = 0;
    virtual void setAppData(void* data) = 0;
    virtual void* appData() = 0;
    virtual PixGuiElementBorderConstructor* guiElementBorderConstructor() = 0;
    virtual void* getInterface(StringId name, int version) = 0;

protected:
    ~PiGuiElementBasicAttributes() = default;
};

class PiGuiElementUser
{
public:
    virtual void onElementStringEntered(const WChar* id, const WChar* text, PiGuiElementContainer* container) = 0;
    virtual void onElementTextChanged(const WChar* id) = 0;
    virtual void onElementTab(const WChar* id, PiGuiElementContainer* container) = 0;
    virtual void onElementLeftClick(const WChar* id, PiGuiElementContainer* container) = 0;
    virtual void onElementRightClick(const WChar* id, PiGuiElementContainer* container) = 0;
    virtual void onElementDoubleClick(const WChar* id, PiGuiElementContainer* container) = 0;

protected:
    ~PiGuiElementUser() = default;
};

class PiGuiElementUiWidgitAttributes
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiWidgit* myWidgit() = 0;
    virtual void setGuiElementUser(PiGuiElementUser* user) = 0;
    virtual void setWidgitIndex(int index) = 0;
    virtual int widgitIndex() = 0;
    // The presence for a point in parent coordinates, or null.
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual bool acceptsKeyboardFocus() = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual void setInteractable(bool interactable) = 0;
    virtual bool interactable() = 0;
    // Stops the element, releases what it holds and destroys it.
    virtual void deleteGuiElement() = 0;

protected:
    ~PiGuiElementUiWidgitAttributes() = default;
};

class PiGuiElementConstructor;

// A GUI window as an element moving into it sees it: the window's interfaces (its platform window
// among them) and the element constructor of its page. The GUI window kinds implement it.
class PiGuiElementHostWindow
{
public:
    virtual PiGuiElementConstructor* guiElementConstructor() = 0;
    virtual void* getInterface(StringId name, int version) = 0;

protected:
    ~PiGuiElementHostWindow() = default;
};

// What setting a run mode does to an object in mode `current`.
enum class GuiRunModeStep
{
    None,
    Start,
    StopAndReset,  // operating: release what starting built, then reset
    Reset,         // not operating: reset only
};

// Containers, panels and list box text entries: operating starts a resting object; any other mode
// stops an operating object and resets, and resets a resting one too.
GuiRunModeStep GuiContainerRunModeStep(int current, int wanted);
// List boxes and the text, timer, picture and button elements: the same mode does nothing, another
// one toggles (a resting object starts whatever the value; any other stops and resets).
GuiRunModeStep GuiElementRunModeStep(int current, int wanted);

// The query every element answers on its presence: with a version of 0 or less, the event sink's
// and tooltip generator's interface names give those faces (null when the kind has none), and
// mainName (when given) gives mainFace. Anything else gives null.
void* GuiElementPresenceInterface(StringId name, int version, PiUiEventSink* sink, PixTooltipGenerator* tooltip,
                                  StringId mainName = StringId(), void* mainFace = nullptr);
StringId GuiElementEventSinkName();
StringId GuiElementTooltipGeneratorName();

// Copies an id as elements keep it: at most GuiElementIdCapacity - 1 units and a terminator
// (null copies as the empty id).
void GuiElementCopyId(WChar (&buffer)[GuiElementIdCapacity], const WChar* id);
// Exact comparison of two ids, units by unit; null equals only null.
bool GuiElementIdEquals(const WChar* a, const WChar* b);
class PoxPurgibleTexAssetHelper;
// Stops and frees a texture helper (null does nothing) and clears the pointer.
void GuiElementReleaseTexAssetHelper(PoxPurgibleTexAssetHelper*& helper);
