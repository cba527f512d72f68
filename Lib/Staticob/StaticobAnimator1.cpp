#include "Staticob/StaticobAnimator1.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Staticob");

constexpr double StepsPerSecond = 30.0;

}  // namespace

const WChar* StaticobAnimator1AnimationModeName(u32 mode)
{
    static const WChar* const names[] = {u"None", u"Flag", u"Windmill", u"ConstantRotation"};
    return mode < StaticobAnimator1AnimationModeCount ? names[mode] : nullptr;
}

StaticobAnimator1::StaticobAnimator1() = default;

void StaticobAnimator1::setDoid(u64 doid)
{
    doid_ = doid;
    tickPhase_ = static_cast<u32>(doid);
}

void StaticobAnimator1::setWorkIndex(u32 index)
{
    tickPhase_ = static_cast<u32>(doid_) + 8 * index + (index > 4 ? 3 : 0);
}

void StaticobAnimator1::setAnimationMode(u32 mode, const Triple& axis)
{
    mode_ = mode < StaticobAnimator1AnimationModeCount ? mode : StaticobAnimator1AnimationModeNone;
    axis_ = axis;
}

void StaticobAnimator1::setBaseOrientation(const FastOri& orientation)
{
    base_ = orientation;
    current_ = orientation;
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
    if ((record.code & 0xFFu) != StaticobAnimatorModeCode)
        return;
    mode_ = record.mode < StaticobAnimator1AnimationModeCount ? record.mode : StaticobAnimator1AnimationModeNone;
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

int StaticobAnimator1::setModeProperty(int index, u32 value)
{
    if (index != 0)
        return 0;
    if (value >= StaticobAnimator1AnimationModeCount)
        return 1;
    mode_ = value;
    hasValue_ = true;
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
    if (InterfaceQueryMatches<PixSubthob>(name, index))
        return static_cast<PixSubthob*>(this);
    return nullptr;
}

int StaticobAnimator1::step()
{
    const s64 now = stepSource_ != nullptr ? stepSource_->currentStep() : 0;
    // The medium at the position, from the fifth step on.
    if (animating_ || mode_ != StaticobAnimator1AnimationModeNone) {
        if (mediumSteps_ < StaticobMediumStartSteps) {
            ++mediumSteps_;
        } else if (user_ != nullptr) {
            u32 status = 0;
            PixWobPresenceDirectory* space = user_->collisionSpace();
            FidGuardedCall(user_, [&] { RovivComputeContactResponse(space, now, position_, &medium_, &status); });
        }
    }
    rotate();
    if (diraType_ == StaticobSourceOfTruthDiraType && changed_ && user_ != nullptr) {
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
    Triple d = axis_;
    double e = 0.0;
    if (mode_ == StaticobAnimator1AnimationModeFlag) {
        // The part of the backward vector across the axis.
        Triple across;
        across.setToCrossProduct(current_.back(), axis_);
        d.setToCrossProduct(axis_, across);
        const Triple u = user_ != nullptr ? user_->directionAt(position_) : Triple(0, 0, 0);
        e = -Triple::dotProduct(d, u) * medium_.gravity;
    }
    if (mode_ == StaticobAnimator1AnimationModeConstantRotation) {
        angularVelocity_ = constantRotation_ * StepsPerSecond;
    } else {
        angularVelocity_ += (Triple::dotProduct(d, medium_.velocity) * inverseInertia_ - friction_ * angularVelocity_ + e) /
                            StepsPerSecond;
    }
    angularVelocity_ = std::clamp(angularVelocity_, -StaticobMaxAngularVelocity, StaticobMaxAngularVelocity);
    angle_ += angularVelocity_ / StepsPerSecond;
    if (angle_ > 180.0)
        angle_ -= 360.0;
    else if (angle_ < -180.0)
        angle_ += 360.0;
    FastOri turn;
    turn.setAxisAngle(axis_, angle_);
    current_.setToMultiply(base_, turn);
}

StaticobAnimator1* NewStaticobAnimator1()
{
    FidSystemScope system;
    return new StaticobAnimator1();
}
