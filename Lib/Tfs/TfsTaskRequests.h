// File-system operations as task requests, so that a fiber can run them one after another and a
// request container can combine them; a recursive copy and a recursive removal built on them; and
// three functional tests of a file system.
//
// Every request frees itself after it has reported its end, and when it is cancelled. A read or
// write reports the file system's TfsResult as the error code; listings and folder operations
// report code 1.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PixScheduler;
class PoTbufChain;

// One entry of a listing handed to a caller.
struct TfsDirectoryListNode
{
    TfsDirectoryEntry entry;
    TfsDirectoryListNode* prev = nullptr;
    TfsDirectoryListNode* next = nullptr;
};

// A doubly linked list of listing nodes in the order the file system reported them; it owns them.
class ZAMTA_NETCLIENT_API TfsDirectoryList
{
public:
    TfsDirectoryList() = default;
    ~TfsDirectoryList() { clear(); }
    TfsDirectoryList(const TfsDirectoryList&) = delete;
    TfsDirectoryList& operator=(const TfsDirectoryList&) = delete;

    TfsDirectoryListNode* head() const { return head_; }
    TfsDirectoryListNode* tail() const { return tail_; }
    u32 count() const { return count_; }
    void append(const TfsDirectoryEntry& entry);
    void clear();

private:
    TfsDirectoryListNode* head_ = nullptr;
    TfsDirectoryListNode* tail_ = nullptr;
    u32 count_ = 0;
};

// A folder operation as a task request; the setters go straight to the file system's request.
class ZAMTA_NETCLIENT_API PixTfsDirOpTaskRequest : public PixTaskRequest
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setNewName(const WChar* name) = 0;
    virtual void setTimes(u32 modificationTime, u32 accessTime) = 0;
    virtual void setOpType(TfsDirOpType type) = 0;
    virtual void setAuthDoid(u64 doid) = 0;

protected:
    ~PixTfsDirOpTaskRequest() = default;
};

// A recursive copy between two file systems, run in a fiber of the scheduler; all five
// parameters are set before it starts.
class ZAMTA_NETCLIENT_API PixTfsCpRequest : public PixTaskRequest
{
public:
    virtual void setSourceFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setSourcePath(const WChar* path) = 0;
    virtual void setDestinationFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setDestinationPath(const WChar* path) = 0;
    virtual void setScheduler(PixScheduler* scheduler) = 0;

protected:
    ~PixTfsCpRequest() = default;
};

// Folders deeper than this below the starting folder end a copy or removal with an error.
constexpr int TfsWalkDepthMax = 64;

// Reads length bytes (TfsReadLengthInfinity: to the end) from offset into *out, which the caller
// then owns.
ZAMTA_NETCLIENT_API PixTaskRequest* NewFileReadRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain** out,
                                                       u32 offset, u32 length);
// Appends or replaces; the file system takes the data.
ZAMTA_NETCLIENT_API PixTaskRequest* NewFileWriteRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain* data,
                                                        bool append);
// Appends the folder's entries to list (dropped when it is null).
ZAMTA_NETCLIENT_API PixTaskRequest* NewTfsDirListRequest(PiTfsFileSystem* fs, const WChar* path,
                                                         TfsDirectoryList* list, bool statFiles);
ZAMTA_NETCLIENT_API PixTfsDirOpTaskRequest* NewTfsDirOpTaskRequest(PiTfsFileSystem* fs, const char* file, int line);
// Unlinks the path, or removes the folder and everything below it. Links are removed, never
// entered. Runs in a fiber of the scheduler.
ZAMTA_NETCLIENT_API PixTaskRequest* NewTfsRmRequest(PixScheduler* scheduler, PiTfsFileSystem* fs, const WChar* path,
                                                    bool recursive);
ZAMTA_NETCLIENT_API PixTfsCpRequest* NewTfsCpRequest();

// Functional tests of a file system in a unique folder below base; each logs its outcome and
// reports it to the requester when one is given.
ZAMTA_NETCLIENT_API void TfsRunFunctionalTest(PiTfsFileSystem* fs, const WChar* base, PixScheduler* scheduler,
                                              PixRequester* requester = nullptr);
ZAMTA_NETCLIENT_API void RunTfsDirListTest(PiTfsFileSystem* fs, const WChar* base, PixScheduler* scheduler,
                                           PixRequester* requester = nullptr);
ZAMTA_NETCLIENT_API void RunTfsCpTest(PiTfsFileSystem* source, const WChar* base, PiTfsFileSystem* destination,
                                      PixScheduler* scheduler, PixRequester* requester = nullptr);
