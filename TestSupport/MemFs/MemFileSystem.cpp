/*
 * Carries out file, stat, listing and folder requests against the maps and lists of one
 * MemFileSystem, which the request classes change directly as friends. The factory methods make a
 * request object, the caller sets its name and user, and startRequest does the work and calls the
 * user back before it returns, except for reads held back until runDeferredReads. File objects are
 * counted by reference and can run several requests in turn, while stat, listing and folder
 * requests serve once and delete themselves. Successful writes go through written(), which stamps
 * the time and records the parent folders, so later stats and listings agree with the contents.
 */
#include "MemFileSystem.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Nothing here deletes the chain after passing it to a read callback, so it is the receiver's to
// free.
PoTbufChain* ChainOfBytes(const char* data, size_t n)
{
    if (n == 0)
        return MakeTbufChain(0, __FILE__, __LINE__);
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(data, static_cast<u32>(n));
    return out.getTbufChain();
}

std::string BytesOfChain(const PoTbufChain* chain)
{
    std::string bytes(TbufChainLength(chain), '\0');
    if (chain && !bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

// "/a/b/" and "/a/b" name the same folder; "" and "/" the top.
std::u16string FolderKey(std::u16string name)
{
    // Callers test the result with empty() to recognise the top folder, so "/" must shrink to ""
    // and not stay a slash.
    while (!name.empty() && name.back() == u'/')
        name.pop_back();
    return name;
}

// "/a/./b/../c" names "/a/c", as on a disk.
std::u16string WithoutDots(const std::u16string& name)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    // Uses <= so that a name ending in a slash still finishes cleanly: the last part is then empty
    // and is skipped. For "/a/./b/../c" the parts grow to a, b, then ".." removes b and c is
    // added.
    while (start <= name.size()) {
        size_t slash = name.find(u'/', start);
        if (slash == std::u16string::npos)
            slash = name.size();
        const std::u16string part = name.substr(start, slash - start);
        if (part == u"..") {
            // A ".." at the top has nothing to remove and is ignored, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::u16string out;
    for (const std::u16string& part : parts)
        out += u"/" + part;
    return out;
}

bool Below(const std::u16string& name, const std::u16string& folder)
{
    // At least one character must follow the slash, so a folder is not below itself. The slash
    // test keeps "/ab" from counting as below "/a". An empty folder works as the top: "/a" is
    // below it.
    return name.size() > folder.size() + 1 && name.compare(0, folder.size(), folder) == 0 &&
           name[folder.size()] == u'/';
}

void CopyName(WChar* out, const std::u16string& name)
{
    // Longer names are cut to fit. The buffer must hold TfsNameMaxLength units plus the
    // terminator.
    const size_t n = std::min<size_t>(name.size(), TfsNameMaxLength);
    std::memcpy(out, name.data(), n * sizeof(WChar));
    out[n] = 0;
}

} // namespace

// One file object; its requests are this object's task face.
class MemFile final : public PiTfsFile, public PixTaskRequest
{
public:
    // Counts the file as open until releaseTfsFile, not until deletion, since a running or
    // deferred request may keep the object a little longer.
    explicit MemFile(MemFileSystem* fs) : fs_(fs) { ++fs_->openFiles_; }

    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override { name_ = name ? name : u""; }
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64 doid) override { doid_ = doid; }
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    bool setOwnerOnly() override
    {
        ownerOnly_ = true;
        return true;
    }
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override
    {
        auto it = fs_->files_.find(name_);
        return it == fs_->files_.end() ? 0 : static_cast<u32>(it->second.size());
    }
    // The file has room for one prepared request. Preparing another replaces it and frees write
    // data that was never started.
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        dropWriteData();
        op_ = Op::Read;
        readMode_ = mode;
        offset_ = offset;
        length_ = length;
        return this;
    }
    // The file takes over the chain: it is freed by the write, by a cancel, by the next prepared
    // request or by release.
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        dropWriteData();
        op_ = Op::Write;
        writeMode_ = mode;
        writeData_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override
    {
        dropWriteData();
        op_ = Op::Invalidate;
        return this;
    }
    void releaseTfsFile() override
    {
        // Clearing the user makes live() false, so a read loop that is calling back stops at its
        // next check. If release happens inside a callback, refs_ goes from 2 to 1 here and
        // startRequest's own unref deletes the object.
        cancelled_ = true;
        user_ = nullptr;
        dropWriteData();
        --fs_->openFiles_;
        unref();
    }

    // --- The request face ---
    void startRequest() override
    {
        // A cancel applies to what was prepared before it; starting again makes the file usable.
        // After release the null user still silences it.
        cancelled_ = false;
        // Holds the object alive while callbacks run, since the user may release the file inside
        // them.
        ++refs_;
        switch (op_) {
        case Op::Read:
            if (fs_->deferReads_) {
                // Kept (with its reference) until runDeferredReads.
                fs_->deferred_.push_back(this);
                op_ = Op::None;
                return;
            }
            runRead();
            break;
        case Op::Write:
            runWrite();
            break;
        case Op::Invalidate:
            fs_->cacheInvalidate(name_.c_str());
            if (live())
                user_->onCacheInvalidateComplete(this);
            break;
        case Op::None:
            break;
        }
        op_ = Op::None;
        unref();
    }
    // A deferred read: runs it unless the file was released meanwhile, then drops its reference.
    void runDeferred()
    {
        // A read still cancelled when its turn comes is skipped as well, and then it is not
        // recorded in reads().
        if (live())
            runRead();
        unref();
    }
    void cancelRequest() override
    {
        // Stops further callbacks but drops no reference, so the file stays open and can prepare
        // another request.
        cancelled_ = true;
        dropWriteData();
    }
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"MemFile");
        return buffer.text();
    }

private:
    enum class Op
    {
        None,
        Read,
        Write,
        Invalidate
    };

    ~MemFile() { dropWriteData(); }

    bool live() const { return !cancelled_ && user_; }

    // The object must come from new and must not be touched after a call that may drop the last
    // reference.
    void unref()
    {
        if (--refs_ == 0)
            delete this;
    }

    void dropWriteData()
    {
        TbufChainDelete(writeData_, __FILE__, __LINE__);
        // Cleared so that the destructor, which calls this again, does not free the same chain
        // twice.
        writeData_ = nullptr;
    }

    void runRead()
    {
        // Recorded before the outcome is known, so failed reads and reads of missing files also
        // appear in reads() and count as cached.
        fs_->reads_.push_back(name_);
        if (std::find(fs_->cachedNames_.begin(), fs_->cachedNames_.end(), name_) == fs_->cachedNames_.end())
            fs_->cachedNames_.push_back(name_);
        auto failure = fs_->readFailures_.find(name_);
        auto it = fs_->files_.find(name_);
        // A failure set with failReads wins even when the file exists.
        if (failure != fs_->readFailures_.end() || it == fs_->files_.end()) {
            const TfsResult result = failure != fs_->readFailures_.end() ? failure->second.result : TfsResultHardError;
            const std::u16string text =
                failure != fs_->readFailures_.end() ? failure->second.text : u"file not found: " + name_;
            if (live())
                user_->onReadError(this, offset_, result, text.c_str());
            return;
        }
        const std::string bytes = it->second;  // the user may change the file system meanwhile
        // Both ends are clamped to the file. With 10 bytes, offset 8 and length 5 give the 2 bytes
        // from 8 to 10; offset 20 gives an empty range at 10.
        const size_t begin = std::min<size_t>(offset_, bytes.size());
        const size_t end = length_ == TfsReadLengthInfinity ? bytes.size()
                                                            : std::min<size_t>(bytes.size(), begin + length_);
        // The other modes get one callback, even for an empty range, and no onEndOfFile.
        if (readMode_ != TfsReadModeContinuous && readMode_ != TfsReadModeDribble) {
            if (live())
                user_->onReadComplete(this, static_cast<u32>(begin), ChainOfBytes(bytes.data() + begin, end - begin));
            return;
        }
        // A chunk size of 0 means the whole range in one step. With 10 bytes and chunks of 4, the
        // callbacks carry 4, 4 and 2 bytes at offsets 0, 4 and 8. The minimum of 1 keeps the step
        // from being zero.
        const size_t step = fs_->chunkSize_ ? fs_->chunkSize_ : std::max<size_t>(end - begin, 1);
        // Checks live() on each pass because the user may cancel or release in the callback. An
        // empty range skips the loop and goes straight to onEndOfFile.
        for (size_t at = begin; at < end && live(); at += step) {
            const size_t n = std::min(step, end - at);
            user_->onReadComplete(this, static_cast<u32>(at), ChainOfBytes(bytes.data() + at, n));
        }
        if (live())
            user_->onEndOfFile(this);
    }

    void runWrite()
    {
        PoTbufChain* data = writeData_;
        // Detached from the file first, so a cancel or release inside the callback cannot free the
        // chain a second time. It is deleted before the outcome is decided, which covers the
        // failure path too.
        writeData_ = nullptr;
        const std::string bytes = BytesOfChain(data);
        TbufChainDelete(data, __FILE__, __LINE__);
        auto failure = fs_->writeFailures_.find(name_);
        if (failure != fs_->writeFailures_.end()) {
            // Copied so that the text stays valid if the user changes the failure table inside the
            // callback.
            const Failure f = failure->second;
            if (live())
                user_->onWriteError(this, 0, f.result, f.text.c_str());
            return;
        }
        // Appending to a missing file creates it, since the map makes an empty entry first.
        if (writeMode_ == TfsWriteModeAppend)
            fs_->files_[name_] += bytes;
        else
            fs_->files_[name_] = bytes;
        if (ownerOnly_)
            fs_->ownerOnly_.insert(name_);
        // Runs before the callback, so the user already sees the new time and folders there.
        fs_->written(name_);
        if (live())
            user_->onWriteComplete(this);
    }

    using Failure = MemFileSystem::Failure;

    MemFileSystem* fs_;
    PiTfsFileUser* user_ = nullptr;
    std::u16string name_;
    u64 doid_ = 0;
    Op op_ = Op::None;
    TfsReadMode readMode_ = TfsReadModeNull;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    u32 offset_ = 0;
    u32 length_ = TfsReadLengthInfinity;
    PoTbufChain* writeData_ = nullptr;
    // The first reference belongs to whoever called newFile and is dropped by releaseTfsFile.
    int refs_ = 1;
    bool cancelled_ = false;
    bool ownerOnly_ = false;
};

// A stat or listing request; frees itself after its final callback or when cancelled.
class MemDirRequest final : public PixTfsStatRequest, public PixTfsDirListRequest, public PixTaskRequest
{
public:
    // One class serves both request kinds; the flag decides which of stat() and list()
    // startRequest runs.
    MemDirRequest(MemFileSystem* fs, bool listing) : fs_(fs), listing_(listing) {}

    void setName(const WChar* name) override { name_ = name ? name : u""; }
    void setUser(PixTfsDirUser* user) override { user_ = user; }
    void setStatFiles(bool stat) override { statFiles_ = stat; }
    PixRequest* request() override { return this; }

    void startRequest() override
    {
        if (listing_)
            list();
        else
            stat();
        // The user must not cancel the request from inside its callback or use it after the final
        // one, because it is deleted here.
        delete this;
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"MemDirRequest");
        return buffer.text();
    }

private:
    TfsStatBuf statOf(const std::u16string& name) const
    {
        TfsStatBuf s{};
        auto it = fs_->files_.find(name);
        if (it != fs_->files_.end()) {
            s.size = static_cast<u32>(it->second.size());
            s.isRegFile = 1;
            s.writable = fs_->readOnly_.count(name) ? 0 : 1;
            s.modificationTime = fs_->modificationTime(name);
        } else {
            // Anything that is not a file is described as a folder, so callers must first know
            // that the name exists.
            s.isDir = 1;
        }
        return s;
    }

    void stat()
    {
        if (!user_)
            return;
        // Files match by their exact name, while folders also match with trailing slashes: "/a/b/"
        // finds folder "/a/b" but not a file "/a/b". An empty name finds the top.
        if (fs_->files_.count(name_) || fs_->folderExists(FolderKey(name_)))
            user_->onTfsStatComplete(this, statOf(name_));
        else
            user_->onTfsStatError(this, TfsStatErrorCodeCantFindFile, (u"no such file: " + name_).c_str());
    }

    void list()
    {
        if (!user_)
            return;
        // Dots are resolved only when listings show them; otherwise "." and ".." are ordinary name
        // parts. The error text below keeps the name as it was asked for.
        const std::u16string folder = fs_->listDots() ? FolderKey(WithoutDots(name_)) : FolderKey(name_);
        if (!fs_->folderExists(folder)) {
            user_->onTfsDirListError(this, (u"directory not found: " + name_).c_str());
            return;
        }
        // Direct children: files, and folders named by longer paths or made with mkdir.
        std::set<std::u16string> children;
        auto addChild = [&](const std::u16string& path) {
            if (!Below(path, folder))
                return;
            // Cuts a deeper path to its first part below the folder: listing "/a", the path
            // "/a/b/c.xml" gives "/a/b", while "/a/x" stays whole. The set merges repeated folders
            // and sorts the names.
            const size_t slash = path.find(u'/', folder.size() + 1);
            children.insert(slash == std::u16string::npos ? path : path.substr(0, slash));
        };
        for (const auto& [path, bytes] : fs_->files_)
            addChild(path);
        for (const auto& path : fs_->folders_)
            addChild(path);
        std::vector<TfsDirectoryEntry> batch;
        if (fs_->listDots()) {
            for (const char16_t* dots : {u"/.", u"/.."}) {
                TfsDirectoryEntry e{};
                CopyName(e.name, folder + dots);
                if (statFiles_) {
                    e.stat.isDir = 1;
                    e.hasStat = 1;
                }
                batch.push_back(e);
            }
        }
        // The names were gathered before the first callback, so a user that changes the file
        // system meanwhile does not disturb this loop. Stats are still taken as each entry is
        // built.
        for (const auto& child : children) {
            TfsDirectoryEntry e{};
            CopyName(e.name, child);
            if (statFiles_) {
                e.stat = statOf(child);
                e.hasStat = 1;
            }
            batch.push_back(e);
            // 45 entries go out as 20, 20 and 5. The dot entries count towards the first batch.
            if (batch.size() == 20) {
                user_->onTfsDirListPartial(this, batch.data(), 20);
                batch.clear();
            }
        }
        if (!batch.empty())
            user_->onTfsDirListPartial(this, batch.data(), static_cast<u32>(batch.size()));
        // The empty batch marks the end and is sent even for an empty folder.
        user_->onTfsDirListPartial(this, nullptr, 0);
    }

    MemFileSystem* fs_;
    bool listing_;
    bool statFiles_ = false;
    std::u16string name_;
    PixTfsDirUser* user_ = nullptr;
};

// A folder operation; frees itself after its callback or when cancelled.
class MemDirOpRequest final : public PixTfsDirOpRequest, public PixTaskRequest
{
public:
    explicit MemDirOpRequest(MemFileSystem* fs) : fs_(fs) {}

    void setName(const WChar* name) override { name_ = name ? name : u""; }
    void setNewName(const WChar* name) override { newName_ = name ? name : u""; }
    void setTimes(u32 modificationTime, u32) override { mtime_ = modificationTime; }
    void setUser(PixTfsDirUser* user) override { user_ = user; }
    void setOpType(TfsDirOpType type) override { type_ = type; }
    void setAuthDoid(u64) override {}
    PixRequest* request() override { return this; }

    void startRequest() override
    {
        // Reports the given name unless the operation picks another: a temporary file its made-up
        // name, a rename its new name.
        std::u16string produced = name_;
        const bool ok = run(&produced);
        if (user_) {
            if (ok)
                user_->onTfsDirOpComplete(this, produced.c_str());
            else
                user_->onTfsDirOpError(this, u"unable to perform file operation");
        }
        // As with the other one-use requests, the callback must not cancel this object.
        delete this;
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"MemDirOpRequest");
        return buffer.text();
    }

private:
    bool run(std::u16string* produced)
    {
        auto& files = fs_->files_;
        auto& folders = fs_->folders_;
        const std::u16string folder = FolderKey(name_);
        switch (type_) {
        case TfsDirOpTypeMkdir:
            // Making a folder that already exists succeeds, but the top is refused here although
            // MemFileSystem::mkdir accepts "/".
            return fs_->mkdir(name_.c_str()) == TfsResultOk && !folder.empty();
        case TfsDirOpTypeRmdir: {
            if (files.count(folder) || !fs_->folderExists(folder) || folder.empty())
                return false;
            // Folders can exist merely through longer paths, so both files and recorded folders
            // below must be ruled out. Once neither is found, the folder's own entry is the one
            // thing left to erase.
            for (const auto& [path, bytes] : files)
                if (Below(path, folder))
                    return false;
            for (const auto& path : folders)
                if (Below(path, folder))
                    return false;
            std::erase(folders, folder);
            return true;
        }
        case TfsDirOpTypeUnlink:
            fs_->times_.erase(name_);
            return files.erase(name_) != 0;
        case TfsDirOpTypeTmpfile:
            // The suffix comes from a counter shared by the whole file system, lowest letter
            // first: 0 gives ".aa", 1 gives ".ba" and 26 gives ".ab". Names already taken are
            // passed over.
            for (;;) {
                *produced = name_ + u"." + std::u16string(1, static_cast<char16_t>(u'a' + fs_->tmpCounter_ % 26)) +
                            std::u16string(1, static_cast<char16_t>(u'a' + fs_->tmpCounter_ / 26 % 26));
                ++fs_->tmpCounter_;
                if (!files.count(*produced))
                    break;
            }
            // Creates the file empty at once, so the next request cannot pick the same name.
            files[*produced] = "";
            fs_->written(*produced);
            return true;
        case TfsDirOpTypeRename: {
            *produced = newName_;
            if (files.count(name_)) {
                // Replaces a file already at the new name. The moved file gets the current time,
                // not its old one.
                files[newName_] = files[name_];
                files.erase(name_);
                fs_->written(newName_);
                return true;
            }
            if (folder.empty() || !fs_->folderExists(folder))
                return false;
            const std::u16string target = FolderKey(newName_);
            // Moved files wait here because putting them straight into files could place them
            // ahead of the iterator, where the loop might meet and move them again.
            std::map<std::u16string, std::string> moved;
            for (auto it = files.begin(); it != files.end();) {
                if (Below(it->first, folder)) {
                    // Keeps the part after the old folder: moving "/a" to "/b" turns "/a/c/d" into
                    // "/b/c/d".
                    moved[target + it->first.substr(folder.size())] = it->second;
                    it = files.erase(it);
                } else {
                    ++it;
                }
            }
            // Recorded folders are renamed in place, the moved folder itself included, so empty
            // subfolders move too.
            for (auto& path : folders)
                if (path == folder || Below(path, folder))
                    path = target + path.substr(folder.size());
            for (auto& [path, bytes] : moved) {
                files[path] = bytes;
                fs_->written(path);
            }
            // addParents records what stands before each slash, so the extra "/x" makes it record
            // the target itself as well as its parents.
            fs_->addParents(target + u"/x");
            if (!fs_->folderExists(target))
                folders.push_back(target);
            return true;
        }
        case TfsDirOpTypeUtime:
            // Times can be set for files only; a folder name fails.
            if (!files.count(name_))
                return false;
            fs_->times_[name_] = mtime_;
            return true;
        default:
            return false;
        }
    }

    MemFileSystem* fs_;
    std::u16string name_;
    std::u16string newName_;
    u32 mtime_ = 0;
    PixTfsDirUser* user_ = nullptr;
    TfsDirOpType type_ = TfsDirOpTypeNull;
};

MemFileSystem::MemFileSystem() = default;
MemFileSystem::~MemFileSystem() = default;

int MemFileSystem::runDeferredReads()
{
    std::vector<MemFile*> reads;
    // Taking the list first lets callbacks start new reads without disturbing the loop. While
    // deferral is still on, those wait for the next call. The returned number includes reads that
    // were skipped.
    reads.swap(deferred_);
    for (MemFile* file : reads)
        file->runDeferred();
    return static_cast<int>(reads.size());
}

void MemFileSystem::putFile(const std::u16string& name, const std::string& bytes)
{
    // Writes directly, past failures set with failWrites, and leaves the cached marks alone.
    files_[name] = bytes;
    written(name);
}

void MemFileSystem::written(const std::u16string& name)
{
    times_[name] = now_;
    addParents(name);
}

void MemFileSystem::addParents(const std::u16string& name)
{
    // The search starts at 1 to pass the leading slash: "/a/b/c.xml" records "/a" and "/a/b".
    // Recorded folders remain after their last file is removed.
    for (size_t slash = name.find(u'/', 1); slash != std::u16string::npos; slash = name.find(u'/', slash + 1)) {
        const std::u16string folder = name.substr(0, slash);
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
            folders_.push_back(folder);
    }
}

u32 MemFileSystem::modificationTime(const std::u16string& name) const
{
    auto it = times_.find(name);
    // A name with no recorded time, such as a folder made with mkdir, gives 0.
    return it == times_.end() ? 0 : it->second;
}

// Trims the name first because folderExists compares without trailing slashes.
bool MemFileSystem::hasFolder(const std::u16string& name) const { return folderExists(FolderKey(name)); }

bool MemFileSystem::hasFile(const std::u16string& name) const { return files_.count(name) != 0; }

std::string MemFileSystem::fileBytes(const std::u16string& name) const
{
    auto it = files_.find(name);
    return it == files_.end() ? std::string() : it->second;
}

void MemFileSystem::failReads(const std::u16string& name, TfsResult result, const std::u16string& text)
{
    // Stays in force for later reads of the name; calling again replaces the result and text.
    readFailures_[name] = Failure{result, text};
}

void MemFileSystem::failWrites(const std::u16string& name, TfsResult result, const std::u16string& text)
{
    writeFailures_[name] = Failure{result, text};
}

// The file and line arguments are ignored. The caller must give the object back with
// releaseTfsFile, not delete it.
PiTfsFile* MemFileSystem::newFile(const char*, int) { return new MemFile(this); }

// The request frees itself when started or cancelled, so the caller must do one of the two.
PixTfsStatRequest* MemFileSystem::newTfsStatRequest(const char*, int) { return new MemDirRequest(this, false); }

PixTfsDirListRequest* MemFileSystem::newTfsDirListRequest(const char*, int) { return new MemDirRequest(this, true); }

PixTfsDirOpRequest* MemFileSystem::newTfsDirOpRequest(const char*, int) { return new MemDirOpRequest(this); }

void MemFileSystem::cacheInvalidate(const WChar* name)
{
    const std::u16string key = name ? name : u"";
    invalidated_.push_back(key);
    const std::u16string folder = FolderKey(key);
    // Drops the name itself and the names below it: "/a" covers "/a/b.xml" but not "/ab.xml". An
    // empty name or "/" drops them all.
    std::erase_if(cachedNames_, [&](const std::u16string& n) { return n == key || folder.empty() || Below(n, folder); });
}

bool MemFileSystem::cached(const std::u16string& name) const
{
    return std::find(cachedNames_.begin(), cachedNames_.end(), name) != cachedNames_.end();
}

bool MemFileSystem::removeFile(const WChar* name)
{
    if (!name)
        return false;
    // The recorded time goes with the file, but its folders stay. The result tells whether the
    // file existed.
    times_.erase(name);
    return files_.erase(name) != 0;
}

TfsResult MemFileSystem::mkdir(const WChar* name)
{
    if (!name || !*name)
        return TfsResultHardError;
    const std::u16string folder = FolderKey(name);
    // A file and a folder cannot share a name, while an existing folder counts as success. Parents
    // are not recorded, since folderExists finds them through the longer path.
    if (files_.count(folder))
        return TfsResultHardError;
    if (!folderExists(folder))
        folders_.push_back(folder);
    return TfsResultOk;
}

bool MemFileSystem::folderExists(const std::u16string& folder) const
{
    // Expects a name already trimmed by FolderKey. The top exists even in an empty file system;
    // other folders exist when recorded or when some file or recorded folder lies below them.
    if (folder.empty())
        return true;
    if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end())
        return true;
    for (const auto& [path, bytes] : files_)
        if (Below(path, folder))
            return true;
    for (const auto& path : folders_)
        if (Below(path, folder))
            return true;
    return false;
}
