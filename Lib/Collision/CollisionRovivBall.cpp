/*
 * Lets a collision mesh report contacts into the step physics' state without knowing its slot
 * layout. addContact() reserves a physics slot and hands the mesh a temporary one to fill, so
 * finish() has to run after the mesh is done, while the physics slots still exist.
 */
#include "Collision/CollisionRovivBall.h"

bool CollisionRovivBall::axis(Triple* axis)
{
    if (!state_->hasAxis)
        return false;
    *axis = state_->axis;
    return true;
}

bool CollisionRovivBall::stretch(const double** stretchMatrix, const double** unstretchMatrix)
{
    // Both matrices are required, because the mesh reads through both pointers once this returns
    // true.
    if (!state_->stretched || !state_->stretch || !state_->unstretch)
        return false;
    *stretchMatrix = state_->stretch;
    *unstretchMatrix = state_->unstretch;
    return true;
}

CollisionContactSlot* CollisionRovivBall::addContact(const Triple& worldPoint, double distance, double* contactRadius)
{
    if (used_ == RovivContactSlotCount)
        return nullptr;
    RovivContactSlot* s = RovivAddContact(state_, slots_, count_, worldPoint, distance);
    if (!s)
        return nullptr;
    *contactRadius = state_->contactRadius;
    pairs_[used_].target = s;
    // Cleared before the mesh sees it. The returned pointer stays valid through later contacts, as
    // pairs_ is a fixed array.
    pairs_[used_].filled = CollisionContactSlot{};
    return &pairs_[used_++].filled;
}

void CollisionRovivBall::finish()
{
    for (int i = 0; i < used_; ++i) {
        RovivContactSlot* s = pairs_[i].target;
        const CollisionContactSlot& f = pairs_[i].filled;
        s->normal = f.normal;
        s->corrected = f.correctedPosition;
        s->velocity = f.surfaceVelocity;
        s->staticFriction = f.staticFriction;
        s->kineticFriction = f.kineticFriction;
        s->bounce = f.bounce;
        s->flag2 = f.surface;
        // Otherwise the distance given to addContact() stands; the mesh replaces it for stretched
        // balls.
        if (f.distanceReplaced)
            s->distance = f.distance;
    }
}

void CollisionCopyHit(const CollisionHitRecord& from, RovivHitRecord* to)
{
    to->point = from.point;
    to->distance = from.distance;
    to->surface = from.surfaceValue;
    to->normal = from.normal;
    to->velocity = from.surfaceVelocity;
    to->staticFriction = from.staticFriction;
    to->kineticFriction = from.kineticFriction;
    to->restitution = from.restitution;
    to->flag1 = from.first;
    to->flag2 = from.second;
}
