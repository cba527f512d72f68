// An animated object's configuration file (".aconf"): its name rules, running it in the object's
// script engine under a statement budget, and the root's keys read out of its table.
//
//     AnimobAconfRun run = RunAnimobAconf(engine, text, 1000000);
//     if (!run.ok) ...  // "Error while executing aconf: %s" and restart
//     AnimobAconf conf;
//     ReadAnimobAconf(engine->myScriptEngine(), run.table, u"hc", true, &conf);
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <string>
#include <vector>

class PixAnimobJointSkeleton;
struct AnimobMassConfig;
class PixScriptEngine;
class PoxScriptLuaEngine1;

constexpr u32 kAnimobMaxSeats = 5;
constexpr u32 kAnimobMaxActions = 4;
constexpr u32 kAnimobMaxPilotTriggers = 10;
constexpr u32 kAnimobMaxSounds = 40;
constexpr u32 kAnimobFirstSeatCode = 135;
constexpr u32 kAnimobFirstActionCode = 140;
constexpr u32 kAnimobAconfNameMax = 191;
constexpr u32 kAnimobDefaultAconfBudget = 1000000;

// True for a name the root may load: 1 to 191 characters, relative, no ".." part, no NUL, no "\\".
bool AnimobAconfNameAcceptable(const std::u16string& name);
// The name up to its last "/", or empty without one.
std::u16string AnimobAconfDirectory(const std::u16string& name);
// "%s/%s" of the directory and a name from the file; empty (refused) for an absolute name, one
// with a ".." part, a NUL or a "\\".
std::u16string AnimobAconfPath(const std::u16string& directory, const std::u16string& name);

// The first camera table of a seat; only numbers are taken, in the order they are applied.
struct AnimobCameraTable
{
    double upDistance = 0.0;
    double backDistance = 0.0;
    std::optional<double> focusPullTightness, pitchFocusTightness;
    bool userControlledPitchFocus = false;
    std::optional<double> positionPullTightness, fovTightness, tightnessTightness, desiredFov,
        desiredOrthographicWidth, minNearDistance, subjectNonclipRadius, automaticTeleportDistance;
    std::optional<u32> desiredProjectionType;  // 0 or 1
    std::optional<u32> cameraMode;             // 0, 1, 2 → 1, 2, 5
    std::optional<u32> visibilityEnsurerMode;  // 0, 1, 2 → 0, 2, 4
    // The last eight go to the camera the root holds.
    std::optional<double> pitchThreshold, pitchMax, pitchSlope, pitchSensitivity, upThreshold, upMax, upSlope,
        upSensitivity;
};

// The camera a seat's camera advisor drives (the camera's advisable face).
class PixAnimobCameraAdvisable
{
public:
    virtual void setUpBackDistance(double up, double back) = 0;
    virtual void setFocusPullTightness(double v) = 0;
    virtual void setPitchFocusTightness(double v) = 0;
    virtual void setUserControlledPitchFocusTightness(bool on) = 0;
    virtual void setPositionPullTightness(double v) = 0;
    virtual void setFovTightness(double v) = 0;
    virtual void setTightnessTightness(double v) = 0;
    virtual void setDesiredFov(double v) = 0;
    virtual void setDesiredOrthographicWidth(double v) = 0;
    virtual void setMinNearDistance(double v, bool flag) = 0;
    virtual void setSubjectNonclipRadius(double v) = 0;
    virtual void setAutomaticTeleportDistance(double v) = 0;
    virtual void setDesiredProjectionType(u32 type) = 0;
    virtual void setCameraMode(u32 mode) = 0;
    virtual void setVisibilityEnsurerMode(u32 mode) = 0;
    virtual void setSubjectPitchThreshold(double v) = 0;
    virtual void setSubjectPitchSpeedMax(double v) = 0;
    virtual void setSubjectPitchSlope(double v) = 0;
    virtual void setSubjectPitchSensitivity(double v) = 0;
    virtual void setSubjectPosUpThreshold(double v) = 0;
    virtual void setSubjectPosUpSpeedMax(double v) = 0;
    virtual void setSubjectPosUpSlope(double v) = 0;
    virtual void setSubjectPosUpSensitivity(double v) = 0;

protected:
    ~PixAnimobCameraAdvisable() = default;
};

// Writes a seat's camera table into the camera, in the table's order; the last eight keys go to
// the camera the root holds (nothing when it holds none).
void ApplyAnimobCameraTable(const AnimobCameraTable& table, PixAnimobCameraAdvisable* camera,
                            PixAnimobCameraAdvisable* heldCamera);

struct AnimobAconfAnimationPair
{
    bool present = false;
    std::u16string objectAnim;
    std::u16string userAnim;
};

struct AnimobAconfSeat
{
    std::u16string name;
    u32 code = 0;
    double teleblurDuration = 0.0;
    bool driver = false;
    bool autoKickOff = false;
    s32 getOnActionModeChange = 0;
    std::u16string getOnTitle, getOffTitle, lockedTitle, lockTitle, unlockTitle;
    std::u16string joint;
    Triple offset{0.0, 0.0, 0.0};
    bool hasCamera = false;
    std::u16string cameraName;
    AnimobCameraTable camera;
    u32 allowedToolsGroups = 0;
    AnimobAconfAnimationPair getOn, getOff;
    // The seat's own table, for its animation helper.
    ScriptValue table;
};

struct AnimobAconfAction
{
    std::u16string name;
    u32 code = 0;
    double teleblurDuration = 0.0;
    std::u16string beginActionTitle;
    AnimobAconfAnimationPair inAction;
};

struct AnimobPilotTrigger
{
    std::u16string name;
    std::u16string emotionName;
    std::u16string libName;
};

struct AnimobAconfSound
{
    std::u16string name;
    std::u16string soundName;  // resolved against the aconf directory
    double volume = 1.0;
    double pitchBend = 0.0;
    double radius = 40.0;
    bool looping = false;
    std::u16string ballSource = u"root";
};

struct AnimobAconfCarriable
{
    bool present = false;
    std::u16string icon;  // resolved against the aconf directory
    std::u16string grabDropPerm;
    s32 controlPoint = -1;  // index among the 14 attachment joints
    bool carriableOnlyByOwner = false;
    std::u16string poseAdvice;
    std::u16string emotionSuffix, emotionLib;
};

struct AnimobAconf
{
    std::u16string productName;
    bool gameKitVehicleControls = false;
    std::u16string gameKitVehicleClass;
    bool constrainMotionToUp = false;
    bool lodTablePresent = false;
    double lod[4] = {0.0, 0.0, 0.0, 0.0};
    std::vector<AnimobAconfSeat> seats;
    s32 driverSeat = -1;
    std::vector<AnimobAconfAction> actions;
    std::vector<AnimobPilotTrigger> pilotTriggers;
    AnimobAconfCarriable carriable;
    std::vector<AnimobAconfSound> sounds;

    const AnimobAconfSeat* seatByName(const std::u16string& name) const;
    const AnimobAconfAction* actionByName(const std::u16string& name) const;
    const AnimobPilotTrigger* pilotTrigger(const std::u16string& name) const;
};

struct AnimobAconfRun
{
    bool ok = false;
    ScriptValue table;
    std::string error;
};

// Runs the file's text in the engine with at most budget statements (lines and backward jumps);
// the result must be a table. A run over the budget fails with "statement budget exceeded".
AnimobAconfRun RunAnimobAconf(PoxScriptLuaEngine1* engine, const std::string& text, u32 budget);

// Reads the root's keys of the table. Entries are numbered in the engine's key order; entries
// beyond the capacities are dropped with one log line per table. productName is read only on the
// source of truth. Values of another type than expected are skipped.
void ReadAnimobAconf(PixScriptEngine* engine, const ScriptValue& table, const std::u16string& directory,
                     bool sourceOfTruth, AnimobAconf* out);

// The physical mass's part of the table: "balls" (each named table a ball: "local", "offset",
// its physical properties, "collision" with "volumeDesc", "collisionRadius"; the table's
// "moveObjectAsWholeOnActorCollision") and the "springs" list (1 to n: "ball1", "ball2" and
// the optional numbers). Values of another type are left out.
void ReadAnimobMassConfig(PixScriptEngine* engine, const ScriptValue& table, AnimobMassConfig* out);

// The attachment point of an entry: the table's "joint" (or the default name) in the skeleton, the
// joint "root" at the origin with the identity; the table's "offset" items 1 to 3 added to the
// joint's position unrotated. orientation may be null. False (position zero, identity) when the
// skeleton has no such joint.
bool AnimobAttachmentPoint(PixScriptEngine* engine, const ScriptValue& table, PixAnimobJointSkeleton* joints,
                           const char16_t* defaultJoint, Triple* position, FastOri* orientation);

// The camera table's keys (a value that is not a table leaves the defaults).
void ReadAnimobCameraTable(PixScriptEngine* engine, const ScriptValue& table, AnimobCameraTable* out);
