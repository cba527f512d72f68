// Group records: golden bytes, names, member lists, refusals and the printer.
#include "GroupMessage/GroupMessage.h"

#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;
using Msg = std::unique_ptr<GroupMessage>;



Msg Decode(const Bytes& bytes)
{
    WireChain chain(bytes);
    return Msg(NewGroupMessageFromTbufChain(chain));
}

Msg Make(GroupMessageType type, u64 id, const std::u16string& name)
{
    Msg m(new GroupMessage);
    m->type = type;
    m->groupId = id;
    name.copy(m->groupName, name.size() < 31 ? name.size() : 31);
    return m;
}

TEST(GroupMessageTest, GoldenBytesRoundTripAndCuts)
{
    Msg byName = Make(GroupMessageTypeGetGroupFromGroupName, 0, u"club");
    byName->getGroup.groupOwnerDoid = 9;
    Msg members = Make(GroupMessageTypeAddMember, 5, u"");
    members->addOrRemoveMember.numDoids = 2;
    members->addOrRemoveMember.doids = new u64[2]{11, 12};
    Msg settings = Make(GroupMessageTypeGroupSettings, 5, u"g");
    settings->groupSettings = {7, true, false, true, false, true, true};
    struct Case
    {
        Msg m;
        Bytes bytes;
    };
    Case cases[] = {
        {std::move(byName), WireCat({{0}, WireU64(0), {4, 'c', 'l', 'u', 'b'}, WireU64(0), WireU64(9)})},
        {Make(GroupMessageTypeGetGroupFromGroupId, 5, u""), WireCat({{1}, WireU64(5), {0}, WireU64(0)})},
        {std::move(members), WireCat({{2}, WireU64(5), {0}, WireU64(11), WireU64(12)})},
        {Make(GroupMessageTypeGroupRemoved, 5, u"sixsix"), WireCat({{4}, WireU64(5), {6, 's', 'i', 'x', 's', 'i', 'x'}})},
        {std::move(settings), WireCat({{6}, WireU64(5), {1, 'g'}, WireU64(7), {1, 0, 1, 0, 1, 1}})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.m->type));
        const Bytes bytes = TakeTbufBytes(MakeTbufForGroupMessage(c.m.get()));
        EXPECT_EQ(bytes, c.bytes);
        Msg back = Decode(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(TakeTbufBytes(MakeTbufForGroupMessage(back.get())), bytes);
        // A member list cut at a doid boundary is a shorter list; every other cut is refused.
        ExpectEveryCutRefused(bytes, [&](PoTbufChain* chain) {
            Msg r(NewGroupMessageFromTbufChain(chain));
            return r != nullptr && !(c.m->type == GroupMessageTypeAddMember && TbufChainLength(chain) % 8 == 2);
        });
    }
}

// Every byte of a doid distinct, across a list long enough to be written and read in bulk.
TEST(GroupMessageTest, LongMemberListsKeepEachDoidsByteOrder)
{
    Msg list = Make(GroupMessageTypeRemoveMember, 5, u"");
    constexpr int Count = 31;  // bytes up to 247: no carry between them
    list->addOrRemoveMember.numDoids = Count;
    list->addOrRemoveMember.doids = new u64[Count];
    Bytes expected = WireCat({{3}, WireU64(5), {0}});
    for (int i = 0; i < Count; ++i) {
        const u8 b = static_cast<u8>(i * 8);
        list->addOrRemoveMember.doids[i] = 0x0001020304050607ull + 0x0101010101010101ull * b;
        for (int k = 0; k < 8; ++k)
            expected.push_back(static_cast<u8>(b + k));
    }
    const Bytes bytes = TakeTbufBytes(MakeTbufForGroupMessage(list.get()));
    EXPECT_EQ(bytes, expected);
    // From a chain of two buffers (read from a gathered copy) and of one (read in place).
    const auto oneBuffer = [](const Bytes& b) {
        u8* data;
        PoTbufChain* chain = MakeTbufChain(NewWireTbuf(b.size(), &data, TBUF_HERE));
        if (!b.empty())
            std::memcpy(data, b.data(), b.size());
        Msg m(NewGroupMessageFromTbufChain(chain));
        chain->deleteMe(TBUF_HERE);
        return m;
    };
    Msg backs[] = {Decode(bytes), oneBuffer(bytes)};
    for (const Msg& back : backs) {
        ASSERT_TRUE(back);
        ASSERT_EQ(back->addOrRemoveMember.numDoids, Count);
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(back->addOrRemoveMember.doids[i], list->addOrRemoveMember.doids[i]) << i;
    }
    // In one buffer too, a list cut inside a doid and a cut name are refused.
    EXPECT_FALSE(oneBuffer(Bytes(bytes.begin(), bytes.end() - 3)));
    EXPECT_FALSE(oneBuffer(WireCat({{3}, WireU64(5), {4, 'a'}})));
}

TEST(GroupMessageTest, NamesAndLists)
{
    Msg removed = Decode(WireCat({{4}, WireU64(5), {6, 's', 'i', 'x', 's', 'i', 'x'}}));
    EXPECT_EQ(removed->groupId, 5u);
    EXPECT_EQ(std::u16string(removed->groupName), u"sixsix");
    // A long name travels whole and reads back cut to 31.
    const std::u16string forty(40, u'n');
    Msg longName = Make(GroupMessageTypeGroupPurged, 1, u"");
    const Bytes bytes = WireCat({{8}, WireU64(1), {40}, Bytes(40, 'n')});
    EXPECT_EQ(std::u16string(Decode(bytes)->groupName), forty.substr(0, 31));
    // Type 12 keeps its code.
    EXPECT_EQ(Decode(WireCat({{12}, WireU64(3), {0}}))->type, 12u);
    // Doid bytes not a multiple of 8: no record, no line.
    TestLogCapture log(u"GroupMessage");
    EXPECT_FALSE(Decode(WireCat({{2}, WireU64(3), {0}, Bytes(12, 1)})));
    EXPECT_TRUE(log.lines.empty());
    Msg empty = Decode(WireCat({{3}, WireU64(3), {0}}));
    EXPECT_EQ(empty->addOrRemoveMember.numDoids, 0);
    EXPECT_EQ(empty->addOrRemoveMember.doids, nullptr);
}

TEST(GroupMessageTest, RefusalLines)
{
    {
        TestLogCapture log(u"GroupMessage");
        EXPECT_FALSE(Decode(WireCat({{6}, WireU64(3), {2, 'a', 'b'}, Bytes(13, 0)})));
        EXPECT_TRUE(log.has(u"NewGroupMessageFromTbufChain:: incomplete data for GroupMessage (need 1 more bytes).\n", 3));
    }
    {
        // The name's length is checked before its bytes are read.
        TestLogCapture log(u"GroupMessage");
        EXPECT_FALSE(Decode(WireCat({{4}, WireU64(3), {200, 'a'}})));
        EXPECT_TRUE(log.contains(u"incomplete data for GroupMessage (need 199 more bytes)"));
    }
    {
        TestLogCapture log(u"GroupMessage");
        EXPECT_FALSE(Decode(WireCat({{99}, WireU64(3), {0}})));
        EXPECT_TRUE(log.has(u"NewGroupMessageFromTbufChain:: cannot handle GroupMessageTypeNull\n", 3));
    }
}

TEST(GroupMessageTest, PrinterAndClone)
{
    TestLogCapture log(u"GroupMessage");
    LogSetFacilityLevelSink(u"GroupMessage", 5, LogSinkFile);
    Msg empty = Make(GroupMessageTypeRemoveMember, 4, u"");
    empty->addOrRemoveMember.numDoids = 0;
    empty->addOrRemoveMember.doids = nullptr;
    PrintGroupMessageContents(u"p", empty.get());
    EXPECT_TRUE(log.has(u"p - Remove (0 doids) first is 0 to Group 4.\n", 5));
    Msg list = Make(GroupMessageTypeAddMember, 4, u"");
    list->addOrRemoveMember.numDoids = 1;
    list->addOrRemoveMember.doids = new u64[1]{~0ull};
    Msg copy(list->clone());
    list.reset();
    EXPECT_EQ(copy->addOrRemoveMember.doids[0], ~0ull);
    EXPECT_TRUE(log.has(u"Cloning GroupMessageMessage:  - Add (1 doids) first is 18446744073709551615 to Group 4.\n"));
}

}  // namespace
