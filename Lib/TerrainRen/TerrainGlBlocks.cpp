/*
 * Gives each pooled terrain block its GPU objects and draws blocks with them. The block store
 * calls in through the sink interface: creation allocates buffers and textures once, the built and
 * filled callbacks copy new data into them, and drawing only reads them. A block reaches its
 * objects through its opaque resources pointer, while this class owns the records behind it.
 * Creation therefore has to come before the other callbacks for a block, which use that pointer
 * unchecked.
 */
#include "TerrainRen/TerrainGlBlocks.h"

#include "Gra/Graster.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Tex/PixTexAsset.h"

#include <algorithm>
#include <cstring>

TerrainGlBlocks::TerrainGlBlocks(PixRenVbufFactory* buffers, PixTexAssetManager* textures, int fullTextureSize)
    : buffers_(buffers), textures_(textures), fullSize_(fullTextureSize)
{
}

// Release takes a block, so each record is wrapped in a temporary one. Records released earlier
// hold only null pointers by now and pass through without a second release.
TerrainGlBlocks::~TerrainGlBlocks()
{
    for (auto& r : resources_) {
        TerrainRenderBlock dummy;
        dummy.resources = r.get();
        releaseBlockResources(dummy);
    }
}

// The record lives on the heap, so the raw pointer kept in the block stays valid when the vector
// grows. The colour buffer is created here but not bound; setColourStreams does that.
void TerrainGlBlocks::createBlockResources(TerrainRenderBlock& block)
{
    auto r = std::make_unique<Resources>();
    r->vertices = buffers_->newVbuf(TerrainBlockVertexCount, RenVertexPosition | RenVertexTexCoord0, __FILE__, __LINE__);
    r->colours = buffers_->newVbuf(TerrainBlockVertexCount, RenVertexColor, __FILE__, __LINE__);
    r->indexes = buffers_->newIbuf(TerrainBlockMaxIndexes, __FILE__, __LINE__);
    r->indexes->setPrimitiveType(RenPrimitiveTriangleList);
    r->binding = buffers_->newBbuf();
    r->binding->addVbuf(r->vertices->asVbuf());
    r->binding->addIbuf(r->indexes->asIbuf());
    r->low = makeTexture(TerrainLowTextureSize);
    r->full = makeTexture(fullSize_);
    // Must be read before the move below, which leaves r empty.
    block.resources = r.get();
    resources_.push_back(std::move(r));
}

// Only the objects go; the emptied record stays in resources_ until destruction, which is why
// setColourStreams tests for a null binding. Clearing the block's pointer makes a repeated call
// return early.
void TerrainGlBlocks::releaseBlockResources(TerrainRenderBlock& block)
{
    auto* r = static_cast<Resources*>(block.resources);
    if (r == nullptr)
        return;
    if (r->binding != nullptr)
        r->binding->release();
    if (r->vertices != nullptr)
        r->vertices->release();
    if (r->colours != nullptr)
        r->colours->release();
    if (r->indexes != nullptr)
        r->indexes->release();
    if (r->low != nullptr)
        r->low->release();
    if (r->full != nullptr)
        r->full->release();
    *r = Resources{};
    block.resources = nullptr;
}

// The shape arrays are copied byte for byte, so their layout must match the vertex formats chosen
// at creation. Colours are uploaded even while unbound, so attaching them later needs no geometry
// rebuild.
void TerrainGlBlocks::geometryBuilt(TerrainRenderBlock& block)
{
    auto* r = static_cast<Resources*>(block.resources);
    void* data = r->vertices->beginUpdate();
    std::memcpy(data, block.shape.vertices, sizeof block.shape.vertices);
    r->vertices->setNumVertices(TerrainBlockVertexCount);
    r->vertices->endUpdate();
    void* colours = r->colours->beginUpdate();
    std::memcpy(colours, block.shape.colours, sizeof block.shape.colours);
    r->colours->setNumVertices(TerrainBlockVertexCount);
    r->colours->endUpdate();
}

void TerrainGlBlocks::setColourStreams(bool attached)
{
    // Without this test a repeated call would add the same stream to every binding twice.
    if (attached == colourStreams_)
        return;
    colourStreams_ = attached;
    for (auto& r : resources_) {
        if (r->binding == nullptr)
            continue;
        if (attached)
            r->binding->addVbuf(r->colours->asVbuf());
        else
            r->binding->removeVbuf(r->colours->asVbuf());
    }
}

// The index count varies with the stitching, so it is set on each update. Copying by element
// rather than by bytes also converts u16 to the renderer's index type.
void TerrainGlBlocks::indexesBuilt(TerrainRenderBlock& block)
{
    auto* r = static_cast<Resources*>(block.resources);
    RenVertexIndex* out = r->indexes->beginUpdate();
    std::copy(block.indexes, block.indexes + block.indexCount, out);
    r->indexes->setNumIndexes(block.indexCount);
    r->indexes->endUpdate();
}

// Returns null without a texture manager; upload, release and drawBlock all accept that.
PixTexAsset* TerrainGlBlocks::makeTexture(int size)
{
    if (textures_ == nullptr)
        return nullptr;
    TexSettings settings;
    settings.width = size;
    settings.height = size;
    settings.format = GraFormat5551;
    TexProvideRequest request;
    request.settings = &settings;
    request.name = u"terrainBlock";
    return textures_->provideTexAsset(request);
}

void TerrainGlBlocks::upload(PixTexAsset* texture, const TerrainSampleRaster& raster)
{
    if (texture == nullptr)
        return;
    // Describes the raster's memory in place, without a copy here. The stride is passed
    // separately, so rows may be padded: 32 texels of 2 bytes take 64 bytes, but the stride can be
    // larger.
    GrasterDesc source;
    source.width = static_cast<int>(raster.width);
    source.height = static_cast<int>(raster.height);
    source.setFormat(GraFormat5551);
    source.stride = static_cast<int>(raster.strideBytes);
    source.data = static_cast<u8*>(raster.data);
    texture->updateFromGraster(nullptr, &source, 0, 0, source.width, source.height);
}

void TerrainGlBlocks::lowTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster)
{
    upload(static_cast<Resources*>(block.resources)->low, raster);
}

void TerrainGlBlocks::fullTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster)
{
    upload(static_cast<Resources*>(block.resources)->full, raster);
}

void TerrainGlBlocks::draw(PixRenderer* renderer, const std::vector<TerrainRenderBlock*>& blocks)
{
    for (TerrainRenderBlock* b : blocks)
        drawBlock(renderer, *b);
}

void TerrainGlBlocks::drawBlock(PixRenderer* renderer, const TerrainRenderBlock& block)
{
    auto* r = static_cast<Resources*>(block.resources);
    if (r == nullptr || block.indexCount == 0)
        return;
    // The low texture stands in until the full one is marked ready.
    PixTexAsset* texture = block.fullTextureReady ? r->full : r->low;
    renderer->setTexture(texture != nullptr ? texture->renTexture() : nullptr);
    renderer->setTransform(block.shape.origin, FastOri::identity(), 1.0);
    renderer->drawBbuf(r->binding->asBbuf());
}
