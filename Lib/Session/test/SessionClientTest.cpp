// The session client over the in-memory file system: a read with and without a user, the doid it
// passes on, its run modes, and a request without a file system.
#include "Session/PixSessionClient.h"

#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

#include "MemFileSystem.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DocumentUser final : public PiXmlDocumentUser
{
public:
    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        ++completes;
        tag = root ? NarrowText(root->tag()) : "";
        // In continuous mode the root is handed over.
        if (continuous && root)
            root->deleteMe();
        document->release();
    }
    bool continuous = false;
    void onXmlDocumentReadError(const WChar* text) override { errors.push_back(NarrowText(text)); }
    void onParseError(const WChar*, u32) override { ++parseErrors; }
    int completes = 0;
    int parseErrors = 0;
    std::string tag;
    std::vector<std::string> errors;
};

class SessionClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs.putFile(u"/ui/list.xml", "<List><Item name=\"a\"></Item></List>");
        fs.putFile(u"/ui/bad.xml", "<List><Item name=a></List>");
        client = NewSessionClient();
        client->setFileSystem(&fs);
        client->setAuthDoid(77);
        client->setRunMode(3);
    }
    void TearDown() override { client->deleteMe(); }

    MemFileSystem fs;
    PixSessionClient* client = nullptr;
};

TEST_F(SessionClientTest, ReadsADocumentForItsUser)
{
    for (const bool continuous : {false, true}) {
        DocumentUser user;
        user.continuous = continuous;
        PixTaskRequest* request = client->newXmlDocumentRequest(u"/ui/list.xml", &user, nullptr, continuous);
        ASSERT_NE(request, nullptr);
        request->startRequest();
        EXPECT_EQ(user.completes, 1) << continuous;
        EXPECT_EQ(user.tag, "List");
        EXPECT_TRUE(user.errors.empty());
        EXPECT_EQ(fs.openFiles(), 0);
    }
}

TEST_F(SessionClientTest, ARequestWithoutAUserReleasesItsDocument)
{
    // The document goes back to the heap by itself, also after a parse or read error (the sanitizer
    // build would report it lost).
    for (const bool continuous : {false, true}) {
        for (const WChar* name : {u"/ui/list.xml", u"/ui/bad.xml", u"/ui/none.xml"}) {
            client->newXmlDocumentRequest(name, nullptr, nullptr, continuous)->startRequest();
            EXPECT_EQ(fs.openFiles(), 0);
        }
    }
}

TEST_F(SessionClientTest, OffAgainItForgetsTheFileSystemAndLaterRequestsFailAtOnce)
{
    EXPECT_EQ(client->runMode(), 3);
    client->setRunMode(3);
    EXPECT_EQ(client->runMode(), 3);
    client->setRunMode(1);
    EXPECT_EQ(client->runMode(), 1);
    DocumentUser user;
    PixTaskRequest* request = client->newXmlDocumentRequest(u"/ui/list.xml", &user, nullptr, false);
    ASSERT_EQ(user.errors.size(), 1u);
    EXPECT_EQ(user.errors[0], "SessionClient: no file system");
    ASSERT_NE(request, nullptr);
    request->startRequest();
    EXPECT_EQ(user.completes, 0);
    // From 1, any other mode switches it on.
    client->setRunMode(2);
    EXPECT_EQ(client->runMode(), 3);
    // Without a user nothing is told, and nothing breaks.
    client->setRunMode(1);
    client->newXmlDocumentRequest(u"/ui/list.xml", nullptr, nullptr, false)->startRequest();
}

TEST_F(SessionClientTest, AMissingFileIsAReadError)
{
    DocumentUser user;
    PixTaskRequest* request = client->newXmlDocumentRequest(u"/ui/none.xml", &user, nullptr, false);
    request->startRequest();
    EXPECT_EQ(user.completes, 0);
    EXPECT_EQ(user.errors.size(), 1u);
    // A user of its own releases the document after an error.
    static_cast<PoXmlDocument*>(request)->release();
}

}  // namespace
