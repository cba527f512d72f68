// The title bar of a GUI window: the title on a dark blue bar with a close and a minimise button,
// and dragging the window by it. It acts on its window only through PixGuiWindowTitleBarUser.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "Ui/PiUiFocusDistributor.h"

class PiGraAssetManager;
class PoGraContainerWidgit;
struct GraAssetBlockDesc;

// What every GUI window kind offers its title bar.
class PixGuiWindowTitleBarUser
{
public:
    virtual bool minimized() = 0;
    virtual void setMinimized(bool minimized) = 0;
    virtual void requestClose() = 0;
    virtual void moveBy(int dx, int dy) = 0;
    virtual void setSize(int width, int height) = 0;

protected:
    ~PixGuiWindowTitleBarUser() = default;
};

class PixGuiElementTitleBar
{
public:
    // Keeps at most 31 units.
    virtual void setTitleText(const WChar* text) = 0;
    virtual const WChar* titleText() = 0;
    virtual void setMinimizeButtonVisible(bool visible) = 0;
    virtual bool minimizeButtonVisible() = 0;
    virtual void setCloseButtonVisible(bool visible) = 0;
    virtual bool closeButtonVisible() = 0;
    // Always 18.
    virtual int titleBarHeight() = 0;

protected:
    ~PixGuiElementTitleBar() = default;
};

class PoGuiElementTitleBar1
{
public:
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    // The title widgit's container becomes the parent's widgit container.
    virtual void setParentWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    // Passed with every icon load.
    virtual void setLoadValue(int value) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setButtonMargin(int margin) = 0;
    virtual PixGuiElementTitleBar* titleBar() = 0;
    virtual void setElementId(int id) = 0;
    virtual int elementId() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() = 0;
    // Told of left presses that neither drag nor hit a button.
    virtual void setClickUser(PiGuiElementUser* user) = 0;
    virtual PiWidgit* titleWidgit() = 0;
    virtual PiWidgit* closeWidgit() = 0;
    virtual PiWidgit* minimizeWidgit() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoGuiElementTitleBar1() = default;
};

PoGuiElementTitleBar1* NewGuiElementTitleBar1(PixGuiWindowTitleBarUser* window);

constexpr int GuiTitleBarHeight = 18;
