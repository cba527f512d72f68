// The pilot mapping: the logged-in doid's avatar, asked of the host's doid map, is put in pilot
// mode with this host's address and the viewport's UI distributor; its camera advisor goes to the
// viewer's advisors and it becomes the world's locatar; its object's end, a new login and the
// end of the mapping take all of that back.
#include "Camera/PixCameraAdvisor.h"
#include "Client/ClientPilot.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"

#include "ClientRecordingDoidDiraMap.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr u64 Doid = 0x8000000000000123ull;
constexpr u64 HostAddr = 0x0100007Full | (4242ull << 32);

struct Advisor final : PixCameraAdvisor
{
    void startControllingCamera(PixCameraAdvisable*, int) override {}
    void stopControllingCamera(PixCameraAdvisable*, int) override {}
    const WChar* cameraViewName(int) override { return u"pilot"; }
};

struct Advisors final : PixCameraAdvisorManager
{
    void addCameraAdvisor(PixCameraAdvisor* advisor, int priority, int viewCount) override
    {
        added.push_back({advisor, priority * 100 + viewCount});
        registered.push_back(advisor);
    }
    bool hasOtherCameraAdvisors() override { return false; }
    void removeCameraAdvisor(PixCameraAdvisor* advisor) override { std::erase(registered, advisor); }
    void setCameraViewIndex(int) override {}
    void overrideCameraAdvisor(PixCameraAdvisor*) override {}
    void releaseOverrideCameraAdvisor() override {}
    void addCameraVisibilityAdvisor(PixCameraVisibilityAdvisor*) override {}
    void removeCameraVisibilityAdvisor(PixCameraVisibilityAdvisor*) override {}
    PixCameraAdvisable* cameraAdvisable() override { return nullptr; }

    std::vector<std::pair<PixCameraAdvisor*, int>> added;
    std::vector<PixCameraAdvisor*> registered;
};

struct Avatar final : PiWobAvatar
{
    u64 doid() override { return Doid; }
    void* getInterface(const StringId& name, int) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)) ? static_cast<PixCameraAdvisor*>(&advisor)
                                                                               : nullptr;
    }
    void setPilotMode(u64 host, void* distributor) override
    {
        modes.push_back({host, distributor});
    }
    Advisor advisor;
    std::vector<std::pair<u64, void*>> modes;
};

class ClientPilotFixture : public ::testing::Test
{
protected:
    ClientPilotFixture()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        world = NewWorld();
        world->setEnvironment(henv->environment());
        world->setRunMode(PixWorld::RunModeOperating);
        services.cameraAdvisors = &advisors;
        services.world = world;
        services.uiDistributor = &distributor;
    }
    ~ClientPilotFixture() override
    {
        world->deleteMe();
        henv->deleteMe();
    }
    PiWobAvatar* locatar() { return world->wobLocatarDirectory()->locatar(); }
    // The map's one request, answered with the face.
    void report(void* face)
    {
        ASSERT_FALSE(map.asked.empty());
        map.asked.back()->requester->onDoidInterface(Doid, face);
    }

    PoxHashingEnvironment* henv = nullptr;
    PixWorld* world = nullptr;
    Advisors advisors;
    int distributor = 0;
    ClientPilotServices services;
    ClientRecordingDoidDiraMap map;
};

TEST_F(ClientPilotFixture, TheLoggedInPilotsAvatarIsMappedWithPilotModeTheCameraAndTheLocatar)
{
    Avatar avatar;
    ClientPilot pilot(services);
    pilot.follow(&map, Doid, HostAddr);
    ASSERT_EQ(map.asked.size(), 1u);
    EXPECT_EQ(map.asked[0]->doid, Doid);
    EXPECT_EQ(map.asked[0]->name, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)));
    EXPECT_TRUE(map.asked[0]->started);
    // Nothing is mapped before the map answers.
    EXPECT_EQ(pilot.pilot(), nullptr);
    EXPECT_EQ(locatar(), nullptr);

    report(static_cast<PiWobAvatar*>(&avatar));
    ASSERT_EQ(avatar.modes.size(), 1u);
    EXPECT_EQ(avatar.modes[0], std::make_pair(HostAddr, static_cast<void*>(&distributor)));
    EXPECT_EQ(pilot.pilot(), &avatar);
    EXPECT_EQ(pilot.pilotDoid(), Doid);
    EXPECT_EQ(pilot.cameraAdvisor(), &avatar.advisor);
    ASSERT_EQ(advisors.added.size(), 1u);
    EXPECT_EQ(advisors.added[0].first, &avatar.advisor);
    EXPECT_EQ(advisors.added[0].second, 101);
    EXPECT_EQ(advisors.registered, std::vector<PixCameraAdvisor*>{&avatar.advisor});
    EXPECT_EQ(locatar(), &avatar);

    // The avatar's object ends: nothing more is asked of it, and the viewer and the world let go.
    report(nullptr);
    EXPECT_EQ(avatar.modes.size(), 1u);
    EXPECT_EQ(pilot.pilot(), nullptr);
    EXPECT_TRUE(advisors.registered.empty());
    EXPECT_EQ(locatar(), nullptr);
    // It comes up again: mapped again.
    report(static_cast<PiWobAvatar*>(&avatar));
    EXPECT_EQ(avatar.modes.size(), 2u);
    EXPECT_EQ(locatar(), &avatar);
    EXPECT_EQ(advisors.registered.size(), 1u);
}

// A logout (no doid), a new login and the mapping's end: the request is canceled and a pilot
// still up gives up pilot mode (another host's address: none) before everything lets go.
TEST_F(ClientPilotFixture, LogoutNewLoginAndTheEndGiveThePilotModeBack)
{
    struct Case
    {
        const char* name;
        u64 nextDoid;
        bool asksAgain;
    };
    for (const Case& c : {Case{"logout", 0, false}, Case{"new login", Doid + 1, true}, Case{"end", 0, false}}) {
        SCOPED_TRACE(c.name);
        map.asked.clear();
        advisors.registered.clear();
        Avatar avatar;
        {
            ClientPilot pilot(services);
            pilot.follow(&map, Doid, HostAddr);
            report(static_cast<PiWobAvatar*>(&avatar));
            ASSERT_EQ(locatar(), &avatar);
            ClientRecordingDoidDiraMap::Asked* first = map.asked[0].get();
            if (std::string(c.name) != "end") {
                pilot.follow(&map, c.nextDoid, HostAddr);
                EXPECT_TRUE(first->canceled);
                EXPECT_EQ(map.asked.size(), c.asksAgain ? 2u : 1u);
                if (c.asksAgain)
                    EXPECT_EQ(map.asked[1]->doid, Doid + 1);
                EXPECT_EQ(pilot.pilot(), nullptr);
            }
        }
        ASSERT_EQ(avatar.modes.size(), 2u);
        EXPECT_EQ(avatar.modes[1], std::make_pair(u64{0}, static_cast<void*>(nullptr)));
        EXPECT_TRUE(advisors.registered.empty());
        EXPECT_EQ(locatar(), nullptr);
    }
}

// Without a map or a doid nothing is asked; without services the mapping still runs.
TEST_F(ClientPilotFixture, WithoutAMapADoidOrServicesNothingBreaks)
{
    ClientPilot pilot(services);
    pilot.follow(nullptr, Doid, HostAddr);
    pilot.follow(&map, 0, HostAddr);
    EXPECT_TRUE(map.asked.empty());
    Avatar avatar;
    ClientPilot bare(ClientPilotServices{});
    bare.follow(&map, Doid, HostAddr);
    report(static_cast<PiWobAvatar*>(&avatar));
    EXPECT_EQ(bare.pilot(), &avatar);
    EXPECT_EQ(avatar.modes[0], std::make_pair(HostAddr, static_cast<void*>(nullptr)));
}

}  // namespace
