// The timer element: a text element showing a clock that counts up or down from a starting value
// against the world's remote time clock, refreshed twice a second on the event queue.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"

class PiEventQueue;
class PixEnvironment;
class PoXmlElement;

class PiGuiElementTimer
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    // "start,value,direction,running": start in world steps (thirtieths of a second), the value
    // shown at the start in seconds, 1 to count up (else down), 1 to run.
    virtual void setConfigurationString(const WChar* configuration) = 0;
    virtual const WChar* configurationString() = 0;
    // Movable in design mode, without a resize box.
    virtual void setDraggable(bool draggable) = 0;
    virtual void setInteractable(bool interactable) = 0;
    virtual void getRenderedDimensionsOfText(int* width, int* height) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementTimer() = default;
};

class PoGuiElementTimer1
{
public:
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setParentWidgitListener(PoGraContainerWidgit* parent) = 0;
    // Reads the remote clock ("timeRemoteClock") from the environment.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementTimer* guiElementTimer() = 0;

protected:
    ~PoGuiElementTimer1() = default;
};

PoGuiElementTimer1* NewGuiElementTimer1(PiGuiElementContainer* container);

// The shown form of a number of seconds: " m:ss" below an hour, else " h:mm:ss" (negative values
// show as 0; hours beyond what an int holds are clamped).
void GuiElementTimerText(double seconds, WChar (&out)[32]);
