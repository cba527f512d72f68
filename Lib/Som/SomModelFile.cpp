/*
 * Turns the bytes of a saved model file into a SomModelFile, refusing the whole file at the first
 * value that does not hold up. SomReadModelFile runs SomParseBody, which moves one Reader forward
 * through header, settings, counts, joints, collision meshes, components with their buffer pairs,
 * and the level-of-detail table. That order is the file's own, and the version from the header
 * chooses between record layouts on the way. Counts are compared with the bytes left before they
 * size a table. A failed check throws Refused, which SomReadModelFile turns into false and a
 * reason. The vertex data of the result points into the input bytes, so those must outlive it.
 */
#include "Som/SomModelFile.h"

#include "Collision/LoadedCollisionAsset1.h"
#include "Ren/RenVertexFormat.h"
#include "Som/SomVertexConversion.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Smallest width from 4 bits up whose range holds the count itself, not just the highest index: 15
// gives 4, but 16 gives 5, since 1 << 4 is not above 16. 32767 gives 15, and anything larger stops
// at 16.
u32 SomIndexWidth(u32 count)
{
    u32 w = 4;
    while (w < 16 && (1u << w) <= count)
        ++w;
    return w;
}

// Size of a packed list record: one byte in front for widths up to 8, two above, then the index
// bits rounded up to whole bytes. 100 indexes take 7 bits each, so 1 + 707 / 8 = 89 bytes; 300
// take 9 bits, so 2 + 2707 / 8 = 340. An empty list still takes 1 byte.
u32 SomIndexArrayBytes(u32 count)
{
    // 0 means that no record can hold this many. No real list gives 0, so a caller can tell the
    // two apart.
    if (count > SomMaxIndexesPerBuffer)
        return 0;
    const u32 w = SomIndexWidth(count);
    return (w <= 8 ? 1 : 2) + (w * count + 7) / 8;
}

namespace {


// Reads one packed index list of the record type R into out (may be null); false when the data
// does not hold it or its count is not the expected one.
template <class R, Result (*Demarshal)(const void*, unsigned, R*, unsigned*)>
bool readIndexArray(const u8* data, u32 left, u32 expected, u16* out, u32* used)
{
    // Each record type has one such buffer, overwritten by the next call, so the indexes are
    // copied out and no pointer to it may be kept.
    static R record;  // up to 32,767 entries: kept off the stack
    unsigned consumed = 0;
    // The count must match before the copy below, because out has room for just the expected
    // number of entries.
    if (Demarshal(data, left, &record, &consumed) != Ok || record.count != expected)
        return false;
    if (out)
        for (u32 i = 0; i < record.count; ++i)
            out[i] = u16(record.index[i].index);
    *used = consumed;
    return true;
}

using IndexReader = bool (*)(const u8*, u32, u32, u16*, u32*);
// Indexed by width minus 4, so entry 0 reads 4-bit lists and entry 11 reads 15-bit ones. Width 16
// has no entry; callers must check the count against SomMaxIndexesPerBuffer before they look up a
// reader.
const IndexReader kIndexReaders[12] = {
    readIndexArray<SomVertexIndexArray4, SomVertexIndexArray4Demarshal>,
    readIndexArray<SomVertexIndexArray5, SomVertexIndexArray5Demarshal>,
    readIndexArray<SomVertexIndexArray6, SomVertexIndexArray6Demarshal>,
    readIndexArray<SomVertexIndexArray7, SomVertexIndexArray7Demarshal>,
    readIndexArray<SomVertexIndexArray8, SomVertexIndexArray8Demarshal>,
    readIndexArray<SomVertexIndexArray9, SomVertexIndexArray9Demarshal>,
    readIndexArray<SomVertexIndexArray10, SomVertexIndexArray10Demarshal>,
    readIndexArray<SomVertexIndexArray11, SomVertexIndexArray11Demarshal>,
    readIndexArray<SomVertexIndexArray12, SomVertexIndexArray12Demarshal>,
    readIndexArray<SomVertexIndexArray13, SomVertexIndexArray13Demarshal>,
    readIndexArray<SomVertexIndexArray14, SomVertexIndexArray14Demarshal>,
    readIndexArray<SomVertexIndexArray15, SomVertexIndexArray15Demarshal>,
};


// A refused file: the reason, for the log and the caller.
struct Refused
{
    std::string why;
};

// The cursor over the file copy; every read is bounded by its end and a failed read refuses the file.
class Reader
{
public:
    Reader(const u8* data, u32 length) : data_(data), length_(length) {}

    // The cursor moves only after a successful read, by the bytes the demarshaller reports, so the
    // position in the error text is where the failed record starts.
    template <class R>
    void read(Result (*demarshal)(const void*, unsigned, R*, unsigned*), R* out, const char* what)
    {
        unsigned used = 0;
        if (demarshal(data_ + pos_, length_ - pos_, out, &used) != Ok)
            refuse("%s cut short or unreadable at byte %u", what, pos_);
        pos_ += used;
    }
    const u8* here() const { return data_ + pos_; }
    // The subtraction is unsigned and relies on pos_ never passing length_. skip() checks for that
    // itself; read() relies on the demarshaller not reporting more bytes than it was offered.
    u32 left() const { return length_ - pos_; }
    u32 pos() const { return pos_; }
    void skip(u32 n, const char* what)
    {
        if (n > left())
            refuse("%s of %u bytes runs past the end at byte %u", what, n, pos_);
        pos_ += n;
    }
    // Never returns, so code after a failed check may take the checked condition as true. Text
    // beyond 199 characters is cut off by vsnprintf.
    [[noreturn]] static void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        char text[200];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        throw Refused{text};
    }

private:
    const u8* data_;
    u32 length_;
    u32 pos_ = 0;
};


// Reads and checks the whole file; nothing is built until it has passed.
void SomParseBody(const u8* data, u32 length, SomModelFile& m)
{
    Reader in(data, length);
    SomFileHeader1 header{};
    in.read(SomFileHeader1Demarshal, &header, "header");
    m.version = header.typeVersion.version;

    static SomFileSettings1 fileSettings;
    // The settings are read twice from the same offset. The first read moves the cursor and gives
    // the colour-map count to check; the second fills m.settings from the same bytes and leaves
    // the cursor alone.
    const u32 settingsAt = in.pos();
    in.read(SomFileSettings1Demarshal, &fileSettings, "settings");
    if (fileSettings.numColorMapColors > SomMaxColorMapPairs)
        in.refuse("%u colour-map pairs, at most %u", fileSettings.numColorMapColors, SomMaxColorMapPairs);
    unsigned used = 0;
    if (SomSettingsDemarshal(data + settingsAt, length - settingsAt, &m.settings, &used) != Ok)
        in.refuse("settings unreadable");
    m.numColorMap = m.settings.numColorMapColors;
    for (u32 i = 0; i < m.numColorMap; ++i) {
        // Only the low 24 bits are kept, so a stored 0xFF123456 becomes 0x123456.
        m.colorFrom[i] = m.settings.fromColorsArray[i] & 0xFFFFFF;
        m.colorTo[i] = m.settings.toColorsArray[i] & 0xFFFFFF;
    }

    u32 families = 0;
    if (m.version <= 9) {
        static SomFilePreComponents2 pre;
        in.read(SomFilePreComponents2Demarshal, &pre, "pre-components");
        const SomFilePreComponents1& p = pre.components;
        if (p.numTextures > SomMaxTextures)
            in.refuse("%u texture names, at most %u", p.numTextures, SomMaxTextures);
        m.numComponents = p.numComponents;
        m.numJoints = p.numJoints;
        families = p.numGeometryFamilies;
        m.perFamily = p.numGeometriesPerGeometryFamily;
        // Up to version 9 the file lists texture names instead of materials, and numMaterials then
        // holds the number of textures. The texture check in the buffer headers below relies on
        // this.
        m.numMaterials = p.numTextures;
        for (u32 i = 0; i < p.numTextures; ++i) {
            const WChar* n = p.textureArray[i].name.chars();
            // A missing name is stored as an empty one, so that positions in textureNames still
            // match the file's texture indexes.
            m.textureNames.emplace_back(n ? n : u"");
        }
    } else {
        SomFilePreComponents10 pre{};
        in.read(SomFilePreComponents10Demarshal, &pre, "pre-components");
        if (pre.numMaterials > SomMaxMaterials)
            in.refuse("%u materials, at most %u", pre.numMaterials, SomMaxMaterials);
        m.numComponents = pre.numComponents;
        m.numJoints = pre.numJoints;
        families = pre.numGeometryFamilies;
        m.perFamily = pre.numGeometriesPerGeometryFamily;
        m.numMaterials = pre.numMaterials;
        if (in.left() < 2)
            in.refuse("material block length missing at byte %u", in.pos());
        // The length is stored low byte first and counts its own two bytes: 0x0A 0x00 means 10
        // bytes, of which 8 are material data. Hence anything below 2 is refused, and the
        // subtraction below cannot wrap.
        const u32 blockLength = u32(in.here()[0]) | u32(in.here()[1]) << 8;
        if (blockLength < 2 || blockLength > in.left())
            in.refuse("material block of %u bytes with %u left", blockLength, in.left());
        m.materialBlock.emplace_back(in.here() + 2, blockLength - 2);
        in.skip(blockLength, "material block");
    }
    // Counts that size tables are bounded by what the file can hold.
    if (m.numJoints > in.left() || m.numComponents > in.left() || families > in.left() || m.perFamily > in.left() ||
        u64(families) * m.perFamily > in.left())
        in.refuse("counts beyond the file: %u joints, %u components, %u families of %u", m.numJoints,
                  m.numComponents, families, m.perFamily);

    if (m.numJoints > 0) {
        m.jointPositions.resize(m.numJoints);
        for (SomTriple& t : m.jointPositions)
            in.read(SomTripleDemarshal, &t, "joint position");
        // Parents, orientations and names have one entry more than the positions: 3 joints give 3
        // positions, then 4 of each of these. Each table is stored whole before the next one
        // starts, so the loops cannot be merged. With no joints nothing is read, not even the
        // extra entry.
        m.parents.resize(m.numJoints + 1);
        m.oris.resize(m.numJoints + 1);
        m.names.resize(m.numJoints + 1);
        for (auto& r : m.parents) {
            in.read(SomSkeletonJointParentIndexDemarshal, &r, "joint parent");
            // A parent equal to numJoints is valid, because the tables have that one extra entry.
            if (r.parentIndex > m.numJoints)
                in.refuse("joint parent %u of %u joints", r.parentIndex, m.numJoints);
        }
        for (auto& r : m.oris)
            in.read(SomSkeletonJointMaxWorldOriDemarshal, &r, "joint orientation");
        for (auto& r : m.names)
            in.read(SomSkeletonJointNameDemarshal, &r, "joint name");
    }

    if (m.version >= 8) {
        SomFileCollisionsHeader ch{};
        in.read(SomFileCollisionsHeaderDemarshal, &ch, "collisions header");
        // Set even when the section lists no meshes, which keeps a file with an empty section
        // distinct from one too old to have it.
        m.collisionSection = true;
        if (ch.numCollisionMeshes > in.left())
            in.refuse("%u collision meshes beyond the file", ch.numCollisionMeshes);
        for (u32 k = 0; k < ch.numCollisionMeshes; ++k) {
            SomFileCollisionMeshHeader mh{};
            in.read(SomFileCollisionMeshHeaderDemarshal, &mh, "collision mesh header");
            // Families are numbered from 0, so a file without families cannot hold a collision
            // mesh.
            if (mh.geometryFamilyIndex >= families)
                in.refuse("collision mesh for family %u of %u", mh.geometryFamilyIndex, families);
            if (mh.numVertices > in.left() || mh.numPolygons > in.left() || mh.totalNumIndices > in.left())
                in.refuse("collision mesh counts beyond the file");
            SomCollisionMeshSource mesh;
            mesh.numVertices = mh.numVertices;
            mesh.numPolygons = mh.numPolygons;
            mesh.totalNumIndices = mh.totalNumIndices;
            mesh.family = mh.geometryFamilyIndex;
            mesh.centre = Triple(mh.meshCenter.x, mh.meshCenter.y, mh.meshCenter.z);
            for (u32 v = 0; v < mh.numVertices; ++v) {
                SomFileCollisionVertex cv{};
                in.read(SomFileCollisionVertexDemarshal, &cv, "collision vertex");
                mesh.vertices.emplace_back(cv.position.x, cv.position.y, cv.position.z);
            }
            u32 total = 0;
            for (u32 p = 0; p < mh.numPolygons; ++p) {
                SomFileCollisionPolygonHeader ph{};
                in.read(SomFileCollisionPolygonHeaderDemarshal, &ph, "collision polygon header");
                if (ph.numIndices < 3 || ph.numIndices > CollisionMaxPolygonVertices)
                    in.refuse("collision polygon of %u vertices", ph.numIndices);
                mesh.polygonCounts.push_back(ph.numIndices);
                for (u32 i = 0; i < ph.numIndices; ++i) {
                    SomFileCollisionIndex ci{};
                    in.read(SomFileCollisionIndexDemarshal, &ci, "collision index");
                    if (ci.index >= mh.numVertices)
                        in.refuse("collision index %u of %u vertices", ci.index, mh.numVertices);
                    mesh.indices.push_back(ci.index);
                }
                total += ph.numIndices;
            }
            // The header's total is kept in the mesh, so it must agree with the polygons actually
            // read. Six four-cornered polygons add up to 24, and a header announcing 36 is
            // refused.
            if (total != mh.totalNumIndices)
                in.refuse("collision mesh of %u indices announces %u", total, mh.totalNumIndices);
            m.meshes.push_back(std::move(mesh));
        }
    }

    m.sources.resize(m.numComponents);
    for (SomComponentSource& c : m.sources) {
        u32 numPairs = 0;
        if (m.version >= 9) {
            SomFileComponentHeader9 h{};
            in.read(SomFileComponentHeader9Demarshal, &h, "component header");
            numPairs = h.v1.numVbufIbufs;
            // Older component headers carry no scale. Whether it is zero matters below, where it
            // helps decide the size of a stored vertex.
            c.scale = h.scale;
        } else {
            SomFileComponentHeader1 h{};
            in.read(SomFileComponentHeader1Demarshal, &h, "component header");
            numPairs = h.numVbufIbufs;
        }
        if (numPairs > in.left())
            in.refuse("%u buffer pairs beyond the file", numPairs);
        c.pairs.resize(numPairs);
        for (SomPairSource& ps : c.pairs) {
            SomVbufIbufDesc1& d = ps.desc;
            if (m.version >= 10) {
                SomFileVbufIbufHeader10 h{};
                in.read(SomFileVbufIbufHeader10Demarshal, &h, "buffer header");
                d.numJointIndexes = h.numJointIndexes;
                for (u32 j = 0; j < 8; ++j)
                    d.jointIndex[j] = u8(h.jointIndex[j]);
                // In a file without materials no pair has one (writers leave the index at 0).
                d.materialIndex = m.numMaterials == 0 ? -1 : s32(h.materialIndex);
                ps.fileVertexFormat = h.fileVertexFormat;
                d.renVertexFormat = h.renVertexFormat;
                d.fileIbufType = h.fileIbufType;
                d.numVertices = h.numVertices;
                d.numIndexes = h.numIndexes;
                if (d.materialIndex >= 0 && u32(d.materialIndex) >= m.numMaterials)
                    in.refuse("material %d of %u", d.materialIndex, m.numMaterials);
            } else {
                static SomFileVbufIbufHeader2 h2;
                in.read(SomFileVbufIbufHeader2Demarshal, &h2, "buffer header");
                const SomFileVbufIbufHeader1& h = h2.header;
                d.numJointIndexes = h.numJointIndexes;
                for (u32 j = 0; j < 8; ++j) {
                    d.jointIndex[j] = u8(h.jointIndex[j]);
                    d.textureIndex[j] = u8(h.textureIndex[j]);
                }
                d.numTextureIndexes = h.numTextureIndexes;
                // Only the slots in use are checked, and at most the eight that the array has; the
                // values in unused slots are copied as they are.
                for (u32 t = 0; t < std::min<u32>(h.numTextureIndexes, 8); ++t)
                    if (h.textureIndex[t] >= m.numMaterials)
                        in.refuse("texture %u of %u", h.textureIndex[t], m.numMaterials);
                ps.fileVertexFormat = h.fileVertexFormat;
                d.renVertexFormat = h.renVertexFormat;
                d.fileIbufType = h.fileIbufType;
                d.numVertices = h.numVertices;
                d.numIndexes = h.numIndexes;
                // These drawing and material values come only from headers before version 10.
                // Later pairs name a material instead, and these fields keep their initial values.
                d.alphaModulator = u8(h.renderContextAlphaModulator);
                d.colorModulator = h.renderContextColorModulator.externalRgb8 & 0xFFFFFF;
                d.drawMode = h.fileDrawMode;
                d.lightingMode = h.fileLightingMode;
                d.provideMaterialProperties = h.provideMaterialProperties != 0;
                d.ambient = h.materialProperties.ambient.externalRgb8 & 0xFFFFFF;
                d.diffuse = h.materialProperties.diffuse.externalRgb8 & 0xFFFFFF;
                d.specular = h.materialProperties.specular.externalRgb8 & 0xFFFFFF;
                d.emissive = h.materialProperties.emissive.externalRgb8 & 0xFFFFFF;
                d.shininess = float(h.materialProperties.shininess);
                d.oneSided = h.oneSided != 0;
            }
            // An empty pair (a writer's stand-in for a refused list) has no formats to check.
            const bool empty = d.numVertices == 0 && d.numIndexes == 0;
            if (!empty && !RenIsModelVertexFormat(d.renVertexFormat))
                in.refuse("render vertex format 0x%x", d.renVertexFormat);
            // An empty pair gets size 0, so it passes the length check and the skip below without
            // using any bytes.
            const int vertexSize = empty ? 0 : SomFileVertexSize(ps.fileVertexFormat, c.scale != 0);
            if (!empty && vertexSize <= 0)
                in.refuse("file vertex format 0x%x", ps.fileVertexFormat);
            // Multiplied in 64 bits, because 200,000,000 vertices of 24 bytes are 4,800,000,000,
            // which in 32 bits would wrap to 505,032,704 and could pass. Once this holds, the
            // 32-bit product stored in vertexBytes is exact.
            if (u64(vertexSize) * d.numVertices > in.left())
                in.refuse("%u vertices of %d bytes run past the end", d.numVertices, vertexSize);
            ps.vertexData = in.here();
            ps.vertexBytes = u32(vertexSize) * d.numVertices;
            in.skip(ps.vertexBytes, "vertex data");
            // Must come before the size and reader lookups: above the limit SomIndexArrayBytes
            // returns 0, which would pass the length check, and the width could go past the end of
            // the reader table.
            if (m.version >= 9 && d.numIndexes > SomMaxIndexesPerBuffer)
                in.refuse("%u indexes in one buffer, at most %u", d.numIndexes, SomMaxIndexesPerBuffer);
            // A list record packs its indexes (from version 9), older files give each two bytes.
            const u64 indexBytes = m.version >= 9 ? u64(SomIndexArrayBytes(d.numIndexes)) : u64(d.numIndexes) * 2;
            // Checked before the resize, so that a false count cannot ask for more memory than the
            // file's length justifies.
            if (indexBytes > in.left())
                in.refuse("%u indexes beyond the file", d.numIndexes);
            ps.indexes.resize(d.numIndexes);
            if (m.version >= 9) {
                u32 consumed = 0;
                // The reader follows from the count in the buffer header: 300 indexes need 9 bits,
                // which is entry 5. The list's own count must then agree. It works on the raw
                // bytes, so the cursor is moved separately by what it consumed.
                if (!kIndexReaders[SomIndexWidth(d.numIndexes) - 4](in.here(), in.left(), d.numIndexes,
                                                                     ps.indexes.data(), &consumed))
                    in.refuse("index list of %u unreadable at byte %u", d.numIndexes, in.pos());
                in.skip(consumed, "index list");
            } else {
                for (u16& x : ps.indexes) {
                    SomVertexIndex vi{};
                    in.read(SomVertexIndexDemarshal, &vi, "index");
                    x = u16(vi.index);
                }
            }
            // Covers both the packed and the older form. With 4 vertices the valid indexes are 0
            // to 3.
            for (u16 x : ps.indexes)
                if (x >= d.numVertices)
                    in.refuse("index %u of %u vertices", x, d.numVertices);
        }
    }

    m.lods.assign(families, RenLodEntry{0, 0});
    // Unused slots stay at -1. The product was bounded by the bytes left, in 64 bits, when the
    // counts were read, so the 32-bit slot calculation below cannot wrap.
    m.geometryIndexes.assign(size_t(families) * m.perFamily, -1);
    for (u32 f = 0; f < families; ++f) {
        SomFileLodDistance ld{};
        in.read(SomFileLodDistanceDemarshal, &ld, "level-of-detail distance");
        m.lods[f].lodDistance = ld.lodDistance;
        // A row ends at 0xFFFFFFFF or when it is full, and a full row has no end mark. With
        // perFamily 3, two components are stored as two indexes and the mark, three as just three
        // indexes. Reading a mark after a full row would take the next family's distance for it.
        for (u32 g = 0; g < m.perFamily; ++g) {
            SomFileGenericIndex gi{};
            in.read(SomFileGenericIndexDemarshal, &gi, "level-of-detail component");
            if (gi.index == 0xFFFFFFFFu)
                break;
            if (gi.index >= m.numComponents)
                in.refuse("level-of-detail component %u of %u", gi.index, m.numComponents);
            m.geometryIndexes[f * m.perFamily + g] = s32(gi.index);
        }
    }
}


} // namespace

// On success why is left untouched; on failure it holds the reason and out is an empty model.
// Whatever out held before the call is dropped either way.
bool SomReadModelFile(const u8* data, u32 length, SomModelFile* out, std::string* why)
{
    *out = SomModelFile{};
    try {
        SomParseBody(data, length, *out);
    } catch (const Refused& r) {
        *why = r.why;
        *out = SomModelFile{};
        return false;
    }
    return true;
}
