// The centerpiece: its parameters as configured and normalised, the default credits text, the
// lock exchange (menu choice → brain → lock message → every simulator) and the ball held while
// locked, and the lock menu for the owner, an administrator and a stranger.
#include "Centerpiece/Centerpiece.h"

#include "Marshal/PixMarshaller.h"
#include "ExpectTriple.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "ShippedAconfKeys.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Administrators hold the doids below 1,000,000.
constexpr u64 kOwner = 2000001;
constexpr u64 kAdmin = 5;
constexpr u64 kStranger = 3000000;
// The object's own doid, which is neither the owner's nor in the administrators' range, so a
// permission granted to it can only rest on its being the object itself.
constexpr u64 kSelf = 4000000;

struct Message
{
    u32 kind;
    std::vector<u8> payload;
};

// Copies the raw bytes of the value, so the payload is exactly sizeof(T) long: 4 bytes for an
// interaction code, the whole CenterpieceLockState for a lock. T must be a plain value that may be
// copied byte by byte.
template <class T>
Message Make(u32 kind, const T& value)
{
    Message m{kind, std::vector<u8>(sizeof value)};
    std::memcpy(m.payload.data(), &value, sizeof value);
    return m;
}

// Plays the host for the brain, the menu and the simulator. Its answers come from plain fields
// that a test sets directly, and whatever is sent or shown is only recorded: a message in sent
// never finds its way back into messages, so each test sees one part's work alone.
struct Link final : PixCenterpieceLink
{
    u32 messageCount() override { return static_cast<u32>(messages.size()); }
    u32 messageKind(u32 index) override { return messages[index].kind; }
    const void* messagePayload(u32 index) override { return messages[index].payload.data(); }
    u64 objectDoid() override { return kSelf; }
    u64 ownerDoid() override { return kOwner; }
    u64 requesterDoid() override { return requester; }
    bool physicalMassAtStep() override { return physical; }
    Triple position() override { return at; }
    void sendMessage(u32 kind, const void* payload) override
    {
        // The payload arrives as a bare pointer, so its length has to follow from the kind: a lock
        // message is a whole CenterpieceLockState, and every other kind is taken to be a 4-byte
        // code. A new kind with another payload needs its own case here.
        const size_t size = kind == CenterpieceLockMessage ? sizeof(CenterpieceLockState) : sizeof(u32);
        Message m{kind, std::vector<u8>(size)};
        std::memcpy(m.payload.data(), payload, size);
        sent.push_back(m);
    }
    const CenterpieceLockState* lockState() override { return &lock; }
    const CenterpieceParams* parameters() override { return &params; }
    s32 pendingInteraction() override
    {
        // Reading the choice also clears it, with -1 standing for none, so one choice is acted on
        // in one step and not again in the next.
        const s32 c = pending;
        pending = -1;
        return c;
    }
    void handBackInteraction(s32 code) override { handedBack.push_back(code); }
    // A null title is recorded as a visible word, so that it can't pass for an empty one.
    void setMenuTitle(const WChar* t) override { title = t ? t : u"<null>"; }
    void addMenuEntry(s32 code, const WChar* label, u32 kind, u32 flag) override
    {
        entries.push_back({code, label, kind, flag});
    }

    struct Entry
    {
        s32 code;
        std::u16string label;
        u32 kind;
        u32 flag;
    };
    // The inbox stays as the test left it; reading doesn't consume it. A second step of the brain
    // therefore sees the same messages again unless the test replaces them.
    std::vector<Message> messages;
    std::vector<Message> sent;
    u64 requester = kOwner;
    bool physical = true;
    Triple at{1, 2, 3};
    CenterpieceLockState lock;
    CenterpieceParams params;
    s32 pending = -1;
    std::vector<s32> handedBack;
    std::u16string title;
    std::vector<Entry> entries;
};

class CenterpieceTest : public ::testing::Test
{
protected:
    CenterpieceTest()
    {
        helper.ballIndex = {{u"root", 0}};
        sim.setHelper(&helper);
    }
    // Lets go of the configuration value while the script table that made it is still alive. The
    // members help here too: script is declared first and so destroyed last.
    ~CenterpieceTest() override { helper.config = ScriptValue(); }

    // May be called repeatedly on the same simulator. The result is the reference that
    // parameters() gives, so read it before the next start() configures the simulator anew.
    const CenterpieceParams& start(const std::string& config = "{}")
    {
        // The configuration has to be in place before the two initialising calls, which turn it
        // into parameters.
        helper.config = script.make(config);
        sim.preinitialize();
        sim.initialize();
        return sim.parameters();
    }
    // The messages last for this one step. A lock that still holds in a later simStep() therefore
    // comes from the state kept in the helper, not from a message seen twice.
    void simStep(std::vector<Message> messages = {})
    {
        simMessages.messages = std::move(messages);
        sim.step();
        simMessages.messages.clear();
    }
    RovivBallContactState& ball() { return helper.balls[0]; }
    // The lock state lives in the helper's private bytes, where the simulator writes it, so the
    // tests read the very state that is kept from step to step.
    CenterpieceLockState& lock() { return helper.privateAs<CenterpieceLockState>(); }

    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
    Link simMessages;
    CenterpieceSimulator sim{&simMessages};
};

std::u16string Text(StringIdLeaky n) { return n.isNull() ? u"<null>" : std::u16string(n.chars()); }

CenterpieceLockState Locked(bool on, Triple at = Triple(0, 0, 0))
{
    CenterpieceLockState s;
    s.position = at;
    s.locked = on ? 1 : 0;
    return s;
}

}  // namespace

TEST_F(CenterpieceTest, DefaultParameters)
{
    const CenterpieceParams& p = start();
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.height, 512);
    EXPECT_EQ(p.lineHeight, 16);
    EXPECT_EQ(p.spinTime, 9u);
    EXPECT_EQ(p.stepsPerLine, 18u);
    EXPECT_EQ(p.fontSize, 14u);
    // The default is a float widened to double, which is not the same number as the double 1.003.
    // The comparison is exact, so the cast must stay.
    EXPECT_EQ(p.fullSize, static_cast<double>(1.003f));
    EXPECT_DOUBLE_EQ(p.airDragTerm, -0.002);
    EXPECT_EQ(Text(p.font), u"Tahoma");
    EXPECT_EQ(Text(p.enabledText), u"Credits - Configurable");
    EXPECT_EQ(Text(p.disabledText), u"Credits");
    // Without configured credits every slot holds the default text, not just the first.
    for (const StringIdLeaky& c : p.credits)
        EXPECT_EQ(Text(c), CenterpieceDefaultCredits());
}

TEST_F(CenterpieceTest, ConfiguredValuesAreNormalised)
{
    struct Case
    {
        // Only the keys named here are set. The other columns repeat the defaults, which also
        // shows that changing one value leaves the unrelated ones alone.
        const char* config;
        // Width and height go up to a power of two: 9 gives 16, 100 gives 128, while 8 stays. Zero
        // and negative widths end at the least width, 8. The line height is held to half the
        // height: 300 becomes 256 under a height of 512, and 100 becomes 64 under 128.
        s32 width, height, lineHeight;
        // The spin time is kept within 1 to 12 and the steps per line within 1 to 120. A negative
        // number lands at the upper end, not the lower: a spin time of -1 gives 12 and a stroke
        // colour of -1 gives 255. The font size follows the line height when it isn't configured,
        // 14 for 16 and 30 for 64 or more, and a configured 3 is raised to 7.
        u32 spinTime, stepsPerLine, strokeColor, fontSize;
        // The inset size can't exceed the full size, so 2.0 beside 1.5 gives 1.5, and it can't
        // fall below 0.04. The drag term is negative whatever the configuration says; a drag of 0
        // leaves -0.00001 rather than none.
        double insetSize, airDragTerm;
    };
    const Case cases[] = {
        {"creditsWidth = 9", 16, 512, 16, 9, 18, 100, 14, 0.9f, -0.002},
        {"creditsWidth = 8", 8, 512, 16, 9, 18, 100, 14, 0.9f, -0.002},
        {"creditsWidth = 0", 8, 512, 16, 9, 18, 100, 14, 0.9f, -0.002},
        {"creditsWidth = -4", 8, 512, 16, 9, 18, 100, 14, 0.9f, -0.002},
        {"creditsLineHeight = 300", 256, 512, 256, 9, 18, 100, 30, 0.9f, -0.002},
        {"creditsHeight = 100, creditsLineHeight = 100", 256, 128, 64, 9, 18, 100, 30, 0.9f, -0.002},
        {"creditsSpinTime = 0, creditsStepsPerLine = 500", 256, 512, 16, 1, 120, 100, 14, 0.9f, -0.002},
        {"creditsSpinTime = 13, creditsStepsPerLine = 0", 256, 512, 16, 12, 1, 100, 14, 0.9f, -0.002},
        {"creditsSpinTime = -1", 256, 512, 16, 12, 18, 100, 14, 0.9f, -0.002},
        {"creditsStrokeColor = -1, creditsFontSize = 3", 256, 512, 16, 9, 18, 255, 7, 0.9f, -0.002},
        {"creditsInsetSize = 2.0, creditsFullSize = 1.5", 256, 512, 16, 9, 18, 100, 14, 1.5, -0.002},
        {"creditsInsetSize = 0.01, airDrag = -0.5", 256, 512, 16, 9, 18, 100, 14, 0.04, -0.5},
        {"airDrag = 0", 256, 512, 16, 9, 18, 100, 14, 0.9f, -0.00001},
    };
    for (const Case& c : cases) {
        // One simulator serves all the cases, so each start must put back what the case before
        // changed: the width is 8 after the fourth case and has to be 256 again in the fifth.
        const CenterpieceParams& p = start(std::string("{ ") + c.config + " }");
        EXPECT_EQ(p.width, c.width) << c.config;
        EXPECT_EQ(p.height, c.height) << c.config;
        EXPECT_EQ(p.lineHeight, c.lineHeight) << c.config;
        EXPECT_EQ(p.spinTime, c.spinTime) << c.config;
        EXPECT_EQ(p.stepsPerLine, c.stepsPerLine) << c.config;
        EXPECT_EQ(p.strokeColor, c.strokeColor) << c.config;
        EXPECT_EQ(p.fontSize, c.fontSize) << c.config;
        EXPECT_DOUBLE_EQ(p.insetSize, c.insetSize) << c.config;
        EXPECT_DOUBLE_EQ(p.airDragTerm, c.airDragTerm) << c.config;
    }
}

TEST_F(CenterpieceTest, TheDefaultCreditsText)
{
    const std::u16string text = CenterpieceDefaultCredits();
    EXPECT_EQ(text.size(), 612u);
    std::vector<std::u16string> lines;
    size_t from = 0;
    // After the loop, from stands just past the last line feed. It equals the text's size only if
    // nothing follows that line feed, which is what the next check relies on.
    for (size_t nl; (nl = text.find(u'\n', from)) != std::u16string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    EXPECT_EQ(from, text.size());  // every line ends with a line feed
    ASSERT_EQ(lines.size(), 63u);
    int nonEmpty = 0;
    for (const std::u16string& l : lines)
        nonEmpty += l.empty() ? 0 : 1;
    EXPECT_EQ(nonEmpty, 23);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].empty());
    for (int i = 6; i < 9; ++i)
        EXPECT_EQ(lines[i][0], u'-');
    EXPECT_EQ(lines[10], u"*Someone forgot to configure these");
    EXPECT_EQ(lines[11], u"*credits, so here are some defaults");
    for (int i = 57; i < 62; ++i)
        EXPECT_TRUE(lines[i].empty());
    // The last line is not blank: it stands alone after the gap of five empty lines, 57 to 61.
    EXPECT_FALSE(lines[62].empty());
}

TEST_F(CenterpieceTest, DeclaresModesMessagesAndTheLockState)
{
    start();
    EXPECT_EQ(helper.physicsModes, std::vector<u32>{0});
    EXPECT_EQ(helper.secondaryModes, std::vector<u32>{1});
    EXPECT_EQ(helper.steppingModes, std::vector<u32>{1});
    EXPECT_EQ(helper.rootOptions, 1);
    ASSERT_EQ(helper.messageFormats.size(), 2u);
    EXPECT_EQ(helper.messageFormats[0].first, 0u);
    // A payload is handed over without a length, so the size by the marshalling format has to
    // agree with the C++ type: 4 bytes for the code of kind 0, the whole lock state for kind 1.
    EXPECT_EQ(MarshallerStructSize(helper.messageFormats[0].second), 4u);
    EXPECT_EQ(helper.messageFormats[1].first, 1u);
    EXPECT_EQ(MarshallerStructSize(helper.messageFormats[1].second), sizeof(CenterpieceLockState));
    EXPECT_EQ(helper.privateBytes.size(), sizeof(CenterpieceLockState));
    EXPECT_FALSE(lock().locked);
}

TEST_F(CenterpieceTest, LockedTheBallStaysWhereItWasWhenTheMessageCame)
{
    start();
    ball().positionBefore = Triple(10, 0, 5);
    ball().velocityBefore = Triple(1, 0, 0);
    // The sender's position is replaced by this copy's ball position.
    simStep({Make(CenterpieceLockMessage, Locked(true, Triple(99, 99, 99)))});
    EXPECT_TRUE(lock().locked);
    ExpectTriple(lock().position, 10, 0, 5);
    // No message comes in these steps, so the hold rests on the kept state alone. In the last
    // round the ball is put at (12, -1, 5) and must be back at (10, 0, 5) after the step.
    for (int i = 0; i < 3; ++i) {
        ball().positionBefore = Triple(10 + i, -1, 5);  // the physics would move it
        ball().velocityBefore = Triple(2, -3, 0);
        ball().force = Triple(0, -9.8, 0);
        simStep();
        ExpectTriple(ball().positionBefore, 10, 0, 5);
        ExpectTriple(ball().positionAfter, 10, 0, 5);
        // Putting the position back isn't enough: with its velocity or force left, the ball would
        // be carried off again by the physics.
        ExpectTriple(ball().velocityBefore, 0, 0, 0);
        ExpectTriple(ball().force, 0, 0, 0);
    }
    // One step with the lock message and three held ones: the simulator finishes the physics in a
    // locked step too.
    EXPECT_EQ(helper.finishedPhysics, 4);
}

TEST_F(CenterpieceTest, UnlockedTheBallMovesWithAirDrag)
{
    start("{ airDrag = 0.25 }");
    simStep({Make(CenterpieceLockMessage, Locked(true)), Make(CenterpieceLockMessage, Locked(false))});
    EXPECT_FALSE(lock().locked);  // the last lock message of the step wins
    ball().positionBefore = Triple(3, 4, 5);
    ball().velocityBefore = Triple(2, 0, -4);
    ball().force = Triple(0, -1, 0);
    simStep();
    ExpectTriple(ball().positionBefore, 3, 4, 5);
    // The drag is the velocity times -0.25, added to the force already there: x is 0 - 0.5, y
    // stays -1 because the velocity has no y part, and z is 0 + 1.
    EXPECT_DOUBLE_EQ(ball().force.x(), -0.5);
    EXPECT_DOUBLE_EQ(ball().force.y(), -1.0);
    EXPECT_DOUBLE_EQ(ball().force.z(), 1.0);
}

TEST_F(CenterpieceTest, TheBrainTurnsChoicesIntoLockMessagesLastFirst)
{
    Link link;
    CenterpieceBrain brain(&link);
    // Both choices wait in the same step. Since the brain sends the last one first and a simulator
    // obeys the last lock message of its step, the earlier choice, the lock, would win if both
    // messages arrive together in that order.
    link.messages = {Make(CenterpieceInteractMessage, static_cast<u32>(CenterpieceLock)),
                     Make(CenterpieceInteractMessage, static_cast<u32>(CenterpieceUnlock))};
    brain.step();
    ASSERT_EQ(link.sent.size(), 2u);
    CenterpieceLockState first, second;
    std::memcpy(static_cast<void*>(&first), link.sent[0].payload.data(), sizeof first);
    std::memcpy(static_cast<void*>(&second), link.sent[1].payload.data(), sizeof second);
    EXPECT_EQ(link.sent[0].kind, 1u);
    EXPECT_FALSE(first.locked);  // the unlock, queued last, goes first
    EXPECT_TRUE(second.locked);
    // The brain fills in the position from its link. The simulators put their own ball's position
    // in its place when they apply the lock.
    ExpectTriple(second.position, 1, 2, 3);

    link.sent.clear();
    // The two choices are still in the inbox, so nothing being sent shows that the brain acts only
    // on the copy with the physical mass.
    link.physical = false;
    brain.step();
    EXPECT_TRUE(link.sent.empty());

    TestLogCapture log(u"Centerpiece");
    link.physical = true;
    // Neither message may lead to a send: 7 is no known choice, and a lock message is meant for
    // the simulators, not the brain. Each is logged instead.
    link.messages = {Make(CenterpieceInteractMessage, 7u), Make(CenterpieceLockMessage, Locked(true))};
    brain.step();
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(log.has(u"Unknown message code in CenterpieceSimulator::step(): 1\n", 3));
    EXPECT_TRUE(log.has(u"Unknown interaction code in CenterpieceBrain::interact(): 7\n", 3));
}

TEST_F(CenterpieceTest, TheLockMenuForOwnerAdministratorAndStranger)
{
    struct Case
    {
        u64 requester;
        bool locked;
        bool physical;
        const char16_t* title;
        // Zero can mark a case without an entry only while neither lock code is 0.
        s32 entry;  // 0: none
        const char16_t* label;
    };
    // The title depends on the requester alone, the entry also on the physical mass: in the last
    // case the administrator gets the configurable title but no entry. The object itself gets no
    // entry here, although the brain's permission check grants it.
    const Case cases[] = {
        {kStranger, false, true, u"Credits", 0, nullptr},
        {kSelf, false, true, u"Credits", 0, nullptr},
        {kOwner, true, true, u"Credits - Configurable", CenterpieceUnlock, u"Unlock"},
        {kOwner, false, true, u"Credits - Configurable", CenterpieceLock, u"Lock"},
        {kAdmin, false, true, u"Credits - Configurable", CenterpieceLock, u"Lock"},
        {kAdmin, true, false, u"Credits - Configurable", 0, nullptr},
    };
    start();
    for (const Case& c : cases) {
        Link link;
        // Both titles are taken from the parameters, so the link needs the simulator's initialised
        // ones. It is made anew for each case because the entries only ever add up.
        link.params = sim.parameters();
        link.requester = c.requester;
        link.lock.locked = c.locked;
        link.physical = c.physical;
        CenterpieceInteractable menu(&link);
        menu.initialize();
        menu.updateInteractions();
        EXPECT_EQ(link.title, c.title) << c.requester;
        if (c.entry == 0) {
            EXPECT_TRUE(link.entries.empty()) << c.requester;
            continue;
        }
        ASSERT_EQ(link.entries.size(), 1u) << c.requester;
        EXPECT_EQ(link.entries[0].code, c.entry);
        EXPECT_EQ(link.entries[0].label, c.label);
        EXPECT_EQ(link.entries[0].kind, 3u);
        EXPECT_EQ(link.entries[0].flag, 0u);
    }
}

TEST_F(CenterpieceTest, TheChosenEntrySendsItsCodeOthersGoBack)
{
    Link link;
    CenterpieceInteractable menu(&link);
    menu.initialize();
    menu.step();
    EXPECT_TRUE(link.sent.empty());
    link.pending = CenterpieceUnlock;
    menu.step();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].kind, 0u);
    u32 code = 0;
    std::memcpy(&code, link.sent[0].payload.data(), sizeof code);
    EXPECT_EQ(code, 101u);
    // A code that isn't one of the menu's own is handed back to the host and not sent, so the
    // count of sent messages stays at one.
    link.pending = 14;
    menu.step();
    EXPECT_EQ(link.handedBack, std::vector<s32>{14});
    EXPECT_EQ(link.sent.size(), 1u);
}

TEST_F(CenterpieceTest, PermissionForOwnerSelfAndAdministrators)
{
    Link link;
    CenterpieceBrain brain(&link);
    // Doid 0 is refused although it is below 1,000,000, so a missing requester doesn't count as an
    // administrator.
    const std::pair<u64, u8> cases[] = {{kOwner, 1}, {kSelf, 1}, {kAdmin, 1}, {kStranger, 0}, {0, 0}};
    for (const auto& [doid, expected] : cases) {
        CenterpiecePermissionRequest request;
        request.doid = doid;
        u8 answer = 0;
        brain.permission(&request, &answer);
        EXPECT_EQ(answer, expected) << doid;
    }
}

TEST(CenterpieceShippedFile, SettingsAndDefaultCredits)
{
    ShippedAconfKeys file;  // outlives the helper's values from its engine
    const ScriptValue keys = file.appKeys(ZAMTA_TEST_DATA_DIR, "cpc/centerpiece.aconf");
    ASSERT_TRUE(keys.isTable());
    ScriptedSimulatorHelper helper;
    helper.config = keys;
    // A null link will do because the simulator is only initialised here, never stepped.
    CenterpieceSimulator sim(nullptr);
    sim.setHelper(&helper);
    sim.preinitialize();
    sim.initialize();
    const CenterpieceParams& p = sim.parameters();
    EXPECT_EQ(p.spinTime, 9u);
    EXPECT_EQ(p.stepsPerLine, 18u);
    EXPECT_EQ(p.lightTime, 6);
    EXPECT_DOUBLE_EQ(p.airDragTerm, -0.002);
    EXPECT_EQ(Text(p.credits[3]), CenterpieceDefaultCredits());
    helper.config = ScriptValue();
}
