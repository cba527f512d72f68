// A small owner of a glob for tests: it gives the steps, records what the glob and its blocks tell
// it (changes, collisions, paint hits) and can call blocks intangible or ignore collisions.
#pragma once

#include "Glob/PixGlobUser.h"

#include <vector>

class GlobTestOwner final : public PixGlobUser
{
public:
    void* queryInterface(const StringId& name, s32) override
    {
        queried.push_back(name);
        return nullptr;
    }
    u64 currentStep() override { return step; }
    u64 presenceStep() override { return shownStep ? shownStep : step; }
    u64 collisionStep() override { return step + 1; }
    void globChanged() override { ++changes; }
    bool ignoresCollision(u64, u64 other) override { return other == ignoredDoid; }
    bool isBlockIntangible(PixGlobBlock* block) override { return block == intangible; }
    void blockCollided(PixGlobBlock* block, u64 time) override { collided.push_back({block, double(time)}); }
    // The shooter's doid, and for a hit at a step the step.
    void blockPainted(PixGlobBlock* block, const PaintgunHitRecord& hit) override
    {
        painted.push_back({block, double(hit.shooter)});
    }
    void blockPaintedAt(PixGlobBlock* block, u64 step, const PaintgunHitRecord&) override
    {
        paintedAt.push_back({block, double(step)});
    }

    struct Event
    {
        PixGlobBlock* block;
        double value;
    };
    u64 step = 10;
    // The presence step when not 0 (else the current step).
    u64 shownStep = 0;
    u64 ignoredDoid = ~0ull;
    PixGlobBlock* intangible = nullptr;
    int changes = 0;
    std::vector<StringId> queried;
    std::vector<Event> collided;
    std::vector<Event> painted;
    std::vector<Event> paintedAt;
};
