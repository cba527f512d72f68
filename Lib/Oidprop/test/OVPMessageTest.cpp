// OVP messages: byte forms with and without item tables, and the reader's refusals.
#include "Oidprop/OVPMessage.h"

#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

Bytes Take(PoTbufChain* chain)
{
    Bytes bytes(TbufChainLength(chain));
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    TbufChainDelete(chain, TBUF_HERE);
    return bytes;
}

// A chain of the bytes, split in two buffers so that readers gather across them.
PoTbufChain* ChainOf(const Bytes& bytes)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    const size_t half = bytes.size() / 2;
    if (half)
        std::memcpy(chain->extend(static_cast<u32>(half), TBUF_HERE), bytes.data(), half);
    if (bytes.size() > half) {
        PoTbufChain* rest = MakeTbufChain(0, TBUF_HERE);
        std::memcpy(rest->extend(static_cast<u32>(bytes.size() - half), TBUF_HERE), bytes.data() + half,
                    bytes.size() - half);
        chain->append(rest);
    }
    return chain;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Ascii(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

StringId S(const std::u16string& s)
{
    return GetStringId(s.c_str(), static_cast<int>(s.size()));
}

struct Tables
{
    std::unique_ptr<OVPStringTable> strings{NewOVPStringTable()};
    std::unique_ptr<OVPOidTable> oids{NewOVPOidTable()};
};

OVPMessage Msg(u8 type)
{
    OVPMessage m;
    m.type = type;
    return m;
}

TEST(OVPMessage, UintsTakeTheShortestForm)
{
    struct Case
    {
        u32 value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {64, {0x40, 0x40}},
        {200, {0x40, 0xC8}},
        {300, {0x41, 0x2C}},
        {16383, {0x7F, 0xFF}},
        {16384, {0x80, 0x40, 0x00}},
        {4194304, {0xC0, 0x40, 0x00, 0x00}},
        {5000000, {0xC0, 0x4C, 0x4B, 0x40}},
        {16777216, {0xC1, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        OVPMessage m = Msg(16);
        m.version = c.value;
        const Bytes bytes = Take(OVPMessageEncode(m, nullptr, nullptr));
        EXPECT_EQ(bytes, Cat({{0x10}, c.bytes})) << c.value;
        OVPMessage back;
        ASSERT_EQ(OVPMessageDecode(ChainOf(bytes), nullptr, nullptr, &back, nullptr), 0) << c.value;
        EXPECT_EQ(back.version, c.value);
    }
}

TEST(OVPMessage, OidsAsLiteralsThenAsIndexes)
{
    struct Case
    {
        u64 oid;
        Bytes literal;
    };
    const Case cases[] = {
        {0, {0xE0, 0x00}},
        {255, {0xE0, 0xFF}},
        {256, {0xE1, 0x01, 0x00}},
        {~0ull, {0xE7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    Tables writer, reader;
    for (const Case& c : cases) {
        OVPMessage m = Msg(14);
        m.oid = c.oid;
        EXPECT_EQ(Take(OVPMessageEncode(m, nullptr, nullptr)), Cat({{0x0E}, c.literal}));
        const Bytes first = Take(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()));
        EXPECT_EQ(first, Cat({{0x0E}, c.literal}));
        OVPMessage back;
        ASSERT_EQ(OVPMessageDecode(ChainOf(first), reader.strings.get(), reader.oids.get(), &back, nullptr), 0);
        EXPECT_EQ(back.oid, c.oid);
    }
    for (u32 i = 0; i < 4; ++i) {
        OVPMessage m = Msg(14);
        m.oid = cases[i].oid;
        const Bytes again = Take(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()));
        EXPECT_EQ(again, (Bytes{0x0E, static_cast<u8>(i)}));
        OVPMessage back;
        ASSERT_EQ(OVPMessageDecode(ChainOf(again), reader.strings.get(), reader.oids.get(), &back, nullptr), 0);
        EXPECT_EQ(back.oid, cases[i].oid);
    }
}

// Writes a type-12 message (a path alone) with the writer's tables and reads it with the reader's.
Bytes PathRoundTrip(Tables& writer, Tables& reader, const std::u16string& path)
{
    OVPMessage m = Msg(12);
    m.subtreeName = S(path);
    const Bytes bytes = Take(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()));
    OVPMessage back;
    EXPECT_EQ(OVPMessageDecode(ChainOf(bytes), reader.strings.get(), reader.oids.get(), &back, nullptr), 0);
    EXPECT_EQ(back.subtreeName, m.subtreeName);
    return Bytes(bytes.begin() + 1, bytes.end());
}

TEST(OVPMessage, APathOnceLiteralThenOneIndex)
{
    Tables writer, reader;
    EXPECT_EQ(PathRoundTrip(writer, reader, u"/p_annots"), Cat({{0xE0, 0xE8}, Ascii("/p_annots")}));
    EXPECT_EQ(PathRoundTrip(writer, reader, u"/p_annots"), (Bytes{0x02}));
}

TEST(OVPMessage, PathComponentsAndWholePathsEnterTheTable)
{
    Tables writer, reader;
    EXPECT_EQ(PathRoundTrip(writer, reader, u"/n_activob/n_liveSectors"),
              Cat({{0xE1, 0xE9}, Ascii("/n_activob"), {0xED}, Ascii("/n_liveSectors")}));
    EXPECT_EQ(PathRoundTrip(writer, reader, u"/n_activob/n_participants"),
              Cat({{0xE1, 0x02, 0xEE}, Ascii("/n_participants")}));
    const std::u16string expected[] = {u"/n_activob", u"/n_liveSectors", u"/n_activob/n_liveSectors",
                                       u"/n_participants", u"/n_activob/n_participants"};
    for (Tables* t : {&writer, &reader}) {
        u32 base = 9;
        ASSERT_EQ(t->strings->count(&base), 5u);
        EXPECT_EQ(base, 0u);
        for (u32 i = 0; i < 5; ++i) {
            StringId item;
            ASSERT_EQ(t->strings->get(i, &item), 0);
            EXPECT_EQ(item, S(expected[i])) << i;
        }
    }
    // Null and empty paths are the indexes 0 and 1.
    EXPECT_EQ(PathRoundTrip(writer, reader, u""), (Bytes{0x01}));
}

TEST(OVPMessage, ValuesShortLongAndTooLong)
{
    Tables writer, reader;
    struct Case
    {
        size_t length;
        Bytes head;
        bool added;
    };
    const Case cases[] = {
        {31, {0xFE}, true},
        {32, {0xFF, 0x1F}, false},
        {256, {0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'v');
        OVPMessage m = Msg(13);
        m.value = S(std::u16string(text.begin(), text.end()));
        u32 before = writer.strings->count(nullptr);
        const Bytes bytes = Take(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()));
        EXPECT_EQ(bytes, Cat({{0x0D}, c.head, Ascii(text)})) << c.length;
        EXPECT_EQ(writer.strings->count(nullptr), before + (c.added ? 1 : 0));
        OVPMessage back;
        ASSERT_EQ(OVPMessageDecode(ChainOf(bytes), reader.strings.get(), reader.oids.get(), &back, nullptr), 0);
        EXPECT_EQ(back.value, m.value);
        EXPECT_EQ(reader.strings->count(nullptr), writer.strings->count(nullptr));
    }
    OVPMessage m = Msg(OVPMessageTypeSet);
    m.subtreeName = S(u"/p_x");
    m.nodeName = S(u"a");
    const std::u16string tooLong(257, u'v');
    m.value = S(tooLong);
    EXPECT_EQ(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()), nullptr);
    // Null and empty values.
    m.value = StringIdNull;
    EXPECT_EQ(Take(OVPMessageEncode(m, nullptr, nullptr)),
              Cat({{0x03, 0xE0, 0x00, 0xE0, 0xE3}, Ascii("/p_x"), {0xE0, 0xE0, 'a', 0x00, 0x00}}));
    m.value = StringIdEmpty;
    EXPECT_EQ(Take(OVPMessageEncode(m, nullptr, nullptr)),
              Cat({{0x03, 0xE0, 0x00, 0xE0, 0xE3}, Ascii("/p_x"), {0xE0, 0xE0, 'a', 0x01, 0x00}}));
}

TEST(OVPMessage, WriterRefusesWhatItCannotCarry)
{
    Tables writer;
    const std::u16string component33 = u"/" + std::u16string(32, u'c');
    std::u16string components33;
    for (int i = 0; i < 33; ++i)
        components33 += u"/c";
    std::u16string chars1025 = u"/p_" + std::u16string(1022, u'x');
    const std::u16string refused[] = {component33, components33, chars1025};
    for (const std::u16string& path : refused) {
        OVPMessage m = Msg(OVPMessageTypeSubscribe);
        m.oid = 7;
        m.subtreeName = S(path);
        EXPECT_EQ(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()), nullptr) << path.size();
        EXPECT_EQ(writer.strings->count(nullptr), 0u);
        EXPECT_EQ(writer.oids->count(nullptr), 0u);
    }
    // The limits themselves are written.
    std::u16string components32;
    for (int i = 0; i < 32; ++i)
        components32 += u"/c";
    for (const std::u16string& path : {u"/" + std::u16string(31, u'c'), components32}) {
        OVPMessage m = Msg(OVPMessageTypeSubscribe);
        m.subtreeName = S(path);
        PoTbufChain* chain = OVPMessageEncode(m, nullptr, nullptr);
        ASSERT_NE(chain, nullptr);
        OVPMessage back;
        ASSERT_EQ(OVPMessageDecode(chain, nullptr, nullptr, &back, nullptr), 0);
        EXPECT_EQ(back.subtreeName, m.subtreeName);
    }
    EXPECT_EQ(OVPMessageEncode(Msg(0), nullptr, nullptr), nullptr);
    EXPECT_EQ(OVPMessageEncode(Msg(17), nullptr, nullptr), nullptr);
}

TEST(OVPMessage, EveryTypeRoundTripsThroughTables)
{
    std::vector<OVPMessage> messages;
    for (u8 type = 1; type <= 16; ++type) {
        OVPMessage m = Msg(type);
        if (type <= 10 || type == 14)
            m.oid = 1000 + type;
        if (type <= 10 || type == 12)
            m.subtreeName = S(u"/p_preferences");
        if (type == 3 || type == 7 || type == 8)
            m.nodeName = type == 3 ? S(u"ui/color") : S(u"/n_child");
        if (type == 3 || type == 13)
            m.value = S(u"blue");
        if (type == 3 || type == 6 || type == 16)
            m.version = 70000 + type;
        if (type == 6 || type == 9 || type == 15)
            m.flags = 0x0F;
        if (type == 4)
            m.reason = 5;
        if (type == 1)
            m.makeIfNecessary = 1;
        if (type == 11)
            m.counter = 300;
        messages.push_back(m);
    }
    Tables writer, reader;
    for (int round = 0; round < 2; ++round) {
        for (const OVPMessage& m : messages) {
            OVPMessage back;
            std::u16string error;
            ASSERT_EQ(OVPMessageDecode(OVPMessageEncode(m, writer.strings.get(), writer.oids.get()),
                                       reader.strings.get(), reader.oids.get(), &back, &error),
                      0)
                << int(m.type) << " " << std::string(error.begin(), error.end());
            EXPECT_EQ(back.type, m.type);
            EXPECT_EQ(back.oid, m.oid);
            EXPECT_EQ(back.subtreeName, m.subtreeName);
            EXPECT_EQ(back.nodeName, m.nodeName);
            EXPECT_EQ(back.value, m.value);
            EXPECT_EQ(back.version, m.version);
            EXPECT_EQ(back.flags, m.flags);
            EXPECT_EQ(back.reason, m.reason);
            EXPECT_EQ(back.makeIfNecessary, m.makeIfNecessary);
            EXPECT_EQ(back.counter, m.counter);
        }
    }
    // Subscribe without tables, byte for byte.
    EXPECT_EQ(Take(OVPMessageEncode(messages[0], nullptr, nullptr)),
              Cat({{0x01, 0xE1, 0x03, 0xE9, 0xE0, 0xED}, Ascii("/p_preferences"), {0x01}}));
}

TEST(OVPMessage, ReaderErrors)
{
    struct Case
    {
        Bytes bytes;
        bool tables;
        const char16_t* error;
    };
    Tables dummy;
    const Case cases[] = {
        {{}, false, u"not enough data in tbufChain for message type"},
        {{0x01}, false, u"not enough data in tbufChain for first byte of oid"},
        {{0x01, 0xE1, 0x01}, false, u"not enough data in tbufChain for oid"},
        {{0x01, 0x05}, false, u"can't lookup oid by index since I don't have a oid table"},
        {{0x01, 0x05}, true, u"unable find index in oid table"},
        {{0x01, 0x45}, true, u"not enough data in tbufChain for index data"},
        {{0x01, 0xE0, 0x01}, false, u"not enough data in tbufChain for first byte of string"},
        {{0x01, 0xE0, 0x01, 0xE0, 0xE3, 'a'}, false, u"not enough data in tbufChain for string token"},
        {{0x01, 0xE0, 0x01, 0x07}, false, u"can't lookup string by index since I don't have a oid table"},
        {{0x01, 0xE0, 0x01, 0x07}, true, u"unable find index in string table"},
        {{0x01, 0xE0, 0x01, 0x41}, false, u"not enough data in tbufChain for index data"},
        {{0x01, 0xE0, 0x01, 0x01}, false, u"not enough data in tbufChain for uint8"},
        {{0x04, 0xE0, 0x01, 0x01}, false, u"not enough data in tbufChain for uint8"},
        {{0x09, 0xE0, 0x01, 0x01}, false, u"not enough data in tbufChain for flags"},
        {{0x06, 0xE0, 0x01, 0x01}, false, u"not enough data in tbufChain for first byte of version"},
        {{0x06, 0xE0, 0x01, 0x01, 0xC2, 0, 0, 0, 0, 0, 0}, false, u"bad uint length"},
        {{0x03, 0xE0, 0x01, 0x01, 0x01, 0xFF}, false, u"not enough data in tbufChain for the value's length byte"},
        {{0x03, 0xE0, 0x01, 0x01, 0x01, 0xFF, 0x01, 'a'}, false, u"not enough data in tbufChain for string token"},
        {{0x0B}, false, u"not enough data in tbufChain for first byte of string"},
        {{0x0B, 0x01, 0x00}, false, u"didn't use all of the data in the message"},
        {{0x03, 0xE0, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00}, false, u"didn't use all of the data in the message"},
        {{0x11, 0xE0, 0x01}, false, u"bad type"},
        {{0x00, 0xE0, 0x01}, false, u"bad type"},
    };
    // Each case split over two buffers (read from a copy) and in one buffer (read in place).
    for (const bool split : {true, false}) {
        for (const Case& c : cases) {
            Tables t;
            OVPMessage m;
            std::u16string error;
            PoTbufChain* chain = split ? ChainOf(c.bytes) : MakeTbufChain(0, TBUF_HERE);
            if (!split && !c.bytes.empty())
                std::memcpy(chain->extend(static_cast<u32>(c.bytes.size()), TBUF_HERE), c.bytes.data(),
                            c.bytes.size());
            EXPECT_EQ(OVPMessageDecode(chain, c.tables ? t.strings.get() : nullptr, c.tables ? t.oids.get() : nullptr,
                                       &m, &error),
                      1);
            EXPECT_EQ(error, c.error) << std::string(error.begin(), error.end()) << (split ? " split" : " whole");
        }
    }
    // A joined path over 1,024 characters: 32 components of 32 bytes enter the table as one
    // path of 1,024 characters, which a second path then extends.
    Tables t;
    Bytes full = {0x0C, 0xFF};
    for (int i = 0; i < 32; ++i) {
        full.push_back(0xFF);
        full.push_back('/');
        full.insert(full.end(), 31, 'x');
    }
    OVPMessage m;
    std::u16string error;
    ASSERT_EQ(OVPMessageDecode(ChainOf(full), t.strings.get(), t.oids.get(), &m, &error), 0);
    EXPECT_EQ(std::u16string(m.subtreeName.chars()).size(), 1024u);
    StringId whole;
    ASSERT_EQ(t.strings->get(32, &whole), 0);
    EXPECT_EQ(whole, m.subtreeName);
    EXPECT_EQ(OVPMessageDecode(ChainOf({0x0C, 0xE1, 0x22, 0xE1, '/', 'y'}), t.strings.get(), t.oids.get(), &m,
                               &error),
              1);
    EXPECT_EQ(error, u"path too long");
    // Types 12 to 16 ignore what follows their field.
    EXPECT_EQ(OVPMessageDecode(ChainOf({0x0F, 0x03, 0x99}), nullptr, nullptr, &m, &error), 0);
    EXPECT_EQ(m.flags, 3);
    u8 type = 0;
    EXPECT_EQ(OVPMessageDecodeType(nullptr, &type), 1);
    PoTbufChain* chain = ChainOf({0x05, 0xE0});
    EXPECT_EQ(OVPMessageDecodeType(chain, &type), 0);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(TbufChainLength(chain), 2u);
    TbufChainDelete(chain, TBUF_HERE);
}

TEST(OVPItemTable, StringTableForgetsItsOldestBeyond1024)
{
    std::unique_ptr<OVPStringTable> table(NewOVPStringTable());
    for (int i = 0; i < 1025; ++i)
        EXPECT_EQ(table->add(S(u"s" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                               std::u16string(static_cast<size_t>(i / 26), u'.'))),
                  static_cast<u32>(i));
    StringId item;
    EXPECT_EQ(table->get(0, &item), 1);
    EXPECT_EQ(table->get(1, &item), 0);
    EXPECT_EQ(table->get(1024, &item), 0);
    EXPECT_EQ(table->get(1025, &item), 1);
    u32 base = 0;
    EXPECT_EQ(table->count(&base), 1024u);
    EXPECT_EQ(base, 1u);
    u32 index = 0;
    EXPECT_EQ(table->find(S(u"sA"), &index), 1);
    EXPECT_EQ(table->find(S(u"sB"), &index), 0);
    EXPECT_EQ(index, 1u);

    std::unique_ptr<OVPOidTable> oids(NewOVPOidTable());
    for (u64 i = 0; i < 2000; ++i)
        oids->add(i * 3);
    u64 oid = 1;
    EXPECT_EQ(oids->get(0, &oid), 0);
    EXPECT_EQ(oid, 0u);
    EXPECT_EQ(oids->find(1998 * 3, &index), 0);
    EXPECT_EQ(index, 1998u);
}

} // namespace

namespace {

TEST(OVPMessage, AWriterPastItsIndexLimitWritesLiteralsThatReadersStillRead)
{
    // Tables that allow 4 additions stand for the 4,194,304 of a connection.
    std::unique_ptr<OVPStringTable> strings(NewOVPStringTable(6));
    std::unique_ptr<OVPOidTable> oids(NewOVPOidTable(4));
    Tables reader;
    auto write = [&](u64 oid, const std::u16string& path) {
        OVPMessage m = Msg(OVPMessageTypeSubscribe);
        m.oid = oid;
        m.subtreeName = S(path);
        const Bytes bytes = Take(OVPMessageEncode(m, strings.get(), oids.get()));
        OVPMessage back;
        EXPECT_EQ(OVPMessageDecode(ChainOf(bytes), reader.strings.get(), reader.oids.get(), &back, nullptr), 0);
        EXPECT_EQ(back.oid, oid);
        EXPECT_EQ(back.subtreeName, m.subtreeName);
        return Bytes(bytes.begin() + 1, bytes.end());
    };
    for (u64 oid = 1; oid <= 4; ++oid)
        write(oid, u"/p_" + std::u16string(1, static_cast<char16_t>(u'a' + oid)));
    // Four oids and four strings added: from now on both are written as literals, and the
    // writer's tables take nothing more.
    EXPECT_EQ(write(1, u"/p_b"), Cat({{0xE0, 0x01, 0xE0, 0xE3}, Ascii("/p_b"), {0x00}}));
    EXPECT_EQ(write(9, u"/p_z"), Cat({{0xE0, 0x09, 0xE0, 0xE3}, Ascii("/p_z"), {0x00}}));
    EXPECT_EQ(oids->additions(), 4u);
    EXPECT_EQ(strings->additions(), 4u);
}

} // namespace
