/*
 * Drives a walking body from five timed command channels, a mode and an orientation kept in one
 * replicated state slice. Each postStep ages the commands, moves the mode on, and turns and levels
 * the orientation. The physics side then calls analyseContacts, which picks the supporting and
 * blocking contacts, works out the wanted drive and may change the mode, and after it applyForces,
 * which pushes the ball with those results. Contacts, drive and relative velocity pass between the
 * two calls in members, so the order matters. State is written through the pass slice and
 * otherwise just read from the manager.
 */
#include "Animob/AnimobLocomotionComponent1.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"

#include <cstring>

namespace {

// Counting stops at this value, so a command with this duration or a longer one stays until it is
// replaced.
constexpr u32 Forever = 1800;

// True when the channel expired.
bool Age(AnimobLocomotionChannel* c)
{
    // Counting comes before the test, so a command of duration 1 survives its first ageing (1 >=
    // 1) and is cleared by the second (1 < 2). An expired channel becomes an endless command of
    // value 0.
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

// The world must not be null, since bodyPose and postStep call it without a test.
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
    // The format is made once and kept until the destructor, so registering again reuses it.
    if (!format_)
        format_ = NewFormatStringMarshaller(u"%-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L %-1.0,1.0,0.1f %L %L "
                                            u"%0.0,1.0,0.1f %L %L %0.0,1.0,0.1f %L %L %0,7u %L %O");
    manager_ = manager;
    index_ = manager->registerComponent(u"locomotion", this, format_, false);
}

// Also fills a local state for analyseContacts when there is none to read, so it must depend on
// nothing but the given memory.
void AnimalLocomotionController1::initState(void* slice)
{
    AnimobLocomotionState s{};
    // Elapsed 1800 against duration 0 means already expired: the first ageing turns the channel
    // into an idle one.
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

// With no state or an unknown channel the result is 0 and elapsed is left unwritten, so callers
// should initialise it.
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
    // The sign selects the limit: with params_[1] at 16 and params_[2] at 8, a value of 0.5 gives
    // 8 and -0.5 gives -4.
    const double v = forwardValue();
    return v * (v < 0.0 ? params_[2] : params_[1]);
}

// The slice is writable just during a pass and after this component has advanced; at other times
// null makes command and changeMode do nothing.
AnimobLocomotionState* AnimalLocomotionController1::passSlice()
{
    if (!manager_ || !slice_ || !manager_->inPass() || !manager_->hasAdvanced(index_))
        return nullptr;
    return static_cast<AnimobLocomotionState*>(slice_);
}

bool AnimalLocomotionController1::readState(AnimobLocomotionState* out)
{
    // The pass slice comes first because it holds commands and mode changes made earlier in the
    // same pass.
    const AnimobLocomotionState* s = passSlice();
    if (!s)
        s = stateNow();
    if (!s)
        return false;
    std::memcpy(out, s, sizeof *out);
    return true;
}

// Replaces whatever the channel held and restarts its age. Outside the writable part of a pass the
// command is dropped, not queued, and the result is false.
bool AnimalLocomotionController1::command(u32 channel, double value, u32 duration)
{
    AnimobLocomotionState* slice = passSlice();
    if (!slice || channel > AnimobChannelCrouch)
        return false;
    AnimobLocomotionState s;
    std::memcpy(&s, slice, sizeof s);
    s.channels[channel] = AnimobLocomotionChannel{value, 0, duration};
    std::memcpy(slice, &s, sizeof s);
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
    // The jump channel ages only in jumping mode, so a jump asked for without support waits until
    // postStep finds some.
    command(AnimobChannelJump, v, 1);
}

void AnimalLocomotionController1::commandCrouch(double v, double duration)
{
    command(AnimobChannelCrouch, v, static_cast<u32>(duration));
}

// Either output keeps the caller's value when its source is unavailable.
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
    // Forward and sideways commands age only while walking; a tumble or jump suspends their
    // countdown.
    case AnimobModeWalking:
        Age(&s.channels[AnimobChannelForward]);
        Age(&s.channels[AnimobChannelSideways]);
        // support_ is still the result of the latest analyseContacts, not of the step being
        // computed.
        if (support_ && s.channels[AnimobChannelJump].value > 0.0)
            s.mode = AnimobModeJumping;
        break;
    case AnimobModeJumping:
        if (Age(&s.channels[AnimobChannelJump]))
            s.mode = AnimobModeWalking;
        break;
    case AnimobModeRecovering:
        // changeMode enters this mode at age 0, so the fifteenth postStep after that returns to
        // walking.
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

    // Turning follows the ageing, so a command that has just expired no longer turns the body.
    // Turns of 0.1 or less are dropped.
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
        // The turned front is kept as a point to look toward while the up direction is taken from
        // the ground at this position. Without a position the orientation is turned but not
        // levelled.
        const Triple up = world_->groundUp(position);
        const Triple front = s.orientation.front();
        const Triple ahead(position.x() + front.x(), position.y() + front.y(), position.z() + front.z());
        s.orientation.setToLevelOri(up, position, ahead);
    }
    std::memcpy(newSlice, &s, sizeof s);
}

namespace {

// Pushes the physics step's call context (the ball's step current) and restores it.
class StepContext
{
public:
    StepContext(PixAnimalSimRoot* root, s64 step) : root_(root)
    {
        if (root_)
            root_->pushPhase(2, step - 1, "nomethod", 0);
    }
    ~StepContext()
    {
        if (root_)
            root_->popPhase();
    }
    // A copy would pop the phase a second time.
    StepContext(const StepContext&) = delete;
    StepContext& operator=(const StepContext&) = delete;

private:
    PixAnimalSimRoot* root_;
};

double Dot(const Triple& a, const Triple& b)
{
    return Triple::dotProduct(a, b);
}

} // namespace

void AnimalLocomotionController1::analyseContacts(RovivBallContactState* b)
{
    if (!b)
        return;
    StepContext context(root_, b->step);
    // applyForces compares against this and ignores a ball that was not the last one analysed.
    ball_ = b;
    RovivApplyDeepestContact(b);
    AnimobLocomotionState s;
    if (!readState(&s))
        initState(&s);
    // These axes must be set before findContacts and computeDrive, which measure against them.
    s.orientation.rightUpBackward(&right_, &up_, &back_);
    findContacts(*b, s.channels[AnimobChannelForward].value);
    computeDrive(s);

    relative_ = b->velocityAfter;
    if (support_)
        relative_.subtract(support_->velocity);
    // Positive when the body moves away from its support, negative when it sinks toward it.
    normalSpeed_ = Dot(relative_, groundUp_);
    tangential_ = relative_;
    tangential_.subtractScaled(groundUp_, normalSpeed_);
    tangentialLength_ = tangential_.length();
    changeMode();
}

// Sorts contacts by how far their normal leans from the axis: steep ones may become the wall
// ahead, the others the support. It then builds a ground frame from the support, or from the
// body's own axes when there is none. support_ and wall_ point into the ball's slots and hold only
// as long as those do.
void AnimalLocomotionController1::findContacts(const RovivBallContactState& b, double forward)
{
    support_ = nullptr;
    wall_ = nullptr;
    // A wall counts only within 60 degrees of the direction of travel, where the cosine exceeds
    // 0.5.
    double bestWall = 0.5;
    double bestScore = 0.0;
    // A ball measured from its axis line (an upright body) judges contacts by their side offset.
    const bool g = b.hasAxis;
    axis_ = g ? b.axis : b.up;
    centre_ = b.positionAfter;
    const Triple& a = axis_;
    const Triple& o = centre_;
    for (const RovivContactSlot& c : b.slots)
    {
        if (c.kind == RovivContactFree)
            continue;
        Triple p = c.point;
        double depth = c.distance;
        Triple d;
        d.setToDifference(p, o);
        double h = Dot(d, a);
        Triple l = d;
        l.subtractScaled(a, h);
        double lat = l.length();
        if (depth < 0.0)
            lat = -lat;
        const double side = MathFabs(Dot(l, right_));
        const double na = Dot(c.normal, a);
        if (MathFabs(na) >= params_[9])
        {
            const double dn = Dot(d, c.normal);
            Triple off = d;
            off.subtractScaled(c.normal, dn);
            // When the contact lies straight along its normal, or passes the depth test, its
            // surface is treated as a plane and the point moves to where the axis meets it. With
            // axis (0,1,0), normal (0.6,0.8,0) and d (-1.8,-2.4,0), dn is -3 and na 0.8, so t is
            // -3.75: the support lies 3.75 straight below the centre.
            if (off.lengthSquared() <= 1e-6 || depth * depth <= (h / na) * dn)
            {
                const double t = dn / na;
                p = o;
                p.addScaled(a, t);
                depth = MathFabs(t);
                lat = 0.0;
                h = t;
            }
            const double measure = g ? side : lat;
            if (measure > sideLimit_ || h < -params_[7])
                continue;
            if (na < 0.0)
                continue; // a ceiling
            if (!(lat <= 0.001 || h <= params_[10] || g))
                continue;
            // Without an axis the nearest contact wins: depth 2.5 with lat 0.3 scores -2.8 and
            // beats depth 3 with lat 0. With an axis, height counts double. A tie keeps the
            // earlier slot.
            const double score = g ? 2.0 * h - depth - lat - side : -depth - lat;
            if (!support_ || score > bestScore)
            {
                support_ = &c;
                bestScore = score;
                supportHeight_ = h;
                supportDepth_ = depth;
                supportPoint_ = p;
            }
        }
        else if (h >= params_[10])
        {
            double cosine = 1.0;
            if (MathFabs(lat) >= 1e-12)
            {
                cosine = Dot(l, back_) / lat;
                // back_ points backward, so the sign is turned for forward travel. At zero or
                // backward command, walls behind are the ones considered.
                if (forward > 0.0)
                    cosine = -cosine;
            }
            if (cosine > bestWall)
            {
                bestWall = cosine;
                wall_ = &c;
                // Distance along the line of travel, not the shortest one: lat 2 at cosine 0.8
                // gives 2.5. Meaningful only while wall_ is set.
                wallDistance_ = lat / cosine;
            }
        }
    }
    if (support_)
    {
        supportNormal_ = support_->normal;
        const double sb = Dot(back_, supportNormal_);
        const double u = Dot(up_, supportNormal_);
        if (MathFabs(u) <= 1e-12)
        {
            // The support is upright, so the projection below would divide by zero. If its normal
            // faces backward, forward drive points up along it.
            groundBack_ = up_;
            if (sb > 0.0)
                groundBack_.negate();
        }
        else
        {
            // Slides back_ along up_ until it lies in the surface, which keeps the heading. With
            // back (0,0,1), up (0,1,0) and normal (0,0.8,0.6) it becomes (0,-0.6,0.8), so going
            // forward climbs.
            groundBack_ = back_;
            groundBack_.subtractScaled(up_, sb / u);
            groundBack_.normalize();
        }
        groundUp_ = TripleCross(groundBack_, right_);
        groundRight_ = TripleCross(supportNormal_, groundBack_);
    }
    else
    {
        groundUp_ = up_;
        supportNormal_ = up_;
        groundBack_ = back_;
        groundRight_ = right_;
        supportPoint_ = o;
        supportPoint_.subtractScaled(groundUp_, params_[7]);
    }
}

void AnimalLocomotionController1::computeDrive(const AnimobLocomotionState& s)
{
    drive_.clear();
    if (s.mode == AnimobModeRecovering || (s.mode == AnimobModeTumbling && support_))
        return;
    const double forward = s.channels[AnimobChannelForward].value;
    double speed = forward * (forward < 0.0 ? params_[2] : params_[1]);
    if (wall_ && wallDistance_ <= 2.0 * sideLimit_)
    {
        // Close to a wall the sideways drive is dropped too. With sideLimit_ at 1.5, drive stops
        // up to 1.65 and forward speed is halved up to 3.
        if (wallDistance_ <= 1.1 * sideLimit_)
            return;
        speed *= 0.5;
    }
    drive_.setToScaled(groundBack_, -speed);
    drive_.addScaled(groundRight_, params_[3] * s.channels[AnimobChannelSideways].value);
    const double l = drive_.length();
    if (l > 0.0)
    {
        drive_.scale(1.0 / l);
        // Slope slows the drive: level ground keeps 1.01 of it, a direction with an up component
        // of 0.6 keeps 0.41, and a vertical one 0.01.
        drive_.scale((1.01 - MathFabs(Dot(drive_, up_))) * l);
    }
}

void AnimalLocomotionController1::changeMode()
{
    AnimobLocomotionState* slice = passSlice();
    if (!slice)
        return;
    AnimobLocomotionState s;
    std::memcpy(&s, slice, sizeof s);
    const u32 before = s.mode;
    if (s.mode == AnimobModeWalking && support_)
    {
        const double across = MathFabs(Dot(relative_, groundRight_));
        const double back = Dot(relative_, groundBack_);
        // Speeds are relative to the support, so riding a moving one does not cause a tumble. Each
        // limit lies above the commanded speed; with params_[1] at 16, forward motion tumbles at
        // 20.
        if (across >= params_[3] + 3.5 || back >= params_[2] + 1.0 || back <= -(params_[1] + 4.0))
            s.mode = AnimobModeTumbling;
    }
    if (normalSpeed_ < -100000.0)
    {
        if ((!support_ && s.mode == 2) || (support_ && (s.mode == 0 || s.mode == 2 || s.mode == 3)))
            s.mode = AnimobModeTumbling;
    }
    // Entering a mode starts its age.
    if (s.mode != before)
        s.modeAge = 0;
    if (s.mode == AnimobModeTumbling)
    {
        const double limit = params_[1] + 4.0;
        if (support_ && relative_.lengthSquared() < limit * limit)
        {
            // The age restarts whenever support is lost or the speed is too high, so recovery
            // needs 16 quiet steps in a row.
            if (s.modeAge > 15)
            {
                s.mode = AnimobModeRecovering;
                s.modeAge = 0;
            }
        }
        else
        {
            s.modeAge = 0;
        }
    }
    std::memcpy(slice, &s, sizeof s);
}

void AnimalLocomotionController1::applyForces(RovivBallContactState* b)
{
    // The ball's attachment forces are added by the ball itself when it integrates.
    if (!b || b != ball_ || !support_)
        return;
    StepContext context(root_, b->step);
    AnimobLocomotionState s;
    if (!readState(&s))
        return;
    // The jump pushes along the body's axis, whatever the slope of the support.
    if (s.mode == AnimobModeJumping)
        b->force.addScaled(axis_, params_[6] * params_[4] * s.channels[AnimobChannelJump].value);
    if (support_->kind != RovivContactApart && support_->kind != RovivContactTouching &&
        support_->kind != RovivContactPenetrating)
        return;
    if (s.mode != AnimobModeWalking && s.mode != AnimobModeTumbling)
        return;
    // Crouch blends between two leg lengths: with params_[7] at 3 and params_[8] at 1.5, a value
    // of 0.5 gives 2.25.
    legLength_ = params_[7] - (params_[7] - params_[8]) * s.channels[AnimobChannelCrouch].value;
    if (-supportHeight_ < params_[7] + 0.001)
        supportForce(b, s.mode, s.mode == AnimobModeWalking);
}

// Finds the velocity change that brings the body to leg length and drive speed, turns it into a
// force and limits that separately along and across the ground. normal is false while tumbling,
// which leaves out the lifting part.
void AnimalLocomotionController1::supportForce(RovivBallContactState* b, u32 mode, bool normal)
{
    const double err = legLength_ - supportDepth_;
    const double spring = MathFabs(err) > 0.005 ? 3.5 * err : 0.0;
    // Cancels the present normal speed and adds the leg correction: 0.2 too low while sinking at 1
    // gives 0.7 + 1 = 1.7 upward.
    const double k = spring - normalSpeed_;
    Triple dv;
    dv.setToScaled(up_, k);
    dv.addScaled(drive_, mode == 3 ? 0.1 : 1.0);
    dv.subtract(tangential_);
    Triple f;
    f.setToScaled(dv, b->mass * 30.0);
    // Forces already on the ball are deducted, so that adding f brings the total to mass * 30 *
    // dv.
    f.subtract(b->force);
    double fn = Dot(f, groundUp_);
    Triple ft = f;
    ft.subtractScaled(groundUp_, fn);
    double ftLength = ft.length();
    Triple direction = groundBack_;
    if (ftLength >= 1e-12)
        direction.setToScaled(ft, 1.0 / ftLength);
    bool exact = true;
    // The support can push but not pull, so a downward force is cut to zero.
    if (fn < 0.0 || !normal)
    {
        fn = 0.0;
        exact = false;
    }
    else if (fn > params_[4])
    {
        fn = params_[4];
        exact = false;
    }
    // Grip grows with the steepness of the push: with params_[4] at 1000 and params_[5] at 200,
    // level ground allows 200 and an up component of 0.5 allows 700.
    const double limit = MathFabs(Dot(direction, up_)) * params_[4] + params_[5];
    if (ftLength > limit)
    {
        ftLength = limit;
        exact = false;
    }
    // The velocity is adjusted at once only if no limit was hit; a limited force could not produce
    // the whole of dv.
    if (exact)
    {
        b->velocityAfter.add(dv);
        b->force.add(f);
        return;
    }
    b->force.addScaled(direction, ftLength);
    b->force.addScaled(groundUp_, fn);
}
