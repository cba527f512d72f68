// Model files for the loader's tests, written record by record with the generated marshals so that
// each count, index and length can be set to any value, the broken ones included.
#pragma once

#include "Math/Triple.h"
#include "Som/SomDasp.h"
#include "Som/SomSettings.h"

#include <cstring>
#include <string>
#include <vector>

// One vertex buffer with its index buffer. The index count is written twice, in the header and in
// the list, and each can be set apart from the real one to make them disagree.
struct SomTestPair
{
    std::vector<Triple> positions;
    std::vector<u32> indexes;
    s32 material = 0;               // version 10 and later
    std::vector<u32> textures;      // before version 10
    u32 renFormat = 0;              // 0: position only, or with the normal when compressed
    s64 numIndexesInHeader = -1;    // -1: the real count
    s64 numIndexesInList = -1;      // -1: the real count
};

struct SomTestComponent
{
    u32 scale = 0;  // not 0: compressed position and normal records
    std::vector<SomTestPair> pairs;
};

struct SomTestMesh
{
    u32 family = 0;
    Triple centre{0, 0, 0};
    std::vector<Triple> vertices;
    std::vector<std::vector<u32>> polygons;
    // -1: the sum of the polygons' sizes
    s64 totalInHeader = -1;
};

struct SomTestModel
{
    u32 type = 0x534F4D20;
    u32 version = 10;
    u32 colorPairs = 1;
    std::vector<std::u16string> textureNames;  // before version 10
    u32 numMaterials = 0;                     // version 10 and later (an empty block)
    s32 materialBlockLength = -1;             // -1: the real length
    std::vector<u32> parents;                 // one per joint plus the master root; empty: no joints
    std::vector<SomTestComponent> components;
    std::vector<std::pair<double, std::vector<s32>>> lods;  // -1 ends a family's list early
    u32 perFamily = 1;
    std::vector<SomTestMesh> meshes;
    // When false, the meshes are left out along with the header, even if the list above is filled.
    bool collisionsHeader = true;  // version 8 and later
};

// Collects the file: each record is marshalled into a scratch buffer and only the bytes the
// marshal reports are appended, so records follow one another without padding.
class SomTestBytes
{
public:
    template <class R>
    void put(unsigned (*marshal)(const R&, void*, unsigned), const R& r)
    {
        u8 buf[70000];
        const unsigned n = marshal(r, buf, sizeof buf);
        bytes.insert(bytes.end(), buf, buf + n);
    }
    std::vector<u8> bytes;
};

// Writes an index list whose count need not match the indexes given. Missing entries are 0 and
// surplus ones are dropped: {0, 1, 2} with a count of 5 gives 0, 1, 2, 0, 0, and with a count of 2
// gives 0, 1.
template <class A>
void SomTestPutIndexArray(SomTestBytes& out, const std::vector<u32>& idx, u32 count,
                          unsigned (*marshal)(const A&, void*, unsigned))
{
    // There is one static record for each width, reused by later calls, so it has to be cleared
    // each time or indexes of an earlier list would remain in it.
    static A a;
    std::memset(&a, 0, sizeof a);
    a.count = count;
    for (u32 i = 0; i < idx.size() && i < count; ++i)
        a.index[i].index = idx[i];
    out.put(marshal, a);
}

inline void SomTestPutIndexes(SomTestBytes& out, u32 width, const std::vector<u32>& idx, u32 count)
{
    // The width is known only at run time but each width has its own record type, hence the
    // switch. The default serves 15, the largest width SomTestWidth returns.
    switch (width) {
    case 4: return SomTestPutIndexArray<SomVertexIndexArray4>(out, idx, count, SomVertexIndexArray4Marshal);
    case 5: return SomTestPutIndexArray<SomVertexIndexArray5>(out, idx, count, SomVertexIndexArray5Marshal);
    case 6: return SomTestPutIndexArray<SomVertexIndexArray6>(out, idx, count, SomVertexIndexArray6Marshal);
    case 7: return SomTestPutIndexArray<SomVertexIndexArray7>(out, idx, count, SomVertexIndexArray7Marshal);
    case 8: return SomTestPutIndexArray<SomVertexIndexArray8>(out, idx, count, SomVertexIndexArray8Marshal);
    case 9: return SomTestPutIndexArray<SomVertexIndexArray9>(out, idx, count, SomVertexIndexArray9Marshal);
    case 10: return SomTestPutIndexArray<SomVertexIndexArray10>(out, idx, count, SomVertexIndexArray10Marshal);
    case 11: return SomTestPutIndexArray<SomVertexIndexArray11>(out, idx, count, SomVertexIndexArray11Marshal);
    case 12: return SomTestPutIndexArray<SomVertexIndexArray12>(out, idx, count, SomVertexIndexArray12Marshal);
    case 13: return SomTestPutIndexArray<SomVertexIndexArray13>(out, idx, count, SomVertexIndexArray13Marshal);
    case 14: return SomTestPutIndexArray<SomVertexIndexArray14>(out, idx, count, SomVertexIndexArray14Marshal);
    default: return SomTestPutIndexArray<SomVertexIndexArray15>(out, idx, count, SomVertexIndexArray15Marshal);
    }
}

// The smallest width from 4 to 15 whose range holds the count itself, not just the largest index:
// 15 gives 4, 16 gives 5. From 16384 up it stays at 15.
inline u32 SomTestWidth(u32 count)
{
    u32 w = 4;
    while (w < 15 && (1u << w) <= count)
        ++w;
    return w;
}

// Writes the records in file order: header, settings, counts, materials, joints, collisions,
// components, levels. The order is part of the format, as nothing here writes offsets to find a
// section by. Values from the model go in unchecked, so a broken model gives a broken file. The
// static records make it unfit for calls from several threads at once.
inline std::vector<u8> SomTestWrite(const SomTestModel& m)
{
    SomTestBytes out;
    SomFileHeader1 header{};
    header.typeVersion.type = m.type;
    header.typeVersion.version = m.version;
    out.put(SomFileHeader1Marshal, header);

    SomSettings settings;
    SomSettingsDefaults(&settings);
    // SomSettings takes 8 pairs at most while the file record takes more, so the settings are
    // first written with up to 8 and the rest is added to the file record below.
    settings.numColorMapColors = std::min<u32>(m.colorPairs, 8);
    for (u32 i = 0; i < settings.numColorMapColors; ++i) {
        settings.fromColorsArray[i] = 0xFF000000u | (0x10 + i);
        settings.toColorsArray[i] = 0xFF000000u | (0x20 + i);
    }
    static SomFileSettings1 fs;
    u8 sb[2000];
    const unsigned sn = SomSettingsMarshal(settings, sb, sizeof sb);
    unsigned used = 0;
    // Reading the marshalled defaults back as a file record fills in the lights, edge lines and
    // other fields without setting them one by one.
    SomFileSettings1Demarshal(sb, sn, &fs, &used);
    // The count goes in as asked, but only the first 32 colours are set. With 12 pairs the from
    // colours run from 0xFF000010 to 0xFF00001B.
    fs.numColorMapColors = m.colorPairs;
    for (u32 i = 0; i < m.colorPairs && i < 32; ++i) {
        fs.fromColorsArray[i].externalRgba8 = 0xFF000000u | (0x10 + i);
        fs.toColorsArray[i].externalRgba8 = 0xFF000000u | (0x20 + i);
    }
    out.put(SomFileSettings1Marshal, fs);

    // The master root is in parents but is not counted as a joint: three parents make two joints.
    // The test for empty keeps 0 - 1 from wrapping round.
    const u32 numJoints = m.parents.empty() ? 0 : u32(m.parents.size()) - 1;
    if (m.version <= 9) {
        static SomFilePreComponents2 pre;
        std::memset(static_cast<void*>(&pre), 0, sizeof pre);
        // The count is the full number of names even when more than 256 are given; the names past
        // that are not stored.
        pre.components.numTextures = u32(m.textureNames.size());
        for (u32 i = 0; i < m.textureNames.size() && i < 256; ++i)
            pre.components.textureArray[i].name = StringIdToStringIdLeaky(GetStringId(m.textureNames[i].c_str()));
        pre.components.numComponents = u32(m.components.size());
        pre.components.numGeometryFamilies = u32(m.lods.size());
        // This comes from the model and not from the lists in lods, so the two can be made to
        // disagree.
        pre.components.numGeometriesPerGeometryFamily = m.perFamily;
        pre.components.numJoints = numJoints;
        out.put(SomFilePreComponents2Marshal, pre);
    } else {
        SomFilePreComponents10 pre{};
        pre.numMaterials = m.numMaterials;
        pre.numComponents = u32(m.components.size());
        pre.numGeometryFamilies = u32(m.lods.size());
        pre.numGeometriesPerGeometryFamily = m.perFamily;
        pre.numJoints = numJoints;
        out.put(SomFilePreComponents10Marshal, pre);
        // The length includes its own two bytes, low byte first, so an empty block has length 2.
        // Another length changes only these bytes and adds no data: 300 is written as 0x2C, 0x01.
        const u32 length = m.materialBlockLength < 0 ? 2 : u32(m.materialBlockLength);
        out.bytes.push_back(u8(length));
        out.bytes.push_back(u8(length >> 8));
    }
    // Positions are written for the joints alone, while the parents, orientations and names below
    // also have an entry for the master root. Two joints give two positions and three of each of
    // the others.
    for (u32 j = 0; j < numJoints; ++j)
        out.put(SomTripleMarshal, SomTriple{double(j), 1.0 + j, 0.5});
    for (u32 p : m.parents)
        out.put(SomSkeletonJointParentIndexMarshal, SomSkeletonJointParentIndex{p});
    // The second condition stops the loop from writing the master root's entry for a model without
    // joints, where j <= numJoints would still hold once.
    for (u32 j = 0; j <= numJoints && numJoints; ++j) {
        SomSkeletonJointMaxWorldOri o{};
        o.ori.w = 1;
        out.put(SomSkeletonJointMaxWorldOriMarshal, o);
    }
    for (u32 j = 0; j <= numJoints && numJoints; ++j) {
        // The number is a single character, so the names read as digits up to joint9; later ones
        // take the characters after '9' and still differ.
        const std::u16string name = j == 0 ? u"root" : u"joint" + std::u16string(1, char16_t(u'0' + j));
        out.put(SomSkeletonJointNameMarshal, SomSkeletonJointName{StringIdToStringIdLeaky(GetStringId(name.c_str()))});
    }
    if (m.version >= 8 && m.collisionsHeader) {
        out.put(SomFileCollisionsHeaderMarshal, SomFileCollisionsHeader{1, u32(m.meshes.size())});
        for (const SomTestMesh& mesh : m.meshes) {
            u32 total = 0;
            for (const auto& p : mesh.polygons)
                total += u32(p.size());
            SomFileCollisionMeshHeader h{};
            h.numVertices = u32(mesh.vertices.size());
            h.numPolygons = u32(mesh.polygons.size());
            // The total covers all polygons of the mesh: a triangle and a quad give 7. An override
            // changes this field only, and the polygons below are written in full.
            h.totalNumIndices = mesh.totalInHeader < 0 ? total : u32(mesh.totalInHeader);
            h.geometryFamilyIndex = mesh.family;
            // The centre is written beside the vertices and is not subtracted from them.
            h.meshCenter = SomTriple{mesh.centre.x(), mesh.centre.y(), mesh.centre.z()};
            out.put(SomFileCollisionMeshHeaderMarshal, h);
            for (const Triple& v : mesh.vertices)
                out.put(SomFileCollisionVertexMarshal, SomFileCollisionVertex{SomTriple{v.x(), v.y(), v.z()}});
            for (const auto& p : mesh.polygons) {
                out.put(SomFileCollisionPolygonHeaderMarshal, SomFileCollisionPolygonHeader{u32(p.size())});
                for (u32 i : p)
                    out.put(SomFileCollisionIndexMarshal, SomFileCollisionIndex{i});
            }
        }
    }
    for (const SomTestComponent& c : m.components) {
        // The scale has a field only from version 9 on. Before that it should stay 0, because a
        // scale that is not 0 still makes the vertices below compressed.
        if (m.version >= 9)
            out.put(SomFileComponentHeader9Marshal, SomFileComponentHeader9{{u32(c.pairs.size())}, c.scale});
        else
            out.put(SomFileComponentHeader1Marshal, SomFileComponentHeader1{u32(c.pairs.size())});
        for (const SomTestPair& p : c.pairs) {
            const bool compressed = c.scale != 0;
            const u32 fileFormat = compressed ? 9 : 1;
            const u32 renFormat = p.renFormat ? p.renFormat : (compressed ? 9 : 1);
            const u32 numIndexes = p.numIndexesInHeader < 0 ? u32(p.indexes.size()) : u32(p.numIndexesInHeader);
            if (m.version >= 10) {
                SomFileVbufIbufHeader10 h{};
                h.maxJointIndexes = 8;
                // A negative material wraps to a large index: -1 becomes 0xFFFFFFFF.
                h.materialIndex = u32(p.material);
                h.fileVertexFormat = fileFormat;
                h.renVertexFormat = renFormat;
                h.fileIbufType = 7;
                h.numVertices = u32(p.positions.size());
                h.numIndexes = numIndexes;
                out.put(SomFileVbufIbufHeader10Marshal, h);
            } else {
                static SomFileVbufIbufHeader2 h;
                std::memset(static_cast<void*>(&h), 0, sizeof h);
                h.header.maxJointIndexes = 8;
                h.header.maxTextureIndexes = 8;
                h.header.numTextureIndexes = u32(p.textures.size());
                for (u32 t = 0; t < p.textures.size(); ++t)
                    h.header.textureIndex[t] = p.textures[t];
                h.header.fileVertexFormat = fileFormat;
                h.header.renVertexFormat = renFormat;
                h.header.fileIbufType = 7;
                h.header.renderContextAlphaModulator = 200;
                h.header.renderContextColorModulator.externalRgb8 = 0xFF123456u;
                h.header.numVertices = u32(p.positions.size());
                h.header.numIndexes = numIndexes;
                out.put(SomFileVbufIbufHeader2Marshal, h);
            }
            for (const Triple& v : p.positions) {
                if (compressed) {
                    // Positions are stored multiplied by 2 to the power of 32 - scale. With a
                    // scale of 30 the factor is 4, and 1.5 is written as 6. The normal is the same
                    // for each vertex, +y.
                    const double f = std::ldexp(1.0, 32 - int(c.scale));
                    out.put(SomVertexPnC14Marshal, SomVertexPnC14{SomTripleC14{v.x() * f, v.y() * f, v.z() * f},
                                                                  SomTripleC6{0, 1, 0}});
                } else {
                    out.put(SomVertexPMarshal, SomVertexP{SomTriple{v.x(), v.y(), v.z()}});
                }
            }
            const u32 listCount = p.numIndexesInList < 0 ? u32(p.indexes.size()) : u32(p.numIndexesInList);
            // From version 9 the indexes are one packed list, its width taken from the list's own
            // count and not from the header's. Older versions have one record for each index and
            // no count, so numIndexesInList has no effect there.
            if (m.version >= 9)
                SomTestPutIndexes(out, SomTestWidth(listCount), p.indexes, listCount);
            else
                for (u32 i : p.indexes)
                    out.put(SomVertexIndexMarshal, SomVertexIndex{i});
        }
    }
    // Only the entries given are written, with no filling up to perFamily: {0, -1} gives two
    // indexes, the second 0xFFFFFFFF, even when perFamily is 3.
    for (const auto& [distance, list] : m.lods) {
        out.put(SomFileLodDistanceMarshal, SomFileLodDistance{distance});
        for (s32 c : list)
            out.put(SomFileGenericIndexMarshal, SomFileGenericIndex{u32(c)});
    }
    return out.bytes;
}
