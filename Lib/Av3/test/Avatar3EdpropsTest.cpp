// The avatar's editable properties: reads and sets by index in every group, the checks that refuse
// a value, file names normalised and kept below the resources, defaults and applying them.
#include "Av3/Avatar3Edprops.h"

#include "Zamta/InterfaceStringId.h"

#include "Av3PlainAvatar.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// Takes the type from the property's own descriptor, so that a set is judged by its content and
// not by a mismatched type. The index is used unchecked and must be below the number of
// properties.
EdpropValue Typed(u32 index)
{
    EdpropValue v;
    v.type = Avatar3EdpropDescriptors()[index].type;
    return v;
}

// The index only supplies the type; the text goes into the string member whatever that type is, so
// the index has to be that of a string property.
EdpropValue Text(u32 index, const std::u16string& text)
{
    EdpropValue v = Typed(index);
    v.string = StringIdToStringIdLeaky(GetStringId(text.c_str()));
    return v;
}

// Writes the member that belongs to the property's type, so one helper serves ranges, enumerations
// and 64-bit ids. The number must not be negative for an enumeration or a 64-bit property, since
// converting a negative double to an unsigned type is undefined.
EdpropValue Number(u32 index, double number)
{
    EdpropValue v = Typed(index);
    switch (v.type) {
    case EdpropTypeIntegerRange:
        v.integerRange = static_cast<s32>(number);
        break;
    case EdpropTypeFloatRange:
        v.floatRange = static_cast<float>(number);
        break;
    case EdpropTypeEnumeration:
        v.enumeration = static_cast<u32>(number);
        break;
    default:
        v.uint64 = static_cast<u64>(number);
        break;
    }
    return v;
}

EdpropValue Colour(u32 index, u8 r, u8 g, u8 b)
{
    EdpropValue v = Typed(index);
    v.rgb8BitColor = {r, g, b};
    return v;
}

// The reverse of Number, reading the member the type selects. A 64-bit value comes back exactly
// only up to 2^53, which is ample for the small values used here.
double NumberOf(const EdpropValue& v)
{
    switch (v.type) {
    case EdpropTypeIntegerRange:
        return v.integerRange;
    case EdpropTypeFloatRange:
        return v.floatRange;
    case EdpropTypeEnumeration:
        return v.enumeration;
    default:
        return static_cast<double>(v.uint64);
    }
}

// A null string reads as empty, because a std::u16string can't be built from a null pointer; an
// unset name can then be compared with u"".
std::u16string TextOf(const EdpropValue& v)
{
    return v.string.chars() != nullptr ? v.string.chars() : u"";
}

// Each test gets a fresh fixture and so a fresh avatar, which means that sets made in one test
// can't reach another. The helpers go through the editable object's interface, while table() shows
// what a set really stored.
class Avatar3EdpropsTest : public ::testing::Test
{
protected:
    // A copy that is not the source of truth: it keeps the privileges and suspensions it is given.
    Avatar3EdpropsTest() { a.operateAs(2); }
    PixEditableObject& edprops() { return a.avatar->edprops(); }
    Avatar3DaspTable& table() { return a.avatar->stateTable(); }
    EdpropSetResult set(u32 index, const EdpropValue& v) { return edprops().setEdpropValue(index, v); }
    EdpropValue get(u32 index)
    {
        EdpropValue v;
        // A failed read is reported with its index but does not stop the test, so a check on the
        // returned value may fail after it as a consequence.
        EXPECT_TRUE(edprops().getEdpropValue(index, &v)) << index;
        return v;
    }

    Av3PlainAvatar a;
};

// Positions in the descriptor table, written as plain numbers. They have to move with the table if
// a property is inserted before them.
constexpr u32 HeadSkute = 65;
constexpr u32 HeadTexture = 66;
constexpr u32 WalkingSpeed = 6;
constexpr u32 ColorScheme3 = 30;
constexpr u32 FeatureColor0 = 49;
constexpr u32 FeatureColor3 = 52;

}  // namespace

TEST_F(Avatar3EdpropsTest, TheAvatarIsAnEditableObjectOfTwoHundredElevenProperties)
{
    // The interface comes back as an untyped pointer, so it has to be the address of the
    // PixEditableObject part itself; a caller casts it straight back to that type.
    void* face = a.avatar->getInterface(InterfaceStringId<PixEditableObject>(), 0);
    ASSERT_EQ(face, static_cast<PixEditableObject*>(&a.avatar->edprops()));
    EXPECT_EQ(std::u16string(edprops().name()), u"Avatar3");
    EXPECT_EQ(edprops().numEdprops(), 211u);
    EXPECT_EQ(edprops().numChildren(), 0u);
    const EdpropTypeDesc* d = edprops().edpropTypeDescs();
    // Samples spread over the table up to its last entry, 210. Adding or removing a property
    // shifts those after it and shows up here as a wrong id.
    const struct
    {
        u32 index;
        const char16_t* id;
    } ids[] = {{46, u"skeletonName"},       {65, u"HeadSkuteName"},         {106, u"IntrinsicHairSkuteName"},
               {125, u"FaceTextureNames0"}, {131, u"shoesPoid"},            {139, u"privileges"},
               {141, u"suspensionElapses0"}, {205, u"forcefield"},          {210, u"droppedStep"}};
    for (const auto& e : ids)
        EXPECT_EQ(std::u16string(d[e.index].editableId), e.id) << e.index;
    EXPECT_EQ(std::u16string(edprops().category(5)), u"Uncategorized");
    EdpropValue v;
    // The last valid index is 210, so 211 is the first one past the end.
    EXPECT_FALSE(edprops().getEdpropValue(211, &v));
}

// The cases run in order on one avatar, so the accepted place and name stay set for the later
// ones. The checks after the loop show that refused values left nothing behind.
TEST_F(Avatar3EdpropsTest, RefusedSets)
{
    // Built by hand, because Typed and Number would give it the property's own type and there
    // would be no mismatch to refuse.
    EdpropValue floatForcefield;
    floatForcefield.type = EdpropTypeFloatRange;
    floatForcefield.floatRange = 1.0f;
    EdpropValue del = Typed(Avatar3EdpropPosOrDel);
    del.posOrDel.posMode = 1;
    // World positions are measured from the planet's centre: a place is farther than 3,000,000.
    const auto place = [](double y) {
        // Only y differs from zero, so the distance from the centre is simply y. The limit itself
        // is refused: 3,000,000 is not farther than 3,000,000.
        EdpropValue v = Typed(Avatar3EdpropPosOrDel);
        v.posOrDel.posMode = 0;
        v.posOrDel.position = Triple(0, y, 0);
        return v;
    };
    // Limits are tried from both sides where it matters: a name of 127 characters is taken and one
    // of 128 is not. The value for index 211 borrows the type of index 0, since there is no
    // descriptor to read at 211.
    struct Case
    {
        const char* what;
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    } cases[] = {
        {"index 211", 211, Number(0, 0), EdpropSetResultUnidentifiableEdprop},
        {"forcefield as a float", Avatar3EdpropForcefield, floatForcefield, EdpropSetResultUnusableValue},
        {"a delete", Avatar3EdpropPosOrDel, del, EdpropSetResultUnusableValue},
        {"a place near the centre", Avatar3EdpropPosOrDel, place(5.0), EdpropSetResultUnusableValue},
        {"a place 3,000,000 out", Avatar3EdpropPosOrDel, place(3000000.0), EdpropSetResultUnusableValue},
        {"a place on the surface", Avatar3EdpropPosOrDel, place(6000000.0), EdpropSetResultOk},
        {"name of 128", Avatar3EdpropObjectName, Text(0, std::u16string(128, u'n')), EdpropSetResultUnusableValue},
        {"name of 127", Avatar3EdpropObjectName, Text(0, std::u16string(127, u'n')), EdpropSetResultOk},
        {"skute ../x", HeadSkute, Text(HeadSkute, u"../x"), EdpropSetResultUnusableValue},
        {"skute /x", HeadSkute, Text(HeadSkute, u"/x"), EdpropSetResultUnusableValue},
        {"file name of 192", HeadSkute, Text(HeadSkute, std::u16string(192, u'f')), EdpropSetResultUnusableValue},
        {"weight over", 67, Number(67, 2.0), EdpropSetResultUnusableValue},
        {"forcefield 2", Avatar3EdpropForcefield, Number(Avatar3EdpropForcefield, 2), EdpropSetResultUnusableValue},
        {"version 256", Avatar3EdpropVersion, Number(Avatar3EdpropVersion, 256), EdpropSetResultUnusableValue},
        // The host entry does not take it.
        {"visClass", Avatar3EdpropVisClass, Number(Avatar3EdpropVisClass, 2), EdpropSetResultUnusableValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(c.index, c.value), c.result) << c.what;
    // Three skute names and a forcefield of 2 were refused above, so the skute must still be empty
    // and the forcefield off.
    EXPECT_EQ(TextOf(get(HeadSkute)), u"");
    EXPECT_EQ(table().forcefield.on, 0u);
}

TEST_F(Avatar3EdpropsTest, FileNamesAreStoredAsTheirBaseNames)
{
    // The eyes file as stored before the operating avatar completes its colour scheme (which keeps no
    // eyes or hair file).
    Av3PlainAvatar stopped;
    EdpropValue eyes;
    EXPECT_EQ(stopped.avatar->edprops().setEdpropValue(
                  Avatar3EdpropColorSchemeEyes, Text(Avatar3EdpropColorSchemeEyes, u"textures/eyes/blue.tga")),
              EdpropSetResultOk);
    ASSERT_TRUE(stopped.avatar->edprops().getEdpropValue(Avatar3EdpropColorSchemeEyes, &eyes));
    // The eyes file loses both its folders and its extension, whereas the head texture below loses
    // only the folders and keeps ".tga".
    EXPECT_EQ(TextOf(eyes), u"blue");
    const u32 textures = table().skin[0].numTextureNames;
    EXPECT_EQ(set(HeadTexture, Text(HeadTexture, u"textures/eyes/blue.tga")), EdpropSetResultOk);
    EXPECT_EQ(TextOf(get(HeadTexture)), u"blue.tga");
    // The texture went into a slot already counted, so the count must not grow; the skin is still
    // marked to be sent.
    EXPECT_EQ(table().skin[0].numTextureNames, textures);
    EXPECT_TRUE(table().skinToSend[0]);

    // With the count at zero the set has to raise it to 1, or the stored hair texture would not be
    // counted.
    table().intrinsicHair.numTextureNames = 0;
    EXPECT_EQ(set(Avatar3EdpropIntrinsicHairTexture, Text(Avatar3EdpropIntrinsicHairTexture, u"hair.dds")),
              EdpropSetResultOk);
    EXPECT_EQ(table().intrinsicHair.numTextureNames, 1u);

    // The length limit applies to the whole path: 150 + 1 + 40 = 191 characters pass, where 192
    // are refused. Only then is the folder dropped, and the 40 characters left are cut to 27.
    const std::u16string long191 = std::u16string(150, u'd') + u"/" + std::u16string(40, u'x');
    ASSERT_EQ(long191.size(), 191u);
    EXPECT_EQ(set(HeadSkute, Text(HeadSkute, long191)), EdpropSetResultOk);
    EXPECT_EQ(TextOf(get(HeadSkute)), std::u16string(27, u'x'));
}

TEST_F(Avatar3EdpropsTest, ColoursWeightsAndMembersOfEachGroup)
{
    EXPECT_EQ(set(ColorScheme3, Colour(ColorScheme3, 0x12, 0x34, 0x56)), EdpropSetResultOk);
    // Red is the highest of the three bytes and blue the lowest, so 0x12, 0x34, 0x56 pack to
    // 0x123456.
    EXPECT_EQ(table().colorScheme.colorSchemeArray[3].color, 0x123456u);
    EXPECT_TRUE(table().colorSchemeToSend);
    const EdpropValue c = get(ColorScheme3);
    EXPECT_EQ(c.rgb8BitColor.red, 0x12);
    EXPECT_EQ(c.rgb8BitColor.blue, 0x56);

    // A black skin on an operating avatar becomes the palette's nearest shade: the default feature 0
    // colour b1825e (channel sum 401) is nearest shade 5, b88757.
    TestLogCapture log(u"Avatar3");
    EXPECT_EQ(set(FeatureColor0, Colour(FeatureColor0, 0, 0, 0)), EdpropSetResultOk);
    EXPECT_EQ(table().skinHeader.featureColors[0].color, 0xb88757u);
    EXPECT_TRUE(log.has(u"ForceLegalFeatureColor changing skin color from 0x0 to 0xb88757\n", 3));
    // The palette rule does not reach feature colour 3: black stays black there.
    EXPECT_EQ(set(FeatureColor3, Colour(FeatureColor3, 0, 0, 0)), EdpropSetResultOk);
    EXPECT_EQ(table().skinHeader.featureColors[3].color, 0u);

    // A phenomorph weight on the 1/64 grid, the count left as it is.
    const u32 count = table().skin[0].numPhenomorphWeights;
    // Index 67 is the first weight, so 72 is weight 5. 0.51 * 64 = 32.64 goes to the nearest step,
    // 33, and 33 / 64 = 0.515625 is stored.
    EXPECT_EQ(set(72, Number(72, 0.51)), EdpropSetResultOk);
    EXPECT_EQ(table().skin[0].phenomorphWeights[5], 33.0f / 64);
    EXPECT_EQ(table().skin[0].numPhenomorphWeights, count);
    // Sibling weights may be negative: -1.0 is accepted and kept as it is.
    EXPECT_EQ(set(Avatar3EdpropSiblingFirst + 1, Number(Avatar3EdpropSiblingFirst + 1, -1.0)), EdpropSetResultOk);
    EXPECT_EQ(table().skinHeader.siblingWeights[1], -1.0f);

    // Cleared first, so that the 16 read back can come only from the set.
    table().privileges.privilegebits = 0;
    EXPECT_EQ(set(Avatar3EdpropPrivileges, Number(Avatar3EdpropPrivileges, 0x10)), EdpropSetResultOk);
    EXPECT_EQ(NumberOf(get(Avatar3EdpropPrivileges)), 16.0);  // the stored bits, not the effective ones
    EXPECT_EQ(set(Avatar3EdpropSuspensionFirst + 9, Number(Avatar3EdpropSuspensionFirst + 9, 5000)),
              EdpropSetResultOk);
    EXPECT_EQ(NumberOf(get(Avatar3EdpropSuspensionFirst + 9)), 5000.0);
    EXPECT_EQ(set(Avatar3EdpropForcefield, Number(Avatar3EdpropForcefield, 1)), EdpropSetResultOk);
    EXPECT_EQ(table().forcefield.on, 1u);
}

TEST_F(Avatar3EdpropsTest, ShoesBringTheirMovementValues)
{
    // A walking speed unlike the one the shoes bring, so that 0.35 below proves it was replaced.
    EXPECT_EQ(set(WalkingSpeed, Number(WalkingSpeed, 3.0)), EdpropSetResultOk);
    // Cleared after the set above, so that the flag found raised below is the work of the shoes
    // alone.
    table().uiTuningDaspToSend = 0;
    EXPECT_EQ(set(Avatar3EdpropShoesPoid, Number(Avatar3EdpropShoesPoid, 77)), EdpropSetResultOk);
    EXPECT_EQ(table().accoutrements.shoesPoid, 77u);
    EXPECT_TRUE(table().accoutrementsToSend);
    EXPECT_TRUE(table().uiTuningDaspToSend);
    const Avatar3DaspUiTuning& ui = table().uiTuningDasp;
    EXPECT_NEAR(ui.runSpeedMax, 8.0, 1e-3);
    EXPECT_NEAR(ui.walkingSpeed, 0.35, 1e-3);
    EXPECT_NEAR(ui.backwardSpeed, 0.35, 1e-3);
    EXPECT_NEAR(ui.runningSpeed, 1.0, 1e-3);
    EXPECT_NEAR(ui.jumpStrengthFactor, 1.0, 0.01);  // its step is coarser
}

TEST_F(Avatar3EdpropsTest, Defaults)
{
    EdpropValue v;
    // A position has no default; resetToDefaults is handed one by its caller instead.
    EXPECT_FALSE(edprops().defaultEdpropValue(Avatar3EdpropPosOrDel, &v));
    // NumberOf reads each value by its own type, so the loop needs no knowledge of which member
    // holds the 1.
    for (u32 i : {Avatar3EdpropForcefield, Avatar3EdpropAutoChatGroup, Avatar3EdpropVisClass}) {
        ASSERT_TRUE(edprops().defaultEdpropValue(i, &v));
        EXPECT_EQ(NumberOf(v), 1.0) << i;
    }
    ASSERT_TRUE(edprops().defaultEdpropValue(ColorScheme3, &v));
    EXPECT_EQ((std::array<u8, 3>{v.rgb8BitColor.red, v.rgb8BitColor.green, v.rgb8BitColor.blue}),
              (std::array<u8, 3>{0xff, 0xff, 0xff}));
    ASSERT_TRUE(edprops().defaultEdpropValue(FeatureColor3, &v));
    // The bytes are added as ints and can't wrap, so a sum of 0 means that all three are 0.
    EXPECT_EQ(v.rgb8BitColor.red + v.rgb8BitColor.green + v.rgb8BitColor.blue, 0);
    ASSERT_TRUE(edprops().defaultEdpropValue(Avatar3EdpropSkeletonName, &v));
    EXPECT_EQ(TextOf(v), u"mt0");
    ASSERT_TRUE(edprops().defaultEdpropValue(Avatar3EdpropObjectName, &v));
    EXPECT_EQ(TextOf(v), u"Avatar3");
    ASSERT_TRUE(edprops().defaultEdpropValue(Avatar3EdpropOriFirst + 1, &v));
    EXPECT_NEAR(NumberOf(v), -75.0, 0.5);
}

TEST_F(Avatar3EdpropsTest, ApplyingDefaultsReturnsEveryPropertyToItsDefault)
{
    // These sets move properties away from their defaults first; without them the checks after the
    // reset could pass with nothing done.
    ASSERT_EQ(set(Avatar3EdpropPrivileges, Number(Avatar3EdpropPrivileges, 0x10)), EdpropSetResultOk);
    ASSERT_EQ(set(Avatar3EdpropSuspensionFirst + 9, Number(Avatar3EdpropSuspensionFirst + 9, 5000)),
              EdpropSetResultOk);
    ASSERT_EQ(set(HeadSkute, Text(HeadSkute, u"kft0hd02")), EdpropSetResultOk);
    EdpropPosOrDel place{};
    place.posMode = 0;
    place.layer = 3;
    place.position = Triple(5, 6000001, -2);  // a place on the surface
    edprops().resetToDefaults(&place);
    EXPECT_TRUE(a.avatar->edprops().defaultsApplied());
    EXPECT_EQ(a.avatar->edprops().editedLayer(), 3);
    EXPECT_EQ(NumberOf(get(Avatar3EdpropPrivileges)), 0.0);
    // The whole list is emptied, not just the entry that was set to 5000.
    EXPECT_EQ(table().suspensions.suspensionsSize, 0u);
    // The empty head skute is filled with the default skeleton "mt0"'s head.
    EXPECT_EQ(TextOf(get(HeadSkute)), u"kmt0hd01");
    EXPECT_EQ(TextOf(get(Avatar3EdpropSkeletonName)), u"mt0");
    EXPECT_EQ(table().forcefield.on, 1u);
    EXPECT_NEAR(table().uiTuningDasp.walkingSpeed, 0.35, 1e-3);
    EXPECT_EQ(table().uiTuningDasp.keyUpDelay, 6u);
}

TEST_F(Avatar3EdpropsTest, APositionIsReadableOnlyWhileOperatingWithAPhysicsStep)
{
    // This avatar is never made to operate, unlike the fixture's own, so neither its position nor
    // its editor box can be read.
    Av3PlainAvatar stopped;
    EdpropValue v;
    EXPECT_FALSE(stopped.avatar->edprops().getEdpropValue(Avatar3EdpropPosOrDel, &v));
    // The outputs start uninitialised and have no meaning when editorBox returns false.
    double m[16];
    Triple p;
    FastOri o;
    EXPECT_FALSE(stopped.avatar->edprops().editorBox(m, &p, &o));
}
