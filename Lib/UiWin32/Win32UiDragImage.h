// Drag images: small rasters made into 32 x 32 cursor pictures (a 16-bit colour image and a mask
// whose set pixels are transparent) for drag and drop, and the 16-bit pixel buffer a raster
// description is given for drawing into a window.
#pragma once

#include "Gra/Graster.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

#include <vector>

constexpr int UiDragImageSize = 32;

class PixUiDragImage
{
public:
    virtual bool hasImages() = 0;
    virtual void makeImages(const GrasterDesc* rasters, int count) = 0;
    virtual void releaseImages() = 0;
    // Always 32 x 32.
    virtual void maxImageSize(int* width, int* height) = 0;
    virtual int imageCount() = 0;
    virtual void setCurrentImage(int index) = 0;
    virtual int currentImage() = 0;

protected:
    ~PixUiDragImage() = default;
};

// One cursor picture: colour in format 8 (transparent pixels 0) and the mask, one byte per
// pixel, 1 where transparent.
struct UiDragCursor
{
    PoGraster* color = nullptr;
    std::vector<u8> mask;
};

class MyWin32UiDragImage final : public RunModeMixIn, public PixUiDragImage
{
public:
    bool hasImages() override { return !cursors_.empty(); }
    void makeImages(const GrasterDesc* rasters, int count) override;
    void releaseImages() override;
    void maxImageSize(int* width, int* height) override;
    int imageCount() override { return static_cast<int>(cursors_.size()); }
    void setCurrentImage(int index) override { current_ = index; }
    int currentImage() override { return current_; }

    // The cursor picture of an index, or null.
    const UiDragCursor* cursor(int index) const;

private:
    ~MyWin32UiDragImage() override { releaseImages(); }

    std::vector<UiDragCursor> cursors_;
    int current_ = static_cast<int>(UiDragImageIndexNull);
};

// The process's drag image, made on first use.
PixUiDragImage* PlatformDefaultUiDragImage();
MyWin32UiDragImage* Win32DefaultUiDragImage();

// Gives the description a 16-bit pixel buffer of its width and height (format 8): rows of the
// width rounded up to even, size stride x height; the buffer lives in pixels. False for a size of
// 0 or less.
bool CreateDibSectionForRaster(GrasterDesc& raster, std::vector<u8>& pixels);
