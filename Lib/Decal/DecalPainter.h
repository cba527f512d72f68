// The decals of one kind: a sparse grid of cubic blocks, each a ring of `budgetPerBlock` decals
// whose oldest quarter fades before it is overwritten; at most `blockCount` blocks, the farthest
// from the camera taken over by a nearer decal.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class ImpDecalManager;
struct DecalIndexRecord;
class PixMaterial;
class PixRenMutableBbuf;
class PixRenUpdatableVbuf;
class PixRenderer;
class ScriptValue;

// One corner of a decal quad; the position is relative to its block's centre.
struct DecalVertex
{
    float x, y, z;
    float nx, ny, nz;
    u32 colour; // red in the low byte, alpha in the high byte
    float u, v;
};
static_assert(sizeof(DecalVertex) == 36);
// Position, normal, colour and one pair of texture coordinates.
constexpr u32 DecalVertexFormat = 57;

struct DecalRecord
{
    Triple position;
    Triple normal;    // unit
    Triple direction; // unit, in the surface
    double size = 1.0;
    u32 colour = 0xffffffffu;
    u32 frame = 0;
    u32 presence = 0; // the presence the decal lies on; 0 = none
};

constexpr u32 DecalLevelCount = 3;

struct DecalGridBlock
{
    int ix = 0, iy = 0, iz = 0;
    float centre[3] = {0, 0, 0};
    float largestHalfSize = 0;
    u32 ring = 0;
    PixRenUpdatableVbuf* vbuf = nullptr;                // 4 vertices per slot
    PixRenMutableBbuf* bindings[DecalLevelCount] = {}; // the vertices with each level's indexes
    std::vector<u32> presences;                        // one per slot

    const DecalVertex* vertices() const;
};

class ImpDecalPainter
{
public:
    ImpDecalPainter(ImpDecalManager* manager, const StringId& name);
    virtual ~ImpDecalPainter();
    ImpDecalPainter(const ImpDecalPainter&) = delete;
    ImpDecalPainter& operator=(const ImpDecalPainter&) = delete;

    virtual StringId name() const { return name_; }
    // Adds one decal (inside the painter's fault guard).
    virtual void paintDecal(const DecalRecord& decal);

    // From the manifest entry of this painter's name.
    void configure(const ScriptValue& entry);
    // Zeroes the decals of `presence` in `block` (the slots keep their presence).
    void blankPresence(u32 presence, const DecalGridBlock* block);
    void clearAll();
    // Draws every block in view at the level its distance from `camera` picks.
    void draw(PixRenderer* renderer, const Triple& camera);
    // The blocks to draw from `camera` and the level each uses (blocks beyond the last level omitted).
    std::vector<std::pair<const DecalGridBlock*, u32>> blocksToDraw(const Triple& camera) const;

    bool configured() const { return configured_; }
    u32 budgetPerBlock() const { return budget_; }
    u32 blockCount() const { return blockCount_; }
    u32 gridSize() const { return gridSize_; }
    double blockRadius() const { return blockRadius_; }
    double levelDistance(u32 level) const { return levels_[level]; }
    const std::vector<u16>* levelIndexes(u32 level) const;
    PixMaterial* material() const { return material_; }
    u32 blocksInUse() const { return static_cast<u32>(blocks_.size()); }
    const DecalGridBlock* findBlock(int ix, int iy, int iz) const;

private:
    using Key = std::tuple<int, int, int>;
    void paint(const DecalRecord& decal);
    DecalGridBlock* blockFor(const DecalRecord& decal);
    void resetBlock(DecalGridBlock& block, int ix, int iy, int iz);
    bool configureMaterial(const ScriptValue& entry);
    void takeLevelIndexes();
    static void releaseBuffers(DecalGridBlock& block);

    ImpDecalManager* manager_;
    StringId name_;
    bool configured_ = false;
    u32 budget_ = 32;
    u32 blockCount_ = 8;
    u32 gridSize_ = 40;
    double inverseGrid_ = 0.025;
    double blockRadius_ = 0;
    std::array<double, DecalLevelCount> levels_{50, 100, 200};
    std::array<DecalIndexRecord*, DecalLevelCount> levelIndexes_{};
    PixMaterial* material_ = nullptr;
    std::map<Key, std::unique_ptr<DecalGridBlock>> blocks_;
};
