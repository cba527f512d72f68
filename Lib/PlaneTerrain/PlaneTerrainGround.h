// The flat terrain's ground: the plane y = 6,000,000 with up (0, 1, 0) everywhere, answering the
// physics' compass, contact, medium and segment questions. No water, no heights.
#pragma once

#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"

class WobClock;

constexpr double PlaneTerrainGroundY = 6000000.0;

class PiWobPresence;

class PlaneTerrainGround final : public PixRovivCompass, public PixRovivCollTester, public PixRovivTargetTester
{
public:
    // Compass: the same frame at every point.
    void frameAt(const Triple& position, Triple* right, Triple* up, Triple* backward) override;
    Triple* rightAt(Triple* out, const Triple& position) override;
    Triple* upAt(Triple* out, const Triple& position, s64 step) override;
    Triple* backwardAt(Triple* out, const Triple& position) override;
    void orientationAt(const Triple& position, FastOri* out) override;
    // The point's direction times 10,000 ((0, 1, 0) for a point at the origin).
    Triple* pointAbove(Triple* out, const Triple& position) override;

    // Collision tester (class 4).
    const void* collTesterObject() override { return this; }
    u64 collTesterId() override { return 8; }
    s64 knownThroughStep() override { return wobStep(); }
    u32 collisionClass() override { return 4; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    // Every object on or above the ground is in air.
    void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int count) override;
    PixRovivCollResponder* collResponder() override { return nullptr; }

    // Target tester.
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override { return static_cast<u64>(wobStep()); }
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override;
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) override;
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) override;

    // The segment against the ground; only when flag is set.
    bool hitSegment(const Triple& p0, const Triple& p1, RovivHitRecord* hit, bool flag);
    void setCurrentStep(s64 step) { currentStep_ = step; }
    // When set, the current step is the world-object clock's.
    void setWobClock(WobClock* clock) { clock_ = clock; }
    s64 wobStep() const;
    // The presence named as the other party of its contacts.
    void setPresence(PiWobPresence* presence) { presence_ = presence; }

private:
    PiWobPresence* presence_ = nullptr;
    s64 currentStep_ = 0;
    WobClock* clock_ = nullptr;
};
