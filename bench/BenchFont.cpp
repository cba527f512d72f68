// The font module's drawing, measuring and wrapping beside Qt's text drawing, measuring and line
// breaking, and beside a bare FreeType + HarfBuzz loop that shapes the same text and draws it into
// a 32-bit buffer from its own cache of rendered glyphs (no key colour, no alignment).
#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "Wig/WidgitFont.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sends one short string through each drawing path into a 200 by 24 area, and one 2,000-character
// text through two wrappers at a width of 300. Each benchmark calls Setup() first, because
// fontconfig and Qt must find their settings before they start. Fonts, images and buffers are made
// outside the timed loops, so the figures are mostly those of warm caches. The bare FreeType loop
// shapes the string anew each time but renders a glyph only once.
constexpr const char16_t* kText = u"The quick brown fox.";  // 20 characters
// Reaches the font module only. The Qt and FreeType peers set 12 pixels themselves, so a change
// here must be matched there.
constexpr int kSize = 14;

void Setup()
{
    // The static's initializer runs the set-up once per process; later calls do nothing.
    static const bool done = [] {
        const std::string conf = std::string(ZAMTA_SOURCE_DIR) + "/resources/fonts/fonts.conf";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        FontSetConfigFile(conf);
        static int argc = 1;
        static char name[] = "BenchFont";
        static char* argv[] = {name, nullptr};
        // QApplication keeps references to argc and argv, hence the statics above. It is never
        // deleted and lives until the process ends. The platform variable has to be set before
        // this, as it is read during construction.
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

struct Raster
{
    PoGraster* r = NewGraster(200, 24, GraFormatBgrx, StringIdNull);
    ~Raster() { r->deleteMe(); }
};

void BM_FontDrawStringPlain(benchmark::State& state)
{
    Setup();
    Raster raster;
    for (auto _ : state)
        FontDrawStringPrimitive(&raster.r->desc(), kText, 0, 0, 200, 24, 0xFFFFFF, "Arial", 0, kSize, 1);
}
BENCHMARK(BM_FontDrawStringPlain);

void BM_FontDrawStringAntiAliased(benchmark::State& state)
{
    Setup();
    Raster raster;
    // The raster is not cleared between iterations, so each pass after the first blends over the
    // text already there.
    for (auto _ : state)
        FontDrawString(&raster.r->desc(), kText, 0, 0, 200, 24, 0xFFFFFF, "Arial", 0, kSize, 1);
}
BENCHMARK(BM_FontDrawStringAntiAliased);

void BM_FontStringWidthHeight(benchmark::State& state)
{
    Setup();
    int w = 0, h = 0;
    for (auto _ : state) {
        FontStringWidthHeight(kText, false, "Arial", 0, kSize, 1, &w, &h);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_FontStringWidthHeight);

QFont PeerFont(bool antiAlias)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setStyleStrategy(antiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

void BM_QtDrawText(benchmark::State& state)
{
    Setup();
    QImage image(200, 24, QImage::Format_RGB32);
    const QFont font = PeerFont(state.range(0) != 0);
    const QString text = QString::fromUtf16(kText);
    // Declared after the image so that it is destroyed first, as a painter must end before its
    // device goes.
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The 16 is the baseline, not the top of a box as in the font module's calls.
    for (auto _ : state)
        painter.drawText(0, 16, text);
}
BENCHMARK(BM_QtDrawText)->Arg(0)->Arg(1);

void BM_QtHorizontalAdvance(benchmark::State& state)
{
    Setup();
    const QFontMetrics metrics(PeerFont(false));
    const QString text = QString::fromUtf16(kText);
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.horizontalAdvance(text));
}
BENCHMARK(BM_QtHorizontalAdvance);

// Shapes with HarfBuzz on every call and draws each glyph into a 32-bit buffer from a cache of
// rendered glyphs (each glyph rendered by FreeType once, on first use, as the font module keeps its
// rendered glyphs): monochrome (argument 0, bits set to the colour) or anti-aliased (argument 1,
// coverage blended over the buffer).
struct CachedGlyph
{
    bool loaded = false;
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> bits;
};

void BM_BareFreeTypeHarfBuzz(benchmark::State& state)
{
    Setup();
    const bool antiAlias = state.range(0) != 0;
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The file name belongs to the match pattern, so match must not be destroyed before the face
    // has been opened.
    FcChar8* file = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 12);
    // The same load target goes to HarfBuzz and to the rendering below, so that advances and glyph
    // images come from the same hinting.
    const FT_Int32 target = antiAlias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, target);
    hb_buffer_t* buffer = hb_buffer_create();
    // Kerning and both kinds of ligature are turned off, so letters are neither moved together nor
    // merged.
    hb_feature_t features[3];
    hb_feature_from_string("-kern", -1, &features[0]);
    hb_feature_from_string("-liga", -1, &features[1]);
    hb_feature_from_string("-clig", -1, &features[2]);
    std::vector<CachedGlyph> cache(static_cast<size_t>(face->num_glyphs));
    std::vector<uint32_t> pixels(200 * 24);
    for (auto _ : state) {
        hb_buffer_clear_contents(buffer);
        // Both 20s are the length of kText and must change with it.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(kText), 20, 0, 20);
        // Clearing the buffer also dropped its direction, script and language. They are guessed
        // from the text, so this must follow the adding and precede the shaping.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, features, 3);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        long pen = 0;
        for (unsigned i = 0; i < count; ++i) {
            // After shaping, codepoint holds the glyph's index in the face rather than a Unicode
            // value, which is why num_glyphs entries are enough.
            CachedGlyph& g = cache[info[i].codepoint];
            if (!g.loaded) {
                // Set before the attempt, so a glyph that fails to load is not tried again; its
                // rows stay 0 and it draws nothing.
                g.loaded = true;
                if (FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_RENDER | target) == 0) {
                    const FT_Bitmap& bm = face->glyph->bitmap;
                    g.left = face->glyph->bitmap_left;
                    g.top = face->glyph->bitmap_top;
                    g.width = static_cast<int>(bm.width);
                    g.rows = static_cast<int>(bm.rows);
                    g.pitch = bm.pitch;
                    g.bits.assign(bm.buffer, bm.buffer + static_cast<size_t>(bm.rows) * static_cast<size_t>(bm.pitch));
                }
            }
            // The pen counts 64ths of a pixel, and adding 32 rounds to the nearest: 100 gives 132
            // >> 6 = 2, while 90 gives 122 >> 6 = 1.
            const int gx = static_cast<int>((pen + 32) >> 6) + g.left;
            // The baseline is row 12, so a glyph whose top is 9 starts at row 3.
            const int gy = 12 - g.top;
            for (int r = 0; r < g.rows; ++r) {
                const int y = gy + r;
                if (y < 0 || y >= 24)
                    continue;
                const unsigned char* row = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.pitch);
                uint32_t* out = pixels.data() + static_cast<size_t>(y) * 200;
                for (int c = 0; c < g.width; ++c) {
                    const int x = gx + c;
                    // A glyph may start left of the pen or run past the edge; this and the row
                    // test keep writes inside the buffer.
                    if (x < 0 || x >= 200)
                        continue;
                    if (!antiAlias) {
                        // Eight pixels to a byte, leftmost in the highest bit: column 10 is bit
                        // 0x20 of byte 1.
                        if (row[c >> 3] & (0x80 >> (c & 7)))
                            out[x] = 0xFFFFFF;
                    } else if (const unsigned a = row[c]) {
                        // White over the buffer by the glyph's coverage, per channel.
                        const uint32_t d = out[x];
                        uint32_t v = 0;
                        for (int shift = 0; shift < 24; shift += 8) {
                            const unsigned ch = (d >> shift) & 255u;
                            // Adding 127 rounds the division to the nearest value: channel 100
                            // under coverage 128 gives (12700 + 32640 + 127) / 255 = 178.
                            v |= ((ch * (255u - a) + 255u * a + 127u) / 255u) << shift;
                        }
                        out[x] = v;
                    }
                }
            }
            pen += pos[i].x_advance;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    hb_buffer_destroy(buffer);
    // The font holds its own reference to the face, so it goes before the library, which closes
    // the faces still open.
    hb_font_destroy(font);
    FT_Done_FreeType(library);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}
BENCHMARK(BM_BareFreeTypeHarfBuzz)->Arg(0)->Arg(1);

std::u16string LongText()
{
    std::u16string text;
    const char16_t* words[] = {u"alpha", u"be", u"gamma", u"delta", u"epsilon", u"zeta", u"eta", u"theta"};
    // Eight words with their spaces take 44 characters, so 45 rounds give 1,980 and four more
    // words reach 2,001. The cut to 2,000 then removes just the last space.
    for (int i = 0; text.size() < 2000; ++i) {
        text += words[i % 8];
        text += u' ';
    }
    text.resize(2000);
    return text;
}

void BM_FontWrap2000(benchmark::State& state)
{
    Setup();
    const std::u16string text = LongText();
    std::vector<WChar> out(FontStringWidthHeightBoundedSizeMax * 2);
    int w = 0, h = 0, forced = 0;
    // The size passed is in characters, not bytes. The bound of 300 matches the line width given
    // to Qt below.
    for (auto _ : state)
        FontStringWidthHeightBounded(text.c_str(), false, "Arial", 0, kSize, 1, 300, &w, &h,
                                     static_cast<int>(out.size()), out.data(), &forced);
}
BENCHMARK(BM_FontWrap2000);

void BM_QtTextLayoutWrap2000(benchmark::State& state)
{
    Setup();
    const std::u16string text = LongText();
    const QString qtext = QString::fromUtf16(text.c_str(), static_cast<qsizetype>(text.size()));
    const QFont font = PeerFont(false);
    for (auto _ : state) {
        // A new layout each time makes Qt shape and break the text again instead of reusing
        // earlier lines.
        QTextLayout layout(qtext, font);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line ends, so it must be set before the next
            // createLine. An invalid line means that the text is used up.
            line.setLineWidth(300);
            ++lines;
        }
        layout.endLayout();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_QtTextLayoutWrap2000);

}  // namespace

BENCHMARK_MAIN();
