// The accoutrement script helper over real script tables: the fixed call order, the defaults, the
// category words, the menu (at most 10 entries) and values that are not what the table should hold.
#include "Pob/AccoutrementScriptHelper.h"

#include "PobMessage/Pob.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns null into a visible marker, since building a std::u16string from a null pointer is
// undefined. It also keeps null distinct from an empty text in the comparisons.
std::u16string Text(const WChar* t)
{
    return t != nullptr ? t : u"<null>";
}

// Each test gets its own script environment, helper and pob. The objects that evaluate() returns
// belong to the test, which ends each one with destroy().
class AccoutrementTest : public ::testing::Test
{
protected:
    AccoutrementTest()
    {
        helper = NewAccoutrementScriptHelper();
        helper->setEnvironment(env);
        pobObject = NewPob();
        pobObject->setPoid(5005);
        pobObject->setDetails(77);
        pobObject->setType(5);
        pobObject->setRunMode(RunModeOperating);
    }
    // The helper goes before the script engine and factory of its environment. The scripts member
    // outlives this body, so env is still valid for both Delete calls.
    ~AccoutrementTest() override
    {
        helper->destroy();
        pobObject->deleteMe();
        DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
    }
    // The snapshot of the table the chunk returns.
    AccoutrementObject* evaluate(const std::string& chunk)
    {
        // A chunk that fails to run is reported with its source, but EXPECT does not stop here:
        // the object is then built from whatever the table holds.
        ScriptValue table;
        EXPECT_EQ(helper->scriptEngine()->runBufferWithResult(&table, chunk.c_str(), 0, "item"), 0) << chunk;
        return helper->newAccoutrementObject(table, pobObject->pob());
    }

    // Must stay declared before env, which is initialised from it; members are initialised in
    // declaration order.
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    AccoutrementScriptHelper* helper = nullptr;
    PoxPob* pobObject = nullptr;
};

TEST_F(AccoutrementTest, OnlyAnIconGivesTheDefaults)
{
    // ASSERT ends the test here when there is no engine, because evaluate() calls through that
    // pointer.
    ASSERT_NE(helper->scriptEngine(), nullptr);
    AccoutrementObject* o = evaluate("return { iconFunc = function(self) return 'icons/hat.png' end }");
    EXPECT_EQ(Text(o->iconName()), u"icons/hat.png");
    EXPECT_EQ(Text(o->name()), u"Unknown Paper Object");
    EXPECT_EQ(Text(o->status()), u"");
    EXPECT_EQ(o->numMenuItems(), 0);
    EXPECT_FALSE(o->isWearing());
    EXPECT_FALSE(o->isUnwearable());
    EXPECT_EQ(o->accoutrementType(), AccoutrementTypeUnset) << "no accoutrementType keeps 13";
    o->destroy();
}

TEST_F(AccoutrementTest, FunctionsRunInTheirOrderOnOneSelfTable)
{
    // Mark appends to self.seen and copies the result to the global ORDER. The full list appears
    // only if every call receives the same self table; with a fresh one each time, ORDER would
    // hold just the last word. The fields are written in another order than the expected one, so
    // source order can't pass for call order.
    AccoutrementObject* o = evaluate(
        "function Mark(self, what) self.seen = (self.seen or '') .. what .. ',' ORDER = self.seen end\n"
        "return {\n"
        "  unwearableFunc = function(self) Mark(self, 'unwearable') return 1 end,\n"
        "  wearingFunc = function(self) Mark(self, 'wearing') return 1 end,\n"
        "  buildMenuFunc = function(self) Mark(self, 'menu') return {} end,\n"
        "  nameFunc = function(self) Mark(self, 'name') return 'Hat ' .. self.poid .. '/' .. self.details end,\n"
        "  wantFullStatusFunc = function(self) Mark(self, 'full') return nil end,\n"
        "  statusFunc = function(self) Mark(self, 'status') return 'Worn today' end,\n"
        "  iconFunc = function(self) Mark(self, 'icon') return 'i.png' end,\n"
        "  accoutrementType = 'hair',\n"
        "}\n");
    // The std::string on the right makes EXPECT_EQ compare characters, not two pointers.
    EXPECT_EQ(static_cast<const char*>(helper->scriptEngine()->getGlobal("ORDER")),
              std::string("icon,status,full,name,menu,wearing,unwearable,"));
    // 5005 and 77 are the poid and details the fixture set on the pob, so this also checks that
    // both reach self.
    EXPECT_EQ(Text(o->name()), u"Hat 5005/77");
    EXPECT_EQ(Text(o->status()), u"Worn today") << "a false wantFullStatusFunc leaves the status";
    EXPECT_TRUE(o->isWearing());
    EXPECT_TRUE(o->isUnwearable());
    EXPECT_EQ(o->accoutrementType(), 4);
    o->destroy();
}

TEST_F(AccoutrementTest, CategoryWords)
{
    // Each value is pasted into the chunk as Lua source, hence the inner quotes. Two fallbacks
    // differ: a string that matches no word gives 10, while nil or a table is no string and leaves
    // the unset 13. The repeated "hair" must not match on its beginning alone.
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {
        {"'hair'", 4}, {"'HaIr'", 4}, {"'lowerbody'", 7}, {"'LOWERBODY'", 7}, {"'cape'", 10},
        {"'hairhairhairhairhairhairhairhairhair'", 10}, {"nil", 13}, {"{}", 13},
    };
    for (const auto& c : cases) {
        AccoutrementObject* o =
            evaluate(std::string("return { iconFunc = function() return '' end, accoutrementType = ") + c.value + " }");
        EXPECT_EQ(o->accoutrementType(), c.expected) << c.value;
        o->destroy();
    }
}

TEST_F(AccoutrementTest, MenuEntries)
{
    // Covers a disabled field that is absent, set to 1 and set to nil; only the 1 disables its
    // entry.
    AccoutrementObject* o = evaluate(
        "return { iconFunc = function() return '' end, buildMenuFunc = function(self) return {\n"
        "  { name = 'Wear' }, { name = 'Give', disabled = 1 }, { name = 'Sell', disabled = nil } } end }");
    ASSERT_EQ(o->numMenuItems(), 3);
    EXPECT_EQ(Text(o->menuItemNames()[0]), u"Wear");
    EXPECT_EQ(Text(o->menuItemNames()[1]), u"Give");
    EXPECT_EQ(Text(o->menuItemNames()[2]), u"Sell");
    EXPECT_FALSE(o->isMenuItemDisabled(0));
    EXPECT_TRUE(o->isMenuItemDisabled(1));
    EXPECT_FALSE(o->isMenuItemDisabled(2));
    // The slot after the last name is null, so the names can also be walked without the count.
    EXPECT_EQ(o->menuItemNames()[3], nullptr);
    o->destroy();

    // Lua counts from 1 and the accessors from 0: the entry with i == 10, the only disabled one,
    // is read back at index 9 as "E10". It is the last one kept, so its name and flag check the
    // upper edge of the menu.
    o = evaluate("return { iconFunc = function() return '' end, buildMenuFunc = function(self)\n"
                 "  local t = {} for i = 1, 11 do t[i] = { name = 'E' .. i, disabled = (i == 10) } end return t end }");
    ASSERT_EQ(o->numMenuItems(), 10) << "11 entries keep the first 10";
    EXPECT_EQ(Text(o->menuItemNames()[9]), u"E10");
    EXPECT_TRUE(o->isMenuItemDisabled(9));
    // Index 10 is one past the kept entries and must answer false.
    EXPECT_FALSE(o->isMenuItemDisabled(10));
    o->destroy();

    for (const char* result : {"'Wear'", "{}", "nil"}) {
        o = evaluate(std::string("return { iconFunc = function() return '' end, buildMenuFunc = function() return ") +
                     result + " end }");
        EXPECT_EQ(o->numMenuItems(), 0) << result;
        o->destroy();
    }
}

TEST_F(AccoutrementTest, ValuesThatAreNotFunctionsDoNotFault)
{
    // A value of the wrong kind is treated like a missing function: the name keeps its default,
    // and even wearingFunc = true does not count as wearing.
    AccoutrementObject* o = evaluate("return { iconFunc = 42, statusFunc = 'x', nameFunc = 7, wearingFunc = true }");
    EXPECT_EQ(o->iconName(), nullptr) << "an icon value that is not a function answers nothing";
    EXPECT_EQ(Text(o->status()), u"");
    EXPECT_EQ(Text(o->name()), u"Unknown Paper Object");
    EXPECT_FALSE(o->isWearing());
    o->destroy();
    // The name is null here, not the default, because nameFunc ran and returned nil. That also
    // shows that the error raised in iconFunc does not stop the later calls.
    o = evaluate("return { iconFunc = function() error('broken') end, nameFunc = function() return nil end }");
    EXPECT_EQ(o->iconName(), nullptr) << "a failing call gives no text";
    EXPECT_EQ(o->name(), nullptr);
    o->destroy();
}

TEST_F(AccoutrementTest, ATableThatIsNoTableGivesTheDefaults)
{
    AccoutrementObject* o = helper->newAccoutrementObject(ScriptValue("not a table"), pobObject->pob());
    EXPECT_EQ(o->iconName(), nullptr);
    EXPECT_EQ(o->accoutrementType(), AccoutrementTypeUnset);
    o->destroy();
}

// Uses TEST, not the fixture, so setEnvironment is never called and the helper has no engine. An
// empty script value and a null pob must still give an object with the defaults.
TEST(AccoutrementWithoutEngine, GivesTheDefaults)
{
    AccoutrementScriptHelper* helper = NewAccoutrementScriptHelper();
    EXPECT_EQ(helper->scriptEngine(), nullptr);
    AccoutrementObject* o = helper->newAccoutrementObject(ScriptValue(), nullptr);
    EXPECT_EQ(o->accoutrementType(), AccoutrementTypeUnset);
    EXPECT_EQ(o->numMenuItems(), 0);
    o->destroy();
    helper->destroy();
}

}  // namespace
