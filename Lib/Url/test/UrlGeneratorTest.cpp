/*
 * Checks how URL templates are loaded, filled, encoded and logged, first on a generator of each
 * test's own and then through the free functions over the process-wide one. UrlTest makes and
 * deletes the generator, and its url() turns a call into plain text or "(failed)", so that most
 * checks compare strings. Configurations are parsed from literals by Xml, while log capture, a
 * virtual clock and an in-memory file system stand in for the outside world. The default generator
 * keeps its state between tests, so the tests that use it configure it first.
 */
#include "Url/PoxUrlGenerator.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "MemFileSystem.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "VirtualQueue.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Narrows each character to one byte, which suits the ASCII text of URLs. A null chars() gives an
// empty string, so tests that care about null look at chars() directly.
std::string N(const StringId& id)
{
    std::string out;
    for (const WChar* p = id.chars(); p != nullptr && *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

// Parses XML text into a document kept by the test.
struct Xml
{
    // An EXPECT is used because an ASSERT cannot return from a constructor.
    explicit Xml(const char16_t* text)
    {
        doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain out(__FILE__, __LINE__);
        out.appendString(text);
        EXPECT_TRUE(doc->readFromTbufChain(out.getTbufChain()));
    }
    // Elements taken from root() are valid until the end of the scope that holds this object.
    ~Xml() { doc->release(); }
    PoXmlElement* root() { return doc->rootElement(); }
    PoXmlDocument* doc;
};

// Gives each test an unconfigured generator. A test that deletes it early must put a new one in
// its place, as TearDown deletes whatever the pointer holds.
class UrlTest : public ::testing::Test
{
protected:
    void SetUp() override { generator = NewUrlGenerator(); }
    void TearDown() override { generator->deleteMe(); }
    // The argument types go through unchanged and matter: 42ull fits %llu and 7 fits %d, while a
    // number does not fit %s.
    std::string url(const WChar* name, const auto&... args)
    {
        StringId out;
        if (generator->urlGenerate()->getUrl(&out, name, args...) != Ok)
            return "(failed)";
        return N(out);
    }
    PoxUrlGenerator* generator = nullptr;
};

TEST_F(UrlTest, SubstitutesAtMostOneVariable)
{
    Xml config(u"<UrlConfig><UrlMappings>"
               u"<Find>Base/find?name=%s</Find>"
               u"<Named>BaseName/x</Named>"
               u"<Two>Alpha Beta</Two>"
               u"<Ends>x Base,Base.Base</Ends>"
               u"<Item>Base/item?id=%llu</Item>"
               u"</UrlMappings><UrlVars><Base>B</Base><Alpha>a</Alpha><Beta>b</Beta></UrlVars></UrlConfig>");
    ASSERT_EQ(generator->configure(config.root()), Ok);
    EXPECT_TRUE(generator->isConfigured());
    EXPECT_EQ(url(u"Find", u"bob"), "B/find?name=bob");
    // The name must stand as a whole word: BaseName is not Base.
    EXPECT_EQ(url(u"Named"), "BaseName/x");
    // After Alpha is replaced the search ends, so Beta stays although it is a known variable.
    EXPECT_EQ(url(u"Two"), "a Beta");
    // The first Base ends at the comma and is replaced; the two after it stay.
    EXPECT_EQ(url(u"Ends"), "x B,Base.Base");
    EXPECT_EQ(url(u"Item", 42ull), "B/item?id=42");
    StringId var;
    EXPECT_EQ(generator->urlGenerate()->getUrlVar(&var, u"Base"), Ok);
    EXPECT_EQ(N(var), "B");
    EXPECT_EQ(generator->urlGenerate()->getUrlVar(&var, u"None"), Error);
}

TEST_F(UrlTest, ArgumentsAreEncodedAndMustFitTheTemplate)
{
    Xml config(u"<UrlConfig><UrlMappings>"
               u"<Find>http://h/find?name=%s&amp;id=%d</Find>"
               u"<Bad>http://h/%n</Bad>"
               u"<Star>http://h/%*d</Star>"
               u"<FindPerson>http://h/%s</FindPerson>"
               u"</UrlMappings></UrlConfig>");
    // The capture starts before configure(), so the counts below also take in what is logged while
    // the templates load.
    TestLogCapture log(u"Url");
    ASSERT_EQ(generator->configure(config.root()), Ok);
    // In the argument the space becomes a plus sign, & becomes %26 and = becomes %3d; the same
    // characters in the template stay as they are.
    EXPECT_EQ(url(u"Find", u"a b&c=d", 7), "http://h/find?name=a+b%26c%3dd&id=7");
    EXPECT_EQ(url(u"Find", u"x"), "(failed)");       // too few arguments
    EXPECT_EQ(url(u"Find", 5, 7), "(failed)");        // a number where a text goes
    EXPECT_EQ(url(u"Bad"), "(failed)");               // refused when loaded
    EXPECT_EQ(url(u"Star", 1), "(failed)");
    EXPECT_EQ(url(u"FindPerson", u"x"), "(failed)");  // its callers pass ten texts
    // Five calls failed above, but this message came three times.
    EXPECT_EQ(log.count(u"has conversions its arguments cannot fill"), 3);
    EXPECT_EQ(url(u"Missing"), "(failed)");
    EXPECT_EQ(log.count(u"type 'Missing' not found in URL map"), 1);
}

TEST_F(UrlTest, GeneratedUrlsAreLoggedWithoutTheirSecrets)
{
    Xml config(u"<UrlConfig><UrlMappings>"
               u"<Login>http://h/login?user=%s&amp;password=%s&amp;ticket=%s#top</Login>"
               u"</UrlMappings></UrlConfig>");
    ASSERT_EQ(generator->configure(config.root()), Ok);
    TestLogCapture log(u"Url");
    // The caller gets the full URL; the stars stand just in the log line. The user name and the
    // fragment after # stay readable there.
    EXPECT_EQ(url(u"Login", u"ann", u"hunter2", u"T123"), "http://h/login?user=ann&password=hunter2&ticket=T123#top");
    EXPECT_TRUE(log.has(u"UrlGenerator::getUrl Sucessfully generated http://h/login?user=ann&password=*&ticket=*#top\n"));
    // Searches the whole capture, so neither value may turn up in any other line either.
    EXPECT_EQ(log.count(u"hunter2"), 0);
    EXPECT_EQ(log.count(u"T123"), 0);
}

TEST_F(UrlTest, ConfigurationErrors)
{
    TestLogCapture log(u"Url");
    // Three ways to fail: a wrong top element, no UrlMappings element and an empty one.
    Xml wrongTop(u"<Other>x</Other>");
    EXPECT_EQ(generator->configure(wrongTop.root()), Error);
    EXPECT_EQ(log.count(u"No UrlConfig tag found at top level"), 1);
    Xml noMappings(u"<UrlConfig><UrlVars><A>x</A></UrlVars></UrlConfig>");
    EXPECT_EQ(generator->configure(noMappings.root()), Error);
    Xml emptyMappings(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    EXPECT_EQ(generator->configure(emptyMappings.root()), Error);
    // The count runs since the capture began, so just one of the two configurations without
    // mappings gives this message.
    EXPECT_EQ(log.count(u"configure failed -- no URL mappings added"), 1);
    EXPECT_FALSE(generator->isConfigured());
}

TEST_F(UrlTest, LocalResourcePortComesFromTheEnvironment)
{
    PoxHashingEnvironment* env = NewHashingEnvironment();
    // The port in the environment takes the place of the 80 in the configured variable, while the
    // host part is kept.
    env->environment()->setIntegerVariable(StringId(u"clientAppPort"), 8123);
    generator->setEnvironment(env->environment());
    Xml config(u"<UrlConfig><UrlMappings><LocalResourceUrl>http://LocalResourcesHostAndPort/%s</LocalResourceUrl>"
               u"</UrlMappings><UrlVars><LocalResourcesHostAndPort>127.0.0.1:80</LocalResourcesHostAndPort>"
               u"</UrlVars></UrlConfig>");
    ASSERT_EQ(generator->configure(config.root()), Ok);
    EXPECT_EQ(url(u"LocalResourceUrl", u"a.png"), "http://127.0.0.1:8123/a.png");
    env->deleteMe();
}

// Records registrations and removals so that the test can match one to the other.
struct FakeLoginManager final : PixClientLoginManager
{
    void doLogout() override {}
    unsigned addClientLoginNotify(PiClientLoginNotify* notify) override
    {
        notifies.push_back(notify);
        // The list has already grown, so the first registration is 41 and the second 42. Distinct
        // numbers show which one is removed.
        return 40 + static_cast<unsigned>(notifies.size());
    }
    void removeClientLoginNotify(unsigned registration) override { removed.push_back(registration); }
    void showExitDialog() override {}
    std::vector<PiClientLoginNotify*> notifies;
    std::vector<unsigned> removed;
};

TEST_F(UrlTest, FollowsTheLoginManagerWhileOperating)
{
    FakeLoginManager logins;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(StringId(ClientLoginManagerEnvName), &logins);
    generator->setEnvironment(env->environment());
    Xml config(u"<UrlConfig><UrlMappings><A>x/%s</A></UrlMappings></UrlConfig>");
    ASSERT_EQ(generator->configure(config.root()), Ok);

    generator->setRunMode(RunModeOperating);
    ASSERT_EQ(logins.notifies.size(), 1u);
    logins.notifies[0]->onLoginDoidChange(7, u"pilot", 9);
    EXPECT_EQ(url(u"A", u"b"), "x/b");  // no URL depends on the user
    generator->setRunMode(RunModeFrozen);
    // The registration number must be the one handed out, which proves that the generator kept it.
    EXPECT_EQ(logins.removed, std::vector<unsigned>{41});

    // Deleting an operating generator also unregisters it.
    generator->setRunMode(RunModeOperating);
    ASSERT_EQ(logins.notifies.size(), 2u);
    generator->deleteMe();
    // TearDown deletes the generator, so the deleted one is replaced.
    generator = NewUrlGenerator();
    EXPECT_EQ(logins.removed, (std::vector<unsigned>{41, 42}));
    env->deleteMe();
}

TEST_F(UrlTest, LoadsFromTheFileAndRetriesEveryFiveSeconds)
{
    VirtualQueue vq;
    MemFileSystem fs;
    generator->setEventQueue(vq.queue());
    generator->setSource(&fs, u"/urls.xml");
    generator->setRunMode(RunModeOperating);
    // Advancing by zero runs what is due now: the first load, which finds no file.
    vq.advance(0);
    EXPECT_FALSE(generator->isConfigured());  // missing file
    fs.putFile(u"/urls.xml", "<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    vq.advance(5);
    EXPECT_FALSE(generator->isConfigured());  // no mappings
    fs.putFile(u"/urls.xml", "<UrlConfig><UrlMappings><A>x</A></UrlMappings></UrlConfig>");
    // The last attempt was at second 5. At 9.9 the next one is not yet due; the 0.2 seconds below
    // pass second 10.
    vq.advance(4.9);
    EXPECT_FALSE(generator->isConfigured());
    vq.advance(0.2);
    EXPECT_TRUE(generator->isConfigured());
    EXPECT_EQ(url(u"A"), "x");

    fs.putFile(u"/urls.xml", "<UrlConfig><UrlMappings><A>y</A></UrlMappings></UrlConfig>");
    // A reload drops the configuration at once and loads again from the queue, so the generator is
    // unconfigured until the queue runs.
    generator->reload();
    EXPECT_FALSE(generator->isConfigured());
    vq.advance(0);
    EXPECT_EQ(url(u"A"), "y");
    // The queue and the file system are locals and go before TearDown deletes the generator, so it
    // stops operating while they still exist.
    generator->setRunMode(RunModeFrozen);
}

TEST(UrlFunctionsTest, UnconfiguredDefaultGeneratorLogsRarely)
{
    // Once per 1,024 calls, wherever the counter stands (other tests in this process may have
    // called the function already); the doid form logs every call.
    Xml empty(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    DefaultUrlGenerator()->configure(empty.root());
    ASSERT_FALSE(DefaultUrlGenerator()->isConfigured());
    TestLogCapture log(u"Url");
    // 2048 is twice 1,024, so a counter that logs once in 1,024 calls logs exactly twice from any
    // starting value.
    for (int i = 0; i < 2048; ++i)
        EXPECT_EQ(GenerateGenericUrl(u"X").chars(), nullptr);
    EXPECT_EQ(log.count(u"GenerateGenericUrl - the DefaultUrlGenerator is not configured."), 2);
    EXPECT_EQ(GenerateUrlWithDoid(u"X", 1).chars(), nullptr);
    EXPECT_EQ(log.count(u"GenerateUrlWithDoid - the DefaultUrlGenerator is not configured."), 1);
}

TEST(UrlFunctionsTest, FunctionsUseTheDefaultGenerator)
{
    Xml config(u"<UrlConfig><UrlMappings>"
               u"<Obj>http://h/o?id=%llu</Obj><Str>http://h/s?q=%s</Str><Ret>http://h/r?id=%llu&amp;t=%s</Ret>"
               u"<Op>http://h/%s/%s/%llu</Op><Plain>http://h/</Plain>"
               u"<FindPerson>http://h/f?%s%s%s%s%s%s%s%s%s%s</FindPerson>"
               u"</UrlMappings></UrlConfig>");
    ASSERT_EQ(DefaultUrlGenerator()->configure(config.root()), Ok);
    EXPECT_EQ(N(GenerateUrlWithDoid(u"Obj", 5)), "http://h/o?id=5");
    // A slash in an argument is encoded as %2f, so it cannot split the path or the query.
    EXPECT_EQ(N(GenerateUrlWithString(u"Str", u"a/b")), "http://h/s?q=a%2fb");
    EXPECT_EQ(N(GenerateReturnUrl(u"Ret", 6, u"t")), "http://h/r?id=6&t=t");
    EXPECT_EQ(N(GenerateOperationUrl(u"Op", u"x", u"y", 7)), "http://h/x/y/7");
    EXPECT_EQ(N(GenerateGenericUrl(u"Plain")), "http://h/");
    // The flag comes fifth in the URL: the texts 1 to 4, then 1 for true, then the texts 5 to 9.
    EXPECT_EQ(N(GenerateFindPersonUrl(u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", true, u"9")),
              "http://h/f?1234156789");
    TestLogCapture log(u"Url");
    // Str takes a text, so a doid cannot fill it. The result is a null id and a log line that
    // names the function.
    EXPECT_EQ(GenerateUrlWithDoid(u"Str", 1).chars(), nullptr);
    EXPECT_EQ(log.count(u"GenerateUrlWithDoid - PixUrlGenerate::getUrl returned Error"), 1);
    Xml empty(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    // Leaves the process-wide generator unconfigured for the tests that follow.
    DefaultUrlGenerator()->configure(empty.root());
}

}  // namespace
