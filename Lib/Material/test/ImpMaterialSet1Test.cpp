// Material sets and editable materials: the 15 editable properties, edits that fill an empty slot
// with a copy of its base material, labels, sealing and the dirty state.
#include "Editor/NullEditableObjects.h"
#include "Fid/Fid.h"
#include "Material/ImpMaterialSet1.h"
#include "Material/PixMaterialFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks a material set whose slots start empty and fall back on base materials supplied by a
// source. This class is that source, and the fixture fills it with two materials. Attaching it to
// the set gives one editable child per base material; reads go to the base until an accepted edit
// puts a copy in the slot, and later edits change that copy. The tests also follow the dirty flag,
// resizing and sealing, after which the set takes no more changes.
class Bases final : public PixMaterialBaseSource
{
public:
    // An index outside the list, negative included, gives null.
    PixMaterial* baseMaterial(int index) override
    {
        return index >= 0 && index < static_cast<int>(materials.size()) ? materials[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    // Knows base1 alone and answers -1 for base0, so a lookup that finds base0 must have used the
    // set's own slot.
    int slotOfName(const WChar* name) override { return std::u16string(name) == u"base1" ? 1 : -1; }
    int numBaseMaterials() override { return static_cast<int>(materials.size()); }
    // Holds plain pointers; the fixture created these materials and releases them in its
    // destructor.
    std::vector<PixMaterial*> materials;
};

EdpropValue Enum(u32 v)
{
    EdpropValue x;
    x.type = EdpropTypeEnumeration;
    x.enumeration = v;
    return x;
}
EdpropValue Real(float v)
{
    EdpropValue x;
    x.type = EdpropTypeFloatRange;
    x.floatRange = v;
    return x;
}
EdpropValue Int(s32 v)
{
    EdpropValue x;
    x.type = EdpropTypeIntegerRange;
    x.integerRange = v;
    return x;
}
// The type is a parameter because the same text is accepted or refused by its tag: property 3
// takes a Filename and refuses a String.
EdpropValue Text(EdpropType type, const std::u16string& text)
{
    EdpropValue x;
    x.type = type;
    x.string = StringIdToStringIdLeaky(GetStringId(text.c_str()));
    return x;
}

class ImpMaterialSet1Test : public ::testing::Test
{
protected:
    ImpMaterialSet1Test()
    {
        FidEnableFidsInThread();
        pox = NewImpMaterialFactory1();
        f = pox->factory();
        for (const WChar* name : {u"base0", u"base1"}) {
            PixMaterial* m = f->newMaterial(name, StringId());
            m->setMapProp(MaterialColorMap, u"wood");
            // Speed 2 differs from the default of 1, so a value read from the base can be told
            // from one that was reset.
            m->setFloatProp(MaterialAnimSpeed, 2.0f);
            bases.materials.push_back(m);
        }
        set = NewImpMaterialSet1();
        set->setFactory(f);
    }
    // The set goes first, since it may hold copies of materials from this factory. The base
    // references follow, and the factory is destroyed last.
    ~ImpMaterialSet1Test() override
    {
        set->destroy();
        for (PixMaterial* m : bases.materials)
            m->releaseMaterial();
        f->destroy();
    }

    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
    Bases bases;
    PoxMaterialSet* set;
};

TEST_F(ImpMaterialSet1Test, TheFifteenDescriptors)
{
    const EdpropTypeDesc* d = MaterialEdpropTypeDescs();
    struct Row
    {
        const char16_t* id;
        const char16_t* label;
        const char16_t* group;
        EdpropType type;
    };
    // The row order is the property index that the edits below use: 0 is lit, 3 the color map, 10
    // the animation speed.
    const Row rows[] = {
        {u"lit", u"Illumination", u"Material", EdpropTypeEnumeration},
        {u"twoSided", u"2-sided", u"Material", EdpropTypeEnumeration},
        {u"drawMode", u"Draw Mode", u"Material", EdpropTypeEnumeration},
        {u"colorMap", u"Color Texture Map", u"Material", EdpropTypeFilename},
        {u"opacityMap", u"Opacity Texture Map", u"Material", EdpropTypeFilename},
        {u"cutoutMap", u"Cut-out Texture Map", u"Material", EdpropTypeString},
        {u"detailMap", u"Detail Texture Map", u"Material", EdpropTypeString},
        {u"reflectivityMap", u"Reflectivity Texture Map", u"Material", EdpropTypeString},
        {u"animType", u"Animation Type", u"Animation", EdpropTypeEnumeration},
        {u"animLoop", u"Loop Type", u"Animation", EdpropTypeEnumeration},
        {u"animSpd", u"Animation Speed (fps)", u"Animation", EdpropTypeFloatRange},
        {u"animArg", u"Argument 1 (angle)", u"Animation", EdpropTypeFloatRange},
        {u"animArg2", u"Argument 2 (inset)", u"Animation", EdpropTypeFloatRange},
        {u"animFrames", u"Num Frames (X)", u"Animation", EdpropTypeIntegerRange},
        {u"animStrips", u"Num Strips (Y)", u"Animation", EdpropTypeIntegerRange},
    };
    for (u32 i = 0; i < MaterialEdpropCount; ++i) {
        EXPECT_EQ(std::u16string(d[i].editableId), rows[i].id) << i;
        EXPECT_EQ(std::u16string(d[i].name), rows[i].label) << i;
        EXPECT_EQ(std::u16string(d[i].category), rows[i].group) << i;
        EXPECT_EQ(d[i].type, rows[i].type) << i;
    }
    // Six draw modes, so 5 is the highest value an edit may set.
    EXPECT_EQ(d[2].enumeration.count, 6u);
    EXPECT_EQ(std::u16string(d[8].enumeration.names[9]), u"SingleFrame");
    EXPECT_EQ(d[10].floatRange.maximum, 100.0f);
    EXPECT_EQ(d[11].floatRange.minimum, -512.0f);
    EXPECT_EQ(d[13].integerRange.maximum, 32);
    // The same pointer comes back, so callers may keep the table's address.
    EXPECT_EQ(MaterialEdpropTypeDescs(), d);  // built once
}

TEST_F(ImpMaterialSet1Test, EditsFillTheSlotAndReport)
{
    // The suffix has 13 characters and the label keeps the first 10, which gives m1_abcdefghi for
    // slot 1.
    set->setLabelSuffix(u"_abcdefghijklm");
    set->setExposeChildren(true);
    PixEditableObjectDynamicChildren* children = set->setMaterialSource(&bases);
    PixMaterialSet* s = set->materialSet();
    ASSERT_EQ(s->numMaterials(), 2);
    EXPECT_EQ(children->numChildren(), 2u);
    EXPECT_EQ(std::u16string(children->childEditableName(1)), u"m1_abcdefghi");  // a suffix of 10 at most
    EXPECT_EQ(std::u16string(children->childDisplayName(0)), u"");  // empty slot
    PixEditableObject* e = children->child(0);
    EXPECT_EQ(std::u16string(e->name()), u"base0");  // the base material until edited
    EXPECT_EQ(e->numEdprops(), 15u);
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"ImpMaterialEditableObject1");
    EdpropValue v;
    // Nothing is edited yet, so this reads the base material's speed of 2.
    ASSERT_TRUE(e->getEdpropValue(10, &v));
    EXPECT_EQ(v.floatRange, 2.0f);
    ASSERT_TRUE(e->getEdpropValue(3, &v));
    EXPECT_EQ(std::u16string(v.filename.chars()), u"wood");
    // Valid indexes run from 0 to 14; 15 is the first one refused.
    EXPECT_FALSE(e->getEdpropValue(15, &v));
    // Attaching the source and reading values leave the set unmodified.
    EXPECT_FALSE(set->takeDirty());

    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // The cases run in order on one object, and each limit is tried from both sides where it
    // matters: 47 characters pass and 48 are refused whole, not cut; 32 frames pass and 33 do not.
    // 100.004 is refused although rounding to hundredths would give 100, so the range is checked
    // before the value is rounded.
    const Case cases[] = {
        {15, Enum(0), EdpropSetResultUnidentifiableEdprop},
        {0, Real(1), EdpropSetResultUnusableValue},
        {0, Enum(2), EdpropSetResultUnusableValue},
        {2, Enum(5), EdpropSetResultOk},
        {8, Enum(10), EdpropSetResultUnusableValue},
        {10, Real(100.004f), EdpropSetResultUnusableValue},
        {10, Real(-0.5f), EdpropSetResultUnusableValue},
        {10, Real(12.345f), EdpropSetResultOk},
        {11, Real(-512.0f), EdpropSetResultOk},
        {13, Int(33), EdpropSetResultUnusableValue},
        {13, Int(32), EdpropSetResultOk},
        {3, Text(EdpropTypeString, u"x"), EdpropSetResultUnusableValue},
        {3, Text(EdpropTypeFilename, std::u16string(48, u'a')), EdpropSetResultUnusableValue},
        {3, Text(EdpropTypeFilename, std::u16string(47, u'a')), EdpropSetResultOk},
        {5, Text(EdpropTypeString, u"cut"), EdpropSetResultOk},
        {1, Enum(0), EdpropSetResultOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result) << c.index;
    // The first edit filled the slot with a copy of the base material.
    PixMaterial* edited = s->material(0);
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited, bases.materials[0]);
    EXPECT_EQ(std::u16string(children->childDisplayName(0)), u"base0");
    EXPECT_EQ(edited->intProp(MaterialDrawModeProp), 5);
    // floor(12.345 x 100 + 0.5) x 0.01 in single precision.
    EXPECT_EQ(edited->floatProp(MaterialAnimSpeed), 1235.0f * 0.01f);
    // The comparison above needs the same single-precision product; this one shows that it stands
    // for 12.35, the entered 12.345 rounded up to hundredths.
    EXPECT_NEAR(edited->floatProp(MaterialAnimSpeed), 12.35, 1e-5);
    EXPECT_EQ(edited->floatProp(MaterialAnimArg), -512.0f);
    EXPECT_EQ(edited->intProp(MaterialNumFrames), 32);
    EXPECT_EQ(std::u16string(edited->mapProp(MaterialColorMap)), std::u16string(47, u'a'));
    EXPECT_EQ(std::u16string(edited->mapProp(MaterialCutoutMap)), u"cut");
    // Starts as true, so that false below proves the call wrote the value.
    bool two = true;
    EXPECT_EQ(edited->getBoolProp(MaterialTwoSided, &two), 0);
    EXPECT_FALSE(two);
    EXPECT_EQ(bases.materials[0]->intProp(MaterialDrawModeProp), 0);  // the base is untouched
    // Taking the dirty state also clears it: the second call gives false until the next accepted
    // edit.
    EXPECT_TRUE(set->takeDirty());
    EXPECT_FALSE(set->takeDirty());
    EXPECT_EQ(e->setEdpropValue(2, Enum(1)), EdpropSetResultOk);
    EXPECT_TRUE(set->takeDirty());

    // Defaults: Lit, TwoSided, speed 1, one frame.
    e->resetToDefaults(nullptr);
    EXPECT_TRUE(edited->boolProp(MaterialTwoSided));
    EXPECT_EQ(edited->floatProp(MaterialAnimSpeed), 1.0f);
    EXPECT_EQ(edited->intProp(MaterialNumFrames), 1);
    EXPECT_EQ(std::u16string(edited->mapProp(MaterialColorMap)), u"");

    // Found through the copy in slot 0, because the source answers -1 for this name.
    EXPECT_EQ(s->indexOfName(u"base0"), 0);
    EXPECT_EQ(s->indexOfName(u"base1"), 1);  // the source's answer
    EXPECT_EQ(s->indexOfName(u"other"), -1);
    // The children object obtained earlier follows the setting at once and reports no children.
    set->setExposeChildren(false);
    EXPECT_EQ(children->numChildren(), 0u);
}

TEST_F(ImpMaterialSet1Test, SealingAndSlots)
{
    set->setMaterialSource(&bases);
    PixMaterialSet* s = set->materialSet();
    // Asking for an editable copy fills the slot without any property being changed.
    PixMaterial* copy = s->editableCopy(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy->name()), u"base1");
    EXPECT_EQ(s->material(1), copy);
    // The set has slots 0 and 1, so index 2 gives null.
    EXPECT_EQ(s->material(2), nullptr);
    // The pointer to the copy must not be used after this.
    set->setNumMaterials(1);  // the copy in slot 1 is released
    EXPECT_EQ(s->numMaterials(), 1);
    EXPECT_EQ(set->editableCount(), 1);
    set->seal();
    EXPECT_TRUE(s->isSealed());
    // Slot 0 was still empty when the set was sealed, and sealing stops it from being filled with
    // a copy.
    EXPECT_EQ(s->editableCopy(0), nullptr);
    PixMaterial* m = f->newMaterial(u"kept", StringId());
    s->setMaterial(0, m);  // nothing is kept
    EXPECT_EQ(s->material(0), nullptr);
    // The sealed set took nothing, so the test's own reference is the one to drop.
    m->releaseMaterial();
    // A refused source yields the shared null object and not a null pointer, so callers can use
    // the result without a check.
    EXPECT_EQ(set->setMaterialSource(&bases), GetNullEditableObjectDynamicChildren());
    set->setNumMaterials(5);
    // Resizing is ignored too: the count stays at the 1 it had when sealed.
    EXPECT_EQ(s->numMaterials(), 1);
}

} // namespace
