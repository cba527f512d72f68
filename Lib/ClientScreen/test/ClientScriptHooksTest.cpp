// The client's "/client" script hooks: the flags and key names of the input methods through the
// real UI event generator, the system messages as a message bar reports them (values, responses,
// "respond" and "close"), and the GUI windows as the window manager reports them.
#include "ClientScreen/ClientScriptHooks.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/PiGuiElementContainerController.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/test/ScriptHookTestSupport.h"
#include "Ui/UiEventGenerator.h"
#include "Ui/UiKeyCode.h"

#include "Gui/RecordingGuiWindow.h"
#include "TestLogCapture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Message nodes are named by the decimal id, so id 100 becomes u"100". The digits are plain ASCII,
// which makes widening each char to a UTF-16 unit exact.
std::u16string Id(u64 id)
{
    const std::string text = std::to_string(id);
    return std::u16string(text.begin(), text.end());
}

// A message bar that answers like the real one: a pending message is answered or cancelled once,
// and the listeners hear of it.
class MessageBar final : public PixGuiManMessageManager
{
public:
    // Gives the message the next id, marks it pending and only then tells the listener, so a
    // listener that answers at once already finds it pending. The pointers in `texts` point into
    // `responses`, and both are gone once this returns.
    u64 post(u32 type, const std::u16string& text, std::vector<std::u16string> responses, double timeout)
    {
        const u64 id = next++;
        std::vector<const WChar*> texts;
        for (const auto& r : responses)
            texts.push_back(r.c_str());
        pending[id] = true;
        if (listener)
            listener->onMessage(id, type, text.c_str(), texts.data(), static_cast<int>(texts.size()), timeout);
        return id;
    }
    u64 showMessage(u32, const WChar*) override { return 0; }
    u64 showMessage(u32, const WChar*, const WChar* const*, int, double, PixGuiManMessageUser*) override { return 0; }
    void cancelMessage(u64 id) override
    {
        // The call is recorded even when the id is not pending, so `cancelled` shows what the
        // hooks asked for, not what took effect.
        cancelled.push_back(id);
        // erase() gives 1 for a pending id and 0 otherwise, so the listener hears of an id at most
        // once. The id is removed before the call, so a nested cancel finds nothing.
        if (pending.erase(id) && listener)
            listener->onMessageCancelled(id);
    }
    // True means the message could not be answered, false means it was. The button is recorded as
    // "id:button" and not checked against the number of responses, so a range error that a test
    // sees has to come from the hooks.
    bool respondToMessage(u64 id, int button) override
    {
        responded.push_back(std::to_string(id) + ":" + std::to_string(button));
        if (!pending.erase(id))
            return true;
        if (listener)
            listener->onMessageResponse(id, button);
        return false;
    }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool) override {}
    bool messageBarVisible() override { return true; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener* added) override
    {
        listener = added;
        // The handle is only a non-null token: nothing here reads through it, and
        // removeMessageListener() ignores its argument and empties the one slot.
        return reinterpret_cast<GuiManMessageListenerNode*>(&listener);
    }
    void removeMessageListener(GuiManMessageListenerNode*) override { listener = nullptr; }

    // There is one slot, not a list: adding a second listener replaces the first. The pointer is
    // borrowed.
    PixGuiManMessageListener* listener = nullptr;
    // Used as a set: only the presence of a key counts, the bool is not read.
    std::map<u64, bool> pending;
    std::vector<u64> cancelled;
    std::vector<std::string> responded;
    // Ids count up from 100, which leaves 99 as an id that no test has posted.
    u64 next = 100;
};

// A window manager that has no windows of its own. Only the existence listener does anything: the
// tests call it directly to say that a window has come or gone, and the other methods do nothing
// or return null, zero or false.
class WindowManager final : public PiGuiWindowManager
{
public:
    PiWobPresence* chatSource() override { return nullptr; }
    u64 avatarDoid() override { return 0; }
    PiGraAssetManager* graAssetManager() override { return nullptr; }
    PiUiFocusDistributor* uiFocusDistributor() override { return nullptr; }
    PixEnvironment* environment() override { return nullptr; }
    PixPullDownMenuManager* pullDownMenuManager() override { return nullptr; }
    void addGuiWindowName(const WChar*, PiGuiWindow*) override {}
    void removeGuiWindowName(const WChar*) override {}
    PiGuiWindow* guiWindowName(const WChar*) override { return nullptr; }
    void deleteGuiWindow(PiGuiWindow*) override {}
    PiGuiWindowStandard* createNewGuiWindowStandard() override { return nullptr; }
    void avatarCard(u64, int, int) override {}
    void setTopMostWindow(PiGuiWindow*) override {}
    void render() override {}
    PiGuiWindow* currentPage() override { return nullptr; }
    PiUiPresence* nearestUiPresence(int, int) override { return nullptr; }
    void setWindowsMenu(PixGuiMenu*, u32) override {}
    void populateMenu(PixGuiMenu*, PixGuiMenu*, int) override {}
    void addMinimizedWindow(PiGuiWindow*, bool) override {}
    bool activateLastMinimizedWindow() override { return false; }
    PiGuiWindow* lastMinimizedWindow() override { return nullptr; }
    void addWindowManagerUser(PixGuiWindowManagerUser*) override {}
    void removeWindowManagerUser(PixGuiWindowManagerUser*) override {}
    int addWindowExistenceListener(PixGuiWindowExistenceListener* added) override
    {
        listener = added;
        // Any fixed number would do as the handle. Removing by handle only records it and leaves
        // `listener` as it was.
        return 7;
    }
    void removeWindowExistenceListener(int handle) override { removed.push_back(handle); }
    PiUiEventSink* myUiEventSink() override { return nullptr; }
    int windowSizeStandardDifference() override { return 0; }

    PixGuiWindowExistenceListener* listener = nullptr;
    std::vector<int> removed;
};

// A window with a title bar and a close button, and an element container whose controller
// closes it.
class TitledWindow final : public RecordingGuiWindow, public PiGuiElementContainerController
{
public:
    TitledWindow(std::string name, std::vector<std::string>& log) : RecordingGuiWindow(std::move(name), log)
    {
        // The helper supplies the element container, and this window is its controller. That is
        // the path by which "close" on the window's node arrives in requestClose().
        helper_ = NewGuiElementContainerHelper1();
        helper_->setGuiElementContainerController(this);
    }
    // The helper still has this window as its controller, so it is deleted in the destructor body,
    // while the window's members and bases are intact.
    ~TitledWindow() override { helper_->deleteMe(); }
    bool titleBar() override { return true; }
    bool closeButton() override { return true; }
    // Having an element container is what makes a window closable through the hooks; a plain
    // RecordingGuiWindow has its "close" refused.
    PiGuiElementContainer* guiElementContainer() override
    {
        return helper_->guiElementContainerHelper()->guiElementContainer();
    }
    void requestClose() override { ++closeRequests; }
    int closeRequests = 0;

private:
    PoGuiElementContainerHelper1* helper_;
};

// Copies the events that reach the end of the generator. UiEventTypeAllUiProcessed is left out so
// that the tests can count input events exactly: one after a key goes down, two after it is up
// again.
struct Sink final : PiUiEventSink
{
    void onUiEvent(UiEvent& e) override
    {
        if (e.type != UiEventTypeAllUiProcessed)
            seen.push_back(e);
    }
    std::vector<UiEvent> seen;
};

// Puts the hooks between a real event generator and hashing environment on one side and the
// recording message bar and window manager on the other. The tests report messages and windows to
// the hooks, then read values and invoke methods by path, as a script would.
class ClientHooksTest : public ScriptHookTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so everything made here lives
        // within its lifetime.
        ScriptHookTest::SetUp();
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
        root = NewScriptHookContainerNode();
        // The hooks are handed only the environment, not the root or the bar, so both have to be
        // in the environment before installScriptHooks() runs.
        SetScriptHookRootNode(env, root);
        SetGuiManMessageManager(env, &bar);
        generator = NewUiEventGenerator();
        generator->setEventQueue(queue);
        generator->setUiEventSink(&sink);
        generator->setRunMode(RunModeOperating);
        hooks = NewClientScriptHooks();
        hooks->setEnvironment(env);
        hooks->setUiEventGenerator(generator->uiEventGenerator());
        hooks->setGuiWindowManager(&windows);
        // Comes after all the setters. From here on the tests count on "/client" being under the
        // root and on a listener being registered with both the bar and the window manager.
        hooks->installScriptHooks();
    }
    void TearDown() override
    {
        // The environment lets go of the root before the reference from SetUp() is released, so it
        // is not left with a pointer to a released node. The hooks are deleted while the generator
        // and environment they were given still exist.
        SetScriptHookRootNode(env, nullptr);
        root->releaseScriptHookNodeRef();
        delete hooks;
        generator->setRunMode(RunModeFrozen);
        generator->deleteMe();
        henv->deleteMe();
        ScriptHookTest::TearDown();
    }
    // The node at the path below the root (a reference held), or null.
    PixScriptHookNode* at(const std::u16string& path) { return ScriptHookNodeAtPath(root, path.c_str()); }
    // A missing node reads as "(none)", which keeps it apart from a node whose value is empty,
    // such as the title of a window without a title bar. The path must name a value node. The text
    // is copied before the node's reference is released.
    std::u16string value(const std::u16string& path)
    {
        PixScriptHookNode* node = at(path);
        if (!node)
            return u"(none)";
        std::u16string text = Text(node->myScriptHookValue()->value());
        node->releaseScriptHookNodeRef();
        return text;
    }
    bool exists(const std::u16string& path)
    {
        PixScriptHookNode* node = at(path);
        if (node)
            node->releaseScriptHookNodeRef();
        // The pointer is only compared with null here, so it does not matter that its reference
        // has already been released.
        return node != nullptr;
    }
    // Invokes the method at the path and runs the events until it has answered. The request is
    // given the addresses of `result` and `args`, which are locals of this call, so it has to be
    // finished with them when this returns. Methods that need the clock to move leave that to the
    // test.
    ScriptHookMethodResult call(const std::u16string& path, TestStringMap args, RecordingRequester* requester = nullptr)
    {
        ScriptHookMethodResult result;
        PixScriptHookNode* node = at(path);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and a default result is returned below.
        EXPECT_NE(node, nullptr) << Narrow(path.c_str());
        if (!node)
            return result;
        RecordingRequester local;
        PixTaskRequest* request = node->myScriptHookMethod()->invoke(&result, &args);
        // The requester is set before the start, so that a refusal reported at once has somewhere
        // to go. Tests that count errors pass their own.
        request->setRequester(requester ? requester : &local);
        request->startRequest();
        runEvents();
        node->releaseScriptHookNodeRef();
        return result;
    }
    // Returns the names sorted by code unit, so expected lists must be written in that order. A
    // missing node and an empty container both give an empty list; exists() tells them apart.
    std::vector<std::u16string> childNames(const std::u16string& path)
    {
        std::vector<std::u16string> names;
        PixScriptHookNode* node = at(path);
        if (!node)
            return names;
        PixScriptHookContainerIterator* it = node->myScriptHookContainer()->children();
        const ScriptHookChildInfo* info = nullptr;
        ScriptHookNodeType type;
        // ScriptHookNodeTypeNull does not limit the walk to one kind of node: the lists expected
        // below mix values such as "message" with methods such as "respond".
        it->reset(ScriptHookNodeTypeNull);
        // next() returns 0 as long as it has delivered a child.
        while (it->next(&info, &type) == 0)
            names.push_back(info->name);
        it->deleteMe();
        node->releaseScriptHookNodeRef();
        std::sort(names.begin(), names.end());  // the tree lists them in no particular order
        return names;
    }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ScriptHookContainerMixInBase* root = nullptr;
    MessageBar bar;
    WindowManager windows;
    Sink sink;
    UiEventGenerator* generator = nullptr;
    ClientScriptHooks* hooks = nullptr;
};

TEST(ClientScriptHookArguments, FlagsKeysAndResponseNumbers)
{
    // Names are found anywhere in the text and in any case, and their bits are added up:
    // "Ctrl|Shift" is 2 + 1 = 3 and "shift alt" is 1 + 16 = 17. "ctrlkey" still counts as ctrl,
    // while "c t r l" does not.
    const std::pair<const WChar*, u32> flags[] = {
        {u"Ctrl|Shift", 3}, {u"ALT", 16},       {u"ctrlkey", 2},  {u"none", 0},      {nullptr, 0},
        {u"", 0},           {u"shift alt", 17}, {u"sHiFt", 1},    {u"c t r l", 0},
    };
    for (const auto& [text, expected] : flags)
        EXPECT_EQ(ClientScriptHookFlags(text), expected) << (text ? Narrow(text) : "null");
    // Only the first 79 characters are examined.
    EXPECT_EQ(ClientScriptHookFlags((std::u16string(75, u' ') + u"ctrl").c_str()), 2u);
    // After 75 spaces "ctrl" fills characters 76 to 79 and is found; one more space pushes its
    // last letter to character 80, and nothing is found.
    EXPECT_EQ(ClientScriptHookFlags((std::u16string(76, u' ') + u"ctrl").c_str()), 0u);

    // Unlike the flags, key names must match whole and in lower case: "Up" and "upper" both give
    // 0.
    const std::pair<const WChar*, s32> keys[] = {
        {u"up", 166}, {u"down", 168}, {u"left", 165}, {u"right", 167}, {u"Up", 0}, {u"upper", 0}, {u"", 0}, {nullptr, 0},
    };
    for (const auto& [name, code] : keys)
        EXPECT_EQ(ClientScriptHookKeyCode(name), code) << (name ? Narrow(name) : "null");

    // Leading digits are read up to the first other character, so "12x" is 12 and "x1" is 0, the
    // same as "0". A number too large for 32 bits stops at the maximum; wrapping around would give
    // 1215752191 for the last row.
    const std::pair<const WChar*, u32> numbers[] = {
        {u"0", 0}, {u"1", 1}, {u"12x", 12}, {u"x1", 0}, {u"", 0}, {nullptr, 0}, {u"99999999999", 0xFFFFFFFFu},
    };
    for (const auto& [text, expected] : numbers)
        EXPECT_EQ(ClientScriptHookResponseIndex(text), expected) << (text ? Narrow(text) : "null");

    struct Name
    {
        const WChar* name;
        bool valid;
        u32 index;
    };
    // Node names are read more strictly than response numbers: the prefix is case-sensitive and
    // only digits may follow, so "response1x" is refused where "1x" as a number would give 1. The
    // ten-digit number is refused although it would fit in a u32.
    for (const Name& n : {Name{u"response0", true, 0}, Name{u"response15", true, 15}, Name{u"response1x", false, 0},
                          Name{u"response", false, 0}, Name{u"responsex", false, 0}, Name{u"Response1", false, 0},
                          Name{u"response-1", false, 0}, Name{u"response1234567890", false, 0}}) {
        // No row expects 99, so an index left unwritten for a valid name shows up, even for
        // "response0".
        u32 index = 99;
        EXPECT_EQ(ClientScriptHookResponseName(n.name, &index), n.valid) << Narrow(n.name);
        if (n.valid) {
            EXPECT_EQ(index, n.index) << Narrow(n.name);
        }
    }
}

TEST_F(ClientHooksTest, TheSubtreeAndItsInputMethods)
{
    EXPECT_EQ(childNames(u"/client"),
              (std::vector<std::u16string>{u"simulateButtonClick", u"simulateKeyPress", u"systemMessages", u"windows"}));
    PixScriptHookNode* key = at(u"/client/simulateKeyPress");
    ASSERT_NE(key, nullptr);
    // The three are key, duration and flags. Flags may be left out, as the row with null flags
    // does; duration may not, as the refused call below shows.
    EXPECT_EQ(key->myScriptHookMethod()->numArgs(), 3u);
    key->releaseScriptHookNodeRef();

    struct Press
    {
        const WChar* key;
        const WChar* flags;  // null: absent
        s32 code;
        u32 modifiers;
    };
    // An unknown key name is not an error: "Up" still sends its events, with code 0, and the
    // method still answers "1".
    for (const Press& p : {Press{u"up", u"Ctrl|Shift", 166, 3}, Press{u"Up", nullptr, 0, 0},
                           Press{u"left", u"ALT", 165, 16}}) {
        sink.seen.clear();
        std::vector<std::pair<std::u16string, std::u16string>> args = {{u"key", p.key}, {u"duration", u"0.25"}};
        if (p.flags)
            args.push_back({u"flags", p.flags});
        const ScriptHookMethodResult result = call(u"/client/simulateKeyPress", TestStringMap(args));
        EXPECT_EQ(Text(result.value()), u"1");
        // call() has run the events but the clock has not moved, so only the key-down can be
        // there.
        ASSERT_EQ(sink.seen.size(), 1u) << Narrow(p.key);
        EXPECT_EQ(sink.seen[0].type, UiEventTypeKeyDown);
        EXPECT_EQ(sink.seen[0].value0, p.code) << Narrow(p.key);
        EXPECT_EQ(sink.seen[0].modifierFlags, p.modifiers) << Narrow(p.key);
        // The key goes up after the duration.
        clock.step(0.2);
        runEvents();
        // The duration is 0.25: at 0.2 the key is still down, and the next step takes the time to
        // 0.3, past the end.
        EXPECT_EQ(sink.seen.size(), 1u);
        clock.step(0.1);
        runEvents();
        ASSERT_EQ(sink.seen.size(), 2u);
        EXPECT_EQ(sink.seen[1].type, UiEventTypeKeyUp);
    }

    // A missing required argument is refused before the method runs.
    sink.seen.clear();
    RecordingRequester refused;
    // The duration is the missing argument. The refusal is counted by the requester, and the empty
    // sink shows that no key went down.
    call(u"/client/simulateKeyPress", TestStringMap{{u"key", u"up"}}, &refused);
    EXPECT_EQ(refused.errors, 1);
    EXPECT_TRUE(sink.seen.empty());

    // Only the exact text "right" gives the right button; "Right" falls back to the left one.
    for (const auto& [button, type] : {std::pair{u"right", UiEventTypeRightMouseButton},
                                       std::pair{u"left", UiEventTypeLeftMouseButton},
                                       std::pair{u"Right", UiEventTypeLeftMouseButton}}) {
        sink.seen.clear();
        const ScriptHookMethodResult result =
            call(u"/client/simulateButtonClick", TestStringMap{{u"button", button}, {u"flags", u"shift"}});
        EXPECT_EQ(Text(result.value()), u"1");
        ASSERT_FALSE(sink.seen.empty());
        EXPECT_EQ(sink.seen[0].type, type) << Narrow(button);
        // Only the shift bit is compared, so other modifier bits in the event do not matter here.
        EXPECT_EQ(sink.seen[0].modifierFlags & UiModifierFlagsShift, u32(UiModifierFlagsShift));
        // Events of this click that fall due within 0.2 come out now and not among those of the
        // next row.
        clock.step(0.2);
        runEvents();
    }
}

TEST_F(ClientHooksTest, SystemMessagesTheirValuesAndResponses)
{
    // The first message gets id 100 and the second 101. One has responses and the other none,
    // which decides the children of its node.
    const u64 two = bar.post(1, u"Trade offered", {u"Accept", u"Decline"}, 7.5);
    const u64 none = bar.post(11, u"Welcome", {}, 0.0);
    const std::u16string twoPath = u"/client/systemMessages/" + Id(two);
    const std::u16string nonePath = u"/client/systemMessages/" + Id(none);
    // A message with responses has "respond" and one "responseN" for each of them, but no "close";
    // a message without responses has only "close".
    EXPECT_EQ(childNames(twoPath), (std::vector<std::u16string>{u"message", u"respond", u"response0", u"response1",
                                                                  u"timeout", u"type"}));
    EXPECT_EQ(childNames(nonePath), (std::vector<std::u16string>{u"close", u"message", u"timeout", u"type"}));
    EXPECT_EQ(value(twoPath + u"/message"), u"Trade offered");
    EXPECT_EQ(value(twoPath + u"/timeout"), u"7.5");
    EXPECT_EQ(value(nonePath + u"/timeout"), u"0.0");
    EXPECT_EQ(value(twoPath + u"/type"), TypeFromMessageType(1));
    EXPECT_EQ(value(twoPath + u"/response0"), u"Accept");
    EXPECT_EQ(value(twoPath + u"/response1"), u"Decline");
    // Index 2 is one past the last of two responses, "response1x" is no valid name, and "close"
    // belongs to messages without responses.
    for (const WChar* missing : {u"/response2", u"/response1x", u"/close"})
        EXPECT_FALSE(exists(twoPath + missing)) << Narrow(missing);
    EXPECT_FALSE(exists(nonePath + u"/respond"));
    EXPECT_FALSE(exists(nonePath + u"/response0"));

    PixScriptHookNode* respond = at(twoPath + u"/respond");
    ASSERT_NE(respond, nullptr);
    EXPECT_EQ(Text(respond->myScriptHookMethod()->description()),
              u"Responds to the system message as if the user clicked the specified response.");
    respond->releaseScriptHookNodeRef();

    // Out of range, then answered: the node goes with the message.
    ScriptHookMethodResult failed = call(twoPath + u"/respond", TestStringMap{{u"response", u"2"}});
    // This failure is reported in the result, with code 1, unlike a missing argument, which goes
    // to the requester. The message stays and can still be answered.
    EXPECT_EQ(failed.errorCode(), 1u);
    EXPECT_EQ(Text(failed.errorMessage()), u"Failed");
    EXPECT_TRUE(exists(twoPath));
    ScriptHookMethodResult answered = call(twoPath + u"/respond", TestStringMap{{u"response", u"1"}});
    EXPECT_EQ(answered.errorCode(), 0u);
    EXPECT_EQ(Text(answered.value()), u"Success");
    // The single entry also shows that the refused response 2 did not get as far as the bar.
    EXPECT_EQ(bar.responded, std::vector<std::string>{std::to_string(two) + ":1"});
    EXPECT_FALSE(exists(twoPath));

    // "close" of a message without responses.
    ScriptHookMethodResult closed = call(nonePath + u"/close", TestStringMap{});
    EXPECT_EQ(Text(closed.value()), u"Success");
    EXPECT_EQ(bar.cancelled, std::vector<u64>{none});
    EXPECT_FALSE(exists(nonePath));
    EXPECT_TRUE(childNames(u"/client/systemMessages").empty());
}

TEST_F(ClientHooksTest, RespondOnAOneResponseMessage)
{
    const u64 id = bar.post(2, u"Join group?", {u"OK"}, 30.0);
    const std::u16string path = u"/client/systemMessages/" + Id(id);
    PixScriptHookNode* respond = at(path + u"/respond");
    ASSERT_NE(respond, nullptr);
    ScriptHookMethodArgInfo* argument = respond->myScriptHookMethod()->nthArg(0);
    ASSERT_NE(argument, nullptr);
    respond->releaseScriptHookNodeRef();

    // With one response only index 0 is valid, so 1 is the first number out of range. The hooks
    // refuse it themselves, as the empty `responded` shows.
    ScriptHookMethodResult wrong = call(path + u"/respond", TestStringMap{{u"response", u"1"}});
    EXPECT_EQ(wrong.errorCode(), 1u);
    EXPECT_EQ(Text(wrong.errorMessage()), u"Failed");
    EXPECT_TRUE(bar.responded.empty());
    EXPECT_TRUE(exists(path));
    ScriptHookMethodResult right = call(path + u"/respond", TestStringMap{{u"response", u"0"}});
    EXPECT_EQ(Text(right.value()), u"Success");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(bar.responded, std::vector<std::string>{std::to_string(id) + ":0"});
}

TEST_F(ClientHooksTest, AMessageWithMoreThanSixResponsesKeepsSix)
{
    // The capture has to exist before the message is posted, because the warning is logged while
    // the listener takes the message in.
    TestLogCapture log(u"Client");
    const u64 id = bar.post(1, u"Pick", {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}, 1.0);
    const std::u16string path = u"/client/systemMessages/" + Id(id);
    // Numbering starts at 0, so "response5" is the sixth and last one kept.
    EXPECT_EQ(value(path + u"/response5"), u"f");
    EXPECT_FALSE(exists(path + u"/response6"));
    EXPECT_TRUE(log.contains("has 8 responses; only the first 6 are kept"));
    // Index 6 was "g" when the message was posted, but the range is that of the six kept
    // responses, so it fails.
    ScriptHookMethodResult beyond = call(path + u"/respond", TestStringMap{{u"response", u"6"}});
    EXPECT_EQ(Text(beyond.errorMessage()), u"Failed");
    // A message of the past is not listed.
    EXPECT_FALSE(exists(u"/client/systemMessages/99"));
}

TEST_F(ClientHooksTest, WindowsAreListedWithTheirStateWhileTheyExist)
{
    std::vector<std::string> log;
    TitledWindow titled("Inventory", log);
    RecordingGuiWindow plain("Map", log);
    // The test calls the listener itself from here on, so without one it has to stop.
    ASSERT_NE(windows.listener, nullptr);
    windows.listener->onGuiWindowAdded(&titled);
    windows.listener->onGuiWindowAdded(&plain);
    const std::vector<std::u16string> names = childNames(u"/client/windows");
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names)
        EXPECT_EQ(name.substr(0, 2), u"0x");
    char expected[40];
    // A window's node is named by its address in hex, padded to at least eight digits.
    // TitledWindow has two bases, so the pointer is converted to PiGuiWindow* before it becomes a
    // number; the address of another base could differ. The buffer easily holds "0x", sixteen
    // digits and the terminator.
    std::snprintf(expected, sizeof expected, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(
                                                           static_cast<PiGuiWindow*>(&titled))));
    const std::u16string titledPath = u"/client/windows/" + std::u16string(expected, expected + std::strlen(expected));
    EXPECT_EQ(childNames(titledPath), (std::vector<std::u16string>{u"close", u"hasCloseButton", u"minimized",
                                                                     u"titleBarText", u"visible"}));
    EXPECT_EQ(value(titledPath + u"/titleBarText"), u"Inventory");
    EXPECT_EQ(value(titledPath + u"/hasCloseButton"), u"1");
    EXPECT_EQ(value(titledPath + u"/minimized"), u"0");
    titled.setMinimized(true);
    // The value follows the window without any new report to the listener.
    EXPECT_EQ(value(titledPath + u"/minimized"), u"1");
    ScriptHookMethodResult closed = call(titledPath + u"/close", TestStringMap{});
    // The text for windows is "Succeeded", while messages answer "Success".
    EXPECT_EQ(Text(closed.value()), u"Succeeded");
    EXPECT_EQ(titled.closeRequests, 1);
    // A window without an element container cannot be closed.
    char plainName[40];
    std::snprintf(plainName, sizeof plainName, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(
                                                            static_cast<PiGuiWindow*>(&plain))));
    const std::u16string plainPath = u"/client/windows/" + std::u16string(plainName, plainName + std::strlen(plainName));
    EXPECT_EQ(value(plainPath + u"/titleBarText"), u"");  // no title bar
    EXPECT_EQ(value(plainPath + u"/hasCloseButton"), u"0");
    plain.setGuiWindowVisible(true);
    EXPECT_EQ(value(plainPath + u"/visible"), u"1");
    plain.setGuiWindowVisible(false);
    EXPECT_EQ(value(plainPath + u"/visible"), u"0");
    ScriptHookMethodResult refused = call(plainPath + u"/close", TestStringMap{});
    EXPECT_EQ(refused.errorCode(), 1u);
    EXPECT_EQ(Text(refused.errorMessage()), u"Failed");

    // The window object still exists here: the node goes because of the report, not because the
    // window was destroyed.
    windows.listener->onGuiWindowRemoved(&titled);
    EXPECT_FALSE(exists(titledPath));
    EXPECT_EQ(childNames(u"/client/windows").size(), 1u);
    windows.listener->onGuiWindowRemoved(&titled);  // twice: nothing more
    EXPECT_EQ(childNames(u"/client/windows").size(), 1u);
    // Both windows are locals that are destroyed before TearDown() deletes the hooks, so each one
    // is reported as removed before the test ends.
    windows.listener->onGuiWindowRemoved(&plain);
    EXPECT_TRUE(childNames(u"/client/windows").empty());
}

}  // namespace
