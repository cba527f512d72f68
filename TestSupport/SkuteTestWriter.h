// Writes skute ("SKUT") and morph ("MRPH") files from a small description, through the records'
// marshal functions, in the layout the decoder reads. A few knobs write the damaged forms the
// decoder must refuse.
#pragma once

#include "Skute/SkuteDasp.h"
#include "ZamtaCore/StringId.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Turns plain structs into the bytes of a skute or morph file. A test fills a SkuteTestFile, whose
// levels hold a vertex buffer and morphs, and hands it to SkuteTestWriter::write, which walks it
// once and appends each block to bytes_ as a header followed by its records. The order of the
// calls is therefore the order in the file. A vertex buffer is built by a second writer, because
// its header carries its byte size. Counts come from the vectors unless a stored count or a delta
// overrides them, which makes a header disagree with its data.
struct SkuteTestTriple
{
    double x, y, z;
};

// The number of positions is the stored vertex count, and the writer does not compare the other
// lengths with it. With no positions the normals are left out too.
struct SkuteTestMorph
{
    std::u16string name = u"morph";
    std::vector<SkuteTestTriple> positions;
    std::vector<SkuteTestTriple> normals;  // as many as positions
    std::vector<u32> indices;              // as many as positions
    // Changes the info record only: 5 with three indices stores 5 there, while the index array
    // still counts 3. With 0 the index array is left out altogether.
    int storedIndexCount = -1;             // numIndices written instead of the index count when >= 0
    // Written only for the entries of SkuteTestLod::siblings, one level deep; on phenomorphs,
    // morphs and nested entries it is ignored.
    std::vector<SkuteTestMorph> subMorphs;  // a sibling's own phenomorphs
};

// Callers brace-initialise this as {materialIndex, indices}, so the order of the fields matters.
struct SkuteTestIndexBuffer
{
    u32 materialIndex = 0;
    std::vector<u32> indices;
};

struct SkuteTestVertexBuffer
{
    std::vector<std::pair<u32, std::vector<u8>>> leadingBlocks;  // (type, body) before "VI"
    u32 numVertices = 0;
    std::vector<SkuteTestTriple> positions;                     // empty: no "PS" block
    std::vector<SkuteTestTriple> normals;                       // empty: no "NR" block
    std::vector<std::array<double, 2>> uvs;                     // empty: no "TX" block
    // One block per influence: entry k of both vectors belongs to vertex k, so a vertex on two
    // joints needs two blocks.
    std::vector<std::pair<std::vector<double>, std::vector<u32>>> weightBlocks;  // "WI": weights, joints
    std::vector<SkuteTestIndexBuffer> indexBuffers;             // empty: no "IB" block
    // Without this flag the three weld vectors are ignored. With it and no weldVertices, only a
    // count of 0 is written.
    bool weldList = false;
    std::vector<u32> weldVertices, weldAggregates, weldReferences;
    std::vector<std::pair<u32, std::vector<u8>>> trailingBlocks;  // other blocks after the known ones
    // The index buffer's info record keeps the true count: 24 indices and a delta of 3 give 24
    // there and 27 in the array.
    int storedIndexCountDelta = 0;  // added to the stored count of the first triangle index array
    int sizeDelta = 0;              // added to the vertex buffer's blockSizeInBytes
};

struct SkuteTestLod
{
    double maxVisDistance = 100.0;
    bool hasVertexBuffer = true;
    SkuteTestVertexBuffer vertexBuffer;
    // Also picks the entry width of every morph index array in the level: 5 allows indices up to
    // 31 and gives 5-bit entries.
    u32 indexBitsMax = 12;
    std::vector<SkuteTestMorph> phenomorphs, siblings, morphs;
};

struct SkuteTestGroup
{
    std::u16string name;
    u32 type = 0;
    std::vector<u32> morphs;
};

struct SkuteTestFile
{
    // Selects the sections: 0x534B5554 adds skeleton and materials, 0x4D525048 adds the morph
    // groups, and another value gets neither but still has its levels written.
    u32 fileType = 0x534B5554;
    u32 version = 4;
    // Exponent biased by 32: positions are divided by 2^(scale - 32), and 0 counts as a factor of
    // 1.
    u32 scale = 32;
    std::u16string skeletonName = u"skeleton";
    // Sets the entry width of the joint index arrays as well, so it must exceed the largest joint
    // used.
    u32 numJoints = 20;
    u32 numStoredJoints = 0;
    std::vector<std::u16string> materials;
    std::vector<SkuteTestLod> lods;
    std::vector<SkuteTestGroup> groups;
    // All levels in lods are written whatever this says, so 3 with one level announces two that do
    // not follow.
    int numLodsInFile = -1;  // written instead of the number of levels when >= 0
};

class SkuteTestWriter
{
public:
    static std::vector<u8> write(const SkuteTestFile& file)
    {
        SkuteTestWriter w;
        w.put(SkuteFileHeader{file.fileType, static_cast<double>(file.version)}, &SkuteFileHeaderMarshal);
        w.header(0x4649, 2);
        const u32 lods = file.numLodsInFile >= 0 ? static_cast<u32>(file.numLodsInFile)
                                                 : static_cast<u32>(file.lods.size());
        w.put(SkuteFileInfo{file.scale, lods, 0}, &SkuteFileInfoMarshal);
        if (file.fileType == 0x534B5554) {
            w.header(0x534B, 0);
            w.header(0x4A49, 0);
            w.put(SkuteSkeletonJointInfo{Leaky(file.skeletonName), file.numJoints, file.numStoredJoints},
                  &SkuteSkeletonJointInfoMarshal);
            if (file.numStoredJoints != 0)
                w.header(0x534A, 0);
            w.header(0x4D53, 0);
            w.header(0x4D49, 2);
            w.put(SkuteMaterialInfo{static_cast<u32>(file.materials.size())}, &SkuteMaterialInfoMarshal);
            if (!file.materials.empty()) {
                w.header(0x4D4C, 0);
                for (const std::u16string& m : file.materials)
                    w.put(SkuteMaterial{Leaky(m)}, &SkuteMaterialMarshal);
            }
        }
        w.header(0x4C53, 0);
        for (const SkuteTestLod& lod : file.lods)
            w.writeLod(lod, file);
        if (file.fileType == 0x4D525048) {
            w.header(0x4753, 0);
            w.header(0x474C, 2);
            w.put(SkuteMorphGroupListInfo{static_cast<u32>(file.groups.size())}, &SkuteMorphGroupListInfoMarshal);
            w.header(0x4749, 0);
            for (const SkuteTestGroup& g : file.groups) {
                // A fresh record for each group, so indices of a longer group before it cannot
                // carry over.
                auto record = std::make_unique<SkuteMorphGroupInfo>();
                record->groupName = Leaky(g.name);
                record->type = g.type;
                record->numMorphs = static_cast<u32>(g.morphs.size());
                for (size_t i = 0; i < g.morphs.size(); ++i)
                    record->indexArray[i] = g.morphs[i];
                w.put(*record, &SkuteMorphGroupInfoMarshal);
            }
        }
        // bytes_ is a member of the local writer, so returning it without the move would copy the
        // whole file.
        return std::move(w.bytes_);
    }

    // Entry width of a vertex index array whose largest index is largest (at least 4, at most 12).
    static int indexBits(long largest)
    {
        int bits = 4;
        while (bits < 12 && (1L << bits) <= largest)
            ++bits;
        return bits;
    }

    static StringIdLeaky Leaky(const std::u16string& text)
    {
        return text.empty() ? StringIdLeaky() : StringIdToStringIdLeaky(GetStringId(text.c_str()));
    }

    std::vector<u8> bytes_;

    // Marshals one record into a scratch buffer and appends the number of bytes marshal returns. A
    // record must fit in 70,000 bytes.
    template <class R>
    void put(const R& record, unsigned (*marshal)(const R&, void*, unsigned))
    {
        u8 buffer[70000];
        const unsigned n = marshal(record, buffer, sizeof buffer);
        bytes_.insert(bytes_.end(), buffer, buffer + n);
    }

    // size is written as given and not measured; many callers pass 0 although records follow.
    void header(u32 type, u32 size)
    {
        put(SkuteBlockHeader{type, 1, size}, &SkuteBlockHeaderMarshal);
    }

    // The width follows from largest, the limit the caller states, and not from the values, so a
    // value above it does not widen the entries.
    void indexArray(const std::vector<u32>& values, long largest, int countDelta = 0)
    {
        // The sum is made in int so that a negative delta subtracts: 24 values and -3 store 21.
        const u32 count = static_cast<u32>(static_cast<int>(values.size()) + countDelta);
        switch (indexBits(largest)) {
        case 4: putArray<SkuteVertexIndexArray4>(values, count, &SkuteVertexIndexArray4Marshal); break;
        case 5: putArray<SkuteVertexIndexArray5>(values, count, &SkuteVertexIndexArray5Marshal); break;
        case 6: putArray<SkuteVertexIndexArray6>(values, count, &SkuteVertexIndexArray6Marshal); break;
        case 7: putArray<SkuteVertexIndexArray7>(values, count, &SkuteVertexIndexArray7Marshal); break;
        case 8: putArray<SkuteVertexIndexArray8>(values, count, &SkuteVertexIndexArray8Marshal); break;
        case 9: putArray<SkuteVertexIndexArray9>(values, count, &SkuteVertexIndexArray9Marshal); break;
        case 10: putArray<SkuteVertexIndexArray10>(values, count, &SkuteVertexIndexArray10Marshal); break;
        case 11: putArray<SkuteVertexIndexArray11>(values, count, &SkuteVertexIndexArray11Marshal); break;
        default: putArray<SkuteVertexIndexArray12>(values, count, &SkuteVertexIndexArray12Marshal); break;
        }
    }

private:
    template <class A>
    void putArray(const std::vector<u32>& values, u32 count, unsigned (*marshal)(const A&, void*, unsigned))
    {
        auto record = std::make_unique<A>();
        record->count = count;
        // Copies at most 16,383 entries, so longer lists must be split by the caller, as
        // SkuteTestMeshFile does at 16,380, a whole number of triangles.
        for (size_t i = 0; i < values.size() && i < 16383; ++i)
            record->indexArray[i] = values[i];
        put(*record, marshal);
    }

    void writeMorph(const SkuteTestMorph& m, long largest, double scale)
    {
        header(0x4456, 0);
        put(SkuteDeltaVertexBufferInfo{Leaky(m.name), static_cast<u32>(m.positions.size())},
            &SkuteDeltaVertexBufferInfoMarshal);
        if (!m.positions.empty()) {
            header(0x4450, 0);
            // Position deltas are divided by the file's scale like the vertex positions; normal
            // deltas are not.
            for (const SkuteTestTriple& t : m.positions)
                put(SkuteTripleC16{t.x / scale, t.y / scale, t.z / scale}, &SkuteTripleC16Marshal);
            header(0x444E, 0);
            for (const SkuteTestTriple& t : m.normals)
                put(SkuteNormalDelta{t.x, t.y, t.z}, &SkuteNormalDeltaMarshal);
        }
        header(0x4449, 2);
        const u32 stored = m.storedIndexCount >= 0 ? static_cast<u32>(m.storedIndexCount)
                                                   : static_cast<u32>(m.indices.size());
        put(SkuteDeltaIndexBufferInfo{stored}, &SkuteDeltaIndexBufferInfoMarshal);
        if (stored != 0) {
            header(0x4441, 0);
            indexArray(m.indices, largest);
        }
    }

    static std::vector<u8> vertexBuffer(const SkuteTestVertexBuffer& vb, u32 numJoints, double scale)
    {
        SkuteTestWriter w;
        for (const auto& block : vb.leadingBlocks) {
            w.header(block.first, static_cast<u32>(block.second.size()));
            w.bytes_.insert(w.bytes_.end(), block.second.begin(), block.second.end());
        }
        w.header(0x5649, 4);
        w.put(SkuteVertexBufferInfo{vb.numVertices, static_cast<u32>(vb.indexBuffers.size())},
              &SkuteVertexBufferInfoMarshal);
        // Signed before the subtraction: an empty buffer gives -1 and 4-bit entries, where
        // unsigned arithmetic would wrap round and give 12.
        const long largestVertex = static_cast<long>(vb.numVertices) - 1;
        if (!vb.positions.empty()) {
            w.header(0x5053, 0);
            for (const SkuteTestTriple& t : vb.positions)
                w.put(SkuteTripleC16{t.x / scale, t.y / scale, t.z / scale}, &SkuteTripleC16Marshal);
        }
        if (!vb.normals.empty()) {
            w.header(0x4E52, 0);
            for (const SkuteTestTriple& t : vb.normals)
                w.put(SkuteTripleC8{t.x, t.y, t.z}, &SkuteTripleC8Marshal);
        }
        if (!vb.uvs.empty()) {
            w.header(0x5458, 0);
            for (const auto& uv : vb.uvs)
                w.put(SkuteUvC16{uv[0], uv[1]}, &SkuteUvC16Marshal);
        }
        for (const auto& block : vb.weightBlocks) {
            w.header(0x5749, 0);
            for (double weight : block.first)
                w.put(SkuteJointWeight{weight}, &SkuteJointWeightMarshal);
            // The default 20 joints make 19 the largest index, hence 5-bit entries, even when only
            // joints 0 and 1 are used.
            w.indexArray(block.second, static_cast<long>(numJoints) - 1);
        }
        if (!vb.indexBuffers.empty()) {
            w.header(0x4942, 0);
            bool first = true;
            for (const SkuteTestIndexBuffer& ib : vb.indexBuffers) {
                w.header(0x4948, 3);
                w.put(SkuteIndexBufferInfo{static_cast<u32>(ib.indices.size()), ib.materialIndex},
                      &SkuteIndexBufferInfoMarshal);
                w.header(0x4941, 0);
                w.indexArray(ib.indices, largestVertex, first ? vb.storedIndexCountDelta : 0);
                first = false;
            }
        }
        if (vb.weldList) {
            w.header(0x574C, 0);
            w.header(0x574E, 2);
            w.put(SkuteWeldableListInfo{static_cast<u32>(vb.weldVertices.size())}, &SkuteWeldableListInfoMarshal);
            if (!vb.weldVertices.empty()) {
                w.header(0x5756, 0);
                w.indexArray(vb.weldVertices, largestVertex);
                w.header(0x5741, 0);
                // Shares the width of the weld vertices, since both are sized by the vertex count.
                w.indexArray(vb.weldAggregates, largestVertex);
                w.header(0x5752, 0);
                for (u32 r : vb.weldReferences)
                    w.put(SkuteWeldNumReferencingIndices{r}, &SkuteWeldNumReferencingIndicesMarshal);
            }
        }
        for (const auto& block : vb.trailingBlocks) {
            w.header(block.first, static_cast<u32>(block.second.size()));
            w.bytes_.insert(w.bytes_.end(), block.second.begin(), block.second.end());
        }
        return std::move(w.bytes_);
    }

    void writeLod(const SkuteTestLod& lod, const SkuteTestFile& file)
    {
        // A scale of 33 gives 2, so a coordinate of 1.0 is stored as 0.5; 32 stores it unchanged.
        const double scale = file.scale == 0 ? 1.0 : std::ldexp(1.0, static_cast<int>(file.scale) - 32);
        header(0x4C44, 3);
        put(SkuteLodInfo{1, lod.maxVisDistance}, &SkuteLodInfoMarshal);
        header(0x4153, 0);
        header(0x4149, 6);
        put(SkuteArchetypeInfo{lod.hasVertexBuffer ? 1u : 0u, static_cast<u32>(lod.phenomorphs.size()),
                               static_cast<u32>(lod.siblings.size()), static_cast<u32>(lod.morphs.size()),
                               lod.indexBitsMax},
            &SkuteArchetypeInfoMarshal);
        if (lod.hasVertexBuffer) {
            const std::vector<u8> vb = vertexBuffer(lod.vertexBuffer, file.numJoints, scale);
            // sizeDelta alters only the announced size; the bytes that follow are complete.
            header(0x5642, static_cast<u32>(static_cast<int>(vb.size()) + lod.vertexBuffer.sizeDelta));
            bytes_.insert(bytes_.end(), vb.begin(), vb.end());
        }
        const long largest = (1L << lod.indexBitsMax) - 1;
        if (!lod.phenomorphs.empty()) {
            header(0x5048, 0);
            for (const SkuteTestMorph& m : lod.phenomorphs)
                writeMorph(m, largest, scale);
        }
        if (!lod.siblings.empty()) {
            header(0x5342, 0);
            header(0x5349, 0);
            // Three passes: the sub-morph count of each sibling, then the siblings themselves,
            // then all sub-morphs in sibling order. The sub-morphs carry no owner, so the counts
            // are what divides them: counts 2 and 1 give the first two to sibling 0 and the third
            // to sibling 1.
            for (const SkuteTestMorph& m : lod.siblings)
                put(SkuteSiblingInfo{static_cast<u32>(m.subMorphs.size())}, &SkuteSiblingInfoMarshal);
            for (const SkuteTestMorph& m : lod.siblings)
                writeMorph(m, largest, scale);
            header(0x5350, 0);
            for (const SkuteTestMorph& m : lod.siblings)
                for (const SkuteTestMorph& sub : m.subMorphs)
                    writeMorph(sub, largest, scale);
        }
        if (!lod.morphs.empty()) {
            header(0x4D4F, 0);
            for (const SkuteTestMorph& m : lod.morphs)
                writeMorph(m, largest, scale);
        }
    }
};
