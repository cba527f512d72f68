/*
 * Runs the statistics service through its factory, as a host would, and checks the replies. The
 * fixture registers a factory with a fake host, and call() finds it there under "sysstat", sets up
 * one session and starts it. The reply lands in an Answer, which the tests read as soon as
 * startRequest() has returned. Page texts are then parsed back into records, so the service, the
 * text writer and the parser are checked together. Values added through GetSysStatValues() live
 * outside the fixture and outlast a single test.
 */
#include "SysStatTestSupport.h"

#include "SysStat/PoxSysStatServiceFactory.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The network library's side, as far as a local service sees it.
class FakeHost final : public PixAvManServiceHost
{
public:
    void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) override { services[name] = factory; }
    std::map<std::u16string, PixAvManSessionFactory*> services;
};

// Counts the callbacks as well as keeping their data, so a test can tell one reply from none or
// two. flag starts at -1, so an expected 0 proves that the error callback ran.
class Answer final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* chain, int final) override
    {
        ++results;
        finalFlag = final;
        if (chain) {
            // The added 16 keeps the buffer from being empty for an empty chain: length 0 gives 16
            // bytes, length 30 gives 76.
            std::vector<char> utf8(chain->chainLength() * 2 + 16);
            const u32 n = chain->extractUtf8(utf8.data(), static_cast<u32>(utf8.size()));
            text.assign(utf8.data(), n);
            // The receiver has to release the chain, and may do so here because text already holds
            // its own copy.
            chain->deleteMe(__FILE__, __LINE__);
        }
    }
    void onAvManRequestError(const WChar* message, int c, int f) override
    {
        ++errors;
        error = message;
        code = c;
        flag = f;
    }
    int results = 0, errors = 0, finalFlag = 0, code = 0, flag = -1;
    std::string text;
    std::u16string error;
};

class SysStatServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory_ = NewSysStatServiceFactory();
        factory_->registerWithHost(&host_);
    }
    void TearDown() override { factory_->deleteMe(); }

    // The session writes into a local Answer, so the request has to be over when startRequest()
    // returns; a later callback would reach a dead object.
    Answer call(int method, const WChar* command)
    {
        Answer answer;
        // at() throws if nothing was registered under this name, which fails the test instead of
        // going on with a null factory.
        PixAvManSession* session = host_.services.at(u"sysstat")->newAvManSession();
        session->setAuthDoid(1234);
        session->setMethod(method);
        session->setCommand(command);
        session->setQuery(nullptr);
        session->setTbufChain(MakeTbufChain(16, __FILE__, __LINE__));  // taken over and freed
        session->setRequester(&answer);
        session->startRequest();  // releases itself
        return answer;
    }

    FakeHost host_;
    PoxSysStatServiceFactory* factory_ = nullptr;
};

TEST_F(SysStatServiceTest, RegistersAsSysstat)
{
    // Stops the test on an empty map, where begin() could not be dereferenced.
    ASSERT_EQ(host_.services.size(), 1u);
    EXPECT_EQ(host_.services.begin()->first, u"sysstat");
    EXPECT_EQ(std::u16string(factory_->description()), u"SysStat (System Statistics) service");
    // A session released without starting answers nothing.
    factory_->newAvManSession()->releaseSession();
}

TEST_F(SysStatServiceTest, IndexPage)
{
    // An empty command gives the index for both methods, although method 2 is refused once a
    // command is named.
    for (int method : {1, 2}) {
        const Answer a = call(method, u"");
        EXPECT_EQ(a.results, 1);
        EXPECT_EQ(a.finalFlag, 1);
        EXPECT_EQ(a.text, "<HTML><ul>\n<li><A HREF=getSystemStats>Get system stats</A>\n"
                          "<li><A HREF=getProcStats>Get process stats</A>\n</ul></HTML>\n");
    }
}

TEST_F(SysStatServiceTest, ErrorsForBadMethodAndBadService)
{
    // A known command with a wrong method gives "bad method", while an unknown command with method
    // 1 gives "bad service". The lower-case spelling shows that command names are case-sensitive.
    const struct
    {
        int method;
        const WChar* command;
        const char16_t* error;
    } cases[] = {
        {2, u"getSystemStats", u"bad method"},
        {0, u"getProcStats", u"bad method"},
        {1, u"getEverything", u"bad service"},
        {1, u"getsystemstats", u"bad service"},
    };
    for (const auto& c : cases) {
        const Answer a = call(c.method, c.command);
        EXPECT_EQ(a.results, 0);
        EXPECT_EQ(a.errors, 1);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(a.code, -1);
        EXPECT_EQ(a.flag, 0);
    }
}

TEST_F(SysStatServiceTest, SystemPageFromTheFixtures)
{
    // The root has to stay set until call() has returned, since the files are read while the
    // request runs.
    SysFileRootScope root(std::string(ZAMTA_TEST_DATA_DIR) + "/proc1");
    const Answer a = call(1, u"getSystemStats");
    ASSERT_EQ(a.results, 1);
    EXPECT_EQ(a.text.rfind("<html>\n<!-- BEGIN SYSSTAT PARSE BLOCK -->\n", 0), 0u);
    // The closing tags with their two line breaks are 17 characters: 8 + 1 + 7 + 1.
    EXPECT_EQ(a.text.substr(a.text.size() - 17), "</table>\n</html>\n");
    SYSSTAT r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(SysStatParseSysStats(a.text.c_str(), &r), 0);
    EXPECT_EQ(r.interruptCount, 6);
    EXPECT_EQ(r.load5, 1.5);
    // The fixture counts in units of 1024 bytes; 8048576 * 1024 = 8241741824 does not fit in 32
    // bits, hence the ull.
    EXPECT_EQ(r.totalMemory, 8048576ull * 1024);
}

TEST_F(SysStatServiceTest, ProcessPageAndReset)
{
    GetSysStatValues()->addValue("serviceTestValue", 41);
    GetSysStatValues()->addValue("serviceTestValue", 43);
    Answer a = call(1, u"getProcStats");
    ASSERT_EQ(a.results, 1);
    EXPECT_EQ(a.text.rfind("<html>\n<!-- BEGIN SYSPROCSTAT PARSE BLOCK -->\n", 0), 0u);
    EXPECT_EQ(a.text.substr(a.text.size() - 17), "</table>\n</html>\n");
    SYSPROCSTAT p;
    std::memset(&p, 0, sizeof p);
    ASSERT_EQ(SysStatParseProcStats(a.text.c_str(), &p), 0);
    ASSERT_EQ(p.values->count("serviceTestValue"), 1u);
    EXPECT_EQ(p.values->at("serviceTestValue").count, 2u);
    // 41 + 43 = 84.
    EXPECT_EQ(p.values->at("serviceTestValue").sum, 84);
    SysStatClearProcStats(&p);

    a = call(1, u"resetValues");
    EXPECT_EQ(a.text, "<h1>Resetting values...</h1>\n");
    // The reset request works on the same shared values the test added to, so their count and sum
    // read 0 here.
    EXPECT_EQ(GetSysStatValues()->valueCount("serviceTestValue", nullptr), 0u);
    EXPECT_EQ(GetSysStatValues()->valueSum("serviceTestValue", nullptr), 0);
}

}  // namespace
