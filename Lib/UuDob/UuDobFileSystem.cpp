/*
 * Queues reads and writes of files below one root and runs them on the thread that calls runOne()
 * or runAll(). A File is also its own pending request: newReadRequest() or newWriteRequest() notes
 * the operation and takes a reference, startRequest() queues it, and run() does the work and calls
 * the user. After that runOne() cancels the file, which unlinks it and drops the operation's
 * reference. Interface calls that are not served, such as mkdir() and setRoot(), log a line and
 * report failure where they can.
 */
#include "UuDob/UuDobFileSystem.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

#include <cstdio>
#include <list>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"UuDob");

namespace {

// Counts the UTF-16 units of the root and the name together, without the slash between them;
// MaxRootBytes counts the root in UTF-8.
constexpr size_t MaxJoinedLength = 510;
constexpr size_t MaxRootBytes = 512;
// Reads go in pieces of this size: 10000 bytes are read as 4096, 4096 and 1808.
constexpr u32 ReadChunk = 4096;

std::string Utf8(const std::u16string& text)
{
    std::string out(WcharToUtf8Length(text.c_str(), static_cast<u32>(text.size())), '\0');
    ConvertWcharToUtf8(out.data(), static_cast<u32>(out.size()), text.c_str(), static_cast<u32>(text.size()));
    return out;
}

class FileSystem;

// Counts its references: one for whoever made the file, one for an operation and one held by
// runOne() while it runs. The last release deletes it, so nobody deletes it directly.
class File final : public PiTfsFile, public PixRequest
{
public:
    explicit File(FileSystem* owner) : owner_(owner) {}

    // PiTfsFile
    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override { name_ = name != nullptr ? name : u""; }
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64) override { unsupported(u"setAuthDoid"); }
    void setCacheTimeout(double) override { unsupported(u"setCacheTimeout"); }
    void useDownloadManager() override { unsupported(u"useDownloadManager"); }
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override { unsupported(u"setTbufSink"); }
    u32 size() override { return 0; }
    PixRequest* newReadRequest(TfsReadMode, u32 offset, u32 length) override
    {
        // A file has room for one operation; a new request overwrites the noted one and returns
        // this same object.
        writing_ = false;
        data_.clear();
        offset_ = offset;
        length_ = length;
        ++refs_;
        return this;
    }
    PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain* data) override
    {
        writing_ = true;
        // The bytes are copied out and the chain is freed, so the caller gives the chain up with
        // this call and need not keep it until the write runs.
        data_.resize(TbufChainLength(data));
        if (data != nullptr) {
            data->copyChainData(0, data_.data(), static_cast<u32>(data_.size()));
            data->deleteMe(__FILE__, __LINE__);
        }
        ++refs_;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        unsupported(u"newCacheInvalidateRequest");
        return nullptr;
    }
    void releaseTfsFile() override;
    // True without further work, because run() creates each written file with mode 0600.
    bool setOwnerOnly() override { return true; }

    // PixRequest: the pending read or write.
    void startRequest() override;
    void cancelRequest() override;

    // Runs the pending operation and reports it.
    void run(const std::u16string& root);
    void hold() { ++refs_; }
    void release()
    {
        // The object may be gone after this line, so callers must not touch it unless they hold
        // another reference.
        if (--refs_ == 0)
            delete this;
    }
    bool queued = false;

private:
    void unsupported(const WChar* what)
    {
        LogWrite(sLog, 1, u"UuDobFile::%ls is not supported\n", what);
    }
    void fail(const WChar* details)
    {
        // Works on a copy of the pointer, because the callback may release the file and so clear
        // user_. Without a user the error is dropped.
        PiTfsFileUser* user = user_;
        if (user == nullptr)
            return;
        if (writing_)
            FidGuardedCall(user, [&] { user->onWriteError(this, 0, TfsResultHardError, details); });
        else
            FidGuardedCall(user, [&] { user->onReadError(this, offset_, TfsResultHardError, details); });
    }

    // Used just to queue and unlink. A file that is not queued can therefore be released after its
    // file system has gone.
    FileSystem* owner_;
    int refs_ = 1;
    std::u16string name_;
    PiTfsFileUser* user_ = nullptr;
    bool writing_ = false;
    std::vector<u8> data_;
    u32 offset_ = 0;
    u32 length_ = 0;
};

class FileSystem final : public UuDobFileSystem
{
public:
    explicit FileSystem(const WChar* root) : root_(root != nullptr ? root : u"") {}

    void setEventQueue(PiEventQueue*) override { unsupported(u"setEventQueue"); }
    PiTfsFile* newFile(const char*, int) override
    {
        FidSystemScope system;
        return ZAMTA_NEW(File)(this);
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return unsupported(u"newTfsStatRequest"); }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override
    {
        return unsupported(u"newTfsDirListRequest");
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return unsupported(u"newTfsDirOpRequest"); }
    void cacheInvalidate(const WChar*) override { unsupported(u"cacheInvalidate"); }
    bool removeFile(const WChar*) override
    {
        unsupported(u"removeFile");
        return false;
    }
    TfsResult mkdir(const WChar*) override
    {
        unsupported(u"mkdir");
        return TfsResultHardError;
    }
    void setRoot(const WChar*) override { unsupported(u"setRoot"); }
    const WChar* getRoot() override
    {
        unsupported(u"getRoot");
        return nullptr;
    }

    void deleteMe() override
    {
        // Each cancel takes the front file off the list, which ends the loop. The users are not
        // told.
        while (!queue_.empty())
            queue_.front()->cancelRequest();
        delete this;
    }
    bool hasQueuedWork() override { return !queue_.empty(); }
    void runAll() override
    {
        while (runOne()) {
        }
    }
    // When the user has released the file in its callback, the file is already unlinked and the
    // cancel below does nothing; the reference from hold() keeps the object alive up to the last
    // line.
    bool runOne() override
    {
        if (queue_.empty())
            return false;
        File* file = queue_.front();
        // The user may release the file from its callback.
        file->hold();
        file->run(root_);
        // The file's cancel unlinks it and drops the operation's reference.
        file->cancelRequest();
        file->release();
        return true;
    }

    void enqueue(File* file)
    {
        // The flag keeps a file from standing in the list twice when it is started again.
        if (file->queued)
            return;
        file->queued = true;
        queue_.push_back(file);
    }
    void unlink(File* file)
    {
        if (!file->queued)
            return;
        file->queued = false;
        queue_.remove(file);
    }

private:
    std::nullptr_t unsupported(const WChar* what)
    {
        LogWrite(sLog, 1, u"UuDobFileSystem::%ls is not supported\n", what);
        return nullptr;
    }

    std::u16string root_;
    std::list<File*> queue_;
};

void File::startRequest()
{
    owner_->enqueue(this);
}

void File::cancelRequest()
{
    if (!queued)
        return;
    // Drops the bytes of a write that will not run, and then the reference that the request took.
    // On a file that is not queued nothing happens, so a second cancel does no harm.
    data_.clear();
    owner_->unlink(this);
    release();
}

void File::releaseTfsFile()
{
    // The user is cleared first, so no callback reaches it from here on. A queued operation gives
    // its reference back next, and the last release is the one for the maker of the file.
    user_ = nullptr;
    cancelRequest();
    release();
}

void File::run(const std::u16string& root)
{
    const std::string rootBytes = Utf8(root);
    // The root counts in both limits: in UTF-16 units with the name, and alone in bytes.
    if (root.size() + name_.size() > MaxJoinedLength || rootBytes.size() > MaxRootBytes) {
        LogWrite(sLog, 1, u"File system root %ls plus name %ls is too long! Cannot proceed.\n", root.c_str(),
                 name_.c_str());
        fail(u"name too long");
        return;
    }
    // The name is taken below the root: no absolute escape, no "..", no NUL.
    std::string relative = Utf8(name_);
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    const std::string full = rootBytes + "/" + relative;
    // A name that is empty or leaves the root is handled like a file that cannot be opened, so the
    // user gets the ordinary error.
    const bool safe = !relative.empty() && OsFileNameStaysBelow(relative.c_str(), relative.size());
    if (writing_) {
        // The file is first made with owner-only rights and then opened again as a stream, so at
        // no time does it exist with wider ones.
        int fd = safe ? OsFdOpenBelow(rootBytes.c_str(), relative.c_str(), OsFileBelowOpen::Replace, 0600) : -1;
        FILE* out = nullptr;
        if (fd >= 0) {
            OsFdClose(fd);
            out = OsFileOpenBelow(rootBytes.c_str(), relative.c_str(), "wb");
        }
        if (out == nullptr) {
            LogWrite(sLog, 1, u"UuDobFileSystem cannot open file %s for %ls!\n", full.c_str(), u"writing");
            fail(u"cannot open file for writing");
            return;
        }
        // An empty write skips fwrite and counts as success, leaving an empty file.
        const bool written = data_.empty() || std::fwrite(data_.data(), 1, data_.size(), out) == data_.size();
        // fclose writes out what is still buffered, so a full disk may show up just here. Both
        // results are needed before the write counts as complete.
        const bool closed = std::fclose(out) == 0;
        data_.clear();
        if (!written || !closed) {
            fail(u"cannot write the file");
            return;
        }
        if (PiTfsFileUser* user = user_)
            FidGuardedCall(user, [&] { user->onWriteComplete(this); });
        return;
    }
    const int fd = safe ? OsFdOpenBelow(rootBytes.c_str(), relative.c_str(), OsFileBelowOpen::Read) : -1;
    if (fd < 0) {
        LogWrite(sLog, 1, u"UuDobFileSystem cannot open file %s for %ls!\n", full.c_str(), u"reading");
        fail(u"cannot open file for reading");
        return;
    }
    // The length is cut to what the file holds. With 1000 bytes and offset 400, a request for
    // everything reads 600; at offset 1000 or beyond it reads none and still completes, with an
    // empty chain.
    const s64 size = OsFdSize(fd);
    u64 length = length_;
    if (size < 0 || static_cast<u64>(size) <= offset_)
        length = 0;
    else if (static_cast<u64>(size) - offset_ < length)
        length = static_cast<u64>(size) - offset_;
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    u64 done = 0;
    bool ok = true;
    while (done < length) {
        const u32 chunk = static_cast<u32>(length - done < ReadChunk ? length - done : ReadChunk);
        u8* at = chain->extend(chunk, __FILE__, __LINE__);
        // A short read is a failure, since the length was already cut to the size: the file must
        // have changed meanwhile.
        const s64 got = at != nullptr ? OsFdReadAt(fd, at, chunk, offset_ + done) : -1;
        if (got != static_cast<s64>(chunk)) {
            ok = false;
            break;
        }
        done += chunk;
    }
    OsFdClose(fd);
    if (!ok) {
        // A partly filled chain is not handed out; the user gets either all the bytes or an error.
        chain->deleteMe(__FILE__, __LINE__);
        fail(u"cannot read the file");
        return;
    }
    // The chain goes to the user with the callback and is freed here when nobody is left to take
    // it.
    if (PiTfsFileUser* user = user_)
        FidGuardedCall(user, [&] { user->onReadComplete(this, offset_, chain); });
    else
        chain->deleteMe(__FILE__, __LINE__);
}

}  // namespace

UuDobFileSystem* NewUuDobFileSystem(const WChar* root)
{
    FidSystemScope system;
    return ZAMTA_NEW(FileSystem)(root);
}
