// The admin pages behind the embedded HTTP server on 127.0.0.1, asked by curl.
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"

#include "ZamtaRequestApi/Request.h"

#include "ServiceHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NoSource final : public PixOidpropSource
{
public:
    void oidpropSubscribe(u64, const StringId&, bool) override {}
    void oidpropUnsubscribe(u64, const StringId&) override {}
};

class OidpropAdminHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        db = NewOidpropDb();
        db->setOidpropSource(&source);
        db->setRunMode(RunModeOperating);
        ovp = NewOVPClient();
        ovp->setRunMode(RunModeOperating);
        db->asAvManSessionFactory()->registerWithHost(&services());
        ovp->asAvManSessionFactory()->registerWithHost(&services());
    }
    void TearDown() override
    {
        db->deleteMe();
        ovp->deleteMe();
        ServiceHttpFixture::TearDown();
    }
    NoSource source;
    PoxOidpropDb* db = nullptr;
    PoxOVPClient* ovp = nullptr;
};

TEST_F(OidpropAdminHttpTest, PagesOfBothServicesOverHttp)
{
    const CurlAnswer unknown = get("/oidpropDbRemote/printOidInfo?oid=99");
    ASSERT_TRUE(unknown.finished);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body, "<A HREF=.>Up</A>\n<p></p>\n<h3>error, I don't know anything about oid 99</h3>");
    EXPECT_FALSE(db->knowsOid(99));

    const CurlAnswer main = get("/ovpClient/");
    ASSERT_TRUE(main.finished);
    EXPECT_EQ(main.status, 200);
    EXPECT_EQ(main.body.substr(0, 38), "<HTML>\n<p>Home Lookup Requests:</p>\n<t");
    EXPECT_EQ(services().started,
              (std::vector<std::pair<std::string, std::string>>{{"oidpropDbRemote", "printOidInfo"}, {"ovpClient", ""}}));
}

} // namespace
