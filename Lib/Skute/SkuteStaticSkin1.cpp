/*
 * Builds, copies and frees the object tree of a decoded skin. A skin owns its levels, a level owns
 * its archetype and morph sets, and a morph may own a further set, so deletion and cloning both
 * recurse down the tree. Raw child pointers are deleted by their holder's destructor, while plain
 * arrays sit in unique pointers. The life of a whole skin is governed by its factory's counts if
 * it has one, otherwise by a direct delete.
 */
#include "Skute/SkuteStaticSkin1.h"

#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Adding 63 and clearing the low six bits moves an address up by at most 63 bytes: 0x1001 becomes
// 0x1040, and 0x1040 stays.
u8* AlignUp64(u8* p)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<u8*>((v + 63u) & ~static_cast<uintptr_t>(63u));
}

}  // namespace

SkuteMorph::SkuteMorph() = default;

SkuteMorph::~SkuteMorph()
{
    delete subMorphs;
}

// Earlier contents are dropped, and pointers into the old block become invalid.
void SkuteMorph::allocateDeltas(u32 numDeltas)
{
    deltaData_.numVertices = numDeltas;
    if (numDeltas == 0) {
        deltaData_.block.reset();
        deltaData_.deltas = nullptr;
        deltaData_.vertexIndices = nullptr;
        return;
    }
    const size_t deltaBytes = static_cast<size_t>(numDeltas) * sizeof(RenFlexibleVertexPn4);
    // The 34 bytes per entry must cover one delta plus one index, so this number has to follow any
    // change in the size of either type. The extra 128 bytes cover the two alignment steps of up
    // to 63 bytes each. For 3 deltas the block is 102 + 128 = 230 bytes, zeroed by the trailing
    // parentheses.
    deltaData_.block.reset(new u8[static_cast<size_t>(numDeltas) * 34u + 128u]());
    u8* deltas = AlignUp64(deltaData_.block.get());
    deltaData_.deltas = reinterpret_cast<RenFlexibleVertexPn4*>(deltas);
    deltaData_.vertexIndices = reinterpret_cast<RenVertexIndex*>(AlignUp64(deltas + deltaBytes));
}

SkuteMorphSet::SkuteMorphSet(u32 numMorphs) : numMorphs_(numMorphs), morphs_(new SkuteMorph[numMorphs])
{
}

SkuteArchetype::~SkuteArchetype()
{
    delete phenomorphs;
}

// These three are raw owning pointers and may be null. Sharing one between two levels would delete
// it twice.
ImpSkuteLod::~ImpSkuteLod()
{
    delete siblings;
    delete archetype;
    delete morphs;
}

SkuteStaticSkin1::SkuteStaticSkin1(u32 numLods, StringId name, u32 fileType, ImpSkuteAggregateSkinFactory* factory)
    : numLods_(numLods), lods_(new ImpSkuteLod[numLods]), name_(std::move(name)), fileType_(fileType),
      factory_(factory)
{
}

// Replaces any names set before.
void SkuteStaticSkin1::allocateMaterials(u32 numMaterials)
{
    numMaterials_ = numMaterials;
    materialNames_.reset(new StringId[numMaterials]);
}

// --- Morph sets ---

SkuteMorphSet* SkuteMorphSet::clone() const
{
    auto* copy = new SkuteMorphSet(numMorphs_);
    for (u32 i = 0; i < numMorphs_; ++i) {
        const SkuteMorph& from = morphs_[i];
        SkuteMorph& to = copy->morphs_[i];
        const u32 n = from.deltaData_.numVertices;
        // The copy gets its own block because the array pointers lead into the block of the morph
        // they belong to. Copying the pointers would tie the clone to the source's memory.
        to.allocateDeltas(n);
        if (n != 0) {
            std::memcpy(to.deltaData_.deltas, from.deltaData_.deltas, n * sizeof(RenFlexibleVertexPn4));
            std::memcpy(to.deltaData_.vertexIndices, from.deltaData_.vertexIndices, n * sizeof(RenVertexIndex));
        }
        std::memcpy(to.name, from.name, sizeof to.name);
        if (from.subMorphs)
            to.subMorphs = from.subMorphs->clone();
    }
    return copy;
}

// The search is linear, so among names that differ only in case the lowest index wins. A null name
// matches nothing.
int SkuteMorphSet::indexOfMorph(const WChar* name) const
{
    if (!name)
        return -1;
    for (u32 i = 0; i < numMorphs_; ++i)
        if (CaseInsensitiveStringMatch(morphs_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

const SkuteMorph* SkuteMorphSet::morphByName(const WChar* name) const
{
    const int i = indexOfMorph(name);
    return i < 0 ? nullptr : &morphs_[i];
}

// --- Skins ---

namespace {

// An absent or empty source gives null, so the copy of a zero-length array is no array at all.
template <class T>
std::unique_ptr<T[]> CopyArray(const std::unique_ptr<T[]>& from, u32 n)
{
    if (!from || n == 0)
        return nullptr;
    std::unique_ptr<T[]> to(new T[n]);
    std::copy(from.get(), from.get() + n, to.get());
    return to;
}

SkuteMorphSet* CloneSet(const SkuteMorphSet* set)
{
    return set ? set->clone() : nullptr;
}

}  // namespace

// Members are copied one by one, so a field added to a level, an archetype or an index buffer has
// to be added here too.
SkuteStaticSkin1* SkuteStaticSkin1::cloneSkin() const
{
    auto* copy = new SkuteStaticSkin1(numLods_, name_, fileType_, factory_);
    for (u32 l = 0; l < numLods_; ++l) {
        const ImpSkuteLod& from = lods_[l];
        ImpSkuteLod& to = copy->lods_[l];
        to.maxVisDistance = from.maxVisDistance;
        to.siblings = CloneSet(from.siblings);
        to.morphs = CloneSet(from.morphs);
        to.numMorphGroups_ = from.numMorphGroups_;
        to.morphGroups = CopyArray(from.morphGroups, from.numMorphGroups_);
        // The copy receives an archetype even when the source level has none; it then stays empty.
        to.archetype = new SkuteArchetype();
        if (!from.archetype)
            continue;
        const SkuteArchetype& a = *from.archetype;
        SkuteArchetype& b = *to.archetype;
        b.vertexData_.numVertices = a.vertexData_.numVertices;
        b.vertexData_.vertexFormat = a.vertexData_.vertexFormat;
        b.vertexData_.vertices = CopyArray(a.vertexData_.vertices, a.vertexData_.numVertices);
        b.vertexData_.numIndexBuffers = a.vertexData_.numIndexBuffers;
        if (a.vertexData_.numIndexBuffers != 0) {
            b.vertexData_.indexBuffers.reset(new SkuteStaticSkinIndexBufferData[a.vertexData_.numIndexBuffers]);
            for (u32 i = 0; i < a.vertexData_.numIndexBuffers; ++i) {
                const SkuteStaticSkinIndexBufferData& s = a.vertexData_.indexBuffers[i];
                SkuteStaticSkinIndexBufferData& d = b.vertexData_.indexBuffers[i];
                d.materialIndex = s.materialIndex;
                d.numIndices = s.numIndices;
                d.indices = CopyArray(s.indices, s.numIndices);
            }
        }
        b.phenomorphs = CloneSet(a.phenomorphs);
        // One count governs the three weld arrays, which are parallel: entry i of each describes
        // the same vertex.
        const u32 w = a.weldingInfo_.numWeldableVerts;
        b.weldingInfo_.numWeldableVerts = w;
        b.weldingInfo_.weldableVertices = CopyArray(a.weldingInfo_.weldableVertices, w);
        b.weldingInfo_.weldAggregateIndices = CopyArray(a.weldingInfo_.weldAggregateIndices, w);
        b.weldingInfo_.numReferencingIndices = CopyArray(a.weldingInfo_.numReferencingIndices, w);
    }
    copy->numMaterials_ = numMaterials_;
    copy->materialNames_ = CopyArray(materialNames_, numMaterials_);
    return copy;
}

// The array grows by exactly one, so each call copies all existing names. The new name is stored
// before the old array is freed, which lets the argument refer to one of this skin's own names.
void SkuteStaticSkin1::addMaterialName(const StringId& name)
{
    std::unique_ptr<StringId[]> names(new StringId[numMaterials_ + 1]);
    for (u32 i = 0; i < numMaterials_; ++i)
        names[i] = materialNames_[i];
    names[numMaterials_] = name;
    materialNames_ = std::move(names);
    ++numMaterials_;
}

// Without a factory the object is gone on return, so the caller must not touch it again.
void SkuteStaticSkin1::releaseSkin()
{
    if (factory_)
        factory_->removeSkinRefcount(this);
    else
        delete this;
}

// Without a factory holds are not counted, so the first releaseSkin deletes the skin however often
// it was held.
void SkuteStaticSkin1::holdSkin()
{
    if (factory_)
        factory_->addSkinRefcount(this);
}
