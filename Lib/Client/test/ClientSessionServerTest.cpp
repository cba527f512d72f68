// The cluster's session server over the session client and an in-memory file system: a parsed
// answer goes to the user, who keeps the document; read and parse errors reach it exactly once;
// without a user or client nothing starts.
#include "Client/ClientSessionServer.h"

#include "Session/PixSessionClient.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include "MemFileSystem.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives ClientSessionServer::fetchXml with a user that counts its callbacks. The fixture puts one
// well-formed and one malformed file in memory and gives them to a real session client; each test
// builds a server, fetches a path and reads the counters straight after the call, so the answer
// has to come before fetchXml returns. The return value tells whether a fetch began, not whether
// it succeeded: a missing or malformed file still gives true.
class FetchUser final : public PixDobClusterSessionServerUser
{
public:
    void onSessionServerParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        ++answers;
        tag = root != nullptr ? NarrowText(root->tag()) : "";
        // The tag is copied into a std::string before this release, so nothing reads root
        // afterwards.
        document->release();
    }
    void onSessionServerReadError(const WChar*) override
    {
        ++answers;
        ++readErrors;
    }
    void onSessionServerParseError(const WChar*, int line) override
    {
        ++answers;
        ++parseErrors;
        lastLine = line;
    }
    int answers = 0;
    int readErrors = 0;
    int parseErrors = 0;
    int lastLine = 0;
    std::string tag;
};

class ClientSessionServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs.putFile(u"/hostaddr/vis.xml", "<HostAddr><Addr>10.0.0.1:9000</Addr></HostAddr>");
        // The unquoted attribute value and the unclosed Addr make this malformed: reading succeeds
        // and only parsing fails.
        fs.putFile(u"/hostaddr/bad.xml", "<HostAddr><Addr name=x></HostAddr>");
        client = NewSessionClient();
        // The client gets a pointer to the fixture's own file system, which outlives it because
        // TearDown deletes the client before the members go.
        client->setFileSystem(&fs);
        client->setRunMode(3);
    }
    void TearDown() override { client->deleteMe(); }

    MemFileSystem fs;
    PixSessionClient* client = nullptr;
};

TEST_F(ClientSessionServerTest, EachFetchAnswersItsUserOnce)
{
    ClientSessionServer server(client);
    const struct {
        const WChar* path;
        int readErrors;
        int parseErrors;
        const char* tag;
    } cases[] = {
        {u"/hostaddr/vis.xml", 0, 0, "HostAddr"},
        {u"/hostaddr/none.xml", 1, 0, ""},
        {u"/hostaddr/bad.xml", 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowText(c.path));
        // A new user per row starts the counts at zero, while the server is shared, so a row also
        // shows that the failure before it did no lasting harm.
        FetchUser user;
        EXPECT_TRUE(server.fetchXml(c.path, &user, 1, 0));
        // All three callbacks raise this count, so 1 rules out a second answer of another kind:
        // none.xml gives one answer, one read error and no parse error.
        EXPECT_EQ(user.answers, 1);
        EXPECT_EQ(user.readErrors, c.readErrors);
        EXPECT_EQ(user.parseErrors, c.parseErrors);
        EXPECT_EQ(user.tag, c.tag);
        EXPECT_EQ(fs.openFiles(), 0);
    }
}

TEST_F(ClientSessionServerTest, WithoutUserOrClientNothingStarts)
{
    FetchUser user;
    ClientSessionServer none(nullptr);
    EXPECT_FALSE(none.fetchXml(u"/hostaddr/vis.xml", &user, 1, 0));
    ClientSessionServer server(client);
    EXPECT_FALSE(server.fetchXml(u"/hostaddr/vis.xml", nullptr, 1, 0));
    // Only the first fetch was given this user; its refusal shows in the return value alone.
    EXPECT_EQ(user.answers, 0);
}

TEST_F(ClientSessionServerTest, ASessionClientWithoutFileSystemAnswersWithAReadError)
{
    // TearDown deletes only the fixture's client, so this one is deleted at the end of the test.
    PixSessionClient* bare = NewSessionClient();
    bare->setRunMode(3);
    ClientSessionServer server(bare);
    FetchUser user;
    // The user has heard (once), so the fetch counts as begun.
    EXPECT_TRUE(server.fetchXml(u"/hostaddr/vis.xml", &user, 1, 0));
    EXPECT_EQ(user.answers, 1);
    EXPECT_EQ(user.readErrors, 1);
    bare->deleteMe();
}

}  // namespace
