// Image lists: numbered pictures with masks that native controls show; users are told after
// every change of the images.
#pragma once

#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"

class PixUiImageListUser
{
public:
    virtual void onImageListChanged() = 0;

protected:
    ~PixUiImageListUser() = default;
};

class PixUiImageList
{
public:
    // A user is added once; removing one that is not registered does nothing.
    virtual void addUiImageListUser(PixUiImageListUser* user) = 0;
    virtual void removeUiImageListUser(PixUiImageListUser* user) = 0;
    // The new image's index, or -1 (no list created yet, or a bad raster).
    virtual int addImageWithMask(const GrasterDesc& image, const GrasterDesc& mask) = 0;
    // Pixels of the colour (0xRRGGBB) become transparent.
    virtual int addImageMasked(const GrasterDesc& image, u32 color) = 0;
    virtual int addImage(const GrasterDesc& image) = 0;
    // Sets the description to the image size in format 8 over pixels the list keeps valid until it
    // stops operating, holding image index (or its mask).
    virtual void copyImageToRaster(int index, GrasterDesc* raster, bool mask) = 0;
    virtual void replaceImage(int index, const GrasterDesc& image, const GrasterDesc& mask) = 0;
    virtual void removeImage(int index) = 0;
    virtual void removeAllImages() = 0;
    virtual void setImageWidth(int width) = 0;
    virtual int imageWidth() = 0;
    virtual void setImageHeight(int height) = 0;
    virtual int imageHeight() = 0;
    virtual int numImages() = 0;
    virtual void createImageList(int kind) = 0;
    virtual int imageListKind() = 0;
    // The native face for its interface name and an index of 0 or less; otherwise null.
    virtual void* queryInterface(const StringId& name, int index) = 0;
    virtual void releaseUiImageList() = 0;

protected:
    ~PixUiImageList() = default;
};

// One stored picture of a list: the image in format 8 and its mask (set pixels transparent).
struct UiImageListEntry
{
    PoGraster* image = nullptr;
    PoGraster* mask = nullptr;
};

// The native face controls read the pictures through.
class PixWin32UiImageList
{
public:
    virtual const UiImageListEntry* imageListHandle(int* count) = 0;

protected:
    ~PixWin32UiImageList() = default;
};

constexpr const WChar* PixWin32UiImageListName = u"PixWin32UiImageList";
