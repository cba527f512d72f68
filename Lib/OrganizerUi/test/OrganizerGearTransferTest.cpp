// Giving, lending and trading an owned item or Zamtabucks: the avatar picker, the confirmation,
// the give-and-lend request and the trade, the refusals.
#include "Acc/PixAccManager.h"
#include "AdaPages/DialogWithEditBox.h"
#include "AdaPages/test/DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingUiSounds.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GiveLend/PixGiveLendManager.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "OrganizerPobShelf.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "OrganizerUi/OrganizerGearTransfer.h"
#include "TradeClient/PixTradeClientManager.h"
#include "Gui/RecordingGenericDialog.h"
#include "Gui/RecordingSelectAvatarDialog.h"
#include "NarrowText.h"
#include "RecordingWindowSpawner.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The pilot's id turns up as a literal in expected texts further down, such as "doid1=77" and
// "traderdoid=77", so changing the number here means changing those strings as well.
constexpr u64 kPilot = 77;
// Bob's id is spelled out too, in "new 500 10 0" and in the gesture line "253 1 500".
constexpr u64 kBob = 500;

// One recorded call of startGiveLend. It is filled by a braced list in declaration order, so the
// fields must keep the order in which startGiveLend pushes them; swapping two of the u64 fields
// would still compile and mix up the values.
struct GiveLendCall
{
    int kind;
    bool give;
    u64 recipient;
    std::string description;
    u64 amount, doid, poid;
    bool noAsk, sendMail, manualGift;
};

// Plays both the manager and the request it hands out, so a test can pass the same object back to
// the user as the request that ended. It holds one user at a time: a second call of startGiveLend
// replaces the first.
struct RecordingGiveLend final : PixGiveLendManager, PixGiveLendRequest
{
    PixGiveLendRequest* startGiveLend(int kind, bool isGive, u64 recipientDoid, const WChar* description,
                                      PixGiveLendUser* u, u64 amount, u64 doidToGive, u64 poidToGive, bool noAsk,
                                      bool sendMail, bool manualGift) override
    {
        // The description is copied into a std::string during the call, so the record does not
        // depend on how long the caller keeps its text.
        calls.push_back({kind, isGive, recipientDoid, NarrowText(description), amount, doidToGive, poidToGive, noAsk,
                         sendMail, manualGift});
        // Nothing here ends a request by itself. The test does that through this pointer, by
        // calling complete or failed on it.
        user = u;
        return this;
    }
    // Counted apart from the calls, so a request that was made but not started shows up as a
    // difference between the two numbers.
    void start() override { ++started; }
    void cancel() override { ++cancelled; }
    std::vector<GiveLendCall> calls;
    PixGiveLendUser* user = nullptr;
    int started = 0, cancelled = 0;
};

// A trade client whose state the test sets by hand. createNewTrade writes a log line but leaves
// open as it is, so isInTrade stays false after a new trade until the test sets open itself.
struct RecordingTrades final : PixTradeClientManager
{
    bool isInTrade() override { return open; }
    void createNewTrade(u64 other, u64 first, u64 bucks) override
    {
        // Written as other avatar, first item, amount, with 0 for the part that is not traded:
        // "new 500 10 0" is a trade begun with item 10, "new 500 0 250" one begun with 250
        // Zamtabucks.
        log.push_back("new " + std::to_string(other) + " " + std::to_string(first) + " " + std::to_string(bucks));
    }
    bool isPoidInTrade(u64 poid) override { return std::count(in.begin(), in.end(), poid) != 0; }
    void addPoidToTrade(u64 poid) override
    {
        // Remembering the poid makes the next isPoidInTrade answer true, which is how a second
        // trade of the same item comes to be logged as "remove 10" and not as another "add 10".
        in.push_back(poid);
        log.push_back("add " + std::to_string(poid));
    }
    void removePoidFromTrade(u64 poid) override
    {
        in.erase(std::remove(in.begin(), in.end(), poid), in.end());
        log.push_back("remove " + std::to_string(poid));
    }
    void setZamtabucksToTrade(u64 amount) override { log.push_back("bucks " + std::to_string(amount)); }
    bool open = false;
    std::vector<u64> in;
    std::vector<std::string> log;
};

// Collects the messages in the order sent. Immediate and delayed ones share one list and the delay
// is dropped, so a test cannot tell the two apart here.
struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { texts.push_back(NarrowText(text)); }
    std::vector<std::string> texts;
};

// Keeps gestures and ignores the other kinds of chat traffic.
struct Gestures final : PixAccMessageSender
{
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    void sendText(const WChar*, AccMessageTrigger) override {}
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8 gesture, bool flag, u64 target) override
    {
        // The u8 and the bool are promoted to int by std::to_string, so the line holds digits:
        // gesture 253 with the flag set towards avatar 500 reads "253 1 500".
        sent.push_back(std::to_string(gesture) + " " + std::to_string(flag) + " " + std::to_string(target));
    }
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}
    std::vector<std::string> sent;
};

// Records the client states asked for and the last window given the focus. The state it answers is
// a fixed 0, whatever was requested before.
struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 s) override { states.push_back(s); }
    bool clientIdle() override { return false; }
    void setOutZamtaFocus(PiGuiWindow* w) override { focused = w; }
    std::vector<u32> states;
    PiGuiWindow* focused = nullptr;
};

// A substring search over the lines, false for an empty list. Because part of a line is enough, a
// short text such as "mode 1" also matches a longer line that contains it.
bool Has(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

std::string Word(const WChar* description)
{
    // The temporary lives until the end of the full expression, so its text is still there while
    // NarrowText copies it. Going through the word lookup keeps the expected texts in step with
    // what the code under test shows.
    return NarrowText(GuiConstantsCommonWord(description).text());
}

// Looks for a part of a captured message, for tests that care about one phrase and not about the
// whole line.
bool Logged(const TestLogCapture& capture, const std::string& part)
{
    for (const TestLogCapture::Line& line : capture.lines)
        if (NarrowText(line.message.c_str()).find(part) != std::string::npos)
            return true;
    return false;
}

// Puts a recording double for the services around a transfer into a fresh environment. The
// environment holds plain pointers to members of this fixture, so TearDown takes them out again
// before the members are destroyed.
class GearTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        // The environment keeps untyped pointers, so the maker has to be stored as the interface
        // type that readers cast it back to. A pointer to the derived class may have another
        // address and would be misread.
        env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), static_cast<PixGuiManSelectAvatarDialogMaker*>(&pickers),
                         true);
        env->setVariable(GuiManGenericDialogMakerEnvName(), static_cast<PixGuiManGenericDialogMaker*>(&dialogs), true);
        SetGiveLendManager(env, &giveLend);
        SetTradeClientManager(env, &trades);
        SetSysMesgSender(env, &messages);
        env->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&gestures), true);
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions),
                         true);
        // The amount dialog opens its windows on this scene and, through the next line, posts its
        // events to the scene's virtual queue, which typeAmount then advances.
        SetGuiWindowManager(env, scene.manager());
        env->setVariable(EventQueueEnvName, scene.vq.queue(), true);
        SetSoundManager3(env, &sounds);
        transfer = NewOrganizerGearTransfer();
        transfer->setEnvironment(env);
        transfer->setPilotDoid(kPilot);
        // The upper limit for typed amounts in the tests: "4,999.50" passes, while "6,000" is
        // refused.
        transfer->setBalance(5000);
    }
    void TearDown() override
    {
        // The transfer goes first, while the services it may still be using are in the
        // environment. The environment itself goes last, since the lines between still write to
        // it.
        transfer->deleteMe();
        env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), nullptr, true);
        env->setVariable(GuiManGenericDialogMakerEnvName(), nullptr, true);
        SetGiveLendManager(env, nullptr);
        SetTradeClientManager(env, nullptr);
        SetSysMesgSender(env, nullptr);
        env->setVariable(AccMessageSenderEnvName, nullptr, true);
        env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
        SetGuiWindowManager(env, nullptr);
        env->setVariable(EventQueueEnvName, nullptr, true);
        SetSoundManager3(env, nullptr);
        envStore->deleteMe();
    }
    // The picker answers with the avatar; the confirmation (when one opened) with the choice.
    void choose(u64 doid, const WChar* name, int choice = 128)
    {
        // A failed assertion returns from this helper only and not from the calling test, so
        // callers check the number of recorded requests before they read one.
        ASSERT_NE(pickers.user, nullptr);
        // The count tells whether the answer opened a confirmation. A trade opens none, and then
        // no choice is given; without the comparison an older dialog would be answered a second
        // time.
        const size_t before = dialogs.dialogs.size();
        pickers.user->avatarSelected(doid, name, true, nullptr);
        if (dialogs.dialogs.size() > before)
            dialogs.last()->user->choiceSelected(dialogs.last(), choice);
    }

    // Types the amount into the open amount dialog, presses its OK button and lets the events run.
    void typeAmount(const WChar* text)
    {
        PiGuiWindow* w = scene.last();
        // With exactly one dialog open, the last window made is that dialog. With none open, the
        // last one would be a window that has already been removed.
        ASSERT_TRUE(w != nullptr && openDialogs() == 1);
        w->guiElementContainer()->getEditBoxElement(u"Editbox0")->setTextValue(text);
        DialogScene::user(w)->onLeftClick(u"Ok", w);
        scene.vq.advance(0);
    }

    // Windows made and not yet removed (a new window may take a removed one's address).
    size_t openDialogs() const { return scene.windows.size() - scene.removed.size(); }

    // The amount dialogs open on the dialog pages' window manager.
    DialogScene scene;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    Transitions transitions;
    UiSoundManager sounds;
    RecordingSelectAvatarDialogMaker pickers;
    RecordingGenericDialogMaker dialogs;
    RecordingGiveLend giveLend;
    RecordingTrades trades;
    Messages messages;
    Gestures gestures;
    // Owns the pobs that the tests hand to the transfer as items, so they stay valid for the whole
    // test.
    PobShelf shelf;
    OrganizerGearTransfer* transfer = nullptr;
};

// Notes which doids the transfer reports when it asks for a give or a lend.
struct RequestedDoids final : OrganizerGearTransferListener
{
    void giveLendRequested(u64 doid) override { doids.push_back(doid); }
    std::vector<u64> doids;
};

// Runs seven items through the whole path: start, picker, confirmation, request, completion. The
// table gives the kind passed to the give-and-lend manager and whether the item is named by doid,
// by poid or by both.
TEST_F(GearTransferTest, EachKindOfTransferAsksThePeerWithItsUnit)
{
    RequestedDoids requested;
    transfer->setListener(&requested);
    // The hat is put with doid 0, so it has no object of its own and a gift of it can be named by
    // poid 10 only. The deed carries both numbers, 11 and 9011.
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement, 0);
    PiPob* deed = shelf.put(11, PobTypeDeed, 9011);
    PiPob* doc = shelf.put(12, PobTypeStoryKitPob, 9012);
    PiPob* link = shelf.put(13, PobTypeLinkPob, 9013);
    // For these cases unit 1 goes with a gift by poid, 2 with one by doid and 3 with a copy. The
    // last two numbers are the doid and poid that the request must carry, 0 where the item has
    // none.
    struct Case
    {
        const char* what;
        int kind;
        OrganizerGearTransferItem item;
        int unit;
        bool give;
        u64 doid, poid;
    } cases[] = {
        {"give a pob by poid", OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10}, 1, true, 0, 10},
        {"give a deed by doid", OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Deed", deed, 9011}, 2, true, 9011, 11},
        {"lend a pob by doid", OrganizerGearTransferLend, {OrganizerGearObjectTypePob, u"Hat", hat, 10}, 2, false, 0, 10},
        {"give a document by doid", OrganizerGearTransferGive, {OrganizerGearObjectTypeZamtaDoc, u"Doc", doc, 12}, 2, true, 9012, 12},
        {"lend a document as a copy", OrganizerGearTransferLend, {OrganizerGearObjectTypeZamtaDoc, u"Doc", doc, 12}, 3, false, 9012, 12},
        {"give a link by poid", OrganizerGearTransferGive, {OrganizerGearObjectTypeLinkPob, u"Link", link, 13}, 1, true, 0, 13},
        {"lend a carried object by its doid", OrganizerGearTransferLend, {OrganizerGearObjectTypeStandardDira, u"Ball", nullptr, 4242}, 2, false, 4242, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        giveLend.calls.clear();
        // The previous case has been completed by now. A transfer still pending would make this
        // start a refusal, and the loop would then fail on the missing call.
        transfer->start(c.kind, c.item);
        ASSERT_TRUE(transfer->pending());
        choose(kBob, u"Bob");
        ASSERT_EQ(giveLend.calls.size(), 1u);
        const GiveLendCall& call = giveLend.calls[0];
        EXPECT_EQ(call.kind, c.unit);
        EXPECT_EQ(call.give, c.give);
        EXPECT_EQ(call.recipient, kBob);
        EXPECT_EQ(call.description, NarrowText(c.item.name));
        EXPECT_EQ(call.doid, c.doid);
        EXPECT_EQ(call.poid, c.poid);
        // Items leave these three flags off. Zamtabucks are sent with them on, as the test of
        // typed amounts checks.
        EXPECT_FALSE(call.noAsk || call.sendMail || call.manualGift);
        // Ends the request the way the peer would, which sends the closing gesture and frees the
        // transfer for the next case.
        giveLend.user->complete(&giveLend);
        EXPECT_FALSE(transfer->pending());
    }
    // One start for each of the seven cases in the table, so a case added there changes this
    // number and the count of gestures below.
    EXPECT_EQ(giveLend.started, 7);
    // The objects given or lent by doid are named to the listener (their recalls stop).
    EXPECT_EQ(requested.doids, (std::vector<u64>{9011, 9012, 9012, 4242}));
    // The listener is a local of this test while the transfer lives until TearDown, so it is
    // detached before it goes out of scope.
    transfer->setListener(nullptr);
    // Each completed transfer ends with the gesture towards the recipient.
    EXPECT_EQ(gestures.sent, std::vector<std::string>(7, "253 1 500"));
}

TEST_F(GearTransferTest, ThePickerAndTheConfirmationSayWhatIsAsked)
{
    PiPob* doc = shelf.put(12, PobTypeStoryKitPob, 9012);
    // A lend of a document is presented as giving a copy, so the button, the title and both
    // prompts below use that wording and not the word for lending.
    transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypeZamtaDoc, u"Deed Of Fun", doc, 12});
    ASSERT_NE(pickers.current, nullptr);
    // The picker double writes its settings down as "name value" lines. They are checked one by
    // one, so their order does not matter here.
    const std::vector<std::string> expected = {
        "button " + Word(u"CommonWord: Give A Copy"),
        "title " + Word(u"CommonWord: Give A Copy"),
        "morePeople 0",
        "categories 0",
        "mode 1",
        "hidePilot 1",
        "locals 1",
        "nearbies 20.000000",
        "online 1",
        "offline 0",
        "ignores 0",
        "excludeBuddies 0",
        "excludeIgnores 0",
        "run 3",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(Has(pickers.current->settings, line)) << line;
    EXPECT_TRUE(Has(pickers.current->settings, "Choose an avatar to give a copy to."));
    EXPECT_TRUE(Has(pickers.current->settings, "Enter an avatar to give a copy to."));

    // Answers the picker directly and not through choose, because choose would also answer the
    // confirmation that is about to be inspected.
    pickers.user->avatarSelected(kBob, u"Bob", true, nullptr);
    // The picker has been let go by the time the confirmation is open.
    EXPECT_EQ(pickers.released, 1);
    ASSERT_NE(dialogs.last(), nullptr);
    const std::vector<std::string>& log = dialogs.log;
    EXPECT_TRUE(Has(log, "setTitle") && Has(log, "Confirm Give A Copy"));
    EXPECT_TRUE(Has(log, "Do you want to give a copy of Deed Of Fun to Bob?"));
    // 128 and 129 are the ids that come back through choiceSelected, and 128 is what choose passes
    // unless told otherwise.
    EXPECT_TRUE(Has(log, "button " + Word(u"CommonWord: Yes") + " 128"));
    EXPECT_TRUE(Has(log, "button " + Word(u"CommonWord: No") + " 129"));
    EXPECT_TRUE(Has(log, "horizontal 2") && Has(log, "vertical 2"));

    // No: nothing is asked of the peer and the transfer is over.
    dialogs.last()->user->choiceSelected(dialogs.last(), 129);
    // No reaches neither the give-and-lend manager nor the waiting state: a transfer left pending
    // here would block the next one.
    EXPECT_TRUE(giveLend.calls.empty());
    EXPECT_FALSE(transfer->pending());
    EXPECT_TRUE(dialogs.last()->closed);
}

TEST_F(GearTransferTest, ALendOfAnItemWithoutPobWarnsItCannotBeRepossessed)
{
    // The item has no pob, just its doid 4242. That is what adds the second sentence to the
    // question; an item with a pob is asked about without it.
    transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypeStandardDira, u"Ball", nullptr, 4242});
    pickers.user->avatarSelected(kBob, u"Bob", true, nullptr);
    EXPECT_TRUE(Has(dialogs.log, "lend the Ball to Bob?  Since you don't own this item, you won't be able to repossess it."));
}

// A trade is settled between the two traders, so the picker's answer leads straight to
// createNewTrade. With a trade already open there is no one to pick, and the same call toggles the
// item in that trade.
TEST_F(GearTransferTest, ATradeNeedsNoConfirmationAndAnOpenTradeTakesTheItemInAndOut)
{
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement);
    const OrganizerGearTransferItem item{OrganizerGearObjectTypePob, u"Hat", hat, 10};
    transfer->trade(item);
    EXPECT_TRUE(Has(pickers.current->settings, "button " + Word(u"CommonWord: Trade")));
    pickers.user->avatarSelected(kBob, u"Bob", true, nullptr);
    EXPECT_TRUE(dialogs.dialogs.empty());
    EXPECT_EQ(trades.log, std::vector<std::string>{"new 500 10 0"});
    // The transfer is over as soon as the trade has been asked for; unlike a give or a lend, it
    // waits for no completion.
    EXPECT_FALSE(transfer->pending());

    // Set by hand, because the double does not open a trade on its own. The first call below finds
    // item 10 outside the trade and adds it, the second finds it inside and removes it.
    trades.open = true;
    transfer->trade(item);
    transfer->trade(item);
    EXPECT_EQ(trades.log, (std::vector<std::string>{"new 500 10 0", "add 10", "remove 10"}));
    // Still the one picker from the first trade: neither call on the open trade made another.
    EXPECT_EQ(pickers.made, 1);

    // Without a pob there is nothing to trade.
    transfer->trade({OrganizerGearObjectTypeStandardDira, u"Ball", nullptr, 4242});
    // The count stays at three although a trade is open, since the ball has no poid that could be
    // added.
    EXPECT_EQ(trades.log.size(), 3u);
}

// While the picker of the first transfer is open, further starts are refused with a message. Items
// and Zamtabucks have messages of their own, so the two refusals can be told apart.
TEST_F(GearTransferTest, OneTransferAtATime)
{
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement);
    transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    transfer->startZamtabucks(OrganizerGearTransferGive);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"You can only have 1 give or lend request at a time\n",
                                                        "You can only have 1 transfer request at a time\n"}));
    // The two refused starts made no picker of their own and left the first one in place.
    EXPECT_EQ(pickers.made, 1);
    // Closing the picker ends the transfer; the next one may start.
    pickers.user->notifyDialogTerminated();
    EXPECT_FALSE(transfer->pending());
    transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    EXPECT_EQ(pickers.made, 2);
}

TEST_F(GearTransferTest, TheRecipientsNameIsCutAndThePilotIsRefused)
{
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement);
    transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    {
        // The capture lives in its own block, so it covers the refusal alone and not the second
        // transfer.
        TestLogCapture capture;
        // Id 77 is the pilot the transfer was set up with. The answer is dropped with a log line,
        // and neither a confirmation nor a request follows.
        pickers.user->avatarSelected(kPilot, u"Me", true, nullptr);
        EXPECT_TRUE(Logged(capture, "refusing"));
    }
    EXPECT_FALSE(transfer->pending());
    EXPECT_TRUE(dialogs.dialogs.empty());
    EXPECT_TRUE(giveLend.calls.empty());

    // 40 characters: the first 31 are kept (32 with the terminator).
    transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    // The name has 26 capitals and 14 small letters. Keeping 31 characters leaves the capitals and
    // "abcde", which is where the question below ends.
    pickers.user->avatarSelected(kBob, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", true, nullptr);
    EXPECT_TRUE(Has(dialogs.log, "give the Hat to ABCDEFGHIJKLMNOPQRSTUVWXYZabcde?"));
}

// A failure arrives through the same user pointer as a completion. The reason goes into the
// message for the pilot, while the numeric code is written to the log.
TEST_F(GearTransferTest, AFailedRequestTellsTheUserWhy)
{
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement);
    transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    choose(kBob, u"Bob");
    ASSERT_EQ(giveLend.calls.size(), 1u);
    TestLogCapture capture;
    giveLend.user->failed(&giveLend, 7, u"the moon is down");
    EXPECT_TRUE(Has(messages.texts, "Your gift of Hat was not lent to Bob because the moon is down."));
    EXPECT_TRUE(Logged(capture, "ErrorCode 7, nerdyDetails: the moon is down"));
    // The gesture belongs to a completed transfer, so a failed one must not send it.
    EXPECT_TRUE(gestures.sent.empty());
    EXPECT_FALSE(transfer->pending());
}

// Checks the amount rules on the checker alone first, then through a transfer whose amount is
// entered without the dialog.
TEST_F(GearTransferTest, TypedZamtabucksAmountsAreCheckedBeforeAnythingIsAsked)
{
    // An amount of 0 marks a text that must be refused. Thousands commas are accepted, and
    // decimals are cut and not rounded: "1000.99" gives 1000. The balance itself is still allowed,
    // so 5000 passes and 5001 does not.
    struct Case
    {
        const WChar* text;
        u64 amount;  // 0: refused
    } cases[] = {
        {u"1,000", 1000}, {u"1000.99", 1000}, {u"5000", 5000}, {u"-5", 0},    {u"0", 0},
        {u"abc", 0},      {u"", 0},           {u"5001", 0},    {u"12a", 0},   {u"12345678901234567890", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.text));
        // A new checker for each text, so an amount accepted earlier cannot be mistaken for this
        // one's.
        OrganizerZamtabucksAmountChecker checker(5000);
        EXPECT_EQ(checker.checkString(c.text), c.amount != 0);
        if (c.amount != 0)
            EXPECT_EQ(checker.amount(), c.amount);
    }
    // 19 digits pass when the balance allows them.
    OrganizerZamtabucksAmountChecker rich(~u64(0));
    // The value is above 9223372036854775807, the largest signed 64-bit number, and below the
    // unsigned maximum given as balance. It passes only if the amount is kept unsigned throughout.
    EXPECT_TRUE(rich.checkString(u"9999999999999999999"));
    EXPECT_EQ(rich.amount(), 9999999999999999999ull);

    transfer->startZamtabucks(OrganizerGearTransferGive);
    // A refused amount returns false and leaves the transfer waiting, which is why a second amount
    // can be entered two lines on without another start.
    EXPECT_FALSE(transfer->amountEntered(u"6,000"));
    EXPECT_EQ(pickers.made, 0);
    EXPECT_TRUE(transfer->amountEntered(u"1,500"));
    choose(kBob, u"Bob");
    ASSERT_EQ(giveLend.calls.size(), 1u);
    // Money has its own request kind and a fixed description in place of an item name.
    EXPECT_EQ(giveLend.calls[0].kind, GiveLendKindZamtabucks);
    EXPECT_EQ(giveLend.calls[0].amount, 1500u);
    EXPECT_EQ(giveLend.calls[0].description, "Zamtabucks");
    // The three flags that stay off for items are on for Zamtabucks.
    EXPECT_TRUE(giveLend.calls[0].noAsk && giveLend.calls[0].sendMail && giveLend.calls[0].manualGift);
    EXPECT_TRUE(Has(dialogs.log, "give 1500 Zamtabucks to Bob?"));
}

// The amount dialog: the giving or trading texts and an empty box; a refused amount (above the
// balance, not a number, zero) opens it again with the invalid-entry text and "0", before any
// picker or request; a good one goes on to the picker. Cancel ends the transfer.
TEST_F(GearTransferTest, TheAmountDialogAsksAgainUntilTheAmountIsANumberWithinTheBalance)
{
    // Opens the dialog and takes the focus. Each answer is then handled through the event queue,
    // so typeAmount runs the queue before the result is looked at.
    transfer->startZamtabucks(OrganizerGearTransferGive);
    PiGuiWindow* first = scene.last();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(NarrowText(DialogScene::basic(first)->titleBarText()).find("Dialog Title: Giving Zamtabucks"),
              std::string::npos);
    EXPECT_NE(NarrowText(DialogScene::text(first, u"Text")).find("How many Zamtabucks would you like to give?"),
              std::string::npos);
    // The box starts empty. After a refusal it shows "0", which tells a first dialog from a
    // repeated one.
    EXPECT_EQ(NarrowText(first->guiElementContainer()->getEditBoxElement(u"Editbox0")->textValue()), "");
    EXPECT_EQ(transitions.focused, first);
    EXPECT_EQ(transitions.states, std::vector<u32>{OutZamtaClientStateOutZamta});
    EXPECT_EQ(sounds.sounds.generic, std::vector<std::string>{"0 1.000000 0.000000"});

    // One text for each way to be refused: above the balance, not a number, zero and negative.
    for (const WChar* refused : {u"6,000", u"abc", u"0", u"-5"}) {
        SCOPED_TRACE(NarrowText(refused));
        const size_t before = scene.windows.size();
        typeAmount(refused);
        // The list of windows also counts those already removed. One more window here, with still
        // just one open, means that the refused dialog was closed and replaced.
        ASSERT_EQ(scene.windows.size(), before + 1);
        EXPECT_EQ(openDialogs(), 1u);
        PiGuiWindow* again = scene.last();
        EXPECT_NE(NarrowText(DialogScene::basic(again)->titleBarText()).find("Giving Zamtabucks"), std::string::npos);
        EXPECT_NE(NarrowText(DialogScene::text(again, u"Text")).find("Invalid Entry, please enter a valid number."),
                  std::string::npos);
        EXPECT_EQ(NarrowText(again->guiElementContainer()->getEditBoxElement(u"Editbox0")->textValue()), "0");
        EXPECT_EQ(pickers.made, 0);
        // A refusal does not end the transfer; it goes on waiting for an amount.
        EXPECT_TRUE(transfer->pending());
    }
    EXPECT_TRUE(giveLend.calls.empty());
    EXPECT_TRUE(messages.texts.empty());

    const size_t before = scene.windows.size();
    // Both rules at once: the comma is skipped and the decimals are cut, which gives 4999, just
    // below the balance of 5000.
    typeAmount(u"4,999.50");
    EXPECT_EQ(openDialogs(), 0u);
    // No further dialog was made, so the amount was accepted at the first try.
    EXPECT_EQ(scene.windows.size(), before);
    EXPECT_EQ(pickers.made, 1);
    choose(kBob, u"Bob");
    ASSERT_EQ(giveLend.calls.size(), 1u);
    EXPECT_EQ(giveLend.calls[0].amount, 4999u);
    EXPECT_TRUE(Has(dialogs.log, "give 4999 Zamtabucks to Bob?"));
    giveLend.user->complete(&giveLend);
    EXPECT_FALSE(transfer->pending());

    // Trading: its own texts; Cancel returns to the world and ends the transfer.
    transitions.states.clear();
    const size_t made = scene.windows.size();
    transfer->startZamtabucks(OrganizerGearTransferTrade);
    ASSERT_EQ(scene.windows.size(), made + 1);
    PiGuiWindow* trade = scene.last();
    EXPECT_NE(NarrowText(DialogScene::basic(trade)->titleBarText()).find("Dialog Title: Trade Zamtabucks"),
              std::string::npos);
    EXPECT_NE(NarrowText(DialogScene::text(trade, u"Text")).find("How many Zamtabucks would you like to trade?"),
              std::string::npos);
    DialogScene::user(trade)->onLeftClick(u"Cancel", trade);
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_FALSE(transfer->pending());
    ASSERT_FALSE(transitions.states.empty());
    // Opening the dialog asks for the first state and cancelling it for the last. Without the
    // second one the client would stay out of the world after the dialog has gone.
    EXPECT_EQ(transitions.states.front(), OutZamtaClientStateOutZamta);
    EXPECT_EQ(transitions.states.back(), OutZamtaClientStateInZamta);
    EXPECT_TRUE(trades.log.empty());

    // A reset closes an open amount dialog.
    transfer->startZamtabucks(OrganizerGearTransferGive);
    EXPECT_EQ(openDialogs(), 1u);
    // Closes the dialog from outside, with no button pressed, and must leave no transfer pending.
    transfer->reset(false);
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_FALSE(transfer->pending());
}

// Without a window manager no amount can be asked: the transfer ends at once.
TEST_F(GearTransferTest, NoAmountDialogNoZamtabucksTransfer)
{
    // Taken out before the transfer starts, so the dialog has nowhere to open.
    SetGuiWindowManager(env, nullptr);
    TestLogCapture capture;
    transfer->startZamtabucks(OrganizerGearTransferGive);
    // Had the transfer stayed pending, it would be waiting for an amount that nobody can enter,
    // and later transfers would be refused.
    EXPECT_FALSE(transfer->pending());
    EXPECT_TRUE(Logged(capture, "no window manager for the Zamtabucks amount"));
    EXPECT_EQ(pickers.made, 0);
}

// Reads the mappings from XML text and hands them to the default URL generator. That generator is
// reached without an environment, so what is configured here outlasts the test; the test that uses
// it puts back an empty configuration at the end.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// The decoded values t1 to t9 of a person finder address "...find?t1=...&...&t9=...".
std::vector<std::string> FinderTexts(const std::string& call)
{
    std::vector<std::string> out;
    // A call without a finder address gives an empty list, which then fails the comparison in the
    // test.
    const size_t query = call.find("find?");
    if (query == std::string::npos)
        return out;
    // Skips the five characters of "find?" and stops at the last space, because the recorded call
    // has another field behind the address.
    std::string rest = call.substr(query + 5, call.rfind(' ') - query - 5);
    // Walks the pairs between the ampersands. For the last pair no ampersand is found, so end
    // becomes the size and the next start lies one past it, which ends the loop.
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find('&', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string pair = rest.substr(at, end - at);
        // Takes what follows the first equals sign. One inside the value arrives encoded as %3d,
        // so it cannot be taken for the separator.
        const std::u16string value(pair.begin() + static_cast<long>(pair.find('=') + 1), pair.end());
        // The buffer starts one character longer than the encoded text and is then shrunk to the
        // length UrlDecode reports.
        std::u16string decoded(value.size() + 1, u'\0');
        decoded.resize(UrlDecode(decoded.data(), value.size(), value.c_str(), value.size()));
        out.push_back(NarrowText(decoded.c_str()));
        at = end + 1;
    }
    return out;
}

// "More people" in the picker opens the person finder page with the transfer's texts and its
// service path, and ends the transfer here.
TEST_F(GearTransferTest, ThePersonFinderCarriesTheTransfersServicePath)
{
    RecordingWindowSpawner spawner;
    // The spawner is a local of this test, so the variable is set back to null in the last line.
    env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner), true);
    // The parser turns each "&amp;" into a plain ampersand, so the address gets nine parameters.
    // "Base" is replaced by the variable given at the end.
    ConfigureUrls(u"<UrlConfig><UrlMappings><FindPersonGiveLend>Base/find?t1=%s&amp;t2=%s&amp;t3=%s&amp;t4=%s&amp;"
                  u"t5=%s&amp;t6=%s&amp;t7=%s&amp;t8=%s&amp;t9=%s</FindPersonGiveLend></UrlMappings>"
                  u"<UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    PiPob* hat = shelf.put(10, PobTypeAvAccoutrement);
    PiPob* doc = shelf.put(12, PobTypeStoryKitPob, 9012);
    const std::string noData = "*NO DATA*: System Message: ";
    // 18446744073709551615 is the largest unsigned 64-bit number. The ampersands in these paths
    // are spelled "&amp;" in the value itself and still are after decoding.
    const std::string tail = "&amp;TransactionId=18446744073709551615&amp;";
    // The opening steps are held as a function, because Zamtabucks need an amount before the
    // picker opens while an item needs a single call.
    struct Case
    {
        const char* what;
        std::function<void()> begin;
        std::string action, item, path, recipientKey, question;
    } cases[] = {
        {"give a pob by its poid, its name kept one value",
         [&] { transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat & Co=1", hat, 10}); },
         "CommonWord: Give", "Hat & Co=1",
         "/GiveLend/initiategivelend?doid1=77&amp;description=Hat+%26+Co%3d1&amp;islend=0&amp;poidtogive=10" + tail +
             "initiatorTransactionType=9&amp;recipientTransactionType=10&amp;Application=2&amp;ApplicationReference=0",
         "doid2", noData + "Do you want to give the Hat & Co=1 to the selected Avatar?"},
        {"lend a document as a copy by its doid",
         [&] { transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypeZamtaDoc, u"Map", doc, 12}); },
         "CommonWord: Give A Copy", "Map",
         "/GiveLend/initiategivelend?doid1=77&amp;description=Map&amp;islend=1&amp;doidtogive=9012" + tail +
             "initiatorTransactionType=7&amp;recipientTransactionType=8&amp;Application=2&amp;ApplicationReference=0"
             "&amp;iscopy=1",
         "doid2", noData + "Do you want to give a copy of Map to the selected Avatar?"},
        {"lend a carried object by its own doid",
         [&] { transfer->start(OrganizerGearTransferLend, {OrganizerGearObjectTypeStandardDira, u"Ball", nullptr, 4242}); },
         "CommonWord: Lend", "Ball",
         "/GiveLend/initiategivelend?doid1=77&amp;description=Ball&amp;islend=1&amp;doidtogive=4242" + tail +
             "initiatorTransactionType=7&amp;recipientTransactionType=8&amp;Application=2&amp;ApplicationReference=0",
         "doid2",
         noData + "Do you want to lend the Ball to the selected Avatar?  Since you don't own this item, you won't be "
                  "able to repossess it."},
        {"trade Zamtabucks",
         [&] {
             transfer->startZamtabucks(OrganizerGearTransferTrade);
             // The picker appears only after the amount is accepted, so this has to happen before
             // the loop asks for it.
             EXPECT_TRUE(transfer->amountEntered(u"250"));
         },
         "CommonWord: Trade", "Zamtabucks", "/Trade/beginnew?traderdoid=77&amp;initialzamtabuckstotrade=250",
         "tradeedoid", ""},
        {"trade an item",
         [&] { transfer->start(OrganizerGearTransferTrade, {OrganizerGearObjectTypePob, u"Hat", hat, 10}); },
         "CommonWord: Trade", "Hat", "/Trade/beginnew?traderdoid=77&amp;initialitemtotrade=10", "tradeedoid", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spawner.calls.clear();
        c.begin();
        ASSERT_NE(pickers.user, nullptr);
        // Stands for pressing the button for more people in place of choosing an avatar. The
        // transfer hands its data to the page and is over.
        pickers.user->morePeopleSelected();
        EXPECT_FALSE(transfer->pending());
        ASSERT_EQ(spawner.calls.size(), 1u);
        // Searching backwards from position 0 can match at the start only, which makes this a test
        // for a prefix.
        EXPECT_EQ(spawner.calls[0].rfind("window Zamta_Find_An_Avatar http://www.example.test/find?", 0), 0u);
        // The key is widened letter by letter, which works because it is plain ASCII.
        const std::string action = noData + Word(std::u16string(c.action.begin(), c.action.end()).c_str()) + " Your " + c.item;
        // The nine values in order. The sixth is the action text again, cut to 64 characters, and
        // the last is the question, cut to 150; a trade asks no question and leaves it empty.
        EXPECT_EQ(FinderTexts(spawner.calls[0]),
                  (std::vector<std::string>{action, "Find Matches", noData + "Select Avatar to Receive Your " + c.item + ":",
                                            "77", "Select", action.substr(0, 64), c.path, c.recipientKey,
                                            c.question.substr(0, 150)}));
        EXPECT_EQ(transitions.states.back(), OutZamtaClientStateOutZamta);
    }
    // The service path does the work from here on, so neither manager may have been asked by the
    // transfer itself.
    EXPECT_TRUE(giveLend.calls.empty());
    EXPECT_TRUE(trades.log.empty());

    // Without the mapping nothing opens; the transfer still ends.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings><UrlVars></UrlVars></UrlConfig>");
    spawner.calls.clear();
    transfer->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", hat, 10});
    pickers.user->morePeopleSelected();
    EXPECT_TRUE(spawner.calls.empty());
    EXPECT_FALSE(transfer->pending());
    env->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
}

// The first trade finds none open, asks for an avatar and begins a new one with 250. The second
// finds one open and sets the amount there, without a picker.
TEST_F(GearTransferTest, ZamtabucksTradedIntoAnOpenTradeOrANewOne)
{
    transfer->startZamtabucks(OrganizerGearTransferTrade);
    EXPECT_TRUE(transfer->amountEntered(u"250"));
    pickers.user->avatarSelected(kBob, u"Bob", true, nullptr);
    trades.open = true;
    transfer->startZamtabucks(OrganizerGearTransferTrade);
    EXPECT_TRUE(transfer->amountEntered(u"40"));
    EXPECT_EQ(trades.log, (std::vector<std::string>{"new 500 0 250", "bucks 40"}));
    EXPECT_FALSE(transfer->pending());
}

}  // namespace
