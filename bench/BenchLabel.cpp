// Name tags and highlight texts.
//
// Composing 100 name tags (frame of three images, glow, white name, voice and annotation flags)
// into their rasters, beside cairo compositing the same images and texts into image surfaces.
// Placing 1,000 menu texts of mixed widths into the highlight atlas, evicting when it runs full,
// beside stb_rect_pack packing the same rectangles (alone, and with the same measuring and drawing
// of the texts around it). One placement step of the tag layout with 200 tracked avatars (scores,
// the nearest array, rows, zone rules on a double), beside a plain sort of the same scores.
#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Label/LabelHighlightAtlas.h"
#include "Label/LabelTagLayout.h"
#include "Label/LabelTagPicture.h"
#include "Os/OsEnvironment.h"

#include "AvatarTrackerRecords.h"
#include "ZoneDouble.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stb_rect_pack.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Tags = 100;
constexpr const char* Face = "Tahoma";
constexpr int TagPointSize = 17;

// The nine tag images as blocks of one colour (0xAABBGGRR), at the sizes of the shipped ones.
struct TagImages
{
    struct Image
    {
        int width, height;
        u32 rgba;
    };
    static constexpr Image Sizes[LabelTagImageCount] = {
        {6, 26, 0xFFC00000}, {4, 26, 0xFF800000},  {7, 26, 0xFF400000},  {5, 29, 0x800099FF},  {4, 29, 0x800099FF},
        {5, 29, 0x800099FF}, {14, 14, 0xC000C000}, {14, 14, 0xC000C0C0}, {16, 14, 0xFF0000FF},
    };
    TagImages()
    {
        for (int i = 0; i < LabelTagImageCount; ++i) {
            rasters[i] = NewGraster(Sizes[i].width, Sizes[i].height, GraFormatRgba, GetStringId(u"bench"));
            GraFillRectRaw(rasters[i]->desc(), 0, 0, Sizes[i].width, Sizes[i].height, Sizes[i].rgba);
            descs[i] = &rasters[i]->desc();
            // Cairo's ARGB32 is premultiplied, in native byte order.
            surfaces[i] = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Sizes[i].width, Sizes[i].height);
            const u32 c = Sizes[i].rgba;
            const u32 a = c >> 24, r = (c & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255,
                      b = ((c >> 16) & 0xFF) * a / 255;
            const u32 pixel = a << 24 | r << 16 | g << 8 | b;
            cairo_surface_flush(surfaces[i]);
            unsigned char* data = cairo_image_surface_get_data(surfaces[i]);
            const int stride = cairo_image_surface_get_stride(surfaces[i]);
            for (int y = 0; y < Sizes[i].height; ++y)
                for (int x = 0; x < Sizes[i].width; ++x)
                    std::memcpy(data + y * stride + x * 4, &pixel, 4);
            cairo_surface_mark_dirty(surfaces[i]);
        }
    }
    ~TagImages()
    {
        for (int i = 0; i < LabelTagImageCount; ++i) {
            rasters[i]->deleteMe();
            cairo_surface_destroy(surfaces[i]);
        }
    }
    TagImages(const TagImages&) = delete;
    TagImages& operator=(const TagImages&) = delete;

    PoGraster* rasters[LabelTagImageCount] = {};
    const GrasterDesc* descs[LabelTagImageCount] = {};
    cairo_surface_t* surfaces[LabelTagImageCount] = {};
};

// A hundred names of 3 to 24 characters.
std::vector<std::u16string> Names()
{
    const char16_t* const stems[] = {u"Ann", u"Bobby Tables", u"Cid the Third", u"Dee", u"Evelyn Underwood-Smythe"};
    std::vector<std::u16string> out;
    for (int i = 0; i < Tags; ++i)
        out.push_back(std::u16string(stems[i % 5]) + (i % 3 == 0 ? u"" : std::u16string(1, char16_t(u'0' + i % 10))));
    return out;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

int PowerOfTwo(int n)
{
    int w = 1;
    while (w < n)
        w *= 2;
    return w;
}

struct TagSet
{
    TagSet()
    {
        for (const std::u16string& name : Names()) {
            LabelTagLook look;
            texts.push_back(name);
            look.textWidth = LabelTagTextWidth(name.c_str());
            look.voice = look.annotation = look.glow = true;
            looks.push_back(look);
            const int width = PowerOfTwo(LabelTagRequestedWidth(look.textWidth));
            targets.push_back(NewGraster(width, 32, GraFormatRgba, GetStringId(u"tag")));
            surfaces.push_back(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 32));
        }
        for (size_t i = 0; i < looks.size(); ++i)
            looks[i].text = texts[i].c_str();
        // The face the font module draws the tags with, for cairo.
        PlatformSpecificFontHandle h = FontPlatformSpecificFontHandle(Face, 1, TagPointSize);
        FontHandleFace(h, &family, nullptr, nullptr, &emPixels);
        FontReleasePlatformSpecificFontHandle(h);
    }
    ~TagSet()
    {
        for (PoGraster* t : targets)
            t->deleteMe();
        for (cairo_surface_t* s : surfaces)
            cairo_surface_destroy(s);
    }
    TagSet(const TagSet&) = delete;
    TagSet& operator=(const TagSet&) = delete;

    std::vector<std::u16string> texts;
    std::vector<LabelTagLook> looks;
    std::vector<PoGraster*> targets;
    std::vector<cairo_surface_t*> surfaces;
    std::string family;
    double emPixels = 0;
};

TagImages* Images = nullptr;
TagSet* Set = nullptr;

void BM_LabelComposeTags(benchmark::State& state)
{
    for (auto _ : state)
        for (size_t i = 0; i < Set->looks.size(); ++i)
            benchmark::DoNotOptimize(LabelComposeTag(Set->targets[i]->desc(), Images->descs, Set->looks[i]));
    state.SetItemsProcessed(state.iterations() * Tags);
}
BENCHMARK(BM_LabelComposeTags)->Unit(benchmark::kMicrosecond);

void Blit(cairo_t* cr, cairo_surface_t* image, int x, int y)
{
    cairo_set_source_surface(cr, image, x, y);
    cairo_paint(cr);
}

void Tile(cairo_t* cr, cairo_surface_t* image, int x, int y, int width, int height)
{
    cairo_set_source_surface(cr, image, x, y);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

// The same pieces at the same places as the tag composer puts them.
void CairoTag(cairo_surface_t* target, const LabelTagLook& look, const std::string& text)
{
    cairo_surface_t* const* im = Images->surfaces;
    const int a = LabelTagContentPixels(look.textWidth, look.voice, look.annotation);
    const int h = LabelTagRequestedHeight;
    const int e = TagImages::Sizes[LabelTagRight].width;
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const int gl = TagImages::Sizes[LabelGlowLeft].width, gr = TagImages::Sizes[LabelGlowRight].width;
    Blit(cr, im[LabelGlowLeft], 0, 0);
    Blit(cr, im[LabelGlowRight], a - gr, 0);
    Tile(cr, im[LabelGlowCentre], gl, 0, a - gr - gl, h);
    const int l = TagImages::Sizes[LabelTagLeft].width;
    Blit(cr, im[LabelTagLeft], 3, 1);
    Blit(cr, im[LabelTagRight], a - e - 3, 1);
    Tile(cr, im[LabelTagCentre], l + 3, 1, a - e - l - 6, h - 3);
    Blit(cr, im[LabelVoiceFlag], a - e - 39, 4);
    Blit(cr, im[LabelAnnotationFlag], a - e - 19, 4);
    cairo_select_font_face(cr, Set->family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, Set->emPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 12, 6 + Set->emPixels * 0.8);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void BM_CairoComposeTags(benchmark::State& state)
{
    std::vector<std::string> narrow;
    for (const std::u16string& t : Set->texts)
        narrow.push_back(Narrow(t));
    for (auto _ : state)
        for (size_t i = 0; i < Set->looks.size(); ++i) {
            CairoTag(Set->surfaces[i], Set->looks[i], narrow[i]);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(Set->surfaces[i]));
        }
    state.SetItemsProcessed(state.iterations() * Tags);
}
BENCHMARK(BM_CairoComposeTags)->Unit(benchmark::kMicrosecond);

// A thousand distinct menu texts: short verbs, longer phrases and a few that wrap to two rows.
std::vector<std::u16string> MenuTexts()
{
    const char16_t* const stems[] = {u"SIT",
                                     u"OPEN",
                                     u"PICK UP",
                                     u"OPEN THE DOOR",
                                     u"PUT IN BACKPACK",
                                     u"LOOK AT THE PAINTING",
                                     u"HOLD CTRL TO OPEN THE CHEST AND MORE"};
    std::vector<std::u16string> out;
    for (int i = 0; i < 1000; ++i)
        out.push_back(std::u16string(stems[i % 7]) + u" " + std::u16string(1, char16_t(u'A' + i % 26)) +
                      std::u16string(1, char16_t(u'a' + i / 26 % 26)));
    return out;
}

std::vector<StringId> MenuIds()
{
    std::vector<StringId> ids;
    for (const std::u16string& t : MenuTexts())
        ids.push_back(GetStringId(t.c_str()));
    return ids;
}

void BM_LabelAtlasPlaceTexts(benchmark::State& state)
{
    const std::vector<StringId> texts = MenuIds();
    int refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto atlas = std::make_unique<LabelHighlightAtlas>();
        state.ResumeTiming();
        for (const StringId& t : texts) {
            if (atlas->placeText(t, false))
                atlas->releaseText(t);
            else
                ++refused;
        }
        state.PauseTiming();
        atlas.reset();
        state.ResumeTiming();
    }
    state.counters["refused"] = refused;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_LabelAtlasPlaceTexts)->Unit(benchmark::kMicrosecond);

// The rectangle a text asks for, as the atlas measures it: one row of 15 pixels per line, the
// text's width plus 8 on one line, the wide column on more.
struct Wanted
{
    int width, height;
    std::u16string wrapped;
    int textWidth, textHeight;
};

Wanted Measure(const std::u16string& text)
{
    Wanted w;
    WChar wrapped[256] = {};
    FontStringWidthHeightBounded(text.c_str(), true, Face, 0, 15, 1, LabelAtlasWideColumn - 8, &w.textWidth,
                                 &w.textHeight, 256, wrapped, nullptr);
    const int rows = w.textHeight > 0 ? (w.textHeight + LabelAtlasSlotHeight - 1) / LabelAtlasSlotHeight : 1;
    w.width = rows == 1 ? w.textWidth + 8 : LabelAtlasWideColumn;
    w.height = rows * LabelAtlasSlotHeight;
    w.wrapped = wrapped;
    return w;
}

// stb_rect_pack over the atlas's 256 x 1024; a rectangle that does not fit starts the pack again
// (every text has been released, so all of them may go).
struct StbAtlas
{
    StbAtlas() : nodes(LabelAtlasWidth) { reset(); }
    void reset() { stbrp_init_target(&context, LabelAtlasWidth, LabelAtlasHeight, nodes.data(), LabelAtlasWidth); }
    bool place(int width, int height, int* x, int* y)
    {
        stbrp_rect r{};
        r.w = width;
        r.h = height;
        if (!stbrp_pack_rects(&context, &r, 1)) {
            reset();
            r.was_packed = 0;
            if (!stbrp_pack_rects(&context, &r, 1))
                return false;
        }
        *x = r.x;
        *y = r.y;
        return true;
    }
    stbrp_context context{};
    std::vector<stbrp_node> nodes;
};

void BM_StbRectPackRects(benchmark::State& state)
{
    std::vector<Wanted> wanted;
    for (const std::u16string& t : MenuTexts())
        wanted.push_back(Measure(t));
    for (auto _ : state) {
        StbAtlas atlas;
        for (const Wanted& w : wanted) {
            int x = 0, y = 0;
            benchmark::DoNotOptimize(atlas.place(w.width, w.height, &x, &y));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wanted.size()));
}
BENCHMARK(BM_StbRectPackRects)->Unit(benchmark::kMicrosecond);

// The same work as the atlas around the packing: each text measured, its rectangle cleared and the
// text drawn into one 256 x 1024 raster.
void BM_StbRectPackTexts(benchmark::State& state)
{
    const std::vector<std::u16string> texts = MenuTexts();
    PoGraster* raster = NewGraster(LabelAtlasWidth, LabelAtlasHeight, GraFormatRgba, GetStringId(u"atlas"));
    for (auto _ : state) {
        StbAtlas atlas;
        for (const std::u16string& t : texts) {
            const Wanted w = Measure(t);
            int x = 0, y = 0;
            if (!atlas.place(w.width, w.height, &x, &y))
                continue;
            GrasterDesc& desc = raster->desc();
            GraFillRectRaw(desc, x, y, w.width, w.height, 0x00FFFFFF);
            FontDrawString(&desc, w.wrapped.c_str(), x + (w.width - w.textWidth) / 2, y + (w.height - w.textHeight) / 2,
                           w.textWidth, w.textHeight, 0xFFFFFF, Face, 0, 15, 1);
        }
    }
    raster->deleteMe();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_StbRectPackTexts)->Unit(benchmark::kMicrosecond);

// 200 avatars between 2 and 60 m, spread over the screen, a third of them in a zone whose rule
// closes it to the others; "Show all near" so that every one within 50 m takes a row.
struct Crowd
{
    Crowd()
    {
        layout.setScreenSize(1024, 768);
        layout.startOperating();
        layout.setVisibility(1);
        closed.attributes[u"LabelVisibility"] = {2, u"2"};
        closed.containsFn = [](const Triple& p) { return p.z() > 40.0; };
        zones.zones = {&closed};
        for (u64 doid = 1; doid <= 200; ++doid) {
            const double distance = 2.0 + static_cast<double>((doid * 37) % 200) * 0.29;
            tracker.place(doid, distance, static_cast<float>((doid * 53) % 100) / 100.0f,
                          0.1f + static_cast<float>((doid * 17) % 50) / 100.0f);
            layout.addAvatarTag(doid);
            layout.setTagText(doid, u"name", 30 + static_cast<int>(doid % 40));
        }
        layout.setPilotDoid(1);
    }
    AvatarTrackerRecords tracker;
    ZoneDouble closed;
    ZoneManDouble zones;
    LabelTagLayout layout{&tracker, &zones};
};

void BM_LabelLayoutStep200(benchmark::State& state)
{
    Crowd crowd;
    for (auto _ : state)
        crowd.layout.step();
}
BENCHMARK(BM_LabelLayoutStep200)->Unit(benchmark::kMicrosecond);

// The floor: the same 200 avatar scores computed and sorted.
void BM_SortScores200(benchmark::State& state)
{
    Crowd crowd;
    std::vector<float> scores(200);
    for (auto _ : state) {
        for (u64 doid = 1; doid <= 200; ++doid) {
            const AccAvatarInfo& info = crowd.tracker.avatarInfo(doid);
            scores[doid - 1] = LabelAvatarScore(info.pos.z(), 50.0);
        }
        std::sort(scores.begin(), scores.end(), std::greater<float>());
        benchmark::DoNotOptimize(scores.data());
    }
}
BENCHMARK(BM_SortScores200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The project's fonts for the font module and for cairo (fontconfig reads the file once).
    const std::string conf = std::string(ZAMTA_SOURCE_DIR) + "/resources/fonts/fonts.conf";
    OsSetenv("FONTCONFIG_FILE", conf.c_str());
    FontSetConfigFile(conf);
    {
        TagImages images;
        TagSet set;
        Images = &images;
        Set = &set;
        // Both sides compose the same tags: the frame, glow and flag pixels agree.
        LabelComposeTag(set.targets[0]->desc(), images.descs, set.looks[0]);
        CairoTag(set.surfaces[0], set.looks[0], Narrow(set.texts[0]));
        const GrasterDesc& ours = set.targets[0]->desc();
        const unsigned char* theirs = cairo_image_surface_get_data(set.surfaces[0]);
        const int stride = cairo_image_surface_get_stride(set.surfaces[0]);
        // The right frame piece at (a - e - 3 + 2, 10), opaque on both sides.
        const int a = LabelTagContentPixels(set.looks[0].textWidth, true, true);
        const int px = a - 7 - 3 + 2, py = 10;
        u32 ourPixel = 0, theirPixel = 0;
        std::memcpy(&ourPixel, ours.pixel(px, py), 4);
        std::memcpy(&theirPixel, theirs + py * stride + px * 4, 4);
        std::printf("tag %s (%d px text, face %s at %.2f px): right frame ours 0x%08X (ABGR), cairo 0x%08X (ARGB)\n",
                    Narrow(set.texts[0]).c_str(), set.looks[0].textWidth, set.family.c_str(), set.emPixels, ourPixel,
                    theirPixel);
        benchmark::RunSpecifiedBenchmarks();
        Images = nullptr;
        Set = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
