// The record transport's script package on the real engine: a manager made and set operating by a
// script registers with the channel's services, refuses to send without a channel, checks its
// arguments and is released by the script.
#include "Script/test/ScriptEngineTestSupport.h"

#include "CallClient/CallManager1.h"
#include "CallClient/CallMessageTransportManager.h"
#include "CallMessage/CallMessage.h"
#include "MemoryChannelEnd.h"

#include <memory>

namespace {

// Runs short scripts on the real engine and checks the outcome twice, by values read back as text
// and by looking at the C++ objects behind the script's globals. Both fixtures here run the shared
// set-up first and then publish C++ objects as typed globals. The first drives a transport manager
// that the script makes itself; the second drives a call manager already set operating. Clearing a
// script variable does not free a manager, so a test that makes one also releases it with
// deleteMe, from the script or from C++.
class CallClientBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        // The pointer is converted to the interface named in the string before it is handed over,
        // so the address is right for the type under which the bindings read it back.
        system->setGlobalUserType("SERVICES", static_cast<PixEtpServiceManager*>(&services), "PixEtpServiceManager");
        system->setGlobalUserType("RECORD", record.get(), "CallMessage");
    }
    PoxCallMessageTransportManager* manager(const char* global)
    {
        // The cast passes through void*, so nothing checks the type: the global must hold a
        // PoxCallMessageTransportManager and not one of its other faces.
        return static_cast<PoxCallMessageTransportManager*>(static_cast<void*>(system->getGlobal(global)));
    }

    MemoryChannelServices services;
    // Owned by the fixture throughout: the sends tried with it are refused, so it is never handed
    // over. Group 5 and doid 6 differ so that mixed-up fields would show.
    std::unique_ptr<CallMessage> record{NewCallMessageTypeInviteAccept(5, 6)};
};

TEST(CallClientPackage, IsFiledAtLevelOneWithItsCloseAtFour)
{
    ExpectPackageFiled("CallClient", 1);
}

TEST_F(CallClientBindings, AScriptMakesAnOperatingManagerThatRefusesToSendWithoutAChannel)
{
    RunOk(system, "T = NewCallMessageTransportManager(); FIRST = T:runMode()\n"
                  "T:setEtpServiceManager(SERVICES); T:setCallMessageReceiver(nil); T:setConnectionNotify(nil)\n"
                  "T:setRunMode(RunModeOperating); MODE = T:runMode()\n"
                  "S = T:transmitter(); S:setCallMessageSinkReadyNotify(nil); SENT = S:receiveCallMessage(RECORD)");
    EXPECT_EQ(Eval(system, "FIRST"), "2");
    EXPECT_EQ(Eval(system, "MODE"), "3");
    EXPECT_EQ(Eval(system, "tolua.type(T) .. ',' .. tolua.type(S)"), "PoxCallMessageTransportManager,PixCallMessageSink");
    // The refusal that C++ sees as false reaches the script as nil.
    EXPECT_EQ(Eval(system, "SENT"), "nil");

    PoxCallMessageTransportManager* made = manager("T");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runMode(), RunModeOperating);
    // Operating: its service face is registered with the channel's services.
    ASSERT_EQ(services.services.size(), 1u);
    // Compared as bare addresses: the script's S is the manager's own transmitter, not a copy made
    // for the script.
    EXPECT_EQ(static_cast<void*>(system->getGlobal("S")), static_cast<void*>(made->transmitter()));
    // No channel has opened: the transmitter refuses the record and leaves it to the caller.
    EXPECT_FALSE(made->transmitter()->receiveCallMessage(record.get()));
    // Read after two refused sends, one from the script and one from C++; the record must still be
    // whole.
    EXPECT_EQ(record->type_, CallMessageTypeInviteAccept);
    EXPECT_EQ(record->groupId, 5u);

    // Released by the script: it leaves the channel's services.
    RunOk(system, "T:deleteMe(); T = nil; S = nil");
    // The script clears T and S in the same chunk as deleteMe, so no global goes on naming the
    // released manager.
    EXPECT_TRUE(services.services.empty());
}

TEST_F(CallClientBindings, ArgumentsOfTheWrongTypeAreRefused)
{
    RunOk(system, "T = NewCallMessageTransportManager()");
    // The colon call passes T as argument 1, so the first argument written in the brackets is
    // reported as #2.
    EXPECT_EQ(ErrorOf(system, "T:setEtpServiceManager(RECORD)"),
              "error in function 'setEtpServiceManager'. in func "
              "toluaI_CallClient_PoxCallMessageTransportManager_setEtpServiceManager00\n"
              "     argument #2 is 'CallMessage'; 'PixEtpServiceManager' expected.\n");
    EXPECT_EQ(ErrorOf(system, "T:transmitter():receiveCallMessage(SERVICES)"),
              "error in function 'receiveCallMessage'. in func "
              "toluaI_CallClient_PixCallMessageSink_receiveCallMessage00\n"
              "     argument #2 is 'PixEtpServiceManager'; 'CallMessage' expected.\n");
    EXPECT_TRUE(services.services.empty());
    RunOk(system, "T:deleteMe()");
}

TEST(CallClientPackage, CloseRemovesTheGlobals)
{
    ExpectClosesRemove({"CallClient"}, {"PixCallMessageSink", "castToPixCallMessageSink", "PoxCallMessageTransportManager",
                                        "castToPoxCallMessageTransportManager", "NewCallMessageTransportManager"});
}

}  // namespace

namespace {

class CallManagerBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        calls->setRunMode(RunModeOperating);
        // The script gets the PixCallManager face; the pilot and incoming records are supplied
        // from C++ through calls.
        system->setGlobalUserType("CALLS", calls->callManager(), "PixCallManager");
    }
    void TearDown() override
    {
        // Released before the base tears down, the reverse of the order in SetUp.
        calls->deleteMe();
        SharedStatesFixture::TearDown();
    }
    PoxCallManager1* calls = NewCallManager1();
};

TEST(CallManagerPackages, AreFiledAtTheirLevels)
{
    ExpectPackageFiled("PiCallClientNotify", 1);
    ExpectPackageFiled("LuaTrampForPixCallClientNotify", 2);
    ExpectPackageFiled("PiCallManager", 1);
    ExpectClosesRemove({"CallClient"}, {"NewCallManager1", "NewCallMessageTransportManager", "CallAutoAcceptAll"});
    ExpectClosesRemove({"LuaTrampForPixCallClientNotify"},
                       {"DeriveFromPixCallClientNotify", "DeleteTrampPixCallClientNotify"});
}

TEST_F(CallManagerBindings, TheNumbersOfThePreferencesAndTheMakers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"CallClientNotifyIdNull", "0"}, {"CallAutoAcceptNone", "0"}, {"CallAutoAcceptBuddies", "1"},
        {"CallAutoAcceptAll", "2"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval(system, c.first), c.second) << c.first;
    RunOk(system, "M = NewCallManager1(); KIND = tolua.type(M)");
    EXPECT_EQ(Eval(system, "KIND"), "PoxCallManager1");
    // The script does not own it.
    auto* made = static_cast<PoxCallManager1*>(static_cast<void*>(system->getGlobal("M")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runMode(), RunModeFrozen);
    RunOk(system, "M = nil");
    // Setting M to nil left the object alive, so this pointer is still valid and the release falls
    // to the test.
    made->deleteMe();
}

TEST_F(CallManagerBindings, StartCallGivesItsResultTheDoidAndTheText)
{
    // Without the pilot's avatar the call is refused (1); the doid and the text come back.
    RunOk(system, "function COUNT(...) return arg.n end\n"
                  "R, D, T = CALLS:startCall(1, 300, 'fact=1')\nN = COUNT(CALLS:startCall(1, 300, 'x'))");
    // The doid and the text follow the result as extra return values, which is why COUNT finds
    // three.
    EXPECT_EQ(Eval(system, "R .. ',' .. D .. ',' .. T"), "1,300,fact=1");
    EXPECT_EQ(Eval(system, "N"), "3");
    // More than one invitee cannot be named by a script.
    RunOk(system, "R2 = CALLS:startCall(2, 300, 'x', false, true, nil, 'Name')");
    EXPECT_EQ(Eval(system, "R2"), "1");
    RunOk(system, "A = COUNT(CALLS:addPersonToCall(5, 6, 'details'))\n"
                  "B = COUNT(CALLS:removePersonFromCall(5, 6))\nTEXT = CALLS:addPersonToCall(5, 6, 'd')");
    // Adding a person returns one value, the details text; removing one returns nothing, so its
    // count is 0.
    EXPECT_EQ(Eval(system, "A .. ',' .. B .. ',' .. TEXT"), "1,0,d");
    EXPECT_EQ(Eval(system, "CALLS:callDescription(12345) .. ',' .. CALLS:callOwner(12345)"), "Ended IM,0");
    EXPECT_EQ(Eval(system, "CALLS:newUserCallAllowed() .. ',' .. CALLS:numNonZoneCalls()"), "1,0");
    RunOk(system, "CALLS:setAutoAcceptPref(CallAutoAcceptAll); CALLS:setProfanityFilterPref(false)");
    EXPECT_EQ(calls->callManager()->autoAcceptPref(), CallAutoAcceptAll);
    EXPECT_FALSE(calls->callManager()->profanityFilterPref());
}

TEST_F(CallManagerBindings, AScriptListenerHearsOfCalls)
{
    RunOk(system, "ADDED = ''\n"
                  "L = DeriveFromPixCallClientNotify({ onCallAdded = function(self, g) ADDED = ADDED .. g .. ';' end })\n"
                  "ID = CALLS:addCallClientNotify(L.PixCallClientNotify)");
    EXPECT_NE(Eval(system, "ID"), "0");
    // The pilot comes first, because a conversation that arrives without one waits and would not
    // be reported yet.
    calls->setPilotDoid(100);
    std::unique_ptr<CallMessage> open(NewCallMessageTypeNewConversation(42, CallInitiationIdNull, 300, 301, false,
                                                                        true, nullptr, u""));
    // release() gives the record up to the receiver, so the unique_ptr must not delete it as well.
    calls->callMessageReceiver()->receiveCallMessage(open.release());
    EXPECT_EQ(Eval(system, "ADDED"), "42;");
    EXPECT_EQ(Eval(system, "CALLS:nthCallIdentifier(0) .. ',' .. CALLS:callOwner(42)"), "42,300");
    // The listener leaves the manager before its trampoline is deleted; in the other order the
    // manager would hold a pointer to a deleted object.
    RunOk(system, "CALLS:removeCallClientNotify(ID)\n"
                  "DeleteTrampPixCallClientNotify(L.OrigLuaTrampForPixCallClientNotify)");
}

}  // namespace
