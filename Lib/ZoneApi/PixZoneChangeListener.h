// What a carrying object hears of its zone: a change of the zone while operating, and whether the
// common part may be sent now.
#pragma once

class Zone;

class PixZoneChangeListener
{
public:
    virtual void onZoneHelperModified(Zone* zone) = 0;
    virtual bool canSendCommon() = 0;

protected:
    ~PixZoneChangeListener() = default;
};
