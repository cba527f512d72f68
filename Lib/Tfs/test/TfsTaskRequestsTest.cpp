/*
 * Runs the requests that read, write, list, remove and copy over three file systems: stdio,
 * asynchronous local and in-memory. The parameterised fixture sets up one of them with a scheduler
 * and a queue on a virtual clock. Its run method starts a request and pumps that clock until an
 * Outcome has counted a completion or an error, so one test body serves requests that finish at
 * once and ones that need several turns. The local systems work in a scratch folder, where copies
 * are checked for bytes, modes and names. Separate tests cover removal with links, a failing child
 * and a very deep tree.
 */
#include "Tfs/TfsTaskRequests.h"

#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "MemFileSystem.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TfsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace tfstest;

namespace {

// Counts the reports instead of setting flags, so that a request reporting twice shows up as 2. It
// must outlive the request it is set on.
class Outcome final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int c, const WChar* t) override
    {
        ++failed;
        code = c;
        text = t ? t : u"";
    }
    bool done() const { return completed + failed > 0; }
    int completed = 0;
    int failed = 0;
    int code = 0;
    std::u16string text;
};

enum class FsKind
{
    Stdio,
    Async,
    Mem,
};

class TfsTasks : public ::testing::TestWithParam<FsKind>
{
protected:
    TfsTasks()
    {
        scheduler = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        switch (GetParam()) {
        case FsKind::Stdio:
            stdio = NewStdioTfsFileSystem();
            fs = stdio->tfsFileSystem();
            break;
        case FsKind::Async:
            async = NewWin32AsyncLocalTfs();
            fs = async->tfsFileSystem();
            break;
        case FsKind::Mem:
            fs = &mem;
            break;
        }
        fs->setEventQueue(vq.queue());
        // The in-memory system keeps the root it starts with, as it has no folder on disk.
        if (GetParam() != FsKind::Mem)
            fs->setRoot(dir.wide().c_str());
    }
    ~TfsTasks() override
    {
        // The scheduler goes first, while the file systems its tasks work on still exist. mem is a
        // plain member and needs no delete.
        scheduler->deleteMe();
        if (stdio)
            stdio->deleteMe();
        if (async)
            async->deleteMe();
    }

    // True once an outcome is in, be it success or failure; false when pumping ends without one.
    // Callers therefore check the counts as well.
    bool run(PixTaskRequest* r, Outcome* o)
    {
        r->setRequester(o);
        r->startRequest();
        return Pump(vq, [&] { return o->done(); });
    }
    std::string read(const std::u16string& path, u32 offset, u32 length)
    {
        // The request fills this in. The chain then belongs to the caller, which copies the bytes
        // out and deletes it.
        PoTbufChain* data = nullptr;
        Outcome o;
        EXPECT_TRUE(run(NewFileReadRequest(fs, path.c_str(), &data, offset, length), &o));
        EXPECT_EQ(o.completed, 1) << Narrow(o.text);
        const std::string bytes = Bytes(data);
        TbufChainDelete(data, TBUF_HERE);
        return bytes;
    }
    void write(const std::u16string& path, const std::string& bytes, bool append = false)
    {
        // The chain made from the bytes is handed to the request and not deleted here. Without
        // append the file is replaced.
        Outcome o;
        EXPECT_TRUE(run(NewFileWriteRequest(fs, path.c_str(), Chain(bytes), append), &o));
        EXPECT_EQ(o.completed, 1) << Narrow(o.text);
    }

    ScratchDir dir;
    VirtualQueue vq;
    MemFileSystem mem;
    PixScheduler* scheduler = nullptr;
    PoStdioTfsFileSystem* stdio = nullptr;
    PoxWin32AsyncLocalTfs* async = nullptr;
    PiTfsFileSystem* fs = nullptr;
};

std::string Pattern(size_t n)
{
    std::string p(n, '\0');
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>(i & 255);
    return p;
}

} // namespace

TEST_P(TfsTasks, ReadRangesAndAppend)
{
    const std::string p = Pattern(70000);
    write(u"/t/file", p);
    EXPECT_EQ(read(u"/t/file", 30000, TfsReadLengthInfinity), p.substr(30000));
    EXPECT_EQ(read(u"/t/file", 25000, 30000), p.substr(25000, 30000));
    write(u"/t/file", p, true);
    // 70000 is not a multiple of 256: the second copy starts with byte 0, where an unbroken
    // pattern would go on with 70000 - 273 * 256 = 112. Bytes lost or repeated at the seam would
    // therefore show.
    EXPECT_EQ(read(u"/t/file", 0, TfsReadLengthInfinity), p + p);
    Outcome missing;
    PoTbufChain* data = nullptr;
    ASSERT_TRUE(run(NewFileReadRequest(fs, u"/t/none", &data, 0, TfsReadLengthInfinity), &missing));
    EXPECT_EQ(missing.failed, 1);
    EXPECT_EQ(missing.code, TfsResultHardError);
    // A failed read leaves the caller's pointer null, so there is nothing to delete.
    EXPECT_EQ(data, nullptr);
}

TEST_P(TfsTasks, ListingAppendsEntriesAndAnEmptyFolderLeavesTheListUnchanged)
{
    write(u"/l/a", "1");
    write(u"/l/b", "2");
    EXPECT_EQ(fs->mkdir(u"/l/empty"), TfsResultOk);
    TfsDirectoryList list;
    Outcome o;
    ASSERT_TRUE(run(NewTfsDirListRequest(fs, u"/l", &list, true), &o));
    EXPECT_EQ(o.completed, 1);
    std::vector<std::u16string> names;
    for (TfsDirectoryListNode* n = list.head(); n; n = n->next) {
        const std::u16string name = n->entry.name;
        // Keeps the part after the last slash. Without a slash rfind gives npos, and adding 1
        // wraps to 0, which keeps the whole name.
        names.push_back(name.substr(name.rfind(u'/') + 1));
    }
    // Looks for the wanted names instead of comparing whole lists, since a listing may also hold
    // the dot entries.
    for (const char16_t* want : {u"a", u"b", u"empty"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << Narrow(want);
    const u32 before = list.count();
    Outcome o2;
    // A null list is accepted: the request completes and its entries go nowhere.
    ASSERT_TRUE(run(NewTfsDirListRequest(fs, u"/l/empty", nullptr, false), &o2));
    EXPECT_EQ(o2.completed, 1);
    EXPECT_EQ(list.count(), before);
    Outcome missing;
    ASSERT_TRUE(run(NewTfsDirListRequest(fs, u"/l/none", &list, false), &missing));
    EXPECT_EQ(missing.failed, 1);
    // An absent folder gives code 1 here, unlike the TfsResultHardError, 2, that reading an absent
    // file gives.
    EXPECT_EQ(missing.code, 1);
}

TEST_P(TfsTasks, RecursiveRemovalRemovesTheTree)
{
    write(u"/Foo/a", "1");
    write(u"/Foo/Sub/b", "2");
    write(u"/Foo/Sub/Deeper/c", "3");
    Outcome o;
    ASSERT_TRUE(run(NewTfsRmRequest(scheduler, fs, u"/Foo", true), &o));
    EXPECT_EQ(o.completed, 1) << Narrow(o.text);
    TfsDirectoryList list;
    Outcome gone;
    // The tree is known to be gone because listing its top folder now fails.
    ASSERT_TRUE(run(NewTfsDirListRequest(fs, u"/Foo", &list, false), &gone));
    EXPECT_EQ(gone.failed, 1);
}

TEST_P(TfsTasks, CancelledRequestsReportNothing)
{
    write(u"/c/a", "1");
    Outcome o;
    PixTaskRequest* rm = NewTfsRmRequest(scheduler, fs, u"/c", true);
    rm->setRequester(&o);
    // Cancelled before being started, as is the listing below. Neither may report to the shared
    // outcome.
    rm->cancelRequest();
    PixTaskRequest* list = NewTfsDirListRequest(fs, u"/c", nullptr, false);
    list->setRequester(&o);
    list->cancelRequest();
    PoTbufChain* data = nullptr;
    PixTaskRequest* r = NewFileReadRequest(fs, u"/c/a", &data, 0, TfsReadLengthInfinity);
    r->setRequester(&o);
    r->startRequest();
    // A read that already finished must not be cancelled; its chain has been delivered and is
    // deleted here instead.
    if (!o.done())
        r->cancelRequest();
    else
        TbufChainDelete(data, TBUF_HERE);
    // Two virtual seconds in twenty steps, so that a late callback from a cancelled request has
    // time to appear.
    for (int i = 0; i < 20; ++i)
        vq.advance(0.1);
    EXPECT_LE(o.completed, 1);  // the stdio and memory reads finish inside startRequest
    EXPECT_EQ(o.failed, 0);
}

TEST_P(TfsTasks, FunctionalTestsPass)
{
    // The in-memory system is given an absolute path; the local ones take a name relative to their
    // root.
    const std::u16string base = GetParam() == FsKind::Mem ? u"/base" : u"base";
    Outcome functional, listing, copy;
    TfsRunFunctionalTest(fs, base.c_str(), scheduler, &functional);
    // The three runs share the same base folder, so each is awaited before the next one starts.
    ASSERT_TRUE(Pump(vq, [&] { return functional.done(); }));
    EXPECT_EQ(functional.completed, 1) << Narrow(functional.text);
    RunTfsDirListTest(fs, base.c_str(), scheduler, &listing);
    ASSERT_TRUE(Pump(vq, [&] { return listing.done(); }));
    EXPECT_EQ(listing.completed, 1) << Narrow(listing.text);
    MemFileSystem other;
    RunTfsCpTest(fs, base.c_str(), &other, scheduler, &copy);
    ASSERT_TRUE(Pump(vq, [&] { return copy.done(); }));
    EXPECT_EQ(copy.completed, 1) << Narrow(copy.text);
}

namespace {

namespace fs = std::filesystem;

// Keeps the nine permission bits and drops others, such as a set-group-ID bit inherited from a
// parent folder.
unsigned ModeOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; }

// Every name below root, as "name" or "folder/name", sorted.
std::vector<std::string> Names(const fs::path& root)
{
    std::vector<std::string> names;
    // The iterator lists a link to a folder but does not enter it, so a link that was copied would
    // appear as one extra name.
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A copy writes each file as a replace does: the bytes of the source; a new file with mode 0600;
// an existing target found without regard to case keeps its name and mode; folders only where a
// file goes; no temporaries left; links to folders left out.
TEST_P(TfsTasks, CopyWritesFilesAsReplacesDo)
{
    if (GetParam() == FsKind::Mem)
        GTEST_SKIP() << "modes, case and links are the local file systems'";
    // f0 is empty and must still be created in the target, though there are no bytes to write.
    for (int i = 0; i < 30; ++i)
        dir.put("src/f" + std::to_string(i), Pattern(static_cast<size_t>(i) * 997));  // 0 to 28,913 bytes
    dir.put("src/Upper", "new upper content");
    dir.put("src/sub/deep/g", Pattern(70000));
    // Before "::" the compiler looks just for namespaces and types, so fs:: means the alias here,
    // although a plain fs in these tests is the fixture's file system.
    fs::create_directories(dir.path() / "src/empty");
    fs::create_directory_symlink("sub", dir.path() / "src/folderlink");  // below the root
    dir.put("dst/upper", "old");
    // 0640 cannot be confused with the 0600 of a new file, so the later check shows that the
    // existing mode was kept.
    fs::permissions(dir.path() / "dst/upper", fs::perms(0640));

    Outcome o;
    PixTfsCpRequest* cp = NewTfsCpRequest();
    cp->setSourceFileSystem(fs);
    cp->setDestinationFileSystem(fs);
    cp->setSourcePath(u"src");
    cp->setDestinationPath(u"dst");
    cp->setScheduler(scheduler);
    ASSERT_TRUE(run(cp, &o));
    ASSERT_EQ(o.completed, 1) << Narrow(o.text);

    for (int i = 0; i < 30; ++i) {
        const std::string name = "dst/f" + std::to_string(i);
        EXPECT_EQ(dir.get(name), Pattern(static_cast<size_t>(i) * 997)) << name;
        EXPECT_EQ(ModeOf(dir.path() / name), 0600u) << name;
    }
    EXPECT_EQ(dir.get("dst/upper"), "new upper content");
    EXPECT_EQ(ModeOf(dir.path() / "dst/upper"), 0640u);
    EXPECT_EQ(dir.get("dst/sub/deep/g"), Pattern(70000));
    EXPECT_EQ(ModeOf(dir.path() / "dst/sub"), 0700u);
    // The empty folder and the folder link are absent on purpose. The comparison is exact, so a
    // leftover temporary would fail it too.
    std::vector<std::string> expected = {"sub", "sub/deep", "sub/deep/g", "upper"};
    for (int i = 0; i < 30; ++i)
        expected.push_back("f" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path() / "dst"), expected);
}

// The first file that cannot be copied ends the copy with the file system's error: the files
// listed before it are in place, the ones after it are not, and nothing half-made is left.
TEST_P(TfsTasks, CopyStopsAtTheFirstFileThatFails)
{
    if (GetParam() == FsKind::Mem)
        GTEST_SKIP() << "links are the local file systems'";
    ScratchDir outside;
    outside.put("secret", "outside the root");
    for (int i = 0; i < 12; ++i)
        dir.put("src/f" + std::to_string(i), "file " + std::to_string(i));
    // The link sits inside the source but leads out of the root, so opening it for the copy is
    // refused.
    fs::create_symlink(outside.path() / "secret", dir.path() / "src/leak");

    Outcome o;
    PixTfsCpRequest* cp = NewTfsCpRequest();
    cp->setSourceFileSystem(fs);
    cp->setDestinationFileSystem(fs);
    cp->setSourcePath(u"src");
    cp->setDestinationPath(u"dst");
    cp->setScheduler(scheduler);
    ASSERT_TRUE(run(cp, &o));
    ASSERT_EQ(o.failed, 1);
    EXPECT_EQ(o.code, TfsResultHardError);
    // The wording is checked for stdio alone; the asynchronous system is held to the code.
    if (GetParam() == FsKind::Stdio)
        EXPECT_EQ(o.text, u"Bad filename");

    // The listing is the folder's own order.
    std::vector<std::string> before;
    // Directory order is up to the operating system, so the expected set is worked out from the
    // disk: if leak comes third, exactly the two files before it must have been copied.
    for (const auto& e : fs::directory_iterator(dir.path() / "src")) {
        if (e.path().filename() == "leak")
            break;
        before.push_back(e.path().filename().string());
    }
    std::sort(before.begin(), before.end());
    // When leak is listed first no file is written, and since folders are made just for files, the
    // target folder does not exist.
    if (before.empty())
        EXPECT_FALSE(fs::exists(dir.path() / "dst"));
    else
        EXPECT_EQ(Names(dir.path() / "dst"), before);
    // The digits after the "f" give the content: f7 holds "file 7".
    for (const std::string& name : before)
        EXPECT_EQ(dir.get("dst/" + name), "file " + name.substr(1));
}

// Two source files whose names differ only in case land in one target, as one replace after the
// other does: the name of the first listed, the content of the second.
TEST_P(TfsTasks, CopyOfNamesThatDifferInCaseReplacesInListingOrder)
{
    if (GetParam() == FsKind::Mem)
        GTEST_SKIP() << "case lookup is the local file systems'";
    dir.put("src/Twin", "upper");
    dir.put("src/twin", "lower");
    std::vector<std::string> order;
    for (const auto& e : fs::directory_iterator(dir.path() / "src"))
        order.push_back(e.path().filename().string());
    // Needs a disk that tells the two names apart; otherwise there would be one entry and nothing
    // to test.
    ASSERT_EQ(order.size(), 2u);

    Outcome o;
    PixTfsCpRequest* cp = NewTfsCpRequest();
    cp->setSourceFileSystem(fs);
    cp->setDestinationFileSystem(fs);
    cp->setSourcePath(u"src");
    cp->setDestinationPath(u"dst");
    cp->setScheduler(scheduler);
    ASSERT_TRUE(run(cp, &o));
    ASSERT_EQ(o.completed, 1) << Narrow(o.text);
    // If the order is twin, Twin, the first creates dst/twin and the second finds it without
    // regard to case and replaces its content, leaving "upper" under the name twin.
    EXPECT_EQ(Names(dir.path() / "dst"), std::vector<std::string>{order[0]});
    EXPECT_EQ(dir.get("dst/" + order[0]), order[1] == "Twin" ? "upper" : "lower");
}

INSTANTIATE_TEST_SUITE_P(AllFs, TfsTasks, ::testing::Values(FsKind::Stdio, FsKind::Async, FsKind::Mem),
                         [](const auto& info) {
                             // Names the instances by file system, as in
                             // AllFs/TfsTasks.ReadRangesAndAppend/Stdio, instead of by index.
                             return info.param == FsKind::Stdio ? "Stdio" : info.param == FsKind::Async ? "Async" : "Mem";
                         });

TEST(TfsRemoval, LeavesASymlinkedOutsideFolderIntact)
{
    ScratchDir dir;
    ScratchDir outside;
    outside.put("keep/precious", "data");
    dir.put("Foo/a", "1");
    // Removal has to delete the link itself. Descending through it would delete the precious file
    // outside the root.
    std::filesystem::create_directory_symlink(outside.at("keep"), dir.at("Foo/link"));
    VirtualQueue vq;
    PixScheduler* scheduler = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    PiTfsFileSystem* fs = stdio->tfsFileSystem();
    fs->setEventQueue(vq.queue());
    fs->setRoot(dir.wide().c_str());
    Outcome o;
    PixTaskRequest* rm = NewTfsRmRequest(scheduler, fs, u"Foo", true);
    rm->setRequester(&o);
    rm->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return o.done(); }));
    EXPECT_EQ(o.completed, 1) << Narrow(o.text);
    EXPECT_FALSE(dir.exists("Foo"));
    EXPECT_EQ(outside.get("keep/precious"), "data");
    scheduler->deleteMe();
    stdio->deleteMe();
}

namespace {

// A memory file system whose unlink of one name fails.
class FailingUnlinkFs final : public PiTfsFileSystem
{
public:
    // inner is borrowed and must outlive this object. Calls pass straight through except folder
    // operations, which are wrapped so that one unlink can be made to fail.
    FailingUnlinkFs(MemFileSystem* inner, std::u16string failing) : inner_(inner), failing_(std::move(failing)) {}
    void setEventQueue(PiEventQueue* q) override { inner_->setEventQueue(q); }
    PiTfsFile* newFile(const char* f, int l) override { return inner_->newFile(f, l); }
    PixTfsStatRequest* newTfsStatRequest(const char* f, int l) override { return inner_->newTfsStatRequest(f, l); }
    PixTfsDirListRequest* newTfsDirListRequest(const char* f, int l) override
    {
        return inner_->newTfsDirListRequest(f, l);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* f, int l) override
    {
        return new Op(inner_->newTfsDirOpRequest(f, l), failing_);
    }
    void cacheInvalidate(const WChar* n) override { inner_->cacheInvalidate(n); }
    bool removeFile(const WChar* n) override { return inner_->removeFile(n); }
    TfsResult mkdir(const WChar* n) override { return inner_->mkdir(n); }
    void setRoot(const WChar* r) override { inner_->setRoot(r); }
    const WChar* getRoot() override { return inner_->getRoot(); }

private:
    // Is both the operation and its startable request, so request() returns the object itself and
    // startRequest can step in before the inner request runs.
    class Op final : public PixTfsDirOpRequest, public PixRequest
    {
    public:
        Op(PixTfsDirOpRequest* inner, const std::u16string& failing) : inner_(inner), failing_(failing) {}
        void setName(const WChar* n) override
        {
            // Kept as well as passed on, because the choice made in startRequest needs both the
            // name and the type, whichever was set first.
            name_ = n;
            inner_->setName(n);
        }
        void setNewName(const WChar* n) override { inner_->setNewName(n); }
        void setTimes(u32 m, u32 a) override { inner_->setTimes(m, a); }
        void setUser(PixTfsDirUser* u) override
        {
            user_ = u;
            inner_->setUser(u);
        }
        void setOpType(TfsDirOpType t) override
        {
            type_ = t;
            inner_->setOpType(t);
        }
        void setAuthDoid(u64 d) override { inner_->setAuthDoid(d); }
        PixRequest* request() override { return this; }
        void startRequest() override
        {
            // Just an unlink of this exact name fails; other operations on it, and unlinks of
            // other names, run as usual.
            if (type_ == TfsDirOpTypeUnlink && name_ == failing_) {
                inner_->request()->cancelRequest();
                user_->onTfsDirOpError(inner_, u"unable to perform file operation");
            } else {
                inner_->request()->startRequest();
            }
            // The wrapper deletes itself when started or cancelled, so a caller must do one of the
            // two, once, and not touch it afterwards.
            delete this;
        }
        void cancelRequest() override
        {
            inner_->request()->cancelRequest();
            delete this;
        }

    private:
        PixTfsDirOpRequest* inner_;
        std::u16string failing_;
        std::u16string name_;
        PixTfsDirUser* user_ = nullptr;
        TfsDirOpType type_ = TfsDirOpTypeNull;
    };
    MemFileSystem* inner_;
    std::u16string failing_;
};

} // namespace

TEST(TfsRemoval, ChildFailureLeavesTheFolderAndReportsIt)
{
    VirtualQueue vq;
    PixScheduler* scheduler = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    MemFileSystem mem;
    mem.putFile(u"/d/a", "1");
    mem.putFile(u"/d/b", "2");
    mem.putFile(u"/d/c", "3");
    FailingUnlinkFs fs(&mem, u"/d/b");
    Outcome o;
    PixTaskRequest* rm = NewTfsRmRequest(scheduler, &fs, u"/d", true);
    rm->setRequester(&o);
    rm->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return o.done(); }));
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(o.text, u"unable to perform file operation");
    // The files are taken in order and removal stops at the first failure: a is gone, b could not
    // be removed, c was not tried and the folder stays.
    EXPECT_FALSE(mem.hasFile(u"/d/a"));
    EXPECT_TRUE(mem.hasFile(u"/d/b"));
    EXPECT_TRUE(mem.hasFile(u"/d/c"));
    EXPECT_TRUE(mem.hasFolder(u"/d"));
    scheduler->deleteMe();
}

TEST(TfsRemoval, StopsBeyondSixtyFourFolders)
{
    VirtualQueue vq;
    PixScheduler* scheduler = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    MemFileSystem mem;
    std::u16string deep = u"/top";
    // 70 folders below /top, which is more than the 64 that removal will follow.
    for (int i = 0; i < 70; ++i)
        deep += u"/d";
    mem.putFile(deep + u"/f", "x");
    Outcome o;
    PixTaskRequest* rm = NewTfsRmRequest(scheduler, &mem, u"/top", true);
    rm->setRequester(&o);
    rm->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return o.done(); }));
    EXPECT_EQ(o.failed, 1);
    // The walk must get to the bottom before it can delete anything on this single branch, so
    // giving up on the way down leaves the file in place.
    EXPECT_TRUE(mem.hasFile(deep + u"/f"));
    scheduler->deleteMe();
}
