/*
 * Keeps a fixed table of slots, each pairing a watched object with a swirl and two sound sources.
 * startOperating looks up the clocks, compass and sound manager in the environment and makes the
 * sound sources; startEffect then claims a free slot, reads the object's position and starts the
 * swirl and sound. step ages effects out and advances the swirls, and render draws them.
 * Replacement, old age, the end of the object's domain and a reset all end an effect through
 * endSlot. setEnvironment has to come before operating, because startOperating is where the
 * environment is read.
 */
#include "TeleportFx/TeleportEffectsManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Fx/PiFxMagicSwirl.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivSingleBall.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/WobClock.h"
#include "Viewer/PixViewer.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/StringId.h"

#include <cstring>

static LogFacilityHandle sLog(u"TeleportEffects");

namespace {

// Counts the terminating zero, so 127 units of text fit.
constexpr size_t kNameUnits = 128;
constexpr double kSwirlRadius = 0.5;
constexpr double kSwirlHeight = 2.0;
constexpr double kSwirlVerticalSpeed = 0.5;
constexpr double kSwirlAngularSpeed = 2880.0;
constexpr double kSoundRange = 15.0;

class TeleportEffectsManager;

struct Slot;

// Ends its slot's object's effects when the object's domain ends.
struct SlotWatchContext final : FidTerminationWatch::Context
{
    // Defined below the manager, because its body calls a member of a class that is only declared
    // at this point.
    void onWatchedFidTerminated() override;
    TeleportEffectsManager* owner = nullptr;
    Slot* slot = nullptr;
};

// A slot's address is kept in its own context and its place in the array picks its subviewable, so
// slots must not be moved or reordered.
struct Slot
{
    FidTerminationWatch watch;
    SlotWatchContext context;
    PiFxMagicSwirl* swirl = nullptr;
    double startTime = 0.0;
    PixSoundSampleSource* arrival = nullptr;
    PixSoundSampleSource* departure = nullptr;

    // The watch doubles as the busy flag, so an effect whose factory returned no swirl still holds
    // its slot until it ends.
    bool busy() const { return watch.watched() != nullptr; }
};

class TeleportEffectsManager final : public PoxTeleportEffectsManager, public PixTeleportEffects, public PixViewable
{
public:
    // The member initializers have already nulled the slots, so this finds no effect to end and
    // serves to tie each watch to its context.
    TeleportEffectsManager() { clearConfiguredState(); }
    ~TeleportEffectsManager() override
    {
        // Has to precede the helper's release, because endSlot still uses helper_ to disable the
        // subviewables of running swirls.
        clearConfiguredState();
        if (helper_ != nullptr)
            helper_->subthob()->releaseSubthob();
    }

    // RunModeMixIn
    void startOperating() override
    {
        FidInnerScope inside(this);
        // Without an environment all four lookups stay null; effects then run with the identity
        // orientation, step 0, time 0.0 and no sound.
        compass_ = env_ ? static_cast<PixRovivCompass*>(env_->variable(RovivCompassEnvName)) : nullptr;
        clock_ = env_ ? GetWobClock(env_) : nullptr;
        eventClock_ = env_ ? GetEventTimeClock(env_) : nullptr;
        sounds_ = env_ ? GetSoundManager3(env_) : nullptr;
        // Made on the first start and kept for later ones, with one subviewable for each slot.
        if (helper_ == nullptr) {
            helper_ = NewPoxViewableHelper1();
            helper_->setName(u"TeleporterEffectsManager");
            helper_->setNumSubviewables(TeleportEffectSlots);
            helper_->setViewable(this);
            ViewableDesc* d = helper_->desc();
            d->hasSphere = 0;
            d->sphereCentre = Triple(-500.0, 300.0, 6000000.0);
            d->sphereRadius = 1000.0;
            d->maxDrawDistance = 1000.0;
            d->staticShadowWanted = 0;
            helper_->subthob()->setEnvironment(env_);
            helper_->subthob()->setRunMode(RunModeOperating);
        }
        // If operating starts again, the old sources are given back here before the loop
        // overwrites their pointers.
        releaseSounds();
        for (Slot& s : slots_) {
            s.arrival = sounds_ ? MakeSoundSampleSource3d(sounds_, StringId(u"Teleporter/teleport_in.ogg"),
                                                          TeleportEffectVolume)
                                : nullptr;
            s.departure = sounds_ ? MakeSoundSampleSource3d(sounds_, StringId(u"Teleporter/teleport_out.ogg"),
                                                            TeleportEffectVolume)
                                  : nullptr;
        }
    }
    void stopOperating() override {}
    // Running swirls end and the sound sources go back to the sound manager before they are
    // forgotten, so that nothing outlives the manager.
    void clearConfiguredState() override
    {
        env_ = nullptr;
        // endSlot stops the slot's sources, so this loop has to finish before releaseSounds gives
        // them back.
        for (Slot& s : slots_)
            endSlot(s);
        releaseSounds();
        for (Slot& s : slots_) {
            s.context.owner = this;
            s.context.slot = &s;
            s.watch.setContext(&s.context);
            s.watch.watch(nullptr);
            s.swirl = nullptr;
            s.arrival = nullptr;
            s.departure = nullptr;
        }
    }

    // PoxTeleportEffectsManager
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setName(const WChar* name) override
    {
        size_t n = 0;
        // Stops at index 127 at the latest, which leaves room for the zero; a null name gives an
        // empty one.
        while (name != nullptr && name[n] != 0 && n < kNameUnits - 1) {
            name_[n] = name[n];
            ++n;
        }
        name_[n] = 0;
    }
    PixTeleportEffects* teleportEffects() override { return this; }
    void step() override
    {
        FidInnerScope inside(this);
        const double now = eventClock_ ? eventClock_->time() : 0.0;
        for (Slot& s : slots_) {
            if (!s.busy())
                continue;
            // The comparison is strict: an effect started at 1000.0 still runs at 1020.0 and ends
            // at the first step after that. With no event clock both times are 0.0 and nothing
            // ages out.
            if (s.startTime + TeleportEffectSeconds < now)
                endObject(s.watch.watched());
            // An effect that has just been ended has a null swirl here and is not stepped.
            if (s.swirl != nullptr)
                s.swirl->step();
        }
    }
    PixViewable* viewable() override { return this; }
    PoxViewableHelper1* viewableHelper() override { return helper_; }
    // A null factory restores the default, so swirlFactory_ can be called without a check.
    void setSwirlFactory(PiFxMagicSwirl* (*factory)()) override { swirlFactory_ = factory ? factory : NewFxMagicSwirl; }
    int busySlots() override
    {
        int n = 0;
        for (const Slot& s : slots_)
            n += s.busy() ? 1 : 0;
        return n;
    }

    // PixTeleportEffects
    void startEffect(PiWobPresence* object, int type) override
    {
        FidInnerScope inside(this);
        if (object == nullptr || runMode() != RunModeOperating)
            return;
        // Ending the object's running effect before the search keeps it to one slot per object,
        // and lets it restart even when all slots are taken.
        endObject(object);
        Slot* slot = nullptr;
        for (Slot& s : slots_)
            if (!s.busy()) {
                slot = &s;
                break;
            }
        if (slot == nullptr) {
            ZLOG(sLog, 3, u"TeleportEffectsManager::startEffect: all %d effects are running; this one is dropped\n",
                 TeleportEffectSlots);
            return;
        }
        // Watching starts before the object is called, so that the end of its domain during the
        // call is noticed.
        slot->watch.watch(object);
        const s64 step = clock_ ? clock_->currentStepNumber : 0;
        Triple position(0, 0, 0);
        const bool answered = FidGuardedCall(object, [&] {
            double radius = 0.0;
            object->presencePositionAt(static_cast<u64>(step), &position, &radius);
        });
        if (!answered) {
            // The object's domain is gone: nothing to show, and the slot stays free.
            ZLOG(sLog, 3, u"TeleportEffectsManager::startEffect: the object's domain has ended; no effect\n");
            slot->watch.watch(nullptr);
            return;
        }
        // The watch may have been cleared during the call, for instance by the termination
        // callback, and the slot is then no longer this effect's.
        if (slot->watch.watched() != object)
            return;
        FastOri orientation = FastOri::identity();
        if (compass_ != nullptr)
            compass_->orientationAt(position, &orientation);
        // The slot's position in the array, 0 to 19, is also the number of its subviewable.
        const unsigned index = static_cast<unsigned>(slot - slots_);
        slot->swirl = swirlFactory_();
        if (slot->swirl != nullptr) {
            RenderSettingsBlock settings;
            helper_->renderSettings(&settings);
            slot->swirl->setRenderSettings(settings);
            slot->swirl->setSubviewableDesc(helper_->subviewable(index));
            slot->swirl->setRunMode(RunModeOperating);
            helper_->setSubviewableEnabled(index, 1);
            slot->swirl->setRadius(kSwirlRadius);
            slot->swirl->setHeight(kSwirlHeight);
            slot->swirl->setVerticalSpeed(kSwirlVerticalSpeed);
            slot->swirl->setAngularSpeed(kSwirlAngularSpeed);
            slot->swirl->setCentre(position);
            slot->swirl->setOrientation(orientation);
            // Started last, once its size, speeds, position and orientation are set.
            slot->swirl->on();
        }
        // Types other than arrival and departure select no source, and a selected source is itself
        // null when there was no sound manager.
        PixSoundSampleSource* sound = type == TeleportEffectArrival     ? slot->arrival
                                      : type == TeleportEffectDeparture ? slot->departure
                                                                        : nullptr;
        if (sound != nullptr) {
            sound->set3dPositionAndRange(position, Triple(0, 0, 0), kSoundRange);
            sound->play();
        }
        // Read from the same clock as in step, so the two times can be compared.
        slot->startTime = eventClock_ ? eventClock_->time() : 0.0;
    }

    // PixViewable
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override {}
    void render(u8*) override
    {
        FidInnerScope inside(this);
        for (Slot& s : slots_)
            if (s.busy() && s.swirl != nullptr)
                s.swirl->render();
    }
    void onShownNotified() override {}

    // Ends every effect of the object.
    void endObject(const void* object)
    {
        if (object == nullptr)
            return;
        // Only addresses are compared and the object is never dereferenced, so this also works for
        // an object whose domain has ended.
        for (Slot& s : slots_)
            if (s.watch.watched() == object)
                endSlot(s);
    }

private:
    // Leaves the slot free and its sources stopped but still owned, ready for the next effect. On
    // a slot that is already free it does no harm, as the swirl and source pointers are checked
    // first.
    void endSlot(Slot& s)
    {
        if (s.swirl != nullptr) {
            s.swirl->off();
            if (helper_ != nullptr)
                helper_->setSubviewableEnabled(static_cast<unsigned>(&s - slots_), 0);
            s.swirl->deleteMe();
            // Nulled so that step, render and a second endSlot cannot reach the deleted swirl.
            s.swirl = nullptr;
        }
        s.watch.watch(nullptr);
        if (s.departure != nullptr)
            s.departure->stop();
        if (s.arrival != nullptr)
            s.arrival->stop();
    }
    void releaseSounds()
    {
        for (Slot& s : slots_) {
            if (s.arrival != nullptr)
                s.arrival->releaseSource();
            if (s.departure != nullptr)
                s.departure->releaseSource();
            // Nulled so that a repeated call does not release a source twice.
            s.arrival = nullptr;
            s.departure = nullptr;
        }
    }

    PixEnvironment* env_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PoxViewableHelper1* helper_ = nullptr;
    WChar name_[kNameUnits] = {};
    Slot slots_[TeleportEffectSlots];
    WobClock* clock_ = nullptr;
    PiTimeClock* eventClock_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    PiFxMagicSwirl* (*swirlFactory_)() = NewFxMagicSwirl;
};

// Passes the watched pointer by value, so it stays usable in endObject's loop after endSlot has
// cleared the watch.
void SlotWatchContext::onWatchedFidTerminated()
{
    if (owner != nullptr && slot != nullptr)
        owner->endObject(slot->watch.watched());
}

}  // namespace

// The caller owns the result and ends it with deleteMe.
PoxTeleportEffectsManager* NewTeleportEffectsManager()
{
    return new TeleportEffectsManager;
}
