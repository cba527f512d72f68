/*
 * Draws the water surface as one blended mesh rebuilt each frame. The caller runs beginFrame, then
 * addBlock for the blocks wanted, then endFrame, which uploads the gathered vertices; the view's
 * render phase callback later draws them. The index pattern is written once, and afterwards only
 * the number of indexes in use changes.
 */
#include "TerrainRen/TerrainGlWater.h"

#include "Material/PixMaterialFactory.h"
#include "Math/FastOri.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

#include <algorithm>
#include <cstring>
#include <string>

// Each dependency may be null: without buffers or a material nothing is drawn, and without a view
// no callback is registered.
TerrainGlWater::TerrainGlWater(PixRenVbufFactory* buffers, PixMaterialFactory* materials, PixRenView* view,
                               PixRenSceneContext* renderer)
    : view_(view), renderer_(renderer)
{
    if (buffers != nullptr) {
        vertices_ = buffers->newVbuf(TerrainWaterMaxVertices, RenVertexPosition | RenVertexTexCoord0, __FILE__, __LINE__);
        indexes_ = buffers->newIbuf(TerrainWaterMaxIndexes, __FILE__, __LINE__);
        indexes_->setPrimitiveType(RenPrimitiveTriangleList);
        u16 pattern[TerrainWaterMaxIndexes];
        TerrainWaterSurface::writeIndexes(pattern);
        RenVertexIndex* out = indexes_->beginUpdate();
        std::copy(pattern, pattern + TerrainWaterMaxIndexes, out);
        // The whole pattern is stored, but nothing is drawable until endFrame sets a count.
        indexes_->setNumIndexes(0);
        indexes_->endUpdate();
        binding_ = buffers->newBbuf();
        binding_->addVbuf(vertices_->asVbuf());
        binding_->addIbuf(indexes_->asIbuf());
    }
    if (materials != nullptr) {
        // Zeroing the record matters: the copies below leave out the terminator, and the zeros
        // supply it.
        ModelMaterialRecord record{};
        const std::u16string name = u"water";
        std::copy(name.begin(), name.end(), record.name);
        record.lit = 0;
        record.twoSided = 1;
        const std::u16string map = TerrainWaterMap;
        std::copy(map.begin(), map.end(), record.maps[0]);
        material_ = materials->newMaterialFromModelRecord(&record, StringId());
        if (material_ != nullptr) {
            // Depth testing lets nearer terrain hide the water, while leaving depth unwritten
            // keeps the blended surface from hiding what is drawn after it.
            material_->setBoolProp(MaterialZWrite, false);
            material_->setBoolProp(MaterialZTest, true);
            material_->setBoolProp(MaterialFog, true);
            material_->setIntProp(MaterialDrawModeProp, RenDrawModeBlended);
            material_->updateMaterial();
        }
    }
    if (view_ != nullptr)
        view_->addFrameListener(this, RenPhaseBeforeSorted);
}

TerrainGlWater::~TerrainGlWater()
{
    // Unregister first, so that no callback can reach released buffers.
    if (view_ != nullptr)
        view_->removeFrameListener(this);
    if (binding_ != nullptr)
        binding_->release();
    if (vertices_ != nullptr)
        vertices_->release();
    if (indexes_ != nullptr)
        indexes_->release();
    if (material_ != nullptr)
        material_->releaseMaterial();
}

void TerrainGlWater::beginFrame(const Triple& camera, double seconds)
{
    surface_.beginFrame(camera, seconds);
}

void TerrainGlWater::addBlock(const Triple cornerDirections[4], u8 drawnQuadrants)
{
    surface_.addBlock(cornerDirections, drawnQuadrants);
}

void TerrainGlWater::endFrame()
{
    if (vertices_ == nullptr)
        return;
    const int used = surface_.verticesUsed();
    void* data = vertices_->beginUpdate();
    // A vertex is five floats, three for position and two for texture coordinates, so 20 bytes.
    std::memcpy(data, surface_.vertices(), sizeof(float) * 5 * static_cast<size_t>(used));
    vertices_->setNumVertices(used);
    vertices_->endUpdate();
    if (used != lastUsed_) {
        indexes_->beginUpdate();
        // Four vertices make a quad of two triangles, or six indexes: 80 vertices give 120. The
        // update writes no indexes and relies on the constructor's pattern still being in the
        // buffer.
        indexes_->setNumIndexes(used * 3 / 2);
        indexes_->endUpdate();
        lastUsed_ = used;
    }
}

void TerrainGlWater::onRenderPhase(u32)
{
    // The material may still be loading, in which case the water is skipped for this frame.
    if (!on_ || material_ == nullptr || !material_->isLoaded() || surface_.verticesUsed() == 0 || renderer_ == nullptr ||
        binding_ == nullptr)
        return;
    renderer_->beginScene();
    PixRenderer* r = renderer_->renderer();
    // Vertices are placed relative to the surface's origin, so this must be the origin they were
    // uploaded with.
    r->setTransform(surface_.origin(), FastOri::identity(), 1.0);
    r->drawBbuf(binding_->asBbuf(), material_);
    renderer_->endScene();
}
