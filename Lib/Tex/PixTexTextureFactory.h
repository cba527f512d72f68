// The texture asset manager's texture factory: render-core textures made at once from an image or
// a raster, for callers that keep and draw them themselves (the 2-D buttons).
#pragma once

#include "Tex/PixTexAsset.h"

class PixTexTextureFactory
{
public:
    // A texture of the image's size and format holding the image; the low byte of the texture
    // argument is the wrap mode, without mipmaps. Null without an image or a render factory.
    virtual PixRenTexture* makeTextureFromImage(const GrasterDesc* image, int textureArgument) = 0;
    // A texture of the raster's size and format holding the raster, made as provided textures are:
    // the parameters' mipmapped word is the wrap mode, the low byte of their flags the mipmap
    // switch. Null without a raster, parameters or a render factory.
    virtual PixRenTexture* makeTextureFromRaster(const GrasterDesc* raster, const TexSettings* parameters) = 0;
    // The parameters provided textures are made with when none are given (the first preset).
    virtual const TexSettings* defaultTextureParameters() = 0;

protected:
    ~PixTexTextureFactory() = default;
};
