/*
 * Measures and draws lines of text: fontconfig picks a face, HarfBuzz positions the glyphs and
 * FreeType renders them in monochrome. A single FontState holds the loaded fonts, the scratch
 * rasters and the one shaping buffer, so a run must be shaped right before its bounds or pixels
 * are taken from that buffer. Plain text is drawn on a key-coloured surface and copied without the
 * key; smooth text is drawn at three times the size as a mask and then reduced onto the target.
 * Fonts are counted by reference, and unreferenced ones wait in a short queue before they are
 * unloaded.
 */
#include "Font/FontFunctions.h"

#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "Gra/GraPixels.h"
#include "LogApi/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Font");

// Limits the fonts without references, not those in use. An idle font keeps its face and glyphs,
// so asking for it again loads nothing.
constexpr int kIdleFontsKept = 16;
constexpr size_t kGlyphsKept = 512;

// A glyph rendered in monochrome: its pixels, one byte each (1 where set), and its place relative to
// the pen on the baseline.
struct CachedGlyph
{
    // Stays false when FreeType could not load the glyph. The entry is kept all the same, so the
    // load is not tried again until the cache is cleared.
    bool rendered = false;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<u8> set;
};

// One face at one size and style. The name, attributes and pointSize are the key as requested,
// while family is what fontconfig matched and may differ from the name. The face, the shaper and
// the glyph cache belong to the record and go with it.
struct FontSaver
{
    std::string name;
    int attributes = 0;
    int pointSize = 0;
    PlatformSpecificFontHandle handle = 0;
    // Raised by each successful Acquire, whether for a handle or for FontState::current. At zero
    // the font joins the idle queue but stays loaded.
    int references = 0;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    std::string family;
    // Pixels per em, which usually differs from pointSize because pointSize is the height of the
    // whole cell.
    double emPixels = 0;
    int ascent = 0;     // pixels above the baseline in the cell
    int lineY = 0;      // underline offset below the baseline
    int strikeY = 0;    // strikeout offset above the baseline
    int lineThickness = 1;
    std::unordered_map<unsigned, CachedGlyph> glyphs;

    ~FontSaver()
    {
        // The shaper holds its own reference to the face, so it is destroyed first and the
        // record's reference is dropped after it.
        if (shaper)
            hb_font_destroy(shaper);
        if (face)
            FT_Done_Face(face);
    }
};

using FontKey = std::tuple<std::string, int, int>;

struct GrasterDeleter
{
    void operator()(PoGraster* raster) const { raster->deleteMe(); }
};
using GrasterPtr = std::unique_ptr<PoGraster, GrasterDeleter>;

// The fonts map owns the records; byHandle, idle and current only point at them. A record must
// therefore have left those three before it is erased from fonts.
struct FontState
{
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::string configFile;
    std::map<FontKey, std::unique_ptr<FontSaver>> fonts;
    std::map<PlatformSpecificFontHandle, FontSaver*> byHandle;
    std::deque<FontSaver*> idle;
    FontSaver* current = nullptr;
    // Starts above zero because 0 is the answer for a font that could not be loaded.
    PlatformSpecificFontHandle nextHandle = 0x100;
    GrasterPtr surface;   // format 6, key-coloured drawing surface
    GrasterPtr antiAlias; // format 8, text at three times the size
    GrasterPtr shadow;    // format 5, the reduced shadow mask
    hb_buffer_t* buffer = nullptr;
    hb_feature_t features[3];
};

FontState& State()
{
    // Built on first use and never deleted, so no destructor runs on the fonts or rasters at exit.
    static FontState* state = [] {
        auto* s = new FontState;
        FT_Init_FreeType(&s->library);
        s->buffer = hb_buffer_create();
        // With kerning and these ligatures off, simple text keeps one glyph per character and its
        // advances do not depend on the neighbours, which suits the prefix sums of
        // FontRunAdvances. The -1 marks a null-terminated string.
        hb_feature_from_string("-kern", -1, &s->features[0]);
        hb_feature_from_string("-liga", -1, &s->features[1]);
        hb_feature_from_string("-clig", -1, &s->features[2]);
        return s;
    }();
    return *state;
}

// Loads the configuration once and keeps it, so a path from FontSetConfigFile counts only if it is
// set before the first face is loaded. That path comes first, then FONTCONFIG_FILE, then the
// shipped file. When the variable is set, file stays empty and fontconfig reads the variable
// itself in FcInitLoadConfigAndFonts, which is also the fallback after a failed load.
FcConfig* Config()
{
    FontState& s = State();
    if (s.config)
        return s.config;
    std::string file = s.configFile;
    if (file.empty()) {
        const char* env = std::getenv("FONTCONFIG_FILE");
        if (!env || !*env) {
            // The shipped configuration beside the working folder, else the system's.
            if (FILE* f = std::fopen("resources/fonts/fonts.conf", "r")) {
                std::fclose(f);
                file = "resources/fonts/fonts.conf";
            }
        }
    }
    if (!file.empty()) {
        s.config = FcConfigCreate();
        if (!FcConfigParseAndLoad(s.config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
            !FcConfigBuildFonts(s.config)) {
            ZLOG(sLog, 2, u"Font configuration %a could not be loaded\n", file.c_str());
            FcConfigDestroy(s.config);
            s.config = nullptr;
        }
    }
    if (!s.config)
        s.config = FcInitLoadConfigAndFonts();
    return s.config;
}

// Rounds 26.6 units to the nearest pixel, halves upwards: 95 gives 127 >> 6 = 1, and 96 gives 128
// >> 6 = 2.
int Round26(long v) { return static_cast<int>((v + 32) >> 6); }

// Fills the face, the shaper and the metrics from the name, attributes and pointSize, which the
// caller must have set. An unknown name normally still succeeds, because fontconfig answers with
// its closest match; false means that nothing matched or the file could not be opened.
bool LoadFace(FontSaver& f)
{
    FontState& s = State();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (f.attributes & FontAttributesBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (f.attributes & FontAttributesItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfig* config = Config();
    // Both substitutions must come before the match: they apply the configuration's aliases and
    // fill in the values that the pattern leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    // The strings belong to match, so the face is opened and the family copied before the pattern
    // is destroyed.
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    bool ok = file && FT_New_Face(s.library, reinterpret_cast<const char*>(file), index, &f.face) == 0;
    if (ok && family)
        f.family = reinterpret_cast<const char*>(family);
    FcPatternDestroy(match);
    if (!ok) {
        f.face = nullptr;
        return false;
    }
    // The size is the cell height: ascent plus descent of the OS/2 table.
    const FT_Face face = f.face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double cellUnits = os2 && os2->usWinAscent + os2->usWinDescent > 0
                           ? double(os2->usWinAscent) + os2->usWinDescent
                           : double(face->ascender) - face->descender;
    double ascentUnits = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinAscent : face->ascender;
    if (cellUnits <= 0)
        cellUnits = face->units_per_EM;
    // With pointSize 12, 2048 units per em and a cell of 2400 units, the em is 12 * 2048 / 2400 =
    // 10.24 pixels. At 72 dpi a point is a pixel, so FreeType gets 10.24 * 64, rounded to 655. An
    // ascent of 1800 units becomes 12 * 1800 / 2400 = 9 pixels.
    f.emPixels = double(f.pointSize) * face->units_per_EM / cellUnits;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(f.emPixels * 64)), 72, 72);
    f.ascent = static_cast<int>(std::lround(f.pointSize * ascentUnits / cellUnits));
    const double scale = f.emPixels / face->units_per_EM;
    f.lineThickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
    // FreeType gives a position below the baseline as negative, hence the sign change. At a scale
    // of 0.005, -150 units become 0.75 and round to 1; the minimum of 1 keeps the line off the
    // baseline row.
    f.lineY = std::max(1, static_cast<int>(std::lround(-face->underline_position * scale)));
    f.strikeY = os2 && os2->yStrikeoutPosition > 0 ? static_cast<int>(std::lround(os2->yStrikeoutPosition * scale))
                                                    : f.ascent / 3;
    // Made after FT_Set_Char_Size because the shaper takes its scale from the face's current size.
    f.shaper = hb_ft_font_create_referenced(face);
    // The same monochrome target as in Glyph, so the advances fit the hinted shapes that are
    // drawn.
    hb_ft_font_set_load_flags(f.shaper, FT_LOAD_TARGET_MONO);
    return true;
}

void AddFontSaver(std::unique_ptr<FontSaver> record)
{
    FontState& s = State();
    // The raw pointer stays usable after record is moved into the map, where the key is still
    // built from its fields.
    FontSaver* f = record.get();
    s.byHandle[f->handle] = f;
    ZLOG(sLog, 4, u"AddFontSaver(%a,%d,%f:%x=%x)\n", f->name.c_str(), f->attributes, double(f->pointSize),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(f)), f->handle);
    s.fonts[FontKey(f->name, f->attributes, f->pointSize)] = std::move(record);
}

void RemoveFontSaver(FontSaver* f)
{
    FontState& s = State();
    ZLOG(sLog, 4, u"RemoveFontSaver(%a,%d,%f:%x=%x)\n", f->name.c_str(), f->attributes, double(f->pointSize),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(f)), f->handle);
    // The handle entry goes first, because erasing from fonts destroys f. The FontKey holds a copy
    // of the name, so it does not depend on f during the erase.
    s.byHandle.erase(f->handle);
    s.fonts.erase(FontKey(f->name, f->attributes, f->pointSize));
}

// Returns the record with one more reference, loading it on first request. A failed load stores
// nothing, so the next request tries again. Each success needs a matching Release.
FontSaver* Acquire(const char* faceName, int attributes, int pointSize)
{
    FontState& s = State();
    std::string name(faceName ? faceName : "");
    if (name.size() > 127)
        name.resize(127);
    auto it = s.fonts.find(FontKey(name, attributes, pointSize));
    FontSaver* f = nullptr;
    if (it == s.fonts.end()) {
        auto record = std::make_unique<FontSaver>();
        record->name = name;
        record->attributes = attributes;
        record->pointSize = pointSize;
        if (!LoadFace(*record))
            return nullptr;
        record->handle = s.nextHandle++;
        f = record.get();
        AddFontSaver(std::move(record));
    } else {
        f = it->second.get();
        // A font that comes back into use must leave the idle queue, or a later Release could
        // unload it while it is referenced.
        if (f->references == 0)
            s.idle.erase(std::remove(s.idle.begin(), s.idle.end(), f), s.idle.end());
    }
    ++f->references;
    return f;
}

void Release(FontSaver* f)
{
    FontState& s = State();
    if (--f->references > 0)
        return;
    // With 16 fonts idle, the one that has waited longest is unloaded before f is added, so the
    // queue never grows past 16. The last font released is always kept.
    if (static_cast<int>(s.idle.size()) >= kIdleFontsKept) {
        FontSaver* oldest = s.idle.front();
        s.idle.pop_front();
        RemoveFontSaver(oldest);
    }
    s.idle.push_back(f);
}

// The current font for drawing and measuring; switched only when the request differs.
FontSaver* SelectFont(const char* faceName, int attributes, int pointSize)
{
    FontState& s = State();
    std::string name(faceName ? faceName : "");
    // Cut to the same length as in Acquire; otherwise a longer name would never equal the stored
    // one and the check below would always miss.
    if (name.size() > 127)
        name.resize(127);
    if (s.current && s.current->name == name && s.current->attributes == attributes &&
        s.current->pointSize == pointSize)
        return s.current;
    // The new font is acquired before the old one is released. A failure thus leaves the current
    // font in place, and the release cannot unload the requested font from the idle queue.
    FontSaver* next = Acquire(faceName, attributes, pointSize);
    if (!next)
        return nullptr;
    if (s.current)
        Release(s.current);
    s.current = next;
    return next;
}

size_t TextLength(const WChar* text)
{
    // Null text counts as empty.
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// Shapes a run; returns the advance width in 26.6 units.
long Shape(FontSaver& f, const WChar* text, size_t length)
{
    // The glyphs stay in the shared buffer for ShapedBounds, DrawShapedWith or FontRunAdvances
    // until the next call replaces them. In the returned sum 64 is one pixel, so three glyphs of 7
    // pixels give 1344.
    FontState& s = State();
    hb_buffer_clear_contents(s.buffer);
    hb_buffer_add_utf16(s.buffer, reinterpret_cast<const uint16_t*>(text), static_cast<int>(length), 0,
                        static_cast<int>(length));
    hb_buffer_guess_segment_properties(s.buffer);
    hb_shape(f.shaper, s.buffer, s.features, 3);
    unsigned count = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(s.buffer, &count);
    long advance = 0;
    for (unsigned i = 0; i < count; ++i)
        advance += pos[i].x_advance;
    return advance;
}

void StoreBgrx(GrasterDesc& view, int x, int y, u32 rgb)
{
    // Glyphs may reach past the box, for example with a negative left bearing at x 0, so each
    // pixel is clipped here.
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return;
    GraStore32(view.pixel(x, y), rgb);
}

// The glyph's pixels, rendered on first use; a font keeps at most kGlyphsKept of them (the
// reference holds until the next call).
const CachedGlyph& Glyph(FontSaver& f, unsigned index)
{
    // A full cache is emptied as a whole, but only for a glyph it does not hold yet. This is what
    // can invalidate a reference returned earlier.
    if (f.glyphs.size() >= kGlyphsKept && f.glyphs.find(index) == f.glyphs.end())
        f.glyphs.clear();
    auto [it, made] = f.glyphs.try_emplace(index);
    CachedGlyph& g = it->second;
    if (!made)
        return g;
    if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return g;
    FT_GlyphSlot slot = f.face->glyph;
    // A face may deliver an embedded bitmap in another format. If it is still not monochrome after
    // this call, the loop below reads one byte per pixel and takes 128 and above as set.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    const FT_Bitmap& bm = slot->bitmap;
    g.rendered = true;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.set.assign(static_cast<size_t>(g.width) * g.rows, 0);
    // Monochrome rows hold eight pixels per byte with the leftmost in the highest bit: column 10
    // is byte 1, mask 0x80 >> 2 = 0x20. They are unpacked once, so that drawing needs no bit work.
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c)
            g.set[static_cast<size_t>(r) * g.width + c] =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] & (0x80 >> (c & 7))) != 0 : row[c] >= 128;
    }
    return g;
}

// Where the glyphs of the shaped buffer and the attribute lines fall when drawn with the left end
// at originX and the baseline at baseY: grows the box [x0, x1) x [y0, y1).
void ShapedBounds(FontSaver& f, int originX, int baseY, int width, int* x0, int* y0, int* x1, int* y1)
{
    // The positions must be computed exactly as in DrawShapedWith, because pixels outside this box
    // are not copied to the raster.
    FontState& s = State();
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(s.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(s.buffer, &count);
    auto grow = [&](int left, int top, int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        *x0 = std::min(*x0, left);
        *y0 = std::min(*y0, top);
        *x1 = std::max(*x1, left + w);
        *y1 = std::max(*y1, top + h);
    };
    // The pen stays in 26.6 units and is rounded only for placing a glyph, so errors do not add
    // up. With advances of 480 (7.5 pixels) the glyphs start at 0, 8 and 15; rounding each advance
    // would put the third at 16.
    long pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        const CachedGlyph& g = Glyph(f, info[i].codepoint);
        if (g.rendered)
            grow(originX + Round26(pen + pos[i].x_offset) + g.left, baseY - Round26(pos[i].y_offset) - g.top, g.width,
                 g.rows);
        pen += pos[i].x_advance;
    }
    if (f.attributes & FontAttributesUnderline)
        grow(originX, baseY + f.lineY, width, f.lineThickness);
    if (f.attributes & FontAttributesStrikeout)
        grow(originX, baseY - f.strikeY, width, f.lineThickness);
}

// Sets the pixels of the shaped buffer, drawn in monochrome with its left end at originX and its
// baseline at baseY, and of its attribute lines, through store(x, y).
template <typename Store> void DrawShapedWith(FontSaver& f, int originX, int baseY, int width, Store store)
{
    // Coordinates are passed on unclipped and may be negative or past the box, so store must do
    // its own bounds check. It may also get the same pixel twice where glyphs and lines overlap.
    FontState& s = State();
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(s.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(s.buffer, &count);
    long pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        const CachedGlyph& g = Glyph(f, info[i].codepoint);
        if (g.rendered) {
            const int gx = originX + Round26(pen + pos[i].x_offset) + g.left;
            // FreeType counts top upwards from the baseline while rows count downwards: with the
            // baseline at 9 and a top of 7, the glyph's first row is 2.
            const int gy = baseY - Round26(pos[i].y_offset) - g.top;
            const u8* set = g.set.data();
            for (int r = 0; r < g.rows; ++r)
                for (int c = 0; c < g.width; ++c, ++set)
                    if (*set)
                        store(gx + c, gy + r);
        }
        pen += pos[i].x_advance;
    }
    // Lines span the advance width from the origin, so they also run under or through spaces.
    auto line = [&](int top) {
        for (int t = 0; t < f.lineThickness; ++t)
            for (int c = 0; c < width; ++c)
                store(originX + c, top + t);
    };
    if (f.attributes & FontAttributesUnderline)
        line(baseY + f.lineY);
    if (f.attributes & FontAttributesStrikeout)
        line(baseY - f.strikeY);
}

void DrawShaped(FontSaver& f, GrasterDesc& view, int originX, int baseY, int width, u32 rgb)
{
    DrawShapedWith(f, originX, baseY, width, [&](int x, int y) { StoreBgrx(view, x, y, rgb); });
}

// Where one line goes in a box of width by height: the left end and baseline of the shaped text
// (shaped into the buffer here), and how far the copy to the raster moves down.
struct Placement
{
    int left = 0, base = 0, textWidth = 0, down = 0;
};

Placement Place(FontSaver& f, const WChar* text, int width, int height, int pointSize, int alignment)
{
    enum { Left, Right, Center } horizontal = Center;
    bool bottom = false;
    int refX = width, refY = height;
    // The vertically centred alignments share the top cases; they differ only by the shift in
    // down.
    switch (alignment) {
    case FontAlignmentTopLeft:
    case FontAlignmentCenterLeft: refX = 0; refY = 0; horizontal = Left; break;
    case FontAlignmentTopRight:
    case FontAlignmentCenterRight: refX = width; refY = 0; horizontal = Right; break;
    case FontAlignmentTopCenter:
    case FontAlignmentCenterCenter: refX = width >> 1; refY = 0; break;
    case FontAlignmentBottomLeft: refX = 0; refY = height; horizontal = Left; bottom = true; break;
    case FontAlignmentBottomRight: refX = width; refY = height; horizontal = Right; bottom = true; break;
    case FontAlignmentBottomCenter: refX = width >> 1; refY = height; bottom = true; break;
    default: break;
    }
    Placement p;
    p.textWidth = Round26(Shape(f, text, TextLength(text)));
    // In a box 100 wide, a text of 41 pixels starts at 59 when right-aligned and at 50 - 20 = 30
    // when centred. A centred text of 130 starts at 50 - 65 = -15 and loses pixels on both sides.
    p.left = horizontal == Left ? refX : horizontal == Right ? refX - p.textWidth : refX - p.textWidth / 2;
    // At the bottom, the part of the cell below the baseline stays free: height 20, pointSize 12
    // and ascent 9 give 20 - (12 - 9) = 17. At the top the baseline is simply the ascent, 9.
    p.base = bottom ? refY - (pointSize - f.ascent) : refY + f.ascent;
    if (alignment == FontAlignmentCenterLeft || alignment == FontAlignmentCenterRight ||
        alignment == FontAlignmentCenterCenter)
        p.down = height / 2;
    return p;
}

// Returns a scratch raster of at least this size, with whatever was drawn on it before, so callers
// must clear the part they use. It never shrinks in either direction: 100 x 20 followed by a
// request for 60 x 40 becomes 100 x 40. The format counts only when a raster is created, so each
// scratch raster has to be requested with one format.
PoGraster* Grown(GrasterPtr& raster, int width, int height, int format, const WChar* tag)
{
    if (!raster || raster->desc().width < width || raster->desc().height < height) {
        int w = std::max(width, raster ? raster->desc().width : 0);
        int h = std::max(height, raster ? raster->desc().height : 0);
        raster.reset(NewGraster(w, h, format, StringId(tag)));
    }
    return raster.get();
}

// A line cut to the line buffer's length.
std::u16string LineOf(const WChar* begin, const WChar* end)
{
    // The rest of an overlong line is dropped, not wrapped.
    size_t n = std::min<size_t>(end - begin, MaxFontStringSingleLineLength - 1);
    return std::u16string(begin, n);
}

// Calls fn(line, last) for each line until fn returns false. Null or empty text still gives one
// call with an empty line, and "a\n" gives two: "a", then an empty last line.
template <typename Fn> void ForEachLine(const WChar* text, Fn fn)
{
    const WChar* p = text ? text : u"";
    for (;;) {
        const WChar* e = p;
        while (*e && *e != u'\n')
            ++e;
        const bool last = !*e;
        if (!fn(LineOf(p, e), last) || last)
            return;
        p = e + 1;
    }
}

// Draws one line as a white mask at three times the size, then lets the reduction to the target
// turn coverage into soft edges. The modes m1 and m2 apply to the text and also decide how a
// shadow is built.
void AntiAliasedLine(GrasterDesc* raster, const WChar* line, int x, int y, int width, int height, int color,
                     const char* faceName, int attributes, int pointSize, int alignment, int m1, int m2)
{
    if (width <= 0 || height <= 0)
        return;
    FontState& s = State();
    const int w3 = 3 * width, h3 = 3 * height;
    PoGraster* scratch = Grown(s.antiAlias, w3, h3, GraFormat1555, u"FontAntiAlias");
    if (!scratch)
        return;
    GrasterDesc mask;
    GraSubDesc(scratch->desc(), mask, 0, 0, w3, h3);
    // The scratch raster still holds the previous line, which would otherwise show through.
    GraFill(mask, 0x000000);
    // The text in white on the black mask, as the one-line drawing would copy it there: pixels
    // outside the box are cut, then the copy moves down for the centre alignments. A shadow drawn
    // black on black leaves no trace.
    if (FontSaver* f = pointSize >= 1 ? SelectFont(faceName, attributes, 3 * pointSize) : nullptr) {
        // The box, the font size and the shift all scale by three, so the proportions hold: 12
        // points in 50 x 20 are placed as 36 points in 150 x 60.
        const Placement place = Place(*f, line, w3, h3, 3 * pointSize, alignment);
        const u16 white = GraRgbaTo1555(GraRgbToRgba(0xFFFFFF));
        DrawShapedWith(*f, place.left, place.base, place.textWidth, [&](int c, int r) {
            if (c >= 0 && c < w3 && r >= 0 && r < h3 && r + place.down < h3)
                GraStore16(mask.pixel(c, r + place.down), white);
        });
    }
    const u32 rgb = static_cast<u32>(color) & 0xFFFFFF;
    if (!(attributes & FontAttributesShadow)) {
        GraDrawSupersampledMask(mask, *raster, x, y, rgb, 0, m1, m2);
        return;
    }
    // The shadow offset is a sixteenth of the size, rounded, and at least 1: size 12 gives 20 >> 4
    // = 1, and size 24 gives 32 >> 4 = 2.
    const int d = std::max(1, (pointSize + 8) >> 4);
    const bool ownFormat = raster->format == 6 || raster->format == 8;
    // Here the shadow is built and blurred on a raster of its own and then blended in, so the blur
    // does not touch the target's pixels. The text goes on last, to lie over its shadow.
    if (ownFormat || m1 == GraColorModeBlend) {
        PoGraster* shadowRaster = Grown(s.shadow, width, height, GraFormatRgba, u"FontShadow");
        if (!shadowRaster)
            return;
        GrasterDesc shade;
        GraSubDesc(shadowRaster->desc(), shade, 0, 0, width, height);
        // Clears what an earlier shadow left, since the raster is reused.
        GraFillRaw(shade, 0);
        GraDrawSupersampledMask(mask, shade, 0, 0, 0x000000, 0, GraColorModeReplace, GraAlphaModeCopy);
        GraBlurAlpha(shade, 3);
        if (ownFormat) {
            GraBlitRgbaMode(shade, *raster, x + d, y + d, GraColorModeBlend, 256);
            GraDrawSupersampledMask(mask, *raster, x, y, rgb, 0, GraColorModeBlend, 256);
        } else {
            GraBlitRgbaMode(shade, *raster, x + d, y + d, GraColorModeBlend, GraAlphaModeKeep);
            GraDrawSupersampledMask(mask, *raster, x, y, rgb, 0, GraColorModeBlend, m2);
        }
        return;
    }
    // In the other modes the shadow is written straight into the target and blurred there, so the
    // view confines the work to the text's box. The offsets are relative to that view.
    GrasterDesc view;
    GraClippedSubDesc(*raster, view, x, y, width, height);
    GraDrawSupersampledMask(mask, view, d, d, 0x000000, 0, GraColorModeReplace, GraAlphaModeCopy);
    GraBlurAlpha(view, 3);
    GraDrawSupersampledMask(mask, view, 0, 0, rgb, 0, GraColorModeBlend, GraAlphaModeMax);
}

} // namespace

void FontSetConfigFile(const std::string& path) { State().configFile = path; }

// Each non-zero result holds a reference and must be given back once through
// FontReleasePlatformSpecificFontHandle. The same face, attributes and size give the same handle
// for as long as the font stays loaded, idle time included.
PlatformSpecificFontHandle FontPlatformSpecificFontHandle(const char* faceName, int attributes, int pointSize)
{
    FidSystemScope system;
    FontSaver* f = Acquire(faceName, attributes, pointSize);
    return f ? f->handle : 0;
}

void FontReleasePlatformSpecificFontHandle(PlatformSpecificFontHandle handle)
{
    FidSystemScope system;
    FontState& s = State();
    auto it = s.byHandle.find(handle);
    // Unknown handles are ignored, and so are fonts already idle: another Release would put them
    // in the queue a second time.
    if (it == s.byHandle.end() || it->second->references <= 0)
        return;
    Release(it->second);
}

// Also answers for idle fonts, as long as they are loaded. Any output may be null, and on false
// none is written. The family is the matched one, not the requested name.
bool FontHandleFace(PlatformSpecificFontHandle handle, std::string* family, int* attributes, int* pointSize,
                    double* emPixels)
{
    FidSystemScope system;
    FontState& s = State();
    auto it = s.byHandle.find(handle);
    if (it == s.byHandle.end())
        return false;
    const FontSaver& f = *it->second;
    if (family)
        *family = f.family;
    if (attributes)
        *attributes = f.attributes;
    if (pointSize)
        *pointSize = f.pointSize;
    if (emPixels)
        *emPixels = f.emPixels;
    return true;
}

// The width is the sum of the advances, not the extent of the visible pixels, and the height is
// the cell height, pointSize. The text is measured as a single run, so line breaks must be split
// off before. A font that can't be loaded gives 0 by 0.
void FontUnantialiasedStringWidthHeight(const WChar* text, const char* faceName, int attributes, int pointSize, int,
                                        int* width, int* height)
{
    FidSystemScope system;
    int w = 0, h = 0;
    if (FontSaver* f = SelectFont(faceName, attributes, pointSize)) {
        w = Round26(Shape(*f, text, TextLength(text)));
        h = pointSize;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void FontDrawStringPrimitive(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                             const char* faceName, int attributes, int pointSize, int alignment)
{
    FidSystemScope system;
    if (!raster || pointSize < 2 || width <= 0 || height <= 0)
        return;
    FontState& s = State();
    PoGraster* surface = Grown(s.surface, width, height, GraFormatBgrx, u"FontSurface");
    FontSaver* f = SelectFont(faceName, attributes, pointSize);
    if (!surface || !f)
        return;
    GrasterDesc view;
    GraSubDesc(surface->desc(), view, 0, 0, width, height);
    // Leaves the shaped line in the shared buffer, where the bounds and both drawing passes below
    // read it. No other text may be shaped in between.
    const Placement place = Place(*f, text, width, height, pointSize, alignment);
    const int left = place.left, base = place.base, textWidth = place.textWidth;

    // Only the part of the box the text touches is keyed and copied: the rest would be the key
    // colour, which the copy leaves out.
    int x0 = width, y0 = height, x1 = 0, y1 = 0;
    // The box starts inverted, so blank text leaves x0 >= x1 and returns below with nothing
    // copied.
    ShapedBounds(*f, left, base, textWidth, &x0, &y0, &x1, &y1);
    // The shadow lies one pixel to the right and below, so the box grows only on those sides.
    if (attributes & FontAttributesShadow) {
        ++x1;
        ++y1;
    }
    // Glyphs may stick out of the box; the keyed area must stay within the view, as the fill below
    // does not check bounds.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // The key must equal neither the text colour nor the black shadow, or those pixels would be
    // left out of the copy. Its low byte is the far extreme from the text's: 0xFFFFFF gets
    // 0xFF0000, and 0x000010 gets 0x00FFFF.
    const u32 key = (color & 0xFF) >= 0x80 ? 0xFF0000u : 0x00FFFFu;
    // The first row pixel by pixel, the others copied from it.
    {
        const int bytesPerPixel = view.bytesPerPixel;
        u8* const first = view.pixel(x0, y0);
        u8* p = first;
        for (int c = x0; c < x1; ++c, p += bytesPerPixel)
            GraStore32(p, key);
        const size_t rowBytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(bytesPerPixel);
        for (int r = y0 + 1; r < y1; ++r)
            std::memcpy(view.pixel(x0, r), first, rowBytes);
    }

    // Drawn before the text, which has to cover it where the two overlap.
    if (attributes & FontAttributesShadow)
        DrawShaped(*f, view, left + 1, base + 1, textWidth, 0x000000);
    DrawShaped(*f, view, left, base, textWidth, static_cast<u32>(color) & 0xFFFFFF);

    // Shifts only the copy; the text has already been cut to its box on the surface.
    y += place.down;
    GrasterDesc touched;
    GraSubDesc(view, touched, x0, y0, x1 - x0, y1 - y0);
    GraBlitColorKeyed(touched, *raster, x + x0, y + y0, key);
}

void FontDrawUnAntialiasedString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height,
                                 int color, int, const char* faceName, int attributes, int pointSize, int alignment)
{
    FidSystemScope system;
    // Each line moves the top of the box down by pointSize and keeps its bottom edge. With height
    // 30 and pointSize 12 the lines get heights of 30, 18 and 6, and then the loop stops, so the
    // last line may be cut.
    ForEachLine(text, [&](const std::u16string& line, bool) {
        FontDrawStringPrimitive(raster, line.c_str(), x, y, width, height, color, faceName, attributes, pointSize,
                                alignment);
        height -= pointSize;
        if (height <= 0)
            return false;
        y += pointSize;
        return true;
    });
}

void FontDrawString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                    const char* faceName, int attributes, int pointSize, int alignment, int colorMode, int alphaMode)
{
    FidSystemScope system;
    if (!raster)
        return;
    ForEachLine(text, [&](const std::u16string& line, bool) {
        AntiAliasedLine(raster, line.c_str(), x, y, width, height, color, faceName, attributes, pointSize, alignment,
                        colorMode, alphaMode);
        height -= pointSize;
        // A remaining height of exactly 0 goes on to one more call, but AntiAliasedLine draws
        // nothing for it.
        if (height < 0)
            return false;
        y += pointSize;
        return true;
    });
}

void FontDrawString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                    const char* faceName, int attributes, int pointSize, int alignment)
{
    FidSystemScope system;
    if (!raster)
        return;
    // The colour mode passed on is always GraColorModeBlend, so a shadow drawn through this
    // overload is built on the separate shadow raster.
    const int alphaMode = raster->format == 6 || raster->format == 8 ? 256 : GraAlphaModeMax;
    FontDrawString(raster, text, x, y, width, height, color, faceName, attributes, pointSize, alignment,
                   GraColorModeBlend, alphaMode);
}

// Gives the pen position before each character in 26.6 units, plus the total at the end: advances
// of 320 and 384 yield 0, 320, 704. It returns false for text where characters and glyphs do not
// pair up one to one; the contents of advances are then not to be used.
bool FontRunAdvances(const WChar* text, size_t length, const char* faceName, int attributes, int pointSize,
                     std::vector<long>* advances)
{
    FidSystemScope system;
    // Combining marks start at U+0300; from there on the text is refused before any shaping.
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 0x300)
            return false;
    FontSaver* f = SelectFont(faceName, attributes, pointSize);
    if (!f)
        return false;
    Shape(*f, text, length);
    FontState& s = State();
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(s.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(s.buffer, &count);
    if (count != length)
        return false;
    advances->assign(length + 1, 0);
    for (unsigned i = 0; i < count; ++i) {
        // The cluster is the index of the source character, so this demands glyphs in text order.
        // A glyph with an x offset does not sit at the pen, so the sums would not describe it.
        if (info[i].cluster != i || pos[i].x_offset != 0)
            return false;
        (*advances)[i + 1] = (*advances)[i] + pos[i].x_advance;
    }
    return true;
}

// Rounds as the measuring does, so the last sum from FontRunAdvances gives the same pixel width as
// measuring that run.
int FontRound26(long advance) { return Round26(advance); }

void FontReduceExtent(int width3, int height3, int attributes, int* width, int* height)
{
    FidSystemScope system;
    // Rounds up, so that a partly covered last pixel is counted: 99 gives 33, and 100 gives 102 /
    // 3 = 34. Both outputs must be non-null.
    int w = (width3 + 2) / 3, h = (height3 + 2) / 3;
    if (attributes & FontAttributesShadow) {
        w += 2;
        h += 2;
    }
    *width = w;
    *height = h;
}

void FontStringWidthHeight(const WChar* text, bool antiAlias, const char* faceName, int attributes, int pointSize,
                           int alignment, int* width, int* height)
{
    FidSystemScope system;
    // Smooth text is measured at three times the size, with the same font that AntiAliasedLine
    // draws with, and then reduced.
    int widest = 0, tallest = 0, newlines = 0;
    ForEachLine(text, [&](const std::u16string& line, bool last) {
        int w = 0, h = 0;
        if (antiAlias) {
            int w3 = 0, h3 = 0;
            FontUnantialiasedStringWidthHeight(line.c_str(), faceName, attributes, 3 * pointSize, alignment, &w3, &h3);
            FontReduceExtent(w3, h3, attributes, &w, &h);
        } else {
            FontUnantialiasedStringWidthHeight(line.c_str(), faceName, attributes, pointSize, alignment, &w, &h);
            if (attributes & FontAttributesShadow) {
                w += 2;
                h += 2;
            }
        }
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
        if (!last)
            ++newlines;
        return true;
    });
    if (width)
        *width = widest;
    // The line pitch is pointSize, and the shadow margin counts once: two plain lines of size 12
    // with a shadow give 14 + 12 = 26.
    if (height)
        *height = tallest + pointSize * newlines;
}
