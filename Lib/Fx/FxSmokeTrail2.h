// The smoke trail: a ring of puffs, one a step, and its own puff and streak geometry rebuilt every
// frame within a vertex budget fixed at start.
#pragma once

#include "Fx/PiFxSmokeTrail2.h"

#include <vector>

// Holds the settings, the puff ring and the rebuilt geometry of one smoke trail behind the
// PiFxSmokeTrail2 interface. The inline setters store their value and do nothing else, so a change
// made through them shows only when other code next reads that member. The inspection getters that
// return vectors hand out references to the live members, so their contents change as the trail is
// stepped and rendered, and they must not be kept beyond the effect's life.
class PixRenUpdatableVbuf;
class PixRenUpdatableIbuf;
class PixRenMutableBbuf;
class PixTexAsset;
class PixWobPresenceDirectory;
class WobClock;

class FxSmokeTrail2 final : public PiFxSmokeTrail2
{
public:
    FxSmokeTrail2() = default;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void setUpResources() override;

    void step() override;
    void render() override;
    void setEnvironment(PixEnvironment* env) override;
    void setRenderSettings(const RenderSettingsBlock& settings) override { settings_ = settings; }
    // Keeps the pointer, not a copy of the record, so the record has to stay alive for as long as
    // this effect may read it.
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { record_ = record; }
    void setPuffInitialRadius(double radius) override;
    void setPuffRadiusGrowthRate(double rate) override;
    void setColor(u32 color) override { color_ = color; }
    void setDensity(double density) override { density_ = density; }
    void setPuffLifespan(double seconds) override;
    void setPuffLifespanFixed(u32 fixed) override;
    void setTrailRandomSeed(u32 seed) override { seed_ = seed; }
    void setMaximumNodes(u32 nodes) override { maxNodes_ = nodes; }
    u32 maximumNodes() override { return maxNodes_; }
    void setMaximumRuns(u32 runs) override { maxRuns_ = runs; }
    u32 maximumRuns() override { return maxRuns_; }
    // Changes the name alone; puffLoaded_ still points at whatever was loaded before.
    // setStreakTexture treats streakLoaded_ the same way.
    void setPuffTexture(const StringId& name) override { puffTexture_ = name; }
    void setStreakTexture(const StringId& name) override { streakTexture_ = name; }
    void setStreakTextureCells(u32 count, const FxStreakCell* cells) override;
    double puffInitialRadius() override { return initialRadius_; }
    double puffRadiusGrowthRate() override { return growthRate_; }
    u32 color() override { return color_; }
    double density() override { return density_; }
    // The lifespan is kept in whole steps, 30 to the second: the default of 30 reads back as 1.0,
    // and 45 would read back as 1.5.
    double puffLifespan() override { return lifespan_ / 30.0; }
    u32 puffLifespanFixed() override { return lifespanFixed_; }
    void addPuff(const Triple& position) override;
    bool isFinished() override;
    void setTextureParameter(bool on, double value) override;

    struct Puff
    {
        u8 active;
        Triple position;
    };
    // Three floats, a packed colour and two floats make 24 bytes without padding. upload() takes
    // arrays of this type, so a new or reordered field changes the layout of the vertex data.
    struct Vertex
    {
        float x, y, z;
        u32 color;
        float u, v;
    };

    // Inspection.
    u32 stride() const { return stride_; }
    u32 lifespan() const { return lifespan_; }
    double maximumRadius() const { return maxRadius_; }
    u32 ringIndex() const { return ringIndex_; }
    const std::vector<Puff>& ring() const { return ring_; }
    const std::vector<FxStreakCell>& streakCells() const { return cells_; }
    // The camera-space vertices of the last render.
    const std::vector<Vertex>& puffVertices() const { return puffVertices_; }
    const std::vector<Vertex>& streakVertices() const { return streakVertices_; }
    PixTexAsset* loadedPuffTexture() const { return puffLoaded_; }
    PixTexAsset* loadedStreakTexture() const { return streakLoaded_; }
    // Runs of puffs among the nodes of the last render, before culling by view.
    u32 lastRuns() const { return lastRuns_; }
    // The ring slots of the nodes the last render built geometry for, oldest first.
    const std::vector<u32>& lastNodeSlots() const { return nodeSlots_; }

private:
    s64 now() const;
    void releaseGeometry();
    void writeBounds(const Triple& centre, double radius);
    void upload(PixRenUpdatableVbuf* vbuf, const std::vector<Vertex>& vertices);

    RenderSettingsBlock settings_;
    ViewerSubviewableDescNode* record_ = nullptr;
    PixEnvironment* env_ = nullptr;
    WobClock* clock_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    u32 lifespan_ = 30;
    u32 lifespanFixed_ = 960;
    double initialRadius_ = 0.1;
    double growthRate_ = 0.2;
    // The defaults agree with each other: a radius of 0.1 growing by 0.2 a second over 30 steps,
    // or one second, ends at 0.3. Change one default and this one has to follow.
    double maxRadius_ = 0.3;
    u32 color_ = 0x00ffffff;
    double density_ = 0.5;
    u32 ringIndex_ = 0;
    s64 lastPuff_ = 0;
    std::vector<Puff> ring_;
    u32 stride_ = 1;
    u32 maxNodes_ = 400;
    u32 maxRuns_ = 5;
    u32 seed_ = 0;
    StringId puffTexture_;
    StringId streakTexture_;
    PixTexAsset* puffLoaded_ = nullptr;
    PixTexAsset* streakLoaded_ = nullptr;
    std::vector<FxStreakCell> cells_;
    bool parameterOn_ = false;
    double parameter_ = 0.0;
    PixRenUpdatableVbuf* vbuf_[2] = {nullptr, nullptr};
    PixRenUpdatableIbuf* ibuf_[2] = {nullptr, nullptr};
    PixRenMutableBbuf* bbuf_[2] = {nullptr, nullptr};
    // Members and not locals, so that the inspection getters can still read them once render() has
    // returned.
    std::vector<Vertex> puffVertices_;
    std::vector<Vertex> streakVertices_;
    u32 lastRuns_ = 0;
    // Entries are positions in ring_, not node numbers, so a node's puff is found as ring_[slot].
    std::vector<u32> nodeSlots_;
};
