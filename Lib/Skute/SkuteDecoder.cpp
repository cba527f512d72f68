/*
 * Turns the bytes of a skute file into a SkuteStaticSkin1. One cursor moves forward through the
 * file, so the order of the reads is the file's layout: file header and info, then skeleton and
 * materials (skinned files only), then the levels of detail, then morph groups (morph files only).
 * Each reader returns null, 0, false or an error as soon as a record does not fit, and
 * decodeSkuteBytes then drops the partly filled skin. Index arrays pass through
 * readVertexIndexArray, which checks their count and range before the decoder goes on.
 */
#include "Skute/SkuteDecoder.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Skute");

// Each tag holds the ASCII codes of the two letters in its name, the first in the high byte: 0x56
// is V and 0x49 is I.
constexpr u32 BlockVI = 0x5649;
constexpr u32 BlockPS = 0x5053;
constexpr u32 BlockNR = 0x4E52;
constexpr u32 BlockTX = 0x5458;
constexpr u32 BlockWI = 0x5749;
constexpr u32 BlockIB = 0x4942;
constexpr u32 BlockWL = 0x574C;

// Offers the demarshaller at most largest bytes, or what is left when that is less: with 4 bytes
// left and a largest of 6 it sees 4. The offset moves by the bytes actually used, and only on
// success. The subtraction is unsigned, so offset must not pass length.
template <class R>
bool Read(SkuteCursor& c, Result (*demarshal)(const void*, unsigned, R*, unsigned*), u32 largest, R* out)
{
    const u32 left = c.length - c.offset;
    unsigned used = 0;
    if (demarshal(c.data + c.offset, left < largest ? left : largest, out, &used) != Ok)
        return false;
    c.offset += used;
    return true;
}

// Pastes the record's name onto Demarshal to find its function, so a record type and its
// demarshaller cannot be mismatched at a call.
#define SKUTE_READ(c, R, largest, out) Read<R>(c, &R##Demarshal, largest, out)

bool Header(SkuteCursor& c, SkuteBlockHeader* h)
{
    return SKUTE_READ(c, SkuteBlockHeader, 6, h);
}

// Reads n headers and discards them. Neither type nor size is checked, so the callers rely on
// position alone, and a wrong n puts every later read out of step.
bool Headers(SkuteCursor& c, int n)
{
    SkuteBlockHeader h;
    for (int i = 0; i < n; ++i)
        if (!Header(c, &h))
            return false;
    return true;
}

bool Skip(SkuteCursor& c, u32 bytes)
{
    // Compares with the bytes left instead of adding to the offset, since a huge size from the
    // file could wrap the u32 sum and pass the test.
    if (bytes > c.length - c.offset)
        return false;
    c.offset += bytes;
    return true;
}

// Reads one packed array through its own record type A and widens the entries to u16. The stored
// count must equal expectedCount, because the destination was allocated for that many and the copy
// runs to it.
template <class A>
Result ReadIndexArray(SkuteCursor& c, Result (*demarshal)(const void*, unsigned, A*, unsigned*), u32 largest,
                      u16* destination, u32 expectedCount)
{
    auto record = std::make_unique<A>();
    if (!Read<A>(c, demarshal, largest, record.get()) || record->count != expectedCount)
        return Error;
    for (u32 i = 0; i < expectedCount; ++i)
        destination[i] = static_cast<u16>(record->indexArray[i]);
    return Ok;
}

const WChar* Text(const StringId& name)
{
    // Gives the log's %s an empty string for an unnamed skute, as decodeUnnamedSkute passes the
    // null name.
    return name.isNull() ? u"" : name.chars();
}

}  // namespace

SkuteStaticSkin1* SkuteDecoder::decodeUnnamedSkute(PoTbufChain* chain, u32 offset)
{
    return decodeSkute(chain, offset, StringIdNull);
}

SkuteStaticSkin1* SkuteDecoder::decodeSkute(PoTbufChain* chain, u32 offset, const StringId& name)
{
    const u32 total = chain ? chain->chainLength() : 0;
    // Keeps the unsigned subtraction below from wrapping. An offset equal to the total is accepted
    // and gives an empty buffer.
    if (offset > total)
        return nullptr;
    // The chain is copied into one contiguous buffer because the cursor addresses the file through
    // a single pointer and offset.
    std::vector<u8> bytes(total - offset);
    if (!bytes.empty())
        chain->copyChainData(offset, bytes.data(), static_cast<u32>(bytes.size()));
    return decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), name);
}

SkuteStaticSkin1* SkuteDecoder::decodeSkuteBytes(const u8* data, u32 length, const StringId& name)
{
    FidSystemScope system;
    static const u8 none = 0;
    // Null data becomes an empty range at a valid byte, whatever length was given, so the pointer
    // arithmetic in Read never starts from null.
    SkuteCursor c{data ? data : &none, data ? length : 0, 0};
    SkuteFileHeader fileHeader;
    if (!SKUTE_READ(c, SkuteFileHeader, 6, &fileHeader))
        return nullptr;
    // Two file types are accepted. This flag then decides which optional sections are read and
    // whether vertex buffers may carry joints.
    const bool skinnedMesh = fileHeader.fileType == SkuteFileTypeSkut;
    if (!skinnedMesh && fileHeader.fileType != SkuteFileTypeMrph)
        return nullptr;
    if (fileHeader.fileVersionNumber < 4.0) {
        ZLOG(sLog, 2, u"tag=db04090b Attempt to load an old Skute: %s\n", Text(name));
        return nullptr;
    }
    SkuteFileInfo info;
    if (!Headers(c, 1) || !SKUTE_READ(c, SkuteFileInfo, 2, &info))
        return nullptr;
    // Morph groups go to level 0: a morph file needs one.
    if (!skinnedMesh && info.numLodsInFile == 0)
        return nullptr;
    // The stored scale is a power of two biased by 32, with 0 meaning unscaled: 32 gives 1, and 22
    // gives 2 to the -10, or 1/1024. It multiplies positions and position deltas, not normals or
    // texture coordinates.
    const float scale = info.scale == 0 ? 1.0f : std::ldexp(1.0f, static_cast<int>(info.scale) - 32);

    // Owned here until the release at the end, so every early return deletes the partial skin.
    // Only a skinned mesh is given the factory.
    std::unique_ptr<SkuteStaticSkin1> skin(
        new SkuteStaticSkin1(info.numLodsInFile, name, fileHeader.fileType, skinnedMesh ? factory_ : nullptr));
    // Zeroed because a morph file never fills it in, yet it is passed to readLod for both file
    // types.
    SkuteSkeletonJointInfo joints{};
    if (skinnedMesh && !readSkeletonAndMaterials(skin.get(), c, name, &joints))
        return nullptr;
    if (!Headers(c, 1))
        return nullptr;
    for (u32 i = 0; i < info.numLodsInFile; ++i)
        if (!readLod(skin.get(), i, c, name, scale, joints, skinnedMesh))
            return nullptr;
    // Comes last because the groups follow all the levels in the file.
    if (!skinnedMesh && !readMorphGroups(skin.get(), c, name))
        return nullptr;
    return skin.release();
}

// Moves the cursor past the skeleton section and keeps the material names in the skin. The joint
// info goes back to the caller, whose levels need the joint count to check joint indices. Returns
// 1 on success and 0 on failure.
int SkuteDecoder::readSkeletonAndMaterials(SkuteStaticSkin1* skin, SkuteCursor& c, const StringId&,
                                           SkuteSkeletonJointInfo* joints)
{
    if (!Headers(c, 2) || !SKUTE_READ(c, SkuteSkeletonJointInfo, 37, joints))
        return 0;
    if (joints->numStoredJoints != 0 && !Headers(c, 1))
        return 0;
    SkuteMaterialInfo materials;
    if (!Headers(c, 2) || !SKUTE_READ(c, SkuteMaterialInfo, 2, &materials))
        return 0;
    // Without materials there is no list header to consume, so this returns success before the
    // next header read.
    if (materials.numMaterials == 0)
        return 1;
    skin->allocateMaterials(materials.numMaterials);
    if (!Headers(c, 1))
        return 0;
    for (u32 i = 0; i < materials.numMaterials; ++i) {
        SkuteMaterial material;
        if (!SKUTE_READ(c, SkuteMaterial, 28, &material))
            return 0;
        skin->setMaterialName(i, StringId(material.materialName));
    }
    return 1;
}

// Reads one level in file order: vertex buffer, phenomorphs, siblings with their own phenomorphs,
// then morphs. The counts in the archetype info say which sections are present, and an absent one
// has no headers either. Returns 1 on success and 0 on failure.
int SkuteDecoder::readLod(SkuteStaticSkin1* skin, u32 level, SkuteCursor& c, const StringId&, float scale,
                          const SkuteSkeletonJointInfo& joints, bool skinnedMesh)
{
    ImpSkuteLod& lod = skin->lod(level);
    SkuteLodInfo lodInfo;
    if (!Headers(c, 1) || !SKUTE_READ(c, SkuteLodInfo, 4, &lodInfo))
        return 0;
    lod.maxVisDistance = lodInfo.maxVisDistance;
    SkuteArchetypeInfo archetypeInfo;
    if (!Headers(c, 2) || !SKUTE_READ(c, SkuteArchetypeInfo, 6, &archetypeInfo))
        return 0;
    // Stored in the level at once, as are the morph sets below, so a later failed read leaves no
    // loose pointer in this function.
    lod.archetype = new SkuteArchetype();
    if (archetypeInfo.numVertexBuffers != 0) {
        SkuteBlockHeader h;
        // A morph file knows no skeleton: its vertex buffers cannot carry joint indices.
        if (!Header(c, &h) || !readVertexBuffer(c, lod.archetype, scale, skinnedMesh ? joints.numJoints : 0, h))
            return 0;
    }
    // The largest value of indexBitsMax bits, used as the limit for the vertex indices of this
    // level's morphs: 10 bits give 1023. With 13 bits it is 8191, which readVertexIndexArray
    // refuses as soon as a morph has deltas.
    const int largest = (1 << archetypeInfo.indexBitsMax) - 1;
    auto readSet = [&](SkuteMorphSet* set) {
        for (u32 i = 0; i < set->numMorphs(); ++i)
            if (readMorph(c, scale, &set->morph(i), largest) == 0)
                return false;
        return true;
    };
    if (archetypeInfo.numPhenomorphs != 0) {
        if (!Headers(c, 1))
            return 0;
        lod.archetype->phenomorphs = new SkuteMorphSet(archetypeInfo.numPhenomorphs);
        if (!readSet(lod.archetype->phenomorphs))
            return 0;
    }
    if (archetypeInfo.numSiblings != 0) {
        if (!Headers(c, 2))
            return 0;
        // The phenomorph counts of all siblings come first, but the phenomorphs themselves only
        // after every sibling morph, so the counts have to be kept until then.
        std::unique_ptr<SkuteSiblingInfo[]> siblingInfo(new SkuteSiblingInfo[archetypeInfo.numSiblings]());
        for (u32 i = 0; i < archetypeInfo.numSiblings; ++i)
            if (!SKUTE_READ(c, SkuteSiblingInfo, 2, &siblingInfo[i]))
                return 0;
        lod.siblings = new SkuteMorphSet(archetypeInfo.numSiblings);
        // This header is read even when no sibling has phenomorphs of its own.
        if (!readSet(lod.siblings) || !Headers(c, 1))
            return 0;
        for (u32 i = 0; i < archetypeInfo.numSiblings; ++i) {
            // Such a sibling takes up no bytes in this section, so the cursor stays where it is
            // for the next one.
            if (siblingInfo[i].numPhenomorphs == 0)
                continue;
            SkuteMorph& sibling = lod.siblings->morph(i);
            sibling.subMorphs = new SkuteMorphSet(siblingInfo[i].numPhenomorphs);
            if (!readSet(sibling.subMorphs))
                return 0;
        }
    }
    if (archetypeInfo.numMorphs != 0) {
        if (!Headers(c, 1))
            return 0;
        lod.morphs = new SkuteMorphSet(archetypeInfo.numMorphs);
        if (!readSet(lod.morphs))
            return 0;
    }
    return 1;
}

// Fills the archetype's vertex and welding data from one block whose header the caller has already
// read. Returns the same archetype, or null on failure, when the data may be partly filled.
SkuteArchetype* SkuteDecoder::readVertexBuffer(SkuteCursor& outer, SkuteArchetype* archetype, float scale,
                                               u32 numJoints, const SkuteBlockHeader& header)
{
    if (header.blockSizeInBytes > outer.length - outer.offset)
        return nullptr;
    // Records of the vertex buffer are read within it.
    SkuteCursor c{outer.data, outer.offset + header.blockSizeInBytes, outer.offset};
    SkuteBlockHeader h;
    // The vertex buffer info gives the counts that size every array below, so blocks ahead of it
    // are skipped. Running out of bytes before it is found is a failure.
    for (;;) {
        if (!Header(c, &h))
            return nullptr;
        if (h.blockType == BlockVI)
            break;
        ZLOG(sLog, 3, u"Skipping unrecognized skute block header type: 0x%x ", h.blockType);
        if (!Skip(c, h.blockSizeInBytes))
            return nullptr;
    }
    SkuteVertexBufferInfo bufferInfo;
    if (!SKUTE_READ(c, SkuteVertexBufferInfo, 4, &bufferInfo))
        return nullptr;
    const u32 v = bufferInfo.numVertices;
    const u32 b = bufferInfo.numIndexBuffers;
    SkuteVertexData& data = archetype->vertexData_;
    data.vertexFormat = 0;
    data.numVertices = v;
    // Value-initialised, because a block such as normals or texture coordinates may be absent and
    // its fields are then never written.
    data.vertices.reset(new RenFlexibleVertexPwiwint[v]());
    data.numIndexBuffers = b;
    data.indexBuffers.reset(new SkuteStaticSkinIndexBufferData[b]);
    // With no vertices this is -1, which readVertexIndexArray rejects, so an index array cannot
    // refer into an empty buffer.
    const int largestVertex = static_cast<int>(v) - 1;

    // The blocks may come in any order until the buffer's bytes are used up. A known block
    // advances the cursor by the records it reads, not by its stated size. vertexFormat collects a
    // bit for each kind of vertex data found.
    while (c.offset < c.length) {
        if (!Header(c, &h))
            return nullptr;
        switch (h.blockType) {
        case BlockPS:
            data.vertexFormat |= 0x1;
            for (u32 i = 0; i < v; ++i) {
                SkuteTripleC16 t;
                if (!SKUTE_READ(c, SkuteTripleC16, 7, &t))
                    return nullptr;
                // With a scale of 1/1024, a stored 512 becomes 0.5.
                data.vertices[i].x = static_cast<float>(t.x) * scale;
                data.vertices[i].y = static_cast<float>(t.y) * scale;
                data.vertices[i].z = static_cast<float>(t.z) * scale;
            }
            break;
        case BlockNR:
            data.vertexFormat |= 0x8;
            for (u32 i = 0; i < v; ++i) {
                SkuteTripleC8 t;
                if (!SKUTE_READ(c, SkuteTripleC8, 4, &t))
                    return nullptr;
                data.vertices[i].nx = static_cast<float>(t.x);
                data.vertices[i].ny = static_cast<float>(t.y);
                data.vertices[i].nz = static_cast<float>(t.z);
            }
            break;
        case BlockTX:
            data.vertexFormat |= 0x20;
            for (u32 i = 0; i < v; ++i) {
                SkuteUvC16 t;
                if (!SKUTE_READ(c, SkuteUvC16, 5, &t))
                    return nullptr;
                data.vertices[i].u = static_cast<float>(t.u);
                data.vertices[i].v = static_cast<float>(t.v);
            }
            break;
        case BlockWI: {
            // Bit 0x2 is set by the first weight block, so it tells whether this one fills weight0
            // and joint0 or weight1 and joint1. It must be tested before the format is updated, or
            // the first block would look like the second.
            const bool second = (data.vertexFormat & 0x2) != 0;
            data.vertexFormat |= second ? 0x2004 : 0x1002;
            for (u32 i = 0; i < v; ++i) {
                SkuteJointWeight w;
                if (!SKUTE_READ(c, SkuteJointWeight, 2, &w))
                    return nullptr;
                (second ? data.vertices[i].weight1 : data.vertices[i].weight0) = static_cast<float>(w.weight);
            }
            // All the weights come before all the joint indices. The indices are unpacked into a
            // plain array first, since readVertexIndexArray writes consecutive entries and not
            // fields inside vertices.
            std::unique_ptr<RenVertexIndex[]> joints(new RenVertexIndex[v]);
            // The limit is the last joint of the skeleton. For a morph file numJoints is 0, the
            // limit is -1, and a weight block therefore fails the decode.
            if (readVertexIndexArray(c, joints.get(), v, static_cast<int>(numJoints) - 1) != Ok)
                return nullptr;
            for (u32 i = 0; i < v; ++i)
                (second ? data.vertices[i].joint1 : data.vertices[i].joint0) = joints[i];
            break;
        }
        case BlockIB:
            // One block holds all the index buffers, each with its own info and indices, so the
            // loop runs to the count from the vertex buffer info.
            for (u32 i = 0; i < b; ++i) {
                SkuteIndexBufferInfo info;
                if (!Headers(c, 1) || !SKUTE_READ(c, SkuteIndexBufferInfo, 4, &info) || !Headers(c, 1))
                    return nullptr;
                SkuteStaticSkinIndexBufferData& ib = data.indexBuffers[i];
                ib.materialIndex = info.materialIndex;
                ib.numIndices = info.numIndices;
                ib.indices.reset(new RenVertexIndex[info.numIndices]);
                if (readVertexIndexArray(c, ib.indices.get(), info.numIndices, largestVertex) != Ok)
                    return nullptr;
            }
            break;
        case BlockWL: {
            SkuteWeldableListInfo info;
            if (!Headers(c, 1) || !SKUTE_READ(c, SkuteWeldableListInfo, 3, &info))
                return nullptr;
            const u32 w = info.numWeldableVertices;
            SkuteWeldingInfo& weld = archetype->weldingInfo_;
            weld.numWeldableVerts = w;
            // An empty list ends here: none of the three array headers below is read.
            if (w == 0)
                break;
            weld.weldableVertices.reset(new RenVertexIndex[w]);
            weld.weldAggregateIndices.reset(new u16[w]);
            weld.numReferencingIndices.reset(new u16[w]);
            // Three parallel arrays follow, each behind a header: vertex, aggregate index and
            // number of referencing indices. Entry i of each describes the same weldable vertex.
            // The first two are held to the vertex limit.
            if (!Headers(c, 1) || readVertexIndexArray(c, weld.weldableVertices.get(), w, largestVertex) != Ok ||
                !Headers(c, 1) || readVertexIndexArray(c, weld.weldAggregateIndices.get(), w, largestVertex) != Ok ||
                !Headers(c, 1))
                return nullptr;
            for (u32 i = 0; i < w; ++i) {
                SkuteWeldNumReferencingIndices n;
                if (!SKUTE_READ(c, SkuteWeldNumReferencingIndices, 1, &n))
                    return nullptr;
                weld.numReferencingIndices[i] = static_cast<u16>(n.numIndices);
            }
            break;
        }
        default:
            // The stated size is all that is known about a block of another type, so it is what
            // moves the cursor on.
            if (!Skip(c, h.blockSizeInBytes))
                return nullptr;
            break;
        }
    }
    // The caller's cursor moves only after the whole block was read, and goes on right behind it.
    outer.offset = c.offset;
    return archetype;
}

// Reads one morph: its name, position deltas, normal deltas and the index of the vertex each delta
// applies to. Returns the bytes consumed, which callers use only to tell success from 0, the
// failure value.
u32 SkuteDecoder::readMorph(SkuteCursor& c, float scale, SkuteMorph* morph, int largestIndex)
{
    const u32 start = c.offset;
    SkuteDeltaVertexBufferInfo info;
    if (!Headers(c, 1) || !SKUTE_READ(c, SkuteDeltaVertexBufferInfo, 30, &info))
        return 0;
    const WChar* name = info.morphName.isNull() ? u"" : info.morphName.chars();
    int n = 0;
    // A longer name is cut to SkuteMorphNameUnits - 1 units, which leaves room for the terminator
    // written after the loop.
    for (; n < SkuteMorphNameUnits - 1 && name[n]; ++n)
        morph->name[n] = name[n];
    morph->name[n] = 0;
    const u32 d = info.numDeltas;
    morph->allocateDeltas(d);
    // Without deltas both arrays and their headers are absent, but the index buffer info further
    // down is still read.
    if (d != 0) {
        if (!Headers(c, 1))
            return 0;
        for (u32 i = 0; i < d; ++i) {
            SkuteTripleC16 t;
            if (!SKUTE_READ(c, SkuteTripleC16, 7, &t))
                return 0;
            RenFlexibleVertexPn4& delta = morph->deltaData_.deltas[i];
            delta.x = static_cast<float>(t.x) * scale;
            delta.y = static_cast<float>(t.y) * scale;
            delta.z = static_cast<float>(t.z) * scale;
        }
        if (!Headers(c, 1))
            return 0;
        // The normals are a second pass over the same deltas, since the file stores all positions
        // before the first normal. They are not scaled.
        for (u32 i = 0; i < d; ++i) {
            SkuteNormalDelta t;
            if (!SKUTE_READ(c, SkuteNormalDelta, 4, &t))
                return 0;
            RenFlexibleVertexPn4& delta = morph->deltaData_.deltas[i];
            delta.nx = static_cast<float>(t.x);
            delta.ny = static_cast<float>(t.y);
            delta.nz = static_cast<float>(t.z);
        }
    }
    SkuteDeltaIndexBufferInfo indexInfo;
    if (!Headers(c, 1) || !SKUTE_READ(c, SkuteDeltaIndexBufferInfo, 2, &indexInfo))
        return 0;
    // One index per delta: the block has room for exactly that many.
    if (indexInfo.numIndices != d)
        return 0;
    if (d != 0 && (!Headers(c, 1) ||
                   readVertexIndexArray(c, morph->deltaData_.vertexIndices, d, largestIndex) != Ok))
        return 0;
    return c.offset - start;
}

// Reads expectedCount packed indices and checks each against largestIndex. The file does not state
// the entry width here: it follows from largestIndex, so a caller passing the wrong limit would
// pick the wrong record type and misread the array.
Result SkuteDecoder::readVertexIndexArray(SkuteCursor& c, u16* destination, u32 expectedCount, int largestIndex)
{
    // A negative limit means there is nothing to index. The upper bound keeps the width at 12 bits
    // or less, the widest record type handled below and the last table entry used.
    if (largestIndex < 0 || largestIndex > 4095)
        return Error;
    // Finds the smallest width, from 4 bits up, that can hold largestIndex: 15 needs 4, 16 needs
    // 5, 100 needs 7 and 4095 needs 12. The table of largest sizes starts at width 4, hence bits -
    // 4.
    int bits = 4;
    while ((1 << bits) <= largestIndex)
        ++bits;
    const u32 largest = SkuteVertexIndexArrayLargest[bits - 4];
    Result read;
    switch (bits) {
    case 4: read = ReadIndexArray<SkuteVertexIndexArray4>(c, &SkuteVertexIndexArray4Demarshal, largest, destination, expectedCount); break;
    case 5: read = ReadIndexArray<SkuteVertexIndexArray5>(c, &SkuteVertexIndexArray5Demarshal, largest, destination, expectedCount); break;
    case 6: read = ReadIndexArray<SkuteVertexIndexArray6>(c, &SkuteVertexIndexArray6Demarshal, largest, destination, expectedCount); break;
    case 7: read = ReadIndexArray<SkuteVertexIndexArray7>(c, &SkuteVertexIndexArray7Demarshal, largest, destination, expectedCount); break;
    case 8: read = ReadIndexArray<SkuteVertexIndexArray8>(c, &SkuteVertexIndexArray8Demarshal, largest, destination, expectedCount); break;
    case 9: read = ReadIndexArray<SkuteVertexIndexArray9>(c, &SkuteVertexIndexArray9Demarshal, largest, destination, expectedCount); break;
    case 10: read = ReadIndexArray<SkuteVertexIndexArray10>(c, &SkuteVertexIndexArray10Demarshal, largest, destination, expectedCount); break;
    case 11: read = ReadIndexArray<SkuteVertexIndexArray11>(c, &SkuteVertexIndexArray11Demarshal, largest, destination, expectedCount); break;
    default: read = ReadIndexArray<SkuteVertexIndexArray12>(c, &SkuteVertexIndexArray12Demarshal, largest, destination, expectedCount); break;
    }
    if (read != Ok)
        return read;
    // The entries' width holds values up to the next power of two; anything past the largest index
    // would address past the vertices, joints or aggregates the index counts.
    for (u32 i = 0; i < expectedCount; ++i)
        if (destination[i] > largestIndex)
            return Error;
    return Ok;
}

// Reads the list of morph groups that closes a morph file and stores it in level 0. It has to run
// after the levels, which come earlier in the file. Returns 1 on success and 0 on failure.
int SkuteDecoder::readMorphGroups(SkuteStaticSkin1* skin, SkuteCursor& c, const StringId&)
{
    SkuteMorphGroupListInfo list;
    if (skin->numLods() == 0 || !Headers(c, 2) || !SKUTE_READ(c, SkuteMorphGroupListInfo, 2, &list))
        return 0;
    ImpSkuteLod& lod0 = skin->lod(0);
    lod0.numMorphGroups_ = list.numMorphGroups;
    // Sized from the count just read and value-initialised, so after a failed read the remaining
    // entries are still in a defined state.
    lod0.morphGroups.reset(new SkuteMorphGroupInfo[list.numMorphGroups]());
    if (!Headers(c, 1))
        return 0;
    for (u32 i = 0; i < list.numMorphGroups; ++i)
        if (!SKUTE_READ(c, SkuteMorphGroupInfo, 1566, &lod0.morphGroups[i]))
            return 0;
    return 1;
}
