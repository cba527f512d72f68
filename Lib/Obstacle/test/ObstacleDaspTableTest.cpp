// The table of the obstacle's latest state arms: applying received arms, the owner's setters in
// and out of the Operating run mode, the notify pass in table order, and the flush pass that sends
// the arms the owner lets go.
#include "ObstacleRecordFixtures.h"

#include "KeepingTbufSink.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

#define OBSTACLE_ARM(Name, Cap)                   \
    void Name##Changed() override                 \
    {                                             \
        calls.push_back(#Name);                   \
    }                                             \
    bool maySend##Cap() override                  \
    {                                             \
        return !held.count(#Name);                \
    }

// Records every change it is told of; lets every arm go but those held.
class RecordingTableUser final : public ObstacleDaspTableUser
{
public:
    OBSTACLE_ARM(dStatic, DStatic)
    OBSTACLE_ARM(global, Global)
    OBSTACLE_ARM(local, Local)
    OBSTACLE_ARM(retrieve, Retrieve)
    OBSTACLE_ARM(serverSecretActivobExtras, ServerSecretActivobExtras)
    OBSTACLE_ARM(carriableData, CarriableData)
    OBSTACLE_ARM(animationMode, AnimationMode)
    OBSTACLE_ARM(inertia, Inertia)
    OBSTACLE_ARM(friction, Friction)
    OBSTACLE_ARM(constantRotation, ConstantRotation)
    OBSTACLE_ARM(activobExtras, ActivobExtras)
    OBSTACLE_ARM(animationLod, AnimationLod)
    OBSTACLE_ARM(zamtaDoc, ZamtaDoc)
    OBSTACLE_ARM(activityFlag, ActivityFlag)
    OBSTACLE_ARM(lod, Lod)
    OBSTACLE_ARM(config, Config)
    OBSTACLE_ARM(torch, Torch)
    OBSTACLE_ARM(animationScript, AnimationScript)
    OBSTACLE_ARM(icon, Icon)
    OBSTACLE_ARM(signScript, SignScript)
    OBSTACLE_ARM(glob, Glob)
    OBSTACLE_ARM(label, Label)
    OBSTACLE_ARM(lightSourceData, LightSourceData)
    OBSTACLE_ARM(lastLocal, LastLocal)

    void textSlotChanged(u32 index) override { calls.push_back("textSlot" + std::to_string(index)); }
    bool maySendTextSlot(u32 index) override { return !held.count("textSlot" + std::to_string(index)); }
    u32 runMode() override { return mode; }
    void updateHostEntry() override { calls.push_back("prompt"); }

    std::vector<std::string> calls;
    std::set<std::string> held;
    u32 mode = 0;
};

#undef OBSTACLE_ARM

ObstacleDaspTable Cleared()
{
    ObstacleDaspTable t;
    t.clear();
    return t;
}

TEST(ObstacleDaspTableTest, ApplyingAReceivedArmMarksItChangedButNeverToBeSent)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    t.store(ConfigFull());
    EXPECT_EQ(t.anyChanged, 1);
    EXPECT_EQ(t.configPresent, 1);
    EXPECT_EQ(t.configChanged, 1);
    EXPECT_EQ(t.configToSend, 0);
    EXPECT_EQ(t.config.groupCustom.maxSpinDegrees, 180u);
    ObstacleDasp slot = Arm(73);
    slot.textSlot.text = Leaky(u"hi");
    t.store(slot);
    EXPECT_EQ(t.textSlotPresent[23], 1);
    EXPECT_EQ(std::u16string(t.textSlot[23].text.chars()), u"hi");
    ObstacleDasp name = Arm(5);
    name.name.name = Leaky(u"Rock");
    t.store(name);
    EXPECT_EQ(t.namePresent, 1);

    t.notify(&user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"config", "textSlot23"}));
    EXPECT_EQ(t.anyChanged, 0);
    KeepingTbufSink sink;
    t.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, ApplyingAHelpersArmChangesNothingButTheFlag)
{
    ObstacleDaspTable t = Cleared();
    ObstacleDasp zone = Arm(128);
    zone.zone.code = 33;
    t.store(zone);
    EXPECT_EQ(t.anyChanged, 1);
    EXPECT_EQ(t.anyToSend, 0);
    RecordingTableUser user;
    t.notify(&user);
    EXPECT_TRUE(user.calls.empty());
    KeepingTbufSink sink;
    t.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, SettersBeforeOperatingAreReportedAtTheNextNotifyInTableOrder)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    t.postLastLocal(&user, 1);
    t.postTextSlot(&user, 7, 1);
    t.postConfig(&user, 1);
    t.postDStatic(&user, 1);
    t.postTextSlot(&user, 2, 1);
    t.postName(&user, 1);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(t.anyToSend, 1);
    t.notify(&user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"dStatic", "config", "textSlot2", "textSlot7", "lastLocal"}));
    user.calls.clear();
    t.notify(&user);
    EXPECT_TRUE(user.calls.empty());
}

TEST(ObstacleDaspTableTest, SettersWhenOperatingReportAtOnceAndPromptTheSender)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    user.mode = 3;
    t.postFriction(&user, 1);
    t.postTextSlot(&user, 49, 1);
    t.postName(&user, 1);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"friction", "prompt", "textSlot49", "prompt", "prompt"}));
    EXPECT_EQ(t.frictionChanged, 0);
    EXPECT_EQ(t.textSlotChanged[49], 0);
}

TEST(ObstacleDaspTableTest, ASetterWithFlagZeroClearsPresenceAndStillReports)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    t.postLod(&user, 1);
    t.postLod(&user, 0);
    EXPECT_EQ(t.lodPresent, 0);
    EXPECT_EQ(t.lodToSend, 0);
    t.notify(&user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"lod"}));
}

TEST(ObstacleDaspTableTest, AnIndexOutsideTheTextSlotsIsRefused)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    user.mode = 3;
    t.postTextSlot(&user, 50, 1);
    t.postTextSlot(&user, 0xFFFFFFFFu, 1);
    EXPECT_EQ(t.anyChanged, 0);
    EXPECT_EQ(t.anyToSend, 0);
    EXPECT_TRUE(user.calls.empty());
    KeepingTbufSink sink;
    t.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, FlushSendsWhatTheOwnerLetsGoAndKeepsTheRest)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    t.friction = 1.0;
    t.postFriction(&user, 1);
    t.config = ConfigEmpty().config;
    t.postConfig(&user, 1);
    t.textSlot[7].text = Leaky(u"Welcome");
    t.postTextSlot(&user, 7, 1);
    t.name.name = Leaky(u"B\u00e4nk");
    t.postName(&user, 1);
    user.held = {"config"};
    KeepingTbufSink sink;
    t.flush(&sink, &user, 0);
    std::vector<u8> slot7 = ObstacleWire("textSlot0");
    slot7[0] = 57;
    EXPECT_EQ(sink.records, (std::vector<std::vector<u8>>{ObstacleWire("name"), ObstacleWire("frictionOne"), slot7}));
    EXPECT_EQ(t.configToSend, 1);
    EXPECT_EQ(t.anyToSend, 1);

    user.held.clear();
    sink.records.clear();
    t.flush(&sink, &user, 0);
    EXPECT_EQ(sink.records, (std::vector<std::vector<u8>>{ObstacleWire("configEmpty")}));
    EXPECT_EQ(t.anyToSend, 0);
    sink.records.clear();
    t.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

}  // namespace
