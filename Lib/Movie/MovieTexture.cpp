/*
 * Shows a slot's frames through one texture that is reused while the frame size stays the same.
 * step takes the newest frame, checks it, describes its pixels in place, and then creates or
 * updates the texture; clear gives the texture back.
 */
#include "Movie/MovieTexture.h"

#include "Gra/Graster.h"
#include "Tex/PixTexAsset.h"

MovieTexture::~MovieTexture()
{
    clear();
}

void MovieTexture::clear()
{
    if (asset_ != nullptr)
        asset_->release();
    asset_ = nullptr;
    width_ = 0;
    height_ = 0;
}

PixRenTexture* MovieTexture::renTexture() const
{
    return asset_ != nullptr ? asset_->renTexture() : nullptr;
}

bool MovieTexture::step(MovieSlot& slot)
{
    if (textures_ == nullptr || !slot.takeFrame(frame_))
        return false;
    // The pixels are handed on as raw bytes, so their count must match the size: 4 x 2 needs 8
    // words. A refused frame is already gone from the slot.
    if (frame_.width <= 0 || frame_.height <= 0 ||
        frame_.pixels.size() != static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height))
        return false;
    GrasterDesc view;
    view.width = frame_.width;
    view.height = frame_.height;
    view.setFormat(GraFormatBgrx);
    view.stride = frame_.width * 4;
    view.data = reinterpret_cast<u8*>(frame_.pixels.data());
    view.dataSize = view.stride * view.height;
    if (asset_ != nullptr && (frame_.width != width_ || frame_.height != height_))
        clear();
    if (asset_ == nullptr) {
        TexSettings settings;
        settings.width = frame_.width;
        settings.height = frame_.height;
        settings.format = GraFormatBgrx;
        settings.flags = 1;
        asset_ = textures_->provideTexAsset(&view, &settings);
        if (asset_ == nullptr)
            return false;
        width_ = frame_.width;
        height_ = frame_.height;
        return true;
    }
    // Same size as before, so the whole picture is overwritten in place.
    return asset_->updateFromGraster(nullptr, &view, 0, 0, frame_.width, frame_.height);
}
