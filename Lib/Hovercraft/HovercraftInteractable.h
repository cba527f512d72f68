// The hovercraft's interactable part on the rider's client: each step it fills the control record
// from the rider's keys, buttons and mouse (trick mode armed and buffered, a trick under way, the
// shaped trick steering, the landing rule), then steers the riders' camera views after the board
// and turns the driver's mouse and keys into a goal orientation for the rider's focus.
#pragma once

#include "Hovercraft/HovercraftTuning.h"

// The local rider's goal-orientation record for a seat.
struct HovercraftGoalRecord
{
    s32 mouseX = 0;
    s32 mouseY = 0;
    FastOri current{0, 0, 0, 1};
    u32 mode = 0;
    FastOri goal{0, 0, 0, 1};
    bool flag = false;
};

// What the interactable reaches of its object and the local user.
class PixHovercraftRiderLink
{
public:
    // The record filled for this step; null when the local user does not control the board.
    virtual HovercraftControl* controlRecord() = 0;
    virtual bool isInputDown(u32 mask) = 0;
    // The per-ball records (front, rear, root), or null.
    virtual const HovercraftBallRecord* ballRecords() = 0;
    virtual const HovercraftSimState* simState() = 0;
    virtual const HovercraftTuning* tuning() = 0;
    virtual double configDouble(const char16_t* key, double fallback) = 0;
    virtual s32 configInteger(const char16_t* key, s32 fallback) = 0;
    virtual u64 seatOccupant(void* seat) = 0;
    // Present only while the local user sits in that seat.
    virtual HovercraftGoalRecord* goalRecord(void* seat) = 0;
    // The root's answer whether the physical mass runs at this step.
    virtual bool physicalMassAtStep() = 0;
    // "driver", "passenger" or null.
    virtual const char16_t* localSeatName() = 0;
    virtual FastOri driverOrientation() = 0;
    virtual void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) = 0;
    virtual FastOri localFrameAt(const Triple& position) = 0;
    virtual Triple upAt(const Triple& position) = 0;
    virtual Triple objectPosition() = 0;
    virtual void adviseCameraFocus(const Triple& point) = 0;
    virtual void adviseCameraOrientation(const FastOri& orientation) = 0;

protected:
    ~PixHovercraftRiderLink() = default;
};

class HovercraftInteractable
{
public:
    explicit HovercraftInteractable(PixHovercraftRiderLink* link) : link_(link) {}

    void initialize();
    void step();
    void updateControl();
    void updateView(u32 seatIndex);
    void updateFocus();

    // The trick the held keys name (buttons only when the tuning lets them count), or
    // HovercraftNoTrick.
    u32 findTrick();

    double viewPitch() const { return viewPitch_; }
    double viewHeading() const { return viewHeading_; }
    void setView(double pitch, double heading)
    {
        viewPitch_ = pitch;
        viewHeading_ = heading;
    }
    u32 viewHoldSteps() const { return viewHoldSteps_; }
    bool armed() const { return armed_; }
    u32 trickBufferLeft() const { return trickBufferLeft_; }
    bool trickActive() const { return trickActive_; }

private:
    bool airborne();

    PixHovercraftRiderLink* link_;
    Triple lastCenter_{0, 0, 0};
    bool lastCenterValid_ = false;
    double viewPitch_ = 0.0;
    double viewHeading_ = 0.0;
    double headingSpeedLimit_ = 4.0;
    double pitchSpeedLimit_ = 1.5;
    double inAirPitchSpeedLimit_ = 0.4;
    double focusUpOffset_ = 0.2;
    u32 viewHoldSteps_ = 0;
    s32 trickBufferSteps_ = 15;
    u32 trickBufferLeft_ = 0;
    bool trickActive_ = false;
    u32 lastTrickKey_ = 0;
    bool armed_ = false;
    double mouseDeltaXMax_ = 500.0;
    double mouseDeltaYMax_ = 500.0;
    double mouseDeltaXExponent_ = 1.0;
    double mouseDeltaYExponent_ = 1.0;
    bool releasedSinceTakeoff_ = false;
    bool trickUsedThisFlight_ = false;
};

// A mouse delta shaped into [-1, 1]: its share of the maximum, clamped, raised to the exponent,
// with its sign.
double HovercraftShapeMouse(double delta, double maximum, double exponent);
