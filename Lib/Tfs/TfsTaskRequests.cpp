/*
 * Wraps the callback-style file, listing and folder operations of a file system as task requests,
 * and builds a recursive remove and copy on them. Each small request drives an inner one, receives
 * its callbacks, deletes itself and then reports. TfsRmRequest and TfsCpRequest run a body in a
 * fiber that waits for one such request at a time and starts a child of its own kind for a
 * subfolder. On local file systems, runs of plain files take a direct path, and the first one to
 * fail there is tried again through the file system, whose error is then the one reported.
 */
#include "Tfs/TfsTaskRequests.h"

#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/TfsLocalCopy.h"
#include "Tfs/TfsLocalName.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"TfsTask");

// Gives a copy of its own, so the text outlives the object that passed it in. Null becomes empty,
// as a string cannot be built from null.
std::u16string Text(const WChar* s) { return s ? s : u""; }

// Reports once to the requester (the shared null one when none is set).
void Report(PixRequester* requester, bool ok, int code, const std::u16string& text)
{
    PixRequester* r = requester ? requester : PixRequester::null();
    if (ok)
        FidGuardedCall(r, [&] { r->onRequestComplete(); });
    else
        FidGuardedCall(r, [&] { r->onRequestError(code, text.c_str()); });
}

// Frees a listing or folder-operation request, then reports with code 1 when it has a requester.
template <class Request>
void EndWithCodeOne(Request* request, PixRequester* requester, bool ok, const std::u16string& text)
{
    // The request is gone before the report, so text must not be one of its members; the callers
    // pass temporaries. Unlike Report alone, this stays silent when no requester is set.
    delete request;
    if (requester)
        Report(requester, ok, 1, text);
}

// --- File read and write ---------------------------------------------------------------------

class TfsTaskRequest final : public PixTaskRequest, public PiTfsFileUser
{
public:
    TfsTaskRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain** out, u32 offset, u32 length) : out_(out)
    {
        // The file is opened first because the read or write request is made from it. A file that
        // offers none leaves pending_ null, and startRequest reports that instead of the
        // constructor.
        open(fs, path);
        pending_ = file_->newReadRequest(TfsReadModeAtomic, offset, length);
    }
    TfsTaskRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain* data, bool append)
    {
        // out_ stays null in this form.
        open(fs, path);
        pending_ = file_->newWriteRequest(append ? TfsWriteModeAppend : TfsWriteModeTruncateAndReplace, data);
    }

    void startRequest() override
    {
        if (pending_)
            pending_->startRequest();
        else
            end(false, TfsResultHardError, u"request not supported");
    }
    void cancelRequest() override
    {
        // Cancels the pending request before releasing the file it came from, and reports nothing.
        requester_ = nullptr;
        if (pending_)
            pending_->cancelRequest();
        file_->releaseTfsFile();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsTaskRequest(file=%s)", file_->fileName());
        return buffer.text();
    }

    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // The chain belongs to this request on arrival: it passes to the caller through *out_, or
        // is freed here when the caller gave no place for it.
        if (out_)
            *out_ = data;
        else
            TbufChainDelete(data, TBUF_HERE);
        end(true, 0, u"");
    }
    void onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        end(false, result, Text(details));
    }
    // Does not end the request; a read ends with onReadComplete or onReadError.
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override { end(true, 0, u""); }
    void onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        end(false, result, Text(details));
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void open(PiTfsFileSystem* fs, const WChar* path)
    {
        file_ = fs->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        file_->setName(path);
    }
    void end(bool ok, int code, const std::u16string& text)
    {
        // The requester is copied out because the object is deleted before the report, which
        // leaves the callback free to start or free other requests. The text is already a copy, so
        // releasing the file cannot take it away.
        PixRequester* r = requester_;
        file_->releaseTfsFile();
        delete this;
        Report(r, ok, code, text);
    }

    PiTfsFile* file_ = nullptr;
    // Where a read leaves its chain; null for a write.
    PoTbufChain** out_ = nullptr;
    // Null when the file system has no such request.
    PixRequest* pending_ = nullptr;
    PixRequester* requester_ = nullptr;
};

// --- Listing ---------------------------------------------------------------------------------

class TfsDirListRequest final : public PixTaskRequest, public PixTfsDirUser
{
public:
    TfsDirListRequest(PiTfsFileSystem* fs, const WChar* path, TfsDirectoryList* list, bool statFiles)
        : fs_(fs), path_(Text(path)), list_(list), statFiles_(statFiles)
    {
    }

    void startRequest() override
    {
        ZLOG(sLog, 6, u"TfsDirListRequest::startRequest: %s\n", lastName_.c_str());
        // Made at start and not in the constructor, so a cancel before the start finds inner_ null
        // and just deletes this object.
        inner_ = fs_->newTfsDirListRequest(__FILE__, __LINE__);
        if (!inner_) {
            end(false, u"listing not supported");
            return;
        }
        inner_->setName(path_.c_str());
        inner_->setUser(this);
        inner_->setStatFiles(statFiles_);
        inner_->request()->startRequest();
    }
    void cancelRequest() override
    {
        if (inner_)
            inner_->request()->cancelRequest();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsDirListRequest: path \"%s\", statFiles %d", path_.c_str(), statFiles_ ? 1 : 0);
        lastName_ = buffer.text();
        return buffer.text();
    }

    // The user interface also covers stats and folder operations; this request starts neither, so
    // those callbacks are empty.
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count) override
    {
        // Entries come in batches and an empty batch marks the end: batches of 3, 2 and 0 give
        // five entries and then completion. The object is deleted by end, hence the return.
        if (count == 0) {
            end(true, u"");
            return;
        }
        // Without a list the entries are dropped and the request still completes.
        for (u32 i = 0; list_ && i < count; ++i)
            list_->append(entries[i]);
    }
    void onTfsDirListError(PixTfsDirListRequest*, const WChar* details) override { end(false, Text(details)); }
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}

private:
    void end(bool ok, const std::u16string& text) { EndWithCodeOne(this, requester_, ok, text); }

    PiTfsFileSystem* fs_;
    std::u16string path_;
    TfsDirectoryList* list_;
    bool statFiles_;
    // The text of the last name call, kept for the log line at start.
    std::u16string lastName_;
    PixTfsDirListRequest* inner_ = nullptr;
    PixRequester* requester_ = nullptr;
};

// --- Folder operation ------------------------------------------------------------------------

class TfsDirOpRequest final : public PixTfsDirOpTaskRequest, public PixTfsDirUser
{
public:
    // The inner request is made at once, since the setters pass their values straight to it. When
    // there is none they do nothing, and startRequest reports the failure.
    TfsDirOpRequest(PiTfsFileSystem* fs, const char* file, int line) : inner_(fs->newTfsDirOpRequest(file, line)) {}

    void startRequest() override
    {
        if (!inner_) {
            end(false, u"folder operations not supported");
            return;
        }
        inner_->setUser(this);
        inner_->request()->startRequest();
    }
    void cancelRequest() override
    {
        if (inner_)
            inner_->request()->cancelRequest();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsDirOpRequest");
        return buffer.text();
    }
    void setName(const WChar* name) override
    {
        if (inner_)
            inner_->setName(name);
    }
    void setNewName(const WChar* name) override
    {
        if (inner_)
            inner_->setNewName(name);
    }
    void setTimes(u32 modificationTime, u32 accessTime) override
    {
        if (inner_)
            inner_->setTimes(modificationTime, accessTime);
    }
    void setOpType(TfsDirOpType type) override
    {
        if (inner_)
            inner_->setOpType(type);
    }
    void setAuthDoid(u64 doid) override
    {
        if (inner_)
            inner_->setAuthDoid(doid);
    }

    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override { end(true, u""); }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details) override { end(false, Text(details)); }

private:
    void end(bool ok, const std::u16string& text) { EndWithCodeOne(this, requester_, ok, text); }

    PixTfsDirOpRequest* inner_;
    PixRequester* requester_ = nullptr;
};

// Returns the request set up but not started, ready for a fiber to wait on.
PixTaskRequest* DirOp(PiTfsFileSystem* fs, const std::u16string& path, TfsDirOpType type)
{
    PixTfsDirOpTaskRequest* r = NewTfsDirOpTaskRequest(fs, __FILE__, __LINE__);
    r->setName(path.c_str());
    r->setOpType(type);
    return r;
}

// The last component of a listed name ("\" read as "/"; case kept).
std::u16string LastPart(const WChar* listed)
{
    // "dir\sub\" gives "sub". A lone "/" keeps its one character in the loop and then gives an
    // empty part, which Skipped catches.
    std::u16string name = listed;
    std::replace(name.begin(), name.end(), u'\\', u'/');
    while (name.size() > 1 && name.back() == u'/')
        name.pop_back();
    const size_t slash = name.rfind(u'/');
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// An entry "." or ".." would send a recursive walk back into the same folder or up out of it, and
// an empty part would name the folder itself.
bool Skipped(const std::u16string& part) { return part.empty() || part == u"." || part == u".."; }

// --- Fiber-run requests ----------------------------------------------------------------------

// Runs its owner's body in a fiber and passes the fiber's report on.
class FiberRequest : public PixRequester
{
public:
    // Must be the last thing the caller does: without a scheduler the error path deletes this
    // object before returning.
    void startFiber(PixScheduler* scheduler, PixTaskRequest* self)
    {
        class Body final : public PixTask
        {
        public:
            // The body keeps a plain pointer to its owner, so the owner must live until the fiber
            // has reported or been cancelled.
            explicit Body(FiberRequest* owner) : owner_(owner) {}
            void run(PixFiber* fiber) override { owner_->body(fiber); }
            StringId name() override { return StringId(u"TfsFiberRequest"); }
            void deleteMe() override { delete this; }

        private:
            FiberRequest* owner_;
        };
        self_ = self;
        if (!scheduler) {
            onRequestError(1, u"no scheduler");
            return;
        }
        fiber_ = scheduler->newFiber(new Body(this));
        // Set before the start, so that a fiber which ends at once still has someone to report to.
        fiber_->setRequester(this);
        fiber_->startRequest();
    }
    void cancelFiber()
    {
        // Comes before the owner is deleted in both cancelRequest methods, because the fiber's
        // body works on the owner's members.
        if (fiber_)
            fiber_->cancelRequest();
        fiber_ = nullptr;
    }

    void onRequestComplete() override
    {
        // The requester is read first, since destroy deletes this object; after that, locals are
        // all that is used. With no requester the end is silent.
        PixRequester* r = requester_;
        fiber_ = nullptr;
        destroy();
        if (r)
            Report(r, true, 0, u"");
    }
    void onRequestError(int code, const WChar* text) override
    {
        PixRequester* r = requester_;
        // Copied before destroy, as the text may not outlive the objects being torn down.
        const std::u16string t = Text(text);
        fiber_ = nullptr;
        destroy();
        if (r)
            Report(r, false, code, t);
    }

protected:
    virtual ~FiberRequest() = default;
    virtual void body(PixFiber* fiber) = 0;
    // Deletes the whole derived object; no member may be touched after it.
    virtual void destroy() = 0;

    PixRequester* requester_ = nullptr;
    PixTaskRequest* fiber_ = nullptr;
    PixTaskRequest* self_ = nullptr;
};

// The folder of a removal on a local file system, resolved once for its entries.
struct LocalFolder
{
    LocalFolder(PiTfsFileSystem* fs, const std::u16string& path)
    {
        PiTfsLocalFileSystem* local = TfsLocalFilesOf(fs);
        std::string root;
        PiEventQueue* queue = nullptr;
        // When one of these steps fails, usable is false and each entry is removed through the
        // file system instead. The queue is fetched because localFiles asks for it; a removal does
        // not use it.
        usable = local && local->localFiles(&root, &queue) &&
                 TfsResolveLocalName(root.c_str(), path.data(), path.size(), &folder);
    }
    bool usable = false;
    TfsLocalName folder;
};

// A listed entry that a removal unlinks rather than enters.
bool Unlinkable(const TfsDirectoryEntry& entry)
{
    // An entry without a stat counts as a file, just as in the slower path of the removal. A link
    // is not reported as a folder by TfsStatBufOf, so it is unlinked itself and its target is not
    // entered.
    return !(entry.hasStat && entry.stat.isDir) && !Skipped(LastPart(entry.name));
}

// Removes one file, or a folder with all it holds, depth first. Each subfolder gets a child
// request with a fiber of its own, and the parent waits for it before it goes on.
class TfsRmRequest final : public PixTaskRequest, public FiberRequest
{
public:
    TfsRmRequest(PixScheduler* scheduler, PiTfsFileSystem* fs, const WChar* path, bool recursive, int depth)
        : scheduler_(scheduler), fs_(fs), path_(Text(path)), recursive_(recursive), depth_(depth)
    {
    }

    void startRequest() override
    {
        Name n;
        ZLOG(sLog, 6, u"TfsRmRequest::startRequest: %s\n", name(n));
        startFiber(scheduler_, this);
    }
    void cancelRequest() override
    {
        requester_ = nullptr;
        cancelFiber();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsRmRequest: path \"%s\", recursive %d", path_.c_str(), recursive_ ? 1 : 0);
        return buffer.text();
    }

private:
    void destroy() override { delete this; }
    void body(PixFiber* f) override
    {
        // Without recursive the path is just unlinked, with no listing and no check of what it is.
        if (!recursive_) {
            ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: unlinking file %s\n", path_.c_str());
            f->wait(DirOp(fs_, path_, TfsDirOpTypeUnlink));
            return;
        }
        // The first request has depth 0 and each child adds 1, so the nesting of waiting fibers is
        // bounded.
        if (depth_ > TfsWalkDepthMax) {
            f->postError(u"TfsRmRequest: folders nested too deep", 1);
            return;
        }
        ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: listing directory %s\n", path_.c_str());
        // Lives in the body while the listing request appends to it, so it must outlast the wait
        // below. The stats are asked for because folders are told from files by them.
        TfsDirectoryList list;
        if (f->wait(NewTfsDirListRequest(fs_, path_.c_str(), &list, true)) != WaitResultCompleted)
            return;
        ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: removing contents of directory %s\n", path_.c_str());
        LocalFolder local(fs_, path_);
        for (TfsDirectoryListNode* n = list.head(); n; n = n->next) {
            if (local.usable && Unlinkable(n->entry)) {
                // A run of entries that are not folders goes straight to the folder; the first one
                // that cannot be removed there is removed below and reports as the file system does.
                std::vector<std::string> names;
                // Runs in step with names: nodes[i] is the entry that names[i] came from, with
                // skipped entries in neither.
                std::vector<TfsDirectoryListNode*> nodes;
                char name[TfsPathMax];
                // Skipped names are stepped over and do not end the run, so a "." between two
                // files does not split it. A folder ends it.
                for (TfsDirectoryListNode* m = n; m && (Unlinkable(m->entry) || Skipped(LastPart(m->entry.name)));
                     m = m->next) {
                    const std::u16string part = LastPart(m->entry.name);
                    if (Skipped(part))
                        continue;
                    // An unconvertible name ends the run, and the names before it are still
                    // removed here. The next turn of the outer loop then starts at it with an
                    // empty run, and it goes through the file system.
                    if (!LocalPathNameBelowUtf8(part.data(), part.size(), name, sizeof name))
                        break;
                    names.push_back(name);
                    nodes.push_back(m);
                }
                // Collected only after names has stopped growing, since growth could move the
                // strings and leave the pointers dangling.
                std::vector<const char*> pointers;
                for (const std::string& one : names)
                    pointers.push_back(one.c_str());
                const size_t removed = pointers.empty() ? 0
                                                        : OsFileUnlinkEachBelow(local.folder.root.c_str(),
                                                                                local.folder.below.c_str(),
                                                                                pointers.data(), pointers.size());
                for (size_t i = 0; i < removed; ++i)
                    ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: unlinking child file %s\n",
                         (path_ + u"/" + LastPart(nodes[i]->entry.name)).c_str());
                // All are gone, so n moves to the last node of the run and the loop steps past it.
                if (removed == nodes.size() && !nodes.empty()) {
                    n = nodes.back();
                    continue;
                }
                // Of files a, b and c with one removed, n becomes b, which is tried below; if that
                // works, a new run starts at c. With an empty run n stays where it is.
                if (removed < nodes.size())
                    n = nodes[removed];
            }
            const std::u16string part = LastPart(n->entry.name);
            if (Skipped(part))
                continue;
            const std::u16string child = path_ + u"/" + part;
            const bool folder = n->entry.hasStat && n->entry.stat.isDir;
            WaitResult result;
            if (folder) {
                ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: removing child directory %s\n", child.c_str());
                // The child lists, empties and removes that folder itself, so nothing of it is
                // left to do here.
                result = f->wait(new TfsRmRequest(scheduler_, fs_, child.c_str(), true, depth_ + 1));
            } else {
                ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: unlinking child file %s\n", child.c_str());
                result = f->wait(DirOp(fs_, child, TfsDirOpTypeUnlink));
            }
            // The first failure ends the removal: later entries stay and the folder itself is not
            // removed. It is logged when the wait failed, but not when it ended in another way.
            if (result != WaitResultCompleted) {
                if (result == WaitResultFailed) {
                    int code = 0;
                    const Name error = f->lastError(&code);
                    ZLOG(sLog, 3,
                         folder ? u"TfsRmRequest::startRequestInFiber: removing child directory %s, error %s\n"
                                : u"TfsRmRequest::startRequestInFiber: unlinking child file %s, error %s\n",
                         child.c_str(), error.text());
                }
                return;
            }
        }
        ZLOG(sLog, 6, u"TfsRmRequest::startRequestInFiber: removing directory %s\n", path_.c_str());
        // Comes last, when the entries are gone, since a folder must be empty to be removed.
        if (f->wait(DirOp(fs_, path_, TfsDirOpTypeRmdir)) == WaitResultFailed) {
            int code = 0;
            ZLOG(sLog, 3, u"TfsRmRequest::startRequestInFiber: removing directory %s, error %s\n", path_.c_str(),
                 f->lastError(&code).text());
        }
    }

    PixScheduler* scheduler_;
    PiTfsFileSystem* fs_;
    std::u16string path_;
    bool recursive_;
    int depth_;
};

// The roots of a copy whose two file systems are both local, so that files go straight across.
struct LocalFiles
{
    // Both sides must be local and willing; otherwise usable is false and the copy goes through
    // the file systems file by file.
    LocalFiles(PiTfsFileSystem* source, PiTfsFileSystem* destination)
    {
        PiTfsLocalFileSystem* from = TfsLocalFilesOf(source);
        PiTfsLocalFileSystem* to = TfsLocalFilesOf(destination);
        PiEventQueue* sourceQueue = nullptr;
        usable = from && to && from->localFiles(&sourceRoot, &sourceQueue) && to->localFiles(&destinationRoot, &queue);
        // The destination's queue is preferred and the source's is the fallback. When both are
        // null the local copy runs inside its startRequest and blocks the fiber's thread until
        // done.
        if (!queue)
            queue = sourceQueue;
    }
    bool usable = false;
    std::string sourceRoot;
    std::string destinationRoot;
    PiEventQueue* queue = nullptr;
};

// A listed regular file whose whole content a read can hold.
bool Copyable(const TfsDirectoryEntry& entry)
{
    // A stat is required here, unlike for an unlink, because the type and size must be known.
    // TfsStatBufOf caps sizes at 0xFFFFFFFF, so a file showing that value may be larger, and it is
    // left to the read and write requests.
    return entry.hasStat && entry.stat.isRegFile && !entry.stat.isDir && entry.stat.size < 0xFFFFFFFFu &&
           !Skipped(LastPart(entry.name));
}

// Copies what a source folder holds, entry by entry, into the destination folder, with a child
// request for each subfolder. It stops at the first failure, and files copied before that stay in
// place.
class TfsCpRequest final : public PixTfsCpRequest, public FiberRequest
{
public:
    // Only a child passes a depth; a request from NewTfsCpRequest starts at 0.
    explicit TfsCpRequest(int depth = 0) : depth_(depth) {}

    void startRequest() override
    {
        ZLOG(sLog, 6, u"TfsCpRequest::startRequest: %s\n", lastName_.c_str());
        startFiber(scheduler_, this);
    }
    void cancelRequest() override
    {
        requester_ = nullptr;
        cancelFiber();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsCpRequest: src \"%s\", dst \"%s\"", source_.c_str(), destination_.c_str());
        lastName_ = buffer.text();
        return buffer.text();
    }
    void setSourceFileSystem(PiTfsFileSystem* fs) override { sourceFs_ = fs; }
    void setSourcePath(const WChar* path) override { source_ = Text(path); }
    void setDestinationFileSystem(PiTfsFileSystem* fs) override { destinationFs_ = fs; }
    void setDestinationPath(const WChar* path) override { destination_ = Text(path); }
    void setScheduler(PixScheduler* scheduler) override { scheduler_ = scheduler; }

private:
    void destroy() override { delete this; }
    void body(PixFiber* f) override
    {
        // The file systems come from setters that a caller may have left out, so they are checked
        // before the first use.
        if (!sourceFs_ || !destinationFs_) {
            f->postError(u"TfsCpRequest: file systems not set", 1);
            return;
        }
        if (depth_ > TfsWalkDepthMax) {
            f->postError(u"TfsCpRequest: folders nested too deep", 1);
            return;
        }
        TfsDirectoryList list;
        // Stats are asked for because the choice below between folder, direct copy and skipping
        // rests on them.
        if (f->wait(NewTfsDirListRequest(sourceFs_, source_.c_str(), &list, true)) != WaitResultCompleted)
            return;
        LocalFiles local(sourceFs_, destinationFs_);
        for (TfsDirectoryListNode* n = list.head(); n; n = n->next) {
            if (local.usable && Copyable(n->entry)) {
                // A run of files between local file systems goes straight to the files; the first
                // one that fails there is copied below and reports as the file systems report.
                std::vector<TfsLocalCopyFile> files;
                std::vector<TfsDirectoryListNode*> nodes;
                // Gathers as many files as it can into one request, so their syncs share the
                // disk's time. A folder, a link or a file at the size cap ends the run.
                for (TfsDirectoryListNode* m = n; m && (Copyable(m->entry) || Skipped(LastPart(m->entry.name)));
                     m = m->next) {
                    const std::u16string part = LastPart(m->entry.name);
                    if (Skipped(part))
                        continue;
                    files.push_back({source_ + u"/" + part, destination_ + u"/" + part});
                    nodes.push_back(m);
                }
                // The request writes its count here through the pointer, so this variable must
                // outlast the wait.
                size_t copied = 0;
                // A file that fails does not make this request fail: it completes, and copied
                // tells how far it got.
                if (f->wait(NewTfsLocalCopyRequest(local.sourceRoot, local.destinationRoot, local.queue,
                                                   std::move(files), &copied)) != WaitResultCompleted)
                    return;
                // nodes is not empty here: n itself passed Copyable, so it is the first one in.
                if (copied == nodes.size()) {
                    n = nodes.back();
                    continue;
                }
                // With five files and copied at 2, the third goes through the file systems below.
                // If it succeeds, the loop starts a new run at the fourth.
                n = nodes[copied];
            }
            const std::u16string part = LastPart(n->entry.name);
            if (Skipped(part))
                continue;
            const std::u16string from = source_ + u"/" + part;
            const std::u16string to = destination_ + u"/" + part;
            const TfsStatBuf& st = n->entry.stat;
            if (n->entry.hasStat && st.isDir) {
                // The child runs in its own fiber on the same scheduler and deletes itself when it
                // ends, so the pointer must not be used after the wait.
                TfsCpRequest* child = new TfsCpRequest(depth_ + 1);
                child->setSourceFileSystem(sourceFs_);
                child->setDestinationFileSystem(destinationFs_);
                child->setSourcePath(from.c_str());
                child->setDestinationPath(to.c_str());
                child->setScheduler(scheduler_);
                if (f->wait(child) != WaitResultCompleted)
                    return;
                continue;
            }
            // Left out without failing the copy. An entry that has no stat is not caught here and
            // is read as a file.
            if (n->entry.hasStat && !st.isRegFile) {
                ZLOG(sLog, 3, u"TfsCpRequest: left out %s (neither a file nor a folder)\n", from.c_str());
                continue;
            }
            // Holds the whole file in memory between the read and the write.
            PoTbufChain* data = nullptr;
            if (f->wait(NewFileReadRequest(sourceFs_, from.c_str(), &data, 0, TfsReadLengthInfinity)) !=
                WaitResultCompleted) {
                // When the read does not complete there is no write to take the chain, so it is
                // freed here.
                TbufChainDelete(data, TBUF_HERE);
                return;
            }
            // The chain is handed to the write request, so it is not freed here, even when the
            // write fails. The false asks for a replace, not an append.
            if (f->wait(NewFileWriteRequest(destinationFs_, to.c_str(), data, false)) != WaitResultCompleted)
                return;
        }
    }

    int depth_;
    PiTfsFileSystem* sourceFs_ = nullptr;
    PiTfsFileSystem* destinationFs_ = nullptr;
    std::u16string source_;
    std::u16string destination_;
    PixScheduler* scheduler_ = nullptr;
    std::u16string lastName_;
};

} // namespace

void TfsDirectoryList::append(const TfsDirectoryEntry& entry)
{
    // Each node holds its own copy of the entry and goes in at the tail, so the list keeps the
    // order of the listing.
    TfsDirectoryListNode* n = new TfsDirectoryListNode;
    n->entry = entry;
    n->prev = tail_;
    if (tail_)
        tail_->next = n;
    else
        head_ = n;
    tail_ = n;
    ++count_;
}

void TfsDirectoryList::clear()
{
    while (head_) {
        TfsDirectoryListNode* n = head_;
        // The next node is read before the current one is deleted. The list ends empty and can be
        // filled again.
        head_ = n->next;
        delete n;
    }
    tail_ = nullptr;
    count_ = 0;
}

PixTaskRequest* NewFileReadRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain** out, u32 offset, u32 length)
{
    // On completion the chain in *out belongs to the caller. out may be null, and then the data is
    // freed on arrival.
    return new TfsTaskRequest(fs, path, out, offset, length);
}

PixTaskRequest* NewFileWriteRequest(PiTfsFileSystem* fs, const WChar* path, PoTbufChain* data, bool append)
{
    return new TfsTaskRequest(fs, path, data, append);
}

PixTaskRequest* NewTfsDirListRequest(PiTfsFileSystem* fs, const WChar* path, TfsDirectoryList* list, bool statFiles)
{
    // The list must live until the request completes or is cancelled, as entries are added batch
    // by batch; after an error it may hold part of the folder.
    return new TfsDirListRequest(fs, path, list, statFiles);
}

PixTfsDirOpTaskRequest* NewTfsDirOpTaskRequest(PiTfsFileSystem* fs, const char* file, int line)
{
    // The inner request is created here already, so the file system must be valid at this call and
    // not just at the start.
    return new TfsDirOpRequest(fs, file, line);
}

PixTaskRequest* NewTfsRmRequest(PixScheduler* scheduler, PiTfsFileSystem* fs, const WChar* path, bool recursive)
{
    // The path is copied, but the scheduler and the file system are kept as pointers and must
    // outlive the request.
    return new TfsRmRequest(scheduler, fs, path, recursive, 0);
}

// The caller sets both file systems, both paths and the scheduler before the start. A missing
// scheduler or file system is reported as an error with code 1 once started.
PixTfsCpRequest* NewTfsCpRequest() { return new TfsCpRequest; }
