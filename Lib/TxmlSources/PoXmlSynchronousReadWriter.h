// Turns the reading or writing of one XML file through a document into a task request: the
// requester hears onRequestComplete when the file parsed (or was written) and onRequestError(0,
// text) with the document's text otherwise. Each request reports once.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

class ZAMTA_KERNEL_API PoxXmlSynchronousReadWriter : public PixTaskRequest, public PiXmlDocumentUser
{
public:
    PoxXmlSynchronousReadWriter() = default;
    explicit PoxXmlSynchronousReadWriter(PiTfsFileSystem* fileSystem) : fileSystem_(fileSystem) {}
    PoxXmlSynchronousReadWriter(const PoxXmlSynchronousReadWriter& other) = default;
    PoxXmlSynchronousReadWriter& operator=(const PoxXmlSynchronousReadWriter& other) = default;
    // Cancels an outstanding document request.
    virtual ~PoxXmlSynchronousReadWriter();

    // Reads the named file into the document (which reports to this object); returns itself.
    PixTaskRequest* newReadXmlFileRequest(const WChar* name, PoXmlDocument* document);
    // Replaces the named file with the document's root, written with full end tags and without
    // indentation; returns itself.
    PixTaskRequest* newWriteXmlFileRequest(const WChar* name, PoXmlDocument* document);

    void startRequest() override;
    // Cancels and forgets the document request.
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar* text) override;
    void onParseError(const WChar* text, u32 line) override;

private:
    void fail(const WChar* text);

    PoXmlDocument* document_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PixRequester* requester_ = nullptr;
    PixRequest* request_ = nullptr;
};

ZAMTA_KERNEL_API PoxXmlSynchronousReadWriter* NewXmlSynchronousReadWriter(PiTfsFileSystem* fileSystem);
