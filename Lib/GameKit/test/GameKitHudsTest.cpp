// Heads-up windows from XML descriptions, made through the control panel, and the guide arrow.
#include "GameKit/GameKitFramework1.h"
#include "GameKit/GameKitHudSizes.h"

#include "GameKitTestHost.h"
#include "RecordingGameKitControlPanel.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Each test drives a real kit against a recorder registered as its control panel, then compares
// the recorder's text log with an exact list. Both the calls made and their order are therefore
// fixed, and a change to the order of panel calls fails here even if the resulting window would
// look the same.
class GameKitHuds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The kit reaches the panel through this environment variable; the last test of the
        // fixture takes it away by setting the same name to null.
        host.env->setVariable(StringId(GameKitControlPanelEnvName), static_cast<PixGameKitControlPanel*>(&panel));
        // This value comes back as the arrow's subject in the guide arrow test
        // ("setGuideArrowSubject 42").
        host.env->setIntegerVariable(GetStringId(u"pilotDoid"), 42);
        kit = host.makeKit(GameKitClob);
        kit->setRunMode(RunModeOperating);
    }
    void TearDown() override { kit->setRunMode(RunModeFrozen); }
    // The calls since the last look.
    Calls take()
    {
        // Copies from the first unseen call to the end. The log itself is never cleared, so a
        // second look with nothing new gives an empty list.
        Calls out(panel.calls.begin() + static_cast<long>(seen_), panel.calls.end());
        seen_ = panel.calls.size();
        return out;
    }

    RecordingGameKitControlPanel panel;  // outlives the kit
    // Members are destroyed in reverse order, so the host goes before the clock it points to and
    // before the panel.
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;

private:
    size_t seen_ = 0;
};

TEST_F(GameKitHuds, AGridOfTextAndPictureCellsIsBuiltCellByCell)
{
    // The cells cover the choices made per cell. Cell 6 has all four edges and is placed by
    // rectangle; cell 7 lacks Bottom and falls back to row 1, column 0. Its font 9 is not
    // declared, so no font call precedes it. Cell 8 has neither text nor picture and adds nothing,
    // and id 32 is refused although it has text.
    kit->createHudFromDescription(
        2, u"<Hud><x>10</x><y>-40</y><ColWidths>40, 60,80</ColWidths><RowHeights>20,24</RowHeights>"
           u"<Fonts><Font><id>3</id><Face>Tahoma</Face></Font><Font><id>40</id><Face>Big</Face></Font></Fonts>"
           u"<Cells>"
           u"<Cell><id>0</id><Row>0</Row><Col>0</Col><FontId>3</FontId><Text>Score</Text></Cell>"
           u"<Cell><id>5</id><Row>1</Row><Col>2</Col><Picture>flag.png</Picture></Cell>"
           u"<Cell><id>6</id><Left>1</Left><Top>2</Top><Right>30</Right><Bottom>22</Bottom><Picture>bar.png</Picture></Cell>"
           u"<Cell><id>7</id><Left>1</Left><Top>2</Top><Right>30</Right><Row>1</Row><Col>0</Col><FontId>9</FontId><Text>Time</Text></Cell>"
           u"<Cell><id>8</id><Row>1</Row><Col>1</Col></Cell>"
           u"<Cell><id>32</id><Row>0</Row><Col>1</Col><Text>Lost</Text></Cell>"
           u"</Cells></Hud>");
    // The grid and position come before any cell, and a font is set just before the text it
    // applies to. The window starts at translucency 255, so it stays see-through until an alpha is
    // given.
    EXPECT_EQ(take(), (Calls{"newHudWindow", "hud1 setEnvironment", "hud1 setGrid 2 [20,24] 3 [40,60,80]",
                             "hud1 setPositionAndName 10 -40 actionHud", "hud1 setNextTextFont Tahoma",
                             "hud1 addTextCell 0 0 Score", "hud1 addPictureCell 1 2 flag.png",
                             "hud1 addPictureRect 1,2,30,22 bar.png", "hud1 addTextCell 1 0 Time",
                             "hud1 setTranslucency 255", "hud1 enableTranslucency 1"}));
    EXPECT_EQ(panel.windowHolders, (std::vector<const void*>{kit})) << "made for the kit";
    // Element numbers start at 1 and follow the order of adding, not the cell ids: cells 0, 5, 6
    // and 7 become 1, 2, 3 and 4. -1 means no element.
    EXPECT_EQ(kit->hudElementIndex(2, 0), 1);
    EXPECT_EQ(kit->hudElementIndex(2, 5), 2);
    EXPECT_EQ(kit->hudElementIndex(2, 7), 4);
    EXPECT_EQ(kit->hudElementIndex(2, 8), -1);
    EXPECT_EQ(kit->hudElementIndex(2, 32), -1);
    EXPECT_EQ(kit->hudElementIndex(8, 0), -1);

    kit->updateHudElementText(2, 7, u"0:42");
    kit->updateHudElementText(2, 8, u"none");  // no element
    kit->updateHudElementText(2, 32, u"none");
    kit->updateHudElementText(8, 0, u"none");
    // Alpha runs opposite to translucency: 0.5 leaves 127.5, cut to 127, while 1.0 gives 0 and
    // switches translucency off.
    kit->updateHudAlpha(2, 0.5);
    kit->updateHudAlpha(2, 1.0);
    kit->showHud(2, true);
    kit->showHud(9, true);
    EXPECT_EQ(take(), (Calls{"hud1 setElementText 4 0:42", "hud1 setTranslucency 127", "hud1 enableTranslucency 1",
                             "hud1 setTranslucency 0", "hud1 enableTranslucency 0", "hud1 setVisible 1"}));
}

TEST_F(GameKitHuds, ADescriptionWithoutPlaceOrSizesGivesAnEmptyWindow)
{
    // The descriptions lack everything, then only x, then only ColWidths. The last one's text cell
    // gets no element because there is no grid to hold it.
    for (const WChar* xml : {u"<Hud></Hud>", u"<Hud><y>1</y><ColWidths>1</ColWidths><RowHeights>1</RowHeights></Hud>",
                             u"<Hud><x>1</x><y>1</y><RowHeights>1</RowHeights><Cells><Cell><id>0</id><Text>a</Text></Cell></Cells></Hud>"}) {
        EXPECT_TRUE(kit->createHudFromDescription(0, xml));
        EXPECT_EQ(kit->hudCount(), 1u);
        EXPECT_EQ(kit->hudElementIndex(0, 0), -1);
    }
    // Reusing slot 0 releases the old window before the next is requested, so the count stays at 1
    // and the third window is still held.
    EXPECT_EQ(take(), (Calls{"newHudWindow", "hud1 setEnvironment", "hud1 setTranslucency 255",
                             "hud1 enableTranslucency 1", "hud1 release", "newHudWindow", "hud2 setEnvironment",
                             "hud2 setTranslucency 255", "hud2 enableTranslucency 1", "hud2 release", "newHudWindow",
                             "hud3 setEnvironment", "hud3 setTranslucency 255", "hud3 enableTranslucency 1"}));
    EXPECT_FALSE(kit->createHudFromDescription(8, u"<Hud></Hud>"));
    EXPECT_FALSE(kit->createHudFromDescription(-1, u"<Hud></Hud>"));
    EXPECT_FALSE(kit->createHudFromDescription(1, u""));
    EXPECT_TRUE(take().empty());
}

TEST_F(GameKitHuds, BadSizeListsFailWithTheirLineAndLeaveTheWindow)
{
    // Just one list is bad in each case, so the logged line shows which one was refused. 4097 is
    // one over the limit, and 99999999999 does not fit a 32-bit int, so it must be rejected rather
    // than wrapped.
    struct Case
    {
        const WChar* rows;
        const WChar* columns;
        const WChar* line;
    } const cases[] = {
        {u"", u"10", u"newHudFromXml: Missing/Bad RowHeights information "},
        {u"10,x", u"10", u"newHudFromXml: Missing/Bad RowHeights information "},
        {u"10,,20", u"10", u"newHudFromXml: Missing/Bad RowHeights information "},
        {u"-1", u"10", u"newHudFromXml: Missing/Bad RowHeights information "},
        {u"10", u"4097", u"newHudFromXml: Missing/Bad ColWidths information "},
        {u"10", u"99999999999", u"newHudFromXml: Missing/Bad ColWidths information "},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps an earlier case's identical line from satisfying the
        // check.
        TestLogCapture log(u"GameKit");
        const std::u16string xml = std::u16string(u"<Hud><x>0</x><y>0</y><RowHeights>") + c.rows +
                                   u"</RowHeights><ColWidths>" + c.columns + u"</ColWidths></Hud>";
        kit->createHudFromDescription(3, xml.c_str());
        EXPECT_TRUE(log.has(c.line, 3)) << NarrowText(xml.c_str());
        EXPECT_EQ(kit->hudCount(), 1u);
        const Calls calls = take();
        // Dropping five characters removes the "hud1 " prefix. This works while window numbers
        // have one digit, which six cases keep to.
        EXPECT_EQ(calls.back().substr(5), "setEnvironment") << "no grid, no alpha";
    }
    std::u16string many;
    for (int i = 0; i < 101; ++i)
        many += i ? u",1" : u"1";
    // 101 entries are one too many; cutting the final ",1" leaves exactly 100, which is accepted.
    std::vector<int> sizes;
    EXPECT_FALSE(ParseGameKitHudSizes(many.c_str(), &sizes));
    many.resize(many.size() - 2);
    ASSERT_TRUE(ParseGameKitHudSizes(many.c_str(), &sizes));
    EXPECT_EQ(sizes.size(), 100u);
    // Blanks around numbers are allowed and both limits are inclusive. The result replaces the 100
    // sizes left from the previous call.
    ASSERT_TRUE(ParseGameKitHudSizes(u" 0 , 4096", &sizes));
    EXPECT_EQ(sizes, (std::vector<int>{0, 4096}));
}

TEST_F(GameKitHuds, AnUnreadableDescriptionIsLogged)
{
    TestLogCapture log(u"GameKit");
    // The elements are never closed, so reading fails before a window is requested. A bad size
    // list, by contrast, still leaves a window in its slot.
    EXPECT_FALSE(kit->createHudFromDescription(4, u"<Hud><Cells>"));
    EXPECT_TRUE(log.has(u"4660 Failed to read XML Hud Info for hud 4, desc=<Hud><Cells>\n", 3));
    EXPECT_EQ(kit->hudCount(), 0u);
    EXPECT_TRUE(take().empty());
}

TEST_F(GameKitHuds, TheGuideArrowIsClaimedPointedAndReleased)
{
    kit->setGuideArrowTarget(true, 10, 2, -30);
    EXPECT_EQ(panel.holder, static_cast<const void*>(kit));
    // Switching off ignores the coordinates: the arrow is hidden, then released, and the subject
    // goes back to 0.
    kit->setGuideArrowTarget(false, 0, 0, 0);
    EXPECT_EQ(panel.holder, nullptr);
    EXPECT_EQ(take(), (Calls{"claimGuideArrow", "setGuideArrowTarget 10 2 -30", "setGuideArrowSubject 42",
                             "showGuideArrow 1", "showGuideArrow 0", "releaseGuideArrow", "setGuideArrowSubject 0"}));
    kit->createHudFromDescription(0, u"<Hud></Hud>");
    kit->setGuideArrowTarget(true, 1, 1, 1);
    take();
    // Destroying the windows gives up the arrow too, though it belongs to no window.
    kit->destroyAllHuds();
    EXPECT_EQ(take(), (Calls{"hud1 release", "releaseGuideArrow"}));
    EXPECT_EQ(panel.holder, nullptr);
}

TEST_F(GameKitHuds, APanelWithdrawnFromTheEnvironmentIsNoLongerCalled)
{
    kit->setGuideArrowTarget(true, 1, 1, 1);
    take();
    // The kit holds the arrow at this point, yet once the variable is null it makes no further
    // call, not even to release it.
    host.env->setVariable(StringId(GameKitControlPanelEnvName), nullptr);
    EXPECT_FALSE(kit->createHudFromDescription(0, u"<Hud></Hud>"));
    kit->setGuideArrowTarget(true, 2, 2, 2);
    kit->destroyAllHuds();
    EXPECT_TRUE(take().empty());
}

// Stands outside the fixture because the fixture's setup would register a panel.
TEST(GameKitHudsWithoutPanel, NothingIsMadeWithoutTheControlPanel)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->createHudFromDescription(0, u"<Hud></Hud>");
    kit->setGuideArrowTarget(true, 1, 2, 3);
    EXPECT_EQ(kit->hudCount(), 0u);
}

}  // namespace
