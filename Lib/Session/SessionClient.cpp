#include "Session/PixSessionClient.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"SessionClient");

// The user of a request made without one: nobody wants the document, whatever the outcome.
class ReleasingUser final : public PiXmlDocumentUser
{
public:
    ReleasingUser(PoXmlDocument* document, bool continuous) : document_(document), continuous_(continuous) {}
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        // In continuous mode the root is handed over with the file's end.
        if (continuous_ && root)
            root->deleteMe();
        done();
    }
    void onXmlDocumentReadError(const WChar*) override { done(); }
    void onParseError(const WChar*, u32) override { done(); }

private:
    void done()
    {
        document_->release();
        delete this;
    }
    PoXmlDocument* document_;
    bool continuous_;
};

class SessionClient final : public PixSessionClient
{
public:
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    PixTaskRequest* newXmlDocumentRequest(const WChar* name, PiXmlDocumentUser* user, void*, bool continuous) override
    {
        if (!fileSystem_) {
            ZLOG(sLog, 3, u"SessionClient: no file system to read %s from\n", name ? name : u"");
            if (user)
                user->onXmlDocumentReadError(u"SessionClient: no file system");
            return PixTaskRequest::null();
        }
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        document->setXmlDocumentUser(user ? user : new ReleasingUser(document, continuous));
        document->setContinuous(continuous);
        document->setAuthDoid(authDoid_);
        document->newFileReadRequest(fileSystem_, name);
        return document;
    }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == 1) {
            runMode_ = 3;
            return;
        }
        runMode_ = 1;
        fileSystem_ = nullptr;
        queue_ = nullptr;
        authDoid_ = 0;
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        setRunMode(1);
        delete this;
    }

private:
    int runMode_ = 1;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    u64 authDoid_ = 0;
};

}  // namespace

PixSessionClient* NewSessionClient()
{
    return new SessionClient();
}
