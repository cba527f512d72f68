// What world objects ask of the ground: the local frame, the surface height and normal beneath a
// point, contacts and media for balls, and segment tests, over the terrain database's cells.
#pragma once

#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "TerrainDb/BwTerrainDb.h"

class WobClock;

class PiWobPresence;

class TerrainPhysContext final : public PixRovivCompass, public PixRovivCollTester, public PixRovivTargetTester
{
public:
    TerrainPhysContext(PoxTerrainDb* db, double radius);

    void setWobClock(WobClock* clock) { clock_ = clock; }
    // The terrain's presence, named as the other party of its contacts.
    void setPresence(PiWobPresence* presence) { presence_ = presence; }

    // The query point; derived values are computed on first request after it changes.
    void setQueryPoint(const Triple& point);
    const Triple& queryPoint() const { return point_; }
    void frame(Triple* right, Triple* up, Triple* backward);
    // Metres relative to the radius; 0 more than 1,000,000 m above it.
    double surfaceHeight();
    void surfaceNormal(Triple* out);
    void surfacePoint(Triple* out);
    void seaLevelPoint(Triple* out);
    // Segment test from p0 to p1; false without a hit.
    bool hitSegment(const Triple& p0, const Triple& p1, RovivHitRecord* hit);

    // Compass.
    void frameAt(const Triple& position, Triple* right, Triple* up, Triple* backward) override;
    Triple* upAt(Triple* out, const Triple& position, s64 step) override;
    Triple* pointAbove(Triple* out, const Triple& position) override;
    s64 currentStep() override;

    // Collision tester.
    const void* collTesterObject() override { return db_; }
    u64 collTesterId() override { return 0; }
    s64 knownThroughStep() override;
    u32 collisionClass() override { return 4; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int count) override;
    PixRovivCollResponder* collResponder() override { return nullptr; }

    // Target tester.
    const void* targetTesterObject() override { return db_; }
    u64 targetValue() override { return u64(currentStep()); }
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override;
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) override;
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) override;

private:
    void surfacePointBeneath(const Triple& p, Triple* out);
    // 1 when the sub-segment crosses the ground, 0 when it cannot, 2 when it may.
    int crossing(const Triple& a, const Triple& b, const Triple& sa, const Triple& sb);
    bool bisect(const Triple& p0, const Triple& p1, const Triple& s0, const Triple& s1, int budget, int* lent,
                Triple* hitPoint);

    PoxTerrainDb* db_;
    PixTerrainDb* face_;
    double radius_;
    double farSquared_;
    WobClock* clock_ = nullptr;
    PiWobPresence* presence_ = nullptr;
    Triple point_{0, 0, 0};
    bool haveFrame_ = false, haveHeight_ = false, haveNormal_ = false, far_ = false, havePoint_ = false;
    double height_ = 0.0;
    Triple normal_{0, 1, 0};
    Triple right_{1, 0, 0}, up_{0, 1, 0}, backward_{0, 0, 1};
};
