/*
 * Packs texts, icons and frame sprites into one raster by tracking runs of slots in counts_, where
 * a used slot holds the number of slots left in its run and a free one holds 0. A text is looked
 * up by its characters first; on a miss it is measured, given a run by allocate, drawn and
 * reported through the updated callback. Releasing a text only lowers its count, and allocate
 * sweeps out unreferenced texts when its search fails. Icons draw on the same slots but are not in
 * the text map, so they stay until freeSlot is called for them.
 */
#include "Label/LabelHighlightAtlas.h"

#include "Env/PixEnvironment.h"
#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"Label");

namespace {

constexpr const char* kFace = "Tahoma";
// Lines start at the box's top left; the box itself is centred.
constexpr int kTopLeft = 1;
// Leaves 4 pixels on either side of a full line in the widest column: 125 + 8 = 133.
constexpr int kWrapWidth = 125;
constexpr int kTextUnits = 256;
constexpr int kColumnX[3] = {0, 133, 226};
constexpr int kColumnWidth[3] = {133, 93, 30};

// Offsets count from the top left of the slot, so sprites can share one: 205 and 206 both sit in
// slot 67, on pixel rows 1 to 4 and on row 7.
struct Sprite
{
    int slot;
    int dx, dy, width, height;
    bool middle;  // a one-pixel row copied to the rows on either side as well
};

// Sprites 205-214 in order: the slot that holds each and its rectangle relative to the slot.
constexpr Sprite kSprites[LabelAtlasSpriteCount] = {
    {67, 0, 1, 133, 4, false},  {67, 0, 7, 133, 1, true},   {66, 0, 1, 133, 14, false}, {65, 0, 1, 133, 10, false},
    {135, 0, 1, 93, 4, false},  {135, 0, 7, 93, 1, true},   {134, 0, 1, 93, 14, false}, {130, 1, 1, 36, 36, false},
    {201, 1, 1, 25, 25, false}, {203, 1, 1, 13, 12, false},
};

// Runs held by the sprites for good: slot and the length of the run from it.
constexpr int kSpriteRuns[][2] = {{65, 1}, {66, 1}, {67, 1}, {130, 3}, {131, 2}, {132, 1},
                                  {134, 1}, {135, 1}, {201, 2}, {202, 1}, {203, 1}};

int Column(int slot)
{
    return slot / LabelAtlasSlotsPerColumn;
}

// Null and empty text give the same key, so callers must deal with null before they ask for one.
std::u16string Key(const StringId& text)
{
    return text.chars() != nullptr ? std::u16string(text.chars()) : std::u16string();
}

}  // namespace

LabelHighlightAtlas::LabelHighlightAtlas()
    : raster_(NewGraster(LabelAtlasWidth, LabelAtlasHeight, GraFormatRgba, GetStringId(u"LabelObjectHighlights")))
{
    GraFillRectRaw(raster_->desc(), 0, 0, LabelAtlasWidth, LabelAtlasHeight, 0);
    for (const auto& run : kSpriteRuns)
        counts_[run[0]] = run[1];
    for (int s = LabelAtlasNoSlot; s < LabelAtlasFirstSprite + LabelAtlasSpriteCount; ++s)
        counts_[s] = 1;
    // The empty text needs no slot. Its starting reference keeps evict from erasing the entry
    // while placements and releases balance.
    texts_[std::u16string()] = TextEntry{LabelAtlasNoSlot, 1};
}

LabelHighlightAtlas::~LabelHighlightAtlas()
{
    raster_->deleteMe();
}

const GrasterDesc& LabelHighlightAtlas::raster() const
{
    return raster_->desc();
}

LabelAtlasRect LabelHighlightAtlas::rect(int slot) const
{
    // Resolves through the slot that holds the sprite: 212 lies in slot 130, which is column 1,
    // row 62, at (133, 930), so its rectangle starts at (134, 931).
    if (slot >= LabelAtlasFirstSprite && slot < LabelAtlasFirstSprite + LabelAtlasSpriteCount) {
        const Sprite& s = kSprites[slot - LabelAtlasFirstSprite];
        const LabelAtlasRect base = rect(s.slot);
        return {base.x + s.dx, base.y + s.dy, s.width, s.height};
    }
    if (slot < 0 || slot >= LabelAtlasTextSlots)
        return {};
    const int c = Column(slot);
    const int rows = counts_[slot] > 0 ? counts_[slot] : 1;
    return {kColumnX[c], (slot % LabelAtlasSlotsPerColumn) * LabelAtlasSlotHeight, kColumnWidth[c],
            rows * LabelAtlasSlotHeight};
}

int LabelHighlightAtlas::search(int start, int rows, bool oneColumn) const
{
    const int bottom = oneColumn ? Column(start) * LabelAtlasSlotsPerColumn : 0;
    // Walks upwards from the bottom slot of a column. Unless held to one column it goes on into
    // the wider columns at lower numbers, so a narrow item can land in a wide column but never the
    // reverse.
    for (int i = start; i >= bottom; --i) {
        const int last = i + rows - 1;
        // A run may not cross into the next column: three rows from slot 66 would end at 68, which
        // is at the top of column 1.
        if (last >= LabelAtlasTextSlots || Column(last) != Column(i))
            continue;
        bool free = true;
        for (int j = i; j <= last && free; ++j)
            free = counts_[j] == 0;
        if (free)
            return i;
    }
    return LabelAtlasNoSlot;
}

void LabelHighlightAtlas::occupy(int slot, int rows)
{
    // Three rows at slot 10 store 3, 2, 1, so the first slot gives the length of the whole run.
    for (int j = 0; j < rows; ++j)
        counts_[slot + j] = rows - j;
}

bool LabelHighlightAtlas::evict()
{
    bool any = false;
    for (auto i = texts_.begin(); i != texts_.end();) {
        if (i->second.references == 0) {
            freeSlot(i->second.slot);
            i = texts_.erase(i);
            any = true;
        } else {
            ++i;
        }
    }
    return any;
}

int LabelHighlightAtlas::allocate(int width, int rows, bool oneColumn)
{
    const int start = width <= 30 ? 203 : width <= 93 ? 135 : 67;
    // Ends because evict removes every unreferenced text in one pass; if the next search fails
    // too, evict finds nothing and returns false.
    for (;;) {
        const int slot = search(start, rows, oneColumn);
        if (slot != LabelAtlasNoSlot) {
            occupy(slot, rows);
            return slot;
        }
        if (!evict())
            return LabelAtlasNoSlot;
    }
}

void LabelHighlightAtlas::freeSlot(int slot)
{
    if (slot < 0 || slot >= LabelAtlasTextSlots)
        return;
    // Must be the first slot of the run, read before the loop clears it. Starting inside a run of
    // 3, 2, 1 would leave the slots before it marked as used.
    const int rows = counts_[slot];
    for (int j = 0; j < rows && slot + j < LabelAtlasTextSlots; ++j)
        counts_[slot + j] = 0;
}

void LabelHighlightAtlas::updated(const LabelAtlasRect& r) const
{
    if (updated_)
        updated_(r);
}

// Returns a copy. An entry with no references can still be found, but its slot may go to something
// else at the next allocation.
std::optional<LabelHighlightAtlas::TextEntry> LabelHighlightAtlas::textEntry(const StringId& text) const
{
    if (text.isNull())
        return nullText_;
    auto found = texts_.find(Key(text));
    if (found == texts_.end())
        return std::nullopt;
    return found->second;
}

bool LabelHighlightAtlas::placeText(const StringId& text, bool leftAlign)
{
    if (text.isNull()) {
        ++nullText_.references;
        return true;
    }
    const std::u16string key = Key(text);
    if (auto found = texts_.find(key); found != texts_.end()) {
        ++found->second.references;
        return true;
    }
    // The font settings are read only for a text not yet in the map; a cached one keeps the look
    // it was drawn with.
    const int size =
        environment_ != nullptr
            ? static_cast<int>(environment_->integerVariable(StringId(u"objectHighlightsFontSize"), 15))
            : 15;
    const bool antiAlias =
        environment_ == nullptr || environment_->integerVariable(StringId(u"objectHighlightsAntiAliased"), 1) == 1;
    int textWidth = 0, textHeight = 0;
    WChar wrapped[kTextUnits] = {};
    FontStringWidthHeightBounded(key.c_str(), antiAlias, kFace, 0, size, kTopLeft, kWrapWidth, &textWidth, &textHeight,
                                 kTextUnits, wrapped, nullptr);
    // Rounds up to whole slots: a height of 31 gives (31 + 14) / 15 = 3 rows. A height of zero
    // still takes one.
    const int rows = textHeight > 0 ? (textHeight + LabelAtlasSlotHeight - 1) / LabelAtlasSlotHeight : 1;
    const int width = rows == 1 ? textWidth + 8 : LabelAtlasWideColumn;
    // Wider than every column: its run would reach past the atlas row.
    if (textWidth + 8 > LabelAtlasWideColumn) {
        LogWrite(sLog, 3, u"LabelObjectHighlights: text wider than the atlas column: %s\n", key.c_str());
        return false;
    }
    const int slot = allocate(width, rows, rows > 1);
    if (slot == LabelAtlasNoSlot) {
        LogWrite(sLog, 2, u"tag=12e9bf21 Ran out of objecthighlight texture space!");
        return false;
    }
    // Entered only once a run is secured, so a failed placement leaves no entry and no reference
    // to release.
    texts_[key] = TextEntry{slot, 1};
    const LabelAtlasRect r = rect(slot);
    GrasterDesc& desc = raster_->desc();
    // Freed slots keep their old pixels, so the run is cleared before drawing.
    GraFillRectRaw(desc, r.x, r.y, r.width, r.height, 0x00FFFFFF);
    // Centres in the column actually given, not the one asked for: a text 20 wide starts at 226 +
    // 5 in the narrow column, but at 133 + 36 if it fell through to the middle one.
    const int x = rows > 1 && leftAlign ? r.x + 4 : r.x + (r.width - textWidth) / 2;
    const int y = r.y + (r.height - textHeight) / 2;
    if (antiAlias)
        FontDrawString(&desc, wrapped, x, y, textWidth, textHeight, 0xFFFFFF, kFace, 0, size, kTopLeft);
    else
        FontDrawUnAntialiasedString(&desc, wrapped, x, y, textWidth, textHeight, 0xFFFFFF, 0, kFace, 0, size, kTopLeft);
    updated(r);
    return true;
}

void LabelHighlightAtlas::releaseText(const StringId& text)
{
    if (text.isNull()) {
        if (nullText_.references > 0)
            --nullText_.references;
        return;
    }
    // At zero the entry and its pixels remain, so placing the same text again takes a reference
    // without redrawing.
    if (auto found = texts_.find(Key(text)); found != texts_.end() && found->second.references > 0)
        --found->second.references;
}

int LabelHighlightAtlas::placeIcon(const GrasterDesc& image)
{
    // Wider than every column: its copy would run past the atlas row.
    if (image.width > LabelAtlasWideColumn || image.width <= 0 || image.height <= 0)
        return LabelAtlasNoSlot;
    const int rows = (image.height + LabelAtlasSlotHeight - 1) / LabelAtlasSlotHeight;
    const int slot = allocate(image.width, rows, false);
    if (slot == LabelAtlasNoSlot)
        return LabelAtlasNoSlot;
    const LabelAtlasRect r = rect(slot);
    GraBlit(image, raster_->desc(), r.x, r.y);
    updated(r);
    return slot;
}

bool LabelHighlightAtlas::copySprites(const GrasterDesc* const images[LabelAtlasSpriteCount])
{
    if (spritesCopied_)
        return true;
    // Nothing is copied until all ten images are present, so a caller can simply try again later.
    for (int i = 0; i < LabelAtlasSpriteCount; ++i)
        if (images[i] == nullptr)
            return false;
    GrasterDesc& desc = raster_->desc();
    for (int i = 0; i < LabelAtlasSpriteCount; ++i) {
        const LabelAtlasRect r = rect(LabelAtlasFirstSprite + i);
        // Sprite 206 has its row at y = 1005 + 7 = 1012 and is written to 1011, 1012 and 1013,
        // clear of sprite 205, which ends at 1009.
        if (kSprites[i].middle) {
            for (int dy = -1; dy <= 1; ++dy)
                GraBlit(*images[i], desc, r.x, r.y + dy);
        } else {
            GraBlit(*images[i], desc, r.x, r.y);
        }
    }
    spritesCopied_ = true;
    updated({0, 0, LabelAtlasWidth, LabelAtlasHeight});
    return true;
}
