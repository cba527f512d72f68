/*
 * Keeps two copies of a zone's wall vertices: a system memory list the zone writes, and a render
 * buffer that setVertexCount fills from it. Attaching a provider that has a viewer makes the
 * helper once and then the buffers; before that, the setters for visibility, viewable and vertex
 * count only store their values. The zone writes vertices first and calls setVertexCount
 * afterwards, since later writes don't reach the render buffer by themselves. Each draw derives
 * the index count from the vertex count.
 */
#include "ZoneViewer/ZoneViewer.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenBundleRelease.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/RunMode.h"

#include <cstring>
#include <new>

// Green and alpha stay in place while red and blue trade places: 0xFF112233 becomes 0xFF332211. A
// second pass would undo the first.
u32 ZoneWallCoreColour(u32 argb)
{
    return (argb & 0xFF00FF00u) | (argb & 0xFFu) << 16 | (argb >> 16 & 0xFFu);
}

ZoneViewer::~ZoneViewer()
{
    releaseBuffers();
    if (helper_ != nullptr)
        helper_->subthob()->releaseSubthob();
}

bool ZoneViewer::providerHasViewer() const
{
    return provider_ != nullptr && provider_->viewer() != nullptr;
}

void ZoneViewer::setContentViewProvider(ContentVp1* provider)
{
    provider_ = provider;
    if (!providerHasViewer())
        return;
    // A later provider reuses the helper and only changes its viewer.
    if (helper_ == nullptr) {
        helper_ = NewPoxViewableHelper1();
        helper_->setName(u"Zone");
        helper_->setNumSubviewables(1);
        helper_->setViewable(viewable_);
    }
    helper_->setViewer(provider_->viewer());
    helper_->subthob()->setRunMode(RunModeOperating);
    // Subviewable 0's two state values.
    if (ViewerSubviewableDescNode* node = helper_->subviewable(0)) {
        node->wordPair[0] = 4;
        node->wordPair[1] = 1;
    }
    helper_->setSubviewableEnabled(0, 0);
    if (vbuf_ == nullptr) {
        RenderSettingsBlock block;
        helper_->renderSettings(&block);
        makeBuffers(block.vertexBufferFactory);
    }
}

void ZoneViewer::makeBuffers(PixRenVbufFactory* factory)
{
    if (factory == nullptr)
        return;
    vbuf_ = factory->newVbuf(static_cast<int>(ZoneWallVertexCapacity), ZoneWallVertexFormat, __FILE__, __LINE__);
    ibuf_ = factory->newIbuf(static_cast<int>(ZoneWallIndexCapacity), __FILE__, __LINE__);
    bbuf_ = factory->newBbuf();
    // The three buffers are kept only as a full set, because drawWith tests bbuf_ alone before it
    // uses ibuf_.
    if (vbuf_ == nullptr || ibuf_ == nullptr || bbuf_ == nullptr) {
        releaseBuffers();
        return;
    }
    vertices_.assign(ZoneWallVertexCapacity, ZoneWallVertex{0.0f, 0.0f, 0.0f, 0u});
    // A count given before the buffers existed takes effect here, so vertices_ must already have
    // its full size; the vertices copied are still zeros.
    setVertexCount(vertexCount_);
    // Until the zone writes its own: the outlines of the quadrilaterals of consecutive vertices.
    RenVertexIndex* out = ibuf_->beginUpdate();
    // 2048 / 8 gives 256 groups of four vertices. Group 1 is 4,5, 5,6, 6,7, 7,4, the last pair
    // closing the outline.
    for (u32 g = 0; g < ZoneWallIndexCapacity / 8; ++g) {
        const auto b = static_cast<RenVertexIndex>(4 * g);
        const RenVertexIndex quad[8] = {b, RenVertexIndex(b + 1), RenVertexIndex(b + 1), RenVertexIndex(b + 2),
                                        RenVertexIndex(b + 2), RenVertexIndex(b + 3), RenVertexIndex(b + 3), b};
        std::memcpy(out + 8 * g, quad, sizeof quad);
    }
    ibuf_->endUpdate();
    ibuf_->setPrimitiveType(RenPrimitiveLines);
    bbuf_->addIbuf(ibuf_->asIbuf());
    bbuf_->addVbuf(vbuf_->asVbuf());
}

void ZoneViewer::releaseBuffers()
{
    RenReleaseBundle(bbuf_, vbuf_, ibuf_);
    vertices_.clear();
}

void ZoneViewer::setViewable(PixViewable* viewable)
{
    viewable_ = viewable;
    if (helper_ != nullptr)
        helper_->setViewable(viewable);
}

void ZoneViewer::setVisible(bool visible)
{
    visible_ = visible;
    if (helper_ != nullptr && providerHasViewer())
        helper_->setSubviewableEnabled(0, visible ? 1 : 0);
}

void ZoneViewer::setSphere(const Triple& centre, double radius)
{
    // A sphere that arrives before the helper exists is dropped, not stored, so it has to be set
    // again after attaching.
    if (helper_ == nullptr || !providerHasViewer())
        return;
    // Only the subviewable takes the sphere: the description keeps none, so the viewer draws the
    // zone at any distance (a description's sphere would need a draw distance, which the zone has not).
    if (ViewerSubviewableDescNode* node = helper_->subviewable(0)) {
        node->centre = centre;
        node->radius = radius;
    }
}

void ZoneViewer::setVertexCount(u32 count)
{
    vertexCount_ = count;
    if (vbuf_ == nullptr)
        return;
    // Only the copy is limited: with a count of 5000, vertexCount_ stays 5000 and 1024 vertices
    // are copied.
    const u32 n = count < ZoneWallVertexCapacity ? count : ZoneWallVertexCapacity;
    auto* out = static_cast<ZoneWallVertex*>(vbuf_->beginUpdate());
    for (u32 i = 0; i < n; ++i) {
        out[i] = vertices_[i];
        // Converts the copy only, so repeated calls start from the zone's own colours and never
        // swap them back.
        out[i].colour = ZoneWallCoreColour(vertices_[i].colour);
    }
    vbuf_->setNumVertices(static_cast<int>(n));
    vbuf_->endUpdate();
}

u16* ZoneViewer::lockIndices(u32 count)
{
    // The count is only checked against the capacity, not stored; 2048 passes and 2049 gets null,
    // leaving the lock state unchanged.
    if (ibuf_ == nullptr || count > ZoneWallIndexCapacity || indicesLocked_)
        return nullptr;
    indicesLocked_ = true;
    return ibuf_->beginUpdate();
}

void ZoneViewer::unlockIndices()
{
    if (!indicesLocked_)
        return;
    indicesLocked_ = false;
    ibuf_->endUpdate();
}

u32 ZoneViewer::indexCount() const
{
    return ibuf_ != nullptr ? static_cast<u32>(ibuf_->numIndexes()) : 0u;
}

const u16* ZoneViewer::indices() const
{
    return ibuf_ != nullptr ? ibuf_->indexes() : nullptr;
}

void ZoneViewer::draw(u8*)
{
    if (!visible_ || helper_ == nullptr)
        return;
    RenderSettingsBlock block;
    helper_->renderSettings(&block);
    drawWith(block.rendererHandle);
}

void ZoneViewer::drawWith(PixRenderer* r)
{
    if (!visible_ || r == nullptr)
        return;
    r->resetState();
    r->setColorRgb(255, 255, 255);
    r->setLightingMode(0);
    r->setCullBackFaces(false);
    r->setLineWidth(3.0f);
    r->setTransform(position_, FastOri::identity(), 1.0);
    const u32 vertices = vertexCount_ < ZoneWallVertexCapacity ? vertexCount_ : ZoneWallVertexCapacity;
    if (vertices != 0 && bbuf_ != nullptr) {
        ibuf_->beginUpdate();
        // Four vertices make four sides of two indices, hence twice the count; the limit above
        // keeps this within 2048. It replaces any earlier index count.
        ibuf_->setNumIndexes(static_cast<int>(2 * vertices));
        ibuf_->endUpdate();
        r->drawBbuf(bbuf_->asBbuf());
    }
    r->setColorRgb(136, 136, 136);
    // Drawn at the origin because the transform already moves it to position_, even when there are
    // no vertices.
    r->drawSphere(Triple(0, 0, 0), 0.5, 10, 10);
}

namespace {

class Factory final : public ZoneViewerFactory
{
public:
    ZoneViewer* newZoneViewer() override { return new (std::nothrow) ZoneViewer(); }
    // The base destructor is protected, so holders of a ZoneViewerFactory pointer destroy it
    // through this call.
    void deleteMe() override { delete this; }
};

}  // namespace

ZoneViewerFactory* NewZoneViewerFactory()
{
    return new (std::nothrow) Factory();
}
