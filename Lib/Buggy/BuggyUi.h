// The driver control: the local driver's keys (from the vehicle UI helper) become time-stamped
// actions in the pilot input tunnel, and each step's controls are computed from the previous
// step's controls and that step's actions, then rounded through the wire record and kept in the
// physics log, so every machine that simulates the buggy drives it with the same values.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "Buggy/BuggyPhysics.h"
#include "Swob/SwobVehicleUiHelper.h"

#include <map>

class PiUiInputState;
class PoxSuiTunnel;

// Bits of the controls' flags byte.
constexpr u32 BuggyBitForward = 0x1;
constexpr u32 BuggyBitReverse = 0x2;
constexpr u32 BuggyBitBraking = 0x4;
constexpr u32 BuggyBitHorn = 0x8;
constexpr u32 BuggyBitNitro = 0x10;
constexpr u32 BuggyBitPulse = 0x20;

// Input channels of the tunnel, in the order they are added.
enum BuggyChannel : u32
{
    BuggyChannelForward = 0,
    BuggyChannelReverse = 1,
    BuggyChannelHorn = 2,
    BuggyChannelNitro = 3,
    BuggyChannelPulse = 4,
    BuggyChannelCount = 5,
};

// One channel's action at a step: whether there is one, and its value.
struct BuggyKeyAction
{
    bool changed = false;
    bool pressed = false;
};

// What a step's controls are computed from, besides the previous step's controls.
struct BuggyControlInputs
{
    BuggyKeyAction actions[BuggyChannelCount];
    bool carried = false;           // the buggy is carried at the step
    u32 resetStep = 0;              // physProps.resetStep
    bool driverHasControl = true;   // at the previous step
    bool held = false;              // inside the hold window
    double speed = 0.0;             // chassis velocity along the back axis at the previous step
    bool driverSeated = false;      // the driver's seat has a seated rider at the previous step
    double goalHeading = 0.0;       // the rider's goal heading relative to the buggy, degrees
};

// The controls of a step as the physics log keeps them, in the order kept.
struct BuggyControlsEntry
{
    double heading;
    double headingDelta;
    double gasPedal;
    double brake;
    u8 elapsedTimeSinceGasPedalEvent;
    u8 bits;  // the flags byte
    u8 unused[6];
};
static_assert(sizeof(BuggyControlsEntry) == 40, "the controls take 40 bytes of a step's state");

BuggyControlsEntry BuggyControlsToEntry(const BuggyUiDasp& controls);
BuggyUiDasp BuggyControlsFromEntry(const BuggyControlsEntry& entry);

// The controls of a step from the previous step's controls p; the result is already rounded.
BuggyUiDasp BuggyComputeControls(const BuggyUiDasp& p, const BuggyControlInputs& in, const BuggyDaspUi& ui);
// The controls as the wire record carries them.
BuggyUiDasp BuggyRoundControls(const BuggyUiDasp& controls);
// Whether a rider getting off at this speed (back-axis velocity) is thrown rather than let off.
inline bool BuggyGetOffThrows(double speed)
{
    return speed > 1.0 || speed < -1.0;
}

// What the driver control asks of the buggy and its seats.
class PixBuggyUiOwner
{
public:
    virtual s64 currentStep() = 0;
    virtual const BuggyDaspUi& uiValues() = 0;
    virtual u32 resetStep() = 0;
    virtual bool carriedAt(s64 step) = 0;
    virtual bool heldAt(s64 step) = 0;
    // The chassis velocity along the back axis (negative while rolling forward); it must not ask
    // for the controls (the physics' forwardSpeedAt, not its pose).
    virtual double speedAt(s64 step) = 0;
    // The driver's seat state at the step (0 empty, 2 getting in, 3 seated, 4 getting out).
    virtual u32 driverStateAt(s64 step) = 0;
    virtual bool driverHasControlAt(s64 step) = 0;
    virtual double driverGoalHeadingAt(s64 step) = 0;
    // The seat the local user rides at the step: 0 driver, 1 to 3 passengers, -1 none.
    virtual int localSeatAt(s64 step) = 0;
    // Let the rider of a seat off normally, or throw it off at the step.
    virtual void letOff(int seat) = 0;
    virtual void throwOff(int seat, s64 step) = 0;
    virtual void cycleCameraView(int seat, bool next) = 0;
    virtual void playSound(u32 event) = 0;
    // Asks the avatar privilege assistant to check the driver's control privilege (2); nothing
    // without an assistant.
    virtual void requestDriverControl() = 0;

protected:
    ~PixBuggyUiOwner() = default;
};

class BuggyUi;

// The controls' part of the physics log: 40 bytes a step, marshalled as the wire record,
// computed by the driver control it is given (carried over unchanged while there is none).
class BuggyControlsLog final : public PixRovivStateManUser
{
public:
    void setDriverControl(BuggyUi* ui) { ui_ = ui; }
    // Registers the part once; its index (RovivStateManNoUser when the log is full).
    u32 join(PixRovivStateMan* log);

    const char* rovivUserName() override { return "Buggy"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    // An empty block is refused (1); the state keeps its controls.
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

private:
    BuggyUi* ui_ = nullptr;
    PixRovivStateMan* log_ = nullptr;
    u32 part_ = RovivStateManNoUser;
};

class BuggyUi final : public PixBuggyControls, private PixSwobVehicleUiHelperUser
{
public:
    BuggyUi(PixBuggyUiOwner* owner, PoxSuiTunnel* tunnel);
    BuggyUi(const BuggyUi&) = delete;
    BuggyUi& operator=(const BuggyUi&) = delete;

    SwobVehicleUiHelper& uiHelper() { return helper_; }
    // The physics state manager with the controls' part in it (registered by the owner of the
    // log user below); handed on to the tunnel, which keeps its channels' rows there. From then on
    // the controls of a step are the log's.
    void setStateManager(PixRovivStateMan* manager, u32 part);
    // The controls of a step from the previous step's, as the log computes them.
    BuggyUiDasp stepControls(s64 step, const BuggyUiDasp& previous) { return compute(step, previous); }
    // The keyboard state the nitro key is read from.
    void setInputState(PiUiInputState* input);
    // Each buggy step: the local driver's keys become actions at the tunnel's suggested step.
    void pollKeys();
    // Actions newer than the controls computed so far: the controls from that step on are dropped.
    void forgetFrom(s64 step);
    void clearControls() { controls_.clear(); }
    bool lookLeftHeld() { return helper_.leftHeld(); }
    bool lookRightHeld() { return helper_.rightHeld(); }
    // Prints the controls of a step, one line each, into the log's "Buggy" facility.
    void printControls(const BuggyUiDasp& controls);
    // The vehicle UI's get-off request.
    void getOff();

    // PixBuggyControls
    BuggyUiDasp controlsAt(s64 step) override;
    u32 driverSeatStateAt(s64 step) override { return owner_->driverStateAt(step); }
    bool heldAt(s64 step) override { return owner_->heldAt(step); }
    bool carriedAt(s64 step) override { return owner_->carriedAt(step); }
    void invalidatedFrom(s64 step) override { forgetFrom(step); }

private:
    // PixSwobVehicleUiHelperUser
    void onPointerEvent(bool pressed, bool extra) override;
    void onForwardKey(bool down) override
    {
        if (down)
            resumeControl();
    }
    void onBackKey(bool down) override
    {
        if (down)
            resumeControl();
    }
    void onLeftKey(bool) override {}
    void onRightKey(bool) override {}
    void onBindingsGranted(bool granted) override;
    // The action key gets off; the two spare slots cycle the camera views.
    void onActionKey() override { getOff(); }
    void onAlternateActionKey() override {}
    void reserved8() override { cycleCamera(true); }
    void reserved9() override { cycleCamera(false); }
    void onControlGained() override {}
    void onControlLost() override {}
    void onActivated() override {}

    void cycleCamera(bool next);
    // The local driver without control asks for it again.
    void resumeControl();
    BuggyUiDasp compute(s64 step, const BuggyUiDasp& previous);
    void record(u64 step, u32 channel, bool pressed);

    PixBuggyUiOwner* owner_;
    PoxSuiTunnel* tunnel_;
    PiUiInputState* input_ = nullptr;
    SwobVehicleUiHelper helper_;
    u32 channels_[BuggyChannelCount] = {};
    // Without the log: the controls computed so far.
    std::map<s64, BuggyUiDasp> controls_;
    PixRovivStateMan* log_ = nullptr;
    u32 part_ = RovivStateManNoUser;
    bool forwardOrReverse_ = false;
    bool hornHeld_ = false;
};
