// The satellite camera (environment variable SatCamEnvName, "satCam"): the view from above the
// pilot, with its zoom from 0 (low) to 1 (the whole world).
#pragma once

class PixSatCamNotify
{
public:
    // The zoom, and whether the camera may be used where the pilot is.
    virtual void onSatCamChanged(double zoom, bool usable)
    {
        static_cast<void>(zoom);
        static_cast<void>(usable);
    }
    // Whether the view is on, whether it may be used, and the zoom; by default the short form.
    virtual void onSatCamStateChanged(bool active, bool allowedToUse, double zoom)
    {
        static_cast<void>(active);
        onSatCamChanged(zoom, allowedToUse);
    }

protected:
    ~PixSatCamNotify() = default;
};

class PixSatCam
{
public:
    virtual bool active() = 0;
    virtual void setActive(bool active) = 0;
    virtual double zoom() = 0;
    virtual void setZoom(double zoom) = 0;
    // Whether the zones let the pilot use the camera where he is.
    virtual bool allowedToUse() { return false; }
    // A listener added twice is kept and told once; it is told the state at once.
    virtual void addSatCamNotify(PixSatCamNotify* notify) = 0;
    virtual void removeSatCamNotify(PixSatCamNotify* notify) = 0;

protected:
    ~PixSatCam() = default;
};
