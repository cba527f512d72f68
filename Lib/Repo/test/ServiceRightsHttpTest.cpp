// The rights checks of the host's services over real HTTP on 127.0.0.1: a request without a
// verified signature is nobody and is refused everywhere before anything changes; the same request
// signed by an administrator (or by the owner, or as doid 1 where the service asks for it) is
// carried out.
#include "Repo/PoxRepoServiceFactory.h"

#include "EditorService/PoxEditorAvManSessionFactory.h"
#include "EditorTestHost.h"
#include "Env/PoxHashingEnvironment.h"
#include "LocalServices.h"
#include "ScriptService/PoxScriptServiceFactory.h"
#include "SecEdit/PoxSectorMapEditServiceFactory.h"
#include "SecTestSupport.h"
#include "ServiceHttpServer.h"
#include "TestEditable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr u64 kAdministrator = 42;
constexpr u64 kOwner = 400000042;

class ServiceRightsHttpTest : public ServiceHttpFixture, public MapFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        FidEnableFidsInThread();
        env = NewHashingEnvironment();

        // Sector map editor: sector 2 in quadrant 0 of face 0's root.
        secEdit = NewSectorMapEditServiceFactory();
        secEdit->setEditFace(map->asEditFace());
        secEdit->setUpdateFace(map->asUpdateFace());
        env->environment()->setVariable(StringId(u"coordSystem"), coord->coordinateSystem());
        secEdit->setEnvironment(env->environment());
        secEdit->registerWithHost(&services());
        paint(0, 0, 0, 2, 1, 1, 1);
        map->findAdjacentSectors();

        // Editor: object 5001 with the integer edprop "size" = 7.
        object.addInteger(u"size", 7);
        admin.object.editable = &object;
        host.admins[5001] = &admin;
        env->environment()->setVariable(StringId(HostManEnvName), &host);
        editor = NewEditorAvManSessionFactory();
        editor->setEnvironment(env->environment());
        editor->setRunMode(RunModeOperating);
        editor->registerWithHost(&services());

        // Script service: no doid map, so a request that passes the check ends at the lookup.
        script = NewScriptServiceFactory();
        script->setEnvironment(env->environment());
        script->registerWithHost(&services());

        // Reposition service: the object's home is here and the owner holds the deed.
        for (FakeAvManService* s : {&dobhome, &sql, &repository, &versioned})
            local.serve(s);
        local.homeHere({700000123});
        thisHost.addresses.push_back(here);
        dobhome.answer = u"<answer><doid>700000123</doid><home>10.0.0.9:9001</home></answer>";
        sql.answer = u"<answer><r><c>9876</c></r></answer>";
        repository.answer = u"<answer><edprops><WAVP><WA>posOrDel</WA><WAT>P</WAT><WV>1</WV><WV_0>1,2,3</WV_0>"
                            u"<WV_1>0</WV_1></WAVP><WAVP><WA>objectName</WA><WAT>S</WAT><WV>Lamp</WV></WAVP>"
                            u"</edprops></answer>";
        versioned.answer = u"<ok>1</ok>";
        repo = NewRepoServiceFactory();
        repo->setClientFactory(local.factory);
        repo->setLocalHost(&thisHost);
        repo->attach(&services());
        duringRequest = [this] { local.settle(); };
    }
    void TearDown() override
    {
        repo->deleteMe();
        script->deleteMe();
        editor->deleteMe();
        secEdit->deleteMe();
        env->deleteMe();
        ServiceHttpFixture::TearDown();
    }
    size_t repoRequests() const
    {
        return dobhome.calls.size() + sql.calls.size() + repository.calls.size() + versioned.calls.size();
    }

    PoxHashingEnvironment* env = nullptr;
    PoxSectorMapEditServiceFactory* secEdit = nullptr;
    TestEditable object{5001};
    FakeEditorDiraAdmin admin;
    FakeEditorHostMan host;
    PoxEditorAvManSessionFactory* editor = nullptr;
    PoxScriptServiceFactory* script = nullptr;
    const u64 here = MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(9001));
    LocalServices local;
    FakeAvManService dobhome{u"dobhome"};
    FakeAvManService sql{u"sql"};
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService versioned{u"VersionedXmlSvc"};
    FakeAvMan thisHost;
    PoxRepoServiceFactory* repo = nullptr;
};

TEST_F(ServiceRightsHttpTest, UnsignedRequestsAreRefusedAndSignedOnesCarriedOut)
{
    const std::string setSize = "/editor/setedprops?doid=5001&edprops=%3Cedprops%3E%3CWAVP%3E%3CWA%3E%2Fsize%3C%2FWA%3E"
                                "%3CWAT%3EI%3C%2FWAT%3E%3CWV%3E11%3C%2FWV%3E%3C%2FWAVP%3E%3C%2Fedprops%3E";
    const std::string recall = "/reposervice/repositionobject?doidtoreposition=700000123&position=home";
    const struct
    {
        const char* name;
        std::string path;
        // Who signs the admitted request.
        u64 signer;
        // In the unsigned request's answer.
        const char* refusal;
        // In the signed request's answer.
        const char* admitted;
        // Whether the change was made; none for the script service, whose admitted request ends
        // at the missing doid map (the script's run itself is shown by the service's own tests).
        std::function<bool()> changed;
    } cases[] = {
        {"sector map editor", "/sectormapeditservice/editnode?nodeid=0&returntonodeid=0&quad0=1", kAdministrator,
         "You don't have permission to perform this operation", "", [this] { return sectorAt(1, 1) == 1; }},
        {"editor", setSize, kAdministrator, "You don't have permission to perform this operation",
         "<Success>\n<Pairs>1</Pairs>",
         [this] { return object.edprop(0).value.integerRange == 11 && admin.edits == 1; }},
        {"script service",
         "/Script/ExecuteScript?doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&ScriptArgName0=who&"
         "ScriptArgValue0=x",
         DoidRoot, "<Error>Not authorized</Error>", "Could not find dira or it doesn't support script engine", nullptr},
        {"reposition, naming the owner", recall + "&requesterDoid=400000042", kOwner,
         "requester does not match authdoid", "<Success>1</Success>", [this] { return repoRequests() == 5; }},
        {"reposition, naming nobody", recall + "&requesterDoid=0", DoidRoot, "requester does not match authdoid",
         "<Success>1</Success>", [this] { return repoRequests() > 0; }},
        {"forced reposition", "/reposervice/forcerepositionobject?doidtoreposition=700000123&requesterDoid=400000042",
         DoidRoot, "You do not have permission to force the reposition", "<Success>1</Success>",
         [this] { return repoRequests() > 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeAvManService* s : {&dobhome, &sql, &repository, &versioned})
            s->calls.clear();
        const size_t seen = server().requests.size();
        const CurlAnswer refused = get(c.path);
        ASSERT_TRUE(refused.finished);
        EXPECT_EQ(refused.header("zamta-auth-result"), "0");
        EXPECT_NE(refused.body.find(c.refusal), std::string::npos) << refused.body;
        ASSERT_EQ(server().requests.size(), seen + 1);
        EXPECT_EQ(server().requests[seen].doid, DoidNull);
        EXPECT_FALSE(server().requests[seen].authenticated);
        if (c.changed) {
            EXPECT_FALSE(c.changed());
        }
        EXPECT_EQ(repoRequests(), 0u);

        const CurlAnswer admitted = get(c.path, signedAs(c.signer, c.path));
        ASSERT_TRUE(admitted.finished);
        EXPECT_EQ(admitted.header("zamta-auth-result"), "1");
        EXPECT_EQ(admitted.body.find(c.refusal), std::string::npos) << admitted.body;
        EXPECT_NE(admitted.body.find(c.admitted), std::string::npos) << admitted.body;
        EXPECT_EQ(server().requests.back().doid, c.signer);
        if (c.changed) {
            EXPECT_TRUE(c.changed()) << admitted.body;
        }
    }
    // A Basic claim is no signature: refused like no claim at all ("1:" in Base64).
    const CurlAnswer basic = get(cases[2].path, {"-H", "Authorization: Basic MTo="});
    ASSERT_TRUE(basic.finished);
    EXPECT_EQ(basic.header("zamta-auth-result"), "0");
    EXPECT_NE(basic.body.find("<Error>Not authorized</Error>"), std::string::npos) << basic.body;
}

}  // namespace
