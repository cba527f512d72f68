#include "Wig/GraContainerWidgit.h"

#include "Gra/GraAssetManager.h"
#include "Gra/GraColor.h"
#include "LogApi/Log.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"Wig");

constexpr int InitialKeyPixel = 0x78563412;
constexpr int NameCapacity = 128;

struct StateSlot
{
    PiGraAsset* asset = nullptr;
    GraAssetUserRecord* assetHandle = nullptr;
    int backgroundX = 0;
    int backgroundY = 0;
    std::u16string xmlText;
    bool hasXmlText = false;
    std::u16string text;
    bool hasText = false;
    std::string fontName;
    bool hasFontName = false;
    int fontAttributes = -1;
    int pointSize = 0;
    int alignment = 0;
    int textX = 0;
    int textY = 0;
    int textColor = -1;
    int backgroundPixel = 0x00FFFFFF;
    int backgroundStyle = 1;
    int keyPixel = InitialKeyPixel;
    int verticalScroll = 0;
};

bool Intersect(const WidgitRect& a, const WidgitRect& b, WidgitRect& out)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) {
        out = {};
        return false;
    }
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

int PowerOfTwoAtLeast(int n)
{
    int c = 1;
    while (c < n)
        c <<= 1;
    return c;
}

class GraContainerWidgit final : public PoGraContainerWidgit,
                                 public PiWidgit,
                                 public PiWidgitContainer,
                                 public PiWidgitScrollable,
                                 public PiGraAssetUser
{
public:
    GraContainerWidgit() { allocateChildren(4); }
    ~GraContainerWidgit() { releaseResources(); }

    // --- PoGraContainerWidgit
    PiWidgit* widgit() override { return this; }
    void setUiEventSink(PiUiEventSink* sink) override { sink_ = sink; }
    // Marked-up texts are measured against the width at each draw, so nothing cached goes stale.
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void setRotateAngle(double angle) override { angle_ = angle; }
    void setBackgroundGraAsset(PiGraAsset* asset, int s) override
    {
        StateSlot* slot = stateSlot(s);
        if (slot == nullptr)
            return;
        if (slot->asset != nullptr) {
            if (slot->asset == asset)
                return;
            dropAsset(*slot);
        }
        if (asset == nullptr)
            return;
        slot->asset = asset->addRef(StringIdNull);
        slot->assetHandle = slot->asset->addUser(this);
        if (slot->asset->status() == 1)
            onGraAssetReady(slot->asset);
    }
    void setBackgroundColor(int rgb, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->backgroundPixel = WidgitPixelFromRgb(rgb);
    }
    void setBackgroundPixel(int pixel, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->backgroundPixel = pixel;
    }
    void setBackgroundStyle(int style, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->backgroundStyle = style;
    }
    void setNumStates(int count) override { numStates_ = count; }
    void setText(const WChar* text, int s) override
    {
        if (StateSlot* slot = stateSlot(s)) {
            slot->hasText = text != nullptr;
            slot->text = text != nullptr ? text : u"";
        }
    }
    void setXmlText(const WChar* text, int s) override
    {
        if (StateSlot* slot = stateSlot(s)) {
            slot->hasXmlText = text != nullptr;
            slot->xmlText = text != nullptr ? text : u"";
        }
    }
    void setFontName(const char* name, int s) override
    {
        if (StateSlot* slot = stateSlot(s)) {
            slot->hasFontName = name != nullptr;
            slot->fontName = name != nullptr ? name : "";
        }
    }
    void setFontAttributes(int attributes, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->fontAttributes = attributes;
    }
    void setFontPointSize(int size, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->pointSize = size;
    }
    void setTextAlignment(int alignment, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->alignment = alignment;
    }
    void setAntiAliasText(bool) override { antiAlias_ = false; }
    void setTextOffset(int x, int y, int s) override
    {
        if (StateSlot* slot = stateSlot(s)) {
            slot->textX = x;
            slot->textY = y;
        }
    }
    void setTextColor(int color, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->textColor = color;
    }
    void setKeyColor(int rgb, int s) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->keyPixel = WidgitPixelFromRgb(rgb);
    }
    void setBackgroundOffset(int x, int y, int s) override
    {
        if (StateSlot* slot = stateSlot(s)) {
            slot->backgroundX = x;
            slot->backgroundY = y;
        }
    }
    void setName(const WChar* name) override
    {
        int n = 0;
        for (; name != nullptr && name[n] != 0 && n < NameCapacity - 1; ++n)
            name_[n] = name[n];
        name_[n] = 0;
    }
    void setChildPosition(int x, int y, int index) override
    {
        if (!childSlot(index, index + 1))
            return;
        xs_[index] = x;
        ys_[index] = y;
        PiWidgit* moved = children_[index];
        if (moved == nullptr)
            return;
        const int count = moved->numChildren();
        for (int i = 0; i < count; ++i)
            if (PiWidgit* c = moved->child(i))
                c->onAncestorMoved();
    }
    void setChild(PiWidgit* child, int index) override
    {
        if (childSlot(index, index + 1))
            children_[index] = child;
    }
    void setNumChildren(int count) override
    {
        if (count < -1 || count > WidgitMaxChildren) {
            complain(u"child count", count);
            return;
        }
        ensureCapacity(count + 1);
        numChildren_ = count;
    }
    int numChildren() override { return numChildren_; }
    PiWidgitContainer* widgitContainer() override { return this; }
    PiWidgitScrollable* widgitScrollable() override { return this; }
    void setContainer(PiWidgitContainer* container) override { container_ = container; }
    void setOwner(void* owner) override { owner_ = owner; }
    void setRunMode(RunMode mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot) {
            runMode_ = RunModeOperating;
            if (numStates_ == 1)
                state_ = 0;
            return;
        }
        releaseResources();
        resetToInitial();
    }
    void deleteMe() override { delete this; }
    RunMode runMode() override { return runMode_; }
    double scaleFactor(int) override { return 1.0; }

    // --- PiWidgit
    void render(GrasterDesc* raster, WidgitRect* clipIn, int flag) override;
    int width() override { return width_; }
    int height() override { return height_; }
    int numStates() override { return numStates_; }
    void setState(int s) override
    {
        if (s != -1 && stateSlot(s) == nullptr)
            return;
        const int previous = state_;
        state_ = s;
        if (runMode_ == RunModeOperating && s != previous && container_ != nullptr) {
            container_->onWidgitChanged(this);
            container_->invalidateWidgit(this);
        }
    }
    int state() override { return state_; }
    PiWidgit* child(int index) override
    {
        if (!childSlot(index, index + 1))
            return nullptr;
        return children_[index];
    }
    void childPosition(int index, int* x, int* y) override
    {
        if (!childSlot(index, index + 1)) {
            *x = 0;
            *y = 0;
            return;
        }
        *x = xs_[index];
        *y = ys_[index];
    }
    PiWidgitContainer* container() override { return container_; }
    PiUiEventSink* uiEventSink() override { return sink_; }
    void setVisible(bool visible) override
    {
        visible_ = visible;
        if (container_ != nullptr)
            container_->invalidateWidgit(this);
    }
    bool visible() override { return visible_; }
    void* owner() override { return owner_; }
    void setBorder(PiWidgitBorder* border) override { border_ = border; }
    PiWidgitBorder* border() override { return border_; }
    void onAncestorMoved() override
    {
        for (int i = 0; i < numChildren_; ++i)
            if (children_[i] != nullptr)
                children_[i]->onAncestorMoved();
    }

    // --- PiWidgitContainer
    void invalidateRect(PiWidgit* child, WidgitRect* rect) override
    {
        const int c = indexOf(child);
        if (c < 0 || rect == nullptr)
            return;
        WidgitRect moved;
        GraRectOffset(*rect, xs_[c] + leftInset(), ys_[c] + topInset() - verticalScroll(), moved);
        WidgitRect clipped;
        if (!Intersect(moved, {0, 0, width_, height_}, clipped))
            return;
        if (container_ != nullptr)
            container_->invalidateRect(this, &clipped);
    }
    void invalidateWidgit(PiWidgit* child) override
    {
        WidgitRect r{0, 0, widthOf(child), heightOf(child)};
        invalidateRect(child, &r);
    }
    int widthOf(PiWidgit* child) override { return child != nullptr ? child->width() : 0; }
    int heightOf(PiWidgit* child) override { return child != nullptr ? child->height() : 0; }
    void widgitToRoot(PiWidgit* child, int x, int y, int* rootX, int* rootY) override
    {
        const int c = indexOf(child);
        if (c < 0)
            return;
        const int ox = xs_[c] + leftInset(), oy = ys_[c] - verticalScroll() + topInset();
        if (container_ != nullptr) {
            container_->widgitToRoot(this, ox, oy, rootX, rootY);
        } else {
            *rootX = ox;
            *rootY = oy;
        }
        *rootX += x;
        *rootY += y;
    }
    void rootToWidgit(PiWidgit* child, int rootX, int rootY, int* x, int* y) override
    {
        const int c = indexOf(child);
        if (c < 0)
            return;
        if (container_ != nullptr) {
            container_->rootToWidgit(this, rootX, rootY, x, y);
        } else {
            *x = rootX;
            *y = rootY;
        }
        *x -= xs_[c] + leftInset();
        *y += verticalScroll() - ys_[c] - topInset();
    }
    void onWidgitChanged(PiWidgit* child) override
    {
        if (container_ != nullptr)
            container_->onWidgitChanged(child);
    }

    // --- PiWidgitScrollable
    int extentAbove() override { return 0; }
    int extentBelow() override { return 0; }
    int viewHeight() override { return border_ != nullptr ? border_->innerHeight() : height_; }
    int viewWidth() override { return border_ != nullptr ? border_->innerWidth() : width_; }
    void setScrollPosition(int position, int s, bool) override
    {
        if (StateSlot* slot = stateSlot(s))
            slot->verticalScroll = position;
    }
    int scrollPosition(int s) override
    {
        const StateSlot* slot = stateSlot(s);
        return slot != nullptr ? slot->verticalScroll : 0;
    }

    // --- PiGraAssetUser
    void onGraAssetPurged(PiGraAsset* asset) override { assetEvent(asset); }
    void onGraAssetReady(PiGraAsset* asset) override { assetEvent(asset); }
    void onGraAssetChanged(PiGraAsset* asset) override { assetEvent(asset); }

private:
    StateSlot* stateSlot(int s)
    {
        if (s < 0 || s >= WidgitNumStateSlots) {
            complain(u"state", s);
            return nullptr;
        }
        return &states_[s];
    }
    // Bad indices from scripts are logged once per widgit and ignored.
    void complain(const WChar* what, int value)
    {
        if (complained_)
            return;
        complained_ = true;
        ZLOG(sLog, 4, u"GraContainerWidgit %ls: %ls %d out of range, ignored\n", name_, what, value);
    }
    bool childSlot(int index, int needed)
    {
        if (index < 0 || index >= WidgitMaxChildren) {
            complain(u"child index", index);
            return false;
        }
        ensureCapacity(needed);
        return true;
    }
    void allocateChildren(int capacity)
    {
        capacity_ = capacity;
        xs_ = ZAMTA_NEW_TAG("int[sizeToAllocate]", SystemNew, false) int[capacity]();
        ys_ = ZAMTA_NEW_TAG("int[sizeToAllocate]", SystemNew, false) int[capacity]();
        children_ = ZAMTA_NEW_TAG("PiWidgit *[sizeToAllocate]", SystemNew, false) PiWidgit*[capacity]();
    }
    void freeChildren()
    {
        delete[] xs_;
        delete[] ys_;
        delete[] children_;
        xs_ = ys_ = nullptr;
        children_ = nullptr;
        capacity_ = 0;
    }
    void ensureCapacity(int needed)
    {
        if (needed <= capacity_)
            return;
        int* xs = xs_;
        int* ys = ys_;
        PiWidgit** children = children_;
        const int old = capacity_;
        allocateChildren(PowerOfTwoAtLeast(needed));
        for (int i = 0; i < old; ++i) {
            xs_[i] = xs[i];
            ys_[i] = ys[i];
            children_[i] = children[i];
        }
        delete[] xs;
        delete[] ys;
        delete[] children;
    }
    int indexOf(PiWidgit* child)
    {
        if (child == nullptr)
            return -1;
        for (int i = 0; i < numChildren_ && i < capacity_; ++i)
            if (children_[i] == child)
                return i;
        return -1;
    }
    int leftInset() { return border_ != nullptr ? border_->leftInset() : 0; }
    int topInset() { return border_ != nullptr ? border_->topInset() : 0; }
    // Content scrolls only vertically: the horizontal position is always 0.
    int verticalScroll()
    {
        return state_ >= 0 && state_ < WidgitNumStateSlots ? states_[state_].verticalScroll : 0;
    }
    void dropAsset(StateSlot& slot)
    {
        if (slot.asset == nullptr)
            return;
        slot.asset->removeUser(slot.assetHandle);
        // Only the widgit's own reference: others in this domain may show the same asset.
        slot.asset->releaseRef();
        slot.asset = nullptr;
        slot.assetHandle = nullptr;
    }
    void assetEvent(PiGraAsset* asset)
    {
        if (runMode_ != RunModeOperating || state_ < 0 || state_ >= WidgitNumStateSlots)
            return;
        if (states_[state_].asset == asset && asset != nullptr && container_ != nullptr)
            container_->invalidateWidgit(this);
    }
    void releaseResources()
    {
        for (StateSlot& slot : states_)
            dropAsset(slot);
        freeChildren();
    }
    void resetToInitial()
    {
        runMode_ = RunModeReboot;
        for (StateSlot& slot : states_)
            slot = StateSlot();
        allocateChildren(4);
        numChildren_ = -1;
        width_ = height_ = -1;
        angle_ = 0;
        numStates_ = state_ = -1;
        sink_ = nullptr;
        owner_ = nullptr;
        container_ = nullptr;
        border_ = nullptr;
        visible_ = true;
        antiAlias_ = false;
        setName(u"<unnamed>");
    }

    void drawContent(GrasterDesc& view, const WidgitRect& clip);
    void drawBackground(GrasterDesc& view, const WidgitRect& clip, const StateSlot& slot);
    void drawText(GrasterDesc& view, const WidgitRect& clip, const StateSlot& slot);
    void drawChildren(GrasterDesc& view, const WidgitRect& clip);

    RunMode runMode_ = RunModeReboot;
    WChar name_[NameCapacity] = u"<unnamed>";
    int width_ = -1;
    int height_ = -1;
    double angle_ = 0;
    int numStates_ = -1;
    int state_ = -1;
    PiUiEventSink* sink_ = nullptr;
    void* owner_ = nullptr;
    PiWidgitContainer* container_ = nullptr;
    PiWidgitBorder* border_ = nullptr;
    bool visible_ = true;
    bool antiAlias_ = false;
    bool complained_ = false;
    int capacity_ = 0;
    int numChildren_ = -1;
    int* xs_ = nullptr;
    int* ys_ = nullptr;
    PiWidgit** children_ = nullptr;
    StateSlot states_[WidgitNumStateSlots];
};

void GraContainerWidgit::render(GrasterDesc* raster, WidgitRect* clipIn, int flag)
{
    if (!visible_ || state_ < 0 || state_ >= WidgitNumStateSlots || raster == nullptr || clipIn == nullptr)
        return;
    WidgitRect clip, content;
    if (!WidgitBeginRender(this, *raster, *clipIn, width_, height_, border_, flag, clip, content))
        return;
    WidgitRect contentClip;
    if (!Intersect(clip, content, contentClip))
        return;
    GrasterDesc view;
    GraSubDesc(*raster, view, content.x, content.y, content.width, content.height);
    WidgitRect moved;
    GraRectOffset(contentClip, -content.x, -content.y, moved);
    if (angle_ == 0) {
        drawContent(view, moved);
        return;
    }
    PoGraster* temporary = NewGraster(view.width, view.height, view.format, StringIdNull);
    if (temporary == nullptr)
        return;
    GrasterDesc& t = temporary->desc();
    for (int y = 0; y < t.height; ++y)
        std::memset(t.row(y), 0, static_cast<size_t>(t.width) * t.bytesPerPixel);
    drawContent(t, moved);
    GraRotate(t, view, angle_, -1);
    temporary->deleteMe();
}

void GraContainerWidgit::drawContent(GrasterDesc& view, const WidgitRect& clip)
{
    const StateSlot& slot = states_[state_];
    drawBackground(view, clip, slot);
    if (slot.hasXmlText || slot.hasText)
        drawText(view, clip, slot);
    drawChildren(view, clip);
}

void GraContainerWidgit::drawBackground(GrasterDesc& view, const WidgitRect& clip, const StateSlot& slot)
{
    if (slot.asset == nullptr) {
        if (slot.backgroundPixel == slot.keyPixel)
            return;
        const bool raw = view.format == GraFormatRgba;
        const u32 value = raw ? static_cast<u32>(slot.backgroundPixel) : GraRgbToRgba(WidgitRgbFromPixel(slot.backgroundPixel));
        if (slot.backgroundStyle == 1)
            GraFillRectRaw(view, clip.x, clip.y, clip.width, clip.height, value);
        else if (slot.backgroundStyle == 2)
            GraFillRoundRectRaw(view, clip.x, clip.y, clip.width, clip.height, 2, 2, value);
        return;
    }
    if (slot.asset->status() != 1)
        return;
    const GrasterDesc& picture = slot.asset->grasterDesc();
    GrasterDesc target;
    GraSubDesc(view, target, clip.x, clip.y, clip.width, clip.height);
    const int x = slot.backgroundX - clip.x;
    const int y = slot.backgroundY + slot.verticalScroll - clip.y;
    if (view.format == GraFormatRgba)
        GraBlitTransparent(picture, target, x, y);
    else if (slot.keyPixel == -1)
        GraBlit(picture, target, x, y);
    else
        GraBlitColorKeyed(picture, target, x, y, WidgitRgbFromPixel(slot.keyPixel));
}

void GraContainerWidgit::drawText(GrasterDesc& view, const WidgitRect& clip, const StateSlot& slot)
{
    PiWidgitFont* font = WidgitFont();
    if (font == nullptr)
        return;
    const char* fontName = slot.hasFontName ? slot.fontName.c_str() : nullptr;
    int tw = 0, th = 0;
    if (slot.hasXmlText)
        font->xmlWidthHeightBounded(slot.xmlText.c_str(), antiAlias_, fontName, slot.fontAttributes, slot.pointSize,
                                    1, width_, &tw, &th);
    else
        font->stringWidthHeight(slot.text.c_str(), antiAlias_, fontName, slot.fontAttributes, slot.pointSize, 1, &tw,
                                &th);
    tw = std::min(tw, width_);
    th = std::min(th, height_);
    int dx = 0, dy = 0;
    const int a = slot.alignment;
    if (tw < width_) {
        if (a == 3 || a == 6 || a == 9)
            dx = (width_ - tw) / 2;
        else if (a == 2 || a == 5 || a == 8)
            dx = width_ - tw - 4;
    }
    if (th < height_) {
        if (a == 4 || a == 5 || a == 6)
            dy = (height_ - th) / 2;
        else if (a == 7 || a == 8 || a == 9)
            dy = height_ - th;
    }
    GrasterDesc target;
    GraSubDesc(view, target, clip.x, clip.y, clip.width, clip.height);
    const int x = slot.textX + dx - clip.x, y = slot.textY + dy - clip.y;
    if (slot.hasXmlText)
        font->drawXml(&target, x, y, tw, th, slot.xmlText.c_str(), slot.textColor, fontName, slot.fontAttributes,
                      slot.pointSize, 1);
    else if (antiAlias_)
        font->drawString(&target, x, y, tw, th, slot.text.c_str(), slot.textColor, fontName, slot.fontAttributes,
                         slot.pointSize, 1);
    else
        font->drawUnAntialiasedString(&target, x, y, tw, th, slot.text.c_str(), slot.textColor, fontName,
                                      slot.fontAttributes, slot.pointSize, slot.keyPixel, 1);
}

void GraContainerWidgit::drawChildren(GrasterDesc& view, const WidgitRect& clipIn)
{
    WidgitRect clip;
    if (!Intersect(clipIn, {0, 0, view.width, view.height}, clip))
        return;
    const int scroll = states_[state_].verticalScroll;
    for (int i = 0; i < numChildren_ && i < capacity_; ++i) {
        PiWidgit* c = children_[i];
        if (c == nullptr)
            continue;
        const int ox = xs_[i], oy = ys_[i] - scroll;
        const int w = c->width(), h = c->height();
        WidgitRect childRect{ox, oy, w, h};
        WidgitRect visiblePart;
        if (w <= 0 || h <= 0 || !Intersect(clip, childRect, visiblePart))
            continue;
        WidgitRect childClip;
        GraRectOffset(visiblePart, -ox, -oy, childClip);
        if (ox >= 0 && oy >= 0 && ox + w <= view.width && oy + h <= view.height) {
            GrasterDesc sub;
            GraSubDesc(view, sub, ox, oy, w, h);
            c->render(&sub, &childClip, 1);
            continue;
        }
        // A child reaching past the raster draws into a raster of its own size; the visible part
        // is copied back, so nothing writes outside the destination.
        PoGraster* own = NewGraster(w, h, view.format, StringIdNull);
        if (own == nullptr)
            continue;
        GrasterDesc& o = own->desc();
        GrasterDesc from, to;
        GraSubDesc(view, from, visiblePart.x, visiblePart.y, visiblePart.width, visiblePart.height);
        GraSubDesc(o, to, childClip.x, childClip.y, childClip.width, childClip.height);
        GraBlit(from, to, 0, 0);
        c->render(&o, &childClip, 1);
        GrasterDesc back;
        GraSubDesc(o, back, childClip.x, childClip.y, childClip.width, childClip.height);
        GraBlit(back, from, 0, 0);
        own->deleteMe();
    }
}

}  // namespace

PoGraContainerWidgit* NewGraContainerWidgit() { return ZAMTA_NEW(GraContainerWidgit)(); }
