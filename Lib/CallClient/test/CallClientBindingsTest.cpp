// The record transport's script package on the real engine: a manager made and set operating by a
// script registers with the channel's services, refuses to send without a channel, checks its
// arguments and is released by the script.
#include "Script/test/ScriptEngineTestSupport.h"

#include "CallClient/CallMessageTransportManager.h"
#include "CallMessage/CallMessage.h"
#include "MemoryChannelEnd.h"

#include <memory>

namespace {

class CallClientBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        system->setGlobalUserType("SERVICES", static_cast<PixEtpServiceManager*>(&services), "PixEtpServiceManager");
        system->setGlobalUserType("RECORD", record.get(), "CallMessage");
    }
    PoxCallMessageTransportManager* manager(const char* global)
    {
        return static_cast<PoxCallMessageTransportManager*>(static_cast<void*>(system->getGlobal(global)));
    }

    MemoryChannelServices services;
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
    EXPECT_EQ(Eval(system, "SENT"), "nil");

    PoxCallMessageTransportManager* made = manager("T");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runMode(), RunModeOperating);
    // Operating: its service face is registered with the channel's services.
    ASSERT_EQ(services.services.size(), 1u);
    EXPECT_EQ(static_cast<void*>(system->getGlobal("S")), static_cast<void*>(made->transmitter()));
    // No channel has opened: the transmitter refuses the record and leaves it to the caller.
    EXPECT_FALSE(made->transmitter()->receiveCallMessage(record.get()));
    EXPECT_EQ(record->type_, CallMessageTypeInviteAccept);
    EXPECT_EQ(record->groupId, 5u);

    // Released by the script: it leaves the channel's services.
    RunOk(system, "T:deleteMe(); T = nil; S = nil");
    EXPECT_TRUE(services.services.empty());
}

TEST_F(CallClientBindings, ArgumentsOfTheWrongTypeAreRefused)
{
    RunOk(system, "T = NewCallMessageTransportManager()");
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
