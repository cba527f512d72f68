/*
 * Answers physics questions about an endless horizontal plane. The compass methods give fixed axes
 * whatever the position, while contacts are found from a ball's signed height over one anchor
 * point on the plane. The three segment queries all end in hitSegment(), which asks the shared ray
 * and plane routine and reports Up as the normal. The step number comes from the clock when one is
 * set.
 */
#include "PlaneTerrain/PlaneTerrainGround.h"

#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "TimeApi/WobClock.h"

namespace {

const Triple Right(1, 0, 0);
const Triple Up(0, 1, 0);
const Triple Backward(0, 0, 1);
// Any point of the plane would do, since addContacts() uses only the component of the offset along
// Up.
const Triple Anchor(0, PlaneTerrainGroundY, 0);

} // namespace

void PlaneTerrainGround::frameAt(const Triple&, Triple* right, Triple* up, Triple* backward)
{
    *right = Right;
    *up = Up;
    *backward = Backward;
}

Triple* PlaneTerrainGround::rightAt(Triple* out, const Triple&)
{
    *out = Right;
    return out;
}

Triple* PlaneTerrainGround::upAt(Triple* out, const Triple&, s64)
{
    *out = Up;
    return out;
}

Triple* PlaneTerrainGround::backwardAt(Triple* out, const Triple&)
{
    *out = Backward;
    return out;
}

void PlaneTerrainGround::orientationAt(const Triple&, FastOri* out)
{
    *out = FastOri::identity();
}

Triple* PlaneTerrainGround::pointAbove(Triple* out, const Triple& position)
{
    // Too short to normalize: the limit is a length of 1e-12.
    if (position.lengthSquared() <= 1e-24)
        *out = Up;
    else
        out->setToNormalized(position);
    // The direction is taken from the origin, not from the plane: (3, 0, 4) becomes (0.6, 0, 0.8)
    // and then (6000, 0, 8000).
    out->scale(10000.0);  // the anchor offset's y (0) + 10,000
    return out;
}

void PlaneTerrainGround::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    Triple offset;
    offset.setToDifference(state->positionBefore, Anchor);
    // Signed height: a ball centre below the plane gives a negative d and therefore still makes a
    // contact.
    const double d = Triple::dotProduct(Up, offset);
    if (d > state->contactRadius)
        return;
    RovivContactSlot* slot = RovivAddContact(state, slots, count, Anchor, d);
    if (slot == nullptr)
        return;
    slot->other = presence_;
    slot->normal = Up;
    slot->velocity = Triple(0, 0, 0);
    slot->staticFriction = 1.0;
    slot->kineticFriction = 1.0;
    slot->bounce = 0.95;
    slot->flag1 = 0;
    slot->flag2 = 1;
    // On the ground straight below (or above) the ball, raised by its radius.
    slot->corrected = state->positionBefore;
    // With hitRadius 0.5 and d 0.3 the centre at y = 6,000,000.3 is raised by 0.2, which leaves it
    // exactly one hitRadius above the plane.
    slot->corrected.addScaled(Up, state->hitRadius - d);
}

void PlaneTerrainGround::addMedia(RovivBallContactState* state, RovivMediumSlot* media, int)
{
    // The same air as over the planet.
    const RovivMedium air{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivMedium ground;
    RovivDefaultSurfaceProps(nullptr, nullptr, nullptr, &ground);
    RovivFillPlaneContacts(state, media, 0, Up, 0.0, air, ground);
}

bool PlaneTerrainGround::hitSegment(const Triple& p0, const Triple& p1, RovivHitRecord* hit, bool flag)
{
    if (!flag)
        return false;
    Triple dir;
    dir.setToDifference(p1, p0);
    // Written as a negated comparison so that a NaN length is rejected along with a segment of no
    // length.
    if (!(dir.lengthSquared() > 1e-24))
        return false;
    dir.normalize();
    if (!RovivRayPlaneHit(p0, nullptr, nullptr, 0, dir, hit, true, Up, PlaneTerrainGroundY, 1.0))
        return false;
    hit->normal = Up;
    return true;
}

// The radius and the two other numbers are ignored, so the path is tested as a line without
// thickness.
bool PlaneTerrainGround::segmentHit(const Triple& start, const Triple& end, double, double, double,
                                    RovivHitRecord* hit, int flag)
{
    return hitSegment(start, end, hit, flag != 0);
}

int PlaneTerrainGround::sphereHit(const Triple& position, const Triple& target, double, RovivHitRecord* hit, int flag)
{
    return hitSegment(position, target, hit, flag != 0) ? 1 : 0;
}

bool PlaneTerrainGround::hitAtStep(const Triple& position, const Triple& target, double, s64, RovivHitRecord* hit)
{
    return hitSegment(position, target, hit, true);
}

s64 PlaneTerrainGround::wobStep() const
{
    if (clock_ == nullptr)
        return currentStep_;
    // The clock is read between the push and the pop, and the step is copied out so that the entry
    // is popped before returning.
    void* entry = FidPushEntryInner(this);
    const s64 step = clock_->currentStepNumber;
    FidPopEntry(entry);
    return step;
}
