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
    bool mayMarshal##Cap() override                  \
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
    bool mayMarshalTextSlot(u32 index) override { return !held.count("textSlot" + std::to_string(index)); }
    u32 runMode() override { return mode; }
    ObstacleDaspTableStateSender* stateSender() override { return &sender; }

    // Records its prompts among the calls.
    struct Sender final : ObstacleDaspTableStateSender
    {
        explicit Sender(std::vector<std::string>* calls) : calls(calls) {}
        void prompt() override { calls->push_back("prompt"); }
        std::vector<std::string>* calls;
    };

    std::vector<std::string> calls;
    std::set<std::string> held;
    u32 mode = 0;
    Sender sender{&calls};
};

#undef OBSTACLE_ARM

ObstacleDaspTable Cleared()
{
    ObstacleDaspTable t;
    ObstacleDaspTableClear(&t);
    return t;
}

TEST(ObstacleDaspTableTest, ApplyingAReceivedArmMarksItChangedButNeverToBeSent)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    ObstacleDaspTableApply(&t, ConfigFull());
    EXPECT_EQ(t.anyChanged, 1);
    EXPECT_EQ(t.configPresent, 1);
    EXPECT_EQ(t.configChanged, 1);
    EXPECT_EQ(t.configSendPending, 0);
    EXPECT_EQ(t.config.groupCustom.maxSpinDegrees, 180u);
    ObstacleDasp slot = Arm(73);
    slot.textSlot.text = Leaky(u"hi");
    ObstacleDaspTableApply(&t, slot);
    EXPECT_EQ(t.textSlotPresent[23], 1);
    EXPECT_EQ(std::u16string(t.textSlot[23].text.chars()), u"hi");
    ObstacleDasp name = Arm(5);
    name.name.name = Leaky(u"Rock");
    ObstacleDaspTableApply(&t, name);
    EXPECT_EQ(t.namePresent, 1);

    ObstacleDaspTableNotify(&t, &user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"config", "textSlot23"}));
    EXPECT_EQ(t.anyChanged, 0);
    KeepingTbufSink sink;
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, ApplyingAHelpersArmChangesNothingButTheFlag)
{
    ObstacleDaspTable t = Cleared();
    ObstacleDasp zone = Arm(128);
    zone.zone.code = 33;
    ObstacleDaspTableApply(&t, zone);
    EXPECT_EQ(t.anyChanged, 1);
    EXPECT_EQ(t.anySendPending, 0);
    RecordingTableUser user;
    ObstacleDaspTableNotify(&t, &user);
    EXPECT_TRUE(user.calls.empty());
    KeepingTbufSink sink;
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, SettersBeforeOperatingAreReportedAtTheNextNotifyInTableOrder)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    ObstacleDaspTableSetLastLocal(&t, &user, 1);
    ObstacleDaspTableSetTextSlot(7, &t, &user, 1);
    ObstacleDaspTableSetConfig(&t, &user, 1);
    ObstacleDaspTableSetDStatic(&t, &user, 1);
    ObstacleDaspTableSetTextSlot(2, &t, &user, 1);
    ObstacleDaspTableSetName(&t, &user, 1);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(t.anySendPending, 1);
    ObstacleDaspTableNotify(&t, &user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"dStatic", "config", "textSlot2", "textSlot7", "lastLocal"}));
    user.calls.clear();
    ObstacleDaspTableNotify(&t, &user);
    EXPECT_TRUE(user.calls.empty());
}

TEST(ObstacleDaspTableTest, SettersWhenOperatingReportAtOnceAndPromptTheSender)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    user.mode = 3;
    ObstacleDaspTableSetFriction(&t, &user, 1);
    ObstacleDaspTableSetTextSlot(49, &t, &user, 1);
    ObstacleDaspTableSetName(&t, &user, 1);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"friction", "prompt", "textSlot49", "prompt", "prompt"}));
    EXPECT_EQ(t.frictionChanged, 0);
    EXPECT_EQ(t.textSlotChanged[49], 0);
}

TEST(ObstacleDaspTableTest, ASetterWithFlagZeroClearsPresenceAndStillReports)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    ObstacleDaspTableSetLod(&t, &user, 1);
    ObstacleDaspTableSetLod(&t, &user, 0);
    EXPECT_EQ(t.lodPresent, 0);
    EXPECT_EQ(t.lodSendPending, 0);
    ObstacleDaspTableNotify(&t, &user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"lod"}));
}

TEST(ObstacleDaspTableTest, AnIndexOutsideTheTextSlotsIsRefused)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    user.mode = 3;
    ObstacleDaspTableSetTextSlot(50, &t, &user, 1);
    ObstacleDaspTableSetTextSlot(0xFFFFFFFFu, &t, &user, 1);
    EXPECT_EQ(t.anyChanged, 0);
    EXPECT_EQ(t.anySendPending, 0);
    EXPECT_TRUE(user.calls.empty());
    KeepingTbufSink sink;
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(ObstacleDaspTableTest, FlushSendsWhatTheOwnerLetsGoAndKeepsTheRest)
{
    ObstacleDaspTable t = Cleared();
    RecordingTableUser user;
    t.friction = 1.0;
    ObstacleDaspTableSetFriction(&t, &user, 1);
    t.config = ConfigEmpty().config;
    ObstacleDaspTableSetConfig(&t, &user, 1);
    t.textSlot[7].text = Leaky(u"Welcome");
    ObstacleDaspTableSetTextSlot(7, &t, &user, 1);
    t.name.name = Leaky(u"B\u00e4nk");
    ObstacleDaspTableSetName(&t, &user, 1);
    user.held = {"config"};
    KeepingTbufSink sink;
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    std::vector<u8> slot7 = ObstacleWire("textSlot0");
    slot7[0] = 57;
    EXPECT_EQ(sink.records, (std::vector<std::vector<u8>>{ObstacleWire("name"), ObstacleWire("frictionOne"), slot7}));
    EXPECT_EQ(t.configSendPending, 1);
    EXPECT_EQ(t.anySendPending, 1);

    user.held.clear();
    sink.records.clear();
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    EXPECT_EQ(sink.records, (std::vector<std::vector<u8>>{ObstacleWire("configEmpty")}));
    EXPECT_EQ(t.anySendPending, 0);
    sink.records.clear();
    ObstacleDaspTableFlush(&t, &sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

}  // namespace
