// The picture element: one image from a file, a raster or an asset, drawn at its own size from
// the element's top left corner, clipped, over a background colour; it tells its user of left
// clicks.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"

#include <string>

class PiGraAsset;

class PiGuiElementPicture
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setInteractable(bool interactable) = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    // A name relative to the resource root; absolute names and ".." components load nothing.
    virtual void setPictureFile(const WChar* fileName) = 0;
    // A copy of the raster becomes the picture; null clears it.
    virtual void setPictureGraster(const GrasterDesc* raster) = 0;
    virtual void setPictureGraAsset(PiGraAsset* asset) = 0;
    // Stored only: the picture draws no border.
    virtual void setBorderThickness(int thickness) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementPicture() = default;
};

class PoGuiElementPicture1
{
public:
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setParentWidgitListener(PoGraContainerWidgit* parent) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementPicture* guiElementPicture() = 0;

protected:
    ~PoGuiElementPicture1() = default;
};

PoGuiElementPicture1* NewGuiElementPicture1(PiGuiElementContainer* container);

// The resource name of a picture file from a page or script: '\' becomes '/'; null, empty,
// absolute names (leading '/' or a drive) and ".." components are refused (false).
bool GuiElementResourceName(const WChar* name, std::u16string& out);
