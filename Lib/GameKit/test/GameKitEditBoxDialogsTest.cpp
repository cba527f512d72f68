// The kit's edit-box dialogs on two kits: the tip amount asked once the owner's name is known, its
// answers sending the tip through the source of truth, the layout name of a save with its checker,
// one dialog at a time, and both closed when the kit stops.
#include "GameKitRequestsFixture.h"
#include "MemFileSystem.h"
#include "RecordingEditBoxDialogs.h"

namespace {

// The jar is homed on the local fake in SetUp, and the same number must come back as tipjarPoid
// "700" in the query of a sent tip.
constexpr u64 kJar = 700;

// Joins three fakes to the clone's environment: the tipping service, a maker that records dialogs
// instead of showing them, and an in-memory file system. The tests act as the user by calling ok
// or cancel on a recorded dialog, then look at the clone's state, the recorded service calls or
// the written files.
class GameKitEditBoxDialogsTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        local.serve(&tipping);
        local.homeHere({kJar});
        SetAvManClientFactory(kits.clone.env, local.factory);
        SetLocalUserDataFileSystem(kits.clone.env, &fs);
        publish(&dialogs);
        // The default answer names the owner Bo. A test that needs another answer replaces this
        // string before it asks to tip.
        tipping.answer = u"<Answer><Result>1</Result><OwnerName>Bo</OwnerName></Answer>";
        scriptLoaded();
    }
    void TearDown() override
    {
        // The dialogs still open are cancelled before the recording maker goes.
        for (const auto& d : dialogs.dialogs)
            if (d->open)
                d->cancel();
        // The environment was given plain pointers to members of this fixture, so they are taken
        // out here, while those members still exist.
        publish(nullptr);
        SetLocalUserDataFileSystem(kits.clone.env, nullptr);
        SetAvManClientFactory(kits.clone.env, nullptr);
        GameKitDropRequestsTest::TearDown();
    }
    // Passing null withdraws the maker, which leaves the clone with nothing to open a dialog with.
    void publish(PixNoticeDialogWithEditBoxMaker* maker)
    {
        kits.clone.env->setVariable(StringId(NoticeDialogWithEditBoxMakerEnvName), maker, true);
    }
    // The clone's pilot asks to tip the jar; the service's answer opens the dialog.
    void askToTip(bool anonymous)
    {
        clone()->requestTip(kPilot, kJar, anonymous);
        // Settling lets the owner-name answer arrive, so a dialog it leads to is already recorded
        // when this returns.
        local.settle();
    }
    // The owner-name request is recorded in tipping.calls too, so only calls with the command
    // "tip" count as tips sent.
    std::vector<FakeServiceCall> tips() const
    {
        std::vector<FakeServiceCall> out;
        for (const FakeServiceCall& c : tipping.calls)
            if (c.command == u"tip")
                out.push_back(c);
        return out;
    }

    FakeAvManService tipping{u"Tipping"};
    RecordingEditBoxDialogs dialogs;
    MemFileSystem fs;
};

TEST_F(GameKitEditBoxDialogsTest, TheOwnersNameOpensTheTipDialogAndItsAmountTipsThroughTheSourceOfTruth)
{
    askToTip(true);
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    RecordingEditBoxDialogs::Dialog* d = dialogs.last();
    EXPECT_EQ(d->title, u"Tip Bo!");
    EXPECT_EQ(d->message, u"PLEASE NOTE: Please be careful when tipping, as it cannot be undone.\n\n"
                          u"How many Zamtabucks would you like to tip Bo?");
    EXPECT_EQ(d->defaultText, u"");
    EXPECT_EQ(d->okButton, u"Tip");
    EXPECT_EQ(d->checker, nullptr);
    EXPECT_TRUE(clone()->tipDialogOpen());
    EXPECT_EQ(clone()->tipper(), kPilot) << "the tip waits for its amount";

    // A second tip while the dialog is open does nothing.
    askToTip(false);
    // The one call is the first ask's owner-name request; the second ask stops before it reaches
    // the service.
    EXPECT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(dialogs.dialogs.size(), 1u);

    ASSERT_TRUE(d->ok(u"250"));
    EXPECT_FALSE(clone()->tipDialogOpen());
    EXPECT_EQ(clone()->tipper(), 0u);
    // The clone's own state clears as soon as OK is pressed, but the tip still has to pass through
    // the source of truth before the service sees it.
    run(3);
    const std::vector<FakeServiceCall> sent = tips();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(sent[0].query, u"tipperAvoid"), u"42");
    EXPECT_EQ(QueryValue(sent[0].query, u"tipjarPoid"), u"700");
    EXPECT_EQ(QueryValue(sent[0].query, u"tipAmount"), u"250");
    // The flag is that of the first ask, made with true. The ignored second ask passed false and
    // must not overwrite it.
    EXPECT_EQ(QueryValue(sent[0].query, u"anonymousTip"), u"1");
}

// The cases share one fixture, so each also shows that the answer before it left the clone free to
// tip again.
TEST_F(GameKitEditBoxDialogsTest, EveryAnswerOfTheTipDialogEndsTheTipAndOnlyANumberSendsOne)
{
    struct Case
    {
        const char* name;
        std::u16string typed;  // empty with cancel: the Cancel button
        bool cancel;
        const WChar* amount;   // null: no tip
    };
    // The amount is read from the leading digits: "12abc" gives 12, while " 5" starts with a space
    // and gives none. The upper bound is 4294967295, the largest 32-bit unsigned value, and one
    // more sends nothing.
    const Case cases[] = {
        {"a number", u"17", false, u"17"},
        {"digits then letters", u"12abc", false, u"12"},
        {"nothing typed", u"", false, nullptr},
        {"zero", u"0", false, nullptr},
        {"no leading digit", u" 5", false, nullptr},
        {"letters", u"ten", false, nullptr},
        {"more than the record holds", u"4294967296", false, nullptr},
        {"the largest amount", u"4294967295", false, u"4294967295"},
        {"cancel", u"", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded calls pile up across the cases, so each case compares with the count from
        // before its own ask.
        const size_t before = tips().size();
        askToTip(false);
        RecordingEditBoxDialogs::Dialog* d = dialogs.last();
        ASSERT_NE(d, nullptr);
        // If no new dialog had opened, last() would still return the closed one of the previous
        // case.
        ASSERT_TRUE(d->open);
        if (c.cancel)
            d->cancel();
        else
            ASSERT_TRUE(d->ok(c.typed));
        EXPECT_EQ(clone()->tipper(), 0u);
        EXPECT_FALSE(clone()->tipDialogOpen());
        run(3);
        const std::vector<FakeServiceCall> sent = tips();
        if (!c.amount) {
            EXPECT_EQ(sent.size(), before);
            // Without a new tip, sent.back() would belong to an earlier case or not exist.
            continue;
        }
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(QueryValue(sent.back().query, u"tipAmount"), c.amount);
        EXPECT_EQ(QueryValue(sent.back().query, u"anonymousTip"), u"0");
    }
}

TEST_F(GameKitEditBoxDialogsTest, WithoutADialogMakerOrAnOwnersNameTheTipEnds)
{
    publish(nullptr);
    askToTip(false);
    EXPECT_EQ(clone()->tipper(), 0u) << "no dialog can ask for the amount";
    // The next ask gets through only because the failed one cleared the tipper; a tip still
    // pending would block it.
    publish(&dialogs);

    TestLogCapture log;
    tipping.answer = u"<Answer><Result>1</Result></Answer>";
    askToTip(false);
    EXPECT_TRUE(log.contains("4660 tipjar owner name response was valid, but did not contain a name!"));
    // The count of one also shows that the ask made without a maker recorded no dialog.
    ASSERT_EQ(dialogs.dialogs.size(), 1u) << "the dialog opens with an empty name";
    EXPECT_EQ(dialogs.last()->title, u"Tip !");
}

TEST_F(GameKitEditBoxDialogsTest, SaveAsksForANameTheCheckerAcceptsAndWritesTheLayoutOfItsSlot)
{
    place(0, u"table", Triple(1, 0, 2));
    steps(3);
    clone()->saveLayoutToSlot(6);
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    RecordingEditBoxDialogs::Dialog* d = dialogs.last();
    EXPECT_EQ(d->title, u"Save Current Layout");
    EXPECT_EQ(d->message, u"Enter a short name for your layout (A-Z, 0-9 only).");
    EXPECT_EQ(d->limit, 32u);
    ASSERT_NE(d->checker, nullptr);
    EXPECT_TRUE(clone()->saveLayoutDialogOpen());

    // While the save dialog is open neither a second save dialog nor a tip starts.
    clone()->saveLayoutToSlot(2);
    askToTip(false);
    EXPECT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_TRUE(tipping.calls.empty());
    // The refused second save still moves the slot from 6 to 2, and the open dialog will save to
    // that one.
    EXPECT_EQ(clone()->layoutSaveSlot(), 2u) << "the slot of the latest choice";

    // A refused name leaves the dialog open, which is why the same dialog can be answered again
    // below.
    EXPECT_FALSE(d->ok(u"../Den")) << "the checker greys OK";
    EXPECT_FALSE(d->ok(u""));
    ASSERT_TRUE(d->ok(u"Den (old)!"));
    EXPECT_FALSE(clone()->saveLayoutDialogOpen());
    // The file name starts with the slot plus one in two digits, so slot 2 gives "03", and the
    // typed spaces, brackets and exclamation mark are kept.
    EXPECT_TRUE(fs.fileBytes(u"/gamekit/hs_layouts/03_Den (old)!.lay").size() > 0);

    // Cancel saves nothing and lets the next save ask again.
    clone()->saveLayoutToSlot(9);
    ASSERT_EQ(dialogs.dialogs.size(), 2u);
    dialogs.last()->cancel();
    EXPECT_FALSE(clone()->saveLayoutDialogOpen());
    EXPECT_FALSE(fs.hasFile(u"/gamekit/hs_layouts/10_Den.lay"));
    clone()->saveLayoutToSlot(9);
    // This third dialog is left open on purpose of the count alone; TearDown cancels it.
    EXPECT_EQ(dialogs.dialogs.size(), 3u);
}

TEST_F(GameKitEditBoxDialogsTest, StoppingTheKitClosesItsOpenDialogs)
{
    clone()->saveLayoutToSlot(0);
    RecordingEditBoxDialogs::Dialog* save = dialogs.last();
    ASSERT_NE(save, nullptr);
    clone()->setRunMode(RunModeFrozen);
    // closedByOwner tells a close made by the kit from a Cancel pressed by the user.
    EXPECT_TRUE(save->closedByOwner);
    EXPECT_FALSE(clone()->saveLayoutDialogOpen());
    // The kit has to operate again before it can take the tip request that follows.
    clone()->setRunMode(RunModeOperating);

    askToTip(false);
    RecordingEditBoxDialogs::Dialog* tip = dialogs.last();
    // A different pointer proves that the tip opened its own dialog, since last() would otherwise
    // return the save dialog again.
    ASSERT_NE(tip, save);
    clone()->setRunMode(RunModeFrozen);
    EXPECT_TRUE(tip->closedByOwner);
    EXPECT_FALSE(clone()->tipDialogOpen());
    // Closing the dialog must also drop the waiting tip, or the tipper would stay set and block
    // later asks.
    EXPECT_EQ(clone()->tipper(), 0u);
    clone()->setRunMode(RunModeOperating);
}

}  // namespace
