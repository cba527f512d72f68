// The static-object animator: the helper that turns a placed object (a flag, a windmill, a turning
// sign) about an axis step by step, by the wind of the medium around it, gravity, inertia and
// friction, or at a constant speed, and runs the object's animation script, whose wind and paint-hit
// callbacks start emotions on the object. Its animation mode is an editable property, replicated by
// the source of truth with the record StaticobAnimator1Dasp.
#pragma once

#include "Staticob/PixStaticobAnimator.h"
#include "Staticob/StaticobAnimator1Dasp.h"

#include "Dira/PoxSubthobMan.h"
#include "Emotion/EmotionInstance.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivContact.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PiTbufSink;
class PixEditableObject;
class PixSkuteAssetNameInfo;
class PixTaskRequest;
class PixWobPresenceDirectory;

enum StaticobAnimator1AnimationMode : u32
{
    StaticobAnimator1AnimationModeNone = 0,
    StaticobAnimator1AnimationModeFlag = 1,
    StaticobAnimator1AnimationModeWindmill = 2,
    StaticobAnimator1AnimationModeConstantRotation = 3,
    StaticobAnimator1AnimationModeCount = 4,
};

// "None", "Flag", "Windmill", "ConstantRotation"; null beyond them.
const WChar* StaticobAnimator1AnimationModeName(u32 mode);

// The owner (the placed object).
class PixStaticobAnimatorUser
{
public:
    // Where the record goes (the sink takes the buffer; a refused one is deleted).
    virtual PiTbufSink* animatorDaspSink() = 0;
    // The collision space the medium is read from.
    virtual PixWobPresenceDirectory* collisionSpace() = 0;
    // The direction whose part across the axis gravity pulls the flag by, at the position.
    virtual Triple directionAt(const Triple& position) = 0;
    // A 32-bit value of the step, for the script tick's phase.
    virtual u32 stepValue() = 0;

protected:
    ~PixStaticobAnimatorUser() = default;
};

// The current world step.
class PixStaticobAnimatorStepSource
{
public:
    virtual s64 currentStep() = 0;
    // Runs the owner's periodic script tick.
    virtual void runScriptTick() {}

protected:
    ~PixStaticobAnimatorStepSource() = default;
};

// The dira type of the source of truth.
constexpr u32 StaticobSourceOfTruthDiraType = 1;
// The medium is read from this many steps after the start on.
constexpr u32 StaticobMediumStartSteps = 4;
// Angular velocities are held within this many degrees per second.
constexpr double StaticobMaxAngularVelocity = 5400.0;
constexpr u32 StaticobAnimatorModeCode = 32;
// The longest animation script name taken.
constexpr u32 StaticobMaxScriptNameLength = 192;
// Emotions started by the script end this many steps after their start.
constexpr u32 StaticobEmotionSteps = 30;

// What a running script callback answers.
enum StaticobCallbackKind : u32
{
    StaticobCallbackNone = 0,
    StaticobCallbackWind = 1,
    StaticobCallbackPaintHit = 2,
};

// Created Frozen. Stopping operating releases the emotion instance; a reboot also clears the
// motion, the flags and the script name.
class StaticobAnimator1 final : public RunModeMixIn,
                                public PixSubthob,
                                public PixStaticobAnimator,
                                public PixPaintgunTarget,
                                private PixScriptEngineUser,
                                private PixEmotionRequester
{
public:
    StaticobAnimator1();
    ~StaticobAnimator1();
    StaticobAnimator1(const StaticobAnimator1&) = delete;
    StaticobAnimator1& operator=(const StaticobAnimator1&) = delete;

    void setAnimatorUser(PixStaticobAnimatorUser* user) { user_ = user; }
    void setStepSource(PixStaticobAnimatorStepSource* source) { stepSource_ = source; }
    // The tick phase: doid + 8 x index, plus 3 above index 4.
    void setWorkIndex(u32 index);
    u32 tickPhase() const { return tickPhase_; }
    void setAnimationMode(u32 mode, const Triple& axis);
    u32 animationMode() const { return mode_; }
    // Stopping also stops every emotion and clears the first-tick flag.
    void setAnimating(bool animating);
    bool animating() const { return animating_; }
    void setScriptEngine(PixScriptEngine* engine) { engine_ = engine; }
    // Loads the named script when the name changes (none when empty); a name longer than 192
    // characters is refused with a log line.
    void setAnimationScript(const WChar* name);
    bool scriptLoaded() const { return scriptLoaded_; }
    // A tick of the owner's script at the next step; only with the script loaded and mode None.
    void requestScriptTick();
    // Where the script's emotions are played (the emotion instance made at setEnvironment, or
    // another sink); stopping or replacing it leaves the running counts to its reports.
    void setEmotionSink(PixEmotionSink* sink) { emotionSink_ = sink; }
    EmotionInstance* emotionInstance() const { return emotion_; }
    // The asset names the emotion instance plays from and the key it is known to them by; given
    // to the instance now and to one made later.
    void setEmotionSettings(PixSkuteAssetNameInfo* names, u32 key);
    PixSkuteAssetNameInfo* emotionNames() const { return emotionNames_; }
    u32 emotionNamesKey() const { return emotionNamesKey_; }
    u32 runningEmotions(u32 kind) const { return kind == StaticobCallbackWind ? windEmotions_ : kind == StaticobCallbackPaintHit ? hitEmotions_ : 0; }
    bool firstTick() const { return firstTick_; }
    // Also resets the current orientation, the angle and the angular velocity.
    void setBaseOrientation(const FastOri& orientation);
    void setPosition(const Triple& position);
    const FastOri& currentOrientation() const { return current_; }
    double angle() const { return angle_; }
    double angularVelocity() const { return angularVelocity_; }
    void setAngle(double degrees) { angle_ = degrees; }
    void setAngularVelocity(double degreesPerSecond) { angularVelocity_ = degreesPerSecond; }
    // Stores 1 / inertia.
    void setInertia(double inertia) { inverseInertia_ = inertia != 0.0 ? 1.0 / inertia : 0.0; }
    double inverseInertia() const { return inverseInertia_; }
    void setFriction(double friction) { friction_ = friction; }
    void setConstantRotation(double degreesPerStep) { constantRotation_ = degreesPerStep; }
    // Record codes become index x 256 + 32.
    void setDaspCodeBase(u32 index) { codeBase_ = index * 256; }
    // A received record: the mode when its code is 32.
    void receiveAnimatorDasp(const StaticobAnimator1Dasp& record);
    // The record's bytes from the code's last byte on.
    Result receiveAnimatorDaspBytes(const u8* data, u32 length);
    const RovivMedium& medium() const { return medium_; }

    // The editable property "mode" (index 0): 3 when stored, 1 for a value of 4 or more, 0 for
    // another index.
    int setModeProperty(int index, u32 value);
    bool modeProperty(int index, u32* value) const;
    // The same property "mode" (category "Animator", the four short names) for the editor.
    PixEditableObject* editableObject();

    // --- PixSubthob ---
    using RunModeMixIn::setRunMode;
    void setRunMode(int mode) override { RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
    int runMode() override { return RunModeMixIn::runMode(); }
    void releaseSubthob() override { deleteMe(); }
    void* queryInterface(const StringId& name, s32 index) override;
    void setUser(PixSubthobUser*) override {}
    // Makes the emotion instance of the environment's "emotionInstanceFactory" (once).
    void setEnvironment(PixEnvironment* env) override;
    void setDoid(u64 doid) override;
    void setDiraType(u32 type) override { diraType_ = type; }
    // Once the mode is known (received or edited).
    bool readyToGoOperating() override { return hasValue_; }
    int step() override;

    // --- PixStaticobAnimator ---
    void doEmotion(const WChar* name, s32 stepOffset) override;

    // --- PixPaintgunTarget: the latest hit waits for the next step ---
    void onPaintHit(const PaintgunHitRecord& hit) override;
    void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) override;

private:
    // --- RunModeMixIn ---
    void stopOperating() override;
    void clearConfiguredState() override;

    void releaseEmotionInstance();
    void rotate();
    void tickOwnerScript();
    void runScriptCallbacks(s64 now);
    // The angle of `v` in the object's frame (degrees) and its length, as script globals.
    void setDirectionGlobals(const Triple& v);
    void stopEmotions();

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;
    // --- PixEmotionRequester ---
    void emotionStarted(const EmotionStartInfo&) override {}
    void emotionAnnotation(const EmotionStartInfo&, const StringId&) override {}
    void emotionStopped(const EmotionStartInfo& info) override;

    class Editable;
    Editable* editable_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixTaskRequest* scriptRequest_ = nullptr;
    StringId scriptName_;
    bool scriptLoaded_ = false;
    EmotionInstance* emotion_ = nullptr;
    PixEmotionSink* emotionSink_ = nullptr;
    PixSkuteAssetNameInfo* emotionNames_ = nullptr;
    u32 emotionNamesKey_ = 0;
    bool firstTick_ = true;
    u32 callbackKind_ = StaticobCallbackNone;
    bool stopEmotionsFirst_ = false;
    bool hitPending_ = false;
    PaintgunHitRecord hit_;
    u32 windEmotions_ = 0;
    u32 hitEmotions_ = 0;
    bool tickRequested_ = false;

    PixStaticobAnimatorUser* user_ = nullptr;
    PixStaticobAnimatorStepSource* stepSource_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 tickPhase_ = 0;
    u32 codeBase_ = 0;
    u32 mode_ = StaticobAnimator1AnimationModeNone;
    bool hasValue_ = false;
    bool changed_ = false;
    bool animating_ = false;
    Triple axis_ = Triple(0, 1, 0);
    Triple position_ = Triple(0, 0, 0);
    bool hasPosition_ = false;
    FastOri base_ = FastOri::identity();
    FastOri current_ = FastOri::identity();
    double angle_ = 0.0;
    double angularVelocity_ = 0.0;
    double inverseInertia_ = 2.0;
    double friction_ = 0.0;
    double constantRotation_ = 0.0;
    RovivMedium medium_;
    u32 mediumSteps_ = 0;
};

// A new animator, Frozen.
StaticobAnimator1* NewStaticobAnimator1();
