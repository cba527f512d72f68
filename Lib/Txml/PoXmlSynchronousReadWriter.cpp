#include "TxmlSources/PoXmlSynchronousReadWriter.h"

#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

PoxXmlSynchronousReadWriter* NewXmlSynchronousReadWriter(PiTfsFileSystem* fileSystem)
{
    return new (AllocTag{__FILE__, __LINE__, "PoxXmlSynchronousReadWriter", SystemNew, false})
        PoxXmlSynchronousReadWriter(fileSystem);
}

PoxXmlSynchronousReadWriter::~PoxXmlSynchronousReadWriter()
{
    if (request_)
        request_->cancelRequest();
}

PixTaskRequest* PoxXmlSynchronousReadWriter::newReadXmlFileRequest(const WChar* name, PoXmlDocument* document)
{
    document_ = document;
    document->setXmlDocumentUser(this);
    request_ = fileSystem_ ? document->newFileReadRequest(fileSystem_, name) : nullptr;
    return this;
}

PixTaskRequest* PoxXmlSynchronousReadWriter::newWriteXmlFileRequest(const WChar* name, PoXmlDocument* document)
{
    document_ = document;
    document->setXmlDocumentUser(this);
    request_ = fileSystem_ ? document->newFileWriteRequest(fileSystem_, name, false, true) : nullptr;
    return this;
}

void PoxXmlSynchronousReadWriter::startRequest()
{
    if (!request_) {
        // No file system, a document without a root to write, or a cancelled request.
        fail(u"No file request to start");
        return;
    }
    request_->startRequest();
}

void PoxXmlSynchronousReadWriter::cancelRequest()
{
    PixRequest* request = request_;
    request_ = nullptr;
    if (request)
        request->cancelRequest();
}

const WChar* PoxXmlSynchronousReadWriter::name(Name& buffer)
{
    buffer.sprintf(u"PoxXmlSynchronousReadWriter");
    return buffer.text();
}

void PoxXmlSynchronousReadWriter::onParseComplete(PoXmlDocument*, PoXmlElement*)
{
    PixRequester* requester = requester_ ? requester_ : PixRequester::null();
    requester_ = nullptr;
    request_ = nullptr;
    requester->onRequestComplete();
}

void PoxXmlSynchronousReadWriter::fail(const WChar* text)
{
    PixRequester* requester = requester_ ? requester_ : PixRequester::null();
    requester_ = nullptr;
    request_ = nullptr;
    requester->onRequestError(0, text);
}

void PoxXmlSynchronousReadWriter::onXmlDocumentReadError(const WChar* text) { fail(text); }

void PoxXmlSynchronousReadWriter::onParseError(const WChar* text, u32) { fail(text); }
