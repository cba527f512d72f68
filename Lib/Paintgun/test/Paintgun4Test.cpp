// The paintgun object: its dira factory, run modes, a change of dira type clearing the shot slots,
// the interfaces it answers by version, the click test around the gun, and the user-duration fact
// of each spell of holding the gun.
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4Dasp.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Dswob/DswobGrabHelper.h"
#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "HostApi/PiWobInteractable.h"
#include "Paintgun/Paintgun4AimHelper.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivVsnCalc2.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"
#include "GameKitApi/PixGameKitWeaponControls.h"
#include "Paintgun/PixPaintgunAmmo.h"
#include "Som/SomViewable.h"

#include "ExpectTriple.h"
#include "PaintgunThreeCopies.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paintgun_test;

TEST(Paintgun4Factory, IsRegisteredUnderItsTypeNameAndMakesAGunOnEveryCall)
{
    FidEnableFidsInThread();
    PiDiraFactory* factory = GetOrMakeDiraFactory(GetStringId(u"Paintgun4"));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->typeName(), GetStringId(u"Paintgun4"));
    EXPECT_EQ(factory->diraHeapSize(), 147456u);
    EXPECT_EQ(factory->diraLowWaterFids(), 100u);
    PiDira* a = factory->createDira();
    PiDira* b = factory->createDira();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ASSERT_NE(Paintgun4OfDira(a), nullptr);
    ASSERT_NE(Paintgun4OfDira(b), nullptr);
    EXPECT_EQ(a->runMode(), 1);
    Paintgun4OfDira(a)->release();
    Paintgun4OfDira(b)->release();
}

class Paintgun4Object : public ::testing::Test
{
protected:
    Copy& sob() { return host.copy(Sob); }
    PiDira* dira() { return sob().gun->dira(); }
    // A bullet in each of the eight slots.
    void fillSlots()
    {
        Paintgun4ShotTable& t = *sob().gun->shots();
        for (u64 s = 200; s < 208; ++s) {
            const int i = t.findShotSlot(s, true);
            t.slot(i).bullet = std::make_unique<Paintgun4Bullet>(s, i, true);
        }
    }
    int usedSlots()
    {
        int n = 0;
        for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i)
            n += sob().gun->shots()->slot(i).shotStep != 0;
        return n;
    }

    ThreeCopyHost host;
};

TEST_F(Paintgun4Object, RunModes)
{
    ASSERT_EQ(dira()->runMode(), 3);
    fillSlots();
    // Operating again changes nothing.
    dira()->setRunMode(3);
    EXPECT_EQ(dira()->runMode(), 3);
    EXPECT_EQ(usedSlots(), 8);
    EXPECT_EQ(dira()->doid(), kGunDoid);
    // Any other mode ends operation: back to 1, the slots cleared, the identity reset.
    dira()->setRunMode(2);
    EXPECT_EQ(dira()->runMode(), 1);
    EXPECT_EQ(usedSlots(), 0);
    EXPECT_EQ(dira()->doid(), 0u);
    // Not operating: Reset again.
    dira()->setDoid(kGunDoid);
    dira()->setRunMode(2);
    EXPECT_EQ(dira()->runMode(), 1);
    EXPECT_EQ(dira()->doid(), 0u);
    // And it operates again.
    dira()->setDoid(kGunDoid);
    dira()->setRunMode(3);
    EXPECT_EQ(dira()->runMode(), 3);
}

TEST_F(Paintgun4Object, ChangeOfDiraTypeWhileOperatingClearsTheEightSlots)
{
    fillSlots();
    dira()->setDiraType(1);
    EXPECT_EQ(usedSlots(), 8);
    dira()->setDiraType(2);
    EXPECT_EQ(usedSlots(), 0);
    // Not operating, a change keeps the slots.
    dira()->setRunMode(1);
    fillSlots();
    dira()->setDiraType(1);
    EXPECT_EQ(usedSlots(), 8);
}

TEST_F(Paintgun4Object, InterfacesByVersion)
{
    struct Case
    {
        StringId name;
        int version;
        void* expected;
    };
    PoxPaintgun4* gun = sob().gun;
    void* controls = static_cast<PixGameKitWeaponControls*>(gun->weaponControls());
    const Case cases[] = {
        {InterfaceStringId<PiDira>(), -1, static_cast<PiDira*>(dira())},
        {InterfaceStringId<PiDira>(), 0, static_cast<PiDira*>(dira())},
        {InterfaceStringId<PiDira>(), 1, nullptr},
        {InterfaceStringId<PixGameKitWeaponControls>(), 0, controls},
        {InterfaceStringId<PixGameKitWeaponControls>(), 1, nullptr},
        {InterfaceStringId<PixDswobCarrierDelegate>(), 7, gun->grabHelper()->delegateCarrierSource()},
        {InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 5, gun->aimHelper()->goalAdvisor()},
        {InterfaceStringId<PixSuiGoalOrientationAdvisor>(), -1, gun->aimHelper()->goalAdvisor()},
        {InterfaceStringId<PixGuiManNotifierSource>(), 0, gun->grabHelper()->notifierSource()},
        {InterfaceStringId<PixGuiManNotifierSource>(), -1, nullptr},
        {InterfaceStringId<PixGuiManNotifierSource>(), 1, nullptr},
        {InterfaceStringId<PixRovivVsnPeer>(), 3, gun->body()->root()->rootPeer()},
        {InterfaceStringId<PiWobPresence>(), 0, gun->body()->presence()},
        {InterfaceStringId<PiWobPresence>(), -1, nullptr},
        {GetStringId(u"PixNothingLikeIt"), 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dira()->getInterface(c.name, c.version), c.expected) << c.version;
    for (const StringId& name : {InterfaceStringId<PixPaintgunAmmoUser>(), InterfaceStringId<PixPaintgunAmmoHelperUser>(),
                                 InterfaceStringId<PixWobClickable>(), InterfaceStringId<PixDswobGrabHelperUser>()}) {
        EXPECT_NE(dira()->getInterface(name, 0), nullptr);
        EXPECT_EQ(dira()->getInterface(name, 1), nullptr);
    }
    auto* user = static_cast<PixPaintgunAmmoUser*>(dira()->getInterface(InterfaceStringId<PixPaintgunAmmoUser>(), 0));
    EXPECT_EQ(user->doid(), kGunDoid);
    // The body has a version peer, and the grab helper a notifier source, to answer with.
    EXPECT_NE(dira()->getInterface(InterfaceStringId<PixRovivVsnPeer>(), 0), nullptr);
    EXPECT_NE(dira()->getInterface(InterfaceStringId<PixGuiManNotifierSource>(), 0), nullptr);
}

// While the gun is out its holder's goal is kept within 45 degrees of pitch and 70 of heading of
// the body; the rest of the advice is the asker's.
TEST_F(Paintgun4Object, TheGoalAdviceLimitsPitchTo45AndHeadingTo70DegreesOfTheBody)
{
    auto* advisor = static_cast<PixSuiGoalOrientationAdvisor*>(
        dira()->getInterface(InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 0));
    ASSERT_NE(advisor, nullptr);
    SuiGoalOrientationOutput advice;
    advice.clear();
    advice.momentumMultiplier = 3.0;
    ASSERT_TRUE(advisor->goalOrientationAdvice(&advice));
    EXPECT_EQ(advice.type_, 2);
    EXPECT_EQ(advice.maxPitchLimit, 45.0);
    EXPECT_EQ(advice.minPitchLimit, -45.0);
    EXPECT_EQ(advice.maxHeadingLimit, 70.0);
    EXPECT_EQ(advice.minHeadingLimit, -70.0);
    EXPECT_EQ(advice.momentumMultiplier, 3.0);
}

// Where the gun's interactions are placed: kind 1 at the gun, no other kind while a plain click on
// the lying gun does nothing, and nothing before the gun has a step.
TEST_F(Paintgun4Object, TheInteractionsArePlacedAtTheGun)
{
    auto* menu = static_cast<PiWobInteractable*>(dira()->getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    ASSERT_NE(menu, nullptr);
    host.run(2);
    const Triple gun = sob().holding.muzzle;
    Triple at(-1, -1, -1);
    ASSERT_TRUE(menu->highlightAnchor(1, nullptr, &at));
    ExpectTriple(at, gun.x(), gun.y(), gun.z());
    for (int kind : {0, 2, -1}) {
        at = Triple(-1, -1, -1);
        EXPECT_FALSE(menu->highlightAnchor(kind, nullptr, &at)) << kind;
    }
    host.clock().currentStepNumber = 0;
    EXPECT_FALSE(menu->highlightAnchor(1, nullptr, &at));
}

TEST_F(Paintgun4Object, ClickHitsASphereOf30CentimetresAroundTheGun)
{
    auto* click = static_cast<PixWobClickable*>(dira()->getInterface(InterfaceStringId<PixWobClickable>(), -1));
    ASSERT_NE(click, nullptr);
    const Triple at = sob().holding.muzzle;
    struct Case
    {
        double offset;
        bool hit;
    };
    for (const Case& c : {Case{0.29, true}, Case{0.31, false}, Case{0.0, true}}) {
        Triple point;
        const Triple a(at.x() - 1, at.y() + c.offset, at.z());
        const Triple b(at.x() + 1, at.y() + c.offset, at.z());
        EXPECT_EQ(click->clickTest(a, b, &point), c.hit) << c.offset;
    }
    // Without a current step nothing is hit.
    host.clock().currentStepNumber = 0;
    Triple point;
    EXPECT_FALSE(click->clickTest(Triple(at.x() - 1, at.y(), at.z()), Triple(at.x() + 1, at.y(), at.z()), &point));
}

// State records from the source of truth: the standard members are kept (the name the gun
// answers), the ammunition's go to the ammunition, and a record that cannot be read is refused.
TEST_F(Paintgun4Object, ReceivedStateRecordsReachTheStoreAndTheAmmunition)
{
    Paintgun4Dasp name{};
    name.code = 5;
    name.name.name = StringIdToStringIdLeaky(GetStringId(u"Yellow gun"));
    Paintgun4Dasp ammo{};
    ammo.code = 132;
    ammo.ammoHelper.code = 32;
    ammo.ammoHelper.maxAmmo = 7;
    for (const Paintgun4Dasp& r : {name, ammo}) {
        std::vector<u8> bytes(256);
        bytes.resize(Paintgun4DaspMarshal(r, bytes.data(), 256));
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(dira()->daspSink()->takeDasp(Buffer(bytes), 0, u32(bytes.size())));
    }
    const Name n = dira()->name();
    EXPECT_EQ(std::u16string(n.text()), u"Yellow gun");
    EXPECT_EQ(sob().gun->ammoHelper()->maxAmmo(), 7u);

    PoTbuf* junk = Buffer({0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(dira()->daspSink()->takeDasp(junk, 0, 3));
    junk->deleteMe(TBUF_HERE);
}

// A received static description gives the grab helper the gun's product and owner at the next step
// (its possessor updater names the owner).
TEST_F(Paintgun4Object, TheStaticDescriptionsOwnerReachesTheGrabHelper)
{
    Paintgun4Dasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"Paintgun4"));
    r.dStatic.productId = 0x5151;
    r.dStatic.ownerDoid = 0x7070;
    std::vector<u8> bytes(256);
    bytes.resize(Paintgun4DaspMarshal(r, bytes.data(), 256));
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(dira()->daspSink()->takeDasp(Buffer(bytes), 0, u32(bytes.size())));
    EXPECT_EQ(sob().gun->grabHelper()->possessorUpdaterUser()->ownerDoid(), 0u);
    host.step();
    EXPECT_EQ(sob().gun->grabHelper()->possessorUpdaterUser()->ownerDoid(), 0x7070u);
}

double Minutes(const Fact& f)
{
    const std::u16string key = u"durationinminutes=";
    const size_t at = f.query.find(key);
    if (at == std::u16string::npos)
        return -1;
    std::string digits;
    for (size_t i = at + key.size(); i < f.query.size() && f.query[i] != u'&'; ++i)
        digits.push_back(static_cast<char>(f.query[i]));
    return std::stod(digits);
}

TEST_F(Paintgun4Object, EachSpellOfHoldingIsReportedOnceWhenItEnds)
{
    VirtualClock time(1000.0);
    for (int i : {Pilot, Sob, Viewer})
        host.copy(i).gun->setTimeClock(&time);
    host.step();  // avatar 7 holds the gun from 1000 s
    time.setTime(1300.0);
    for (int i : {Pilot, Sob, Viewer})
        host.copy(i).holding.holder = kAvatar[Viewer];
    host.step();
    ASSERT_EQ(sob().facts.facts.size(), 1u);
    const Fact& first = sob().facts.facts[0];
    EXPECT_EQ(first.code, 215u);
    EXPECT_EQ(first.subject, kAvatar[Pilot]);
    EXPECT_NE(first.query.find(u"paintgundoid=16962"), std::u16string::npos);
    EXPECT_NE(first.query.find(u"userdoid=7"), std::u16string::npos);
    EXPECT_DOUBLE_EQ(Minutes(first), 5.0);
    host.step();
    EXPECT_EQ(sob().facts.facts.size(), 1u);

    time.setTime(1390.0);
    for (int i : {Pilot, Sob, Viewer})
        host.copy(i).holding.heldFrom = 1000000;
    host.step();
    ASSERT_EQ(sob().facts.facts.size(), 2u);
    EXPECT_EQ(sob().facts.facts[1].subject, kAvatar[Viewer]);
    EXPECT_DOUBLE_EQ(Minutes(sob().facts.facts[1]), 1.5);
    EXPECT_TRUE(host.copy(Pilot).facts.facts.empty());
    EXPECT_TRUE(host.copy(Viewer).facts.facts.empty());
}

}  // namespace
