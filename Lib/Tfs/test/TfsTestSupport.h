// Helpers for file-system tests: a scratch folder, and users that record every callback.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tfstest {

// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchDir
{
public:
    // Two numbers from the random device go into the name, so that test programs running at the
    // same time do not end up sharing a folder.
    ScratchDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tfstest-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::u16string wide() const { return path_.u16string(); }
    std::string at(const std::string& rel) const { return (path_ / rel).string(); }
    // Creates missing parent folders and replaces the whole content of an existing file; binary
    // mode keeps line ends as given.
    void put(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary) << bytes;
    }
    // Creates a missing file but, unlike put(), no missing folder.
    void append(const std::string& rel, const std::string& bytes) const
    {
        std::ofstream(path_ / rel, std::ios::binary | std::ios::app) << bytes;
    }
    // A file that cannot be opened reads as an empty string; exists() tells a missing file from an
    // empty one.
    std::string get(const std::string& rel) const
    {
        std::ifstream in(path_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(path_ / rel); }

private:
    std::filesystem::path path_;
};

inline PoTbufChain* Chain(const std::string& bytes)
{
    if (bytes.empty())
        return MakeTbufChain(0, TBUF_HERE);
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(bytes.data(), static_cast<u32>(bytes.size()));
    return out.getTbufChain();
}

// Copies the data and leaves the chain to the caller, which is why onReadComplete still deletes it
// afterwards.
inline std::string Bytes(const PoTbufChain* chain)
{
    std::string bytes(TbufChainLength(chain), '\0');
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

// Records the callbacks of one file, in order ("read 0 5", "eof", "readerror 2 text", ...).
class FileRecorder final : public PiTfsFileUser
{
public:
    // The recorder owns data, so it takes the length and the bytes before deleting the chain.
    void onReadComplete(PiTfsFile*, u32 offset, PoTbufChain* data) override
    {
        events.push_back("read " + std::to_string(offset) + " " + std::to_string(TbufChainLength(data)));
        bytes += Bytes(data);
        offsets.push_back(offset);
        TbufChainDelete(data, TBUF_HERE);
        // The hook comes last so that it sees this read in events, bytes and offsets.
        if (onRead)
            onRead();
    }
    // The number after the offset is the TfsResult: a missing file read from offset 0 gives
    // "readerror 0 2". details must not be null, since a std::u16string is assigned from it.
    void onReadError(PiTfsFile*, u32 offset, TfsResult result, const WChar* details) override
    {
        events.push_back("readerror " + std::to_string(offset) + " " + std::to_string(result));
        text = details;
    }
    void onEndOfFile(PiTfsFile*) override
    {
        events.push_back("eof");
        if (onEof)
            onEof();
    }
    void onWriteComplete(PiTfsFile*) override { events.push_back("write"); }
    void onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        events.push_back("writeerror " + std::to_string(result));
        text = details;
    }
    void onCacheInvalidateComplete(PiTfsFile*) override { events.push_back("invalidate"); }
    void onCacheInvalidateError(PiTfsFile*, const WChar* details) override
    {
        events.push_back("invalidateerror");
        text = details;
    }
    std::vector<std::string> events;
    std::vector<u32> offsets;
    // Data of all reads joined in order of arrival, not sorted by offset; offsets has one entry
    // for each of those reads.
    std::string bytes;
    std::u16string text;
    std::function<void()> onRead;
    std::function<void()> onEof;
};

// Records stat, listing and folder-operation callbacks.
class DirRecorder final : public PixTfsDirUser
{
public:
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf s) override
    {
        events.push_back("stat");
        stat = s;
    }
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode code, const WChar* details) override
    {
        events.push_back("staterror " + std::to_string(code));
        text = details;
    }
    // The closing call with count 0 is recorded in batches too: calls with 20, 5 and 0 entries
    // leave batches as 20, 5, 0, entries with 25 elements and one "listed" event.
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* e, u32 count) override
    {
        batches.push_back(count);
        for (u32 i = 0; i < count; ++i)
            entries.push_back(e[i]);
        if (count == 0)
            events.push_back("listed");
    }
    void onTfsDirListError(PixTfsDirListRequest*, const WChar* details) override
    {
        events.push_back("listerror");
        text = details;
    }
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name) override
    {
        events.push_back("op");
        text = name;
    }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details) override
    {
        events.push_back("operror");
        text = details;
    }
    std::vector<std::string> events;
    std::vector<u32> batches;
    std::vector<TfsDirectoryEntry> entries;
    TfsStatBuf stat{};
    std::u16string text;
    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
};

// Each code unit outside ASCII becomes one '?', so a character stored as a surrogate pair gives
// two.
inline std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace tfstest

#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tfstest {

// Runs the queue's due events until done() holds, waiting a millisecond at a time for worker
// threads (at most about five seconds).
template <class Done>
bool Pump(VirtualQueue& vq, Done done)
{
    for (int i = 0; i < 5000; ++i) {
        vq.scheduler->runDueEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Catches a condition that became true during the last sleep; queue events that fell due in it
    // are not run any more.
    return done();
}

inline int OpenDescriptors()
{
    int n = 0;
    // The iterator's own open descriptor is counted too, so compare two results of this function
    // instead of reading one as an exact number.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Either local file system, on the queue and rooted at root, for tests that run on both.
enum class LocalKind
{
    Stdio,
    Async,
};

// Creates one of the two file systems and hands out its interface through fs, which is usable only
// while this object lives.
class EitherLocalFs
{
public:
    EitherLocalFs(LocalKind kind, VirtualQueue& vq, const std::u16string& root)
    {
        if (kind == LocalKind::Stdio) {
            stdio_ = NewStdioTfsFileSystem();
            fs = stdio_->tfsFileSystem();
        } else {
            async_ = NewWin32AsyncLocalTfs();
            fs = async_->tfsFileSystem();
        }
        fs->setEventQueue(vq.queue());
        fs->setRoot(root.c_str());
    }
    // Only the pointer set by the constructor is non-null. The object is released through it, as
    // fs cannot be deleted: PiTfsFileSystem has a protected destructor.
    ~EitherLocalFs()
    {
        if (stdio_)
            stdio_->deleteMe();
        if (async_)
            async_->deleteMe();
    }
    EitherLocalFs(const EitherLocalFs&) = delete;
    EitherLocalFs& operator=(const EitherLocalFs&) = delete;

    PiTfsFileSystem* fs = nullptr;

private:
    PoStdioTfsFileSystem* stdio_ = nullptr;
    PoxWin32AsyncLocalTfs* async_ = nullptr;
};

// Serves as a name generator for parameterized tests; GoogleTest accepts only letters, digits and
// underscores there.
inline std::string LocalKindName(const ::testing::TestParamInfo<LocalKind>& info)
{
    return info.param == LocalKind::Stdio ? "Stdio" : "Async";
}

} // namespace tfstest
