// The owned-item package on the real engine: its vocabulary, a new briefcase and the lookup of the
// live-item factory of a kind.
#include "Pob/PobBriefcase.h"
#include "Pob/PobFactory.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <utility>

namespace {

TEST(PobBindingPackage, IsFiledAtLevelOneAndCloseRemovesEveryName)
{
    ExpectPackageFiled("Pob", 1);
    ExpectClosesRemove(
        {"Pob"},
        {"PoidNull", "PiadNull", "PiadSystem", "PobTypeNull", "PobTypeZamtabucks", "PobTypeDeed", "PobTypePhoto",
         "PobTypeMegaphone", "PobTypeAvAccoutrement", "PobTypeLinkPob", "PobTypeGameKitExtension", "PobTypeStoryKitPob",
         "PobTypeTravelTicketPob", "PobTypeCustomPartPob", "PobTypeMovieChannelPob",
         "PobTypeAfterThisThereShouldOnlyBeTypesWithXmlExtraInfo", "PobTypeAvLookset", "PobTypeAvOutfit",
         "PobNotifyOperationNull", "PobNotifyOperationAdd", "PobNotifyOperationDelete", "PobNotifyOperationUpdatePob",
         "PobNotifyOperationZamtabucks", "PobNotifyOperationUpdatePobResources", "PobNotifyOperationClearCache",
         "PobNotifyOperationChangePobOwner", "LivePobLifeCycleTypeNull", "LivePobLifeCycleTypeWhileAvManRunning",
         "LivePobLifeCycleTypeWhileOwnerAvatarLoggedIn", "LivePobLifeCycleTypeUponDemandOnly",
         "NumLivePobLifeCycleTypes", "PobHostContextNull", "PobHostContextAvMan", "PobHostContextUhost",
         "PobHostContextZivoz", "NumPobHostContexts", "PobFlagsIsInvolvedInTransfer", "PobFlagsNoGive",
         "PobFlagsNoTrade", "PobFlagsNoAuction", "PobFlagsNoLend", "PobFlagsNoReturn", "PobFlagsNotVisibleInOrganizer",
         "PobFlagsNoTryIt", "PobFlagsCanTeleportTo", "PobFlagsCacheDiraName", "PobFlagsCanBeConfigured",
         "PobFlagsVovReserved2", "PobFlagsVovReserved3", "PobFlagsIsRealEstate", "PobFlagsIsGiveOnce",
         "PobFlagsDoneGiving", "PobFlagsNoRentIt", "PobFlagsIsRented", "PobFlagsIsPart", "PobManRevLookupType",
         "NewPobBriefcase", "GetOrMakePobFactory"});
}

class PobBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(PobBindingsTest, ConstantsHaveTheVocabularysValues)
{
    const std::pair<const char*, const char*> cases[] = {
        {"PoidNull", "0"},
        {"PiadNull", "0"},
        {"PiadSystem", "1"},
        {"PobTypeNull", "0"},
        {"PobTypeZamtabucks", "1"},
        {"PobTypeDeed", "2"},
        {"PobTypePhoto", "3"},
        {"PobTypeMegaphone", "4"},
        {"PobTypeAvAccoutrement", "5"},
        {"PobTypeLinkPob", "8"},
        {"PobTypeGameKitExtension", "9"},
        {"PobTypeStoryKitPob", "10"},
        {"PobTypeTravelTicketPob", "11"},
        {"PobTypeCustomPartPob", "12"},
        {"PobTypeMovieChannelPob", "13"},
        {"PobTypeAfterThisThereShouldOnlyBeTypesWithXmlExtraInfo", "1000"},
        {"PobTypeAvLookset", "1001"},
        {"PobTypeAvOutfit", "1002"},
        {"PobNotifyOperationNull", "0"},
        {"PobNotifyOperationAdd", "1"},
        {"PobNotifyOperationDelete", "2"},
        {"PobNotifyOperationUpdatePob", "3"},
        {"PobNotifyOperationZamtabucks", "4"},
        {"PobNotifyOperationUpdatePobResources", "5"},
        {"PobNotifyOperationClearCache", "6"},
        {"PobNotifyOperationChangePobOwner", "7"},
        {"LivePobLifeCycleTypeNull", "0"},
        {"LivePobLifeCycleTypeWhileAvManRunning", "1"},
        {"LivePobLifeCycleTypeWhileOwnerAvatarLoggedIn", "2"},
        {"LivePobLifeCycleTypeUponDemandOnly", "3"},
        {"NumLivePobLifeCycleTypes", "4"},
        {"PobHostContextNull", "0"},
        {"PobHostContextAvMan", "1"},
        {"PobHostContextUhost", "2"},
        {"PobHostContextZivoz", "3"},
        {"NumPobHostContexts", "4"},
        {"PobFlagsIsInvolvedInTransfer", "1"},
        {"PobFlagsNoGive", "2"},
        {"PobFlagsNoTrade", "4"},
        {"PobFlagsNoAuction", "8"},
        {"PobFlagsNoLend", "16"},
        {"PobFlagsNoReturn", "32"},
        {"PobFlagsNotVisibleInOrganizer", "64"},
        {"PobFlagsNoTryIt", "128"},
        {"PobFlagsCanTeleportTo", "256"},
        {"PobFlagsCacheDiraName", "512"},
        {"PobFlagsCanBeConfigured", "1024"},
        {"PobFlagsVovReserved2", "2048"},
        {"PobFlagsVovReserved3", "4096"},
        {"PobFlagsIsRealEstate", "8192"},
        {"PobFlagsIsGiveOnce", "16384"},
        {"PobFlagsDoneGiving", "32768"},
        {"PobFlagsNoRentIt", "65536"},
        {"PobFlagsIsRented", "131072"},
        {"PobFlagsIsPart", "262144"},
        {"PobManRevLookupType", "1"},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST_F(PobBindingsTest, ANewBriefcaseIsTheCallersToRelease)
{
    RunOk(engine, "B = NewPobBriefcase()");
    EXPECT_EQ(Eval(engine, "tolua.type(B)"), "PoPobBriefcase");
    auto* briefcase = static_cast<PoPobBriefcase*>(static_cast<void*>(engine->getGlobal("B")));
    ASSERT_NE(briefcase, nullptr);
    // Dropping the value and collecting leaves the briefcase alive: the script does not own it.
    RunOk(engine, "B = nil; collectgarbage()");
    EXPECT_EQ(briefcase->numPobs(), 0u);
    briefcase->deleteMe();

    EXPECT_EQ(ErrorOf(engine, "NewPobBriefcase(1)"),
              "error in function 'NewPobBriefcase'. in func toluaI_Pob_NewPobBriefcase00\n"
              "     argument #1 is 'number'; '[no object]' expected.\n");
}

TEST_F(PobBindingsTest, TheFactoryOfAKindAndTheKindLookedUp)
{
    PixLivePobFactory* deed = GetOrMakePobFactory(PobTypeDeed);
    ASSERT_NE(deed, nullptr);
    RunOk(engine, "F, K = GetOrMakePobFactory(PobTypeDeed)");
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("F")), static_cast<void*>(deed));
    EXPECT_EQ(Eval(engine, "tolua.type(F) .. ' ' .. K"), "PixLivePobFactory 2");
    // A fraction is cut toward zero before the lookup.
    RunOk(engine, "F, K = GetOrMakePobFactory(2.9)");
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("F")), static_cast<void*>(deed));
    EXPECT_EQ(Eval(engine, "K"), "2");

    const std::pair<const char*, const char*> unserved[] = {{"6", "6"}, {"-1", "-1"}, {"1002", "1002"}};
    for (const auto& [kind, back] : unserved) {
        RunOk(engine, std::string("F, K = GetOrMakePobFactory(") + kind + ")");
        EXPECT_EQ(Eval(engine, "tostring(F) .. ' ' .. K"), std::string("nil ") + back) << kind;
    }
    EXPECT_EQ(ErrorOf(engine, "GetOrMakePobFactory('deed')"),
              "error in function 'GetOrMakePobFactory'. in func toluaI_Pob_GetOrMakePobFactory00\n"
              "     argument #1 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf(engine, "GetOrMakePobFactory()"),
              "error in function 'GetOrMakePobFactory'. in func toluaI_Pob_GetOrMakePobFactory00\n"
              "     argument #1 is '[no object]'; 'number' expected.\n");
}

}  // namespace
