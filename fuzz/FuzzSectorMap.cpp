// The sector map's decoders of outside data: the cache-file loader in every format, each record
// reader, the XML edit request with its rectangles and sector lists, and SecExtractRect.
#include "Sec/SectorMapDasp.h"
#include "Sec/SimpleSectorMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Copies the bytes into a new chain. getTbufChain can give null, and the zero-length chain stands
// in for it, so the decoders get a chain even when the input ends after its mode byte.
PoTbufChain* Chain(const uint8_t* data, size_t size)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(data, static_cast<u32>(size));
    PoTbufChain* chain = out.getTbufChain();
    return chain ? chain : MakeTbufChain(0, __FILE__, __LINE__);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    // Modes 2 and 3 share one case, so a first byte of 7 gives mode 2 and edits a map. The mode
    // byte is then dropped, which can leave size at 0.
    const int mode = data[0] % 5;
    ++data, --size;
    switch (mode) {
    case 0: {
        // Cache files: a text head in any format, then binary sections.
        PoxSimpleSectorMap* map = NewSimpleSectorMap();
        PoTbufChain* chain = Chain(data, size);
        map->asUpdateFace()->processWholeMapUpdate(chain);
        chain->deleteMe(__FILE__, __LINE__);
        map->deleteMe();
        break;
    }
    // Each reader starts at the same first byte, so one input exercises them all. Results are
    // ignored because refusing a record is a valid outcome; only a crash or a sanitizer report
    // counts.
    case 1: {
        unsigned used = 0;
        SectorMapFileHeader head;
        SectorMapFileHeaderDemarshal(data, static_cast<u32>(size), &head, &used);
        SectorMapFileHeaderPrettyParse(reinterpret_cast<const char*>(data), static_cast<u32>(size), &head);
        SectorMapHostTableHeader table;
        SectorMapHostTableHeaderDemarshal(data, static_cast<u32>(size), &table, &used);
        SectorMapNodeData node;
        SectorMapNodeDataDemarshal(data, static_cast<u32>(size), &node, &used);
        SectorMapNodeDataPrettyParse(reinterpret_cast<const char*>(data), static_cast<u32>(size), &node);
        SectorMapUpdateMessage message;
        SectorMapUpdateMessageDemarshal(data, static_cast<u32>(size), &message, &used);
        SectorMapAdjacencyHeader adjacency;
        SectorMapAdjacencyHeaderDemarshal(data, static_cast<u32>(size), &adjacency, &used);
        SectorAdjacencyList list;
        SectorAdjacencyListDemarshal(data, static_cast<u32>(size), &list, &used);
        break;
    }
    case 2:
    case 3: {
        // An edit request as UTF-16 text, on a map with a few sectors.
        PoxSimpleSectorMap* map = NewSimpleSectorMap();
        SectorMapNode n;
        n.level = 1;
        n.sectorId[0] = 2, n.sectorId[1] = 3, n.sectorId[2] = 4, n.sectorId[3] = 1;
        map->asEditFace()->processNodeUpdate(n, 0, false);
        // Mode 3 puts the input inside the RECT element, so arbitrary bytes reach the rectangle
        // text without first having to form valid XML. Mode 2 leaves the whole request to the
        // input.
        std::u16string xml = mode == 3 ? u"<E><ID>2</ID><PART><ID>3</ID><RECT>" : u"";
        // Pairs are low byte first: 0x3C 0x00 becomes '<'. Testing i + 1 < size drops an odd last
        // byte and, unlike size - 1, cannot wrap when size is 0.
        for (size_t i = 0; i + 1 < size; i += 2)
            xml.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        if (mode == 3)
            xml += u"</RECT></PART><LOCK><ADD>1,2</ADD></LOCK></E>";
        PoTbufChain* chain =
            Chain(reinterpret_cast<const uint8_t*>(xml.data()), xml.size() * sizeof(char16_t));
        u32 b[4] = {~0u, ~0u, 0, 0};
        PoPrintableTbufChain reply(__FILE__, __LINE__);
        map->asEditFace()->applyXmlEdit(chain, &b[0], &b[1], &b[2], &b[3], &reply);
        chain->deleteMe(__FILE__, __LINE__);
        map->deleteMe();
        break;
    }
    case 4: {
        std::u16string text;
        for (size_t i = 0; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        u32 v[4];
        // Only a pointer is passed, so a zero unit in the input ends the text early. The four
        // results are never read here, so they need no initial values.
        SecExtractRect(text.c_str(), &v[0], &v[1], &v[2], &v[3]);
        break;
    }
    }
    return 0;
}
