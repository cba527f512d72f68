/*
 * Pins down the wire format of the sector map records by comparing encoded bytes with literal
 * ones, and checks decoding and the text form for several of them. Fields are packed by bits, high
 * bits first, with zero padding up to a byte boundary before byte-sized lists. Pack encodes a
 * record into a scratch buffer for most tests, and each test builds its own records, so their
 * order does not matter.
 */
#include "Sec/SectorMapDasp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

template <class R>
Bytes Pack(const R& r)
{
    unsigned char buffer[4096];
    // The filler makes bits that an encoder fails to write show up as a mismatch, where a zeroed
    // buffer would hide them.
    std::memset(buffer, 0xEE, sizeof buffer);
    // Only the branch for R is compiled, so each record type reaches its own encoder. A type not
    // named here falls through to the update message encoder.
    const unsigned n = [&] {
        if constexpr (std::is_same_v<R, SectorMapFileHeader>)
            return SectorMapFileHeaderMarshal(r, buffer, sizeof buffer);
        else if constexpr (std::is_same_v<R, SectorMapNodeData>)
            return SectorMapNodeDataMarshal(r, buffer, sizeof buffer);
        else if constexpr (std::is_same_v<R, SectorMapHostTableHeader>)
            return SectorMapHostTableHeaderMarshal(r, buffer, sizeof buffer);
        else
            return SectorMapUpdateMessageMarshal(r, buffer, sizeof buffer);
    }();
    return Bytes(buffer, buffer + n);
}

// Builds a node with distinct small values, so swapped fields would change the bytes. Without
// children the count is 0 and the child ids are left out of the encoding.
SectorMapNodeData Node(bool children)
{
    SectorMapNodeData n{};
    n.x = 1;
    n.y = 2;
    n.parentNode = 3;
    n.level = 4;
    n.numSectorQuads = 4;
    n.numChildren = children ? 4 : 0;
    for (int i = 0; i < 4; ++i) {
        n.sectorId[i] = 5 + i;
        n.childNode[i] = children ? 9 + i : 0;
    }
    return n;
}
}  // namespace

TEST(SectorMapDasp, NodeBytes)
{
    const Bytes full = Pack(Node(true));
    // The first 20 bits hold x = 1 and the next 20 hold y = 2. After the four sector bytes come
    // the children in 14 bits each: 00 24 begins with 9.
    EXPECT_EQ(full, (Bytes{0x00, 0x00, 0x10, 0x00, 0x02, 0x00, 0x0C, 0x92, 0x00, 0x05, 0x06, 0x07, 0x08, 0x00, 0x24,
                           0x00, 0xA0, 0x02, 0xC0, 0x0C}));
    // Four children of 14 bits are 56 bits, or 7 bytes, which is the difference between 20 and 13.
    EXPECT_EQ(Pack(Node(false)).size(), 13u);

    SectorMapNodeData back{};
    unsigned used = 0;
    ASSERT_EQ(SectorMapNodeDataDemarshal(full.data(), full.size(), &back, &used), Ok);
    EXPECT_EQ(used, 20u);
    EXPECT_EQ(back.childNode[3], 12u);
    EXPECT_EQ(back.sectorId[2], 7u);
    EXPECT_EQ(back.level, 4u);
}

TEST(SectorMapDasp, HeaderBytesAndText)
{
    SectorMapFileHeader h{};
    h.sectorMapType = 1;
    h.versionNumber = 0x01020304;
    h.numSectorNodes = 3;
    h.formatVersion = 4;
    h.numLocked = 2;
    h.lockedSectors[0] = 1;
    h.lockedSectors[1] = 7;
    h.numHosts = 5;
    h.numSectors = 9;
    // The node count takes 14 bits, the format version 4 and the locked count 8, then 6 bits of
    // padding bring the locked ids 01 07 to a byte boundary. The last three bytes hold 5 in 11
    // bits and 9 in 8 bits.
    EXPECT_EQ(Pack(h), (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0x0D, 0x00, 0x80, 0x01, 0x07, 0x00,
                              0xA1, 0x20}));
    char text[512];
    SectorMapFileHeaderPrettyPrintToBuffer(text, sizeof text, &h);
    EXPECT_STREQ(text, "SectorMapFileHeader={sectorMapType=1 versionNumber=16909060 numSectorNodes=3 formatVersion=4 "
                       "numLocked=2 lockedSectors=[=1, =7] numHosts=5 numSectors=9}\n");
    SectorMapFileHeader back{};
    EXPECT_EQ(SectorMapFileHeaderPrettyParse(text, std::strlen(text), &back), std::strlen(text));
    EXPECT_EQ(Pack(back), Pack(h));

    SectorMapFileHeader none{};
    // Two bytes fewer than above: with no locked sectors the list takes no room.
    EXPECT_EQ(Pack(none).size(), 15u);
    SectorMapFileHeaderPrettyPrintToBuffer(text, sizeof text, &none);
    EXPECT_NE(std::strstr(text, "lockedSectors=[]"), nullptr);
}

// The list's length comes from numLocked, which is still 0 when the list is met. Its text is
// consumed without storing the ids, and the fields behind it must still be read.
TEST(SectorMapDasp, HeaderWithCountAfterLockedListSkipsTheList)
{
    const std::string text = "SectorMapFileHeader={sectorMapType=1 versionNumber=9 numSectorNodes=3 formatVersion=4 "
                             "lockedSectors=[=1, =7] numLocked=2 numHosts=5 numSectors=9}\n";
    SectorMapFileHeader h{};
    EXPECT_EQ(SectorMapFileHeaderPrettyParse(text.data(), text.size(), &h), text.size());
    EXPECT_EQ(h.numLocked, 2u);
    EXPECT_EQ(h.lockedSectors[0], 0u);
    EXPECT_EQ(h.numHosts, 5u);
    EXPECT_EQ(h.numSectors, 9u);
}

TEST(SectorMapDasp, HostTableBytes)
{
    SectorMapHostTableHeader t{};
    t.numHosts = 3;
    t.hostSectors[0] = 1;
    t.hostSectors[1] = 2;
    t.hostSectors[2] = 3;
    // The count 3 sits in the top 11 bits of 00 60, followed by 5 bits of padding and one byte per
    // host.
    EXPECT_EQ(Pack(t), (Bytes{0x00, 0x60, 0x01, 0x02, 0x03}));
}

TEST(SectorMapDasp, UpdateMessageUnion)
{
    SectorMapUpdateMessage m{};
    m.type = 0;
    m.updateRequestVersion = 1;
    // Type 0 takes 2 bits and the version 32, so the version's last two bits, 01, land at the top
    // of the fifth byte, giving 40.
    EXPECT_EQ(Pack(m), (Bytes{0x00, 0x00, 0x00, 0x00, 0x40}));
    m.type = 1;
    EXPECT_EQ(Pack(m), (Bytes{0x40}));
    m.type = 2;
    // An unknown type encodes to zero bytes, which is how Pack shows failure.
    EXPECT_TRUE(Pack(m).empty());

    struct Case
    {
        Bytes bytes;
        Result result;
        unsigned type;
        unsigned version;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x40}, Ok, 0, 1},
        {{0x3F, 0xFF, 0xFF, 0xFF, 0xC0}, Ok, 0, 0xFFFFFFFFu},
        {{0x40}, Ok, 1, 0},
        {{0x80, 0, 0, 0, 0}, Error, 2, 0},
        {{0xC0}, Error, 3, 0},
        {{0x00, 0x00}, Error, 0, 0},
        {{}, Error, 0, 0},
    };
    for (const Case& c : cases) {
        SectorMapUpdateMessage out{};
        unsigned used = 0;
        EXPECT_EQ(SectorMapUpdateMessageDemarshal(c.bytes.data(), c.bytes.size(), &out, &used), c.result);
        // The outputs are compared only after success; a failed decode is judged by its result
        // alone. Type 1 carries no version, so the zeroed field must stay 0.
        if (c.result == Ok) {
            EXPECT_EQ(out.type, c.type);
            EXPECT_EQ(out.updateRequestVersion, c.version);
            EXPECT_EQ(used, c.bytes.size());
        }
    }
    char text[128];
    m.type = 0;
    m.updateRequestVersion = 12;
    SectorMapUpdateMessagePrettyPrintToBuffer(text, sizeof text, &m);
    EXPECT_STREQ(text, "SectorMapUpdateMessage={type=0 updateRequestVersion=12}\n");
    m.type = 1;
    SectorMapUpdateMessagePrettyPrintToBuffer(text, sizeof text, &m);
    EXPECT_STREQ(text, "SectorMapUpdateMessage={type=1}\n");
}

TEST(SectorMapDasp, AdjacencyRecords)
{
    SectorAdjacencyList l{};
    l.sectorId = 4;
    l.numAdjacentSectors = 2;
    l.adjacentSectors[0] = 9;
    l.adjacentSectors[1] = 11;
    unsigned char buffer[300];
    // Two fixed bytes, the sector id and the count, plus one byte per neighbour make 4; unused
    // places in the array are not written.
    ASSERT_EQ(SectorAdjacencyListMarshal(l, buffer, sizeof buffer), 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{4, 2, 9, 11}));
    const unsigned char head[] = {0, 3};
    SectorMapAdjacencyHeader h{};
    unsigned used = 0;
    ASSERT_EQ(SectorMapAdjacencyHeaderDemarshal(head, 2, &h, &used), Ok);
    EXPECT_EQ(h.numSectors, 3u);
}
