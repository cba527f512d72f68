// Script values: construction modes, tests, conversions, copies and their references, access
// through an engine, and printing.
#include <gtest/gtest.h>

#include "Lua/LuaLib.h"
#include "Lua/LuaHost.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "PlainStateEngine.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// An engine over one state: enough for values to reach tables and functions.
class TestEngine final : public PlainStateEngine
{
public:
    // Puts "return " in front, so the argument must be an expression; a function body is wrapped
    // and called, as in "(function() ... end)()". The result is taken from the top of the stack.
    ScriptValue run(const char* expression)
    {
        const std::string code = std::string("return ") + expression;
        EXPECT_EQ(lua_dostring(L, code.c_str()), 0) << expression;
        return StackValue(L);
    }
    void setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value) override
    {
        push(table);
        push(key);
        push(value);
        // Table, key and value lie at -3, -2 and -1. lua_settable takes off key and value, so one
        // more pop removes the table and leaves the stack as it was.
        lua_settable(L, -3);
        lua_pop(L, 1);
    }
    ScriptValue callValue(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2, const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) override
    {
        push(function);
        int n = 0;
        // Unused arguments are recognised by being invalid, not nil, so a nil argument is still
        // passed to the function. For f.get(ScriptValue(21)) one argument is pushed and n is 1. An
        // invalid value between two valid ones would be left out and move the later ones forward.
        for (const ScriptValue* a : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13})
            if (a->isValid()) {
                push(*a);
                ++n;
            }
        // A failed call leaves no result, so a nil is pushed for StackValue() to read; the caller
        // sees nil and no error.
        if (lua_call(L, n, 1) != 0) lua_pushnil(L);
        return StackValue(L);
    }
    int tableLength(const ScriptValue& table) override
    {
        push(table);
        const int n = lua_getn(L, -1);
        lua_pop(L, 1);
        return n;
    }
    ScriptValue nextKey(const ScriptValue& table, const ScriptValue& key) override
    {
        push(table);
        push(key);
        // At the end of the table lua_next takes the key and pushes nothing, so just the table is
        // left to pop, and nil tells the caller to stop. A nil key starts the walk.
        if (lua_next(L, -2) == 0) {
            lua_pop(L, 1);
            return ScriptValue();
        }
        // The stack holds table, next key and value. The value is popped and the table removed
        // from under the key, which leaves the key on top to be returned.
        lua_pop(L, 1);
        lua_remove(L, -2);
        return StackValue(L);
    }
};

TEST(ScriptValue, ModesOfTheConstructors)
{
    const WChar wide[] = u"h\u00e9";
    const char* borrowed = "plain";
    void* p = &p;
    const struct
    {
        ScriptValue value;
        ScriptValueType type;
        int mode;
    } cases[] = {
        {ScriptValue(), ScriptValueNil, ScriptValue::ModePlain},
        {ScriptValue(3), ScriptValueNumber, ScriptValue::ModePlain},
        {ScriptValue(3u), ScriptValueNumber, ScriptValue::ModePlain},
        {ScriptValue(2.5f), ScriptValueNumber, ScriptValue::ModePlain},
        {ScriptValue(true), ScriptValueNumber, ScriptValue::ModeBool},
        {ScriptValue(borrowed), ScriptValueString, ScriptValue::ModeBorrowedText},
        {ScriptValue(wide), ScriptValueString, ScriptValue::ModeOwnedText},
        {ScriptValue(static_cast<const WChar*>(nullptr)), ScriptValueString, ScriptValue::ModeBorrowedText},
        {ScriptValue(p, 12), ScriptValueUserData, ScriptValue::ModePlain},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.mode(), c.mode);
    }
    // The same address as the one passed in: a narrow text is borrowed, so it must live as long as
    // the value. The indexes here follow the order of the table above.
    EXPECT_EQ(static_cast<const char*>(cases[5].value), borrowed);
    // A wide text is converted to UTF-8 and owned by the value: U+00E9 becomes the two bytes C3
    // A9, and reading it as wide text gives the one character back.
    EXPECT_STREQ(static_cast<const char*>(cases[6].value), "h\xc3\xa9");
    EXPECT_EQ(std::u16string(static_cast<const WChar*>(cases[6].value)), u"h\u00e9");
    EXPECT_EQ(static_cast<const char*>(cases[7].value), nullptr);
    EXPECT_EQ(cases[8].value.tag(), 12);
    EXPECT_EQ(static_cast<void*>(cases[8].value), p);
}

TEST(ScriptValue, TruthAndConversions)
{
    // Truth differs from Lua, where 0 and the empty string count as true. A null pointer or null
    // function is still true, because its type is not nil.
    EXPECT_TRUE(ScriptValue(0).isFalse());
    EXPECT_TRUE(ScriptValue("").isFalse());
    EXPECT_TRUE(ScriptValue().isFalse());
    EXPECT_TRUE(ScriptValue(static_cast<void*>(nullptr)).isTrue());
    EXPECT_TRUE(ScriptValue(static_cast<lua_CFunction>(nullptr)).isTrue());
    // An invalid value is neither true nor false, so !isTrue() must not be taken to mean
    // isFalse().
    EXPECT_FALSE(ScriptValue::invalid().isTrue());
    EXPECT_FALSE(ScriptValue::invalid().isFalse());
    EXPECT_FALSE(ScriptValue::invalid().isValid());
    EXPECT_TRUE(ScriptValue::nil().isNil());
    // Fractions are cut towards zero. For unsigned targets a negative number becomes 0, and one
    // that is too large, such as 1e300, becomes the highest value.
    EXPECT_EQ(static_cast<int>(ScriptValue(-2.9)), -2);
    EXPECT_EQ(static_cast<unsigned>(ScriptValue(-2.9)), 0u);
    EXPECT_EQ(static_cast<unsigned>(ScriptValue(4000000000.7)), 4000000000u);
    EXPECT_EQ(ScriptValue(1e300).toUint64(), ~0ull);
    // A string is not parsed as a number, so "5" gives 0.
    EXPECT_EQ(static_cast<int>(ScriptValue("5")), 0);
    EXPECT_EQ(static_cast<double>(ScriptValue(static_cast<u64>(1) << 63)), -9223372036854775808.0);
    // A number has no text and gives null, while an empty string gives a pointer to its
    // terminator; callers can tell the two apart.
    EXPECT_EQ(static_cast<const WChar*>(ScriptValue(7)), nullptr);
    EXPECT_EQ(*static_cast<const WChar*>(ScriptValue("")), 0);
}

TEST(ScriptValue, CopiesOwnTheirTextAndSelfAssignmentKeepsTheValue)
{
    auto* first = new ScriptValue(u"owned text");
    ScriptValue copy(*first);
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(*first));
    // Frees the source first, so the next check would read freed memory if the copy shared its
    // text.
    delete first;
    EXPECT_STREQ(static_cast<const char*>(copy), "owned text");
    ScriptValue& same = copy;
    // Assignment to itself must not free the old text before it has been copied.
    copy = same;
    EXPECT_STREQ(static_cast<const char*>(copy), "owned text");
    ScriptValue other(1);
    other = copy;
    EXPECT_STREQ(static_cast<const char*>(other), "owned text");
    EXPECT_EQ(other.mode(), ScriptValue::ModeOwnedText);
}

TEST(ScriptValue, ReferencesBalanceToZero)
{
    TestEngine e;
    // Counts are taken relative to this, since the state may hold references of its own.
    const int base = e.lockedRefs();
    {
        ScriptValue table = e.run("{1, 2, 3; x = 'y'}");
        EXPECT_TRUE(table.isTable());
        EXPECT_EQ(table.mode(), ScriptValue::ModeOwnedRef);
        EXPECT_EQ(table.cachedTableLength(), 3);
        EXPECT_EQ(e.lockedRefs(), base + 1);
        ScriptValue copy(table);
        EXPECT_NE(copy.ref(), table.ref());
        EXPECT_EQ(e.lockedRefs(), base + 2);
        ScriptValue text = table["x"];
        EXPECT_EQ(text.mode(), ScriptValue::ModeScriptText);
        EXPECT_STREQ(static_cast<const char*>(text), "y");
        ScriptValue textCopy = text;
        ScriptValue f = e.run("function(a) return a * 2 end");
        EXPECT_TRUE(f.isLuaFunction());
        EXPECT_EQ(static_cast<int>(f.get(ScriptValue(21))), 42);
        // Drops the copy's reference to the table and takes one to the function, so the total does
        // not change.
        copy = f;
        EXPECT_EQ(static_cast<int>(table[2u]), 2);
        // The five are table, copy, text, textCopy and f. A string read from a table holds a
        // reference too, while the numbers 42 and 2 hold none.
        EXPECT_EQ(e.lockedRefs(), base + 5);
    }
    EXPECT_EQ(e.lockedRefs(), base);
    lua_setgcthreshold(e.L, 0);
    // An empty stack shows that each access above took off what it had pushed.
    EXPECT_EQ(lua_gettop(e.L), 0);
}

TEST(ScriptValue, MovesTakeOverTextsAndReferencesAndLeaveNil)
{
    ScriptValue text(u"owned text");
    const char* bytes = static_cast<const char*>(text);
    ScriptValue moved(std::move(text));
    EXPECT_EQ(static_cast<const char*>(moved), bytes) << "the same block, not a copy";
    EXPECT_EQ(moved.mode(), ScriptValue::ModeOwnedText);
    EXPECT_TRUE(text.isNil()) << "the moved-from value is nil";
    TestEngine e;
    const int base = e.lockedRefs();
    {
        ScriptValue table = e.run("{1, 2}");
        const int ref = table.ref();
        ScriptValue taken(std::move(table));
        // The same reference number has moved over, so no lock was added or dropped; the emptied
        // table value then has nothing to release.
        EXPECT_EQ(taken.ref(), ref);
        EXPECT_EQ(e.lockedRefs(), base + 1) << "no second reference";
        EXPECT_TRUE(table.isNil());
        EXPECT_EQ(static_cast<int>(taken[2u]), 2);
    }
    EXPECT_EQ(e.lockedRefs(), base);
}

TEST(ScriptValue, TableAccessThroughTheEngine)
{
    TestEngine e;
    ScriptValue t = e.run("{10, 20; name = 'n', [0] = 'zero'}");
    EXPECT_EQ(static_cast<int>(t[ScriptValue(2)]), 20);
    EXPECT_EQ(static_cast<int>(t.getWithDefault(ScriptValue("missing"), ScriptValue(5))), 5);
    t.set(ScriptValue("k"), ScriptValue(9));
    EXPECT_EQ(static_cast<int>(t["k"]), 9);
    // Length covers the list part 10 and 20; the entries under 0, "name" and "k" are not part of
    // it. getCount() below counts string keys too and gives 3.
    EXPECT_EQ(t.getTableLength(), 2);
    ScriptValue plain = e.run("{a = 1, b = 2, c = 3}");
    EXPECT_EQ(plain.getCount(), 3);
    EXPECT_EQ(e.lockedRefs() >= 2, true);
}

TEST(ScriptValue, PrintingIsBoundedAndEndsOnSelfReference)
{
    TestEngine e;
    ScriptValue t = e.run("{5}");
    WChar buffer[256];
    t.dumpRecursive(buffer, 256, 0);
    EXPECT_EQ(std::u16string(buffer), u"{\n  1 = 5.000000,\n}");
    // The table holds itself under two keys, so printing would go on without end if the buffer did
    // not stop it.
    ScriptValue loop = e.run("(function() local t = {} t.me = t t.other = t return t end)()");
    WChar big[4096];
    WChar* end = loop.dumpRecursive(big, 4096, 0);
    EXPECT_LT(end - big, 4096);
    EXPECT_EQ(*end, 0);
    EXPECT_NE(std::u16string(big).find(u"me = {"), std::u16string::npos);
    WChar small[8];
    end = loop.dumpRecursive(small, 8, 0);
    // Eight places hold seven characters and the terminator, and the returned pointer stands on
    // the terminator. Just the first four characters are compared, because the order in which Lua
    // walks the two keys is not fixed.
    EXPECT_EQ(end - small, 7);
    EXPECT_EQ(std::u16string(small).substr(0, 4), u"{\n  ");
}

}  // namespace
