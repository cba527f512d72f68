/*
 * Gives code a texture it can draw into while operating and lets go of the memory behind it when
 * stopped. The setters just store values, and startOperating turns them into a cleared raster, a
 * view inside it and a texture provided by the manager, so they take effect at the next start.
 * Drawing goes into the view, and update or refresh then copies it to the texture. Stopping and
 * destruction both end in drop.
 */
#include "Tex/PurgibleTexAssetHelper.h"

#include "Gra/GraColor.h"
#include "LogApi/Log.h"
#include "Tex/PixTexAsset.h"

#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"AssetManager");

class PurgibleTexAssetHelper final : public PoxPurgibleTexAssetHelper
{
public:
    PurgibleTexAssetHelper(const char* sourceFile, int line)
    {
        const std::string text = std::string(sourceFile != nullptr ? sourceFile : "") + ":" + std::to_string(line) +
                                 ":PurgibleTexAssetHelper";
        // Source file names are plain ASCII.
        name_.assign(text.begin(), text.end());
    }
    ~PurgibleTexAssetHelper() override { drop(); }

    void setTexAssetManager(PixTexAssetManager* manager) override { manager_ = manager; }
    void setHeight(int height) override { height_ = height; }
    void setWidth(int width) override { width_ = width; }
    void setFormat(int format) override { format_ = format; }
    void setFlagByte(u8 flags) override { flagByte_ = flags; }
    void setMipmaps(bool mipmaps) override { mipmaps_ = mipmaps; }
    PoGraster* raster() override { return raster_; }
    // The descriptor is a member that drop resets, so while stopped the caller gets null instead
    // of the address of a blank view.
    GrasterDesc* view() override { return raster_ != nullptr ? &view_ : nullptr; }
    PixTexAsset* texAsset() override { return texture_; }
    int rasterHeight() override { return rasterHeight_; }
    int rasterWidth() override { return rasterWidth_; }
    void update(int x, int y, int width, int height) override
    {
        if (texture_ != nullptr)
            texture_->updateFromGraster(nullptr, &view_, x, y, width, height);
    }
    void refresh() override
    {
        if (texture_ != nullptr)
            texture_->setGraster(nullptr, &view_);
    }
    const WChar* helperName() override { return name_.c_str(); }

    void startOperating() override
    {
        if (manager_ == nullptr) {
            ZLOG(sLog, 3, u"%s: started without a texture manager\n", name_.c_str());
            return;
        }
        raster_ = NewGrasterPow2(width_, height_, view_, format_, rasterWidth_, rasterHeight_);
        if (raster_ == nullptr)
            return;
        // New rasters hold whatever the heap had: the texture starts cleared instead.
        const GrasterDesc& all = raster_->desc();
        for (int y = 0; y < all.height; ++y)
            std::memset(all.row(y), 0, static_cast<size_t>(all.width) * static_cast<size_t>(all.bytesPerPixel));
        // Works on a copy, so the manager's shared preset stays as it was. The texture takes the
        // raster's sides, not the requested ones, because the whole raster is uploaded into it.
        TexSettings settings = *manager_->presetSettings0();
        settings.format = format_;
        settings.width = rasterWidth_;
        settings.height = rasterHeight_;
        settings.mipmapped = mipmaps_ ? 1 : 0;
        // Swaps the low byte and keeps the higher bits: preset flags 1 with flagByte_ 0 become 0.
        settings.flags = (settings.flags & ~0xFF) | flagByte_;
        texture_ = manager_->provideTexAsset(&raster_->desc(), &settings);
    }
    void stopOperating() override { drop(); }

private:
    void drop()
    {
        // Pointers are nulled as they are given up, so a stop followed by the destructor releases
        // nothing twice.
        if (texture_ != nullptr)
            texture_->release();
        texture_ = nullptr;
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = nullptr;
        view_ = GrasterDesc();
        rasterWidth_ = rasterHeight_ = 0;
    }

    std::u16string name_;
    PixTexAssetManager* manager_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = GraFormatRgba;
    bool mipmaps_ = true;
    u8 flagByte_ = 0;
    PoGraster* raster_ = nullptr;
    GrasterDesc view_;
    int rasterWidth_ = 0;
    int rasterHeight_ = 0;
    PixTexAsset* texture_ = nullptr;
};

} // namespace

PoxPurgibleTexAssetHelper* NewPurgibleTexAssetHelper(const char* sourceFile, int line)
{
    return new PurgibleTexAssetHelper(sourceFile, line);
}
