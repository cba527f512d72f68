/*
 * Gathers pieces, sorts them into groups and turns each group into one vertex buffer, one index
 * buffer and a bundle drawn in a single call. Between beginGag and compile, each piece is reset by
 * beginSubGag, filled by the setters and filed by endSubGag; compile then sends every group
 * through compileGroup, which plans the field layout once and writes the pieces one after another.
 * Positions are transformed on the way, while the other kept fields are copied byte for byte. A
 * finished gag stays listed in the aggregator until the caller, the termination of the calling fid
 * or releaseAll releases it.
 */
#include "Ren/RenGeometryAggregator.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"

#include <cstring>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Graphics");

// One piece as the setters described it. The vertex, index and value arrays are borrowed: filing a
// piece copies this record but not the arrays, which are read only in compile and must stay valid
// and unchanged until then.
struct SubGagDesc
{
    const u8* vertices = nullptr;
    int vertexCount = 0;
    u32 format = 0;
    int indexCount = 0;
    const RenVertexIndex* indices = nullptr;
    RenPrimitiveType primitiveType = RenPrimitiveNone;
    const float* values = nullptr;
    Mat4Float blend[2];
    Triple position = Triple(0, 0, 0);
    FastOri orientation = FastOri::identity();
};

// Pieces that can share buffers because material, primitive type and format agree. The vertex
// count is the running sum over the pieces; it sizes the vertex buffer and is kept within
// RenGagGroupVertexLimit.
struct SubGagGroup
{
    PixMaterial* material = nullptr;
    RenPrimitiveType primitiveType = RenPrimitiveNone;
    u32 format = 0;
    int vertexCount = 0;
    std::vector<int> pieces;  // into the builder's pieces, in filing order; the list runs from the back
};

// The result for one group. It owns a reference to the bundle, to both buffers and, when there is
// a material, one hold on it; releaseCompiledGag gives them all back.
struct CompiledSubGagGroup
{
    PixRenUpdatableVbuf* vbuf = nullptr;
    PixRenUpdatableIbuf* ibuf = nullptr;
    PixRenBbuf* bundle = nullptr;
    PixMaterial* material = nullptr;
    bool uniform = false;
    u32 storedColor = 0;
    u32 rgb = 0;
    u8 alpha = 0;
    // The point from which the group's vertices are measured.
    Triple origin = Triple(0, 0, 0);
};

// Two doubles worked on lane by lane (x and y); each lane does exactly the scalar operations.
typedef double Pair __attribute__((vector_size(16)));

// The position's way through a piece: blend transform 0 (row vectors, x' = m0 x + m4 y + m8 z +
// m12), optionally blended with transform 1 by the vertex weight, then the orientation's axes and
// the piece's offset, all in double precision with the operations in that fixed order. Each
// matrix row keeps x and y as a pair and z apart.
struct PositionPath
{
    struct Rows
    {
        Pair xy[4];  // per input coordinate (x, y, z, translation)
        double z[4];

        void load(const Mat4Float& m)
        {
            // Only the first three elements of each row of four are taken. The fourth column is
            // ignored, so a transform is treated as affine and there is no division by w.
            for (int row = 0; row < 4; ++row) {
                const float* e = m.elements() + 4 * row;
                xy[row] = Pair{e[0], e[1]};
                z[row] = e[2];
            }
        }
        void apply(double x, double y, double zIn, Pair* outXy, double* outZ) const
        {
            *outXy = xy[0] * x + xy[1] * y + xy[2] * zIn + xy[3];
            *outZ = z[0] * x + z[1] * y + z[2] * zIn + z[3];
        }
    };

    Rows m0, m1, axes;  // axes: right, up, back, then the offset as the translation

    PositionPath(const SubGagDesc& piece, const Triple& offset)
    {
        m0.load(piece.blend[0]);
        m1.load(piece.blend[1]);
        const double x = piece.orientation.x, y = piece.orientation.y, z = piece.orientation.z,
                     w = piece.orientation.w;
        // Turns the quaternion into the images of the three unit axes, one per row. With z = w =
        // 0.7071, a quarter turn about z, row 0 becomes (0, 1, 0) and row 1 becomes (-1, 0, 0).
        // The quaternion must have unit length, or the rows scale the piece as well as turn it.
        axes.xy[0] = Pair{1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + z * w)};
        axes.z[0] = 2.0 * (x * z - y * w);
        axes.xy[1] = Pair{2.0 * (x * y - z * w), 1.0 - 2.0 * (x * x + z * z)};
        axes.z[1] = 2.0 * (y * z + x * w);
        axes.xy[2] = Pair{2.0 * (x * z + y * w), 2.0 * (y * z - x * w)};
        axes.z[2] = 1.0 - 2.0 * (x * x + y * y);
        // The offset sits in the translation row, so it is added after the turn and is not rotated
        // itself.
        axes.xy[3] = Pair{offset.x(), offset.y()};
        axes.z[3] = offset.z();
    }

    void apply(const float* in, bool weighted, float weight, u8* out) const
    {
        const double x = in[0], y = in[1], z = in[2];
        Pair movedXy;
        double movedZ;
        m0.apply(x, y, z, &movedXy, &movedZ);
        if (weighted) {
            const double w = weight;
            Pair otherXy;
            double otherZ;
            m1.apply(x, y, z, &otherXy, &otherZ);
            // The weight is the share of transform 0: at 1 transform 1 has no effect, at 0.25 it
            // supplies three quarters of the position.
            movedXy = w * movedXy + (1.0 - w) * otherXy;
            movedZ = w * movedZ + (1.0 - w) * otherZ;
        }
        Pair turnedXy;
        double turnedZ;
        axes.apply(movedXy[0], movedXy[1], movedZ, &turnedXy, &turnedZ);
        // The only rounding to float, after all the steps are done.
        const float f[3] = {static_cast<float>(turnedXy[0]), static_cast<float>(turnedXy[1]),
                            static_cast<float>(turnedZ)};
        // Copied as bytes because out is a byte pointer into a packed vertex and need not be
        // aligned for a float.
        for (int i = 0; i < 3; ++i)
            std::memcpy(out + i * sizeof(float), &f[i], sizeof(float));
    }
};

// How the fields after the position move from the input layout to the output one. The fields
// keep their order; the input's weight and a dropped colour leave gaps. Whole copies when the two
// layouts are the same.
struct Passage
{
    bool sameLayout = false;
    bool weighted = false;     // the input has a weight
    int outWeight = -1;        // where the output's weight goes, or -1
    // At most two: the fields before a dropped colour and those after it.
    int runs = 0;
    int inAt[2] = {0, 0};
    int outAt[2] = {0, 0};
    int bytes[2] = {0, 0};
};

// Works out the moves once per group so that writePiece only has to replay them for each vertex.
// Take a 36-byte input with a weight and a colour at 28, and an output with neither: the rest
// starts at 16 in the input and 12 in the output, so the runs are 12 bytes from 16 to 12 and 4
// bytes from 32 to 24.
Passage planPassage(u32 inFormat, u32 outFormat, int inSize, int colorOffset)
{
    Passage p;
    // An output weight rules out the whole copy even when the formats are equal, because it is
    // filled from the piece's values and not from the input's weight.
    p.sameLayout = inFormat == outFormat && (outFormat & RenVertexWeight) == 0;
    p.weighted = (inFormat & RenVertexWeight) != 0;
    constexpr int PositionBytes = 12;
    const bool outWeight = (outFormat & RenVertexWeight) != 0;
    if (outWeight)
        p.outWeight = PositionBytes;
    const int inRest = PositionBytes + (p.weighted ? 4 : 0);
    const int outRest = PositionBytes + (outWeight ? 4 : 0);
    const bool colorDropped = (inFormat & RenVertexColor) != 0 && (outFormat & RenVertexColor) == 0;
    // Empty runs are left out, as when the dropped colour comes directly after the position or is
    // the last field.
    auto run = [&p](int in, int out, int bytes) {
        if (bytes <= 0)
            return;
        p.inAt[p.runs] = in;
        p.outAt[p.runs] = out;
        p.bytes[p.runs] = bytes;
        ++p.runs;
    };
    if (colorDropped) {
        run(inRest, outRest, colorOffset - inRest);
        run(colorOffset + 4, outRest + (colorOffset - inRest), inSize - colorOffset - 4);
    } else {
        run(inRest, outRest, inSize - inRest);
    }
    return p;
}

class RenGeometryAggregator1;

}  // namespace

struct CompiledGag final : public PixFidTerminationNotify
{
    void fidTerminated(unsigned, void*) override;

    std::vector<CompiledSubGagGroup> groups;  // the last compiled first
    bool usedVertexValues = false;
    void* registration = nullptr;
    RenGeometryAggregator1* aggregator = nullptr;
};

namespace {

class RenGeometryAggregator1 final : public PoxRenGeometryAggregator,
                                    public PixRenGeometryAggregator,
                                    public PixRenGagBuilder
{
public:
    RenGeometryAggregator1() = default;
    ~RenGeometryAggregator1() override { releaseAll(); }

    void setVbufFactory(PixRenVbufFactory* factory) override { factory_ = factory; }
    void setSpare(void* value) override { spare_ = value; }
    PixRenGeometryAggregator* aggregator() override { return this; }

    void clearConfiguredState() override
    {
        piece_ = SubGagDesc();
        open_ = false;
    }
    void releaseResources() override { releaseAll(); }

    // PixRenGeometryAggregator
    PixRenGagBuilder* beginGag() override
    {
        // The aggregator is its own builder, so one gag can be in progress at a time, and starting
        // another discards the pieces filed so far. The current material, primitive type, format
        // and use of vertex values carry over from the previous gag.
        groups_.clear();
        pieces_.clear();
        open_ = true;
        return this;
    }

    void releaseCompiledGag(CompiledGag* gag) override
    {
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        // The gag has to leave the list here, since releaseAll repeats until the list is empty.
        for (auto it = gags_.begin(); it != gags_.end(); ++it) {
            if (*it == gag) {
                gags_.erase(it);
                break;
            }
        }
        DefaultFidTerminationNotifier()->removeNotify(gag->registration);
        gag->registration = nullptr;
        // Gives back what compileGroup acquired, including the hold on the material.
        for (CompiledSubGagGroup& group : gag->groups) {
            group.bundle->release();
            group.vbuf->release();
            group.ibuf->release();
            PixMaterial* material = group.material;
            if (material != nullptr)
                FidGuardedCall(material, [material] { material->releaseMaterial(); });
        }
        delete gag;
    }

    void drawCompiledGag(PixRenderer* renderer, CompiledGag* gag) override
    {
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        // compile returns null without a factory, and a gag with no groups when no piece was
        // accepted; neither draws anything.
        if (gag == nullptr || gag->groups.empty())
            return;
        RenStateSlot* saved = renderer->pushState(0);
        renderer->setTransform(gag->groups.front().origin, FastOri::identity(), 1.0);
        for (CompiledSubGagGroup& group : gag->groups) {
            PixMaterial* material = group.material;
            if (material != nullptr)
                FidGuardedCall(material, [material, renderer] { material->configureRenderer(renderer); });
            // The colour was taken out of these vertices at compile time, so it has to be supplied
            // here. It is set after the material has configured the renderer, so the material's
            // settings cannot replace it.
            if (group.uniform) {
                renderer->setColor(group.rgb);
                renderer->setAlpha(group.alpha);
            }
            renderer->drawBbuf(group.bundle);
        }
        renderer->popState(saved);
    }

    void clearStats() override { stats_ = RenGagStats{}; }
    void stats(RenGagStats* out) override { *out = stats_; }

    // PixRenGagBuilder
    void beginSubGag() override
    {
        // Resets only what belongs to a single piece. The current material, primitive type and
        // format live outside piece_, so a piece that does not set a material is filed under the
        // one set before.
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        // Field by field: assigning a fresh record costs more than the piece's own calls.
        piece_.vertices = nullptr;
        piece_.vertexCount = 0;
        piece_.format = 0;
        piece_.indexCount = 0;
        piece_.indices = nullptr;
        piece_.primitiveType = RenPrimitiveNone;
        piece_.values = nullptr;
        // Identity transforms leave the positions as they are when the caller sets no blend
        // transform.
        piece_.blend[0].setIdentity();
        piece_.blend[1].setIdentity();
        piece_.position = Triple(0, 0, 0);
        piece_.orientation = FastOri::identity();
    }
    void setVertices(const RenGagVertices& v) override
    {
        piece_.vertices = static_cast<const u8*>(v.data);
        piece_.vertexCount = v.count;
        piece_.format = v.format;
        format_ = v.format;
    }
    void setIndices(const RenGagIndices& i) override
    {
        piece_.indexCount = i.count;
        piece_.indices = i.data;
        piece_.primitiveType = i.primitiveType;
        primitiveType_ = i.primitiveType;
    }
    void setPosition(const Triple& position) override { piece_.position = position; }
    void setOrientation(const FastOri& orientation) override { piece_.orientation = orientation; }
    void setMaterial(PixMaterial* material) override { material_ = material; }
    void setBlendTransform(int which, const Mat4Float& transform) override
    {
        // Any other number is ignored.
        if (which == 0 || which == 1)
            piece_.blend[which] = transform;
    }
    void setVertexValues(const float* values) override { piece_.values = values; }
    void setUseVertexValues(bool use) override { useValues_ = use; }

    void endSubGag() override
    {
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        // A piece that is empty, larger than a whole group may be, or in a format that is not a
        // model format is logged and dropped; the pieces already filed are unaffected.
        if (piece_.vertexCount <= 0 || piece_.vertexCount > RenGagGroupVertexLimit || !RenIsModelVertexFormat(format_)) {
            ZLOG(sLog, 2, u"RenGeometryAggregator::endSubGag - piece of %d vertices in format 0x%x refused\n",
                 piece_.vertexCount, static_cast<int>(format_));
            return;
        }
        // Takes the first group that matches and has room, beginning with the newest. If a group
        // has 32000 vertices, a piece of 1000 would make 33000, over the limit of 32767, so a
        // second group is opened; a later piece of 500 then meets that one first and brings it to
        // 1500.
        for (SubGagGroup& group : groups_) {
            if (group.material == material_ && group.primitiveType == primitiveType_ && group.format == format_ &&
                group.vertexCount + piece_.vertexCount <= RenGagGroupVertexLimit) {
                // The size before the push is the index the piece is about to get, so these two
                // lines must keep their order.
                group.pieces.push_back(static_cast<int>(pieces_.size()));
                pieces_.push_back(piece_);
                group.vertexCount += piece_.vertexCount;
                return;
            }
        }
        SubGagGroup group;
        group.material = material_;
        group.primitiveType = primitiveType_;
        group.format = format_;
        group.vertexCount = piece_.vertexCount;
        group.pieces.push_back(static_cast<int>(pieces_.size()));
        pieces_.push_back(piece_);
        // New groups go to the front, which is what makes the search above start with the newest.
        groups_.insert(groups_.begin(), std::move(group));
    }

    CompiledGag* compile() override
    {
        // The token tells which fid called, and the gag is tied to that fid's termination below.
        // The entry must be popped again, so the function keeps a single way out.
        void* token = FidPushEntryInner(static_cast<PixRenGeometryAggregator*>(this));
        const unsigned callingFid = FidCallingEntryFidId(token);
        open_ = false;
        CompiledGag* gag = nullptr;
        // Without a factory the result is null, and the filed pieces are still discarded below.
        if (factory_ != nullptr) {
            gag = new CompiledGag();
            gag->usedVertexValues = useValues_;
            gag->aggregator = this;
            // The list runs from newest to oldest and each result is put at the front, which turns
            // the order round: groups opened as A, B, C stand here as C, B, A and end up, and are
            // drawn, as A, B, C.
            for (SubGagGroup& group : groups_)
                gag->groups.insert(gag->groups.begin(), compileGroup(group));
            gag->registration = DefaultFidTerminationNotifier()->addFidNotify(callingFid, gag);
            gags_.push_back(gag);
            ++stats_.counters[6];
        }
        groups_.clear();
        pieces_.clear();
        FidPopEntry(token);
        return gag;
    }

private:
    CompiledSubGagGroup compileGroup(const SubGagGroup& group)
    {
        CompiledSubGagGroup out;
        const int inSize = RenVertexSize(group.format);
        const int colorOffset = RenVertexComponentOffset(RenVertexColor, group.format);
        // Uniform: the format has a colour and every vertex of every piece stores the same one.
        bool uniform = (group.format & RenVertexColor) != 0;
        u32 color = 0;
        bool first = true;
        for (int index : group.pieces) {  // any order will do here
            const SubGagDesc& piece = pieces_[index];
            // The scan stops at the first colour that differs, and the first vertex of the group
            // sets the colour to compare with.
            for (int v = 0; uniform && v < piece.vertexCount; ++v) {
                u32 c;
                std::memcpy(&c, piece.vertices + v * inSize + colorOffset, sizeof c);
                if (first)
                    color = c;
                else if (c != color)
                    uniform = false;
                first = false;
            }
        }
        out.uniform = uniform;
        if (uniform) {
            out.storedColor = color;
            // Swaps the lowest and third bytes and splits off the top one as alpha: a stored
            // 0x80112233 gives rgb 0x332211 and alpha 0x80.
            out.rgb = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
            out.alpha = static_cast<u8>(color >> 24);
        }
        // The input's weight is used up by the blend and is not passed on. With vertex values in
        // use the weight field comes back in the output, now holding the caller's value for each
        // vertex.
        u32 outFormat = group.format & ~RenVertexWeight;
        if (uniform)
            outFormat &= ~RenVertexColor;
        if (useValues_)
            outFormat |= RenVertexWeight;

        int indexTotal = 0;
        for (int index : group.pieces)
            indexTotal += pieces_[index].indexCount;
        ++stats_.counters[3];
        stats_.counters[2] += static_cast<u32>(group.pieces.size());
        stats_.counters[0] += static_cast<u32>(group.vertexCount);
        stats_.counters[1] += static_cast<u32>(indexTotal);
        if (uniform) {
            stats_.counters[4] += static_cast<u32>(group.pieces.size());
            stats_.counters[5] += static_cast<u32>(group.vertexCount);
        }

        out.vbuf = factory_->newVbuf(group.vertexCount, outFormat, __FILE__, __LINE__);
        // Asks for room for at least one index, so a group whose pieces have no indices still gets
        // a buffer; the count set below remains 0.
        out.ibuf = factory_->newIbuf(indexTotal > 0 ? indexTotal : 1, __FILE__, __LINE__);
        u8* vertexOut = static_cast<u8*>(out.vbuf->beginUpdate());
        RenVertexIndex* indexOut = out.ibuf->beginUpdate();
        const int outSize = RenVertexSize(outFormat);
        const Passage passage = planPassage(group.format, outFormat, inSize, colorOffset);
        // The piece filed last supplies the origin. It is also the first one written, with an
        // offset of zero.
        out.origin = pieces_[group.pieces.back()].position;
        int base = 0;
        int written = 0;
        for (auto it = group.pieces.rbegin(); it != group.pieces.rend(); ++it) {
            const SubGagDesc& piece = pieces_[*it];
            // Each piece numbers its vertices from 0, so its indices are moved up by the vertices
            // already written. With pieces of 4 and then 3 vertices filed, the second is written
            // first at base 0, and index 2 of the first becomes 5.
            for (int i = 0; i < piece.indexCount; ++i)
                indexOut[written++] = static_cast<RenVertexIndex>(piece.indices[i] + base);
            // Subtracting the origin before the positions are rounded to float keeps detail far
            // from the world's centre: pieces at x = 1000000 and 1000002.5 differ by just 2.5 in
            // the buffer.
            Triple offset = piece.position;
            offset.subtract(out.origin);
            writePiece(piece, group.format, passage, offset, vertexOut + base * outSize, outSize);
            base += piece.vertexCount;
        }
        out.vbuf->setNumVertices(group.vertexCount);
        out.vbuf->endUpdate();
        out.ibuf->setNumIndexes(indexTotal);
        out.ibuf->setPrimitiveType(group.primitiveType);
        out.ibuf->endUpdate();
        // Made only once both buffers are filled and their updates ended.
        out.bundle = factory_->newBbufCopy(out.vbuf, out.ibuf, __FILE__, __LINE__);
        out.material = group.material;
        PixMaterial* material = group.material;
        // Keeps the material for as long as the gag exists; releaseCompiledGag makes the matching
        // release.
        if (material != nullptr)
            FidGuardedCall(material, [material] { material->holdMaterial(); });
        return out;
    }

    // One piece's vertices into out, which is laid out in the output format.
    void writePiece(const SubGagDesc& piece, u32 format, const Passage& passage, const Triple& offset, u8* out,
                    int outSize) const
    {
        const int inSize = RenVertexSize(format);
        const PositionPath path(piece, offset);
        // This also copies the untransformed positions, which the loop then overwrites, so it has
        // to come first. Both strides are equal in this case.
        if (passage.sameLayout)
            std::memcpy(out, piece.vertices, static_cast<size_t>(piece.vertexCount) * static_cast<size_t>(inSize));
        for (int v = 0; v < piece.vertexCount; ++v) {
            const u8* in = piece.vertices + v * inSize;
            u8* to = out + v * outSize;
            float position[3];
            std::memcpy(position, in, sizeof position);
            float weight = 0.0f;
            if (passage.weighted)
                std::memcpy(&weight, in + sizeof position, sizeof weight);
            path.apply(position, passage.weighted, weight, to);
            if (passage.sameLayout)
                continue;
            if (passage.outWeight >= 0) {
                // A piece without values gets 0 for every vertex, so pieces with and without
                // values can share a group.
                const float value = piece.values != nullptr ? piece.values[v] : 0.0f;
                std::memcpy(to + passage.outWeight, &value, sizeof value);
            }
            // Input and output are separate buffers, so the runs cannot overlap.
            for (int r = 0; r < passage.runs; ++r)
                std::memcpy(to + passage.outAt[r], in + passage.inAt[r], static_cast<size_t>(passage.bytes[r]));
        }
    }

    void releaseAll()
    {
        // Each release removes its gag from the list, which is what ends the loop.
        while (!gags_.empty())
            releaseCompiledGag(gags_.back());
    }

    PixRenVbufFactory* factory_ = nullptr;
    void* spare_ = nullptr;
    SubGagDesc piece_;
    PixMaterial* material_ = nullptr;
    RenPrimitiveType primitiveType_ = RenPrimitiveNone;
    u32 format_ = 0;
    bool useValues_ = false;
    bool open_ = false;
    std::vector<SubGagGroup> groups_;
    std::vector<SubGagDesc> pieces_;  // of the open gag; the capacity stays for the next one
    std::vector<CompiledGag*> gags_;
    RenGagStats stats_{};
};

}  // namespace

void CompiledGag::fidTerminated(unsigned, void*)
{
    registration = nullptr;
    // This deletes the object the method is running on, so nothing may use a member after it.
    aggregator->releaseCompiledGag(this);
}

PoxRenGeometryAggregator* NewRenGeometryAggregator()
{
    // Deleting the aggregator releases the gags it still lists, so pointers to them must not be
    // used afterwards.
    return new RenGeometryAggregator1();
}

int RenCompiledGagGroupCount(const CompiledGag* gag)
{
    return static_cast<int>(gag->groups.size());
}

PixRenBbuf* RenCompiledGagBundle(const CompiledGag* gag, int group)
{
    // The group is not range-checked: it must be at least 0 and below RenCompiledGagGroupCount.
    return gag->groups[group].bundle;
}

Triple RenCompiledGagOrigin(const CompiledGag* gag, int group)
{
    return gag->groups[group].origin;
}
