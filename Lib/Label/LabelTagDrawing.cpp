/*
 * Turns the layout's tags into textures, hot spots and quads, with one Tag object per doid owning
 * all three. A build creates the textures and asks for the images; the picture is then composed
 * from image callbacks or on request, and a tag is drawn only while its composed flag is set. Hot
 * spots and quads read their positions from the layout, so the layout has to step before
 * placeHotSpots and render. Each Tag reaches the managers through its owner, so the tags must go
 * before a manager is exchanged.
 */
#include "Label/LabelTagDrawing.h"

#include "Gra/GraPixels.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "ZamtaCore/RunMode.h"

#include <cmath>

namespace {

const StringId& ImageTag()
{
    static const StringId tag(u"LabelManager1LabelInfo");
    return tag;
}

// Sizes and format are set before the helper starts operating. The caller owns the result and ends
// it with deleteMe, as letGo does.
PoxPurgibleTexAssetHelper* NewTexture(PixTexAssetManager* textures, int width, int height)
{
    PoxPurgibleTexAssetHelper* texture = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    texture->setTexAssetManager(textures);
    texture->setWidth(width);
    texture->setHeight(height);
    texture->setFormat(GraFormatRgba);
    texture->setMipmaps(false);
    texture->setRunMode(RunModeOperating);
    return texture;
}

// Yields null when any link of the chain is missing. It is asked anew for every frame, so no
// texture pointer is kept between frames.
PixRenTexture* Drawable(PoxPurgibleTexAssetHelper* texture)
{
    PixTexAsset* asset = texture != nullptr ? texture->texAsset() : nullptr;
    return asset != nullptr ? asset->renTexture() : nullptr;
}

// Layout coordinates are fractions of the screen width on both axes, so vertical values are
// multiplied by the width too: 0.25 on a 1280 wide screen is pixel 320. Rounding is to the nearest
// pixel.
int Pixels(float normalised, int width)
{
    return static_cast<int>(std::lround(normalised * static_cast<float>(width)));
}

}  // namespace

// What one tag holds from the managers. Its address is registered with the images and the hot
// spots as their user, so it lives behind a unique_ptr, is never copied, and withdraws those
// registrations in letGo before it dies.
struct LabelTagDrawing::Tag final : PiGraAssetUser, PixTwodHotSpotUser
{
    Tag(LabelTagDrawing& owner, u64 doid) : owner(owner), doid(doid) {}
    ~Tag() { letGo(); }
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    void make()
    {
        // Everything held goes first, so a rebuild neither leaks nor registers twice. A tag that
        // is missing or has no text yet stays empty after this.
        letGo();
        const LabelTag* t = owner.layout_.tag(doid);
        if (t == nullptr || !t->built)
            return;
        if (owner.textures_ != nullptr) {
            picture = NewTexture(owner.textures_, LabelTagRequestedWidth(t->textWidth), LabelTagRequestedHeight);
            arrow = NewTexture(owner.textures_, LabelArrowWidth, LabelArrowHeight);
        }
        if (owner.images_ != nullptr)
            for (int i = 0; i < LabelTagImageCount; ++i) {
                const std::u16string name = LabelTagImageName(static_cast<LabelTagImageRole>(i), doid);
                image[i] = owner.images_->getAsset(GetStringId(name.c_str()), GraFormatRgba, 0, ImageTag());
                if (image[i] != nullptr)
                    record[i] = image[i]->addUser(this);
            }
        // Images that had loaded before this call are used here; for the others the image
        // callbacks compose later.
        composePicture();
        composeArrow();
    }

    // Safe to repeat, since every pointer is nulled once its object is given up; both make and the
    // destructor rely on that.
    void letGo()
    {
        for (int i = 0; i < LabelTagImageCount; ++i) {
            if (image[i] != nullptr) {
                // The registration is withdrawn while the reference still holds the image;
                // releasing first could leave removeUser with a dead image.
                if (record[i] != nullptr)
                    image[i]->removeUser(record[i]);
                image[i]->releaseRef();
            }
            image[i] = nullptr;
            record[i] = nullptr;
        }
        for (PoxPurgibleTexAssetHelper** texture : {&picture, &arrow})
            if (*texture != nullptr) {
                (*texture)->deleteMe();
                *texture = nullptr;
            }
        composed = false;
        removeHotSpot(rectangle);
        removeHotSpot(triangle);
    }

    // Takes the pointer by reference and nulls it, so the next placeHotSpots adds a new hot spot
    // instead of updating a removed one.
    void removeHotSpot(TwodHotSpot*& spot)
    {
        if (spot != nullptr && owner.hotSpots_ != nullptr)
            owner.hotSpots_->removeHotSpot(spot);
        spot = nullptr;
    }

    // Gives null for an image that is absent or not at status 1, which the compose functions
    // receive as a missing part.
    const GrasterDesc* loaded(int role) const
    {
        PiGraAsset* a = image[role];
        return a != nullptr && a->status() == 1 ? &a->grasterDesc() : nullptr;
    }

    // Composed only once all eight images but the arrow have loaded.
    void composePicture()
    {
        const LabelTag* t = owner.layout_.tag(doid);
        // Cleared before the checks, so a tag whose raster is gone is not drawn with an outdated
        // picture.
        composed = false;
        if (t == nullptr || picture == nullptr || picture->raster() == nullptr)
            return;
        const GrasterDesc* parts[LabelTagImageCount];
        for (int i = 0; i < LabelTagImageCount; ++i)
            parts[i] = loaded(i);
        LabelTagLook look;
        look.text = t->text.c_str();
        look.textWidth = t->textWidth;
        look.voice = t->voice;
        look.annotation = t->annotation;
        look.glow = t->glow;
        composed = LabelComposeTag(picture->raster()->desc(), parts, look);
        picture->refresh();
    }

    // Leaves the composed flag alone: the tag's picture is drawn whether or not its arrow image
    // has arrived.
    void composeArrow()
    {
        if (arrow == nullptr || arrow->raster() == nullptr)
            return;
        LabelComposeArrow(arrow->raster()->desc(), loaded(LabelArrow));
        arrow->refresh();
    }

    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetReady(PiGraAsset* asset) override { onGraAssetChanged(asset); }
    // Each image other than the arrow triggers a new attempt at the whole picture; the attempts
    // fail until the last needed one is in.
    void onGraAssetChanged(PiGraAsset* asset) override
    {
        if (asset == image[LabelArrow])
            composeArrow();
        else
            composePicture();
    }

    // The rectangle and the triangle both name this object as their user, so events on either are
    // reported under the same doid.
    void onTwodHotSpotUiEvent(UiEvent& event, TwodHotSpot*, bool captured, TwodHotSpotHit& hit) override
    {
        if (owner.pointer_ != nullptr)
            owner.pointer_->onTagUiEvent(doid, event, captured, hit.kind != TwodHotSpotKindNone);
    }
    void onTwodHotSpotEnter(TwodHotSpot*) override
    {
        hovered = true;
        if (owner.pointer_ != nullptr)
            owner.pointer_->onTagPointer(doid, true);
    }
    void onTwodHotSpotLeave(TwodHotSpot*) override
    {
        hovered = false;
        if (owner.pointer_ != nullptr)
            owner.pointer_->onTagPointer(doid, false);
    }
    const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int) override { return nullptr; }

    LabelTagDrawing& owner;
    u64 doid;
    PoxPurgibleTexAssetHelper* picture = nullptr;
    PoxPurgibleTexAssetHelper* arrow = nullptr;
    PiGraAsset* image[LabelTagImageCount] = {};
    GraAssetUserRecord* record[LabelTagImageCount] = {};
    TwodHotSpot* rectangle = nullptr;
    TwodHotSpot* triangle = nullptr;
    bool composed = false;
    bool hovered = false;
};

LabelTagDrawing::LabelTagDrawing(LabelTagLayout& layout) : layout_(layout) {}

LabelTagDrawing::~LabelTagDrawing()
{
    dropAll();
}

void LabelTagDrawing::dropAll()
{
    while (!tags_.empty())
        tags_.erase(tags_.begin());
}


void LabelTagDrawing::setServices(PiGraAssetManager* images, PixTexAssetManager* textures, PixTwoduiManager* hotSpots)
{
    // Must come before the new pointers are stored: dying tags remove their hot spots through
    // hotSpots_, which still has to be the manager that made them. Tags come back only through new
    // build calls.
    dropAll();
    images_ = images;
    textures_ = textures;
    hotSpots_ = hotSpots;
}

void LabelTagDrawing::build(u64 doid)
{
    // An existing Tag is reused and refilled by make; a new doid gets its map entry here.
    std::unique_ptr<Tag>& slot = tags_[doid];
    if (slot == nullptr)
        slot = std::make_unique<Tag>(*this, doid);
    slot->make();
}

void LabelTagDrawing::recompose(u64 doid)
{
    if (auto found = tags_.find(doid); found != tags_.end())
        found->second->composePicture();
}

void LabelTagDrawing::recomposeAll()
{
    for (auto& [doid, t] : tags_) {
        t->composePicture();
        t->composeArrow();
    }
}

void LabelTagDrawing::drop(u64 doid)
{
    tags_.erase(doid);
}

void LabelTagDrawing::dropVanished()
{
    // Erasing returns the next iterator, so the walk goes on without touching the erased entry.
    for (auto i = tags_.begin(); i != tags_.end();)
        i = layout_.tag(i->first) == nullptr ? tags_.erase(i) : std::next(i);
}

void LabelTagDrawing::placeHotSpots()
{
    dropVanished();
    if (hotSpots_ == nullptr)
        return;
    const int w = layout_.screenWidth();
    for (auto& [doid, d] : tags_) {
        const LabelTag* t = layout_.tag(doid);
        // A hidden tag gives up both hot spots, so it cannot catch the pointer; they are added
        // again once it shows.
        if (t == nullptr || t->hidden) {
            d->removeHotSpot(d->rectangle);
            d->removeHotSpot(d->triangle);
            continue;
        }
        const int left = Pixels(t->left, w), top = Pixels(t->y, w);
        const int right = Pixels(t->left + t->contentWidth, w), bottom = Pixels(t->y + t->contentHeight, w);
        if (d->rectangle == nullptr)
            d->rectangle = hotSpots_->addTwodRectangleHotSpot(d.get(), left, top, right, bottom, t->depth);
        else
            hotSpots_->updateTwodRectangleHotSpot(d->rectangle, left, top, right, bottom, t->depth);
        if (!t->arrowShown) {
            d->removeHotSpot(d->triangle);
            continue;
        }
        const float pixel = layout_.onePixel();
        // The arrow's base is drawn in by one and a half pixels at either end, which makes the
        // triangle 3 pixels narrower than the arrow's layout width.
        const int x0 = Pixels(t->arrowX0 + 1.5f * pixel, w), x1 = Pixels(t->arrowX1 - 1.5f * pixel, w);
        const int base = Pixels(t->arrowBase, w), tipX = Pixels((t->arrowX0 + t->arrowX1) * 0.5f, w);
        const int tip = Pixels(t->arrowTip, w);
        if (d->triangle == nullptr)
            d->triangle = hotSpots_->addTwodTriangleHotSpot(d.get(), x0, base, x1, base, tipX, tip, t->depth);
        else
            hotSpots_->updateTwodTriangleHotSpot(d->triangle, x0, base, x1, base, tipX, tip, t->depth);
    }
}

void LabelTagDrawing::render(TwodRenderer* twod)
{
    if (twod == nullptr)
        return;
    for (const LabelTag* t : layout_.tagsToDraw()) {
        auto found = tags_.find(t->doid);
        // A tag may be in the layout before its images have loaded; it is skipped here until its
        // picture is complete.
        if (found == tags_.end() || !found->second->composed)
            continue;
        const Tag& d = *found->second;
        PixRenTexture* picture = Drawable(d.picture);
        if (picture == nullptr)
            continue;
        // White before the arrow as well: otherwise the first arrow of a frame takes the colour
        // the renderer was left with.
        twod->setColorRgb(255, 255, 255);
        if (t->arrowShown)
            if (PixRenTexture* arrow = Drawable(d.arrow))
                twod->drawTexturedRect(arrow, t->arrowX0, t->arrowBase, t->arrowQuadRight, t->arrowQuadEdge, t->depth,
                                       TwodBlended);
        const bool blinking = t->blinkStep != 0.0f;
        const u8 saved = twod->alpha();
        // The blink level scales the alpha the renderer already had: 200 at level 0.5 gives 100.
        // The old alpha is put back afterwards, so the next tag does not inherit the fade.
        if (blinking)
            twod->setAlpha(static_cast<u8>(static_cast<float>(saved) * t->blinkLevel));
        twod->drawTexturedRect(picture, t->left, t->y, t->left + t->textureWidth, t->y + t->textureHeight, t->depth,
                               TwodBlended);
        if (blinking)
            twod->setAlpha(saved);
    }
}

bool LabelTagDrawing::composed(u64 doid) const
{
    auto found = tags_.find(doid);
    return found != tags_.end() && found->second->composed;
}

bool LabelTagDrawing::hovered(u64 doid) const
{
    auto found = tags_.find(doid);
    return found != tags_.end() && found->second->hovered;
}
