#include "Skute/SkuteStaticSkin1.h"

#include <cstdint>

namespace {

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

void SkuteStaticSkin1::allocateMaterials(u32 numMaterials)
{
    numMaterials_ = numMaterials;
    materialNames_.reset(new StringId[numMaterials]);
}
