/*
 * Exercises the writer that builds chains from formatted text and raw bytes, the printf
 * conversions and log output that read chains, and the length-prefixed string form. Chains are
 * flattened to bytes or UTF-16 text for comparison, so those checks hold however the data is
 * split; block and buffer counts are checked separately where the layout matters. The tests delete
 * the chains they take from a writer, while a chain given to the decoder is replaced by the one it
 * returns.
 */
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/WcharStringTbufChain.h"
#include "TbufTestHelpers.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int BufferCount(const PoTbufChain* c)
{
    int n = 0;
    for (const PoTbuf* t = c ? c->constHead() : nullptr; t; t = t->next())
        ++n;
    return n;
}

// Pairs the bytes into UTF-16 units in host order. An odd last byte is dropped: 5 bytes give 2
// units.
std::u16string TextOf(const PoTbufChain* c)
{
    const std::vector<u8> bytes = BytesOf(c);
    std::u16string s(bytes.size() / 2, u'\0');
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

TEST(PoPrintableTbufChain, EmptyWritersGiveNull)
{
    PoPrintableTbufChain w(TBUF_HERE);
    EXPECT_EQ(nullptr, w.getTbufChain());
    w.print(u"");
    EXPECT_EQ(nullptr, w.getTbufChain());
    w.appendTbufBlk(NewTbufBlock(0, TBUF_HERE));
    EXPECT_EQ(nullptr, w.getTbufChain());  // the empty chain stays inside the writer
    EXPECT_EQ(0u, w.length());
    // The writer must stay usable with the empty block inside it, and that block must add nothing
    // to the text.
    w.print(u"x");
    PoTbufChain* c = w.getTbufChain();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"x", TextOf(c));
    c->deleteMe(TBUF_HERE);
}

TEST(PoPrintableTbufChain, BlockAndBufferFilling)
{
    PoPrintableTbufChain w(TBUF_HERE);
    // One byte more than a block is filled with, so the last byte has to open a second block.
    std::vector<u8> bytes = Counting(12289);
    w.appendData(bytes.data(), 12289);
    EXPECT_EQ(12289u, w.length());
    PoTbufChain* c = w.getTbufChain();
    ASSERT_EQ(1, BufferCount(c));
    ASSERT_EQ(2, c->constHead()->blocks());
    EXPECT_EQ(12288u, c->constHead()->block(0)->length());
    EXPECT_EQ(1u, c->constHead()->block(1)->length());
    EXPECT_EQ(bytes, BytesOf(c));
    c->deleteMe(TBUF_HERE);

    // Nine blocks a buffer (slots 3 to 11): the tenth filled block goes to a second buffer.
    std::vector<u8> big(12288 * 10 + 5, 0x5A);
    // Taking the chain emptied the writer, so this starts afresh. The 122,885 bytes fill ten
    // blocks and put 5 bytes in an eleventh: nine blocks in the first buffer, two in the second.
    w.appendData(big.data(), static_cast<u32>(big.size()));
    c = w.getTbufChain();
    ASSERT_EQ(2, BufferCount(c));
    EXPECT_EQ(9, c->constHead()->blocks());
    EXPECT_EQ(3, c->constHead()->headIndex());
    EXPECT_EQ(2, c->constRest()->constHead()->blocks());
    EXPECT_EQ(big, BytesOf(c));
    c->deleteMe(TBUF_HERE);
}

TEST(PoPrintableTbufChain, PrintAppendAndExtract)
{
    PoPrintableTbufChain* w = NewPrintableTbufChain(TBUF_HERE);
    w->print(u"<%s n=%d>", u"tag", 42);
    w->appendString(u"\u00e9\u20ac");
    PoTbufChain* extra = MakeTbufChain(NewTbuf());
    std::memcpy(extra->extend(4, TBUF_HERE), u"ok", 4);
    w->appendTbufChain(extra);
    w->print(u"!");
    // The first print gives 10 units, the accented letter and the euro sign 2, the added chain 2
    // and the last print 1. In UTF-8 those two characters take 2 and 3 bytes, so the same text
    // comes out as 18 bytes.
    EXPECT_EQ(15u * 2, w->length());
    char out[64];
    EXPECT_EQ(18u, w->extractUtf8(out, sizeof out));
    EXPECT_STREQ("<tag n=42>\xC3\xA9\xE2\x82\xACok!", out);
    // Extraction empties the writer, and a second call still writes the terminator.
    EXPECT_EQ(0u, w->length());
    EXPECT_EQ(0u, w->extractUtf8(out, sizeof out));
    EXPECT_EQ(0, out[0]);

    // A long text is not cut at the first formatting attempt.
    std::u16string longText(5000, u'q');
    w->print(u"[%s]", longText.c_str());
    PoTbufChain* c = w->getTbufChain();
    EXPECT_EQ(u"[" + longText + u"]", TextOf(c));
    c->deleteMe(TBUF_HERE);

    // A block handed over continues to be written after its length; a shared one is not changed.
    PiTbufBlock* shared = NewTbufBlock(100, TBUF_HERE);
    shared->setLength(2);
    std::memcpy(shared->rwData(), u"a", 2);
    // The second reference makes the block shared, so the next print has to put its text
    // elsewhere, and it keeps the block alive for the length check below.
    shared->hold();
    w->appendTbufBlk(shared);
    w->print(u"b");
    c = w->getTbufChain();
    EXPECT_EQ(u"ab", TextOf(c));
    EXPECT_EQ(2u, shared->length());
    shared->release(TBUF_HERE);
    c->deleteMe(TBUF_HERE);

    w->print(u"left behind");
    w->appendTbuf(NewTbuf());
    delete w;  // frees what it still holds
}

// An extension letter whose conversion prints into another writer.
struct NestedPrint final : PixStdioPrintfExtension
{
    // Formats into a writer of its own while the outer print is still running, then copies at most
    // room units to out and returns how many. For the argument 7 the inner text is 14 bytes, so 7
    // units.
    int format(WChar* out, int room, const WChar*, PrintfArgSource& source) override
    {
        const PrintfArg* a = source.next();
        PoPrintableTbufChain inner(TBUF_HERE);
        inner.print(u"inner %d", a ? a->i32 : -1);
        PoTbufChain* c = inner.getTbufChain();
        const u32 bytes = c->chainLength();
        int n = static_cast<int>(bytes / 2) < room ? static_cast<int>(bytes / 2) : room;
        c->copyChainData(0, out, static_cast<u32>(n) * 2);
        c->deleteMe(TBUF_HERE);
        return n;
    }
};

TEST(PoPrintableTbufChain, NestedPrintKeepsTheOuterText)
{
    NestedPrint ext;
    SetStdioPrintfExtension(u'X', &ext);
    PoPrintableTbufChain w(TBUF_HERE);
    // Long text ahead of the nested call means there is plenty of outer output for the inner print
    // to disturb.
    std::u16string pad(2000, u'p');
    w.print(u"%s(%X)%s", pad.c_str(), 7, u"end");
    // Unregistered before ext goes out of scope, as the registration was made with its address.
    SetStdioPrintfExtension(u'X', nullptr);
    PoTbufChain* c = w.getTbufChain();
    EXPECT_EQ(pad + u"(inner 7)end", TextOf(c));
    c->deleteMe(TBUF_HERE);
}

TEST(TbufFormatting, BufferAndChainConversions)
{
    PoTbufChain* c = MakeTbufChain(NewTbuf());
    std::memcpy(c->extend(2, TBUF_HERE), u"h", 2);
    c->append(NewTbuf());
    // "i!" split inside a unit across buffers, behind a skipped byte.
    u8* p = c->rest()->head()->extend(5, TBUF_HERE);
    // 0xFF is the byte to be skipped; the other four are "i" and "!" as little-endian UTF-16
    // units.
    const u8 rest[] = {0xFF, 'i', 0, '!', 0};
    std::memcpy(p, rest, 5);
    c->rest()->head()->setBytesAtFrontToSkip(1, TBUF_HERE);
    WChar out[32];
    SnprintfU(out, 32, u"[%Ts]", c);
    EXPECT_EQ(std::u16string(u"[hi!]"), out);
    SnprintfU(out, 32, u"[%ts]", c->head());  // the first buffer only
    EXPECT_EQ(std::u16string(u"[h]"), out);
    SnprintfU(out, 32, u"<%Ta>", c);
    // %Ta turns each byte into a character, so the zero high bytes show up in the text. The
    // explicit length of 9, which is 8 characters and the terminator, keeps the comparison from
    // stopping at the first zero.
    EXPECT_EQ(std::u16string(u"<h\0i\0!\0>", 9), std::u16string(out, 9));
    EXPECT_EQ(1, SnprintfU(out, 3, u"%Ts", c));  // one character less than the room left
    c->deleteMe(TBUF_HERE);
}

struct Captured final : PixLogCapture
{
    std::vector<std::u16string> lines;
    // Keeps only priority 4 lines of the one facility, so that other logging during a capture does
    // not upset the line count.
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (std::u16string(facility) == u"Tbuf" && priority == 4)
            lines.push_back(message);
    }
};

TEST(LogTbufChain, PiecesOfUpTo512Characters)
{
    DefaultPiTbufBlockMan();  // its start-up lines are logged on the same facility
    Captured cap;
    PixLogCapture* previous = LogSetCapture(&cap);
    // A null chain must log nothing: the two lines counted below both come from the 700-unit text.
    LogTbufChain(nullptr);
    PoPrintableTbufChain w(TBUF_HERE);
    std::u16string text(700, u'z');
    // The markers tell the pieces apart: A opens the first line, and B at 600 falls at index 88 of
    // the second, which holds 188 units.
    text[0] = u'A';
    text[600] = u'B';
    w.appendString(text.c_str());
    PoTbufChain* c = w.getTbufChain();
    LogTbufChain(c);
    // The earlier capture goes back before the first ASSERT, which could leave the function while
    // cap is still installed.
    LogSetCapture(previous);
    ASSERT_EQ(2u, cap.lines.size());
    EXPECT_EQ(text.substr(0, 512), cap.lines[0]);
    EXPECT_EQ(text.substr(512), cap.lines[1]);
    c->deleteMe(TBUF_HERE);
}

std::vector<u8> Encoded(const std::u16string& text)
{
    PoTbufChain* c = MakeTbufChain(NewTbuf());
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Ok, WcharStringEncodeTbufChain(text.data(), static_cast<u32>(text.size()), c));
    std::vector<u8> bytes = BytesOf(c);
    c->deleteMe(TBUF_HERE);
    return bytes;
}

TEST(WcharStringTbufChain, EncodeForms)
{
    EXPECT_EQ(std::vector<u8>{0x00}, Encoded(u""));
    EXPECT_EQ((std::vector<u8>{0x05, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), Encoded(u"\u00e9\u20ac"));
    struct Case
    {
        size_t count;
        std::vector<u8> prefix;
    };
    // 127 is the last length with a one-byte prefix and 128 the first with two. 300 is 0x012C and
    // 20000 is 0x4E20, so their first bytes become 0x81 and 0xCE. The longest text is also written
    // in three pieces, of 8192, 8192 and 3616 bytes.
    const Case cases[] = {{127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {20000, {0xCE, 0x20}}};
    for (const Case& k : cases) {
        const std::vector<u8> bytes = Encoded(std::u16string(k.count, u'a'));
        ASSERT_EQ(k.count + k.prefix.size(), bytes.size());
        EXPECT_TRUE(std::equal(k.prefix.begin(), k.prefix.end(), bytes.begin())) << k.count;
        EXPECT_EQ('a', bytes.back());
    }
    PoTbufChain* c = MakeTbufChain(NewTbuf());
    std::u16string tooLong(11000, u'\u20ac');  // 33,000 bytes
    EXPECT_EQ(Error, WcharStringEncodeTbufChain(tooLong.data(), 11000, c));
    EXPECT_EQ(0u, c->chainLength());
    c->deleteMe(TBUF_HERE);
}

PoTbufChain* ChainOfBytes(const std::vector<u8>& bytes)
{
    PoTbufChain* c = MakeTbufChain(NewTbuf());
    // Two-byte blocks, so that strings run across blocks and buffers.
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // An odd count ends in a one-byte block: 5 bytes give blocks of 2, 2 and 1.
        const u32 n = static_cast<u32>(bytes.size() - i < 2 ? bytes.size() - i : 2);
        PoTbuf* last = c->lastTbuf();
        // A buffer has only so many slots for blocks; once none is free at the tail, the chain
        // grows by another buffer.
        if (last->tailRoom() == 0) {
            c->append(NewTbuf());
            last = c->lastTbuf();
        }
        PiTbufBlock* b = NewTbufBlock(n, TBUF_HERE);
        std::memcpy(b->rwData(), bytes.data() + i, n);
        last->addTail(b);
    }
    return c;
}

TEST(WcharStringTbufChain, DecodeRoundTripAndShortChains)
{
    // 200 two-byte characters make 400 UTF-8 bytes, or 0x0190, so the prefix is 0x81 0x90. The
    // second string behind it shows that decoding takes no more than its own bytes.
    std::u16string long1(200, u'\u00e9');
    std::vector<u8> wire = Encoded(long1);
    const std::vector<u8> second = Encoded(u"next");
    wire.insert(wire.end(), second.begin(), second.end());
    PoTbufChain* c = ChainOfBytes(wire);
    bool ok = true;
    std::u16string text;
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(long1, text);
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u"next", text);
    EXPECT_EQ(nullptr, c);
    // c is null by now, which has to count as a failure and not as an empty string.
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_FALSE(ok);

    // The empty text, with or without data after it.
    c = ChainOfBytes({0x00});
    // Set again by hand, because the decoder only ever clears it.
    ok = true;
    text = u"old";
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u"", text);
    EXPECT_EQ(nullptr, c);
    // The last two bytes are a complete second string and must stay in the chain.
    c = ChainOfBytes({0x00, 0x01, 'x'});
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u"", text);
    EXPECT_EQ(2u, TbufChainLength(c));
    c->deleteMe(TBUF_HERE);

    // Only 0x85: unchanged.
    c = ChainOfBytes({0x85});
    // The top bit announces a second length byte that is not there, so nothing may be removed yet.
    PoTbuf* head = c->head();
    ok = true;
    EXPECT_EQ(c, WcharStringDecodeTbufChain(c, text, ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(head, c->head());
    EXPECT_EQ(1u, c->chainLength());
    c->deleteMe(TBUF_HERE);

    // 0x05 and three bytes: the three bytes come back.
    c = ChainOfBytes({0x05, 'a', 'b', 'c'});
    ok = true;
    text = u"kept";
    c = WcharStringDecodeTbufChain(c, text, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(u"kept", text);
    // Five bytes were promised and three are left: the prefix is used up, the text bytes are not.
    EXPECT_EQ((std::vector<u8>{'a', 'b', 'c'}), BytesOf(c));
    c->deleteMe(TBUF_HERE);

    // A prefix alone.
    c = ChainOfBytes({0x03});
    ok = true;
    // Removing the prefix takes the chain's only byte, so null comes back and there is nothing to
    // delete.
    EXPECT_EQ(nullptr, WcharStringDecodeTbufChain(c, text, ok));
    EXPECT_FALSE(ok);
}

}  // namespace

namespace {

// Strings of random units (surrogate halves included) round-trip through chains cut into blocks of
// random sizes; every prefix of the wire bytes reads as a short string without reading past it.
TEST(WcharStringTbufChain, RandomRoundTripsAndCuts)
{
    // A fixed seed draws the same numbers on every run, so a failing round can be repeated.
    u32 seed = 12345;
    auto next = [&seed](u32 bound) {
        // The product wraps modulo 2^32. The low 8 bits are shifted out because in such a
        // generator they repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 40; ++round) {
        // At most 399 units of up to 3 bytes each, 1197 bytes, so the text always fits the wire
        // form.
        std::u16string text(next(400), u'\0');
        // About one unit in four comes from the whole 16-bit range, zero included; the others lie
        // between 0x20 and 0x7F.
        for (auto& c : text)
            c = static_cast<char16_t>(next(4) == 0 ? next(0x10000) : 0x20 + next(0x60));
        PoTbufChain* c = MakeTbufChain(NewTbuf());
        ASSERT_EQ(Ok, WcharStringEncodeTbufChain(text.data(), static_cast<u32>(text.size()), c));
        const std::vector<u8> wire = BytesOf(c);
        c->deleteMe(TBUF_HERE);

        // Whole, in random blocks.
        PoTbufChain* parts = MakeTbufChain(NewTbuf());
        for (size_t i = 0; i < wire.size();) {
            const u32 n = static_cast<u32>(std::min<size_t>(1 + next(50), wire.size() - i));
            std::memcpy(parts->extend(n, TBUF_HERE), wire.data() + i, n);
            // Starting a new buffer after a third of the pieces, on average, can also leave an
            // empty one at the chain's end.
            if (next(3) == 0)
                parts->append(NewTbuf());
            i += n;
        }
        bool ok = true;
        std::u16string got;
        EXPECT_EQ(nullptr, WcharStringDecodeTbufChain(parts, got, ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(text, got);

        // Cut short.
        const u32 cut = static_cast<u32>(next(static_cast<u32>(wire.size())));
        if (cut == 0)
            continue;
        PoTbufChain* shortChain = MakeTbufChain(NewTbuf());
        std::memcpy(shortChain->extend(cut, TBUF_HERE), wire.data(), cut);
        ok = true;
        got = u"unchanged";
        PoTbufChain* rest = WcharStringDecodeTbufChain(shortChain, got, ok);
        const bool emptyText = wire[0] == 0;
        if (!emptyText) {
            EXPECT_FALSE(ok) << cut;
            EXPECT_EQ(u"unchanged", got);
        }
        // What remains depends on the cut: the chain unchanged, the chain without its prefix, or
        // null when the cut fell right after the prefix.
        TbufChainDelete(rest, TBUF_HERE);
    }
}

}  // namespace
