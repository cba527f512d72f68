// A seat of the buggy: the driver's seat or one of three passenger seats (front, back left, back
// right). It answers what only the vehicle knows about a rider: whether a candidate may get on
// (ready, not carried, upright, not faster than 4.0) or take this seat (not riding another one),
// the built-in names of the rider's and the buggy's get-in, get-out and pose animations, and the
// facts of a drive (its duration, whether passengers rode, a passenger boarding).
#pragma once

#include "Dswob/DswobSeatHelper.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixDataWarehouseFactSender;
class PixScriptEngine;
class PiWobRider;

constexpr int BuggySeatCount = 4;
// Getting on is refused above this speed, in either direction.
constexpr double BuggyBoardingSpeed = 4.0;

// What a seat asks of its buggy.
class PixBuggySeatOwner
{
public:
    virtual u64 doid() = 0;
    virtual s64 currentStep() = 0;
    virtual bool ready() = 0;
    virtual bool sourceOfTruth() = 0;
    virtual bool carriedAt(s64 step) = 0;
    // The chassis velocity along the back axis at the step.
    virtual double speedAt(s64 step) = 0;
    // Whether the orientation is checked, and whether the buggy's up points against the host's up.
    virtual bool checksOrientation() = 0;
    virtual bool upsideDownAt(s64 step) = 0;
    virtual bool jointsLoaded() = 0;
    // The seat's joint (0 driver, 1 to 3 passengers) is known and neither 0 nor -1.
    virtual bool jointUsable(int seat) = 0;
    // The rider of a seat at the step (0: none).
    virtual u64 riderAt(int seat, s64 step) = 0;
    virtual u64 localAvatar() = 0;
    virtual void showLocalMessage(const char* text) = 0;
    // Seconds of the platform clock.
    virtual double clockNow() = 0;
    virtual PixDataWarehouseFactSender* factSender() = 0;
    virtual void seatLog(const char* text) = 0;
    // Whether nobody may get on now (the buggy's no-boarding window, which goes by the world's
    // step).
    virtual bool boardingClosed() { return false; }
    // Where a rider of the seat sits at the step; false while unknown.
    virtual bool seatPose(int seat, s64 step, Triple* position, FastOri* orientation)
    {
        (void)seat;
        (void)step;
        (void)position;
        (void)orientation;
        return false;
    }
    // The seat's rider as this copy presents it entered a state (0 none, 2 getting in, 3 seated,
    // 4 getting out).
    virtual void riderStateChanged(int seat, PiWobRider* rider, u8 state)
    {
        (void)seat;
        (void)rider;
        (void)state;
    }

protected:
    ~PixBuggySeatOwner() = default;
};

// The rider's and the buggy's built-in animation names of a seat.
struct BuggySeatAnimations
{
    std::string riderGetIn;    // a pattern with one "%s" for the avatar's variant
    std::string riderGetOut;
    std::string riderPose;
    std::string buggyGetIn;    // driver's seat only
    std::string buggyGetOut;
};

// The animation directory and base of a chassis model path: "bg/m001bg.model" gives "bg" and
// "a001bg"; a path without a folder gives ".".
void BuggyAnimationDirectoryAndBase(const std::string& modelPath, std::string* directory, std::string* base);
BuggySeatAnimations BuggyBuiltInSeatAnimations(int seat, const std::string& directory, const std::string& base);

// A seat's camera, key and animation configuration ("BUGGY_CAMERA_CFG", "BUGGY_KEY_CFG",
// "BUGGY_ANIMATIONS"); the members hold the defaults.
struct BuggySeatConfig
{
    double keySensitivity = 2.1;  // degrees per step of the look keys
    bool drawCam = false;
    double fov = 55.0;
    double distanceUp = 3.9;
    double distanceBack = 12.5;
    double focusTightness = 0.9;
    double positionTightness = 0.5;
    double pitchFocusTightness = 1.0;
    double tightnessTightness = 0.9;
    double focusOffsetDistanceUp = 1.0;
    double focusOffsetDistanceBack = 0.0;
    u32 transitionToAirDelay = 7;
    double inAirFocusTightness = 0.5;
    double inAirPositionTightness = 1.0;
    double inAirPitchFocusTightness = 1.0;
    double maxBuggyHeadingSpeed = 5.0;
    double maxBuggyPitchSpeed = 2.0;
    double minVelToSamplePitch = 0.05;
    double minVelToSamplePitchWhenInverted = 0.4;
    u32 unstableDuration = 5;
    double velAtMinThreshold = 0.0;
    double velAtMaxThreshold = 0.7;
    double thresholdAtMinVel = 1.5;
    double thresholdAtMaxVel = 6.5;
    double thresholdDegree = 1.0;
    double subjectPitchSlope = 3.0;
    double subjectPitchSensitivity = 1.0;
    double subjectPitchSpeedMax = 20.0;
    double subjectPosUpThreshold = 0.15;
    double subjectPosUpSlope = 1.1;
    double subjectPosUpSensitivity = 1.0;
    double subjectPosUpSpeedMax = 1.0;
    // The rider's and the buggy's animation names from the script (empty: none).
    std::string animGetIn, animGetOut, animPose, animBuggyGetIn, animBuggyGetOut;
};

// Reads the three tables over the current values: a missing table or key, or a value that is not
// a number (a string for the names), keeps the current value; the names only when the table
// "BUGGY_ANIMATIONS" exists and the seat has a number (a missing name key gives an empty name).
void BuggyReadSeatConfig(PixScriptEngine* engine, int seat, BuggySeatConfig* config);

// Rider states of the seat helper that the seat acts on.
constexpr u8 BuggyRiderGettingIn = 2;
constexpr u8 BuggyRiderSeated = 3;
constexpr u8 BuggyRiderGettingOut = 4;

class BuggySeat final : public PixDswobSeatHelperUser
{
public:
    BuggySeat(PixBuggySeatOwner* owner, int seat) : owner_(owner), seat_(seat) {}

    // The seat helper that runs the seat's replicated rider states (null: none yet).
    void setSeatHelper(DswobSeatHelper* helper) { helper_ = helper; }
    DswobSeatHelper* seatHelper() const { return helper_; }
    // The rider and its state at the step (0: none).
    u64 riderAt(s64 step);
    u8 riderStateAt(s64 step);

    // 0 the driver's seat, 1 front passenger, 2 back left, 3 back right.
    int seatIndex() const { return seat_; }
    bool isDriverSeat() const { return seat_ == 0; }
    const char* displayName() const;

    // Whether the candidate may get on at the step (the local candidate is told why not).
    bool mayGetOn(s64 step, u64 candidate);
    // Whether the candidate may take this seat at the step: not riding another seat of the buggy
    // (refused without a message), the seat empty, getting on allowed and the seat's joint there.
    bool seatChoice(s64 step, u64 candidate);
    // A rider became seated at the step: a passenger boarding while a driver drives sends the
    // passenger fact.
    void riderSeated(s64 step, u64 rider);
    // Once per buggy step: a change of the driver sends the drive's duration fact.
    void step(BuggySeat* const seats[BuggySeatCount]);

    // The seat's settings from the buggy's script (their defaults until it has run).
    const BuggySeatConfig& config() const { return config_; }
    void readScriptSettings(PixScriptEngine* engine) { BuggyReadSeatConfig(engine, seat_, &config_); }

    u64 lastRider() const { return lastRider_; }
    bool hadPassengers() const { return hadPassengers_; }
    double driveStart() const { return driveStart_; }
    void setHadPassengers() { hadPassengers_ = true; }

    // PixDswobSeatHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override { return owner_->doid(); }
    s64 actionStep() override { return owner_->currentStep(); }
    s64 presentationStep() override { return owner_->currentStep(); }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayGetOn(s64 step, PiWobRider* rider) override;
    bool mayGetOff(s64, PiWobRider*) override { return true; }
    void forcedOffNotice(s64, u64) override {}
    void localStateChanged(PiWobRider* rider, u8 localState, bool effectsSkipped) override;
    void transitionNotice(s64, u8, u8, u64) override {}
    void teleblurTarget(u8 state, s64 step, PiWobRider* rider, bool hasStart, const Triple& start, Triple* position,
                        FastOri* orientation) override;
    void stateParameters(PiWobRider* rider, u8 state, DswobStateConfig* config) override;
    bool canGetOnNow(PiWobRider* rider) override;
    bool menuGetOnTest(s64 step, PiWobRider* rider) override;
    int seatPositionAndSize(s64 step, Triple* position, double* size) override;
    void getOn(s64 step, PiWobPresence* presence) override;
    void getOff(s64 step, PiWobPresence* presence) override;

private:
    void sendDriveFact(u64 rider, double now);
    bool ridesAnotherSeat(s64 step, u64 candidate);

    PixBuggySeatOwner* owner_;
    DswobSeatHelper* helper_ = nullptr;
    int seat_;
    BuggySeatConfig config_;
    u64 lastRider_ = 0;
    double driveStart_ = 0.0;
    bool hadPassengers_ = false;
    bool messages_ = true;
};
