// The story-event type table and its XML rows: adding, updating, limits of the parameter list,
// booleans, and the listed form.
#include "StoryKit/StoryEventTypeDescriptor.h"

#include "StoryXml.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Each test passes XML rows through read into one table shared by the whole process and then
// checks the descriptors that find returns. Because the table outlives a test, the fixture empties
// it both before and after, so rows of one test cannot show up in another. The checks cover how a
// row adds or updates a descriptor, what counts as a missing field, and how a descriptor written
// out as XML reads back.
class StoryEventTypeDescriptorTest : public ::testing::Test
{
protected:
    StoryEventTypeDescriptorTest() { StoryEventTypeDescriptors().clearForTest(); }
    ~StoryEventTypeDescriptorTest() override { StoryEventTypeDescriptors().clearForTest(); }
    // The root element is added here, so callers pass bare rows, several in one string if needed.
    // A failed ASSERT leaves only this helper: the test itself goes on and then finds no
    // descriptor. The document is deleted before any check, so the texts of a descriptor must not
    // depend on it.
    void read(const std::u16string& rows, bool allowNew = true)
    {
        PoXmlElement* doc = ParseStoryXml(u"<StaticData>" + rows + u"</StaticData>");
        ASSERT_NE(doc, nullptr);
        StoryEventTypeDescriptorsReadDocument(doc, allowNew);
        doc->deleteMe();
    }
    const StoryEventTypeDescriptor* find(u64 id) { return StoryEventTypeDescriptors().find(id); }
};

// The values are picked to tell fields apart: 2 for a true boolean, a negative FactId, and two
// parameters that differ in type and in Required.
const char16_t* const kJoinRow =
    u"<Row><EventId>9</EventId><EventName>StoryKitEventAvatarRequestsJoinStory</EventName><Enabled>1</Enabled>"
    u"<IsPotentialJoinRequest>2</IsPotentialJoinRequest><AuthStoryHost>0</AuthStoryHost>"
    u"<AuthSourceAvatar>1</AuthSourceAvatar><ClientAuthenticated>1</ClientAuthenticated>"
    u"<AllowExtraParams>0</AllowExtraParams><FactId>-5</FactId><FilterKeyName>kind</FilterKeyName>"
    u"<FilterValue>story</FilterValue><ParameterArray><Item><ParameterName>av</ParameterName>"
    u"<ParameterType>1</ParameterType><Required>1</Required></Item><Item><ParameterName>clue</ParameterName>"
    u"<ParameterType>7</ParameterType><Required>0</Required></Item></ParameterArray></Row>";

TEST_F(StoryEventTypeDescriptorTest, ARowAddsADescriptorWithEveryField)
{
    read(kJoinRow);
    const StoryEventTypeDescriptor* d = find(9);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::u16string(d->eventName.chars()), u"StoryKitEventAvatarRequestsJoinStory");
    EXPECT_TRUE(d->enabled);
    EXPECT_TRUE(d->isPotentialJoinRequest) << "2 reads as true";
    EXPECT_FALSE(d->authStoryHost);
    EXPECT_TRUE(d->authSourceAvatar);
    EXPECT_TRUE(d->clientAuthenticated);
    EXPECT_FALSE(d->allowExtraParams);
    EXPECT_EQ(d->factId, -5);
    EXPECT_EQ(std::u16string(d->filterKeyName.chars()), u"kind");
    EXPECT_EQ(std::u16string(d->parameterArray[0].parameterName.chars()), u"av");
    EXPECT_EQ(d->parameterArray[0].parameterType, 1);
    EXPECT_TRUE(d->parameterArray[0].required);
    EXPECT_EQ(d->parameterArray[1].parameterType, 7);
    EXPECT_FALSE(d->parameterArray[1].required);
    // The row has two parameters, so the third slot stays unused; a null name is what marks it so.
    EXPECT_TRUE(d->parameterArray[2].parameterName.isNull());
}

TEST_F(StoryEventTypeDescriptorTest, ALaterRowUpdatesWhatItCarriesAndNullsMissingTexts)
{
    TestLogCapture log(u"StoryKit");
    // Both rows are in one document and share id 9, so the second meets the descriptor the first
    // has just added. It carries only Enabled and FactId besides the id.
    read(std::u16string(kJoinRow) + u"<Row><EventId>9</EventId><Enabled>0</Enabled><FactId>283</FactId></Row>");
    const StoryEventTypeDescriptor* d = find(9);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->enabled);
    EXPECT_EQ(d->factId, 283);
    EXPECT_TRUE(d->authSourceAvatar) << "a missing boolean keeps its value";
    EXPECT_TRUE(d->eventName.isNull()) << "a missing text is nulled";
    EXPECT_TRUE(d->filterKeyName.isNull());
    EXPECT_EQ(std::u16string(d->parameterArray[0].parameterName.chars()), u"av") << "no ParameterArray: kept";
    // The first row has AuthStoryHost, so both messages come from the second.
    EXPECT_EQ(log.count(u"is missing bool key name AuthStoryHost"), 2) << "read once for its id, once into the table";
    EXPECT_EQ(StoryEventTypeDescriptors().all().size(), 1u);
}

TEST_F(StoryEventTypeDescriptorTest, NewRowsOnlyWhenAllowed)
{
    TestLogCapture log(u"StoryKit");
    read(u"<Row><EventId>40</EventId></Row><Other><EventId>41</EventId></Other>", false);
    EXPECT_EQ(find(40), nullptr);
    EXPECT_EQ(find(41), nullptr);
    // The message is expected for 40 alone: the element named Other is passed over without being
    // looked up.
    EXPECT_EQ(log.count(u"Invalid xml data (no such registered item: 40)"), 1);
    read(u"<Row><EventId>40</EventId></Row><Other><EventId>41</EventId></Other>", true);
    EXPECT_NE(find(40), nullptr);
    EXPECT_EQ(find(41), nullptr) << "only Row children are rows";
}

TEST_F(StoryEventTypeDescriptorTest, AtMostTwentyParameters)
{
    std::u16string items;
    // Items p0 to p24 are five more than the array holds. The last slot must still be p19, so the
    // surplus neither overwrites it nor shifts the earlier ones.
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        items += u"<Item><ParameterName>p" + std::u16string(n.begin(), n.end()) +
                 u"</ParameterName><ParameterType>4</ParameterType><Required>0</Required></Item>";
    }
    read(u"<Row><EventId>3</EventId><ParameterArray>" + items + u"</ParameterArray></Row>");
    const StoryEventTypeDescriptor* d = find(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::u16string(d->parameterArray[19].parameterName.chars()), u"p19");
}

TEST_F(StoryEventTypeDescriptorTest, TheListedFormHasTwentyItems)
{
    read(kJoinRow);
    PoXmlElement* list = NewXmlElement();
    list->setTag(u"RegisteredData");
    PoXmlElement* e = StoryEventTypeDescriptorToXml(*find(9), list);
    PoXmlElement* params = e->nthTagElement(u"ParameterArray", 0);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->numChildren(u"Item"), 20u);
    int named = 0;
    // Unused slots are written as Item elements without children, which keeps the list at 20; only
    // av and clue have content.
    for (u32 i = 0; i < 20; ++i) named += params->nthTagElement(u"Item", i)->numChildren() != 0 ? 1 : 0;
    EXPECT_EQ(named, 2);
    // Read back, the listed form gives the same descriptor.
    StoryEventTypeDescriptor again;
    // Reading goes into a local descriptor, so the table's entry 9 has no part in the result.
    StoryEventTypeDescriptorFromXml(e, &again);
    EXPECT_EQ(again.eventId, 9u);
    EXPECT_EQ(again.factId, -5);
    EXPECT_TRUE(again.isPotentialJoinRequest);
    EXPECT_EQ(std::u16string(again.filterValue.chars()), u"story");
    EXPECT_EQ(std::u16string(again.parameterArray[1].parameterName.chars()), u"clue");
    EXPECT_EQ(StoryXmlText(e->nthTagElement(u"EventId", 0)), "<EventId>9</EventId>");
    list->deleteMe();
}

TEST_F(StoryEventTypeDescriptorTest, AFieldHoldingElementsInsteadOfTextReadsAsMissing)
{
    TestLogCapture log(u"StoryKit");
    // Both fields are present but hold a child element. EventName becomes null, and FactId stays
    // at 0, as if neither had been sent.
    read(u"<Row><EventId>12</EventId><EventName><b>x</b></EventName><FactId><n>5</n></FactId></Row>");
    const StoryEventTypeDescriptor* d = find(12);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->eventName.isNull());
    EXPECT_EQ(d->factId, 0);
    // Two messages for one row, as each row is read twice.
    EXPECT_EQ(log.count(u"is missing numeric key name FactId"), 2);
}

}  // namespace

