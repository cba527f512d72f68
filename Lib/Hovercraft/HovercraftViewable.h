// The hovercraft's viewable part on every client: its tuning and sounds set up once from the
// object's configuration, and in every drawn frame the voice of the ride (idle engine fade, start
// and stop cues, the engine, load and phaser layers, ground, attitude swishes, whooshes, brake,
// nitro cue and the local rider's trick cues); in every frame the effects bound to six ride
// conditions and the celebration of a trick its own scorer saw complete.
#pragma once

#include "Hovercraft/HovercraftScoringBrainHelper.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PixEnvironment;
class TwodRenderer;

// The framework's drawer of a step run from the render pass: simple shapes in the object's frame.
class PixHovercraftStepDrawer
{
public:
    virtual void prepare() = 0;
    virtual void setTransform(const Triple& position, const FastOri& orientation, double scale) = 0;
    virtual void setColour(u8 red, u8 green, u8 blue) = 0;
    virtual void setAlpha(u8 alpha) = 0;
    virtual void sphere(double radius, int slices, int stacks) = 0;
    virtual void axes(double length) = 0;

protected:
    ~PixHovercraftStepDrawer() = default;
};

// What the viewable asks of its object besides the scorer's questions. A sound is the framework's
// reference to one of the object's configured sounds; null is none.
class PixHovercraftViewableLink : public PixHovercraftScoringLink
{
public:
    // An integer of the configuration: the fallback when absent.
    virtual s32 readConfigInteger(const char16_t* key, s32 fallback) = 0;
    virtual StringIdLeaky readConfigName(const char16_t* key, const char16_t* fallback) = 0;
    virtual void* findSound(const char16_t* name) = 0;
    virtual double soundVolume(void* sound) = 0;
    virtual void setSoundVolume(void* sound, double volume) = 0;
    virtual void setSoundPitchBend(void* sound, double bend) = 0;
    virtual void setSoundRange(void* sound, double range) = 0;
    // On starts a stopped sound, off stops a playing one; otherwise nothing.
    virtual void setSoundPlaying(void* sound, bool on) = 0;
    virtual bool isSoundPlaying(void* sound) = 0;
    // setSoundVolume, setSoundPitchBend and setSoundPlaying of one sound, in that order.
    virtual void setSoundMix(void* sound, double volume, double bend, bool on) = 0;
    // isSoundPlaying, with the sound's volume written to the second argument.
    virtual bool soundPlayingVolume(void* sound, double* volume) = 0;
    virtual double randomUnit() = 0;
    virtual Triple position() = 0;
    virtual FastOri orientation() = 0;
    // The distance down to the surface along the global up, or maximum when none is that near.
    virtual double heightAboveSurface(double maximum, const Triple& position) = 0;
    virtual Triple ballVelocity(s32 ball) = 0;
    // This step's control, state and ball records and the seat's occupant (0 for a null seat) in
    // one call: what controlRecord, simState, ballRecords and seatOccupant answer.
    virtual void stepRecords(void* seat, const HovercraftControl** control, const HovercraftSimState** state,
                             const HovercraftBallRecord** records, u64* occupant) = 0;
    // A ball's position and velocity in one call; a null output is not written.
    virtual void ballPositionVelocity(s32 ball, Triple* position, Triple* velocity) = 0;
    virtual PixEnvironment* environment() = 0;
    // The drawer when this step runs from the render pass (the sound and debug pass runs only
    // then), else null.
    virtual PixHovercraftStepDrawer* stepDrawer() = 0;
    // Makes the object's fx bank, operating on the object, once at set-up; without one no effect
    // is found.
    virtual void makeFxBank() = 0;
    // The fx bank: the index of a named effect (-1 none) and switching one; -1 is ignored.
    virtual int findFx(const StringId& name) = 0;
    virtual void setFxOn(int index, bool on) = 0;
    // The object scripts' "AnnotateTableWithName" applied to the value; nil without that global.
    virtual ScriptValue annotateTableWithName(const ScriptValue& value) = 0;
    virtual void startEmotion(const StringIdLeaky& name) = 0;
    virtual void stopEmotion(const StringIdLeaky& name, int flag) = 0;
    virtual bool isEmotionActive(const StringIdLeaky& name) = 0;
    // Components 0, 1 and 2 of the rider's emotion attribute.
    virtual void setEmotionAttribute(const StringIdLeaky& name, double a, double b, double c) = 0;
    virtual FastOri seatOrientation(void* seat) = 0;

protected:
    ~PixHovercraftViewableLink() = default;
};

// The viewable's tuning keys (the load top is held as the engine's top plus the key's value).
struct HovercraftViewableTuning
{
    double maxVelocity = 16.0;
    double soundTrickModePitchBend = 0.1;
    s32 trickModeTimeBufferAfterKeyRelease = 15;
    double masterSoundAmpScalar = 1.0;
    double coolDownSoundScalar = 0.9;
    double engineIdleSoundAmp = 0.075;
    double engineIdleSoundPitch = -0.5;
    bool engineSoundPhaserOn = false;
    double engineSoundPhaserRandomPitchMin = 0.0;
    double engineSoundPhaserRandomPitchMax = 0.0;
    double engineSoundAmpMin = 0.1;
    double engineSoundAmpMax = 0.35;
    double engineSoundPitchMin = 0.0;
    double engineSoundPitchMax = 1.0;
    bool engineSoundHeightOn = true;
    double engineSoundHeightMax = 3.3;
    double engineSoundHPitchMin = 0.0;
    double engineSoundHPitchTop = 0.0;
    double engineSoundRandomAmount = 0.0;
    bool engineSoundLoadOn = false;
    double engineSoundCoastRamp = 0.97;
    double engineSoundAccelSecs = 1.0;
    double engineSoundLoadAmpMax = 0.45;
    bool groundSoundOn = false;
    double groundSoundPitchMin = -1.0;
    double groundSoundPitchMax = 1.0;
    double groundSoundAmpMax = 1.0;
    double groundSoundHeightMax = 1.0;
    double groundSoundScalerTop = 1.0;
    double groundSoundScalerBottom = 1.0;
    double pitchSoundAmpMin = 0.0;
    double pitchSoundAmpMax = 0.65;
    double pitchSoundPitchMin = -1.0;
    double pitchSoundPitchMax = 1.0;
    double yawSoundAmpMin = 0.0;
    double yawSoundAmpMax = 0.5;
    double yawSoundPitchMin = -0.25;
    double yawSoundPitchMax = 0.25;
    double whooshSoundAmpMin = 0.1;
    double whooshSoundAmpMax = 0.5;
    double whooshSoundHeadingDiffMin = 9.0;
    double whooshSoundHeadingDiffMax = 50.0;
    double whooshSoundMaxVel = 11.0;
    double whooshSoundMinVel = 5.5;
    double brakeSoundAmpMin = 0.1;
    double brakeSoundAmpMax = 0.5;
    double brakeSoundPitchMin = -1.0;
    double brakeSoundPitchMax = 1.0;
    double nitroSoundAmp = 0.45;
    double nitroSoundDisabledAmp = 0.0;
    double startSoundAmp = 0.5;
    double stopSoundAmp = 0.5;
    double trickStartSuccessAmp = 0.5;
    double trickStartSuccessPitchBend = 0.0;
    double trickStartFailAmp = 0.5;
    double trickStartFailPitchBend = 0.0;
    double lockAmp = 0.5;
    double lockPitchBend = 0.0;
};

// The sounds, in the order the set-up looks them up.
enum HovercraftSound : u32
{
    HcEngine,
    HcEnginePhaser,
    HcEngineLoad,
    HcGround,
    HcShutDown,
    HcStartUp,
    HcPitch,
    HcYaw,
    HcWhooshPos,
    HcWhooshNeg,
    HcBrake,
    HcNitro,
    HcNitroDisabled,
    HcTrickStartSuccess,
    HcTrickStartFail,
    HcLock,
    HcUnlock,
    HcSoundCount,
};

// One effect bound to a ride condition.
struct HovercraftFxCtrlDesc
{
    s32 fxIndex = -1;
    bool onOff = false;
};

// The conditions of the fx control lists, in the order they are driven.
enum HovercraftFxCondition : u32
{
    HcFxNitro,
    HcFxEngine,
    HcFxTrick,
    HcFxDirtKick,
    HcFxThrust,
    HcFxBrakeThrust,
    HcFxConditionCount,
};

// What a trick scoring at least the threshold earns.
struct HovercraftTrickCelebrationDesc
{
    StringIdLeaky name;
    StringIdLeaky riderEmotionName;
    StringIdLeaky objectEmotionName;
    double threshold = 0.0;
    void* sound = nullptr;
    double volume = 0.0;
};

class HovercraftViewable
{
public:
    explicit HovercraftViewable(PixHovercraftViewableLink* link) : link_(link), scoring_(link) {}

    void initialize();
    void step();

    const HovercraftViewableTuning& tuning() const { return t_; }
    void* sound(HovercraftSound s) const { return sounds_[s]; }
    double enginePhaserPitch() const { return enginePhaserPitch_; }
    double engineLoadLevel() const { return engineLoadLevel_; }
    double idleEndTime() const { return idleEndTime_; }
    const StringIdLeaky& readyEmotionAttributeName() const { return readyEmotion_; }
    const HovercraftScoringViewableHelper& scoring() const { return scoring_; }
    // The effects' nitro condition of the latest frame: the nitro really fires.
    bool nitroActive() const { return nitroActive_; }
    // The physics debug view's numbers: the smoothed ball velocity's length and its peak.
    const Triple& smoothedBallVelocity() const { return smoothedBallVelocity_; }
    double peakBallSpeed() const { return peakBallSpeed_; }
    const StringIdLeaky& activeRiderTrigger() const { return activeRiderTrigger_; }
    const StringIdLeaky& activeObjectTrigger() const { return activeObjectTrigger_; }

    const std::vector<HovercraftFxCtrlDesc>& fxControls(HovercraftFxCondition c) const { return fxCtrlLists_[c]; }
    const std::vector<HovercraftTrickCelebrationDesc>& celebrations() const { return celebrations_; }
    // The celebration with the highest threshold not above the score (the last configured among
    // equal ones); null when none.
    const HovercraftTrickCelebrationDesc* findCelebration(double score) const;
    bool celebrationSoundPending() const { return celebrationSoundPending_; }
    double celebrationSoundVolume() const { return celebrationSoundVolume_; }

private:
    // What one frame reads of the object, read once: the records, the rider and, when first asked
    // for, the board's axes and the front ball's speed.
    struct Frame
    {
        const HovercraftControl* control = nullptr;
        const HovercraftSimState* state = nullptr;
        const HovercraftBallRecord* records = nullptr;
        u64 rider = 0;
        bool hasAxes = false;
        bool hasFrontSpeed = false;
        Triple right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1};
        double frontSpeed = 0.0;
    };
    // The board orientation's axes (FastOri::rightUpBackward).
    const Frame& axes(Frame* f);
    double frontSpeed(Frame* f);

    void riderAnimations(Frame* f);
    void followTrigger(StringIdLeaky* active, const StringIdLeaky& wanted);
    void stopTrigger(StringIdLeaky* active);
    void readFxControls();
    void readFxControlLists();
    void readCelebrations();
    void celebrate();
    void effects(const Frame& f);
    void celebrationSound(bool ridden);
    void soundPass(PixHovercraftStepDrawer* drawer, Frame* f);
    void physicsDebugView(PixHovercraftStepDrawer* drawer, const HovercraftBallRecord* records,
                          const HovercraftSimState* state, u64 rider, bool local);
    void trickStartSounds(const HovercraftControl* control, bool airborne, bool local);
    void nitroKeySound(const HovercraftControl* control);
    void engineSoundSwitch(bool ridden, bool airborne, Frame* f);
    void idleSoundStep();
    void startEngineSounds();
    void stopEngineSounds();
    void rideSoundStep(double speed, bool airborne, Frame* f);
    void engineSoundLevels(double x, u32 mode, double* engineAmp, double* loadAmp, double* enginePitch);
    double whooshLevel(double d, double v) const;

    // Sound operations; a sound that is none is left alone (logged once per object).
    bool exists(HovercraftSound s);
    // False; logs the first sound found missing.
    bool missing(HovercraftSound s);
    void setSoundParams(HovercraftSound s, double amplitude, double pitchBend, double range);
    // setSoundParams (amplitude, bend) and play (on) in one call to the link.
    void mixSound(HovercraftSound s, double amplitude, double pitchBend, bool on);
    double level(HovercraftSound s);
    void scaleSound(HovercraftSound s, double f);
    void coolDownSound(HovercraftSound s);
    void coolDownRideSounds();
    void play(HovercraftSound s, bool on);
    bool playing(HovercraftSound s);
    void rerollPhaserPitch();
    double unmastered(double volume) const;
    void restartIdleEngine();

    PixHovercraftViewableLink* link_;
    HovercraftViewableTuning t_;
    void* sounds_[HcSoundCount] = {};
    bool missingLogged_ = false;
    double enginePhaserPitch_ = 0.0;
    bool heightPitchFlat_ = false;  // the height's pitch offset is one number
    bool masterIsOne_ = true;
    StringIdLeaky readyEmotion_;
    HovercraftScoringViewableHelper scoring_;
    const HovercraftTuning* tuning_ = nullptr;
    bool nitroActive_ = false;
    bool wasRidden_ = false;
    bool lastNitroKey_ = false;
    bool lastAction0Key_ = false;
    bool trickSuccessPlayed_ = false;
    bool trickFailPlayed_ = false;
    bool trickPitchActive_ = false;
    s32 trickFailCountdown_ = 0;
    double lastGroundHeight_ = 0.1;
    double idleEndTime_ = -1.0;
    double idleStartTime_ = 0.0;
    double engineLoadLevel_ = 0.0;
    double lastRiderHeading_ = 0.0;
    Triple smoothedBallVelocity_{0, 0, 0};
    double peakBallSpeed_ = 0.0;
    TwodRenderer* twodRenderer_ = nullptr;
    StringIdLeaky activeRiderTrigger_;
    StringIdLeaky activeObjectTrigger_;
    std::vector<HovercraftFxCtrlDesc> fxCtrlLists_[HcFxConditionCount];
    // The on-off effects of all lists in the order they are switched, with their condition.
    struct FxSwitch
    {
        u32 condition;
        s32 fxIndex;
    };
    std::vector<FxSwitch> fxSwitches_;
    std::vector<HovercraftTrickCelebrationDesc> celebrations_;
    bool celebrationSoundPending_ = false;
    double celebrationSoundVolume_ = 0.5;
    void* celebrationSound_ = nullptr;
};
