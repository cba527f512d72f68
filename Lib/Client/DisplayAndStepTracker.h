// Measures the display's frame rate and the world's step rate as exponentially smoothed values
// and writes them, with one decimal, into a small window at every refresh.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;

// The small window that shows the two rates (made by the GUI window manager).
class PixRateWindow
{
public:
    virtual void setFrameRateText(const WChar* text) = 0;
    virtual void setStepRateText(const WChar* text) = 0;
    virtual void redraw() = 0;
    virtual void setVisible(bool visible) = 0;

protected:
    ~PixRateWindow() = default;
};

class PoxDisplayAndStepTracker
{
public:
    // The window the rates are written into (may be null: rates are still measured).
    virtual void setWindow(PixRateWindow* window) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Refresh interval and minimum measuring interval, in seconds; the decay base becomes 0.7.
    virtual void setTiming(float refreshInterval, float minimumInterval) = 0;
    // Starts measuring from now and schedules the first refresh.
    virtual void start() = 0;
    // Changes the window's visibility only when it differs.
    virtual void setVisible(bool visible) = 0;
    virtual void countStep() = 0;
    virtual void countFrame() = 0;
    virtual float stepRate() = 0;
    virtual float frameRate() = 0;
    // Removes the pending refresh, then the tracker.
    virtual void deleteMe() = 0;

protected:
    ~PoxDisplayAndStepTracker() = default;
};

PoxDisplayAndStepTracker* NewDisplayAndStepTracker();
