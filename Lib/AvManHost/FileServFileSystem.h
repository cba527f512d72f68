// The file service as a file system for in-process callers: files and directory operations made
// through it run as requests to the service's own request handler (GET for reads, PUT for
// truncate-and-replace writes, POST for others; directory operations as GET with their query key).
//
//     PoxFileServFileSystem* fs = NewFileServFileSystem(fileServ);
//     PiTfsFile* f = fs->fileSystem()->newFile(__FILE__, __LINE__);
//     f->setName(u"/resources/a.txt"); f->setFileUser(user); f->newReadRequest(TfsReadModeAtomic)->startRequest();
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTfsFileSystem;
class PixAvManRequestHandler;

class PoxFileServFileSystem
{
public:
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxFileServFileSystem() = default;
};

PoxFileServFileSystem* NewFileServFileSystem(PixAvManRequestHandler* handler);
