// A seat of the buggy: the driver's seat or one of three passenger seats (front, back left, back
// right). It answers what only the vehicle knows about a rider: whether a candidate may get on
// (ready, not carried, upright, not faster than 4.0) or take this seat (not riding another one),
// the built-in names of the rider's and the buggy's get-in, get-out and pose animations, and the
// facts of a drive (its duration, whether passengers rode, a passenger boarding).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixDataWarehouseFactSender;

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

class BuggySeat
{
public:
    BuggySeat(PixBuggySeatOwner* owner, int seat) : owner_(owner), seat_(seat) {}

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

    u64 lastRider() const { return lastRider_; }
    bool hadPassengers() const { return hadPassengers_; }
    double driveStart() const { return driveStart_; }
    void setHadPassengers() { hadPassengers_ = true; }

private:
    void sendDriveFact(u64 rider, double now);

    PixBuggySeatOwner* owner_;
    int seat_;
    u64 lastRider_ = 0;
    double driveStart_ = 0.0;
    bool hadPassengers_ = false;
    bool messages_ = true;
};
