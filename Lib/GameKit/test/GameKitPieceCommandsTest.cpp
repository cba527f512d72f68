// Piece commands on the source of truth: secure-action teleports from a piece's command list and
// the tip jars' tips and emptying, each only for the requester that sent them.
#include "GameKitRequestsFixture.h"

namespace {

constexpr u64 kStranger = 99;

class GameKitPieceCommandsTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        local.serve(&tipping);
        local.serve(&teleport);
        local.homeHere({500});
    }
    void tip(u64 avoid, u64 poid, u32 amount, bool anonymous)
    {
        GameKitFrameworkDeve e{};
        e.code = 29;
        e.tip.avoid = avoid;
        e.tip.tipjarDoid = poid;
        e.tip.tipAmount = amount;
        e.tip.isAnonymous = anonymous ? 1 : 0;
        receive(e);
        local.settle();
    }
    void secureAction(u64 avoid, u32 component, u32 n)
    {
        GameKitFrameworkDeve e{};
        e.code = 27;
        e.secureAction.avoid = avoid;
        e.secureAction.component = component;
        e.secureAction.n = n;
        receive(e);
        local.settle();
    }

    FakeAvManService tipping{u"Tipping"};
    FakeAvManService teleport{u"teleport"};
};

TEST_F(GameKitPieceCommandsTest, TipGoesToTheTippingServiceForItsOwnSenderOnly)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    tip(kPilot, kItem, 250, true);
    ASSERT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(tipping.calls[0].command, u"tip");
    EXPECT_EQ(tipping.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipperAvoid"), u"42");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"31");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipAmount"), u"250");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"anonymousTip"), u"1");

    // A tip naming another avatar than its sender is refused.
    tip(kStranger, kItem, 250, false);
    EXPECT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(log.count(u" Ignoring request from authdoid 42 to give a tip for avoid 99.\n", 3), 1);
}

TEST_F(GameKitPieceCommandsTest, EmptyingAJarAsksTheTippingServiceForItsOwnSenderOnly)
{
    scriptLoaded();
    for (u64 avoid : {kStranger, kPilot}) {
        GameKitFrameworkDeve e{};
        e.code = 30;
        e.empty.avoid = avoid;
        e.empty.tipjarDoid = kItem;
        receive(e);
    }
    local.settle();
    ASSERT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(tipping.calls[0].command, u"empty");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"31");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"requestor"), u"42");
}

TEST_F(GameKitPieceCommandsTest, SecureActionsTeleportToTheCommandsObjectOrPlace)
{
    assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") +
                                        "PIECE_CLASSES.stool.commands = { { 8, 'Visit', 500 },"
                                        " { 9, 0, 1.5, 2, -3.25, 90.5, 3 }, { 9, 'Short', 1, 2, 3 },"
                                        " { 8, 'Nowhere', 0 } }\n");
    scriptLoaded();
    place(5, u"stool", Triple(2, 0, 3));
    steps(2);
    const u32 component = GameKitFirstPieceBlockId + 5;
    ASSERT_NE(sob()->piece(5), nullptr);
    ASSERT_TRUE(sob()->piecePropertyValue(component, "commands").isTable());
    secureAction(kPilot, component, 0);
    secureAction(kPilot, component, 1);
    secureAction(kPilot, component, 2);  // too few elements
    secureAction(kPilot, component, 3);  // object 0
    secureAction(kPilot, component, 4);  // past the list
    secureAction(kStranger, component, 0);
    ASSERT_EQ(teleport.calls.size(), 2u);
    EXPECT_EQ(teleport.calls[0].command, u"gotoObject");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"objdoid"), u"500");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"doid"), u"42");
    EXPECT_EQ(teleport.calls[1].command, u"gotoDestination");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"destination"), u"(1.50000,2.00000,-3.25000)");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"heading"), u"90.5");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"layer"), u"3");
}

}  // namespace
