#include "Animob/AnimobLocomotionComponent1.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"

#include <cstring>

namespace {

constexpr u32 Forever = 1800;

// True when the channel expired.
bool Age(AnimobLocomotionChannel* c)
{
    if (c->elapsed < Forever)
        ++c->elapsed;
    if (c->duration >= c->elapsed)
        return false;
    c->value = 0.0;
    c->elapsed = 0;
    c->duration = Forever;
    return true;
}

} // namespace

AnimalLocomotionController1::AnimalLocomotionController1(PixAnimalLocomotionWorld* world) : world_(world) {}

AnimalLocomotionController1::~AnimalLocomotionController1()
{
    if (format_)
        format_->deleteMe();
}

void AnimalLocomotionController1::registerWith(AnimobComponentManager* manager)
{
    if (!manager)
        return;
    if (!format_)
        format_ = NewFormatStringMarshaller(u"%-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L "
                                            u"%0.0,1.0,0.1f %L %L %0.0,1.0,0.1f %L %L %0,7u %L %O");
    manager_ = manager;
    index_ = manager->registerComponent(u"locomotion", this, format_, false);
}

void AnimalLocomotionController1::initState(void* slice)
{
    AnimobLocomotionState s{};
    for (AnimobLocomotionChannel& c : s.channels)
        c = AnimobLocomotionChannel{0.0, Forever, 0};
    s.mode = AnimobModeWalking;
    s.modeAge = Forever;
    s.orientationSet = 1;
    s.orientation = FastOri::identity();
    std::memcpy(slice, &s, sizeof s);
}

const AnimobLocomotionState* AnimalLocomotionController1::stateNow()
{
    if (!manager_ || index_ == AnimobNoComponent)
        return nullptr;
    return static_cast<const AnimobLocomotionState*>(manager_->componentState(index_));
}

double AnimalLocomotionController1::channelValue(u32 channel, u32* elapsed)
{
    const AnimobLocomotionState* s = stateNow();
    if (!s || channel > AnimobChannelCrouch)
        return 0.0;
    if (elapsed)
        *elapsed = s->channels[channel].elapsed;
    return s->channels[channel].value;
}

u32 AnimalLocomotionController1::modeAt(u32* age)
{
    const AnimobLocomotionState* s = stateNow();
    if (!s)
        return AnimobModeWalking;
    if (age)
        *age = s->modeAge;
    return s->mode;
}

double AnimalLocomotionController1::speed()
{
    const double v = forwardValue();
    return v * (v < 0.0 ? params_[2] : params_[1]);
}

bool AnimalLocomotionController1::command(u32 channel, double value, u32 duration)
{
    if (!manager_ || !slice_ || channel > AnimobChannelCrouch || !manager_->hasAdvanced(index_))
        return false;
    AnimobLocomotionState s;
    std::memcpy(&s, slice_, sizeof s);
    s.channels[channel] = AnimobLocomotionChannel{value, 0, duration};
    std::memcpy(slice_, &s, sizeof s);
    return true;
}

void AnimalLocomotionController1::commandForward(double v, double duration)
{
    command(AnimobChannelForward, v, static_cast<u32>(duration));
}

void AnimalLocomotionController1::commandTurn(double v, double duration)
{
    command(AnimobChannelTurn, v, static_cast<u32>(duration));
}

void AnimalLocomotionController1::commandSideways(double v, double duration)
{
    command(AnimobChannelSideways, v, static_cast<u32>(duration));
}

void AnimalLocomotionController1::commandJump(double v)
{
    command(AnimobChannelJump, v, 1);
}

void AnimalLocomotionController1::commandCrouch(double v, double duration)
{
    command(AnimobChannelCrouch, v, static_cast<u32>(duration));
}

void AnimalLocomotionController1::bodyPose(Triple* position, FastOri* orientation)
{
    u32 kind = 0;
    s64 step = 0;
    if (manager_ && manager_->contextStep(&kind, &step))
        world_->massPositionAt(step, position);
    if (const AnimobLocomotionState* s = stateNow())
        *orientation = s->orientation;
}

void AnimalLocomotionController1::postStep(const void*, void* newSlice, const AnimobDanimandItem*, u32)
{
    AnimobLocomotionState s;
    std::memcpy(&s, newSlice, sizeof s);
    if (s.modeAge < Forever)
        ++s.modeAge;
    const u32 before = s.mode;
    switch (s.mode)
    {
    case AnimobModeWalking:
        Age(&s.channels[AnimobChannelForward]);
        Age(&s.channels[AnimobChannelSideways]);
        if (supported_ && s.channels[AnimobChannelJump].value > 0.0)
            s.mode = AnimobModeJumping;
        break;
    case AnimobModeJumping:
        if (Age(&s.channels[AnimobChannelJump]))
            s.mode = AnimobModeWalking;
        break;
    case AnimobModeRecovering:
        if (s.modeAge > 14)
        {
            s.mode = AnimobModeWalking;
            s.modeAge = 0;
        }
        break;
    default: break;
    }
    Age(&s.channels[AnimobChannelTurn]);
    Age(&s.channels[AnimobChannelCrouch]);
    if (s.mode != before)
        s.modeAge = 0;

    double d = s.channels[AnimobChannelTurn].value * params_[0];
    if (MathFabs(d) <= 0.1)
        d = 0.0;
    s.orientationSet = 1;
    s.orientation.preApplyRelativeHeadingPitchRoll(d, 0.0, 0.0);

    u32 kind = 0;
    s64 step = 0;
    Triple position;
    if (manager_ && manager_->contextStep(&kind, &step) && world_->massPositionAt(step, &position))
    {
        const Triple up = world_->groundUp(position);
        const Triple front = s.orientation.front();
        const Triple ahead(position.x() + front.x(), position.y() + front.y(), position.z() + front.z());
        s.orientation.setToLevelOri(up, position, ahead);
    }
    std::memcpy(newSlice, &s, sizeof s);
}
