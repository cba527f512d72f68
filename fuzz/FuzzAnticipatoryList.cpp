// The prefetcher's list reader: any list text, included into itself, is crawled to its end
// without faults, and the crawl always finishes with the prefetcher idle.
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every file read answers with the fuzzer's bytes at once.
class ListFile final : public PiTfsFile, public PixRequest
{
public:
    explicit ListFile(const std::string* bytes) : bytes_(bytes) {}
    void setFileUser(PiTfsFileUser* u) override { user_ = u; }
    void setName(const WChar*) override {}
    const WChar* fileName() override { return u"list"; }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    // The file serves as its own read request, so no request object is allocated or freed; mode
    // and range are ignored and a read yields the whole input.
    PixRequest* newReadRequest(TfsReadMode, u32, u32) override { return this; }
    PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain* data) override
    {
        // The chain passed in is owned here even though no write happens, so it is freed before
        // null is returned.
        TbufChainDelete(data, TBUF_HERE);
        return nullptr;
    }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    // Only detaches the user. The object stays alive until ListFs is destroyed, and a later
    // startRequest() returns without a callback.
    void releaseTfsFile() override { user_ = nullptr; }
    // Completes synchronously: onReadComplete() runs before this returns, so a list that includes
    // others can nest these calls.
    void startRequest() override
    {
        if (!user_)
            return;
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendData(bytes_->data(), static_cast<u32>(bytes_->size()));
        // Empty input is reported as a null chain, not as a chain of length zero.
        user_->onReadComplete(this, 0, bytes_->empty() ? nullptr : out.getTbufChain());
    }
    void cancelRequest() override {}

private:
    const std::string* bytes_;
    PiTfsFileUser* user_ = nullptr;
};

class ListFs final : public PiTfsFileSystem
{
public:
    explicit ListFs(const std::string* bytes) : bytes_(bytes) {}
    ~ListFs()
    {
        for (ListFile* f : files_)
            delete f;
    }
    void setEventQueue(PiEventQueue*) override {}
    // The name is ignored and each call gets a fresh file over the same bytes, which is how a list
    // comes to include itself. ListFs keeps ownership of the returned pointer.
    PiTfsFile* newFile(const char*, int) override
    {
        files_.push_back(new ListFile(bytes_));
        return files_.back();
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return nullptr; }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return nullptr; }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override { return false; }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

private:
    const std::string* bytes_;
    std::vector<ListFile*> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 16384)
        return 0;
    // Declared before fs, whose files point into it, so it outlives them.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ListFs fs(&bytes);
    PoAnticipatoryTfs* atfs = NewAnticipatoryTfs();
    atfs->setCacheFileSystem(&fs);
    atfs->setStatFileSystem(&fs);
    atfs->setAuthDoid(1);
    atfs->start();
    // Nothing pumps events here; reads finish inside startRequest(), so the state is checked as
    // soon as start() returns.
    if (atfs->state() != 3)
        std::abort();
    // Goes before fs leaves scope, since atfs was given its address.
    atfs->deleteMe();
    return 0;
}
