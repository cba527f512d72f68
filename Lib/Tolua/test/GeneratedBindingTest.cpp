// Packages made by the binding generator: their text against the reviewed expected text, and their
// checks, conversions, error texts, registration and close in a script state.
#include <gtest/gtest.h>

#include "BindingSamples.h"
#include "Script/ScriptExtensionMan.h"
#include "ToluaTestSupport.h"
#include "Tolua/ToluaGuard.h"

#include <fstream>
#include <sstream>

int tolua_SampleShapes_open(lua_State* tolua_S);
int tolua_SampleShapes_close(lua_State* tolua_S);
int tolua_SampleModule_open(lua_State* tolua_S);
int tolua_SampleModule_close(lua_State* tolua_S);

namespace {

// Binary mode keeps line ends as they are for the comparison. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GeneratedBindingText, MatchesReviewedPackages)
{
    for (const char* pkg : {"SampleShapes", "SampleModule"}) {
        const std::string generated = ReadFile(std::string(ZAMTA_BINDINGS_DIR) + "/" + pkg + "Bindings.cpp");
        const std::string expected = ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/" + pkg + "Bindings.expected");
        // With both files absent the comparison would match two empty strings, so an empty
        // expected text stops the test first.
        ASSERT_FALSE(expected.empty()) << pkg;
        EXPECT_EQ(generated, expected) << pkg;
    }
}

// Each test gets a fresh script state with both packages opened. The samples' static members and
// globals are process-wide and outlive that state, so a test sets them or reads them first rather
// than assuming a start value.
struct Generated : ::testing::Test
{
    void SetUp() override
    {
        L = s.L;
        EXPECT_EQ(tolua_SampleShapes_open(L), 1);
        EXPECT_EQ(tolua_SampleModule_open(L), 1);
    }
    // Compares the text form of the result. The script language has no booleans: a true comparison
    // reads as "1" and a false one as "nil".
    void Expect(const char* expression, const char* value)
    {
        EXPECT_EQ(s.Eval(expression), value) << expression << " " << s.error;
    }
    void ExpectError(const char* code, const std::string& text)
    {
        EXPECT_EQ(s.Run(code), LUA_ERRRUN) << code;
        EXPECT_EQ(s.error, text) << code;
    }
    ToluaState s;
    lua_State* L = nullptr;
};

// Start of the names of SampleShape's generated functions; the method's name and an overload
// number follow, as in describe00.
const std::string kShape = "toluaI_SampleShapes_SampleShape_";

TEST_F(Generated, ConstructorsOverloadsAndVirtualCalls)
{
    ASSERT_EQ(s.Run("a = SampleShape:new(3); b = SampleShape:new(); c = SampleCircle:new(2)"), 0) << s.error;
    Expect("a:area()", "9");
    Expect("b:area()", "1");
    Expect("c:area()", "12");
    Expect("c:radius()", "2");
    Expect("a:describe(4)", "4");
    Expect("a:describe(1, 2)", "102");
    // A call that fits no overload ends in the error of the one numbered 00, here the form with
    // one number. The object before the colon is argument #1, so the first value in the
    // parentheses is #2.
    ExpectError("a:describe('x')",
                "error in function 'describe'. in func " + kShape + "describe00\n     argument #2 is 'string'; 'number' expected.\n");
    // Overload 00 of new is the constructor without arguments, so the message expects no object at
    // #2 although the other overload takes a number.
    ExpectError("SampleShape:new('x')",
                "error in function 'new'. in func " + kShape + "new00\n     argument #2 is 'string'; '[no object]' expected.\n");
    ASSERT_EQ(s.Run("c:grow(1)"), 0) << s.error;
    Expect("c:radius()", "3");
    // The counter runs over the whole process, so only the difference is compared. The circle
    // counts once too, through its base's destructor.
    const int before = SampleShape::destroyed;
    ASSERT_EQ(s.Run("a:delete(); b:delete(); c:delete()"), 0) << s.error;
    EXPECT_EQ(SampleShape::destroyed, before + 3);
}

TEST_F(Generated, ChecksAndErrorTexts)
{
    SampleShape shape(2);
    s.SetGlobalObject("s", &shape, "SampleShape");
    ExpectError("s:grow()", "error in function 'grow'. in func " + kShape + "grow00\n     argument #2 is '[no object]'; 'number' expected.\n");
    ExpectError("s:area(1)", "error in function 'area'. in func " + kShape + "area00\n     argument #2 is 'number'; '[no object]' expected.\n");
    // nil passes the type check for objects and is stopped by a separate null test, hence the
    // different wording. adopt(nil) below fails the same way, since a C++ reference cannot be
    // null.
    ExpectError("SampleShape.area(nil)", "invalid 'self' in function 'area' in func " + kShape + "area00");
    // A const result carries its own type name. area(), const in C++, accepts it below; grow,
    // which changes the object, does not.
    ExpectError("k = s:asConst(); k:grow(1)",
                "error in function 'grow'. in func " + kShape + "grow00\n     argument #1 is 'const SampleShape'; 'SampleShape' expected.\n");
    Expect("s:asConst():area()", "4");
    // With a dot in place of the colon, 2 takes the place of the class as argument #1 and the
    // number at #2 is missing.
    ExpectError("SampleShape.count(2)",
                "error in function 'count'. in func " + kShape + "count00\n     argument #2 is '[no object]'; 'number' expected.\n");
    // Another test writes the static count, so only a lower bound is certain here.
    Expect("SampleShape:count(1000) >= 1000", "1");
    ExpectError("s:grow(1, '1')", "error in function 'grow'. in func " + kShape + "grow00\n     argument #3 is 'string'; 'bool' expected.\n");
    ExpectError("s:adopt(nil)", "invalid 'other' in function 'adopt' in func " + kShape + "adopt00");
    ExpectError("castToSampleShape(1)",
                "error in function 'castToSampleShape'. in func toluaI_SampleShapes_castToSampleShape00\n"
                "     argument #1 is 'number'; 'userdata' expected.\n");
    ExpectError("s.width = 'wide'",
                "invalid type in variable assignment. in func toluaI_set_SampleShapes_SampleShape_width\n"
                "     value is 'string'; 'number' expected.\n");
    EXPECT_EQ(shape.size(), 2) << "failed checks change nothing";
    EXPECT_EQ(shape.width, 1.5);
}

TEST_F(Generated, ArgumentAndResultConversions)
{
    SampleShape shape(2);
    s.SetGlobalObject("s", &shape, "SampleShape");
    // Starting from 2: add 1, add 1 with nil as false, add 2 because 1 is true and doubles the
    // step, then add 0.5 from a numeric string, which makes 6.5.
    ASSERT_EQ(s.Run("s:grow(1); s:grow(1, nil); s:grow(1, 1); s:grow('0.5')"), 0) << s.error;
    EXPECT_EQ(shape.size(), 6.5);
    Expect("s:isBig()", "nil");
    ASSERT_EQ(s.Run("s:grow(10)"), 0);
    Expect("s:isBig()", "1");
    Expect("s:bigUnsigned()", "4000000000");
    // Bit 63 is set, so the unsigned 64-bit value arrives as a negative number. The 32-bit one
    // above stays positive.
    Expect("s:hugeId() < 0", "1");
    // The factor is truncated toward zero, and scale cuts the size of 16.5 to 16, so the results
    // are 16 times 2 and 16 times -2. Rounding down would turn -2.9 into -3 and give -48.
    Expect("s:scale(2.9)", "32");
    Expect("s:scale(-2.9)", "-32");
    // split returns nothing in C++; its reference and pointer parameters come back as results in
    // their order. 9 / 2 in integers is 4, and 9 / 4.0 is 2.25.
    ASSERT_EQ(s.Run("h, q = s:split(9, 0, 0)"), 0) << s.error;
    Expect("h", "4");
    Expect("q", "2.25");
    ASSERT_EQ(s.Run("s:setLabel(5)"), 0);
    Expect("s:label()", "5");
    ASSERT_EQ(s.Run("s:setLabel(nil)"), 0);
    Expect("s:label()", "<null>");
    Expect("s:title()", "nil");
    ASSERT_EQ(s.Run("s:setTitle('h\\195\\169!')"), 0) << s.error;
    EXPECT_EQ(std::u16string(shape.title()), u"h\u00e9!");
    Expect("s:title() == 'h\\195\\169!'", "1");
    ASSERT_EQ(s.Run("s:setTitle(nil)"), 0);
    Expect("s:title()", "nil");
    ASSERT_EQ(s.Run("s:paint(7)"), 0);
    EXPECT_EQ(shape.lastColour, SampleBlue);
    Expect("tolua.type(s:centre())", "SampleTriple");
    Expect("tolua.type(s:asConst())", "const SampleShape");
    // Same address and same type tag, so the two values compare equal. The same address under
    // another tag does not, as s.link shows in the next test.
    Expect("s:self() == s", "1");
}

TEST_F(Generated, VariablesCastsAndReferences)
{
    SampleShape shape(2);
    SampleCircle circle(1);
    s.SetGlobalObject("s", &shape, "SampleShape");
    s.SetGlobalObject("c", &circle, "SampleCircle");
    // link takes an object of a derived class. id is read-only: the assignment raises no error,
    // the script sees 99 from then on, and the C++ field keeps 7.
    ASSERT_EQ(s.Run("s.width = 4; s.link = c; s.id = 99"), 0) << s.error;
    EXPECT_EQ(shape.width, 4);
    EXPECT_EQ(shape.link, &circle);
    EXPECT_EQ(shape.id, 7) << "a read-only field is not written";
    Expect("s.id", "99");
    Expect("s.link == c", "nil");  // the link comes back with the base class's tag
    Expect("tolua.type(s.link)", "SampleShape");
    Expect("castToSampleCircle(s.link):radius()", "1");
    Expect("castToSampleShape(nil)", "nil");
    ExpectError("x = SampleShape.width", "invalid 'self' in accessing variable 'width' in func toluaI_get_SampleShapes_SampleShape_width");
    ASSERT_EQ(s.Run("p = s.pos; p2 = c:centre(); s.pos = p2"), 0) << s.error;
    EXPECT_EQ(shape.pos.y, 2);
    Expect("tolua.type(s.pos)", "SampleTriple");
    SampleShape::created = 3;
    Expect("SampleShape.created", "3");
    ASSERT_EQ(s.Run("SampleShape.created = 5"), 0) << s.error;
    EXPECT_EQ(SampleShape::created, 5);
}

TEST_F(Generated, ModuleFunctionsStructuresConstantsAndGlobals)
{
    // The binding supplies 5 for a second number that is left out, giving 2 + 5. The C++ function
    // itself has no default.
    Expect("SampleAdd(2)", "7");
    Expect("SampleAdd(2, 3)", "5");
    Expect("SampleHalf('5')", "2.5");
    Expect("SampleEcho(nil)", "nil");
    Expect("SampleEcho(12)", "12");
    Expect("SAMPLE_BLUE", "7");
    Expect("SAMPLE_LIMIT", "250");
    SampleCounter = 11;
    Expect("SampleCounter", "11");
    ExpectError("SampleCounter = 1", "value of const variable cannot be changed");
    EXPECT_EQ(SampleCounter, 11);
    ASSERT_EQ(s.Run("p = newSamplePos(); p.layer = 3; w = p.where; y = p.layer"), 0) << s.error;
    Expect("y", "3");
    Expect("tolua.type(w)", "SampleTriple");
    lua_getglobal(L, "p");
    lua_getglobal(L, "w");
    // p was pushed first, so it is at -2 and w at -1. w is an address inside p's block, so it is
    // usable only while p exists.
    auto* pos = static_cast<SamplePos*>(tolua_getusertype(L, -2, nullptr));
    EXPECT_EQ(pos->layer, 3);
    EXPECT_EQ(tolua_getusertype(L, -1, nullptr), &pos->where) << "an embedded value is reached by reference";
    lua_settop(L, 0);
    ExpectError("newSamplePos(1)",
                "error in function 'newSamplePos'. in func toluaI_SampleModule_newSamplePos00\n"
                "     argument #1 is 'number'; '[no object]' expected.\n");
    ASSERT_EQ(s.Run("deleteSamplePos(p)"), 0) << s.error;
}

TEST_F(Generated, InternedTextsNamesAndAdapters)
{
    SampleShape shape(2);
    s.SetGlobalObject("s", &shape, "SampleShape");
    // The interned argument comes back after the result, and the callee saw it interned.
    ASSERT_EQ(s.Run("r, n = s:rename('ab', 3)"), 0) << s.error;
    Expect("r", "ababab");
    Expect("n", "ab");
    EXPECT_EQ(shape.lastName, StringId(u"ab"));
    // A null name adds no text, so the result is the empty string while the interned argument
    // comes back as nil. A left-out count works as 1, as rename(12) below shows by returning the
    // text once.
    ASSERT_EQ(s.Run("r, n = s:rename(nil)"), 0) << s.error;
    Expect("r", "");
    Expect("n", "nil");
    Expect("s:rename(12)", "12");
    ExpectError("s:rename({})", "error in function 'rename'. in func " + kShape +
                                    "rename00\n     argument #2 is 'table'; 'string' expected.\n");
    Expect("s:nickname()", "shape-7");
    // SampleDoubled is a free function bound as a method, with the shape as its first parameter: 7
    // + 2 * 4.
    Expect("s:doubled(4)", "15");
    Expect("SampleEnvName", "sampleEnv");
    ExpectError("SampleEnvName = 'x'", "value of const variable cannot be changed");
}

TEST_F(Generated, NonNullParametersAndScriptNames)
{
    SampleShape shape(2);
    SampleOrientation ori{45};
    s.SetGlobalObject("s", &shape, "SampleShape");
    s.SetGlobalObject("o", &ori, "SampleOri");
    ExpectError("s:copyTo(nil)", "invalid 'out' in function 'copyTo' in func " + kShape + "copyTo00");
    ASSERT_EQ(s.Run("t = s:centre(); s:copyTo(t)"), 0) << s.error;
    ASSERT_EQ(s.Run("s:turn(o)"), 0) << s.error;
    EXPECT_EQ(shape.turned, 45);
    ASSERT_EQ(s.Run("s:turn(nil)"), 0) << s.error;
    EXPECT_EQ(shape.turned, -1) << "a plain object pointer still passes nil";
    ExpectError("s:turn(s)", "error in function 'turn'. in func " + kShape +
                                 "turn00\n     argument #2 is 'SampleShape'; 'const SampleOri' expected.\n");
}

TEST_F(Generated, ReadOnlySharedValuesAndUnregisteredBases)
{
    SampleShape::origin_ = SampleTriple{1, 2, 3};
    Expect("tolua.type(SampleShape.origin_)", "const SampleTriple");
    ExpectError("SampleShape.origin_ = SampleShape.origin_", "value of const variable cannot be changed");
    lua_getglobal(L, "SampleShape");
    // lua_gettable runs the getter just as a script access does. The result must be the address of
    // the static itself, not of a copy.
    lua_pushstring(L, "origin_");
    lua_gettable(L, -2);
    EXPECT_EQ(tolua_getusertype(L, -1, nullptr), &SampleShape::origin_);
    lua_settop(L, 0);
    SampleLocked locked;
    s.SetGlobalObject("l", &locked, "SampleLocked");
    Expect("l:locks()", "2");
    EXPECT_EQ(tolua_tag(L, "SampleLockBase"), 0) << "the base is a name only";
    ExpectError("SampleShape.area(l)", "error in function 'area'. in func " + kShape +
                                           "area00\n     argument #1 is 'SampleLocked'; 'const SampleShape' expected.\n");
}

TEST_F(Generated, ArrayFieldsAreIndexedFromOneWithinTheirBounds)
{
    SampleShape shape(2);
    s.SetGlobalObject("s", &shape, "SampleShape");
    Expect("s.slots[1]", "10");
    Expect("s.slots[3]", "30");
    // Index 2 is element 1 in C++. 25.9 is truncated to 25, and the centre of a shape of size 2 is
    // {2, 4, 6}, so z is 6.
    ASSERT_EQ(s.Run("s.slots[2] = 25.9; s.corners[2] = s:centre(); c1 = s.corners[1]"), 0) << s.error;
    EXPECT_EQ(shape.slots[1], 25);
    EXPECT_EQ(shape.corners[1].z, 6);
    lua_getglobal(L, "c1");
    EXPECT_EQ(tolua_getusertype(L, -1, nullptr), &shape.corners[0]) << "a value element is reached by reference";
    lua_settop(L, 0);
    const std::string get = "toluaI_get_SampleShapes_SampleShape_slots", set = "toluaI_set_SampleShapes_SampleShape_slots";
    // slots has three elements, so 0 and 4 are the nearest indexes outside. Index and value are
    // checked separately, with different texts, and reads and writes name different functions.
    const struct
    {
        const char* code;
        std::string error;
    } cases[] = {
        {"x = s.slots[0]", "array indexing out of range. in func " + get},
        {"x = s.slots[4]", "array indexing out of range. in func " + get},
        {"x = s.slots['a']", "invalid type in array indexing. in func " + get},
        {"s.slots[4] = 1", "array indexing out of range. in func " + set},
        {"s.slots[1] = 'a'", "invalid type in variable assignment. in func " + set +
                                 "\n     value is 'string'; 'number' expected.\n"},
        {"s.corners[1] = 3", "invalid type in variable assignment. in func toluaI_set_SampleShapes_SampleShape_corners"
                             "\n     value is 'number'; 'SampleTriple' expected.\n"},
    };
    for (const auto& c : cases) ExpectError(c.code, c.error);
    EXPECT_EQ(shape.slots[0], 10);
    // Each access has its own accessor table: the class's table keeps no object.
    ASSERT_EQ(s.Run("a = s.slots; b = s.slots"), 0);
    Expect("a == b", "nil");
}

TEST_F(Generated, AnAccessorTableReachesOnlyAnObjectOfItsClass)
{
    SampleShape shape(2);
    SampleCircle circle(3);
    SampleTriple triple{7, 8, 9};
    s.SetGlobalObject("s", &shape, "SampleShape");
    s.SetGlobalObject("c", &circle, "SampleCircle");
    s.SetGlobalObject("t", &triple, "SampleTriple");
    // A script that swaps the object behind an accessor table for one of another class reaches nothing.
    const std::string get = "toluaI_get_SampleShapes_SampleShape_slots", set = "toluaI_set_SampleShapes_SampleShape_slots";
    // The accessor table keeps its object under ".self". rawset goes past the table's tag methods,
    // so a script can put anything there, and the accessor must check the type again at the time
    // of use.
    ASSERT_EQ(s.Run("a = s.slots; rawset(a, '.self', t)"), 0) << s.error;
    ExpectError("a[1] = 5", "invalid 'self' in accessing variable 'slots' in func " + set);
    ExpectError("x = a[2]", "invalid 'self' in accessing variable 'slots' in func " + get);
    ASSERT_EQ(s.Run("rawset(a, '.self', 12)"), 0) << s.error;
    ExpectError("x = a[1]", "invalid 'self' in accessing variable 'slots' in func " + get);
    EXPECT_EQ(triple.x, 7);
    EXPECT_EQ(triple.y, 8);
    EXPECT_EQ(triple.z, 9);
    // An object of a derived class is one of the class.
    ASSERT_EQ(s.Run("rawset(a, '.self', c); a[1] = 5"), 0) << s.error;
    EXPECT_EQ(circle.slots[0], 5);
    EXPECT_EQ(shape.slots[0], 10);
}

TEST_F(Generated, OwnedValueCellsAreFreedByTheCollector)
{
    ASSERT_EQ(s.Run("t = SampleIssue(41)"), 0) << s.error;
    Expect("tolua.type(t)", "SampleTicket");
    // The binding passes the script's own cell, not a copy: the first call returns 41 and clears
    // the number, which the second then reads as 0. nil arrives as null and gives -1.
    Expect("SampleRedeem(t)", "41");
    Expect("SampleRedeem(t)", "0");
    Expect("SampleRedeem(nil)", "-1");
    // The script owns its copies: each is recorded, and the collector drops the record and frees it.
    auto owned = [&] {
        // Counts the entries of the clone table kept in the state's private table. Each round pops
        // the value but leaves the key, which lua_next needs to go on; after the last round only
        // the two tables are left to pop.
        lua_getref(L, lua_privateref(L));
        lua_pushstring(L, "tolua_tbl_clone");
        lua_rawget(L, -2);
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            ++n;
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return n;
    };
    ASSERT_EQ(s.Run("for i = 1, 20 do SampleIssue(i) end"), 0);
    // t still holds one ticket. The collector may run during the loop, so how many of the other
    // twenty are still recorded is not fixed.
    EXPECT_GE(owned(), 1);
    ASSERT_EQ(s.Run("t = nil"), 0);
    // A threshold of 0 makes the collector run at once; with t cleared, no ticket is reachable any
    // more.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(owned(), 0);
}

TEST_F(Generated, OutputTextGoesToABufferOfTheBindingsOwn)
{
    ASSERT_EQ(s.Run("t = 'abcdefghijklmnopqrstuvwxyz'; r = SampleFill(t, 100)"), 0) << s.error;
    Expect("r", "filled-100");
    Expect("t", "abcdefghijklmnopqrstuvwxyz");
    // The callee prints the size it was given, so a result can also show the clamped length. For 4
    // it gets 4 bytes, which hold "fil" and the terminator; 0 and -7 both become 1 byte.
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"SampleFill('x', 4)", "fil"},                // cut to the length asked for
        {"SampleFill('x', 0)", ""},                   // at least the terminator
        {"SampleFill('x', -7)", ""},
        {"SampleFill('x', 1e9)", "filled-65536"},     // at most 64 KiB
        {"SampleFill('x', 20, 30)", ""},              // the callee wrote nothing: zeroed
        {"SampleFill(12, 20, 0)", "filled-20"},
    };
    for (const auto& c : cases) Expect(c.call, c.result);
    ExpectError("SampleFill('x')", "error in function 'SampleFill'. in func toluaI_SampleModule_SampleFill00\n"
                                   "     argument #2 is '[no object]'; 'number' expected.\n");
}

TEST_F(Generated, ScriptValuesPassAnyValueAndComeBackOnAStateWithoutAnEngine)
{
    // The script owns the shape: the state's close frees it.
    ASSERT_EQ(s.Run("shape = SampleShape:new(1); tolua.takeownership(shape)"), 0) << s.error;
    // An explicit nil counts as a value, so it passes as the first one; leaving that value out is
    // refused, as the last check shows. The second value may be left out and is then nil.
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"SamplePick(1, 'text')", "text"},              // a script string, copied
        {"SamplePick(1, 2.5)", "2.5"},
        {"SamplePick(2, 2.5, 'other')", "other"},
        {"SamplePick(2, 2.5)", "nil"},                  // the default
        {"SamplePick(1, nil)", "nil"},
        {"SamplePick(1, {1, 2})", "nil"},               // no engine to hold a table
        {"SamplePick(1, shape) ~= nil", "1"},
        {"tolua.type(SamplePick(1, shape))", "SampleShape"},
        {"SamplePick(1, tostring)('x')", "x"},          // a host function keeps working
    };
    for (const auto& c : cases) Expect(c.call, c.result);
    ExpectError("SamplePick(1)", "error in function 'SamplePick'. in func toluaI_SampleModule_SamplePick00\n"
                                 "     argument #2 is '[no object]'; 'value' expected.\n");
}

TEST_F(Generated, CastsConvertToABaseThatDoesNotStartTheObject)
{
    ASSERT_EQ(s.Run("m = SampleNewMarker(3); s = castToSampleShape(m)"), 0) << s.error;
    lua_getglobal(L, "m");
    auto* marker = static_cast<SampleMarker*>(lua_touserdata(L, -1));
    lua_getglobal(L, "s");
    // The compiler's own upcast gives the address to expect, so the check does not depend on how
    // the bases are laid out.
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<SampleShape*>(marker));
    lua_settop(L, 0);
    Expect("s:area()", "9");
    Expect("castToSampleShape(s):area()", "9");  // already the base: unchanged
    // SampleNewMarker allocates with new, so the test deletes the object itself, after the last
    // script use of m and s.
    delete marker;
}

TEST_F(Generated, AnObjectPointerByReferenceComesBackAfterTheCall)
{
    SampleShape first(1), second(2);
    first.link = &second;
    tolua_pushusertype(L, &first, tolua_tag(L, "SampleShape"));
    lua_setglobal(L, "s");
    // The parameter is a reference to a pointer, so the moved pointer becomes the result: first
    // leads to second, second has no link and gives nil, and a null pointer stays null.
    ASSERT_EQ(s.Run("n = SampleFollowLink(s); m = SampleFollowLink(n); z = SampleFollowLink(nil)"), 0) << s.error;
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_touserdata(L, -1), &second);
    lua_settop(L, 0);
    Expect("tolua.type(n)", "SampleShape");
    Expect("m", "nil");
    Expect("z", "nil");
}

TEST_F(Generated, FileTagsAreKeptInAPoolNotInTheScriptsString)
{
    ASSERT_EQ(s.Run("name = 'scripts/' .. 'walk.zs'; SampleKeepTag(name, 3)"), 0) << s.error;
    ASSERT_NE(SampleKeptTag, nullptr);
    EXPECT_STREQ(SampleKeptTag, "scripts/walk.zs");
    lua_getglobal(L, "name");
    // SampleKeepTag stores the bare pointer. One into the script's string would dangle once the
    // collector frees that string, so the two addresses must differ.
    EXPECT_NE(static_cast<const void*>(lua_tostring(L, -1)), static_cast<const void*>(SampleKeptTag));
    lua_settop(L, 0);
    const char* first = SampleKeptTag;
    ASSERT_EQ(s.Run("SampleKeepTag('scripts/' .. 'walk.zs', 4)"), 0) << s.error;
    EXPECT_EQ(SampleKeptTag, first) << "one copy per name";
    ASSERT_EQ(s.Run("SampleKeepTag(strrep('a', 300) .. 'tail', 1)"), 0) << s.error;
    EXPECT_EQ(std::string(SampleKeptTag), std::string(255, 'a'));
    ASSERT_EQ(s.Run("SampleKeepTag(nil, 1)"), 0) << s.error;
    EXPECT_EQ(SampleKeptTag, nullptr);
    // The pool is bounded: past 4,096 names a new one is kept as "<script>".
    ASSERT_EQ(s.Run("for i = 1, 4200 do SampleKeepTag('many' .. i, i) end"), 0) << s.error;
    EXPECT_STREQ(SampleKeptTag, "<script>");
    // many1 was added while there was still room, so the full pool still finds it; only texts it
    // does not hold become the substitute.
    ASSERT_EQ(s.Run("SampleKeepTag('many1', 1)"), 0) << s.error;
    EXPECT_STREQ(SampleKeptTag, "many1") << "names already pooled stay";
}

TEST_F(Generated, NewStructuresStartZeroed)
{
    // A fresh block holds whatever its last user left: several rounds make a reused block likely.
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(s.Run("p = newSamplePos(); p.layer = 77"), 0) << s.error;
        lua_getglobal(L, "p");
        auto* pos = static_cast<SamplePos*>(tolua_getusertype(L, -1, nullptr));
        lua_settop(L, 0);
        // Fills the rest of the block with values other than zero before it is freed. Left-over
        // data would make the sum below 18 instead of 0.
        pos->where = SampleTriple{5, 6, 7};
        ASSERT_EQ(s.Run("deleteSamplePos(p); p = newSamplePos()"), 0) << s.error;
        Expect("p.layer", "0");
        lua_getglobal(L, "p");
        pos = static_cast<SamplePos*>(tolua_getusertype(L, -1, nullptr));
        lua_settop(L, 0);
        EXPECT_EQ(pos->where.x + pos->where.y + pos->where.z, 0);
        ASSERT_EQ(s.Run("deleteSamplePos(p)"), 0) << s.error;
    }
}

TEST_F(Generated, RecordsInTheStructureFormHaveMethodsAndNoCast)
{
    ASSERT_EQ(s.Run("r = newSampleRecord(); q = SampleRecord:new(); f = SampleRecord:fromKind(8)"), 0) << s.error;
    Expect("r.kind_", "3");  // the constructor ran
    Expect("r.doid_", "0");
    Expect("q.kind_", "3");
    Expect("f.kind_", "8");
    Expect("tolua.type(r)", "SampleRecord");
    Expect("castToSampleRecord", "nil");
    // -1 sets all 64 bits of the unsigned field. 6.7 is stored as 6 and replaces the 5 from fill,
    // so the weight is 60.
    ASSERT_EQ(s.Run("r:fill(5, -1); r.kind_ = 6.7"), 0) << s.error;
    Expect("r:weight()", "60");
    Expect("r.doid_", "-1");  // 2^64 - 1 read as signed
    const std::string record = "toluaI_SampleModule_";
    // newSampleRecord and deleteSampleRecord are called without an object or class in front, so
    // their first value is argument #1. For delete, a wrong type and nil fail in two different
    // checks.
    const struct
    {
        const char* code;
        std::string error;
    } cases[] = {
        {"r.kind_ = 'x'", "invalid type in variable assignment. in func toluaI_set_SampleModule_SampleRecord_kind_\n"
                          "     value is 'string'; 'number' expected.\n"},
        {"SampleRecord.weight(nil)", "invalid 'self' in function 'weight' in func " + record + "SampleRecord_weight00"},
        {"newSampleRecord(1)", "error in function 'newSampleRecord'. in func " + record +
                                   "newSampleRecord00\n     argument #1 is 'number'; '[no object]' expected.\n"},
        {"deleteSampleRecord(1)", "error in function 'deleteSampleRecord'. in func " + record +
                                      "deleteSampleRecord00\n     argument #1 is 'number'; 'SampleRecord' expected.\n"},
        {"deleteSampleRecord(nil)", "invalid 'self' in function 'deleteSampleRecord' in func " + record + "deleteSampleRecord00"},
    };
    for (const auto& c : cases) ExpectError(c.code, c.error);
    const int before = SampleRecord::destroyed;
    ASSERT_EQ(s.Run("deleteSampleRecord(r); deleteSampleRecord(q); deleteSampleRecord(f)"), 0) << s.error;
    EXPECT_EQ(SampleRecord::destroyed, before + 3) << "delete runs the destructor";
    EXPECT_EQ(tolua_SampleModule_close(L), 1);
    for (const char* name : {"SampleRecord", "newSampleRecord", "deleteSampleRecord"}) Expect(name, "nil");
}

TEST_F(Generated, ByteArgumentsPassOnlyInsideTheSpansOfTheirState)
{
    // The span has the length asked for, 16, though the buffer behind it has 64 bytes, so a sum
    // over 17 is refused below. 100 is more than the buffer holds and gives null, for which
    // nothing is recorded.
    ASSERT_EQ(s.Run("p = SampleBytes(16); big = SampleBytes(100)"), 0) << s.error;
    ASSERT_EQ(s.Run("shape = SampleShape:new(1); tolua.takeownership(shape)"), 0) << s.error;
    Expect("big", "nil");
    const std::string sum = "error in function 'SampleSum'. in func toluaI_SampleModule_SampleSum00\n     argument #1 is ";
    const struct
    {
        const char* call;
        const char* result;  // null: refused
        const char* given;
    } cases[] = {
        {"SampleSum(p, 16)", "136", nullptr},  // 1 + ... + 16
        {"SampleSum(p, 0)", "0", nullptr},
        {"SampleSum(nil, 0)", "0", nullptr},
        {"SampleSum(p, 17)", nullptr, "'userdata'"},  // past the span
        {"SampleSum(p, -1)", nullptr, "'userdata'"},
        {"SampleSum(nil, 3)", nullptr, "'nil'"},
        {"SampleSum(shape, 4)", nullptr, "'SampleShape'"},  // an object is not bytes
    };
    for (const auto& c : cases) {
        if (c.result != nullptr) Expect(c.call, c.result);
        else ExpectError(c.call, sum + c.given + "; 'bytes' expected.\n");
    }
    // The binding of this call drops the state's spans. p is the same user datum as before, yet it
    // is now refused even for one byte.
    ASSERT_EQ(s.Run("SampleMoveBytes()"), 0) << s.error;
    ExpectError("SampleSum(p, 1)", sum + "'userdata'; 'bytes' expected.\n");
    ASSERT_EQ(s.Run("p = SampleBytes(4)"), 0) << s.error;
    Expect("SampleSum(p, 4)", "10");
    tolua_dropbytes(L);  // as the engine does when its outermost call returns
    ExpectError("SampleSum(p, 4)", sum + "'userdata'; 'bytes' expected.\n");

    // Spans belong to their state.
    ToluaState other;
    EXPECT_EQ(tolua_SampleModule_open(other.L), 1);
    ASSERT_EQ(s.Run("p = SampleBytes(8)"), 0) << s.error;
    lua_getglobal(L, "p");
    // The same address goes into the other state as plain user data. That state has no span for
    // it, so the call fails there while the first state still accepts it and sums 1 to 8 as 36.
    lua_pushuserdata(other.L, lua_touserdata(L, -1));
    lua_setglobal(other.L, "p");
    lua_settop(L, 0);
    EXPECT_EQ(other.Run("SampleSum(p, 8)"), LUA_ERRRUN);
    Expect("SampleSum(p, 8)", "36");
}

TEST_F(Generated, TextLengthsAreClampedToTheTextAndWritableTextsAreCopies)
{
    // SampleCount returns the length it receives, so the result is the clamped one. The accented
    // text is 3 bytes in UTF-8 but 2 units in UTF-16. SampleClean would also count the terminating
    // zero, which is below 0x20, if its length went past the text.
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"SampleCount('abc', 10)", "3"}, {"SampleCount('abc', 2)", "2"}, {"SampleCount('abc', -4)", "0"},
        {"SampleCount(nil, 5)", "0"},    {"SampleCount('h\\195\\169', 9)", "3"},  // bytes of a narrow text
        {"SampleClean('h\\195\\169', 9)", "0"},                                  // units of a wide one
    };
    for (const auto& c : cases) Expect(c.call, c.result);
    // The text has 4 characters, with control codes at the second and fourth. A length of 100
    // covers both; a length of 2 covers only the first, and SampleCleaned keeps the result of this
    // last call.
    ASSERT_EQ(s.Run("t = 'a' .. strchar(1) .. 'b' .. strchar(2); n = SampleClean(t, 100); m = SampleClean(t, 2)"), 0)
        << s.error;
    Expect("n", "2");
    Expect("m", "1");
    EXPECT_EQ(SampleCleaned, u"a|b\x02");
    Expect("t == 'a' .. strchar(1) .. 'b' .. strchar(2)", "1");  // the script's string is unchanged
    // nil gives a null text, and its length is clamped to 0, so the callee's loop never reads
    // through the pointer.
    ASSERT_EQ(s.Run("SampleClean(nil, 4)"), 0) << s.error;
    EXPECT_EQ(SampleCleaned, u"<null>");
}

TEST(ToluaBaseOffset, BasesAwayFromTheStartAreFound)
{
    // Each base has a virtual destructor and a member, so neither is empty and they cannot share
    // an address: First starts the object and Second lies behind it.
    struct First
    {
        virtual ~First() = default;
        int a = 0;
    };
    struct Second
    {
        virtual ~Second() = default;
        int b = 0;
    };
    struct Both : First, Second
    {
    };
    EXPECT_TRUE((ToluaBaseAtOffsetZero<SampleCircle, SampleShape>()));
    EXPECT_TRUE((ToluaBaseAtOffsetZero<Both, First>()));
    EXPECT_FALSE((ToluaBaseAtOffsetZero<Both, Second>()));
}

TEST_F(Generated, CloseRemovesTheGlobals)
{
    EXPECT_EQ(tolua_SampleShapes_close(L), 1);
    EXPECT_EQ(tolua_SampleModule_close(L), 1);
    for (const char* name : {"SampleShape", "SampleCircle", "castToSampleShape", "castToSampleCircle", "SampleAdd",
                             "SampleHalf", "SamplePos", "newSamplePos", "deleteSamplePos", "SAMPLE_BLUE", "SampleCounter"})
        Expect(name, "nil");
    EXPECT_NE(tolua_tag(L, "SampleShape"), 0) << "types stay registered";
}

TEST(GeneratedRegistration, PackagesRegisterByLevel)
{
    ToluaState s;
    EXPECT_EQ(s.Eval("SampleShape"), "nil");
    // The count is a lower bound because other packages in the program may be registered as well.
    // Level -1 opens the packages and level 4 below closes them, so the names read nil afterwards.
    EXPECT_GE(DefaultExtensionMan()->runExtensions(s.L, -1), 2);
    EXPECT_EQ(DefaultExtensionMan()->lastState(), s.L);
    EXPECT_EQ(s.Eval("tolua.type(SampleShape)"), "class SampleShape");
    EXPECT_EQ(s.Eval("SAMPLE_LIMIT"), "250");
    EXPECT_GE(DefaultExtensionMan()->runExtensions(s.L, 4), 2);
    EXPECT_EQ(s.Eval("SampleShape"), "nil");
    EXPECT_EQ(s.Eval("SAMPLE_LIMIT"), "nil");
    // A level of 5 is refused, and the refusal shows as a null result.
    EXPECT_EQ(DefaultExtensionMan()->addExtension(tolua_SampleModule_open, 5, u"bad"), nullptr);
}

}  // namespace
