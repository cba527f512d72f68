// The piece's swap menu: who sees it, its pages between "-BACK-" and "-MORE-", the page size that
// follows the labels' length, the swap request, the texts and the menu's point.
#include "GamePieceFixture.h"
#include "TimeApi/WobClock.h"

namespace {

// Drives one goal piece's menu through the calls the world makes: numInteractions for the count,
// interaction for the entries, executeNthInteraction to turn a page or ask for a swap. The kit
// fake supplies the choices and their labels and records the swaps asked for. The piece keeps its
// first choice shown and its page size from one build to the next, so the order of builds and page
// turns in a test decides what the next build shows.
class GamePieceSwapMenuTest : public GamePieceFixture
{
protected:
    // The pilot id must not be 0, or the menu stays empty. The name "Goal" is both the menu's
    // title text and the label by which the piece's own choice is left out.
    GamePieceSwapMenuTest()
    {
        script.environment()->setIntegerVariable(StringId(u"pilotDoid"), 777);
        kit.textProperties[u"name"] = u"Goal";
        kit.textProperties[u"layoutClass"] = u"goal";
        make(u"goal");
    }
    // Keeps the kit's count and its labels in step. The first letter tells the choices apart:
    // choices(12) gives "Aaaa" to "Laaa". labelLength must be at least 1, because that letter is
    // written into the label.
    void choices(u32 count, size_t labelLength = 4)
    {
        kit.swapChoices = count;
        kit.labels.clear();
        for (u32 i = 0; i < count; ++i) {
            std::u16string label(labelLength, u'a');
            label[0] = u'A' + char16_t(i);
            kit.labels.push_back(label);
        }
    }
    // One menu build as the world asks for it: every entry in index order; the entries shown.
    std::vector<std::u16string> build()
    {
        // The count includes entries that are switched off: with 3 choices it is 5, the choices
        // plus "-BACK-" and "-MORE-". Only the flag tells which of them the pilot sees.
        std::vector<std::u16string> shown;
        const int n = piece->numInteractions(nullptr);
        for (int k = 0; k < n; ++k) {
            // Reset for each entry, so one that leaves the flag alone counts as hidden.
            bool on = false;
            const StringId name = piece->interaction(k, nullptr, &on);
            if (on)
                shown.push_back(name.chars());
        }
        return shown;
    }
};

TEST_F(GamePieceSwapMenuTest, APilotWhoMayNotDecorateSeesNoMenu)
{
    choices(3);
    kit.mayDecorate = false;
    EXPECT_EQ(piece->numInteractions(nullptr), 0);
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PiWobInteractable>(), -1), nullptr);
    bool shown = true;
    EXPECT_TRUE(piece->interaction(1, nullptr, &shown).isNull());
    kit.mayDecorate = true;
    script.environment()->setIntegerVariable(StringId(u"pilotDoid"), 0, true);
    EXPECT_EQ(piece->numInteractions(nullptr), 0) << "no pilot";
    script.environment()->setIntegerVariable(StringId(u"pilotDoid"), 777, true);
    EXPECT_EQ(piece->numInteractions(nullptr), 5);
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PiWobInteractable>(), -1),
              static_cast<PiWobInteractable*>(piece));
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PiWobInteractable>(), 1), nullptr);
}

TEST_F(GamePieceSwapMenuTest, TwelveChoicesInPagesOfEight)
{
    choices(12);
    EXPECT_EQ(build(), (std::vector<std::u16string>{u"Aaaa", u"Baaa", u"Caaa", u"Daaa", u"Eaaa", u"Faaa", u"Gaaa",
                                                     u"Haaa", u"-MORE-"}));
    // "-MORE-" has the index after the last choice, 12 + 1 = 13, on both pages, although only part
    // of the choices is shown.
    EXPECT_EQ(piece->interactionState(nullptr), 13);
    piece->executeNthInteraction(13, nullptr);  // "-MORE-"
    EXPECT_EQ(piece->firstChoiceShown(), 8u);
    // The second page starts at choice 8 and has just four left. "-MORE-" stays on it because it
    // leads round to the start: 8 + 8 = 16 is past 12.
    EXPECT_EQ(build(), (std::vector<std::u16string>{u"-BACK-", u"Iaaa", u"Jaaa", u"Kaaa", u"Laaa", u"-MORE-"}));
    piece->executeNthInteraction(13, nullptr);
    EXPECT_EQ(piece->firstChoiceShown(), 0u) << "past the end: back to the start";
    // Entry k is choice first + k - 1.
    piece->executeNthInteraction(3, nullptr);
    EXPECT_EQ(kit.swaps, (std::vector<std::pair<u8, u32>>{{18, 2}}));
}

TEST_F(GamePieceSwapMenuTest, BackGoesOnePageBackButNotBelowZero)
{
    choices(12);
    piece->executeNthInteraction(13, nullptr);
    piece->executeNthInteraction(0, nullptr);
    EXPECT_EQ(piece->firstChoiceShown(), 0u);
    // From 5 (a page of 8): 0.
    piece->executeNthInteraction(13, nullptr);
    // With choice 8 first, this asks for choice 8 + 3 - 1 = 10. That swap is cleared below, so
    // only the one made after going back is compared.
    piece->executeNthInteraction(3, nullptr);
    kit.swaps.clear();
    piece->executeNthInteraction(0, nullptr);
    // Entry 1 is the first choice shown, so a swap for choice 0 proves that the page went back to
    // the start.
    piece->executeNthInteraction(1, nullptr);
    EXPECT_EQ(kit.swaps, (std::vector<std::pair<u8, u32>>{{18, 0}}));
}

TEST_F(GamePieceSwapMenuTest, LongLabelsShrinkThePageToThreeAndShortOnesGrowItBack)
{
    // 48 units: 48 / 16 + 1 = 4 budget units a label; a page of p labels is above 14 down to p = 4.
    choices(12, 48);
    std::vector<u32> pages;
    for (int i = 0; i < 7; ++i) {
        // Called for its effect on the page size, which moves by at most one a build. The size is
        // read afterwards, so the first reading is already 7, not the 8 it started from. It stops
        // at 3, where 3 * 4 = 12 units is no longer above 14.
        build();
        pages.push_back(piece->pageSize());
    }
    EXPECT_EQ(pages, (std::vector<u32>{7, 6, 5, 4, 3, 3, 3}));
    choices(12, 4);
    pages.clear();
    for (int i = 0; i < 6; ++i) {
        build();
        pages.push_back(piece->pageSize());
    }
    // Three short labels give 3 units (< 8): one larger a build, up to 8.
    EXPECT_EQ(pages, (std::vector<u32>{4, 5, 6, 7, 8, 8}));
}

TEST_F(GamePieceSwapMenuTest, ThePiecesOwnChoiceIsNeverShown)
{
    choices(3);
    // Choice 1 now has the same text as the piece's name property, and that match hides it.
    kit.labels[1] = u"Goal";
    EXPECT_EQ(build(), (std::vector<std::u16string>{u"Aaaa", u"Caaa"}));
}

TEST_F(GamePieceSwapMenuTest, ChoiceCountIsAskedAgainOnlyAfterFifteenSteps)
{
    struct Clock final : WobClock
    {
        s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
    } clock;
    script.environment()->setVariable(StringId(u"wobClock"), static_cast<WobClock*>(&clock));
    choices(3);
    clock.currentStepNumber = 100;
    piece->numInteractions(nullptr);
    // 115 - 100 is exactly 15 steps, so the count from step 100 is still used; at 116 the
    // difference is 16 and the kit is asked again.
    clock.currentStepNumber = 115;
    piece->numInteractions(nullptr);
    EXPECT_EQ(kit.swapCountQueries, 1);
    clock.currentStepNumber = 116;
    piece->numInteractions(nullptr);
    EXPECT_EQ(kit.swapCountQueries, 2);
    // The clock is local to this test while the environment lives on in the fixture, so the
    // pointer has to go before the clock does.
    script.environment()->setVariable(StringId(u"wobClock"), nullptr, true);
}

TEST_F(GamePieceSwapMenuTest, TextsAndFlags)
{
    choices(3);
    EXPECT_EQ(piece->interactionText(0), StringId(u"Goal"));
    EXPECT_EQ(piece->interactionText(1), StringId(u"Select the goal"));
    EXPECT_EQ(piece->interactionText(2), StringId(u"exchange"));
    EXPECT_TRUE(piece->interactionText(3).isNull());
    EXPECT_EQ(piece->interactionState(nullptr), 1) << "a single page";
    kit.noDefault = true;
    EXPECT_EQ(piece->interactionState(nullptr), -1);
    char name[128];
    EXPECT_STREQ(piece->interactableName(name, sizeof name), "GamePiece");
    // Must exist before the refused call, whose message it is to catch.
    TestLogCapture log(u"GameKit");
    EXPECT_FALSE(piece->executeNamedInteraction(StringId(u"sit"), nullptr));
    EXPECT_TRUE(log.has(u"GamePiece1::executeNamedInteraction does not take interaction sit\n", 3));
}

TEST_F(GamePieceSwapMenuTest, MenuPointAtTheHighNodeOrHalfAMetreAbove)
{
    choices(3);
    int compass = 0;
    kit.compass = &compass;
    piece->setPosOri(Triple(0, 100, 0), Heading(90));
    Triple at;
    EXPECT_FALSE(piece->highlightAnchor(0, nullptr, &at)) << "model not ready";
    piece->notifyScriptLoaded();
    // A model without an "objhigh" node takes the fallback point: the piece's y of 100 plus 0.5.
    MapNodes plain;
    piece->onModelLoaded(&plain);
    ASSERT_TRUE(piece->highlightAnchor(0, nullptr, &at));
    EXPECT_NEAR(at.x(), 0, 1e-9);
    EXPECT_NEAR(at.y(), 100.5, 1e-9);
    MapNodes high;
    high.add(u"objhigh", Triple(1, 2, 0));
    piece->onModelLoaded(&high);
    ASSERT_TRUE(piece->highlightAnchor(0, nullptr, &at));
    Triple turned;
    // The expected offset is the node's position turned by the piece's heading, computed with the
    // same rotation code so that the test fixes no turning direction of its own.
    FastOri::apply(Triple(1, 2, 0), Heading(90), &turned);
    EXPECT_NEAR(at.x(), turned.x(), 1e-6);
    EXPECT_NEAR(at.y(), 100 + turned.y(), 1e-6);
    EXPECT_NEAR(at.z(), turned.z(), 1e-6);
    // Being placed by hand: the same offset from the override position.
    piece->setOverridePosOri(Triple(5, 100, 5), Heading(0));
    // The offset keeps the piece's own heading of 90, not the override's 0; with the latter, x
    // would be 5 + 1 = 6.
    ASSERT_TRUE(piece->highlightAnchor(0, nullptr, &at));
    EXPECT_NEAR(at.x(), 5 + turned.x(), 1e-6);
    EXPECT_NEAR(at.z(), 5 + turned.z(), 1e-6);
    choices(0);
    kit.swapChoices = 0;
}

}  // namespace
