#include "Som/LoadedSomAsset1.h"

#include "Collision/LoadedCollisionAsset1.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialSet1.h"
#include "Material/PixMaterialFactory.h"
#include "Math/Triple.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomDasp.h"
#include "Som/SomVertexConversion.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Som");

u32 SomIndexWidth(u32 count)
{
    u32 w = 4;
    while (w < 16 && (1u << w) <= count)
        ++w;
    return w;
}

u32 SomIndexArrayBytes(u32 count)
{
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
    static R record;  // up to 32,767 entries: kept off the stack
    unsigned consumed = 0;
    if (Demarshal(data, left, &record, &consumed) != Ok || record.count != expected)
        return false;
    if (out)
        for (u32 i = 0; i < record.count; ++i)
            out[i] = u16(record.index[i].index);
    *used = consumed;
    return true;
}

using IndexReader = bool (*)(const u8*, u32, u32, u16*, u32*);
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

// One buffer pair as found in the file.
struct PairSource
{
    SomVbufIbufDesc1 desc;
    u32 fileVertexFormat = 0;
    const u8* vertexData = nullptr;
    u32 vertexBytes = 0;
    std::vector<u16> indexes;
};

struct ComponentSource
{
    u32 scale = 0;
    std::vector<PairSource> pairs;
};

struct CollisionMeshSource
{
    u32 numVertices = 0, numPolygons = 0, totalNumIndices = 0, family = 0;
    Triple centre;
    std::vector<Triple> vertices;
    std::vector<u32> polygonCounts;
    std::vector<u32> indices;
};

// The cursor over the file copy; every read is bounded by its end and a failed read refuses the file.
class Reader
{
public:
    Reader(const u8* data, u32 length) : data_(data), length_(length) {}

    template <class R>
    void read(Result (*demarshal)(const void*, unsigned, R*, unsigned*), R* out, const char* what)
    {
        unsigned used = 0;
        if (demarshal(data_ + pos_, length_ - pos_, out, &used) != Ok)
            refuse("%s cut short or unreadable at byte %u", what, pos_);
        pos_ += used;
    }
    const u8* here() const { return data_ + pos_; }
    u32 left() const { return length_ - pos_; }
    u32 pos() const { return pos_; }
    void skip(u32 n, const char* what)
    {
        if (n > left())
            refuse("%s of %u bytes runs past the end at byte %u", what, n, pos_);
        pos_ += n;
    }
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

class LoadedSomAsset1 final : public PixLoadedSomAsset, public PixSomGeometry
{
public:
    LoadedSomAsset1(PixSomAssetOwner* owner, PixEnvironment* env) : owner_(owner), env_(env) {}
    ~LoadedSomAsset1() { unload(); }

    void load(PoTbufChain* chain);

    // PixLoadedSomAsset
    PixSomGeometry* geometry() override { return loaded_ ? this : nullptr; }
    bool graphicsEnabled() override { return graphics_; }
    void deleteMe() override { delete this; }
    u32 fileSize() override { return fileSize_; }
    const Triple* rootPositions() override { return rootPositions_.empty() ? nullptr : rootPositions_.data(); }
    bool isLoaded() override { return loaded_; }
    s32 selectLod(double x) override
    {
        const u32 n = u32(lods_.size());
        if (forcedLod_ != 0)
            return u32(forcedLod_ - 1) < n ? forcedLod_ - 1 : s32(n) - 1;
        for (u32 f = 0; f < n; ++f)
            if (lods_[f].lodDistance > x)
                return s32(f);
        return s32(n) - 1;
    }
    void geometryTables(const s32** table, u32* perFamily, const SomComponentDesc1** components) override
    {
        *table = geometryIndexes_.data();
        *perFamily = perFamily_;
        *components = components_.empty() ? nullptr : components_.data();
    }
    PixMaterialSet* materials() override { return materialSet_ ? materialSet_->materialSet() : nullptr; }
    u32 version() override { return version_; }
    const char* refusal() override { return refusal_.c_str(); }

    // PixSomGeometry
    double boundingRadius() override { return boundingRadius_; }
    bool materialsLoaded() override
    {
        if (!materialSet_)
            return false;
        PixMaterialSet* set = materialSet_->materialSet();
        for (int i = 0; i < set->numMaterials(); ++i)
            if (set->material(i) && !set->material(i)->isLoaded())
                return false;
        return true;
    }
    void settings(SomSettings* out) override { *out = settings_; }
    u32 numGeometryFamilies() override { return u32(lods_.size()); }
    u32 numGeometriesPerGeometryFamily() override { return perFamily_; }
    s32 geometryIndex(u32 family, u32 geometry) override
    {
        if (geometry >= perFamily_ || family >= lods_.size())
            return -1;
        return geometryIndexes_[family * perFamily_ + geometry];
    }
    u32 totalVertices(const u32* codes, u32 count) override
    {
        u32 sum = 0;
        for (u32 i = 0; i < count; ++i) {
            const u32 c = codes[2 * i] >> 16;  // 8-byte entries, the code first
            if (c < components_.size())
                sum += components_[c].vertexTotal;
        }
        return sum;
    }
    u32 numComponents() override { return numComponents_; }
    u32 totalVertexCount() override
    {
        u32 sum = 0;
        for (const RenLodEntry& e : lods_)
            sum += e.numVertices;
        return sum;
    }
    u32 numVbufIbufs(u32 c) override { return c < components_.size() ? components_[c].numVbufIbufs : 0; }
    u32 componentVertexCount(u32 c) override { return c < components_.size() ? components_[c].vertexTotal : 0; }
    u32 componentIndexCount(u32 c) override
    {
        u32 sum = 0;
        for (u32 p = 0; p < numVbufIbufs(c); ++p)
            sum += pairs_[components_[c].firstVbufIbuf + p].numIndexes;
        return sum;
    }
    const SomVbufIbufDesc1* vbufIbuf(u32 c, u32 p) override
    {
        return p < numVbufIbufs(c) ? &pairs_[components_[c].firstVbufIbuf + p] : nullptr;
    }
    u32 numJoints() override { return numJoints_; }
    bool isLarge() override { return graphics_ && !lods_.empty() && lods_[0].numVertices > 1000; }
    u32 lodCount() override { return u32(lods_.size()); }
    const RenLodEntry* lodSet() override { return lods_.data(); }
    u32 numTextures() override { return numTextures_; }
    void componentBounds(u32 c, Triple* min, Triple* max) override
    {
        double lo[3] = {1000000, 1000000, 1000000}, hi[3] = {-1000000, -1000000, -1000000};
        for (u32 p = 0; p < numVbufIbufs(c); ++p) {
            const SomVbufIbufDesc1& d = pairs_[components_[c].firstVbufIbuf + p];
            forEachPosition(d, [&](float x, float y, float z) {
                const double v[3] = {x, y, z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            });
        }
        *min = Triple(lo[0], lo[1], lo[2]);
        *max = Triple(hi[0], hi[1], hi[2]);
    }
    u32 colorMap(u32* from, u32* to) override
    {
        for (u32 i = 0; i < SomMaxColorMapPairs; ++i) {
            from[i] = colorFrom_[i];
            to[i] = colorTo_[i];
        }
        return numColorMap_;
    }

    void setForcedLod(s32 v) { forcedLod_ = v; }

private:
    template <class F>
    void forEachPosition(const SomVbufIbufDesc1& d, F f)
    {
        if (!d.vbuf)
            return;
        const u8* base = static_cast<const u8*>(d.vbuf->data());
        const int size = RenVertexSize(d.renVertexFormat);
        for (u32 i = 0; i < d.numVertices; ++i) {
            RenFlexibleVertex v{};
            RenFlexibleVertexFromVbuf(base + size_t(i) * size, d.renVertexFormat, &v);
            f(v.x, v.y, v.z);
        }
    }

    void parse(const u8* data, u32 length);
    void buildGeometry();
    void unload();

    PixSomAssetOwner* owner_;
    PixEnvironment* env_;
    bool graphics_ = false;
    bool loaded_ = false;
    u32 fileSize_ = 0;
    u32 version_ = 0;
    std::string refusal_;
    s32 forcedLod_ = 0;

    u32 numComponents_ = 0, numJoints_ = 0, perFamily_ = 0, numTextures_ = 0;
    SomSettings settings_{};
    u32 numColorMap_ = 0, colorFrom_[SomMaxColorMapPairs] = {}, colorTo_[SomMaxColorMapPairs] = {};
    double boundingRadius_ = 0;
    std::vector<Triple> rootPositions_;
    std::vector<RenLodEntry> lods_;
    std::vector<s32> geometryIndexes_;
    std::vector<SomComponentDesc1> components_;
    std::vector<SomVbufIbufDesc1> pairs_;
    PoxMaterialSet* materialSet_ = nullptr;

    // Parsed, not yet built.
    std::vector<ComponentSource> sources_;
    std::vector<SomSkeletonJointParentIndex> parents_;
    std::vector<SomSkeletonJointMaxWorldOri> oris_;
    std::vector<SomSkeletonJointName> names_;
    std::vector<SomTriple> jointPositions_;
    bool collisionSection_ = false;
    std::vector<CollisionMeshSource> meshes_;
    std::vector<std::u16string> textureNames_;
    std::vector<std::pair<const u8*, u32>> materialBlock_;
    u32 numMaterials_ = 0;
};

// Reads and checks the whole file; nothing is built until it has passed.
void LoadedSomAsset1::parse(const u8* data, u32 length)
{
    Reader in(data, length);
    SomFileHeader1 header{};
    in.read(SomFileHeader1Demarshal, &header, "header");
    version_ = header.typeVersion.version;

    static SomFileSettings1 fileSettings;
    const u32 settingsAt = in.pos();
    in.read(SomFileSettings1Demarshal, &fileSettings, "settings");
    if (fileSettings.numColorMapColors > SomMaxColorMapPairs)
        in.refuse("%u colour-map pairs, at most %u", fileSettings.numColorMapColors, SomMaxColorMapPairs);
    unsigned used = 0;
    if (SomSettingsDemarshal(data + settingsAt, length - settingsAt, &settings_, &used) != Ok)
        in.refuse("settings unreadable");
    numColorMap_ = settings_.numColorMapColors;
    for (u32 i = 0; i < numColorMap_; ++i) {
        colorFrom_[i] = settings_.fromColorsArray[i] & 0xFFFFFF;
        colorTo_[i] = settings_.toColorsArray[i] & 0xFFFFFF;
    }

    u32 families = 0;
    if (version_ <= 9) {
        static SomFilePreComponents2 pre;
        in.read(SomFilePreComponents2Demarshal, &pre, "pre-components");
        const SomFilePreComponents1& p = pre.components;
        if (p.numTextures > SomMaxTextures)
            in.refuse("%u texture names, at most %u", p.numTextures, SomMaxTextures);
        numComponents_ = p.numComponents;
        numJoints_ = p.numJoints;
        families = p.numGeometryFamilies;
        perFamily_ = p.numGeometriesPerGeometryFamily;
        numMaterials_ = p.numTextures;
        for (u32 i = 0; i < p.numTextures; ++i) {
            const WChar* n = p.textureArray[i].name.chars();
            textureNames_.emplace_back(n ? n : u"");
        }
    } else {
        SomFilePreComponents10 pre{};
        in.read(SomFilePreComponents10Demarshal, &pre, "pre-components");
        if (pre.numMaterials > SomMaxMaterials)
            in.refuse("%u materials, at most %u", pre.numMaterials, SomMaxMaterials);
        numComponents_ = pre.numComponents;
        numJoints_ = pre.numJoints;
        families = pre.numGeometryFamilies;
        perFamily_ = pre.numGeometriesPerGeometryFamily;
        numMaterials_ = pre.numMaterials;
        if (in.left() < 2)
            in.refuse("material block length missing at byte %u", in.pos());
        const u32 blockLength = u32(in.here()[0]) | u32(in.here()[1]) << 8;
        if (blockLength < 2 || blockLength > in.left())
            in.refuse("material block of %u bytes with %u left", blockLength, in.left());
        materialBlock_.emplace_back(in.here() + 2, blockLength - 2);
        in.skip(blockLength, "material block");
    }
    // Counts that size tables are bounded by what the file can hold.
    if (numJoints_ > in.left() || numComponents_ > in.left() || families > in.left() || perFamily_ > in.left() ||
        u64(families) * perFamily_ > in.left())
        in.refuse("counts beyond the file: %u joints, %u components, %u families of %u", numJoints_,
                  numComponents_, families, perFamily_);

    if (numJoints_ > 0) {
        jointPositions_.resize(numJoints_);
        for (SomTriple& t : jointPositions_)
            in.read(SomTripleDemarshal, &t, "joint position");
        parents_.resize(numJoints_ + 1);
        oris_.resize(numJoints_ + 1);
        names_.resize(numJoints_ + 1);
        for (auto& r : parents_) {
            in.read(SomSkeletonJointParentIndexDemarshal, &r, "joint parent");
            if (r.parentIndex > numJoints_)
                in.refuse("joint parent %u of %u joints", r.parentIndex, numJoints_);
        }
        for (auto& r : oris_)
            in.read(SomSkeletonJointMaxWorldOriDemarshal, &r, "joint orientation");
        for (auto& r : names_)
            in.read(SomSkeletonJointNameDemarshal, &r, "joint name");
    }

    if (version_ >= 8) {
        SomFileCollisionsHeader ch{};
        in.read(SomFileCollisionsHeaderDemarshal, &ch, "collisions header");
        collisionSection_ = true;
        if (ch.numCollisionMeshes > in.left())
            in.refuse("%u collision meshes beyond the file", ch.numCollisionMeshes);
        for (u32 m = 0; m < ch.numCollisionMeshes; ++m) {
            SomFileCollisionMeshHeader mh{};
            in.read(SomFileCollisionMeshHeaderDemarshal, &mh, "collision mesh header");
            if (mh.geometryFamilyIndex >= families)
                in.refuse("collision mesh for family %u of %u", mh.geometryFamilyIndex, families);
            if (mh.numVertices > in.left() || mh.numPolygons > in.left() || mh.totalNumIndices > in.left())
                in.refuse("collision mesh counts beyond the file");
            CollisionMeshSource mesh;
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
            if (total != mh.totalNumIndices)
                in.refuse("collision mesh of %u indices announces %u", total, mh.totalNumIndices);
            meshes_.push_back(std::move(mesh));
        }
    }

    sources_.resize(numComponents_);
    for (ComponentSource& c : sources_) {
        u32 numPairs = 0;
        if (version_ >= 9) {
            SomFileComponentHeader9 h{};
            in.read(SomFileComponentHeader9Demarshal, &h, "component header");
            numPairs = h.v1.numVbufIbufs;
            c.scale = h.scale;
        } else {
            SomFileComponentHeader1 h{};
            in.read(SomFileComponentHeader1Demarshal, &h, "component header");
            numPairs = h.numVbufIbufs;
        }
        if (numPairs > in.left())
            in.refuse("%u buffer pairs beyond the file", numPairs);
        c.pairs.resize(numPairs);
        for (PairSource& ps : c.pairs) {
            SomVbufIbufDesc1& d = ps.desc;
            if (version_ >= 10) {
                SomFileVbufIbufHeader10 h{};
                in.read(SomFileVbufIbufHeader10Demarshal, &h, "buffer header");
                d.numJointIndexes = h.numJointIndexes;
                for (u32 j = 0; j < 8; ++j)
                    d.jointIndex[j] = u8(h.jointIndex[j]);
                d.materialIndex = s32(h.materialIndex);
                ps.fileVertexFormat = h.fileVertexFormat;
                d.renVertexFormat = h.renVertexFormat;
                d.fileIbufType = h.fileIbufType;
                d.numVertices = h.numVertices;
                d.numIndexes = h.numIndexes;
                if (u32(d.materialIndex) >= numMaterials_)
                    in.refuse("material %d of %u", d.materialIndex, numMaterials_);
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
                for (u32 t = 0; t < std::min<u32>(h.numTextureIndexes, 8); ++t)
                    if (h.textureIndex[t] >= numMaterials_)
                        in.refuse("texture %u of %u", h.textureIndex[t], numMaterials_);
                ps.fileVertexFormat = h.fileVertexFormat;
                d.renVertexFormat = h.renVertexFormat;
                d.fileIbufType = h.fileIbufType;
                d.numVertices = h.numVertices;
                d.numIndexes = h.numIndexes;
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
            if (!RenIsModelVertexFormat(d.renVertexFormat))
                in.refuse("render vertex format 0x%x", d.renVertexFormat);
            const int vertexSize = SomFileVertexSize(ps.fileVertexFormat, c.scale != 0);
            if (vertexSize <= 0)
                in.refuse("file vertex format 0x%x", ps.fileVertexFormat);
            if (u64(vertexSize) * d.numVertices > in.left())
                in.refuse("%u vertices of %d bytes run past the end", d.numVertices, vertexSize);
            ps.vertexData = in.here();
            ps.vertexBytes = u32(vertexSize) * d.numVertices;
            in.skip(ps.vertexBytes, "vertex data");
            if (version_ >= 9 && d.numIndexes > SomMaxIndexesPerBuffer)
                in.refuse("%u indexes in one buffer, at most %u", d.numIndexes, SomMaxIndexesPerBuffer);
            if (d.numIndexes > in.left())
                in.refuse("%u indexes beyond the file", d.numIndexes);
            ps.indexes.resize(d.numIndexes);
            if (version_ >= 9) {
                u32 consumed = 0;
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
            for (u16 x : ps.indexes)
                if (x >= d.numVertices)
                    in.refuse("index %u of %u vertices", x, d.numVertices);
        }
    }

    lods_.assign(families, RenLodEntry{0, 0});
    geometryIndexes_.assign(size_t(families) * perFamily_, -1);
    for (u32 f = 0; f < families; ++f) {
        SomFileLodDistance ld{};
        in.read(SomFileLodDistanceDemarshal, &ld, "level-of-detail distance");
        lods_[f].lodDistance = ld.lodDistance;
        for (u32 g = 0; g < perFamily_; ++g) {
            SomFileGenericIndex gi{};
            in.read(SomFileGenericIndexDemarshal, &gi, "level-of-detail component");
            if (gi.index == 0xFFFFFFFFu)
                break;
            if (gi.index >= numComponents_)
                in.refuse("level-of-detail component %u of %u", gi.index, numComponents_);
            geometryIndexes_[f * perFamily_ + g] = s32(gi.index);
        }
    }
}

void LoadedSomAsset1::load(PoTbufChain* chain)
{
    const StringId name = owner_->ownerName();
    ZLOG(sLog, 5, u"LoadedSomAsset1::load start %s\n", name.chars());
    graphics_ = owner_->graphicsEnabled();
    fileSize_ = TbufChainLength(chain);
    std::vector<u8> copy(fileSize_);
    if (chain)
        chain->copyChainData(0, copy.data(), fileSize_);
    TbufChainDelete(chain, __FILE__, __LINE__);
    try {
        parse(copy.data(), fileSize_);
    } catch (const Refused& r) {
        refusal_ = r.why;
        const std::u16string why(r.why.begin(), r.why.end());
        ZLOG(sLog, 1, u"LoadedSomAsset1: %s refused: %s\n", name.chars(), why.c_str());
        unload();
        return;
    }

    // Materials: by texture name (versions 7 to 9) or embedded (10 and 11).
    PixMaterialFactory* factory = owner_->materialFactory();
    if (factory) {
        materialSet_ = NewImpMaterialSet1();
        materialSet_->setFactory(factory);
        materialSet_->setNumMaterials(int(numMaterials_));
        if (version_ <= 9) {
            for (u32 i = 0; i < numMaterials_; ++i)
                materialSet_->materialSet()->setMaterial(
                    int(i), factory->newMaterialFromTextureFile(textureNames_[i].c_str(), -1, name));
        } else {
            const u8* at = materialBlock_[0].first;
            u32 left = materialBlock_[0].second;
            for (u32 i = 0; i < numMaterials_; ++i) {
                PixMaterial* m = factory->newMaterial(u"$load$", name);
                int used = 0;
                if (m)
                    m->demarshal(at, left, &used);
                used = std::clamp(used, 0, int(left));
                at += used;
                left -= u32(used);
                materialSet_->materialSet()->setMaterial(int(i), m);
            }
        }
        materialSet_->seal();
    }
    if (graphics_ && version_ <= 9)
        numTextures_ = numMaterials_;

    if (numJoints_ > 0) {
        for (const SomTriple& t : jointPositions_)
            rootPositions_.emplace_back(t.x, t.y, t.z);
        if (!owner_->hasSkeletonAsset()) {
            PixLoadedSkeletonAsset* skeleton = owner_->skeletonAsset();
            skeleton->setParents(numJoints_, false, parents_.data());
            skeleton->setPositions(jointPositions_.data());
            skeleton->setNames(names_.data());
            skeleton->setOrientations(oris_.data(), true);
        }
    }

    if (!collisionSection_ || meshes_.empty()) {
        owner_->setCollisionSectionAbsent(true);
    } else if (!owner_->hasCollisionAssetTable()) {
        PoxLoadedCollisionAsset** table = owner_->makeCollisionAssetTable(u32(lods_.size()));
        for (const CollisionMeshSource& m : meshes_) {
            PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
            if (!asset->beginMesh(m.numVertices, m.numPolygons, m.totalNumIndices, m.centre, false)) {
                asset->release();
                continue;
            }
            if (table[m.family])
                table[m.family]->release();
            table[m.family] = asset;
            asset->setVertices(m.vertices.data(), nullptr, m.numVertices);
            u32 first = 0;
            for (u32 count : m.polygonCounts) {
                asset->addPolygon(count, &m.indices[first]);
                first += count;
            }
        }
    }

    if (graphics_)
        buildGeometry();
    sources_.clear();
    parents_.clear();
    oris_.clear();
    names_.clear();
    meshes_.clear();
    loaded_ = true;
    ZLOG(sLog, 5, u"LoadedSomAsset1::load finished %s\n", name.chars());
}

void LoadedSomAsset1::buildGeometry()
{
    PixRenVbufFactory* factory = owner_->vbufFactory();
    components_.resize(numComponents_);
    u32 totalPairs = 0;
    for (const ComponentSource& c : sources_)
        totalPairs += u32(c.pairs.size());
    pairs_.reserve(totalPairs);
    double radiusSq = 0;
    for (u32 ci = 0; ci < numComponents_; ++ci) {
        ComponentSource& src = sources_[ci];
        SomComponentDesc1& comp = components_[ci];
        comp.numVbufIbufs = u32(src.pairs.size());
        comp.firstVbufIbuf = u32(pairs_.size());
        comp.scale = u8(src.scale);
        comp.lowestHeight = FLT_MAX;
        comp.highestHeight = -FLT_MAX;
        s32 slots[4];
        int numSlots = 0;
        for (PairSource& ps : src.pairs) {
            SomVbufIbufDesc1 d = ps.desc;
            d.materialSlot = 4;
            if (d.materialIndex >= 0) {
                for (int k = 0; k < numSlots && d.materialSlot == 4; ++k)
                    if (slots[k] == d.materialIndex)
                        d.materialSlot = u8(k);
                if (d.materialSlot == 4 && numSlots < 4) {
                    slots[numSlots] = d.materialIndex;
                    d.materialSlot = u8(numSlots++);
                }
            }
            comp.vertexTotal += d.numVertices;
            // The weight from the height within the component, when the file has none.
            const bool weightFromHeight = (d.renVertexFormat & 2) && !(ps.fileVertexFormat & 2);
            if (weightFromHeight) {
                const int size = SomFileVertexSize(ps.fileVertexFormat, src.scale != 0);
                for (u32 v = 0; v < d.numVertices; ++v) {
                    RenFlexibleVertex fv{};
                    unsigned used = 0;
                    const float scale = src.scale ? std::ldexp(1.0f, int(src.scale) - 32) : 0.0f;
                    if (SomFileVertexToFlexible(ps.vertexData + size_t(v) * size, u32(size), &fv, &used,
                                                ps.fileVertexFormat, scale) == Ok) {
                        comp.lowestHeight = std::min(comp.lowestHeight, fv.y);
                        comp.highestHeight = std::max(comp.highestHeight, fv.y);
                    }
                }
            }
            pairs_.push_back(d);
        }
        for (u32 p = 0; p < comp.numVbufIbufs; ++p) {
            SomVbufIbufDesc1& d = pairs_[comp.firstVbufIbuf + p];
            const PairSource& ps = src.pairs[p];
            if (!factory)
                continue;
            d.factory = factory;
            d.vbuf = factory->newVbuf(int(d.numVertices), d.renVertexFormat, __FILE__, __LINE__);
            void* target = d.vbuf->beginUpdate();
            d.vbuf->setNumVertices(int(d.numVertices));
            unsigned read = 0, written = 0;
            SomVerticesToVbuf(ps.fileVertexFormat, d.renVertexFormat, nullptr, int(d.numVertices), ps.vertexData,
                              ps.vertexBytes, target, &read, &written, comp.lowestHeight, comp.highestHeight,
                              nullptr, nullptr, src.scale);
            d.vbuf->endUpdate();
            forEachPosition(d, [&](float x, float y, float z) {
                radiusSq = std::max(radiusSq, double(x) * x + double(y) * y + double(z) * z);
            });
            d.ibuf = factory->newIbuf(int(d.numIndexes), __FILE__, __LINE__);
            d.ibuf->setPrimitiveType(RenPrimitiveType(SomIbufTypeToRen(d.fileIbufType)));
            RenVertexIndex* out = d.ibuf->beginUpdate();
            d.ibuf->setNumIndexes(int(d.numIndexes));
            std::copy(ps.indexes.begin(), ps.indexes.end(), out);
            d.ibuf->endUpdate();
        }
    }
    boundingRadius_ = std::sqrt(radiusSq);
    for (u32 f = 0; f < lods_.size(); ++f)
        for (u32 g = 0; g < perFamily_; ++g) {
            const s32 c = geometryIndexes_[f * perFamily_ + g];
            if (c >= 0)
                lods_[f].numVertices += components_[u32(c)].vertexTotal;
        }
}

void LoadedSomAsset1::unload()
{
    for (SomVbufIbufDesc1& d : pairs_) {
        if (d.vbuf)
            d.vbuf->release();
        if (d.ibuf)
            d.ibuf->release();
    }
    pairs_.clear();
    components_.clear();
    if (materialSet_) {
        materialSet_->destroy();
        materialSet_ = nullptr;
    }
    rootPositions_.clear();
    lods_.clear();
    geometryIndexes_.clear();
    loaded_ = false;
}

} // namespace

PixLoadedSomAsset* NewLoadedSomAsset1(PixSomAssetOwner* owner, PoTbufChain* chain, PixEnvironment* env)
{
    auto* model = new LoadedSomAsset1(owner, env);
    model->load(chain);
    return model;
}
