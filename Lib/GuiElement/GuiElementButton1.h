// The button element: a push button drawn from three images (up, down and grey), taken from image
// files, from rasters, or generated as a bevelled button with its text in the element's font. It
// tells a button user of presses, releases, clicks and drags, or the element user of clicks.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"

class PoXmlElement;
class PiGuiElementButton;

class PiGuiElementButtonUser
{
public:
    virtual void onButtonLeftClick(PiGuiElementButton* button) = 0;
    virtual void onButtonRightClick(PiGuiElementButton* button) = 0;
    virtual void onButtonDoubleClick(PiGuiElementButton* button) = 0;
    virtual void onButtonDown(PiGuiElementButton* button, PiGuiElementContainer* container, int value) = 0;
    virtual void onButtonUp(PiGuiElementButton* button, PiGuiElementContainer* container, int value) = 0;
    virtual void onButtonDrag(PiGuiElementButton* button, int x, int y) = 0;

protected:
    ~PiGuiElementButtonUser() = default;
};

class PiGuiElementButton
{
public:
    virtual void setBorderThickness(int thickness) = 0;
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setGuiElementButtonUser(PiGuiElementButtonUser* user) = 0;
    // Image files of the three states, relative to the resource root; null or empty does nothing.
    virtual void setButtonUpFile(const WChar* fileName) = 0;
    virtual void setButtonDownFile(const WChar* fileName) = 0;
    virtual void setButtonGreyFile(const WChar* fileName) = 0;
    // A non-empty text replaces the button text and the images are generated again.
    virtual void setButtonText(const WChar* text) = 0;
    virtual void setButtonUpGraster(const GrasterDesc* raster) = 0;
    virtual void setButtonDownGraster(const GrasterDesc* raster) = 0;
    virtual void setButtonGreyGraster(const GrasterDesc* raster) = 0;
    // The button text over an image file, or underlined on white without one.
    virtual void setButtonUpFileAndText(const WChar* fileName, const WChar* text, int color) = 0;
    virtual void setButtonDownFileAndText(const WChar* fileName, const WChar* text, int color) = 0;
    virtual void setButtonGreyFileAndText(const WChar* fileName, const WChar* text, int color) = 0;
    // 0 usable; any other value shows the grey image and ignores input.
    virtual void setButtonUsability(int usability) = 0;
    virtual int buttonUsability() = 0;
    virtual void setButtonDepressed(bool depressed) = 0;
    virtual void regenerateButtonImage() = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementButton() = default;
};

class PoGuiElementButton1
{
public:
    virtual void setParentWidgitListener(PoGraContainerWidgit* parent) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementButton* guiElementButton() = 0;

protected:
    ~PoGuiElementButton1() = default;
};

PoGuiElementButton1* NewGuiElementButton1(PiGuiElementContainer* container);

// The widgit layers of the three states.
enum GuiElementButtonLayer
{
    GuiElementButtonUp = 0,
    GuiElementButtonDown = 1,
    GuiElementButtonGrey = 2,
};
