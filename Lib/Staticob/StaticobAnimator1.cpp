/*
 * Turns a placed object about an axis and runs its animation script. step() drives it all in a
 * fixed order: the owner's script tick, the medium at the position, the script callbacks, the
 * rotation, the emotion instance, and last the sending of a changed mode. The medium found in a
 * step feeds both the callbacks and the rotation. Owner ticks need mode None, while callbacks need
 * a loaded script and animating_ set. The step source, user, engine and emotion sink may each be
 * absent, and the parts that need them are then skipped or use zero.
 */
#include "Staticob/StaticobAnimator1.h"

#include "Editor/PixEditableObject.h"
#include "Emotion/EmotionEngine.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Staticob");

// Rotation rates are per second; rotate() divides by this to get the change in one step.
constexpr double StepsPerSecond = 30.0;

}  // namespace

const WChar* StaticobAnimator1AnimationModeName(u32 mode)
{
    static const WChar* const names[] = {u"None", u"Flag", u"Windmill", u"ConstantRotation"};
    return mode < StaticobAnimator1AnimationModeCount ? names[mode] : nullptr;
}

// The animator's one edprop, "mode".
class StaticobAnimator1::Editable final : public PixEditableObject
{
public:
    explicit Editable(StaticobAnimator1* a) : a_(a)
    {
        // A name's position is the mode's number, so the order must match the mode values and the
        // list in StaticobAnimator1AnimationModeName().
        static const WChar* const names[] = {u"None", u"Flag", u"Windmill", u"ConstantRotation"};
        desc_.type = EdpropTypeEnumeration;
        desc_.enumeration.count = StaticobAnimator1AnimationModeCount;
        desc_.enumeration.names = names;
        desc_.editableId = u"mode";
        desc_.name = u"mode";
        desc_.category = u"Animator";
    }

    WChar* kindText(WChar* buffer) override
    {
        // 17 letters and the terminator; the caller's buffer needs room for 18 characters.
        std::copy_n(u"StaticobAnimator1", 18, buffer);
        return buffer;
    }
    u64 doid() override { return a_->doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return a_->RunModeMixIn::runMode(); }
    const WChar* name() override { return u"StaticobAnimator1"; }
    u32 numEdprops() override { return 1; }
    const EdpropTypeDesc* edpropTypeDescs() override { return &desc_; }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        u32 mode = 0;
        if (!a_->modeProperty(static_cast<int>(index), &mode))
            return false;
        out->type = EdpropTypeEnumeration;
        out->enumeration = mode;
        return true;
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        if (index != 0)
            return EdpropSetResultUnidentifiableEdprop;
        if (value.type != EdpropTypeEnumeration)
            return EdpropSetResultUnusableValue;
        // The codes 0, 1 and 3 of setModeProperty() are cast directly, so they must keep matching
        // the EdpropSetResult values.
        return static_cast<EdpropSetResult>(a_->setModeProperty(0, value.enumeration));
    }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }
    const WChar* category(u32 index) override { return index == 0 ? u"Animator" : nullptr; }

private:
    StaticobAnimator1* a_;
    EdpropTypeDesc desc_;
};

StaticobAnimator1::StaticobAnimator1() = default;

PixEditableObject* StaticobAnimator1::editableObject()
{
    // Made on first use and then reused. The animator owns it and deletes it in its destructor, so
    // callers must not keep it beyond the animator.
    if (editable_ == nullptr)
        editable_ = new Editable(this);
    return editable_;
}

StaticobAnimator1::~StaticobAnimator1()
{
    delete editable_;
    if (scriptRequest_ != nullptr) {
        PixTaskRequest* request = scriptRequest_;
        // Cleared before the cancel, so code reached from cancelRequest() already sees no request
        // in progress.
        scriptRequest_ = nullptr;
        request->cancelRequest();
    }
    releaseEmotionInstance();
}

void StaticobAnimator1::releaseEmotionInstance()
{
    if (emotion_ == nullptr)
        return;
    // Compared while the instance still exists. Only its own sink is forgotten; one that came from
    // elsewhere stays in use.
    if (emotionSink_ == emotion_->emotionSink())
        emotionSink_ = nullptr;
    delete emotion_;
    emotion_ = nullptr;
}

void StaticobAnimator1::stopOperating()
{
    // With the instance gone, a later setEnvironment() can make a new one.
    releaseEmotionInstance();
}

// Cancels a script load in progress and resets the script, emotion, mode and rotation state. The
// engine, user, step source, doid and emotion instance are left as they are.
void StaticobAnimator1::clearConfiguredState()
{
    if (scriptRequest_ != nullptr) {
        PixTaskRequest* request = scriptRequest_;
        scriptRequest_ = nullptr;
        request->cancelRequest();
    }
    // Emptied so that setting the same script name again loads it instead of returning as
    // unchanged.
    scriptName_ = StringId();
    scriptLoaded_ = false;
    firstTick_ = true;
    callbackKind_ = StaticobCallbackNone;
    stopEmotionsFirst_ = false;
    hitPending_ = false;
    hit_ = PaintgunHitRecord();
    windEmotions_ = 0;
    hitEmotions_ = 0;
    tickRequested_ = false;
    mode_ = StaticobAnimator1AnimationModeNone;
    hasValue_ = false;
    changed_ = false;
    animating_ = false;
    axis_ = Triple(0, 1, 0);
    position_ = Triple(0, 0, 0);
    hasPosition_ = false;
    base_ = FastOri::identity();
    current_ = FastOri::identity();
    angle_ = 0.0;
    angularVelocity_ = 0.0;
    inverseInertia_ = 2.0;
    friction_ = 0.0;
    constantRotation_ = 0.0;
    medium_ = RovivMedium();
    mediumSteps_ = 0;
}

void StaticobAnimator1::setEnvironment(PixEnvironment* env)
{
    // An existing instance is kept, so a second environment changes nothing until the instance has
    // been released.
    if (env == nullptr || emotion_ != nullptr)
        return;
    auto* factory = static_cast<PixEmotionInstanceFactory*>(env->variable(EmotionInstanceFactoryEnvName()));
    emotion_ = factory != nullptr ? factory->newEmotionInstance() : nullptr;
    // A sink that is already set takes precedence over the new instance's own.
    if (emotion_ != nullptr && emotionSink_ == nullptr)
        emotionSink_ = emotion_->emotionSink();
    // Hands over names that were set before the instance existed; setEmotionSettings() covers the
    // opposite order.
    if (emotion_ != nullptr && emotionNames_ != nullptr)
        emotion_->setAssetNameProvider(emotionNames_, emotionNamesKey_);
}

void StaticobAnimator1::setEmotionSettings(PixSkuteAssetNameInfo* names, u32 key)
{
    if (names == emotionNames_ && key == emotionNamesKey_)
        return;
    emotionNames_ = names;
    emotionNamesKey_ = key;
    if (emotion_ != nullptr)
        emotion_->setAssetNameProvider(names, key);
}

void StaticobAnimator1::setAnimating(bool animating)
{
    animating_ = animating;
    if (!animating) {
        stopEmotions();
        // Comes after stopEmotions(), because emotionStopped() sets the flag again when the last
        // counted emotion ends.
        firstTick_ = false;
    }
}

void StaticobAnimator1::setAnimationScript(const WChar* name)
{
    const std::u16string_view text(name != nullptr ? name : u"");
    if (text.size() > StaticobMaxScriptNameLength) {
        ZLOG(sLog, 2, u"StaticobAnimator1: animation script name longer than %d characters refused\n",
             static_cast<int>(StaticobMaxScriptNameLength));
        // The refused name leaves the current script in place.
        return;
    }
    const StringId id = text.empty() ? StringId() : GetStringId(text.data(), static_cast<int>(text.size()));
    // An unchanged name does nothing, whether its script is loaded, still loading or failed.
    if (id == scriptName_)
        return;
    scriptLoaded_ = false;
    if (scriptRequest_ != nullptr) {
        PixTaskRequest* request = scriptRequest_;
        scriptRequest_ = nullptr;
        request->cancelRequest();
    }
    scriptName_ = id;
    // An empty name only unloads. Without an engine the name is stored but no load is started.
    if (!text.empty() && engine_ != nullptr) {
        scriptRequest_ = engine_->newGetAndExecuteScriptRequest(id, this, nullptr);
        if (scriptRequest_ != nullptr)
            scriptRequest_->startRequest();
    }
}

void StaticobAnimator1::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue)
{
    scriptRequest_ = nullptr;
    // Ticks and callbacks are held back until this is set.
    scriptLoaded_ = true;
}

void StaticobAnimator1::onScriptReload(StringId, void*, ScriptValue)
{
    scriptLoaded_ = true;
}

void StaticobAnimator1::onGetAndExecuteScriptError(StringId, void*, int code, const WChar* text)
{
    scriptRequest_ = nullptr;
    scriptLoaded_ = false;
    ZLOG(sLog, 2, u"StaticobAnimator1: animation script did not load (%d): %s\n", code, text != nullptr ? text : u"");
}

void StaticobAnimator1::requestScriptTick()
{
    // Only a flag, used up by the next step's tickOwnerScript(): several requests between two
    // steps give one tick.
    if (scriptLoaded_ && mode_ == StaticobAnimator1AnimationModeNone)
        tickRequested_ = true;
}

void StaticobAnimator1::onPaintHit(const PaintgunHitRecord& hit)
{
    // Only the latest hit is kept, so two hits between steps reach the script as one.
    hit_ = hit;
    hitPending_ = true;
}

void StaticobAnimator1::onPaintHitAtStep(u64, const PaintgunHitRecord& hit)
{
    onPaintHit(hit);
}

void StaticobAnimator1::doEmotion(const WChar* name, s32 stepOffset)
{
    // callbackKind_ is set only while runScriptCallbacks() is inside a script function, so calls
    // at other times are ignored.
    if (callbackKind_ == StaticobCallbackNone || name == nullptr || emotionSink_ == nullptr)
        return;
    if (callbackKind_ == StaticobCallbackPaintHit) {
        // The first emotion of a hit callback stops the running ones; further ones in the same
        // callback are added to it. A hit callback that starts no emotion leaves the running ones
        // alone.
        if (stopEmotionsFirst_) {
            stopEmotionsFirst_ = false;
            stopEmotions();
        }
        ++hitEmotions_;
    } else {
        ++windEmotions_;
    }
    const s64 now = stepSource_ != nullptr ? stepSource_->currentStep() : 0;
    EmotionStartInfo info;
    info.emotionName = GetStringId(name);
    info.requester = this;
    // Comes back in emotionStopped(), which uses it to pick the count to lower.
    info.key = callbackKind_;
    // A start before step 0 is moved to 0, as the field is unsigned: step 10 with offset -20 gives
    // 0.
    info.startStep = static_cast<u64>(std::max<s64>(0, now + stepOffset));
    info.minDurationSteps = StaticobEmotionSteps;
    info.maxDurationSteps = StaticobEmotionSteps;
    emotionSink_->emotionCommand(info);
}

void StaticobAnimator1::emotionStopped(const EmotionStartInfo& info)
{
    if (info.requester != this)
        return;
    u32* count = info.key == StaticobCallbackWind       ? &windEmotions_
                 : info.key == StaticobCallbackPaintHit ? &hitEmotions_
                                                        : nullptr;
    // A count already at 0 stays there; lowering it would wrap to the largest value and block the
    // wind callback.
    if (count == nullptr || *count == 0)
        return;
    --*count;
    // When the last emotion ends, the next callback run may call the wind function at once instead
    // of waiting for its turn among 32 steps.
    if (windEmotions_ == 0 && hitEmotions_ == 0)
        firstTick_ = true;
}

void StaticobAnimator1::stopEmotions()
{
    // The counts aren't reset here; they fall as emotionStopped() is called for the emotions.
    if (emotionSink_ != nullptr)
        emotionSink_->emotionCommandForAll(4, 7, true);
}

// Ticks on a request, on the first tick unless a hit is pending, or, when not animating, at one
// step value in 64.
void StaticobAnimator1::tickOwnerScript()
{
    if (!scriptLoaded_ || mode_ != StaticobAnimator1AnimationModeNone || stepSource_ == nullptr)
        return;
    bool tick = false;
    if (tickRequested_) {
        tickRequested_ = false;
        tick = true;
    } else if (firstTick_ && !hitPending_) {
        // The flag isn't cleared here but in runScriptCallbacks() or setAnimating(false), so steps
        // keep ticking until one of them runs.
        tick = true;
    } else if (!animating_ && user_ != nullptr && ((tickPhase_ ^ user_->stepValue()) & 63u) == 0) {
        // True when the low six bits agree: phase 70 has low bits 6 and ticks at step values 6, 70
        // and 134. Different phases spread the work of many objects over the steps.
        tick = true;
    }
    if (tick)
        FidGuardedCall(stepSource_, [&] { stepSource_->runScriptTick(); });
}

void StaticobAnimator1::setDirectionGlobals(const Triple& v)
{
    Triple local;
    // Takes the direction into the object's own frame as currently turned, so the script's angle
    // is relative to the object and not to the world.
    FastOri::applyInverse(v, current_, &local);
    // In degrees within the local x-z plane: straight along x is 0, straight along z is 90.
    engine_->setGlobal("angle", ScriptValue(MathAtan2(local.z(), local.x()) * MathRadToDeg));
    // A hit's velocity comes from another object: anything not finite or beyond 32 bits is bounded.
    const double length = v.length();
    const double severity = std::isfinite(length) ? std::min(length, 4294967295.0) : 0.0;
    engine_->setGlobal("severity", ScriptValue(static_cast<unsigned>(severity)));
}

void StaticobAnimator1::runScriptCallbacks(s64 now)
{
    if (!scriptLoaded_ || !animating_ || engine_ == nullptr)
        return;
    engine_->setGlobalUserType("animator", static_cast<PixStaticobAnimator*>(this), "PixStaticobAnimator");
    if (hitPending_) {
        // Cleared before the script runs, so a hit that arrives during the callback is kept for
        // the next step.
        hitPending_ = false;
        callbackKind_ = StaticobCallbackPaintHit;
        stopEmotionsFirst_ = true;
        setDirectionGlobals(hit_.velocity);
        engine_->callFunctionIfDefined("onPaintgunHit");
    }
    // Wind waits until no counted emotion runs, so an emotion just started by the hit callback
    // also holds it off. Otherwise it comes when the low five bits of step and doid agree: doid 37
    // gives steps 5, 37 and 69.
    if (windEmotions_ == 0 && hitEmotions_ == 0 && (firstTick_ || ((static_cast<u64>(now) ^ doid_) & 31u) == 0)) {
        callbackKind_ = StaticobCallbackWind;
        setDirectionGlobals(medium_.velocity);
        engine_->callFunctionIfDefined("onWindBlowing");
    }
    // From here on doEmotion() refuses calls again.
    callbackKind_ = StaticobCallbackNone;
    stopEmotionsFirst_ = false;
    firstTick_ = false;
}

void StaticobAnimator1::setDoid(u64 doid)
{
    doid_ = doid;
    // Overwrites the phase, so setWorkIndex() must be called after this to have an effect.
    tickPhase_ = static_cast<u32>(doid);
}

void StaticobAnimator1::setWorkIndex(u32 index)
{
    // Indices are 8 steps apart, with 3 more above index 4. Index 8 thus adds 67, which is 3
    // modulo 64, and doesn't share a slot with index 0.
    tickPhase_ = static_cast<u32>(doid_) + 8 * index + (index > 4 ? 3 : 0);
}

void StaticobAnimator1::setAnimationMode(u32 mode, const Triple& axis)
{
    // An unknown mode becomes None. Neither hasValue_ nor changed_ is set, so this call doesn't
    // cause a mode record to be sent.
    mode_ = mode < StaticobAnimator1AnimationModeCount ? mode : StaticobAnimator1AnimationModeNone;
    axis_ = axis;
}

void StaticobAnimator1::setBaseOrientation(const FastOri& orientation)
{
    base_ = orientation;
    current_ = orientation;
    // The current orientation is the base turned by angle_, so a new base starts again with no
    // turn and no speed.
    angle_ = 0.0;
    angularVelocity_ = 0.0;
}

void StaticobAnimator1::setPosition(const Triple& position)
{
    position_ = position;
    hasPosition_ = true;
}

void StaticobAnimator1::receiveAnimatorDasp(const StaticobAnimator1Dasp& record)
{
    // step() adds codeBase_ to the code it sends, so only the low byte is compared.
    if ((record.code & 0xFFu) != StaticobAnimatorModeCode)
        return;
    mode_ = record.mode < StaticobAnimator1AnimationModeCount ? record.mode : StaticobAnimator1AnimationModeNone;
    // changed_ stays as it was, so a received mode isn't sent out again because of this.
    hasValue_ = true;
}

Result StaticobAnimator1::receiveAnimatorDaspBytes(const u8* data, u32 length)
{
    StaticobAnimator1Dasp record{};
    unsigned used = 0;
    const Result result = StaticobAnimator1DaspDemarshal(data, length, &record, &used);
    if (result == Ok)
        receiveAnimatorDasp(record);
    return result;
}

// Returns 0 for an unknown index, 1 for a mode out of range and 3 when accepted. Unlike
// setAnimationMode(), it refuses a bad mode and keeps the old one.
int StaticobAnimator1::setModeProperty(int index, u32 value)
{
    if (index != 0)
        return 0;
    if (value >= StaticobAnimator1AnimationModeCount)
        return 1;
    mode_ = value;
    hasValue_ = true;
    // Makes the next step() send the mode, if this object is the source of truth and has a user.
    changed_ = true;
    return 3;
}

bool StaticobAnimator1::modeProperty(int index, u32* value) const
{
    if (index != 0)
        return false;
    *value = mode_;
    return true;
}

void* StaticobAnimator1::queryInterface(const StringId& name, s32 index)
{
    // The cast to the requested base comes before the conversion to void*, since a base's address
    // can differ from the object's.
    if (InterfaceQueryMatches<PixSubthob>(name, index))
        return static_cast<PixSubthob*>(this);
    return nullptr;
}

int StaticobAnimator1::step()
{
    const s64 now = stepSource_ != nullptr ? stepSource_->currentStep() : 0;
    tickOwnerScript();
    // The medium at the position, from the fifth step on.
    if (animating_ || mode_ != StaticobAnimator1AnimationModeNone) {
        // The opening steps are only counted, and medium_ keeps its present values. The count
        // starts again only in clearConfiguredState().
        if (mediumSteps_ < StaticobMediumStartSteps) {
            ++mediumSteps_;
        } else if (user_ != nullptr) {
            u32 status = 0;
            PixWobPresenceDirectory* space = user_->collisionSpace();
            FidGuardedCall(user_, [&] { RovivComputeContactResponse(space, now, position_, &medium_, &status); });
        }
    }
    // Runs before rotate(), so the script's angle is measured against the orientation left by the
    // previous step.
    runScriptCallbacks(now);
    rotate();
    if (animating_ && scriptLoaded_ && emotion_ != nullptr)
        emotion_->step(static_cast<u64>(std::max<s64>(0, now)));
    if (diraType_ == StaticobSourceOfTruthDiraType && changed_ && user_ != nullptr) {
        // Cleared before the sink is looked up, so a missing sink is logged once per change and
        // not at each step.
        changed_ = false;
        StaticobAnimator1Dasp record{};
        record.code = codeBase_ + StaticobAnimatorModeCode;
        record.mode = mode_;
        PiTbufSink* sink = user_->animatorDaspSink();
        if (sink != nullptr)
            StaticobAnimator1DaspMarshalToSink(record, sink);
        else
            ZLOG(sLog, 4, u"StaticobAnimator1: no sink for the mode record\n");
    }
    return 0;
}

void StaticobAnimator1::rotate()
{
    if (mode_ == StaticobAnimator1AnimationModeNone)
        return;
    // The direction along which the medium's velocity turns the object. Windmill keeps the axis
    // itself, so flow along the axis drives it and flow across it doesn't.
    Triple d = axis_;
    double e = 0.0;
    if (mode_ == StaticobAnimator1AnimationModeFlag) {
        // The part of the backward vector across the axis.
        Triple across;
        across.setToCrossProduct(current_.back(), axis_);
        // For axis (0, 1, 0) and a backward vector (0, 0, 1) this gives (0, 0, 1); a backward
        // vector along the axis gives zero and so no drive.
        d.setToCrossProduct(axis_, across);
        const Triple u = user_ != nullptr ? user_->directionAt(position_) : Triple(0, 0, 0);
        e = -Triple::dotProduct(d, u) * medium_.gravity;
    }
    if (mode_ == StaticobAnimator1AnimationModeConstantRotation) {
        // constantRotation_ is an angle per step: 2 becomes 60 per second, and the division below
        // turns it back into 2 for this step, unless the limit cuts it.
        angularVelocity_ = constantRotation_ * StepsPerSecond;
    } else {
        // Adds one step's share of the acceleration. A push of 15 with inverse inertia 2, no
        // friction and e = 0 makes 30 per second squared, so the speed grows by 1 per step.
        angularVelocity_ += (Triple::dotProduct(d, medium_.velocity) * inverseInertia_ - friction_ * angularVelocity_ + e) /
                            StepsPerSecond;
    }
    angularVelocity_ = std::clamp(angularVelocity_, -StaticobMaxAngularVelocity, StaticobMaxAngularVelocity);
    angle_ += angularVelocity_ / StepsPerSecond;
    // Keeps the angle within -180 to 180: 181 becomes -179. There is a single correction, so one
    // step must not turn by more than 360 degrees.
    if (angle_ > 180.0)
        angle_ -= 360.0;
    else if (angle_ < -180.0)
        angle_ += 360.0;
    FastOri turn;
    turn.setAxisAngle(axis_, angle_);
    // Built anew from the base each time instead of turning current_ further, so rounding errors
    // don't pile up in the orientation.
    current_.setToMultiply(base_, turn);
}

StaticobAnimator1* NewStaticobAnimator1()
{
    FidSystemScope system;
    return new StaticobAnimator1();
}
