// The admin service's sessions driven as the service host drives them: a request's answer as text,
// and the host fixture with the service on it.
#pragma once

#include "Host/HostDobState.h"
#include "Host/HostHttpMan.h"

#include "HostManFixture.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"

#include <string>
#include <utility>
#include <vector>

namespace {

struct Answer final : PixAvManRequester
{
    bool done = false;
    bool error = false;
    std::string text;
    void onAvManRequestResult(PoTbufChain* chain, int) override
    {
        done = true;
        std::vector<u8> bytes;
        HostChainBytes(chain, &bytes, 1u << 24);
        chain->deleteMe(TBUF_HERE);
        // The text answer is UTF-16.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char>(bytes[i] | (bytes[i + 1] << 8)));
    }
    void onAvManRequestError(const WChar* t, int, int) override
    {
        done = true;
        error = true;
        for (; t != nullptr && *t != 0; ++t)
            text.push_back(static_cast<char>(*t));
    }
    bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

class HostHttpManTest : public HostManTest
{
public:
    HostHttpManTest()
    {
        service.setName(u"client.hmHttp");
        service.setHost(host);
    }
    // A request: command, query pairs, the verified identity and whether it came over the network.
    Answer call(const WChar* command, std::vector<std::pair<const WChar*, const WChar*>> query = {},
                u64 auth = DoidNull, bool network = true)
    {
        Answer a;
        start(&a, command, query, auth, network);
        EXPECT_TRUE(a.done);
        return a;
    }
    void start(Answer* a, const WChar* command, const std::vector<std::pair<const WChar*, const WChar*>>& query,
               u64 auth, bool network)
    {
        PoxHttpQuery q;
        for (auto& [k, v] : query)
            q.setValue(k, v, false);
        PixAvManSession* s = service.newAvManSession();
        s->setAuthDoid(auth);
        s->setCommand(command);
        s->setQuery(&q);
        if (network)
            s->setPeerHostAddr(MakeHostAddr(Ip(127, 0, 0, 1), 0));
        s->setRequester(a);
        s->startRequest();
    }
    HostHttpMan service;
};

}  // namespace
