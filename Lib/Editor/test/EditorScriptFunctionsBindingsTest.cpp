// The edprop script package on the real engine: reads give plain script values of the edprop's
// type, sets take a script value object, and the type checks refuse anything else.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Editor/EdpropsBuffer.h"
#include "Script/ScriptValue.h"
#include "TestEditable.h"

#include <string>

namespace {

// Runs the two edprop functions from script and checks both sides: what the script gets back, and
// what the C++ object holds afterwards. SetUp fills a tree and makes its root the global O in two
// engines, so the calls in the tests reach the same objects through paths such as "/part/count".
// Values to be set are wrapped in ScriptValue objects and registered as globals first. The two
// tests outside the fixture cover the filing and closing of the package.
class EditorScriptFunctions : public SharedStatesFixture, public ScriptEdpropTree
{
protected:
    void SetUp() override
    {
        // This override hides the base class's SetUp, so it must be called by hand, and it comes
        // before the engines are used in the loop.
        SharedStatesFixture::SetUp();
        fill();
        for (PixScriptEngine* e : {system, borrower})
            e->setGlobalUserType("O", &root, "PixEditableObject");
    }
};

TEST(EditorScriptFunctionsPackage, IsFiledAtLevelZeroWithItsCloseAtFour)
{
    ExpectPackageFiled("EditorScriptFunctions", 0);
}

TEST_F(EditorScriptFunctions, ReadsArePlainValuesOfTheEdpropsType)
{
    const struct
    {
        const char* path;
        const char* type;
        const char* value;
    } cases[] = {
        {"/part/count", "number", "3"},
        {"/part/speed", "number", "1.5"},
        {"/part/label", "string", "hello"},
        {"/part/owner", "number", "1234567"},
        {"/part/colour", "nil", "nil"},  // a colour has no script form
        {"/part", "nil", "nil"},         // an object, not an edprop
        {"/none", "nil", "nil"},
    };
    for (PixScriptEngine* e : {system, borrower}) {
        for (const auto& c : cases) {
            const std::string call = std::string("EditorEdpropValueAsScriptValue(O, '") + c.path + "')";
            // The type is checked apart from the value because Eval gives text: a number 3 and a
            // string "3" would look the same.
            EXPECT_EQ(Eval(e, "type(" + call + ")"), c.type) << c.path;
            EXPECT_EQ(Eval(e, call), c.value) << c.path;
        }
    }
    // One result, also for a nil object.
    RunOk(system, "A, B = EditorEdpropValueAsScriptValue(nil, '/part/count')");
    EXPECT_EQ(Eval(system, "tostring(A) .. ',' .. tostring(B)"), "nil,nil");
}

TEST_F(EditorScriptFunctions, SetsTakeAScriptValueObject)
{
    // These objects are locals of the test and the engine is handed their addresses, so they must
    // stay alive until the script has run.
    ScriptValue count(-8.9);
    ScriptValue label(u"bye");
    ScriptValue owner(static_cast<u64>(77));
    system->setGlobalUserType("C", &count, "ScriptValue");
    // A const type name is accepted as well, since the setter just reads the value.
    system->setGlobalUserType("L", &label, "const ScriptValue");
    system->setGlobalUserType("W", &owner, "ScriptValue");
    RunOk(system,
          "EditorSetEdpropValueAsScriptValue(O, '/part/count', C); EditorSetEdpropValueAsScriptValue(O, '/part/label', L);"
          "EditorSetEdpropValueAsScriptValue(O, '/part/owner', W)");
    // The fraction is cut towards zero: -8.9 becomes -8, where rounding down would give -9.
    EXPECT_EQ(object.edprop(integer).value.integerRange, -8);
    EXPECT_EQ(std::u16string(object.edprop(text).value.string.chars()), u"bye");
    EXPECT_EQ(object.edprop(doid).value.doid, 77u);
    EXPECT_EQ(Eval(system, "EditorEdpropValueAsScriptValue(O, '/part/label')"), "bye");
}

TEST_F(EditorScriptFunctions, PlainValuesAreRefusedAndNilSetsNothing)
{
    // The count is taken before the calls and compared after them, so sets made earlier do not
    // matter.
    const int before = object.sets;
    const std::string binding = "in func toluaI_EditorScriptFunctions_EditorSetEdpropValueAsScriptValue00\n";
    for (const char* value : {"5", "'text'", "{}"}) {
        const std::string error =
            ErrorOf(system, std::string("EditorSetEdpropValueAsScriptValue(O, '/part/count', ") + value + ")");
        // Searching backwards from position 0 can match just at the start, so this checks that the
        // message begins with the function and binding names.
        EXPECT_EQ(error.rfind("error in function 'EditorSetEdpropValueAsScriptValue'. " + binding, 0), 0u)
            << value << ": " << error;
        EXPECT_NE(error.find("argument #3"), std::string::npos) << error;
    }
    // A nil passes the type check and raises no error, yet no set reaches the object. The
    // comparison below covers the three refused values too.
    RunOk(system, "EditorSetEdpropValueAsScriptValue(O, '/part/count', nil)");
    EXPECT_EQ(object.sets, before);
    EXPECT_EQ(object.edprop(integer).value.integerRange, 3);

    // The object and the name are checked too.
    const std::string error = ErrorOf(system, "EditorEdpropValueAsScriptValue(5, '/part/count')");
    EXPECT_EQ(error.rfind("error in function 'EditorEdpropValueAsScriptValue'. in func "
                          "toluaI_EditorScriptFunctions_EditorEdpropValueAsScriptValue00\n",
                          0),
              0u)
        << error;
    EXPECT_NE(ErrorOf(system, "EditorEdpropValueAsScriptValue(O, {})"), "");
}

TEST(EditorScriptFunctionsPackage, CloseRemovesBothFunctions)
{
    ExpectCloseRemoves("EditorScriptFunctions", {"EditorEdpropValueAsScriptValue", "EditorSetEdpropValueAsScriptValue"});
}

}  // namespace
