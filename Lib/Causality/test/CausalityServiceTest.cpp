/*
 * Runs the causality service as its host would and checks the page it answers with. The fixture
 * supplies the report, the service is made over it, and each session gets its query and requester
 * before startRequest. The tests read the answer right after that call, so the service must answer
 * before startRequest returns.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityService.h"
#include "Tbuf/PoTbufChain.h"

#include <vector>

namespace {

class Host final : public PixAvManServiceHost
{
public:
    void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) override
    {
        names.push_back(name);
        registered = factory;
    }
    std::vector<std::u16string> names;
    PixAvManSessionFactory* registered = nullptr;
};

class Answer final : public PixAvManRequester
{
public:
    // The chain delivered to onAvManRequestResult belongs to this object from then on and is
    // deleted with it.
    ~Answer() { TbufChainDelete(chain, TBUF_HERE); }
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        ++results;
        chain = answer;
        lastFinal = final;
    }
    void onAvManRequestError(const WChar*, int, int) override { ++errors; }
    // Reads the chain as UTF-16 units and drops an odd last byte: 7 bytes give 3 units and a copy
    // of 6 bytes. Below 2 bytes there is no unit to copy. A unit outside ASCII becomes a question
    // mark.
    std::string text() const
    {
        const u32 n = TbufChainLength(chain);
        std::string out;
        std::vector<char16_t> units(n / 2);
        if (n >= 2)
            chain->copyChainData(0, units.data(), n / 2 * 2);
        for (char16_t c : units)
            out += static_cast<char>(c < 128 ? c : '?');
        return out;
    }
    PoTbufChain* chain = nullptr;
    int results = 0, errors = 0, lastFinal = 0;
};

class ServiceTest : public CausalityFixture
{
};

// A service lives as long as the process, as a registered one does: each stays reachable here.
PixAvManSessionFactory* KeptCausalityService(PixCausalityReport* report)
{
    static auto* services = new std::vector<PixAvManSessionFactory*>;
    services->push_back(NewCausalityService(report));
    return services->back();
}

TEST_F(ServiceTest, RegistersItselfAndServesTheReportPage)
{
    PixAvManSessionFactory* service = KeptCausalityService(report);
    Host host;
    service->registerWithHost(&host);
    ASSERT_EQ(host.names.size(), 1u);
    EXPECT_EQ(host.names[0], u"Causality");
    EXPECT_EQ(host.registered, service);
    EXPECT_EQ(std::u16string(service->description()), u"Causality Statistics");

    PoxHttpQuery query;
    Answer answer;
    PixAvManSession* session = service->newAvManSession();
    session->setQuery(&query);
    session->setRequester(&answer);
    session->startRequest();
    EXPECT_EQ(answer.results, 1);
    EXPECT_EQ(answer.lastFinal, 1);
    // With position 0, rfind can match only at the start, so this checks that the page begins with
    // the table.
    EXPECT_EQ(answer.text().rfind("<TABLE><TR><TD COLSPAN=4><H3>Scheduler Summary</H3>", 0), 0u);
    EXPECT_NE(answer.text().find("<TD>Host:</TD><TD>h</TD>"), std::string::npos);
}

TEST_F(ServiceTest, QueryNamingAnItemGetsAnEmptyAnswer)
{
    PixAvManSessionFactory* service = KeptCausalityService(report);
    PoxHttpQuery query;
    query.setValue(u"Name", u"x", true);
    Answer answer;
    PixAvManSession* session = service->newAvManSession();
    session->setQuery(&query);
    session->setRequester(&answer);
    session->startRequest();
    EXPECT_EQ(answer.results, 1);
    // No content still means a chain of length 0, not a null pointer.
    ASSERT_NE(answer.chain, nullptr);
    EXPECT_EQ(TbufChainLength(answer.chain), 0u);

    // An empty Name is no name.
    query.setValue(u"Name", u"", true);
    // An Answer holds a single chain, so the second session gets its own.
    Answer full;
    session = service->newAvManSession();
    session->setQuery(&query);
    session->setRequester(&full);
    session->startRequest();
    EXPECT_NE(full.text().find("Causality Summary"), std::string::npos);
}

}  // namespace
