// The satellite camera (environment variable SatCamEnvName, "satCam"): the view from above the
// pilot, with its zoom from 0 (low) to 1 (the whole world).
#pragma once

class PixSatCamNotify
{
public:
    // The zoom, and whether the camera may be used where the pilot is.
    virtual void onSatCamChanged(double zoom, bool usable) = 0;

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
    virtual void addSatCamNotify(PixSatCamNotify* notify) = 0;
    virtual void removeSatCamNotify(PixSatCamNotify* notify) = 0;

protected:
    ~PixSatCam() = default;
};
