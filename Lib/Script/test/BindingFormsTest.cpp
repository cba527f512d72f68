// The generator's later forms on the real engine, through the sample packages: an interned text
// taken by value, read-write interned-text and script-value fields, the tag-checked script-value
// argument, operations that wait on the caller's fiber, hand-written wrappers, an extension package,
// trampoline operations over interned texts, and the caller-trust helper.
#include "PostingFiber.h"
#include "SampleFeatures.h"
#include "ScriptEngineTestSupport.h"

#include "Script/ScriptCaller.h"
#include "Tolua/Tolua.h"

#include <string>
#include <vector>

namespace {

using BindingForms = SharedStatesFixture;

TEST_F(BindingForms, AnInternedTextByValueIsOnlyReadAndAConstReferenceComesBack)
{
    RunOk(borrower, "l = newSampleLabel(); a, b, c = l:rename('Ann', 'Bob')");
    EXPECT_EQ(Eval(borrower, "a"), "nil");  // false
    EXPECT_EQ(Eval(borrower, "b"), "Bob");  // the const reference pushed back
    EXPECT_EQ(Eval(borrower, "c"), "nil");  // the by-value name is not
    auto* label = static_cast<SampleLabel*>(static_cast<void*>(borrower->getGlobal("l")));
    EXPECT_EQ(label->renamed, StringId(u"Ann"));
    RunOk(borrower, "deleteSampleLabel(l)");
}

// Each write interns the new text and releases the old; deleting the record releases the last.
TEST_F(BindingForms, InternedTextFieldsAreReleasedOnOverwriteAndDelete)
{
    const WChar* first = u"field text k101f first";
    const WChar* second = u"field text k101f second";
    ASSERT_EQ(LookupStringId(first), StringIdNull);
    RunOk(borrower, "l = newSampleLabel(); l.name = 'field text k101f first'");
    EXPECT_EQ(Eval(borrower, "l.name"), "field text k101f first");
    EXPECT_NE(LookupStringId(first), StringIdNull);
    RunOk(borrower, "l.name = 'field text k101f second'");
    EXPECT_EQ(LookupStringId(first), StringIdNull) << "the text overwritten is released";
    EXPECT_NE(LookupStringId(second), StringIdNull);
    RunOk(borrower, "deleteSampleLabel(l)");
    EXPECT_EQ(LookupStringId(second), StringIdNull) << "delete releases it";
    // A read-only interned field refuses assignment into the record (the runtime keeps the value
    // on the script side).
    RunOk(borrower, "l = newSampleLabel(); l.note = 'aside'");
    auto* label = static_cast<SampleLabel*>(static_cast<void*>(borrower->getGlobal("l")));
    EXPECT_EQ(label->note, StringIdNull);
    EXPECT_EQ(ErrorOf(borrower, "l.name = {}"),
              "invalid type in variable assignment. in func toluaI_set_SampleFeatures_SampleLabel_name\n"
              "     value is 'table'; 'string' expected.\n");
    RunOk(borrower, "deleteSampleLabel(l)");
}

TEST_F(BindingForms, AScriptValueFieldIsAViewReadAndACopyWritten)
{
    RunOk(borrower, "a = newSampleLabel(); b = newSampleLabel(); a:keep('kept text')");
    auto* a = static_cast<SampleLabel*>(static_cast<void*>(borrower->getGlobal("a")));
    auto* b = static_cast<SampleLabel*>(static_cast<void*>(borrower->getGlobal("b")));
    RunOk(borrower, "view = a.binding");
    EXPECT_EQ(borrower->getGlobal("view").tag(), tolua_tag(engines[1]->luaState(), "ScriptValue"));
    EXPECT_EQ(static_cast<void*>(borrower->getGlobal("view")), static_cast<void*>(&a->binding));
    RunOk(borrower, "b.binding = a.binding");
    EXPECT_EQ(TextOf(b->binding), "kept text");
    RunOk(borrower, "a:keep(5)");
    EXPECT_EQ(TextOf(b->binding), "kept text") << "a copy, not the same value";
    EXPECT_EQ(ErrorOf(borrower, "b.binding = 'plain'"),
              "invalid type in variable assignment. in func toluaI_set_SampleFeatures_SampleLabel_binding\n"
              "     value is 'string'; 'ScriptValue' expected.\n");
    RunOk(borrower, "deleteSampleLabel(a); deleteSampleLabel(b)");
}

// The tag-checked form takes a ScriptValue object only; the any-value form beside it takes anything.
TEST_F(BindingForms, ATagCheckedScriptValueArgumentRefusesAPlainValue)
{
    RunOk(borrower, "a = newSampleLabel(); a:keep('text')");
    EXPECT_EQ(Eval(borrower, "a:matches(a.binding)"), "1");
    RunOk(borrower, "a:keep(3)");
    EXPECT_EQ(Eval(borrower, "a:matches(a.binding)"), "nil");
    const struct {
        const char* plain;
        const char* kind;
    } refused[] = {{"'text'", "string"}, {"3", "number"}, {"{}", "table"}, {"a", "SampleLabel"}};
    for (const auto& r : refused)
        EXPECT_EQ(ErrorOf(borrower, std::string("a:matches(") + r.plain + ")"),
                  std::string("error in function 'matches'. in func toluaI_SampleFeatures_SampleLabel_matches00\n"
                              "     argument #2 is '") + r.kind + "'; 'const ScriptValue' expected.\n")
            << r.plain;
    RunOk(borrower, "deleteSampleLabel(a)");
}

// A record freed by delete<Type> is a script error from then on, in every form of use; a new record
// made at the same address is a record of its own.
TEST_F(BindingForms, ARecordUsedAfterItsDeleteIsAScriptError)
{
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e, "l = newSampleLabel(); same = l; l.name = 'before'; deleteSampleLabel(l)");
        const std::string deleted = "invalid 'self': the record was deleted";
        const struct {
            const char* use;
            std::string error;
        } cases[] = {
            {"deleteSampleLabel(l)", "invalid 'self' in function 'delete': the record was deleted"},
            {"deleteSampleLabel(same)", "invalid 'self' in function 'delete': the record was deleted"},
            {"local x = l.name", deleted},
            {"l.name = 'after'", deleted},
            {"l:keep(1)", deleted},
            {"local x = l.binding", deleted},
        };
        for (const auto& c : cases) EXPECT_EQ(ErrorOf(e, c.use), c.error) << c.use;
        RunOk(e, "m = newSampleLabel(); m.name = 'fresh'; deleteSampleLabel(m)");
        EXPECT_EQ(ErrorOf(e, "deleteSampleLabel(m)"), "invalid 'self' in function 'delete': the record was deleted");
    }
}

TEST_F(BindingForms, WaitingOperationsMapTheWaitResultInsideAFiber)
{
    SampleStory story;
    SampleBuoy buoy;
    buoy.index = 4;
    borrower->setGlobalUserType("story", &story, "SampleStory");
    borrower->setGlobalUserType("buoy", &buoy, "SampleBuoy");
    RunOk(borrower, "function Go() flag = story:teleport(buoy, nil) answer = story:ask('?', 'no') end");
    const struct {
        WaitResult outcome;
        std::u16string error;  // "" when the call succeeds
    } cases[] = {
        {WaitResultCompleted, u""},
        {WaitResultFailed, u"the buoy sank"},
        {WaitResultCanceled, u"Fiber was canceled during ScriptWait"},
        {WaitResultRunning, u"Unexpected WaitResult"},
    };
    for (const auto& c : cases) {
        PostingFiber fiber;
        fiber.failure = u"the buoy sank";
        story.outcome = c.outcome;
        story.waitedOn = nullptr;
        RunOk(borrower, "flag = 'unset'; answer = 'unset'");
        ScriptValue result;
        borrower->callOnFiber(&fiber, ScriptValue("Go"), &result);
        EXPECT_EQ(story.waitedOn, &fiber) << c.outcome;
        if (c.error.empty()) {
            EXPECT_TRUE(fiber.posted.empty()) << c.outcome;
            EXPECT_EQ(Eval(borrower, "flag"), "1");
            EXPECT_EQ(Eval(borrower, "answer"), "yes");
        }
        else {
            ASSERT_EQ(fiber.posted.size(), 1u) << c.outcome;
            EXPECT_NE(fiber.posted[0].find(c.error), std::u16string::npos) << c.outcome;
            EXPECT_EQ(Eval(borrower, "flag"), "unset") << "nothing is pushed after a failed wait";
        }
    }
}

TEST_F(BindingForms, WaitingOutsideAFiberIsAScriptErrorEvenForANilSelf)
{
    SampleStory story;
    borrower->setGlobalUserType("story", &story, "SampleStory");
    EXPECT_EQ(ErrorOf(borrower, "story:teleport(nil, 1)"), "Cannot call ScriptWait outside fiber context");
    EXPECT_EQ(ErrorOf(borrower, "SampleStory.teleport(nil, nil, 1)"), "Cannot call ScriptWait outside fiber context");
    EXPECT_EQ(story.waitedOn, nullptr);
}

TEST_F(BindingForms, HandWrittenWrappersAndAnExtensionPackage)
{
    SampleStory story;
    for (PixScriptEngine* e : {system, borrower}) {
        e->setGlobalUserType("story", &story, "SampleStory");
        EXPECT_EQ(Eval(e, "story:reversed('a', 'b', 'c')"), "cba");
        EXPECT_EQ(Eval(e, "sampleRawSum(1, 2, 'x', 4.5)"), "7.5");
        // Members the level-3 package added to the class table of SampleFeatures.
        EXPECT_EQ(Eval(e, "story:steps()"), "3");
        RunOk(e, "story.visits = 9");
        EXPECT_EQ(Eval(e, "story:reversedToo('x', 'y')"), "yx");
    }
    EXPECT_EQ(story.visits, 9);
    // The extension leaves the class table and the cast to their own package.
    EXPECT_EQ(Eval(borrower, "type(castToSampleStory)"), "function");
}

TEST(BindingFormsPackages, TheExtensionRegistersNoClassAndClosesNothing)
{
    ExpectPackageFiled("SampleFeaturesExtension", 3);
    ExpectClosesRemove({"SampleFeatures", "SampleFeaturesExtension"},
                       {"SampleLabel", "SampleStory", "castToSampleStory", "sampleRawSum", "newSampleLabel"});
}

TEST_F(BindingForms, TrampolineOperationsPassInternedTexts)
{
    RunOk(borrower, "n = DeriveFromSampleNamer{ named = function(self, name, slot) self.got = name .. slot end,"
                    "  accepts = function(self, name) return name == 'yes' end }");
    auto* namer = static_cast<SampleNamer*>(static_cast<void*>(borrower->getGlobal("n").get(ScriptValue("SampleNamer"))));
    namer->named(StringId(u"door"), 2);
    EXPECT_EQ(Eval(borrower, "n.got"), "door2");
    StringId yes(u"yes"), no(u"no");
    EXPECT_TRUE(namer->accepts(yes));
    EXPECT_FALSE(namer->accepts(no));
    EXPECT_EQ(yes, StringId(u"yes")) << "passed read-only";
    StringId none;
    EXPECT_FALSE(namer->accepts(none));  // the null text arrives as nil
    namer->named(StringIdNull, 1);
    EXPECT_EQ(Eval(borrower, "n.got"), "door2") << "nil .. 1 fails in the script and is logged";
    RunOk(borrower, "DeleteTrampSampleNamer(n.SampleNamer)");
}

TEST_F(BindingForms, TheCallerTrustHelperTellsTheSystemEngineFromABorrower)
{
    EXPECT_TRUE(ScriptCallerIsSystem(engines[0]->luaState()));
    EXPECT_FALSE(ScriptCallerIsSystem(engines[1]->luaState()));
    EXPECT_FALSE(ScriptCallerIsSystem(nullptr));
    unsigned fid = 0;
    EXPECT_FALSE(ScriptCallerIsSystem(startInDomain(u"Domain", &fid)->luaState()));
}

// A member bound "systemonly" answers installed scripts (the system engine) and refuses world
// content (a per-domain engine's state) before it reaches the object.
TEST_F(BindingForms, MembersForInstalledScriptsRefuseOtherCallers)
{
    SampleRows rows;
    for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType("r", &rows, "SampleRows");
    EXPECT_EQ(Eval(system, "r:touchInstalled()"), "1");
    EXPECT_EQ(Eval(system, "SampleInstalledCount(4)"), "5");
    EXPECT_EQ(ErrorOf(borrower, "r:touchInstalled()"),
              "only installed scripts may call this in function 'touchInstalled' in func "
              "toluaI_SampleFeatures_SampleRows_touchInstalled00");
    EXPECT_EQ(ErrorOf(borrower, "SampleInstalledCount(4)"),
              "only installed scripts may call this in function 'SampleInstalledCount' in func "
              "toluaI_SampleFeatures_SampleInstalledCount00");
    unsigned fid = 0;
    PixScriptEngine* domain = startInDomain(u"Domain", &fid)->myScriptEngine();
    domain->setGlobalUserType("r", &rows, "SampleRows");
    EXPECT_EQ(ErrorOf(domain, "r:touchInstalled()").rfind("only installed scripts may call this", 0), 0u);
    EXPECT_EQ(rows.touches, 1) << "refused calls reach nothing";
    EXPECT_EQ(Eval(system, "r:touchInstalled()"), "2");
}

}  // namespace

namespace {

// The frame's rows on the real engine, once: conversions, refusals, nil, a surplus argument.
TEST_F(BindingForms, TheFramesRowsOnTheRealEngine)
{
    SampleRows rows;
    borrower->setGlobalUserType("r", &rows, "SampleRows");
    borrower->setGlobalUserType("cr", &rows, "const SampleRows");
    auto refusal = [](const char* member, const std::string& detail) {
        return std::string("error in function '") + member + "'. in func toluaI_SampleFeatures_SampleRows_" + member +
               "00\n     " + detail + "\n";
    };
    const struct {
        const char* call;
        const char* value;  // "" when the call is refused
        std::string error;
    } cases[] = {
        {"r:asInt(2.9)", "2", ""},
        {"r:asInt(-2.9)", "-2", ""},  // toward zero
        {"r:asUnsigned(-1)", "4294967295", ""},
        {"r:asUnsigned(4294967295)", "4294967295", ""},
        {"r:asInt(4294967295)", "-1", ""},  // the low 32 bits
        {"r:asUnsigned(4294967296 + 7)", "7", ""},
        // Beyond the signed 64-bit range the conversion saturates (2^63 - 1, whose low 32 bits are all set).
        {"r:asId(9223372036854775808)", "9.223372036854776e+18", ""},
        {"r:asId(-18446744073709551616)", "-9.223372036854776e+18", ""},
        {"r:asInt(9223372036854775808)", "-1", ""},
        {"r:asId(12.7)", "12", ""},
        {"r:asInt('12')", "12", ""},  // a text that is a number passes the number check
        {"r:isNull(nil)", "1", ""},
        {"r:isNull()", "", refusal("isNull", "argument #2 is '[no object]'; 'SampleBuoy' expected.")},
        {"r:asInt(nil)", "", refusal("asInt", "argument #2 is 'nil'; 'number' expected.")},
        {"r:asInt(1, 2)", "", refusal("asInt", "argument #3 is 'number'; '[no object]' expected.")},
        {"r:asInt('x')", "", refusal("asInt", "argument #2 is 'string'; 'number' expected.")},
        {"cr:touch()", "", refusal("touch", "argument #1 is 'const SampleRows'; 'SampleRows' expected.")},
        {"SampleRows.touch(nil)", "", "invalid 'self' in function 'touch' in func toluaI_SampleFeatures_SampleRows_touch00"},
        {"r:touch()", "1", ""},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) EXPECT_EQ(Eval(borrower, c.call), c.value) << c.call;
        else EXPECT_EQ(ErrorOf(borrower, c.call), c.error) << c.call;
    }
    EXPECT_EQ(rows.touches, 1) << "refused calls reach nothing";
}

// A trampoline operation runs the table's function, else the global one, else nothing (false).
TEST_F(BindingForms, TheTrampolineRowsOnTheRealEngine)
{
    const struct {
        const char* script;
        bool accepted;
    } cases[] = {
        {"n = DeriveFromSampleNamer{ accepts = function(self, name) return self == n and name == 'a' end }", true},
        {"function accepts(name) return name == 'a' end; n = DeriveFromSampleNamer{}", true},
        {"accepts = nil; n = DeriveFromSampleNamer{}", false},
        {"n = DeriveFromSampleNamer{ accepts = function() error('broken') end }", false},
    };
    for (const auto& c : cases) {
        RunOk(borrower, c.script);
        auto* namer = static_cast<SampleNamer*>(static_cast<void*>(borrower->getGlobal("n").get(ScriptValue("SampleNamer"))));
        StringId a(u"a");
        EXPECT_EQ(namer->accepts(a), c.accepted) << c.script;
        RunOk(borrower, "DeleteTrampSampleNamer(n.SampleNamer)");
    }
}

}  // namespace
