// Render blocks on the renderer: per pooled block a vertex buffer (position and texture
// coordinates), an index buffer and their binding, a 32 x 32 and a full-size 5-5-5-1 texture;
// and drawing a list of blocks, each at its origin with its best texture.
#pragma once

#include "TerrainRen/TerrainBlockStore.h"

#include <memory>
#include <vector>

class PixRenVbufFactory;
class PixTexAssetManager;
class PixTexAsset;
class PixRenderer;
class PixRenUpdatableVbuf;
class PixRenUpdatableIbuf;
class PixRenMutableBbuf;

class TerrainGlBlocks final : public PixTerrainBlockSink
{
public:
    // The textures are provided by the texture asset manager (none without one).
    TerrainGlBlocks(PixRenVbufFactory* buffers, PixTexAssetManager* textures, int fullTextureSize);
    ~TerrainGlBlocks();
    TerrainGlBlocks(const TerrainGlBlocks&) = delete;
    TerrainGlBlocks& operator=(const TerrainGlBlocks&) = delete;

    void createBlockResources(TerrainRenderBlock& block) override;
    void releaseBlockResources(TerrainRenderBlock& block) override;
    void geometryBuilt(TerrainRenderBlock& block) override;
    void indexesBuilt(TerrainRenderBlock& block) override;
    void lowTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster) override;
    void fullTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster) override;

    void draw(PixRenderer* renderer, const std::vector<TerrainRenderBlock*>& blocks);
    void drawBlock(PixRenderer* renderer, const TerrainRenderBlock& block);
    // Adds or removes every pooled block's colour buffer (the space-view shading) as a second
    // stream of its binding.
    void setColourStreams(bool attached);
    bool colourStreams() const { return colourStreams_; }

private:
    struct Resources
    {
        PixRenUpdatableVbuf* vertices = nullptr;
        PixRenUpdatableVbuf* colours = nullptr;
        PixRenUpdatableIbuf* indexes = nullptr;
        PixRenMutableBbuf* binding = nullptr;
        PixTexAsset* low = nullptr;
        PixTexAsset* full = nullptr;
    };
    PixTexAsset* makeTexture(int size);
    void upload(PixTexAsset* texture, const TerrainSampleRaster& raster);

    PixRenVbufFactory* buffers_;
    PixTexAssetManager* textures_;
    int fullSize_;
    bool colourStreams_ = false;
    std::vector<std::unique_ptr<Resources>> resources_;
};
