// The session client: starts reads of XML documents from the client's file-system stack on
// behalf of other parts, with the session's authentication doid. Published as "sessionClient".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PiXmlDocumentUser;
class PixTaskRequest;

class PixSessionClient
{
public:
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setAuthDoid(u64 doid) = 0;
    // A request that reads and parses the named file when started; the user hears of the result
    // (without a user the document is released whatever the outcome). continuous asks the file
    // for its chunks as they come. Without a file system the user hears of a read error at once
    // and the request returned completes without doing anything.
    virtual PixTaskRequest* newXmlDocumentRequest(const WChar* name, PiXmlDocumentUser* user, void* unused,
                                                  bool continuous) = 0;
    // 1 off, 3 on; back to 1 forgets the file system, the queue and the doid.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixSessionClient() = default;
};

PixSessionClient* NewSessionClient();
