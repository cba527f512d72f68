// The object host's admin service over (command, query) pairs on a fixed host with one record:
// the input's first line is the command, the rest the query string. Every answer ends the page.
#include "AvMan/PixAvManSession.h"
#include "Fid/Fid.h"
#include "Host/HostHttpMan.h"
#include "Host/HostMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"

#include "FuzzHostWorld.h"
#include "StubDira.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Counts answers of either kind, page or error, so that the entry point can insist on exactly one
// for each request.
struct Requester final : PixAvManRequester
{
    int answers = 0;
    void onAvManRequestResult(PoTbufChain* chain, int) override
    {
        ++answers;
        if (chain == nullptr)
            std::abort();
        // The chain belongs to the requester once delivered, so it is freed here.
        chain->deleteMe(TBUF_HERE);
    }
    void onAvManRequestError(const WChar*, int, int) override { ++answers; }
};

class Object final : public StubDira
{
};

using World = FuzzHostWorld<Object>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fids = (FidEnableFidsInThread(), true);
    (void)fids;
    if (size > 4096)
        return 0;
    std::u16string command, query;
    size_t i = 0;
    for (; i < size && data[i] != '\n'; ++i)
        command.push_back(static_cast<char16_t>(data[i]));
    // The increment steps over the newline. For "ab", newline, "c=1" the command is ab and the
    // query c=1; with no newline, i is already past size and the query stays empty.
    for (++i; i < size; ++i)
        query.push_back(static_cast<char16_t>(data[i]));

    World world;
    FuzzHostDistributor dist;
    HostMan* host = NewHostMan();
    host->setName(u"fuzz");
    host->setWorld(&world);
    host->setDistributor(&dist);
    HostHttpMan service;
    service.setName(u"fuzz.hmHttp");
    service.setHost(host);
    // The same request runs twice on one host: first as DoidRoot with no peer address, then as
    // DoidNull with one. The second pass meets whatever the first one changed.
    for (int network = 0; network < 2; ++network) {
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        Requester requester;
        PixAvManSession* s = service.newAvManSession();
        s->setAuthDoid(network ? DoidNull : DoidRoot);
        s->setCommand(command.c_str());
        s->setQuery(&q);
        if (network)
            s->setPeerHostAddr(1);
        s->setRequester(&requester);
        s->startRequest();
        // Checked straight after startRequest, so the answer must come before that call returns; a
        // late or second answer has no place, as requester ends with this pass.
        if (requester.answers != 1)
            std::abort();
    }
    // The host was given pointers to world and dist, so it is deleted while both still exist.
    delete host;
    return 0;
}
