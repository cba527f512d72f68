// Turns the bytes of a skute or morph file into a SkuteStaticSkin1. Every record is read with
// the smaller of the bytes left and the record's largest size; a short record, an index array
// whose width or count does not fit its context, or a size that points past the data ends the
// decoding with no result.
#pragma once

#include "Skute/SkuteStaticSkin1.h"

class PoTbufChain;

// Bytes being decoded and the offset reached; records are read below length.
struct SkuteCursor
{
    const u8* data;
    u32 length;
    u32 offset;
};

// Largest encoded sizes the decoder allows per record.
constexpr u32 SkuteVertexIndexArrayLargest[9] = {8195, 10243, 12290, 14338, 16386, 18434, 20482, 22530, 24578};

class SkuteDecoder
{
public:
    // factory: set into every decoded "SKUT" skin (may be null).
    explicit SkuteDecoder(ImpSkuteAggregateSkinFactory* factory = nullptr) : factory_(factory) {}
    virtual ~SkuteDecoder() = default;

    SkuteStaticSkin1* decodeUnnamedSkute(PoTbufChain* chain, u32 offset);
    // The new skin of the file at offset in chain, or null.
    virtual SkuteStaticSkin1* decodeSkute(PoTbufChain* chain, u32 offset, const StringId& name);
    // The same over bytes in memory.
    SkuteStaticSkin1* decodeSkuteBytes(const u8* data, u32 length, const StringId& name);

    // Bytes consumed; 0 on failure.
    virtual u32 readMorph(SkuteCursor& cursor, float scale, SkuteMorph* morph, int largestIndex);
    // The archetype; null on failure. header: the block header before the vertex buffer.
    virtual SkuteArchetype* readVertexBuffer(SkuteCursor& cursor, SkuteArchetype* archetype, float scale,
                                             u32 numJoints, const SkuteBlockHeader& header);
    // Ok, or Error when the array cannot be read (largestIndex below 0 or above 4095, a count
    // other than expectedCount, a short record).
    virtual Result readVertexIndexArray(SkuteCursor& cursor, u16* destination, u32 expectedCount, int largestIndex);
    // 1, or 0 on failure.
    virtual int readSkeletonAndMaterials(SkuteStaticSkin1* skin, SkuteCursor& cursor, const StringId& name,
                                         SkuteSkeletonJointInfo* joints);
    virtual int readLod(SkuteStaticSkin1* skin, u32 level, SkuteCursor& cursor, const StringId& name, float scale,
                        const SkuteSkeletonJointInfo& joints, bool skinnedMesh);
    virtual int readMorphGroups(SkuteStaticSkin1* skin, SkuteCursor& cursor, const StringId& name);

private:
    ImpSkuteAggregateSkinFactory* factory_;
};
