// Functional tests of a file system, run in fibers with the task requests.
#include "Tfs/TfsTaskRequests.h"

#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"TfsFunctionalTest");

// Byte i is i & 255, so the values run 0 to 255 and start again. For 70000 bytes the last one is
// 111, and a read that is shifted by anything but a multiple of 256 compares unequal.
std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i & 255);
    return bytes;
}

PoTbufChain* ChainOf(const std::string& bytes)
{
    if (bytes.empty())
        return MakeTbufChain(0, TBUF_HERE);
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(bytes.data(), static_cast<u32>(bytes.size()));
    return out.getTbufChain();
}

// Copies the bytes out and leaves the chain with the caller, who still has to delete it.
std::string BytesOf(const PoTbufChain* chain)
{
    std::string bytes(TbufChainLength(chain), '\0');
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

// Lowest byte first, whatever the machine's byte order: 258 gives the bytes 2, 1, 0, 0.
std::string Word(u32 n)
{
    return std::string{static_cast<char>(n & 255), static_cast<char>(n >> 8 & 255), static_cast<char>(n >> 16 & 255),
                       static_cast<char>(n >> 24 & 255)};
}

// The clock's time ends the name, so that runs started at different times work on different paths.
// A null base counts as empty, and the path then starts with "/".
std::u16string Folder(const WChar* base, const char16_t* kind, const char16_t* leaf)
{
    WChar text[512];
    SnprintfU(text, 512, u"%s/%s/%s-%f", base ? base : u"", kind, leaf, PlatformDefaultTimeClock()->time());
    return text;
}

// One test: its steps run in a fiber; the outcome is logged and reported.
class FunctionalTest : public PixTask, public PixRequester
{
public:
    // The label is kept as a pointer, not copied, so it must outlive the test; string literals do.
    // The requester may be null, and then the outcome is only logged.
    FunctionalTest(const char16_t* label, PixRequester* requester) : label_(label), requester_(requester) {}
    // The object is both the fiber's task and its requester. It must be registered as requester
    // before the start, or an early outcome could be missed.
    void start(PixScheduler* scheduler)
    {
        PixTaskRequest* fiber = scheduler->newFiber(this);
        fiber->setRequester(this);
        fiber->startRequest();
    }
    StringId name() override { return StringId(label_); }
    // The fiber is done with the task: the outcome it reported goes on.
    void deleteMe() override
    {
        // Everything needed after "delete this" is copied to locals first, because the requester
        // is called when the members are gone. Calling it last also means that it never sees a
        // half-finished test. Without a reported outcome it is not called at all.
        PixRequester* r = reported_ ? requester_ : nullptr;
        const bool failed = failed_;
        const int code = code_;
        const std::u16string text = text_;
        delete this;
        if (r && failed)
            r->onRequestError(code, text.c_str());
        else if (r)
            r->onRequestComplete();
    }

    void onRequestComplete() override
    {
        ZLOG(sLog, 4, u"%s::onRequestComplete\n", label_);
        reported_ = true;
    }
    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 2, u"%s::onRequestError: %d, %s\n", label_, code, text);
        reported_ = true;
        failed_ = true;
        code_ = code;
        // Copied, since the text is passed on only later, in deleteMe.
        text_ = text ? text : u"";
    }

protected:
    virtual ~FunctionalTest() = default;

    // Every result but completion counts as false, so the run methods can chain steps with || and
    // stop at the first failure.
    bool ok(PixFiber* f, PixTaskRequest* r) { return f->wait(r) == WaitResultCompleted; }
    bool write(PixFiber* f, PiTfsFileSystem* fs, const std::u16string& path, const std::string& bytes, bool append = false)
    {
        return ok(f, NewFileWriteRequest(fs, path.c_str(), ChainOf(bytes), append));
    }
    // Reads and compares; a mismatch is an error with the text.
    bool check(PixFiber* f, PiTfsFileSystem* fs, const std::u16string& path, u32 offset, u32 length,
               const std::string& expected, const char16_t* bad)
    {
        PoTbufChain* data = nullptr;
        if (!ok(f, NewFileReadRequest(fs, path.c_str(), &data, offset, length)))
            return false;
        // Comparing strings compares the lengths too, so a read that returns too few or too many
        // bytes fails as well.
        const bool same = BytesOf(data) == expected;
        TbufChainDelete(data, TBUF_HERE);
        if (!same)
            f->postError(bad, 1);
        return same;
    }
    // The new name is set only when one is given, as for a rename; unlinking leaves it unset.
    bool op(PixFiber* f, PiTfsFileSystem* fs, TfsDirOpType type, const std::u16string& path,
            const std::u16string& newName = u"")
    {
        PixTfsDirOpTaskRequest* r = NewTfsDirOpTaskRequest(fs, __FILE__, __LINE__);
        r->setName(path.c_str());
        if (!newName.empty())
            r->setNewName(newName.c_str());
        r->setOpType(type);
        return ok(f, r);
    }

    const char16_t* label_;
    PixRequester* requester_;
    // Set by both callbacks; failed_ then tells an error from a completion.
    bool reported_ = false;
    bool failed_ = false;
    int code_ = 0;
    std::u16string text_;
};

// Takes one file through its life: absent, written, overwritten, appended to, read in ranges and
// unlinked.
class TfsFunctionalTest final : public FunctionalTest
{
public:
    TfsFunctionalTest(PiTfsFileSystem* fs, const WChar* base, PixRequester* requester)
        : FunctionalTest(u"TfsFunctionalTest", requester), fs_(fs),
          file_(Folder(base, u"tfsfunctionaltest", u"functionaltestfile"))
    {
    }

private:
    void run(PixFiber* f) override
    {
        // The file must not exist yet, so both probes, a read and then an unlink, have to fail; a
        // success ends the test with an error.
        for (int probe = 0; probe < 2; ++probe) {
            const bool found = probe == 0 ? ok(f, NewFileReadRequest(fs_, file_.c_str(), &scratch_, 0, TfsReadLengthInfinity))
                                          : op(f, fs_, TfsDirOpTypeUnlink, file_);
            TbufChainDelete(scratch_, TBUF_HERE);
            // Reset so that the second pass does not delete the same chain again.
            scratch_ = nullptr;
            if (found) {
                f->postError(u"error, file should not exist, but does", 1);
                return;
            }
            // The failure was the expected result here, so it must not stay on the fiber as the
            // test's own error.
            f->clearError();
        }
        const std::string p = Pattern(70000);
        // The append must give 140000 bytes, with byte 70000 starting again at 0 where an unbroken
        // pattern would have 112. The file is then rewritten to 70000 bytes before each range
        // read: from 30000 to the end (40000 bytes, the first being 48), the first 45000, and
        // 25000 up to 54999.
        if (!write(f, fs_, file_, p) || !check(f, fs_, file_, 0, TfsReadLengthInfinity, p, u"bad read") ||
            !write(f, fs_, file_, p) || !write(f, fs_, file_, p, true) ||
            !check(f, fs_, file_, 0, TfsReadLengthInfinity, p + p, u"bad read") || !write(f, fs_, file_, p) ||
            !check(f, fs_, file_, 30000, TfsReadLengthInfinity, p.substr(30000), u"bad read") ||
            !write(f, fs_, file_, p) || !check(f, fs_, file_, 0, 45000, p.substr(0, 45000), u"bad read") ||
            !write(f, fs_, file_, p) || !check(f, fs_, file_, 25000, 30000, p.substr(25000, 30000), u"bad read"))
            return;
        // Reached only when all checks passed; after a failure the file stays on disk.
        op(f, fs_, TfsDirOpTypeUnlink, file_);
    }

    PiTfsFileSystem* fs_;
    std::u16string file_;
    PoTbufChain* scratch_ = nullptr;
};

// Builds a small tree, then renames, unlinks and removes parts of it with listings in between. The
// listings go to the log and are not compared; the test passes when each operation completes.
class TfsDirListTest final : public FunctionalTest
{
public:
    TfsDirListTest(PiTfsFileSystem* fs, const WChar* base, PixScheduler* scheduler, PixRequester* requester)
        : FunctionalTest(u"TfsDirListTest", requester), fs_(fs), scheduler_(scheduler),
          root_(Folder(base, u"tfsdirlisttest", u"test"))
    {
    }

private:
    bool list(PixFiber* f, const std::u16string& path)
    {
        // Lives on the fiber's stack, which works because ok() waits for the request before this
        // method returns.
        TfsDirectoryList entries;
        if (!ok(f, NewTfsDirListRequest(fs_, path.c_str(), &entries, true)))
            return false;
        ZLOG(sLog, 6, u"TfsDirListTest::listDirectory: got result for directory %s\n", path.c_str());
        for (TfsDirectoryListNode* n = entries.head(); n; n = n->next)
            ZLOG(sLog, 6, u"TfsDirListTest::listDirectory: %s, isDir %d, isRegFile %d, size %u, mtime %u\n",
                 n->entry.name, n->entry.stat.isDir, n->entry.stat.isRegFile, n->entry.stat.size,
                 n->entry.stat.modificationTime);
        return true;
    }
    bool rm(PixFiber* f, const std::u16string& path)
    {
        return ok(f, NewTfsRmRequest(scheduler_, fs_, path.c_str(), true));
    }
    void run(PixFiber* f) override
    {
        // No step creates a folder, so the writes rely on the file system making the missing
        // parents, such as "/d1/d2".
        const char16_t* names[] = {u"/f1",    u"/f2",    u"/f3",    u"/d1/f1",    u"/d1/f2",    u"/d1/f3",
                                   u"/d1/d1/f1", u"/d1/d1/f2", u"/d1/d1/f3", u"/d1/d2/f1", u"/d1/d2/f2", u"/d1/d2/f3",
                                   u"/d2/f1", u"/d2/f2", u"/d2/f3", u"/d99/f1", u"/d99/f2", u"/d99/f3"};
        const std::string p = Pattern(70000);
        u32 n = 0;
        for (const char16_t* name : names) {
            ++n;
            std::string bytes;
            // File n starts with n copies of its number, 4n bytes, so that each size is different:
            // "/f1" has 70004 bytes and the 18th, "/d99/f3", has 70072.
            for (u32 k = 0; k < n; ++k)
                bytes += Word(n);
            if (!write(f, fs_, root_ + name, bytes + p))
                return;
        }
        const std::u16string d1 = root_ + u"/d1";
        // The order matters: "/d1" loses "f2" and its subfolder "d1" but still holds "newf1", "f3"
        // and "d2" when it is removed itself, so the last removal works on a folder that is not
        // empty.
        if (!list(f, d1) || !op(f, fs_, TfsDirOpTypeRename, d1 + u"/f1", d1 + u"/newf1") ||
            !op(f, fs_, TfsDirOpTypeUnlink, d1 + u"/f2") || !list(f, d1) || !rm(f, d1 + u"/d1") || !list(f, d1) ||
            !rm(f, d1) || !list(f, root_))
            return;
        rm(f, root_);
    }

    PiTfsFileSystem* fs_;
    PixScheduler* scheduler_;
    std::u16string root_;
};

// Copies a tree from one file system to another, or within one, and reads each copied file back.
class TfsCpRequestTest final : public FunctionalTest
{
public:
    TfsCpRequestTest(PiTfsFileSystem* source, const WChar* base, PiTfsFileSystem* destination,
                     PixScheduler* scheduler, PixRequester* requester)
        : FunctionalTest(u"TfsCpRequestTest", requester), source_(source), destination_(destination),
          scheduler_(scheduler), root_(Folder(base, u"tfscptest", u"test"))
    {
    }

private:
    void run(PixFiber* f) override
    {
        const std::u16string src = root_ + u"/source";
        const std::u16string dst = root_ + u"/destination";
        // The second file lies one folder deeper, so the copy has to descend and recreate "/a".
        const char16_t* files[] = {u"/file1", u"/a/file2", u"/file3"};
        const char16_t* bad[] = {u"error, read bad test data 1", u"error, read bad test data 2",
                                 u"error, read bad test data 3"};
        std::vector<std::string> contents;
        for (u32 k = 1; k <= 3; ++k) {
            // The leading number tells the files apart, as the 25600 pattern bytes after it are
            // the same in each. Every file has 25604 bytes, and contents[k - 1] belongs to files[k
            // - 1].
            contents.push_back(Word(k) + Pattern(25600));
            if (!write(f, source_, src + files[k - 1], contents.back()))
                return;
        }
        PixTfsCpRequest* cp = NewTfsCpRequest();
        cp->setSourceFileSystem(source_);
        cp->setSourcePath(src.c_str());
        cp->setDestinationFileSystem(destination_);
        cp->setDestinationPath(dst.c_str());
        cp->setScheduler(scheduler_);
        if (!ok(f, cp))
            return;
        for (int k = 0; k < 3; ++k)
            if (!check(f, destination_, dst + files[k], 0, TfsReadLengthInfinity, contents[k], bad[k]))
                return;
        // Source and destination both lie under root_, so with a single file system this one
        // removal takes both.
        if (!ok(f, NewTfsRmRequest(scheduler_, source_, root_.c_str(), true)))
            return;
        // A different destination has its own root_ to remove; on the same file system the folder
        // is already gone.
        if (destination_ != source_)
            ok(f, NewTfsRmRequest(scheduler_, destination_, root_.c_str(), true));
    }

    PiTfsFileSystem* source_;
    PiTfsFileSystem* destination_;
    PixScheduler* scheduler_;
    std::u16string root_;
};

} // namespace

// The test deletes itself when its fiber is done, so nothing is returned to the caller. The file
// system, scheduler and requester are kept as plain pointers and must live until then.
void TfsRunFunctionalTest(PiTfsFileSystem* fs, const WChar* base, PixScheduler* scheduler, PixRequester* requester)
{
    (new TfsFunctionalTest(fs, base, requester))->start(scheduler);
}

void RunTfsDirListTest(PiTfsFileSystem* fs, const WChar* base, PixScheduler* scheduler, PixRequester* requester)
{
    (new TfsDirListTest(fs, base, scheduler, requester))->start(scheduler);
}

// The same base, and so the same folder name, is used on both file systems.
void RunTfsCpTest(PiTfsFileSystem* source, const WChar* base, PiTfsFileSystem* destination, PixScheduler* scheduler,
                  PixRequester* requester)
{
    (new TfsCpRequestTest(source, base, destination, scheduler, requester))->start(scheduler);
}
