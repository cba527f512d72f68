/*
 * Holds a camera above the pilot's avatar and lets listeners follow its state. Activation goes
 * through the camera advisor manager: setActive only adds or removes this object as an advisor,
 * and active_ turns true when the manager hands over the camera in startControllingCamera. While
 * registered, step() rechecks permission from time to time, reads the avatar's pose, places the
 * camera by zoom and plays a sound when the zoom has changed. Calls into the avatar, the script
 * and the listeners are guarded, so a fault there ends that party's part and not the camera. The
 * environment must be set before the pilot, because the avatar is looked up through it.
 */
#include "SatCam/SatCam1.h"

#include "Av3/PixSuiGoalOrientationSource.h"
#include "Camera/PixCameraAdvisor.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "Label/PixLabelManager.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Perm/PermMan.h"
#include "Pob/FidSafePtr.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SoundDriver/PixSoundManager3.h"
#include "World/PixWorld.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZoneApi/PixZsZone.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <algorithm>
#include <limits>
#include <list>
#include <memory>

static LogFacilityHandle sLog(u"SatCam");

namespace {

// A tweaker made by the script as a table of functions; each call runs in the engine's domain.
class ScriptTableTweaker final : public PixSatCamTweaker
{
public:
    ScriptTableTweaker(PixScriptEngine* engine, const ScriptValue& table) : engine_(engine), table_(table) {}
    double minHeight() override { return number("minHeight"); }
    double maxHeight() override { return number("maxHeight"); }
    // The table itself is passed first, so the script can write the function as a method. A table
    // without this function is accepted and simply configures nothing.
    void configureCamera(PixCameraAdvisor* advisor, PixCameraAdvisable* camera) override
    {
        FidGuardedCall(engine_, [&] {
            const ScriptValue f = engine_->getTableValue(table_, ScriptValue("configureCamera"));
            if (f.isFunction())
                engine_->callValue(f, table_, engine_->makeUserTypeValue(advisor, "PixCameraAdvisor"),
                                   engine_->makeUserTypeValue(camera, "PixCameraAdvisable"));
        });
    }

private:
    // The function's number, or NaN when it gives none.
    double number(const char* name)
    {
        // NaN stands until a number arrives, so a missing function, a result of another type and a
        // fault all look the same to the caller. The range test in startControllingCamera then
        // refuses it, since comparisons with NaN are false.
        double value = std::numeric_limits<double>::quiet_NaN();
        FidGuardedCall(engine_, [&] {
            const ScriptValue f = engine_->getTableValue(table_, ScriptValue(name));
            if (!f.isFunction())
                return;
            const ScriptValue r = engine_->callValue(f, table_);
            if (r.isNumber())
                value = static_cast<double>(r);
        });
        return value;
    }

    PixScriptEngine* engine_;
    ScriptValue table_;
};

class SatCam1 final : public PoxSatCam1,
                      public PixSatCam,
                      private PixWobSteppable,
                      private PixCameraAdvisor,
                      private PixDoidDiraMapRequester,
                      private FidTerminationWatch::Context
{
public:
    SatCam1()
    {
        // The context must be set before the avatar can end, because AvatarEnded finds its way
        // back to this object through it.
        avatar_.setContext(this);
        avatar_.setTerminationCallback(AvatarEnded);
        reset();
    }
    ~SatCam1() override
    {
        // The request was given this object as its requester, so it is cancelled before the object
        // goes away.
        releaseAvatarRequest();
        listeners_.clear();
        releaseSounds();
        avatar_.watch(nullptr);
    }
    SatCam1(const SatCam1&) = delete;
    SatCam1& operator=(const SatCam1&) = delete;

    // --- Run mode ---
    void startOperating() override
    {
        FidInnerScope scope(this);
        // Runs the script in the same engine that startControllingCamera later asks for
        // satCamTweaker.
        if (engine_ != nullptr)
            FidGuardedCall(engine_, [&] {
                if (PixTaskRequest* r = engine_->newGetAndExecuteScriptRequest(StringId(u"SatCam/SatCamTweaker.zs")))
                    r->startRequest();
            });
        soundUp_ = MakeSoundSampleSourceDirect(sounds_, StringId(u"SatCam/satcam_up.ogg"), SatCamSoundVolume);
        soundDown_ = MakeSoundSampleSourceDirect(sounds_, StringId(u"SatCam/satcam_down.ogg"), SatCamSoundVolume);
        soundUpMini_ =
            MakeSoundSampleSourceDirect(sounds_, StringId(u"SatCam/satcam_up_mini.ogg"), SatCamSoundVolume);
        soundDownMini_ =
            MakeSoundSampleSourceDirect(sounds_, StringId(u"SatCam/satcam_down_mini.ogg"), SatCamSoundVolume);
        // Without the step service step() is never called, allowed_ stays false and
        // setActive(true) has no effect.
        if (steps_ != nullptr)
            steps_->addSteppable(this);
    }
    void stopOperating() override
    {
        FidInnerScope scope(this);
        releaseAvatarRequest();
        listeners_.clear();
        releaseSounds();
        if (steps_ != nullptr)
            steps_->removeSteppable(this);
    }
    void clearConfiguredState() override { reset(); }

    void setCameraAdvisorManager(PixCameraAdvisorManager* manager) override { advisors_ = manager; }
    void setPilotDoid(u64 doid) override;
    void setEnvironment(PixEnvironment* environment) override;
    PixSatCam* satCam() override { return this; }

    // --- PixSatCam ---
    bool active() override { return active_; }
    // Asks for a change and leaves active_ alone; the manager's callbacks set it. Switching on
    // needs permission and does nothing while a camera is already held.
    void setActive(bool on) override
    {
        FidInnerScope scope(this);
        if (advisable_ != nullptr) {
            if (!on && advisors_ != nullptr)
                advisors_->removeCameraAdvisor(this);
        } else if (on && allowed_ && advisors_ != nullptr) {
            advisors_->addCameraAdvisor(this, 1, 1);
        }
    }
    double zoom() override { return zoom_; }
    // Stores the value as given, without clamping it. The camera height and the zoom sound follow
    // at the next active step.
    void setZoom(double z) override
    {
        FidInnerScope scope(this);
        zoom_ = z;
        notify();
    }
    bool allowedToUse() override { return allowed_; }
    // A listener is kept once however often it is added, and a new one is told the current state
    // at once, so it need not wait for a change.
    void addSatCamNotify(PixSatCamNotify* listener) override
    {
        FidInnerScope scope(this);
        if (listener == nullptr)
            return;
        for (const auto& node : listeners_)
            if (node->get() == listener)
                return;
        listeners_.push_front(std::make_unique<FidSafePtr<PixSatCamNotify>>(listener));
        // Copied before the call, so the listener gets one consistent set of values even if it
        // calls back and changes them.
        const bool on = active_, allowed = allowed_;
        const double z = zoom_;
        if (!FidGuardedCall(listener, [&] { listener->onSatCamStateChanged(on, allowed, z); }))
            ZLOG(sLog, 2, u"SatCam1 - a listener faulted in onSatCamStateChanged; its domain has ended\n");
    }
    void removeSatCamNotify(PixSatCamNotify* listener) override
    {
        FidInnerScope scope(this);
        listeners_.remove_if([&](const auto& node) { return node->get() == listener; });
    }

private:
    // Returns to the unconfigured state. Clearing pilot_ matters because setPilotDoid ignores a
    // doid equal to the stored one, so the same pilot can be set again afterwards.
    void reset()
    {
        minHeight_ = SatCamDefaultMinHeight;
        maxHeight_ = SatCamDefaultMaxHeight;
        zoom_ = 0.0;
        lastZoom_ = -1.0;
        active_ = false;
        allowed_ = false;
        checkCounter_ = 0;
        advisors_ = nullptr;
        advisable_ = nullptr;
        avatar_.watch(nullptr);
        pilot_ = 0;
        listeners_.clear();
        environment_ = nullptr;
        labels_ = nullptr;
        engine_ = nullptr;
        compass_ = nullptr;
        steps_ = nullptr;
        sounds_ = nullptr;
        avInfo_ = nullptr;
        perm_ = nullptr;
        zones_ = nullptr;
        tweaker_ = nullptr;
        scriptTweaker_.reset();
    }

    // --- PixCameraAdvisor ---
    void startControllingCamera(PixCameraAdvisable* camera, int) override;
    // Puts back the opposite of the label settings made in startControllingCamera. These are fixed
    // values; the settings found on entry are not remembered.
    void stopControllingCamera(PixCameraAdvisable*, int) override
    {
        FidInnerScope scope(this);
        if (labels_ != nullptr)
            FidGuardedCall(labels_, [&] {
                labels_->setStacked(true);
                labels_->setReservedFlag(true);
                labels_->setShowObjectLabels(false);
            });
        // A down sound still starting or playing is left alone.
        if (soundDown_ != nullptr && soundDown_->playState() == SoundPlayStateStopped)
            soundDown_->play();
        // Cleared before the listeners are told, so one that calls setActive(true) from its
        // callback takes the path that adds the advisor again.
        advisable_ = nullptr;
        active_ = false;
        // Makes the next activation play the full up sound instead of a small zoom sound.
        lastZoom_ = -1.0;
        notify();
    }
    const WChar* cameraViewName(int) override { return u"Satellite Camera"; }

    // --- Avatar watcher ---
    void onDoidInterface(u64, void* face) override { forgetOrKeepAvatar(static_cast<PiWobAvatar*>(face)); }
    // A lookup that ends without an answer is treated like an avatar that has gone.
    void onWatchedFidTerminated() override { forgetOrKeepAvatar(nullptr); }
    static void AvatarEnded(FidTerminationWatch* watch, const void*)
    {
        watch->watch(nullptr);
        // The cast goes through Context because that is one of several bases and may lie at
        // another address than the whole object.
        static_cast<SatCam1*>(static_cast<FidTerminationWatch::Context*>(watch->context()))->forgetOrKeepAvatar(nullptr);
    }
    // Watches the given avatar. With null it also ends an active view, since there is nothing left
    // to look down on, and tells the listeners.
    void forgetOrKeepAvatar(PiWobAvatar* avatar)
    {
        FidInnerScope scope(this);
        avatar_.watch(avatar);
        if (avatar == nullptr && active_) {
            if (advisors_ != nullptr)
                advisors_->removeCameraAdvisor(this);
            active_ = false;
            notify();
        }
    }
    // The pointer is cleared after the cancel, so a second call, such as the destructor's after
    // stopOperating, does nothing.
    void releaseAvatarRequest()
    {
        if (avatarRequest_ != nullptr) {
            avatarRequest_->cancelRequest();
            avatarRequest_ = nullptr;
        }
    }

    // --- Each world step ---
    void step() override;
    bool pilotPose(Triple* position, FastOri* orientation, u64* step, PiWobPresence** presence);
    bool permissionCheck();

    // Drops listeners that have ended, then tells the rest the same values, even if one of them
    // changes the zoom meanwhile.
    void notify()
    {
        for (auto it = listeners_.begin(); it != listeners_.end();)
            if ((*it)->get() == nullptr)
                it = listeners_.erase(it);
            else
                ++it;
        // The calls run over a separate list because a listener may add or remove itself in its
        // callback, which would upset a walk over listeners_.
        std::list<PixSatCamNotify*> living;
        for (const auto& node : listeners_)
            living.push_back(node->get());
        const bool on = active_, allowed = allowed_;
        const double z = zoom_;
        for (PixSatCamNotify* l : living)
            if (!FidGuardedCall(l, [&] { l->onSatCamStateChanged(on, allowed, z); }))
                ZLOG(sLog, 2, u"SatCam1 - a listener faulted in onSatCamStateChanged; its domain has ended\n");
    }
    void releaseSounds()
    {
        // The pointers are nulled as well, so a repeated call releases nothing twice and step()
        // finds no sound to play.
        for (PixSoundSampleSource** s : {&soundUp_, &soundUpMini_, &soundDown_, &soundDownMini_})
            if (*s != nullptr) {
                (*s)->releaseSource();
                *s = nullptr;
            }
    }

    PixCameraAdvisorManager* advisors_ = nullptr;
    // Set while the manager lets this object control a camera, null otherwise.
    PixCameraAdvisable* advisable_ = nullptr;
    FidSafePtr<PiWobAvatar> avatar_;
    u64 pilot_ = 0;
    PixRequest* avatarRequest_ = nullptr;
    PixWobStepService* steps_ = nullptr;
    PixLabelManager* labels_ = nullptr;
    bool active_ = false;
    // 0 is the lowest view, at minHeight_, and 1 the highest, at maxHeight_.
    double zoom_ = 0.0;
    PixScriptEngine* engine_ = nullptr;
    // Points either to an object bound by the script or to scriptTweaker_, which owns the wrapper
    // for a table. Reset must clear both.
    PixSatCamTweaker* tweaker_ = nullptr;
    std::unique_ptr<ScriptTableTweaker> scriptTweaker_;
    double minHeight_ = SatCamDefaultMinHeight;
    double maxHeight_ = SatCamDefaultMaxHeight;
    PixEnvironment* environment_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PixPermMan* perm_ = nullptr;
    PixZoneMan* zones_ = nullptr;
    PixZsAvInfoManager* avInfo_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    PixSoundSampleSource* soundUp_ = nullptr;
    PixSoundSampleSource* soundDown_ = nullptr;
    PixSoundSampleSource* soundUpMini_ = nullptr;
    PixSoundSampleSource* soundDownMini_ = nullptr;
    // The zoom last answered with a sound, or -1 when none has been since the view was entered.
    double lastZoom_ = -1.0;
    std::list<std::unique_ptr<FidSafePtr<PixSatCamNotify>>> listeners_;
    // The result of the last permission check, not a live answer. It can be up to one check period
    // old.
    bool allowed_ = false;
    u32 checkCounter_ = 0;
};

// Services are looked up once, here. One that enters the environment later is not noticed until
// this is called again.
void SatCam1::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope scope(this);
    environment_ = environment;
    if (environment == nullptr)
        return;
    labels_ = GetLabelManager(environment);
    engine_ = MyFidScriptEngine(environment, StringId());
    compass_ = static_cast<PixRovivCompass*>(environment->variable(RovivCompassEnvName));
    steps_ = GetWobStepService(environment);
    sounds_ = GetSoundManager3(environment);
    avInfo_ = static_cast<PixZsAvInfoManager*>(environment->variable(ZsAvInfoManEnvName));
    perm_ = static_cast<PixPermMan*>(environment->variable(PermManEnvName));
    zones_ = static_cast<PixZoneMan*>(environment->variable(ZoneManEnvName));
}

// Call this after setEnvironment: the doid is stored even when no lookup can start, and giving the
// same doid again returns early.
void SatCam1::setPilotDoid(u64 doid)
{
    FidInnerScope scope(this);
    if (doid == pilot_)
        return;
    pilot_ = doid;
    // The old avatar and any pending lookup are dropped first, so a late answer for the former
    // pilot cannot replace the new one.
    forgetOrKeepAvatar(nullptr);
    releaseAvatarRequest();
    if (doid == 0 || environment_ == nullptr)
        return;
    auto* map = static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName));
    if (map == nullptr)
        return;
    avatarRequest_ = map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), this);
    if (avatarRequest_ != nullptr)
        avatarRequest_->startRequest();
}

void SatCam1::startControllingCamera(PixCameraAdvisable* camera, int)
{
    FidInnerScope scope(this);
    advisable_ = camera;
    if (camera != nullptr) {
        camera->setCameraMode(this, 1);
        camera->setVisibilityEnsurerEnabled(this, false);
        camera->setFocusPullTightness(this, 1.0);
        camera->setPositionPullTightness(this, 1.0);
    }
    active_ = true;
    // The tweaker is asked for once and then kept until reset. If the script gave none, the next
    // activation asks again.
    if (tweaker_ == nullptr && engine_ != nullptr) {
        // The script's tweaker is a bound tweaker object (its tag checked) or a table of
        // functions; anything else (a number above all) is not taken for an object.
        ScriptValue made;
        bool bound = false;
        FidGuardedCall(engine_, [&] {
            made = engine_->callFunctionIfDefined("satCamTweaker");
            bound = made.isUserData() && engine_->isUserType(made, "PixSatCamTweaker");
        });
        if (bound) {
            tweaker_ = static_cast<PixSatCamTweaker*>(static_cast<void*>(made));
        } else if (made.isTable()) {
            scriptTweaker_ = std::make_unique<ScriptTableTweaker>(engine_, made);
            tweaker_ = scriptTweaker_.get();
        } else if (!made.isNil()) {
            ZLOG(sLog, 3, u"SatCam1 - satCamTweaker gave no tweaker; the default heights stay\n");
        }
    }
    if (tweaker_ != nullptr) {
        PixSatCamTweaker* tweaker = tweaker_;
        double low = 0.0;
        double high = 0.0;
        // Both heights start at 0, so a fault before they are read leaves values that the test
        // below refuses.
        FidGuardedCall(tweaker, [&] {
            tweaker->configureCamera(this, camera);
            low = tweaker->minHeight();
            high = tweaker->maxHeight();
        });
        // The two heights are taken together or not at all. A low of 50 with a high of 40 fails
        // the second test, and the previous pair stays.
        if (low > 0.0 && low <= high && high <= SatCamHighestHeight) {
            minHeight_ = low;
            maxHeight_ = high;
        } else {
            ZLOG(sLog, 3, u"SatCam1 - tweaker heights %f to %f refused; keeping %f to %f\n", low, high, minHeight_,
                 maxHeight_);
        }
    }
    if (labels_ != nullptr)
        FidGuardedCall(labels_, [&] {
            labels_->setStacked(false);
            labels_->setReservedFlag(false);
            labels_->setShowObjectLabels(true);
        });
    // Each activation starts at the lowest height. active_ is already true here, so listeners hear
    // of the new zoom as part of an active view.
    setZoom(0.0);
    notify();
}

// Reads the pose at the avatar's own current step. On false the outputs may be partly written and
// must not be used. A missing interface or position keeps the avatar; only a fault forgets it.
bool SatCam1::pilotPose(Triple* position, FastOri* orientation, u64* step, PiWobPresence** presenceOut)
{
    PiWobAvatar* avatar = avatar_.get();
    if (avatar == nullptr)
        return false;
    bool ok = false;
    const bool completed = FidGuardedCall(avatar, [&] {
        auto* presence =
            static_cast<PiWobPresence*>(avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)), 0));
        auto* goal = static_cast<PixSuiGoalOrientationSource*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixSuiGoalOrientationSource)), -1));
        if (presence == nullptr || goal == nullptr)
            return;
        *step = presence->presenceCurrentStep();
        double radius = 0.0;
        if (presence->presencePositionAt(*step, position, &radius) != 0)
            return;
        // A missing goal orientation is no failure: the view then takes the identity heading.
        if (!goal->goalOrientationAt(static_cast<s64>(*step), orientation))
            *orientation = FastOri::identity();
        if (presenceOut != nullptr)
            *presenceOut = presence;
        ok = true;
    });
    if (!completed) {
        forgetOrKeepAvatar(nullptr);
        return false;
    }
    return ok;
}

bool SatCam1::permissionCheck()
{
    Triple position;
    FastOri orientation;
    u64 step = 0;
    PiWobPresence* presence = nullptr;
    if (!pilotPose(&position, &orientation, &step, &presence) || presence == nullptr)
        return false;
    if (avInfo_ == nullptr || perm_ == nullptr || zones_ == nullptr)
        return true;
    bool allowed = false;
    PiWobAvatar* avatar = avatar_.get();
    const bool completed = FidGuardedCall(avatar, [&] {
        const u64 doid = presence->presenceDoid();
        PixZsAvInfo* av = avInfo_->getZsAvInfo(doid);
        PixZsZone* zone = zones_->zoneInfoAt(position);
        const PermissionBinding bindings[] = {
            {"av", ScriptValue(static_cast<void*>(av))},
            {"zone", ScriptValue(static_cast<void*>(zone))},
        };
        // The zone is released only after the check, because the bindings point to it during the
        // call.
        const ScriptValue result = perm_->checkPerm(u"SatCamAllowed", position, 2, bindings, ScriptValue(1), false);
        if (zone != nullptr)
            zone->release();
        // Only the number 1 grants permission. Another number, or a result that is not a number,
        // refuses it.
        allowed = result.isNumber() && static_cast<double>(result) == 1.0;
    });
    if (!completed) {
        forgetOrKeepAvatar(nullptr);
        return false;
    }
    return allowed;
}

void SatCam1::step()
{
    FidInnerScope scope(this);
    // With a period of 3 the counter runs 1, 2, 3, checks on the third step and starts again from
    // 0. A new object therefore waits a full period before it can be allowed.
    if (++checkCounter_ >= SatCamCheckPeriod) {
        checkCounter_ = 0;
        // Kept so that listeners are told only when the answer changes, not at every check.
        const bool before = allowed_;
        allowed_ = permissionCheck();
        if (!allowed_ && active_)
            setActive(false);
        if (allowed_ != before)
            notify();
    }
    if (!active_)
        return;
    if (avatar_.get() == nullptr) {
        forgetOrKeepAvatar(nullptr);
        return;
    }
    Triple position;
    FastOri orientation;
    u64 step = 0;
    if (!pilotPose(&position, &orientation, &step, nullptr)) {
        setActive(false);
        return;
    }
    // Asks again to leave if the view is still active without permission. The avatar's step
    // decides when, not checkCounter_.
    if (step % SatCamPoseStepModulus == 0 && !allowed_) {
        setActive(false);
        return;
    }
    Triple up(0.0, 1.0, 0.0);
    if (compass_ != nullptr)
        compass_->upAt(&up, position, static_cast<s64>(step));
    Triple right = orientation.right();
    // Takes the part along up out of right, which keeps the pilot's heading but drops pitch and
    // roll. For right (0.6, 0.8, 0) and up (0, 1, 0), along is 0.8 and right becomes (0.6, 0, 0),
    // then (1, 0, 0) once normalized. This needs up to have unit length.
    const double along = right.x() * up.x() + right.y() * up.y() + right.z() * up.z();
    right.subtractScaled(up, along);
    // A pilot lying on the side has right parallel to up, and almost nothing remains to normalize.
    // Any vector normal to up then serves as right.
    if (right.lengthSquared() > 1e-24)
        right.normalize();
    else
        right.setToAnyVectorNormalTo(up);
    Triple backward;
    // The order of the factors matters: right (1, 0, 0) and up (0, 1, 0) give backward (0, 0, 1).
    // Swapped, the view would face the other way.
    backward.setToCrossProduct(right, up);
    FastOri subject;
    subject.setRightUpBackward(right, up, backward);
    if (advisable_ != nullptr) {
        advisable_->setUp(this, up);
        advisable_->setSubjectPos(this, position);
        advisable_->setSubjectOri(this, subject);
        const double height = MathInterpolateNthDegree(0.0, 1.0, minHeight_, maxHeight_, zoom_, 2.0);
        advisable_->setUpBackDistance(this, height, 10.0);
    }
    PixSoundSampleSource* played = nullptr;
    // Comparing exactly is fine because -1 is assigned as a marker and not computed.
    if (lastZoom_ == -1.0) {
        played = soundUp_;
    } else if (zoom_ > lastZoom_) {
        played = soundUpMini_;
        if (played != nullptr)
            played->setPitchBend(std::clamp(zoom_ * 0.5 + 0.25, -1.0, 1.0));
    } else if (zoom_ < lastZoom_) {
        // The pitch follows the zoom being left, not the new one: leaving 0.8 gives 0.8 * 0.75 +
        // 0.15 = 0.75.
        played = soundDownMini_;
        if (played != nullptr)
            played->setPitchBend(std::clamp(lastZoom_ * 0.75 + 0.15, -1.0, 1.0));
    } else {
        return;
    }
    if (played != nullptr)
        played->play();
    // Stored even when the sound is missing, so one zoom change is answered once.
    lastZoom_ = zoom_;
}

}  // namespace

// The new object does nothing by itself: it needs an advisor manager, an environment and a pilot,
// and then startOperating to receive steps.
PoxSatCam1* NewSatCam1()
{
    return new SatCam1();
}
