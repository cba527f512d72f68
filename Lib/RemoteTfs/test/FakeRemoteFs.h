// A remote file system whose files wait for the test to answer them, recording what they were
// asked.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace remotetest {

// The file is also its own request, so it holds the state of one request at a time: a second
// newReadRequest overwrites the mode and offset of the first.
class FakeRemoteFile final : public PiTfsFile, public PixRequest
{
public:
    // Names answered at once with their bytes when read (others wait for the test).
    const std::map<std::string, std::string>* contents = nullptr;

    void setFileUser(PiTfsFileUser* u) override { user = u; }
    void setName(const WChar* n) override { name = tfstest::Narrow(n ? n : u""); }
    const WChar* fileName() override { return nullptr; }
    void setAuthDoid(u64 doid) override { auth = doid; }
    void setCacheTimeout(double t) override { timeout = t; }
    void useDownloadManager() override { downloadManager = true; }
    void setAnticipatoryFlag() override { anticipatory = true; }
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    PixRequest* newReadRequest(TfsReadMode m, u32 o, u32) override
    {
        mode = m;
        offset = o;
        return this;
    }
    // Takes the chain over: the bytes are copied into written and the chain is deleted here, so
    // the caller must not use it again.
    PixRequest* newWriteRequest(TfsWriteMode m, PoTbufChain* data) override
    {
        writeMode = m;
        written = tfstest::Bytes(data);
        TbufChainDelete(data, TBUF_HERE);
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    // Clears the user but keeps the object, which FakeRemoteFs owns, so tests can still read its
    // fields. Answering it after this would go through a null pointer; live() tells whether a user
    // is still set.
    void releaseTfsFile() override
    {
        released = true;
        user = nullptr;
    }
    void startRequest() override
    {
        started = true;
        // The mode stays null on a file used only for writing, which keeps writes from being
        // answered with contents. A match needs the full name, query included, and completes the
        // read before startRequest returns.
        if (contents && mode != TfsReadModeNull) {
            auto it = contents->find(name);
            if (it != contents->end())
                complete(it->second);
        }
    }
    // Only records the call. The user stays set, so a test can still deliver an answer after a
    // cancel.
    void cancelRequest() override { cancelled = true; }

    bool live() const { return user != nullptr; }
    // The offset is passed on as given and not compared with the one requested, so a test can play
    // pieces: complete("ab") and then complete("cd", 2). Empty bytes arrive as a null chain.
    void complete(const std::string& bytes, u32 at = 0)
    {
        user->onReadComplete(this, at, bytes.empty() ? nullptr : tfstest::Chain(bytes));
    }
    void eof() { user->onEndOfFile(this); }
    void readError(TfsResult r, const WChar* text) { user->onReadError(this, 0, r, text); }
    void writeDone() { user->onWriteComplete(this); }

    PiTfsFileUser* user = nullptr;
    std::string name, written;
    u64 auth = 0;
    double timeout = 0;
    bool downloadManager = false, anticipatory = false, started = false, cancelled = false, released = false;
    TfsReadMode mode = TfsReadModeNull;
    TfsWriteMode writeMode = TfsWriteModeNull;
    u32 offset = 0;
};

class FakeStat final : public PixTfsStatRequest, public PixRequest
{
public:
    void setName(const WChar* n) override { name = tfstest::Narrow(n ? n : u""); }
    void setUser(PixTfsDirUser* u) override { user = u; }
    PixRequest* request() override { return this; }
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }
    // Fields not set here are zero, and exactly one of isDir and isRegFile is 1: found(10) reports
    // a regular file of size 10 with modification time 0.
    void found(u32 size, u32 time = 0, bool folder = false)
    {
        TfsStatBuf s{};
        s.size = size;
        s.modificationTime = time;
        s.isDir = folder ? 1 : 0;
        s.isRegFile = folder ? 0 : 1;
        user->onTfsStatComplete(this, s);
    }
    void missing() { user->onTfsStatError(this, TfsStatErrorCodeCantFindFile, u"no such file"); }
    PixTfsDirUser* user = nullptr;
    std::string name;
    bool started = false, cancelled = false;
};

class FakeRemoteFs final : public PiTfsFileSystem
{
public:
    void setEventQueue(PiEventQueue*) override {}
    // The map is attached only if it has entries at this moment, so fill contents before the file
    // is made. An attached file points at the live map and also sees entries added later.
    PiTfsFile* newFile(const char*, int) override
    {
        files.push_back(std::make_unique<FakeRemoteFile>());
        if (!contents.empty())
            files.back()->contents = &contents;
        return files.back().get();
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override
    {
        stats.push_back(std::make_unique<FakeStat>());
        return stats.back().get();
    }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return nullptr; }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override { return false; }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

    // Files are numbered in the order they were made, from 0, and an index past the end gives
    // null.
    FakeRemoteFile* file(size_t i) { return i < files.size() ? files[i].get() : nullptr; }
    FakeRemoteFile* last() { return files.empty() ? nullptr : files.back().get(); }
    // Matches the start of the name, so named("/a.dds") also finds "/a.dds?requestid=1". When
    // several match, the one made first is returned.
    FakeRemoteFile* named(const std::string& prefix)
    {
        for (auto& f : files)
            if (f->name.compare(0, prefix.size(), prefix) == 0)
                return f.get();
        return nullptr;
    }
    // Entries are not removed on release, so indexes and handed-out pointers stay valid as long as
    // the test leaves this vector alone.
    std::vector<std::unique_ptr<FakeRemoteFile>> files;
    std::vector<std::unique_ptr<FakeStat>> stats;
    std::map<std::string, std::string> contents;
};

}  // namespace remotetest
