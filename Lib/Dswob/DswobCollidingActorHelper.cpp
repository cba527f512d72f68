/*
 * Turns contacts found by a user object's ball colliders into collision outcomes, each a corrected
 * position and a velocity, kept in a log indexed by step. step() has the colliders tested against
 * nearby actors, Entry::collision() picks a response and stores an outcome on its entry, and
 * sendFor() sends the stored outcomes and logs a prediction. Records from other hosts enter
 * through receiveDeve(), whose claims verify() tests again here, and receiveDanim(), which logs a
 * result as given. Entry::overrideAt() reads the log back to move a ball. Main colliders must be
 * added before followers, and calls into the user or another actor are guarded, so a fault there
 * does not end the helper.
 */
#include "Dswob/DswobCollidingActorHelper.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSingleBall.h"
#include "Swob/SwobPlacement.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Dswob");

// Marks guesses from reportContact(); a demarshal or a received danim clears them from its step
// on, while entries under TagKept stay.
constexpr u32 TagTentative = 1;
constexpr u32 TagKept = 2;
// Added to codeBase_ when sending and compared with the low byte on receipt, so codeBase_ must
// have a zero low byte: 0x300 gives 0x320, whose low byte is 32.
constexpr u32 CollisionArm = 32;
constexpr s64 EpisodeGap = 40;
// The count must exceed this, so the fourth episode is the one that opens the reaction.
constexpr u32 SilentEpisodes = 3;
constexpr s64 ReactionSteps = 1800;
constexpr s64 InteractionSteps = 40;

Triple FromVector(const DswobCollidingActorHelperVector& v)
{
    return Triple(v.xPos, v.yPos, v.zPos);
}

DswobCollidingActorHelperVector ToVector(const Triple& t)
{
    return DswobCollidingActorHelperVector{t.x(), t.y(), t.z()};
}

Triple Difference(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d;
}

} // namespace

// Range 2 to 11 includes 6, which strikes the other object, and leaves out 1, the answer for no
// response.
bool DswobResponseReacts(u8 r)
{
    return r >= 2 && r <= 11;
}

// Leaves out 6, so verify() strikes the other object for it but sends no outcome.
bool DswobResponseReported(u8 r)
{
    return (r >= 2 && r <= 5) || (r >= 7 && r <= 11);
}

// Differs from the reported set only by 12, which a controller applies to itself without its being
// sent on by verify().
bool DswobResponsePredicted(u8 r)
{
    return (r >= 2 && r <= 5) || (r >= 7 && r <= 12);
}

bool DswobResponseStrikes(u8 r)
{
    return r >= 6 && r <= 10;
}

// Scales the impulse in outcome(). Responses 7, 8 and 9 bounce like 2, 3 and 4 but also strike. A
// factor of 0 leaves an impulse of 0, which outcome() then raises to minimumImpulse_.
double DswobResponseBounce(u8 r)
{
    switch (r) {
    case 2:
    case 7:
        return 2.5;
    case 3:
    case 8:
        return 2.0;
    case 4:
    case 9:
        return 1.5;
    case 6:
        return 0.5;
    default:
        return 0.0;
    }
}

void DswobRootInteracting::setCollectInteracting(bool on)
{
    root_->setCollectInteracting(on);
}

int DswobRootInteracting::interactingAt(s64 step, PixRovivCollTester** out)
{
    return root_->interactingAt(step, out);
}

void DswobRootInteracting::noteInteraction(s64 step)
{
    root_->noteInteraction(step);
}

// --- Construction and configuration -------------------------------------------------------------

DswobCollidingActorHelper::DswobCollidingActorHelper() : cvp_(NewContentVp1())
{
    // The face and the entries hold plain pointers back to this object, so it must stay at one
    // address for its whole life.
    subthob_.helper = this;
    reset();
}

DswobCollidingActorHelper::~DswobCollidingActorHelper()
{
    cvp_->deleteMe();
}

void DswobCollidingActorHelper::reset()
{
    minimumImpulse_ = 0.0;
    diraType_ = 0;
    codeBase_ = 0;
    user_ = nullptr;
    root_ = nullptr;
    doid_ = 0;
    viewerOnly_ = false;
    viewerPresent_ = false;
    feedbackInterval_ = 0;
    reactionEnd_ = 0;
    lastEpisode_ = 0;
    episodes_ = 0;
    mainCount_ = 0;
    followerCount_ = 0;
    ownStep_ = 0;
    for (u32 i = 0; i < MaxColliders; ++i) {
        // 255 marks a main collider; a follower stores the index of its main collider here
        // instead.
        entries_[i].primary = 255;
        entries_[i].index = i;
        entries_[i].helper = this;
        entries_[i].collider = nullptr;
    }
}

void DswobCollidingActorHelper::setPhysicsRoot(PixDswobInteractingSource* root)
{
    root_ = root;
    if (root)
        root->setCollectInteracting(true);
}

// Main colliders fill the entries from 0 without gaps, and followers come straight after them. A
// main collider added after a follower would land on the follower's entry, so it is refused. The
// returned index is also the detector number in sent records, so hosts must add their colliders in
// the same order.
int DswobCollidingActorHelper::addCollider(PoxRovivBallHelper* collider, double actorRadius, double actorCopyRadius)
{
    if (followerCount_ != 0 || mainCount_ >= MaxColliders) {
        ZLOG(sLog, 3, u"DswobCollidingActorHelper %llu: collider refused (%u main, %u followers)\n",
             static_cast<unsigned long long>(doid_), mainCount_, followerCount_);
        return -1;
    }
    Entry& e = entries_[mainCount_];
    e.collider = collider;
    collider->setCollisionResponder(&e, false);
    collider->setActorRadius(actorRadius);
    collider->setActorCopyRadius(actorCopyRadius);
    return static_cast<int>(++mainCount_) - 1;
}

// With two main colliders the first follower takes entry 2 and its primary may be 0 or 1. A
// primary that is not yet a main collider is refused, because overrideAt() uses it as an index
// unchecked.
bool DswobCollidingActorHelper::addFollowerCollider(PoxRovivBallHelper* collider, u8 primary)
{
    const u32 place = mainCount_ + followerCount_;
    if (place >= MaxColliders || primary >= mainCount_) {
        ZLOG(sLog, 3, u"DswobCollidingActorHelper %llu: follower collider refused (primary %d)\n",
             static_cast<unsigned long long>(doid_), static_cast<int>(primary));
        return false;
    }
    Entry& e = entries_[place];
    e.collider = collider;
    e.primary = primary;
    collider->setCollisionResponder(&e, true);
    ++followerCount_;
    return true;
}

void DswobCollidingActorHelper::setActorRadius(int index, double radius)
{
    if (index >= 0 && index < MaxColliders && entries_[index].collider)
        entries_[index].collider->setActorRadius(radius);
}

void DswobCollidingActorHelper::setActorCopyRadius(int index, double radius)
{
    if (index >= 0 && index < MaxColliders && entries_[index].collider)
        entries_[index].collider->setActorCopyRadius(radius);
}

// The direction is in the actor's own frame; outcome() turns it by the orientation at the
// contact's step. It does not need the collider to be present yet, and addCollider() leaves it in
// place.
void DswobCollidingActorHelper::setCollisionDirection(int index, const Triple& direction, double value)
{
    if (index < 0 || index >= MaxColliders)
        return;
    entries_[index].direction = direction;
    entries_[index].directionValue = value;
    entries_[index].hasDirection = true;
}

// --- The helper face ----------------------------------------------------------------------------

void DswobCollidingActorHelper::SubthobFace::setRunMode(int mode)
{
    DswobCollidingActorHelper& h = *helper;
    // Only the change into operating starts the helper, so setting the same mode twice does not
    // add the state listener twice.
    if (mode == RunModeOperating && h.runMode_ != RunModeOperating) {
        h.runMode_ = RunModeOperating;
        h.startOperating();
    } else if (mode != RunModeOperating) {
        h.runMode_ = mode;
    }
    h.cvp_->setRunMode(h.runMode_ == RunModeOperating ? RunModeOperating : RunModeReboot);
}

int DswobCollidingActorHelper::SubthobFace::runMode()
{
    return helper->runMode_;
}

void* DswobCollidingActorHelper::SubthobFace::queryInterface(const StringId& name, s32 index)
{
    return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
}

void DswobCollidingActorHelper::SubthobFace::setEnvironment(PixEnvironment* environment)
{
    helper->cvp_->setEnvironment(environment);
    helper->log_.setEnvironment(environment);
    helper->reports_.setEnvironment(environment);
}

void DswobCollidingActorHelper::SubthobFace::setDoid(u64 doid)
{
    helper->doid_ = doid;
    helper->cvp_->setDoid(doid);
}

void DswobCollidingActorHelper::SubthobFace::setDiraType(u32 type)
{
    helper->diraType_ = type;
    if (type == DiraTypeSob)
        helper->reports_.setKeepOutOfWindow(true);
}

PixRovivCollidingActor* DswobCollidingActorHelper::ownActor()
{
    return askUser<PixRovivCollidingActor*>(nullptr, [&] { return user_->ownActor(); });
}

// After this, collision() and reportContact() stop before choosing or logging anything.
void DswobCollidingActorHelper::userFaulted()
{
    userGone_ = true;
    ZLOG(sLog, 2, u"DswobCollidingActorHelper doid %lld: the user faulted; it is not asked again\n",
         static_cast<long long>(doid_));
}

// Without a state manager the helper still runs, but the log gets no sink and outcome() adds no
// random part. The viewer is looked up once here, and step() relies on that answer.
void DswobCollidingActorHelper::startOperating()
{
    stateMan_ = askUser<PixRovivStateMan*>(nullptr, [&] { return user_->collisionStateMan(); });
    if (stateMan_) {
        stateMan_->addListener(this);
        log_.setSink(stateMan_);
    }
    viewerPresent_ = cvp_->viewer() != nullptr;
}

void DswobCollidingActorHelper::onRovivStep(s64 step, bool fromDemarshal)
{
    // Demarshalled state replaces what the guesses were based on, so those from this step on are
    // dropped; kept entries are not guesses and remain.
    if (fromDemarshal)
        log_.clearFrom(step, TagTentative);
}

// --- Helpers ------------------------------------------------------------------------------------

s64 DswobCollidingActorHelper::now()
{
    return cvp_->currentStepNumber();
}

// The window limits are offsets from the current step and both ends count: with -60 and 20 at step
// 1000, steps 940 to 1020 are inside. With no clock, no step is.
bool DswobCollidingActorHelper::inWindow(s64 step)
{
    WobClock* clock = cvp_->wobClock();
    if (!clock)
        return false;
    return step >= clock->currentStepNumber + clock->stateWindowLow &&
           step <= clock->currentStepNumber + clock->stateWindowHigh;
}

// Controlled here: the controller at the step is this host.
bool DswobCollidingActorHelper::controlledAt(s64 step)
{
    // Zero stands for no controller and is tested first, so it can never match a local address
    // that is itself zero.
    const u64 controller = controller_ ? controller_->controllerAt(step) : 0;
    return controller != 0 && controller == cvp_->localHostAddr();
}

PixRovivCollidingActor* DswobCollidingActorHelper::actorOf(u64 doid)
{
    return static_cast<PixRovivCollidingActor*>(
        cvp_->interfaceOfDoid(doid, InterfaceStringId<PixRovivCollidingActor>(), -1));
}

void DswobCollidingActorHelper::episode(s64 step)
{
    // The gap runs from the episode's first step, not its latest contact. With a start at 100,
    // step 140 belongs to it and 141 opens another, so unbroken contact counts a new episode every
    // 41 steps. A step earlier than the start also opens one.
    if (step < lastEpisode_ || step > lastEpisode_ + EpisodeGap) {
        lastEpisode_ = step;
        ++episodes_;
    }
}

// --- Collisions ---------------------------------------------------------------------------------

void DswobCollidingActorHelper::Entry::collision(s64 step, s64 otherStep, u32 code, const RovivCollisionRecord& record)
{
    DswobCollidingActorHelper& h = *helper;
    // A stored step that is ahead of this one and outside the window is left over from before the
    // step count moved back. Unless cleared, it would keep newer contacts from being recorded.
    if (latestStep > step && !h.inWindow(latestStep))
        latestStep = 0;
    if (step >= latestStep) {
        latest = record;
        latestStep = step;
    }
    const bool controlled = h.controlledAt(step);
    // Other hosts keep the contact only for feedback() and choose no response.
    if (!controlled && h.diraType_ != DiraTypeSob)
        return;
    if (!h.user_ || h.userGone_)
        return;
    PixRovivCollidingActor* other = record.actor;
    // The fallback 1 means no response, so a fault in the user here causes neither an outcome nor
    // a strike.
    const u8 r = h.askUser<u8>(1, [&] { return h.user_->chooseResponse(step, other, collider, record); });
    if (controlled && r != 1) {
        own = h.outcome(*this, step, otherStep, r, record);
        ownStep = step;
        if (DswobResponseStrikes(r) && other)
            h.strike(other, h.ownActor(), otherStep, step, static_cast<u8>(code));
    }
    if (h.diraType_ != DiraTypeSob || !DswobResponseReacts(r))
        return;
    h.episode(step);
    // With no controller the Sob responds itself at once. With one it leaves the response to the
    // controller's reports, except up to reactionEnd_, which step() sets when repeated contacts
    // brought no confirmed report. As reactionEnd_ is normally 0, the usual result is to return
    // here.
    if (!h.controller_ || h.controller_->controllerAt(step) == 0) {
        h.reactionEnd_ = 0;
        h.episodes_ = 0;
    } else if (step > h.reactionEnd_) {
        return;
    }
    // Response 6 acts only on the other object here, so this object's own outcome is left
    // untouched.
    if (r != 6) {
        own = h.outcome(*this, step, otherStep, r, record);
        ownStep = step;
    }
    if (DswobResponseStrikes(r) && other)
        h.strike(other, h.ownActor(), otherStep, step, static_cast<u8>(code));
}

// Works out where the ball is put and how it moves after the contact. A ball already leaving keeps
// its velocity, responses 5, 10, 11 and 12 take on the surface's velocity, and the rest get an
// impulse along the normal. The same rounded result feeds both the sent record and the local
// prediction.
DswobCollidingActorHelperCollision DswobCollidingActorHelper::outcome(Entry& e, s64 step, s64 otherStep, u8 response,
                                                                      const RovivCollisionRecord& record)
{
    DswobCollidingActorHelperCollision c{};
    c.collider = record.actor ? record.actor->actorDoid() : 0;
    // Only the low 12 bits travel, and the receiver expands them near its own current step: 5000
    // is sent as 904, which is 5000 - 4096.
    c.colliderStep = static_cast<u32>(otherStep & 0xFFF);
    c.detector = e.index;
    c.response = response;
    Triple n = record.slot.normal;
    Triple p = record.slot.corrected;
    FastOri orientation;
    // A configured direction overrides the measured normal, but only if the user can give an
    // orientation; otherwise the contact's own normal and corrected position stand.
    if (e.hasDirection && askUser(1, [&] { return user_->orientationAt(step, &orientation); }) == 0) {
        Triple v;
        FastOri::apply(e.direction, orientation, &v);
        v.normalizeOrSetRandomly();
        // The direction points towards the surface and the normal away from it, so a direction of
        // (0, 0, -1) gives the normal (0, 0, 1). The position is then one contact radius from the
        // contact point along that normal.
        if (Triple::dotProduct(n, v) > -1.0)
            n.setToInverse(v);
        RovivBallContactState state;
        e.collider->fillTestState(step, &state);
        p = record.slot.point;
        p.addScaled(n, state.contactRadius);
    }
    const Triple& ball = record.velocity;
    const Triple& surface = record.slot.velocity;
    double vn = Triple::dotProduct(Difference(ball, surface), n);
    // vn is negative while approaching. A ball leaving a nearly still surface, with a squared
    // speed under 0.05, is treated as approaching slowly, so that it still gets a response.
    if (vn > 0 && surface.lengthSquared() < 0.05)
        vn = -0.05;
    Triple velocity;
    if (vn > 0) {
        velocity = ball;
    } else if (response == 5 || response == 10 || response == 11 || response == 12) {
        velocity = surface;
    } else {
        // Example: bounces 0.5 and 0.8 give 1.4, an approach of -2 makes it 2.8, and response 3
        // doubles that to 5.6. Against a still surface the ball then leaves at -2 + 5.6 = 3.6
        // along the normal.
        double k = -(record.bounce * record.slot.bounce + 1.0) * vn * DswobResponseBounce(response);
        if (k < minimumImpulse_)
            k = minimumImpulse_;
        Triple w = ball;
        w.addScaled(n, k);
        const double speed = w.length();
        Triple u = w;
        u.normalizeOrSetRandomly();
        Triple up(0, 0, 0);
        if (PixRovivCompass* compass = cvp_->rovivCompass())
            compass->upAt(&up, record.position, step);
        // Only the direction is adjusted; the speed was taken before. A middling slope gets a tiny
        // lift, while a steep one loses its vertical part: with up (0, 0, 1), (0.28, 0, 0.96)
        // becomes (1, 0, 0). A purely vertical direction shrinks to nothing and normalizing then
        // picks a random one. Without a compass up is zero and nothing changes.
        const double d = Triple::dotProduct(up, u);
        if (d > -0.3 && d < 0.8)
            u.addScaled(up, 0.001);
        else
            u.subtractScaled(up, d);
        u.normalizeOrSetRandomly();
        velocity.setToScaled(u, speed);
        // The random part is drawn for the step through the state manager and added after scaling,
        // so the final speed can differ slightly from the computed one.
        const double q = stateMan_ ? stateMan_->randomUnit(step, 0) : 0.0;
        velocity.add(Triple(q, -q, q / 2));
    }
    const double change = Difference(velocity, ball).length();
    // Holds the whole power of two of the change: 10 gives 3. Changes below 1 have a negative
    // logarithm and clamp to 0, and no change at all skips the logarithm of zero.
    const double magnitude = change > 0 ? std::floor(std::log2(change)) : 0.0;
    c.velDiffMagnitude = static_cast<u32>(std::clamp(magnitude, 0.0, 255.0));
    c.posResult = ToVector(RoundSwobPosition(p));
    c.velResult = ToVector(RoundSwobPosition(velocity));
    return c;
}

bool DswobCollidingActorHelper::Entry::overrideAt(s64 step, RovivCollisionOutcome* out)
{
    DswobCollidingActorHelper& h = *helper;
    // Logged outcomes name main colliders only, so a follower looks up the entry of its primary.
    const u32 key = primary != 255 ? primary : index;
    const auto* set = static_cast<const DswobCollisionSet*>(h.log_.danimAtStep(step));
    if (!set)
        return false;
    const DswobCollidingActorHelperCollision* found = nullptr;
    for (u32 i = 0; i < set->count && i < MaxColliders; ++i)
        if (set->collisions[i].detector == key) {
            found = &set->collisions[i];
            break;
        }
    if (!found)
        return false;
    out->other = h.actorOf(found->collider);
    // Response 11 carries a position and velocity but is flagged not to be applied.
    out->apply = found->response == 11 ? 0 : 1;
    out->position = FromVector(found->posResult);
    out->velocity = FromVector(found->velResult);
    out->magnitude = found->velDiffMagnitude;
    if (primary != 255) {
        // A follower moves with its main collider.
        Triple fp, fv, mp, mv;
        PoxRovivBallHelper* main = h.entries_[primary].collider;
        // The follower keeps its offset from the main collider as of the step before: 2 above it
        // then means 2 above the new position. If either state is unavailable the result is false
        // although out is already filled, so callers must go by the return value.
        if (!main || collider->posVelAt(step - 1, &fp, &fv) != 0 || main->posVelAt(step - 1, &mp, &mv) != 0)
            return false;
        out->position.add(Difference(fp, mp));
        out->velocity.add(Difference(fv, mv));
        return true;
    }
    // Reached for main colliders only, so a follower's override does not notify the user again.
    h.tellUser([&] { h.user_->overrideNotice(step, collider, *out); });
    return true;
}

// --- Stepping and records -----------------------------------------------------------------------

bool DswobCollidingActorHelper::step()
{
    if (viewerOnly_ && !viewerPresent_)
        return false;
    // A test step of 0, also the fallback for a faulted user, means there is nothing to test.
    const s64 s = askUser<s64>(0, [&] { return user_->testStep(); });
    if (s == 0)
        return true;
    // interactingAt() is given no size, so this array must hold the root's full maximum.
    PixRovivCollTester* testers[RovivRootMaxInteracting];
    const int found = root_ ? root_->interactingAt(s, testers) : 0;
    PixRovivCollidingActor* actors[MaxActors];
    int kept = 0;
    for (int i = 0; i < found && kept < MaxActors; ++i) {
        PixRovivCollTester* tester = testers[i];
        PixRovivCollidingActor* actor = nullptr;
        const auto ask = [&] {
            actor = static_cast<PixRovivCollidingActor*>(
                tester->collTesterQueryInterface(InterfaceStringId<PixRovivCollidingActor>(), -1));
        };
        // A tester answers in its own domain; one that faults is passed over.
        const void* object = nullptr;
        if (!FidGuardedCall(tester, [&] { object = tester->collTesterObject(); }))
            continue;
        // The query runs in the domain of the object behind the tester when it names one, so a
        // fault is charged to that object and not to the tester.
        if (!FidGuardedCall(object ? object : tester, ask))
            continue;
        if (actor && askUser(false, [&] { return user_->acceptActor(actor); }))
            actors[kept++] = actor;
    }
    // The tests come before sendFor(), which picks up only outcomes stored for this same step.
    for (u32 i = 0; i < mainCount_; ++i)
        entries_[i].collider->testActors(s, actors, kept);
    sendFor(s);
    // Must precede the episode check below: a confirmed collision zeroes episodes_ and so keeps
    // the reaction from opening.
    if (const void* report = reports_.dataAtStep(s))
        verify(s, *static_cast<const DswobCollisionSet*>(report));
    // Contacts kept coming with no confirmed report. A fourth episode noticed at step 10000 lets
    // the Sob respond itself up to step 11800, after which the limit falls back to 0.
    if (episodes_ > SilentEpisodes && lastEpisode_ != 0) {
        reactionEnd_ = s + ReactionSteps;
        episodes_ = 0;
        lastEpisode_ = 0;
    }
    if (reactionEnd_ < s)
        reactionEnd_ = 0;
    for (u32 i = 0; i < mainCount_; ++i)
        feedback(entries_[i], s);
    return true;
}

// Gathers outcomes stored for exactly this step; out needs room for MaxColliders. For a type other
// than Sob, a report includes 6 and not 12, and a prediction the reverse; the Sob takes them
// whatever the response.
u32 DswobCollidingActorHelper::collect(s64 step, bool report, DswobCollidingActorHelperCollision* out)
{
    u32 n = 0;
    for (u32 i = 0; i < mainCount_; ++i) {
        const Entry& e = entries_[i];
        if (e.ownStep != step)
            continue;
        const u8 r = static_cast<u8>(e.own.response);
        if (diraType_ == DiraTypeSob || (report ? DswobResponseReacts(r) : DswobResponsePredicted(r)))
            out[n++] = e.own;
    }
    return n;
}

void DswobCollidingActorHelper::sendFor(s64 step)
{
    WobClock* clock = cvp_->wobClock();
    const s64 current = now();
    // A clone acts ahead by its lead.
    const s64 x = (diraType_ == DiraTypeClone && clock ? current + clock->uiLead : current) + 1;
    // A step gets one outcome: an entry already logged there, from a hit or a received danim,
    // wins, and nothing is sent.
    if (log_.danimAtStep(x))
        return;
    DswobCollidingActorHelperCollision collisions[MaxColliders];
    if (controlledAt(step)) {
        const u32 n = collect(step, true, collisions);
        if (n == 0)
            return;
        DswobCollidingActorHelperDeve deve{};
        deve.code = codeBase_ + CollisionArm;
        deve.collision.detectStep = static_cast<u32>(step & 0xFFF);
        deve.collision.numCollisions = n;
        std::copy(collisions, collisions + n, deve.collision.collisions);
        u8 bytes[512];
        const u32 length = DswobCollidingActorHelperDeveMarshal(deve, bytes, sizeof bytes);
        if (PiDobDeveSink* sink = length ? cvp_->deveSender() : nullptr) {
            PoTbuf* buffer = NewTbuf();
            std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
            // A sink that takes the buffer owns it from then on; a refused one is still ours to
            // delete.
            if (!sink->takeDeve(doid_, buffer, 0, length))
                buffer->deleteMe(TBUF_HERE);
        }
        // Logged even if nothing could be sent, so the local ball reacts without waiting for an
        // answer. If the only response was 6 the set can be empty, yet it still occupies the step.
        DswobCollisionSet prediction;
        prediction.step = static_cast<u32>(x & 0xFFF);
        prediction.count = collect(step, false, prediction.collisions);
        log_.addDanim(x, TagKept, &prediction, sizeof prediction);
    }
    if (diraType_ == DiraTypeSob) {
        const u32 n = collect(step, true, collisions);
        if (n)
            sendDanim(static_cast<u32>(x & 0xFFF), collisions, n);
    }
}

void DswobCollidingActorHelper::sendDanim(u32 actionStep, const DswobCollidingActorHelperCollision* collisions, u32 count)
{
    DswobCollidingActorHelperDanim danim{};
    danim.code = codeBase_ + CollisionArm;
    danim.collision.actionStep = actionStep;
    danim.collision.numCollisions = count;
    std::copy(collisions, collisions + count, danim.collision.collisions);
    u8 bytes[512];
    const u32 length = DswobCollidingActorHelperDanimMarshal(danim, bytes, sizeof bytes);
    PiDobDanimSink* sink = length ? cvp_->danimSender() : nullptr;
    if (!sink)
        return;
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
    if (!sink->takeDanim(buffer, 0, length))
        buffer->deleteMe(TBUF_HERE);
}

// Takes from the report only who met whom, when, and with which response. The contact is tested
// again here and the position and velocity are computed from that test, never copied from the
// sender.
void DswobCollidingActorHelper::verify(s64 step, const DswobCollisionSet& report)
{
    const s64 x = step + 1;
    const s64 current = now();
    WobClock* clock = cvp_->wobClock();
    const s64 low = current + (clock ? clock->stateWindowLow : 0);
    DswobCollidingActorHelperCollision out[MaxColliders];
    u32 n = 0;
    for (u32 i = 0; i < report.count && i < MaxColliders; ++i) {
        const DswobCollidingActorHelperCollision& c = report.collisions[i];
        PixRovivCollidingActor* other = actorOf(c.collider);
        if (!other)
            continue;
        const s64 t = static_cast<s64>(DobExpandStepNumber(c.colliderStep, static_cast<u64>(current)));
        // Contacts older than the state window are passed over.
        if (t < low)
            continue;
        // The detector must name one of the main colliders.
        if (c.detector >= mainCount_) {
            ZLOG(sLog, 4, u"DswobCollidingActorHelper %llu: collision with unknown detector %u refused\n",
                 static_cast<unsigned long long>(doid_), c.detector);
            continue;
        }
        Entry& e = entries_[c.detector];
        RovivCollisionRecord record;
        const s64 code = e.collider->testActor(step, t, other, &record);
        if (code == -1) {
            ZLOG(sLog, 4, u"Unverified NonCollision\n");
            continue;
        }
        const u8 r = static_cast<u8>(c.response);
        const DswobCollidingActorHelperCollision result = outcome(e, step, t, r, record);
        // A confirmed contact shows that reports are arriving, so the count towards the Sob's own
        // reaction starts again.
        episodes_ = 0;
        lastEpisode_ = 0;
        if (DswobResponseStrikes(r) && user_)
            strike(other, ownActor(), t, step, static_cast<u8>(code));
        if (DswobResponseReported(r))
            out[n++] = result;
    }
    if (n >= 1 && !log_.danimAtStep(x))
        sendDanim(static_cast<u32>(x & 0xFFF), out, n);
}

void DswobCollidingActorHelper::receiveDeve(u64, const DswobCollidingActorHelperDeve& deve)
{
    if ((deve.code & 0xFF) != CollisionArm)
        return;
    const s64 current = now();
    const s64 d = static_cast<s64>(DobExpandStepNumber(deve.collision.detectStep, static_cast<u64>(current)));
    // Reports for steps already past are dropped; step() would not come to them again.
    if (d < current)
        return;
    DswobCollisionSet report;
    report.step = deve.collision.detectStep;
    // The count comes from the record, so it is limited before the copy into an array of
    // MaxColliders.
    report.count = std::min<u32>(deve.collision.numCollisions, MaxColliders);
    std::copy(deve.collision.collisions, deve.collision.collisions + report.count, report.collisions);
    // A report for the current step is verified at once, while one for a later step waits in
    // reports_ until step() tests that step.
    if (d == current)
        verify(d, report);
    reports_.addData(d, &report);
}

void DswobCollidingActorHelper::receiveDanim(const DswobCollidingActorHelperDanim& danim)
{
    if ((danim.code & 0xFF) != CollisionArm)
        return;
    const s64 current = now();
    WobClock* clock = cvp_->wobClock();
    const s64 x = static_cast<s64>(DobExpandStepNumber(danim.collision.actionStep, static_cast<u64>(current)));
    // A danim for ownStep_ would replace the outcome this host logged for itself in
    // respondToHit(). Steps at or below the window's low end are too old: with -60 at step 1000,
    // 940 is dropped and 941 taken.
    if (x == ownStep_ || x <= current + (clock ? clock->stateWindowLow : 0))
        return;
    DswobCollisionSet set;
    set.step = danim.collision.actionStep;
    set.count = std::min<u32>(danim.collision.numCollisions, MaxColliders);
    std::copy(danim.collision.collisions, danim.collision.collisions + set.count, set.collisions);
    log_.addDanim(x, TagKept, &set, sizeof set);
    // The received result settles this step, so guesses from it onwards no longer hold.
    log_.clearFrom(x, TagTentative);
}

// False means only that the bytes could not be read; a readable record with another code is
// ignored and still returns true.
bool DswobCollidingActorHelper::receiveDeveRecord(u64 sender, const u8* bytes, u32 length)
{
    DswobCollidingActorHelperDeve deve{};
    unsigned used = 0;
    if (DswobCollidingActorHelperDeveDemarshal(bytes, length, &deve, &used) != Ok)
        return false;
    receiveDeve(sender, deve);
    return true;
}

bool DswobCollidingActorHelper::receiveDanimRecord(const u8* bytes, u32 length)
{
    DswobCollidingActorHelperDanim danim{};
    unsigned used = 0;
    if (DswobCollidingActorHelperDanimDemarshal(bytes, length, &danim, &used) != Ok)
        return false;
    receiveDanim(danim);
    return true;
}

void DswobCollidingActorHelper::respondToHit(PixRovivCollidingActor* other, s64 step, s64 otherStep, u8 response,
                                             u8 index)
{
    if (index >= mainCount_ || !other)
        return;
    Entry& e = entries_[index];
    RovivCollisionRecord record;
    e.collider->testActor(step, otherStep, other, &record);
    // The other object's word is not enough: the contact is tested here, and anything but
    // penetration is ignored.
    if (record.slot.kind != RovivContactPenetrating)
        return;
    const s64 x = diraType_ == DiraTypeSob ? otherStep + 1 : step + 1;
    DswobCollisionSet set;
    set.step = static_cast<u32>(x & 0xFFF);
    set.count = 1;
    set.collisions[0] = outcome(e, step, otherStep, response, record);
    // A clone logs its outcome directly, even over an entry already there, and moves ownStep_ on
    // so that the danim for that step is passed over. Other types send a danim, and only if the
    // step is still free.
    if (diraType_ == DiraTypeClone) {
        log_.addDanim(x, TagKept, &set, sizeof set);
        if (ownStep_ < x)
            ownStep_ = otherStep + 1;
        if (root_)
            root_->noteInteraction(x + InteractionSteps);
        return;
    }
    if (!log_.danimAtStep(x))
        sendDanim(set.step, set.collisions, 1);
}

void DswobCollidingActorHelper::reportContact(u32, const RovivCollisionRecord& record, u8 response, u8 index)
{
    if (index >= mainCount_ || !user_ || userGone_)
        return;
    const s64 s = askUser<s64>(0, [&] { return user_->testStep(); });
    s64 t = 0;
    // Without an actor the other step stays 0; if the actor faults, no guess is logged.
    if (record.actor && !FidGuardedCall(record.actor, [&] { t = record.actor->actorCurrentStep(); }))
        return;
    DswobCollisionSet set;
    set.step = static_cast<u32>((s + 1) & 0xFFF);
    set.count = 1;
    set.collisions[0] = outcome(entries_[index], s, t, response, record);
    log_.addDanim(s + 1, TagTentative, &set, sizeof set);
    if (diraType_ == DiraTypeClone && root_)
        root_->noteInteraction(s + 1 + InteractionSteps);
}

// Tells another object it was struck, inside its own domain: a fault there ends that object alone,
// and the contacts naming it are forgotten.
void DswobCollidingActorHelper::strike(PixRovivCollidingActor* other, PixRovivCollidingActor* by, s64 otherStep,
                                       s64 step, u8 code)
{
    if (FidGuardedCall(other, [&] { other->struckBy(by, otherStep, step, code); }))
        return;
    ZLOG(sLog, 2, u"DswobCollidingActorHelper: the struck object faulted at step %lld\n", static_cast<long long>(step));
    // More than one collider may have met the faulted object, so each entry is checked; otherwise
    // feedback() would call into it again.
    for (Entry& e : entries_)
        if (e.latest.actor == other)
            e.latest.actor = nullptr;
}

// Tells the user first of a contact seen in this step, then of logged outcomes for it. Seeing a
// contact restarts the interval, so with an interval of 10 a contact told at 100 silences both
// kinds until 110, while an interval of 0 lets both through in one step. Applied outcomes do not
// restart it.
void DswobCollidingActorHelper::feedback(Entry& e, s64 step)
{
    if (e.lastFeedback > step && !inWindow(e.lastFeedback))
        e.lastFeedback = 0;
    s64 otherStep = 0;
    if (e.latest.actor && !FidGuardedCall(e.latest.actor, [&] { otherStep = e.latest.actor->actorCurrentStep(); }))
        e.latest.actor = nullptr;
    if (step - e.lastFeedback >= feedbackInterval_ && e.latestStep == step && e.latest.actor && otherStep != 0) {
        tellUser([&] { user_->contactSeen(e.collider, e.latest); });
        e.lastFeedback = step;
    }
    if (step - e.lastFeedback < feedbackInterval_)
        return;
    const auto* set = static_cast<const DswobCollisionSet*>(log_.danimAtStep(step));
    if (!set)
        return;
    for (u32 i = 0; i < set->count && i < MaxColliders; ++i) {
        const DswobCollidingActorHelperCollision& c = set->collisions[i];
        if (c.detector != e.index)
            continue;
        RovivCollisionOutcome o;
        o.other = actorOf(c.collider);
        // Unlike overrideAt(), which passes on a null actor, an outcome whose other object cannot
        // be found is not told.
        if (!o.other)
            continue;
        o.apply = c.response == 11 ? 0 : 1;
        o.position = FromVector(c.posResult);
        o.velocity = FromVector(c.velResult);
        o.magnitude = c.velDiffMagnitude;
        tellUser([&] { user_->collisionApplied(e.collider, o); });
    }
}
