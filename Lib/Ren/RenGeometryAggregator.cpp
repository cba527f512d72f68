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

struct SubGagGroup
{
    PixMaterial* material = nullptr;
    RenPrimitiveType primitiveType = RenPrimitiveNone;
    u32 format = 0;
    int vertexCount = 0;
    std::vector<SubGagDesc> pieces;  // in filing order; the group's list runs from the back
};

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
    Triple origin = Triple(0, 0, 0);
};

// Row vectors: x' = m0 x + m4 y + m8 z + m12.
Triple transformPoint(const Mat4Float& m, const Triple& p)
{
    const float* e = m.elements();
    return Triple(e[0] * p.x() + e[4] * p.y() + e[8] * p.z() + e[12],
                  e[1] * p.x() + e[5] * p.y() + e[9] * p.z() + e[13],
                  e[2] * p.x() + e[6] * p.y() + e[10] * p.z() + e[14]);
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
        groups_.clear();
        open_ = true;
        return this;
    }

    void releaseCompiledGag(CompiledGag* gag) override
    {
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        for (auto it = gags_.begin(); it != gags_.end(); ++it) {
            if (*it == gag) {
                gags_.erase(it);
                break;
            }
        }
        DefaultFidTerminationNotifier()->removeNotify(gag->registration);
        gag->registration = nullptr;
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
        if (gag == nullptr || gag->groups.empty())
            return;
        RenStateSlot* saved = renderer->pushState(0);
        renderer->setTransform(gag->groups.front().origin, FastOri::identity(), 1.0);
        for (CompiledSubGagGroup& group : gag->groups) {
            PixMaterial* material = group.material;
            if (material != nullptr)
                FidGuardedCall(material, [material, renderer] { material->configureRenderer(renderer); });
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
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        piece_ = SubGagDesc();
        piece_.blend[0].setIdentity();
        piece_.blend[1].setIdentity();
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
        if (which == 0 || which == 1)
            piece_.blend[which] = transform;
    }
    void setVertexValues(const float* values) override { piece_.values = values; }
    void setUseVertexValues(bool use) override { useValues_ = use; }

    void endSubGag() override
    {
        FidInnerScope scope(static_cast<PixRenGeometryAggregator*>(this));
        if (piece_.vertexCount <= 0 || piece_.vertexCount > RenGagGroupVertexLimit || !RenIsModelVertexFormat(format_)) {
            ZLOG(sLog, 2, u"RenGeometryAggregator::endSubGag - piece of %d vertices in format 0x%x refused\n",
                 piece_.vertexCount, static_cast<int>(format_));
            return;
        }
        for (SubGagGroup& group : groups_) {
            if (group.material == material_ && group.primitiveType == primitiveType_ && group.format == format_ &&
                group.vertexCount + piece_.vertexCount <= RenGagGroupVertexLimit) {
                group.pieces.push_back(piece_);
                group.vertexCount += piece_.vertexCount;
                return;
            }
        }
        SubGagGroup group;
        group.material = material_;
        group.primitiveType = primitiveType_;
        group.format = format_;
        group.vertexCount = piece_.vertexCount;
        group.pieces.push_back(piece_);
        groups_.insert(groups_.begin(), std::move(group));
    }

    CompiledGag* compile() override
    {
        void* token = FidPushEntryInner(static_cast<PixRenGeometryAggregator*>(this));
        const unsigned callingFid = FidCallingEntryFidId(token);
        open_ = false;
        CompiledGag* gag = nullptr;
        if (factory_ != nullptr) {
            gag = new CompiledGag();
            gag->usedVertexValues = useValues_;
            gag->aggregator = this;
            for (SubGagGroup& group : groups_)
                gag->groups.insert(gag->groups.begin(), compileGroup(group));
            gag->registration = DefaultFidTerminationNotifier()->addFidNotify(callingFid, gag);
            gags_.push_back(gag);
            ++stats_.counters[6];
        }
        groups_.clear();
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
        for (const SubGagDesc& piece : group.pieces) {  // any order will do here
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
            out.rgb = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
            out.alpha = static_cast<u8>(color >> 24);
        }
        u32 outFormat = group.format & ~RenVertexWeight;
        if (uniform)
            outFormat &= ~RenVertexColor;
        if (useValues_)
            outFormat |= RenVertexWeight;

        int indexTotal = 0;
        for (const SubGagDesc& piece : group.pieces)
            indexTotal += piece.indexCount;
        ++stats_.counters[3];
        stats_.counters[2] += static_cast<u32>(group.pieces.size());
        stats_.counters[0] += static_cast<u32>(group.vertexCount);
        stats_.counters[1] += static_cast<u32>(indexTotal);
        if (uniform) {
            stats_.counters[4] += static_cast<u32>(group.pieces.size());
            stats_.counters[5] += static_cast<u32>(group.vertexCount);
        }

        out.vbuf = factory_->newVbuf(group.vertexCount, outFormat, __FILE__, __LINE__);
        out.ibuf = factory_->newIbuf(indexTotal > 0 ? indexTotal : 1, __FILE__, __LINE__);
        u8* vertexOut = static_cast<u8*>(out.vbuf->beginUpdate());
        RenVertexIndex* indexOut = out.ibuf->beginUpdate();
        const int outSize = RenVertexSize(outFormat);
        out.origin = group.pieces.back().position;
        int base = 0;
        int written = 0;
        for (auto it = group.pieces.rbegin(); it != group.pieces.rend(); ++it) {
            const SubGagDesc& piece = *it;
            for (int i = 0; i < piece.indexCount; ++i)
                indexOut[written++] = static_cast<RenVertexIndex>(piece.indices[i] + base);
            Triple offset = piece.position;
            offset.subtract(out.origin);
            for (int v = 0; v < piece.vertexCount; ++v) {
                RenFlexibleVertex flex{};
                RenFlexibleVertexFromVbuf(piece.vertices + v * inSize, group.format, &flex);
                const Triple p(flex.x, flex.y, flex.z);
                Triple moved = transformPoint(piece.blend[0], p);
                if ((group.format & RenVertexWeight) != 0) {
                    const double w = flex.weight;
                    const Triple other = transformPoint(piece.blend[1], p);
                    moved = Triple(w * moved.x() + (1.0 - w) * other.x(), w * moved.y() + (1.0 - w) * other.y(),
                                   w * moved.z() + (1.0 - w) * other.z());
                }
                Triple turned;
                FastOri::apply(moved, piece.orientation, &turned);
                turned.add(offset);
                flex.x = static_cast<float>(turned.x());
                flex.y = static_cast<float>(turned.y());
                flex.z = static_cast<float>(turned.z());
                if (useValues_)
                    flex.weight = piece.values != nullptr ? piece.values[v] : 0.0f;
                RenFlexibleVertexToVbuf(&flex, vertexOut + (base + v) * outSize, outFormat);
            }
            base += piece.vertexCount;
        }
        out.vbuf->setNumVertices(group.vertexCount);
        out.vbuf->endUpdate();
        out.ibuf->setNumIndexes(indexTotal);
        out.ibuf->setPrimitiveType(group.primitiveType);
        out.ibuf->endUpdate();
        out.bundle = factory_->newBbufCopy(out.vbuf, out.ibuf, __FILE__, __LINE__);
        out.material = group.material;
        PixMaterial* material = group.material;
        if (material != nullptr)
            FidGuardedCall(material, [material] { material->holdMaterial(); });
        return out;
    }

    void releaseAll()
    {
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
    std::vector<CompiledGag*> gags_;
    RenGagStats stats_{};
};

}  // namespace

void CompiledGag::fidTerminated(unsigned, void*)
{
    registration = nullptr;
    aggregator->releaseCompiledGag(this);
}

PoxRenGeometryAggregator* NewRenGeometryAggregator()
{
    return new RenGeometryAggregator1();
}

int RenCompiledGagGroupCount(const CompiledGag* gag)
{
    return static_cast<int>(gag->groups.size());
}

PixRenBbuf* RenCompiledGagBundle(const CompiledGag* gag, int group)
{
    return gag->groups[group].bundle;
}

Triple RenCompiledGagOrigin(const CompiledGag* gag, int group)
{
    return gag->groups[group].origin;
}
