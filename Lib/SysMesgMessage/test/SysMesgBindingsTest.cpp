// The system-message packages on the real engine: the record's fields, texts and arrays from
// scripts (on the frozen system state and on a borrowing state), its wire form, the data-driven
// registration and the sender against a fake "message" service.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Tolua/ToluaGuard.h"

#include "SysMesgMessage/SysMesgBindingAdapters.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "SysMesgMessage/SysMesgServerSender.h"

#include "Env/EnvAccessors.h"
#include "LocalServices.h"
#include "NarrowText.h"
#include "SysMesgTestRows.h"
#include "WireRecordBytes.h"

#include <string>

namespace {

std::string N(const WChar* text) { return text == nullptr ? "<null>" : NarrowText(text); }
std::string N(const std::u16string& text) { return NarrowText(text.c_str()); }

class SysMesgBindings : public SharedStatesFixture
{
protected:
    SysMesgMessage* record(PixScriptEngine* e, const char* name)
    {
        return static_cast<SysMesgMessage*>(static_cast<void*>(e->getGlobal(name)));
    }
};

TEST(SysMesgPackages, AreFiledAtTheirLevels)
{
    ExpectPackageFiled("SysMesgMessage", 0);
    ExpectPackageFiled("PiSysMesgSender", 1);
}

TEST_F(SysMesgBindings, ANewRecordIsEmpty)
{
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e, "M = newSysMesgMessage()");
        EXPECT_EQ(Eval(e, "M.type_"), "99");
        EXPECT_EQ(Eval(e, "M.identifier"), "nil");
        EXPECT_EQ(Eval(e, "M.text"), "nil");
        EXPECT_EQ(Eval(e, "M.timeoutSeconds"), "0");
        EXPECT_EQ(Eval(e, "M.notifyAfterRead"), "nil");
        EXPECT_EQ(Eval(e, "M.initiatorDoid"), "0");
        EXPECT_EQ(Eval(e, "M.chosenAnswer"), "0");
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(Eval(e, "M.possibleResponses[" + n + "]"), "nil");
            EXPECT_EQ(Eval(e, "M.possibleResponseCommandTypes[" + n + "]"), "0");
            EXPECT_EQ(Eval(e, "M.possibleResponseCommands[" + n + "]"), "nil");
        }
        EXPECT_EQ(Eval(e, "tolua.type(M)"), "SysMesgMessage");
        EXPECT_EQ(Eval(e, "castToSysMesgMessage"), "nil");
        RunOk(e, "deleteSysMesgMessage(M)");
    }
}

TEST_F(SysMesgBindings, FieldsAndArraysAreWrittenOnTheFrozenAndTheBorrowingState)
{
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e,
              "M = newSysMesgMessage(); M.type_ = 4; M.initiatorDoid = 1234567890123; M.timeoutSeconds = 30;"
              "M.notifyAfterRead = 1; M.identifier = 'id'; M.text = 'hello'; M.chosenAnswer = 65535;"
              "M.possibleResponses[1] = 'Yes'; M.possibleResponses[3.7] = 'Later';"
              "M.possibleResponseCommandTypes[2] = 3; M.possibleResponseCommandTypes[3] = 'x';"
              "M.possibleResponseCommands[2] = 42");
        SysMesgMessage* m = record(e, "M");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type_, SysMesgMessageTypeInstantMessage);
        EXPECT_EQ(m->initiatorDoid, 1234567890123u);
        EXPECT_EQ(m->timeoutSeconds, 30u);
        EXPECT_TRUE(m->notifyAfterRead);
        EXPECT_EQ(N(m->identifier), "id");
        EXPECT_EQ(N(m->text), "hello");
        EXPECT_EQ(m->chosenAnswer, 0xFFFFu);
        EXPECT_EQ(N(m->possibleResponses[0]), "Yes");
        EXPECT_EQ(m->possibleResponses[1], nullptr);
        EXPECT_EQ(N(m->possibleResponses[2]), "Later");
        EXPECT_EQ(m->possibleResponseCommandTypes[1], SysMesgResponseCommandTypeGuiCommand);
        // An element setter takes any value: what is not a number stores 0.
        EXPECT_EQ(m->possibleResponseCommandTypes[2], SysMesgResponseCommandTypeNull);
        EXPECT_EQ(N(m->possibleResponseCommands[1]), "42");
        EXPECT_EQ(Eval(e, "M.possibleResponses[3.7]"), "Later");
        EXPECT_EQ(Eval(e, "M.possibleResponses[3]"), "Later");
        EXPECT_EQ(Eval(e, "M.text"), "hello");
        EXPECT_EQ(Eval(e, "M.notifyAfterRead"), "1");
        // A table stores no text; nil removes the one held.
        RunOk(e, "M.possibleResponseCommands[1] = {}; M.possibleResponseCommands[2] = {}; M.text = nil");
        EXPECT_EQ(m->possibleResponseCommands[0], nullptr);
        EXPECT_EQ(m->possibleResponseCommands[1], nullptr);
        EXPECT_EQ(m->text, nullptr);
        RunOk(e, "deleteSysMesgMessage(M)");
    }
}

TEST_F(SysMesgBindings, IndexAndAssignmentErrorsNameTheirAccessor)
{
    RunOk(system, "M = newSysMesgMessage()");
    const std::string get = "toluaI_get_SysMesgMessage_SysMesgMessage_";
    const std::string set = "toluaI_set_SysMesgMessage_SysMesgMessage_";
    const struct
    {
        std::string code;
        std::string error;
    } cases[] = {
        {"x = M.possibleResponses[0]", "array indexing out of range. in func " + get + "possibleResponses"},
        {"x = M.possibleResponses[4]", "array indexing out of range. in func " + get + "possibleResponses"},
        {"M.possibleResponses[4] = 'a'", "array indexing out of range. in func " + set + "possibleResponses"},
        {"x = M.possibleResponseCommandTypes['a']",
         "invalid type in array indexing. in func " + get + "possibleResponseCommandTypes"},
        {"M.possibleResponseCommands[-1] = 'a'",
         "array indexing out of range. in func " + set + "possibleResponseCommands"},
        {"M.timeoutSeconds = 'soon'",
         "invalid type in variable assignment. in func " + set + "timeoutSeconds\n"
         "     value is 'string'; 'number' expected.\n"},
        {"M.text = {}", "invalid type in variable assignment. in func " + set + "text\n"
                        "     value is 'table'; 'string' expected.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    RunOk(system, "deleteSysMesgMessage(M)");
}

TEST_F(SysMesgBindings, TextsReplacedFromScriptsAreReleased)
{
    // The record lives in a user fid: the script's writes run under the guard and their copies
    // land in that fid's heap, whose free bytes show whatever is left behind.
    StdFidImpl* manager = FidProcessManager();
    unsigned fid;
    {
        FidSystemScope scope;
        fid = manager->newFid(0x40000);
    }
    void* token = FidPushEntry(fid);
    SysMesgMessage* m = new SysMesgMessage;
    FidPopEntry(token);
    ASSERT_TRUE(ToluaNeedsGuard(m));
    system->setGlobalUserType("M", m, "SysMesgMessage");
    const unsigned freeBefore = manager->fidFreeBytes(fid);
    RunOk(system,
          "for i = 1, 200 do M.text = 'hello ' .. i; M.identifier = 'id' .. i;"
          " M.possibleResponses[1 + mod(i, 3)] = 'answer' .. i; M.possibleResponseCommands[1] = i end");
    EXPECT_EQ(Eval(system, "M.text"), "hello 200");
    EXPECT_LT(manager->fidFreeBytes(fid), freeBefore);
    RunOk(system,
          "M.text = nil; M.identifier = nil; M.possibleResponseCommands[1] = nil;"
          "for i = 1, 3 do M.possibleResponses[i] = {} end");
    EXPECT_EQ(manager->fidFreeBytes(fid), freeBefore);
    // The record's own release frees the last texts.
    RunOk(system, "M.text = 'last'; M.possibleResponses[2] = 'kept'; deleteSysMesgMessage(M); deleteSysMesgMessage(nil)");
    EXPECT_EQ(ErrorOf(system, "deleteSysMesgMessage(nil)"), "");
}

TEST_F(SysMesgBindings, ARecordMadeByAScriptWritesTheWireForm)
{
    RunOk(system,
          "M = newSysMesgMessage(); M.type_ = SysMesgMessageTypeInstantMessage; M.initiatorDoid = 283686952306183;"
          "M.timeoutSeconds = 30; M.notifyAfterRead = 1; M.text = 'Hi'; M.possibleResponses[2] = 'Ok';"
          "M.possibleResponseCommandTypes[2] = SysMesgResponseCommandTypeGuiCommand;"
          "M.possibleResponseCommands[2] = 'c'; M.chosenAnswer = 2; B = MakeTbufForSysMesgMessage(M)");
    const std::vector<u8> expected = WireCat({
        {4}, WireU64(0x0001020304050607ull), WireU32(30), {1}, WireU32(0), WireU32(2), {0, 'H', 0, 'i'},
        WireU32(0), {0}, WireU32(0),
        WireU32(2), {0, 'O', 0, 'k'}, {3}, WireU32(1), {0, 'c'},
        WireU32(0), {0}, WireU32(0),
        WireU32(2),
    });
    EXPECT_EQ(TakeTbufBytes(static_cast<PoTbuf*>(static_cast<void*>(system->getGlobal("B")))), expected);
    // Decoded in C++ and read from the script, then copied.
    WireChain chain(expected);
    system->setGlobalUserType("C", chain.get(), "PoTbufChain");
    RunOk(system, "D = NewSysMesgMessageFromTbufChain(C); E = D:clone()");
    EXPECT_EQ(Eval(system, "D.initiatorDoid"), "283686952306183");
    EXPECT_EQ(Eval(system, "E.possibleResponses[2] .. E.possibleResponseCommands[2] .. E.chosenAnswer"), "Okc2");
    EXPECT_EQ(Eval(system, "SysMesgPriority(E)"), "0");
    EXPECT_EQ(Eval(system, "SysMesgResponseRequired(E)"), "1");
    EXPECT_NE(record(system, "E"), record(system, "D"));
    WireChain cut(std::vector<u8>(expected.begin(), expected.begin() + 20));
    system->setGlobalUserType("C", cut.get(), "PoTbufChain");
    EXPECT_EQ(Eval(system, "NewSysMesgMessageFromTbufChain(C)"), "nil");
    RunOk(system, "deleteSysMesgMessage(M); deleteSysMesgMessage(D); deleteSysMesgMessage(E)");
}

TEST_F(SysMesgBindings, ConstantsTypeNamesAndPriorities)
{
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"SysMesgMessageTypeNull", "99"},
        {"SysMesgMessageTypeAnswerFromUser", "8"},
        {"SysMesgMessageTypePLACEHOLDER", "19"},
        {"SysMesgResponseCommandTypeGuiCommandFullQuery", "4"},
        {"SysMesgMessagePriorityMax", "3"},
        {"SysMesgMessageNoResponseRequested", "65535"},
        {"SysMesgMessageOidpropFailure", "65528"},
        {"SysMesgPriorityFromParts(20, 0)", "3"},
        {"SysMesgPriorityFromParts(1, 0)", "1"},
        {"SysMesgPriorityFromParts(10, 0)", "2"},
        {"SysMesgPriorityFromParts(10, 2)", "1"},
        {"SysMesgTypeDescriptor(12)", "Upsell"},
        {"SysMesgTypeDescriptor(15)", "Summon"},
        {"SysMesgTypeDescriptor(7)", "nil"},
        {"SysMesgTypeDescriptor(99)", "nil"},
        {"SysMesgSoundSenderEnvName", "sysMesgSoundSender"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(borrower, c.expression), c.value) << c.expression;
    EXPECT_EQ(ErrorOf(system, "SysMesgPriorityFromParts(1)"),
              "error in function 'SysMesgPriorityFromParts'. in func toluaI_SysMesgMessage_SysMesgPriorityFromParts00\n"
              "     argument #2 is '[no object]'; 'number' expected.\n");
    EXPECT_NE(ErrorOf(system, "SysMesgSoundSenderEnvName = 'other'"), "");
    EXPECT_EQ(Eval(system, "SysMesgSoundSenderEnvName"), "sysMesgSoundSender");
}

TEST(SysMesgPackages, CloseRemovesTheGlobals)
{
    ExpectCloseRemoves("SysMesgMessage", {"newSysMesgMessage", "deleteSysMesgMessage", "SysMesgMessage",
                                          "SysMesgMessageTypeNull", "SysMesgPriorityFromParts", "SysMesgSoundSenderEnvName"});
    ExpectCloseRemoves("PiSysMesgSender", {"PixSysMesgSender", "castToPixSysMesgSender", "RegisterDataDrivenSysMesg",
                                           "SysMesgPostLocalSystemMessage", "SysMesgSendDataDrivenSysMesg"});
}

// The sender of a server-side sender object, answered by a fake "message" service.
class SysMesgSenderBindings : public SysMesgBindings
{
protected:
    void SetUp() override
    {
        SysMesgBindings::SetUp();
        local.serve(&message);
        local.homeHere({42, 43});
        sender = NewSysMesgServerSender();
        sender->setAvManClientFactory(local.factory);
        for (PixScriptEngine* e : {system, borrower})
            e->setGlobalUserType("S", sender->sysMesgSender(), "PixSysMesgSender");
    }
    void TearDown() override
    {
        sender->deleteMe();
        SysMesgBindings::TearDown();
    }
    void loadRow(const std::u16string& name)
    {
        LoadSysMesgRows(u"<Row><SHORTNAME>" + name + u"</SHORTNAME><TIMEOUT>30</TIMEOUT><ENABLED>1</ENABLED>"
                        u"<Response><RESPONSETEXT>Thanks</RESPONSETEXT><RESPONSETYPE>0</RESPONSETYPE>"
                        u"<RESPONSECOMMAND>thanks</RESPONSECOMMAND></Response></Row>");
    }

    LocalServices local;
    FakeAvManService message{u"message"};
    PoxSysMesgServerSender* sender = nullptr;
};

TEST_F(SysMesgSenderBindings, DataDrivenMessageWithThreeArgumentsSendsInitiatorOneAndTypeZero)
{
    RunOk(system, "H = RegisterDataDrivenSysMesg('ScriptGift', 'A gift arrived', 'item=%s')");
    loadRow(u"ScriptGift");
    EXPECT_EQ(Eval(system, "tolua.type(H)"), "DataDrivenSysMesgHandle");
    EXPECT_EQ(Eval(system, "S:sendDataDrivenSysMesg(H, S:messageBodyFormatter(H), 42)"), "42");
    local.settle();
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(N(message.calls[0].command), "add");
    EXPECT_EQ(N(message.calls[0].query),
              "doid=42&initiatordoid=1&messagetype=0&text=*NO+DATA*%3a+System+Message+Body%3a+ScriptGift&"
              "timeout=30&answer0=Thanks&answercmd0=thanks");
    // The sender took the formatter: giving it again, or one the script did not get from the
    // sender, is refused and sends nothing.
    RunOk(system, "F = S:messageBodyFormatter(H); S:sendDataDrivenSysMesg(H, F, 43)");
    const std::string refused = "error in function 'sendDataDrivenSysMesg'. in func "
                                "toluaI_PiSysMesgSender_PixSysMesgSender_sendDataDrivenSysMesg00";
    EXPECT_EQ(ErrorOf(system, "S:sendDataDrivenSysMesg(H, F, 43)").substr(0, refused.size()), refused);
    DataDrivenFormatter own;
    system->setGlobalUserType("OWN", &own, "DataDrivenFormatter");
    EXPECT_EQ(ErrorOf(system, "S:sendDataDrivenSysMesg(H, OWN, 43)").substr(0, refused.size()), refused);
    local.settle();
    ASSERT_EQ(message.calls.size(), 2u);
    message.calls.pop_back();
    // All five arguments; the environment's helper sends with the type 0.
    RunOk(system, "S:sendDataDrivenSysMesg(H, S:messageBodyFormatter(H), 43, 7, 12)");
    SetSysMesgSender(env, sender->sysMesgSender());
    system->setGlobalUserType("ENV", env, "PixEnvironment");
    RunOk(system, "SysMesgSendDataDrivenSysMesg(ENV, H, 42); SysMesgPostLocalSystemMessage(ENV, 'local');"
                  "SysMesgPostLocalSystemMessage(ENV, nil)");
    local.settle();
    ASSERT_EQ(message.calls.size(), 4u);
    EXPECT_EQ(N(message.calls[1].query).substr(0, 44), "doid=43&initiatordoid=7&messagetype=12&text=");
    // The process's own host answers first.
    EXPECT_EQ(N(message.calls[2].query), "doid=0&initiatordoid=1&messagetype=0&text=local");
    EXPECT_EQ(N(message.calls[3].query).substr(0, 43), "doid=42&initiatordoid=1&messagetype=0&text=");
}

TEST_F(SysMesgSenderBindings, PlainAndGuiCommandMessages)
{
    RunOk(borrower, "S:sendSysMesg(42, 9, 'Hello there'); S:sendSysMesgWithDelay(43, 0, 'later', 2.5);"
                    "S:sendGuiCommand(42, 'Go?', 'go', 'Yes', 1, 20)");
    local.settle();
    ASSERT_EQ(message.calls.size(), 3u);
    EXPECT_EQ(N(message.calls[0].query), "doid=42&initiatordoid=1&messagetype=9&text=Hello+there");
    EXPECT_EQ(N(message.calls[1].query).substr(0, 67),
              "doid=42&initiatordoid=1&messagetype=0&text=Go%3f&timeout=20&answer0");
    EXPECT_EQ(N(message.calls[2].query), "doid=43&initiatordoid=1&messagetype=0&text=later&delaysending=2.500000");
    EXPECT_EQ(ErrorOf(system, "S:sendGuiCommand(42, 'Go?', 'go', 'Yes', 'no', 20)"),
              "error in function 'sendGuiCommand'. in func toluaI_PiSysMesgSender_PixSysMesgSender_sendGuiCommand00\n"
              "     argument #6 is 'string'; 'bool' expected.\n");
    EXPECT_EQ(Eval(system, "castToPixSysMesgSender(S) == S"), "1");
}

TEST_F(SysMesgSenderBindings, ANameRegisteredTwiceIsRegisteredOnce)
{
    const size_t before = DataDrivenSysMesgTableInstance().size();
    RunOk(system, "A = RegisterDataDrivenSysMesg('ScriptTwice', 'first', 'x=%s')");
    RunOk(borrower, "B = RegisterDataDrivenSysMesg('ScriptTwice', 'second', 'y=%s')");
    EXPECT_EQ(DataDrivenSysMesgTableInstance().size(), before + 1);
    auto* a = static_cast<DataDrivenSysMesgHandle*>(static_cast<void*>(system->getGlobal("A")));
    auto* b = static_cast<DataDrivenSysMesgHandle*>(static_cast<void*>(borrower->getGlobal("B")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(N(a->handle->description.chars()), "first");
    // A registered format in place of the body's text.
    _dataDrivenSprintfHandle* format = RegisterDataDrivenSprintfHandle(u"Script body: $x", u"x=%s");
    DataDrivenSprintfHandle cell{format};
    system->setGlobalUserType("F", &cell, "DataDrivenSprintfHandle");
    RunOk(system, "G = RegisterDataDrivenSysMesg('ScriptWithFormat', 'd', F); Z = RegisterDataDrivenSysMesg('ScriptNil', 'd', nil)");
    auto* g = static_cast<DataDrivenSysMesgHandle*>(static_cast<void*>(system->getGlobal("G")));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->handle->bodyHandle, PortableDataDrivenSprintfHandle(format));
    EXPECT_EQ(ErrorOf(system, "RegisterDataDrivenSysMesg('x', 'd', S)"),
              "error in function 'RegisterDataDrivenSysMesg'. in func toluaI_PiSysMesgSender_RegisterDataDrivenSysMesg00\n"
              "     argument #3 is 'PixSysMesgSender'; 'string' expected.\n");
}

}  // namespace
