// The text element: one piece of text laid out in the element's font and drawn by a widgit of its
// own, sizing itself to the text while no width is set; movable, resizable and typed into in
// design mode.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"

class PoXmlElement;

class PiGuiElementText
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual void setTextValue(const WChar* text) = 0;
    virtual const WChar* textValue() = 0;
    virtual void setInteractable(bool interactable) = 0;
    virtual void getRenderedDimensionsOfText(int* width, int* height) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementText() = default;
};

class PoGuiElementText1
{
public:
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    // The container widgit the element's widgit is a child of; it places, maps and repaints it.
    virtual void setParentWidgitListener(PoGraContainerWidgit* parent) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementText* guiElementText() = 0;

protected:
    ~PoGuiElementText1() = default;
};

PoGuiElementText1* NewGuiElementText1(PiGuiElementContainer* container);
