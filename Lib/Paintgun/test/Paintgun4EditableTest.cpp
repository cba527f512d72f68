// The paintgun as the editor sees it: its eight standard edprops read from the standard-member
// store and set there or on the object's host record (each checked first), its three children
// (ammunition, art and grab helper), and its reset to defaults, which also names the gun's model
// and icon and refills the ammunition.
#include "Paintgun4HeldRig.h"

#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "SwobArt/SwobArtHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Paintgun4EditableTest : public Paintgun4Held
{
protected:
    PixEditableObject* editable(int version = 0)
    {
        return static_cast<PixEditableObject*>(dira->getInterface(InterfaceStringId<PixEditableObject>(), version));
    }
    static EdpropValue Text(const WChar* text)
    {
        EdpropValue v;
        v.type = EdpropTypeString;
        v.string = StringIdToStringIdLeaky(GetStringId(text));
        return v;
    }
    static EdpropValue Of(EdpropType type, u64 number)
    {
        EdpropValue v;
        v.type = type;
        if (type == EdpropTypeDoid)
            v.doid = number;
        else if (type == EdpropTypeUint64)
            v.uint64 = number;
        else if (type == EdpropTypeEnumeration)
            v.enumeration = static_cast<u32>(number);
        else
            v.integerRange = static_cast<s32>(number);
        return v;
    }
    // The text of an edprop named by its path below the gun.
    std::u16string textAt(const WChar* path)
    {
        PixEditableObject* owner = nullptr;
        u32 index = 0;
        if (ResolveEdpropPathRecursive(path, editable(), &owner, &index) != Ok || owner == nullptr)
            return u"(none)";
        EdpropValue v;
        if (!owner->getEdpropValue(index, &v))
            return u"(unread)";
        const StringIdLeaky& id = v.type == EdpropTypeFilename ? v.filename : v.string;
        return id.isNull() ? u"" : id.chars();
    }
};

TEST_F(Paintgun4EditableTest, EightStandardEdpropsAndTheThreeHelpersAsChildren)
{
    PixEditableObject* e = editable();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(editable(-1), e);
    EXPECT_EQ(editable(1), nullptr);
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"Paintgun4");
    EXPECT_EQ(e->doid(), kGun);
    EXPECT_EQ(e->runMode(), RunModeOperating);
    ASSERT_EQ(e->numEdprops(), 8u);
    const std::vector<std::u16string> ids = {u"objectName", u"posOrDel",      u"productId",  u"ownerDoid",
                                             u"visClass",   u"retrieveStep", u"retainOldStep", u"droppedStep"};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(std::u16string(e->edpropTypeDescs()[i].editableId), ids[i]) << i;

    ASSERT_EQ(e->numChildren(), 3u);
    const std::vector<std::u16string> names = {u"ammoHelper", u"artHelper", u"grabHelper"};
    const std::vector<std::u16string> categories = {u"Default Ammo", u"Art Files", u"Grab Helper"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(e->childEditableName(i)), names[i]);
        EXPECT_EQ(std::u16string(e->childDescription(i)), categories[i]);
    }
    EXPECT_EQ(e->child(3), nullptr);
    EXPECT_EQ(e->childEditableName(3), nullptr);
    EXPECT_EQ(e->child(1), gun->artHelper()->editableObject());
    EXPECT_EQ(e->child(2), gun->grabHelper()->editable());
    // The ammunition's ten, read from the helper: the rig's most shots are 10.
    PixEditableObject* ammo = e->child(0);
    ASSERT_NE(ammo, nullptr);
    ASSERT_EQ(ammo->numEdprops(), 10u);
    EXPECT_EQ(std::u16string(ammo->edpropTypeDescs()[1].editableId), u"maxAmmo");
    EdpropValue most;
    ASSERT_TRUE(ammo->getEdpropValue(1, &most));
    EXPECT_EQ(most.integerRange, 10);
}

TEST_F(Paintgun4EditableTest, EachEdpropIsCheckedThenSetOnTheStoreOrTheHostRecord)
{
    PixEditableObject* e = editable();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->setEdpropValue(0, Text(u"Blaster")), EdpropSetResultOk);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(v.string.chars()), u"Blaster");

    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    const Case cases[] = {
        {0, Of(EdpropTypeIntegerRange, 1), EdpropSetResultUnusableValue},  // not a string
        {2, Of(EdpropTypeDoid, 0x55), EdpropSetResultOk},
        {3, Of(EdpropTypeDoid, 0x66), EdpropSetResultOk},
        {4, Of(EdpropTypeEnumeration, 4), EdpropSetResultOk},
        {4, Of(EdpropTypeEnumeration, 16), EdpropSetResultUnusableValue},  // no such class
        {5, Of(EdpropTypeUint64, 777), EdpropSetResultOk},
        {6, Of(EdpropTypeIntegerRange, 1), EdpropSetResultOk},
        {6, Of(EdpropTypeIntegerRange, 2), EdpropSetResultUnusableValue},  // not a boolean
        {7, Of(EdpropTypeUint64, 888), EdpropSetResultOk},
        {8, Of(EdpropTypeUint64, 1), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result) << c.index;
    EXPECT_EQ(host.productId, 0x55u);
    EXPECT_EQ(host.ownerDoid, 0x66u);
    EXPECT_EQ(host.visClass, 4u);
    EXPECT_EQ(host.retrieveStep, 777u);
    EXPECT_TRUE(host.retain);
    EXPECT_EQ(host.droppedStep, 888u);
    // A record that refuses leaves the value unusable.
    host.accepting = false;
    EXPECT_EQ(e->setEdpropValue(2, Of(EdpropTypeDoid, 0x99)), EdpropSetResultUnusableValue);
    EXPECT_EQ(host.productId, 0x55u);

    // The placement: laid in the world where it is given (world positions lie at least 3,000 km
    // from the planet's centre; one nearer is refused), and a placement mode the gun does not
    // know is refused.
    EdpropValue placed;
    placed.type = EdpropTypePosOrDel;
    placed.posOrDel.posMode = 0;
    placed.posOrDel.position = Triple(501, 0.3, 201);
    EXPECT_EQ(e->setEdpropValue(1, placed), EdpropSetResultUnusableValue);
    placed.posOrDel.position = Triple(501, 3000100, 201);
    EXPECT_EQ(e->setEdpropValue(1, placed), EdpropSetResultOk);
    run(2);
    ASSERT_TRUE(e->getEdpropValue(1, &v));
    EXPECT_EQ(v.posOrDel.posMode, 0);
    EXPECT_NEAR(v.posOrDel.position.x(), 501, 1e-3);
    EXPECT_NEAR(v.posOrDel.position.y(), 3000100, 1e-3);
    placed.posOrDel.posMode = 4;
    EXPECT_EQ(e->setEdpropValue(1, placed), EdpropSetResultUnusableValue);
}

TEST_F(Paintgun4EditableTest, ResetToDefaultsNamesTheModelAndIconAndRefillsTheAmmunition)
{
    PixEditableObject* e = editable();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->setEdpropValue(0, Text(u"Blaster")), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(4, Of(EdpropTypeEnumeration, 5)), EdpropSetResultOk);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    gun->requestFire();
    run(3);
    ASSERT_EQ(gun->ammoHelper()->ammoAtStep(now()), 9u);

    EdpropPosOrDel at{};
    at.posMode = 0;
    at.position = Triple(502, 3000100, 199);
    e->resetToDefaults(&at);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(v.string.chars()), u"Paintgun");
    EXPECT_EQ(host.visClass, 3u);
    EXPECT_EQ(host.productId, 0u);
    EXPECT_EQ(textAt(u"artHelper/modelName"), u"Paintgun/paintgun2.model");
    EXPECT_EQ(textAt(u"grabHelper/icon"), u"Icon/ico_paintgun.png");
    // The ammunition's defaults are unlimited shots, refilled from the gun's next step.
    run(2);
    EXPECT_EQ(gun->ammoHelper()->ammoAtStep(now()), PaintgunAmmoUnlimited);
    ASSERT_TRUE(e->getEdpropValue(1, &v));
    EXPECT_EQ(v.posOrDel.posMode, 0);
    EXPECT_NEAR(v.posOrDel.position.x(), 502, 1e-3);
    EXPECT_NEAR(v.posOrDel.position.z(), 199, 1e-3);
}

}  // namespace
