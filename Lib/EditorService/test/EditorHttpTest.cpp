// The editor service behind the embedded HTTP server on 127.0.0.1, asked by curl.
#include "EditorService/PoxEditorAvManSessionFactory.h"

#include "EditorTestHost.h"
#include "Env/PoxHashingEnvironment.h"
#include "ServiceHttpServer.h"
#include "TestEditable.h"

#include <gtest/gtest.h>

namespace {

// The object offers two edprop paths, /size with 7 and, through its child, /lamp/power with 60.
// The host maps doid 5001 to the admin, whose dira hands out the object as its PixEditableObject,
// so a request for doid=5001 ends at this object.
class EditorHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        FidEnableFidsInThread();
        object.addInteger(u"size", 7);
        lamp.addInteger(u"power", 60);
        object.addChild(u"lamp", &lamp);
        admin.object.editable = &object;
        host.admins[5001] = &admin;
        env = NewHashingEnvironment();
        // The host is put into the environment before the factory is given it, and the factory is
        // operating before it registers, so it is fully configured when the first request arrives.
        env->environment()->setVariable(StringId(HostManEnvName), &host);
        factory = NewEditorAvManSessionFactory();
        factory->setEnvironment(env->environment());
        factory->setRunMode(RunModeOperating);
        factory->registerWithHost(&services());
    }
    void TearDown() override
    {
        // The factory goes first, while the environment it was given and the services it
        // registered with still exist.
        factory->deleteMe();
        env->deleteMe();
        ServiceHttpFixture::TearDown();
    }

    TestEditable object{5001};
    TestEditable lamp;
    FakeEditorDiraAdmin admin;
    FakeEditorHostMan host;
    PoxHashingEnvironment* env = nullptr;
    PoxEditorAvManSessionFactory* factory = nullptr;
};

TEST_F(EditorHttpTest, ViewOfAChildsEdpropComesBackOverHttp)
{
    // %2F decodes to a slash, so the edprop asked for is /lamp/power: the child is found by its
    // token, then the edprop inside it.
    const std::string path = "/editor/view?doid=5001&edprop=%2Flamp%2Fpower";
    const CurlAnswer a = get(path, signedAs(42, path));
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<answer><WAT>I</WAT><WV>60</WV></answer>");
    ASSERT_EQ(services().started.size(), 1u);
    EXPECT_EQ(services().started[0].second, "view");
}

TEST_F(EditorHttpTest, SetEdpropsFromAnEncodedQueryChangesTheObjectOnlyWhenSigned)
{
    // <edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>11</WV></WAVP></edprops>, percent-encoded.
    const std::string path = "/editor/setedprops?doid=5001&edprops=%3Cedprops%3E%3CWAVP%3E%3CWA%3E%2Fsize%3C%2FWA%3E"
                             "%3CWAT%3EI%3C%2FWAT%3E%3CWV%3E11%3C%2FWV%3E%3C%2FWAVP%3E%3C%2Fedprops%3E";
    // Unsigned: nobody, refused before the object is looked at.
    const CurlAnswer refused = get(path);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.header("zamta-auth-result"), "0");
    EXPECT_NE(refused.body.find("You don't have permission to perform this operation"), std::string::npos)
        << refused.body;
    // Index 0 is size, the first edprop added. Its old value 7 and the untouched edit count show
    // that the refusal came before any change.
    EXPECT_EQ(object.edprop(0).value.integerRange, 7);
    EXPECT_EQ(admin.edits, 0);

    const CurlAnswer a = get(path, signedAs(42, path));
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.header("zamta-auth-result"), "1");
    EXPECT_EQ(a.header("content-type"), "text/xml");
    EXPECT_EQ(a.body, "<Answer>\n<setedprops>\n<Success>\n<Pairs>1</Pairs>\n<Errors>0</Errors>\n</Success>\n"
                      "</setedprops>\n</Answer>\n");
    EXPECT_EQ(object.edprop(0).value.integerRange, 11);
    // The count rises in checkpointSob, so the accepted edit asked for one checkpoint of the
    // object.
    EXPECT_EQ(admin.edits, 1);
}

TEST_F(EditorHttpTest, SignedIdentityDecidesWhoMayEdit)
{
    const std::string path = "/editor/view?doid=5001&edprop=%2Fsize";
    // Both requests carry a signature that is accepted, hence the same auth result of 1. They
    // differ in what the doid may do: 7 reads the value, 1000000 gets the refusal text in the
    // body.
    const struct {
        u64 doid;
        const char* body;
    } cases[] = {
        {7, "<answer><WAT>I</WAT><WV>7</WV></answer>"},
        {1000000, "You don't have permission to perform this operation"},
    };
    for (const auto& c : cases) {
        const CurlAnswer a = get(path, signedAs(c.doid, path));
        ASSERT_TRUE(a.finished);
        EXPECT_EQ(a.header("zamta-auth-result"), "1") << c.doid;
        EXPECT_NE(a.body.find(c.body), std::string::npos) << c.doid << ": " << a.body;
    }
    ASSERT_EQ(server().requests.size(), 2u);
    EXPECT_EQ(server().requests[1].doid, 1000000u);
}

}  // namespace
