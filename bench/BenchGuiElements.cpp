// GUI elements beside well-known peers, all with Tahoma at 11 pixels from the project's font
// configuration:
// - relayout of a 200-character text at a width of 150 pixels: the elements' text buffers (font
//   module: FreeType, HarfBuzz, fontconfig), QTextLayout, and HarfBuzz shaping with ICU line
//   breaking and a greedy fill;
// - regeneration of a button's three images (bevels and the text "OK"): the button element, and
//   QPainter drawing the same lines, fills and text into three QImages.
#include "Env/PixEnvironment.h"
#include "Font/FontFunctions.h"
#include "Font/FontWidgitFace.h"
#include "Gra/GraAssetManager.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementButton1.h"
#include "VirtualQueue.h"

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <benchmark/benchmark.h>
#include <hb.h>
#include <unicode/ubrk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times repeated layout and drawing work, with fonts, buffers and measurements prepared before
// each timed loop. Three functions wrap kText at kWidth and two draw a button's images; each
// leaves a height or width counter, so that results can be compared. The element functions keep
// their objects through the loop, while the Qt ones build a new layout or new images in each pass.
// main must set the font configuration and create the QGuiApplication before any benchmark runs.
const std::u16string kText =
    u"The quick brown fox jumps over the lazy dog while the widgits of the page wait for their "
    u"text to be laid out again at a fixed width; each line takes as many words as fit, and a "
    u"word wider than the box";
constexpr int kWidth = 150;
constexpr int kPixels = 11;
const char* const kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

void RelayoutElementText(benchmark::State& state)
{
    GuiElementFontFields font;  // Tahoma 11, anti-aliased measuring
    GuiElementTextBuffers buffers;
    buffers.setText(kText.c_str());
    int w = 0, h = 0;
    for (auto _ : state) {
        buffers.layout(font, FontAlignmentTopLeft, kWidth, &w, &h);
        benchmark::DoNotOptimize(h);
    }
    state.counters["height"] = h;
}
BENCHMARK(RelayoutElementText);

void RelayoutQTextLayout(benchmark::State& state)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kPixels);
    const QString text = QString::fromUtf16(kText.data(), static_cast<qsizetype>(kText.size()));
    double height = 0;
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        height = 0;
        // createLine returns an invalid line once the text is used up. setLineWidth is what breaks
        // the text, so the height is read only after it.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kWidth);
            height += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(height);
    }
    state.counters["height"] = height;
}
BENCHMARK(RelayoutQTextLayout);

void RelayoutHarfBuzzIcu(benchmark::State& state)
{
    hb_blob_t* blob = hb_blob_create_from_file(kTahomaFile);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = ubrk_open(UBRK_LINE, "en", nullptr, 0, &status);
    const auto* units = reinterpret_cast<const UChar*>(kText.data());
    const int length = static_cast<int>(kText.size());
    int lines = 0;
    // One slot more than there are units, since the last break offset equals the text length.
    std::vector<double> advanceAt(kText.size() + 1);
    for (auto _ : state) {
        hb_buffer_reset(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(kText.data()), length, 0, length);
        // The reset cleared direction, script and language, and hb_shape needs a direction, so
        // they are guessed anew in each pass.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        // Pen position at each text unit, in pixels.
        double pen = 0;
        size_t unit = 0;
        for (unsigned g = 0; g < count; ++g) {
            // A cluster is the index of the text unit its glyph came from, rising through
            // left-to-right text. With clusters 0 and 2, units 1 and 2 both get the pen position
            // after the first glyph.
            while (unit <= info[g].cluster)
                advanceAt[unit++] = pen;
            // The font's scale equals its units per em, so advances come in font units: at 2048
            // per em, an advance of 1024 adds 1024 * 11 / 2048 = 5.5 pixels.
            pen += static_cast<double>(pos[g].x_advance) * kPixels / upem;
        }
        while (unit <= kText.size())
            advanceAt[unit++] = pen;
        // Greedy fill over the line-break opportunities.
        ubrk_setText(breaks, units, length, &status);
        lines = 1;
        int lineStart = 0, lastFit = 0;
        for (int b = ubrk_next(breaks); b != UBRK_DONE; b = ubrk_next(breaks)) {
            // A break beyond the width closes the line at the previous break: with breaks at 100
            // and 160 pixels, line two starts at 100. Without the lastFit test, a first word wider
            // than the box would count an empty line before it.
            if (advanceAt[b] - advanceAt[lineStart] > kWidth && lastFit > lineStart) {
                ++lines;
                lineStart = lastFit;
            }
            lastFit = b;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["height"] = lines * kPixels;
    ubrk_close(breaks);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(RelayoutHarfBuzzIcu);

void ButtonImagesElement(benchmark::State& state)
{
    VirtualQueue vq;
    PoGraAssetManager* manager = NewGraAssetManager();
    manager->setEventQueue(vq.queue());
    manager->setName(u"Bench");
    manager->setRunMode(RunModeOperating);
    RecordingWidgitContainer root;
    PoGuiElementContainerHelper1* helper = NewGuiElementContainerHelper1();
    helper->setParentWidgitListener(&root);
    helper->setGraAssetManager(manager->manager());
    helper->setGrasterFormat(GraFormatRgba);
    helper->setRunMode(RunModeOperating);
    PiGuiElementButton* button = helper->guiElementContainerHelper()->guiElementConstructor()->createNewButtonElement();
    button->setButtonText(u"OK");
    for (auto _ : state)
        button->regenerateButtonImage();
    state.counters["width"] = button->guiElementBasicAttributes()->width();
    // The helper was given the manager, so it goes first; the queue on the stack outlives both.
    helper->deleteMe();
    manager->deleteMe();
}
BENCHMARK(ButtonImagesElement);

void ButtonImagesQPainter(benchmark::State& state)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kPixels);
    font.setStyleStrategy(QFont::NoAntialias);
    int tw = 0, th = 0;
    // The project's font module measures the text here too, once and untimed, so the image size
    // comes from its figures and not from Qt's.
    FontStringWidthHeight(u"OK", false, "Tahoma", 0, kPixels, FontAlignmentTopLeft, &tw, &th);
    // Text drawn at (4, 2) leaves 8 pixels on the right and 2 below.
    const int w = tw + 12, h = th + 4;
    const QColor background(0xC4, 0xC4, 0xC4), shade(0x62, 0x62, 0x62), grey(0x70, 0x6D, 0x70);
    const QString text = QStringLiteral("OK");
    for (auto _ : state) {
        // Image 0 is raised, 1 is pressed, and 2 is raised with grey text.
        for (int image = 0; image < 3; ++image) {
            QImage raster(w, h, QImage::Format_RGBA8888);
            QPainter p(&raster);
            p.setFont(font);
            p.fillRect(0, 0, w, h, background);
            const bool down = image == 1;
            p.setPen(down ? Qt::black : Qt::white);
            p.drawLine(0, 0, w - 1, 0);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(down ? shade : Qt::black);
            // In an image of 30 by 20 pixels, raised draws black along y = 19 and x = 29, the
            // outer bottom and right edges; pressed draws the shade along y = 1 and x = 1, just
            // inside the top and left.
            p.drawLine(1, down ? 1 : h - 1, w - 1, down ? 1 : h - 1);
            p.drawLine(down ? 1 : w - 1, 1, down ? 1 : w - 1, h - 2);
            p.setPen(down ? Qt::white : shade);
            // At the same size, raised shades y = 18 and x = 28, inside the black edges, and
            // pressed draws white along y = 19 and x = 29.
            p.drawLine(down ? 2 : 1, h - (down ? 1 : 2), w - (down ? 1 : 2), h - (down ? 1 : 2));
            p.drawLine(w - (down ? 1 : 2), down ? 2 : 1, w - (down ? 1 : 2), h - (down ? 1 : 3));
            p.setPen(image == 2 ? grey : Qt::black);
            p.drawText(QRect(4, 2, w - 4, h - 2), Qt::AlignLeft | Qt::AlignTop, text);
            p.end();
            benchmark::DoNotOptimize(raster.constBits());
        }
    }
    state.counters["width"] = w;
}
BENCHMARK(ButtonImagesQPainter);

}  // namespace

int main(int argc, char** argv)
{
    // Both sides find their fonts through the project's configuration.
    const std::string config = std::string(ZAMTA_SOURCE_DIR) + "/resources/fonts/fonts.conf";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    // The final 0 keeps a platform already chosen in the environment. Both variables must be set
    // before QGuiApplication starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FontSetConfigFile(config);
    FontInstallWidgitFont();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
