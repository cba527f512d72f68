#include "GuiElement/GuiElementImageList.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "UiWin32/PiUiManager.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <list>
#include <memory>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int PlaceholderFormat = 8;

class GuiElementImageList;

// One entry added from two assets; it shows the placeholder until both have loaded.
class GuiElementImageListIcon final : public PiGraAssetUser
{
public:
    void onGraAssetPurged(PiGraAsset* asset) override
    {
        ZLOG(sLog, 3, u"GuiElementImageListIcon::onGraAssetToPurge, icon is %x, id is %x\n", AddressBits(this),
             AddressBits(asset));
    }
    void onGraAssetReady(PiGraAsset* asset) override;
    void onGraAssetChanged(PiGraAsset* asset) override
    {
        ZLOG(sLog, 3, u"GuiElementImageListIcon::onGraAssetChanged, icon is %x, id is %x\n", AddressBits(this),
             AddressBits(asset));
    }
    bool bothLoaded() const { return image_->status() == 1 && mask_->status() == 1; }
    static u32 AddressBits(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

    PiGraAsset* image_ = nullptr;
    PiGraAsset* mask_ = nullptr;
    GraAssetUserRecord* assetUserId_ = nullptr;
    GraAssetUserRecord* maskUserId_ = nullptr;
    int index = -1;
    GuiElementImageList* owner = nullptr;
};

class GuiElementImageList final : public RunModeMixIn, public PixGuiElementImageList, public PixUiImageListUser
{
public:
    GuiElementImageList(PiUiManager* ui, PiGraAssetManager* assets) : ui_(ui), assets_(assets) {}

    // --- RunModeMixIn
    void startOperating() override
    {
        placeholder_ = NewGraster(width_, height_, PlaceholderFormat, StringId());
        placeholderMask_ = NewGraster(width_, height_, PlaceholderFormat, StringId());
        if (placeholder_ != nullptr) {
            GrasterDesc& d = placeholder_->desc();
            GraFill(d, 0xFF0000);
            GraFillRect(d, 0, 0, width_ / 2, height_ / 2, 0x00FF00);
            GraFillRect(d, width_ / 2, height_ / 2, width_ / 2, height_ / 2, 0x00FF00);
        }
        if (placeholderMask_ != nullptr)
            GraFill(placeholderMask_->desc(), 0x000000);
        platform_ = ui_ != nullptr ? ui_->imageListResource() : nullptr;
        if (platform_ != nullptr)
            platform_->addUiImageListUser(this);
    }
    void stopOperating() override
    {
        for (auto it = users_.begin(); it != users_.end();) {
            PixGuiElementImageListUser* user = (*it)->user;
            (*it)->watch.watch(nullptr);
            it = users_.erase(it);
            user->onImageListDestroyed();
        }
        if (platform_ != nullptr) {
            platform_->removeUiImageListUser(this);
            platform_->releaseUiImageList();
            platform_ = nullptr;
        }
        // Each icon holds a reference of each of its assets, also of a picture added more than once,
        // taken inside the list's entry.
        FidInnerScope entry(this);
        for (GuiElementImageListIcon* icon : icons_) {
            for (auto [asset, record] : {std::pair{icon->image_, icon->assetUserId_}, {icon->mask_, icon->maskUserId_}}) {
                if (asset == nullptr)
                    continue;
                asset->removeUser(record);
                asset->releaseRef();
            }
            delete icon;
        }
        icons_.clear();
        for (PoGraster** r : {&placeholder_, &placeholderMask_})
            if (*r != nullptr) {
                (*r)->deleteMe();
                *r = nullptr;
            }
    }
    void clearConfiguredState() override
    {
        width_ = height_ = 16;
        runModeValue_ = RunModeFrozen;
    }

    // --- PixGuiElementImageList
    void addImageListUser(PixGuiElementImageListUser* user) override
    {
        if (user == nullptr)
            return;
        for (const auto& u : users_)
            if (u->user == user)
                return;
        auto record = std::make_unique<SafeUser>();
        record->owner = this;
        record->user = user;
        record->watch.setContext(record.get());
        record->watch.watch(user);
        users_.push_front(std::move(record));
    }
    void removeImageListUser(PixGuiElementImageListUser* user) override
    {
        for (auto it = users_.begin(); it != users_.end(); ++it)
            if ((*it)->user == user) {
                (*it)->watch.watch(nullptr);
                users_.erase(it);
                return;
            }
    }
    int addImage(StringId imageName, StringId maskImageName, int assetBlock) override
    {
        FidInnerScope entry(this);
        // Not operating, or without an asset source: nothing to add to.
        if (platform_ == nullptr || assets_ == nullptr)
            return -1;
        auto* icon = ZAMTA_NEW(GuiElementImageListIcon)();
        icon->owner = this;
        icon->image_ = assets_->getAsset(imageName, PlaceholderFormat, assetBlock, StringId());
        icon->assetUserId_ = icon->image_ != nullptr ? icon->image_->addUser(icon) : nullptr;
        icon->mask_ = assets_->getAsset(maskImageName, PlaceholderFormat, assetBlock, StringId());
        icon->maskUserId_ = icon->mask_ != nullptr ? icon->mask_->addUser(icon) : nullptr;
        const bool ready = icon->image_ != nullptr && icon->mask_ != nullptr && icon->bothLoaded();
        ZLOG(sLog, 3,
             ready ? u"GuiElementImageList::addImage - imageName = %ls, maskImageName = %ls, images ready, icon = %x, "
                     u"assetUserId_ = %x maskUserId_ = %x\n"
                   : u"GuiElementImageList::addImage - imageName = %ls, maskImageName = %ls, images not ready, icon = "
                     u"%x, assetUserId_ = %x maskUserId_ = %x\n",
             imageName.chars() != nullptr ? imageName.chars() : u"", maskImageName.chars() != nullptr ? maskImageName.chars() : u"",
             GuiElementImageListIcon::AddressBits(icon), GuiElementImageListIcon::AddressBits(icon->assetUserId_),
             GuiElementImageListIcon::AddressBits(icon->maskUserId_));
        if (ready)
            icon->index = addImageRasters(&icon->image_->grasterDesc(), &icon->mask_->grasterDesc());
        else
            icon->index = addImageRasters(placeholder_ != nullptr ? &placeholder_->desc() : nullptr,
                                          placeholderMask_ != nullptr ? &placeholderMask_->desc() : nullptr);
        icons_.insert(icons_.begin(), icon);
        return icon->index;
    }
    int addImageRasters(const GrasterDesc* image, const GrasterDesc* mask) override
    {
        if (platform_ == nullptr || image == nullptr || mask == nullptr)
            return -1;
        return platform_->addImageWithMask(*image, *mask);
    }
    void replaceImageRasters(int index, const GrasterDesc* image, const GrasterDesc* mask) override
    {
        if (platform_ != nullptr && image != nullptr && mask != nullptr)
            platform_->replaceImage(index, *image, *mask);
    }
    void getImageRaster(int index, GrasterDesc* raster, bool mask) override
    {
        if (platform_ != nullptr && raster != nullptr)
            platform_->copyImageToRaster(index, raster, mask);
    }
    void setImageSize(int width, int height) override
    {
        width_ = width;
        height_ = height;
        if (platform_ != nullptr) {
            platform_->setImageWidth(width);
            platform_->setImageHeight(height);
        }
    }
    void setImageListRunMode(int mode) override
    {
        runModeValue_ = mode;
        if (platform_ != nullptr)
            platform_->createImageList(2);
    }
    int imageListRunMode() override { return runModeValue_; }
    void* getInterface(StringId name, int) override
    {
        return !name.isNull() && name == GuiElementUiImageListName() ? platform_ : nullptr;
    }
    void deleteMe() override { RunModeMixIn::deleteMe(); }

    // --- PixUiImageListUser
    void onImageListChanged() override
    {
        std::vector<PixGuiElementImageListUser*> users;
        for (const auto& u : users_)
            users.push_back(u->user);
        for (PixGuiElementImageListUser* user : users)
            user->onImageListChanged();
    }

private:
    struct SafeUser final : FidTerminationWatch::Context
    {
        GuiElementImageList* owner = nullptr;
        PixGuiElementImageListUser* user = nullptr;
        FidTerminationWatch watch;
        void onWatchedFidTerminated() override
        {
            watch.watch(nullptr);
            GuiElementImageList* list = owner;
            list->users_.remove_if([this](const std::unique_ptr<SafeUser>& u) { return u.get() == this; });
        }
    };

    ~GuiElementImageList() override = default;

    PiUiManager* ui_;
    PiGraAssetManager* assets_;
    PixUiImageList* platform_ = nullptr;
    std::list<std::unique_ptr<SafeUser>> users_;
    std::vector<GuiElementImageListIcon*> icons_;
    PoGraster* placeholder_ = nullptr;
    PoGraster* placeholderMask_ = nullptr;
    int width_ = 16;
    int height_ = 16;
    int runModeValue_ = RunModeFrozen;
};

void GuiElementImageListIcon::onGraAssetReady(PiGraAsset* asset)
{
    ZLOG(sLog, 3, u"GuiElementImageListIcon::onGraAssetLoaded, icon is %x, id is %x\n", AddressBits(this),
         AddressBits(asset));
    if (image_ != nullptr && mask_ != nullptr && bothLoaded())
        owner->replaceImageRasters(index, &image_->grasterDesc(), &mask_->grasterDesc());
}

bool MakeImageList(const GuiElementServices& services, GuiElementMade& made)
{
    auto* window = static_cast<Win32UiWindow*>(services.nativeParentWindow);
    PiUiManager* ui = window != nullptr && window->manager() != nullptr ? static_cast<PiUiManager*>(window->manager())
                                                                         : PlatformDefaultUiManager();
    auto* list = ZAMTA_NEW(GuiElementImageList)(ui, services.assetManager);
    made.mainFace = static_cast<PixGuiElementImageList*>(list);
    made.attributes = nullptr;
    made.runModeTarget = static_cast<RunModeMixIn*>(list);
    made.setRunMode = [](void* target, int mode) {
        static_cast<RunModeMixIn*>(target)->setRunMode(static_cast<RunMode>(mode));
    };
    return true;
}

const bool sImageListMaker = (GuiElementSetMaker(GuiElementMakerSlot::ImageList, MakeImageList), true);

}  // namespace

StringId GuiElementUiImageListName()
{
    static const StringIdLeaky name = StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixUiImageList)));
    return StringId(name);
}

void GuiElementImageListLink::set(PixGuiElementImageList* list)
{
    if (list_ != nullptr)
        list_->removeImageListUser(user_);
    list_ = list;
    platform_ = nullptr;
    if (list != nullptr) {
        list->addImageListUser(user_);
        platform_ = static_cast<PixUiImageList*>(list->getInterface(GuiElementUiImageListName(), -1));
    }
}

void GuiElementImageListLink::forget()
{
    list_ = nullptr;
    platform_ = nullptr;
}
