// Answers to playlist requests: the reader finds a media URL within the text limit or the text of
// a playlist from its element on, and the playlist text parses or is refused cleanly.
#include "Movie/MovieAsxResponse.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::u16string url;
    std::u16string xml;
    switch (MovieAsxDecodeResponse(answer, &url, &xml)) {
    case MovieAsxAnswer::MediaUrl:
        if (url.size() > 399 || !xml.empty())
            std::abort();
        break;
    case MovieAsxAnswer::Playlist: {
        if (xml.compare(0, 10, u"<playlist>") != 0 || xml.size() > size)
            std::abort();
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(xml.c_str());
        document->readFromTbufChain(chain.getTbufChain());
        document->release();
        break;
    }
    case MovieAsxAnswer::None:
        if (!url.empty() || !xml.empty())
            std::abort();
        break;
    }
    return 0;
}
