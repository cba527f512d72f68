// The widgit toolkit beside well-known peers: a full 260 x 410 page of 40 widgits with texts and
// borders, and one caret-sized damaged rectangle of it, drawn by the widgits into a 32-bit raster,
// by one reused QPainter into a premultiplied 32-bit QImage and by cairo into an image surface (the
// same rectangles: backgrounds, bevel bands and text cells, the grid font's cells standing in for
// glyphs); and a page scroll of an item list over 10,000 items beside Dear ImGui's
// ImGuiListClipper.
#include "Gra/GraPixels.h"
#include "Gui/GridFontModule.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "Wig/WidgitItemList.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <imgui.h>

#include <vector>

namespace {

constexpr int kPageWidth = 260;
constexpr int kPageHeight = 410;
constexpr int kCellWidth = 120;
constexpr int kCellHeight = 18;
constexpr int kColumns = 2;
constexpr int kRows = 20;
constexpr int kGlyph = 6;  // grid font advance
constexpr int kGlyphs = 8;

// Cells run row by row, two to a row. Cell 13 is column 1, row 6, at (134, 126). Column 1 ends at
// 254 and row 19 at 404, which leaves the same margin of 6 at the right and bottom as at the left
// and top.
constexpr int CellX(int i) { return 6 + (i % kColumns) * (kCellWidth + 8); }
constexpr int CellY(int i) { return 6 + (i / kColumns) * (kCellHeight + 2); }

// The widgit tree that both widgit page benchmarks render: a root with a raised border and 40 text
// cells with sunken ones. It is built outside the timed loops and owns everything it creates.
struct Page
{
    Page()
    {
        int shades[6];
        // Computed once and given to all 40 cell borders.
        WidgitBevelShades(0x5080B0, shades);
        root = NewGraContainerWidgit();
        root->setWidth(kPageWidth);
        root->setHeight(kPageHeight);
        root->setNumStates(1);
        root->setBackgroundColor(0xE8E0C8, 0);
        rootBorder = NewRaisedWidgitBorder();
        rootBorder->setThickness(3);
        rootBorder->setColor(0xC0A060);
        rootBorder->setWidth(kPageWidth);
        rootBorder->setHeight(kPageHeight);
        root->widgit()->setBorder(rootBorder->widgitBorder());
        // The child slots are sized before setChild and setChildPosition fill them by index.
        root->setNumChildren(kColumns * kRows);
        for (int i = 0; i < kColumns * kRows; ++i) {
            PoGraContainerWidgit* c = NewGraContainerWidgit();
            c->setWidth(kCellWidth);
            c->setHeight(kCellHeight);
            c->setNumStates(1);
            c->setBackgroundColor(0xFFFFFF, 0);
            c->setText(u"Widgit 1", 0);
            c->setFontPointSize(10, 0);
            c->setTextColor(0x202020, 0);
            c->setTextAlignment(4, 0);
            c->setTextOffset(3, 0, 0);
            PoWidgitBevelBorder* b = NewWidgitSunkenBorder();
            b->setShades(shades);
            b->setWidth(kCellWidth);
            b->setHeight(kCellHeight);
            c->widgit()->setBorder(b->widgitBorder());
            c->setContainer(root->widgitContainer());
            c->setRunMode(RunModeOperating);
            root->setChild(c->widgit(), i);
            root->setChildPosition(CellX(i), CellY(i), i);
            cells.push_back(c);
            borders.push_back(b);
        }
        // The root starts operating last, when its cells are attached, placed and operating
        // themselves.
        root->setRunMode(RunModeOperating);
    }
    // Each widgit is deleted before the border it uses: the cells before their borders, the root
    // before rootBorder.
    ~Page()
    {
        for (PoGraContainerWidgit* c : cells)
            c->deleteMe();
        for (PoWidgitBevelBorder* b : borders)
            b->deleteMe();
        root->deleteMe();
        rootBorder->deleteMe();
    }
    // As a member it exists before the constructor body makes the widgits and outlives the
    // destructor body that deletes them.
    GridFontModule font{kGlyph};
    PoGraContainerWidgit* root;
    PoRaisedWidgitBorder* rootBorder;
    std::vector<PoGraContainerWidgit*> cells;
    std::vector<PoWidgitBevelBorder*> borders;
};

// The same page as rectangles in 0xRRGGBB, for the peers.
struct Rect
{
    int x, y, w, h;
    u32 rgb;
};

// The order matters, as later rectangles paint over earlier ones. The list has 813 entries: the
// page background, 12 border lines and 20 for each of the 40 cells (face, eight bevel lines, four
// corners, seven glyph cells).
std::vector<Rect> PageRects()
{
    std::vector<Rect> r;
    const int W = kPageWidth, H = kPageHeight;
    r.push_back({0, 0, W, H, 0xE8E0C8});
    // Raised border, thickness 3: outer light and dark lines, inner ones, base bands.
    r.push_back({0, 0, W, 1, 0xE0D0B0});
    // Each ring lies one pixel further in, so its lines start one pixel later and are two shorter.
    r.push_back({1, 1, W - 2, 1, 0xD0B888});
    r.push_back({2, 2, W - 4, 1, 0xC0A060});
    r.push_back({0, H - 1, W, 1, 0x604830});
    r.push_back({1, H - 2, W - 2, 1, 0x907848});
    r.push_back({2, H - 3, W - 4, 1, 0xC0A060});
    // The vertical lines come after the horizontal ones and so take the shared corner pixels: (0,
    // 409) is first 0x604830 from the bottom line and ends as 0xE0D0B0 from this one.
    r.push_back({0, 0, 1, H, 0xE0D0B0});
    r.push_back({1, 1, 1, H - 2, 0xD0B888});
    r.push_back({2, 2, 1, H - 4, 0xC0A060});
    r.push_back({W - 1, 0, 1, H, 0x604830});
    r.push_back({W - 2, 1, 1, H - 2, 0x907848});
    r.push_back({W - 3, 2, 1, H - 4, 0xC0A060});
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x = CellX(i), y = CellY(i), w = kCellWidth, h = kCellHeight;
        // The face is what the two-pixel bevel leaves free: 116 x 14 of 120 x 18.
        r.push_back({x + 2, y + 2, w - 4, h - 4, 0xFFFFFF});
        // Sunken bevel: two rows or columns a side, and the corners.
        r.push_back({x + 2, y, w - 4, 1, 0x5080B0});
        r.push_back({x + 2, y + 1, w - 4, 1, 0x284058});
        r.push_back({x + 2, y + h - 2, w - 4, 1, 0x5080B0});
        r.push_back({x + 2, y + h - 1, w - 4, 1, 0xC4D4E4});
        r.push_back({x, y + 2, 1, h - 4, 0x5080B0});
        r.push_back({x + 1, y + 2, 1, h - 4, 0x284058});
        r.push_back({x + w - 2, y + 2, 1, h - 4, 0x5080B0});
        r.push_back({x + w - 1, y + 2, 1, h - 4, 0xC4D4E4});
        r.push_back({x, y, 2, 2, 0x5080B0});
        r.push_back({x + w - 2, y, 2, 1, 0x5080B0});
        r.push_back({x, y + h - 2, 1, 2, 0x5080B0});
        r.push_back({x + w - 2, y + h - 2, 2, 2, 0xC4D4E4});
        // One cell per character of "Widgit 1", 5 pixels wide with a gap of 1. The last, g = 7,
        // covers x + 47 to x + 51, so kCaret at CellX(13) + 52 starts right behind the text.
        for (int g = 0; g < kGlyphs; ++g)
            if (g != 6)  // the space
                r.push_back({x + 5 + g * kGlyph, y + 4, kGlyph - 1, 9, 0x202020});
    }
    return r;
}

// The caret-sized damaged rectangle of one frame.
constexpr WidgitRect kCaret{CellX(13) + 52, CellY(13) + 4, 4, 10};

void BM_WidgitPage(benchmark::State& state)
{
    Page page;
    PoGraster* raster = NewGraster(kPageWidth, kPageHeight, GraFormatRgba, StringIdNull);
    WidgitRect clip{0, 0, kPageWidth, kPageHeight};
    for (auto _ : state) {
        page.root->widgit()->render(&raster->desc(), &clip, 0);
        benchmark::DoNotOptimize(raster->desc().data);
    }
    raster->deleteMe();
}
BENCHMARK(BM_WidgitPage);

void BM_QPainterPage(benchmark::State& state)
{
    const std::vector<Rect> rects = PageRects();
    QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    // The painter stays open over all iterations, so beginning and ending it is not timed.
    QPainter p(&image);
    for (auto _ : state) {
        // The colours carry no alpha, so the top byte is set to make them opaque: 0xE8E0C8 becomes
        // 0xFFE8E0C8.
        for (const Rect& r : rects)
            p.fillRect(r.x, r.y, r.w, r.h, QColor(QRgb(0xFF000000u | r.rgb)));
        benchmark::DoNotOptimize(image.constBits());
        // Makes the compiler treat the pixels as read, so the writes of a round cannot be dropped.
        benchmark::ClobberMemory();
    }
    p.end();
}
BENCHMARK(BM_QPainterPage);

// Scales each 8-bit channel to 0..1: 0xC0A060 becomes about 0.753, 0.627, 0.376. cairo_fill also
// clears the path, so each rectangle is filled alone in its own colour.
void CairoRects(cairo_t* cr, const std::vector<Rect>& rects)
{
    for (const Rect& r : rects) {
        cairo_set_source_rgb(cr, ((r.rgb >> 16) & 255) / 255.0, ((r.rgb >> 8) & 255) / 255.0, (r.rgb & 255) / 255.0);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_fill(cr);
    }
}

void BM_CairoPage(benchmark::State& state)
{
    const std::vector<Rect> rects = PageRects();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        CairoRects(cr, rects);
        cairo_destroy(cr);
        // Completes any pending drawing before the pixel data is taken.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoPage);

// Differs from BM_WidgitPage only in the clip, so comparing the two shows how much work the
// widgits skip outside a damaged rectangle.
void BM_WidgitCaretFrame(benchmark::State& state)
{
    Page page;
    PoGraster* raster = NewGraster(kPageWidth, kPageHeight, GraFormatRgba, StringIdNull);
    // The 4 x 10 pixels at (186, 130), inside the face of cell 13.
    WidgitRect clip = kCaret;
    for (auto _ : state) {
        page.root->widgit()->render(&raster->desc(), &clip, 0);
        benchmark::DoNotOptimize(raster->desc().data);
    }
    raster->deleteMe();
}
BENCHMARK(BM_WidgitCaretFrame);

void BM_QPainterCaretFrame(benchmark::State& state)
{
    const std::vector<Rect> rects = PageRects();
    QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (auto _ : state) {
        // Replaces the clip of the round before instead of narrowing it. All 813 rectangles are
        // still submitted, though only the page background and the face of cell 13 meet the clip,
        // so the time is largely that of rejecting the rest.
        p.setClipRect(kCaret.x, kCaret.y, kCaret.width, kCaret.height);
        for (const Rect& r : rects)
            p.fillRect(r.x, r.y, r.w, r.h, QColor(QRgb(0xFF000000u | r.rgb)));
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    p.end();
}
BENCHMARK(BM_QPainterCaretFrame);

void BM_CairoCaretFrame(benchmark::State& state)
{
    const std::vector<Rect> rects = PageRects();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
    for (auto _ : state) {
        // cairo_clip can only shrink the current clip; a new context starts each round unclipped.
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, kCaret.x, kCaret.y, kCaret.width, kCaret.height);
        // Also clears the path, so the caret rectangle does not become part of the first fill.
        cairo_clip(cr);
        CairoRects(cr, rects);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoCaretFrame);

// --- Item list -----------------------------------------------------------------------------------

constexpr int kItems = 10000;
constexpr int kItemHeight = 18;
// A view of 410 pixels touches 23 or 24 items of 18 pixels, depending on where the scroll position
// cuts the first one.
constexpr int kViewHeight = 410;

// Items of one height; widgits recycled from a pool.
class PooledSource final : public PiWidgitItemSource
{
public:
    // Only all_ is walked, because free_ points to the same widgits. The list must be gone by
    // then, as it may still hold some of them.
    ~PooledSource()
    {
        for (PoGraContainerWidgit* w : all_)
            w->deleteMe();
    }
    int itemTop(int i) override { return i * kItemHeight; }
    // For each index, top, height and height below add up to 180,000: item 0 has 179,982 below it
    // and item 9,999 has 0.
    int itemHeightBelow(int i) override { return (kItems - 1 - i) * kItemHeight; }
    int itemHeight(int) override { return kItemHeight; }
    // The index is ignored, since the items are all blank and of one size. A widgit is made only
    // when none is free, so the pool grows to the largest number in use at once and scrolling then
    // recycles.
    PiWidgit* itemWidgit(int) override
    {
        if (free_.empty()) {
            PoGraContainerWidgit* w = NewGraContainerWidgit();
            w->setWidth(200);
            w->setHeight(kItemHeight);
            all_.push_back(w);
            return w->widgit();
        }
        PiWidgit* w = free_.back();
        free_.pop_back();
        return w;
    }
    void releaseItemWidgit(PiWidgit* widgit) override { free_.push_back(widgit); }
    int numItems() override { return kItems; }

private:
    std::vector<PoGraContainerWidgit*> all_;
    std::vector<PiWidgit*> free_;
};

void BM_WidgitItemListPageScroll(benchmark::State& state)
{
    // Declared before the list is made and destroyed after list->deleteMe(), so the list can
    // release its widgits to it to the end.
    PooledSource source;
    PiWidgitItemList* list = NewWidgitItemList();
    list->setItemSource(&source);
    list->setMaxCells(256);
    list->setRunMode(RunModeOperating);
    list->setWidth(200);
    list->setHeight(kViewHeight);
    const int total = kItems * kItemHeight;
    int position = 0;
    for (auto _ : state) {
        // Moves on by a whole view, so at most the item cut by the edge stays in sight. The
        // position stays below 179,590; after 179,580 it wraps to 400, not 0, so the next pass
        // cuts the items elsewhere.
        position = (position + kViewHeight) % (total - kViewHeight);
        list->widgitScrollable()->setScrollPosition(position, 0, false);
        benchmark::DoNotOptimize(list->widgit()->numChildren());
    }
    list->deleteMe();
}
BENCHMARK(BM_WidgitItemListPageScroll);

void BM_ImGuiListClipperPageScroll(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(260, kViewHeight);
    // Keeps ImGui from loading or saving its settings file.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect: it builds the font atlas, which must exist before NewFrame when
    // no render backend does it. The pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const int total = kItems * kItemHeight;
    int position = 0;
    for (auto _ : state) {
        position = (position + kViewHeight) % (total - kViewHeight);
        // No platform backend runs here, so the frame time is supplied by hand.
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(260, kViewHeight));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
        // ImGui applies the new scroll at the next Begin, so each frame lays out the position set
        // in the frame before; successive frames are still a page apart.
        ImGui::SetScrollY(static_cast<float>(position));
        ImGuiListClipper clipper;
        // With the item height given, the clipper need not measure an item first.
        clipper.Begin(kItems, kItemHeight);
        int shown = 0;
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i, ++shown)
                ImGui::Dummy(ImVec2(200, kItemHeight));
        ImGui::End();
        // EndFrame without Render leaves out the draw data, so the frame covers layout only; the
        // widgit list is not rendered either.
        ImGui::EndFrame();
        benchmark::DoNotOptimize(shown);
    }
    ImGui::DestroyContext();
}
BENCHMARK(BM_ImGuiListClipperPageScroll);

}  // namespace

BENCHMARK_MAIN();
