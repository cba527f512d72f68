// A card table's state file as the table reads it at setup: any XML document rebuilt into a table
// of four seats.
//
// Input: the document's text (bytes widened one to one, NUL bytes dropped).
//
// The table must keep: reading the same document twice gives the same cards and cardsets; seats
// stay the four it was made with.
#include "StoryKit/StoryKitCardGame.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

struct Shape
{
    u32 deck = 0;
    u32 hand1 = 0;
    u32 properties = 0;
};

Shape ShapeOf(PixZsStoryKitGameTable* table)
{
    Shape s;
    s.deck = table->deck()->numCards();
    StringId hand(u"hand1");
    s.hand1 = table->cardset(hand)->numCards();
    s.properties = table->numProperties();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0) text.push_back(static_cast<char16_t>(data[i]));
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(text.c_str());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    if (doc->readFromTbufChain(chain.getTbufChain()) && doc->rootElement() != nullptr) {
        PoxStoryKitGameTableHelper* table = NewStoryKitGameTableHelper();
        table->setNumPlayers(4);
        table->setRunMode(RunModeOperating);
        Require(table->gameTable()->deck()->numCards() == 52);
        StoryKitGameTableInitFromXml(table, doc->rootElement());
        const Shape first = ShapeOf(table->gameTable());
        StoryKitGameTableInitFromXml(table, doc->rootElement());
        const Shape second = ShapeOf(table->gameTable());
        Require(first.deck == second.deck && first.hand1 == second.hand1 && first.properties == second.properties);
        for (int index : {-1, 0, 1000}) {
            StringId key(u"k"), value(u"v");
            table->gameTable()->nthProperty(index, key, value);
            if (index < 0 || static_cast<u32>(index) >= first.properties) Require(key == StringId(u"k"));
        }
        table->deleteMe();
    }
    doc->release();
    return 0;
}
