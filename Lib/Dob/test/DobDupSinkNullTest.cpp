// The null dup sink: every dup is accepted, its payload hold given back, nothing kept.
#include "Dob/DobDupSinkNull.h"

#include "Dob/DobConstants.h"
#include "Tbuf/PiTbufBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DobDup dupOf(PiTbufBlock* payload)
{
    DobDup dup;
    dup.sourceHostAddress = 0x1F90'7F000001ull;
    dup.doid = DoidFirstNonReserved + 5;
    dup.dupType = DobDupTypeDasp;
    dup.recordCode = 2;
    dup.payload = payload;
    return dup;
}

bool endsWith(const char* text, const std::string& tail)
{
    const std::string s = text ? text : "";
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(DobDupSinkNull, ReceiveDupGivesBackOneHoldAndFreesOnTheLast)
{
    u8 bytes[4] = {2, 0x12, 0x30, 0};
    PoStaticTbufBlock block;
    block.buffer(bytes, sizeof bytes);
    block.hold();  // one hold for the dup, one kept here
    ASSERT_EQ(block.holdCount(), 2u);

    DobDupSinkNull* sink = NewDobDupSinkNull();
    ASSERT_NE(sink, nullptr);
    PixDobDupSink* face = sink;

    face->receiveDup(dupOf(block.myPiTbufBlock()));
    EXPECT_EQ(block.holdCount(), 1u);
    EXPECT_NE(block.rawData(), nullptr);
    EXPECT_EQ(block.releaseFile(), nullptr);

    // The last hold frees the block and records the sink's own source position.
    face->receiveDup(dupOf(block.myPiTbufBlock()));
    EXPECT_EQ(block.holdCount(), 0u);
    EXPECT_EQ(block.rawData(), nullptr);
    EXPECT_TRUE(endsWith(block.releaseFile(), "DobDupSinkNull.cpp")) << block.releaseFile();
    EXPECT_GT(block.releaseLine(), 0u);
    sink->deleteMe();
}

TEST(DobDupSinkNull, EveryKindOfDupIsDroppedWithItsHeapBlock)
{
    PiTbufBlockMan* blocks = DefaultPiTbufBlockMan();
    DobDupSinkNull* sink = NewDobDupSinkNull();
    for (int type : {DobDupTypeDasp, DobDupTypeDeve, DobDupTypeDanim, 0}) {
        SCOPED_TRACE(type);
        const int inUse = blocks->blocksInUse();
        PiTbufBlock* block = NewTbufBlock(16, TBUF_HERE);
        ASSERT_EQ(blocks->blocksInUse(), inUse + 1);
        DobDup dup = dupOf(block);
        dup.dupType = type;
        sink->receiveDup(dup);  // the dup's hold was the only one: the block goes back to its pool
        EXPECT_EQ(blocks->blocksInUse(), inUse);
    }
    sink->deleteMe();
}

TEST(DobDupSinkNull, DupWithoutPayloadIsAccepted)
{
    DobDupSinkNull* sink = NewDobDupSinkNull();
    sink->receiveDup(dupOf(nullptr));
    sink->deleteMe();
}

TEST(DobDupSinkNull, OtherOperationsLeaveEverythingAsItWas)
{
    u8 bytes[3] = {2, 0x40, 0x50};
    PoStaticTbufBlock block;
    block.buffer(bytes, sizeof bytes);

    DobDupSinkNull* sink = NewDobDupSinkNull();
    PixDobDupSink* face = sink;
    face->noteDaspDigest(DoidFirstNonReserved, 33, 3, 4096);
    face->setDupSource(nullptr);
    face->resendDasps(DoidFirstNonReserved, true);
    face->resendDasps(DoidFirstNonReserved, false);
    // A sink set up that way still only gives back the dup's own hold.
    face->receiveDup(dupOf(block.myPiTbufBlock()));
    EXPECT_EQ(block.holdCount(), 0u);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0x50);
    sink->deleteMe();
}

}  // namespace
