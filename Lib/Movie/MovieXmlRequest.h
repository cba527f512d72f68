// One control file read from the file system as an XML document; its end (the root, or an error)
// goes to the answer. Destroying the request cancels a read in flight. A request may be destroyed
// only after its answer has returned (the document is still in the call).
#pragma once

#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

#include <functional>
#include <string>

class MovieXmlRequest final : public PiXmlDocumentUser
{
public:
    // root is null on an error; parse tells a parse error from a read error.
    using Answer = std::function<void(MovieXmlRequest* request, PoXmlElement* root, const WChar* error, bool parse)>;

    explicit MovieXmlRequest(Answer answer) : answer_(std::move(answer)) {}
    ~MovieXmlRequest()
    {
        if (document_ == nullptr)
            return;
        if (pending_ && request_ != nullptr)
            request_->cancelRequest();
        document_->release();
    }
    MovieXmlRequest(const MovieXmlRequest&) = delete;
    MovieXmlRequest& operator=(const MovieXmlRequest&) = delete;

    void start(PiTfsFileSystem* fs, const std::u16string& path)
    {
        document_ = NewXmlDocument(__FILE__, __LINE__);
        document_->setXmlDocumentUser(this);
        request_ = document_->newFileReadRequest(fs, path.c_str());
        pending_ = true;
        if (request_ != nullptr)
            request_->startRequest();
    }
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        pending_ = false;
        answer_(this, root, nullptr, false);
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        pending_ = false;
        answer_(this, nullptr, text, false);
    }
    void onParseError(const WChar* text, u32) override
    {
        pending_ = false;
        answer_(this, nullptr, text, true);
    }

private:
    Answer answer_;
    PoXmlDocument* document_ = nullptr;
    PixRequest* request_ = nullptr;
    bool pending_ = false;
};
