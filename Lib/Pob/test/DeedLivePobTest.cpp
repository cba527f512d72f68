// The deed live pob on fibers of the virtual queue, with deed scripts served from memory and the
// deed's "/p_Standard" subtree in memory: no url, a name function, houses and the subtree's changes.
#include "Pob/DeedLivePob.h"

#include "Env/EnvAccessors.h"
#include "FakeOidpropNode.h"
#include "MemScriptAssets.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"
#include "PobServices.h"
#include "Script/FidSafeScriptFactory.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeedLivePobTest : public ::testing::Test, public PobServices
{
protected:
    DeedLivePobTest() { env->setVariable(EventQueueEnvName, vq.queue()); }
    ~DeedLivePobTest() override
    {
        if (live != nullptr) live->dropReference();
        if (record != nullptr) record->deleteMe();
        DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
    }
    // A deed live pob made by the registered factory and started; true when it got ready.
    bool start(const WChar* url, PobHostContext context = PobHostContextUhost)
    {
        record = NewPob();
        record->setPoid(4001);
        record->setType(PobTypeDeed);
        record->setDetails(8800);
        record->setUrl(url);
        record->setRunMode(RunModeOperating);
        PixLivePobFactory* factory = GetOrMakePobFactory(PobTypeDeed);
        EXPECT_NE(factory, nullptr);
        EXPECT_EQ(factory->lifeCycleType(), LivePobLifeCycleTypeUponDemandOnly);
        live = factory->newLivePob();
        live->setPobHostContext(context);
        live->init(record->pob(), env, fibers, &oidprops, nullptr, nullptr);
        PixTaskRequest* r = live->newStartOperatingRequest();
        r->setRequester(&outcome);
        r->startRequest();
        for (int i = 0; i < 20 && outcome.completes + outcome.errors == 0; ++i) vq.advance(0.25);
        return live->isReady();
    }
    template <class Face>
    Face* face(const WChar* name)
    {
        return static_cast<Face*>(live->getInterface(StringId(name), 0));
    }
    FakeOidpropSubtree& standard() { return oidprops.subtree(4001, u"/p_Standard"); }

    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    MemScriptAssets files{env, vq.queue()};
    FakeOidpropManager oidprops;
    RecordingOutcome outcome;
    PoxPob* record = nullptr;
    PixLivePob* live = nullptr;
};

TEST_F(DeedLivePobTest, WithoutAUrlItIsAGenericDeedAtOnce)
{
    TestLogCapture log(u"PobMessage");
    ASSERT_TRUE(start(nullptr));
    EXPECT_EQ(log.count(u"DeedLivePob::doGetReadyRequest - poid: 4001 for Dob: 8800 does not have a Url setting."), 1);
    EXPECT_EQ(face<PixDeedPob>(u"PixDeedPob")->deedPobType(), DeedPobTypeGeneric);
    EXPECT_EQ(face<PixPlacePob>(u"PixPlacePob"), nullptr) << "a generic deed is no place";
    EXPECT_NE(face<PixOrganizerActivatablePob>(u"PixOrganizerActivatablePob"), nullptr);
    EXPECT_EQ(face<PixLivePob>(u"PixLivePob"), live);
    EXPECT_TRUE(oidprops.opened.empty());
}

TEST_F(DeedLivePobTest, TheNameComesFromTheScript)
{
    files.put(u"deeds/shed.zs", "return { nameFunc = function(self) return 'Garden shed' end }");
    ASSERT_TRUE(start(u"deeds/shed.zs"));
    EXPECT_EQ(std::u16string(face<PixOrganizerActivatablePob>(u"PixOrganizerActivatablePob")->displayName()),
              u"Garden shed");
    EXPECT_TRUE(oidprops.opened.empty()) << "no live data, no subtree";
}

TEST_F(DeedLivePobTest, AHouseIsAPlaceNamedByItsPropertyAndFollowsTheSubtree)
{
    files.put(u"deeds/house.zs", "return { name = 'A house', liveDataExists = 1 }");
    standard().root.add(u"deedtype", u"house");
    standard().root.add(u"propertyname", u"Rose Cottage");
    ASSERT_TRUE(start(u"deeds/house.zs"));
    EXPECT_EQ(standard().flags_, 0u) << "flags are set only in the service-host context";
    auto* place = face<PixPlacePob>(u"PixPlacePob");
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->placeType(), PlaceTypeHouse);
    EXPECT_EQ(std::u16string(place->placeName()), u"Rose Cottage");
    EXPECT_EQ(std::u16string(face<PixOrganizerActivatablePob>(u"PixOrganizerActivatablePob")->displayName()),
              u"Rose Cottage");
    standard().change(u"deedtype", u"funzone");
    EXPECT_EQ(place->placeType(), PlaceTypeFunzone);
    standard().change(u"deedtype", u"castle");
    EXPECT_EQ(face<PixPlacePob>(u"PixPlacePob"), nullptr) << "an unknown word is a generic deed";
    EXPECT_EQ(std::u16string(face<PixOrganizerActivatablePob>(u"PixOrganizerActivatablePob")->displayName()),
              u"A house");

    // Writes go to the subtree.
    face<PixDeedPob>(u"PixDeedPob")->setDeedPobType(DeedPobTypeCustomHouse);
    place = face<PixPlacePob>(u"PixPlacePob");
    ASSERT_NE(place, nullptr);
    place->setPlaceName(u"Villa");
    EXPECT_EQ(standard().updates, (std::vector<std::u16string>{u"2 deedtype=customhouse", u"2 propertyname=Villa"}));
    EXPECT_EQ(place->placeType(), PlaceTypeCustomHouse);
}

TEST_F(DeedLivePobTest, SubtreeFlagsInTheServiceHostContext)
{
    files.put(u"deeds/house.zs", "return { name = 'A house', liveDataExists = 1 }");
    ASSERT_TRUE(start(u"deeds/house.zs", PobHostContextAvMan));
    EXPECT_EQ(standard().flags_, 13u);
}

TEST_F(DeedLivePobTest, AScriptThatIsNoTableOrMissingDoesNotGetReady)
{
    files.put(u"deeds/odd.zs", "return 5");
    TestLogCapture log(u"PobMessage");
    EXPECT_FALSE(start(u"deeds/odd.zs"));
    EXPECT_EQ(log.count(u"url: 'deeds/odd.zs' - unable to get a .zs table."), 1);
}

TEST_F(DeedLivePobTest, WritesWithoutASubtreeAreReported)
{
    ASSERT_TRUE(start(nullptr));
    TestLogCapture log(u"PobMessage");
    face<PixDeedPob>(u"PixDeedPob")->setDeedPobType(DeedPobTypeHouse);
    EXPECT_EQ(log.count(u"setDeedPobType( 2 ) failed"), 1);
    face<PixPlacePob>(u"PixPlacePob")->setPlaceName(u"Hut");
    EXPECT_EQ(log.count(u"setPlaceName( Hut ) failed since standardOidpropSubtree_ was null"), 1);
}

TEST(DeedWords, BothWays)
{
    EXPECT_EQ(std::u16string(DeedPobTypeWord(DeedPobTypeFunzone)), u"funzone");
    EXPECT_EQ(std::u16string(DeedPobTypeWord(7)), u"");
    EXPECT_EQ(DeedPobTypeOfWord(u"customhouse"), DeedPobTypeCustomHouse);
    EXPECT_EQ(DeedPobTypeOfWord(u"generic"), DeedPobTypeGeneric);
    EXPECT_EQ(DeedPobTypeOfWord(nullptr), DeedPobTypeGeneric);
}

}  // namespace
