// The image list of the native list, tree and tab elements: numbered pictures of one size, each
// with a mask, filled from graphic assets (a placeholder shows until both assets of an entry have
// loaded). The controls that show it register as its users.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "ZamtaCore/StringId.h"

class GrasterDesc;

class PixGuiElementImageListUser
{
public:
    // The pictures or their number changed.
    virtual void onImageListChanged() = 0;
    // The list stops: forget it and clear it from the control.
    virtual void onImageListDestroyed() = 0;

protected:
    ~PixGuiElementImageListUser() = default;
};

class PixGuiElementImageList
{
public:
    // Once per user; a registration is dropped by itself when the user's domain ends.
    virtual void addImageListUser(PixGuiElementImageListUser* user) = 0;
    virtual void removeImageListUser(PixGuiElementImageListUser* user) = 0;
    // The new entry's index; -1 when the list does not operate or has no asset source.
    virtual int addImage(StringId imageName, StringId maskImageName, int assetBlockId) = 0;
    virtual int addImageRasters(const GrasterDesc* image, const GrasterDesc* mask) = 0;
    virtual void replaceImageRasters(int index, const GrasterDesc* image, const GrasterDesc* mask) = 0;
    virtual void getImageRaster(int index, GrasterDesc* raster, bool mask) = 0;
    virtual void setImageSize(int width, int height) = 0;
    virtual void setImageListRunMode(int mode) = 0;
    virtual int imageListRunMode() = 0;
    // The platform image list for the name of PixUiImageList (any version); else null.
    virtual void* getInterface(StringId name, int version) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixGuiElementImageList() = default;
};

// The interface name under which an image list hands out its platform list.
StringId GuiElementUiImageListName();

// A list's registration with an image list and the platform list it gives, kept by the native
// elements that show pictures.
class GuiElementImageListLink
{
public:
    explicit GuiElementImageListLink(PixGuiElementImageListUser* user) : user_(user) {}
    // Unregisters from the old list, registers with the new one and takes its platform list.
    void set(PixGuiElementImageList* list);
    // Forgets the list without unregistering (it has gone).
    void forget();
    PixGuiElementImageList* list() const { return list_; }
    class PixUiImageList* platformList() const { return platform_; }

private:
    PixGuiElementImageListUser* user_;
    PixGuiElementImageList* list_ = nullptr;
    class PixUiImageList* platform_ = nullptr;
};
