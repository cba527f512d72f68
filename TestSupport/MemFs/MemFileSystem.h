// An in-memory file system for tests: files are byte strings keyed by their names ("/a/b.xml"),
// folders are the names' leading parts (and those made with mkdir).
//
// Requests run synchronously inside startRequest. Atomic reads deliver the range in one
// onReadComplete; continuous reads deliver it in chunks of chunkSize() bytes and then
// onEndOfFile. A missing file fails a read with TfsResultHardError (2). Writes append or replace.
// Listings report the entries below a folder (recursively when asked) in batches of at most 20,
// then a batch of 0; a missing folder ends in onTfsDirListError naming it. Folder operations
// (mkdir, rmdir of an empty folder, unlink, rename, tmpfile, utime) run inside startRequest;
// writing a file makes its folders. Stats report the modification time set by setNow when the
// file was last written (or by utime). Each callback holds a
// reference on the file, so a user may release it inside a callback.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class MemFileSystem final : public PiTfsFileSystem
{
public:
    MemFileSystem();
    ~MemFileSystem();
    MemFileSystem(const MemFileSystem&) = delete;
    MemFileSystem& operator=(const MemFileSystem&) = delete;

    // --- Contents ---
    void putFile(const std::u16string& name, const std::string& bytes);
    bool hasFile(const std::u16string& name) const;
    // The bytes of a file ("" when missing).
    std::string fileBytes(const std::u16string& name) const;
    // Seconds since 1970 recorded as the modification time of files written from now on.
    void setNow(u32 seconds) { now_ = seconds; }
    u32 modificationTime(const std::u16string& name) const;
    bool hasFolder(const std::u16string& name) const;
    // Whether a write by a file asked to be owner-only (setOwnerOnly) has made or replaced the file.
    bool ownerOnly(const std::u16string& name) const { return ownerOnly_.count(name) != 0; }
    // Bytes per onReadComplete of a continuous read (0: the whole range at once).
    void setChunkSize(u32 bytes) { chunkSize_ = bytes; }
    u32 chunkSize() const { return chunkSize_; }
    // While set, started reads wait until runDeferredReads, which runs them in the order started
    // (a read whose file was released meanwhile reports nothing); the number run.
    void setDeferReads(bool defer) { deferReads_ = defer; }
    int runDeferredReads();
    int deferredReads() const { return static_cast<int>(deferred_.size()); }
    // Makes reads or writes of the name fail with the result and text.
    void failReads(const std::u16string& name, TfsResult result, const std::u16string& text);
    void failWrites(const std::u16string& name, TfsResult result, const std::u16string& text);
    // A file that its stats report as not writable and whose writes fail.
    void setReadOnly(const std::u16string& name)
    {
        readOnly_.insert(name);
        failWrites(name, TfsResultHardError, u"permission denied");
    }
    // Listings begin with the "." and ".." folder entries, and listed names may hold them, as on a disk.
    void setListDots(bool dots) { listDots_ = dots; }
    bool listDots() const { return listDots_; }

    // --- Observation ---
    // File objects not yet given back with releaseTfsFile.
    int openFiles() const { return openFiles_; }
    // Names given to cacheInvalidate, in order.
    const std::vector<std::u16string>& invalidated() const { return invalidated_; }
    // Names whose reads were started, in order (the cache-relevant fetches).
    const std::vector<std::u16string>& reads() const { return reads_; }

    // --- PiTfsFileSystem ---
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiTfsFile* newFile(const char* file, int line) override;
    PixTfsStatRequest* newTfsStatRequest(const char* file, int line) override;
    PixTfsDirListRequest* newTfsDirListRequest(const char* file, int line) override;
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* file, int line) override;
    // Drops the cached-read marks under the name.
    void cacheInvalidate(const WChar* name) override;
    bool removeFile(const WChar* name) override;
    TfsResult mkdir(const WChar* name) override;
    void setRoot(const WChar* root) override { root_ = root ? root : u""; }
    const WChar* getRoot() override { return root_.c_str(); }

    // Whether a read of the name has run since the last invalidation covering it.
    bool cached(const std::u16string& name) const;

private:
    friend class MemFile;
    friend class MemDirRequest;
    friend class MemDirOpRequest;
    void addParents(const std::u16string& name);
    void written(const std::u16string& name);
    struct Failure
    {
        TfsResult result;
        std::u16string text;
    };
    bool folderExists(const std::u16string& name) const;

    std::map<std::u16string, std::string> files_;
    std::map<std::u16string, u32> times_;
    std::set<std::u16string> ownerOnly_;
    std::set<std::u16string> readOnly_;
    u32 now_ = 0;
    u32 tmpCounter_ = 0;
    std::vector<std::u16string> folders_;
    std::map<std::u16string, Failure> readFailures_;
    std::map<std::u16string, Failure> writeFailures_;
    std::vector<std::u16string> invalidated_;
    std::vector<std::u16string> reads_;
    std::vector<std::u16string> cachedNames_;
    std::u16string root_;
    PiEventQueue* queue_ = nullptr;
    u32 chunkSize_ = 0;
    bool listDots_ = false;
    bool deferReads_ = false;
    std::vector<class MemFile*> deferred_;
    int openFiles_ = 0;
};
