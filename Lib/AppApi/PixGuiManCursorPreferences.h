// Cursor preferences and cruise control as the parties that ask for them see them; the GUI
// manager publishes the service ("GuiManCursorPreferenceManager", "GuiManCruiseControlMan").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr int GuiManCursorModeAction = 1;
constexpr int GuiManCursorModeFree = 2;
// The priority of the user's own saved preference.
constexpr int GuiManCursorDefaultPriority = 7;

class PixGuiManCursorPreferenceListener
{
public:
    virtual void onCursorModeChanged(int mode) = 0;
    // The user answered the listener's confirmation; mode is the effective mode.
    virtual void onCursorModeAnswered(int mode) = 0;

protected:
    ~PixGuiManCursorPreferenceListener() = default;
};

class PixGuiManCursorPreferenceManager
{
public:
    virtual void setDefaultCursorMode(int mode) = 0;
    virtual int defaultCursorMode() = 0;
    // dialogText (may be null) replaces the standard Action Mode confirmation.
    virtual void addCursorPreferenceUser(PixGuiManCursorPreferenceListener* user, int mode, int priority,
                                         const WChar* dialogText) = 0;
    virtual void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener* user) = 0;
    // The effective mode.
    virtual int cursorMode() = 0;

protected:
    ~PixGuiManCursorPreferenceManager() = default;
};

class PixGuiManCruiseControlMan
{
public:
    virtual void setCruiseControl(bool on) = 0;
    virtual bool cruiseControl() = 0;
    virtual bool cruiseControlAllowed() = 0;

protected:
    ~PixGuiManCruiseControlMan() = default;
};
