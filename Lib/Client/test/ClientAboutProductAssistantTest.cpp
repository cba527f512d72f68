// The about-product assistant with the process-wide URL generator, a fake "Product" service and
// doubles of the window spawner and the transition manager.
#include "Client/ClientAboutProductAssistant.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Editor/PixEditableObject.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/RunMode.h"

#include "AvManFakes.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads a URL configuration into the process-wide generator. It replaces what an earlier test set,
// so the fixture calls it both before and after each test. A text that does not parse ends just
// this helper, as ASSERT_TRUE returns from the function it stands in.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Records the addresses of opened windows and checks that each call names the help window and
// raises it. The two other ways of opening a page fail the test, so a page that takes the wrong
// path can't go unnoticed.
struct Spawner final : PixOutZamtaWindowSpawner
{
    void spawnWindow(const WChar* url, const WChar* name, bool raise) override
    {
        urls.push_back(url);
        EXPECT_EQ(std::u16string(name), u"Zamta_Help");
        EXPECT_TRUE(raise);
    }
    void spawnBrowser(const WChar*) override { ADD_FAILURE() << "only named windows"; }
    void createOrReuseOutZamtaWindow(const WChar*, const WChar*, bool) override { ADD_FAILURE() << "only named windows"; }
    std::vector<std::u16string> urls;
};

// Records the requested states, so a test can count one request for each page opened.
struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 state) override { states.push_back(state); }
    bool clientIdle() override { return false; }
    std::vector<u32> states;
};

// Wires the assistant to real URL, environment and client factory objects, with fakes for the
// service, the windows and the transitions. The fakes are members, so they outlive the assistant,
// which the destructor body deletes first.
struct AboutFixture : ::testing::Test
{
    AboutFixture()
    {
        ConfigureUrls(u"<UrlConfig><UrlMappings><AboutPoidUrl>Base/poid?id=%llu</AboutPoidUrl>"
                      u"<AboutDoidUrl>Base/doid?id=%llu</AboutDoidUrl><HelpForTopic>Base/help?topic=%llu</HelpForTopic>"
                      u"</UrlMappings><UrlVars><Base>http://help.example.test</Base></UrlVars></UrlConfig>");
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000));
        // Requests for the "Product" service end at the fake, whose answer, error and hold
        // settings the tests change.
        avMan.setAvManSessionFactory(u"Product", &product);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setNullHostAddrIsLocal(true);
        // The factory, the spawner and the transition manager are put into the environment before
        // the assistant is given it.
        SetAvManClientFactory(env, factory);
        env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        assistant = NewClientAboutProductAssistant();
        assistant->setEnvironment(env);
        assistant->setRunMode(RunModeOperating);
        about = assistant->aboutProductAssistant();
    }
    ~AboutFixture() override
    {
        // The assistant goes first because it uses the factory and the environment, and the
        // environment goes last.
        assistant->deleteMe();
        factory->deleteMe();
        hashing->deleteMe();
        // The generator outlives the fixture, so the templates are emptied to keep them out of
        // later tests.
        ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    }
    // Handles what is due now without moving the clock on. Answers of the product service arrive
    // through the queue, so a test calls this after displayHelpForProduct.
    void run() { vq.advance(0); }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeAvManService product{u"Product"};
    Spawner spawner;
    Transitions transitions;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxAvManClientFactory* factory = nullptr;
    PoxClientAboutProductAssistant* assistant = nullptr;
    PixClientAboutProductAssistant* about = nullptr;
};

// These pages open within the call, with no run of the queue. The two null arguments are ignored:
// six calls give four addresses and four state requests.
TEST_F(AboutFixture, PoidDoidAndTopicPages)
{
    about->displayInfoAboutPoid(77);
    about->displayInfoAboutDoid(88);
    about->displayHelpTopic(5);
    struct Item final : PixClientAboutItem
    {
        u64 poid() override { return 99; }
    } item;
    about->displayInfoAboutItem(&item);
    about->displayInfoAboutItem(nullptr);
    about->displayInfoAboutEditable(nullptr);
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/poid?id=77",
                                                         u"http://help.example.test/doid?id=88",
                                                         u"http://help.example.test/help?topic=5",
                                                         u"http://help.example.test/poid?id=99"}));
    EXPECT_EQ(transitions.states, (std::vector<u32>{1, 1, 1, 1}));
}

// An editable object that answers only its doid.
struct Editable final : PixEditableObject
{
    explicit Editable(u64 id) : id(id) {}
    WChar* kindText(WChar* buffer) override { return buffer; }
    u64 doid() override
    {
        ++asked;
        return id;
    }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override { return u"Editable"; }
    u32 numEdprops() override { return 0; }
    const EdpropTypeDesc* edpropTypeDescs() override { return nullptr; }
    bool getEdpropValue(u32, EdpropValue*) override { return false; }
    EdpropSetResult setEdpropValue(u32, const EdpropValue&) override { return EdpropSetResultUnidentifiableEdprop; }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }
    u64 id;
    // Counts the calls of doid, so a test can tell an object that was asked and had no id from one
    // that was never asked.
    int asked = 0;
};

// Both objects are asked exactly once, but an id of 0 means there is no page to open.
TEST_F(AboutFixture, EditableObjectOpensTheDoidPageOfItsId)
{
    Editable withId(4242), withoutId(0);
    about->displayInfoAboutEditable(&withId);
    about->displayInfoAboutEditable(&withoutId);
    EXPECT_EQ(withId.asked, 1);
    EXPECT_EQ(withoutId.asked, 1);
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/doid?id=4242"}))
        << "an object without an id opens nothing";
}

// Follows a product help request through the service: the call sends a query, the answer names
// topic 42, and that topic's page opens.
TEST_F(AboutFixture, ProductHelpTopicFromTheService)
{
    product.answer = u"<Answer><Result>1</Result><HelpTopicId>42</HelpTopicId></Answer>";
    about->displayHelpForProduct(9001);
    // Nothing may open before the answer is in, as the topic isn't known until then.
    EXPECT_TRUE(spawner.urls.empty());
    run();
    ASSERT_EQ(product.calls.size(), 1u);
    EXPECT_EQ(product.calls[0].command, u"getproducthti");
    // The query is parsed rather than compared as text, so the test depends on the ProductId value
    // and not on the order of the parameters.
    PoxHttpQuery q;
    q.setQueryString(product.calls[0].query.c_str());
    ASSERT_NE(q.value(u"ProductId"), nullptr);
    EXPECT_EQ(std::u16string(q.value(u"ProductId")), u"9001");
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/help?topic=42"}));
}

// The fake's answer is left as it is by default, without a topic id, and the help page still
// opens, with topic 0.
TEST_F(AboutFixture, AnswerWithoutTopicOpensTopicZero)
{
    about->displayHelpForProduct(9001);
    run();
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/help?topic=0"}));
}

TEST_F(AboutFixture, ServiceErrorIsLoggedAndOpensTopicZero)
{
    product.errorText = u"no such product";
    // Has to exist before the request so that it catches the line logged during run.
    TestLogCapture log(u"Client");
    about->displayHelpForProduct(9001);
    run();
    // Matched as a part of the line, since the expected text stops where the details of the error
    // begin.
    EXPECT_TRUE(log.contains(u"Error while trying to get helpTopicId for productId 9001: "));
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/help?topic=0"}));
}

TEST_F(AboutFixture, SecondRequestCancelsTheFirst)
{
    // The fake keeps its answers back, so the first request is still pending when the second is
    // made.
    product.hold = true;
    about->displayHelpForProduct(1);
    run();
    about->displayHelpForProduct(2);
    run();
    product.answer = u"<Answer><HelpTopicId>7</HelpTopicId></Answer>";
    // Releases the held answer after both requests were made. Had the first survived, a second
    // address would show up in the list below.
    product.answerHeld();
    run();
    // Only the second request's answer opens a page.
    EXPECT_EQ(spawner.urls, (std::vector<std::u16string>{u"http://help.example.test/help?topic=7"}));
    EXPECT_GE(product.cancels, 1);
}

// With just the doid template configured, neither the poid page nor the topic page has an address.
// Each is logged by a different method, and no window opens.
TEST_F(AboutFixture, MissingTemplateIsLogged)
{
    // Replaces the fixture's templates for this test; the destructor empties them again.
    ConfigureUrls(u"<UrlConfig><UrlMappings><AboutDoidUrl>http://x.test/%llu</AboutDoidUrl></UrlMappings></UrlConfig>");
    TestLogCapture log(u"Client");
    about->displayInfoAboutPoid(3);
    about->displayHelpTopic(3);
    EXPECT_TRUE(spawner.urls.empty());
    EXPECT_TRUE(log.has(u"tag=3bd8a024 ClientAboutProductAssistant::displayInfoAboutPoid - GenerateUrlWithDoid returned NULL.\n"));
    EXPECT_TRUE(log.has(u"tag=1085e49f ClientAboutProductAssistant::firePageStep2 - GenerateUrlWithDoid returned NULL.\n"));
}

} // namespace
