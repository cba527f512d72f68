// The plug-in window: a GUI window whose whole content is one Flash movie, drawn over the 3-D view
// as a textured quad. Its plug-in container element runs the movie; the window handles the movie's
// commands for return values, child plug-in windows and closing at logout, and passes the others
// to its plug-in user. A close hides it at once and frees it 0.1 s later through the event queue.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiGuiWindowManager;
class PixEnvironment;
class PixOutZamtaTransitionNotifier;
class PoxHttpQuery;
class PixGuiWindowPlugin;

// Whoever opens a plug-in window.
class PiGuiWindowPluginUser
{
public:
    // A movie command the window does not handle itself.
    virtual void onGuiWindowPluginCommand(PixGuiWindowPlugin* window, const StringId& command,
                                          PoxHttpQuery* query) = 0;
    // Asked before a requested close (return value null when none was set); false keeps the window.
    virtual bool onGuiWindowPluginClose(PixGuiWindowPlugin* window, const StringId& returnValue) = 0;

protected:
    ~PiGuiWindowPluginUser() = default;
};

class PixGuiWindowPlugin
{
public:
    // Held until its fault-isolation domain ends.
    virtual void setGuiWindowPluginUser(PiGuiWindowPluginUser* user) = 0;
    // Stores the name and restores the position from its record.
    virtual void setPositionRecordName(const StringId& name) = 0;
    virtual StringId positionRecordName() = 0;
    virtual void setDefaultPositionAdvice(const OutZamtaPositionAdvice& advice) = 0;
    virtual void setForceDefaultPositionAdvice(bool force) = 0;
    // Viewport pixels; a window kept in the viewport keeps its top edge inside, 24 pixels above the
    // bottom, and min(width, 65) pixels of its width inside.
    virtual void setPosition(int x, int y) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setKeepInViewport(bool keep) = 0;
    // The movie the container loads.
    virtual void setPluginName(const StringId& name) = 0;
    virtual void setFlashVariable(const StringId& name, const StringId& value) = 0;
    virtual void setFlashVariables(PoxHttpQuery* query) = 0;
    virtual PiGuiWindow* myGuiWindow() = 0;
    virtual void close() = 0;

protected:
    ~PixGuiWindowPlugin() = default;
};

class PoxGuiWindowPlugin : public RunModeMixIn
{
public:
    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    virtual void setWindowScreen(PixGuiWindowScreen* screen) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void set2dRenderer(PiGuiWindow2dRenderer* renderer) = 0;
    virtual void setPositionAdviceManager(PixGuiWindowPositionAdvice* advice) = 0;
    virtual void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) = 0;
    virtual PixGuiWindowPlugin* guiWindowPlugin() = 0;
};

// Frozen; the window manager configures, registers and starts it.
PoxGuiWindowPlugin* NewGuiWindowPlugin();

// At most this many child windows a plug-in window.
constexpr int GuiWindowPluginMaxChildren = 16;
