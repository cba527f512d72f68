// The edprops buffer: keyed entries, typed access, the update rules in both directions and the
// wire grid of local positions; the script-value adapters.
#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropsBuffer.h"
#include "EditorTestSupport.h"
#include "TestEditable.h"

#include "Script/ScriptValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// The script state's headers define short macros: they come last.
#include "../../Script/test/PlainStateEngine.h"

namespace {

TEST(EdpropsBuffer, KeysAreHeldOnceAndResetMovesTheLastEntry)
{
    EdpropsBuffer buffer;
    EXPECT_EQ(buffer.setEdpropValue(4, 1), EdpropSetResultOk);
    // Setting a key again overwrites its entry, so the count stays at 1 and the getter sees the 2.
    EXPECT_EQ(buffer.setEdpropValue(4, 2), EdpropSetResultOk);
    EXPECT_EQ(buffer.count(), 1u);
    int n = 0;
    ASSERT_TRUE(buffer.getEdpropValue(4, &n));
    EXPECT_EQ(n, 2);

    EdpropsBuffer three;
    three.setEdpropValue(1, 10);
    three.setEdpropValue(2, 20);
    three.setEdpropValue(3, 30);
    // Key 1 sits in the first place, and the gap is filled from the end, so the order of insertion
    // is lost. A loop that resets entries while it walks by index must look at the same index
    // again.
    three.resetEdpropValue(1);
    EXPECT_EQ(three.count(), 2u);
    // Resetting a key that is not held changes nothing.
    three.resetEdpropValue(9);
    EXPECT_EQ(three.count(), 2u);
    EXPECT_EQ(three.keyAt(0), 3u);  // the former last entry took the first place
    EXPECT_EQ(three.keyAt(1), 2u);
    ASSERT_TRUE(three.getEdpropValue(3, &n));
    EXPECT_EQ(n, 30);
    EXPECT_FALSE(three.getEdpropValue(1, &n));  // no object to ask for a default
}

TEST(EdpropsBuffer, TypedSettersAndGetters)
{
    EdpropsBuffer b;
    EdpropValue v;
    // The cast selects the 64-bit overload, which stores a doid; it also keeps the shift from
    // overflowing a 32-bit int.
    b.setEdpropValue(0, static_cast<u64>(1) << 50);
    ASSERT_TRUE(b.getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeDoid);
    // 0.25 is exact in a float as well as in a double, so the exact comparison below holds at
    // either width. A value such as 0.1 would not survive a trip through a float unchanged.
    b.setEdpropValue(1, 0.25);
    ASSERT_TRUE(b.getEdpropValue(1, &v));
    EXPECT_EQ(v.type, EdpropTypeFloatRange);
    double d = 0;
    ASSERT_TRUE(b.getEdpropValue(1, &d));
    EXPECT_EQ(d, 0.25);
    b.setEdpropValue(2, StringIdToStringIdLeaky(GetStringId(u"x")));
    StringIdLeaky s;
    ASSERT_TRUE(b.getEdpropValue(2, &s));
    EXPECT_EQ(U8(s.chars()), "x");
    // An unsigned number is stored under the integer type; there is no separate unsigned 32-bit
    // type in the result.
    b.setEdpropValue(3, 7u);
    ASSERT_TRUE(b.getEdpropValue(3, &v));
    EXPECT_EQ(v.type, EdpropTypeIntegerRange);
    b.setEdpropValue(4, Triple(1, 2, 3));
    Triple t;
    ASSERT_TRUE(b.getEdpropValue(4, &t));
    EXPECT_EQ(t.y(), 2);
    b.setEdpropValue(5, EdpropNamedAttribute{3, StringIdLeaky(), StringIdLeaky()});
    EdpropNamedAttribute a{};
    ASSERT_TRUE(b.getEdpropValue(5, &a));
    EXPECT_EQ(a.type, 3);
}

TEST(EdpropsBuffer, MissesAskTheObjectForItsDefault)
{
    FidEnableFidsInThread();
    TestEditable object;
    object.add(u"a", EdpropTypeIntegerRange);
    EdpropsBuffer b;
    // Attaching the object gives the buffer somewhere to ask when it does not hold a key. The key
    // then serves as the index of the object's edprop.
    b.configure(&object);
    EdpropValue v;
    ASSERT_TRUE(b.getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeIntegerRange);
    // The object has one edprop, at index 0, so it has no default for key 1 and the miss stays a
    // miss.
    EXPECT_FALSE(b.getEdpropValue(1, &v));
}

// The update rules, both directions.
TEST(EdpropsBuffer, UpdateRules)
{
    const EdpropUpdateRelevance None = EdpropUpdateRelevanceNone, Always = EdpropUpdateRelevanceAlways,
                                NonZero = EdpropUpdateRelevanceNonZero;
    // Storing writes the member if it takes part and its value is relevant, and otherwise removes
    // the entry; the result is false because the member does not change. Loading leaves the buffer
    // alone, and its result tells whether the member changed: 3 becomes 5 and gives true, while 5
    // stays 5 and gives false.
    const struct
    {
        EdpropUpdateDirection direction;
        EdpropUpdateRelevance relevance;
        // The flag means something different in each direction. When storing, it allows the write
        // to the buffer. When loading, it allows the member to be cleared to 0 if no relevant
        // value is buffered.
        bool participate;
        bool buffered;   // the key holds 5 before the call (store: the member is...)
        u32 member;      // the member before the call
        bool result;
        u32 memberAfter;
        bool bufferedAfter;
        // Tells whether the value counted as relevant, 1 or 0, and does not depend on
        // participation: the second row removes the entry and still reports 1.
        u32 relevanceOut;
    } cases[] = {
        // Member to buffer.
        {EdpropUpdateDirectionMemberToBuffer, Always, true, false, 3, false, 3, true, 1},
        {EdpropUpdateDirectionMemberToBuffer, Always, false, true, 3, false, 3, false, 1},
        {EdpropUpdateDirectionMemberToBuffer, NonZero, true, true, 0, false, 0, false, 0},
        {EdpropUpdateDirectionMemberToBuffer, NonZero, true, false, 3, false, 3, true, 1},
        {EdpropUpdateDirectionMemberToBuffer, None, true, true, 3, false, 3, false, 0},
        // Buffer to member.
        {EdpropUpdateDirectionBufferToMember, Always, false, false, 3, false, 3, false, 0},
        {EdpropUpdateDirectionBufferToMember, Always, true, false, 3, true, 0, false, 0},
        {EdpropUpdateDirectionBufferToMember, Always, true, false, 0, false, 0, false, 0},
        {EdpropUpdateDirectionBufferToMember, Always, false, true, 3, true, 5, true, 1},
        {EdpropUpdateDirectionBufferToMember, Always, false, true, 5, false, 5, true, 1},
        {EdpropUpdateDirectionBufferToMember, None, false, true, 3, false, 3, true, 0},
        {EdpropUpdateDirectionBufferToMember, None, true, true, 3, true, 0, true, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A new buffer for every row keeps the entry of one case out of the next.
        EdpropsBuffer b;
        if (c.buffered)
            b.setEdpropValue(7, 5u);
        u32 member = c.member;
        // 9 does not occur among the expected outcomes, so a call that fails to write its output
        // is caught.
        EdpropUpdateRelevance out = static_cast<EdpropUpdateRelevance>(9);
        EXPECT_EQ(b.updateEdpropValue(7, c.participate, &member, c.relevance, c.direction, &out), c.result) << row;
        EXPECT_EQ(member, c.memberAfter) << row;
        // Key 7 is the one key used here, so a count of 1 means that it is held.
        EXPECT_EQ(b.count() == 1, c.bufferedAfter) << row;
        EXPECT_EQ(static_cast<u32>(out), c.relevanceOut) << row;
        ++row;
    }

    // A buffered zero counts as absent with NonZero.
    EdpropsBuffer b;
    b.setEdpropValue(1, 0u);
    u32 member = 4;
    EdpropUpdateRelevance out = EdpropUpdateRelevanceAlways;
    // Participation is off, so the ignored zero leaves the member at 4 instead of clearing it.
    EXPECT_FALSE(b.updateEdpropValue(1, false, &member, NonZero, EdpropUpdateDirectionBufferToMember, &out));
    EXPECT_EQ(member, 4u);
    EXPECT_EQ(out, EdpropUpdateRelevanceNone);
    // An empty text counts as zero.
    StringIdLeaky empty = StringIdToStringIdLeaky(GetStringId(u""));
    b.setEdpropValue(2, StringIdToStringIdLeaky(GetStringId(u"kept")));
    // The entry set just before is there to be removed: storing an irrelevant value erases what
    // the key held. The relevance output is optional and may be null.
    EXPECT_FALSE(b.updateEdpropValue(2, true, &empty, NonZero, EdpropUpdateDirectionMemberToBuffer, nullptr));
    EXPECT_FALSE(b.getEdpropValue(2, &member));
}

// The type of the member pointer decides which edprop type is stored, so changing a member's C++
// type also changes what the buffer holds for its key.
TEST(EdpropsBuffer, KindsStoreTheirTypes)
{
    EdpropsBuffer b;
    EdpropValue v;
    u64 doid = 9;
    b.updateEdpropValue(0, true, &doid, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionMemberToBuffer, nullptr);
    ASSERT_TRUE(b.getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeDoid);
    float f = 1.5f;
    b.updateEdpropValue(1, true, &f, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionMemberToBuffer, nullptr);
    ASSERT_TRUE(b.getEdpropValue(1, &v));
    EXPECT_EQ(v.type, EdpropTypeFloatRange);
    EXPECT_EQ(v.floatRange, 1.5f);
    StringIdLeaky s = StringIdToStringIdLeaky(GetStringId(u"t"));
    b.updateEdpropValue(2, true, &s, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionMemberToBuffer, nullptr);
    ASSERT_TRUE(b.getEdpropValue(2, &v));
    EXPECT_EQ(v.type, EdpropTypeString);
    // A local position goes into the buffer as a Cartesian position; the grid applies when it is
    // loaded back.
    EdpropLocalPos p{1, 2, 3};
    b.updateEdpropValue(3, true, &p, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionMemberToBuffer, nullptr);
    ASSERT_TRUE(b.getEdpropValue(3, &v));
    EXPECT_EQ(v.type, EdpropTypeCartesianPos);
}

TEST(EdpropsBuffer, LocalPositionsLoadOntoTheWireGrid)
{
    EdpropsBuffer b;
    // The buffer keeps the exact numbers, and the load rounds them. The grid splits -1024 to 1024
    // into 2097151 steps of about 0.000977: 0.1 lies at step 1048677.9, is rounded to 1048678, and
    // comes back as about 0.100098.
    b.setEdpropValue(0, Triple(0.1, 0, 5000));
    EdpropLocalPos p{};
    EXPECT_TRUE(b.updateEdpropValue(0, false, &p, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionBufferToMember,
                                    nullptr));
    EXPECT_EQ(p.x, 0.10009770398028195);
    // The number of steps is odd, so 0 falls halfway between two grid points, at step 1048575.5.
    // It is rounded up to 1048576 and loads as about 0.00049, so a loaded coordinate must not be
    // compared with 0 exactly.
    EXPECT_EQ(p.y, -1024.0 + 1048576 * (2048.0 / 2097151.0));  // the grid point nearest 0
    EXPECT_EQ(p.z, 1024.0);                                    // clamped to the range

    // A non-finite candidate is not loaded.
    b.setEdpropValue(1, Triple(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    EdpropLocalPos q{1, 1, 1};
    // The false result means that the member was not changed, although participation is on.
    EXPECT_FALSE(b.updateEdpropValue(1, true, &q, EdpropUpdateRelevanceAlways, EdpropUpdateDirectionBufferToMember,
                                     nullptr));
    EXPECT_TRUE(std::isfinite(q.x));
    double out = 0;
    // Infinity is refused, whereas a finite value beyond the range, such as -5000 below, is
    // clamped to the nearest end.
    EXPECT_FALSE(QuantizeDobLocalPosCoordinate(std::numeric_limits<double>::infinity(), &out));
    ASSERT_TRUE(QuantizeDobLocalPosCoordinate(-5000, &out));
    EXPECT_EQ(out, -1024.0);
}

// --- Script adapters -------------------------------------------------------------------------

class ScriptEngine final : public PlainStateEngine
{
public:
    // Puts "return" before the text so that Lua leaves the result on its stack, where StackValue
    // picks it up. The argument must therefore be an expression, such as a table constructor, and
    // not a statement.
    ScriptValue run(const char* expression)
    {
        const std::string code = std::string("return ") + expression;
        // A fatal assertion cannot be used in a function that returns a value, so after a failure
        // the code still goes on to read the stack.
        EXPECT_EQ(lua_dostring(L, code.c_str()), 0) << expression;
        return StackValue(L);
    }
};

// The tree is filled again for every test, since the framework makes a new fixture each time.
// Values set in one test do not reach another.
class ScriptAdapters : public ::testing::Test, public ScriptEdpropTree
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        fill();
    }
};

TEST_F(ScriptAdapters, ReadsByType)
{
    EXPECT_EQ(static_cast<int>(EditorEdpropValueAsScriptValue(&root, u"/part/count")), 3);
    EXPECT_EQ(static_cast<double>(EditorEdpropValueAsScriptValue(&root, u"/part/speed")), 1.5);
    const ScriptValue label = EditorEdpropValueAsScriptValue(&root, u"/part/label");
    ASSERT_TRUE(label.isString());
    EXPECT_EQ(U8(static_cast<const WChar*>(label)), "hello");
    EXPECT_EQ(EditorEdpropValueAsScriptValue(&root, u"/part/owner").toUint64(), 1234567u);
    // A colour reads as nil here, although the setter accepts one as a table, so scripts cannot
    // rely on a round trip for this type.
    EXPECT_TRUE(EditorEdpropValueAsScriptValue(&root, u"/part/colour").isNil());
    // A path that ends at an object gives nil, the same answer as an unknown path; the caller
    // cannot tell the two apart.
    EXPECT_TRUE(EditorEdpropValueAsScriptValue(&root, u"/part").isNil());
    EXPECT_TRUE(EditorEdpropValueAsScriptValue(&root, u"/none").isNil());
}

TEST_F(ScriptAdapters, SetsByType)
{
    ScriptEngine engine;
    // The components are taken from the table fields r, g and b and cut to 8 bits, so 300 is
    // stored as 44.
    EditorSetEdpropValueAsScriptValue(&root, u"/part/colour", engine.run("{r = 300, g = 2, b = 3}"));
    EXPECT_EQ(object.edprop(colour).value.rgb8BitColor.red, 44);
    EXPECT_EQ(object.edprop(colour).value.rgb8BitColor.green, 2);
    EXPECT_EQ(object.edprop(colour).value.rgb8BitColor.blue, 3);

    // The fraction is cut off towards zero: -8.9 gives -8, where rounding down would give -9.
    EditorSetEdpropValueAsScriptValue(&root, u"/part/count", ScriptValue(-8.9));
    EXPECT_EQ(object.edprop(integer).value.integerRange, -8);
    EditorSetEdpropValueAsScriptValue(&root, u"/part/speed", ScriptValue(2.25));
    EXPECT_EQ(object.edprop(real).value.floatRange, 2.25f);
    EditorSetEdpropValueAsScriptValue(&root, u"/part/label", ScriptValue(u"bye"));
    EXPECT_EQ(U8(object.edprop(text).value.string.chars()), "bye");
    EditorSetEdpropValueAsScriptValue(&root, u"/part/owner", ScriptValue(static_cast<u64>(77)));
    EXPECT_EQ(object.edprop(doid).value.doid, 77u);

    // Numbers that cannot become integers, and colours that are not tables, set nothing.
    const int setsBefore = object.sets;
    EditorSetEdpropValueAsScriptValue(&root, u"/part/count", ScriptValue(std::nan("")));
    // 1e30 is finite but far beyond 64 bits, so it has no doid to become.
    EditorSetEdpropValueAsScriptValue(&root, u"/part/owner", ScriptValue(1e30));
    // In Lua 1/0 is infinity. One component that cannot be converted rejects the whole colour, so
    // g and b are not stored either.
    EditorSetEdpropValueAsScriptValue(&root, u"/part/colour", engine.run("{r = 1/0, g = 2, b = 3}"));
    EditorSetEdpropValueAsScriptValue(&root, u"/part/colour", ScriptValue(5));
    EditorSetEdpropValueAsScriptValue(&root, u"/nothing", ScriptValue(5));
    // Comparing the number of sets also catches a write that would have stored an equal value.
    EXPECT_EQ(object.sets, setsBefore);
    EXPECT_EQ(object.edprop(integer).value.integerRange, -8);
    EXPECT_EQ(object.edprop(doid).value.doid, 77u);
}

}  // namespace
