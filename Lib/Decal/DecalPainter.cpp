/*
 * Stores decals as textured quads in a limited set of vertex buffers, one per cubic grid cell, and
 * draws them at a detail level chosen by distance. paintDecal finds, makes or takes over the block
 * for the decal's cell, writes four vertices into the next ring slot and fades the slots due to be
 * overwritten. draw selects blocks by camera distance, culls them and uses the index pattern of
 * their level. Neither does anything before configure has run, and a new cell size or budget
 * discards the blocks, whose layout depends on both. Slot presences are changed through the
 * manager, which can later ask for blanking.
 */
#include "Decal/DecalPainter.h"

#include "Decal/DecalManager.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Script/ScriptValue.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"Decal");

constexpr u32 BudgetMin = 4;
constexpr u32 BudgetMax = 512;
constexpr u32 BlockCountMin = 2;
constexpr u32 BlockCountMax = 64;

// Half the space diagonal of a cubic cell, so a sphere of this radius round the centre encloses
// it: grid 100 gives sqrt(7500), about 86.6. The 64-bit factor matters because a grid of 1000000
// makes the product 3e12.
double RadiusFor(u32 grid)
{
    return std::sqrt(static_cast<double>((3ull * grid * grid) / 4));
}

// A whole number from the table, or `fallback` when absent or not a number.
long long WholeOr(const ScriptValue& value, long long fallback)
{
    if (!value.isNumber())
        return fallback;
    const double d = static_cast<double>(value);
    // Written as a negated test so that NaN is caught too and ends as -2000000000. Limiting the
    // value first keeps the cast defined; callers then clamp to their own range. Fractions are cut
    // off, so 4.9 becomes 4.
    if (!(d > -2e9 && d < 2e9))
        return d > 0 ? 2000000000LL : -2000000000LL;
    return static_cast<long long>(d);
}

double Squared(double x, double y, double z) { return x * x + y * y + z * z; }

u32 Alpha(const DecalVertex& v) { return v.colour >> 24; }

} // namespace

// Members are initialised in declaration order, so gridSize_ has to be declared before
// blockRadius_, which is computed from it.
ImpDecalPainter::ImpDecalPainter(ImpDecalManager* manager, const StringId& name)
    : manager_(manager), name_(name), blockRadius_(RadiusFor(gridSize_))
{
}

// paint fills exactly these four parts of a vertex; changing the format means changing DecalVertex
// and paint with it.
static_assert(DecalVertexFormat == (RenVertexPosition | RenVertexNormal | RenVertexColor | RenVertexTexCoord0));

const DecalVertex* DecalGridBlock::vertices() const
{
    return vbuf != nullptr ? static_cast<const DecalVertex*>(vbuf->data()) : nullptr;
}

ImpDecalPainter::~ImpDecalPainter()
{
    clearAll();
    if (material_ != nullptr)
        material_->releaseMaterial();
}

// Null until the first configure has taken the records; level must be below DecalLevelCount.
const std::vector<u16>* ImpDecalPainter::levelIndexes(u32 level) const
{
    return levelIndexes_[level] != nullptr ? &levelIndexes_[level]->indexes : nullptr;
}

// False when the entry is no material description: the painter then draws the undefined decal.
bool ImpDecalPainter::configureMaterial(const ScriptValue& entry)
{
    if (material_ != nullptr)
        material_->releaseMaterial();
    material_ = nullptr;
    PixMaterialFactory* factory = manager_->materialFactory();
    // Having no factory does not count as a bad entry: configure goes on with the numbers, while
    // paint and draw stay idle because material_ is null.
    if (factory == nullptr)
        return true;
    const std::u16string name = name_.isNull() ? std::u16string() : std::u16string(name_.chars());
    const StringId owner(u"DecalManager");
    material_ = factory->newMaterial(name.c_str(), owner);
    WChar error[200] = {};
    if (ConfigureMaterialFromScriptValue(entry, material_, error, 200, owner) == 0) {
        material_->updateMaterial();
        return true;
    }
    ZLOG(sLog, 2, u"Decal %s is incorrectly configured: %s\n", name_, error);
    // Starts again from a fresh material, so nothing the failed entry had already set is left in
    // the replacement.
    material_->releaseMaterial();
    material_ = factory->newMaterial(name.c_str(), owner);
    WChar map[200] = {};
    SnprintfU(map, 200, u"UndefinedDecal/%s.dds", name.c_str());
    material_->setMapProp(MaterialColorMap, map);
    material_->updateMaterial();
    return false;
}

// Level i uses shift i, so a budget of 64 gives patterns of 64, 32 and 16 quads.
void ImpDecalPainter::takeLevelIndexes()
{
    for (u32 i = 0; i < DecalLevelCount; ++i)
        levelIndexes_[i] = manager_->indexRecord(i, budget_);
}

// Reads the numbers, brings them into range and stores most of them at the end. May run again on a
// live painter: existing decals survive unless the grid size or budget changes. Values missing
// from the entry keep the current setting, except the level distances, which go back to defaults.
void ImpDecalPainter::configure(const ScriptValue& entry)
{
    if (!configureMaterial(entry)) {
        // Grid, budget, block count and levels stay; a first configuration still needs indexes.
        if (levelIndexes_[0] == nullptr)
            takeLevelIndexes();
        configured_ = true;
        return;
    }
    bool clear = false;
    const ScriptValue grid = entry["gridSize"];
    if (!grid.isNil()) {
        const long long g = std::clamp<long long>(WholeOr(grid, gridSize_), 1, 1000000);
        if (static_cast<u32>(g) != gridSize_) {
            ZLOG(sLog, 2, u"Changing grid size from %d to %d; clearing all existing %s decals\n",
                 static_cast<int>(gridSize_), static_cast<int>(g), name_);
            gridSize_ = static_cast<u32>(g);
            inverseGrid_ = 1.0 / gridSize_;
            blockRadius_ = RadiusFor(gridSize_);
            // Block keys and centres were computed with the old size and mean other places under
            // the new one.
            clear = true;
        }
    }

    long long budget = WholeOr(entry["budgetPerBlock"], budget_);
    if (budget < BudgetMin) {
        ZLOG(sLog, 2, u"Decal Manifest %s sets budgetPerBlock to %d; minimum is %d\n", name_,
             static_cast<int>(budget), static_cast<int>(BudgetMin));
        budget = BudgetMin;
    } else if (budget > BudgetMax) {
        ZLOG(sLog, 2, u"Decal Manifest %s sets budgetPerBlock to %d; maximum is %d\n", name_,
             static_cast<int>(budget), static_cast<int>(BudgetMax));
        budget = BudgetMax;
    }
    if (static_cast<u32>(budget) != budget_) {
        ZLOG(sLog, 2, u"Changing budget per block from %d to %d: clearing all existing %s decals\n",
             static_cast<int>(budget_), static_cast<int>(budget), name_);
        // Blocks have vertex and presence storage for the old budget, and paint would index them
        // by the new one.
        clear = true;
    }

    long long count = WholeOr(entry["blockCount"], blockCount_);
    if (count < BlockCountMin) {
        ZLOG(sLog, 2, u"Decal Manifest %s sets blockCount to %d; minimum is %d\n", name_,
             static_cast<int>(count), static_cast<int>(BlockCountMin));
        count = BlockCountMin;
    } else if (count > BlockCountMax) {
        ZLOG(sLog, 2, u"Decal Manifest %s sets blockCount to %d; maximum is %d\n", name_,
             static_cast<int>(count), static_cast<int>(BlockCountMax));
        count = BlockCountMax;
    }

    static const char* const lodKeys[DecalLevelCount] = {"lod0", "lod1", "lod2"};
    std::array<double, DecalLevelCount> levels{};
    for (u32 i = 0; i < DecalLevelCount; ++i) {
        const ScriptValue given = entry[lodKeys[i]];
        // Without given distances the levels are 50, 100 and 200, each default doubling the level
        // before it.
        double d = given.isNumber() ? static_cast<double>(given) : (i == 0 ? 50.0 : 2.0 * levels[i - 1]);
        const double scale = static_cast<double>(1u << i);
        const double minimum = i == 0 ? std::min(gridSize_ / 2.0, 40.0) : scale * levels[0];
        // For grid 100, lod0 may lie between 40 and 500, and lod1 between twice the chosen lod0
        // and 1000. Grids up to 50 share the fixed limit of 250 times the scale.
        const double maximum = (gridSize_ > 50 ? 5.0 * gridSize_ : 250.0) * scale;
        // The negated comparison sends NaN to the minimum as well.
        if (!(d >= minimum)) {
            ZLOG(sLog, 2,
                 u"Decal Manifest %s specifies lod%d distance as %.1f; recommended minimum is %.1f; "
                 u"clamping to %.1f.\n",
                 name_, static_cast<int>(i), d, minimum, minimum);
            d = minimum;
        } else if (d > maximum) {
            ZLOG(sLog, 2,
                 u"Decal Manifest %s specifies lod%d distance as %.1f; recommended maximum is %.1f; "
                 u"clamping to %.1f.\n",
                 name_, static_cast<int>(i), d, maximum, maximum / 2);
            // A distance that is too large falls to half the maximum, not to the maximum: with
            // grid 100 a lod0 of 600 becomes 250.
            d = maximum / 2;
        }
        levels[i] = d;
    }

    if (clear)
        clearAll(); // under the old budget
    budget_ = static_cast<u32>(budget);
    // A lower count frees no blocks; blockFor merely stops making new ones and takes over old
    // ones.
    blockCount_ = static_cast<u32>(count);
    levels_ = levels;
    takeLevelIndexes();
    configured_ = true;
}

const DecalGridBlock* ImpDecalPainter::findBlock(int ix, int iy, int iz) const
{
    const auto found = blocks_.find(Key(ix, iy, iz));
    return found == blocks_.end() ? nullptr : found->second.get();
}

// Prepares a new or taken-over block for a cell. It does not touch presences, which the caller
// must release or assign.
void ImpDecalPainter::resetBlock(DecalGridBlock& block, int ix, int iy, int iz)
{
    block.ix = ix;
    block.iy = iy;
    block.iz = iz;
    // The centre lies half a cell in from the lower edge: with grid 100, index -1 covers -100 to 0
    // and gives -50.
    block.centre[0] = static_cast<float>((ix + 0.5) * gridSize_);
    block.centre[1] = static_cast<float>((iy + 0.5) * gridSize_);
    block.centre[2] = static_cast<float>((iz + 0.5) * gridSize_);
    block.largestHalfSize = 0;
    block.ring = 0;
    if (block.vbuf != nullptr) {
        void* data = block.vbuf->beginUpdate();
        // The four corners of each slot become identical, so its quad has no area and draws
        // nothing. This lets draw submit the whole index pattern however few slots are filled.
        if (data != nullptr)
            std::fill_n(static_cast<DecalVertex*>(data), 4u * budget_, DecalVertex{});
        block.vbuf->setNumVertices(static_cast<int>(4u * budget_));
        block.vbuf->endUpdate();
    }
}

// Also copes with a block that was only partly built. The index buffers are not released here,
// since they are shared and belong to the manager.
void ImpDecalPainter::releaseBuffers(DecalGridBlock& block)
{
    for (PixRenMutableBbuf*& binding : block.bindings) {
        if (binding != nullptr)
            binding->release();
        binding = nullptr;
    }
    if (block.vbuf != nullptr)
        block.vbuf->release();
    block.vbuf = nullptr;
}

// Returns the block for the decal's cell, or null when there is no buffer to be had or the decal
// is too far away to deserve one.
DecalGridBlock* ImpDecalPainter::blockFor(const DecalRecord& decal)
{
    const Triple& p = decal.position;
    // floor, not a plain cast: with grid 100, x = -5 gives cell -1, where a cast would give 0 and
    // merge the cells on both sides of the origin.
    const int ix = static_cast<int>(std::floor(p.x() * inverseGrid_));
    const int iy = static_cast<int>(std::floor(p.y() * inverseGrid_));
    const int iz = static_cast<int>(std::floor(p.z() * inverseGrid_));
    const Key key(ix, iy, iz);
    if (const auto found = blocks_.find(key); found != blocks_.end())
        return found->second.get();

    if (blocks_.size() < blockCount_) {
        PixRenVbufFactory* factory = manager_->renderBufferFactory();
        if (factory == nullptr)
            return nullptr;
        auto block = std::make_unique<DecalGridBlock>();
        block->vbuf = factory->newVbuf(static_cast<int>(4u * budget_), DecalVertexFormat, __FILE__, __LINE__);
        if (block->vbuf == nullptr || block->vbuf->data() == nullptr) {
            releaseBuffers(*block);
            return nullptr;
        }
        for (u32 i = 0; i < DecalLevelCount; ++i) {
            block->bindings[i] = factory->newBbuf();
            block->bindings[i]->addVbuf(block->vbuf->asVbuf());
            // The binding keeps the index buffer of the current budget, one more reason a new
            // budget has to drop existing blocks.
            block->bindings[i]->addIbuf(manager_->indexBuffer(levelIndexes_[i]));
        }
        resetBlock(*block, ix, iy, iz);
        block->presences.assign(budget_, 0);
        DecalGridBlock* made = block.get();
        blocks_.emplace(key, std::move(block));
        return made;
    }

    // All blocks are in use, so the one farthest from the camera is the candidate. It is given up
    // only if the decal is strictly nearer than that block's centre; on a tie the decal is
    // dropped.
    const Triple c = manager_->cameraPosition();
    auto worst = blocks_.end();
    double worstDistance = -1;
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        const float* m = it->second->centre;
        const double d = Squared(m[0] - c.x(), m[1] - c.y(), m[2] - c.z());
        if (d > worstDistance) {
            worstDistance = d;
            worst = it;
        }
    }
    const double distance = Squared(p.x() - c.x(), p.y() - c.y(), p.z() - c.z());
    if (worst == blocks_.end() || !(distance < worstDistance)) {
        ZLOG(sLog, 4,
             u"Could not allocate new block for decal: manifest %s  pos %.1f,%.1f,%.1f  camera "
             u"%.1f,%.1f,%.1f  distance %.1f  worstDistance %.1f\n",
             name_, p.x(), p.y(), p.z(), c.x(), c.y(), c.z(), std::sqrt(distance),
             std::sqrt(std::max(worstDistance, 0.0)));
        return nullptr;
    }
    std::unique_ptr<DecalGridBlock> block = std::move(worst->second);
    blocks_.erase(worst);
    // The manager files references under the block's address, which stays the same after the
    // takeover. They must be released now, or decals of the old cell would still count for the new
    // one.
    for (u32& slot : block->presences)
        manager_->setSlotPresence(this, block.get(), slot, 0);
    resetBlock(*block, ix, iy, iz);
    DecalGridBlock* taken = block.get();
    blocks_.emplace(key, std::move(block));
    return taken;
}

void ImpDecalPainter::paintDecal(const DecalRecord& decal)
{
    FidGuardedCall(this, [&] { paint(decal); });
}

void ImpDecalPainter::paint(const DecalRecord& decal)
{
    if (!configured_ || material_ == nullptr)
        return;
    DecalGridBlock* block = blockFor(decal);
    if (!block)
        return;

    // The corners lie on the axes t and b, not between them, so direction points at a corner. With
    // unit direction and normal at right angles, size 10 puts each corner 5 from the centre.
    const double h = decal.size / 2;
    const Triple& d = decal.direction;
    const Triple& n = decal.normal;
    const double t[3] = {h * d.x(), h * d.y(), h * d.z()};
    const double b[3] = {h * (d.y() * n.z() - d.z() * n.y()), h * (d.z() * n.x() - d.x() * n.z()),
                         h * (d.x() * n.y() - d.y() * n.x())};
    // Grows until the block is reset; draw adds it to the culling radius because a decal at the
    // cell's edge reaches outside.
    block->largestHalfSize = std::max(block->largestHalfSize, static_cast<float>(h));
    DecalVertex* vertices = static_cast<DecalVertex*>(block->vbuf->beginUpdate());
    if (vertices == nullptr) {
        block->vbuf->endUpdate();
        return;
    }

    // The ring slot holds the oldest decal once the block has filled up. Its presence is exchanged
    // for the new one before the vertices are replaced; with a budget of 4, slot 3 is followed by
    // slot 0.
    const u32 slot = block->ring;
    manager_->setSlotPresence(this, block, block->presences[slot], decal.presence);
    block->ring = slot + 1 == budget_ ? 0 : slot + 1;

    // Vertices are relative to the block centre, which draw sets as the transform. This also keeps
    // the floats small far from the origin.
    const double p[3] = {decal.position.x() - block->centre[0], decal.position.y() - block->centre[1],
                         decal.position.z() - block->centre[2]};
    const double frame = decal.frame;
    const struct
    {
        double sign;
        const double* axis;
        // Texture coordinates stay a sixteenth inside the image, and frame shifts v by whole
        // images: frame 2 covers 2.0625 to 2.9375.
        double u, v;
    } corners[4] = {{1, t, 1.0 / 16, frame + 1.0 / 16},
                    {-1, b, 1.0 / 16, frame + 15.0 / 16},
                    {-1, t, 15.0 / 16, frame + 15.0 / 16},
                    {1, b, 15.0 / 16, frame + 1.0 / 16}};
    DecalVertex* v = &vertices[4u * slot];
    for (int k = 0; k < 4; ++k) {
        const auto& c = corners[k];
        v[k] = DecalVertex{static_cast<float>(p[0] + c.sign * c.axis[0]),
                           static_cast<float>(p[1] + c.sign * c.axis[1]),
                           static_cast<float>(p[2] + c.sign * c.axis[2]),
                           static_cast<float>(n.x()),
                           static_cast<float>(n.y()),
                           static_cast<float>(n.z()),
                           decal.colour,
                           static_cast<float>(c.u),
                           static_cast<float>(c.v)};
    }

    // The slots about to be overwritten get ever lower alpha limits.
    u32 q = budget_ / 4;
    const u32 step = std::max(255u / std::max(q, 1u), 3u);
    u32 current = block->ring;
    for (u32 a = step; a < 255 && q > 0; a += step, --q) {
        DecalVertex* s = &vertices[4u * current];
        // The walk moves on only after lowering a slot. One already at or below its limit holds it
        // there, since the limits only rise, so a next slot with alpha 0 means nothing is faded.
        if (Alpha(s[0]) > a) {
            for (int k = 0; k < 4; ++k)
                s[k].colour = (s[k].colour & 0x00ffffffu) | (a << 24);
            current = current + 1 == budget_ ? 0 : current + 1;
        }
    }
    block->vbuf->endUpdate();
}

// Looks the block up by address instead of using the pointer directly, so a block this painter
// does not own is ignored. Only vertices change here; the manager drops the references itself.
void ImpDecalPainter::blankPresence(u32 presence, const DecalGridBlock* block)
{
    for (auto& entry : blocks_) {
        DecalGridBlock& b = *entry.second;
        if (&b != block)
            continue;
        auto* vertices = static_cast<DecalVertex*>(b.vbuf->beginUpdate());
        for (u32 slot = 0; vertices != nullptr && slot < b.presences.size(); ++slot)
            if (b.presences[slot] == presence)
                std::fill_n(&vertices[4u * slot], 4, DecalVertex{});
        b.vbuf->endUpdate();
    }
}

void ImpDecalPainter::clearAll()
{
    // References are released while the blocks still exist, because slots and block addresses are
    // needed for it. Calling this again on an empty painter does nothing, as happens when the
    // manager is destroyed.
    for (auto& entry : blocks_)
        for (u32& slot : entry.second->presences)
            manager_->setSlotPresence(this, entry.second.get(), slot, 0);
    for (auto& entry : blocks_)
        releaseBuffers(*entry.second);
    blocks_.clear();
}

void ImpDecalPainter::draw(PixRenderer* renderer, const Triple& camera)
{
    if (!configured_ || material_ == nullptr || renderer == nullptr)
        return;
    for (const auto& [block, level] : blocksToDraw(camera)) {
        const Triple centre(block->centre[0], block->centre[1], block->centre[2]);
        // The sphere covers the cell plus the largest overhang: grid 100 with a half size of 5
        // gives about 91.6.
        if (!renderer->sphereVisible(centre, block->largestHalfSize + blockRadius_))
            continue;
        renderer->setTransform(centre, FastOri::identity(), 1.0);
        renderer->drawBbuf(block->bindings[level]->asBbuf(), material_);
    }
}

// Pairs each block in range with the first level whose distance exceeds the camera's distance to
// its centre. With levels 50, 100 and 200, a block at 120 gets level 2, and one at 200 or more is
// left out. Squared distances are compared, which avoids the root.
std::vector<std::pair<const DecalGridBlock*, u32>> ImpDecalPainter::blocksToDraw(const Triple& camera) const
{
    std::vector<std::pair<const DecalGridBlock*, u32>> out;
    if (!configured_)
        return out;
    for (const auto& entry : blocks_) {
        const float* m = entry.second->centre;
        const double d2 = Squared(m[0] - camera.x(), m[1] - camera.y(), m[2] - camera.z());
        for (u32 i = 0; i < DecalLevelCount; ++i)
            if (d2 < levels_[i] * levels_[i]) {
                out.emplace_back(entry.second.get(), i);
                break;
            }
    }
    return out;
}
