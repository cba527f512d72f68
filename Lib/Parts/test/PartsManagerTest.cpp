#include "Parts/PartsManager.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "DirectDoidDiraMap.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Parts/PiPartsFramework.h"
#include "TimeApi/WobClock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A framework that answers from a list of entries {poid, pid} and records the calls.
struct ListFramework final : PiPartsFramework
{
    u32 installedPartCount() override
    {
        u32 n = 0;
        for (const auto& e : entries)
            n += e.first != 0 ? 1 : 0;
        return n;
    }
    s32 attachPart(u64 poid, u64 pid, u64 requester) override
    {
        calls.push_back("attach " + std::to_string(poid) + " " + std::to_string(pid) + " " + std::to_string(requester));
        return 7;
    }
    s32 detachPart(u64 poid, u64 pid, u64 requester) override
    {
        calls.push_back("detach " + std::to_string(poid) + " " + std::to_string(pid) + " " + std::to_string(requester));
        return 5;
    }
    bool hasPart(u64 poid, u64 pid, bool exact) override
    {
        for (const auto& e : entries)
            if (exact ? (e.first == poid && e.second == pid) : (e.first == poid || e.second == pid))
                return true;
        return false;
    }
    double boostMultiplier(u32) override { return 1.0; }
    bool offerPrepareForSale() override
    {
        calls.push_back("offer");
        return false;
    }
    std::vector<std::pair<u64, u64>> entries;
    std::vector<std::string> calls;
};

// The avatar's skeleton: the object it is attached to, asked with the step.
struct SeatedSkeleton final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    u64 vehicleDoid() override
    {
        ++asked;
        return vehicle;
    }
    u64 vehicle = 0;
    int asked = 0;
};

struct Objects final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        lookups.push_back(doid);
        EXPECT_EQ(index, -1);
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return skeletons.count(doid) ? static_cast<PixAnimatableSkeleton*>(skeletons[doid]) : nullptr;
        if (name == InterfaceStringId<PiPartsFramework>())
            return frameworks.count(doid) ? static_cast<PiPartsFramework*>(frameworks[doid]) : nullptr;
        return nullptr;
    }
    std::map<u64, SeatedSkeleton*> skeletons;
    std::map<u64, ListFramework*> frameworks;
    std::vector<u64> lookups;
};

struct Clock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

constexpr u64 kAvatar = 1001;
constexpr u64 kCar = 5005;

class PartsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        clock.currentStepNumber = 4321;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock), true);
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&objects), true);
        skeleton.vehicle = kCar;
        objects.skeletons[kAvatar] = &skeleton;
        car.entries = {{0, 900}, {77, 901}};  // a default part of model 900, the item 77 of model 901
        objects.frameworks[kCar] = &car;
        manager = NewPartsManager();
        manager->setEnvironment(env);
        manager->setRunMode(RunModeOperating);
        manager->setLoginDoid(kAvatar, u"ann");
    }
    void TearDown() override
    {
        manager->deleteMe();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    Clock clock;
    Objects objects;
    SeatedSkeleton skeleton;
    ListFramework car;
    PartsManager* manager = nullptr;
};

TEST_F(PartsManagerTest, StartsFrozenWithNothingSet)
{
    PartsManager* fresh = NewPartsManager();
    EXPECT_EQ(fresh->runMode(), RunModeFrozen);
    EXPECT_EQ(fresh->loginDoid(), 0u);
    EXPECT_TRUE(fresh->loginName().isNull());
    EXPECT_EQ(fresh->frameworkForVehicle(kCar), nullptr);  // no environment, no map
    EXPECT_EQ(fresh->partsManager()->installedPartCount(kCar), 0u);
    fresh->deleteMe();
}

TEST_F(PartsManagerTest, FindsTheCarTheAvatarSitsInAtTheCurrentStep)
{
    EXPECT_EQ(manager->frameworkForVehicle(0), &car);
    EXPECT_EQ(skeleton.asked, 1);
    EXPECT_EQ(objects.lookups, (std::vector<u64>{kAvatar, kCar}));
    EXPECT_EQ(manager->loginName(), StringId(u"ann"));
    EXPECT_EQ(manager->worldClock(), &clock);
}

TEST_F(PartsManagerTest, ForwardsEveryOperation)
{
    PiPartsManager* parts = manager->partsManager();
    EXPECT_EQ(parts->installedPartCount(0), 1u);
    EXPECT_EQ(parts->attachPart(55, 950, 0), 7);
    EXPECT_EQ(parts->detachPart(77, 901, 0), 5);
    EXPECT_FALSE(parts->offerPrepareForSale(0));
    EXPECT_EQ(car.calls, (std::vector<std::string>{"attach 55 950 0", "detach 77 901 0", "offer"}));

    // Not exact: the item or its model; exact: both.
    EXPECT_TRUE(parts->hasPart(77, 1, 0));
    EXPECT_TRUE(parts->isPartInstalled(77, 901, 0));
    EXPECT_FALSE(parts->isPartInstalled(77, 950, 0));
    EXPECT_TRUE(parts->canAttachPart(55, 950, 0));
    EXPECT_FALSE(parts->canAttachPart(77, 950, 0));
}

TEST_F(PartsManagerTest, AnItemWhoseModelIsADefaultPartCannotBeAttached)
{
    EXPECT_FALSE(manager->canAttachPart(56, 900, 0));
    EXPECT_FALSE(manager->isPartInstalled(56, 900, 0));
}

TEST_F(PartsManagerTest, NotSittingInAVehicleAnswersNothing)
{
    skeleton.vehicle = 0;
    EXPECT_FALSE(manager->canAttachPart(55, 950, 0));
    EXPECT_FALSE(manager->isPartInstalled(77, 901, 0));
    EXPECT_EQ(manager->attachPart(55, 950, 0), 0);
    EXPECT_TRUE(car.calls.empty());

    // Sitting in something that has no parts framework.
    skeleton.vehicle = 6006;
    EXPECT_EQ(manager->frameworkForVehicle(0), nullptr);
    EXPECT_EQ(manager->installedPartCount(0), 0u);
}

TEST_F(PartsManagerTest, AfterLogoutEveryOperationForTheOwnCarAnswersNothing)
{
    manager->setLoginDoid(0, nullptr);
    objects.lookups.clear();
    EXPECT_EQ(manager->installedPartCount(0), 0u);
    EXPECT_EQ(manager->attachPart(55, 950, 0), 0);
    EXPECT_EQ(manager->detachPart(77, 901, 0), 0);
    EXPECT_FALSE(manager->hasPart(77, 901, 0));
    EXPECT_FALSE(manager->canAttachPart(55, 950, 0));
    EXPECT_FALSE(manager->isPartInstalled(77, 901, 0));
    EXPECT_FALSE(manager->offerPrepareForSale(0));
    EXPECT_TRUE(car.calls.empty());
    EXPECT_TRUE(objects.lookups.empty());
    EXPECT_TRUE(manager->loginName().isNull());
}

TEST_F(PartsManagerTest, AVehicleDoidIsUsedAsItIsWithoutTheAvatar)
{
    manager->setLoginDoid(0, nullptr);
    ListFramework other;
    other.entries = {{12, 34}};
    objects.frameworks[8008] = &other;
    EXPECT_EQ(manager->installedPartCount(8008), 1u);
    EXPECT_TRUE(manager->isPartInstalled(12, 34, 8008));
    EXPECT_EQ(objects.lookups, (std::vector<u64>{8008, 8008}));
    EXPECT_EQ(skeleton.asked, 0);
}

TEST_F(PartsManagerTest, WithoutTheDoidMapNothingIsFound)
{
    PoxHashingEnvironment* bare = NewHashingEnvironment();
    PartsManager* lonely = NewPartsManager();
    lonely->setEnvironment(bare->environment());
    lonely->setLoginDoid(kAvatar, u"ann");
    EXPECT_EQ(lonely->frameworkForVehicle(kCar), nullptr);
    EXPECT_EQ(lonely->frameworkForVehicle(0), nullptr);
    lonely->deleteMe();
    bare->deleteMe();
}

}  // namespace
