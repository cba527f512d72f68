// The script packages of the browser windows on the real script engine: the records of a window
// request, the environment names and constants, the transition manager and the spawner (the
// spawner's double stands in for the manager).
#include "Gra/Graster.h"
#include "OutZamta/MockOutZamtaWindowSpawner.h"
#include "OutZamta/OutZamtaNavigationBar.h"
#include "OutZamta/OutZamtaWindow.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <vector>

namespace {

// The engine's text of a failed check: the wrapper's message (without its "#f"/"#v" mark) and
// then the details of the offending argument.
::testing::AssertionResult FailsWith(const std::string& error, const std::string& message)
{
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test that does not scan the rest of the text.
    if (error.rfind(message, 0) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error \"" << error << "\" does not begin with \"" << message << "\"";
}

// Covers the registration of the four packages and the names their closes take away. The second
// argument of ExpectPackageFiled is the expected level: 0 for OutZamta and the double, 1 for the
// two interface packages.
TEST(OutZamtaBindingPackages, AreFiledAtTheirLevelsAndTheirClosesRemoveTheirNames)
{
    ExpectPackageFiled("OutZamta", 0);
    ExpectPackageFiled("PiOutZamtaTransitionManager", 1);
    ExpectPackageFiled("PiOutZamtaWindowSpawner", 1);
    ExpectPackageFiled("MockOutZamtaWindowSpawner", 0);
    // The names are spelled out by hand, so a binding added to the package is covered here once it
    // is added to this list as well.
    ExpectCloseRemoves("OutZamta",
                       {"OutZamtaWindowSpawnerEnvName", "OutZamtaTransitionManagerEnvName",
                        "OutZamtaTransitionNotifierEnvName", "OutZamtaPositionAdvice", "newOutZamtaPositionAdvice",
                        "deleteOutZamtaPositionAdvice", "OutZamtaTransitionNotifyIdNull",
                        "OutZamtaDefaultPositionAdviceSourceIdNull", "OutZamtaWindowIdNull", "OutZamtaClientStateNull",
                        "OutZamtaClientStateOutZamta", "OutZamtaClientStateInZamta", "OutZamtaWindowTypeNull",
                        "OutZamtaWindowTypeOutZamta", "OutZamtaWindowTypeTransZamta",
                        "OutZamtaPositionRecordNameLength", "OutZamtaWindowIdNameLength", "OutZamtaMaxWindowsAllowed",
                        "OutZamtaWindowFlagUseAdvice", "OutZamtaWindowFlagNoNavigationBar",
                        "OutZamtaWindowFlagNoCloseButton", "OutZamtaWindowFlagHasEditBox",
                        "OutZamtaWindowFlagNoMinimizeButton", "OutZamtaWindowCreator", "castToOutZamtaWindowCreator",
                        "OutZamtaManagerPositionRecordParentTypeDesktop",
                        "OutZamtaManagerPositionRecordParentTypeViewport",
                        "OutZamtaManagerPositionRecordParentTypeBoth", "OutZamtaWindowParentTypeDesktop",
                        "OutZamtaWindowParentTypeViewport", "NewOutZamtaManager", "NewOutZamtaWindow",
                        "NewOutZamtaNavigationBar"});
    ExpectCloseRemoves("PiOutZamtaTransitionManager",
                       {"PixOutZamtaTransitionManager", "castToPixOutZamtaTransitionManager"});
    // The interface and its double are closed together, and the names of both are then expected to
    // be gone.
    ExpectClosesRemove({"MockOutZamtaWindowSpawner", "PiOutZamtaWindowSpawner"},
                       {"PixOutZamtaWindowSpawner", "castToPixOutZamtaWindowSpawner", "MockOutZamtaWindowSpawner",
                        "castToMockOutZamtaWindowSpawner"});
}

class OutZamtaBindingsTest : public ScriptEngineFixture
{
protected:
    // The base fixture is set up first because start() belongs to it; engine is then valid for the
    // test body.
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    // The creator is deleted before the base teardown, while the engine can still be asked for W.
    // The value comes back untyped and the cast is unchecked, so a test must keep nothing but a
    // heap-made creator in W, and must not overwrite it with a second one or the first leaks.
    void TearDown() override
    {
        // Scripts cannot free a creator; the test does it for the global W.
        delete static_cast<OutZamtaWindowCreator*>(static_cast<void*>(engine->getGlobal("W")));
        ScriptEngineFixture::TearDown();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(OutZamtaBindingsTest, TheConstantsAndEnvironmentNamesHaveTheirValues)
{
    // Each expression is evaluated in the script and compared as text. Several constants are
    // joined into one string, so 0, 1 and 2 read "012"; a comma is put in where digits could run
    // together, as in "1248,16" for the flags 1, 2, 4, 8 and 16.
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"OutZamtaWindowSpawnerEnvName", "outZamtaWindowSpawner"},
        {"OutZamtaTransitionManagerEnvName", "outZamtaTransitionManager"},
        {"OutZamtaTransitionNotifierEnvName", "outZamtaTransitionNotifier"},
        {"OutZamtaTransitionNotifyIdNull + OutZamtaDefaultPositionAdviceSourceIdNull + OutZamtaWindowIdNull", "0"},
        {"OutZamtaClientStateNull .. OutZamtaClientStateOutZamta .. OutZamtaClientStateInZamta", "012"},
        {"OutZamtaWindowTypeNull .. OutZamtaWindowTypeOutZamta .. OutZamtaWindowTypeTransZamta", "012"},
        {"OutZamtaPositionRecordNameLength .. ',' .. OutZamtaWindowIdNameLength", "64,64"},
        {"OutZamtaMaxWindowsAllowed", "10"},
        {"OutZamtaWindowFlagUseAdvice .. OutZamtaWindowFlagNoNavigationBar .. OutZamtaWindowFlagNoCloseButton .. "
         "OutZamtaWindowFlagHasEditBox .. ',' .. OutZamtaWindowFlagNoMinimizeButton",
         "1248,16"},
        {"OutZamtaManagerPositionRecordParentTypeDesktop .. OutZamtaManagerPositionRecordParentTypeViewport .. "
         "OutZamtaManagerPositionRecordParentTypeBoth",
         "012"},
        {"OutZamtaWindowParentTypeDesktop .. OutZamtaWindowParentTypeViewport", "01"},
    };
    // The expression is streamed into the failure text, since the cases share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(engine, c.expression), c.value) << c.expression;
}

TEST_F(OutZamtaBindingsTest, TheEnvironmentNamesCannotBeAssigned)
{
    const std::string error = ErrorOf(engine, "OutZamtaWindowSpawnerEnvName = 'mine'");
    // Looks for the phrase anywhere in the message, so whatever the engine puts around it does not
    // matter. The read that follows shows that the refused assignment left the value as it was.
    EXPECT_NE(error.find("value of const variable cannot be changed"), std::string::npos) << error;
    EXPECT_EQ(Eval(engine, "OutZamtaWindowSpawnerEnvName"), "outZamtaWindowSpawner");
}

TEST_F(OutZamtaBindingsTest, AnAdviceIsMadeOfItsFiveValuesTruncatedTowardZero)
{
    // The fractions are chosen to tell truncation from rounding: 10.9 gives 10 and not 11, and
    // -3.7 gives -3 where rounding down would give -4.
    RunOk(engine, "A = OutZamtaPositionAdvice:new(10.9, -3.7, 640, 480, 1)");
    EXPECT_EQ(Eval(engine, "A.x .. ',' .. A.y .. ',' .. A.width .. ',' .. A.height"), "10,-3,640,480");
    EXPECT_EQ(Eval(engine, "A.clientDimensions"), "1");
    // For the last argument 0 and nil both mean false, and a false value reads back as nil, a true
    // one as 1.
    RunOk(engine, "B = OutZamtaPositionAdvice:new(1, 2, 3, 4, 0); C = OutZamtaPositionAdvice:new(1, 2, 3, 4, nil)");
    EXPECT_EQ(Eval(engine, "B.clientDimensions"), "nil");
    EXPECT_EQ(Eval(engine, "C.clientDimensions"), "nil");
    // The fifth value may be nil but may not be left out; four arguments are refused.
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "OutZamtaPositionAdvice:new(1, 2, 3, 4)"),
                          "error in function 'new'. in func toluaI_OutZamta_OutZamtaPositionAdvice_new00"));
    // Assigning a field truncates just as the constructor does, so 99.5 is stored as 99. B is
    // deleted here and must not be deleted again below.
    RunOk(engine, "A.width = 99.5; deleteOutZamtaPositionAdvice(B); D = newOutZamtaPositionAdvice()");
    EXPECT_EQ(Eval(engine, "A.width"), "99");
    // The delete function needs its argument; this failed call frees nothing.
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "deleteOutZamtaPositionAdvice()"),
              "error in function 'deleteOutZamtaPositionAdvice'. in func "
              "toluaI_OutZamta_deleteOutZamtaPositionAdvice00"));
    // Releases the three advices still alive, so each of the four is deleted exactly once.
    RunOk(engine, "deleteOutZamtaPositionAdvice(A); deleteOutZamtaPositionAdvice(C); deleteOutZamtaPositionAdvice(D)");
}

TEST_F(OutZamtaBindingsTest, ANewCreatorHasNoNameAddressOrUser)
{
    // Stored in W so that TearDown frees it.
    RunOk(engine, "W = OutZamtaWindowCreator:new()");
    EXPECT_EQ(Eval(engine, "W.idName_"), "nil");
    EXPECT_EQ(Eval(engine, "W.urlString_"), "nil");
    EXPECT_EQ(Eval(engine, "W.user_"), "nil");
    EXPECT_EQ(Eval(engine, "W.flags_"), "0");
    // The check fails with neither a text name nor an interned one; nil is how the script sees
    // false.
    EXPECT_EQ(Eval(engine, "W:nameCheck()"), "nil");
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "OutZamtaWindowCreator:new(1)"),
                          "error in function 'new'. in func toluaI_OutZamta_OutZamtaWindowCreator_new00"));
}

TEST_F(OutZamtaBindingsTest, TheCreatorsNameIsItsTextNameElseItsInternedName)
{
    // This creator lives on the stack, so it is published as V: under the name W, TearDown would
    // delete an object that was never allocated with new.
    OutZamtaWindowCreator creator;
    creator.idNameId_ = StringId(u"Zamta_Map");
    engine->setGlobalUserType("V", &creator, "OutZamtaWindowCreator");
    // idName_ is still null here, so the name falls back to the interned one.
    EXPECT_EQ(Eval(engine, "V:getIdName()"), "Zamta_Map");
    EXPECT_EQ(Eval(engine, "V:nameCheck()"), "1");
    // An empty text name is not the same as none. It takes the place of the interned name, so
    // getIdName() gives an empty string and the check fails although idNameId_ still holds
    // Zamta_Map.
    RunOk(engine, "V.idName_ = ''");
    EXPECT_EQ(Eval(engine, "V:nameCheck()"), "nil");
    EXPECT_EQ(Eval(engine, "V:getIdName()"), "");
    // The text name wins over the interned Zamta_Map, seen alike from the script and from C++.
    RunOk(engine, "V.idName_ = 'Zamta_Help'");
    EXPECT_EQ(Eval(engine, "V.idName_"), "Zamta_Help");
    EXPECT_EQ(std::u16string(creator.getIdName()), u"Zamta_Help");
    EXPECT_TRUE(creator.nameCheck());
    // Without an interned name the creator does not pass.
    creator.idNameId_ = StringId();
    EXPECT_EQ(Eval(engine, "V:nameCheck()"), "nil");
}

TEST_F(OutZamtaBindingsTest, FlagsAddressAndAdviceOfACreator)
{
    // The largest 32-bit value must come back unchanged; a signed conversion on the way would turn
    // it into a negative number.
    RunOk(engine, "W = OutZamtaWindowCreator:new(); W.flags_ = 4294967295");
    EXPECT_EQ(Eval(engine, "W.flags_"), "4294967295");
    RunOk(engine, "W.flags_ = 10");
    OutZamtaWindowCreator* creator = static_cast<OutZamtaWindowCreator*>(static_cast<void*>(engine->getGlobal("W")));
    ASSERT_NE(creator, nullptr);
    // 10 is 2 + 8, so two separate flag bits arrive in the one field.
    EXPECT_EQ(creator->flags_, 2u | 8u);
    // The script assigns plain text and the field holds it as a StringId; it reads back as text.
    RunOk(engine, "W.urlStringId_ = 'http://example.com/page'");
    EXPECT_EQ(Eval(engine, "W.urlStringId_"), "http://example.com/page");
    EXPECT_EQ(std::u16string(creator->urlStringId_.chars()), u"http://example.com/page");
    // advice_ reads as a view into the creator; assigning copies.
    RunOk(engine, "W.advice_.width = 321; O = OutZamtaPositionAdvice:new(1, 2, 30, 40, 1); W.advice_ = O; O.width = 5");
    // The width went from 321 to O's 30 when O was assigned, and the later O.width = 5 stayed in
    // O, which proves the copy.
    EXPECT_EQ(Eval(engine, "W.advice_.width .. ',' .. W.advice_.height .. ',' .. O.width"), "30,40,5");
    EXPECT_EQ(creator->advice_.width, 30);
    // Writing through the view still reaches the creator after a whole advice has been assigned.
    RunOk(engine, "W.advice_.width = 77");
    EXPECT_EQ(creator->advice_.width, 77);
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "W.flags_ = 'many'"),
                          "invalid type in variable assignment. in func toluaI_set_OutZamta_OutZamtaWindowCreator_flags_"));
    // The refused assignment above did not touch the field, which keeps the 10 set earlier.
    EXPECT_EQ(Eval(engine, "W.flags_"), "10");
    // urlString_ has no setter: the creator's address is not changed by a script.
    ErrorOf(engine, "W.urlString_ = 'x'");
    EXPECT_EQ(creator->urlString_, nullptr);
    // O belongs to the script and is deleted by hand; W is left to TearDown.
    RunOk(engine, "deleteOutZamtaPositionAdvice(O)");
}

// Counts as the GUI manager keeps them: requests never below zero, one control-key flag.
struct CountingTransitionManager final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    // Records the request without changing state, so outZamtaClientState() goes on returning its
    // preset value.
    void requestSetOutZamtaClientState(u32 s) override { requested.push_back(s); }
    bool clientIdle() override { return idle; }
    void addVeilSuppressRequest() override { ++veil; }
    // Stops at zero, so a surplus removal cannot cancel a later request: remove then add leaves 1,
    // not 0.
    void removeVeilSuppressRequest() override { veil = veil > 0 ? veil - 1 : 0; }
    bool veilSuppressed() override { return veil > 0; }
    // A flag and not a count: two additions are undone by a single removal, unlike the veil
    // requests.
    void addControlKeySuppressRequest() override { controlKeys = true; }
    void removeControlKeySuppressRequest() override { controlKeys = false; }
    bool controlKeySuppressed() override { return controlKeys; }
    u32 state = 1;
    bool idle = true;
    int veil = 0;
    bool controlKeys = false;
    std::vector<u32> requested;
};

TEST_F(OutZamtaBindingsTest, ScriptsReachTheTransitionManager)
{
    CountingTransitionManager manager;
    // The pointer is converted to the interface before it is handed over, because the engine is
    // given a type name and an address and cannot adjust the pointer itself.
    engine->setGlobalUserType("G", static_cast<PixOutZamtaTransitionManager*>(&manager), "PixOutZamtaTransitionManager");
    // The number is truncated, so 2.9 arrives as 2, which is OutZamtaClientStateInZamta.
    RunOk(engine, "T = castToPixOutZamtaTransitionManager(G); T:requestSetOutZamtaClientState(2.9)");
    EXPECT_EQ(manager.requested, std::vector<u32>{OutZamtaClientStateInZamta});
    const std::string wrongState = ErrorOf(engine, "T:requestSetOutZamtaClientState('in')");
    EXPECT_TRUE(FailsWith(wrongState, "error in function 'requestSetOutZamtaClientState'. in func "
                          "toluaI_PiOutZamtaTransitionManager_PixOutZamtaTransitionManager_"
                          "requestSetOutZamtaClientState00"));
    // Still the one request from before: a wrong argument type is refused before the manager is
    // called.
    EXPECT_EQ(manager.requested.size(), 1u);
    // Gives the double's preset 1, not the requested 2, since requests are merely recorded.
    EXPECT_EQ(Eval(engine, "T:outZamtaClientState()"), "1");
    // A surplus argument is an error too, not something quietly ignored.
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "T:outZamtaClientState(1)"),
              "error in function 'outZamtaClientState'. in func "
              "toluaI_PiOutZamtaTransitionManager_PixOutZamtaTransitionManager_outZamtaClientState00"));
    RunOk(engine, "T:addVeilSuppressRequest()");
    EXPECT_EQ(Eval(engine, "T:veilSuppressed()"), "1");
    // One removal balances the one addition, bringing the count back to zero and the answer to
    // nil.
    RunOk(engine, "T:removeVeilSuppressRequest()");
    EXPECT_EQ(Eval(engine, "T:veilSuppressed()"), "nil");
    RunOk(engine, "T:addControlKeySuppressRequest()");
    EXPECT_EQ(Eval(engine, "T:controlKeySuppressed()"), "1");
    EXPECT_EQ(Eval(engine, "T:clientIdle()"), "1");
    // No window: the manager is told of none.
    RunOk(engine, "T:setOutZamtaFocus(nil)");
    // Called with a dot, so the first nil takes the place of the object itself. That gives the
    // 'self' message, a different form from the one for wrong argument types, and it is compared
    // in full.
    EXPECT_EQ(ErrorOf(engine, "T.setOutZamtaFocus(nil, nil)"),
              "invalid 'self' in function 'setOutZamtaFocus' in func "
              "toluaI_PiOutZamtaTransitionManager_PixOutZamtaTransitionManager_setOutZamtaFocus00");
}

// The spawner's operations reach it as the table of each binding says, through its interface
// (S) and as the double itself (M).
class OutZamtaSpawnerBindingsTest : public OutZamtaBindingsTest
{
protected:
    // The base SetUp has to run first, as it sets engine. S and M refer to the same mock, so a
    // call through either lands in one list; the mock is a member and is still alive while
    // TearDown runs.
    void SetUp() override
    {
        OutZamtaBindingsTest::SetUp();
        engine->setGlobalUserType("S", static_cast<PixOutZamtaWindowSpawner*>(&mock), "PixOutZamtaWindowSpawner");
        engine->setGlobalUserType("M", &mock, "MockOutZamtaWindowSpawner");
    }
    MockOutZamtaWindowSpawner mock;
};

TEST_F(OutZamtaSpawnerBindingsTest, SpawnBrowserWithOrWithoutAnAddress)
{
    for (const char* self : {"S", "M"}) {
        // Cleared for each round, so the calls made through S cannot satisfy the check for M.
        mock.calls.clear();
        const std::string s(self);
        // The address may be left out, which the double records as nil, and a number is accepted
        // as its text, so 5 becomes "5".
        RunOk(engine, s + ":spawnBrowser(); " + s + ":spawnBrowser('http://a.test/'); " + s + ":spawnBrowser(5)");
        EXPECT_EQ(mock.calls, (std::vector<std::string>{"spawnBrowser(nil)", "spawnBrowser(\"http://a.test/\")",
                                                        "spawnBrowser(\"5\")"}))
            << self;
    }
    // The message names the package and class whose binding ran, so S and M report different
    // function names for the same mistake.
    const char* first = "error in function 'spawnBrowser'. in func "
                        "toluaI_PiOutZamtaWindowSpawner_PixOutZamtaWindowSpawner_spawnBrowser00";
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "S:spawnBrowser({})"), first));
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "S:spawnBrowser('a', 'b')"), first));
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "M:spawnBrowser({})"),
              "error in function 'spawnBrowser'. in func "
              "toluaI_MockOutZamtaWindowSpawner_MockOutZamtaWindowSpawner_spawnBrowser00"));
    // Three calls remain from the M round; none of the refused ones reached the double.
    EXPECT_EQ(mock.calls.size(), 3u);
}

TEST_F(OutZamtaSpawnerBindingsTest, NamedWindowsAndTheirFlagDefault)
{
    // The text comes back as the return value, and the double logs the call as a plain
    // spawnBrowser.
    EXPECT_EQ(Eval(engine, "S:spawnBrowserSid('page-one')"), "page-one");
    // Without its last argument the call passes true; the next line gives 0 and passes false.
    RunOk(engine, "S:createOrReuseOutZamtaWindowWithId('Zamta_Help', 'Help', 'http://h.test/')");
    RunOk(engine, "S:createOrReuseOutZamtaWindowWithId('Zamta_Help', 'Help', 'http://h.test/', 0)");
    RunOk(engine, "M:createOrReuseOutZamtaWindow('Zamta_Map', 'http://m.test/')");
    // The address, unlike the flag, has no default.
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "S:createOrReuseOutZamtaWindow('Zamta_Map')"),
              "error in function 'createOrReuseOutZamtaWindow'. in func "
              "toluaI_PiOutZamtaWindowSpawner_PixOutZamtaWindowSpawner_createOrReuseOutZamtaWindow00"));
    RunOk(engine, "S:spawnPlugin('Stage', 'a=1', 'Zamta_Stage')");
    // The list is in call order, and the refused call above has no entry in it.
    EXPECT_EQ(mock.calls,
              (std::vector<std::string>{
                  "spawnBrowser(\"page-one\")",
                  "createOrReuseOutZamtaWindowWithId(\"Zamta_Help\", \"Help\", \"http://h.test/\", true)",
                  "createOrReuseOutZamtaWindowWithId(\"Zamta_Help\", \"Help\", \"http://h.test/\", false)",
                  "createOrReuseOutZamtaWindow(\"Zamta_Map\", \"http://m.test/\", true)",
                  "spawnPlugin(\"Stage\", \"a=1\", \"Zamta_Stage\")"}));
    // The double keeps the last request as a creator.
    EXPECT_EQ(Eval(engine, "M.lastCreator_:getIdName() .. ' ' .. M.lastCreator_.urlString_"),
              "Zamta_Map http://m.test/");
}

TEST_F(OutZamtaSpawnerBindingsTest, CreatorsWindowsAndTheViewsArea)
{
    RunOk(engine, "W = OutZamtaWindowCreator:new(); W.idName_ = 'Zamta_Shop'; W.flags_ = 9");
    // The double opens no window; its null result reaches the script as nil.
    EXPECT_EQ(Eval(engine, "S:newOutZamtaWindow(W)"), "nil");
    RunOk(engine, "S:newOrReuseOutZamtaWindow(W)");
    // The 9 set in the script arrives whole, flags 1 and 8 together.
    EXPECT_EQ(mock.lastCreator_.flags_, 9u);
    EXPECT_EQ(std::u16string(mock.lastCreator_.getIdName()), u"Zamta_Shop");
    // A nil creator is refused: there is no record to hand on.
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "S:newOrReuseOutZamtaWindow(nil)"),
              "invalid 'creator' in function 'newOrReuseOutZamtaWindow' in func "
              "toluaI_PiOutZamtaWindowSpawner_PixOutZamtaWindowSpawner_newOrReuseOutZamtaWindow00"));
    // Sets the answer the double gives, so the next check shows that a true result reads as 1.
    mock.nonMinimized = true;
    EXPECT_EQ(Eval(engine, "S:hasNonMinimizedOutZamtaWindows()"), "1");
    GraPointRect rect{5, 6, 70, 80};
    // Registered under the const type name, with the rectangle staying on this test's stack while
    // the script uses it.
    engine->setGlobalUserType("R", &rect, "const GraPointRect");
    EXPECT_EQ(Eval(engine, "M:outZamtaWindowsObscureArea(R)"), "nil");
    // Four different numbers are used so that swapped fields would show up in the recorded text.
    EXPECT_EQ(mock.calls.back(), "outZamtaWindowsObscureArea(5, 6, 70, 80)");
}

TEST_F(OutZamtaSpawnerBindingsTest, TheDoublesLastCreatorIsACopyReadInPlace)
{
    // W is changed after it has been assigned to the double, so a shared record would show 2 and
    // the second address instead of 8 and the first.
    RunOk(engine, "W = OutZamtaWindowCreator:new(); W.urlStringId_ = 'http://one.test/'; W.flags_ = 8;"
                  "M.lastCreator_ = W; W.flags_ = 2; W.urlStringId_ = 'http://two.test/'");
    EXPECT_EQ(mock.lastCreator_.flags_, 8u);
    EXPECT_EQ(std::u16string(mock.lastCreator_.urlStringId_.chars()), u"http://one.test/");
    // Reading goes the other way: L refers to the double's own record, so writing through it, even
    // into the nested advice, changes the mock.
    RunOk(engine, "L = M.lastCreator_; L.flags_ = 16; L.advice_.height = 250");
    EXPECT_EQ(mock.lastCreator_.flags_, 16u);
    EXPECT_EQ(mock.lastCreator_.advice_.height, 250);
    EXPECT_TRUE(FailsWith(ErrorOf(engine, "M.lastCreator_ = 5"),
              "invalid type in variable assignment. in func "
              "toluaI_set_MockOutZamtaWindowSpawner_MockOutZamtaWindowSpawner_lastCreator_"));
    // The double passes where the interface is asked for.
    RunOk(engine, "castToPixOutZamtaWindowSpawner(M):spawnBrowser('http://c.test/')");
    EXPECT_EQ(mock.calls.back(), "spawnBrowser(\"http://c.test/\")");
}

TEST_F(OutZamtaBindingsTest, TheWindowAndBarFactoriesMakeFrozenObjectsTheScriptFreesThroughDeleteMe)
{
    RunOk(engine, "Win = NewOutZamtaWindow(); Bar = NewOutZamtaNavigationBar()");
    // The script's value is an untyped address, so the cast must name the very type the factory
    // returns.
    auto* window = static_cast<PoxOutZamtaWindow*>(static_cast<void*>(engine->getGlobal("Win")));
    auto* bar = static_cast<PoxOutZamtaNavigationBar*>(static_cast<void*>(engine->getGlobal("Bar")));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(static_cast<void*>(window), static_cast<void*>(bar));
    EXPECT_EQ(window->runMode(), RunModeFrozen);
    EXPECT_EQ(bar->runMode(), RunModeFrozen);
    // Nothing is open or built yet.
    EXPECT_EQ(window->outZamtaWindow(), nullptr);
    // Before the bar is built there is no address box: the element id is null and the width is -1,
    // not 0.
    EXPECT_EQ(bar->addressBoxElementId(), nullptr);
    EXPECT_EQ(bar->addressBoxWidth(), -1);
    // Each call makes a new object.
    RunOk(engine, "Win2 = NewOutZamtaWindow()");
    auto* second = static_cast<PoxOutZamtaWindow*>(static_cast<void*>(engine->getGlobal("Win2")));
    EXPECT_NE(second, window);
    // Each factory call left one reference with its creator, so the three objects are released one
    // by one; TearDown looks after W alone.
    second->deleteMe();
    window->deleteMe();
    bar->deleteMe();
}

} // namespace
