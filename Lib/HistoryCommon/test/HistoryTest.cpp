// Commerce history events: presence, the set-once id and the widened optional value.
#include "HistoryCommon/PoHistory.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(History, FieldsReadZeroUntilSet)
{
    PiHistory* h = NewHistory()->history();
    EXPECT_EQ(h->id(), 0u);
    EXPECT_FALSE(h->hasTime());
    EXPECT_EQ(h->time(), 0.0);
    // Starts at 5 so that the next two checks show an absent value leaving the caller's variable
    // alone.
    u64 v14 = 5;
    EXPECT_FALSE(h->optionalValue14(&v14));
    EXPECT_EQ(v14, 5u);
    EXPECT_EQ(h->note(), nullptr);
    EXPECT_EQ(h->xmlRoot(), nullptr);
    h->setTime(1234.0);
    h->setCategory(4);
    h->setKind(5);
    h->setFromDoid(11);
    h->setToDoid(22);
    h->setTransaction(33);
    h->setObjectId(44);
    h->setValue9(9);
    h->setNote(u"given");
    EXPECT_TRUE(h->hasTime());
    EXPECT_EQ(h->time(), 1234.0);
    EXPECT_EQ(h->category(), 4u);
    EXPECT_EQ(h->kind(), 5u);
    EXPECT_EQ(h->fromDoid(), 11u);
    EXPECT_EQ(h->toDoid(), 22u);
    EXPECT_TRUE(h->hasTransaction());
    EXPECT_EQ(h->objectId(), 44u);
    EXPECT_EQ(h->value9(), 9u);
    EXPECT_FALSE(h->hasValue5());
    EXPECT_EQ(std::u16string(h->note()), u"given");
    EXPECT_EQ(h->fromXml(nullptr), Ok);
    // Frees the whole object, so the pointer NewHistory returned needs no release of its own.
    h->release();
}

TEST(History, IdIsSetOnce)
{
    // Made before the second setId, whose level 3 message is compared word for word below.
    TestLogCapture log(u"HistoryCommon");
    PiHistory* h = NewHistory()->history();
    EXPECT_EQ(h->setId(10), Ok);
    EXPECT_EQ(h->setId(11), AlreadyInUse);
    // The refused 11 must not have replaced the first id.
    EXPECT_EQ(h->id(), 10u);
    EXPECT_TRUE(log.has(u"History::setId Id already set to 10\n", 3));
    h->release();
}

TEST(History, OptionalValuesAndNegativeThirtyTwoBits)
{
    PiHistory* h = NewHistory()->history();
    h->setOptionalValue15(-1);
    // Zero on purpose: presence comes from the bit, so the field must count as present and v14
    // must change from 9 to 0.
    h->setOptionalValue14(0);
    s32 v15 = 0;
    u64 v14 = 9;
    EXPECT_TRUE(h->optionalValue15(&v15));
    EXPECT_EQ(v15, -1);
    EXPECT_TRUE(h->optionalValue14(&v14));
    EXPECT_EQ(v14, 0u);
    EXPECT_TRUE(h->hasOptionalValue14());
    h->release();
}

}  // namespace
