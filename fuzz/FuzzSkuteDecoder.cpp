// Skute and morph files from arbitrary bytes: the decoder reads only within the data and every
// array of an accepted skin has the size its counts announce.
#include "Skute/SkuteDecoder.h"

#include <cstdlib>
#include <vector>

namespace {

void CheckSet(const SkuteMorphSet* set)
{
    if (!set)
        return;
    for (u32 i = 0; i < set->numMorphs(); ++i) {
        const SkuteMorph& m = set->morph(i);
        const SkuteDeltaData& d = m.deltaData_;
        volatile float sink = 0.0f;
        volatile u32 index = 0;
        for (u32 k = 0; k < d.numVertices; ++k) {
            sink = sink + d.deltas[k].x + d.deltas[k].nz;
            index = index + d.vertexIndices[k];
        }
        CheckSet(m.subMorphs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 200000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    SkuteDecoder decoder;
    SkuteStaticSkin1* skin = decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), StringIdNull);
    if (!skin)
        return 0;
    if (skin->fileType() != SkuteFileTypeSkut && skin->fileType() != SkuteFileTypeMrph)
        std::abort();
    for (u32 l = 0; l < skin->numLods(); ++l) {
        const ImpSkuteLod& lod = skin->lod(l);
        if (!lod.archetype)
            std::abort();
        const SkuteVertexData& v = lod.archetype->vertexData_;
        for (u32 b = 0; b < v.numIndexBuffers; ++b)
            for (u32 k = 0; k < v.indexBuffers[b].numIndices; ++k)
                if (v.indexBuffers[b].indices[k] >= v.numVertices)
                    std::abort();
        const SkuteWeldingInfo& w = lod.archetype->weldingInfo_;
        for (u32 k = 0; k < w.numWeldableVerts; ++k)
            if (w.weldableVertices[k] >= v.numVertices || w.numReferencingIndices[k] > 15)
                std::abort();
        CheckSet(lod.archetype->phenomorphs);
        CheckSet(lod.siblings);
        CheckSet(lod.morphs);
        for (u32 g = 0; g < lod.numMorphGroups_; ++g)
            if (lod.morphGroups[g].numMorphs > 1023)
                std::abort();
    }
    delete skin;
    return 0;
}
