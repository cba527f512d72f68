// An image list of format-8 pictures and masks at one image size (default 16 x 16).
#pragma once

#include "Fid/Fid.h"
#include "UiWin32/PixUiImageList.h"
#include "ZamtaCore/RunMode.h"

#include <list>
#include <memory>
#include <vector>

// Owns the rasters of its entries and the copies it hands out, but not its users. The destructor
// is private, so an owner lets go of the list through releaseUiImageList.
class Win32UiImageList final : public RunModeMixIn, public PixUiImageList, public PixWin32UiImageList
{
public:
    static constexpr int SmallIconSize = 16;

    Win32UiImageList();
    PixUiImageList* uiImageList() { return this; }

    void addUiImageListUser(PixUiImageListUser* user) override;
    void removeUiImageListUser(PixUiImageListUser* user) override;
    int addImageWithMask(const GrasterDesc& image, const GrasterDesc& mask) override;
    int addImageMasked(const GrasterDesc& image, u32 color) override;
    int addImage(const GrasterDesc& image) override;
    void copyImageToRaster(int index, GrasterDesc* raster, bool mask) override;
    void replaceImage(int index, const GrasterDesc& image, const GrasterDesc& mask) override;
    void removeImage(int index) override;
    void removeAllImages() override;
    // A new size applies to pictures added or replaced afterwards. Stored ones keep their rasters,
    // while copyImageToRaster uses the size in force when it is called.
    void setImageWidth(int width) override { imageWidth_ = width; }
    int imageWidth() override { return imageWidth_; }
    void setImageHeight(int height) override { imageHeight_ = height; }
    int imageHeight() override { return imageHeight_; }
    int numImages() override { return created_ ? static_cast<int>(images_.size()) : 0; }
    void createImageList(int kind) override;
    int imageListKind() override { return listKind_; }
    void* queryInterface(const StringId& name, int index) override;
    void releaseUiImageList() override { deleteMe(); }

    const UiImageListEntry* imageListHandle(int* count) override;

    void stopOperating() override;

private:
    // One registered user. The node sits behind a unique_ptr, so its address stays fixed while the
    // watch holds it as context.
    struct User final : FidTerminationWatch::Context
    {
        Win32UiImageList* list = nullptr;
        FidTerminationWatch watch;
        void onWatchedFidTerminated() override;
    };

    ~Win32UiImageList() override;
    PoGraster* toImageSize(const GrasterDesc& source);
    void freeEntry(UiImageListEntry& entry);
    // Takes over the rasters in entry whatever the outcome: they end up in images_ or are freed.
    int store(UiImageListEntry entry, bool complete);
    void destroyList();
    void notify();

    int listKind_ = 2;
    int imageWidth_ = SmallIconSize;
    int imageHeight_ = SmallIconSize;
    // While false, numImages gives 0 and imageListHandle gives null.
    bool created_ = false;
    std::vector<UiImageListEntry> images_;
    std::list<std::unique_ptr<User>> users_;
    // Grows by one raster with each successful copyImageToRaster; emptied in stopOperating.
    std::vector<PoGraster*> copies_;
};

Win32UiImageList* NewWin32UiImageList();
