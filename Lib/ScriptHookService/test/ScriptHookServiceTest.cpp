// The script-hook service behind a local service host, driven by curl.
#include "ScriptHookService/ScriptHookService.h"

#include "AvManHost/AvMan1.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "HttpTestSupport.h"
#include "Os/OsEnvironment.h"
#include "PrivateRuntimeDir.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/ScriptHookValueHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>

namespace {

class EchoMethod final : public ScriptHookMethodMixIn
{
public:
    EchoMethod() { configure(u"Echoes its word", u"word=the word&~times=how often"); }

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        result->setValue(args->value(u"word"));
    }
};

class ScriptHookServiceTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("scripthook");
        store = NewHashingEnvironment();
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        service.setEnvironment(store->environment());
        service.configure(fibers);
        host = NewAvMan();
        host->setName(u"HookHost");
        host->addInetStack(stack, false, 0, 4, false);
        service.registerWithAvMan(host);
        service.ensureRoot();
        host->setRunMode(3);
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(u"HookHost", port));
        std::getline(in, key);

        PixScriptHookNode* root = GetScriptHookRootNode(store->environment());
        auto add = [&](PixScriptHookContainedNode* node, const WChar* path) {
            ASSERT_EQ(AddScriptHookNodeAtPath(root, node, path), Ok);
        };
        add(NewScriptHookContainerNode(), u"/zeta");
        add(NewScriptHookContainerNode(), u"/Alpha");
        value = NewScriptHookValueNode(u"old", false);
        value->acquireScriptHookNodeRef();
        add(value, u"/beta");
        add(NewScriptHookValueNode(u"<i>", false), u"/a\\/b");
        add(NewScriptHookValueNode(nullptr, false), u"/<script>");
        add(new EchoMethod(), u"/echo");
    }
    void TearDown() override
    {
        value->releaseScriptHookNodeRef();
        host->deleteMe();
        pollFor(0.02);
        fibers->deleteMe();
        // The environment holds the root's reference; the tree goes with the test.
        if (PixScriptHookNode* root = GetScriptHookRootNode(store->environment())) {
            SetScriptHookRootNode(store->environment(), nullptr);
            root->releaseScriptHookNodeRef();
        }
        store->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    std::string get(const std::string& path, int* status = nullptr)
    {
        ChildPeer c;
        EXPECT_TRUE(c.start({"curl", "-s", "-g", "--max-time", "10", "-w", "\n%{http_code}", "-H",
                             "zamta-local-key: " + key, "http://127.0.0.1:" + std::to_string(port) + path}));
        EXPECT_TRUE(pollUntil([&] { return c.pump(); }, 20.0));
        const size_t cut = c.out.rfind('\n');
        if (status)
            *status = std::atoi(c.out.c_str() + cut + 1);
        return c.out.substr(0, cut);
    }

    ScriptHookService service;
    PoxHashingEnvironment* store = nullptr;
    PixScheduler* fibers = nullptr;
    PoxAvMan* host = nullptr;
    ScriptHookValueHelper* value = nullptr;
    u16 port = 0;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(ScriptHookServiceTest, OnlyDoidRootMayUseIt)
{
    ChildPeer c;
    ASSERT_TRUE(c.start({"curl", "-s", "--max-time", "10", "-w", "%{http_code}",
                         "http://127.0.0.1:" + std::to_string(port) + "/ScriptHook/Get?Path=/"}));
    ASSERT_TRUE(pollUntil([&] { return c.pump(); }, 20.0));
    // Without this user's key the host refuses it before the service sees it.
    EXPECT_NE(c.out.find("the local key is required"), std::string::npos) << c.out;
    EXPECT_EQ(c.out.substr(c.out.size() - 3), "403");
}

TEST_F(ScriptHookServiceTest, FormPages)
{
    EXPECT_EQ(get("/ScriptHook/Get"), "<HTML>\n  <H2>Get Node</H2>\n  <FORM METHOD=GET ACTION=/ScriptHook/Get>\n"
                                      "    Path <INPUT NAME=Path><BR>\n    <INPUT TYPE=SUBMIT VALUE=Submit>\n"
                                      "  </FORM>\n</HTML>\n");
    EXPECT_EQ(get("/ScriptHook/Wait"),
              "<HTML>\n  <H2>Wait For Node To Change</H2>\n  <FORM METHOD=GET ACTION=\"/ScriptHook/Wait\">\n"
              "    Path <INPUT NAME=Path LENGTH=\"60\"><BR>\n    Version <INPUT NAME=Version> (the version that you "
              "have)<BR>\n    <INPUT TYPE=SUBMIT VALUE=\"Wait\">\n  </FORM>\n</HTML>\n");
    EXPECT_NE(get("/ScriptHook/Invoke").find("    Args <INPUT NAME=Args LENGTH=\"60\"> (arg1=val1&arg2=val2&...<BR>\n"),
              std::string::npos);
}

TEST_F(ScriptHookServiceTest, GetOfTheRootAndErrorCodes)
{
    const std::string root = get("/ScriptHook/Get?Path=/");
    EXPECT_EQ(root.rfind("<Answer>\n<Result>1</Result>\n<Node>\n<Version>", 0), 0u) << root;
    EXPECT_NE(root.find("<Type>Container</Type><Children>\n"), std::string::npos) << root;
    EXPECT_NE(root.find("<Child>\n<Name>&lt;script&gt;</Name><Type>Value</Type></Child>\n"), std::string::npos);
    EXPECT_NE(root.find("<Child>\n<Name>echo</Name><Type>Method</Type></Child>\n"), std::string::npos);
    struct Case
    {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"/ScriptHook/Get?Path=/nosuch", 4400001},
        {"/ScriptHook/Set?Path=/zeta&Value=1", 4400003},
        {"/ScriptHook/Invoke?Path=/beta", 4400005},
    };
    for (const Case& c : cases) {
        const std::string answer = get(c.path);
        EXPECT_NE(answer.find("<Result>0</Result>\n<ErrorCode>" + std::to_string(c.code) + "</ErrorCode>\n"),
                  std::string::npos)
            << c.path << "\n" << answer;
    }
    const std::string missing = get("/ScriptHook/Get?Path=/nosuch");
    EXPECT_NE(missing.find("<ErrorDetails>No node exists at path &apos;/nosuch&apos;</ErrorDetails>\n"),
              std::string::npos)
        << missing;
}

TEST_F(ScriptHookServiceTest, SetAndInvoke)
{
    const std::string set = get("/ScriptHook/Set?Path=/beta&Value=new");
    EXPECT_NE(set.find("<Answer>\n<Result>1</Result>\n<Node>\n"), std::string::npos) << set;
    EXPECT_NE(set.find("<Value>new</Value>"), std::string::npos);
    EXPECT_EQ(std::u16string(value->value()), u"new");
    const std::string invoked = get("/ScriptHook/Invoke?Path=/echo&Args=word%3Dhi");
    EXPECT_EQ(invoked, "<Answer>\n<Result>1</Result>\n<ReturnCode>0</ReturnCode>\n<Value>hi</Value>\n</Answer>\n");
}

TEST_F(ScriptHookServiceTest, BrowseSortsEscapesAndLinks)
{
    const std::string page = get("/ScriptHook/Browse?Path=/");
    // Containers first, then values, then methods; names without regard to case.
    const size_t alpha = page.find(">Alpha/</A>");
    const size_t zeta = page.find(">zeta/</A>");
    const size_t script = page.find(">&lt;script&gt;</A>");
    const size_t ab = page.find("<A HREF=\"Browse?Path=/a\\/b\">a/b</A> - &lt;i&gt;</LI>");
    const size_t beta = page.find(">beta</A> - old</LI>");
    const size_t echo = page.find(">echo*</A>");
    ASSERT_NE(alpha, std::string::npos) << page;
    ASSERT_NE(ab, std::string::npos) << page;
    EXPECT_LT(alpha, zeta);
    EXPECT_LT(zeta, script);
    EXPECT_LT(script, ab);
    EXPECT_LT(ab, beta);
    EXPECT_LT(beta, echo);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("<A HREF=\"Browse?Path=/%3Cscript%3E\">"), std::string::npos) << page;
    // The trail shows the name without its escape.
    const std::string child = get("/ScriptHook/Browse?Path=/a%5C/b");
    EXPECT_NE(child.find("<A HREF=\"Browse?Path=/\">/</A> <A HREF=\"Browse?Path=/a\\/b\">a/b</A>"), std::string::npos)
        << child;
    EXPECT_NE(child.find("<P/>Node value: <B>&lt;i&gt;</B>\n"), std::string::npos);
    const std::string method = get("/ScriptHook/Browse?Path=/echo");
    EXPECT_NE(method.find("<TR><TD>times</TD><TD>how often</TD><TD ALIGN=\"center\">Yes</TD></TR>\n"),
              std::string::npos)
        << method;
    EXPECT_NE(method.find("VALUE=\"word=value&amp;times=value\""), std::string::npos);
}

TEST_F(ScriptHookServiceTest, WaitWithTheCurrentVersionBlocksUntilAChange)
{
    const unsigned version = value->version();
    ChildPeer c;
    ASSERT_TRUE(c.start({"curl", "-s", "--max-time", "10", "-H", "zamta-local-key: " + key,
                         "http://127.0.0.1:" + std::to_string(port) + "/ScriptHook/Wait?Path=/beta&Version=" +
                             std::to_string(version)}));
    ASSERT_TRUE(pollUntil([&] { return host->numOutstandingRequests() == 1; }));
    pollFor(0.05);
    c.pump();
    EXPECT_TRUE(c.out.empty());
    value->setValue(u"changed");
    ASSERT_TRUE(pollUntil([&] { return c.pump(); }, 20.0));
    EXPECT_NE(c.out.find("<Value>changed</Value>"), std::string::npos) << c.out;
    // An older version answers at once.
    EXPECT_NE(get("/ScriptHook/Wait?Path=/beta&Version=0").find("<Value>changed</Value>"), std::string::npos);
}

}  // namespace
