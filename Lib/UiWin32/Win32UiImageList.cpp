/*
 * Keeps pictures and optional masks as format 8 rasters of one size and tells registered users
 * when the list changes. Pictures that come in pass through toImageSize, which makes a raster the
 * list owns; store or replaceImage then keeps that raster or frees it. Entries exist only between
 * createImageList and destroyList, so an add before creation gives -1. The public add, replace and
 * remove calls end in notify, even when nothing was changed. Users are held through termination
 * watches, so one that dies drops out without a remove call.
 */
#include "UiWin32/Win32UiImageList.h"

#include "Gra/GraPixels.h"

#include <algorithm>

Win32UiImageList::Win32UiImageList() = default;

Win32UiImageList::~Win32UiImageList() { stopOperating(); }

// Runs when the watched user dies. remove_if destroys this node, so the owner is copied out of the
// member first and nothing of the node is touched after the call.
void Win32UiImageList::User::onWatchedFidTerminated()
{
    watch.watch(nullptr);
    Win32UiImageList* owner = list;
    owner->users_.remove_if([this](const std::unique_ptr<User>& u) { return u.get() == this; });
}

void Win32UiImageList::addUiImageListUser(PixUiImageListUser* user)
{
    if (!user)
        return;
    // A user already registered is not added again, so it is told once per change and a single
    // remove call is enough.
    for (const auto& u : users_)
        if (u->watch.watched() == user)
            return;
    auto node = std::make_unique<User>();
    node->list = this;
    // The context is set before the watch starts, so a termination has a node to report to.
    node->watch.setContext(node.get());
    node->watch.watch(user);
    users_.push_back(std::move(node));
}

void Win32UiImageList::removeUiImageListUser(PixUiImageListUser* user)
{
    for (auto it = users_.begin(); it != users_.end(); ++it)
        if ((*it)->watch.watched() == user) {
            (*it)->watch.watch(nullptr);
            users_.erase(it);
            return;
        }
}

void Win32UiImageList::notify()
{
    // A user may remove itself while told; walk a snapshot of the users.
    std::vector<PixUiImageListUser*> users;
    for (const auto& u : users_)
        if (u->watch.watched())
            users.push_back(static_cast<PixUiImageListUser*>(const_cast<void*>(u->watch.watched())));
    for (PixUiImageListUser* user : users)
        user->onImageListChanged();
}

// The picture converted to format 8 at the list's image size (cut, or padded with black).
PoGraster* Win32UiImageList::toImageSize(const GrasterDesc& source)
{
    if (!source.data || source.width <= 0 || source.height <= 0 || imageWidth_ <= 0 || imageHeight_ <= 0)
        return nullptr;
    PoGraster* converted = nullptr;
    const GrasterDesc* sixteen = &source;
    // Only a source in another format needs the intermediate raster. sixteen then points into it,
    // so it may be released only after the blit below.
    if (source.format != GraFormat1555) {
        converted = NewGraster(source.width, source.height, GraFormat1555, StringIdNull);
        if (!converted)
            return nullptr;
        GraConvert(source, converted->desc(), 0, 0, -1);
        sixteen = &converted->desc();
    }
    PoGraster* image = NewGraster(imageWidth_, imageHeight_, GraFormat1555, StringIdNull);
    if (image) {
        // The fill comes first because a smaller source leaves the rest untouched: an 8 x 8
        // picture in a 16 x 16 list covers a quarter of the image.
        GraFillRaw(image->desc(), 0);
        GraBlit(*sixteen, image->desc(), 0, 0);
    }
    if (converted)
        converted->deleteMe();
    return image;
}

void Win32UiImageList::freeEntry(UiImageListEntry& entry)
{
    if (entry.image)
        entry.image->deleteMe();
    if (entry.mask)
        entry.mask->deleteMe();
    // Clearing the pointers keeps a second call on the same entry from releasing the rasters
    // twice.
    entry = {};
}

// Appends a complete entry and tells the users; -1 (the entry freed) when it is not.
int Win32UiImageList::store(UiImageListEntry entry, bool complete)
{
    int index = -1;
    if (complete) {
        images_.push_back(entry);
        index = static_cast<int>(images_.size()) - 1;
    } else {
        freeEntry(entry);
    }
    notify();
    return index;
}

int Win32UiImageList::addImageWithMask(const GrasterDesc& image, const GrasterDesc& mask)
{
    if (!created_)
        return store({}, false);
    UiImageListEntry entry{toImageSize(image), mask.data ? toImageSize(mask) : nullptr};
    // The image alone makes the entry complete; the mask may be null.
    return store(entry, entry.image != nullptr);
}

int Win32UiImageList::addImage(const GrasterDesc& image) { return addImageWithMask(image, GrasterDesc{}); }

int Win32UiImageList::addImageMasked(const GrasterDesc& image, u32 color)
{
    if (!created_)
        return store({}, false);
    UiImageListEntry entry{toImageSize(image), nullptr};
    if (entry.image)
        entry.mask = NewGraster(imageWidth_, imageHeight_, GraFormat1555, StringIdNull);
    if (entry.image && entry.mask) {
        // Pixels of the colour become transparent: set in the mask, black in the image.
        const u16 key = GraRgbToRgb555(color & 0xFFFFFF);
        GrasterDesc& pixels = entry.image->desc();
        GrasterDesc& mask = entry.mask->desc();
        for (int y = 0; y < imageHeight_; ++y)
            for (int x = 0; x < imageWidth_; ++x) {
                // The comparison uses the low 15 bits, so the top bit of a pixel has no influence
                // on the match.
                const bool clear = (GraLoad16(pixels.pixel(x, y)) & 0x7FFF) == key;
                GraStore16(mask.pixel(x, y), clear ? 0x7FFF : 0);
                if (clear)
                    GraStore16(pixels.pixel(x, y), 0);
            }
    }
    return store(entry, entry.image && entry.mask);
}

// The caller receives the description of a fresh copy, which the list keeps in copies_ and
// releases in stopOperating. The caller must not use the raster after that. A bad index or an
// absent mask gives an all-black picture.
void Win32UiImageList::copyImageToRaster(int index, GrasterDesc* raster, bool mask)
{
    if (!raster)
        return;
    PoGraster* copy = NewGraster(imageWidth_, imageHeight_, GraFormat1555, StringIdNull);
    if (!copy)
        return;
    GraFillRaw(copy->desc(), 0);
    if (created_ && index >= 0 && index < static_cast<int>(images_.size())) {
        const PoGraster* from = mask ? images_[index].mask : images_[index].image;
        if (from)
            GraBlit(from->desc(), copy->desc(), 0, 0);
    }
    copies_.push_back(copy);
    *raster = copy->desc();
}

void Win32UiImageList::replaceImage(int index, const GrasterDesc& image, const GrasterDesc& mask)
{
    if (created_ && index >= 0 && index < static_cast<int>(images_.size())) {
        UiImageListEntry entry{toImageSize(image), mask.data ? toImageSize(mask) : nullptr};
        // The old entry is freed only once the new image exists, so a failed conversion leaves the
        // old picture in place.
        if (entry.image) {
            freeEntry(images_[index]);
            images_[index] = entry;
        } else {
            freeEntry(entry);
        }
    }
    notify();
}

// Removing one entry moves the later ones down: after removing 2 of five, the former 3 answers to
// 2. Index -1 empties the list but leaves it created.
void Win32UiImageList::removeImage(int index)
{
    if (created_ && index >= 0 && index < static_cast<int>(images_.size())) {
        freeEntry(images_[index]);
        images_.erase(images_.begin() + index);
    } else if (index == -1) {
        for (UiImageListEntry& e : images_)
            freeEntry(e);
        images_.clear();
    }
    notify();
}

void Win32UiImageList::removeAllImages() { removeImage(-1); }

void Win32UiImageList::createImageList(int kind)
{
    listKind_ = kind;
    destroyList();
    created_ = true;
}

void* Win32UiImageList::queryInterface(const StringId& name, int index)
{
    if (index <= 0 && name.chars() && std::u16string_view(name.chars()) == PixWin32UiImageListName)
        return static_cast<PixWin32UiImageList*>(this);
    return nullptr;
}

// The pointer leads into the vector's storage, so it holds only until the next add, remove or
// create.
const UiImageListEntry* Win32UiImageList::imageListHandle(int* count)
{
    if (count)
        *count = numImages();
    return created_ ? images_.data() : nullptr;
}

void Win32UiImageList::destroyList()
{
    for (UiImageListEntry& e : images_)
        freeEntry(e);
    images_.clear();
    created_ = false;
}

// Leaves every container empty, so the destructor can run it again after an earlier call.
void Win32UiImageList::stopOperating()
{
    for (auto& u : users_)
        u->watch.watch(nullptr);
    users_.clear();
    destroyList();
    for (PoGraster* copy : copies_)
        copy->deleteMe();
    copies_.clear();
}

Win32UiImageList* NewWin32UiImageList() { return new Win32UiImageList; }
