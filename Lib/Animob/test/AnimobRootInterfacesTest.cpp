// The root object's interface look-up: its own faces and those of its parts in their order, a
// seat's face by its index, and the product's parts asked last, each only once it is initialised.
// And who may lock it: its owner, or a sender the permission manager names an administrator.
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobRootObject.h"
#include "Animob/AnimobSeat.h"
#include "Animob/AnimobViewable1.h"
#include "Dira/PoxSubthobMan.h"
#include "Dswob/DswobSeatHelper.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobSeat.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Perm/PermKeys.h"
#include "Perm/PermMan.h"
#include "Tbuf/PoTbuf.h"
#include "Roviv/RovivRoot.h"
#include "Viewer/PixViewer.h"

#include "AnimobCountingProduct.h"
#include "AnimobRootPhysicsCopy.h"
#include "TwoCopyEnvironments.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

namespace {

// Each part answers the name "Shared" with its own address, and one name of its own.
struct Simulator final : AnimobCountingProduct
{
    Simulator()
    {
        customFormat = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        privateFormat = NewFormatStringMarshaller(u"%0,1000000u");
    }
    void* getInterface(const StringId& name, int) override
    {
        return name == StringId(u"Shared") || name == StringId(u"SimulatorOnly") ? this : nullptr;
    }
    void release() override
    {
        customFormat->deleteMe();
        privateFormat->deleteMe();
        delete this;
    }
};

struct Brain final : PixAnimobProductBrain
{
    void preinitialize() override {}
    void initialize() override { initialized = true; }
    void step() override {}
    void* getInterface(const StringId& name, int) override
    {
        return name == StringId(u"Shared") || name == StringId(u"BrainOnly") ? this : nullptr;
    }
    void release() override { delete this; }
    bool initialized = false;
};

struct Maker final : PixAnimobPartMaker
{
    PixAnimobProductSimulator* newSimulator() override { return simulator = new Simulator(); }
    PixAnimobProductBrain* newBrain() override { return brain = new Brain(); }
    PixAnimobProductViewable* newViewable() override { return nullptr; }
    PixAnimobProductInteractable* newInteractable() override { return nullptr; }
    void release() override { delete this; }
    Simulator* simulator = nullptr;
    Brain* brain = nullptr;
};

struct OneSeatFile final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* text, std::string*) override
    {
        *text = "return { seats = { pilot = { driver = 1 } } }";
        return AnimobAconfRead::Done;
    }
};

TEST(AnimobRootInterfaces, TheRootsFacesThenTheSeatsThenTheInitialisedProductParts)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    AnimalRootObject* made = NewAnimalRoot();
    auto* maker = new Maker();
    made->createParts(maker);
    made->setTypeName(StringId(u"LookUpProduct"));
    AnimobRootPhysicsCopy sob(&host, envs.sob(), made, 1);
    PiDira* dira = made->dira();
    auto ask = [&](const char16_t* name, int index) { return dira->getInterface(StringId(name), index); };
    auto askFor = [&](const StringId& name, int index) { return dira->getInterface(name, index); };

    // The root's own faces, and its physics root's.
    EXPECT_EQ(askFor(InterfaceStringId<PiDira>(), 0), static_cast<void*>(dira));
    EXPECT_EQ(askFor(InterfaceStringId<PiDira>(), -1), static_cast<void*>(dira));
    EXPECT_EQ(askFor(InterfaceStringId<PiDira>(), 1), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PixRovivStateMan>(), 0), static_cast<void*>(made->physicsRoot()->stateMan()));
    EXPECT_EQ(askFor(InterfaceStringId<PixRovivVsnPeer>(), 0), static_cast<void*>(made->physicsRoot()->rootPeer()));
    // The mass has no presence; any index answers none.
    EXPECT_EQ(askFor(InterfaceStringId<PiWobPresence>(), 0), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PiWobPresence>(), 1), nullptr);
    // Before their initialize the product's parts are not asked; no seat is made yet.
    EXPECT_EQ(ask(u"Shared", 0), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PiWobSeat>(), 0), nullptr);

    OneSeatFile files;
    ASSERT_TRUE(sob.readConfiguration(envs.sob(), &files));
    sob.operate();
    host.setSob([&](s64) { dira->step(); });
    for (int i = 0; i < 5; ++i)
        host.step();
    ASSERT_NE(made->seatAt(0), nullptr);
    ASSERT_NE(made->seatAt(0)->seatHelper(), nullptr);
    ASSERT_TRUE(maker->brain->initialized);
    // A seat's face by its index; none past the seats in use.
    EXPECT_EQ(askFor(InterfaceStringId<PiWobSeat>(), 0), static_cast<void*>(made->seatAt(0)->seatHelper()->seat()));
    EXPECT_EQ(askFor(InterfaceStringId<PiWobSeat>(), 1), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PiWobSeat>(), 5), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PiWobSeat>(), -1), nullptr);
    // The viewable component while operating.
    ASSERT_NE(made->viewable(), nullptr);
    EXPECT_EQ(askFor(InterfaceStringId<PixViewable>(), 0), static_cast<void*>(static_cast<PixViewable*>(made->viewable())));
    // The product's parts in turn: the simulator before the brain.
    EXPECT_EQ(ask(u"Shared", 0), static_cast<void*>(maker->simulator));
    EXPECT_EQ(ask(u"SimulatorOnly", 0), static_cast<void*>(maker->simulator));
    EXPECT_EQ(ask(u"BrainOnly", 0), static_cast<void*>(maker->brain));
    EXPECT_EQ(ask(u"Nobody", 0), nullptr);
}

// Allows "admin" to the sender 77 alone; records the actions asked and where.
struct AdminIs77 final : PixPermMan
{
    ScriptValue checkPerm(const WChar* action, const Triple& position, int count, const PermissionBinding* bindings,
                          const ScriptValue& fallback, bool) override
    {
        asked.push_back(action);
        where.push_back(position);
        for (int i = 0; i < count; ++i)
            if (std::string(bindings[i].name) == "senderDoid" && static_cast<double>(bindings[i].binding) == 77.0)
                return ScriptValue(static_cast<int>(PermResultAllow));
        return fallback;
    }
    std::vector<std::u16string> asked;
    std::vector<Triple> where;
};

TEST(AnimobRootInterfaces, TheOwnerAndAnAdministratorLockTheObjectAndNobodyElse)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    AdminIs77 perms;
    envs.sob()->setVariable(PermManEnvName, static_cast<PixPermMan*>(&perms));
    AnimalRootObject* made = NewAnimalRoot();
    made->createParts(new Maker());
    made->setTypeName(StringId(u"LockedProduct"));
    AnimobRootPhysicsCopy sob(&host, envs.sob(), made, 1);
    auto owner = std::make_unique<AnimalRootDasp>();
    owner->code = 0;
    owner->dStatic.ownerDoid = 42;
    made->root()->receiveState(*owner);
    OneSeatFile files;
    ASSERT_TRUE(sob.readConfiguration(envs.sob(), &files));
    sob.operate();
    // The zones that decide are those where the object is.
    made->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&](s64) { made->dira()->step(); });
    for (int i = 0; i < 3; ++i)
        host.step();
    ASSERT_TRUE(made->root()->settingsApplied());
    auto lock = [&](u64 sender, u32 locked) {
        AnimalRootDeve request{};
        request.code = 33;
        request.isLocked = locked;
        PoTbuf* tbuf = AnimalRootDeveMarshal(request);
        if (!made->dira()->deveSink()->takeDeve(sender, tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
        return made->root()->state().lock.isLocked;
    };
    {
        TestLogCapture log(u"Animal");
        EXPECT_EQ(lock(7, 1), 0u);
        EXPECT_EQ(log.count(u"lock request from 7 refused: neither owner nor admin"), 1);
    }
    EXPECT_EQ(lock(77, 1), 1u);
    EXPECT_EQ(lock(42, 0), 0u);
    ASSERT_FALSE(perms.asked.empty());
    EXPECT_EQ(perms.asked[0], u"admin");
    for (const Triple& at : perms.where) {
        Triple apart;
        apart.setToDifference(at, Triple(500, 3000, 200));
        EXPECT_LT(apart.length(), 1.0) << at.x_ << " " << at.y_ << " " << at.z_;
    }
}

}  // namespace
