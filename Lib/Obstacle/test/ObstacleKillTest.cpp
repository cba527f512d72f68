// The kill list of an obstacle group between a source of truth and its clone: the clone forwards
// kills as events, the source of truth sets the bit and sends its configuration; kills that would
// leave fewer than 2 live instances are refused; a group with none live gets all back; events
// from avatars that are neither the owner nor privileged are ignored.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "HostApi/PiWobAvatar.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kDoid = 91;
constexpr u64 kOwner = 5001;
constexpr u64 kVisitor = 5002;
constexpr u64 kAdmin = 5003;

class Visitor final : public PiWobAvatar
{
public:
    explicit Visitor(u64 doid, u32 privileges) : doid_(doid), privileges_(privileges) {}
    u64 doid() override { return doid_; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = privileges_;
        words[1] = 0;
    }

private:
    u64 doid_;
    u32 privileges_;
};

class Avatars final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (name != InterfaceStringId<PiWobAvatar>())
            return nullptr;
        if (doid == kVisitor)
            return static_cast<PiWobAvatar*>(&visitor);
        if (doid == kAdmin)
            return static_cast<PiWobAvatar*>(&admin);
        return nullptr;
    }
    // Privilege 6 only; privilege 1 makes an administrator.
    Visitor visitor{kVisitor, 1u << 6};
    Visitor admin{kAdmin, 1u << 1};
};

struct KillPair
{
    explicit KillPair(u32 count) : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        for (ObstacleRig* r : {&sob, &clone})
            r->env->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        // The clone's records go nowhere; it hears the source of truth through the host.
        clone.admin.host = &host;
        clone.admin.user = kOwner;
        sob.admin.host = &host;
        sob.connect();
        clone.connect();
        ObstacleJoinCopies(&host, &sob, &clone);
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        const ObstacleDasp config = StockGroupConfig(count, 7, {}, true);
        for (ObstacleRig* r : {&sob, &clone}) {
            EXPECT_TRUE(r->receive(owner));
            EXPECT_TRUE(r->receive(config));
        }
        // Records are digested in the step.
        host.step();
    }
    std::vector<u8> killEvent(u32 num, u32 killFlag)
    {
        ObstacleDeve d{};
        d.code = 16;
        d.killMsg.num = num;
        d.killMsg.killFlag = killFlag;
        u8 bytes[64];
        const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
        return std::vector<u8>(bytes, bytes + n);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            host.step();
    }

    Avatars avatars;
    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
};

TEST(ObstacleKillList, CloneForwardsSourceSetsTheBitAndSendsConfig)
{
    KillPair p(12);
    p.clone.obstacle->setKilled(9, true);
    // The clone changes nothing itself: it asks the source of truth.
    EXPECT_FALSE(p.clone.obstacle->isKilled(9));
    ASSERT_EQ(p.clone.admin.devesSent.size(), 1u);
    ObstacleDeve sent{};
    unsigned used = 0;
    ASSERT_EQ(ObstacleDeveDemarshal(p.clone.admin.devesSent[0].data(),
                                    static_cast<unsigned>(p.clone.admin.devesSent[0].size()), &sent, &used),
              Ok);
    EXPECT_EQ(sent.code, 16u);
    EXPECT_EQ(sent.killMsg.num, 9u);
    EXPECT_EQ(sent.killMsg.killFlag, 0u);
    p.settle();
    EXPECT_TRUE(p.sob.obstacle->isKilled(9));
    EXPECT_TRUE(p.clone.obstacle->isKilled(9));
    const ObstacleDaspStockGroup& g = p.clone.obstacle->warehouse().config.groupStock;
    EXPECT_EQ(g.killList.count, 17u);
    EXPECT_EQ(g.killList.bytes[1], 0x02);
    EXPECT_EQ(p.clone.obstacle->liveInstanceCount(), 11u);

    // Restored by killFlag 1.
    p.clone.obstacle->setKilled(9, false);
    p.settle();
    EXPECT_FALSE(p.clone.obstacle->isKilled(9));

    // 128 leaves kill mode: the list stays, kills are then ignored.
    p.clone.obstacle->setKilled(3, true);
    p.settle();
    p.clone.obstacle->resetKillList();
    p.settle();
    EXPECT_FALSE(p.sob.obstacle->group().killMode);
    EXPECT_FALSE(p.clone.obstacle->group().killMode);
    EXPECT_TRUE(p.clone.obstacle->isKilled(3));
    p.sob.obstacle->setKilled(4, true);
    EXPECT_FALSE(p.sob.obstacle->isKilled(4));
}

TEST(ObstacleKillList, FewerThanTwoLiveRefusedAndNoneLiveGetsAllBack)
{
    KillPair p(2);
    p.sob.obstacle->setKilled(0, true);
    EXPECT_TRUE(p.sob.obstacle->isKilled(0));
    EXPECT_EQ(p.sob.obstacle->liveInstanceCount(), 1u);
    p.sob.obstacle->setKilled(1, true);
    EXPECT_FALSE(p.sob.obstacle->isKilled(1));
    p.settle();
    EXPECT_TRUE(p.clone.obstacle->isKilled(0));

    // A list that leaves none alive (set by other means) is cleared by the source of truth.
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 2;
    config.config.groupStock = p.sob.obstacle->warehouse().config.groupStock;
    config.config.groupStock.killList.bytes[0] = 0x03;
    ASSERT_TRUE(p.sob.receive(config));
    p.settle();
    EXPECT_EQ(p.sob.obstacle->liveInstanceCount(), 2u);
    EXPECT_EQ(p.clone.obstacle->liveInstanceCount(), 2u);
    EXPECT_EQ(p.clone.obstacle->warehouse().config.groupStock.killList.bytes[0], 0x00);
}

TEST(ObstacleKillList, OnlyTheOwnerOrAPrivilegedAvatarIsHeard)
{
    KillPair p(12);
    struct Case
    {
        u64 sender;
        u32 num;
        bool heard;
    } cases[] = {
        {kVisitor, 2, false},                                           // a forged event from a visitor
        {0, 3, false},                                                  // no sender
        {kOwner, 4, true},    {kAdmin, 5, true}, {kOwner, 200, false},  // no bit for it
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Obstacle");
        ASSERT_TRUE(p.sob.receiveDeve(c.sender, p.killEvent(c.num, 0)));
        if (c.num < 128) {
            EXPECT_EQ(p.sob.obstacle->isKilled(c.num), c.heard) << c.sender;
        }
        EXPECT_EQ(log.count(u"neither owner nor privileged"), c.heard || c.num >= 128 ? 0 : 1) << c.sender;
    }
    EXPECT_EQ(p.sob.obstacle->liveInstanceCount(), 10u);
    // A visitor cannot leave kill mode either.
    ASSERT_TRUE(p.sob.receiveDeve(kVisitor, p.killEvent(128, 0)));
    EXPECT_TRUE(p.sob.obstacle->group().killMode);
    ASSERT_TRUE(p.sob.receiveDeve(kAdmin, p.killEvent(128, 0)));
    EXPECT_FALSE(p.sob.obstacle->group().killMode);
}

}  // namespace
