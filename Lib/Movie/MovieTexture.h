// The texture a slot's frames are shown in: on the main thread, each step takes the newest frame
// the decoding thread published and uploads it into a provided texture of the texture manager
// (GL contexts belong to the main thread). A frame of another size makes a new texture.
#pragma once

#include "Movie/MovieSlot.h"

class PixRenTexture;
class PixTexAsset;
class PixTexAssetManager;

class MovieTexture
{
public:
    explicit MovieTexture(PixTexAssetManager* textures) : textures_(textures) {}
    ~MovieTexture();
    MovieTexture(const MovieTexture&) = delete;
    MovieTexture& operator=(const MovieTexture&) = delete;

    // Uploads the slot's newest frame; true when one was uploaded.
    bool step(MovieSlot& slot);
    // Null before the first frame.
    PixTexAsset* asset() const { return asset_; }
    PixRenTexture* renTexture() const;
    // Releases the texture (the slot was stopped).
    void clear();

private:
    PixTexAssetManager* textures_;
    PixTexAsset* asset_ = nullptr;
    MovieFrame frame_;
    int width_ = 0;
    int height_ = 0;
};
