/*
 * Loads an XML file in one blocking step, acting as source and request in the same object.
 * configure() stores the key and the destination and returns the object itself; startRequest()
 * then loads, converts, parses and reports before it returns. One object therefore holds one
 * request at a time, and a second configure() replaces the first.
 */
#include "TxmlSources/XmlSourceFileSynchronous.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaText/Name.h"

static LogFacilityHandle sLog(u"Txml");

PoxXmlSourceFileSynchronous* NewXmlSourceFileSynchronous()
{
    FidSystemScope system;
    return new (AllocTag{__FILE__, __LINE__, "XmlSourceFileSynchronous", SystemNew, false})
        PoxXmlSourceFileSynchronous;
}

PixXmlSource* PoxXmlSourceFileSynchronous::xmlSource() { return this; }

PixTaskRequest* PoxXmlSourceFileSynchronous::configure(const StringId& key, PoXmlElement* destination)
{
    key_ = key;
    destination_ = destination;
    return this;
}

void PoxXmlSourceFileSynchronous::clearConfiguredState()
{
    key_ = StringIdNull;
    destination_ = nullptr;
}

const WChar* PoxXmlSourceFileSynchronous::name(Name& buffer)
{
    buffer.sprintf(u"XmlSourceFileSynchronous");
    return buffer.text();
}

// The requester is cleared before it is called, so one that is set from inside the callback is
// kept for the next start.
void PoxXmlSourceFileSynchronous::fail(const WChar* text)
{
    PixRequester* requester = requester_ ? requester_ : PixRequester::null();
    requester_ = nullptr;
    requester->onRequestError(0, text);
}

void PoxXmlSourceFileSynchronous::startRequest()
{
    const WChar* key = key_.chars() ? key_.chars() : u"";
    // A null key is handled as a missing file and is logged as an empty name.
    if (!key_.chars() || !LocalFileExistsAsObjectName(key_)) {
        ZLOG(sLog, 1, u"Critical Error: could not find file \"%s\", cannot continue operating.\n", key);
        fail(u"Could not find file");
        return;
    }
    u64 length = 0;
    u8* bytes = LocalFileBloadAsObjectName(key_, &length);
    if (!bytes) {
        ZLOG(sLog, 1, u"Critical Error: failed to load file \"%s\", cannot continue operating.\n", key);
        fail(u"Could not load file");
        return;
    }
    PoPrintableTbufChain out(__FILE__, __LINE__);
    // Files beyond 4 GiB do not fit a chain; their tail is left out and the parse fails.
    out.appendData(bytes, static_cast<u32>(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length));
    delete[] bytes;
    PoTbufChain* text = ConvertUtf8ToUcs2(out.getTbufChain());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    // A missing destination skips the parse and is reported with the same text as a parse failure.
    if (!destination_ || !document->readFromTbufChain(text)) {
        document->release();
        ZLOG(sLog, 1, u"Critical Error: could not parse file \"%s\", cannot continue operating.\n", key);
        fail(u"Could not parse file as XML");
        return;
    }
    PoXmlElement* root = document->rootElement();
    // Taking the root out first lets it outlive the document. After the swap it holds the
    // destination's former contents, which are deleted with it.
    document->setRootElement(nullptr);
    document->release();
    destination_->swap(root);
    root->deleteMe();
    PixRequester* requester = requester_ ? requester_ : PixRequester::null();
    requester_ = nullptr;
    requester->onRequestComplete();
}
