/*
 * Checks how the change-me factory registers itself, builds product definitions from its
 * configuration, and forgets them again. The fixture supplies one edprop-name file and one
 * catalogue entry but neither writes a configuration nor starts the service, so a test puts its
 * files in place first and then calls start(). A product is a null pointer when the configuration
 * did not yield it; otherwise it exists at once and becomes ready after its edprop names and its
 * catalogue answer have both arrived. Log lines and the calls recorded by the catalogue peer serve
 * as further evidence.
 */
#include "ChangeMe/ChangeMeServiceFactory.h"

#include "ChangeMeRig.h"
#include "DomainRun.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tag is used twice, as element name and as the name of the edprop file, so "lookset-male"
// leads to /ChangeMe/lookset-male.xml. Values go in unescaped and must be plain text.
std::string Product(const std::string& tag, const std::string& id, const std::string& shortName)
{
    return "<" + tag + "><edpropnames>" + tag + ".xml</edpropnames><productid>" + id +
           "</productid><characteristics><shortname>" + shortName + "</shortname></characteristics></" + tag + ">";
}

class ChangeMeServiceFactoryTest : public ::testing::Test
{
protected:
    ChangeMeServiceFactoryTest()
    {
        // The second name sits one level deeper, inside <x>, and must still be found.
        rig.fs.putFile(u"/ChangeMe/lookset-male.xml", "<names><name>skinShade</name><x><name>hairSkute</name></x></names>");
        // The capitals differ on purpose from the configured "lookset-male": the comparison has to
        // ignore case.
        rig.catalogue["7"] = u"<Answer><Product><ShortName>LookSet-Male</ShortName><Price>250</Price></Product></Answer>";
    }
    // Declared before the rig, so it is already capturing while the rig is built and still there
    // while it is destroyed.
    TestLogCapture log{u"ChangeMe"};
    ChangeMeRig rig;
};

TEST_F(ChangeMeServiceFactoryTest, RegistersAndNamesItself)
{
    EXPECT_EQ(rig.local.avMan.factories[u"ChangeMe"], rig.service);
    // Users ask the service for their own avatars: it is not kept to the root identity.
    ASSERT_EQ(rig.local.avMan.rootOnlyFlags.count(u"ChangeMe"), 1u);
    // The count is asserted first because operator[] would insert a false entry for a missing name
    // and this check would then pass by itself.
    EXPECT_FALSE(rig.local.avMan.rootOnlyFlags[u"ChangeMe"]);
    EXPECT_EQ(std::u16string(rig.service->description()), u"ChangeMeServiceFactory");
    EXPECT_EQ(ChangeMeServiceFactory::ProductSlot(u"outfit-female"), ChangeMeOutfitFemale);
    // Slot names are matched with their case; an unknown name gives -1.
    EXPECT_EQ(ChangeMeServiceFactory::ProductSlot(u"Outfit-Female"), -1);
}

TEST_F(ChangeMeServiceFactoryTest, ProductDefinedFromItsFileAndTheCatalogue)
{
    // The <other> element names no product and must be passed over without stopping the read.
    rig.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config><other>1</other>" + Product("lookset-male", "7", "lookset-male") + "</config>");
    rig.start();
    ChangeMeProductDef* p = rig.service->product(ChangeMeLooksetMale);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->ready());
    EXPECT_EQ(p->productId(), 7u);
    EXPECT_EQ(p->price(), 250u);
    ASSERT_EQ(p->edpropNames().size(), 2u);
    EXPECT_EQ(std::u16string(p->edpropNames()[0].chars()), u"skinShade");
    EXPECT_EQ(std::u16string(p->edpropNames()[1].chars()), u"hairSkute");
    // Slots that are not configured stay null instead of holding a product that is not ready.
    for (int n : {1, 2, 3, 4})
        EXPECT_EQ(rig.service->product(n), nullptr) << n;
    ASSERT_EQ(rig.product.calls.size(), 1u);
    EXPECT_EQ(rig.product.calls[0].command, u"getproducts");
    EXPECT_EQ(rig.product.calls[0].authDoid, 1u);
    EXPECT_EQ(CallValue(rig.product.calls[0], u"ProductId"), "7");
    EXPECT_EQ(log.count(u"tag=8e60d320"), 0) << "short names differing only in case are the same";
}

TEST_F(ChangeMeServiceFactoryTest, ConfigurationCases)
{
    // In the table, productId 0 means that no product may exist, and a null logged text means that
    // the log is not checked. The "partial" row breaks off inside the second product: the first
    // one is still kept and becomes ready although the parse failure is logged. In the "duplicate"
    // row the later element wins, giving id 7 and not 6.
    struct Case
    {
        const char* name;
        std::string config;  // "" : no file
        u64 productId;       // of lookset-male; 0 for none
        const WChar* logged;
    } const cases[] = {
        {"unreadable", "", 0, u"ChangeMeServiceFactory: unable to read avmanconfig file /ChangeMe/avmanconfig.xml\n"},
        {"partial", "<config>" + Product("lookset-male", "7", "lookset-male") + "<outfit-male><edpropnames", 7,
         u"ChangeMeServiceFactory - unable to parse avmanconfig resource /ChangeMe/avmanconfig.xml!\n"},
        {"duplicate", "<config>" + Product("lookset-male", "6", "x") + Product("lookset-male", "7", "lookset-male") +
                          "</config>",
         7, nullptr},
        {"case of the tag", "<config>" + Product("Lookset-Male", "7", "lookset-male") + "</config>", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLogCapture lines(u"ChangeMe");
        // A new rig for each row, so no product or file carries over from the row before.
        ChangeMeRig fresh;
        fresh.fs.putFile(u"/ChangeMe/lookset-male.xml", "<names><name>skinShade</name></names>");
        fresh.catalogue = rig.catalogue;
        if (!std::string(c.config).empty())
            fresh.fs.putFile(u"/ChangeMe/avmanconfig.xml", c.config);
        fresh.start();
        ChangeMeProductDef* p = fresh.service->product(ChangeMeLooksetMale);
        if (c.productId == 0) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->productId(), c.productId);
            EXPECT_TRUE(p->ready());
        }
        if (c.logged != nullptr)
            EXPECT_TRUE(lines.has(c.logged, 1));
        // Holds for the unreadable and the broken configuration too: no path may leave a file
        // open.
        EXPECT_EQ(fresh.fs.openFiles(), 0);
    }
}

TEST_F(ChangeMeServiceFactoryTest, OtherShortNameWarnsAndStillReady)
{
    // This answer has another short name and no price. Each is logged, but neither keeps the
    // product from becoming ready; the price just stays 0.
    rig.catalogue["7"] = u"<Answer><Product><ShortName>hat</ShortName></Product></Answer>";
    rig.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config>" + Product("lookset-male", "7", "lookset-male") + "</config>");
    rig.start();
    ChangeMeProductDef* p = rig.service->product(ChangeMeLooksetMale);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->ready());
    EXPECT_EQ(p->price(), 0u);
    EXPECT_TRUE(log.has(u"tag=8e60d320 ChangeMeProductDef misconfigured - expecting product shortname lookset-male, "
                        u"found hat\n",
                        2));
    EXPECT_TRUE(log.has(u"tag=f3b05f45 price of pid 7 not found\n", 2));
}

TEST_F(ChangeMeServiceFactoryTest, ReadyOnlyAfterBothArrivalsInEitherOrder)
{
    rig.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config>" + Product("lookset-male", "7", "lookset-male") + "</config>");
    // The catalogue answers last.
    rig.product.hold = true;
    rig.start();
    ChangeMeProductDef* p = rig.service->product(ChangeMeLooksetMale);
    ASSERT_NE(p, nullptr);
    // The one arrival is the edprop-name file; the held catalogue answer is the second, and only
    // that makes the product ready.
    EXPECT_EQ(p->readyCount(), 1);
    EXPECT_FALSE(p->ready());
    rig.product.answerHeld();
    rig.local.settle();
    EXPECT_TRUE(p->ready());

    // The edprop-name file arrives last.
    ChangeMeRig other;
    other.catalogue = rig.catalogue;
    other.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config>" + Product("lookset-male", "7", "lookset-male") + "</config>");
    other.fs.putFile(u"/ChangeMe/lookset-male.xml", "<names><name>skinShade</name></names>");
    // With deferred reads a file arrives only when the test runs the queue, which lets the
    // catalogue answer overtake the edprop names. Reading the configuration queues the edprop read
    // for the next run, so each run reports 1.
    other.fs.setDeferReads(true);
    other.start();
    EXPECT_EQ(other.fs.runDeferredReads(), 1);  // the configuration
    other.local.settle();
    ChangeMeProductDef* q = other.service->product(ChangeMeLooksetMale);
    ASSERT_NE(q, nullptr);
    // Here the one arrival is the catalogue answer, delivered by the settle above.
    EXPECT_EQ(q->readyCount(), 1);
    EXPECT_EQ(other.fs.runDeferredReads(), 1);  // the edprop names
    EXPECT_TRUE(q->ready());
}

TEST_F(ChangeMeServiceFactoryTest, FailedPartsLeaveTheProductUnusable)
{
    rig.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config>" + Product("lookset-male", "7", "lookset-male") +
                                                     Product("outfit-male", "8", "outfit-male") + "</config>");
    // No edprop file for the outfit; no catalogue entry for it either.
    rig.start();
    ASSERT_NE(rig.service->product(ChangeMeOutfitMale), nullptr);
    EXPECT_FALSE(rig.service->product(ChangeMeOutfitMale)->ready());
    EXPECT_TRUE(rig.service->product(ChangeMeLooksetMale)->ready());
    EXPECT_TRUE(log.has(u"ChangeMeProductDef: unable to read edprop def file /ChangeMe/outfit-male.xml\n", 1));
    EXPECT_EQ(log.count(u"ChangeMeProductDef::onAvManClientXmlUserError - unable to retrieve changeme product"), 1);
    rig.local.homeHere({6001});
    // The male outfit exists but is not ready and the female one was not configured; the user gets
    // the same code 1 as with no configuration at all.
    EXPECT_EQ(rig.ask(42, u"GetRealizedOutfit", u"avoid=42&poid=6001"),
              "<ChangeMe><ErrorCode>1</ErrorCode><ErrorDetails>ChangeMe service is improperly configured"
              "</ErrorDetails></ChangeMe>");
}

TEST_F(ChangeMeServiceFactoryTest, ReinitializeForgetsEverything)
{
    rig.fs.putFile(u"/ChangeMe/avmanconfig.xml", "<config>" + Product("lookset-male", "7", "lookset-male") + "</config>");
    rig.start();
    ASSERT_NE(rig.service->product(ChangeMeLooksetMale), nullptr);
    // Besides the products this drops the client factory and the activity log given by the rig's
    // constructor, so they would have to be set again before another start.
    rig.service->reinitialize();
    EXPECT_EQ(rig.service->product(ChangeMeLooksetMale), nullptr);
    EXPECT_EQ(rig.service->clientFactory(), nullptr);
    EXPECT_EQ(rig.service->activityLog(), nullptr);
}

TEST(ChangeMeServiceFactoryDomains, RegisteringFromAnObjectsCodeKeepsTheHostsEntryOutOfThatObjectsHeap)
{
    // The service is created outside the object's domain and only registers from inside it. The
    // host is then asked after the domain has ended, when an entry taken from that domain's heap
    // would no longer be usable.
    FakeAvMan host;
    ChangeMeServiceFactory* service = NewChangeMeServiceFactory();
    DomainRun object;
    object([&] {
        service->registerWithAvMan(&host);
        service->registerWithHost(&host);
    });
    object.end();
    EXPECT_TRUE(host.hasAvManService(u"ChangeMe"));
    // at() throws for a missing entry, where operator[] would add a false one and hide it.
    EXPECT_FALSE(host.rootOnlyFlags.at(u"ChangeMe"));
    service->deleteMe();
}

}  // namespace
