// Binding runtime: type matching, error texts, classes with inheritance and const forms, mate
// tables, clones and their collection, and the script module `tolua'.
#include <gtest/gtest.h>

#include "ToluaTestSupport.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Every bound type name in these tests stands for a Shape in memory; only the tag an object is
// pushed with makes it a Ring, an Other or a Widget.
struct Shape
{
    double x = 1.5;
};

// Gives each test a fresh state with the chain Ring, Circle, Shape and the unrelated class Other.
// The four objects belong to the fixture, so a script holding one does not own it.
struct Fixture : ::testing::Test
{
    void SetUp() override
    {
        L = s.L;
        tolua_usertype(L, "Shape");
        tolua_usertype(L, "Circle");
        tolua_usertype(L, "Ring");
        tolua_usertype(L, "Other");
        tolua_cclass(L, "Shape", "");
        tolua_cclass(L, "Circle", "Shape");
        tolua_cclass(L, "Ring", "Circle");
        tolua_cclass(L, "Other", "");
    }
    // Gives 0 for an unknown name, as TypeNames checks, so a misspelt type does not fail by
    // itself.
    int Tag(const char* name) { return tolua_tag(L, name); }

    ToluaState s;
    lua_State* L = nullptr;
    Shape a, b, c, d;
};

// --- type matching ---------------------------------------------------------------------------

struct MatchCase
{
    const char* value;     // Lua expression, or "@Type" for an object pushed with that type's tag
    const char* expected;  // type name of the tag checked against
    bool match;
};

// Nil passes for strings, bool and user types but not for numbers, tables or functions. Numbers
// and numeric strings stand in for each other, yet '12' is no bool. A plain object passes as const
// and a derived one as its base, never the other way round.
const MatchCase kMatchCases[] = {
    {"nil", "string", true},
    {"nil", "Shape", true},
    {"nil", "const Shape", true},
    {"nil", "bool", true},
    {"nil", "userdata", true},
    {"nil", "number", false},
    {"nil", "table", false},
    {"nil", "function", false},
    {"12", "number", true},
    {"12", "string", true},
    {"12", "bool", true},
    {"'12'", "number", true},
    {"'12'", "string", true},
    {"'12'", "bool", false},
    {"'abc'", "number", false},
    {"{}", "string", false},
    {"{}", "table", true},
    {"print", "function", true},
    {"print", "string", false},
    {"@Shape", "Shape", true},
    {"@Shape", "const Shape", true},
    {"@const Shape", "Shape", false},
    {"@const Shape", "const Shape", true},
    {"@Circle", "Shape", true},
    {"@Ring", "Shape", true},
    {"@Ring", "const Shape", true},
    {"@const Ring", "const Shape", true},
    {"@const Ring", "Shape", false},
    {"@Shape", "Circle", false},
    {"@Other", "Shape", false},
    {"@Shape", "userdata", true},
    {"@Shape", "number", false},
    {"@Shape", "string", false},
};

TEST_F(Fixture, TypeMatchTable)
{
    for (const MatchCase& c : kMatchCases) {
        // Clears the previous case so that the value under test lands at index 1.
        lua_settop(L, 0);
        if (c.value[0] == '@') tolua_pushusertype(L, &a, Tag(c.value + 1));
        else {
            const std::string code = std::string("return ") + c.value;
            ASSERT_EQ(lua_dostring(L, code.c_str()), 0) << c.value;
        }
        const int tag = Tag(c.expected);
        // Without this a misspelt type name would give tag 0 and could let a row that expects no
        // match pass. The name "userdata" is exempt because 0 is a legitimate tag there.
        ASSERT_TRUE(tag != 0 || std::strcmp(c.expected, "userdata") == 0) << c.expected;
        EXPECT_EQ(tolua_istype(L, 1, tag, 0), c.match ? 1 : 0) << c.value << " against " << c.expected;
    }
    lua_settop(L, 0);
}

// Program code taking an object from a script: only user data of the named bound type or one
// derived from it; nil, plain user data and names that are not bound types match nothing.
TEST_F(Fixture, UserTypeCheckOfProgramCode)
{
    const struct
    {
        const char* value;  // as in kMatchCases; "@-" is user data without a type
        const char* type;
        bool match;
    } cases[] = {
        {"@Shape", "Shape", true},      {"@Ring", "Shape", true},         {"@Circle", "Circle", true},
        {"@const Shape", "const Shape", true}, {"@Shape", "Circle", false}, {"@Other", "Shape", false},
        {"@Circle", "Other", false},    {"@-", "Shape", false},           {"@Shape", "Unbound", false},
        {"@-", "Unbound", false},       {"@Shape", "userdata", false},    {"nil", "Shape", false},
        {"12", "Shape", false},         {"'Shape'", "Shape", false},      {"{}", "Shape", false},
    };
    for (const auto& c : cases) {
        lua_settop(L, 0);
        // Has to come before the general '@' branch, which would look up "-" as a type name.
        if (std::strcmp(c.value, "@-") == 0) tolua_pushuserdata(L, &a);
        else if (c.value[0] == '@') tolua_pushusertype(L, &a, Tag(c.value + 1));
        else ASSERT_EQ(lua_dostring(L, (std::string("return ") + c.value).c_str()), 0) << c.value;
        // Stricter than tolua_istype: a Shape matches "userdata" in the table above but not here,
        // and nil does not pass for a user type.
        EXPECT_EQ(tolua_isusertype(L, 1, c.type), c.match ? 1 : 0) << c.value << " as " << c.type;
    }
    // A null type name answers 0, whatever value is at the index.
    EXPECT_EQ(tolua_isusertype(L, 1, nullptr), 0);
    EXPECT_EQ(tolua_isusertype(L, 5, "Shape"), 0) << "no value";
    // No error data is left for a later error text.
    lua_getglobal(L, "_toluaI_errordata");
    // tolua_istype records its failures in this global; the failed checks above must not, or a
    // later error text could describe the wrong value.
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

TEST_F(Fixture, BoolTagBelongsToEachRegistry)
{
    // A second registry whose tags are numbered differently must not disturb this one's checks.
    lua_State* other = lua_open(lua_OpenArgs{0, 1, nullptr});
    // Taking two tags before tolua_open shifts the numbers it hands out, so "bool" gets a
    // different tag in each state. A tag remembered across states would then fail one of the
    // checks below.
    lua_newtag(other);
    lua_newtag(other);
    tolua_open(other);
    // Confirms the setup: with equal tags the rest of the test would prove nothing.
    EXPECT_NE(tolua_tag(other, "bool"), Tag("bool"));
    lua_pushnumber(L, 1);
    lua_pushnumber(other, 1);
    EXPECT_EQ(tolua_istype(L, 1, Tag("bool"), 0), 1);
    EXPECT_EQ(tolua_istype(other, 1, tolua_tag(other, "bool"), 0), 1);
    lua_close(other);
    lua_settop(L, 0);
}

// The last argument of tolua_istype says whether the value may be absent. A failed check stores
// the argument's index and the provided and expected type names; a successful one leaves the
// stored data as it was.
TEST_F(Fixture, AbsentArgumentGivesDefault)
{
    lua_pushnumber(L, 1);
    EXPECT_EQ(tolua_istype(L, 1, Tag("string"), 0), 1);
    EXPECT_EQ(tolua_istype(L, 2, Tag("number"), 1), 1);
    // Eval restores the stack top, so index 2 is still absent before the table is pushed and index
    // 3 after it.
    EXPECT_EQ(s.Eval("_toluaI_errordata"), "nil") << "an optional argument leaves the error data alone";
    lua_newtable(L);
    EXPECT_EQ(tolua_istype(L, 2, Tag("string"), 0), 0);
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_narg"), "2");
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_provided"), "table");
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_expected"), "string");
    // Passing at index 3 does not clear the earlier failure: the stored index stays 2 until the
    // next failing check makes it 3.
    EXPECT_EQ(tolua_istype(L, 3, Tag("string"), 1), 1);
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_narg"), "2");
    EXPECT_EQ(tolua_istype(L, 3, Tag("number"), 0), 0);
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_narg"), "3");
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_provided"), "[no object]");
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_expected"), "number");
    lua_settop(L, 0);
}

TEST_F(Fixture, TypeNames)
{
    lua_pushnumber(L, 1);
    tolua_pushusertype(L, &a, Tag("const Circle"));
    // A new tag that was never given a type name, which is what "[undefined]" stands for.
    lua_pushusertag(L, &a, lua_newtag(L));
    EXPECT_STREQ(tolua_type(L, 1), "number");
    EXPECT_STREQ(tolua_type(L, 2), "const Circle");
    EXPECT_STREQ(tolua_type(L, 3), "[undefined]");
    EXPECT_STREQ(tolua_type(L, 4), "[no object]");
    // Fills index 4, which was empty one line earlier. The class table itself reads as "class
    // Circle", unlike an object of that class.
    lua_getglobal(L, "Circle");
    EXPECT_STREQ(tolua_type(L, 4), "class Circle");
    EXPECT_EQ(Tag("NoSuchType"), 0);
    lua_settop(L, 0);
}

TEST_F(Fixture, ArrayCheck)
{
    ASSERT_EQ(lua_dostring(L, "return {1, 2, 'x'}"), 0);
    // Only the first two elements are looked at, so the string in third place does no harm; with
    // dimension 3 it does.
    EXPECT_EQ(tolua_arrayistype(L, 1, Tag("number"), 2, 0), 1);
    EXPECT_EQ(tolua_arrayistype(L, 1, Tag("number"), 3, 0), 0);
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_provided"), "array of string");
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_expected"), "array of number (dimension=3)");
    // One more than the table holds, so the check cannot pass by stopping at the table's end.
    EXPECT_EQ(tolua_arrayistype(L, 1, Tag("number"), 4, 0), 0);
    lua_settop(L, 0);
    ASSERT_EQ(lua_dostring(L, "return {1, nil, 3}"), 0);
    // With the last argument 1 the nil in second place is accepted as a missing element; with 0
    // the same nil is refused and named in the error data.
    EXPECT_EQ(tolua_arrayistype(L, 1, Tag("number"), 3, 1), 1);
    EXPECT_EQ(tolua_arrayistype(L, 1, Tag("number"), 3, 0), 0);
    EXPECT_EQ(s.Eval("_toluaI_errordata.tolua_err_provided"), "array of nil");
    lua_settop(L, 0);
}

// --- getters and pushers ------------------------------------------------------------------------

TEST_F(Fixture, BoolReadsOnlyNonZeroNumbers)
{
    // A string counts only through its numeric value: '2' is true, '0' and 'yes' are false. Tables
    // and functions are false too, although a script condition would take them as true.
    const struct
    {
        const char* value;
        int truth;
    } cases[] = {{"nil", 0}, {"0", 0}, {"1", 1}, {"-3.5", 1}, {"'2'", 1}, {"'0'", 0}, {"'yes'", 0}, {"{1}", 0}, {"print", 0}};
    for (const auto& c : cases) {
        lua_settop(L, 0);
        ASSERT_EQ(lua_dostring(L, (std::string("return ") + c.value).c_str()), 0);
        // The default is 1, so a result of 0 shows that a value which is present, even nil, does
        // not fall back to it.
        EXPECT_EQ(tolua_getbool(L, 1, 1), c.truth) << c.value;
    }
    lua_settop(L, 0);
    tolua_pushusertype(L, &a, Tag("Shape"));
    EXPECT_EQ(tolua_getbool(L, 1, 1), 0);
    EXPECT_EQ(tolua_getbool(L, 2, 1), 1) << "absent gives the default";
    EXPECT_EQ(tolua_getbool(L, 2, 0), 0);
    lua_settop(L, 0);
}

TEST_F(Fixture, GettersAndPushers)
{
    lua_pushnumber(L, 7);
    lua_pushstring(L, "8");
    EXPECT_EQ(tolua_getnumber(L, 1, 0), 7);
    EXPECT_EQ(tolua_getnumber(L, 2, 0), 8);
    EXPECT_EQ(tolua_getnumber(L, 3, 9), 9);
    EXPECT_STREQ(tolua_getstring(L, 1, nullptr), "7");
    EXPECT_STREQ(tolua_getstring(L, 3, "d"), "d");
    // The result is the value's stack index, not the value: index 2 holds "8" and the answer is 2.
    // An absent value gives the default.
    EXPECT_EQ(tolua_getvalue(L, 2, 0), 2);
    EXPECT_EQ(tolua_getvalue(L, 3, -5), -5);
    lua_settop(L, 0);

    // False is pushed as nil and true as the number 1, so both work in script conditions. Null
    // strings and null objects become nil as well.
    tolua_pushbool(L, 0);
    tolua_pushbool(L, 1);
    tolua_pushstring(L, nullptr);
    tolua_pushusertype(L, nullptr, Tag("Shape"));
    tolua_pushuserdata(L, &a);
    EXPECT_TRUE(lua_isnil(L, 1));
    EXPECT_EQ(lua_tonumber(L, 2), 1);
    EXPECT_TRUE(lua_isnil(L, 3));
    EXPECT_TRUE(lua_isnil(L, 4));
    EXPECT_EQ(lua_tag(L, 5), 0);
    EXPECT_EQ(tolua_getuserdata(L, 5, nullptr), &a);
    lua_settop(L, 0);

    lua_newtable(L);
    tolua_pushfieldnumber(L, 1, 1, 3.25);
    tolua_pushfieldstring(L, 1, 2, "two");
    tolua_pushfieldusertype(L, 1, 3, &b, Tag("Circle"));
    // The relative index -1 has to mean the table even though the helper puts more on the stack
    // while storing; reading field 4 through index 1 below confirms it.
    tolua_pushfieldbool(L, -1, 4, 1);
    tolua_pushfieldbool(L, 1, 5, 0);
    EXPECT_EQ(tolua_getfieldnumber(L, 1, 1, 0), 3.25);
    EXPECT_EQ(tolua_getfieldnumber(L, 1, 9, -1), -1);
    EXPECT_STREQ(tolua_getfieldstring(L, 1, 2, nullptr), "two");
    EXPECT_EQ(tolua_getfieldusertype(L, 1, 3, nullptr), &b);
    EXPECT_EQ(tolua_getfieldbool(L, 1, 4, 0), 1);
    // Field 5 was stored as false, that is nil, and reads as 0 despite the default 1.
    // tolua_getfieldnumber differs: its missing field 9 gives the default.
    EXPECT_EQ(tolua_getfieldbool(L, 1, 5, 1), 0);
    EXPECT_EQ(tolua_getfieldvalue(L, 1, 2, 0), 1);
    EXPECT_EQ(tolua_getfieldvalue(L, 1, 5, 0), 0);
    // The field helpers leave the stack balanced, so only the table remains.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

// --- errors ---------------------------------------------------------------------------------------

int CheckNumberString(lua_State* L)
{
    // The checks run left to right and stop at the first failure, so the stored error data
    // describes that argument. For f(1) the first passes, the second finds nothing at index 2, and
    // the text names argument #2.
    if (!tolua_istype(L, 1, TOLUA_TNUMBER, 0) || !tolua_istype(L, 2, TOLUA_TSTRING, 0) || !tolua_isnoobj(L, 3))
        tolua_error(L, "#ferror in function 'f'. in func toluaI_T_f00");
    lua_pushnumber(L, tolua_getnumber(L, 1, 0));
    return 1;
}

// The value to assign sits at index 2, after the object, which is why the test passes nil first.
// The "#v" prefix yields a line about the value without an argument number.
int SetNumber(lua_State* L)
{
    if (!tolua_istype(L, 2, TOLUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment. in func toluaI_set_T");
    return 0;
}

TEST_F(Fixture, FormattedErrorTexts)
{
    lua_register(L, "f", CheckNumberString);
    // The texts are compared whole: the two-character prefix is gone and a line built from the
    // error data follows the message.
    const struct
    {
        const char* call;
        const char* text;
    } cases[] = {
        {"f(1, {})", "error in function 'f'. in func toluaI_T_f00\n     argument #2 is 'table'; 'string' expected.\n"},
        {"f(1)", "error in function 'f'. in func toluaI_T_f00\n     argument #2 is '[no object]'; 'string' expected.\n"},
        {"f(1, 'x', 3)", "error in function 'f'. in func toluaI_T_f00\n     argument #3 is 'number'; '[no object]' expected.\n"},
        {"f(nil, 'x')", "error in function 'f'. in func toluaI_T_f00\n     argument #1 is 'nil'; 'number' expected.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.Run(c.call), LUA_ERRRUN) << c.call;
        EXPECT_EQ(s.error, c.text) << c.call;
    }
    // Both arguments need converting, '4' to a number and 5 to a string, and the call still
    // succeeds.
    EXPECT_EQ(s.Run("x = f('4', 5)"), 0);
    EXPECT_EQ(s.Eval("x"), "4");

    lua_register(L, "set", SetNumber);
    EXPECT_EQ(s.Run("set(nil, 'abc')"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "invalid type in variable assignment. in func toluaI_set_T\n     value is 'string'; 'number' expected.\n");
}

// No return statement is needed because tolua_error leaves through a script error. Without a '#'
// prefix the text is passed on unchanged.
int RaisePlain(lua_State* L) { tolua_error(L, "plain text"); }

int RaiseLong(lua_State* L)
{
    const std::string text = "#f" + std::string(2000, 'y');
    // Called for its side effect: long(1) has a value at index 1, so the check fails and stores
    // the error data that the "#f" form adds to the text.
    tolua_isnoobj(L, 1);
    tolua_error(L, text.c_str());
}

TEST_F(Fixture, PlainAndOverlongMessages)
{
    lua_register(L, "plain", RaisePlain);
    lua_register(L, "long", RaiseLong);
    EXPECT_EQ(s.Run("plain()"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "plain text");
    EXPECT_EQ(s.Run("long(1)"), LUA_ERRRUN);
    // The 2000 letters are cut to fit under 512 characters, and the start of the message survives
    // without its prefix.
    EXPECT_LT(s.error.size(), 512u);
    EXPECT_EQ(s.error.substr(0, 10), std::string(10, 'y'));
    // Registering a name longer than the text buffers stays within them.
    const std::string name(1500, 'N');
    // At 1500 characters the name must still be registered and afterwards found under a tag of its
    // own.
    tolua_usertype(L, name.c_str());
    tolua_cclass(L, name.c_str(), "Shape");
    EXPECT_NE(Tag(name.c_str()), 0);
}

// --- classes: members, variables, const and inheritance ---------------------------------------

int sAreaCalls = 0;

// Asks for "const Shape" because that accepts both forms; asking for "Shape" would shut const
// objects out.
int ShapeX(lua_State* L)  // method of "const Shape"
{
    if (!tolua_istype(L, 1, tolua_tag(L, "const Shape"), 0) || !tolua_isnoobj(L, 2))
        tolua_error(L, "#ferror in function 'x'. in func toluaI_T_Shape_x00");
    auto* self = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    // Nil passes the type check for a user type and arrives here as the null default, so it needs
    // its own test before self is used.
    if (!self) tolua_error(L, "invalid 'self' in function 'x' in func toluaI_T_Shape_x00");
    ++sAreaCalls;
    lua_pushnumber(L, self->x);
    return 1;
}

// Asking for the plain "Shape" is what keeps a const object from being changed: the check refuses
// it before x is touched.
int ShapeGrow(lua_State* L)  // non-const method
{
    if (!tolua_istype(L, 1, tolua_tag(L, "Shape"), 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) || !tolua_isnoobj(L, 3))
        tolua_error(L, "#ferror in function 'grow'. in func toluaI_T_Shape_grow00");
    auto* self = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    if (!self) tolua_error(L, "invalid 'self' in function 'grow' in func toluaI_T_Shape_grow00");
    self->x += tolua_getnumber(L, 2, 0);
    return 0;
}

// Registered for both "width" and "ro", so the two names read the same x; only "width" also has a
// setter.
int GetX(lua_State* L)
{
    auto* self = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    lua_pushnumber(L, self->x);
    return 1;
}

int SetX(lua_State* L)
{
    auto* self = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    // Runs before the store, so a refused value leaves x as it was.
    if (!tolua_istype(L, 2, TOLUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment. in func toluaI_set_T_Shape_x");
    self->x = tolua_getnumber(L, 2, 0);
    return 0;
}

// Returning ten times the key makes a result recognisable: shape[4] gives 40, which no stored
// field would.
int ShapeIndexGet(lua_State* L)  // operator_get: (self, key)
{
    lua_pushnumber(L, tolua_getnumber(L, 2, 0) * 10);
    return 1;
}

int ShapeAdd(lua_State* L)
{
    auto* l = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    auto* r = static_cast<Shape*>(tolua_getusertype(L, 2, nullptr));
    lua_pushnumber(L, l->x + r->x);
    return 1;
}

// Answers 1 or 0, while the script sees 1 or nil, as the comparison of ring and shape below shows.
int ShapeLt(lua_State* L)
{
    auto* l = static_cast<Shape*>(tolua_getusertype(L, 1, nullptr));
    auto* r = static_cast<Shape*>(tolua_getusertype(L, 2, nullptr));
    lua_pushnumber(L, l->x < r->x ? 1 : 0);
    return 1;
}

// Registers the members on Shape alone, so whatever works on ring proves inheritance through
// Circle.
struct Classes : Fixture
{
    void SetUp() override
    {
        // Must run first: it sets L and creates the classes the members are attached to.
        Fixture::SetUp();
        tolua_function(L, "Shape", "x", ShapeX);
        tolua_function(L, "Shape", "grow", ShapeGrow);
        tolua_function(L, "Shape", "operator_get", ShapeIndexGet);
        tolua_function(L, "Shape", "operator_add", ShapeAdd);
        tolua_function(L, "Shape", "operator_lt", ShapeLt);
        tolua_tablevar(L, "Shape", "width", GetX, SetX);
        tolua_tablevar(L, "Shape", "ro", GetX, nullptr);
        // Distinct values tell the objects apart: a is 2, b is 3, and c keeps the initial 1.5.
        a.x = 2;
        b.x = 3;
        s.SetGlobalObject("shape", &a, "Shape");
        s.SetGlobalObject("ring", &b, "Ring");
        s.SetGlobalObject("cshape", &c, "const Shape");
        s.SetGlobalObject("other", &d, "Other");
    }
};

TEST_F(Classes, MethodsThroughInheritanceAndConst)
{
    EXPECT_EQ(s.Eval("shape:x()"), "2");
    EXPECT_EQ(s.Eval("ring:x()"), "3");
    EXPECT_EQ(s.Eval("cshape:x()"), "1.5");
    // Adds 4 to the ring's 3, so the write reached the C++ object itself and not a copy.
    EXPECT_EQ(s.Run("ring:grow(4)"), 0);
    EXPECT_EQ(b.x, 7);
    EXPECT_EQ(s.Run("cshape:grow(1)"), LUA_ERRRUN);
    EXPECT_EQ(s.error,
              "error in function 'grow'. in func toluaI_T_Shape_grow00\n     argument #1 is 'const Shape'; 'Shape' expected.\n");
    EXPECT_EQ(c.x, 1.5);
    // Calling through the class table hands in an object of an unrelated type, which the method's
    // own check has to refuse.
    EXPECT_EQ(s.Run("Shape.x(other)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "error in function 'x'. in func toluaI_T_Shape_x00\n     argument #1 is 'Other'; 'const Shape' expected.\n");
    EXPECT_EQ(s.Run("Shape.x(nil)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "invalid 'self' in function 'x' in func toluaI_T_Shape_x00");
    // A member found neither in the class nor on the object reads as nil and raises no error.
    EXPECT_EQ(s.Eval("other.x"), "nil");
}

TEST_F(Classes, VariablesOperatorsAndConstVariables)
{
    EXPECT_EQ(s.Eval("ring.width"), "3");
    EXPECT_EQ(s.Run("ring.width = 11"), 0);
    EXPECT_EQ(b.x, 11);
    EXPECT_EQ(s.Run("ring.width = 'wide'"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "invalid type in variable assignment. in func toluaI_set_T_Shape_x\n     value is 'string'; 'number' expected.\n");
    EXPECT_EQ(s.Eval("shape[4]"), "40");
    // The refused 'wide' left the ring at 11, so the sum is 2 + 11 = 13.
    EXPECT_EQ(s.Eval("shape + ring"), "13");
    EXPECT_EQ(s.Eval("shape < ring"), "1");
    EXPECT_EQ(s.Eval("ring < shape"), "nil");
    // A read-only variable has no setter: the value goes into the object's mate table.
    EXPECT_EQ(s.Run("shape.ro = 5"), 0);
    // The getter would give 2 here, so the mate table is consulted before it.
    EXPECT_EQ(s.Eval("shape.ro"), "5");
}

TEST_F(Classes, MateTablesHoldFieldsPerObject)
{
    EXPECT_EQ(s.Run("shape.note = 'mine'"), 0);
    EXPECT_EQ(s.Eval("shape.note"), "mine");
    EXPECT_EQ(s.Eval("ring.note"), "nil");
    // Pushes the same address a second time under another name: the mate table goes with the
    // object, not with the global variable.
    s.SetGlobalObject("shape2", &a, "Shape");
    EXPECT_EQ(s.Eval("shape2.note"), "mine") << "the same object keeps its mate table";
    // Visits the fields a script has set and none of the class members, so the count is 1.
    EXPECT_EQ(s.Run("n = 0; tolua.foreach(shape, function(k, v) n = n + 1; last = k end)"), 0);
    EXPECT_EQ(s.Eval("n"), "1");
    EXPECT_EQ(s.Eval("last"), "note");
    // An object without fields of its own is iterated zero times instead of raising an error.
    EXPECT_EQ(s.Run("m = 0; tolua.foreach(ring, function(k, v) m = m + 1 end)"), 0);
    EXPECT_EQ(s.Eval("m"), "0");
}

TEST_F(Classes, MateTablesStayWithTheirState)
{
    // A state that borrows the system state's registry keeps its mate tables privately: closing it
    // leaves nothing behind that the system state could reach.
    ToluaState dummy;  // only for its error capture
    // B is a separate state built on L's strings; lua_borrowshared then gives it L's registry,
    // with its type tags.
    lua_State* B = lua_open(lua_OpenArgs{0, 0, lua_sharedstrings(L)});
    lua_baselibopen(B);
    lua_borrowshared(B, L);
    ToluaState::Prepare(B, &dummy);
    // Tag looks the name up in L, and the number holds in B because the two share the registry.
    tolua_pushusertype(B, &a, Tag("Shape"));
    lua_setglobal(B, "obj");
    ASSERT_EQ(lua_dostring(B, "obj.tmp = {1, 2, 3}; obj.txt = 'borrowed'"), 0);
    ASSERT_EQ(lua_dostring(B, "return obj.txt"), 0);
    EXPECT_STREQ(lua_tostring(B, -1), "borrowed");
    lua_settop(B, 0);
    // The same address &a seen from L has no such field, so the mate table was B's alone.
    EXPECT_EQ(s.Eval("shape.txt"), "nil");
    // The borrowing ends before B is closed, so that closing B does not act on what belongs to L.
    lua_releaseshared(B);
    lua_close(B);
    // A threshold of 0 forces a full collection in L, which would run into anything B had left
    // reachable there.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(s.Eval("shape.txt"), "nil");
    EXPECT_EQ(s.Run("shape.txt = 'system'"), 0);
    EXPECT_EQ(s.Eval("shape.txt"), "system");
}

TEST_F(Classes, CastBaseAndTypeModule)
{
    EXPECT_EQ(s.Eval("tolua.type(ring)"), "Ring");
    // A cast only changes the type name the object goes by; Ring and Other are unrelated, and it
    // still succeeds.
    EXPECT_EQ(s.Eval("tolua.type(tolua.cast(ring, 'Other'))"), "Other");
    EXPECT_EQ(s.Eval("tolua.cast(nil, 'Other')"), "nil");
    // For an object the base is its class, for a class its parent, so ring leads to Ring and Ring
    // to Circle.
    EXPECT_EQ(s.Eval("tolua.base(ring) == Ring"), "1");
    EXPECT_EQ(s.Eval("tolua.base(Ring) == Circle"), "1");
    EXPECT_EQ(s.Run("tolua.type(1, 2)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "error in function 'type'.\n     argument #2 is 'number'; '[no object]' expected.\n");
    EXPECT_EQ(s.Run("tolua.cast(ring, 3)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "error in function 'cast'.\n     argument #2 is 'number'; 'string' expected.\n");
}

TEST_F(Classes, ModulesGlobalVariablesAndUsing)
{
    tolua_module(L, "Geo");
    tolua_tablevar(L, "Geo", "dummy", GetX, nullptr);
    tolua_constant(L, "Geo", "K", 12);
    // A null module name puts the constant among the globals.
    tolua_constant(L, nullptr, "TOP", 99);
    tolua_function(L, "Geo", "x", ShapeX);
    EXPECT_EQ(s.Eval("Geo.K"), "12");
    EXPECT_EQ(s.Eval("TOP"), "99");
    EXPECT_EQ(s.Run("Geo.newfield = 4"), 0);
    EXPECT_EQ(s.Eval("Geo.newfield"), "4");
    EXPECT_EQ(s.Run("tolua.using(Geo)"), 0);
    EXPECT_EQ(s.Eval("K"), "12");
    // After tolua.using the assignment goes through to the module: Geo.K changes, and no separate
    // global hides it.
    EXPECT_EQ(s.Run("K = 13"), 0);
    EXPECT_EQ(s.Eval("Geo.K"), "13");
}

int sGlobalValue = 5;

int GetGlobal(lua_State* L)
{
    lua_pushnumber(L, sGlobalValue);
    return 1;
}

// A global variable has no object, so the new value is at index 1, where SetX finds it at 2.
int SetGlobal(lua_State* L)
{
    sGlobalValue = static_cast<int>(tolua_getnumber(L, 1, 0));
    return 0;
}

TEST_F(Classes, GlobalVariables)
{
    tolua_globalvar(L, "rw", GetGlobal, SetGlobal);
    tolua_globalvar(L, "ro", GetGlobal, nullptr);
    // The variable outlives a test, so it is set again to keep the result independent of the order
    // of tests.
    sGlobalValue = 5;
    EXPECT_EQ(s.Eval("rw"), "5");
    EXPECT_EQ(s.Run("rw = 8"), 0);
    EXPECT_EQ(sGlobalValue, 8);
    EXPECT_EQ(s.Eval("ro"), "8");
    // Without a setter a global refuses assignment with an error, unlike an object's read-only
    // variable, which takes the value into the mate table.
    EXPECT_EQ(s.Run("ro = 1"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "value of const variable cannot be changed");
    EXPECT_EQ(sGlobalValue, 8);
}

TEST_F(Classes, ScriptClassesAndInstances)
{
    // The method is found two steps up: obj is an instance of Derived, whose base is Base. Passing
    // nil as base makes Base a root.
    EXPECT_EQ(s.Run("Base = {hello = function(self) return 'hi' end}\n"
                    "Derived = {}\n"
                    "tolua.class(Base, nil)\n"
                    "tolua.class(Derived, Base)\n"
                    "obj = {}\n"
                    "tolua.instance(obj, Derived)\n"
                    "greeting = obj:hello()"),
              0)
        << s.error;
    EXPECT_EQ(s.Eval("greeting"), "hi");
    // The second table was never passed to tolua.class, so it cannot serve as a class.
    EXPECT_EQ(s.Run("tolua.instance({}, {})"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "unregistered 'classobj' in function 'tolua_instance'.");
}

// --- clones and collection --------------------------------------------------------------------

std::vector<void*> sReleased;
// Bound functions are plain functions without a fixture, so they record in these lists. The lists
// keep their contents between tests; a test clears the one it reads.
std::vector<void*> sDeleted;

// Only records the address: the widgets are locals of the tests and must not be freed here.
int ReleaseWidget(lua_State* L)
{
    sReleased.push_back(tolua_getusertype(L, 1, nullptr));
    return 0;
}

// Frees the object as well, since a gadget is a heap block made by tolua_copy. The address is
// recorded first for the comparison afterwards.
int DeleteGadget(lua_State* L)
{
    sDeleted.push_back(tolua_getusertype(L, 1, nullptr));
    ::operator delete(tolua_getusertype(L, 1, nullptr));
    return 0;
}

// Covers the three ways a collected clone ends: Widget has a release method, Gadget a delete
// method, and Blob has neither, so its memory is simply freed.
TEST_F(Fixture, CollectingClonesCallsReleaseOrDeleteOrFrees)
{
    tolua_cclass(L, "Widget", "");
    tolua_cclass(L, "Gadget", "");
    tolua_cclass(L, "Blob", "");
    tolua_function(L, "Widget", "release", ReleaseWidget);
    tolua_function(L, "Gadget", "delete", DeleteGadget);
    sReleased.clear();
    sDeleted.clear();
    Shape widget, plain;
    Shape value;
    value.x = 42;
    // Makes a heap copy of the bytes, independent of the local value; the 42 is checked through
    // the blob.
    void* gadget = tolua_copy(L, &value, sizeof value);
    void* blob = tolua_copy(L, &value, sizeof value);
    EXPECT_EQ(static_cast<Shape*>(blob)->x, 42);

    // tolua_doclone records the address as owned under the given tag and returns it for pushing;
    // the two tags have to agree for the collection to release the object.
    tolua_pushusertype(L, tolua_doclone(L, &widget, Tag("Widget")), Tag("Widget"));
    lua_setglobal(L, "w");
    tolua_pushusertype(L, tolua_doclone(L, gadget, Tag("Gadget")), Tag("Gadget"));
    lua_setglobal(L, "g");
    tolua_pushusertype(L, tolua_doclone(L, blob, Tag("Blob")), Tag("Blob"));
    lua_setglobal(L, "bl");
    s.SetGlobalObject("p", &plain, "Widget");  // not owned by the script
    // Owned under another tag: not released when collected under this one.
    tolua_doclone(L, &plain, Tag("Gadget"));

    // Collects while the globals still hold the objects, so nothing may be released yet.
    lua_setgcthreshold(L, 0);
    EXPECT_TRUE(sReleased.empty());
    ASSERT_EQ(s.Run("w = nil; g = nil; bl = nil; p = nil"), 0);
    lua_setgcthreshold(L, 0);
    // One entry, not two: plain was pushed as a Widget but is owned only as a Gadget, so it is
    // neither released nor deleted.
    ASSERT_EQ(sReleased.size(), 1u);
    EXPECT_EQ(sReleased[0], &widget);
    ASSERT_EQ(sDeleted.size(), 1u);
    EXPECT_EQ(sDeleted[0], gadget);
    // Another collection finds no leftover record of the widget, which would release it a second
    // time.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(sReleased.size(), 1u) << "a clone is released once";
}

TEST_F(Fixture, TakeOwnershipAndItsErrors)
{
    tolua_cclass(L, "Widget", "");
    tolua_function(L, "Widget", "release", ReleaseWidget);
    sReleased.clear();
    Shape widget;
    s.SetGlobalObject("w", &widget, "Widget");
    // Ownership is taken of an object already pushed without it; once the last reference is gone,
    // the next collection calls release as for a clone.
    EXPECT_EQ(s.Run("tolua.takeownership(w); w = nil"), 0) << s.error;
    lua_setgcthreshold(L, 0);
    ASSERT_EQ(sReleased.size(), 1u);
    EXPECT_EQ(sReleased[0], &widget);
    EXPECT_EQ(s.Run("tolua.takeownership({})"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "cannot take ownership of specified obejct.");
}

// Runs tolua_doclone inside a script call, so that its error comes back as a status from Run.
int CloneArgument(lua_State* L)
{
    tolua_doclone(L, lua_touserdata(L, 1), 5);
    return 0;
}

TEST_F(Fixture, CloneNeedsThePrivateCloneTable)
{
    lua_register(L, "clone", CloneArgument);
    Shape x;
    tolua_pushuserdata(L, &x);
    lua_setglobal(L, "x");
    // Takes out the clone table that ToluaState::Prepare put into the private registry; the
    // registry itself stays, which gives the first of the two errors.
    lua_getref(L, lua_privateref(L));
    lua_pushstring(L, "tolua_tbl_clone");
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_settop(L, 0);
    EXPECT_EQ(s.Run("clone(x)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "toluaI_getprivateregistry failed");
    // Now the registry itself cannot be found, which is a different error. The real reference is
    // put back before the state is used further or closed.
    const int saved = lua_privateref(L);
    lua_setprivateref(L, 9999);
    EXPECT_EQ(s.Run("clone(x)"), LUA_ERRRUN);
    lua_setprivateref(L, saved);
    EXPECT_EQ(s.error, "toluaI_privateregistry could not find private registry");
}

}  // namespace
