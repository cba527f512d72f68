// The paintgun's ammunition: the shots left at every step kept as a 4-byte state in the gun's
// physics state log (a shot at step s takes one from step s + 1; 251 never counts down), counts
// written while operating pushed for their step so that the log computes the following steps
// again, the configuration replicated through its records and offered as ten edprops, the effect a
// struck object shows, the paint balls' effect objects, and the splat and drip sounds of a paint.
// Its operations, and those of its balls' effect objects, run inside the helper's fault domain.
#pragma once

#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Paintgun/PaintgunAmmoHelperDasp.h"
#include "Paintgun/PixPaintgunAmmo.h"
#include "Paintgun/PixWobEffect.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "Roviv/RovivStateManImpl.h"
#include "Viewer/PixViewer.h"

class PaintgunAmmoHelperBullet;
class PiFxLiquidSplatter2;
class PiFxSmokeTrail2;
class PoxViewableHelper1;
class PiTbufSink;
class PiTimeClock;
class PixEnvironment;
class PixHostManDira;
class PixSoundSampleSource;
class PixTexAsset;
class WobClock;

constexpr u32 PaintgunAmmoUnlimited = 251;

// How the helper makes its smoke trails and its splash.
struct PaintgunEffectMakers
{
    PiFxSmokeTrail2* (*smokeTrail)();
    PiFxLiquidSplatter2* (*splatter)();
};

class PaintgunAmmoHelper final : public PixPaintgunAmmo,
                                 public PixPaintgunAdvisor,
                                 public PixRovivStateManUser,
                                 public PaintgunAmmoHelperDaspCacheUser,
                                 public PixWobEffectSource
{
public:
    PaintgunAmmoHelper();
    ~PaintgunAmmoHelper();
    PaintgunAmmoHelper(const PaintgunAmmoHelper&) = delete;
    PaintgunAmmoHelper& operator=(const PaintgunAmmoHelper&) = delete;

    // Registers the 4-byte count with the log, which also takes the pushed counts.
    void setStateManager(PixRovivStateMan* manager);
    // The world clock that bounds which steps a count may be pushed for.
    void setClock(WobClock* clock);
    void setUser(PixPaintgunAmmoHelperUser* user) { user_ = user; }
    void setHostRecord(PixHostManDira* host) { host_ = host; }
    // 1: source of truth, which sends its configuration.
    void setDiraType(u32 type) { diraType_ = type; }
    // Added to the member codes of sent records (the gun's member code times 256).
    void setDaspCodeBase(u32 code) { daspCodeBase_ = code * 256u; }
    // Entering the operating mode loads the sounds, leaving it releases them.
    void setRunMode(u32 mode);
    // The gun's doid, which the effect source answers.
    void setDoid(u64 doid) { doid_ = doid; }
    // Where the zones, the viewer and the sound manager are found.
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // The clock the drips are timed by.
    void setPlatformClock(PiTimeClock* clock) { platformClock_ = clock; }
    // The gun's viewable helper, which gives the render settings.
    void setViewableHelper(PoxViewableHelper1* helper) { viewableHelper_ = helper; }
    void setEffectMakers(const PaintgunEffectMakers& makers) { makers_ = makers; }
    // 0 when aiming starts (the aim trail is made on a host with a viewer), 1 when the gun is put
    // away (the aim trail goes); other states change nothing.
    void setAimState(u32 state);
    PiFxSmokeTrail2* aimTrail() const { return aimTrail_; }
    // A trail set up in the paint's smoke colour, started.
    void setUpSmokeTrail(PiFxSmokeTrail2* trail, ViewerSubviewableDescNode* node, const RenderSettingsBlock& settings);
    // The splash, made once in the paint colour; a later call only moves it to the node.
    void setUpSplatter(ViewerSubviewableDescNode* node, const RenderSettingsBlock& settings);
    void drawSplatter();
    bool splatterActive();
    // A burst where a ball struck, then a splat at the point; splatterAt only the splat.
    void splashAt(const Triple& position, const Triple& velocity, const Triple& normal);
    void splatterAt(const Triple& position);
    // A received configuration record.
    void applyDasp(const PaintgunAmmoHelperDasp& record);
    // Once a step: changed members reported; the source of truth sends its posted members; the
    // drips of the last paint may play.
    void step(PiTbufSink* sink);
    // Ready when every member but the colour has arrived.
    bool configurationComplete() const;

    // The count limited to the maximum: pushed for its step while operating (false, logged, when
    // the step is outside the log's window), else written into the log.
    bool setAmmoAtStep(s64 step, u32 count);

    // PixPaintgunAmmo
    PixPaintgunAdvisor* advisor() override { return this; }
    u32 ammoAtStep(s64 step) override;
    u64 holderDoidAtStep(s64 step) override;
    void refillAtStep(s64 step) override;
    u32 maxAmmo() override { return cache_.maxAmmo; }
    u32 minDelay() override { return cache_.minDelay; }
    double initVel() override { return cache_.initVel; }
    bool explodes() override { return cache_.explodes != 0; }
    // The effect object of one paint ball, drawn with a copy of the render settings; the caller
    // releases it.
    PaintgunAmmoHelperBullet* newBulletEffect(const RenderSettingsBlock& settings);
    // A smoke trail not yet set up.
    PiFxSmokeTrail2* newSmokeTrail() { return makers_.smokeTrail(); }

    double forceMultiplier() const { return cache_.forceMultiplier; }
    PixEnvironment* environment() const { return environment_; }
    // Whether this host shows the world.
    bool hasViewer() const;
    // A paint shown at a position: the bullet-hit sound, a splat (kind 0 on a presence of a kind
    // other than 0, else kind 1) and the drips armed for 0.85 s to 1.7 s from now.
    void paintedAt(const Triple& position, const Triple& velocity, const Triple& normal, int splatKind);
    // 0 a splat_hit sound, 1 a splat_miss sound, 2 a drip; other kinds play nothing.
    void playHitSound(const Triple& position, int kind);

    // PixPaintgunAdvisor: a paint ball's mass, radii, density, bounce, friction and drag.
    void adviseBall(PixRovivBallCustomPhysPropsSink* ball) override;

    // PixWobEffectSource
    u64 doid() override { return doid_; }
    void* getInterface(const StringId& name, s32 index) override;
    const WChar* effectName() override;
    double effectMagnitude() override { return cache_.effectMagnitude; }

    // Edprops: 0 shots left at the view step, then the nine configuration members.
    bool getEdprop(u32 index, EdpropValue* value);
    EdpropSetResult setEdprop(u32 index, const EdpropValue& value);
    bool defaultEdprop(u32 index, EdpropValue* value);
    void resetEdprops();

    // The colour word the balls paint with; the palette index (6: a colour of its own).
    u32 paintColor() const { return paintColor_; }
    // The flying ball's 16 x 16 sprite, made in the paint colour's report on a host with a viewer.
    PixTexAsset* bulletTexture() const { return bulletTexture_; }
    // The local up direction at a position (straight up without a compass).
    Triple upAt(const Triple& position);
    u32 colorIndex() const { return colorIndex_; }
    PaintgunAmmoHelperDaspCache& cache() { return cache_; }

    // PixRovivStateManUser
    const char* rovivUserName() override;
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void* state) override { (void)state; }
    void onLatestStepNumberJump(s64 newest) override { (void)newest; }

    // PaintgunAmmoHelperDaspCacheUser
    void maxAmmoChanged() override;
    bool maySendMaxAmmo() override { return true; }
    void minDelayChanged() override {}
    bool maySendMinDelay() override { return true; }
    void initVelChanged() override {}
    bool maySendInitVel() override { return true; }
    void explodesChanged() override {}
    bool maySendExplodes() override { return true; }
    void colorChanged() override;
    bool maySendColor() override { return true; }
    void forceMultiplierChanged() override {}
    bool maySendForceMultiplier() override { return true; }
    void effectNameChanged() override {}
    bool maySendEffectName() override { return true; }
    void effectMagnitudeChanged() override {}
    bool maySendEffectMagnitude() override { return true; }
    void dropsMultiplierChanged() override;
    bool maySendDropsMultiplier() override { return true; }
    u32 runMode() override { return runMode_; }
    void updateHostEntry() override;

private:
    s64 viewStep();
    void setEffectName(StringIdLeaky name);
    void makeBulletTexture();
    void loadSounds();
    void releaseSounds();
    void stepDrips();

    PixRovivStateMan* stateMan_ = nullptr;
    u32 stateIndex_ = RovivStateManNoUser;
    RovivPushToPullTemplateHelper pushToPull_;
    PixPaintgunAmmoHelperUser* user_ = nullptr;
    PixHostManDira* host_ = nullptr;
    WobClock* clock_ = nullptr;
    u32 diraType_ = 0;
    u32 daspCodeBase_ = 0;
    u32 runMode_ = 2;
    PaintgunAmmoHelperDaspCache cache_{};
    u32 colorIndex_ = 0;
    u32 paintColor_ = 0;
    u64 doid_ = 0;
    PixEnvironment* environment_ = nullptr;
    PiTimeClock* platformClock_ = nullptr;
    PoxViewableHelper1* viewableHelper_ = nullptr;
    PaintgunEffectMakers makers_;
    PixTexAsset* bulletTexture_ = nullptr;
    PiFxSmokeTrail2* aimTrail_ = nullptr;
    ViewerSubviewableDescNode aimTrailNode_{};
    u32 aimState_ = 1;
    PiFxLiquidSplatter2* splatter_ = nullptr;
    // Four splat_hit sounds, then three splat_miss sounds.
    PixSoundSampleSource* splatSounds_[7] = {};
    PixSoundSampleSource* dripSounds_[4] = {};
    PixSoundSampleSource* bulletHitSound_ = nullptr;
    int dripTries_ = 0;
    int pendingDrips_ = 0;
    double dripStart_ = 0.0;
    Triple dripPos_{0, 0, 0};
};
