// The step physics' ball as a collision mesh sees it: a ball over the physics' contact state whose
// contacts land in the state's slots, and hit records copied into the physics' form.
#pragma once

#include "Collision/LoadedCollisionAsset1.h"
#include "Roviv/RovivContact.h"

// The mesh fills each contact's slot after asking for it; finish() copies them into the state's
// slots.
class CollisionRovivBall final : public PixCollisionBall
{
public:
    CollisionRovivBall(RovivBallContactState* state, RovivContactSlot* slots, int count)
        : state_(state), slots_(slots), count_(count)
    {
    }
    Triple position() override { return state_->positionBefore; }
    double hitRadius() override { return state_->hitRadius; }
    bool twoSided() override { return false; }
    bool axis(Triple* axis) override;
    CollisionContactSlot* addContact(const Triple& worldPoint, double distance, double* contactRadius) override;
    u64 step() override { return u64(state_->step); }
    Triple velocity() override { return state_->velocityBefore; }
    u64 actorDoid() override { return state_->doid; }
    bool stretch(const double** stretchMatrix, const double** unstretchMatrix) override;
    void finish();

private:
    struct Pair
    {
        RovivContactSlot* target;
        CollisionContactSlot filled;
    };
    RovivBallContactState* state_;
    RovivContactSlot* slots_;
    int count_;
    Pair pairs_[RovivContactSlotCount];
    int used_ = 0;
};

void CollisionCopyHit(const CollisionHitRecord& from, RovivHitRecord* to);
