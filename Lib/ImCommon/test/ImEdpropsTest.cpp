// The messenger's modifiable properties and the filter of edited properties; the listing keys.
#include "ImCommon/ImEdprops.h"

#include "Editor/EdpropFunctions.h"
#include "Edprop/EdpropValue.h"
#include "ListingCommon/ListingMessage.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EdpropValue Uint64(u64 v)
{
    EdpropValue value;
    value.type = EdpropTypeUint64;
    value.uint64 = v;
    return value;
}

// Owns an element for the length of a test. path(n) uses the child it finds at once, so n must be
// below the number of WAVP children.
struct Element
{
    Element() : e(NewXmlElement()) { e->setTag(u"Edprops"); }
    ~Element() { e->deleteMe(); }
    void add(const WChar* path, u64 v) { WriteAttributeValuePairAsChildOfXmlElement(e, path, Uint64(v), 0); }
    std::u16string path(u32 n) const { return e->nthTagElement(u"WAVP", n)->searchTreeForStringValue(u"WA", -1); }
    PoXmlElement* e;
};

TEST(ImEdpropsTest, TableHoldsTheThirtyNames)
{
    ModifiableImEdpropsTable* table = GetModifiableImEdpropsTable();
    // A second call must hand back the same pointer, not a table of equal content.
    EXPECT_EQ(table, GetModifiableImEdpropsTable());
    EXPECT_EQ(table->members(), 30u);
    for (const WChar* name : {u"HeadSkuteName", u"hairPoid", u"featureColor12", u"lastAppliedLookset"}) {
        ASSERT_NE(table->lookup(UniString(name)), nullptr);
        EXPECT_EQ(*table->lookup(UniString(name)), 1);
    }
    // The lookup respects case: "hairPoid" is found above, "HairPoid" is not.
    EXPECT_EQ(table->lookup(UniString(u"HairPoid")), nullptr);
}

TEST(ImEdpropsTest, FilterKeepsListedPathsAndCountsTheOthers)
{
    Element el;
    el.add(u"/hairPoid", 5);
    el.add(u"/position", 6);
    // Differs from the first path only in its capital H, so it is dropped along with /position and
    // the count comes to 2.
    el.add(u"/HairPoid", 7);
    // The capture has to exist before the filter runs, or the messages checked at the end would be
    // missed.
    TestLogCapture log(u"ImCommon");
    // The filter never writes a negative count, so -1 shows whether removed was touched.
    int removed = -1;
    EXPECT_EQ(FilterEdpropsXml(GetModifiableImEdpropsTable(), el.e, &removed), Ok);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(std::u16string(el.e->tag()), u"Edprops");
    ASSERT_EQ(el.e->numChildren(u"WAVP"), 1u);
    EXPECT_EQ(el.path(0), u"/hairPoid");
    EdpropValue v;
    ASSERT_TRUE(ReadEdpropValueFromXmlElement(el.e->nthTagElement(u"WAVP", 0), &v, nullptr));
    EXPECT_EQ(v.uint64, 5u);
    EXPECT_TRUE(log.has(u"FilterEdpropsXml: removing edprop /position\n", 5));
    EXPECT_TRUE(log.has(u"FilterEdpropsXml: removing edprop /HairPoid\n", 5));
}

TEST(ImEdpropsTest, UnreadableChildLeavesTheElementAsItWas)
{
    Element el;
    el.add(u"/hairPoid", 5);
    // This child has a WAT but no WA, so the filter finds no path in it and fails, although the
    // child before it was read without trouble.
    PoXmlElement* bad = NewXmlElement(el.e, u"WAVP", u"");
    NewXmlElement(bad, u"WAT", u"%s", u"x");
    int removed = -1;
    EXPECT_EQ(FilterEdpropsXml(GetModifiableImEdpropsTable(), el.e, &removed), Error);
    EXPECT_EQ(removed, -1);
    // Both children are still there, the good one and the bad one, because the swap was never
    // reached.
    EXPECT_EQ(el.e->numChildren(u"WAVP"), 2u);
}

TEST(ImEdpropsTest, NoChildrenSucceedsWithZero)
{
    Element el;
    int removed = -1;
    EXPECT_EQ(FilterEdpropsXml(GetModifiableImEdpropsTable(), el.e, &removed), Ok);
    // An empty element is a success, and the count is written as 0 instead of being left at -1.
    EXPECT_EQ(removed, 0);
}

TEST(ListingMessageTest, Keys)
{
    EXPECT_EQ(ListingMessageListingTypeKey, GetStringId(u"LT"));
    EXPECT_EQ(ListingMessageListingIdKey, GetStringId(u"LI"));
    EXPECT_EQ(ListingMessageBodyKey, GetStringId(u"B"));
}

}  // namespace
