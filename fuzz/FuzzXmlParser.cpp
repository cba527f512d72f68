// The XML document parser from UTF-8 bytes: the input parsed whole (atomic read) and in chunks
// (continuous read) whose sizes come from the first byte; the trees are then printed and freed.
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>

namespace {

class User final : public PiXmlDocumentUser
{
public:
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        if (root && handedOver)
            root->deleteMe();  // continuous mode hands the tree over
    }
    void onXmlDocumentReadError(const WChar*) override { std::abort(); }  // no file involved
    void onParseError(const WChar* text, u32) override
    {
        if (!text || !*text)
            std::abort();
    }
    bool handedOver = false;
};

PoTbufChain* Chain(const u8* data, size_t size)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    if (size)
        out.appendData(data, static_cast<u32>(size));
    PoTbufChain* chain = out.getTbufChain();
    return chain ? chain : MakeTbufChain(0, __FILE__, __LINE__);
}

void PrintAndRelease(PoXmlDocument* doc)
{
    if (PoTbufChain* printed = doc->tbufChain(true, true))
        printed->deleteMe(__FILE__, __LINE__);
    doc->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const size_t chunk = 1 + data[0] % 16;
    ++data;
    --size;

    User atomicUser;
    PoXmlDocument* atomic = NewXmlDocument(__FILE__, __LINE__);
    atomic->setXmlDocumentUser(&atomicUser);
    atomic->onReadComplete(nullptr, 0, Chain(data, size));
    PrintAndRelease(atomic);

    User streamUser;
    streamUser.handedOver = true;
    PoXmlDocument* stream = NewXmlDocument(__FILE__, __LINE__);
    stream->setXmlDocumentUser(&streamUser);
    stream->setContinuous(true);
    for (size_t at = 0; at < size; at += chunk)
        stream->onReadComplete(nullptr, static_cast<u32>(at), Chain(data + at, size - at < chunk ? size - at : chunk));
    stream->onEndOfFile(nullptr);
    PrintAndRelease(stream);
    return 0;
}
