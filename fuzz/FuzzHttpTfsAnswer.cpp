// The HTTP file system's reader of file-server answers: whatever the server sends, a stat, a
// listing and a folder operation each end with exactly one final report, and listings come in
// batches of at most 20 entries with terminated names.
#include "Http/PoxHttpClientFactory.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdlib>
#include <cstring>

namespace {

// Client and request in one object that sends nothing: startRequest is empty, and the target
// delivers the answer itself through the user stored here. Settings made by the file system are
// ignored.
class Client final : public PixHttpClient, public PixRequest
{
public:
    void setAuthDoid(u64) override {}
    void setUseSsl(bool) override {}
    void setMethod(int) override {}
    void setVersion(int) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setPath(const WChar*) override {}
    void setFragment(const WChar*) override {}
    void setTimeout(double) override {}
    PoxHttpQuery* httpQuery() override { return nullptr; }
    PoxHttpHeader* requestHeader() override { return nullptr; }
    PoxHttpHeader* responseHeader() override { return nullptr; }
    void setUrl(const WChar*, bool) override {}
    // The body handed in belongs to the client, so it is freed although it is never sent.
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setContinuousMode(bool) override {}
    void setDribbleMode(bool) override {}
    void setHttpClientUser(PixHttpClientUser* u) override { user = u; }
    PixRequest* httpClientRequest() override { return this; }
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    double requestStartTime() override { return 0; }
    // The client lives inside Factory and serves all three requests in turn, so it must survive
    // being deleted by one of them.
    void deleteMe() override {}
    void startRequest() override {}
    void cancelRequest() override {}
    PixHttpClientUser* user = nullptr;
};

class Factory final : public PixHttpClientFactory
{
public:
    PixHttpClient* newHttpClient() override { return &client; }
    Client client;
};

// Adds every kind of completion and error into one counter, so the same check fits a stat, a
// listing and a folder operation.
class User final : public PixTfsDirUser
{
public:
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override { ++finals; }
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override { ++finals; }
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count) override
    {
        if (count > 20)
            std::abort();
        for (u32 i = 0; i < count; ++i) {
            size_t n = 0;
            // Index TfsNameMaxLength is the last one read, the place of the terminator after a
            // name of full length. If n passes it, no terminator was found.
            while (n <= TfsNameMaxLength && entries[i].name[n])
                ++n;
            if (n > TfsNameMaxLength)
                std::abort();
        }
        // An empty batch marks the end of a listing: batches of 20, 20 and 5 followed by one of 0
        // add a single final. A listing that ends in an error is counted by onTfsDirListError
        // instead.
        if (count == 0)
            ++finals;
    }
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override { ++finals; }
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override { ++finals; }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override { ++finals; }
    int finals = 0;
};

// Copies the input into a new chain, which the caller passes on for good; each request therefore
// needs its own.
PoTbufChain* ChainOf(const u8* data, size_t size)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(data, static_cast<u32>(size));
    return out.getTbufChain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Bounds the time of a run, as each input is parsed three times, and keeps the length well
    // within the u32 that ChainOf casts to.
    if (size > 65536)
        return 0;
    Factory factory;
    PoxHttpTfsFileSystem* owner = NewHttpTfsFileSystem();
    owner->setHttpClientFactory(&factory);
    PiTfsFileSystem* fs = owner->tfsFileSystem();
    for (int kind = 0; kind < 3; ++kind) {
        // A new user for each kind starts the count at zero, so a report from one request cannot
        // make up for a missing one in the next.
        User user;
        PixRequest* request = nullptr;
        if (kind == 0) {
            PixTfsStatRequest* s = fs->newTfsStatRequest(__FILE__, __LINE__);
            s->setUser(&user);
            s->setName(u"http://h/f");
            request = s->request();
        } else if (kind == 1) {
            PixTfsDirListRequest* l = fs->newTfsDirListRequest(__FILE__, __LINE__);
            l->setUser(&user);
            l->setName(u"http://h/d");
            l->setStatFiles(true);
            request = l->request();
        } else {
            PixTfsDirOpRequest* o = fs->newTfsDirOpRequest(__FILE__, __LINE__);
            o->setUser(&user);
            o->setName(u"http://h/d");
            o->setOpType(TfsDirOpTypeMkdir);
            request = o->request();
        }
        request->startRequest();
        // By now the request must have stored its user in the client, replacing that of the
        // previous round. The whole answer comes as one result with nothing remaining, and an
        // empty input comes as a null body, which must also lead to a report.
        factory.client.user->onHttpClientUserResult(&factory.client, size ? ChainOf(data, size) : nullptr, 0);
        // Zero would mean a request that never finishes, two a caller told twice. The report has
        // to arrive within the call above, since nothing runs later to deliver it.
        if (user.finals != 1)
            std::abort();
    }
    // The factory is a local declared earlier, so it outlives the file system that points to it.
    delete owner;
    return 0;
}
