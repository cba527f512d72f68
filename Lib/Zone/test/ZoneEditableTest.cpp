// A zone's edprops: the descriptor table, the checks and rounding of a set, the defaults, and the
// two-way exchange between the editor's buffer and the zone's record.
#include "Zone/ZoneEditable.h"

#include "ZoneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EdpropValue Int(s32 n)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = n;
    return v;
}

EdpropValue Real(float x)
{
    EdpropValue v;
    v.type = EdpropTypeFloatRange;
    v.floatRange = x;
    return v;
}

EdpropValue Enum(u32 n)
{
    EdpropValue v;
    v.type = EdpropTypeEnumeration;
    v.enumeration = n;
    return v;
}

EdpropValue Text(const std::u16string& t)
{
    EdpropValue v;
    v.type = EdpropTypeString;
    v.string = Leaky(t.c_str());
    return v;
}

EdpropValue Attr(s32 type, const char16_t* name, const char16_t* value)
{
    EdpropValue v;
    v.type = EdpropTypeNamedAttribute;
    v.namedAttribute = {type, Leaky(name), Leaky(value)};
    return v;
}

std::u16string Str(const WChar* t)
{
    return t != nullptr ? std::u16string(t) : std::u16string(u"<null>");
}

TEST(ZoneEdpropTable, NamesLabelsCategoriesAndTypes)
{
    const EdpropTypeDesc* t = ZoneEdpropTypeDescs();
    struct Row
    {
        u32 index;
        const char16_t* id;
        const char16_t* label;
        const char16_t* category;
        EdpropType type;
    };
    const Row rows[] = {
        {0, u"active", u"Active flag", u"Zone Info", EdpropTypeIntegerRange},
        {1, u"zoneName", u"Name of Zone", u"Zone Info", EdpropTypeString},
        {3, u"zoneHeight", u"Zone Height", u"Zone Info", EdpropTypeFloatRange},
        {7, u"priority", u"Zone priority", u"Zone Info", EdpropTypeIntegerRange},
        {13, u"polyLength", u"Length of zone poly", u"Zone Info", EdpropTypeFloatRange},
        {14, u"usePaintguns", u"usePaintguns", u"Permissions", EdpropTypeEnumeration},
        {21, u"useLiveMap", u"useLiveMap", u"Permissions", EdpropTypeEnumeration},
        {22, u"useForcefield", u"useForcefield", u"Permissions", EdpropTypeEnumeration},
        {25, u"usePortazones", u"usePortazones", u"Permissions", EdpropTypeEnumeration},
        {26, u"soundScapeName", u"soundScapeName", u"Sound Scape", EdpropTypeFilename},
        {29, u"soundScapeVolumeThruWalls", u"soundScapeVolumeThruWalls", u"Sound Scape", EdpropTypeFloatRange},
        {32, u"musicScapeNestLevel", u"musicScapeNestLevel", u"Music Scape", EdpropTypeFloatRange},
        {34, u"zoneHouseName", u"Unique name of the house or funzone", u"Zone Info", EdpropTypeString},
        {37, u"zoneClubId", u"ClubId associated with this clubHouse", u"Zone Info", EdpropTypeDoid},
        {38, u"namedAttribute0", u"namedAttribute0", u"Zone Info", EdpropTypeNamedAttribute},
        {67, u"namedAttribute29", u"namedAttribute29", u"Zone Info", EdpropTypeNamedAttribute},
    };
    for (const Row& r : rows) {
        const EdpropTypeDesc& d = t[r.index];
        EXPECT_EQ(Str(d.editableId), r.id) << r.index;
        EXPECT_EQ(Str(d.name), r.label) << r.index;
        EXPECT_EQ(Str(d.category), r.category) << r.index;
        EXPECT_EQ(d.type, r.type) << r.index;
        EXPECT_EQ(d.flags, 0u);
    }
    EXPECT_EQ(t[7].integerRange.minimum, 1);
    EXPECT_EQ(t[7].integerRange.maximum, 15);
    EXPECT_EQ(t[2].integerRange.maximum, 100);
    EXPECT_FLOAT_EQ(t[4].floatRange.maximum, 6100000.0f);
    EXPECT_EQ(t[36].string.maxLength, 17u);
    EXPECT_EQ(t[1].string.maxLength, 33u);
    ASSERT_EQ(t[14].enumeration.count, 3u);
    EXPECT_EQ(Str(t[14].enumeration.names[2]), u"Permit");
}

class ZoneEditableFixture : public ZoneFixture
{
protected:
    ZoneEditableFixture()
    {
        zone_ = man_.newZone();
        zones_.push_back(zone_);
        edit_ = zone_->editableObject();
    }
    Zone* zone_;
    PixEditableObject* edit_;
};

TEST_F(ZoneEditableFixture, SetsAreCheckedAndRounded)
{
    EXPECT_EQ(edit_->numEdprops(), 68u);
    EXPECT_EQ(Str(edit_->name()), u"Zone");
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    const Case cases[] = {
        {7, Int(0), EdpropSetResultUnusableValue},
        {7, Int(16), EdpropSetResultUnusableValue},
        {7, Int(1), EdpropSetResultOk},
        {7, Int(15), EdpropSetResultOk},
        {7, Real(5.0f), EdpropSetResultUnusableValue},
        {36, Text(std::u16string(17, u'w')), EdpropSetResultUnusableValue},
        {36, Text(std::u16string(16, u'w')), EdpropSetResultOk},
        {1, Text(std::u16string(33, u'n')), EdpropSetResultUnusableValue},
        {1, Text(std::u16string(32, u'n')), EdpropSetResultOk},
        {14, Enum(3), EdpropSetResultUnusableValue},
        {14, Enum(2), EdpropSetResultOk},
        {0, Int(2), EdpropSetResultUnusableValue},
        {4, Real(6100000.5f), EdpropSetResultUnusableValue},
        {28, Real(99.0f), EdpropSetResultUnusableValue},
        {68, Int(1), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit_->setEdpropValue(c.index, c.value), c.result) << c.index;

    // Reals go to the record's grid: raw = trunc(value / step + 0.5).
    struct Rounding
    {
        u32 index;
        float in, out;
    };
    const Rounding rounding[] = {
        {28, 250.0f, 300.0f},     // nest level: raw 2
        {32, 240.0f, 200.0f},     // raw 1
        {4, 1234.56f, 1234.6f},   // heights in tenths
        {12, 12.3f, 12.5f},       // width in halves
        {27, 80.4f, 80.0f},       // volume in ones
    };
    for (const Rounding& r : rounding) {
        ASSERT_EQ(edit_->setEdpropValue(r.index, Real(r.in)), EdpropSetResultOk);
        EdpropValue v;
        ASSERT_TRUE(edit_->getEdpropValue(r.index, &v));
        EXPECT_FLOAT_EQ(v.floatRange, r.out) << r.index;
    }
    // Nothing buffered: no value.
    EdpropValue v;
    EXPECT_FALSE(edit_->getEdpropValue(5, &v));
}

TEST_F(ZoneEditableFixture, Defaults)
{
    EdpropValue v;
    ASSERT_TRUE(edit_->defaultEdpropValue(3, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 6.0f);
    ASSERT_TRUE(edit_->defaultEdpropValue(1, &v));
    EXPECT_EQ(StringId(v.string), GetStringId(u"Unnamed"));
    ASSERT_TRUE(edit_->defaultEdpropValue(34, &v));
    EXPECT_EQ(StringId(v.string), GetStringId(u"None"));
    ASSERT_TRUE(edit_->defaultEdpropValue(2, &v));
    EXPECT_EQ(v.integerRange, 50);
    ASSERT_TRUE(edit_->defaultEdpropValue(7, &v));
    EXPECT_EQ(v.integerRange, 1);
    ASSERT_TRUE(edit_->defaultEdpropValue(13, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 15.0f);
    ASSERT_TRUE(edit_->defaultEdpropValue(32, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 100.0f);
    ASSERT_TRUE(edit_->defaultEdpropValue(20, &v));
    EXPECT_EQ(v.type, EdpropTypeEnumeration);
    EXPECT_EQ(v.enumeration, 0u);
    ASSERT_TRUE(edit_->defaultEdpropValue(50, &v));
    EXPECT_EQ(v.namedAttribute.type, 0);
    EXPECT_FALSE(edit_->defaultEdpropValue(68, &v));
    // Initialising buffers every default.
    edit_->resetToDefaults(nullptr);
    ASSERT_TRUE(edit_->getEdpropValue(0, &v));
    EXPECT_EQ(v.integerRange, 1);
    ASSERT_TRUE(edit_->getEdpropValue(27, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 80.0f);
}

TEST_F(ZoneEditableFixture, RecordToBuffer)
{
    zone_->setRunMode(RunModeOperating);
    ZoneDasp m{};
    m.code = 34;
    m.common = Square(300, 5);
    m.common.name = Leaky(u"Plaza");
    zone_->receiveMember(m);
    m = {};
    m.code = 35;
    m.permissionOpinions.LiveMap = 1;
    m.permissionOpinions.Forcefield = 2;
    zone_->receiveMember(m);
    m = {};
    m.code = 44 + 3;
    m.namedAttribute.attributeType = 1;
    m.namedAttribute.attributeName = Leaky(u"score");
    m.namedAttribute.integer = 7;
    zone_->receiveMember(m);
    zone_->step();

    edit_->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EdpropValue v;
    ASSERT_TRUE(edit_->getEdpropValue(1, &v));
    EXPECT_EQ(StringId(v.string), GetStringId(u"Plaza"));
    ASSERT_TRUE(edit_->getEdpropValue(7, &v));
    EXPECT_EQ(v.integerRange, 5);
    ASSERT_TRUE(edit_->getEdpropValue(6, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 5999990.0f);
    // Index 21 is LiveMap, 22 Forcefield.
    ASSERT_TRUE(edit_->getEdpropValue(21, &v));
    EXPECT_EQ(v.enumeration, 1u);
    ASSERT_TRUE(edit_->getEdpropValue(22, &v));
    EXPECT_EQ(v.enumeration, 2u);
    // Zero members are no values.
    EXPECT_FALSE(edit_->getEdpropValue(8, &v));
    EXPECT_FALSE(edit_->getEdpropValue(14, &v));
    // The received attribute with its integer as text; the others empty.
    ASSERT_TRUE(edit_->getEdpropValue(38 + 3, &v));
    EXPECT_EQ(v.namedAttribute.type, 1);
    EXPECT_EQ(StringId(v.namedAttribute.name), GetStringId(u"score"));
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"7"));
    ASSERT_TRUE(edit_->getEdpropValue(38, &v));
    EXPECT_EQ(v.namedAttribute.type, 0);
}

TEST_F(ZoneEditableFixture, BufferToRecordMarksThePartsForSending)
{
    zone_->setDiraType(1);
    ASSERT_EQ(edit_->setEdpropValue(7, Int(9)), EdpropSetResultOk);
    ASSERT_EQ(edit_->setEdpropValue(12, Real(12.3f)), EdpropSetResultOk);
    ASSERT_EQ(edit_->setEdpropValue(21, Enum(2)), EdpropSetResultOk);
    ASSERT_EQ(edit_->setEdpropValue(38 + 5, Attr(2, u"door", u"open")), EdpropSetResultOk);
    ASSERT_EQ(edit_->setEdpropValue(38 + 6, Attr(1, u"count", u"12")), EdpropSetResultOk);
    // A zero value is no value: the member keeps what it had.
    ASSERT_EQ(edit_->setEdpropValue(27, Real(0.0f)), EdpropSetResultOk);
    edit_->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);

    const ZoneDaspStore& s = zone_->store();
    EXPECT_EQ(s.common.priority, 9u);
    EXPECT_DOUBLE_EQ(s.common.width, 12.5);
    EXPECT_EQ(s.permissionOpinions.LiveMap, 2u);
    EXPECT_EQ(s.permissionOpinions.Forcefield, 0u);
    EXPECT_EQ(s.namedAttribute[5].attributeType, 2u);
    EXPECT_EQ(StringId(s.namedAttribute[5].string), GetStringId(u"open"));
    EXPECT_EQ(s.namedAttribute[6].integer, 12u);
    EXPECT_TRUE(s.commonToSend);
    EXPECT_TRUE(s.permissionOpinionsToSend);
    EXPECT_TRUE(s.namedAttributeToSend[5]);
    EXPECT_TRUE(s.namedAttributeToSend[6]);
    EXPECT_FALSE(s.soundScapeVolumeToSend);
    EXPECT_FALSE(s.zoneClubIdToSend);
    EXPECT_FALSE(s.namedAttributeToSend[0]);

    // And back: the record's values reach a fresh buffer.
    edit_->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EdpropValue v;
    ASSERT_TRUE(edit_->getEdpropValue(38 + 6, &v));
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"12"));
    EXPECT_FALSE(edit_->getEdpropValue(27, &v));
}

}  // namespace
