// The texture atlas of the object highlights: one 256 x 1024 raster holding the frame sprites,
// and the menu texts and icons rendered into runs of 15-pixel slots when first needed. Texts are
// cached by content and counted; unreferenced ones are evicted only when the atlas runs full.
//
// Three columns of 68 slots: 0-67 at x = 0 (133 wide), 68-135 at x = 133 (93 wide), 136-203 at
// x = 226 (30 wide). Slot number 204 is "no slot"; 205-214 name the ten sprite rectangles.
//
//     LabelHighlightAtlas atlas;
//     atlas.setUpdated([&](const LabelAtlasRect& r) { texture->update(r.x, r.y, r.width, r.height); });
//     if (atlas.placeText(title, false)) { int slot = atlas.textEntry(title)->slot; ... }
//     atlas.releaseText(title);
#pragma once

#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

class PixEnvironment;

constexpr int LabelAtlasWidth = 256;
constexpr int LabelAtlasHeight = 1024;
constexpr int LabelAtlasSlotHeight = 15;
constexpr int LabelAtlasSlotsPerColumn = 68;
constexpr int LabelAtlasTextSlots = 204;
constexpr int LabelAtlasNoSlot = 204;
constexpr int LabelAtlasFirstSprite = 205;
constexpr int LabelAtlasSpriteCount = 10;
// The widest column; texts are wrapped to 8 pixels less.
constexpr int LabelAtlasWideColumn = 133;

struct LabelAtlasRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

class LabelHighlightAtlas
{
public:
    LabelHighlightAtlas();
    ~LabelHighlightAtlas();
    LabelHighlightAtlas(const LabelHighlightAtlas&) = delete;
    LabelHighlightAtlas& operator=(const LabelHighlightAtlas&) = delete;

    // The font settings "objectHighlightsFontSize" and "objectHighlightsAntiAliased" come from it.
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // Told every rectangle of the raster that changed.
    void setUpdated(std::function<void(const LabelAtlasRect&)> updated) { updated_ = std::move(updated); }

    struct TextEntry
    {
        int slot = LabelAtlasNoSlot;
        int references = 0;
    };
    // Makes the text available and takes a reference; false (nothing taken) when no run of slots
    // is free even after eviction, or the text is wider than a column.
    bool placeText(const StringId& text, bool leftAlign);
    // Drops a reference; the slot stays until the atlas runs full.
    void releaseText(const StringId& text);
    std::optional<TextEntry> textEntry(const StringId& text) const;

    // The image's run of slots (LabelAtlasNoSlot when none is free or it is wider than a column).
    int placeIcon(const GrasterDesc& image);
    // Frees the run that starts at the slot.
    void freeSlot(int slot);

    // The rectangle of a slot's run (one slot high when free) or of a sprite (205-214).
    LabelAtlasRect rect(int slot) const;
    // 0 for a free slot, else the length of the run from it.
    int occupancy(int slot) const { return counts_[slot]; }

    // Copies the ten sprite images (in sprite order) once every one is given; true once copied.
    bool copySprites(const GrasterDesc* const images[LabelAtlasSpriteCount]);
    bool spritesCopied() const { return spritesCopied_; }

    const GrasterDesc& raster() const;
    // Tells the whole raster as changed (a new texture takes it all).
    void refreshAll() const { updated({0, 0, LabelAtlasWidth, LabelAtlasHeight}); }

private:
    int allocate(int width, int rows, bool oneColumn);
    int search(int start, int rows, bool oneColumn) const;
    bool evict();
    void occupy(int slot, int rows);
    void updated(const LabelAtlasRect& r) const;

    PixEnvironment* environment_ = nullptr;
    std::function<void(const LabelAtlasRect&)> updated_;
    PoGraster* raster_ = nullptr;
    int counts_[LabelAtlasFirstSprite + LabelAtlasSpriteCount] = {};
    // The null text is held under a key of its own.
    std::map<std::u16string, TextEntry> texts_;
    TextEntry nullText_{LabelAtlasNoSlot, 1};
    bool spritesCopied_ = false;
};
