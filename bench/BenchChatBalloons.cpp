// Rasterising 500 chat words into the cells of a 512 x 512 balloon sheet as the balloons do it
// (each word measured when it arrives, then drawn once at its place in its cell through the font
// module), beside Qt drawing the same words at the same places into a QImage of the same size
// with QPainter::drawText.
#include "Acc/AccChatBalloons1.h"
#include "Font/FontFunctions.h"
#include "Gra/Graster.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWords = 500;

void Setup()
{
    static const bool done = [] {
        const std::string conf = std::string(ZAMTA_SOURCE_DIR) + "/resources/fonts/fonts.conf";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        FontSetConfigFile(conf);
        static int argc = 1;
        static char name[] = "BenchChatBalloons";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

// 500 words of chat, measured, each given its place in one of the 35 balloon cells.
std::vector<AccChatWord> Words()
{
    const std::u16string text =
        u"hey there, how are you doing today? I just got back from the beach and the water was great! "
        u"did you see the new build near the fountain? we should meet up later at the plaza, ok? ";
    std::vector<AccChatWord> words;
    while (static_cast<int>(words.size()) < kWords)
        for (AccChatWord& w : AccSplitBalloonWords(text))
            if (static_cast<int>(words.size()) < kWords)
                words.push_back(std::move(w));
    int cell = 5, x = 0, y = 0;
    for (AccChatWord& w : words) {
        if (x + w.width > 99) {
            x = 0;
            y += 15;
        }
        if (y + 15 > 60) {
            y = 0;
            cell = cell == 39 ? 5 : cell + 1;
        }
        w.sheetX = (cell % 5) * 100 + 1 + x;
        w.sheetY = (cell / 5) * 60 + y;
        x += w.width;
    }
    return words;
}

void BM_BalloonWordsThroughFontModule(benchmark::State& state)
{
    Setup();
    const std::vector<AccChatWord> words = Words();
    PoGraster* sheet = NewGraster(512, 512, GraFormatBgrx, StringIdNull);
    for (auto _ : state) {
        for (const AccChatWord& w : words)
            AccDrawBalloonWord(&sheet->desc(), w, w.sheetX, w.sheetY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWords);
    sheet->deleteMe();
}
BENCHMARK(BM_BalloonWordsThroughFontModule)->Unit(benchmark::kMicrosecond);

void BM_BalloonWordsThroughQPainter(benchmark::State& state)
{
    Setup();
    const std::vector<AccChatWord> words = Words();
    std::vector<QString> texts;
    for (const AccChatWord& w : words)
        texts.push_back(QString::fromUtf16(w.display.data(), static_cast<qsizetype>(w.display.size())));
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font(QString::fromLatin1(AccBalloonFontName));
    font.setPixelSize(15);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (size_t i = 0; i < words.size(); ++i)
            painter.drawText(QRect(words[i].sheetX, words[i].sheetY, words[i].width, 15),
                             Qt::AlignLeft | Qt::AlignTop, texts[i]);
        painter.end();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_BalloonWordsThroughQPainter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
