// The avatar's movement controls: on the pilot's host the movement keys are sampled once a step
// into input flags of the pilot input tunnel; on every host the same state machine turns those
// inputs into the movement state of each step (moving state, steps since the last movement event,
// movement and strafing speed), kept in the physics state log in its wire form.
#pragma once

#include "Av3/Av3AutoPilot.h"
#include "Av3/AvatarUi1StateDasp.h"
#include "Av3/PixAv3LocomotionAdvice.h"
#include "Roviv/RovivStateManImpl.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivPilotHostAddrSource;
class PoxSuiTunnel;

// Input flags of channel 0.
enum Av3InputFlag : u32
{
    Av3InputWalk = 0x1,
    Av3InputRun = 0x2,
    Av3InputBackward = 0x4,
    Av3InputStrafeLeft = 0x8,
    Av3InputStrafeRight = 0x10,
    Av3InputJump = 0x20,
    Av3InputSprint = 0x40,
};

enum Av3MovingState : u32
{
    Av3MovingStopped = 0,
    Av3MovingWalking = 1,
    Av3MovingRunning = 2,
    Av3MovingBackward = 5,
    Av3MovingSprinting = 8,
};

enum Av3MovementKey : u32
{
    Av3KeyForward,
    Av3KeyBackward,
    Av3KeyStrafeLeft,
    Av3KeyStrafeRight,
    Av3KeyTurnLeft,
    Av3KeyTurnRight,
};

// Which movement keys are down (the vehicle controls' key state).
class PixAv3MovementKeys
{
public:
    virtual bool keyDown(Av3MovementKey key) = 0;

protected:
    ~PixAv3MovementKeys() = default;
};

// What the controls ask of the avatar before they take an input.
class PixAv3MovingAvatar
{
public:
    virtual bool stepInParkingBrakeRange(s64 step) = 0;
    // Bit 0x4: may move.
    virtual u32 privileges() = 0;

protected:
    ~PixAv3MovingAvatar() = default;
};

// The step whose pilot host decides whether keys are sampled.
class PixAv3StepNumberSource
{
public:
    virtual s64 stepNumber() = 0;

protected:
    ~PixAv3StepNumberSource() = default;
};

// The speed control panels ("speedControlPanelManager"): a panel told a value.
class PixAv3SpeedControlPanels
{
public:
    virtual void notifyPanel(u32 panelId, u32 value) = 0;

protected:
    ~PixAv3SpeedControlPanels() = default;
};

// The movement tuning (speeds per second, counts in steps).
struct AvatarUi1Tuning
{
    u32 keyUpDelay = 6;
    double sprintingSpeed = 6.25;
    double runningSpeed = 5.0;
    double walkingSpeed = 0.5;
    double backwardSpeed = 3.0;
    double strafeSpeed = 3.0;
    u32 stepsBeforeMovementDecay = 6;
    double forwardConstantDecay = 0.0;
    double forwardPercentDecay = 1.0;
    double backwardConstantDecay = 0.0;
    double backwardPercentDecay = 1.0;
    double maxTurnValue = 10.0;
    double turningScale = 2.5;
};

// The state the log keeps per step (24 bytes).
struct AvatarUi1State
{
    u32 movingState;
    u32 stepsAfterMovementEvent;
    double movementSpeed;
    double strafingSpeed;
};
static_assert(sizeof(AvatarUi1State) == 24);

constexpr u32 AvatarUi1FlagsChannel = 0;
constexpr u32 AvatarUi1HeadingChannel = 1;
constexpr u32 AvatarUi1PitchChannel = 2;

class AvatarUi1 final : public PixRovivStateManUser, public PixAv3LocomotionAdvice
{
public:
    AvatarUi1(const AvatarUi1&) = delete;
    AvatarUi1& operator=(const AvatarUi1&) = delete;
    void release();

    void setRunMode(int mode) { runMode_ = mode; }
    int runMode() const { return runMode_; }
    PoxSuiTunnel* tunnel() { return tunnel_; }
    PixAv3AutoPilot* autoPilot() { return autoPilot_; }
    Av3AutoPilot* autoPilotObject() { return autoPilot_; }
    // Registers the 24-byte state with the log and hands the log to the tunnel.
    void setRovivStateMan(PixRovivStateMan* stateMan);
    PixRovivStateMan* rovivStateMan() const { return stateMan_; }
    u32 stateIndex() const { return stateIndex_; }
    void setKeyController(PixAv3MovementKeys* keys) { keys_ = keys; }
    PixAv3MovementKeys* keyController() const { return keys_; }
    // A double press while sprinting tells the panel (id, 3) when both are set.
    void setSpeedControlPanels(PixAv3SpeedControlPanels* panels) { panels_ = panels; }
    void setSpeedControlPanelId(u32 id) { panelId_ = id; }
    void setWobAvatar(PixAv3MovingAvatar* avatar) { avatar_ = avatar; }
    void setStepNumberSource(PixAv3StepNumberSource* source) { stepSource_ = source; }
    PixAv3LocomotionAdvice* locomotionAdvisor() { return this; }
    void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource* source);
    // This host's address, compared with the pilot host address of a step.
    void setLocalHostAddr(u64 address) { localHostAddr_ = address; }
    bool isPilotHostAt(s64 step);
    void setLocomotionAdvisorOverride(PixAv3LocomotionAdvice* advice) { override_ = advice; }
    PixAv3LocomotionAdvice* locomotionAdvisorOverride() const { return override_; }
    // Turn keys: the turn value -50 (left) or +50 (right), the value after it 0.
    void turnKeys(s32* turn, s32* after);
    void setLookAtStep(s64 step, double heading, double pitch);
    void lookAtStep(s64 step, double* heading, double* pitch);
    void setUiTuning(const AvatarUi1Tuning& tuning);
    bool tuningReceived() const { return tuningReceived_; }
    const AvatarUi1Tuning& tuning() const { return tuning_; }
    bool readyToGoOperating() const { return tuningReceived_ && hostSource_; }

    // Samples the keys into the input of the step being prepared, then steps the tunnel.
    void step();
    // A key-down event (not a repeat) of the jump key: on the pilot's host the jump flag joins the
    // input of the step being prepared.
    void jumpKeyDown(bool repeat);
    // The step being prepared: the tunnel's next input step.
    u64 preparedStep();
    // May the avatar move at the step.
    bool mayMove(s64 step);
    // The input flags at the step (0 when absent or when the avatar may not move then).
    u32 inputFlagsAt(s64 step);
    const AvatarUi1State* stateAt(s64 step);

    // PixRovivStateManUser
    const char* rovivUserName() override { return "AvatarUi1"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

    // PixAv3LocomotionAdvice
    double forwardAdvice(s64 step) override;
    double turnAdvice(s64 step) override;
    double strafeAdvice(s64 step) override;
    bool jumpAdvice(s64 step) override;
    bool secondFlag(s64 step) override;
    int adviceValue(s64) override { return 0; }
    void goalOrientation(s64, FastOri* orientation) override { orientation->setIdentity(); }
    void adviceNote(u32) override {}
    void resetAt(s64 step) override;

private:
    friend AvatarUi1* NewAvatarUi1(PoxSuiTunnel* tunnel);
    explicit AvatarUi1(PoxSuiTunnel* tunnel);
    ~AvatarUi1();

    // Quantises the state to its wire form.
    static void quantise(AvatarUi1State* state);

    int runMode_ = 2;
    PoxSuiTunnel* tunnel_ = nullptr;
    bool ownsTunnel_ = false;
    Av3AutoPilot* autoPilot_ = nullptr;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 stateIndex_ = 0xFFFF;
    PixAv3MovementKeys* keys_ = nullptr;
    PixAv3SpeedControlPanels* panels_ = nullptr;
    u32 panelId_ = 0;
    PixAv3MovingAvatar* avatar_ = nullptr;
    PixAv3StepNumberSource* stepSource_ = nullptr;
    PixRovivPilotHostAddrSource* hostSource_ = nullptr;
    u64 localHostAddr_ = 0;
    PixAv3LocomotionAdvice* override_ = nullptr;
    u32 releaseCount_ = 0;
    bool running_ = false;
    AvatarUi1Tuning tuning_;
    bool tuningReceived_ = false;
};

// With no tunnel given the controls make their own. The three channels are added either way.
AvatarUi1* NewAvatarUi1(PoxSuiTunnel* tunnel = nullptr);
