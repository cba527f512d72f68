// The GUI service behind a local service host on loopback, driven by curl, with recording movies
// and a recording GUI command handler.
#include "GuiService/PoxGuiService.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvManHost/AvMan1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "HttpTestSupport.h"
#include "NarrowText.h"
#include "Os/OsEnvironment.h"
#include "PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RecordingMovie final : PixGuiServiceMovie
{
    explicit RecordingMovie(const char16_t* n) : name(n) {}
    StringId movieName() override { return StringId(name); }
    void onFsCommand(const StringId& command, const WChar* args) override
    {
        commands.push_back(NarrowText(command.chars()) + "(" + NarrowText(args) + ")");
    }
    const char16_t* name;
    std::vector<std::string> commands;
};

struct RecordingCommands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { performQueryFrom(q, GuiCommandOriginClient); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        PoxHttpQuery copy(*q);
        queries.push_back(copy);
        origins.push_back(NarrowText(origin));
    }
    std::vector<PoxHttpQuery> queries;
    std::vector<std::string> origins;
};

struct RecordingGuiServiceList final : PixGuiService
{
    void addFlashMovie(PixGuiServiceMovie*) override {}
    void removeFlashMovie(PixGuiServiceMovie*) override {}
};

class GuiServiceTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("guiservice");
        store = NewHashingEnvironment();
        SetGuiManActionFacilitator(store->environment(), &commands);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        service = NewGuiService();
        service->setEnvironment(store->environment());
        service->configure(fibers);
        host = NewAvMan();
        host->setName(u"GuiHost");
        host->addInetStack(stack, false, 0, 4, false);
        service->registerWithAvMan(host);
        host->setRunMode(3);
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(u"GuiHost", port));
        std::getline(in, key);
    }
    void TearDown() override
    {
        host->deleteMe();
        pollFor(0.02);
        delete service;
        fibers->deleteMe();
        store->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // The answer's body and, through status, its HTTP status; without the key unless asked.
    std::string get(const std::string& path, int* status = nullptr, bool withKey = true)
    {
        std::vector<std::string> args = {"curl", "-s", "-g", "--max-time", "10", "-w", "\n%{http_code}"};
        if (withKey) {
            args.push_back("-H");
            args.push_back("zamta-local-key: " + key);
        }
        args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
        ChildPeer c;
        EXPECT_TRUE(c.start(args));
        EXPECT_TRUE(pollUntil([&] { return c.pump(); }, 20.0));
        const size_t cut = c.out.rfind('\n');
        if (status)
            *status = std::atoi(c.out.c_str() + cut + 1);
        return c.out.substr(0, cut);
    }
    static std::string Key(PixGuiServiceMovie* movie) { return NarrowText(PoxGuiService::movieKey(movie).chars()); }

    RecordingCommands commands;
    PoxHashingEnvironment* store = nullptr;
    PixScheduler* fibers = nullptr;
    PoxGuiService* service = nullptr;
    PoxAvMan* host = nullptr;
    u16 port = 0;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(GuiServiceTest, ListsNoMovieAsAnEmptyElement)
{
    const std::string answer = get("/GuiService/listFlashMovies");
    EXPECT_NE(answer.find("<FlashMovies></FlashMovies>"), std::string::npos) << answer;
}

TEST_F(GuiServiceTest, TwoMoviesOfOneNameGetTwoKeys)
{
    RecordingMovie a(u"Communicator"), b(u"Communicator");
    service->addFlashMovie(&a);
    service->addFlashMovie(&b);
    EXPECT_NE(Key(&a), Key(&b));
    EXPECT_EQ(Key(&a).rfind("0x", 0), 0u);
    EXPECT_EQ(Key(&a).substr(Key(&a).size() - 15), " - Communicator");
    const std::string answer = get("/GuiService/listFlashMovies");
    EXPECT_NE(answer.find("<FlashMovies><NamedFlashMovie><MovieName>" + Key(&a) +
                          "</MovieName></NamedFlashMovie><NamedFlashMovie><MovieName>" + Key(&b) +
                          "</MovieName></NamedFlashMovie></FlashMovies>"),
              std::string::npos)
        << answer;
    service->removeFlashMovie(&a);
    service->removeFlashMovie(&a);
    EXPECT_EQ(get("/GuiService/listFlashMovies").find(Key(&a)), std::string::npos);
}

TEST_F(GuiServiceTest, TheMovieHostsFindItsListInItsEnvironmentUntilItLeaves)
{
    PixEnvironment* env = store->environment();
    const StringId name(GuiServiceMoviesEnvName);
    ASSERT_EQ(env->variable(name), static_cast<void*>(static_cast<PixGuiService*>(service)));
    // A movie a host lists through the published face is one of the running movies.
    RecordingMovie a(u"MessageBar");
    static_cast<PixGuiService*>(env->variable(name))->addFlashMovie(&a);
    EXPECT_NE(get("/GuiService/listFlashMovies").find(Key(&a)), std::string::npos);
    service->removeFlashMovie(&a);
    // Moved out of the environment it withdraws the face, but leaves another's in place.
    service->setEnvironment(nullptr);
    EXPECT_EQ(env->variable(name), nullptr);
    service->setEnvironment(env);
    RecordingGuiServiceList other;
    env->setVariable(name, static_cast<PixGuiService*>(&other), true);
    service->setEnvironment(nullptr);
    EXPECT_EQ(env->variable(name), static_cast<void*>(static_cast<PixGuiService*>(&other)));
    env->setVariable(name, nullptr, true);
    service->setEnvironment(env);
}

TEST_F(GuiServiceTest, TheStylesheetIsEscapedAsAnAttributeValue)
{
    RecordingMovie a(u"<b>&\"x\"");
    service->addFlashMovie(&a);
    const std::string answer = get("/GuiService/listFlashMovies?stylesheet=a.xsl%22%3F%3E%3Cevil%2F%3E");
    EXPECT_NE(answer.find("<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl&quot;?&gt;&lt;evil/&gt;\"?>"),
              std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("<evil/>"), std::string::npos) << answer;
    // The movie's name is text of its element.
    EXPECT_NE(answer.find(" - &lt;b&gt;&amp;&quot;x&quot;</MovieName>"), std::string::npos) << answer;
}

TEST_F(GuiServiceTest, SimulatedFsCommandsReachRunningMoviesOnly)
{
    RecordingMovie a(u"EmotionsBar");
    service->addFlashMovie(&a);
    const std::string path = "/GuiService/simulateFsCommand?NamedFlashMovie=" + Key(&a) +
                             "&FsCommandName=guiCommand&FsCommandArgs=action%3Dbrowse";
    std::string encoded;
    for (char c : path)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    const std::string ok = get(encoded);
    EXPECT_NE(ok.find("<Result>1</Result>"), std::string::npos) << ok;
    ASSERT_EQ(a.commands.size(), 1u);
    EXPECT_EQ(a.commands[0], "guiCommand(action=browse)");

    service->removeFlashMovie(&a);
    const std::string ended = get(encoded);
    EXPECT_NE(ended.find("No movie found with specified name"), std::string::npos) << ended;
    EXPECT_EQ(a.commands.size(), 1u);
}

TEST_F(GuiServiceTest, SimulatedGuiCommandsCarryTheirAction)
{
    const std::string answer = get("/GuiService/simulateGuiCommand?action=browse&GuiCommandArgs=url%3Dhttp%3A%2F%2Fa.test%2F");
    EXPECT_NE(answer.find("<Result>1</Result>"), std::string::npos) << answer;
    ASSERT_EQ(commands.queries.size(), 1u);
    EXPECT_EQ(commands.queries[0].numKeys(), 2u);
    EXPECT_EQ(NarrowText(commands.queries[0].value(u"action")), "browse");
    EXPECT_EQ(NarrowText(commands.queries[0].value(u"url")), "http://a.test/");
    // A simulated command is not the user's own: what the handler refuses from outside stays refused.
    EXPECT_EQ(commands.origins, std::vector<std::string>{"outside"});
    const std::string missing = get("/GuiService/simulateGuiCommand?action=browse");
    EXPECT_NE(missing.find("GuiCommandArgs: required string field not found"), std::string::npos) << missing;
    EXPECT_EQ(commands.queries.size(), 1u);
}

TEST_F(GuiServiceTest, WithoutArgumentsTheSimulationsAnswerTheirForms)
{
    EXPECT_EQ(get("/GuiService/simulateFsCommand"),
              "<HTML>\n  <H2>Simulate FsCommand</H2>\n  <FORM METHOD=GET ACTION=/GuiService/simulateFsCommand>\n"
              "    FlashMovie name <INPUT NAME=NamedFlashMovie><BR>\n    FsCommand name <INPUT NAME=FsCommandName><BR>\n"
              "    FsCommand args <INPUT NAME=FsCommandArgs><BR>\n    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n"
              "</HTML>\n");
    EXPECT_EQ(get("/GuiService/simulateGuiCommand"),
              "<HTML>\n  <H2>Simulate GuiCommand</H2>\n  <FORM METHOD=GET ACTION=/GuiService/simulateGuiCommand>\n"
              "    Action <INPUT NAME=action><BR>\n    Args <INPUT NAME=GuiCommandArgs><BR>\n"
              "    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
}

TEST_F(GuiServiceTest, CallersWithoutTheLocalKeyAreRefused)
{
    RecordingMovie a(u"EmotionsBar");
    service->addFlashMovie(&a);
    for (const std::string path :
         {"/GuiService/listFlashMovies", "/GuiService/simulateGuiCommand?action=browse&GuiCommandArgs=url%3Dx",
          "/GuiService/simulateFsCommand?NamedFlashMovie=x&FsCommandName=y&FsCommandArgs=z"}) {
        int status = 0;
        const std::string answer = get(path, &status, false);
        EXPECT_EQ(status, 403) << path;
        EXPECT_EQ(answer.find("FlashMovies"), std::string::npos) << answer;
    }
    EXPECT_TRUE(commands.queries.empty());
}

} // namespace
