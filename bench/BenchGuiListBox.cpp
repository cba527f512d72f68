// The drawn list box beside well-known peers:
// - appending text entries: each append relayouts every entry (the list box's specified cost,
//   quadratic in the count), beside QListWidget::addItem and QStandardItemModel::appendRow;
// - one page down and the drawing of the page: the list box over 10,000 entries drawn into a
//   raster, beside a QListWidget of the same size scrolled one page and rendered into a QImage
//   (the same work: every pixel of the page filled); beside a Dear ImGui window whose
//   ImGuiListClipper submits only the visible rows (draw lists built, no pixel filled); and the
//   page down alone, without drawing.
// Text is measured and drawn by the fixed-cell grid font on our side so that the figures are the
// list's own work, not the font module's.
#include "Gra/Graster.h"
#include "Gui/GridFontModule.h"
#include "GuiElement/GuiElementListBox1.h"
#include "GuiElement/GuiElementListBoxTextEntry.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtGui/QStaticText>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 300;
constexpr int kPageCount = 10000;

std::u16string EntryText(int i)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Entry number %d", i);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

PoGuiElementListBox1* NewListBox()
{
    PoGuiElementListBox1* setup = NewGuiElementListBox1(nullptr);
    PiGuiElementListBox* lb = setup->guiElementListBox();
    lb->guiElementBasicAttributes()->setWidth(kWidth);
    lb->guiElementBasicAttributes()->setHeight(kHeight);
    lb->setRunMode(RunModeOperating);
    return setup;
}

void Append(PiGuiElementListBox* lb, int i)
{
    PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
    e->setUnselectedFontPointSize(12);
    e->setTextValue(EntryText(i).c_str());
    e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
    e->setRunMode(RunModeOperating);
    lb->addListEntry(e->myGuiElementListBoxEntry(), -1, 0);
    e->myGuiElementListBoxEntry()->releaseGuiElementListBoxEntry();
}

void AppendListBoxEntries(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PoGuiElementListBox1* setup = NewListBox();
        for (int i = 0; i < n; ++i)
            Append(setup->guiElementListBox(), i);
        state.PauseTiming();
        setup->guiElementUiWidgitAttributes()->deleteGuiElement();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(AppendListBoxEntries)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void AppendQListWidget(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QListWidget list;
        for (int i = 0; i < n; ++i)
            list.addItem(QString::fromStdU16String(EntryText(i)));
        benchmark::DoNotOptimize(list.count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(AppendQListWidget)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void AppendQStandardItemModel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QStandardItemModel model;
        for (int i = 0; i < n; ++i)
            model.appendRow(new QStandardItem(QString::fromStdU16String(EntryText(i))));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetComplexityN(n);
}
BENCHMARK(AppendQStandardItemModel)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// Kept out of line so that a profile can collect the drawing alone
// (`valgrind --tool=callgrind --toggle-collect='*DrawPage*'`).
[[gnu::noinline]] void DrawPage(PiWidgit* surface, GrasterDesc& page, WidgitRect& clip)
{
    surface->render(&page, &clip, 0);
}

// One page down over 10,000 entries and the drawing of the page; back to the top when the end is
// reached.
void PageDownListBox(benchmark::State& state)
{
    PoGuiElementListBox1* setup = NewListBox();
    PiGuiElementListBox* lb = setup->guiElementListBox();
    for (int i = 0; i < kPageCount; ++i)
        Append(lb, i);
    PoGraster* page = NewGraster(kWidth, kHeight, GraFormatRgba, StringIdNull);
    WidgitRect clip{0, 0, kWidth, kHeight};
    PiWidgit* surface = setup->guiElementUiWidgitAttributes()->myWidgit();
    for (auto _ : state) {
        if (lb->myWidgitScrollable()->extentBelow() <= 0)
            lb->setToTopOfList();
        lb->pageDown();
        DrawPage(surface, page->desc(), clip);
        benchmark::ClobberMemory();
    }
    if (const char* save = std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        const GrasterDesc& d = page->desc();
        QImage(d.data, d.width, d.height, d.stride, QImage::Format_RGBA8888)
            .save(QString::fromUtf8(save) + QStringLiteral("/PageDownListBox.png"));
    }
    page->deleteMe();
    setup->guiElementUiWidgitAttributes()->deleteGuiElement();
}
BENCHMARK(PageDownListBox)->Unit(benchmark::kMicrosecond);

// The page down alone, without drawing the page: which rows are shown and where, over `count`
// entries.
void PageDownWithoutDrawing(benchmark::State& state, int count)
{
    PoGuiElementListBox1* setup = NewListBox();
    PiGuiElementListBox* lb = setup->guiElementListBox();
    for (int i = 0; i < count; ++i)
        Append(lb, i);
    for (auto _ : state) {
        if (lb->myWidgitScrollable()->extentBelow() <= 0)
            lb->setToTopOfList();
        lb->pageDown();
        benchmark::ClobberMemory();
    }
    setup->guiElementUiWidgitAttributes()->deleteGuiElement();
}
void PageDownListBoxWithoutDrawing(benchmark::State& state)
{
    PageDownWithoutDrawing(state, kPageCount);
}
BENCHMARK(PageDownListBoxWithoutDrawing)->Unit(benchmark::kMicrosecond);

// The same steps over 1,000 entries, whose records, entries and widgits stay in cache between
// visits: a page down does the same work (four fewer steps of the binary search) but finds its
// rows' memory close by.
void PageDownListBoxWithoutDrawing1000(benchmark::State& state)
{
    PageDownWithoutDrawing(state, 1000);
}
BENCHMARK(PageDownListBoxWithoutDrawing1000)->Unit(benchmark::kMicrosecond);

// Our rows as the grid font makes them: 12-pixel lines and 3 pixels more (the entry's margin),
// a dark bottom line.
constexpr int kRowHeight = 15;

// A row as ours draws it: the styled item (white background, the text) and a one-pixel dark line
// at its bottom.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->fillRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1, QColor(0x20, 0x20, 0x20));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kWidth, kRowHeight}; }
};

// A row drawn from text laid out once, as our entries keep their wrapped text: the white
// background, the row's prepared QStaticText and the bottom line, without the style's per-paint
// text layout.
class StaticTextRowDelegate final : public QAbstractItemDelegate
{
public:
    explicit StaticTextRowDelegate(const QFont& font)
    {
        texts_.reserve(kPageCount);
        for (int i = 0; i < kPageCount; ++i) {
            texts_.emplace_back(QString::fromStdU16String(EntryText(i)));
            texts_.back().setTextFormat(Qt::PlainText);
            texts_.back().prepare(QTransform(), font);
        }
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect& r = option.rect;
        painter->fillRect(r, Qt::white);
        painter->setPen(Qt::black);
        painter->drawStaticText(r.left() + 2, r.top(), texts_[static_cast<size_t>(index.row())]);
        painter->fillRect(r.left(), r.bottom(), r.width(), 1, QColor(0x20, 0x20, 0x20));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kWidth, kRowHeight}; }

private:
    std::vector<QStaticText> texts_;
};

// The same page down in Qt: a QListWidget of 10,000 rows, 200 x 300, no frame and no scroll bars,
// scrolled by one page of pixels and rendered into a 32-bit premultiplied QImage; its text is
// Qt's default font at 11 pixels without anti-aliasing (monochrome glyphs from Qt's glyph cache).
// `staticText` draws the rows with StaticTextRowDelegate, else with the stock styled delegate
// (which lays each row's text out again at each paint) and the bottom line.
void PageDownQListWidget(benchmark::State& state, bool staticText)
{
    QListWidget list;
    list.setFrameShape(QFrame::NoFrame);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont font = list.font();
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    list.setFont(font);
    RowDelegate styled;
    StaticTextRowDelegate prepared(font);
    if (staticText)
        list.setItemDelegate(&prepared);
    else
        list.setItemDelegate(&styled);
    for (int i = 0; i < kPageCount; ++i) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(EntryText(i)));
        item->setBackground(Qt::white);
        list.addItem(item);
    }
    list.resize(kWidth, kHeight);
    QImage page(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    list.render(&page);  // sends the pending resize events and lays the rows out
    list.doItemsLayout();
    QScrollBar* bar = list.verticalScrollBar();
    if (bar->maximum() <= 0 || bar->pageStep() != kHeight) {
        state.SkipWithError("the list did not lay out a page of pixels");
        return;
    }
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        list.render(&page);
        benchmark::ClobberMemory();
    }
    if (const char* save = std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        page.save(QString::fromUtf8(save) + (staticText ? QStringLiteral("/PageDownQListWidgetStaticText.png")
                                                        : QStringLiteral("/PageDownQListWidget.png")));
}
BENCHMARK_CAPTURE(PageDownQListWidget, StyledDelegate, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PageDownQListWidget, StaticText, true)->Unit(benchmark::kMicrosecond);

// The same page in a Dear ImGui frame: a window of the same size scrolled by a page, a clipped
// list of 10,000 selectable rows, and the frame's draw lists built.
void PageDownImGuiClipper(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file
    io.DisplaySize = ImVec2(kWidth * 2, kHeight * 2);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::vector<std::string> texts;
    for (int i = 0; i < kPageCount; ++i) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "Entry number %d", i);
        texts.emplace_back(buffer);
    }
    float scroll = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
        const float maxScroll = ImGui::GetScrollMaxY();
        scroll = scroll + kHeight > maxScroll ? 0 : scroll + kHeight;
        ImGui::SetScrollY(scroll);
        ImGuiListClipper clipper;
        clipper.Begin(kPageCount);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ImGui::Selectable(texts[static_cast<size_t>(i)].c_str());
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    ImGui::DestroyContext();
}
BENCHMARK(PageDownImGuiClipper)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    GridFontModule grid;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
