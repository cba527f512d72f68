// The root's edprop table: names, categories, types, limits and flags in index order, filled once;
// the 0-or-1 and configuration-file checks.
#include "Animob/AnimobRootEdprops.h"

#include "Env/EnvAccessors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins the edprop table entry by entry and then tries the two value checks at their limits. The
// table is reached through its init function, which gives the same pointer on a second call, so
// callers can compare and keep it. The index is the identity of an edprop here: a moved or
// inserted entry shifts all those after it and fails the comparison.
TEST(AnimobRootEdprops, TableInIndexOrder)
{
    const struct
    {
        const char16_t* name;
        const char16_t* category;
        EdpropType type;
        u64 flags;
    } expected[AnimalRootEdpropCount] = {
        {u"doesUnlock", u"Standard", EdpropTypeIntegerRange, 0},
        {u"isLocked", u"Standard", EdpropTypeIntegerRange, 0},
        {u"objectName", u"Standard", EdpropTypeString, 0},
        {u"posOrDel", u"Standard", EdpropTypePosOrDel, 1},
        {u"aconf", u"Animob", EdpropTypeFilename, 0},
        {u"productId", u"Product", EdpropTypeDoid, 0},
        {u"ownerDoid", u"Owner", EdpropTypeDoid, 4},
        {u"visClass", u"Standard", EdpropTypeEnumeration, 0},
        {u"retrieveStep", u"Standard", EdpropTypeUint64, 0},
        {u"retainOldStep", u"Standard", EdpropTypeIntegerRange, 0},
        {u"droppedStep", u"Standard", EdpropTypeUint64, 0},
    };
    const EdpropTypeDesc* t = InitAnimalRootEdpropTypeDescs();
    EXPECT_EQ(t, InitAnimalRootEdpropTypeDescs());
    for (u32 i = 0; i < AnimalRootEdpropCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(t[i].name), expected[i].name);
        EXPECT_EQ(std::u16string(t[i].editableId), expected[i].name);
        EXPECT_EQ(std::u16string(t[i].category), expected[i].category);
        EXPECT_EQ(t[i].type, expected[i].type);
        EXPECT_EQ(t[i].flags, expected[i].flags);
    }
    // These are the three entries of type IntegerRange; with minimum 0, maximum 1 and step 1 they
    // act as booleans.
    for (u32 i : {0u, 1u, 9u})
    {
        EXPECT_EQ(t[i].integerRange.minimum, 0);
        EXPECT_EQ(t[i].integerRange.maximum, 1);
        EXPECT_EQ(t[i].integerRange.step, 1);
    }
    EXPECT_EQ(t[2].string.maxLength, 128u);
    EXPECT_EQ(t[3].posOrDel.maxDistance, 3000000.0);
    EXPECT_EQ(t[4].filename.maxLength, 192u);
    EXPECT_TRUE(t[4].filename.directoryVariable == ScriptExpectedDirectoryEnvName);
    EXPECT_TRUE(t[4].filename.patternVariable == AnimobAconfExpectedFilePatternEnvName);
    // Sixteen entries make 0 to 15 the usable values.
    EXPECT_EQ(t[7].enumeration.count, 16u);
}

// Each check looks at both the type and the value.
TEST(AnimobRootEdprops, Checks)
{
    const struct
    {
        s32 value;
        bool ok;
    } booleans[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : booleans)
    {
        EdpropValue v{};
        v.type = EdpropTypeIntegerRange;
        v.integerRange = c.value;
        EXPECT_EQ(CheckAnimobBooleanEdpropValue(v), c.ok) << c.value;
    }
    // Its value is all zeros, and 0 is a good boolean, so the refusal can come from the type
    // alone.
    EdpropValue wrongType{};
    wrongType.type = EdpropTypeUint64;
    EXPECT_FALSE(CheckAnimobBooleanEdpropValue(wrongType));
    EXPECT_FALSE(CheckAnimobAconfFilenameEdpropValue(wrongType));

    // An empty name passes. The table's maxLength of 192 is itself refused, so 191 is the longest.
    for (const auto& [length, ok] : {std::pair{0u, true}, {191u, true}, {192u, false}})
    {
        EdpropValue v{};
        v.type = EdpropTypeFilename;
        // The name is a row of f without any ending, so this check does not ask for ".aconf".
        v.filename = StringIdToStringIdLeaky(GetStringId(std::u16string(length, u'f').c_str()));
        EXPECT_EQ(CheckAnimobAconfFilenameEdpropValue(v), ok) << length;
    }
}

} // namespace
