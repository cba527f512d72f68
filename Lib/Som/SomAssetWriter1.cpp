/*
 * Collects a model piece by piece in memory and saves it in one go, either as a binary model file
 * or as C source text. Vertices and indexes are staged per triangle list, moved into a slot when
 * the list ends, and compressed into the geometry bytes when the component ends, because one scale
 * is derived from all its lists. Collision meshes are encoded at once into a buffer of their own.
 * Ending the file joins header, settings, materials, skeleton, collision, geometry and level table
 * in that order. Some errors latch and make the whole file fail, while others only refuse the
 * piece at hand. A single object plays all the writer roles, so one file is built at a time.
 */
#include "Som/SomAssetWriter1.h"

#include "LogApi/Log.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Math/Extent.h"
#include "Os/OsDialog.h"
#include "Ren/PixMaterial.h"
#include "Som/SomDasp.h"
#include "Som/SomModelFile.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Som");

// Returns the smallest exponent, biased by 32 and at least 33, whose power of two is not below h.
// For h = 5 the power goes 2, 4, 8 and the result is 35, since 2^(35-32) = 8. An h of 0 or up to 2
// gives 33.
u32 SomWriterScaleExponent(double h)
{
    u32 scale = 33;
    double o = 2;
    if (h > 0.00001)
        while (o < h) {
            o *= 2;
            ++scale;
        }
    return scale;
}

namespace {

// The channels of a vertex kind, from the letters after P.
enum Channel : u32
{
    // Bits that are combined per kind and steer which fields the source export declares and
    // prints. The binary path does not consult them; there the record type itself decides.
    ChW = 1,
    ChN = 2,
    ChC = 4,
    ChT = 8,
    ChTT = 16,
};

// A vertex with room for the channels of all kinds, in full precision. Channels that a kind lacks
// stay zero, and the position stays undivided until endComponent knows the scale.
struct Staged
{
    Triple p{0, 0, 0};
    double w = 0;
    Triple n{0, 0, 0};
    u32 c = 0;
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Fills and marshals the compressed twin of a kind: positions already divided by the component's
// power of two.
template <class R>
unsigned encode(unsigned (*marshal)(const R&, void*, unsigned), const Staged& s, void* out, unsigned room)
{
    // Each optional field is tested at compile time, so one template serves records with and
    // without it; a staged value whose field the record lacks is dropped.
    R r{};
    r.position = SomTripleC14{s.p.x(), s.p.y(), s.p.z()};
    if constexpr (requires { r.weight0; })
        r.weight0 = s.w;
    if constexpr (requires { r.normal; })
        r.normal = SomTripleC6{s.n.x(), s.n.y(), s.n.z()};
    if constexpr (requires { r.color; })
        r.color.externalRgba8 = s.c;
    if constexpr (requires { r.uv0; })
        r.uv0 = SomUvC18{s.u0, s.v0};
    if constexpr (requires { r.uv1; })
        r.uv1 = SomUvC18{s.u1, s.v1};
    // Returns the number of bytes written, which the caller appends to the geometry.
    return marshal(r, out, room);
}

using Encoder = unsigned (*)(const Staged&, void*, unsigned);

// One row per addVertex variant: how its vertices are named in the notice, printed in the source
// export, treated for normals and encoded.
struct Kind
{
    const char* name;  // the full-precision record staged
    u32 channels;
    bool unitNormal;  // normal made unit length instead of the notice
    Encoder encoder;
};

// Pasting C14Marshal onto the record name picks the marshal function, and its signature tells
// encode which compressed record to fill. The lambda captures nothing, so it converts to the plain
// Encoder pointer.
#define SOM_KIND(R, ch, unit) \
    {"struct " #R, ch, unit, [](const Staged& s, void* o, unsigned n) { return encode(R##C14Marshal, s, o, n); }}
// The order is fixed by the literal numbers the addVertex methods pass to add. For example
// addVertexPwnt passes 22, which is the SomVertexPwnt row with channels 1 + 2 + 8 = 11. A row
// inserted in the middle would shift the later kinds onto wrong encoders.
const Kind kKinds[24] = {
    SOM_KIND(SomVertexP, 0, false),
    SOM_KIND(SomVertexPc, ChC, false),
    SOM_KIND(SomVertexPct, ChC | ChT, false),
    SOM_KIND(SomVertexPctt, ChC | ChT | ChTT, false),
    SOM_KIND(SomVertexPt, ChT, false),
    SOM_KIND(SomVertexPtt, ChT | ChTT, false),
    SOM_KIND(SomVertexPw, ChW, false),
    SOM_KIND(SomVertexPwc, ChW | ChC, false),
    SOM_KIND(SomVertexPwct, ChW | ChC | ChT, false),
    SOM_KIND(SomVertexPwctt, ChW | ChC | ChT | ChTT, false),
    SOM_KIND(SomVertexPwt, ChW | ChT, false),
    SOM_KIND(SomVertexPwtt, ChW | ChT | ChTT, false),
    SOM_KIND(SomVertexPn, ChN, false),
    SOM_KIND(SomVertexPnc, ChN | ChC, false),
    SOM_KIND(SomVertexPnct, ChN | ChC | ChT, true),
    SOM_KIND(SomVertexPnctt, ChN | ChC | ChT | ChTT, true),
    SOM_KIND(SomVertexPnt, ChN | ChT, true),
    SOM_KIND(SomVertexPntt, ChN | ChT | ChTT, true),
    SOM_KIND(SomVertexPwn, ChW | ChN, false),
    SOM_KIND(SomVertexPwnc, ChW | ChN | ChC, false),
    SOM_KIND(SomVertexPwnct, ChW | ChN | ChC | ChT, false),
    SOM_KIND(SomVertexPwnctt, ChW | ChN | ChC | ChT | ChTT, false),
    SOM_KIND(SomVertexPwnt, ChW | ChN | ChT, true),
    SOM_KIND(SomVertexPwntt, ChW | ChN | ChT | ChTT, false),
};
#undef SOM_KIND

// A finished list that waits in its slot until the component ends. An empty one may have a null
// kind, which does no harm because kind is only used per vertex.
struct StoredList
{
    bool used = false;
    SomFileVbufIbufHeader10 header{};
    std::vector<Staged> vertices;
    std::vector<u16> indexes;
    const Kind* kind = nullptr;
};

// Small values print as 0 in the source export.
double tidy(double v) { return std::fabs(v) < 0.0001 ? 0.0 : v; }

class SomAssetWriter1 final : public PixSomWriter, public PixSomComponentWriter, public PixSomCollisionMeshWriter
{
public:
    SomAssetWriter1() { setError(u"No error."); }

    // PixSomWriter
    void beginFile() override
    {
        // Read before abortFile clears it. setSourceExport therefore has to precede beginFile, and
        // it holds for one file only.
        const bool exporting = sourceExport_;
        // Drops whatever an unfinished earlier file left behind, including its materials.
        abortFile();
        open_ = true;
        setError(u"No error.");
        exporting_ = exporting;
        text_.clear();
        // These macros give the time this source was compiled, not the time of the export.
        if (exporting_)
            print("/* SOM file version %s %s */\n", __DATE__, __TIME__);
        // The rest of the per-file state that abortFile leaves alone. The path and the material
        // factory are not reset and carry over to the next file.
        pre_ = SomFilePreComponents10{};
        numJoints_ = 0;
        positions_ = nullptr;
        names_ = nullptr;
        parents_ = nullptr;
        oris_ = nullptr;
        SomSettingsDefaults(&settings_);
        largestIndexes_ = largestVertices_ = 0;
        numCollisionMeshes_ = 0;
        resetMaterials();
    }
    const WChar* errorText() override { return error_.c_str(); }
    Result endFile() override
    {
        if (!open_) {
            setError(u"No file was begun.");
            return Error;
        }
        // A latched failure skips the writing altogether, so nothing is saved and errorText still
        // tells the cause.
        const bool ok = failed_ ? false : complete();
        // Runs on success and failure alike, so another attempt has to start from beginFile. The
        // error text survives it.
        abortFile();
        return ok ? Ok : Error;
    }
    // Returns the writer to its idle state without saving. It also ends each file, so whatever has
    // to outlive a file must not be cleared here.
    void abortFile() override
    {
        open_ = false;
        failed_ = false;
        geometry_.clear();
        lod_.clear();
        collision_.clear();
        exporting_ = false;
        sourceExport_ = false;
        resetMaterials();
        listNumber_ = componentNumber_ = lodNumber_ = 0;
        numComponents_ = 0;
        families_.clear();
        perFamily_ = 0;
        for (StoredList& l : slots_)
            l = StoredList{};
    }
    void setPathName(const StringId& path) override { path_ = path; }
    void setSourceExport(bool on) override { sourceExport_ = on; }
    void setSkeleton(u32 numJoints, const Triple* positions) override
    {
        numJoints_ = numJoints;
        // Only the pointer is kept. The caller's array must stay valid until endFile reads it, and
        // the same goes for the arrays in setJointArrays.
        positions_ = positions;
    }
    void setJointArrays(u32, const WChar* const* names, const u32* parents, const FastOri* oris) override
    {
        // These three arrays need one entry more than the joint count given to setSkeleton,
        // because complete reads them up to and including that index.
        names_ = names;
        parents_ = parents;
        oris_ = oris;
    }
    void setSettings(const SomSettings& settings) override { settings_ = settings; }
    // Returns the index of an earlier material with exactly this name, case included, or adds a
    // new one. Repeated names thus share one index, and indexes follow the order of first use.
    s32 materialIndexForName(const WChar* name) override
    {
        for (u32 i = 0; i < materials_.size(); ++i)
            if (materialNames_[i] == name)
                return s32(i);
        if (materials_.size() >= SomWriteMaxMaterials) {
            // Latches the failure, so the file will not be saved even if the caller ignores the
            // -1.
            fail(u"There are %d materials; only %d are allowed!\n", int(materials_.size()) + 1,
                 int(SomWriteMaxMaterials));
            return -1;
        }
        // Without a factory a null is stored. It still takes its place, so that materials_ and
        // materialNames_ keep matching indexes.
        PixMaterial* m = factory_ ? factory_->newMaterial(name, GetStringId(name)) : nullptr;
        materials_.push_back(m);
        materialNames_.emplace_back(name);
        return s32(materials_.size() - 1);
    }
    PixSomComponentWriter* beginComponent() override
    {
        // Counts components as they begin, for the file header; componentNumber_ counts them as
        // they end.
        ++numComponents_;
        componentLists_.clear();
        listsInComponent_ = 0;
        return this;
    }
    // Scales, compresses and appends the lists waiting in the slots, then empties the slots for
    // the next component.
    int endComponent() override
    {
        // The largest absolute coordinate over all lists of the component, as they share one
        // scale.
        double h = 0;
        for (u32 s = 0; s < listsInComponent_; ++s)
            for (const Staged& v : slots_[s].vertices)
                h = std::max({h, std::fabs(v.p.x()), std::fabs(v.p.y()), std::fabs(v.p.z())});
        const u32 scale = SomWriterScaleExponent(h);
        // The power of two behind the exponent. With a largest coordinate of 5 the scale is 35 and
        // the divisor 8, so 5 is stored as 0.625 and positions stay within -1 to 1.
        const double o = std::ldexp(1.0, int(scale) - 32);
        ZLOG(sLog, 4, u"Max Component is %g; curMax %g; scale %d\n", h, o, int(scale));
        u8 buf[256];
        // The scale goes in front of the lists so that a reader can undo the division. The marshal
        // call fills buf before put copies from it, a pattern used throughout this class.
        put(geometry_, buf, SomFileComponentHeader9Marshal(SomFileComponentHeader9{{listsInComponent_}, scale}, buf, sizeof buf));
        for (u32 s = 0; s < listsInComponent_; ++s) {
            StoredList& l = slots_[s];
            put(geometry_, buf, SomFileVbufIbufHeader10Marshal(l.header, buf, sizeof buf));
            for (const Staged& v : l.vertices) {
                // Works on a copy, so the staged vertex keeps its full-size position.
                Staged scaled = v;
                scaled.p = Triple(v.p.x() / o, v.p.y() / o, v.p.z() / o);
                put(geometry_, buf, l.kind->encoder(scaled, buf, sizeof buf));
            }
            if (!l.vertices.empty())
                ZLOG(sLog, 4, u"Wrote %d vertexes of size %d\n", int(l.vertices.size()), int(sizeof(Staged)));
            const u32 count = u32(l.indexes.size());
            ZLOG(sLog, 4, u"Index buffer size %d count %d\n", int(SomIndexWidth(count)), int(count));
            putIndexes(l.indexes);
            l = StoredList{};
        }
        // Checked once the component is already appended; the latched failure is what keeps the
        // oversized buffer from being saved.
        if (geometry_.size() > SomWriteBufferLengthMax)
            fail(u"The geometry takes %d bytes; only %d are allowed!\n", int(geometry_.size()),
                 int(SomWriteBufferLengthMax));
        if (exporting_) {
            // The list numbers run through the whole file, so this array can name its lists
            // without a component prefix. Refused lists never entered componentLists_ and are not
            // referenced.
            print("TriangleList * mesh_%d[] = {\n", int(componentNumber_));
            for (u32 n : componentLists_)
                print("  &triangle_list_%d,\n", int(n));
            print("};\n");
        }
        ++componentNumber_;
        return 0;
    }
    void beginLod(double lodDistance) override
    {
        // Opens a geometry family that collects component indexes until the next beginLod.
        families_.push_back({lodDistance, {}});
    }
    void endLod() override
    {
        if (families_.empty())
            return;
        const auto& components = families_.back().second;
        // The length of the longest family, which goes into the header. Families of 3 and 1
        // components give 3, and complete then has to mark the second one as short.
        perFamily_ = std::max(perFamily_, u32(components.size()));
        if (exporting_) {
            // The two struct types are declared once, ahead of the first level that uses them.
            if (lodNumber_ == 0)
                print("struct MeshRef {\n  unsigned int count;\n  TriangleList ** mesh;\n};\n"
                      "struct Lod {\n  unsigned int count;\n  MeshRef * meshes;\n};\n");
            print("MeshRef lod_refs_%d[] = {\n", int(lodNumber_));
            for (u32 c : components)
                print("  sizeof(mesh_%d)/sizeof(TriangleList*), &mesh_%d,\n", int(c), int(c));
            print("};\nLod lod_%d = {\n  %d, &lod_refs_%d,\n};\n", int(lodNumber_), int(components.size()),
                  int(lodNumber_));
        }
        ++lodNumber_;
    }
    void addGeometry(u32 componentIndex) override
    {
        // Components are named by the order in which they ended, starting at 0. Before the first
        // beginLod there is no family to add to, and the call is ignored.
        if (!families_.empty())
            families_.back().second.push_back(componentIndex);
    }
    PixSomCollisionMeshWriter* beginCollisionMesh(u32 geometryFamilyIndex) override
    {
        ++numCollisionMeshes_;
        mesh_ = SomFileCollisionMeshHeader{};
        mesh_.geometryFamilyIndex = geometryFamilyIndex;
        meshExtent_.clear();
        // The header's place is remembered because its counts and centre are known only at the
        // end. The header written now reserves the bytes that endCollisionMesh overwrites.
        meshAt_ = collision_.size();
        polygonsStarted_ = false;
        meshFamily_ = geometryFamilyIndex;
        u8 buf[64];
        put(collision_, buf, SomFileCollisionMeshHeaderMarshal(mesh_, buf, sizeof buf));
        if (exporting_)
            print("struct { float x, y, z; } collision_verts_%d[] = {\n", int(geometryFamilyIndex));
        return this;
    }
    int endCollisionMesh() override
    {
        // A mesh without vertices has its centre at the origin.
        Triple centre(0, 0, 0);
        if (meshExtent_.valid()) {
            const Triple lo = meshExtent_.minExtent(), hi = meshExtent_.maxExtent();
            // The middle of the bounding box, not the mean of the vertices: corners (0, 0, 0) and
            // (4, 2, 6) give (2, 1, 3).
            centre = Triple((lo.x() + hi.x()) / 2, (lo.y() + hi.y()) / 2, (lo.z() + hi.z()) / 2);
        }
        mesh_.meshCenter = SomTriple{centre.x(), centre.y(), centre.z()};
        u8 buf[64];
        const unsigned n = SomFileCollisionMeshHeaderMarshal(mesh_, buf, sizeof buf);
        std::memcpy(collision_.data() + meshAt_, buf, n);  // same size: only the values changed
        if (exporting_)
            print("};\n");
        return 0;
    }
    void setMaterialFactory(PixMaterialFactory* factory) override { factory_ = factory; }

    // PixSomComponentWriter
    void beginTriangleList() override
    {
        // Starts from a fresh header, so the setters for joints, formats, index type and material
        // must be called after this, once for each list. The values below stay in force where a
        // setter is not called.
        header_ = SomFileVbufIbufHeader10{};
        header_.maxJointIndexes = 8;
        header_.fileVertexFormat = 0xFFFFFFFF;
        header_.renVertexFormat = 0xFFFFFFFF;
        header_.fileIbufType = 7;
        staged_.clear();
        indexes_.clear();
        kind_ = nullptr;
    }
    int endTriangleList() override
    {
        // The slot is taken before the checks, so a refused list still occupies its position and
        // later lists keep theirs.
        const u32 slot = listsInComponent_++;
        if (slot >= SomWriteMaxListsPerComponent) {
            fail(u"There are %d lists in the component; only %d are allowed!\n", int(slot + 1),
                 int(SomWriteMaxListsPerComponent));
            // Brings the count back to the number of slots, so that endComponent does not run past
            // the end of slots_.
            listsInComponent_ = SomWriteMaxListsPerComponent;
            return 1;
        }
        if (indexes_.size() > SomWriteMaxIndexes) {
            // Unlike the slot overflow above, this does not latch: the caller gets 1 and the error
            // text, but the file can still be saved with an empty list here.
            setError(u"There are %d vertices in the buffer; only %d are allowed!\n", int(indexes_.size()),
                     int(SomWriteMaxIndexes));
            slots_[slot] = StoredList{};
            slots_[slot].used = true;  // an empty pair in its place
            return 1;
        }
        if (staged_.empty()) {
            setError(u"The list has no vertices.\n");
            slots_[slot] = StoredList{};
            slots_[slot].used = true;
            return 1;
        }
        // The counts are taken from what was actually staged, so callers do not supply them.
        header_.numVertices = u32(staged_.size());
        header_.numIndexes = u32(indexes_.size());
        StoredList& l = slots_[slot];
        l.used = true;
        l.header = header_;
        l.vertices = staged_;
        l.indexes = indexes_;
        l.kind = kind_;
        // The largest list of the whole file decides the format version in complete. Refused lists
        // return earlier and do not count.
        largestIndexes_ = std::max(largestIndexes_, u32(indexes_.size()));
        largestVertices_ = std::max(largestVertices_, u32(staged_.size()));
        if (exporting_) {
            // Closes the vertex array that add opened with the first vertex of the list.
            print("}; /* verts */\nunsigned short indices_%d[] = {\n", int(listNumber_));
            for (size_t i = 0; i < indexes_.size(); ++i) {
                print(" %d,", int(indexes_[i]));
                // Breaks the line after every sixteenth index.
                if (i % 16 == 15)
                    print("\n");
            }
            print(" }; /* indices */\n");
            if (listNumber_ == 0)
                print("struct TriangleList {\n  unsigned int material;\n  unsigned int numVertices; void * verts;\n"
                      "  unsigned int numIndices; unsigned short * indices;\n};\n");
            print("TriangleList triangle_list_%d = { %d, %d, verts_%d, %d, indices_%d }; /* material and trilist */\n",
                  int(listNumber_), int(header_.materialIndex), int(header_.numVertices), int(listNumber_),
                  int(header_.numIndexes), int(listNumber_));
        }
        // Numbered after the text above has used the value, so verts, indices and triangle_list of
        // one list share a number.
        componentLists_.push_back(listNumber_++);
        return 0;
    }
    // The header has eight joint places; a larger count is cut to 8, and setJointIndex ignores
    // places beyond them.
    void setNumJointIndexes(u32 n) override { header_.numJointIndexes = std::min<u32>(n, 8); }
    void setJointIndex(u32 i, u32 joint) override
    {
        if (i < 8)
            header_.jointIndex[i] = joint;
    }
    void setFileVertexFormat(u32 code) override { header_.fileVertexFormat = code; }
    void setRenVertexFormat(u32 code) override { header_.renVertexFormat = code; }
    void setFileIbufType(u32 code) override { header_.fileIbufType = code; }
    void setMaterialIndex(u32 index) override { header_.materialIndex = index; }

    // In this and the following methods the first argument is the row in kKinds, and channels the
    // kind lacks are passed as zero. The two have to be changed together.
    void addVertexP(const Triple& p) override { add(0, p, 0, {}, 0, 0, 0, 0, 0); }
    void addVertexPc(const Triple& p, u32 c) override { add(1, p, 0, {}, c, 0, 0, 0, 0); }
    void addVertexPct(const Triple& p, u32 c, float u, float v) override { add(2, p, 0, {}, c, u, v, 0, 0); }
    void addVertexPctt(const Triple& p, u32 c, float u, float v, float u1, float v1) override
    {
        add(3, p, 0, {}, c, u, v, u1, v1);
    }
    void addVertexPt(const Triple& p, float u, float v) override { add(4, p, 0, {}, 0, u, v, 0, 0); }
    void addVertexPtt(const Triple& p, float u, float v, float u1, float v1) override
    {
        add(5, p, 0, {}, 0, u, v, u1, v1);
    }
    void addVertexPw(const Triple& p, float w) override { add(6, p, w, {}, 0, 0, 0, 0, 0); }
    void addVertexPwc(const Triple& p, float w, u32 c) override { add(7, p, w, {}, c, 0, 0, 0, 0); }
    void addVertexPwct(const Triple& p, float w, u32 c, float u, float v) override { add(8, p, w, {}, c, u, v, 0, 0); }
    void addVertexPwctt(const Triple& p, float w, u32 c, float u, float v, float u1, float v1) override
    {
        add(9, p, w, {}, c, u, v, u1, v1);
    }
    void addVertexPwt(const Triple& p, float w, float u, float v) override { add(10, p, w, {}, 0, u, v, 0, 0); }
    void addVertexPwtt(const Triple& p, float w, float u, float v, float u1, float v1) override
    {
        add(11, p, w, {}, 0, u, v, u1, v1);
    }
    void addVertexPn(const Triple& p, const Triple& n) override { add(12, p, 0, n, 0, 0, 0, 0, 0); }
    void addVertexPnc(const Triple& p, const Triple& n, u32 c) override { add(13, p, 0, n, c, 0, 0, 0, 0); }
    void addVertexPnct(const Triple& p, const Triple& n, u32 c, float u, float v) override
    {
        add(14, p, 0, n, c, u, v, 0, 0);
    }
    void addVertexPnctt(const Triple& p, const Triple& n, u32 c, float u, float v, float u1, float v1) override
    {
        add(15, p, 0, n, c, u, v, u1, v1);
    }
    void addVertexPnt(const Triple& p, const Triple& n, float u, float v) override { add(16, p, 0, n, 0, u, v, 0, 0); }
    void addVertexPntt(const Triple& p, const Triple& n, float u, float v, float u1, float v1) override
    {
        add(17, p, 0, n, 0, u, v, u1, v1);
    }
    void addVertexPwn(const Triple& p, float w, const Triple& n) override { add(18, p, w, n, 0, 0, 0, 0, 0); }
    void addVertexPwnc(const Triple& p, float w, const Triple& n, u32 c) override { add(19, p, w, n, c, 0, 0, 0, 0); }
    void addVertexPwnct(const Triple& p, float w, const Triple& n, u32 c, float u, float v) override
    {
        add(20, p, w, n, c, u, v, 0, 0);
    }
    void addVertexPwnctt(const Triple& p, float w, const Triple& n, u32 c, float u, float v, float u1,
                         float v1) override
    {
        add(21, p, w, n, c, u, v, u1, v1);
    }
    void addVertexPwnt(const Triple& p, float w, const Triple& n, float u, float v) override
    {
        add(22, p, w, n, 0, u, v, 0, 0);
    }
    void addVertexPwntt(const Triple& p, float w, const Triple& n, float u, float v, float u1, float v1) override
    {
        add(23, p, w, n, 0, u, v, u1, v1);
    }
    // Stored in 16 bits, so callers must pass indexes no larger than 65535. Triangles and edges go
    // through here as well and count towards the same limit in endTriangleList.
    void addIndex(u32 i) override { indexes_.push_back(u16(i)); }
    void addTriangle(u32 a, u32 b, u32 c) override
    {
        addIndex(a);
        addIndex(b);
        addIndex(c);
    }
    void addEdge(u32 a, u32 b) override
    {
        addIndex(a);
        addIndex(b);
    }

    // PixSomCollisionMeshWriter
    void addCollisionVertex(const Triple& position) override
    {
        // The count must fit 16 bits. The vertex beyond the limit is not stored, and the latched
        // failure stops the file from being saved.
        if (mesh_.numVertices >= 65535) {
            fail(u"The collision mesh has %d vertices; only %d are allowed!\n", 65536, 65535);
            return;
        }
        meshExtent_.growToInclude(position);
        u8 buf[64];
        // Appended directly in call order, so a mesh's vertices must all be added before its first
        // polygon; afterwards they would land among the polygon bytes.
        put(collision_, buf,
            SomFileCollisionVertexMarshal(SomFileCollisionVertex{SomTriple{position.x(), position.y(), position.z()}},
                                          buf, sizeof buf));
        ++mesh_.numVertices;
        if (exporting_)
            print(" { %.5g, %.5g, %.5g, }, \n", tidy(position.x()), tidy(position.y()), tidy(position.z()));
    }
    int addCollisionPolygon(u32 count, const u32* indexes) override
    {
        // Checked, like the indexes below, before a byte is written, so a refused polygon leaves
        // no fragment in the buffer. The failure is not latched and the mesh can go on.
        if (count < 3 || count > 255 || mesh_.numPolygons >= 65535) {
            setError(u"A collision polygon of %d corners; from 3 to %d are allowed!\n", int(count), 255);
            return 1;
        }
        for (u32 i = 0; i < count; ++i)
            if (indexes[i] > 65535) {
                setError(u"Collision index %d is out of range!\n", int(indexes[i]));
                return 1;
            }
        u8 buf[16];
        put(collision_, buf, SomFileCollisionPolygonHeaderMarshal(SomFileCollisionPolygonHeader{count}, buf, sizeof buf));
        for (u32 i = 0; i < count; ++i)
            put(collision_, buf, SomFileCollisionIndexMarshal(SomFileCollisionIndex{indexes[i]}, buf, sizeof buf));
        // Kept in the in-memory header and written over the reserved one when the mesh ends.
        mesh_.totalNumIndices += count;
        ++mesh_.numPolygons;
        if (collision_.size() > SomWriteCollisionBufferLengthMax)
            fail(u"The collision meshes take %d bytes; only %d are allowed!\n", int(collision_.size()),
                 int(SomWriteCollisionBufferLengthMax));
        if (exporting_) {
            // The first polygon closes the vertex array in the source text and opens the polygon
            // array. endCollisionMesh then closes whichever of the two is open.
            if (!polygonsStarted_)
                print("};\nstruct { unsigned short count; unsigned short verts[15]; } collision_polys_%d[] = {\n",
                      int(meshFamily_));
            print(" { %d, {", int(count));
            for (u32 i = 0; i < count; ++i)
                print(" %d,", int(indexes[i]));
            print(" }, },\n");
        }
        polygonsStarted_ = true;
        return 0;
    }

private:
    // The common end of all addVertex methods: settles the normal, prints the vertex if source is
    // exported, and stages it.
    void add(int kindIndex, const Triple& p, double w, Triple n, u32 c, double u0, double v0, double u1, double v1)
    {
        const Kind& kind = kKinds[kindIndex];
        if (kind.unitNormal) {
            const double l = n.length();
            // A normal of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero normal has no
            // direction and stays zero, which also avoids the division by zero.
            if (l != 0)
                n = Triple(n.x() / l, n.y() / l, n.z() / l);
        } else {
            notice(kind.name);
        }
        if (exporting_) {
            // The first vertex of a list declares the struct, so its channels set the layout for
            // all the rows that follow.
            if (staged_.empty()) {
                print("struct {\n  struct { float x, y, z; } P;\n");
                if (kind.channels & ChW)
                    print("  float w;\n");
                if (kind.channels & ChN)
                    print("  struct { float x, y, z; } n;\n");
                if (kind.channels & ChC)
                    print("  unsigned int c;\n");
                if (kind.channels & ChT)
                    print("  struct { float u, v; } t0;\n");
                if (kind.channels & ChTT)
                    print("  struct { float u, v; } t1;\n");
                print("}\nverts_%d[] = {\n", int(listNumber_));
            }
            print(" { { %.5g, %.5g, %.5g, },", tidy(p.x()), tidy(p.y()), tidy(p.z()));
            if (kind.channels & ChW)
                print(" %.5g,", w);
            if (kind.channels & ChN)
                print(" { %.5g, %.5g, %.5g, },", tidy(n.x()), tidy(n.y()), tidy(n.z()));
            if (kind.channels & ChC)
                print(" 0x%x,", c);
            if (kind.channels & ChT)
                print(" { %.5g, %.5g, },", tidy(u0), tidy(v0));
            if (kind.channels & ChTT)
                print(" { %.5g, %.5g, },", tidy(u1), tidy(v1));
            print(" },\n");
        }
        staged_.push_back(Staged{p, w, n, c, u0, v0, u1, v1});
        // The last vertex decides the encoder for the whole list. All vertices of one list must
        // therefore come from the same addVertex variant.
        kind_ = &kind;
    }
    // Once per kind in a row: a log line and the dialog provider (which does not block under tests).
    void notice(const char* typeName)
    {
        // Only the previous kind is remembered, so the sequence P, P, Pc, P gives three notices.
        // The memory is not reset between files.
        if (noticeShown_ && lastNotice_ == typeName)
            return;
        noticeShown_ = true;
        lastNotice_ = typeName;
        char text[300];
        std::snprintf(text, sizeof text, "%s: update this case to deal with normals (or not)!", typeName);
        // Widens the text character by character for the log, which works because the kind names
        // are plain ASCII.
        const std::u16string line(text, text + std::strlen(text));
        ZLOG(sLog, 2, u"%s\n", line.c_str());
        OsDialogProvider()->show("", text, OsDialogButtons::Ok);
    }
    // A count of 0 appends nothing, so a marshal that writes nothing leaves no trace; where that
    // matters, the caller tests the count itself.
    void put(std::vector<u8>& to, const u8* bytes, unsigned n) { to.insert(to.end(), bytes, bytes + n); }
    void putIndexes(const std::vector<u16>& idx)
    {
        std::vector<u32> wide(idx.begin(), idx.end());
        // The width depends on how many indexes there are, not on their values.
        const u32 w = SomIndexWidth(u32(idx.size()));
        std::vector<u8> buf(SomIndexArrayBytes(u32(idx.size())) + 16);
        unsigned n = 0;
        switch (w) {
// Each width has its own array type and marshal function, hence one case per width. The array is
// static and reused between calls; only its first count entries belong to the current list, and
// two calls must not overlap.
#define SOM_W(W)                                                                                             \
    case W: {                                                                                                \
        static SomVertexIndexArray##W a;                                                                     \
        a.count = u32(idx.size());                                                                           \
        for (u32 i = 0; i < a.count; ++i)                                                                    \
            a.index[i].index = idx[i];                                                                       \
        n = SomVertexIndexArray##W##Marshal(a, buf.data(), u32(buf.size()));                                 \
        break;                                                                                               \
    }
            SOM_W(4) SOM_W(5) SOM_W(6) SOM_W(7) SOM_W(8) SOM_W(9) SOM_W(10) SOM_W(11) SOM_W(12) SOM_W(13) SOM_W(14)
            SOM_W(15)
#undef SOM_W
        default:
            // An unsupported width leaves n at 0, which is reported just below.
            break;
        }
        if (n == 0)
            fail(u"An index list of %d could not be written!\n", int(idx.size()));
        put(geometry_, buf.data(), n);
    }
    // Appends formatted text to the source export. The attribute lets the compiler check the
    // arguments; its positions are 2 and 3 because the hidden object pointer counts as 1.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // vsnprintf returns the length it would have needed. A 600-character result is therefore
        // cut to the 511 that the buffer holds, and a negative one, meaning an error, adds
        // nothing.
        if (n > 0)
            text_.append(line, size_t(std::min(n, int(sizeof line) - 1)));
    }
    // Formats with the narrow vsnprintf and widens the result, so formats should stay ASCII and
    // arguments have to match printf types. Text beyond 255 characters is cut.
    void setError(const WChar* format, ...)
    {
        char narrow[256];
        std::string f(format, format + std::char_traits<char16_t>::length(format));
        va_list args;
        va_start(args, format);
        vsnprintf(narrow, sizeof narrow, f.c_str(), args);
        va_end(args);
        error_.assign(narrow, narrow + std::strlen(narrow));
    }
    template <class... A>
    void fail(const WChar* format, A... args)
    {
        // Replaces the error text and latches, while setError alone lets the file continue. A
        // later setError can still overwrite the text but not the failure.
        setError(format, args...);
        failed_ = true;
    }
    void resetMaterials()
    {
        // Gives back the references taken from the factory. Names are cleared together with the
        // materials because the two are matched by index.
        for (PixMaterial* m : materials_)
            if (m)
                m->releaseMaterial();
        materials_.clear();
        materialNames_.clear();
    }

    bool complete()
    {
        // Source export shares the staging calls but saves the collected text instead of the
        // binary parts.
        if (exporting_)
            return completeSource();
        std::vector<u8> out;
        u8 buf[4096];
        SomFileHeader1 header{};
        header.typeVersion.type = 0x534F4D20;
        // One list with more than 4095 indexes or vertices moves the whole file to version 11;
        // with at most 4095 of each it stays at 10.
        header.typeVersion.version = largestIndexes_ > 4095 || largestVertices_ > 4095 ? 11 : 10;
        put(out, buf, SomFileHeader1Marshal(header, buf, sizeof buf));
        const unsigned settingsBytes = SomSettingsMarshal(settings_, buf, sizeof buf);
        if (settingsBytes == 0) {
            setError(u"The settings could not be written!\n");
            return false;
        }
        put(out, buf, settingsBytes);
        // The counts can be filled in only now, when the components, families and materials are
        // all known.
        pre_.numMaterials = u32(materials_.size());
        pre_.numComponents = numComponents_;
        pre_.numGeometryFamilies = u32(families_.size());
        pre_.numGeometriesPerGeometryFamily = perFamily_;
        pre_.numJoints = numJoints_;
        put(out, buf, SomFilePreComponents10Marshal(pre_, buf, sizeof buf));
        // Two bytes are held back for the length of the material block, which is known only after
        // the materials are written.
        const size_t blockAt = out.size();
        out.push_back(0);
        out.push_back(0);
        std::vector<u8> material(65536);
        for (PixMaterial* m : materials_) {
            const u32 n = m ? m->marshal(material.data(), u32(material.size())) : 0;
            put(out, material.data(), n);
        }
        // The length includes its own two bytes. Materials of 300 bytes give 302, stored low byte
        // first as 0x2E, 0x01. It has to fit 16 bits, hence the limit of 65535.
        const size_t blockLength = out.size() - blockAt;
        if (blockLength > 65535) {
            setError(u"The materials take %d bytes; only %d are allowed!\n", int(blockLength), 65535);
            return false;
        }
        out[blockAt] = u8(blockLength);
        out[blockAt + 1] = u8(blockLength >> 8);
        if (numJoints_ > 0) {
            // Checked here because setSkeleton and setJointArrays are separate calls and either
            // may have been left out. Without joints the whole section is omitted.
            if (!positions_ || !names_ || !parents_ || !oris_) {
                setError(u"The skeleton's arrays are missing!\n");
                return false;
            }
            // Positions run to numJoints_, but parents, orientations and names run one further.
            // Two joints give 2 positions and 3 of each of the others.
            for (u32 j = 0; j < numJoints_; ++j)
                put(out, buf, SomTripleMarshal(SomTriple{positions_[j].x(), positions_[j].y(), positions_[j].z()},
                                               buf, sizeof buf));
            for (u32 j = 0; j <= numJoints_; ++j)
                put(out, buf, SomSkeletonJointParentIndexMarshal(SomSkeletonJointParentIndex{parents_[j]}, buf,
                                                                 sizeof buf));
            for (u32 j = 0; j <= numJoints_; ++j) {
                SomSkeletonJointMaxWorldOri o{};
                oris_[j].marshalAnimationDasp(&o.ori);
                put(out, buf, SomSkeletonJointMaxWorldOriMarshal(o, buf, sizeof buf));
            }
            for (u32 j = 0; j <= numJoints_; ++j) {
                const unsigned n = SomSkeletonJointNameMarshal(
                    SomSkeletonJointName{StringIdToStringIdLeaky(GetStringId(names_[j]))}, buf, sizeof buf);
                // A name that does not marshal aborts the save, as skipping it would shift all
                // later names by one joint.
                if (n == 0) {
                    setError(u"Joint name %d cannot be written!\n", int(j));
                    return false;
                }
                put(out, buf, n);
            }
        }
        put(out, buf, SomFileCollisionsHeaderMarshal(SomFileCollisionsHeader{1, numCollisionMeshes_}, buf, sizeof buf));
        // Both buffers are already in file form and are copied unchanged. Collision meshes precede
        // the geometry whatever the order in which they were built.
        out.insert(out.end(), collision_.begin(), collision_.end());
        out.insert(out.end(), geometry_.begin(), geometry_.end());
        // The level table: each family's indexes, ended by -1 only when it is short.
        for (const auto& [distance, components] : families_) {
            put(out, buf, SomFileLodDistanceMarshal(SomFileLodDistance{distance}, buf, sizeof buf));
            for (u32 c : components)
                put(out, buf, SomFileGenericIndexMarshal(SomFileGenericIndex{c}, buf, sizeof buf));
            // With a longest family of 3, a family of one component writes its index and then -1,
            // while a family of three writes just its three indexes.
            if (components.size() < perFamily_)
                put(out, buf, SomFileGenericIndexMarshal(SomFileGenericIndex{0xFFFFFFFFu}, buf, sizeof buf));
        }
        // The disk is touched only here, so the errors above leave no partial file.
        if (!LocalFileBsaveAsPathName(path_, out.data(), out.size())) {
            setError(u"The file could not be saved.\n");
            return false;
        }
        return true;
    }
    // Adds the material and level lookup functions to the text printed so far and saves it. The
    // lists, meshes and levels are already in text_, as they were printed while being built.
    bool completeSource()
    {
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        PrintMaterialStruct(&chain, u"Material");
        std::string text = utf8(chain);
        text += ";\n";
        // Indexes whose material is not null. The others get no function and no case, so the
        // generated get_material returns false for them.
        std::vector<u32> present;
        for (u32 i = 0; i < materials_.size(); ++i) {
            if (!materials_[i])
                continue;
            present.push_back(i);
            text += "void get_material_" + std::to_string(i) + "( Material & mtl ) {\n";
            PoPrintableTbufChain values(__FILE__, __LINE__);
            PrintMaterialValues(materials_[i], &values, u"  mtl.");
            text += utf8(values) + "}\n\n";
        }
        text += "bool get_material( unsigned int i, Material & m ) {\n  switch( i ) {\n";
        for (u32 i : present)
            text += "  case " + std::to_string(i) + ": get_material_" + std::to_string(i) + "( m ); break;\n";
        text += "  default: return false;\n  }\n  return true;\n}\n\n";
        text += "bool get_lod( unsigned int i, Lod & l ) {\n  switch( i ) {\n";
        // Counts the levels that were ended, which are exactly those with a printed lod_ variable.
        for (u32 i = 0; i < lodNumber_; ++i)
            text += "  case " + std::to_string(i) + ": l = lod_" + std::to_string(i) + "; break;\n";
        text += "  default: return false;\n  }\n  return true;\n};\n";
        text_ += text;
        if (!LocalFileBsaveAsPathName(path_, text_.data(), text_.size())) {
            setError(u"The file could not be saved.\n");
            return false;
        }
        return true;
    }
    static std::string utf8(PoPrintableTbufChain& chain)
    {
        // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two
        // units. The string starts at this upper bound and is then cut to the bytes actually
        // written.
        std::string out(size_t(chain.length()) * 3 + 4, '\0');
        const u32 n = chain.extractUtf8(out.data(), u32(out.size()));
        out.resize(n);
        return out;
    }

    // sourceExport_ is the request for the next file, while exporting_ is the mode of the current
    // one. failed_ stays set until the file is ended or aborted.
    bool open_ = false, failed_ = false, exporting_ = false, sourceExport_ = false;
    std::u16string error_;
    std::string text_;
    StringId path_;
    SomFilePreComponents10 pre_{};
    SomSettings settings_{};
    u32 numJoints_ = 0;
    // This and the three joint arrays below are borrowed from the caller, not owned.
    const Triple* positions_ = nullptr;
    const WChar* const* names_ = nullptr;
    const u32* parents_ = nullptr;
    const FastOri* oris_ = nullptr;
    std::vector<u8> geometry_, lod_, collision_;
    u32 largestIndexes_ = 0, largestVertices_ = 0;
    u32 numCollisionMeshes_ = 0;
    SomFileCollisionMeshHeader mesh_{};
    Extent meshExtent_;
    // An offset rather than a pointer, because collision_ may move its storage as it grows.
    size_t meshAt_ = 0;
    bool polygonsStarted_ = false;
    u32 meshFamily_ = 0;
    // listNumber_ counts accepted lists across the file, while listsInComponent_ counts slots and
    // starts over with each component.
    u32 listNumber_ = 0, componentNumber_ = 0, lodNumber_ = 0, numComponents_ = 0;
    std::vector<u32> componentLists_;
    u32 listsInComponent_ = 0;
    // One entry per level: its distance and the component indexes added to it.
    std::vector<std::pair<double, std::vector<u32>>> families_;
    u32 perFamily_ = 0;
    // Used again by each component; endComponent empties the slots it has written.
    StoredList slots_[SomWriteMaxListsPerComponent];
    SomFileVbufIbufHeader10 header_{};
    std::vector<Staged> staged_;
    std::vector<u16> indexes_;
    const Kind* kind_ = nullptr;
    // Holds one reference per non-null entry, given back by resetMaterials. The position in the
    // vector is the material index handed to callers.
    std::vector<PixMaterial*> materials_;
    std::vector<std::u16string> materialNames_;
    PixMaterialFactory* factory_ = nullptr;
    bool noticeShown_ = false;
    std::string lastNotice_;
};

} // namespace

PixSomWriter* GetSomAssetWriter()
{
    // Created on the first call and never deleted. All callers get the same writer, so beginFile
    // by one of them discards the unfinished file of another.
    static SomAssetWriter1* writer = new SomAssetWriter1();
    return writer;
}
