#include "ZoneViewer/ZoneViewer.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/RunMode.h"

#include <new>

ZoneViewer::~ZoneViewer()
{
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
    if (helper_ == nullptr) {
        helper_ = NewPoxViewableHelper1();
        helper_->setName(u"Zone");
        helper_->setNumSubviewables(1);
        helper_->setViewable(viewable_);
    }
    helper_->setViewer(provider_->viewer());
    helper_->subthob()->setRunMode(RunModeOperating);
    helper_->setSubviewableEnabled(0, 0);
    if (vertices_.empty()) {
        vertices_.assign(ZoneWallVertexCapacity, ZoneWallVertex{0.0f, 0.0f, 0.0f, 0u});
        indices_.assign(ZoneWallIndexCapacity, 0);
        // Until the zone writes its own: the outlines of the quadrilaterals of consecutive vertices.
        for (u32 g = 0; g < ZoneWallIndexCapacity / 8; ++g) {
            const u16 b = static_cast<u16>(4 * g);
            const u16 quad[8] = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                                 static_cast<u16>(b + 2), static_cast<u16>(b + 3), static_cast<u16>(b + 3), b};
            for (int k = 0; k < 8; ++k)
                indices_[8 * g + k] = quad[k];
        }
    }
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
    if (helper_ == nullptr || !providerHasViewer())
        return;
    if (ViewableDesc* desc = helper_->desc()) {
        desc->hasSphere = 1;
        desc->sphereCentre = centre;
        desc->sphereRadius = radius;
    }
    if (ViewerSubviewableDescNode* node = helper_->subviewable(0))
        node->radius = radius;
}

void ZoneViewer::setVertexCount(u32 count)
{
    vertexCount_ = count;
}

u16* ZoneViewer::lockIndices(u32 count)
{
    return count <= indices_.size() ? indices_.data() : nullptr;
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
    const u32 vertices = vertexCount_ <= vertices_.size() ? vertexCount_ : 0;
    indexCount_ = 2 * vertices;
    if (indexCount_ > indices_.size())
        indexCount_ = static_cast<u32>(indices_.size());
    for (u32 i = 0; i + 1 < indexCount_; i += 2) {
        const u16 ia = indices_[i], ib = indices_[i + 1];
        if (ia >= vertices || ib >= vertices)
            continue;
        const ZoneWallVertex& a = vertices_[ia];
        const ZoneWallVertex& b = vertices_[ib];
        r->setColorRgb(static_cast<u8>(a.colour >> 16), static_cast<u8>(a.colour >> 8), static_cast<u8>(a.colour));
        r->drawLine(Triple(a.x, a.y, a.z), Triple(b.x, b.y, b.z));
    }
    r->setColorRgb(136, 136, 136);
    r->drawSphere(Triple(0, 0, 0), 0.5, 10, 10);
}

namespace {

class Factory final : public ZoneViewerFactory
{
public:
    ZoneViewer* newZoneViewer() override { return new (std::nothrow) ZoneViewer(); }
    void deleteMe() override { delete this; }
};

}  // namespace

ZoneViewerFactory* NewZoneViewerFactory()
{
    return new (std::nothrow) Factory();
}
