// Type names, type tables and private tables looked up through the registry cache: each registry
// answers with its own tags, a closed state leaves nothing behind for the next one, and states
// that cannot use the cache give the same answers through the plain lookups.
#include <gtest/gtest.h>

#include "ToluaTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Object
{
    int n = 0;
};

// The tag of `name` read straight from the registry's name table, bypassing `tolua_tag`.
int RegistryTag(lua_State* L, const char* name)
{
    lua_getregistry(L);
    lua_pushstring(L, "tolua_tbl_itag");
    lua_rawget(L, -2);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    const int tag = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 3);
    return tag;
}

// Opens a state whose tags are shifted by `extraTags`, with a small class tree registered.
lua_State* OpenShifted(int extraTags, ToluaState* errors)
{
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    for (int i = 0; i < extraTags; ++i) lua_newtag(L);
    lua_baselibopen(L);
    tolua_open(L);
    ToluaState::Prepare(L, errors);
    tolua_cclass(L, "Base", "");
    tolua_cclass(L, "Derived", "Base");
    return L;
}

// Checks of an object of type `type` against `expected` in state L (1 on a match).
int Check(lua_State* L, Object* object, const char* type, const char* expected)
{
    tolua_pushusertype(L, object, tolua_tag(L, type));
    const int r = tolua_istype(L, lua_gettop(L), tolua_tag(L, expected), 0);
    lua_pop(L, 1);
    return r;
}

void ExpectTypeSystem(lua_State* L, const std::string& where)
{
    for (const char* name : {"Base", "const Base", "Derived", "const Derived", "class Base", "bool", "number"}) {
        EXPECT_NE(tolua_tag(L, name), 0) << where << " " << name;
        EXPECT_EQ(tolua_tag(L, name), RegistryTag(L, name)) << where << " " << name;
        EXPECT_EQ(tolua_tag(L, name), RegistryTag(L, name)) << where << " " << name << " (second lookup)";
    }
    EXPECT_EQ(tolua_tag(L, "Unknown"), 0) << where;
    Object o;
    EXPECT_EQ(Check(L, &o, "Derived", "Base"), 1) << where;
    EXPECT_EQ(Check(L, &o, "Derived", "const Base"), 1) << where;
    EXPECT_EQ(Check(L, &o, "const Derived", "Base"), 0) << where;
    EXPECT_EQ(Check(L, &o, "Base", "Derived"), 0) << where;
    tolua_pushusertype(L, &o, tolua_tag(L, "Derived"));
    EXPECT_STREQ(tolua_type(L, -1), "Derived") << where;
    lua_pop(L, 1);
    lua_pushnumber(L, 1);
    EXPECT_EQ(tolua_istype(L, -1, tolua_tag(L, "bool"), 0), 1) << where;
    lua_pop(L, 1);
}

TEST(ToluaCache, StatesOpenedAfterOthersClosedGetTheirOwnTags)
{
    // Each state numbers its tags differently; its memory may well reuse that of the state closed
    // before it, registry included.
    std::vector<int> derivedTags;
    for (int extra : {0, 3, 1, 5, 0}) {
        ToluaState errors;
        lua_State* L = OpenShifted(extra, &errors);
        ExpectTypeSystem(L, "shift " + std::to_string(extra));
        derivedTags.push_back(tolua_tag(L, "Derived"));
        lua_close(L);
    }
    EXPECT_EQ(derivedTags[1], derivedTags[0] + 3);
    EXPECT_EQ(derivedTags[2], derivedTags[0] + 1);
    EXPECT_EQ(derivedTags[3], derivedTags[0] + 5);
    EXPECT_EQ(derivedTags[4], derivedTags[0]);
}

TEST(ToluaCache, LiveStatesDoNotSeeEachOthersTags)
{
    ToluaState e1, e2;
    lua_State* A = OpenShifted(0, &e1);
    lua_State* B = OpenShifted(4, &e2);
    tolua_usertype(B, "OnlyInB");
    ASSERT_NE(tolua_tag(A, "Derived"), tolua_tag(B, "Derived"));
    for (int round = 0; round < 3; ++round) {
        ExpectTypeSystem(A, "A round " + std::to_string(round));
        ExpectTypeSystem(B, "B round " + std::to_string(round));
        EXPECT_EQ(tolua_tag(A, "OnlyInB"), 0);
        EXPECT_NE(tolua_tag(B, "OnlyInB"), 0);
    }
    // An object made with A's tag is not a "Derived" of B.
    Object o;
    tolua_pushusertype(B, &o, tolua_tag(A, "Derived"));
    EXPECT_EQ(tolua_istype(B, 1, tolua_tag(B, "Derived"), 0), 0);
    lua_close(A);
    ExpectTypeSystem(B, "B after A closed");
    lua_close(B);
}

TEST(ToluaCache, NamesAreMatchedByTextAndRegistrationsAreSeen)
{
    ToluaState s;
    lua_State* L = s.L;
    tolua_usertype(L, "Alpha");
    tolua_usertype(L, "Beta");
    // One buffer holding different names in turn, as the runtime's own text buffers do.
    char buffer[80];
    std::strcpy(buffer, "Alpha");
    const int alpha = tolua_tag(L, buffer);
    std::strcpy(buffer, "Beta");
    const int beta = tolua_tag(L, buffer);
    EXPECT_NE(alpha, 0);
    EXPECT_NE(beta, 0);
    EXPECT_NE(alpha, beta);
    EXPECT_EQ(alpha, RegistryTag(L, "Alpha"));
    EXPECT_EQ(beta, RegistryTag(L, "Beta"));
    std::strcpy(buffer, "Alph");
    EXPECT_EQ(tolua_tag(L, buffer), 0);
    std::strcpy(buffer, "Alpha2");
    EXPECT_EQ(tolua_tag(L, buffer), 0);

    // A name looked up before it is registered is found once it is.
    EXPECT_EQ(tolua_tag(L, "Late"), 0);
    EXPECT_EQ(tolua_tag(L, "const Late"), 0);
    tolua_usertype(L, "Late");
    EXPECT_NE(tolua_tag(L, "Late"), 0);
    EXPECT_EQ(tolua_tag(L, "Late"), RegistryTag(L, "Late"));
    EXPECT_EQ(tolua_tag(L, "const Late"), RegistryTag(L, "const Late"));

    // Names too long for the cache and the empty name.
    const std::string longName(120, 'L');
    EXPECT_EQ(tolua_tag(L, longName.c_str()), 0);
    tolua_cclass(L, longName.c_str(), "Alpha");
    EXPECT_EQ(tolua_tag(L, longName.c_str()), RegistryTag(L, longName.c_str()));
    EXPECT_NE(tolua_tag(L, longName.c_str()), 0);
    Object o;
    EXPECT_EQ(Check(L, &o, longName.c_str(), "Alpha"), 1);
    EXPECT_EQ(Check(L, &o, ("const " + longName).c_str(), "const Alpha"), 1);
    EXPECT_EQ(tolua_tag(L, ""), 0);
    EXPECT_EQ(tolua_tag(L, nullptr), 0);
}

TEST(ToluaCache, ReopenedRuntimeAnswersFromItsNewTables)
{
    // Clearing "TOLUA" makes the next open build fresh type tables; the lookups follow them.
    ToluaState s;
    lua_State* L = s.L;
    tolua_usertype(L, "Before");
    ASSERT_NE(tolua_tag(L, "Before"), 0);
    lua_getregistry(L);
    lua_pushstring(L, "TOLUA");
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_settop(L, 0);
    tolua_open(L);
    EXPECT_EQ(tolua_tag(L, "Before"), 0);
    tolua_usertype(L, "After");
    EXPECT_EQ(tolua_tag(L, "After"), RegistryTag(L, "After"));
    EXPECT_NE(tolua_tag(L, "After"), 0);
}

struct BorrowedFixture : ::testing::Test
{
    void SetUp() override
    {
        L = s.L;
        tolua_cclass(L, "Base", "");
        tolua_cclass(L, "Derived", "Base");
        B = lua_open(lua_OpenArgs{0, 0, lua_sharedstrings(L)});
        lua_baselibopen(B);
        lua_borrowshared(B, L);
        ToluaState::Prepare(B, &errors);
    }
    void TearDown() override
    {
        if (B != nullptr) Close();
    }
    void Close()
    {
        lua_settop(B, 0);
        lua_releaseshared(B);
        lua_close(B);
        B = nullptr;
    }
    // Whether the private clone table of `S` holds `object`.
    static bool Cloned(lua_State* S, void* object)
    {
        lua_getref(S, lua_privateref(S));
        lua_pushstring(S, "tolua_tbl_clone");
        lua_rawget(S, -2);
        lua_pushuserdata(S, object);
        lua_rawget(S, -2);
        const bool r = !lua_isnil(S, -1);
        lua_pop(S, 3);
        return r;
    }
    ToluaState s, errors;
    lua_State* L = nullptr;
    lua_State* B = nullptr;
};

TEST_F(BorrowedFixture, BorrowingStateSharesTagsAndKeepsItsPrivateTables)
{
    ExpectTypeSystem(B, "borrower");
    for (const char* name : {"Base", "const Derived", "bool"}) EXPECT_EQ(tolua_tag(B, name), tolua_tag(L, name)) << name;

    Object o, p;
    tolua_pushusertype(B, &o, tolua_tag(B, "Derived"));
    lua_setglobal(B, "obj");
    ASSERT_EQ(lua_dostring(B, "obj.note = 'b'; return obj.note"), 0);
    EXPECT_STREQ(lua_tostring(B, -1), "b");
    lua_settop(B, 0);
    tolua_pushusertype(L, &o, tolua_tag(L, "Derived"));
    lua_setglobal(L, "obj");
    EXPECT_EQ(s.Eval("obj.note"), "nil") << "mate tables are private to each state";

    tolua_doclone(B, &p, tolua_tag(B, "Derived"));
    EXPECT_TRUE(Cloned(B, &p));
    EXPECT_FALSE(Cloned(L, &p)) << "clones are recorded in the state that owns them";
    // Collecting B's clone would free it with the runtime's allocator; it is a stack object here.
    lua_getref(B, lua_privateref(B));
    lua_pushstring(B, "tolua_tbl_clone");
    lua_newtable(B);
    lua_rawset(B, -3);
    lua_settop(B, 0);

    Close();
    lua_setgcthreshold(L, 0);
    ExpectTypeSystem(L, "system state after the borrower closed");
    EXPECT_EQ(s.Run("obj.note = 's'"), 0);
    EXPECT_EQ(s.Eval("obj.note"), "s");
}

int TakeOwnership(lua_State* S)
{
    tolua_takeownership(S, 1);
    return 0;
}

TEST_F(BorrowedFixture, BorrowerWithoutPrivateRegistryReportsIt)
{
    lua_register(B, "own", TakeOwnership);
    Object o;
    tolua_pushusertype(B, &o, tolua_tag(B, "Derived"));
    lua_setglobal(B, "obj");
    const int saved = lua_privateref(B);
    lua_setprivateref(B, 9999);
    EXPECT_EQ(lua_dostring(B, "own(obj)"), LUA_ERRRUN);
    EXPECT_EQ(errors.error, "toluaI_privateregistry could not find private registry");
    EXPECT_EQ(lua_dostring(B, "return obj.missing"), 0) << "reading a field needs no private registry";
    EXPECT_TRUE(lua_isnil(B, -1));
    // Nowhere to keep a new field: a script error, not a fault.
    EXPECT_EQ(lua_dostring(B, "obj.extra = 1"), LUA_ERRRUN);
    EXPECT_EQ(errors.error, "toluaI_privateregistry could not find private registry");
    lua_settop(B, 0);
    lua_setprivateref(B, saved);
    EXPECT_EQ(lua_dostring(B, "return obj.extra"), 0);
    EXPECT_TRUE(lua_isnil(B, -1));
    lua_settop(B, 0);
}

TEST(ToluaCache, StateInterningIntoAnotherTableGivesTheSameAnswers)
{
    // A state whose new strings go to its own table while it reads another state's table does not
    // use the cache; every answer comes through the plain registry lookups.
    ToluaState owner;
    ToluaState errors;
    lua_State* L = lua_open(lua_OpenArgs{0, 0, lua_sharedstrings(owner.L)});
    lua_baselibopen(L);
    tolua_open(L);
    ToluaState::Prepare(L, &errors);
    tolua_cclass(L, "Base", "");
    tolua_cclass(L, "Derived", "Base");
    ExpectTypeSystem(L, "interning elsewhere");

    Object o;
    tolua_pushusertype(L, &o, tolua_tag(L, "Derived"));
    lua_setglobal(L, "obj");
    ASSERT_EQ(lua_dostring(L, "obj.note = 'x'; return obj.note"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "x");
    lua_settop(L, 0);
    EXPECT_EQ(tolua_doclone(L, &o, tolua_tag(L, "Derived")), &o);
    lua_getref(L, lua_privateref(L));
    lua_pushstring(L, "tolua_tbl_clone");
    lua_rawget(L, -2);
    lua_pushuserdata(L, &o);
    lua_rawget(L, -2);
    EXPECT_EQ(static_cast<int>(lua_tonumber(L, -1)), tolua_tag(L, "Derived"));
    lua_settop(L, 0);
    lua_getref(L, lua_privateref(L));
    lua_pushstring(L, "tolua_tbl_clone");
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_settop(L, 0);
    lua_close(L);
}

}  // namespace
