// The panel: an element holding elements in its own container helper, with a vertical scroll bar
// beside them that shows while they reach below its bottom edge.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementListBox1.h"

class PiGuiElementPanel
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    // Creates elements inside the panel.
    virtual PiGuiElementConstructor* guiElementConstructor() = 0;
    virtual PiGuiElementScrollerController* guiElementScrollerControllerVertical() = 0;
    virtual PiGuiElementScrollerController* guiElementScrollerControllerHorizontal() = 0;
    // The scroll bar's position face; null without a scroll bar.
    virtual PiGuiElementScrollPosition* verticalScrollPosition() = 0;
    virtual PiGuiElementScrollPosition* horizontalScrollPosition() = 0;
    // Shows the bar while the children reach below the bottom edge, else hides it.
    virtual void updateScrollBar() = 0;
    virtual void unusedOperation(int value) = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementPanel() = default;
};

class PoGuiElementPanel1
{
public:
    virtual void setGraContainerWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setSessionClient(PoxSessionClient* client) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSoundManager3(PixSoundManager3* sounds) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setNativeParentWindow(void* window) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementPanel* guiElementPanel() = 0;

protected:
    ~PoGuiElementPanel1() = default;
};

PoGuiElementPanel1* NewGuiElementPanel1(PiGuiElementContainer* container);
