// The view and voice hosts of a sector host, asked of the session server.
#include "DobClusterObject/PoxDobCluster.h"

#include "Inet/InetAddr.h"
#include "NarrowText.h"
#include "ScriptedSessionServer.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AddrRecorder final : PixDobClusterHostAddrUser
{
    void onDobClusterHostAddrFound(const WChar* name, u64 hostAddr) override
    {
        seen.push_back(NarrowText(name) + " found " + NarrowText(HostAddrString(hostAddr, true)));
    }
    void onDobClusterHostAddrFailed(const WChar* name, const WChar* error) override
    {
        seen.push_back(NarrowText(name) + " failed " + NarrowText(error));
    }
    std::vector<std::string> seen;
};

class DobClusterSessionServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cluster = NewDobCluster();
        cluster->setName(u"Test");
        cluster->setSessionServer(&server);
    }
    void TearDown() override { cluster->deleteMe(); }

    ScriptedSessionServer server;
    AddrRecorder user;
    PoxDobCluster* cluster = nullptr;
};

}  // namespace

TEST_F(DobClusterSessionServerTest, PathsAndTheLastMatchingElement)
{
    server.answer = u"<answer><visaddr>10.0.0.1:9000</visaddr><other>1.2.3.4:5</other>"
                    u"<visaddr>10.0.0.7:9100</visaddr></answer>";
    EXPECT_TRUE(cluster->sectorToVisAddr(1234, &user));
    server.answer = u"<answer><voiceaddr>10.0.0.8:5060</voiceaddr></answer>";
    EXPECT_TRUE(cluster->sectorToVoiceAddr(77, &user));
    ASSERT_EQ(server.fetches.size(), 2u);
    EXPECT_EQ(server.fetches[0].path, u"/login/sectortovisaddr?host=1234");
    EXPECT_EQ(server.fetches[1].path, u"/login/sectortovoiceaddr?host=77");
    EXPECT_EQ(server.fetches[0].flags, 1);
    EXPECT_EQ(server.fetches[0].options, 0);
    EXPECT_EQ(user.seen, (std::vector<std::string>{"visaddr found 10.0.0.7:9100", "voiceaddr found 10.0.0.8:5060"}));
}

TEST_F(DobClusterSessionServerTest, FailuresReachTheUser)
{
    const struct {
        const char16_t* answer;
        const char16_t* readError;
        const char* seen;
        const char16_t* logged;
    } cases[] = {
        {u"<answer><voiceaddr>10.0.0.8:5060</voiceaddr></answer>", u"", "visaddr failed error", u""},
        {u"<answer><visaddr>nowhere</visaddr></answer>", u"", "visaddr failed error", u"Test: read the visaddr, nowhere"},
        {u"<answer><visaddr>", u"", "visaddr failed response parse error",
         u"Test DobClusterXmlToHostAddr::onParseError( not XML, line 1)"},
        {u"", u"connection refused", "visaddr failed unable to contact session server",
         u"DobClusterXmlToHostAddr::onReadError( connection refused )"},
    };
    for (const auto& c : cases) {
        TestLogCapture log(u"DobCluster");
        user.seen.clear();
        server.answer = c.answer;
        server.readError = c.readError;
        EXPECT_TRUE(cluster->sectorToVisAddr(5, &user));
        EXPECT_EQ(user.seen, std::vector<std::string>{c.seen});
        if (*c.logged != 0) {
            EXPECT_TRUE(log.has(c.logged)) << NarrowText(c.logged);
        }
    }
}

TEST_F(DobClusterSessionServerTest, NoSessionServerOrNoFetchNoLookup)
{
    server.refuse = true;
    EXPECT_FALSE(cluster->sectorToVisAddr(5, &user));
    PoxDobCluster* without = NewDobCluster();
    EXPECT_FALSE(without->sectorToVoiceAddr(5, &user));
    EXPECT_TRUE(user.seen.empty());
    without->deleteMe();
}
