// A game kit's HUD built from its XML description: a 40-cell grid (text cells with two fonts,
// picture cells by grid and by rectangle) parsed and built cell by cell into a window that only
// counts what it is told, beside pugixml parsing the same UTF-16 text into its DOM; and the
// kernel's parse of the text alone, to show where the time goes.
#include "GameKit/GameKitFramework1.h"

#include "GameKitTestHost.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

namespace {

// Times the building of a HUD from an XML text, and the parsing of that text by two parsers.
// Description() makes the same text for all three benchmarks. For the full build, a panel placed
// in the host's environment hands the kit a window that draws nothing and only counts, so the time
// is that of parsing and of walking the cells. The window's element count then shows whether the
// whole grid was built.
class CountingWindow final : public PixGameKitHudWindow
{
public:
    void setEnvironment(PixEnvironment*) override {}
    void setGrid(int, const int*, int, const int*) override { ++calls; }
    void setPositionAndName(int, int, const WChar*) override { ++calls; }
    void setNextTextFont(PoXmlElement*) override { ++calls; }
    // Elements are numbered from 1 in the order they are added, over all four kinds together, so
    // the last number is also the count.
    int addTextCell(int, int, const WChar*) override { return ++elements; }
    int addTextRect(int, int, int, int, const WChar*) override { return ++elements; }
    int addPictureCell(int, int, const WChar*) override { return ++elements; }
    int addPictureRect(int, int, int, int, const WChar*) override { return ++elements; }
    void setElementText(int, const WChar*) override { ++calls; }
    void setVisible(bool) override { ++calls; }
    void setTranslucency(int) override { ++calls; }
    void enableTranslucency(bool) override { ++calls; }
    // Starts the numbering again for the next HUD. The final check for 40 relies on this: without
    // a release between two builds the count would go on to 80. The calls counter is not reset.
    void release() override { elements = 0; }
    int elements = 0;
    u64 calls = 0;
};

class OneWindowPanel final : public PixGameKitControlPanel
{
public:
    // Hands out the same member window each time, so it belongs to the panel and release() must
    // not delete it.
    PixGameKitHudWindow* newHudWindow() override { return &window; }
    void claimGuideArrow(const void*) override {}
    void releaseGuideArrow(const void*) override {}
    void setGuideArrowTarget(const Triple&) override {}
    void setGuideArrowSubject(u64) override {}
    void showGuideArrow(bool) override {}
    CountingWindow window;
};

// 40 cells in 8 rows of 5 columns: texts with fonts, pictures by cell and by rectangle.
std::u16string Description()
{
    // Five widths and eight heights, to match the columns i % 5 and rows i / 5 used for the cells.
    std::u16string xml = u"<Hud><x>-10</x><y>40</y><ColWidths>60,40,40,40,80</ColWidths>"
                         u"<RowHeights>20,18,18,18,18,18,18,24</RowHeights><Fonts>"
                         u"<Font><id>1</id><Face>Tahoma</Face><Size>12</Size><Color>FFFFFF</Color></Font>"
                         u"<Font><id>2</id><Face>Arial</Face><Size>10</Size><Color>FFD700</Color></Font></Fonts><Cells>";
    for (int i = 0; i < 40; ++i) {
        // The number without a leading zero: a string of length 0 stands in for the tens below 10,
        // so 7 gives "7" and 23 gives "23".
        const std::u16string id = std::u16string(i >= 10 ? 1 : 0, u'0' + i / 10) + std::u16string(1, u'0' + i % 10);
        const std::u16string row(1, u'0' + i / 5), col(1, u'0' + i % 5);
        // Cell ids are two digits and start again after 31, so cells 32 to 39 carry the ids 00 to
        // 07 a second time.
        xml += u"<Cell><id>" + std::u16string(1, u'0' + (i % 32) / 10) + std::u16string(1, u'0' + (i % 32) % 10) +
               u"</id><Row>" + row + u"</Row><Col>" + col + u"</Col>";
        // Of every ten cells, the last is a picture with a rectangle, the fifth a picture in its
        // grid cell, and the other eight are texts. Cell 39 is in row 7, so its rectangle runs
        // from top 70 to bottom 78.
        if (i % 10 == 9)
            xml += u"<Left>0</Left><Top>" + row + u"0</Top><Right>40</Right><Bottom>" + row +
                   u"8</Bottom><Picture>icons/flag" + id + u".png</Picture>";
        else if (i % 10 == 4)
            xml += u"<Picture>icons/bar" + id + u".png</Picture>";
        else
            xml += u"<FontId>" + std::u16string(1, u'1' + i % 2) + u"</FontId><Text>Player " + id + u" 000</Text>";
        xml += u"</Cell>";
    }
    return xml + u"</Cells></Hud>";
}

void BM_KitHudFromDescription(benchmark::State& state)
{
    const std::u16string xml = Description();
    OneWindowPanel panel;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // Put into the environment before the kit is made and set to operating. The panel is declared
    // before the host, so it also outlives it.
    host.env->setVariable(StringId(GameKitControlPanelEnvName), static_cast<PixGameKitControlPanel*>(&panel));
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->setRunMode(RunModeOperating);
    for (auto _ : state) {
        kit->createHudFromDescription(0, xml.c_str());
        benchmark::DoNotOptimize(panel.window.elements);
    }
    if (panel.window.elements != 40)
        state.SkipWithError("the HUD does not have 40 elements");
    // Leaves the operating mode while the panel and its window still exist.
    kit->setRunMode(RunModeFrozen);
}
BENCHMARK(BM_KitHudFromDescription);

// The kernel's XML parse alone, the first part of the kit's work.
void BM_KernelXmlParse(benchmark::State& state)
{
    const std::u16string xml = Description();
    for (auto _ : state) {
        // Copying the text into a chain is part of each pass, since the parser reads from a chain
        // and not from the string.
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(xml.c_str());
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        benchmark::DoNotOptimize(document->readFromTbufChain(chain.getTbufChain()));
        // Each pass makes its own document and releases it, so the time includes making and
        // freeing the tree.
        document->release();
    }
}
BENCHMARK(BM_KernelXmlParse);

void BM_PugixmlParse(benchmark::State& state)
{
    const std::u16string xml = Description();
    size_t nodes = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        // The length is in bytes, hence the multiplication by the size of a character. The
        // encoding is named outright because the text has no byte order mark.
        doc.load_buffer(xml.data(), xml.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
        // Counts the cells by walking them one by one, so this walk is part of the time measured.
        nodes = std::distance(doc.child("Hud").child("Cells").begin(), doc.child("Hud").child("Cells").end());
        benchmark::DoNotOptimize(nodes);
    }
    if (nodes != 40)
        state.SkipWithError("pugixml did not read 40 cells");
}
BENCHMARK(BM_PugixmlParse);

}  // namespace

BENCHMARK_MAIN();
