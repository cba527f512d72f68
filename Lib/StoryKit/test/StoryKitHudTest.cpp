// A card table on the players' HUDs: the avatar HUD helper's entry in the avatar's properties,
// and the 2-D translator's public table state, rings and private cards.
#include "StoryKit/StoryKitHud.h"

#include "CardTableRig.h"
#include "FakeOidpropNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Adds up the flags instead of counting the calls, so a notification that carries 0 leaves the
// total unchanged and one that carries 1 raises it by one.
struct CountingHudListener final : PixStoryKitAvatarHudStateListener
{
    void onAvatarHudStateChanged(int flag) override { calls += flag; }
    int calls = 0;
};

// Owns what a test makes through helper() and translate(). The tests drive the helper and the
// translator apart or together, and read the results from the fake property trees in `oidprops`.
class Hud : public ::testing::Test, public CardTableRig
{
protected:
    Hud() { SetOidpropManager(env, &oidprops); }
    ~Hud() override
    {
        // Only translate() sets the translator, so the tests of the helper alone skip this part.
        // The table must drop the translator's listener before the translator is deleted, or it
        // would keep a dangling pointer.
        if (translator != nullptr) {
            if (table != nullptr) table->removeListener(translator->tableListener());
            translator->deleteMe();
        }
        // The helpers go last because their HUD states may have been handed to the translator.
        for (PoxStoryKitAvatarHudHelper* h : helpers) h->deleteMe();
    }
    // Sets a helper up without activating it. The id ends up in the entry's name and the name in
    // its value: story 7001 with id "0" and name "CardHud" gives "7001_0=CardHud". The fixture
    // deletes the helper, so a test must not.
    PoxStoryKitAvatarHudHelper* helper(u64 avatar, const WChar* name = u"CardHud", const WChar* id = u"0")
    {
        PoxStoryKitAvatarHudHelper* h = NewStoryKitAvatarHudHelper();
        h->setEnvironment(env);
        h->setStoryKitPoid(kStoryPoid);
        h->setAvatarDoid(avatar);
        h->setHudName(StringId(name));
        h->setHudId(StringId(id));
        h->setTaskService(fibers);
        helpers.push_back(h);
        return h;
    }
    void activate(PoxStoryKitAvatarHudHelper* h)
    {
        onFiber([h](PixFiber* f) {
            h->activate(f);
            return 0;
        });
    }
    FakeOidpropSubtree& list(u64 avatar) { return oidprops.subtree(avatar, u"/p_huds/n_huds"); }
    // The path spells out story 7001 and HUD id 0, so it fits only helpers made with the default
    // id.
    FakeOidpropSubtree& privateNode(u64 avatar) { return oidprops.subtree(avatar, u"/p_huds/n_huds/7001_0/n_private"); }
    FakeOidpropSubtree& hud() { return oidprops.subtree(kStoryPoid, u"/n_huds/n_0"); }
    static std::string Value(FakeOidpropSubtree& s, const std::u16string& path)
    {
        FakeOidpropNode* n = s.root.find(path);
        return n == nullptr || n->value_.isNull() ? "<none>" : NarrowText(n->value_.chars());
    }
    static std::vector<std::string> Updates(FakeOidpropSubtree& s)
    {
        std::vector<std::string> out;
        for (const auto& u : s.updates) out.push_back(NarrowText(u.c_str()));
        return out;
    }
    // Makes the table first, because game() and engine() are handed to the translator here. Adding
    // the listener is the step that the destructor undoes.
    void translate(int seats)
    {
        make(seats);
        translator = NewStoryKitGame2dTranslator();
        translator->setEnvironment(env);
        translator->setStoryKitPoid(kStoryPoid);
        translator->setHudId(StringId(u"0"));
        translator->setGameTable(game());
        translator->setScriptEngine(engine());
        translator->setResource(StringId(u"cards.hud"));
        translator->setRunMode(RunModeOperating);
        table->addListener(translator->tableListener());
    }
    // Ends an event by hand. The tests call it before they read the table state, but the message
    // ring is read without it.
    void endEvent() { translator->tableListener()->onEventComplete(game()); }

    FakeOidpropManager oidprops;
    std::vector<PoxStoryKitAvatarHudHelper*> helpers;
    PoxStoryKitGame2dTranslator* translator = nullptr;
};

TEST_F(Hud, ActivationWritesTheEntryAndThePublicLink)
{
    PoxStoryKitAvatarHudHelper* h = helper(501);
    CountingHudListener early;
    h->hudState()->addListener(&early);
    // Added twice on purpose: a second add of the same listener must not lead to a second call.
    h->hudState()->addListener(&early);
    pump();
    EXPECT_EQ(early.calls, 0) << "no private node yet";
    activate(h);
    EXPECT_EQ(Updates(list(501)), (std::vector<std::string>{"2 7001_0=CardHud", "2 7001_0/public=7001:/n_huds/n_0"}));
    EXPECT_TRUE(h->hudState()->isReady());
    // The helper lives until the fixture is destroyed, after this local listener is gone, so the
    // listener has to be taken off within the test.
    h->hudState()->removeListener(&early);
    CountingHudListener late;
    // This listener comes after the HUD is ready and is still told so: the current state is
    // delivered on the next pump, not just later changes.
    h->hudState()->addListener(&late);
    h->hudState()->addListener(&late);
    pump();
    EXPECT_EQ(late.calls, 1) << "once, however often added";
    // A wiped entry is written again, once; a new non-empty value changes nothing.
    list(501).change(u"7001_0", u"");
    pump();
    // Two updates came from the activation and two more follow the wipe, so the total is 4.
    EXPECT_EQ(list(501).updates.size(), 4u);
    // The rewrite also reports ready a second time, which takes the sum from 1 to 2.
    EXPECT_EQ(late.calls, 2);
    list(501).change(u"7001_0", u"Other");
    pump();
    EXPECT_EQ(list(501).updates.size(), 4u);
    // Deactivation takes only the public link away.
    onFiber([h](PixFiber* f) {
        h->deactivate(f);
        return 0;
    });
    EXPECT_EQ(Updates(list(501)).back(), "2 7001_0/public=<null>");
    EXPECT_EQ(Value(list(501), u"7001_0"), "Other");
    EXPECT_FALSE(h->hudState()->isReady());
    h->hudState()->removeListener(&late);
}

TEST_F(Hud, ANameOrIdThatIsNoPropertyNameSetsUpNoHud)
{
    // Each pair is wrong in one half only, the name with a slash or the id with a colon, so both
    // checks are exercised separately.
    for (auto [name, id] : {std::pair{u"Card/Hud", u"0"}, std::pair{u"CardHud", u"1:2"}}) {
        oidprops.opened.clear();
        PoxStoryKitAvatarHudHelper* h = helper(502, name, id);
        activate(h);
        // Nothing was even opened, so the refusal comes before the avatar's properties are
        // touched.
        EXPECT_TRUE(oidprops.opened.empty()) << NarrowText(name) << " " << NarrowText(id);
        EXPECT_FALSE(h->hudState()->isReady());
    }
    EXPECT_EQ(log.count(u"is not a property name, no HUD"), 2);
}

TEST_F(Hud, TheTranslatorWritesThePublicTableAndPrivateCards)
{
    translate(2);
    EXPECT_EQ(hud().flags_, 8u);
    FakeStoryAv a(501, 0), b(502, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    table->setAvatarInPlayerIndex(&b, 2);
    PoxStoryKitAvatarHudHelper* h = helper(501);
    activate(h);
    translator->addAvatarHudState(h->hudState());
    // The same state is added twice but removed once at the end, so a repeated add must not count
    // as a second registration.
    translator->addAvatarHudState(h->hudState());
    PoxStoryKitAvatarHudHelper* other = helper(502);
    activate(other);
    translator->addAvatarHudState(other->hudState());
    StringId anim(u""), state(u"bidding");
    game()->setState(state);
    game()->setDealer(seat(1));
    game()->setProperty(u"round", u"2");
    // Seat 1 gets the first five cards, ace down to ten of clubs, and the pile the next two, nine
    // and eight. That leaves 52 - 5 - 2 = 45 in the deck. A hidden set is published as "#" and its
    // size, a public one as two characters per card.
    game()->deck()->moveFirstCardsTo(5, seat(1)->hand(), anim);
    set(u"pile")->setAccessType(StoryKitCardsetAccessTypePublic);
    game()->deck()->moveFirstCardsTo(2, set(u"pile"), anim);
    endEvent();
    pump();
    EXPECT_EQ(Value(hud(), u"setup/resource"), "cards.hud");
    EXPECT_EQ(Value(hud(), u"setup/deck"), "std");
    EXPECT_EQ(Value(hud(), u"game/dealer"), "1");
    // No leader was set, yet the value is written as empty rather than left out.
    EXPECT_EQ(Value(hud(), u"game/leader"), "");
    EXPECT_EQ(Value(hud(), u"game/state"), "bidding");
    EXPECT_EQ(Value(hud(), u"game/round"), "2");
    EXPECT_EQ(Value(hud(), u"player/1/avoid"), "501");
    EXPECT_EQ(Value(hud(), u"player/2/avoid"), "502");
    EXPECT_EQ(Value(hud(), u"cardset/hand1/cards"), "#5");
    EXPECT_EQ(Value(hud(), u"cardset/hand1/player"), "1");
    EXPECT_EQ(Value(hud(), u"cardset/pile/cards"), "9c8c");
    EXPECT_EQ(Value(hud(), u"cardset/deck/cards"), "#45");
    EXPECT_EQ(Value(privateNode(501), u"cardset/hand1/cards"), "ackcqcjctc") << "only in the owner's private node";
    // No message has been sent yet, so the first one this HUD should show is number 1.
    EXPECT_EQ(Value(privateNode(501), u"message/firstmessage"), "1");
    EXPECT_EQ(Value(privateNode(502), u"cardset/hand1/cards"), "<none>") << "not in another player's node";
    EXPECT_EQ(Value(privateNode(502), u"message/firstmessage"), "1");
    // An empty seat writes an empty "avoid".
    table->setAvatarInPlayerIndex(nullptr, 2);
    endEvent();
    EXPECT_EQ(Value(hud(), u"player/2/avoid"), "");
    translator->removeAvatarHudState(other->hudState());
    translator->removeAvatarHudState(h->hudState());
}

TEST_F(Hud, MessageAndRejectedUiRings)
{
    translate(2);
    // A HUD registered during an event sees that event's messages as new.
    FakeStoryEvent timer(StoryKitEventStoryTimer, nullptr, args());
    // Opens an event and leaves it open, so the message and the registration below both fall
    // inside it.
    onFiber([&](PixFiber* f) { return translator->storyEventProcessor()->onPreProcessStoryEvent(f, &timer, args()); });
    game()->sendMessage(u"first");
    PoxStoryKitAvatarHudHelper* h = helper(501);
    activate(h);
    translator->addAvatarHudState(h->hudState());
    pump();
    // Message 1 went out before this HUD existed. It still starts at 1 and not at 2, because it
    // was registered within the same event.
    EXPECT_EQ(Value(privateNode(501), u"message/firstmessage"), "1");
    // With "first" this makes 13 messages for 12 slots. Message n goes to slot (n - 1) % 12, so
    // m12 lands in slot 11 and m13 wraps to slot 0.
    for (int i = 2; i <= 13; ++i) {
        const std::string m = "m" + std::to_string(i);
        game()->sendMessage(std::u16string(m.begin(), m.end()).c_str());
    }
    EXPECT_EQ(Value(hud(), u"message/0/text"), "m13") << "the thirteenth replaces the oldest";
    EXPECT_EQ(Value(hud(), u"message/0/serialnum"), "13");
    EXPECT_EQ(Value(hud(), u"message/11/text"), "m12");
    // A rejected HUD answer with its ui id.
    FakeStoryAv a(501, 0);
    FakeStoryEvent rejected(StoryKitEventAvatarHudUi, &a, args({{"uiid", ScriptValue("42")}}));
    onFiber([&](PixFiber* f) {
        return translator->storyEventProcessor()->onPostProcessStoryEvent(f, &rejected,
                                                                          ScriptValue(StoryEventResponseCodeAvatarHudUiRejected));
    });
    EXPECT_EQ(Value(hud(), u"event/0/query"), "uiRej?uiid=42&avoid=501");
    // Events are numbered apart from messages: this is 1 although 13 messages went before it.
    EXPECT_EQ(Value(hud(), u"event/0/serialnum"), "1");
    FakeStoryEvent noId(StoryKitEventAvatarHudUi, &a, args());
    onFiber([&](PixFiber* f) {
        return translator->storyEventProcessor()->onPostProcessStoryEvent(f, &noId,
                                                                          ScriptValue(StoryEventResponseCodeAvatarHudUiRejected));
    });
    // The answer without an id is logged and dropped, so it takes no slot in the ring.
    EXPECT_EQ(Value(hud(), u"event/1/query"), "<none>");
    EXPECT_EQ(log.count(u"got rejected ui event with no 'uiid' parameter, not sending event."), 1);
    translator->removeAvatarHudState(h->hudState());
}

}  // namespace
