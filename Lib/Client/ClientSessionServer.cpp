#include "Client/ClientSessionServer.h"

#include "Session/PixSessionClient.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

namespace {

// Hands one document's outcome to the cluster's user. A parsed document goes to the user, who
// releases it; after an error the document is released here.
class SessionServerFetch final : public PiXmlDocumentUser
{
public:
    explicit SessionServerFetch(PixDobClusterSessionServerUser* user) : user_(user) {}
    void setDocument(PoXmlDocument* document) { document_ = document; }

    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        user_->onSessionServerParseComplete(document, root);
        delete this;
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        user_->onSessionServerReadError(text);
        finishWithError();
    }
    void onParseError(const WChar* text, u32 line) override
    {
        user_->onSessionServerParseError(text, static_cast<int>(line));
        finishWithError();
    }

    // Set when the session client answered before a document existed.
    bool answered = false;
    bool started = false;

private:
    void finishWithError()
    {
        if (document_ != nullptr) {
            document_->release();
            delete this;
        } else {
            answered = true;
        }
    }
    PixDobClusterSessionServerUser* user_;
    PoXmlDocument* document_ = nullptr;
};

}  // namespace

bool ClientSessionServer::fetchXml(const WChar* path, PixDobClusterSessionServerUser* user, int, int)
{
    if (client_ == nullptr || user == nullptr || path == nullptr)
        return false;
    auto* fetch = new SessionServerFetch(user);
    PixTaskRequest* request = client_->newXmlDocumentRequest(path, fetch, nullptr, false);
    if (fetch->answered || request == nullptr || request == PixTaskRequest::null()) {
        // Without a file system the error came at once (the user has heard); nothing to read.
        const bool answered = fetch->answered;
        delete fetch;
        return answered;
    }
    fetch->setDocument(static_cast<PoXmlDocument*>(request));
    request->startRequest();
    return true;
}
