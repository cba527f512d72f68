// The scripts' pilot globals: asked of the host's doid map as the pilot-information face of the
// logged-in doid, set while the pilot's avatar is up, nil before, after and without a pilot.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Av3/PixAvatarLooks.h"
#include "Client/ClientPilotScriptGlobals.h"
#include "ClientRecordingDoidDiraMap.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using RecordingMap = ClientRecordingDoidDiraMap;

class RecordingPilotInfo final : public PixZsPilotAvatarInfo
{
public:
    PixAvatarLooks* avatarLooks() override
    {
        ++asks;
        return nullptr;
    }
    int asks = 0;
};

class PilotScriptGlobals : public SharedStatesFixture
{
protected:
    RecordingMap map;
    RecordingPilotInfo info;
};

TEST_F(PilotScriptGlobals, FollowTheLoggedInPilotsAvatar)
{
    RunOk(system, "pilotDoid = 5 pilotAvatarInfo = 6");
    ClientPilotScriptGlobals globals(system);
    globals.follow(&map, 0x8000000000000123ull);
    // Cleared until the avatar is up; the pilot-information face of that doid is asked for.
    EXPECT_EQ(Eval(system, "pilotDoid"), "nil");
    EXPECT_EQ(Eval(system, "pilotAvatarInfo"), "nil");
    ASSERT_EQ(map.asked.size(), 1u);
    RecordingMap::Asked& asked = *map.asked[0];
    EXPECT_EQ(asked.doid, 0x8000000000000123ull);
    EXPECT_EQ(asked.name, InterfaceStringIdFromTypeInfo(typeid(PixZsPilotAvatarInfo)));
    EXPECT_TRUE(asked.started);

    // Up: the doid as a signed number, the face under its class.
    asked.requester->onDoidInterface(asked.doid, static_cast<PixZsPilotAvatarInfo*>(&info));
    EXPECT_EQ(Eval(system, "pilotDoid < 0"), "1");
    EXPECT_EQ(Eval(system, "pilotDoid == -9223372036854775517"), "1");
    EXPECT_EQ(Eval(system, "pilotAvatarInfo:avatarLooks()"), "nil");
    EXPECT_EQ(info.asks, 1);

    // Ended: both nil again.
    asked.requester->onDoidInterface(asked.doid, nullptr);
    EXPECT_EQ(Eval(system, "pilotDoid"), "nil");
    EXPECT_EQ(Eval(system, "pilotAvatarInfo"), "nil");

    // Up again, then the login goes: the request is canceled and both are nil.
    asked.requester->onDoidInterface(asked.doid, static_cast<PixZsPilotAvatarInfo*>(&info));
    EXPECT_EQ(Eval(system, "pilotDoid == -9223372036854775517"), "1");
    globals.follow(&map, 0);
    EXPECT_TRUE(asked.canceled);
    EXPECT_EQ(map.asked.size(), 1u);
    EXPECT_EQ(Eval(system, "pilotDoid"), "nil");
    EXPECT_EQ(Eval(system, "pilotAvatarInfo"), "nil");
}

TEST_F(PilotScriptGlobals, ANewPilotReplacesTheOldAndTheEndCancels)
{
    auto globals = std::make_unique<ClientPilotScriptGlobals>(system);
    globals->follow(&map, 41);
    map.asked[0]->requester->onDoidInterface(41, static_cast<PixZsPilotAvatarInfo*>(&info));
    EXPECT_EQ(Eval(system, "pilotDoid"), "41");
    globals->follow(&map, 42);
    EXPECT_TRUE(map.asked[0]->canceled);
    EXPECT_EQ(Eval(system, "pilotDoid"), "nil");
    ASSERT_EQ(map.asked.size(), 2u);
    EXPECT_EQ(map.asked[1]->doid, 42u);
    // Without a map nothing is asked.
    globals->follow(nullptr, 43);
    EXPECT_TRUE(map.asked[1]->canceled);
    EXPECT_EQ(map.asked.size(), 2u);
    globals->follow(&map, 44);
    globals.reset();
    ASSERT_EQ(map.asked.size(), 3u);
    EXPECT_TRUE(map.asked[2]->canceled);
}

}  // namespace
