// Picking the ball up, carrying, dropping and throwing it, on a source of truth and its clone: the
// body leaves the world while the ball is held and the ball is drawn in the carrier's hand; dropped,
// it lies where the carrier puts it; thrown, it leaves the hand with the throw's speed; and the six
// interactions are offered as the ball's state allows.
#include "Store/ZamtaBall.h"
#include "Store/ZamtaBallPhysics.h"

#include "Dswob/DswobGrabHelper.h"
#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/Mat4Float.h"
#include "Swob/SwobToolUiHelper.h"
#include "Ui/UiEvent.h"
#include "Store/ZamtaBallDasp.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallSounds.h"
#include "Store/ZamtaBallThrowActionHelper.h"

#include "NarrowText.h"
#include "RecordingAboutProductAssistant.h"
#include "TestLogCapture.h"
#include "ZamtaBallCopies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using namespace zamta_ball_test;

PiWobInteractable* Interactable(Copy& c)
{
    return static_cast<PiWobInteractable*>(
        c.ball->dira()->getInterface(InterfaceStringId<PiWobInteractable>(), -1));
}

std::string Text(const StringId& id)
{
    return id.chars() ? NarrowText(id.chars()) : std::string();
}

class ZamtaBallGrabTest : public ::testing::Test
{
protected:
    explicit ZamtaBallGrabTest(const std::function<void(PixEnvironment*)>& prepareSob = {}) : p(0, prepareSob)
    {
        EdpropPosOrDel placement{};
        placement.position = kPlace;
        p.sob->ball->setEdpropDefaults(placement);
        p.run(30);
    }
    DswobGrabOwner::Avatar& avatar(Copy& c) { return c.avatars.owner.first; }
    bool active(Copy& c, s64 step) { return c.ball->body()->posVelSource()->activeAt(step); }
    u8 grabState(Copy& c) { return c.ball->grabHelper()->stateAt(p.now(), nullptr); }
    void pickUp()
    {
        ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(0, &avatar(*p.sob)));
        p.run(30);
        ASSERT_EQ(grabState(*p.sob), 2);
    }
    // Names and shown flags of the six interactions for the first avatar.
    std::vector<std::pair<std::string, bool>> offered(Copy& c)
    {
        std::vector<std::pair<std::string, bool>> out;
        PiWobInteractable* i = Interactable(c);
        for (int n = 0; n < i->numInteractions(&avatar(c)); ++n) {
            bool shown = true;
            out.push_back({Text(i->interaction(n, &avatar(c), &shown)), shown});
        }
        return out;
    }

    Pair p;
};

TEST_F(ZamtaBallGrabTest, PickedUpItLeavesTheWorldAndIsDrawnInTheHand)
{
    ASSERT_TRUE(active(*p.sob, p.now()));
    pickUp();
    for (Copy* c : {p.sob.get(), p.clone.get()}) {
        SCOPED_TRACE(c == p.sob.get() ? "source of truth" : "clone");
        EXPECT_EQ(grabState(*c), 2);
        EXPECT_EQ(c->ball->grabHelper()->carrierDoidAt(p.now()), 7u);
        EXPECT_FALSE(active(*c, p.now()));
        // The grab owner's avatar holds things at (1, 2, 3).
        const Triple at = c->ball->drawnPosition();
        EXPECT_EQ(at.x(), 1.0);
        EXPECT_EQ(at.y(), 2.0);
        EXPECT_EQ(at.z(), 3.0);
    }
    EXPECT_TRUE(avatar(*p.sob).carries(p.sob->ball->grabHelper()->carriable()));
}

TEST_F(ZamtaBallGrabTest, DroppedItLiesWhereTheCarrierPutsIt)
{
    pickUp();
    ASSERT_FALSE(p.sob->ball->sounds()->impactSuppressed());
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(1, &avatar(*p.sob)));
    // Put down, not thrown: its landing is not heard.
    EXPECT_TRUE(p.sob->ball->sounds()->impactSuppressed());
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 0);
    ASSERT_TRUE(active(*p.sob, p.now()));
    Triple at;
    p.sob->ball->body()->posVelSource()->positionAt(&at, p.now());
    // The avatar puts it down at (503, ground + 0.5, 200); it settles on the ground there.
    EXPECT_NEAR(at.x(), 503.0, 0.05);
    EXPECT_NEAR(at.z(), 200.0, 0.05);
    EXPECT_NEAR(at.y(), kGround + 0.3, 0.1);
    EXPECT_FALSE(avatar(*p.sob).carries(p.sob->ball->grabHelper()->carriable()));
    EXPECT_FALSE(p.sob->ball->sounds()->impactSuppressed());
}

TEST_F(ZamtaBallGrabTest, TheCloneHoldsTheSourcesBodyStatesThroughACarry)
{
    pickUp();
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(1, &avatar(*p.sob)));
    for (int i = 0; i < 60; ++i) {
        p.run(1);
        if (i < 30)
            continue;
        const s64 oldest = p.now() + p.host.clock().stateWindowLow;
        for (s64 t = oldest; t <= oldest + 2; ++t) {
            const RovivBallState* x = p.sob->stateAt(t);
            const RovivBallState* y = p.clone->stateAt(t);
            ASSERT_NE(x, nullptr);
            ASSERT_NE(y, nullptr);
            ASSERT_EQ(x->active, y->active) << "step " << t;
            ASSERT_EQ(std::memcmp(&x->position, &y->position, sizeof(Triple)), 0) << "step " << t;
            ASSERT_EQ(std::memcmp(&x->velocity, &y->velocity, sizeof(Triple)), 0) << "step " << t;
        }
    }
    EXPECT_EQ(grabState(*p.clone), 0);
    EXPECT_TRUE(p.clone->stateAt(p.now() + p.host.clock().stateWindowLow)->active);
}

TEST_F(ZamtaBallGrabTest, ThrownItLeavesTheHandWithTheThrowsSpeed)
{
    pickUp();
    // The hand turned a quarter about the up axis: the throw goes along x.
    const double h = std::sqrt(0.5);
    for (Copy* c : {p.sob.get(), p.clone.get()})
        c->avatars.hand.orientation = FastOri(0.0f, float(h), 0.0f, float(h));
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(ZamtaBallThrowActionHelper::ThrowInteraction,
                                                            &avatar(*p.sob)));
    s64 released = 0;
    for (int i = 0; i < 40 && released == 0; ++i) {
        p.run(1);
        if (active(*p.sob, p.now()))
            released = p.now();
    }
    ASSERT_NE(released, 0);
    // Let go at the step it became active: h + o(0, 0, -0.8), velocity o(0, 8, -8).
    const RovivBallState* s = p.sob->stateAt(released);
    ASSERT_NE(s, nullptr);
    Triple expectPos, expectVel;
    ZamtaBallThrowRelease(p.sob->avatars.hand.position, p.sob->avatars.hand.orientation, &expectPos, &expectVel);
    EXPECT_NEAR(expectVel.x(), -8.0, 1e-6);  // the rotation turns -z into -x
    EXPECT_NEAR(expectVel.y(), 8.0, 1e-6);
    // The body keeps its values on the grid of its log.
    EXPECT_NEAR(s->position.x(), expectPos.x(), 1e-3);
    EXPECT_NEAR(s->position.y(), expectPos.y(), 1e-3);
    EXPECT_NEAR(s->position.z(), expectPos.z(), 1e-3);
    EXPECT_NEAR(s->velocity.x(), expectVel.x(), 1e-2);
    EXPECT_NEAR(s->velocity.y(), expectVel.y(), 1e-2);
    EXPECT_NEAR(s->velocity.z(), expectVel.z(), 1e-2);
    // The hand was read a step before the release.
    ASSERT_FALSE(p.sob->avatars.hand.asked.empty());
    EXPECT_EQ(p.sob->avatars.hand.asked.back(), released - 1);
    p.run(1);
    EXPECT_EQ(grabState(*p.sob), 0);
    p.run(20);
    Triple at;
    p.sob->ball->body()->posVelSource()->positionAt(&at, p.now());
    EXPECT_LT(at.x(), 500.0 - 3.0);  // flew away along -x
    EXPECT_FALSE(avatar(*p.sob).carries(p.sob->ball->grabHelper()->carriable()));
}

TEST_F(ZamtaBallGrabTest, AThrowNeedsTheBallInTheThrowersHand)
{
    // Lying in the world: no throw.
    EXPECT_TRUE(Interactable(*p.sob)->executeNthInteraction(4, &avatar(*p.sob)));
    p.run(20);
    EXPECT_EQ(p.sob->ball->throwHelper()->actionHelper()->actorDoidAt(p.now()), 0u);
    pickUp();
    // Held by the first avatar: the second may not throw it.
    EXPECT_FALSE(p.sob->ball->throwHelper()->mayStartAt(p.now(), &p.sob->avatars.second));
    EXPECT_TRUE(p.sob->ball->throwHelper()->mayStartAt(p.now(), &p.sob->avatars.first));
}

TEST_F(ZamtaBallGrabTest, TheSixInteractionsFollowTheBallsState)
{
    using Offer = std::vector<std::pair<std::string, bool>>;
    const Offer lying = offered(*p.sob);
    ASSERT_EQ(lying.size(), 6u);
    EXPECT_TRUE(lying[0].second);   // pick up
    EXPECT_FALSE(lying[1].second);  // drop
    const std::string unknown = NarrowText(GuiConstantsCommonWordUnknown.text());
    EXPECT_EQ(lying[3], (std::pair<std::string, bool>{unknown, false}));
    EXPECT_EQ(lying[4], (std::pair<std::string, bool>{unknown, false}));
    // "About" only with a product.
    EXPECT_EQ(lying[5], (std::pair<std::string, bool>{NarrowText(GuiConstantsCommonWordAbout.text()), false}));
    EdpropValue product;
    product.type = EdpropTypeDoid;
    product.doid = 31;
    ASSERT_EQ(p.sob->ball->setEdprop(ZamtaBallEdpropProductId, product), EdpropSetResultOk);
    EXPECT_TRUE(offered(*p.sob)[5].second);
    pickUp();
    const Offer held = offered(*p.sob);
    EXPECT_FALSE(held[0].second);
    EXPECT_TRUE(held[1].second);
    EXPECT_EQ(Text(Interactable(*p.sob)->objectName(false)), "Ball");
    EXPECT_EQ(Interactable(*p.sob)->objectName(true).chars(), nullptr);
}

TEST_F(ZamtaBallGrabTest, NamedInteractions)
{
    pickUp();
    PiWobInteractable* i = Interactable(*p.sob);
    bool shown = false;
    const StringId drop = i->interaction(1, &avatar(*p.sob), &shown);
    {
        TestLogCapture log(u"ZamtaBall");
        EXPECT_FALSE(i->executeNamedInteraction(GetStringId(u"Juggle"), &avatar(*p.sob)));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(NarrowText(log.lines[0].message.c_str()),
                  "ZamtaBall::executeNamedInteraction does not take interaction Juggle\n");
    }
    EXPECT_TRUE(i->executeNamedInteraction(drop, &avatar(*p.sob)));
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 0);
}

TEST_F(ZamtaBallGrabTest, AboutOpensTheBallsPageThroughTheClientsAssistant)
{
    PiWobInteractable* i = Interactable(*p.sob);
    const StringId aboutName = GuiConstantsCommonWordAbout.stringId();
    // Without an assistant in the environment there is nothing to open.
    EXPECT_FALSE(i->executeNthInteraction(5, &avatar(*p.sob)));
    EXPECT_FALSE(i->executeNamedInteraction(aboutName, &avatar(*p.sob)));

    RecordingAboutProductAssistant about;
    PixEnvironment* env = p.sob->env->environment();
    SetClientAboutProductAssistant(env, &about);
    EXPECT_TRUE(i->executeNthInteraction(5, &avatar(*p.sob)));
    EXPECT_TRUE(i->executeNamedInteraction(aboutName, nullptr));
    // The page of the ball itself, by its doid, once for each request.
    using Page = RecordingAboutProductAssistant::Page;
    EXPECT_EQ(about.pages, (std::vector<Page>{{"doid", kDoid}, {"doid", kDoid}}));
    SetClientAboutProductAssistant(env, nullptr);
}

struct Asker final : PixWobHighlightContext
{
    PixWobHighlightDirection* direction() override { return nullptr; }
};

TEST_F(ZamtaBallGrabTest, TheDropTakesPlaceAtTheBallOnlyWhileItLiesInTheWorld)
{
    PiWobInteractable* i = Interactable(*p.sob);
    Asker asker;
    Triple at;
    p.sob->ball->body()->posVelSource()->positionAt(&at, p.now());
    Triple point(-1, -1, -1);
    ASSERT_TRUE(i->highlightAnchor(1, &asker, &point));
    EXPECT_EQ(point.x(), at.x());
    EXPECT_EQ(point.y(), at.y());
    EXPECT_EQ(point.z(), at.z());
    // The pick-up only where the grab helper places it too (it places none); no others.
    for (int mode : {0, 2, 3, 4, 5, -1}) {
        Triple untouched(-1, -1, -1);
        EXPECT_FALSE(i->highlightAnchor(mode, &asker, &untouched)) << "interaction " << mode;
        EXPECT_EQ(untouched.x(), -1.0);
    }
    // In a hand the ball is out of the world.
    pickUp();
    EXPECT_FALSE(i->highlightAnchor(1, &asker, &point));
}

TEST_F(ZamtaBallGrabTest, TheEditorShowsItAtTheBodyScaledByItsDiameterOnlyWhileItIsInTheWorld)
{
    EdpropValue radius;
    ASSERT_TRUE(p.sob->ball->getEdprop(ZamtaBallEdpropRadius, &radius));
    const float d = 2.0f * radius.floatRange;
    ASSERT_GT(d, 0.0f);
    Mat4Float m;
    ASSERT_TRUE(p.sob->ball->editorTransform(&m));
    Triple at;
    p.sob->ball->body()->posVelSource()->positionAt(&at, p.now());
    // Rows are the images of the axes, the last row the translation.
    const float expected[16] = {d, 0, 0, 0, 0, d, 0, 0, 0, 0, d, 0, float(at.x()), float(at.y()), float(at.z()), 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.element(i / 4, i % 4), expected[i]) << "element " << i;
    // In a hand the ball is out of the world: none, and what was given stays as it was.
    pickUp();
    Mat4Float untouched = m;
    EXPECT_FALSE(p.sob->ball->editorTransform(&untouched));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(untouched.element(i / 4, i % 4), m.element(i / 4, i % 4));
}

TEST(ZamtaBallEditorTransform, NoneBeforeTheWorldHasAStep)
{
    FidEnableFidsInThread();
    TwoCopyHost host;
    host.clock().currentStepNumber = 0;
    Copy c(&host, 1);
    Mat4Float m;
    EXPECT_FALSE(c.ball->editorTransform(&m));
}

// The carrier's input: the key tables registered with it.
struct RecordingUiEvents final : PixWobUiEventManager
{
    u32 registerUiSource(WobUiKeyTable* table) override
    {
        tables[++last] = table;
        return last;
    }
    void unregisterUiSource(u32 id) override { tables.erase(id); }
    void refreshUiSources() override { ++refreshes; }
    // The one registered table's sink, or null.
    PiUiEventSink* sink()
    {
        return tables.size() == 1 ? tables.begin()->second->source->uiEventSink() : nullptr;
    }
    std::map<u32, WobUiKeyTable*> tables;
    u32 last = 0;
    int refreshes = 0;
};

void Send(PiUiEventSink* sink, s32 type, s32 code)
{
    UiEvent e;
    e.type = type;
    e.value0 = code;
    sink->onUiEvent(e);
}

// Avatar 7 is this client's pilot on the source of truth, piloted from its host; the clone's host
// has none.
class ZamtaBallToolTest : public ZamtaBallGrabTest
{
protected:
    ZamtaBallToolTest()
        : ZamtaBallGrabTest([](PixEnvironment* e) {
              e->setIntegerVariable(GetStringId(u"pilotDoid"), 7);
              // Avatar 7's pilot host.
              e->setIntegerVariable(GetStringId(u"localHostAddr"), 0x1007);
          })
    {
        for (Copy* c : {p.sob.get(), p.clone.get()}) {
            c->avatars.owner.first.uiEvents = &input;
            c->avatars.owner.second.uiEvents = &input;
        }
    }
    RecordingUiEvents input;
};

TEST_F(ZamtaBallToolTest, InThePilotsHandTheButtonsTakeTheCarriersInput)
{
    EXPECT_TRUE(input.tables.empty());
    pickUp();
    // Registered once (by the source of truth's ball): the action key and the pointer button.
    ASSERT_EQ(input.tables.size(), 1u);
    const WobUiKeyTable& t = *input.tables.begin()->second;
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.bindings[0].eventType, UiEventTypeKeyDown);
    EXPECT_EQ(t.bindings[0].keyCode, SwobToolActionKey);
    EXPECT_EQ(t.bindings[1].eventType, UiEventTypeLeftMouseButton);
    // Reaching the hand, the grab helper had the tool's input refreshed.
    EXPECT_GE(input.refreshes, 1);
    // Dropped: it lets go.
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(1, &avatar(*p.sob)));
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 0);
    EXPECT_TRUE(input.tables.empty());
}

TEST_F(ZamtaBallToolTest, AnotherCarrierGetsNoButtons)
{
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(0, &p.sob->avatars.owner.second));
    p.run(30);
    ASSERT_EQ(grabState(*p.sob), 2);
    EXPECT_EQ(p.sob->ball->grabHelper()->carrierDoidAt(p.now()), 8u);
    EXPECT_TRUE(input.tables.empty());
}

TEST_F(ZamtaBallToolTest, ThePointerButtonThrows)
{
    pickUp();
    ASSERT_NE(input.sink(), nullptr);
    // Let go of the button (code 1): nothing.
    Send(input.sink(), UiEventTypeLeftMouseButton, 1);
    p.run(5);
    EXPECT_EQ(p.sob->ball->throwHelper()->actionHelper()->actorDoidAt(p.now()), 0u);
    Send(input.sink(), UiEventTypeLeftMouseButton, 0);
    s64 released = 0;
    for (int i = 0; i < 40 && released == 0; ++i) {
        p.run(1);
        if (active(*p.sob, p.now()))
            released = p.now();
    }
    EXPECT_NE(released, 0);
    p.run(1);
    EXPECT_EQ(grabState(*p.sob), 0);
    EXPECT_TRUE(input.tables.empty());
}

TEST_F(ZamtaBallToolTest, TheActionKeyPutsItAwayAndTheNextButtonDropsIt)
{
    pickUp();
    ASSERT_NE(input.sink(), nullptr);
    // Another key: nothing.
    Send(input.sink(), UiEventTypeKeyDown, SwobToolActionKey + 1);
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 2);
    Send(input.sink(), UiEventTypeKeyDown, SwobToolActionKey);
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 5);
    EXPECT_TRUE(input.tables.empty());
    ASSERT_TRUE(Interactable(*p.sob)->executeNthInteraction(3, &avatar(*p.sob)));
    p.run(30);
    ASSERT_EQ(grabState(*p.sob), 2);
    ASSERT_FALSE(p.sob->ball->sounds()->impactSuppressed());
    p.sob->ball->toolUiUser()->reserved3();
    // Put down, not thrown: its landing is not heard.
    EXPECT_TRUE(p.sob->ball->sounds()->impactSuppressed());
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 0);
}

TEST_F(ZamtaBallToolTest, TheButtonsDoNothingWithoutACarrier)
{
    PixSwobToolUiHelperUser* buttons = p.sob->ball->toolUiUser();
    buttons->onPointerEvent(true, false);
    buttons->onActionKey();
    buttons->reserved3();
    p.run(30);
    EXPECT_EQ(grabState(*p.sob), 0);
    EXPECT_TRUE(active(*p.sob, p.now()));
    EXPECT_EQ(p.sob->ball->throwHelper()->actionHelper()->actorDoidAt(p.now()), 0u);
}

}  // namespace

// A copy that joins while the ball is in a hand has only the latest state record of each part, as
// the host keeps them: none of the animation events that told of the pick-up.
TEST(ZamtaBallLateJoiner, ACopyJoiningWhileTheBallIsCarriedLearnsTheCarry)
{
    FidEnableFidsInThread();
    TwoCopyHost host;
    host.clock().currentStepNumber = 100;
    host.clock().stateWindowLow = -20;
    host.clock().stateWindowHigh = 19;
    Copy sob(&host, 1);
    host.setSob([&sob](s64) { sob.step(); });
    host.setSobReceiver([&sob](const TwoCopyRecord& r) { sob.receive(r); });
    auto run = [&host](int steps) {
        for (int i = 0; i < steps; ++i)
            host.step();
    };
    EdpropPosOrDel placement{};
    placement.position = kPlace;
    sob.ball->setEdpropDefaults(placement);
    run(30);
    DswobGrabOwner::Avatar& carrier = sob.avatars.owner.first;
    ASSERT_TRUE(Interactable(sob)->executeNthInteraction(0, &carrier));
    run(30);
    const s64 joined = host.clock().currentStepNumber;
    ASSERT_EQ(sob.ball->grabHelper()->stateAt(joined, nullptr), 2);

    // The latest record of each part (the helpers' parts by their arm too).
    std::map<std::vector<u8>, std::vector<u8>> latest;
    for (const std::vector<u8>& bytes : sob.entry.dasps) {
        const size_t keyLength = bytes.at(0) >= 128 ? 2 : 1;
        latest[std::vector<u8>(bytes.begin(), bytes.begin() + long(keyLength))] = bytes;
    }
    Copy joiner(&host, 2);
    host.setClone([&joiner](s64) { joiner.step(); }, [&joiner](const TwoCopyRecord& r) { joiner.receive(r); });
    for (const auto& [key, bytes] : latest)
        host.send(TwoCopyRecordKind::Dasp, joined, bytes);
    run(5);
    const s64 now = host.clock().currentStepNumber;
    EXPECT_EQ(joiner.ball->grabHelper()->carrierDoidAt(now), 7u);
    EXPECT_EQ(joiner.ball->grabHelper()->stateAt(now, nullptr), 2);
    EXPECT_FALSE(joiner.ball->body()->posVelSource()->activeAt(now));
    // Drawn in the carrier's hand, at (1, 2, 3), as on the source of truth.
    const Triple at = joiner.ball->drawnPosition();
    EXPECT_EQ(at.x(), 1.0);
    EXPECT_EQ(at.y(), 2.0);
    EXPECT_EQ(at.z(), 3.0);

    // Dropped afterwards, it lies in the world on both.
    ASSERT_TRUE(Interactable(sob)->executeNthInteraction(1, &carrier));
    run(30);
    const s64 later = host.clock().currentStepNumber;
    EXPECT_EQ(joiner.ball->grabHelper()->stateAt(later, nullptr), 0);
    EXPECT_TRUE(joiner.ball->body()->posVelSource()->activeAt(later));
}
