// A file system on a file server reached over HTTP: a file's name is its URL, reads are GET
// requests, writes PUT (replace) or POST (append). Stats, listings and folder operations are GETs
// of the file's URL with one "tfs..." command in the query, answered in XML.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

class PixHttpClientFactory;

class ZAMTA_NETCLIENT_API PoxHttpTfsFileSystem
{
public:
    virtual ~PoxHttpTfsFileSystem() = default;
    virtual PiTfsFileSystem* tfsFileSystem() = 0;
    virtual void setHttpClientFactory(PixHttpClientFactory* factory) = 0;
};

ZAMTA_NETCLIENT_API PoxHttpTfsFileSystem* NewHttpTfsFileSystem();
