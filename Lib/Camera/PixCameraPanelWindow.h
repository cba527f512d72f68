// The user camera panel's window as the camera manager drives it: an external window of the GUI
// window manager with clickable text elements. The GUI window module, which lies above the
// camera's, registers the maker that builds one over its manager.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiWindowManager;

// Hears the panel window: a left click on an element (by its id text) and the window asking to
// be closed.
class PixCameraPanelUser
{
public:
    virtual void onPanelLeftClick(const WChar* elementId) = 0;
    virtual void onPanelRequestDestroy() = 0;

protected:
    ~PixCameraPanelUser() = default;
};

class PixCameraPanelWindow
{
public:
    virtual void setTitleBar(bool on) = 0;
    virtual void setTitleBarText(const WChar* text) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void setGuiWindowStyle(int style) = 0;
    virtual void setGuiWindowBackgroundColor(u32 rgb) = 0;
    virtual void recalculateLayout() = 0;
    // A clickable text element with its id, rectangle, font point size and text; the result
    // names it in setElementFontColor (elements are numbered from 0 in the order made), -1 when
    // none was made.
    virtual int addTextElement(const WChar* elementId, int x, int y, int width, int height, int pointSize,
                               bool antiAlias, const WChar* text) = 0;
    virtual void setElementFontColor(int element, u32 rgb) = 0;
    virtual void setPanelUser(PixCameraPanelUser* user) = 0;
    virtual void redrawGuiWindow() = 0;
    // Deletes the window; no user call follows.
    virtual void deleteWindow() = 0;

protected:
    ~PixCameraPanelWindow() = default;
};

// A new external window of the manager, null when it makes none.
using CameraPanelWindowMaker = PixCameraPanelWindow* (*)(PiGuiWindowManager* manager);
// Installs the maker and returns the one it replaces (null at first).
CameraPanelWindowMaker CameraSetPanelWindowMaker(CameraPanelWindowMaker maker);
// The installed maker's window for the manager; null without a maker or a manager.
PixCameraPanelWindow* CameraNewPanelWindow(PiGuiWindowManager* manager);
