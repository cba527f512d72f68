/*
 * Turns a hovercraft's simulation records into what is seen and heard: rider and object emotions,
 * effect switches, sounds and an optional physics view. initialize has to run first, because it
 * reads the configuration, finds the sounds and builds the tables that step relies on. step then
 * gathers the records once into a Frame and hands it through animation, trick scoring,
 * celebrations, effects and, when there is a step drawer, the sound pass. Later stages read what
 * earlier ones leave in the Frame or in members, such as the front ball's speed, the nitro state
 * and a queued celebration sound. A sound that is switched off or not found is a null entry, which
 * the sound helpers turn into no action.
 */
#include "Hovercraft/HovercraftViewable.h"

#include "Env/PixEnvironment.h"
#include "Hovercraft/HovercraftDebugPanel.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <bit>
#include <string_view>
#include <utility>

namespace {

LogFacilityHandle sLog(u"Hovercraft");

using Tuning = HovercraftViewableTuning;

double Now() { return PlatformDefaultTimeClock()->time(); }
// MathInterpolateLinear, inline: x not above x0 gives y0, the weight is limited to 1.
inline double Lin(double x0, double x1, double y0, double y1, double x)
{
    // Written as a negation so that a NaN x also gives y0. With x0 equal to x1, a larger x divides
    // by zero to infinity and ends at y1, so an empty range acts as a step and not as an error.
    if (!(x > x0))
        return y0;
    double t = (x - x0) / (x1 - x0);
    if (t > 1.0)
        t = 1.0;
    // Returning y1 itself avoids the rounding that y0 + (y1 - y0) can bring, so the end value is
    // exact.
    if (t >= 1.0)
        return y1;
    if (t <= 0.0)
        return y0;
    return y0 + t * (y1 - y0);
}
// The lower bound is tested first, so it wins if a is above b. A NaN fails both tests and comes
// back unchanged.
double Clamp(double v, double a, double b) { return v < a ? a : v > b ? b : v; }
double Abs(double v) { return v < 0.0 ? -v : v; }
// Infinity minus infinity and NaN minus NaN are both NaN, which never equals zero, so both are
// rejected.
bool Finite(double v) { return v - v == 0.0; }
// Tells 0.0 from -0.0, which compare equal with ==.
bool SignClear(double v) { return (std::bit_cast<u64>(v) >> 63) == 0; }

// Marks a sound parameter that is to stay as it is. The test is for exact equality, so a computed
// amplitude or pitch bend of exactly -2 would also be left unset.
constexpr double Keep = -2.0;

// Ties a configuration key to the tuning field it fills. The default for a missing key is the
// value the field already holds, so the table needs no default column.
struct NumberKey
{
    const char16_t* key;
    double Tuning::*field;
};

// The number keys after the phaser's, in the order they are read.
const NumberKey AfterPhaser[] = {
    {u"engineSoundAmpMin", &Tuning::engineSoundAmpMin}, {u"engineSoundAmpMax", &Tuning::engineSoundAmpMax},
    {u"engineSoundPitchMin", &Tuning::engineSoundPitchMin}, {u"engineSoundPitchMax", &Tuning::engineSoundPitchMax},
};
const NumberKey AfterLoad[] = {
    {u"engineSoundCoastRamp", &Tuning::engineSoundCoastRamp},
    {u"engineSoundAccelSecs", &Tuning::engineSoundAccelSecs},
};
const NumberKey AfterGround[] = {
    {u"groundSoundPitchMin", &Tuning::groundSoundPitchMin}, {u"groundSoundPitchMax", &Tuning::groundSoundPitchMax},
    {u"groundSoundAmpMax", &Tuning::groundSoundAmpMax}, {u"groundSoundHeightMax", &Tuning::groundSoundHeightMax},
    {u"groundSoundScalerTop", &Tuning::groundSoundScalerTop},
    {u"groundSoundScalerBottom", &Tuning::groundSoundScalerBottom},
    {u"pitchSoundAmpMin", &Tuning::pitchSoundAmpMin}, {u"pitchSoundAmpMax", &Tuning::pitchSoundAmpMax},
    {u"pitchSoundPitchMin", &Tuning::pitchSoundPitchMin}, {u"pitchSoundPitchMax", &Tuning::pitchSoundPitchMax},
    {u"yawSoundAmpMin", &Tuning::yawSoundAmpMin}, {u"yawSoundAmpMax", &Tuning::yawSoundAmpMax},
    {u"yawSoundPitchMin", &Tuning::yawSoundPitchMin}, {u"yawSoundPitchMax", &Tuning::yawSoundPitchMax},
    {u"whooshSoundAmpMin", &Tuning::whooshSoundAmpMin}, {u"whooshSoundAmpMax", &Tuning::whooshSoundAmpMax},
    {u"whooshSoundHeadingDiffMin", &Tuning::whooshSoundHeadingDiffMin},
    {u"whooshSoundHeadingDiffMax", &Tuning::whooshSoundHeadingDiffMax},
    {u"whooshSoundMaxVel", &Tuning::whooshSoundMaxVel}, {u"whooshSoundMinVel", &Tuning::whooshSoundMinVel},
    {u"brakeSoundAmpMin", &Tuning::brakeSoundAmpMin}, {u"brakeSoundAmpMax", &Tuning::brakeSoundAmpMax},
    {u"brakeSoundPitchMin", &Tuning::brakeSoundPitchMin}, {u"brakeSoundPitchMax", &Tuning::brakeSoundPitchMax},
    {u"nitroSoundAmp", &Tuning::nitroSoundAmp}, {u"nitroSoundDisabledAmp", &Tuning::nitroSoundDisabledAmp},
};
const NumberKey AfterStartStop[] = {
    {u"trickStartSuccessAmp", &Tuning::trickStartSuccessAmp},
    {u"trickStartSuccessPitchBend", &Tuning::trickStartSuccessPitchBend},
    {u"trickStartFailAmp", &Tuning::trickStartFailAmp},
    {u"trickStartFailPitchBend", &Tuning::trickStartFailPitchBend},
    {u"lockAmp", &Tuning::lockAmp}, {u"lockPitchBend", &Tuning::lockPitchBend},
};

// Indexed by HovercraftSound. The on and preset tables in initialize use the same order, so a new
// sound needs its entry at the same position in all three.
const char16_t* const SoundNames[HcSoundCount] = {
    u"engine", u"enginePhaser", u"engineLoad", u"ground", u"engineShutDown", u"engineStartUp",
    u"pitch", u"yaw", u"whooshPos", u"whooshNeg", u"brake", u"nitro", u"nitroDisabled",
    u"trickStartSuccess", u"trickStartFail", u"lock", u"unlock",
};

}  // namespace

// Resets the step state and reads the tuning before preparing the sounds, since the presets and
// the choice of sounds to look up depend on the tuned values. Effects, celebrations and scoring
// follow.
void HovercraftViewable::initialize()
{
    PixHovercraftViewableLink* l = link_;
    auto read = [&](const NumberKey* keys, size_t n) {
        for (size_t i = 0; i < n; ++i)
            t_.*keys[i].field = l->readConfigNumber(keys[i].key, t_.*keys[i].field);
    };
    lastNitroKey_ = false;
    nitroActive_ = false;
    // Must come before the first use of the read lambda, which passes each field's present value
    // as the default. Without it, a second initialize would take values from the earlier
    // configuration as defaults.
    t_ = Tuning();
    t_.maxVelocity = l->readConfigNumber(u"maxVelocity", 16.0);
    trickPitchActive_ = false;
    t_.soundTrickModePitchBend = l->readConfigNumber(u"soundTrickModePitchBend", 0.1);
    lastAction0Key_ = trickSuccessPlayed_ = trickFailPlayed_ = false;
    t_.trickModeTimeBufferAfterKeyRelease = l->readConfigInteger(u"trickModeTimeBufferAfterKeyRelease", 15);
    trickFailCountdown_ = 0;
    t_.masterSoundAmpScalar = l->readConfigNumber(u"masterSoundAmpScalar", 1.0);
    // Remembered so that unmastered can skip a division in the common case of a scalar of 1.
    masterIsOne_ = t_.masterSoundAmpScalar == 1.0;
    t_.coolDownSoundScalar = l->readConfigNumber(u"coolDownSoundScalar", 0.9);
    // -1 means that no idle fade has been set up; idleSoundStep sees it and starts one.
    idleEndTime_ = -1.0;
    idleStartTime_ = 0.0;

    t_.engineIdleSoundAmp = l->readConfigNumber(u"engineIdleSoundAmp", 0.075);
    t_.engineIdleSoundPitch = l->readConfigNumber(u"engineIdleSoundPitch", -0.5);
    t_.engineSoundPhaserOn = l->readConfigInteger(u"engineSoundPhaserOn", 0) != 0;
    t_.engineSoundPhaserRandomPitchMin = l->readConfigNumber(u"engineSoundPhaserRandomPitchMin", 0.0);
    t_.engineSoundPhaserRandomPitchMax = l->readConfigNumber(u"engineSoundPhaserRandomPitchMax", 0.0);
    // A random range of 0 to 0 would only double the engine at the same pitch, so it switches the
    // phaser off whatever its own key says.
    if (t_.engineSoundPhaserRandomPitchMin == 0.0 && t_.engineSoundPhaserRandomPitchMax == 0.0)
        t_.engineSoundPhaserOn = false;
    else if (t_.engineSoundPhaserOn)
        rerollPhaserPitch();
    read(AfterPhaser, std::size(AfterPhaser));
    t_.engineSoundHeightOn = l->readConfigInteger(u"engineSoundHeightOn", 1) == 1;
    t_.engineSoundHeightMax = l->readConfigNumber(u"engineSoundHeightMax", 3.3);
    t_.engineSoundHPitchMin = l->readConfigNumber(u"engineSoundHPitchMin", 0.0);
    // No key of its own: the offset is the same at every height.
    t_.engineSoundHPitchTop = l->readConfigNumber(u"engineSoundHPitchMin", 0.0);
    // Equal finite ends (not -0) over a finite range: every height gives the same offset.
    heightPitchFlat_ = t_.engineSoundHPitchTop == t_.engineSoundHPitchMin && Finite(t_.engineSoundHPitchMin) &&
                       SignClear(t_.engineSoundHPitchMin) && Finite(t_.engineSoundHeightMax);
    t_.engineSoundRandomAmount = l->readConfigNumber(u"engineSoundRandomAmount", 0.0);
    // Only the value 1 switches this on, while the phaser's key above accepts any nonzero value.
    t_.engineSoundLoadOn = l->readConfigInteger(u"engineSoundLoadOn", 0) == 1;
    read(AfterLoad, std::size(AfterLoad));
    // The key holds an amount above the engine's maximum, not a level of its own, so
    // engineSoundAmpMax must have been read already. With 0.4 there and no key here, the load
    // maximum becomes 0.5.
    t_.engineSoundLoadAmpMax = t_.engineSoundAmpMax + l->readConfigNumber(u"engineSoundLoadAmpMax", 0.1);
    t_.groundSoundOn = l->readConfigInteger(u"groundSoundOn", 0) == 1;
    read(AfterGround, std::size(AfterGround));
    // The shared level is a fallback for whichever of the two own levels is -1, the default for a
    // missing key. With a shared 0.5 and startSoundAmp 0.3, starting uses 0.3 and stopping uses
    // 0.5.
    const double startStop = l->readConfigNumber(u"startStopSoundAmp", 0.5);
    t_.startSoundAmp = l->readConfigNumber(u"startSoundAmp", -1.0);
    t_.stopSoundAmp = l->readConfigNumber(u"stopSoundAmp", -1.0);
    if (t_.startSoundAmp == -1.0)
        t_.startSoundAmp = startStop;
    if (t_.stopSoundAmp == -1.0)
        t_.stopSoundAmp = startStop;
    read(AfterStartStop, std::size(AfterStartStop));

    // A sound marked false here is never looked up and keeps its null entry. The disabled-nitro
    // cue is dropped when its level is not above zero, and nitroKeySound then falls back to the
    // ordinary cue.
    const bool on[HcSoundCount] = {
        true, t_.engineSoundPhaserOn, t_.engineSoundLoadOn, t_.groundSoundOn, true, true, true, true, true,
        true, true, true, t_.nitroSoundDisabledAmp > 0.0, true, true, true, true,
    };
    const struct { double amplitude, pitch, range; } preset[HcSoundCount] = {
        {t_.engineIdleSoundAmp, t_.engineIdleSoundPitch, 35.0},
        {t_.engineIdleSoundAmp, 0.0, 35.0},  // its pitch takes the fresh draw below
        {0.0, t_.engineIdleSoundPitch, 35.0},
        {0.0, t_.groundSoundPitchMin, 20.0},
        {t_.stopSoundAmp, 0.0, 20.0},
        {t_.startSoundAmp, 0.0, 20.0},
        {t_.pitchSoundAmpMin, t_.pitchSoundPitchMin, 20.0},
        {t_.yawSoundAmpMin, 0.0, 20.0},
        {t_.whooshSoundAmpMin, 0.0, 20.0},
        {t_.whooshSoundAmpMin, 0.0, 20.0},
        {t_.brakeSoundAmpMin, 0.0, 55.0},
        {t_.nitroSoundAmp, 0.0, 100.0},
        {t_.nitroSoundDisabledAmp, 0.0, 100.0},
        {t_.trickStartSuccessAmp, t_.trickStartSuccessPitchBend, 20.0},
        {t_.trickStartFailAmp, t_.trickStartFailPitchBend, 20.0},
        {t_.lockAmp, t_.lockPitchBend, 100.0},
        {t_.lockAmp, t_.lockPitchBend, 100.0},
    };
    for (u32 s = 0; s < HcSoundCount; ++s) {
        sounds_[s] = nullptr;
        if (!on[s])
            continue;
        double pitch = preset[s].pitch;
        // The phaser sits at a random distance from the idle pitch, so its preset pitch is
        // replaced by a fresh draw plus that pitch. restartIdleEngine forms the same sum.
        if (s == HcEnginePhaser) {
            rerollPhaserPitch();
            pitch = enginePhaserPitch_ + t_.engineIdleSoundPitch;
        }
        sounds_[s] = l->findSound(SoundNames[s]);
        // One flag covers all sounds, so only the first missing one is logged. This also keeps the
        // helpers, which run on every step, from flooding the log.
        if (!sounds_[s] && !missingLogged_) {
            ZLOG(sLog, 3, u"Hovercraft viewable: the configuration has no sound \"%s\"; it stays silent\n",
                 SoundNames[s]);
            missingLogged_ = true;
        }
        setSoundParams(static_cast<HovercraftSound>(s), preset[s].amplitude, pitch, preset[s].range);
    }

    wasRidden_ = false;
    engineLoadLevel_ = 0.0;
    celebrationSoundVolume_ = 0.5;
    celebrationSoundPending_ = false;
    celebrationSound_ = nullptr;
    l->makeFxBank();
    // Runs after makeFxBank because it looks effects up by name through the link.
    readFxControls();
    readCelebrations();
    lastRiderHeading_ = 0.0;
    lastGroundHeight_ = 0.1;
    readyEmotion_ = l->readConfigName(u"readyEmotionAttributeName", u"HcReady");
    scoring_.initialize();
    // Borrowed and possibly null. step skips the rider animations without it, and the other users
    // check it before reading a ball index or switch.
    tuning_ = l->tuning();
    smoothedBallVelocity_ = Triple(0, 0, 0);
    peakBallSpeed_ = 0.0;
    PixEnvironment* env = l->environment();
    twodRenderer_ = env ? static_cast<TwodRenderer*>(env->variable(StringId(u"twodRenderer"), nullptr)) : nullptr;
}

// A volume as set, before the master scalar; dividing by 1 gives the same number.
inline double HovercraftViewable::unmastered(double volume) const
{
    return masterIsOne_ ? volume : volume / t_.masterSoundAmpScalar;
}

// The null test is inline because it runs for almost every sound call; the rare logging path is
// kept in missing, whose result is always false.
inline bool HovercraftViewable::exists(HovercraftSound s) { return sounds_[s] || missing(s); }

bool HovercraftViewable::missing(HovercraftSound s)
{
    if (!missingLogged_) {
        ZLOG(sLog, 3, u"Hovercraft viewable: sound \"%s\" is not configured; it stays silent\n", SoundNames[s]);
        missingLogged_ = true;
    }
    return false;
}

// Takes the amplitude before the master scalar and applies the scalar here: 0.4 with a scalar of
// 0.5 is sent as 0.2. Callers must therefore pass unscaled levels, or the scalar is applied twice.
inline void HovercraftViewable::setSoundParams(HovercraftSound s, double amplitude, double pitchBend, double range)
{
    if (!exists(s))
        return;
    if (amplitude != Keep)
        link_->setSoundVolume(sounds_[s], amplitude * t_.masterSoundAmpScalar);
    if (pitchBend != Keep)
        link_->setSoundPitchBend(sounds_[s], pitchBend);
    if (range != Keep)
        link_->setSoundRange(sounds_[s], range);
}

// Sets volume, pitch bend and the playing state in one link call when both numbers are real. If
// either is Keep, the combined call would send the marker as a value, so the separate setters are
// used. The range is left alone either way.
inline void HovercraftViewable::mixSound(HovercraftSound s, double amplitude, double pitchBend, bool on)
{
    if (!exists(s))
        return;
    if (amplitude == Keep || pitchBend == Keep) {
        setSoundParams(s, amplitude, pitchBend, Keep);
        link_->setSoundPlaying(sounds_[s], on);
        return;
    }
    link_->setSoundMix(sounds_[s], amplitude * t_.masterSoundAmpScalar, pitchBend, on);
}

// Gives the level on the same scale that setSoundParams accepts, so a value read here can be
// changed and written back. An absent sound reads as 0.
inline double HovercraftViewable::level(HovercraftSound s)
{
    return exists(s) ? unmastered(link_->soundVolume(sounds_[s])) : 0.0;
}

// Works on the unscaled level so that repeated calls do not compound the master scalar. With a
// scalar of 0.5, a sent volume of 0.2 reads as 0.4; a factor of 0.9 makes it 0.36, which goes out
// as 0.18.
void HovercraftViewable::scaleSound(HovercraftSound s, double f)
{
    // Catches negative factors and NaN alike; both silence the sound.
    if (!(f > 0.0))
        f = 0.0;
    setSoundParams(s, level(s) * f, Keep, Keep);
}

inline void HovercraftViewable::play(HovercraftSound s, bool on)
{
    if (exists(s))
        link_->setSoundPlaying(sounds_[s], on);
}

inline bool HovercraftViewable::playing(HovercraftSound s) { return exists(s) && link_->isSoundPlaying(sounds_[s]); }

// Fades a playing sound by a constant factor per call, so it has to be called on every step until
// the sound ends. With the default 0.9, a level of 0.5 goes to 0.45 and then 0.405.
void HovercraftViewable::coolDownSound(HovercraftSound s)
{
    double volume = 0.0;
    // Tests the entry directly and not through exists, so fading a sound that was switched off
    // writes no log line.
    if (!sounds_[s] || !link_->soundPlayingVolume(sounds_[s], &volume))
        return;
    // Multiplying never quite reaches zero, so a tiny volume ends the fade by switching the sound
    // off. From 0.5 at a factor of 0.9 this takes about 256 calls.
    if (volume < 1e-12) {
        link_->setSoundPlaying(sounds_[s], false);
        return;
    }
    // scaleSound with the volume just read.
    double f = t_.coolDownSoundScalar;
    if (!(f > 0.0))
        f = 0.0;
    setSoundParams(s, unmastered(volume) * f, Keep, Keep);
}

// Fades the sounds that only riding feeds. The engine and phaser are left out because the idle
// code fades them on its own clock, and the whooshes are not faded here either.
void HovercraftViewable::coolDownRideSounds()
{
    if (t_.groundSoundOn)
        coolDownSound(HcGround);
    if (t_.engineSoundLoadOn)
        coolDownSound(HcEngineLoad);
    coolDownSound(HcYaw);
    coolDownSound(HcPitch);
    coolDownSound(HcBrake);
}

// Maps a random number linearly onto the configured range: for -0.2 to 0.2, a draw of 0.75 gives
// 0.1. The result is kept until the next draw, so the phaser holds a steady distance from the
// engine.
void HovercraftViewable::rerollPhaserPitch()
{
    enginePhaserPitch_ =
        Lin(0.0, 1.0, t_.engineSoundPhaserRandomPitchMin, t_.engineSoundPhaserRandomPitchMax, link_->randomUnit());
}

// Puts the engine and phaser back at full idle level, undoing ride levels or an earlier fade, and
// notes when the fade begins. It does not set the end: both callers set idleEndTime_ themselves.
void HovercraftViewable::restartIdleEngine()
{
    setSoundParams(HcEngine, t_.engineIdleSoundAmp, t_.engineIdleSoundPitch, 35.0);
    play(HcEngine, true);
    if (t_.engineSoundPhaserOn) {
        rerollPhaserPitch();
        setSoundParams(HcEnginePhaser, t_.engineIdleSoundAmp, enginePhaserPitch_ + t_.engineIdleSoundPitch, 35.0);
        play(HcEnginePhaser, true);
    }
    idleStartTime_ = Now();
}

// Scoring runs before celebrate, which asks it whether a trick was just completed. effects runs
// before soundPass, because the nitro cue depends on the nitro state decided there.
void HovercraftViewable::step()
{
    // Nothing is shown or played in this role. Clearing the idle end time makes idleSoundStep
    // begin a fresh idle fade if the role changes later.
    if (link_->role() == 2) {
        idleEndTime_ = -1.0;
        return;
    }
    Frame f;
    link_->stepRecords(tuning_ ? tuning_->driverSeat : nullptr, &f.control, &f.state, &f.records, &f.rider);
    if (f.control && tuning_)
        riderAnimations(&f);
    scoring_.step(f.rider, f.control, f.state);
    celebrate();
    effects(f);
    if (PixHovercraftStepDrawer* drawer = link_->stepDrawer())
        soundPass(drawer, &f);
}

// Asks the link for the orientation on first use and keeps the axes in the Frame. A Frame is made
// anew for each step, so a stored axis cannot outlive its step.
const HovercraftViewable::Frame& HovercraftViewable::axes(Frame* f)
{
    if (!f->hasAxes) {
        link_->orientation().rightUpBackward(&f->right, &f->up, &f->back);
        f->hasAxes = true;
    }
    return *f;
}

// Returns the speed that riderAnimations stored, or fetches it if that did not run because there
// was no control record. tuning_ must not be null; engineSoundSwitch checks this before calling.
double HovercraftViewable::frontSpeed(Frame* f)
{
    if (!f->hasFrontSpeed) {
        f->frontSpeed = link_->ballVelocity(tuning_->frontBallIndex).length();
        f->hasFrontSpeed = true;
    }
    return f->frontSpeed;
}

namespace {

bool Same(const StringIdLeaky& a, const StringIdLeaky& b) { return a.chars() == b.chars(); }

}  // namespace

// Keeps the name until the link reports the emotion inactive, so the stop is requested again on
// later steps if the emotion lingers. While the rider's name is kept, riderAnimations holds back
// the ready and in-air emotions.
void HovercraftViewable::stopTrigger(StringIdLeaky* active)
{
    if (!active->chars())
        return;
    link_->stopEmotion(*active, 0);
    if (!link_->isEmotionActive(*active))
        *active = StringIdLeaky();
}

// Moves from one emotion to another without overlap: the old one is stopped, and the new one
// starts only in a step where the old is no longer active, which may be a later call. An emotion
// that ends by itself is not started again while the same name is wanted. An empty wanted name
// just clears the slot.
void HovercraftViewable::followTrigger(StringIdLeaky* active, const StringIdLeaky& wanted)
{
    if (Same(*active, wanted))
        return;
    if (active->chars())
        link_->stopEmotion(*active, 0);
    if (active->chars() && link_->isEmotionActive(*active))
        return;  // the old one is still stopping
    *active = StringIdLeaky();
    if (wanted.chars()) {
        link_->startEmotion(wanted);
        *active = wanted;
    }
}

// Needs both a control record and tuning_, which step checks. It steers the rider's lean, then the
// trick emotions, then the ready and in-air emotions, which give way to an active trick emotion.
void HovercraftViewable::riderAnimations(Frame* frame)
{
    const HovercraftControl& control = *frame->control;
    const HovercraftBallRecord* records = frame->records;
    const u64 rider = frame->rider;
    const HovercraftTuning& t = *tuning_;
    Triple front, rear, frontVelocity, rearVelocity, rootVelocity;
    link_->ballPositionVelocity(t.frontBallIndex, &front, &frontVelocity);
    // Stored for the sound pass, which then does not have to ask for the front ball's velocity
    // again.
    frame->frontSpeed = frontVelocity.length();
    frame->hasFrontSpeed = true;
    link_->ballPositionVelocity(t.rearBallIndex, &rear, &rearVelocity);
    link_->ballPositionVelocity(t.rootBallIndex, nullptr, &rootVelocity);
    // The board frame's back axis (as MathFrontBackBottomToRightUpBack makes it): from the front
    // ball toward the rear one, up when the two coincide.
    Triple ahead;
    ahead.setToDifference(front, rear);
    const double aheadLength = ahead.length();
    // Guards the division below when the front and rear balls share a position.
    if (aheadLength > 1e-12) {
        // normalize, with the length just taken
        const double f = 1.0 / aheadLength;
        ahead.set(ahead.x() * f, ahead.y() * f, ahead.z() * f);
    } else {
        ahead.set(0, 1, 0);
    }
    Triple back;
    back.setToInverse(ahead);
    const Triple g = link_->globalUpAt(front);
    // The three ball speeds are summed here and averaged by the 0.33333 below. With the header's
    // default avAnim values, an average speed of 0.3 gives 0.3 plus the 0.1 offset; a downward
    // pitch of 0.2 takes off 0.2, leaving about 0.2.
    const double speeds = rootVelocity.length() + rearVelocity.length() + frame->frontSpeed;
    // Positive when the back axis leans toward global up, that is, when the nose points down.
    // Nose-up attitudes are cut to zero in the next expression, so they do not add to the lean.
    const double down = Triple::dotProduct(back, g);
    const double forwardBack =
        Clamp(speeds * 0.33333 / t.avAnimSpeedMax * t.avAnimSpeedInfluence + t.avAnimForwardBackOffset -
                  (down > 0.0 ? down : 0.0) / t.avAnimPitchDownMax * t.avAnimPitchDownInfluence,
              -1.0, 1.0);
    // The rider's look is measured as the seat's front direction along the board's right and up
    // axes. Without a rider both stay zero, which leaves the lean centred.
    double side = 0.0, upDown = 0.0;
    if (rider != 0) {
        const Triple f = link_->seatOrientation(t.driverSeat).front();
        const Frame& o = axes(frame);
        side = Triple::dotProduct(o.right, f);
        upDown = Triple::dotProduct(o.up, f);
    }
    link_->setEmotionAttribute(t.riderEmotionAttributeName, side, upDown, forwardBack);

    // Outside trick mode and airborne tricks the lookup is skipped, so ordinary key presses that
    // match a trick's mask trigger nothing. The no-trick value must be tested before it is used as
    // an index.
    const u32 trick = control.trickMode || control.airborneTrick ? HovercraftFindTrick(t, &control) : HovercraftNoTrick;
    if (trick != HovercraftNoTrick) {
        followTrigger(&activeRiderTrigger_, t.tricks[trick].riderTriggerName);
        followTrigger(&activeObjectTrigger_, t.tricks[trick].objectTriggerName);
    } else {
        stopTrigger(&activeRiderTrigger_);
        stopTrigger(&activeObjectTrigger_);
    }

    // Contact kind 1 on both the front and the rear ball counts as airborne; the root ball is not
    // asked. Without records the craft counts as not airborne.
    const bool airborne = records && records[HovercraftFrontRecord].contact.kind == 1 &&
                          records[HovercraftRearRecord].contact.kind == 1;
    // An emotion the configuration does not name is neither started nor stopped.
    auto active = [&](const StringIdLeaky& n) { return n.chars() && link_->isEmotionActive(n); };
    auto start = [&](const StringIdLeaky& n) {
        if (n.chars() && !link_->isEmotionActive(n))
            link_->startEmotion(n);
    };
    const StringIdLeaky& inAir = t.inAirEmotionName;
    // Crouching is tested before airborne, so a rider who crouches in the air gets the ready
    // emotion. With no rider, or while a trick emotion is still held, the last branch stops both.
    if (rider != 0 && !activeRiderTrigger_.chars() && control.crouch) {
        if (active(inAir))
            link_->stopEmotion(inAir, 0);
        start(readyEmotion_);
    } else if (rider != 0 && !activeRiderTrigger_.chars() && airborne) {
        if (active(readyEmotion_))
            link_->stopEmotion(readyEmotion_, 1);
        start(inAir);
    } else {
        if (active(inAir))
            link_->stopEmotion(inAir, 0);
        if (active(readyEmotion_))
            link_->stopEmotion(readyEmotion_, 1);
    }
}

// Flattens the on/off outputs of the per-condition lists into pairs of condition and effect, so
// that effects walks one short list per step.
void HovercraftViewable::readFxControls()
{
    for (auto& list : fxCtrlLists_)
        list.clear();
    fxSwitches_.clear();
    readFxControlLists();
    for (u32 c = 0; c < HcFxConditionCount; ++c)
        for (const HovercraftFxCtrlDesc& d : fxCtrlLists_[c])
            if (d.onOff)
                fxSwitches_.push_back({c, d.fxIndex});
}

void HovercraftViewable::readFxControlLists()
{
    const ScriptValue* given = link_->readConfigValue(u"fxCtrls");
    const ScriptValue fx = link_->annotateTableWithName(given ? *given : ScriptValue());
    if (!fx.isTable())
        return;
    // Ordered by the HcFx condition values. The position found here is the list index and also the
    // index into the conditions array in effects, so all three must agree.
    static const char16_t* const inputs[HcFxConditionCount] = {u"HbNitro",    u"HbEngine", u"HbTrick",
                                                               u"HbDirtKick", u"HbThrust", u"HbBrakeThrust"};
    ScriptValue list(fx);
    const int n = list.getTableLength();
    // Script tables count from 1. Elements that are not tables, or whose input is not a known
    // name, are skipped.
    for (int i = 1; i <= n; ++i) {
        const ScriptValue element = fx[static_cast<unsigned>(i)];
        if (!element.isTable())
            continue;
        const ScriptValue input = element["input"];
        if (!input.isString())
            continue;
        const std::u16string_view name(static_cast<const WChar*>(input));
        u32 c = 0;
        while (c < HcFxConditionCount && name != inputs[c])
            ++c;
        if (c == HcFxConditionCount)
            continue;
        ScriptValue output = element["output"];
        const int m = output.isTable() ? output.getTableLength() : 0;
        std::vector<HovercraftFxCtrlDesc>& descs = fxCtrlLists_[c];
        // Replaces the whole list, so when two elements name the same input, the later one wins. A
        // missing output table leaves an empty list.
        descs.assign(static_cast<size_t>(m), HovercraftFxCtrlDesc());
        for (int j = 1; j <= m; ++j) {
            const ScriptValue out = output[static_cast<unsigned>(j)];
            const ScriptValue fxName = out.isTable() ? out["fx"] : ScriptValue();
            // An output without a string for its effect name gets index -1, and its entry stays so
            // that list positions match the script's.
            descs[j - 1].fxIndex = fxName.isString() ? link_->findFx(StringId(static_cast<const WChar*>(fxName))) : -1;
            if (out.isTable()) {
                const ScriptValue onOff = out["onOff"];
                // The number 0 and the empty string count as off here even where isTrue accepts
                // them.
                descs[j - 1].onOff = onOff.isTrue() && !(onOff.isNumber() && static_cast<double>(onOff) == 0.0) &&
                                     !(onOff.isString() && *static_cast<const WChar*>(onOff) == 0);
            }
        }
    }
}

// Without a celebrations table the list stays empty, and completed tricks pass without a
// celebration.
void HovercraftViewable::readCelebrations()
{
    celebrations_.clear();
    const ScriptValue* given = link_->readConfigValue(u"celebrations");
    if (!given || !given->isTable())
        return;
    ScriptValue table(*given);
    const int n = table.getTableLength();
    auto name = [](const ScriptValue& v) {
        return v.isString() ? StringIdToStringIdLeaky(StringId(static_cast<const WChar*>(v))) : StringIdLeaky();
    };
    // A missing or non-numeric field becomes 0, so an element without a threshold is open to a
    // score of 0 and the volume defaults to silence.
    auto number = [](const ScriptValue& v) { return v.isNumber() ? static_cast<double>(v) : 0.0; };
    for (int i = 1; i <= n; ++i) {
        const ScriptValue e = table[static_cast<unsigned>(i)];
        HovercraftTrickCelebrationDesc d;
        // An element that is not a table still adds an entry, holding the description's default
        // values.
        if (e.isTable()) {
            d.threshold = number(e["threshold"]);
            d.riderEmotionName = name(e["riderEmotionName"]);
            d.objectEmotionName = name(e["objectEmotionName"]);
            d.name = name(e["name"]);
            const ScriptValue sound = e["sound"];
            d.sound = sound.isString() ? link_->findSound(static_cast<const WChar*>(sound)) : nullptr;
            d.volume = number(e["volume"]);
        }
        celebrations_.push_back(d);
    }
    // Strictly smaller thresholds move forward; equal ones keep their order.
    const size_t count = celebrations_.size();
    // findCelebration depends on this ascending order. Each pass carries the smallest remaining
    // threshold to position i: 300, 100, 200 becomes 100, 300, 200 and then 100, 200, 300.
    for (size_t i = 0; i < count; ++i)
        for (size_t j = count - 1; j > i; --j)
            if (celebrations_[j].threshold < celebrations_[j - 1].threshold)
                std::swap(celebrations_[j], celebrations_[j - 1]);
}

// Returns the last entry whose threshold does not exceed the score. With thresholds 100, 200, 200
// and 500, a score of 250 gives the second 200, and a score of 50 gives null. The pointer leads
// into celebrations_, so it must not be kept across readCelebrations.
const HovercraftTrickCelebrationDesc* HovercraftViewable::findCelebration(double score) const
{
    const HovercraftTrickCelebrationDesc* found = nullptr;
    for (const HovercraftTrickCelebrationDesc& c : celebrations_) {
        if (c.threshold > score)
            break;
        found = &c;
    }
    return found;
}

// Emotions start at once, but the sound is only queued for celebrationSound, which runs in the
// sound pass. If a step has no drawer, the request waits for one that does. A second sound queued
// before then replaces the first.
void HovercraftViewable::celebrate()
{
    if (!scoring_.trickComplete())
        return;
    const HovercraftTrickCelebrationDesc* c = findCelebration(scoring_.completedScore());
    if (!c)
        return;
    if (c->riderEmotionName.chars())
        link_->startEmotion(c->riderEmotionName);
    if (c->objectEmotionName.chars())
        link_->startEmotion(c->objectEmotionName);
    if (c->sound) {
        celebrationSoundPending_ = true;
        celebrationSoundVolume_ = c->volume;
        celebrationSound_ = c->sound;
    }
}

void HovercraftViewable::effects(const Frame& f)
{
    const HovercraftControl* control = f.control;
    const HovercraftSimState* state = f.state;
    const HovercraftBallRecord* records = f.records;
    // Either form of trick blocks the nitro and thrust effects below; the brake effect is not
    // affected by it.
    const bool trick = control && (control->trickMode || control->airborneTrick);
    // Reads records without a check, so each use below is placed behind a test that records is not
    // null.
    auto kind = [&](u32 slot) { return records[slot].contact.kind; };
    // Ordered by the HcFx condition values. Without a control record only the second and fourth
    // entries can be true, since they depend on the rider and on the balls' contacts.
    const bool conditions[HcFxConditionCount] = {
        control && control->action1 && state && state->nitroLevel != 0.0 && state->mode == HovercraftThrusting &&
            tuning_ && tuning_->useNitro && !trick,
        f.rider != 0,
        trick,
        records && (kind(HovercraftFrontRecord) == 3 || kind(HovercraftFrontRecord) == 4 ||
                    kind(HovercraftRearRecord) == 3 || kind(HovercraftRearRecord) == 4),
        control && control->forward && !trick,
        control && control->backward && !(records && kind(HovercraftFrontRecord) == 1 && kind(HovercraftRearRecord) == 1),
    };
    for (const FxSwitch& s : fxSwitches_)
        link_->setFxOn(s.fxIndex, conditions[s.condition]);
    // Kept for nitroKeySound, which chooses its cue from whether nitro really works in this step
    // and not from the key alone.
    nitroActive_ = conditions[HcFxNitro];
}

// Plays the queued sound in one step and forgets it in the next, when nothing is pending. A
// celebration that arrives with no rider is dropped, not saved for later.
void HovercraftViewable::celebrationSound(bool ridden)
{
    if (ridden && celebrationSoundPending_ && celebrationSound_) {
        // This sound is not one of the sounds_ entries, so the master scalar that setSoundParams
        // would apply has to be multiplied in here.
        const double master = t_.masterSoundAmpScalar;
        link_->setSoundVolume(celebrationSound_, celebrationSoundVolume_ * master);
        link_->setSoundRange(celebrationSound_, 20.0);
        link_->setSoundPlaying(celebrationSound_, true);
    } else {
        celebrationSound_ = nullptr;
        celebrationSoundVolume_ = 0.5;
    }
    celebrationSoundPending_ = false;
}

void HovercraftViewable::soundPass(PixHovercraftStepDrawer* drawer, Frame* f)
{
    const HovercraftBallRecord* records = f->records;
    const HovercraftSimState* state = f->state;
    const HovercraftControl* control = f->control;
    const u64 rider = f->rider;
    const bool ridden = rider != 0;
    const bool airborne = records && records[HovercraftFrontRecord].contact.kind == 1 &&
                          records[HovercraftRearRecord].contact.kind == 1;
    PixEnvironment* env = link_->environment();
    static const StringId pilotDoid(u"pilotDoid");
    const u64 pilot = env ? env->integerVariable(pilotDoid, 0) : 0;
    // True only when the rider is this environment's own pilot. A pilot value of 0, also used when
    // there is no environment, matches nobody. The trick cues and the debug panel depend on this.
    const bool local = pilot != 0 && ridden && rider == pilot;
    trickStartSounds(control, airborne, local);
    nitroKeySound(control);
    celebrationSound(ridden);
    engineSoundSwitch(ridden, airborne, f);
    static const StringId showPhysics(u"showhcphysics");
    // tuning_ is part of the test because physicsDebugView reads the ball indices and the driver's
    // seat from it unchecked.
    if (env && tuning_ && env->integerVariable(showPhysics, 0) != 0)
        physicsDebugView(drawer, records, state, rider, local);
}

void HovercraftViewable::physicsDebugView(PixHovercraftStepDrawer* drawer, const HovercraftBallRecord* records,
                                          const HovercraftSimState* state, u64 rider, bool local)
{
    drawer->prepare();
    // The order matters: the same index i picks the ball here and its entry in records, where the
    // front and rear come before the root.
    const s32 balls[3] = {tuning_->frontBallIndex, tuning_->rearBallIndex, tuning_->rootBallIndex};
    Triple sum(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const double r1 = records ? records[i].radius : 1.0;
        const double r2 = records ? records[i].contactSearchDistance : 1.0;
        Triple position, velocity;
        link_->ballPositionVelocity(balls[i], &position, &velocity);
        // Adds a third of each ball's velocity, so after the loop sum holds their average.
        sum.addScaled(velocity, 0.33333);
        drawer->setTransform(position, FastOri::identity(), 1.0);
        // Red marks a sliding ball. The root ball, at index 2, is never marked.
        if (records && i < 2 && records[i].sliding)
            drawer->setColour(255, 0, 0);
        else
            drawer->setColour(255, 255, 255);
        drawer->setAlpha(48);
        drawer->sphere(r1, 8, 8);
        drawer->setAlpha(255);
        drawer->setColour(0, 0, 0);
        drawer->sphere(0.05, 3, 3);
        drawer->setColour(255, 255, 255);
        drawer->setAlpha(24);
        drawer->sphere(r2, 8, 8);
    }
    drawer->axes(1.0);
    drawer->setTransform(link_->position(), rider ? link_->seatOrientation(tuning_->driverSeat) : FastOri::identity(),
                         1.0);
    drawer->setColour(255, 255, 255);
    drawer->setAlpha(255);
    drawer->axes(1.0);
    // Clearing the average and the peak here makes both start afresh when the pilot rides this
    // craft again.
    if (!local) {
        smoothedBallVelocity_ = Triple(0, 0, 0);
        peakBallSpeed_ = 0.0;
        return;
    }
    Triple d;
    d.setToDifference(sum, smoothedBallVelocity_);
    // Closes half the gap to the new average on each step: from rest at a constant 8, the smoothed
    // value goes 4, 6, 7. The peak below follows this smoothed speed, so a spike of one step
    // counts only in part.
    smoothedBallVelocity_.addScaled(d, 0.5);
    const double speed = smoothedBallVelocity_.length();
    if (speed > peakBallSpeed_)
        peakBallSpeed_ = speed;
    // The panel needs the 2-D renderer; without it the panel is skipped.
    if (!twodRenderer_)
        return;
    HovercraftDebugPanel panel;
    panel.values[0] = speed;
    panel.values[1] = peakBallSpeed_;
    panel.values[2] = state ? state->nitroLevel : 0.0;
    panel.shown[0] = panel.shown[1] = panel.shown[2] = true;
    panel.draw(twodRenderer_);
}

// Decides the trick cues for the local pilot. Success sounds once on entering trick mode. Failure
// sounds when action0 is released in the air without trick mode, after the buffer has run out, and
// at most once until the craft has been down again.
void HovercraftViewable::trickStartSounds(const HovercraftControl* control, bool airborne, bool local)
{
    const s32 buffer = t_.trickModeTimeBufferAfterKeyRelease;
    if (local && control && control->trickMode) {
        if (!trickSuccessPlayed_) {
            play(HcTrickStartSuccess, true);
            trickSuccessPlayed_ = true;
        }
        trickFailCountdown_ = buffer;
    } else if (local && airborne) {
        // Counted down before the test below. With a buffer of 15, releases in the first 14
        // airborne steps after trick mode stay silent and one in the 15th can sound.
        if (trickFailCountdown_ > 0)
            --trickFailCountdown_;
        if (control && !control->action0 && lastAction0Key_ && trickFailCountdown_ == 0 && !trickFailPlayed_) {
            play(HcTrickStartFail, true);
            trickFailPlayed_ = true;
        }
        trickSuccessPlayed_ = false;
    } else if (local) {
        // On the ground everything is rearmed. This is the only branch that clears
        // trickFailPlayed_, which limits the failure cue to one per flight.
        trickFailCountdown_ = buffer;
        trickFailPlayed_ = false;
        trickSuccessPlayed_ = false;
    } else {
        trickSuccessPlayed_ = false;
        trickFailCountdown_ = buffer;
    }
    // Updated on every path, so that a release is recognised by comparing with the step just
    // before. A missing control record counts as a released key.
    lastAction0Key_ = control && control->action0;
}

// Sounds on the press of the key, not while it is held, by comparing with the last known key
// state. Without a control record that state is kept, so a gap in the records does not look like a
// new press.
void HovercraftViewable::nitroKeySound(const HovercraftControl* control)
{
    if (!control)
        return;
    if (control->action1 && !lastNitroKey_) {
        // The disabled cue is used only if it was set up and nitro did not engage in this step;
        // otherwise the ordinary cue plays.
        const HovercraftSound cue = sounds_[HcNitroDisabled] && !nitroActive_ ? HcNitroDisabled : HcNitro;
        // A cue left over from an earlier press is switched off first, so that a quick second
        // press begins it again.
        if (playing(cue))
            play(cue, false);
        play(cue, true);
    }
    lastNitroKey_ = control->action1;
}

// Compares the last step with this one to tell idling, mounting, riding and dismounting apart. The
// step of mounting only starts the sounds; mixing by speed begins on the next.
void HovercraftViewable::engineSoundSwitch(bool ridden, bool airborne, Frame* f)
{
    const HovercraftControl* control = f->control;
    // Set before the branches because rideSoundStep uses it for the trick pitch bend.
    trickPitchActive_ = ridden && control && (control->trickMode || control->airborneTrick);
    if (!wasRidden_ && !ridden)
        idleSoundStep();
    else if (!wasRidden_)
        startEngineSounds();
    else if (ridden)
        rideSoundStep(tuning_ ? frontSpeed(f) : 0.0, airborne, f);
    else
        stopEngineSounds();
    wasRidden_ = ridden;
}

// Lets an unridden engine fade out: a timed fade until idleEndTime_, then coolDownSound until the
// sound stops. The end is 3 seconds away when no fade was set up, and 20 seconds after a dismount.
void HovercraftViewable::idleSoundStep()
{
    coolDownRideSounds();
    if (idleEndTime_ == -1.0) {
        restartIdleEngine();
        idleEndTime_ = Now() + 3.0;
    }
    const double now = Now();
    if (now < idleEndTime_) {
        // The factor falls from 1 to 0 over the fade but is applied to the current volume, so it
        // compounds: factors of 0.9 and then 0.8 leave 0.72 of the start, not 0.8.
        const double f = Lin(idleStartTime_, idleEndTime_, 1.0, 0.0, now);
        scaleSound(HcEngine, f);
        if (t_.engineSoundPhaserOn)
            scaleSound(HcEnginePhaser, f);
    } else {
        coolDownSound(HcEngine);
        if (t_.engineSoundPhaserOn)
            coolDownSound(HcEnginePhaser);
    }
}

// Clears the height and load left from an earlier ride and widens the engine's range from the idle
// 35 to 100. mixSound does not touch the range, so it stays wide until restartIdleEngine narrows
// it again.
void HovercraftViewable::startEngineSounds()
{
    lastGroundHeight_ = 0.1;
    engineLoadLevel_ = 0.0;
    play(HcStartUp, true);
    if (exists(HcEngine))
        link_->setSoundRange(sounds_[HcEngine], 100.0);
    if (t_.engineSoundPhaserOn) {
        rerollPhaserPitch();
        if (exists(HcEnginePhaser))
            link_->setSoundRange(sounds_[HcEnginePhaser], 100.0);
    }
}

// Sets a 20-second end before restarting the idle sound. Because the end time is then no longer
// -1, the idle steps that follow continue this fade and do not start their own.
void HovercraftViewable::stopEngineSounds()
{
    idleEndTime_ = Now() + 20.0;
    play(HcShutDown, true);
    restartIdleEngine();
    coolDownRideSounds();
}

// Turns the speed fraction x into amplitudes and a pitch. Without the load sound, speed alone
// decides and loadAmp is left untouched, so the caller has to initialise it. With it, a load level
// that builds up under thrust sets the pitch, and speed shares the volume between engine and load.
void HovercraftViewable::engineSoundLevels(double x, u32 mode, double* engineAmp, double* loadAmp, double* enginePitch)
{
    x = Clamp(x, 0.0, 1.0);
    if (!t_.engineSoundLoadOn) {
        *engineAmp = Lin(0, 1, t_.engineSoundAmpMin, t_.engineSoundAmpMax, x);
        *enginePitch = Lin(0, 1, t_.engineSoundPitchMin, t_.engineSoundPitchMax, x);
        return;
    }
    // With engineSoundAccelSecs at 2, a thrusting step adds 1/60, so full load takes 60 steps. In
    // any other mode the level shrinks by a factor: at 0.9 it goes from 1 to 0.9 and then 0.81.
    if (mode == HovercraftThrusting)
        engineLoadLevel_ += 1.0 / (t_.engineSoundAccelSecs * 30.0);
    else
        engineLoadLevel_ *= t_.engineSoundCoastRamp;
    // The additions would otherwise run past 1. It also turns the infinite step that an
    // acceleration time of zero produces into full load at once.
    engineLoadLevel_ = Clamp(engineLoadLevel_, 0.0, 1.0);
    *enginePitch = Lin(0, 1, t_.engineSoundPitchMin, t_.engineSoundPitchMax, engineLoadLevel_);
    // The engine's share is speed relative to load. At x 0.2 and load 0.8, t is 0.25, so the load
    // sound is driven by 0.6 and the engine by 0.2. Once speed reaches the load level, t is 1 and
    // the load sound falls to its minimum.
    const double t = Lin(0, engineLoadLevel_, 0, 1, x);
    *loadAmp = Lin(0, 1, t_.engineSoundAmpMin, t_.engineSoundLoadAmpMax, (1.0 - t) * engineLoadLevel_);
    *engineAmp = Lin(0, 1, t_.engineSoundAmpMin, t_.engineSoundAmpMax, t * engineLoadLevel_);
}

// Gives a whoosh level from a heading change or tilt d and a speed v. Below the minimum speed it
// is silent; above it the result never falls under whooshSoundAmpMin.
double HovercraftViewable::whooshLevel(double d, double v) const
{
    if (v < t_.whooshSoundMinVel)
        return 0.0;
    if (d > t_.whooshSoundHeadingDiffMax)
        d = t_.whooshSoundHeadingDiffMax;
    const double a =
        Lin(t_.whooshSoundHeadingDiffMin, t_.whooshSoundHeadingDiffMax, t_.whooshSoundAmpMin, t_.whooshSoundAmpMax, d);
    // Speed counts double, so the full level is reached at half of whooshSoundMaxVel. With a
    // maximum of 16, a minimum of 2 and a full amplitude of 0.6, a speed of 4 gives 0.3 and a
    // speed of 8 gives 0.6.
    const double w = Clamp(2.0 * v, t_.whooshSoundMinVel, t_.whooshSoundMaxVel);
    return Clamp(a * w / t_.whooshSoundMaxVel, t_.whooshSoundAmpMin, t_.whooshSoundAmpMax);
}

// Mixes the riding sounds from speed, height, tilt and heading. It compares with the heading and
// height of the previous ride step, so it must run once per step.
void HovercraftViewable::rideSoundStep(double speed, bool airborne, Frame* f)
{
    const HovercraftSimState* state = f->state;
    const HovercraftControl* control = f->control;
    // A ridden frame without the state record mixes as coasting straight ahead.
    const u32 mode = state ? state->mode : HovercraftCoasting;
    // Falling back on the last heading makes the change zero, so a missing state record cannot set
    // off a heading whoosh.
    const double riderHeading = state ? state->riderHeading : lastRiderHeading_;
    const double x = Lin(0, t_.maxVelocity, 0, 1, speed);
    double h = link_->heightAboveSurface(3.3, link_->position());
    // A height of exactly 0 is taken as no usable answer, and the last height stands in. Right
    // after mounting that is the 0.1 set by startEngineSounds.
    if (h == 0.0)
        h = lastGroundHeight_;
    lastGroundHeight_ = h;
    const Frame& o = axes(f);
    const double bz = Abs(o.back.z()), rz = Abs(o.right.z());

    double engineAmp = 0.0, loadAmp = 0.0, enginePitch = 0.0;
    engineSoundLevels(x, mode, &engineAmp, &loadAmp, &enginePitch);
    if (t_.engineSoundHeightOn)
        enginePitch += heightPitchFlat_ ? t_.engineSoundHPitchMin
                                        : Lin(0, t_.engineSoundHeightMax, t_.engineSoundHPitchMin,
                                              t_.engineSoundHPitchTop, h);
    // The draw is subtracted, so the wobble only lowers the pitch, by up to the configured amount.
    if (t_.engineSoundRandomAmount > 1e-12)
        enginePitch -= link_->randomUnit() * t_.engineSoundRandomAmount;
    // The bend is added after the other offsets, and the sum is limited to -1 to 1 only in this
    // case.
    if (trickPitchActive_)
        enginePitch = Clamp(enginePitch + t_.soundTrickModePitchBend, -1.0, 1.0);
    mixSound(HcEngine, engineAmp, enginePitch, true);
    if (t_.engineSoundLoadOn)
        mixSound(HcEngineLoad, loadAmp, enginePitch, true);
    if (t_.engineSoundPhaserOn)
        mixSound(HcEnginePhaser, engineAmp, enginePitch + enginePhaserPitch_, true);

    // Height scales both loudness and pitch. With a speed level of 0.5 and a height factor of 0.5,
    // the amplitude is 0.25. At practically zero the sound is switched off and not left running
    // silently.
    if (t_.groundSoundOn) {
        const double a = MathInterpolateNthDegree(0, 1, 0, t_.groundSoundAmpMax, x, 0.85);
        const double p = MathInterpolateNthDegree(0, 1, t_.groundSoundPitchMin, t_.groundSoundPitchMax, x, 0.85);
        const double s = Lin(0, t_.groundSoundHeightMax, t_.groundSoundScalerBottom, t_.groundSoundScalerTop, h);
        const double amp = Clamp(a * s, 0.0, 1.0);
        mixSound(HcGround, amp, Clamp(p * s, -1.0, 1.0), amp > 1e-12);
    }

    // Loudness is speed times the z part of the back axis, so either one at zero can silence the
    // sound. At a speed level of 0.4 and a z part of 0.25 the amplitude is 0.1. The yaw sound does
    // the same with the right axis.
    const double pitchAmp = Lin(0, 1, t_.pitchSoundAmpMin, t_.pitchSoundAmpMax, x) * bz;
    mixSound(HcPitch, pitchAmp, Lin(0, 1, t_.pitchSoundPitchMin, t_.pitchSoundPitchMax, bz), pitchAmp > 1e-12);
    const double yawAmp = Lin(0, 1, t_.yawSoundAmpMin, t_.yawSoundAmpMax, x) * rz;
    mixSound(HcYaw, yawAmp, Lin(0, 1, t_.yawSoundPitchMin, t_.yawSoundPitchMax, rz), yawAmp > 1e-12);

    // The heading value is the change since the last ride step, while the tilt value is the tilt
    // itself. A steady tilt above the threshold therefore starts the positive whoosh again
    // whenever it has ended.
    const double dHead = Abs(riderHeading - lastRiderHeading_);
    const double dTilt = bz;
    const double dMin = t_.whooshSoundHeadingDiffMin;
    // Whether a whoosh plays and its level, from one question to the link.
    auto playingLevel = [&](HovercraftSound s, double* level) {
        double volume = 0.0;
        if (!exists(s) || !link_->soundPlayingVolume(sounds_[s], &volume))
            return false;
        *level = unmastered(volume);
        return true;
    };
    // The heading's level, worked out once for both whooshes.
    double headLevel = 0.0;
    bool hasHeadLevel = false;
    auto headingLevel = [&] {
        if (!hasHeadLevel) {
            headLevel = whooshLevel(dHead, speed);
            hasHeadLevel = true;
        }
        return headLevel;
    };
    double posLevel = 0.0, negLevel = 0.0;
    // A whoosh starts at the level for a difference of 1.0, whatever the real one is. While it
    // plays, the level is only raised, never lowered, so a turn that eases off does not cut the
    // sound short.
    if (!playingLevel(HcWhooshPos, &posLevel)) {
        if ((dHead > dMin && riderHeading > lastRiderHeading_) || dTilt > dMin) {
            setSoundParams(HcWhooshPos, whooshLevel(1.0, speed), Keep, Keep);
            play(HcWhooshPos, true);
        }
    } else {
        const double a = headingLevel(), b = whooshLevel(dTilt, speed);
        const double target = a > b ? a : b;
        if (posLevel < target)
            setSoundParams(HcWhooshPos, target, Keep, Keep);
    }
    // Answers only to a falling heading; tilt belongs to the positive whoosh, so a tilt alone
    // never starts both.
    if (!playingLevel(HcWhooshNeg, &negLevel)) {
        if (dHead > dMin && riderHeading < lastRiderHeading_) {
            setSoundParams(HcWhooshNeg, whooshLevel(1.0, speed), Keep, Keep);
            play(HcWhooshNeg, true);
        }
    } else {
        const double target = headingLevel();
        if (negLevel < target)
            setSoundParams(HcWhooshNeg, target, Keep, Keep);
    }

    // Braking sounds only when the craft is not airborne. Releasing the key or taking off fades
    // the sound step by step and does not cut it.
    if (control && control->backward && !airborne) {
        mixSound(HcBrake, Lin(0, 1, t_.brakeSoundAmpMin, t_.brakeSoundAmpMax, x),
                 Lin(0, 1, t_.brakeSoundPitchMin, t_.brakeSoundPitchMax, x), true);
    } else {
        coolDownSound(HcBrake);
    }
    // Has to come after the whoosh tests, which need the previous step's heading to find the
    // change and its direction.
    lastRiderHeading_ = riderHeading;
}
