// States, registries, the shared string and tag-method tables, references and user data.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"

#include "Lua/LuaHost.h"
#include "Lua/LuaObject.h"

#include <cstring>

namespace {

// Exercises lua_State through the C interface and through short scripts: reference slots, interned
// strings, tags and their methods, user data, and two states that share tables. Single-state tests
// use LuaTestState, whose alerts string collects the error text that the checks search. Two-state
// tests open an owner here and a second state on the owner's sharedstrt, then link them with
// lua_borrowshared when tag methods and the registry are to be shared too. The owner must be
// opened first and closed last, because the second state reads its tables. The collection tests
// share the counter gGcCalls and reset it before they count.
lua_State* OpenOwner()
{
    lua_State* S = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(S);
    lua_strlibopen(S);
    lua_mathlibopen(S);
    return S;
}

TEST(LuaState, FreshStateHasBothRegistriesAndEmptyStack)
{
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(L->privateref, 1);
    // A requested stack size of 0 selects 1024 slots; a non-zero request is enlarged instead, as
    // the next test shows.
    EXPECT_EQ(L->stacksize, 1024);
    // lua_getref pushes the value and returns 1 on success, so reference 0 lands at index 1 and
    // reference 1, the private registry, at index 2.
    ASSERT_EQ(lua_getref(L, 0), 1);
    ASSERT_EQ(lua_getref(L, 1), 1);
    EXPECT_EQ(lua_type(L, 1), LUA_TTABLE);
    EXPECT_EQ(lua_type(L, 2), LUA_TTABLE);
    EXPECT_NE(lua_topointer(L, 1), lua_topointer(L, 2));
    // A nil key starts a traversal. lua_next pops it and pushes nothing when the table is empty,
    // so the two tables stay at indexes 1 and 2 for the second check.
    lua_pushnil(L);
    EXPECT_EQ(lua_next(L, 1), 0);
    lua_pushnil(L);
    EXPECT_EQ(lua_next(L, 2), 0);
    lua_close(L);
}

TEST(LuaState, StackSizeAddsHostReserve)
{
    lua_State* L = lua_open(lua_OpenArgs{100, 1, nullptr});
    // 100 requested slots become 120: the 20 extra are there for C functions on top of what the
    // caller asked for.
    EXPECT_EQ(L->stacksize, 120);
    lua_close(L);
}

TEST(LuaState, ReferencesAndIndexEdges)
{
    LuaTestState s;
    lua_State* L = s.L;
    // LUA_REFNIL is a valid reference whose value is nil, so the call succeeds and pushes.
    // Reference 999 was never handed out: it returns 0 and leaves the stack untouched, which the
    // lua_gettop check confirms.
    EXPECT_EQ(lua_getref(L, LUA_REFNIL), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_getref(L, 999), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(lua_type(L, 5), LUA_TNONE);
    EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
    EXPECT_EQ(lua_tag(L, 5), -2);
    lua_pushstring(L, "held");
    // lua_ref pops the value it stores. The second argument is the lock: 1 keeps the value alive,
    // 0 does not by itself. The unlocked string still resolves after the collection, unlike the
    // unlocked table further down.
    int held = lua_ref(L, 0);
    lua_newtable(L);
    int locked = lua_ref(L, 1);
    // A threshold of 0 is at once exceeded by the memory in use, so this call runs a full
    // collection before it returns.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(lua_getref(L, held), 1);
    EXPECT_STREQ(lua_tostring(L, -1), "held");
    EXPECT_EQ(lua_getref(L, locked), 1);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    // An unreferenced held table becomes collected.
    lua_newtable(L);
    int weak = lua_ref(L, 0);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(lua_getref(L, weak), 0);
    // After lua_unref the number no longer resolves, even though no collection has run in between.
    lua_unref(L, locked);
    EXPECT_EQ(lua_getref(L, locked), 0);
}

TEST(LuaState, SettagKeepsValueAndChecksTag)
{
    LuaTestState s;
    lua_State* L = s.L;
    int tag = lua_newtag(L);
    lua_newtable(L);
    lua_settag(L, tag);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tag(L, 1), tag);
    // The alerts text is not cleared between these steps, so each search looks for wording that no
    // earlier step in this test produces.
    EXPECT_EQ(s.Run("settag({}, 3)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("tag 3 was not created by `newtag'"), std::string::npos);
    EXPECT_EQ(s.Run("settag(5, newtag())"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("cannot change the tag of a number"), std::string::npos);
    // A script cannot retag user data (the type of a host object); the C interface can.
    int object = 0;
    lua_pushusertag(L, &object, tag);
    lua_setglobal(L, "u");
    EXPECT_EQ(s.Run("settag(u, newtag())"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("bad argument #1 to `settag' (table expected, got userdata)"), std::string::npos);
    // The refused settag must leave the object as it was; the tag number is pasted into the script
    // so that the comparison happens there.
    EXPECT_EQ(s.Run("assert(tag(u) == " + std::to_string(tag) + ")"), 0) << s.alerts;
    lua_pushusertag(L, &object, tag);
    lua_settag(L, lua_newtag(L));
    EXPECT_NE(lua_tag(L, -1), tag);
    lua_settop(L, 0);
    EXPECT_EQ(s.Run("gettagmethod(99, 'add')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("99 is not a valid tag"), std::string::npos);
    EXPECT_EQ(s.Run("settagmethod(tag(1), 'add', print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("cannot change `add' tag method for type `number'"), std::string::npos);
    // On the default table tag the restriction depends on the event: `add' is accepted here, while
    // `gettable' is refused just below.
    EXPECT_EQ(s.Run("settagmethod(tag({}), 'add', print)"), 0);
    EXPECT_EQ(s.Run("settagmethod(tag({}), 'gettable', print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("for type `table' with default tag"), std::string::npos);
}

// Wraps lua_newtag in a C function so that its error is raised inside lua_call and comes back as
// LUA_ERRRUN, which a test can compare.
int CallNewtag(lua_State* L)
{
    lua_pushnumber(L, lua_newtag(L));
    return 1;
}

int BinandHost(lua_State* L)
{
    lua_pushstring(L, "host binand");
    return 1;
}

int OtherHost(lua_State* L)
{
    lua_pushstring(L, "other");
    return 1;
}

// Takes tag, event name and function as arguments 1 to 3. The function is copied to the top
// because lua_settagmethod takes the new method from there.
int SetTm(lua_State* L)
{
    int tag = static_cast<int>(lua_tonumber(L, 1));
    lua_pushvalue(L, 3);
    lua_settagmethod(L, tag, lua_tostring(L, 2));
    return 0;
}

// Pairs an owner S with a borrower B. Only the base library is opened in B, so code given to RunB
// has no string or mathematics functions.
struct Borrowing : ::testing::Test
{
    void SetUp() override
    {
        S = OpenOwner();
        LuaTestState::Capture(S, &sOut);
        B = lua_open(lua_OpenArgs{0, 0, S->sharedstrt});
        lua_baselibopen(B);
        LuaTestState::Capture(B, &bOut);
        lua_borrowshared(B, S);
    }
    void TearDown() override
    {
        // Unlinks B while both states still exist, then closes B before S, whose strings and tag
        // methods B may still refer to.
        lua_releaseshared(B);
        lua_close(B);
        lua_close(S);
    }
    int RunB(const char* code) { return lua_dostring(B, code); }

    lua_State* S = nullptr;
    lua_State* B = nullptr;
    // Only the output strings of these helpers are used.
    LuaTestState sOut{0};
    // Each helper also opens and closes a state of its own. S and B hold raw pointers to sOut and
    // bOut, which stay valid because the members are destroyed after TearDown.
    LuaTestState bOut{0};
};

TEST_F(Borrowing, SharesStringsAndKeepsNewOnesLocal)
{
    lua_pushstring(S, "shared text");
    lua_pushstring(B, "shared text");
    // Compares addresses, not text: B found the string in the owner's table and made no copy.
    EXPECT_EQ(lua_tostring(S, -1), lua_tostring(B, -1));
    lua_settop(S, 0);
    lua_settop(B, 0);
    int before = B->localstrt.nuse;
    lua_pushstring(B, "only in the borrower 12345");
    EXPECT_EQ(B->localstrt.nuse, before + 1);
    // The lookup goes one way. The owner does not search B's local table, so the same text now
    // exists twice at different addresses.
    lua_pushstring(S, "only in the borrower 12345");
    EXPECT_NE(lua_tostring(S, -1), lua_tostring(B, -1));
    lua_settop(S, 0);
    lua_settop(B, 0);
    // With both stacks empty nothing refers to the new string, so the collection takes the local
    // count back to its starting value.
    lua_setgcthreshold(B, 0);
    EXPECT_EQ(B->localstrt.nuse, before);
}

TEST_F(Borrowing, SeesTheSharedRegistryAndKeepsItsPrivateOne)
{
    lua_getref(S, 0);
    lua_pushstring(S, "key");
    lua_pushnumber(S, 42);
    lua_settable(S, -3);
    lua_settop(S, 0);
    // Pushes the table that S reaches as reference 0, so the value 42 stored by the owner is
    // visible here without copying.
    lua_getregistry(B);
    lua_pushstring(B, "key");
    lua_gettable(B, -2);
    EXPECT_EQ(lua_tonumber(B, -1), 42);
    lua_settop(B, 0);
    lua_getref(B, B->privateref);
    lua_getref(S, S->privateref);
    EXPECT_NE(lua_topointer(B, -1), lua_topointer(S, -1));
    lua_settop(B, 0);
    lua_settop(S, 0);
}

TEST_F(Borrowing, TagTableIsLocked)
{
    lua_pushcfunction(B, CallNewtag);
    EXPECT_EQ(lua_call(B, 0, 1), LUA_ERRRUN);
    EXPECT_NE(bOut.alerts.find("shared (immutble) tag table is locked"), std::string::npos) << bOut.alerts;

    int tag = lua_newtag(S);
    lua_pushcfunction(S, BinandHost);
    lua_settagmethod(S, tag, "binand");
    // New tags of the owner move its table: the borrower follows.
    for (int i = 0; i < 40; i++) lua_newtag(S);
    // Both the tag count and the table pointer must match; a stale pointer in B would refer to
    // storage the owner has given up.
    EXPECT_EQ(B->last_tag, S->last_tag);
    EXPECT_EQ(B->TMtable, S->TMtable);

    // Re-installing the same host function is accepted; anything else is refused.
    lua_pushcfunction(B, SetTm);
    lua_pushnumber(B, tag);
    lua_pushstring(B, "binand");
    lua_pushcfunction(B, BinandHost);
    EXPECT_EQ(lua_call(B, 3, 0), 0);
    lua_pushcfunction(B, SetTm);
    lua_pushnumber(B, tag);
    lua_pushstring(B, "binand");
    lua_pushcfunction(B, OtherHost);
    EXPECT_EQ(lua_call(B, 3, 0), LUA_ERRRUN);
    EXPECT_NE(bOut.alerts.find("The tag method table is locked, you may not change it"), std::string::npos);
    lua_pushcfunction(B, SetTm);
    lua_pushnumber(B, tag);
    lua_pushstring(B, "binor");
    lua_pushcfunction(B, BinandHost);
    EXPECT_EQ(lua_call(B, 3, 0), LUA_ERRRUN);

    lua_pushnumber(B, tag);
    lua_setglobal(B, "T");
    // A table has no native `&', so the operator falls to the `binand' method of tag T and returns
    // the host function's string.
    EXPECT_EQ(RunB("r = settag({}, T) & 1"), 0);
    lua_getglobal(B, "r");
    EXPECT_STREQ(lua_tostring(B, -1), "host binand");
    lua_pop(B, 1);
    // Copying and clearing are not guarded by the lock.
    EXPECT_EQ(lua_copytagmethods(B, tag, tag), tag);
    lua_pushnil(B);
    lua_settagmethod(B, tag, "binand");
    // Reading through S shows that B's nil went into the one table both states use.
    lua_gettagmethod(S, tag, "binand");
    EXPECT_TRUE(lua_isnil(S, -1));
    lua_pop(S, 1);
}

TEST_F(Borrowing, CollectionNeverFreesOrMarksTheOwnersObjects)
{
    EXPECT_EQ(lua_dostring(S, "owned = {1, 2, 3; name = 'owner table'}"), 0);
    lua_getglobal(S, "owned");
    lua_getref(S, 0);
    // Puts the arguments in lua_settable order: [owned, registry] becomes [registry, owned], then
    // the pushed key is moved below the value, giving [registry, "owned", owned] with the table at
    // -3.
    lua_insert(S, -2);
    lua_pushstring(S, "owned");
    lua_insert(S, -2);
    lua_settable(S, -3);
    lua_settop(S, 0);
    // The borrower reaches the owner's table through the shared registry and keeps it in a global.
    lua_getregistry(B);
    lua_pushstring(B, "owned");
    lua_gettable(B, -2);
    lua_setglobal(B, "mine");
    lua_settop(B, 0);
    unsigned long ownerBytes = S->nblocks;
    for (int i = 0; i < 3; i++) {
        // Each run leaves 101 dead tables, and collectgarbage(0) collects them while B's global
        // still points into the owner's memory.
        EXPECT_EQ(RunB("local t = {} for i = 1, 100 do t[i] = {i} end t = nil collectgarbage(0)"), 0);
    }
    EXPECT_EQ(S->nblocks, ownerBytes);
    lua_getglobal(B, "mine");
    const Hash* h = static_cast<const Hash*>(lua_topointer(B, -1));
    // A mark left by B's collector could make the owner's next collection take the table as
    // already visited and skip its contents; the last two lines check that those survive.
    EXPECT_FALSE(ismarked(h));
    lua_settop(B, 0);
    lua_setgcthreshold(S, 0);
    EXPECT_EQ(lua_dostring(S, "assert(owned.name == 'owner table' and owned[3] == 3)"), 0);
}

int gGcCalls = 0;
int CountGc(lua_State*)
{
    gGcCalls++;
    return 0;
}

TEST(LuaGc, UserDataTagMethodRunsOnCollection)
{
    LuaTestState s;
    lua_State* L = s.L;
    int tag = lua_newtag(L);
    lua_pushcfunction(L, CountGc);
    lua_settagmethod(L, tag, "gc");
    gGcCalls = 0;
    // lua_settag leaves the value on the stack, so it takes the pop to make each object
    // unreachable. Three are dropped and a fourth is held by a global, hence exactly 3 calls.
    for (int i = 0; i < 3; i++) {
        lua_newuserdata(L, 16);
        lua_settag(L, tag);
        lua_pop(L, 1);
    }
    lua_newuserdata(L, 16);
    lua_settag(L, tag);
    lua_setglobal(L, "kept");
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(gGcCalls, 3);
    // The `gc' method was accepted from C above; the same event is refused when a script asks for
    // it.
    EXPECT_EQ(s.Run("settagmethod(tag(kept), 'gc', print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("deprecated use: cannot set the `gc' tag method from Lua"), std::string::npos);
}

TEST(LuaGc, ClosingBorrowerCallsNoGcTagMethods)
{
    lua_State* S = OpenOwner();
    int tag = lua_newtag(S);
    lua_pushcfunction(S, CountGc);
    lua_settagmethod(S, tag, "gc");
    lua_State* B = lua_open(lua_OpenArgs{0, 0, S->sharedstrt});
    lua_borrowshared(B, S);
    gGcCalls = 0;
    // The object belongs to B but carries a tag whose `gc' method was set in S. It is still alive
    // when B closes, and the counter must stay at 0.
    lua_newuserdata(B, 8);
    lua_settag(B, tag);
    lua_setglobal(B, "u");
    lua_releaseshared(B);
    lua_close(B);
    EXPECT_EQ(gGcCalls, 0);
    lua_close(S);
}

TEST(LuaGc, ClosingABorrowerWithoutReleaseLeavesTheOwnerIntact)
{
    lua_State* S = OpenOwner();
    lua_State* B = lua_open(lua_OpenArgs{0, 0, S->sharedstrt});
    lua_borrowshared(B, S);
    lua_close(B);
    EXPECT_EQ(S->borrowers, nullptr);
    // New tags of an owner are passed on to its borrowers, so an entry left behind for the closed
    // B would be used here.
    lua_newtag(S);
    EXPECT_EQ(lua_dostring(S, "x = settag({}, newtag()) y = 1"), 0);
    lua_close(S);
}

TEST(LuaGc, UserDataByPointerAndTag)
{
    LuaTestState s;
    lua_State* L = s.L;
    int x = 0;
    int tag = lua_newtag(L);
    lua_pushusertag(L, &x, tag);
    lua_pushusertag(L, &x, tag);
    // LUA_ANYTAG matches the existing object for this address whatever its tag, while tag 0 below
    // is a separate identity and gives an object that is not equal.
    lua_pushusertag(L, &x, LUA_ANYTAG);
    EXPECT_TRUE(lua_equal(L, 1, 2));
    EXPECT_TRUE(lua_equal(L, 1, 3));
    EXPECT_EQ(lua_touserdata(L, 1), &x);
    lua_pushusertag(L, &x, 0);
    EXPECT_FALSE(lua_equal(L, 1, 4));
    lua_settop(L, 0);
    EXPECT_EQ(s.Run("x = 1"), 0);
}

int PushInvalidTag(lua_State* L)
{
    static int y;
    lua_pushusertag(L, &y, 3);
    return 1;
}

TEST(LuaGc, InvalidUserDataTagIsRefused)
{
    LuaTestState s;
    lua_pushcfunction(s.L, PushInvalidTag);
    EXPECT_EQ(lua_call(s.L, 0, 1), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("invalid tag for a userdata (3)"), std::string::npos);
}

TEST(LuaState, StateOpenedOnAnotherTableNeverAddsToIt)
{
    lua_State* S = lua_open(lua_OpenArgs{0, 1, nullptr});
    // No lua_borrowshared here: opening on S's table is enough to read its strings. Neither the
    // library names nor the new text may raise the owner's count.
    int shared = S->sharedstrt->nuse;
    lua_State* B = lua_open(lua_OpenArgs{0, 0, S->sharedstrt});
    lua_baselibopen(B);
    lua_pushstring(B, "a brand new text of the second state");
    EXPECT_EQ(S->sharedstrt->nuse, shared);
    lua_close(B);
    lua_close(S);
}

TEST(LuaState, TransplantMovesOneValue)
{
    lua_State* S = OpenOwner();
    lua_State* T = lua_open(lua_OpenArgs{0, 0, S->sharedstrt});
    lua_pushstring(S, "moved");
    // Pops the top value of S, the second argument, and pushes it on T, the first.
    lua_transplant(T, S);
    EXPECT_EQ(lua_gettop(S), 0);
    ASSERT_EQ(lua_gettop(T), 1);
    EXPECT_STREQ(lua_tostring(T, 1), "moved");
    lua_settop(T, 0);
    lua_close(T);
    lua_close(S);
}

TEST(LuaState, TagMethodEventsByName)
{
    LuaTestState s;
    EXPECT_EQ(s.Run("settagmethod(newtag(), 'le', print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("event `le' is deprecated"), std::string::npos);
    EXPECT_EQ(s.Run("settagmethod(newtag(), 'nonsense', print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("`nonsense' is not a valid event name"), std::string::npos);
    EXPECT_EQ(s.Run("settagmethod(newtag(), 'add', 5)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("function or nil expected"), std::string::npos);
    // The handler's third argument is the event name, and returning it shows which event `^'
    // raises: binary exclusive or, not a power.
    EXPECT_EQ(s.Run("local t = newtag() settagmethod(t, 'binxor', function(a, b, e) return e end) "
                    "r = settag({}, t) ^ 2"),
              0);
    EXPECT_EQ(s.Eval("r"), "binxor");
}

}  // namespace

TEST(LuaState, HostDataIsReadOnlyWithTheKindItWasStoredWith)
{
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    // The kinds are told apart by address. Both variables hold 0, so comparing their values would
    // confuse them.
    static const char engineKind = 0, otherKind = 0;
    int host = 7;
    EXPECT_EQ(lua_gethostdata(L, &engineKind), nullptr);
    lua_sethostdata(L, &otherKind, &host);
    EXPECT_EQ(lua_gethostdata(L, &engineKind), nullptr) << "another host's object is never taken for an engine";
    EXPECT_EQ(lua_gethostdata(L, &otherKind), &host);
    // There is one slot, not one per kind: storing null under engineKind also removes what was
    // stored under otherKind.
    lua_sethostdata(L, &engineKind, nullptr);
    EXPECT_EQ(lua_gethostdata(L, &otherKind), nullptr);
    lua_close(L);
}

TEST(LuaState, TableReadsForCachesSeeRawEntries)
{
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_newtable(L);
    lua_pushnumber(L, 2.5);
    // lua_rawseti pops the value it stores, so the table stays alone at index 1 and index 2 is
    // empty when lua_totable is tried on it.
    lua_rawseti(L, 1, 1);
    lua_pushstring(L, "two");
    lua_rawseti(L, 1, 2);
    void* cell = lua_newuserdata(L, 24);
    lua_rawseti(L, 1, 3);
    lua_pushstring(L, "key");
    lua_pushnumber(L, 9);
    lua_rawset(L, 1);
    const lua_Table* t = lua_totable(L, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lua_totable(L, 2), nullptr);
    EXPECT_EQ(lua_tableowner(t), L);
    int found = 0;
    EXPECT_EQ(lua_rawnumberi(t, 1, &found), 2.5);
    EXPECT_EQ(found, 1);
    // Entry 2 is a string, so the result is 0 with found cleared; the flag is what separates this
    // from a stored 0. lua_rawstringi likewise does not convert the number in entry 1.
    EXPECT_EQ(lua_rawnumberi(t, 2, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(lua_rawstringi(t, 2), "two");
    EXPECT_EQ(lua_rawstringi(t, 1), nullptr);
    size_t size = 0;
    EXPECT_EQ(lua_rawuserdatai(t, 3, &size), cell);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(lua_rawuserdatai(t, 4, &size), nullptr);
    lua_pushrawkey(L, t, lua_fixedkey(L, "key"));
    EXPECT_EQ(lua_tonumber(L, -1), 9);
    lua_pushrawi(L, t, 7);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(lua_reftable(L, lua_privateref(L)) != nullptr, true);
    EXPECT_EQ(lua_reftable(L, 9999), nullptr);
    lua_close(L);
}
