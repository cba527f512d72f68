/*
 * Loads a model file into renderer buffers and answers questions about its levels, components and
 * bounds. load() copies the chain, has the whole file checked into file_, then fills the
 * materials, the owner's skeleton and collision assets and, with graphics on, the vertex and index
 * buffers; loaded_ is set last. Lookups go from family and geometry through geometryIndexes_ to a
 * component, and from there to its run of entries in pairs_. Without graphics components_ and
 * pairs_ stay empty and the component counts are 0. unload() releases what was built, for a
 * refused file and for the destructor.
 */
#include "Som/LoadedSomAsset1.h"

#include "Collision/LoadedCollisionAsset1.h"
#include "Env/EnvironmentIntegerPoller.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialSet1.h"
#include "Material/PixMaterialFactory.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomDasp.h"
#include "Som/SomModelFile.h"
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

namespace {

class LoadedSomAsset1 final : public PixLoadedSomAsset, public PixSomGeometry
{
public:
    LoadedSomAsset1(PixSomAssetOwner* owner, PixEnvironment* env) : owner_(owner)
    {
        // "forceToLod" n > 0 draws every model at level n - 1 (read every 5 seconds).
        if (env) {
            forcedLodPoller_ = NewEnvironmentIntegerPoller();
            forcedLodPoller_->setPollInterval(5.0);
            forcedLodPoller_->setEnvironment(env);
            forcedLodPoller_->setVariableName(GetStringId(u"forceToLod"));
            forcedLodPoller_->setDefaultValue(0);
            forcedLodPoller_->setRunMode(RunModeOperating);
        }
    }
    ~LoadedSomAsset1()
    {
        unload();
        if (forcedLodPoller_)
            forcedLodPoller_->deleteMe();
    }

    void load(PoTbufChain* chain);

    // PixLoadedSomAsset
    PixSomGeometry* geometry() override { return loaded_ ? this : nullptr; }
    bool graphicsEnabled() override { return graphics_; }
    void deleteMe() override { delete this; }
    u32 fileSize() override { return fileSize_; }
    const Triple* rootPositions() override { return rootPositions_.empty() ? nullptr : rootPositions_.data(); }
    bool isLoaded() override { return loaded_; }
    // Picks the first level whose distance is greater than x: with distances 10, 50 and 200, x =
    // 10 gives level 1 and x = 500 the last, 2. A forced value goes before the distances; with
    // three levels, 2 gives level 1 and 9 is held to level 2. Without levels the answer is -1.
    s32 selectLod(double x) override
    {
        const u32 n = u32(lods_.size());
        const u64 forced = forcedLodPoller_ ? forcedLodPoller_->value() : 0;
        if (forced != 0)
            return forced - 1 < n ? s32(forced - 1) : s32(n) - 1;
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
        // No material set, as without a factory, counts as not loaded; an empty slot in a set is
        // passed over.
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
        // Rows of perFamily_ entries, one row per family: with 3 per family, family 2 and geometry
        // 1 read entry 7.
        return geometryIndexes_[family * perFamily_ + geometry];
    }
    u32 totalVertices(const u32* codes, u32 count) override
    {
        u32 sum = 0;
        for (u32 i = 0; i < count; ++i) {
            // The component is in the upper 16 bits: 0x00050001 is component 5. One past the table
            // adds nothing.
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
        // numVbufIbufs is 0 for a component out of range, so components_[c] is not reached with a
        // bad index.
        for (u32 p = 0; p < numVbufIbufs(c); ++p)
            sum += pairs_[components_[c].firstVbufIbuf + p].numIndexes;
        return sum;
    }
    const SomVbufIbufDesc1* vbufIbuf(u32 c, u32 p) override
    {
        // Points into pairs_, so it is good only until unload() clears them.
        return p < numVbufIbufs(c) ? &pairs_[components_[c].firstVbufIbuf + p] : nullptr;
    }
    u32 numJoints() override { return numJoints_; }
    bool isLarge() override { return graphics_ && !lods_.empty() && lods_[0].numVertices > 1000; }
    u32 lodCount() override { return u32(lods_.size()); }
    const RenLodEntry* lodSet() override { return lods_.data(); }
    void setLodDistance(u32 index, double distance) override
    {
        if (index < lods_.size())
            lods_[index].lodDistance = distance;
    }
    u32 numTextures() override { return numTextures_; }
    void componentBounds(u32 c, Triple* min, Triple* max) override
    {
        // With no vertices to read, the start values come back and min lies above max.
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
    // Gives the greatest distance from the origin that a vertex reaches under its entry's
    // matrices. codes[2 * k] belongs with first[k] and second[k], so the arrays need count
    // matrices in the order of the codes; second may be null.
    double maxTransformedRadius(const Mat4Float* first, const Mat4Float* second, const u32* codes,
                                u32 count) override
    {
        double largest = 0;
        for (u32 k = 0; k < count; ++k) {
            const u32 code = codes[2 * k];
            const u32 c = code >> 16;
            // k still moves on, so later entries keep their own matrices.
            if (c >= components_.size())
                continue;
            for (u32 p = 0; p < components_[c].numVbufIbufs; ++p) {
                const SomVbufIbufDesc1& d = pairs_[components_[c].firstVbufIbuf + p];
                // Bit 0 of the code asks for blending; it also takes weights in the format and a
                // second matrix array.
                const bool blend = (code & 1u) != 0 && (d.renVertexFormat & RenVertexWeight) != 0 && second;
                forEachVertex(d, [&](const RenFlexibleVertex& v) {
                    const FastTriple at(v.x, v.y, v.z);
                    FastTriple a;
                    Mat4Float::mult(at, first[k], &a);
                    if (blend) {
                        FastTriple b;
                        Mat4Float::mult(at, second[k], &b);
                        const float w = v.weight;
                        // The weight belongs to the first matrix: 0.25 takes a quarter from it and
                        // three quarters from the second.
                        a = FastTriple(w * a.x + (1 - w) * b.x, w * a.y + (1 - w) * b.y, w * a.z + (1 - w) * b.z);
                    }
                    largest = std::max(largest, double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
                });
            }
        }
        return std::sqrt(largest);
    }

    void transformedBounds(u32 component, const Mat4Float& transform, Mat4Float* out) override
    {
        // Reads all the vertices again on each call; nothing is cached.
        Triple lo, hi;
        componentBounds(component, &lo, &hi);
        SomBox box;
        box.minX = float(lo.x());
        box.maxX = float(hi.x());
        box.minY = float(lo.y());
        box.maxY = float(hi.y());
        box.minZ = float(lo.z());
        box.maxZ = float(hi.z());
        Mat4Float boxMatrix;
        SomBoxToMatrix(box, &boxMatrix);
        // The box matrix comes first, so out holds the box as placed by transform, without fitting
        // it to the axes again.
        Mat4Float::mult(boxMatrix, transform, out);
    }

    u32 colorMap(u32* from, u32* to) override
    {
        // Copies the full SomMaxColorMapPairs entries whatever the answer is, so both arrays need
        // that much room.
        for (u32 i = 0; i < SomMaxColorMapPairs; ++i) {
            from[i] = colorFrom_[i];
            to[i] = colorTo_[i];
        }
        return numColorMap_;
    }

private:
    template <class F>
    void forEachVertex(const SomVbufIbufDesc1& d, F f)
    {
        // A pair without a buffer, being empty or made without a factory, has no vertices to
        // visit.
        if (!d.vbuf)
            return;
        const u8* base = static_cast<const u8*>(d.vbuf->data());
        const int size = RenVertexSize(d.renVertexFormat);
        for (u32 i = 0; i < d.numVertices; ++i) {
            // Cleared for each vertex, so nothing of the one before shows in fields the format
            // lacks.
            RenFlexibleVertex v{};
            RenFlexibleVertexFromVbuf(base + size_t(i) * size, d.renVertexFormat, &v);
            f(v);
        }
    }
    template <class F>
    void forEachPosition(const SomVbufIbufDesc1& d, F f)
    {
        forEachVertex(d, [&](const RenFlexibleVertex& v) { f(v.x, v.y, v.z); });
    }

    void buildGeometry();
    void unload();
    // One line as each step of a load ends.
    static void phase(const WChar* step) { ZLOG(sLog, 5, u"LoadedSomAsset1::load %s\n", step); }

    PixSomAssetOwner* owner_;
    bool graphics_ = false;
    bool loaded_ = false;
    u32 fileSize_ = 0;
    u32 version_ = 0;
    // Not cleared by unload(), so the reason can still be read after a refused load.
    std::string refusal_;
    PoxEnvironmentIntegerPoller* forcedLodPoller_ = nullptr;

    u32 numComponents_ = 0, numJoints_ = 0, perFamily_ = 0, numTextures_ = 0;
    SomSettings settings_{};
    u32 numColorMap_ = 0, colorFrom_[SomMaxColorMapPairs] = {}, colorTo_[SomMaxColorMapPairs] = {};
    double boundingRadius_ = 0;
    std::vector<Triple> rootPositions_;
    std::vector<RenLodEntry> lods_;
    // Family times perFamily_ plus geometry finds the entry: a component index, or a negative
    // value for none.
    std::vector<s32> geometryIndexes_;
    std::vector<SomComponentDesc1> components_;
    // The pairs of a component lie together from its firstVbufIbuf; each entry holds the
    // references to its buffers that unload() releases.
    std::vector<SomVbufIbufDesc1> pairs_;
    PoxMaterialSet* materialSet_ = nullptr;

    // The file as read, until it is built.
    SomModelFile file_;
};

// Takes the chain over and deletes it. A file that is refused leaves loaded_ false and the reason
// in refusal_.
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
    phase(u"phase1 (copy tbc)");
    // The whole file is read and checked before anything is built from it.
    if (!SomReadModelFile(copy.data(), fileSize_, &file_, &refusal_)) {
        const std::u16string why(refusal_.begin(), refusal_.end());
        ZLOG(sLog, 1, u"LoadedSomAsset1: %s refused: %s\n", name.chars(), why.c_str());
        unload();
        return;
    }
    version_ = file_.version;
    phase(u"phase2 (header demarshaled)");
    settings_ = file_.settings;
    phase(u"phase3 (settings demarshaled)");
    numColorMap_ = file_.numColorMap;
    for (u32 i = 0; i < SomMaxColorMapPairs; ++i) {
        colorFrom_[i] = file_.colorFrom[i];
        colorTo_[i] = file_.colorTo[i];
    }
    numComponents_ = file_.numComponents;
    numJoints_ = file_.numJoints;
    perFamily_ = file_.perFamily;
    lods_ = file_.lods;
    geometryIndexes_ = file_.geometryIndexes;

    // Materials: by texture name (versions 7 to 9) or embedded (10 and 11).
    phase(version_ <= 9 ? u"phase3.1a (SomFilePreComponents2Demarshal)" : u"phase3.1b (SomFilePreComponents10Demarshal)");
    if (version_ <= 9)
        phase(u"phase3.2a (loadTextures)");
    PixMaterialFactory* factory = owner_->materialFactory();
    // Without a factory materialSet_ stays null and materials() answers null.
    if (factory) {
        materialSet_ = NewImpMaterialSet1();
        materialSet_->setFactory(factory);
        materialSet_->setNumMaterials(int(file_.numMaterials));
        if (version_ <= 9) {
            for (u32 i = 0; i < file_.numMaterials; ++i)
                materialSet_->materialSet()->setMaterial(
                    int(i), factory->newMaterialFromTextureFile(file_.textureNames[i].c_str(), -1, name));
        } else {
            // Embedded materials lie one after the other without a table of offsets: where one
            // ends is known only from what its demarshal reports as used.
            const u8* at = file_.materialBlock[0].first;
            u32 left = file_.materialBlock[0].second;
            for (u32 i = 0; i < file_.numMaterials; ++i) {
                PixMaterial* m = factory->newMaterial(u"$load$", name);
                int used = 0;
                if (m)
                    m->demarshal(at, left, &used);
                // Keeps the position inside the block: with 40 bytes left, a reported 60 counts as
                // 40 and the next material gets 0.
                used = std::clamp(used, 0, int(left));
                at += used;
                left -= u32(used);
                materialSet_->materialSet()->setMaterial(int(i), m);
            }
        }
        materialSet_->seal();
    }
    if (graphics_ && version_ <= 9)
        numTextures_ = file_.numMaterials;
    phase(version_ <= 9 ? u"phase3.3a (buildMaterialsFromTextureNames)" : u"phase3.2b (loadMaterials)");
    phase(u"phase4 (pre-components)");

    phase(u"phase5 (identityPosArray)");
    if (numJoints_ > 0) {
        for (const SomTriple& t : file_.jointPositions)
            rootPositions_.emplace_back(t.x, t.y, t.z);
        // A skeleton the owner already has is left as it is; a new one is built without the master
        // root.
        if (!owner_->hasSkeletonAsset()) {
            PixLoadedSkeletonAsset* skeleton = owner_->skeletonAsset();
            skeleton->setParents(numJoints_, false, file_.parents.data());
            skeleton->setPositions(file_.jointPositions.data());
            skeleton->setNames(file_.names.data());
            skeleton->setOrientations(file_.oris.data(), true);
        }
    }

    phase(u"phase6 (loaded skeleton)");
    if (!file_.collisionSection || file_.meshes.empty()) {
        owner_->setCollisionSectionAbsent(true);
    } else if (!owner_->hasCollisionAssetTable()) {
        // One slot per level, so a mesh's family must be below lods_.size().
        PoxLoadedCollisionAsset** table = owner_->makeCollisionAssetTable(u32(lods_.size()));
        for (const SomCollisionMeshSource& m : file_.meshes) {
            PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
            if (!asset->beginMesh(m.numVertices, m.numPolygons, m.totalNumIndices, m.centre, false)) {
                // A mesh that cannot begin is dropped and its slot is left alone.
                asset->release();
                continue;
            }
            // When two meshes name the same family the later one stays, and the earlier is
            // released so that it is not leaked.
            if (table[m.family])
                table[m.family]->release();
            table[m.family] = asset;
            asset->setVertices(m.vertices.data(), nullptr, m.numVertices);
            // Polygons share one index array: counts 3 and 4 start at 0 and 3.
            u32 first = 0;
            for (u32 count : m.polygonCounts) {
                asset->addPolygon(count, &m.indices[first]);
                first += count;
            }
        }
    }

    phase(u"phase7 (loaded collision)");
    if (graphics_) {
        phase(u"phase7.1a");
        buildGeometry();
        phase(u"phase7.2a");
        phase(u"phase7.3a");
    } else {
        phase(u"phase7.1b");
        phase(u"phase7.2b");
    }
    // Only now, after buildGeometry has read the sources from it.
    file_ = SomModelFile{};
    // Last, because geometry() answers null until this is set.
    loaded_ = true;
    phase(u"phase8 (vertex info loaded)");
    ZLOG(sLog, 5, u"LoadedSomAsset1::load finished %s\n", name.chars());
}

// Works through each component twice. The first pass describes its pairs and finds the range of
// heights; the second fills the buffers, which needs the range of the whole component for vertices
// whose weight comes from their height.
void LoadedSomAsset1::buildGeometry()
{
    PixRenVbufFactory* factory = owner_->vbufFactory();
    components_.resize(numComponents_);
    u32 totalPairs = 0;
    for (const SomComponentSource& c : file_.sources)
        totalPairs += u32(c.pairs.size());
    pairs_.reserve(totalPairs);
    double radiusSq = 0;
    for (u32 ci = 0; ci < numComponents_; ++ci) {
        SomComponentSource& src = file_.sources[ci];
        SomComponentDesc1& comp = components_[ci];
        comp.numVbufIbufs = u32(src.pairs.size());
        comp.firstVbufIbuf = u32(pairs_.size());
        comp.scale = u8(src.scale);
        // An inverted range, which the first height read replaces; it stays so when no pair takes
        // its weight from the height.
        comp.lowestHeight = FLT_MAX;
        comp.highestHeight = -FLT_MAX;
        // The distinct materials of the component in order of first use, at most four. Indexes 7,
        // 2, 7 get slots 0, 1, 0; slot 4 means none, for a negative index or a fifth material.
        s32 slots[4];
        int numSlots = 0;
        for (SomPairSource& ps : src.pairs) {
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
                    // A scale of 20 gives 2 to the power -12, that is 1/4096; 0 means unscaled
                    // vertices.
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
            const SomPairSource& ps = src.pairs[p];
            // The pair keeps its place in pairs_, so firstVbufIbuf + p still finds the right one;
            // it just gets no buffers.
            if (!factory || (d.numVertices == 0 && d.numIndexes == 0))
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
            // Measured on the vertices as written to the buffer, and from the origin: (3, 4, 0)
            // gives 25 and a radius of 5.
            forEachPosition(d, [&](float x, float y, float z) {
                radiusSq = std::max(radiusSq, double(x) * x + double(y) * y + double(z) * z);
            });
            d.ibuf = factory->newIbuf(int(d.numIndexes), __FILE__, __LINE__);
            d.ibuf->setPrimitiveType(RenPrimitiveType(SomIbufTypeToRen(d.fileIbufType)));
            RenVertexIndex* out = d.ibuf->beginUpdate();
            d.ibuf->setNumIndexes(int(d.numIndexes));
            // The buffer was made for numIndexes entries, so ps.indexes must not hold more.
            std::copy(ps.indexes.begin(), ps.indexes.end(), out);
            d.ibuf->endUpdate();
        }
    }
    boundingRadius_ = std::sqrt(radiusSq);
    // A level's count is the sum over its row of geometryIndexes_; a component used by two levels
    // is counted in both.
    for (u32 f = 0; f < lods_.size(); ++f)
        for (u32 g = 0; g < perFamily_; ++g) {
            const s32 c = geometryIndexes_[f * perFamily_ + g];
            if (c >= 0)
                lods_[f].numVertices += components_[u32(c)].vertexTotal;
        }
}

// Also runs on an object with nothing built: absent buffers are skipped and the lists are cleared,
// so a second call releases nothing twice. The counts, version_ and refusal_ stay.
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

// Answers an object even when the file is refused; isLoaded() and refusal() tell. The chain is
// used up either way, and the caller ends the object with deleteMe().
PixLoadedSomAsset* NewLoadedSomAsset1(PixSomAssetOwner* owner, PoTbufChain* chain, PixEnvironment* env)
{
    auto* model = new LoadedSomAsset1(owner, env);
    model->load(chain);
    return model;
}
