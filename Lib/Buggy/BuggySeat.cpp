/*
 * Decides who may board a seat of the buggy, reads a seat's script settings, builds animation
 * names and reports drives to the data warehouse. Two paths meet here: the seat helper calls the
 * overrides near the end, which turn a rider into its id and pass on to the id-based checks, while
 * the buggy calls step() to notice rider changes. What the seat knows of the vehicle comes from
 * owner_, so the seat itself keeps little beyond the last rider, the start of the drive and the
 * passenger flag. Those three belong together: step() must send the finished drive's fact before
 * it resets them for the next driver.
 */
#include "Buggy/BuggySeat.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"
#include "Zamta/InterfaceStringId.h"

#include <cstdio>

namespace {

// Registers the fact type on the first call and hands back the same pointer afterwards. The
// parameter names in the sample string are the ones sendDriveFact() sets, so the two should change
// together.
RegisteredFactData* DriveDurationFact()
{
    static RegisteredFactData* const type =
        RegisterFactType(213, u"Buggy:DriveDuration",
                         u"buggyDoid=30100003&driverDoid=69101&numNonDriverPassengers=1&durationInMinutes=62.1",
                         DataWarehouseFactOriginNone);
    return type;
}

RegisteredFactData* PassengerFact()
{
    static RegisteredFactData* const type = RegisterFactType(132, u"Buggy:Passenger", u"", DataWarehouseFactOriginNone);
    return type;
}

// Registered when the program starts.
[[maybe_unused]] const bool sRegistered = (DriveDurationFact(), PassengerFact(), true);

// Pairs a script key with the member it fills, so that one loop can read all the plain camera
// numbers.
struct CameraKey
{
    const char* key;
    double BuggySeatConfig::*field;
};

// The member pointer type admits doubles only, which is why drawCam and the two u32 settings are
// read separately. A further double setting needs its member in BuggySeatConfig and a row here.
const CameraKey kCameraKeys[] = {
    {"fov", &BuggySeatConfig::fov},
    {"distanceUp", &BuggySeatConfig::distanceUp},
    {"distanceBack", &BuggySeatConfig::distanceBack},
    {"focusTightness", &BuggySeatConfig::focusTightness},
    {"positionTightness", &BuggySeatConfig::positionTightness},
    {"pitchFocusTightness", &BuggySeatConfig::pitchFocusTightness},
    {"tightnessTightness", &BuggySeatConfig::tightnessTightness},
    {"focusOffsetDistanceUp", &BuggySeatConfig::focusOffsetDistanceUp},
    {"focusOffsetDistanceBack", &BuggySeatConfig::focusOffsetDistanceBack},
    {"inAirFocusTightness", &BuggySeatConfig::inAirFocusTightness},
    {"inAirPositionTightness", &BuggySeatConfig::inAirPositionTightness},
    {"inAirPitchFocusTightness", &BuggySeatConfig::inAirPitchFocusTightness},
    {"maxBuggyHeadingSpeed", &BuggySeatConfig::maxBuggyHeadingSpeed},
    {"maxBuggyPitchSpeed", &BuggySeatConfig::maxBuggyPitchSpeed},
    {"minVelToSamplePitch", &BuggySeatConfig::minVelToSamplePitch},
    {"minVelToSamplePitchWhenInverted", &BuggySeatConfig::minVelToSamplePitchWhenInverted},
    {"velAtMinThreshold", &BuggySeatConfig::velAtMinThreshold},
    {"velAtMaxThreshold", &BuggySeatConfig::velAtMaxThreshold},
    {"thresholdAtMinVel", &BuggySeatConfig::thresholdAtMinVel},
    {"thresholdAtMaxVel", &BuggySeatConfig::thresholdAtMaxVel},
    {"thresholdDegree", &BuggySeatConfig::thresholdDegree},
    {"subjectPitchSlope", &BuggySeatConfig::subjectPitchSlope},
    {"subjectPitchSensitivity", &BuggySeatConfig::subjectPitchSensitivity},
    {"subjectPitchSpeedMax", &BuggySeatConfig::subjectPitchSpeedMax},
    {"subjectPosUpThreshold", &BuggySeatConfig::subjectPosUpThreshold},
    {"subjectPosUpSlope", &BuggySeatConfig::subjectPosUpSlope},
    {"subjectPosUpSensitivity", &BuggySeatConfig::subjectPosUpSensitivity},
    {"subjectPosUpSpeedMax", &BuggySeatConfig::subjectPosUpSpeedMax},
};

// A number's unsigned value (truncated; negative as 0), else the current value.
u32 UnsignedOr(const ScriptValue& v, u32 current)
{
    if (!v.isNumber())
        return current;
    const double d = static_cast<double>(v);
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the cast
    // below.
    if (!(d > 0.0))
        return 0;
    // Converting a double beyond the range of u32 is undefined, so large values stop at the
    // maximum. A script value of 7.9 gives 7.
    return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(d);
}

// Gives an empty string for a missing or non-string entry, so a name read earlier is overwritten,
// unlike the numbers, which keep their value.
std::string NameIn(PixScriptEngine* engine, const ScriptValue& table, const char* key)
{
    const ScriptValue v = engine->getTableValue(table, ScriptValue(key));
    const char* text = v.isString() ? static_cast<const char*>(v) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

void BuggyReadSeatConfig(PixScriptEngine* engine, int seat, BuggySeatConfig* c)
{
    if (engine == nullptr)
        return;
    const ScriptValue keys = engine->getGlobal("BUGGY_KEY_CFG");
    if (keys.isTable())
        c->keySensitivity =
            ScriptGetDoubleOrDefault(engine->getTableValue(keys, ScriptValue("KeySensitivity")), c->keySensitivity);
    const ScriptValue cam = engine->getGlobal("BUGGY_CAMERA_CFG");
    if (cam.isTable()) {
        const ScriptValue draw = engine->getTableValue(cam, ScriptValue("drawCam"));
        // The script gives this switch as a number: 1 or more turns it on, anything lower turns it
        // off, and a non-number leaves it alone.
        if (draw.isNumber())
            c->drawCam = static_cast<double>(draw) >= 1.0;
        // The current value serves as the fallback. On a second read, a key that has gone from the
        // script therefore keeps the value read before, not the built-in default.
        for (const CameraKey& k : kCameraKeys)
            c->*k.field = ScriptGetDoubleOrDefault(engine->getTableValue(cam, ScriptValue(k.key)), c->*k.field);
        c->transitionToAirDelay =
            UnsignedOr(engine->getTableValue(cam, ScriptValue("transitionToAirDelay")), c->transitionToAirDelay);
        c->unstableDuration = UnsignedOr(engine->getTableValue(cam, ScriptValue("unstableDuration")), c->unstableDuration);
    }
    const ScriptValue anims = engine->getGlobal("BUGGY_ANIMATIONS");
    // The seat number matters for the names alone, so an invalid seat has still received its key
    // and camera settings by now.
    if (!anims.isTable() || seat < 0 || seat >= BuggySeatCount)
        return;
    char key[80];
    // The seat's number is part of the key: seat 2 reads "animGetIn2", "animGetOut2" and
    // "animPose2". The two buggy names further down have no number and are the same for all seats.
    std::snprintf(key, sizeof key, "animGetIn%d", seat);
    c->animGetIn = NameIn(engine, anims, key);
    std::snprintf(key, sizeof key, "animGetOut%d", seat);
    c->animGetOut = NameIn(engine, anims, key);
    std::snprintf(key, sizeof key, "animPose%d", seat);
    c->animPose = NameIn(engine, anims, key);
    c->animBuggyGetIn = NameIn(engine, anims, "animBuggyGetIn");
    c->animBuggyGetOut = NameIn(engine, anims, "animBuggyGetOut");
}

void BuggyAnimationDirectoryAndBase(const std::string& modelPath, std::string* directory, std::string* base)
{
    const size_t slash = modelPath.rfind('/');
    *directory = slash == std::string::npos ? "." : modelPath.substr(0, slash);
    // The folder is cut off before the dot is looked for, so a dot in a folder name is not
    // mistaken for the start of the extension.
    std::string file = slash == std::string::npos ? modelPath : modelPath.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos)
        file.resize(dot);
    // A path ending in a slash, or a file name that is nothing but an extension, leaves no first
    // letter to replace; the base is then empty.
    if (!file.empty())
        file[0] = 'a';
    *base = file;
}

// Leaves all names empty for a seat out of range. The rider names are bare patterns, while the
// buggy names are full paths with folder and extension.
BuggySeatAnimations BuggyBuiltInSeatAnimations(int seat, const std::string& directory, const std::string& base)
{
    BuggySeatAnimations a;
    if (seat < 0 || seat >= BuggySeatCount)
        return a;
    const char* role = seat == 0 ? "driv" : "pass";
    // Numbers: driver 1, 3, 5; front passenger 2, 4, 6; passenger flag k (back seats) 3k + 4, 5, 6.
    unsigned getIn = 1, getOut = 3, pose = 5;
    if (seat == 1) {
        getIn = 2;
        getOut = 4;
        pose = 6;
    } else if (seat > 1) {
        // Seat 2 has k = 1 and gets 7, 8 and 9; seat 3 has k = 2 and gets 10, 11 and 12, so no
        // number is shared between seats.
        const unsigned k = static_cast<unsigned>(seat - 1);
        getIn = 3 * k + 4;
        getOut = 3 * k + 5;
        pose = 3 * k + 6;
    }
    char name[64];
    // The doubled percent sign leaves a "%s" in the result for the avatar's variant, to be filled
    // in by a second formatting. Base "a001bg" gives "a001bg01%s_getindriv" for the driver and
    // "a001bg07%s_getinpass" for seat 2.
    std::snprintf(name, sizeof name, "%s%02u%%s_getin%s", base.c_str(), getIn, role);
    a.riderGetIn = name;
    std::snprintf(name, sizeof name, "%s%02u%%s_getout%s", base.c_str(), getOut, role);
    a.riderGetOut = name;
    std::snprintf(name, sizeof name, "%s%02u%%s_pose%s", base.c_str(), pose, role);
    a.riderPose = name;
    // The buggy's own animations go with the driver's seat; for the other seats both names stay
    // empty. Directory "bg" and base "a001bg" give "bg/a001bg01_getin.animation".
    if (seat == 0) {
        std::snprintf(name, sizeof name, "%s/%s01_getin.animation", directory.c_str(), base.c_str());
        a.buggyGetIn = name;
        std::snprintf(name, sizeof name, "%s/%s02_getout.animation", directory.c_str(), base.c_str());
        a.buggyGetOut = name;
    }
    return a;
}

const char* BuggySeat::displayName() const
{
    static const char* const names[BuggySeatCount] = {"Buggy driver's seat", "Buggy passenger seat",
                                                      "Buggy back left seat", "Buggy back right seat"};
    return seat_ >= 0 && seat_ < BuggySeatCount ? names[seat_] : "";
}

// Judges the vehicle by its state at the step before the requested one. The refusals for not being
// ready, being carried or lacking a joint give the candidate no message; those for orientation and
// speed do.
bool BuggySeat::mayGetOn(s64 step, u64 candidate)
{
    if (!owner_->ready() || owner_->carriedAt(step - 1))
        return false;
    // The joint test runs on the source of truth alone. Joints that are not loaded are logged
    // without refusing, and the driver's seat is not refused for its joint here.
    if (owner_->sourceOfTruth()) {
        if (!owner_->jointsLoaded())
            owner_->seatLog("I'm trying to test a Get On but the joint indices are not loaded yet");
        else if (!isDriverSeat() && !owner_->jointUsable(seat_)) {
            owner_->seatLog("Someone attempted to get into a non-existent passenger seat");
            return false;
        }
    }
    // Messages go to the avatar of this machine and no other. An id of 0 stands for no candidate,
    // and seatChoice() clears messages_ to ask silently.
    const bool tell = messages_ && candidate != 0 && candidate == owner_->localAvatar();
    if (owner_->checksOrientation() && owner_->upsideDownAt(step - 1)) {
        if (tell)
            owner_->showLocalMessage("You cannot get into an upside-down vehicle.");
        return false;
    }
    const double speed = owner_->speedAt(step - 1);
    // The limit itself is still allowed: 4.0 and -4.0 pass, 4.1 and -4.1 are refused.
    if (speed > BuggyBoardingSpeed || speed < -BuggyBoardingSpeed) {
        if (tell)
            owner_->showLocalMessage("You cannot get into a moving vehicle.");
        return false;
    }
    return true;
}

// Leaves out this seat, so its own rider is not counted as riding elsewhere. The test for 0 is
// needed because empty seats report 0 as well and would match a missing candidate.
bool BuggySeat::ridesAnotherSeat(s64 step, u64 candidate)
{
    for (int other = 0; other < BuggySeatCount; ++other)
        if (other != seat_ && candidate != 0 && owner_->riderAt(other, step) == candidate)
            return true;
    return false;
}

bool BuggySeat::seatChoice(s64 step, u64 candidate)
{
    if (ridesAnotherSeat(step, candidate))
        return false;
    // mayGetOn() shows its reasons to the local avatar, which must not happen when a seat is
    // merely being asked about. The flag has to be set again on the way out, so no return may be
    // placed between the two assignments.
    messages_ = false;
    // An occupied seat ends the test before the vehicle is examined. The joint is required here
    // for the driver's seat too, and on copies that are not the source of truth.
    const bool answer = owner_->riderAt(seat_, step) == 0 && mayGetOn(step, candidate) && owner_->jointUsable(seat_);
    messages_ = true;
    return answer;
}

void BuggySeat::riderSeated(s64 step, u64 rider)
{
    if (isDriverSeat() || !owner_->sourceOfTruth())
        return;
    PixDataWarehouseFactSender* facts = owner_->factSender();
    const u64 driver = owner_->riderAt(0, step);
    // The fact is sent under the driver's id with the passenger as a parameter, so without a
    // driver there is nothing to send it for.
    if (facts == nullptr || driver == 0)
        return;
    PoxHttpQuery* query = NewHttpQuery();
    query->setNumericValue(u"vehicleObjectId", owner_->doid(), true);
    query->setNumericValue(u"passengerId", rider, true);
    const float position[3] = {0, 0, 0};
    facts->sendRegisteredFact(PassengerFact(), driver, position, owner_->clockNow(), query);
    // The query is created here and must be released here, after the send has used it.
    query->deleteMe();
}

void BuggySeat::sendDriveFact(u64 rider, double now)
{
    PixDataWarehouseFactSender* facts = owner_->factSender();
    if (facts == nullptr)
        return;
    PoxHttpQuery* query = NewHttpQuery();
    query->setNumericValue(u"buggyDoid", owner_->doid(), true);
    query->setNumericValue(u"driverDoid", rider, true);
    // A flag, not a count: three passengers still give 1.
    query->setNumericValue(u"numNonDriverPassengers", hadPassengers_ ? 1 : 0, true);
    double minutes = 0.0;
    // A start of 0 means that no start was recorded; the fact then goes out with 0 minutes and a
    // log line. Otherwise a start at 1000 and an end at 4726 seconds give 3726 / 60 = 62.1
    // minutes.
    if (driveStart_ > 0.0) {
        minutes = (now - driveStart_) / 60.0;
    } else {
        char line[200];
        std::snprintf(line, sizeof line,
                      "Buggy Seat::step() - driveStartTime_ is 0, cannot set durationInMinutes flag on fact, for "
                      "buggy %llu and lastRider_ %llu\n",
                      static_cast<unsigned long long>(owner_->doid()), static_cast<unsigned long long>(rider));
        owner_->seatLog(line);
    }
    query->setDoubleNumericValue(u"durationInMinutes", minutes, true);
    const float position[3] = {0, 0, 0};
    facts->sendRegisteredFact(DriveDurationFact(), rider, position, now, query);
    query->deleteMe();
}

void BuggySeat::step(BuggySeat* const seats[BuggySeatCount])
{
    const s64 s = owner_->currentStep();
    const u64 rider = s != 0 ? owner_->riderAt(seat_, s) : 0;
    const double now = owner_->clockNow();
    // Covers boarding, leaving and a direct swap. When driver A gives way to B within one step,
    // A's fact is sent and B's drive begins at the same moment.
    if (rider != lastRider_ && owner_->sourceOfTruth()) {
        if (isDriverSeat()) {
            if (lastRider_ != 0)
                sendDriveFact(lastRider_, now);
            // Reset after the fact has gone out, since sendDriveFact() reads the flag and the
            // start time of the drive that just ended.
            hadPassengers_ = false;
            // Passengers who were seated before the driver arrived count for the new drive. Those
            // who board later set the flag through the branch below.
            for (int i = 1; i < BuggySeatCount; ++i)
                if (seats[i] != nullptr && seats[i]->lastRider() != 0)
                    hadPassengers_ = true;
            driveStart_ = now;
        } else if (rider != 0 && seats[0] != nullptr) {
            seats[0]->setHadPassengers();
        }
    }
    // Updated on all copies, not just the source of truth. Otherwise a copy that takes over later
    // would mistake an old change for a new one and send a fact for it.
    lastRider_ = rider;
}

u64 BuggySeat::riderAt(s64 step)
{
    return helper_ != nullptr && step != 0 ? helper_->riderDoidAt(step) : 0;
}

u8 BuggySeat::riderStateAt(s64 step)
{
    s64 inState = 0;
    return helper_ != nullptr && step != 0 ? helper_->stateAt(step, &inState) : 0;
}

char* BuggySeat::name(char* buffer, u32 length)
{
    std::snprintf(buffer, length, "%s", displayName());
    return buffer;
}

// Riding another seat is tested first, so such a rider is refused without a message. A null rider
// becomes id 0: the vehicle is still checked, but nobody is told the result.
bool BuggySeat::mayGetOn(s64 step, PiWobRider* rider)
{
    const u64 candidate = rider != nullptr ? rider->riderDoid() : 0;
    return !ridesAnotherSeat(step, candidate) && mayGetOn(step, candidate);
}

// Reaching the seated state may send the passenger fact; the owner hears of the new state in
// either case, even with a null rider.
void BuggySeat::localStateChanged(PiWobRider* rider, u8 localState, bool)
{
    if (localState == BuggyRiderSeated && rider != nullptr)
        riderSeated(owner_->currentStep(), rider->riderDoid());
    owner_->riderStateChanged(seat_, rider, localState);
}

void BuggySeat::teleblurTarget(u8, s64 step, PiWobRider*, bool, const Triple&, Triple* position, FastOri* orientation)
{
    owner_->seatPose(seat_, step, position, orientation);
}

void BuggySeat::stateParameters(PiWobRider* rider, u8 state, DswobStateConfig* config)
{
    config->priority = 2;
    // The rider's skeleton is lent to the seat while it rides.
    PiWobPresence* presence = rider != nullptr ? rider->riderPresence() : nullptr;
    // Set to null when there is no rider or presence, so that config does not keep a skeleton from
    // an earlier rider.
    config->presenceSkeleton = presence != nullptr
                                   ? static_cast<PixAnimatableSkeleton*>(presence->presenceQueryInterface(
                                         InterfaceStringId<PixAnimatableSkeleton>(), -1))
                                   : nullptr;
    // Without animations getting in and out take one step each.
    config->duration = state == BuggyRiderGettingIn || state == BuggyRiderGettingOut ? 1 : 0;
}

// A quick test without a step or candidate. Speed, orientation and occupancy are left to
// mayGetOn() and seatChoice().
bool BuggySeat::canGetOnNow(PiWobRider*)
{
    return owner_->ready() && !owner_->boardingClosed();
}

bool BuggySeat::menuGetOnTest(s64 step, PiWobRider* rider)
{
    return seatChoice(step, rider != nullptr ? rider->riderDoid() : 0);
}

// Returns 0 when the position is known and 1 when it is not. The size is 0 in both cases, and the
// orientation is dropped.
int BuggySeat::seatPositionAndSize(s64 step, Triple* position, double* size)
{
    FastOri orientation;
    *size = 0.0;
    return owner_->seatPose(seat_, step, position, &orientation) ? 0 : 1;
}

void BuggySeat::getOn(s64 step, PiWobPresence* presence)
{
    // The source of truth decides its own requests without asking: the checks go first.
    PiWobRider* rider = presence != nullptr ? static_cast<PiWobRider*>(presence->presenceQueryInterface(
                                                  InterfaceStringId<PiWobRider>(), -1))
                                            : nullptr;
    // This is the overload that takes a rider, so a local avatar refused for speed or orientation
    // sees the message here.
    if (helper_ != nullptr && rider != nullptr && mayGetOn(step, rider))
        helper_->action().requestStart(step, presence);
}

void BuggySeat::getOff(s64 step, PiWobPresence* presence)
{
    if (helper_ != nullptr)
        helper_->action().requestStop(step, presence);
}
