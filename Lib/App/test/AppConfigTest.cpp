// The application configuration: command-line words, option getters, initialize and configureApp.
#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "Causality/PixCausality.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    return NarrowText(text);
}

std::string Options(PixAppConfig* c)
{
    std::string s;
    UniString n, v;
    for (int i = 0; c->option(i, &n, &v); ++i)
        s.append(i ? ";" : "").append(Narrow(n.text())).append("=").append(Narrow(v.text()));
    return s;
}

std::string Settings(PixAppConfig* c)
{
    std::string s;
    UniString n, v;
    for (int i = 0; c->setting(i, &n, &v); ++i)
        s.append(i ? ";" : "").append(Narrow(n.text())).append("=").append(Narrow(v.text()));
    return s;
}

const std::string kKey64(64, 'k');
const std::string kKey63(63, 'k');

struct WordCase
{
    const char* text;                // command-line text for the splitter
    std::vector<std::string> words;  // the same command line as already-split words
    std::string options;
    std::string settings;
    std::string log;
};

std::vector<WordCase> WordCases()
{
    return {
        {"-a 10.0.0.1:5000 -d 42 -l text", {"-a", "10.0.0.1:5000", "-d", "42", "-l", "text"},
         "a=10.0.0.1:5000;d=42;l=text", "", ""},
        {"-d 4x", {"-d", "4x"}, "d=4x", "", ""},
        {"-a 1.2.3.4 -n", {"-a", "1.2.3.4", "-n"}, "a=1.2.3.4;n=", "", ""},
        {"speed=2.5 mode=fast x=", {"speed=2.5", "mode=fast", "x="}, "", "speed=2.5;mode=fast;x=", ""},
        {"---", {"---"}, "", "", "tag=87d838ff ATTN OPS: Argument containing only '-'s found in command line: '---'.\n"},
        {"-x -y v", {"-x", "-y", "v"}, "x=;y=v", "", ""},
        {"--n host", {"--n", "host"}, "n=host", "", ""},
        {"bare", {"bare"}, "", "", "tag=f08cbbaa ATTN OPS: Unexpected value in command line: 'bare'.\n"},
        {"-x -- v", {"-x", "--", "v"}, "x=", "",
         "tag=87d838ff ATTN OPS: Argument containing only '-'s found in command line: '--'.\n"
         "tag=f08cbbaa ATTN OPS: Unexpected value in command line: 'v'.\n"},
    };
}

TEST(AppConfigWords, TextSplitterAndWordsGiveTheSameOptionsSettingsAndLogLines)
{
    for (const WordCase& c : WordCases()) {
        for (int path = 0; path < 2; ++path) {
            SCOPED_TRACE(std::string(c.text) + (path ? " (words)" : " (text)"));
            TestLogCapture log(u"App");
            PixAppConfig* config = NewAppConfig();
            if (path == 0) {
                config->parseCommandLine(c.text);
            } else {
                std::vector<const char*> words;
                for (const std::string& w : c.words)
                    words.push_back(w.c_str());
                config->parseCommandLineWords(static_cast<int>(words.size()), words.data());
            }
            EXPECT_EQ(Options(config), c.options);
            EXPECT_EQ(Settings(config), c.settings);
            EXPECT_EQ(Narrow(log.text().c_str()), c.log);
            config->deleteMe();
        }
    }
}

TEST(AppConfigWords, AKeyOf64CharactersIsCutTo63)
{
    const std::string word = kKey64 + "=1";
    for (int path = 0; path < 2; ++path) {
        PixAppConfig* config = NewAppConfig();
        if (path == 0) {
            config->parseCommandLine(word.c_str());
        } else {
            const char* words[] = {word.c_str()};
            config->parseCommandLineWords(1, words);
        }
        EXPECT_EQ(Settings(config), kKey63 + "=1");
        config->deleteMe();
    }
}

TEST(AppConfigWords, SplitterKeepsQuotesAndGivesEmptyWordsForDoubleBlanks)
{
    struct Case
    {
        const char* text;
        std::string options;
        std::string settings;
    };
    const Case cases[] = {
        {"-l \"a b\" c=\"d e\"", "l=\"a b\"", "c=\"d e\""},
        {"-l x\"a b\"y z=1", "l=x\"a b\"y", "z=1"},
        {"-x  v", "x=", ""},  // the empty word between the blanks is x's value; v is unexpected
        {"-l \"open quote", "l=\"open quote", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PixAppConfig* config = NewAppConfig();
        config->parseCommandLine(c.text);
        EXPECT_EQ(Options(config), c.options);
        EXPECT_EQ(Settings(config), c.settings);
        config->deleteMe();
    }
}

TEST(AppConfigWords, WordsBeyondTheTableAreIgnoredAndLoggedOnce)
{
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < AppConfigMaxWords + 100; ++i) {
        words.push_back(std::string("k").append(std::to_string(i)).append("=").append(std::to_string(i)));
        text.append(i ? " " : "").append(words.back());
    }
    std::vector<const char*> pointers;
    for (const std::string& w : words)
        pointers.push_back(w.c_str());
    for (int path = 0; path < 2; ++path) {
        TestLogCapture log(u"App");
        PixAppConfig* config = NewAppConfig();
        if (path == 0)
            config->parseCommandLine(text.c_str());
        else
            config->parseCommandLineWords(static_cast<int>(pointers.size()), pointers.data());
        EXPECT_EQ(config->settingCount(), AppConfigMaxWords);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(Narrow(log.lines[0].message.c_str()), "Command line has more than 512 words; the rest are ignored.\n");
        config->deleteMe();
    }
}

TEST(AppConfigOptions, TypedGettersReadReportAndLog)
{
    TestLogCapture log(u"App");
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-a 10.0.0.1:5000 -d 42 -e -f 4x -g -7 -s bad -l text -d 9 -m");

    u64 u = 99;
    EXPECT_EQ(config->uint64Option(u"d", &u), AppOptionRead);
    EXPECT_EQ(u, 42u);  // the first of two "d" options
    s32 i = 0;
    EXPECT_EQ(config->intOption(u"d", &i), AppOptionRead);
    EXPECT_EQ(i, 42);
    HostAddr host = 0;
    EXPECT_EQ(config->hostAddrOption(u"a", &host), AppOptionRead);
    EXPECT_EQ(host, ParseHostAddr(u"10.0.0.1:5000"));
    UniString text;
    EXPECT_EQ(config->stringOption(u"l", &text), AppOptionRead);
    EXPECT_EQ(Narrow(text.text()), "text");
    EXPECT_TRUE(config->hasOption(u"e"));
    EXPECT_TRUE(config->hasOption(u"m"));
    EXPECT_FALSE(config->hasOption(u"D"));
    EXPECT_TRUE(log.lines.empty());

    struct Case
    {
        const char* what;
        AppOptionResult result;
        std::string log;
    };
    u = 77;
    const Case cases[] = {
        {"uint64 missing", config->uint64Option(u"z", &u), ""},
        {"uint64 empty", config->uint64Option(u"e", &u),
         "tag=99c3ceb1 ATTN OPS: Expected numeric value for 'e', found empty argument.\n"},
        {"uint64 4x", config->uint64Option(u"f", &u),
         "tag=f3009880 ATTN OPS: Expected numeric value for 'f', found argument '4x'.\n"},
        {"int 4x", config->intOption(u"f", &i),
         "tag=f3009880 ATTN OPS: Expected numeric value for 'f', found argument '4x'.\n"},
        {"host bad", config->hostAddrOption(u"s", &host),
         "tag=f3009880 ATTN OPS: Expected numeric value for 's', found argument 'bad'.\n"},
        {"host empty", config->hostAddrOption(u"e", &host),
         "tag=99c3ceb1 ATTN OPS: Expected numeric value for 'e', found empty argument.\n"},
        {"string empty", config->stringOption(u"e", &text), ""},
        {"string missing", config->stringOption(u"zz", &text), ""},
    };
    const AppOptionResult expected[] = {AppOptionMissing, AppOptionBadValue, AppOptionBadValue, AppOptionBadValue,
                                        AppOptionBadValue, AppOptionBadValue, AppOptionBadValue, AppOptionMissing};
    // -g is given without a value; "-7" is never taken as a value.
    EXPECT_EQ(config->intOption(u"g", &i), AppOptionBadValue);
    size_t line = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(cases[k].result, expected[k]);
        if (!cases[k].log.empty()) {
            ASSERT_LT(line, log.lines.size());
            EXPECT_EQ(Narrow(log.lines[line++].message.c_str()), cases[k].log);
        }
    }
    EXPECT_EQ(u, 77u);
    config->deleteMe();
}

// --- initialize and configureApp ----------------------------------------------------------------

class RecordingApp final : public PiApp
{
public:
    RecordingApp()
    {
        envStore_ = NewHashingEnvironment();
        env_ = envStore_->environment();
    }
    ~RecordingApp() { envStore_->deleteMe(); }

    void setRunMode(RunMode mode) override { calls.push_back("setRunMode " + std::to_string(mode)); }
    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        calls.push_back("setEventQueue");
    }
    void setCausalityFactory(PixCausalityFactory* factory) override
    {
        factory_ = factory;
        calls.push_back("setCausalityFactory");
    }
    void setScheduler(PixScheduler* scheduler) override
    {
        scheduler_ = scheduler;
        calls.push_back("setScheduler");
    }
    void setEventHandler(PiEventHandler* handler) override
    {
        calls.push_back(handler ? "setEventHandler handler" : "setEventHandler none");
    }
    void setInetStack(PiInetStack* stack) override
    {
        stack_ = stack;
        calls.push_back("setInetStack");
    }
    void setDefaultInetStack(PiInetStack* stack) override
    {
        defaultStack_ = stack;
        calls.push_back("setDefaultInetStack");
    }
    void setSharedObject(void*) override { calls.push_back("setSharedObject"); }
    void setName(const WChar* name) override { calls.push_back("setName " + Narrow(name)); }
    void setReserved(int) override { calls.push_back("setReserved"); }
    void setAppId(u32 id) override { calls.push_back("setAppId " + std::to_string(id)); }
    u32 appId() override { return 0; }
    PixEnvironment* environment() override
    {
        calls.push_back("environment");
        return env_;
    }

    std::vector<std::string> calls;
    PiEventQueue* queue_ = nullptr;
    PixCausalityFactory* factory_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PiInetStack* stack_ = nullptr;
    PiInetStack* defaultStack_ = nullptr;
    PoxHashingEnvironment* envStore_;
    PixEnvironment* env_;
};

class NoopHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override {}
    Name name() override { return Name(u"noop"); }
};

std::string CausalityReportHtml(PixEnvironment* env)
{
    PixCausalityReport* report = GetCausalityReport(env);
    if (report == nullptr)
        return "";
    PoPrintableTbufChain out(TBUF_HERE);
    report->printHtml(&out);
    std::vector<char> buffer(out.length() * 3 + 1);
    const u32 n = out.extractUtf8(buffer.data(), static_cast<u32>(buffer.size()));
    return std::string(buffer.data(), n);
}

TEST(AppConfigInitialize, DefaultsMakeAPermissiveFactoryNamedZamtaHostAndTheDefaultQueue)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("");
    config->initialize();
    EXPECT_EQ(Narrow(config->hostName()), "ZamtaHost");
    ASSERT_NE(config->causalityFactory(), nullptr);
    PixCausalityScheduler* s = nullptr;
    PixCausalityReport* r = nullptr;
    EXPECT_NE(config->causalityFactory(), NewNullCausalityFactory(&s, &r));
    EXPECT_NE(config->fiberScheduler(), nullptr);
    EXPECT_EQ(DefaultEventQueue(), config->eventQueue());

    RecordingApp app;
    config->configureApp(&app);
    const std::string report = CausalityReportHtml(app.env_);
    EXPECT_NE(report.find("Host:</TD><TD>ZamtaHost</TD>"), std::string::npos) << report;
    EXPECT_NE(report.find("Complete Mode:</TD><TD COLSPAN=3>Permissive"), std::string::npos) << report;
    config->deleteMe();
}

TEST(AppConfigInitialize, StrictCausalityAndHostNameOption)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-strictCausality -n myhost");
    config->initialize();
    EXPECT_EQ(Narrow(config->hostName()), "myhost");
    RecordingApp app;
    config->configureApp(&app);
    const std::string report = CausalityReportHtml(app.env_);
    EXPECT_NE(report.find("Host:</TD><TD>myhost</TD>"), std::string::npos) << report;
    EXPECT_NE(report.find("Complete Mode:</TD><TD COLSPAN=3>Strict"), std::string::npos) << report;
    config->deleteMe();
}

TEST(AppConfigInitialize, NullCausalityUsesTheNullFactory)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-nullCausality");
    config->initialize();
    PixCausalityScheduler* s = nullptr;
    PixCausalityReport* r = nullptr;
    EXPECT_EQ(config->causalityFactory(), NewNullCausalityFactory(&s, &r));
    EXPECT_EQ(GetGlobalCausalityScheduler(), s);
    config->deleteMe();
}

TEST(AppConfigInitialize, TheQueueHoldsSixtyThousandEvents)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-nullCausality");
    config->initialize();
    NoopHandler handler;
    PiEventQueue* queue = config->eventQueue();
    const double later = queue->timeClock()->time() + 1e6;
    unsigned added = 0;
    while (added < 70000 && queue->addEvent(&handler, later + added) != EventIdNull)
        ++added;
    EXPECT_EQ(added, 60000u);
    queue->removeAllEvents();

    // Without initialize the scheduler holds only a few records.
    PixAppConfig* plain = NewAppConfig();
    unsigned plainAdded = 0;
    while (plainAdded < 100 && plain->eventQueue()->addEvent(&handler, later + plainAdded) != EventIdNull)
        ++plainAdded;
    EXPECT_LT(plainAdded, 100u);
    plain->eventQueue()->removeAllEvents();
    plain->deleteMe();
    config->deleteMe();
}

TEST(AppConfigConfigure, HostNameBranchCallsInOrderAndAppliesSettings)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("speed=2.5 mode=fast x= neg=-1.5e2 word=1x -nullCausality");
    config->initialize();
    RecordingApp app;
    config->configureApp(&app);
    const std::vector<std::string> expected = {
        "setEventQueue",      "environment",          "setName ZamtaHost",   "setCausalityFactory",
        "setScheduler",       "setEventHandler none", "setInetStack",        "setDefaultInetStack",
        "setRunMode 3",
    };
    EXPECT_EQ(app.calls, expected);
    EXPECT_EQ(app.queue_, config->eventQueue());
    EXPECT_EQ(app.factory_, config->causalityFactory());
    EXPECT_EQ(app.scheduler_, config->fiberScheduler());
    EXPECT_NE(app.stack_, nullptr);
    EXPECT_EQ(app.stack_, app.defaultStack_);
    EXPECT_EQ(GetAppConfig(app.env_), config);

    PixEnvironment* env = app.env_;
    EXPECT_EQ(env->variablePresence(StringId(u"speed")), EnvVarDouble);
    EXPECT_DOUBLE_EQ(env->doubleVariable(StringId(u"speed")), 2.5);
    EXPECT_EQ(env->variablePresence(StringId(u"x")), EnvVarDouble);
    EXPECT_DOUBLE_EQ(env->doubleVariable(StringId(u"x"), 9.0), 0.0);
    EXPECT_DOUBLE_EQ(env->doubleVariable(StringId(u"neg")), -150.0);
    EXPECT_EQ(env->variablePresence(StringId(u"mode")), EnvVarString);
    EXPECT_EQ(env->stringVariable(StringId(u"mode")), StringId(u"fast"));
    EXPECT_EQ(env->stringVariable(StringId(u"word")), StringId(u"1x"));
    config->deleteMe();
}

TEST(AppConfigConfigure, AppNameBranchNamesWithIdAndALocalFactory)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-nullCausality");
    config->initialize();
    config->setAppNameAndId(u"Cli", 7);
    RecordingApp app;
    config->configureApp(&app);
    const std::vector<std::string> expected = {
        "setEventQueue",        "environment",  "setName Cli-7",       "setAppId 7",   "setCausalityFactory",
        "setScheduler",         "setEventHandler none", "setInetStack", "setDefaultInetStack", "setRunMode 3",
    };
    EXPECT_EQ(app.calls, expected);
    ASSERT_NE(app.factory_, nullptr);
    EXPECT_NE(app.factory_, config->causalityFactory());
    config->deleteMe();
}

TEST(AppConfigConfigure, EmptyHostNameStillHandsTheCausalityFactory)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-nullCausality -n");
    config->initialize();
    EXPECT_EQ(Narrow(config->hostName()), "");
    RecordingApp app;
    NoopHandler handler;
    config->setEventHandler(&handler);
    config->configureApp(&app);
    const std::vector<std::string> expected = {
        "setEventQueue",           "environment",  "setCausalityFactory", "setScheduler",
        "setEventHandler handler", "setInetStack", "setDefaultInetStack", "setRunMode 3",
    };
    EXPECT_EQ(app.calls, expected);
    EXPECT_EQ(app.factory_, config->causalityFactory());
    config->deleteMe();
}

// Several named applications get local factories over the one factory of the configuration; when
// the configuration ends it frees that factory once and clears the process-wide pointers it set.
TEST(AppConfigConfigure, EndingFreesTheSharedFactoryOnceAndClearsTheGlobalsItSet)
{
    PiEventQueue* previousQueue = DefaultEventQueue();
    PixCausalityScheduler* previousScheduler = GetGlobalCausalityScheduler();
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine("-n shared");
    config->initialize();
    EXPECT_EQ(DefaultEventQueue(), config->eventQueue());
    ASSERT_NE(GetGlobalCausalityScheduler(), nullptr);
    RecordingApp first;
    RecordingApp second;
    config->setAppNameAndId(u"Cli", 1);
    config->configureApp(&first);
    config->setAppNameAndId(u"Cli", 2);
    config->configureApp(&second);
    ASSERT_NE(first.factory_, nullptr);
    ASSERT_NE(second.factory_, nullptr);
    EXPECT_NE(first.factory_, second.factory_);
    EXPECT_NE(first.factory_, config->causalityFactory());
    // The local factories still reach the shared one.
    PixCausality* c = first.factory_->newCausality(u"work", CausalityCompleteModePermissive);
    ASSERT_NE(c, nullptr);
    config->deleteMe();
    EXPECT_EQ(DefaultEventQueue(), nullptr);
    EXPECT_EQ(GetGlobalCausalityScheduler(), nullptr);
    SetDefaultEventQueue(previousQueue);
    SetGlobalCausalityScheduler(previousScheduler);
}

}  // namespace
