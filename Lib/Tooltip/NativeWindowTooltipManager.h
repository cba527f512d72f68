// The tooltip service of windows that live in platform windows of their own. It accepts every
// request and shows nothing: windows keep their tooltip texts, but no native tooltip appears.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixTooltipGenerator;

class PixNativeWindowTooltips
{
public:
    // Tooltips showing: always 0.
    virtual int numShownTooltips() = 0;
    // A window region whose tooltip the generator gives.
    virtual void addTool(void* window, int toolId, PixTooltipGenerator* generator) = 0;
    // A mouse event of a window: message, its two parameters, the pointer, the tool and the time.
    virtual void relayEvent(void* window, unsigned message, unsigned wParam, unsigned lParam, int x, int y,
                            int toolId, PixTooltipGenerator* generator, double time) = 0;
    // Hides what shows.
    virtual void hideTooltips() = 0;
    virtual void removeTools() = 0;

protected:
    ~PixNativeWindowTooltips() = default;
};

class PoxNativeWindowTooltipManager
{
public:
    // Two stored values the service never reads.
    virtual void setUser(void* user) = 0;
    virtual void setEnvironment(void* environment) = 0;
    virtual PixNativeWindowTooltips* nativeWindowTooltips() = 0;
    virtual void deleteMe() = 0;
    // Switches between Reboot and Operating when the mode differs; answers the previous mode.
    virtual RunMode setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PoxNativeWindowTooltipManager() = default;
};

PoxNativeWindowTooltipManager* NewNativeWindowTooltipManager();
