// File-system interfaces: every file of the system is read and written through a PiTfsFileSystem.
//
// The network library implements these; the kernel only declares what it calls. A file's
// requests are faces of the file itself (they live as long as the file) and report through the
// file's PiTfsFileUser, never through a PixRequester. Callbacks may arrive before startRequest
// returns, and a user may release the file from inside a callback.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTbufSink;
class PoTbufChain;

// The request interface of file-system operations.

enum TfsResult
{
    TfsResultOk = 0,
    TfsResultSoftError = 1,
    TfsResultHardError = 2,
    TfsResultNull = 255,
};

enum TfsReadMode
{
    TfsReadModeNull = 0,
    TfsReadModeAtomic = 1,
    TfsReadModeContinuous = 2,
    TfsReadModeDribble = 3,
};

enum TfsWriteMode
{
    TfsWriteModeNull = 0,
    TfsWriteModeAppend = 1,
    TfsWriteModeTruncateAndReplace = 2,
};

enum TfsDirOpType
{
    TfsDirOpTypeNull = 1,
    TfsDirOpTypeMkdir = 2,
    TfsDirOpTypeRmdir = 3,
    TfsDirOpTypeUnlink = 4,
    TfsDirOpTypeTmpfile = 5,
    TfsDirOpTypeRename = 6,
    TfsDirOpTypeUtime = 7,
};

enum TfsStatErrorCode
{
    TfsStatErrorCodeUnknown = 0,
    TfsStatErrorCodeCantFindFile = 1,
};

// "Ok", "SoftError", "HardError", "Null", or "Unknown" for any other value.
inline const WChar* TfsResultToString(int result)
{
    switch (result) {
    case TfsResultOk:
        return u"Ok";
    case TfsResultSoftError:
        return u"SoftError";
    case TfsResultHardError:
        return u"HardError";
    case TfsResultNull:
        return u"Null";
    default:
        return u"Unknown";
    }
}

constexpr u32 TfsReadLengthInfinity = 4294967295u;
constexpr double TfsCacheTimeoutInfinity = -1.0;
constexpr double TfsCacheTimeoutDoNotCache = 0.0;
// Code units of a name in a directory entry, without the terminator.
constexpr int TfsNameMaxLength = 191;

struct TfsStatBuf
{
    u32 size;
    u8 isDir;
    u8 isRegFile;
    u32 modificationTime;
    u32 writable;
};

struct TfsDirectoryEntry
{
    WChar name[TfsNameMaxLength + 1];
    TfsStatBuf stat;
    u8 hasStat;
};

class PiTfsFile;
class PixTfsStatRequest;
class PixTfsDirListRequest;
class PixTfsDirOpRequest;

// Callbacks of one file.
class PiTfsFileUser
{
public:
    // data holds the bytes that start at offset; the user owns it (null for prefetches).
    virtual void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) = 0;
    // result TfsResultHardError (2): the file does not exist.
    virtual void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) = 0;
    virtual void onEndOfFile(PiTfsFile* file) = 0;
    virtual void onWriteComplete(PiTfsFile* file) = 0;
    virtual void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) = 0;
    virtual void onCacheInvalidateComplete(PiTfsFile* file) = 0;
    virtual void onCacheInvalidateError(PiTfsFile* file, const WChar* details) = 0;

protected:
    ~PiTfsFileUser() = default;
};

// One file; one operation at a time.
class PiTfsFile
{
public:
    virtual void setFileUser(PiTfsFileUser* user) = 0;
    // A name beginning with "/".
    virtual void setName(const WChar* name) = 0;
    virtual const WChar* fileName() = 0;
    virtual void setAuthDoid(u64 doid) = 0;
    virtual void setCacheTimeout(double seconds) = 0;
    virtual void useDownloadManager() = 0;
    virtual void setAnticipatoryFlag() = 0;
    virtual void setTbufSink(PiTbufSink* sink) = 0;
    virtual u32 size() = 0;
    virtual PixRequest* newReadRequest(TfsReadMode mode, u32 offset = 0, u32 length = TfsReadLengthInfinity) = 0;
    // The file takes the chain.
    virtual PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) = 0;
    virtual PixRequest* newCacheInvalidateRequest() = 0;
    // Stops a running operation without further callbacks and gives the file back.
    virtual void releaseTfsFile() = 0;
    // Asks that the writes from now on leave the file readable and writable by its owner only,
    // also when a replace or an append finds it with a wider mode. False when this file system
    // keeps no such modes (its files are not local).
    virtual bool setOwnerOnly() { return false; }

protected:
    ~PiTfsFile() = default;
};

// Callbacks of stat, listing and folder operations.
class PixTfsDirUser
{
public:
    virtual void onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat) = 0;
    virtual void onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode code, const WChar* details) = 0;
    // A batch of at most 20 entries (valid during the call); count 0 ends the listing.
    virtual void onTfsDirListPartial(PixTfsDirListRequest* request, const TfsDirectoryEntry* entries, u32 count) = 0;
    // Ends the listing (for example: the folder was not found, details naming it).
    virtual void onTfsDirListError(PixTfsDirListRequest* request, const WChar* details) = 0;
    virtual void onTfsDirOpComplete(PixTfsDirOpRequest* request, const WChar* name) = 0;
    virtual void onTfsDirOpError(PixTfsDirOpRequest* request, const WChar* details) = 0;

protected:
    ~PixTfsDirUser() = default;
};

class PixTfsStatRequest
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setUser(PixTfsDirUser* user) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixTfsStatRequest() = default;
};

class PixTfsDirListRequest
{
public:
    virtual void setName(const WChar* folder) = 0;
    virtual void setUser(PixTfsDirUser* user) = 0;
    virtual void setStatFiles(bool stat) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixTfsDirListRequest() = default;
};

class PixTfsDirOpRequest
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setNewName(const WChar* name) = 0;
    virtual void setTimes(u32 modificationTime, u32 accessTime) = 0;
    virtual void setUser(PixTfsDirUser* user) = 0;
    virtual void setOpType(TfsDirOpType type) = 0;
    virtual void setAuthDoid(u64 doid) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixTfsDirOpRequest() = default;
};

class PiTfsFileSystem
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // file and line tag the new object's allocation; never null.
    virtual PiTfsFile* newFile(const char* file, int line) = 0;
    virtual PixTfsStatRequest* newTfsStatRequest(const char* file, int line) = 0;
    virtual PixTfsDirListRequest* newTfsDirListRequest(const char* file, int line) = 0;
    virtual PixTfsDirOpRequest* newTfsDirOpRequest(const char* file, int line) = 0;
    // Has no effect in any file system (a file's cached copy is dropped through its
    // newCacheInvalidateRequest).
    virtual void cacheInvalidate(const WChar* name) = 0;
    virtual bool removeFile(const WChar* name) = 0;
    virtual TfsResult mkdir(const WChar* name) = 0;
    virtual void setRoot(const WChar* root) = 0;
    virtual const WChar* getRoot() = 0;

protected:
    ~PiTfsFileSystem() = default;
};
