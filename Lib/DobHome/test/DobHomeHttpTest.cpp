// The "dobhome" pages behind the embedded HTTP server on 127.0.0.1, asked by curl.
#include "DobHome/PoxDobHomeService.h"

#include "HeldTnsResolver.h"
#include "Inet/InetAddr.h"
#include "ServiceHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const u64 kHome = MakeHostAddr(MakeInetAddr(10, 0, 0, 7), InetPortToNet(9000));

class DobHomeHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        service = NewDobHomeService();
        service->setRegistry(&services());
        service->setNameResolver(&tns);
        service->setOwnHostAddr(MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(9001)));
        service->setRunMode(RunModeOperating);
        // The name service answers each lookup once it was started.
        duringRequest = [this] {
            for (size_t i = 0; i < tns.held.size(); ++i)
                if (tns.held[i].started && !tns.held[i].answered && !tns.held[i].cancelled)
                    tns.answer(i, kHome);
        };
    }
    void TearDown() override
    {
        service->deleteMe();
        ServiceHttpFixture::TearDown();
    }

    HeldTnsResolver tns;
    PoxDobHomeService* service = nullptr;
};

TEST_F(DobHomeHttpTest, TheOwnerLooksUpItsHomeAndTheBlockIsRemembered)
{
    const std::string path = "/dobhome/lookup?doid=123456";
    const CurlAnswer owner = get(path, signedAs(123456, path));
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.header("zamta-auth-result"), "1");
    EXPECT_EQ(owner.header("content-type"), "text/xml");
    EXPECT_EQ(owner.body, "<answer><doid>123456</doid><home>10.0.0.7:9000</home></answer>");
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].oid, 120000u);

    // The same block is answered without asking again.
    const std::string next = "/dobhome/lookup?doid=123459";
    const CurlAnswer cached = get(next, signedAs(123459, next));
    ASSERT_TRUE(cached.finished);
    EXPECT_EQ(cached.body, "<answer><doid>123459</doid><home>10.0.0.7:9000</home></answer>");
    EXPECT_EQ(tns.held.size(), 1u);
}

TEST_F(DobHomeHttpTest, AnotherSignedDoidOrAnUnsignedRequestIsRefusedWithoutALookup)
{
    const std::string path = "/dobhome/lookup?doid=123456";
    const CurlAnswer other = get(path, signedAs(77, path));
    ASSERT_TRUE(other.finished);
    EXPECT_NE(other.body.find("you do not have permission to access this resource"), std::string::npos) << other.body;
    for (const char* unsignedPath : {"/dobhome/lookup?doid=123456", "/dobhome/lookup?doid=0"}) {
        const CurlAnswer a = get(unsignedPath);
        ASSERT_TRUE(a.finished);
        EXPECT_EQ(a.header("zamta-auth-result"), "0");
        EXPECT_NE(a.body.find("you do not have permission to access this resource"), std::string::npos)
            << unsignedPath << ": " << a.body;
    }
    ASSERT_EQ(server().requests.size(), 3u);
    EXPECT_EQ(server().requests[1].doid, DoidNull);
    EXPECT_TRUE(tns.held.empty());
}

}  // namespace
