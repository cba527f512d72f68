// The resize box: a small square child surface that, while dragged, resizes its owner.
#pragma once

#include "Wig/GraContainerWidgit.h"

class PiGraAssetManager;

class PixGuiElementResizeTarget
{
public:
    virtual void resizeBy(int dx, int dy) = 0;

protected:
    ~PixGuiElementResizeTarget() = default;
};

// Starting attaches the box as the parent's next child, at the parent's bottom-right corner when
// anchored, else at (2, 2); stopping detaches it again, leaving the parent's other children alone.
class PoGuiElementResizeBox
{
public:
    virtual void setParentGraContainerWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setResizeTarget(PixGuiElementResizeTarget* target) = 0;
    // Where the box's icon comes from; without one the box shows its background colour.
    virtual void setGraAssetSource(PiGraAssetManager* source) = 0;
    virtual void setBoxSize(int size) = 0;
    virtual void setAnchoredBottomRight(bool anchored) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual PiWidgit* myWidgit() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoGuiElementResizeBox() = default;
};

PoGuiElementResizeBox* NewGuiElementResizeBox();
