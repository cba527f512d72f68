/*
 * Manages a paintgun's ammunition: the count per step, the settings, and the paint's look and
 * sound. The count lives in the state manager, which is served by initState and stepState;
 * setAmmoAtStep puts in counts from outside. Settings live in cache_, written by setEdprop or
 * applyDasp, and step lets the cache notify this object before it is flushed. A hit enters through
 * paintedAt, which splashes, plays sounds and schedules drips that stepDrips works off in later
 * steps. Sounds exist only between entering and leaving the operating run mode.
 */
#include "Paintgun/PaintgunAmmoHelper.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Fx/PiFxLiquidSplatter2.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "HostApi/PixHostManDira.h"
#include "LogApi/Log.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"
#include "Paintgun/PaintgunEdprops.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivSingleBall.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Swob/SwobEdprops.h"
#include "Swob/SwobQuantize.h"
#include "Tex/PixTexAsset.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"
#include "Viewer/ViewableHelper1.h"

#include <algorithm>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Paintgun");

// An index equal to PaletteSize, one past the table, is how colorChanged marks a colour given as
// rgb instead of by index.
constexpr u32 PaletteSize = 6;
const u32 Palette[PaletteSize] = {0xFF3CFFAF, 0xFFDC8B64, 0xFF32F4FF, 0xFFC897F5, 0xFFCF469B, 0xFF2832CF};

u32 Count(const void* state)
{
    // The state is a raw block of bytes; memcpy reads the count without assuming its alignment.
    u32 v = 0;
    std::memcpy(&v, state, sizeof v);
    return v;
}

StringIdLeaky Interned(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The smoke of a paint ball: each colour byte 0..255 brought to 71..155, opaque.
u32 SmokeColor(u32 paint)
{
    // Starts opaque and visits the three low bytes, so the paint's own top byte is dropped. For
    // 0xFF3CFFAF, 60 becomes 90, 255 becomes 155 and 175 becomes 128 after truncation: 0xFF5A9B80.
    u32 out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const u32 b = (paint >> shift) & 0xFF;
        out |= static_cast<u32>(b * 84.0 / 255.0 + 71.0) << shift;
    }
    return out;
}

// Takes the pointer by reference so that the owner's copy is nulled too; a second call then does
// nothing.
void Release(PiFxSmokeTrail2*& trail)
{
    if (trail)
        trail->deleteMe();
    trail = nullptr;
}

}  // namespace

// pushToPull_ is sized for one u32, the count. makers_ holds the functions that create the
// effects, and setUpSplatter goes through it.
PaintgunAmmoHelper::PaintgunAmmoHelper() : pushToPull_(sizeof(u32)), makers_{NewFxSmokeTrail2, NewFxLiquidSplatter2}
{
    cache_.clear();
    InitPaintgunAmmoHelperEdprops();
}

// Sounds and texture are given back by release, the two effects by deleteMe.
PaintgunAmmoHelper::~PaintgunAmmoHelper()
{
    releaseSounds();
    Release(aimTrail_);
    if (bulletTexture_)
        bulletTexture_->release();
    if (splatter_)
        splatter_->deleteMe();
}

void PaintgunAmmoHelper::setAimState(u32 state)
{
    // The scope keeps this object's domain entered until the method returns. Helpers such as
    // loadSounds and upAt open none of their own and run in the domain their caller has entered.
    FidInnerScope domain(this);
    ZLOG(sLog, 4, u"PaintgunAmmoHelper %lld: switching to aim state %d\n", static_cast<long long>(doid_),
         static_cast<int>(state));
    // Only a change between 0 and 1 has an effect, so repeating a state does not restart the
    // trail. State 1 removes the aim trail and state 0 builds a new one; without a viewer or
    // viewable helper, state 0 is merely recorded.
    if (state == 1 && aimState_ != 1) {
        aimState_ = 1;
        Release(aimTrail_);
    } else if (state == 0 && aimState_ != 0) {
        aimState_ = 0;
        if (hasViewer() && viewableHelper_) {
            RenderSettingsBlock settings;
            viewableHelper_->renderSettings(&settings);
            Release(aimTrail_);
            aimTrail_ = newSmokeTrail();
            setUpSmokeTrail(aimTrail_, &aimTrailNode_, settings);
        }
    }
}

void PaintgunAmmoHelper::setUpSmokeTrail(PiFxSmokeTrail2* trail, ViewerSubviewableDescNode* node,
                                         const RenderSettingsBlock& settings)
{
    FidInnerScope domain(this);
    trail->setRenderSettings(settings);
    trail->setPuffInitialRadius(0.06);
    // The environment may override growth rate and density. A missing variable reads as 0.0, and a
    // value below 1e-12, negative ones included, gives way to the built-in 0.2 here and 0.4 for
    // the density.
    double growth = environment_ ? EnvDoubleVariable(environment_, GetStringId(u"growthRate"), 0.0) : 0.0;
    if (growth < 1e-12)
        growth = 0.2;
    trail->setPuffRadiusGrowthRate(growth);
    double density = environment_ ? EnvDoubleVariable(environment_, GetStringId(u"density"), 0.0) : 0.0;
    if (density < 1e-12)
        density = 0.4;
    trail->setDensity(density);
    // The colour is read once, at set-up; colorChanged recolours the splatter but not a trail that
    // already exists.
    trail->setColor(SmokeColor(paintColor_));
    trail->setPuffLifespan(1.2);
    trail->setEnvironment(environment_);
    trail->setPuffTexture(GetStringId(u"Paintgun/smokeTrailPuff1.png"));
    trail->setStreakTexture(GetStringId(u"Paintgun/smokeTrailStreak1.png"));
    // Frames {u, v, width, height} of the streak texture.
    const double frames[4][4] = {{0, 1, 0.25, 0.5}, {0.125, 1, 0.25, 0.5}, {0, 0.875, 0.25, 0.5}, {0.125, 0.875, 0.25, 0.5}};
    // A cell wants start and end where the table has start and size: {0.125, 0.875, 0.25, 0.5}
    // becomes 0.125 to 0.375 in u and 0.875 to 1.375 in v.
    FxStreakCell cells[4];
    for (int i = 0; i < 4; ++i)
        cells[i] = {static_cast<float>(frames[i][0]), static_cast<float>(frames[i][0] + frames[i][2]),
                    static_cast<float>(frames[i][1]), static_cast<float>(frames[i][1] + frames[i][3])};
    trail->setStreakTextureCells(4, cells);
    trail->setTextureParameter(true, 1.0);
    trail->setSubviewableDesc(node);
    trail->setRunMode(RunModeOperating);
}

void PaintgunAmmoHelper::setUpSplatter(ViewerSubviewableDescNode* node, const RenderSettingsBlock& settings)
{
    FidInnerScope domain(this);
    // The splatter is made once. Later calls move it to the new node and leave settings unused;
    // colour and drop count are kept current by colorChanged and dropsMultiplierChanged.
    if (splatter_) {
        splatter_->setSubviewableDesc(node);
        return;
    }
    splatter_ = makers_.splatter();
    splatter_->setMemoryPool(7200);
    splatter_->setSubviewableDesc(node);
    splatter_->setColor(paintColor_);
    splatter_->setRenderSettings(settings);
    splatter_->setDropSizeSpread(0.1);
    // Three drops for each unit of the multiplier: the default of 5 gives 15 per burst.
    splatter_->setDropsPerBurst(static_cast<int>(3 * cache_.dropsMultiplier));
    splatter_->setRunMode(RunModeOperating);
}

void PaintgunAmmoHelper::drawSplatter()
{
    FidInnerScope domain(this);
    if (!splatter_)
        return;
    // The splatter advances here and not in step(), so its motion is tied to how often it is
    // drawn.
    splatter_->step();
    splatter_->render();
}

bool PaintgunAmmoHelper::splatterActive()
{
    FidInnerScope domain(this);
    return splatter_ && splatter_->isActive();
}

Triple PaintgunAmmoHelper::upAt(const Triple& position)
{
    auto* compass = environment_ ? static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName)) : nullptr;
    // Stays the answer when there is no environment or no compass in it.
    Triple up(0, 1, 0);
    if (compass)
        compass->upAt(&up, position, 0);
    return up;
}

void PaintgunAmmoHelper::splashAt(const Triple& position, const Triple& velocity, const Triple& normal)
{
    FidInnerScope domain(this);
    if (!splatter_)
        return;
    // Up can differ from place to place, so it is set anew before each splash.
    splatter_->setUpDirection(upAt(position));
    splatter_->splat(position, velocity, normal);
    // A hit gets the directed splat and this undirected one; splatterAt makes the second alone.
    splatter_->splatAt(position);
}

void PaintgunAmmoHelper::splatterAt(const Triple& position)
{
    FidInnerScope domain(this);
    if (!splatter_)
        return;
    splatter_->setUpDirection(upAt(position));
    splatter_->splatAt(position);
}

void PaintgunAmmoHelper::dropsMultiplierChanged()
{
    // Without a splatter nothing is lost, because setUpSplatter reads the multiplier itself.
    if (splatter_)
        splatter_->setDropsPerBurst(static_cast<int>(3 * cache_.dropsMultiplier));
}

void PaintgunAmmoHelper::setRunMode(u32 mode)
{
    FidInnerScope domain(this);
    // Loading and releasing hang on the change of mode, so setting the same mode twice neither
    // loads again nor drops a sound. setAmmoAtStep also picks its route by runMode_.
    if (mode == RunModeOperating && runMode_ != RunModeOperating)
        loadSounds();
    else if (mode != RunModeOperating && runMode_ == RunModeOperating)
        releaseSounds();
    runMode_ = mode;
}

void PaintgunAmmoHelper::loadSounds()
{
    PixSoundManager3* manager = environment_ ? GetSoundManager3(environment_) : nullptr;
    // The sources then stay as they were; the playing methods test for null and keep silent.
    if (!manager)
        return;
    WChar name[64];
    // Indices 0 to 3 are the hit sounds 1 to 4, and indices 4 to 6 the miss sounds 1 to 3 (6 - 3 =
    // 3). playHitSound picks by this split, so both must change together.
    for (int i = 0; i < 7; ++i) {
        if (i < 4)
            SnprintfU(name, 64, u"Paintgun/splat_hit_%d.ogg", i + 1);
        else
            SnprintfU(name, 64, u"Paintgun/splat_miss_%d.ogg", i - 3);
        splatSounds_[i] = MakeSoundSampleSource3d(manager, GetStringId(name), 0.1);
    }
    for (int i = 0; i < 4; ++i) {
        SnprintfU(name, 64, u"Paintgun/drip_%d.ogg", i + 1);
        dripSounds_[i] = MakeSoundSampleSource3d(manager, GetStringId(name), 0.1);
    }
    bulletHitSound_ = MakeSoundSampleSource3d(manager, GetStringId(u"Paintgun/BulletHit.ogg"), 0.85);
}

void PaintgunAmmoHelper::releaseSounds()
{
    auto drop = [](PixSoundSampleSource*& sound) {
        if (sound)
            sound->releaseSource();
        // Nulling makes a repeated release harmless, as when the destructor runs after the
        // operating mode was left.
        sound = nullptr;
    };
    for (PixSoundSampleSource*& sound : splatSounds_)
        drop(sound);
    for (PixSoundSampleSource*& sound : dripSounds_)
        drop(sound);
    drop(bulletHitSound_);
}

bool PaintgunAmmoHelper::hasViewer() const
{
    return environment_ && GetViewer(environment_) != nullptr;
}

PaintgunAmmoHelperBullet* PaintgunAmmoHelper::newBulletEffect(const RenderSettingsBlock& settings)
{
    FidInnerScope domain(this);
    return new PaintgunAmmoHelperBullet(*this, settings);
}

void PaintgunAmmoHelper::playHitSound(const Triple& position, int kind)
{
    const Triple still(0, 0, 0);
    PixSoundSampleSource* sound = nullptr;
    switch (kind) {
    case 0:
        // The cast truncates: a random 0.6 gives 2.4 and so index 2, the third hit sound.
        sound = splatSounds_[static_cast<int>(4 * LxRandom::getRandomDouble())];
        if (!sound)
            return;
        sound->setPitchBend(LxRandom::getRandomDouble() * 0.15);
        sound->set3dPositionAndRange(position, still, 80.0);
        sound->setVolume(1.0);
        break;
    case 1:
        // Truncation goes toward zero, so a random 0.5 gives -1.5, then -1, and index 4 + 1 = 5,
        // the second miss sound.
        sound = splatSounds_[4 - static_cast<int>(-3 * LxRandom::getRandomDouble())];
        if (!sound)
            return;
        sound->setPitchBend(LxRandom::getRandomDouble() * 0.15);
        sound->set3dPositionAndRange(position, still, 45.0);
        sound->setVolume(1.0);
        break;
    case 2:
        sound = dripSounds_[static_cast<int>(4 * LxRandom::getRandomDouble())];
        if (!sound)
            return;
        // Drips are far quieter than splats, reach 20 instead of 80 or 45, and vary more in pitch
        // so that the four samples sound less alike.
        sound->setVolume(0.075);
        sound->setPitchBend(LxRandom::getRandomDouble() * 0.75);
        sound->set3dPositionAndRange(position, still, 20.0);
        break;
    default:
        return;
    }
    // Hits share these sources, so the chosen one may still be playing for an earlier hit; it is
    // stopped to start afresh.
    if (sound->playState() != SoundPlayStateStopped)
        sound->stop();
    sound->play();
}

void PaintgunAmmoHelper::paintedAt(const Triple& position, const Triple& velocity, const Triple& normal,
                                   int splatKind)
{
    if (bulletHitSound_) {
        bulletHitSound_->set3dPosition(position);
        bulletHitSound_->play();
    }
    splashAt(position, velocity, normal);
    // Set before pendingDrips_, which is derived from it: 6 * 3 = 18 drips.
    dripTries_ = 3;
    playHitSound(position, splatKind);
    pendingDrips_ = 6 * dripTries_;
    dripPos_ = position;
    // Drips begin 0.85 after the hit on the platform clock. A new hit overwrites place, number and
    // start, so just the latest one drips.
    dripStart_ = (platformClock_ ? platformClock_->time() : 0.0) + 0.85;
}

void PaintgunAmmoHelper::stepDrips()
{
    // The test is <= 0 because the loop below can take off three in one step, bringing 1 down to
    // -2.
    if (pendingDrips_ <= 0 || !platformClock_)
        return;
    const double now = platformClock_->time();
    if (now <= dripStart_)
        return;
    // Drips not played by the end of the window are dropped. For a hit at 10.0 they can sound
    // after 10.85 and before 11.7.
    if (now >= dripStart_ + 0.85) {
        pendingDrips_ = 0;
        return;
    }
    // Each of the three tries succeeds on a draw above 0.92, which spaces the drips irregularly.
    // How many sound thus depends on how often step runs within the window.
    for (int i = 0; i < dripTries_; ++i)
        if (LxRandom::getRandomDouble() > 0.92) {
            playHitSound(dripPos_, 2);
            --pendingDrips_;
        }
}

void PaintgunAmmoHelper::applyDasp(const PaintgunAmmoHelperDasp& record)
{
    FidInnerScope domain(this);
    // The record is only stored here; the cache's notify is called from the next step.
    cache_.store(record);
}

void PaintgunAmmoHelper::adviseBall(PixRovivBallCustomPhysPropsSink* ball)
{
    FidInnerScope domain(this);
    ball->setPropsMass(6.0);
    ball->setPropsRadius(0.05);
    // Twice the ball's radius.
    ball->setPropsMinHitRadius(0.1);
    ball->setPropsDensity(0.25);
    ball->setPropsBounceFactor(0.5);
    ball->setPropsStaticFrictionGain(0.3);
    ball->setPropsKineticFrictionGain(0.2);
    ball->setPropsDenseMediumDragGain(0.95);
    ball->setPropsThinMediumDragGain(1.0);
}

void* PaintgunAmmoHelper::getInterface(const StringId& name, s32 index)
{
    FidInnerScope domain(this);
    // The result travels as void*, so each cast must name the interface asked for: with several
    // bases their addresses can differ, and the caller casts straight back to that interface.
    if (InterfaceQueryMatches<PixPaintgunAmmo>(name, index))
        return static_cast<PixPaintgunAmmo*>(this);
    if (InterfaceQueryMatches<PixWobEffectSource>(name, index))
        return static_cast<PixWobEffectSource*>(this);
    return nullptr;
}

const WChar* PaintgunAmmoHelper::effectName()
{
    FidInnerScope domain(this);
    const WChar* name = cache_.effectName.effect.chars();
    return name ? name : u"";
}

void PaintgunAmmoHelper::setStateManager(PixRovivStateMan* manager)
{
    FidInnerScope domain(this);
    stateMan_ = manager;
    // Reserves room for one count per step and keeps the index that later reads and writes need. A
    // null manager puts back RovivStateManNoUser, with which ammoAtStep answers 0.
    stateIndex_ = manager ? manager->registerUser(this, sizeof(u32)) : RovivStateManNoUser;
    pushToPull_.setSink(manager);
}

void PaintgunAmmoHelper::setClock(WobClock* clock)
{
    FidInnerScope domain(this);
    clock_ = clock;
    pushToPull_.setClock(clock);
}

void PaintgunAmmoHelper::step(PiTbufSink* sink)
{
    FidInnerScope domain(this);
    cache_.notify(this);
    // Flushing needs both diraType_ 1 and a sink; otherwise the step only notifies.
    if (diraType_ == 1 && sink)
        cache_.flush(sink, this, daspCodeBase_);
    if (aimTrail_)
        aimTrail_->step();
    stepDrips();
}

bool PaintgunAmmoHelper::configurationComplete() const
{
    // The colour is not among the values waited for, and neither is the count, which is state and
    // not a setting.
    return cache_.maxAmmoPresent && cache_.minDelayPresent && cache_.dropsMultiplierPresent && cache_.initVelPresent &&
           cache_.explodesPresent && cache_.forceMultiplierPresent && cache_.effectNamePresent &&
           cache_.effectMagnitudePresent;
}

bool PaintgunAmmoHelper::setAmmoAtStep(s64 step, u32 count)
{
    FidInnerScope domain(this);
    // maxAmmoChanged relies on this clamp to bring a count down to a new maximum.
    count = std::min(count, cache_.maxAmmo);
    // The log ends the caller's domain for a step outside its window; such a count is refused.
    const bool inWindow = clock_ && step > clock_->currentStepNumber + clock_->stateWindowLow &&
                          step <= clock_->currentStepNumber + clock_->stateWindowHigh;
    // The low bound is exclusive and the high one inclusive: at step 1000 with bounds -50 and 20,
    // steps 951 to 1020 pass. While operating, the count goes to pushToPull_, where stepState
    // looks for it; in other modes it is written straight into the state manager. False means that
    // the count was refused and nothing changed.
    bool taken = false;
    if (inWindow && runMode_ == RunModeOperating)
        taken = pushToPull_.addData(step, &count);
    else if (inWindow)
        taken = stateMan_ && stateIndex_ != RovivStateManNoUser &&
                stateMan_->setUserState(stateIndex_, step, &count, sizeof count) == 0;
    if (!taken)
        ZLOG(sLog, 4, u"PaintgunAmmoHelper: count %u for step %lld not taken\n", count, static_cast<long long>(step));
    return taken;
}

u32 PaintgunAmmoHelper::ammoAtStep(s64 step)
{
    FidInnerScope domain(this);
    // 0 stands for a missing manager or state as well as for no ammunition, so callers cannot tell
    // these apart.
    if (!stateMan_ || stateIndex_ == RovivStateManNoUser)
        return 0;
    // The cached state is tried first; stateAt is asked just when there is none.
    void* state = stateMan_->cachedStateAt(stateIndex_, step);
    if (!state)
        state = stateMan_->stateAt(rovivUserName(), stateIndex_, step);
    return state ? Count(state) : 0;
}

u64 PaintgunAmmoHelper::holderDoidAtStep(s64 step)
{
    FidInnerScope domain(this);
    // The holder is looked up for the given step, since the gun may change hands between steps.
    PixPaintgunAmmoUser* holder = user_ ? user_->ammoUser(step) : nullptr;
    return holder ? holder->doid() : 0;
}

void PaintgunAmmoHelper::refillAtStep(s64 step)
{
    FidInnerScope domain(this);
    // A maximum of PaintgunAmmoUnlimited passes the clamp unchanged, so a refill then gives
    // unlimited ammunition.
    setAmmoAtStep(step, cache_.maxAmmo);
}

const char* PaintgunAmmoHelper::rovivUserName()
{
    FidInnerScope domain(this);
    return user_ ? user_->name() : "PaintgunAmmoHelper";
}

void PaintgunAmmoHelper::printState(const void* state)
{
    FidInnerScope domain(this);
    (void)state;
    ZLOG(sLog, 4, u"     bummer, I don't yet print out my state\n");
}

int PaintgunAmmoHelper::marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length)
{
    FidInnerScope domain(this);
    (void)step;
    const PaintgunAmmoHelperState s{Count(state)};
    *length = PaintgunAmmoHelperStateMarshal(s, buffer, maximum);
    // Success means exactly one byte was written; another length is answered with 1, as a failure.
    return *length == 1 ? 0 : 1;
}

int PaintgunAmmoHelper::demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used)
{
    FidInnerScope domain(this);
    (void)step;
    PaintgunAmmoHelperState s{};
    unsigned taken = 0;
    const Result r = PaintgunAmmoHelperStateDemarshal(buffer, remaining, &s, &taken);
    *used = taken;
    // On failure the state keeps its old bytes, though the used length has already been reported.
    if (r != Ok)
        return static_cast<int>(r);
    std::memcpy(state, &s.numAmmo, sizeof s.numAmmo);
    return 0;
}

void PaintgunAmmoHelper::stepState(s64 step, const void* previous, void* state)
{
    FidInnerScope domain(this);
    // The count of a step follows from the step before it and whether the gun fired then.
    const s64 before = step - 1;
    // A count pushed for the step before wins over the recorded one, so a count set for step 500
    // first shows in the state of step 501. With neither at hand the ammunition counts as
    // unlimited.
    const void* pushed = pushToPull_.dataAtStep(before);
    u32 count = pushed ? Count(pushed) : previous ? Count(previous) : PaintgunAmmoUnlimited;
    PixPaintgunAmmoUser* holder = user_ ? user_->ammoUser(before) : nullptr;
    // From a count of 12 a shot leaves 11; from a pushed 50 it leaves 49. A count of 0 is exempt
    // because the unsigned value would wrap, and the unlimited mark because a decrement would turn
    // it into an ordinary number.
    const bool fired = holder && holder->hasShotAt(before) && count != 0 && count != PaintgunAmmoUnlimited;
    if (fired)
        --count;
    std::memcpy(state, &count, sizeof count);
}

void PaintgunAmmoHelper::initState(s64 step, void* state)
{
    FidInnerScope domain(this);
    (void)step;
    // Until a maximum has arrived the state starts as unlimited, not with whatever number the
    // cache holds.
    const u32 count = cache_.maxAmmoPresent ? cache_.maxAmmo : PaintgunAmmoUnlimited;
    std::memcpy(state, &count, sizeof count);
}

s64 PaintgunAmmoHelper::viewStep()
{
    return user_ ? user_->viewStepNumber() : 0;
}

void PaintgunAmmoHelper::maxAmmoChanged()
{
    const s64 s = viewStep();
    // Writes the current count back so that it passes the clamp: with a new maximum of 50, a count
    // of 200 becomes 50 and one of 30 stays. Raising the maximum adds no shots.
    setAmmoAtStep(s, ammoAtStep(s));
}

void PaintgunAmmoHelper::colorChanged()
{
    const u32 before = paintColor_;
    // A nonzero unique selects the free rgb colour over the palette, and the index then reads 6.
    if (cache_.color.unique != 0) {
        colorIndex_ = PaletteSize;
        paintColor_ = cache_.color.rgb;
    } else {
        colorIndex_ = cache_.color.index;
        // An index beyond the palette is kept, but the paint stays in its previous colour.
        if (colorIndex_ < PaletteSize)
            paintColor_ = Palette[colorIndex_];
    }
    if (paintColor_ != before && splatter_)
        splatter_->setColor(paintColor_);
    // The bullet texture is made just where there is a viewer to draw it.
    if (hasViewer())
        makeBulletTexture();
}

void PaintgunAmmoHelper::makeBulletTexture()
{
    RenderSettingsBlock settings;
    if (viewableHelper_)
        viewableHelper_->renderSettings(&settings);
    auto* textures = static_cast<PixTexAssetManager*>(settings.textureService);
    if (!textures)
        return;
    // A copy, so that the changes below do not reach the shared preset.
    TexSettings description = *textures->presetSettings0();
    description.width = 16;
    description.height = 16;
    description.format = 5;
    // Replaces the lowest byte by 1 and keeps the higher bits: 0x1234 becomes 0x1201.
    description.flags = (description.flags & ~0xFF) | 1;
    // The old texture is let go before its pointer is overwritten, or its reference would be lost.
    if (bulletTexture_)
        bulletTexture_->release();
    static const StringId name = GetStringId(u"gn/bullet.dds");
    bulletTexture_ = textures->getOrMakeTexAsset(name.chars(), &description);
    if (bulletTexture_)
        bulletTexture_->setParameter(1.0);
}

void PaintgunAmmoHelper::updateHostEntry()
{
    if (host_)
        host_->diraActive(true, true);
}

void PaintgunAmmoHelper::setEffectName(StringIdLeaky name)
{
    // The null test must come first, since the second one reads the first character. A null or
    // empty name is stored as "None".
    if (name.isNull() || name.chars()[0] == 0)
        name = Interned(u"None");
    cache_.effectName.effect = name;
    cache_.postEffectName(this, 1);
}

bool PaintgunAmmoHelper::getEdprop(u32 index, EdpropValue* value)
{
    FidInnerScope domain(this);
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: {
        // Indexed directly by the property number, so the order is fixed. The 0 at place 4 is
        // filler, as number 4 is a float and handled below. The count is read at the view step.
        const u32 v[] = {ammoAtStep(viewStep()), cache_.maxAmmo, cache_.minDelay, cache_.dropsMultiplier, 0,
                         cache_.explodes};
        value->type = EdpropTypeIntegerRange;
        value->integerRange = static_cast<s32>(v[index]);
        return true;
    }
    case 4:
    case 7:
    case 9: {
        value->type = EdpropTypeFloatRange;
        value->floatRange = static_cast<float>(index == 4   ? cache_.initVel
                                               : index == 7 ? cache_.forceMultiplier
                                                            : cache_.effectMagnitude);
        return true;
    }
    case 6:
        value->type = EdpropTypeEnumeration;
        // Reads 6 when the colour was given as rgb, which is not a palette entry.
        value->enumeration = colorIndex_;
        return true;
    case 8:
        value->type = EdpropTypeString;
        value->string = cache_.effectName.effect;
        return true;
    default:
        return false;
    }
}

bool PaintgunAmmoHelper::defaultEdprop(u32 index, EdpropValue* value)
{
    FidInnerScope domain(this);
    // Must precede the table access below; it also means that the last case of the switch can only
    // be index 9.
    if (index >= PaintgunAmmoHelperEdpropCount)
        return false;
    value->type = PaintgunAmmoHelperEdpropTable[index].type;
    switch (index) {
    case 0:
    case 1:
        value->integerRange = static_cast<s32>(PaintgunAmmoUnlimited);
        break;
    case 2:
        value->integerRange = 20;
        break;
    case 3:
        value->integerRange = 5;
        break;
    case 4:
        // Rounded just as setEdprop rounds, so a default equals what is stored once it has been
        // set.
        value->floatRange = static_cast<float>(RoundPaintgunAmmoHelperInitialVelocity(130.0));
        break;
    case 5:
        value->integerRange = 1;
        break;
    case 6:
        value->enumeration = 0;
        break;
    case 7:
        value->floatRange = static_cast<float>(RoundSwobUnitFraction(0.4));
        break;
    case 8:
        value->string = Interned(u"None");
        break;
    default:
        value->floatRange = static_cast<float>(RoundSwobUnitFraction(0.0));
        break;
    }
    return true;
}

EdpropSetResult PaintgunAmmoHelper::setEdprop(u32 index, const EdpropValue& value)
{
    FidInnerScope domain(this);
    if (index >= PaintgunAmmoHelperEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    using Check = bool (*)(const EdpropValue&);
    // One check per property in index order; 7 and 9 are both unit fractions and share theirs.
    static const Check checks[PaintgunAmmoHelperEdpropCount] = {
        CheckPaintgunAmmoHelperNumAmmoEdpropValue,         CheckPaintgunAmmoHelperMaxAmmoEdpropValue,
        CheckPaintgunAmmoHelperMinDelayEdpropValue,        CheckPaintgunAmmoHelperDropsMultiplierEdpropValue,
        CheckPaintgunAmmoHelperInitialVelocityEdpropValue, CheckSwobBooleanEdpropValue,
        CheckPaintgunAmmoHelperColorEdpropValue,           CheckSwobUnitFractionEdpropValue,
        CheckPaintgunAmmoHelperEffectNameEdpropValue,      CheckSwobUnitFractionEdpropValue,
    };
    // The type is compared first, so a check is run only on a value of the type the table names.
    if (value.type != PaintgunAmmoHelperEdpropTable[index].type || !checks[index](value))
        return EdpropSetResultUnusableValue;
    const u32 integer = static_cast<u32>(value.integerRange);
    switch (index) {
    case 0:
        // The count is state per step, not a cached setting, so it is set for the clock's current
        // step and nothing is posted.
        setAmmoAtStep(clock_ ? clock_->currentStepNumber : 0, integer);
        updateHostEntry();
        break;
    case 1:
        // Here and in the cases below the value is stored before posting, because the post call is
        // not handed the new value.
        cache_.maxAmmo = integer;
        cache_.postMaxAmmo(this, 1);
        break;
    case 2:
        cache_.minDelay = integer;
        cache_.postMinDelay(this, 1);
        break;
    case 3:
        cache_.dropsMultiplier = integer;
        cache_.postDropsMultiplier(this, 1);
        break;
    case 4:
        // Rounded before it is cached, so this host holds the rounded value and not the one typed
        // in.
        cache_.initVel = RoundPaintgunAmmoHelperInitialVelocity(value.floatRange);
        cache_.postInitVel(this, 1);
        break;
    case 5:
        cache_.explodes = integer;
        cache_.postExplodes(this, 1);
        break;
    case 6:
        // Without this a free rgb colour set earlier would still win in colorChanged. The modulo
        // keeps the index inside the palette: 7 becomes 1.
        cache_.color.unique = 0;
        cache_.color.index = value.enumeration % PaletteSize;
        cache_.postColor(this, 1);
        break;
    case 7:
        cache_.forceMultiplier = RoundSwobUnitFraction(value.floatRange);
        cache_.postForceMultiplier(this, 1);
        break;
    case 8:
        setEffectName(value.string);
        break;
    default:
        cache_.effectMagnitude = RoundSwobUnitFraction(value.floatRange);
        cache_.postEffectMagnitude(this, 1);
        break;
    }
    return EdpropSetResultOk;
}

void PaintgunAmmoHelper::resetEdprops()
{
    FidInnerScope domain(this);
    InitPaintgunAmmoHelperEdprops();
    for (u32 i = 0; i < PaintgunAmmoHelperEdpropCount; ++i) {
        EdpropValue v;
        // Defaults take the same way as a value set by hand, so they are checked, rounded and
        // posted too.
        if (defaultEdprop(i, &v))
            setEdprop(i, v);
    }
}
