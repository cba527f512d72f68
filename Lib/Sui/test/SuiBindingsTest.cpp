// The input tunnel's script packages on the real engine: the tunnel's operations over a recording
// tunnel, the records' fields (the action's shared value storage, the opaque bytes indexed from 1,
// views of embedded records), goal-orientation output's clear, the constants and the factories.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Dira/PoxSubthobMan.h"
#include "Sui/PoxSuiDefaultInputFilter.h"
#include "Sui/PoxSuiLog.h"
#include "Sui/PoxSuiTunnel.h"
#include "Sui/SuiGoalOrientation.h"

#include <string>
#include <vector>

namespace {

// Runs script snippets in two engines and compares what the script sees with the C++ memory behind
// it. One recording tunnel, published to both engines as the global T, stores the arguments it is
// called with and answers from fields the test sets beforehand, so both directions of a call can
// be checked. Records made by a script's new function live until its delete function is called;
// tests look at them through raw pointers taken from the engine's globals, and those pointers are
// valid just as long. Package filing and closing are checked without the recording tunnel.
class RecordingTunnel final : public PoxSuiTunnel
{
public:
    // The address of an int in parts is handed out as an object of the returned type. It serves as
    // a distinct non-null handle whose type name the script can ask for; nothing may call through
    // it, since no such object lies there.
    PixSubthob* subthob() override { return reinterpret_cast<PixSubthob*>(&parts[0]); }
    PixRovivVsnPeer* vsnPeer() override { return reinterpret_cast<PixRovivVsnPeer*>(&parts[1]); }
    u32 addChannel(u32 actionType, u32 channelType) override
    {
        channels.push_back({actionType, channelType});
        return nextChannel;
    }
    void setRovivStateMan(PixRovivStateMan* s) override { stateMan = s; }
    void resetTunnelState(u64 step) override { resetTo = step; }
    PixSuiTunnelDupSink* dupSink() override { return reinterpret_cast<PixSuiTunnelDupSink*>(&parts[2]); }
    u32 pilotMode() override { return mode; }
    void setSobPilotMode(bool flag) override { sobPilot = flag; }
    void addAction(u64 step, u32 channel, const SuiAction& a) override
    {
        // The action is copied, so the entry stays readable after the script changes or deletes
        // the record it passed.
        added.push_back({step, channel, a});
    }
    SuiAction action(u64 step, u32 channel, bool propagateOff) override
    {
        asked.push_back({step, channel, propagateOff});
        return stored;
    }
    u64 suggestedUiStepNumber() override { return suggested; }
    u64 stepNumberLimit() override { return limit; }
    u64 oldestUnseenUiStepNumber() override { return oldest; }
    void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource* s) override { hostSource = s; }
    void setRovivPilotDoidSource(PixRovivPilotDoidSource* s) override { doidSource = s; }

    struct Added
    {
        u64 step;
        u32 channel;
        SuiAction action;
    };
    struct Asked
    {
        u64 step;
        u32 channel;
        bool propagateOff;
    };
    int parts[3] = {};
    std::vector<std::pair<u32, u32>> channels;
    u32 nextChannel = 0;
    PixRovivStateMan* stateMan = nullptr;
    u64 resetTo = 0;
    u32 mode = 0;
    bool sobPilot = false;
    std::vector<Added> added;
    std::vector<Asked> asked;
    SuiAction stored{};
    u64 suggested = 0;
    u64 limit = 0;
    u64 oldest = 0;
    PixRovivPilotHostAddrSource* hostSource = nullptr;
    PixRovivPilotDoidSource* doidSource = nullptr;
};

class SuiBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        // Both engines get the same tunnel object under T, so a test may run its script in either
        // one and read the results from the fixture's tunnel.
        for (PixScriptEngine* e : {system, borrower})
            e->setGlobalUserType("T", &tunnel, "PoxSuiTunnel");
    }
    template <class T>
    static T* object(PixScriptEngine* e, const char* name)
    {
        // The script value is turned into a plain address and then cast with no check of its type,
        // so the template argument must match what the script stored under that name.
        return static_cast<T*>(static_cast<void*>(e->getGlobal(name)));
    }
    // GoogleTest builds a new fixture for each test, so the recorded lists start empty and a size
    // of 1 counts the calls of that test alone.
    RecordingTunnel tunnel;
};

TEST(SuiPackages, AreFiledAtTheirLevels)
{
    ExpectPackageFiled("Sui", 0);
    ExpectPackageFiled("PoSuiTunnel", 1);
}

TEST_F(SuiBindings, ConstantsAndTheReadOnlyListenerName)
{
    const struct
    {
        const char* name;
        const char* value;
    } constants[] = {{"SuiActionOpaqueDataMaxBytes", "8"},
                     {"SuiActionTypeNull", "0"},
                     {"SuiActionTypeBoolean", "1"},
                     {"SuiActionTypeSmallInt", "2"},
                     {"SuiActionTypeLargeInt", "3"},
                     {"SuiActionTypeCoarseAnalog", "4"},
                     {"SuiActionTypeFineAnalog", "5"},
                     {"SuiActionTypeOpaque", "6"},
                     {"SuiActionChannelIdNull", "16777215"},
                     {"SuiTunnelStatsSampleInterval", "256"},
                     {"SuiChannelTypeNull", "0"},
                     {"SuiChannelTypeContinuous", "1"},
                     {"SuiChannelTypeContinuousPropogate", "2"},
                     {"SuiChannelTypeOneShot", "3"},
                     {"SuiGoalOrientationAdviceTypeNull", "0"},
                     {"SuiGoalOrientationAdviceFullOri", "1"},
                     {"SuiGoalOrientationAdviceAvRelativeLimits", "2"},
                     {"SuiGoalOrientationFlagsNone", "0"}};
    for (PixScriptEngine* e : {system, borrower}) {
        for (const auto& c : constants)
            EXPECT_EQ(Eval(e, c.name), c.value) << c.name;
        EXPECT_EQ(Eval(e, "SuiTunnelStatsListenerEnvName"), "suiTunnelStatsListener");
        EXPECT_EQ(ErrorOf(e, "SuiTunnelStatsListenerEnvName = 'mine'"), "value of const variable cannot be changed");
        // Read again after the refused assignment, since the error alone would not show that the
        // old value survived.
        EXPECT_EQ(Eval(e, "SuiTunnelStatsListenerEnvName"), "suiTunnelStatsListener");
    }
}

TEST_F(SuiBindings, OpaqueBytesAreIndexedOneToEightAndKeepTheLowEightBits)
{
    // Script index i is byte i - 1. The stores keep the value modulo 256: 300 - 256 = 44 and -1 +
    // 256 = 255.
    RunOk(system, "o = newSuiOpaque(); o.data[1] = 17; o.data[8] = 300; o.data[2] = -1; o.length = 3");
    auto* o = object<SuiOpaque>(system, "o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->data[0], 17);
    EXPECT_EQ(o->data[7], 44);
    EXPECT_EQ(o->data[1], 255);
    EXPECT_EQ(o->length, 3u);
    EXPECT_EQ(Eval(system, "o.data[8] .. ',' .. o.data[2] .. ',' .. o.data[1]"), "44,255,17");
    // A fraction is truncated before the range check: 8.9 is the last byte, 0.5 is out.
    EXPECT_EQ(Eval(system, "o.data[8.9]"), "44");
    // Reading and writing have separate accessors, each with its own function name in the error,
    // so both are tried at both ends of the range. The index 0.5 becomes 0 and fails like 0
    // itself, while a string index fails the type check with another message.
    const struct
    {
        const char* code;
        const char* error;
    } cases[] = {
        {"x = o.data[0]", "array indexing out of range. in func toluaI_get_Sui_SuiOpaque_data"},
        {"x = o.data[9]", "array indexing out of range. in func toluaI_get_Sui_SuiOpaque_data"},
        {"x = o.data[0.5]", "array indexing out of range. in func toluaI_get_Sui_SuiOpaque_data"},
        {"o.data[9] = 1", "array indexing out of range. in func toluaI_set_Sui_SuiOpaque_data"},
        {"o.data[0] = 1", "array indexing out of range. in func toluaI_set_Sui_SuiOpaque_data"},
        {"x = o.data['a']", "invalid type in array indexing. in func toluaI_get_Sui_SuiOpaque_data"},
        {"o.data['a'] = 1", "invalid type in array indexing. in func toluaI_set_Sui_SuiOpaque_data"},
        {"o.length = 'x'", "invalid type in variable assignment. in func toluaI_set_Sui_SuiOpaque_length\n"
                           "     value is 'string'; 'number' expected.\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    RunOk(system, "deleteSuiOpaque(o)");
}

TEST_F(SuiBindings, TheActionsValuesShareOneStorage)
{
    // 0.5 written as fineAnalog is read as coarseAnalog, and 7 written as smallInt is read as
    // largeInt. Access does not look at type_, which says fine analog throughout these lines, so a
    // reader has to pick the member that was written.
    RunOk(borrower, "a = newSuiAction(); a.type_ = SuiActionTypeFineAnalog; a.fineAnalog = 0.5");
    EXPECT_EQ(Eval(borrower, "a.coarseAnalog"), "0.5");
    RunOk(borrower, "a.smallInt = 7");
    EXPECT_EQ(Eval(borrower, "a.largeInt"), "7");
    // Unsigned fields read back without sign; the type is signed.
    RunOk(borrower, "a.largeInt = -1; a.type_ = -1");
    EXPECT_EQ(Eval(borrower, "a.smallInt"), "4294967295");
    EXPECT_EQ(Eval(borrower, "a.type_"), "-1");
    // The boolean is stored as one byte: true unless nil or 0.
    RunOk(borrower, "a.smallInt = 0; a.boolean = 1");
    EXPECT_EQ(Eval(borrower, "a.boolean"), "1");
    EXPECT_EQ(object<SuiAction>(borrower, "a")->boolean, 1);
    RunOk(borrower, "a.boolean = nil");
    // False reads back as nil and not as 0, so a script can use the field directly as a condition;
    // in Lua the number 0 would count as true.
    EXPECT_EQ(Eval(borrower, "a.boolean"), "nil");
    // The embedded opaque value is a view of the same storage.
    RunOk(borrower, "a.opaque.length = 2; a.opaque.data[1] = 9");
    auto* a = object<SuiAction>(borrower, "a");
    // A getter that returned a copy would leave these fields at their old values, because the
    // script wrote through a.opaque and did not assign it back.
    EXPECT_EQ(a->opaque.length, 2u);
    EXPECT_EQ(a->opaque.data[0], 9);
    EXPECT_EQ(a->boolean, 9) << "the opaque bytes lie where the other values do";
    // Assigning an opaque record copies it whole; anything else is refused.
    RunOk(borrower, "o = newSuiOpaque(); o.length = 5; o.data[5] = 200; a.opaque = o; o.length = 1");
    EXPECT_EQ(a->opaque.length, 5u);
    EXPECT_EQ(a->opaque.data[4], 200);
    // The check looks at the type of the record itself, so an action is refused even though it
    // contains an opaque value.
    EXPECT_EQ(ErrorOf(borrower, "a.opaque = a"), "invalid type in variable assignment. in func toluaI_set_Sui_SuiAction_opaque\n"
                                                 "     value is 'SuiAction'; 'SuiOpaque' expected.\n");
    RunOk(borrower, "deleteSuiOpaque(o); deleteSuiAction(a); deleteSuiAction(nil)");
}

TEST_F(SuiBindings, NewAndDeleteFunctionsCheckTheirArguments)
{
    // Each name does three jobs: it completes the names of the new and delete functions and is the
    // type name expected from tolua.type. A record added here needs all three to agree.
    const char* records[] = {"SuiOpaque", "SuiAction", "SuiWheelDeltaDesc", "SuiGoalOrientationInput",
                             "SuiGoalOrientationOutput"};
    for (const char* r : records) {
        const std::string name(r);
        // The script does not own what the new function makes: the delete function releases it.
        RunOk(system, "r = new" + name + "()");
        EXPECT_EQ(Eval(system, "tolua.type(r)"), name);
        RunOk(system, "delete" + name + "(r); r = nil");
        // rfind with position 0 matches at the very start or not at all, so this compares the
        // beginning of the message and leaves the rest open.
        EXPECT_EQ(ErrorOf(system, "new" + name + "(1)").rfind("error in function 'new" + name + "'. in func toluaI_Sui_new" + name + "00", 0), 0u)
            << name;
    }
    RunOk(system, "o = newSuiOpaque(); a = newSuiAction()");
    // A delete function refuses a record of another type, and also a surplus argument. Refusal
    // must leave the records alive, since both are deleted just below.
    EXPECT_EQ(ErrorOf(system, "deleteSuiAction(o)").rfind("error in function 'deleteSuiAction'. in func toluaI_Sui_deleteSuiAction00", 0), 0u);
    EXPECT_EQ(ErrorOf(system, "deleteSuiAction(a, 1)").rfind("error in function 'deleteSuiAction'. in func toluaI_Sui_deleteSuiAction00", 0), 0u);
    RunOk(system, "deleteSuiOpaque(o); deleteSuiAction(a)");
}

TEST_F(SuiBindings, GoalOrientationRecords)
{
    // clear keeps the new goal orientation and sets the defaults.
    RunOk(system, "out = newSuiGoalOrientationOutput(); out.type_ = SuiGoalOrientationAdviceFullOri; out.flags = 6;"
                  "out.newPitchVel = 1; out.newHeadingVel = 2; out.maxPitchLimit = 3; out.minPitchLimit = 4;"
                  "out.maxHeadingLimit = 5; out.minHeadingLimit = 6; out.momentumMultiplier = 7");
    auto* out = object<SuiGoalOrientationOutput>(system, "out");
    out->newGoalOri = FastOri(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Eval(system, "out.type_ .. ',' .. out.flags .. ',' .. out.minHeadingLimit"), "1,6,6");
    RunOk(system, "out:clear()");
    EXPECT_EQ(out->type_, 0);
    EXPECT_EQ(out->flags, 0u);
    for (double v : {out->newPitchVel, out->newHeadingVel, out->maxPitchLimit, out->minPitchLimit,
                     out->maxHeadingLimit, out->minHeadingLimit})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(out->momentumMultiplier, 1.0);
    EXPECT_EQ(out->newGoalOri.x, 0.5f);
    EXPECT_EQ(out->newGoalOri.w, 0.5f);
    EXPECT_EQ(Eval(system, "tolua.type(out.newGoalOri)"), "Ori");
    EXPECT_EQ(ErrorOf(system, "SuiGoalOrientationOutput.clear(nil)"),
              "invalid 'self' in function 'clear' in func toluaI_Sui_SuiGoalOrientationOutput_clear00");

    // A view read from the input changes the input itself; the tool is kept as given.
    RunOk(system, "inp = newSuiGoalOrientationInput(); w = inp.wheelDesc; w.wheelDeltaX = -12; w.uiStep = 1099511627776.9;"
                  "inp.wheelDesc.wheelDeltaY = 4");
    auto* in = object<SuiGoalOrientationInput>(system, "inp");
    EXPECT_EQ(in->wheelDesc.wheelDeltaX, -12);
    EXPECT_EQ(in->wheelDesc.wheelDeltaY, 4);
    // The fraction of 1099511627776.9 is cut off, leaving 2^40. That does not fit in 32 bits, so a
    // step narrowed on the way would fail here.
    EXPECT_EQ(in->wheelDesc.uiStep, u64{1} << 40);
    int tool = 0;
    system->setGlobalUserType("tool", &tool, "PixWobTool");
    RunOk(system, "inp.tool = tool");
    // Just the address and the type name matter here, so a local int serves as the tool and must
    // not be used as one.
    EXPECT_EQ(static_cast<void*>(in->tool), static_cast<void*>(&tool));
    EXPECT_EQ(Eval(system, "tolua.type(inp.tool)"), "PixWobTool");
    // Assigning an embedded record copies it.
    RunOk(system, "d = newSuiWheelDeltaDesc(); d.wheelDeltaX = 3; inp.wheelDesc = d; d.wheelDeltaX = 8");
    // The input keeps 3 although d is changed to 8 afterwards. Writing through w or inp.wheelDesc,
    // in contrast, reached the input directly.
    EXPECT_EQ(in->wheelDesc.wheelDeltaX, 3);
    RunOk(system, "deleteSuiWheelDeltaDesc(d); deleteSuiGoalOrientationInput(inp); deleteSuiGoalOrientationOutput(out)");
}

TEST_F(SuiBindings, TheTunnelsOperationsPassTheirValuesThrough)
{
    tunnel.nextChannel = 0xFFFFFFFFu;
    RunOk(system, "c = T:addChannel(SuiActionTypeCoarseAnalog, SuiChannelTypeContinuous + 0.7)");
    ASSERT_EQ(tunnel.channels.size(), 1u);
    // The channel type 1 + 0.7 is truncated to 1, not rounded to 2; the action type constant
    // arrives as 4.
    EXPECT_EQ(tunnel.channels[0], (std::pair<u32, u32>{4, 1}));
    EXPECT_EQ(Eval(system, "c"), "4294967295") << "the id comes back without sign";
    RunOk(system, "T:resetTunnelState(1099511627776 + 0.9)");
    EXPECT_EQ(tunnel.resetTo, u64{1} << 40);
    RunOk(system, "T:setSobPilotMode(1)");
    EXPECT_TRUE(tunnel.sobPilot);
    tunnel.mode = 2;
    tunnel.suggested = 9007199254740992ull;  // 2^53
    tunnel.limit = 77;
    tunnel.oldest = 5;
    EXPECT_EQ(Eval(system, "T:pilotMode() .. ',' .. T:stepNumberLimit() .. ',' .. T:oldestUnseenUiStepNumber()"), "2,77,5");
    // Compared inside the script, so the result does not depend on how a number of 16 digits is
    // printed. A true comparison evaluates to 1.
    EXPECT_EQ(Eval(system, "T:suggestedUiStepNumber() == 9007199254740992"), "1");
    EXPECT_EQ(Eval(system, "tolua.type(T:subthob()) .. ',' .. tolua.type(T:vsnPeer()) .. ',' .. tolua.type(T:dupSink())"),
              "PixSubthob,PixRovivVsnPeer,PixSuiTunnelDupSink");
    int stateMan = 0, hostSource = 0, doidSource = 0;
    system->setGlobalUserType("sm", &stateMan, "PixRovivStateMan");
    system->setGlobalUserType("hs", &hostSource, "PixRovivPilotHostAddrSource");
    system->setGlobalUserType("ds", &doidSource, "PixRovivPilotDoidSource");
    RunOk(system, "T:setRovivStateMan(sm); T:setRovivPilotHostAddrSource(hs); T:setRovivPilotDoidSource(ds)");
    EXPECT_EQ(static_cast<void*>(tunnel.stateMan), static_cast<void*>(&stateMan));
    EXPECT_EQ(static_cast<void*>(tunnel.hostSource), static_cast<void*>(&hostSource));
    EXPECT_EQ(static_cast<void*>(tunnel.doidSource), static_cast<void*>(&doidSource));

    // addAction reads the script's record.
    RunOk(system, "a = newSuiAction(); a.type_ = SuiActionTypeSmallInt; a.smallInt = 19; T:addAction(300.5, 2, a)");
    ASSERT_EQ(tunnel.added.size(), 1u);
    EXPECT_EQ(tunnel.added[0].step, 300u);
    EXPECT_EQ(tunnel.added[0].channel, 2u);
    EXPECT_EQ(tunnel.added[0].action.type_, static_cast<u32>(SuiActionTypeSmallInt));
    EXPECT_EQ(tunnel.added[0].action.smallInt, 19u);
    EXPECT_EQ(ErrorOf(system, "T:addAction(1, 2)").rfind(
                  "error in function 'addAction'. in func toluaI_PoSuiTunnel_PoxSuiTunnel_addAction00", 0),
              0u);
    // The dot call passes nil as self while the tunnel's other arguments are all present, so the
    // complaint is about self and not about an argument.
    EXPECT_EQ(ErrorOf(system, "T.action(nil, 1, 2, 1)"),
              "invalid 'self' in function 'action' in func toluaI_PoSuiTunnel_PoxSuiTunnel_action00");
    RunOk(system, "deleteSuiAction(a)");
}

TEST_F(SuiBindings, EachActionCallGivesARecordOfTheScriptsOwn)
{
    tunnel.stored.type_ = SuiActionTypeLargeInt;
    tunnel.stored.largeInt = 4000;
    // The last argument becomes propagateOff: 1 is true, nil is false. Both calls return the same
    // stored action, so changing x afterwards is what would reveal shared storage.
    RunOk(borrower, "x = T:action(12, 3, 1); y = T:action(13, 4, nil); x.largeInt = 1");
    ASSERT_EQ(tunnel.asked.size(), 2u);
    EXPECT_EQ(tunnel.asked[0].step, 12u);
    EXPECT_EQ(tunnel.asked[0].channel, 3u);
    EXPECT_TRUE(tunnel.asked[0].propagateOff);
    EXPECT_FALSE(tunnel.asked[1].propagateOff);
    EXPECT_EQ(Eval(borrower, "tolua.type(x) .. ',' .. x.largeInt .. ',' .. y.largeInt .. ',' .. y.type_"),
              "SuiAction,1,4000,3");
    EXPECT_NE(static_cast<void*>(borrower->getGlobal("x")), static_cast<void*>(borrower->getGlobal("y")));
    EXPECT_EQ(tunnel.stored.largeInt, 4000u);
    // The collector releases the copies (the leak check of the sanitizer build sees them go).
    RunOk(borrower, "x = nil; y = nil; collectgarbage()");
}

TEST_F(SuiBindings, FactoriesMakeObjectsTheScriptDoesNotOwn)
{
    RunOk(system, "l = NewSuiLog(); t = NewSuiTunnel(); f = NewSuiDefaultInputFilter()");
    EXPECT_EQ(Eval(system, "tolua.type(l) .. ',' .. tolua.type(t) .. ',' .. tolua.type(f)"),
              "PoxSuiLog,PoxSuiTunnel,PoxSuiDefaultInputFilter");
    // The C++ pointers are taken while the globals still exist; once those are cleared, the
    // pointers are what the test has left to release the objects with.
    auto* log = object<PoxSuiLog>(system, "l");
    auto* made = object<PoxSuiTunnel>(system, "t");
    auto* filter = object<PoxSuiDefaultInputFilter>(system, "f");
    ASSERT_NE(log, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(filter, nullptr);
    // The made tunnel answers through the tunnel package.
    EXPECT_EQ(Eval(system, "t:pilotMode()"), "0");
    EXPECT_EQ(Eval(system, "tolua.type(castToPoxSuiTunnel(t))"), "PoxSuiTunnel");
    RunOk(system, "l = nil; t = nil; f = nil; collectgarbage()");
    // Still alive after collection: released through their own operations.
    log->deleteMe();
    // Each kind has its own release: the tunnel is let go through its subthob, the log through
    // deleteMe and the filter with a plain delete.
    made->subthob()->releaseSubthob();
    delete filter;
}

TEST(SuiPackages, CloseRemovesTheGlobals)
{
    // The list samples the kinds of globals the packages define, from classes and constants to
    // new, delete and factory functions, so a kind that closing leaves behind shows up.
    ExpectClosesRemove({"Sui", "PoSuiTunnel"},
                       {"PoxSuiTunnel", "castToPoxSuiTunnel", "SuiTunnelStatsListenerEnvName", "SuiActionChannelIdNull",
                        "SuiOpaque", "newSuiOpaque", "deleteSuiGoalOrientationOutput", "SuiGoalOrientationOutput",
                        "NewSuiLog", "NewSuiTunnel", "NewSuiDefaultInputFilter", "SuiGoalOrientationFlagsNone"});
}

}  // namespace
