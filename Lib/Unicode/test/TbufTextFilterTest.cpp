/*
 * Checks three streaming text filters, UCS-2 to UTF-8, UTF-8 to UCS-2 and ISO to UCS-2, by
 * comparing their output with reference conversions of the whole input. Helpers pack byte vectors
 * into buffers or chains, which go either through a filter's doTbuf() into a collecting sink or
 * through a one-shot convert function. A table of filter kinds lets the same checks run on all
 * three. Ownership follows the result of a write: a buffer that was accepted is gone, while a
 * refused one still belongs to the caller. Pending input lives in the filter until it is
 * completed, reset or deleted.
 */
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include "Tbuf/PiTbufFilter.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Takes ints so that a value computed at run time, such as i % 2 ? 0xFF : 0xFE, is not rejected as
// a narrowing conversion inside the braces.
Bytes B(std::initializer_list<int> values)
{
    Bytes v;
    for (int x : values)
        v.push_back(static_cast<u8>(x));
    return v;
}

// Writes the low byte first whatever the host's byte order, so U+20AC becomes 0xAC, 0x20.
Bytes Utf16(const std::u16string& text)
{
    Bytes v;
    for (char16_t c : text) {
        v.push_back(static_cast<u8>(c & 0xFF));
        v.push_back(static_cast<u8>(c >> 8));
    }
    return v;
}

// Reference conversions of a whole stream.
Bytes RefUcs2ToUtf8(const Bytes& in)
{
    std::u16string units;
    // The bound i + 1 leaves out a trailing odd byte, as the filter does when the stream ends
    // inside a unit.
    for (size_t i = 0; i + 1 < in.size(); i += 2)
        units.push_back(static_cast<char16_t>(in[i] | in[i + 1] << 8));
    // Three bytes are the most one 16-bit unit needs in UTF-8, so the conversion cannot run out of
    // room; the vector is cut to the real length afterwards.
    Bytes out(units.size() * 3);
    const u32 n = ConvertWcharToUtf8(reinterpret_cast<char*>(out.data()), static_cast<u32>(out.size()),
                                     units.data(), static_cast<u32>(units.size()));
    out.resize(n);
    return out;
}

Bytes RefUtf8ToUcs2(const Bytes& in)
{
    // Every unit produced uses up at least one input byte, so as many units as there are bytes is
    // enough.
    std::u16string units(in.size(), 0);
    const u32 n = ConvertUtf8ToWchar(units.data(), static_cast<u32>(units.size()),
                                     reinterpret_cast<const char*>(in.data()), static_cast<u32>(in.size()));
    units.resize(n);
    return Utf16(units);
}

// Each byte is its own code point, so it becomes the low byte of a unit whose high byte is zero.
Bytes RefIsoToUcs2(const Bytes& in)
{
    Bytes out;
    for (u8 b : in) {
        out.push_back(b);
        out.push_back(0);
    }
    return out;
}

// A buffer holding the bytes, in blocks of at most blockSize bytes; with skip, the first block
// starts with skip junk bytes that the buffer skips.
PoTbuf* BufferOf(const Bytes& bytes, u32 blockSize = 1024, u32 skip = 0)
{
    PoTbuf* t = NewTbuf();
    size_t from = 0;
    bool first = true;
    // The body runs at least once, so empty input still gives a buffer with one block, of length
    // skip.
    do {
        const u32 junk = first ? skip : 0;
        const size_t n = std::min<size_t>(bytes.size() - from, blockSize);
        // Junk comes on top of blockSize: 8 bytes with blockSize 3 and skip 5 give blocks of 8, 3
        // and 2 bytes.
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(junk + n), TBUF_HERE);
        // A recognisable filler makes a filter that reads skipped bytes produce output that
        // differs from the reference.
        std::memset(b->rwData(), 0xEE, junk);
        // An empty vector may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (n)
            std::memcpy(b->rwData() + junk, bytes.data() + from, n);
        t->addTail(b);
        from += n;
        first = false;
    } while (from < bytes.size());
    if (skip)
        t->setBytesAtFrontToSkip(skip, TBUF_HERE);
    return t;
}

// Spreads the input over several buffers of up to four blocks each, so that conversions also cross
// buffer borders. Empty input gives a null chain.
PoTbufChain* ChainOf(const Bytes& bytes, u32 blockSize = 1024)
{
    PoTbufChain* chain = nullptr;
    for (size_t from = 0; from < bytes.size(); from += 4 * blockSize) {
        const Bytes part(bytes.begin() + from, bytes.begin() + std::min(bytes.size(), from + 4 * blockSize));
        TbufChainAppend(&chain, MakeTbufChain(BufferOf(part, blockSize)));
    }
    return chain;
}

Bytes BytesOf(const PoTbufChain* c)
{
    Bytes v(TbufChainLength(c));
    if (!v.empty())
        c->copyChainData(0, v.data(), static_cast<u32>(v.size()));
    return v;
}

// Block lengths of each buffer of a chain.
std::vector<std::vector<u32>> Shape(const PoTbufChain* c)
{
    std::vector<std::vector<u32>> shape;
    for (const PoTbuf* t = c ? c->constHead() : nullptr; t; t = t->next()) {
        shape.emplace_back();
        for (int i = 0; i < t->blocks(); ++i)
            shape.back().push_back(t->block(i)->length());
    }
    return shape;
}

// Downstream sink that keeps what it is given; it can be told to refuse.
class CollectingSink final : public PiTbufSink
{
public:
    ~CollectingSink() { clear(); }

    // Returning false leaves the buffer untouched with the caller; returning true takes it into
    // the chain, which clear() deletes. Refused offers are counted too.
    bool doTbuf(PoTbuf* tbuf) override
    {
        ++offers;
        if (refuse)
            return false;
        EXPECT_EQ(tbuf->bytesAtFrontToSkip(), 0u);
        std::vector<u32> blocks;
        for (int i = 0; i < tbuf->blocks(); ++i)
            blocks.push_back(tbuf->block(i)->length());
        shapes.push_back(blocks);
        // Unlinks the buffer first, so that the chain made from it holds this one buffer and
        // nothing that followed it.
        tbuf->setNext(nullptr);
        TbufChainAppend(&chain, MakeTbufChain(tbuf));
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* l) override { listener = l; }
    Name name() override { return Name(u"CollectingSink"); }

    Bytes take()
    {
        Bytes b = BytesOf(chain);
        clear();
        return b;
    }
    // Leaves offers alone, so that count runs on across calls of take(). The shapes do go, so a
    // test must look at them before it takes the bytes.
    void clear()
    {
        TbufChainDelete(chain, TBUF_HERE);
        chain = nullptr;
        shapes.clear();
    }

    PoTbufChain* chain = nullptr;
    std::vector<std::vector<u32>> shapes;
    int offers = 0;
    bool refuse = false;
    PiTbufSinkListener* listener = nullptr;
};

// One row per filter. The const char* and int parameters are both supplied by TBUF_HERE.
struct FilterKind
{
    const char* name;
    PiTbufFilter* (*make)(const char*, int);
    PoTbufChain* (*convert)(PoTbufChain*, const char*, int);
    Bytes (*reference)(const Bytes&);
};

// The names are compared with what the filters report, and tests pick out the UCS-2 to UTF-8 row
// by its name or its reference function, so changing either here affects those tests.
const FilterKind Kinds[] = {
    {"Ucs2ToUtf8Filter", RealNewUcs2ToUtf8Filter, RealConvertUcs2ToUtf8, RefUcs2ToUtf8},
    {"Utf8ToUcs2Filter", RealNewUtf8ToUcs2Filter, RealConvertUtf8ToUcs2, RefUtf8ToUcs2},
    {"IsoToUcs2Filter", RealNewIsoToUcs2Filter, RealConvertIsoToUcs2, RefIsoToUcs2},
};

// Blocks and buffers in use on this thread, to find what a filter failed to release.
struct InUse
{
    // Takes the counts at construction; a test keeps one from before and compares it with a fresh
    // one.
    InUse() : blocks(DefaultPiTbufBlockMan()->blocksInUse()), tbufs(DefaultTbufMan()->tbufsInUse()) {}
    bool operator==(const InUse& o) const { return blocks == o.blocks && tbufs == o.tbufs; }
    int blocks;
    unsigned tbufs;
};

// Writes the bytes through the filter in pieces of the given lengths; all of the output.
Bytes FeedInPieces(PiTbufFilter* f, CollectingSink& sink, const Bytes& in, const std::vector<size_t>& pieces)
{
    size_t from = 0;
    for (size_t n : pieces) {
        const Bytes part(in.begin() + from, in.begin() + from + n);
        // Short pieces get blocks of 3 bytes, so two-byte units and longer sequences also straddle
        // block borders within a single write.
        const u32 blockSize = std::max<u32>(3, static_cast<u32>((n + 7) / 8));  // at most 8 blocks
        // The skip cycles through 0, 1 and 2 with the position in the stream. A piece of length 0
        // must be accepted as well.
        EXPECT_TRUE(f->tbufSink()->doTbuf(BufferOf(part, blockSize, static_cast<u32>(from % 3))));
        from += n;
    }
    EXPECT_EQ(from, in.size());
    return sink.take();
}

TEST(TbufTextFilter, UcsInputSplitAfterAnOddByte)
{
    CollectingSink sink;
    PiTbufFilter* f = NewUcs2ToUtf8Filter();
    f->setTbufSink(&sink);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({'a', 0, 0xAC}))));
    EXPECT_EQ(sink.take(), B({'a'}));
    // The held 0xAC is the low byte and 0x20 the high one, giving unit 0x20AC, which is three
    // bytes in UTF-8.
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0x20}))));
    EXPECT_EQ(sink.take(), B({0xE2, 0x82, 0xAC}));
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0xE9}))));
    EXPECT_EQ(sink.offers, 2);  // nothing to hand on
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0x00, 'b', 0}))));
    EXPECT_EQ(sink.take(), B({0xC3, 0xA9, 'b'}));
    f->deleteMe();
}

TEST(TbufTextFilter, Utf8SequenceSplitAcrossWritesIsDecodedOnce)
{
    CollectingSink sink;
    PiTbufFilter* f = NewUtf8ToUcs2Filter();
    f->setTbufSink(&sink);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({'x', 0xE2}))));
    EXPECT_EQ(sink.take(), B({'x', 0}));
    // Still one byte short of a three-byte sequence: the write succeeds, but nothing is offered
    // downstream. The 0xAC that follows completes U+20AC.
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0x82}))));
    EXPECT_EQ(sink.offers, 1);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0xAC, 'y'}))));
    EXPECT_EQ(sink.take(), B({0xAC, 0x20, 'y', 0}));
    f->deleteMe();
}

TEST(TbufTextFilter, Ucs2ToUtf8BlocksCloseWithFewerThanThreeBytesOfRoom)
{
    // 700 characters of 3 bytes make 2100. A 1024-byte block takes 341 of them, 1023 bytes, and
    // the one byte left cannot hold another, so the blocks are 1023, 1023 and 54.
    const Bytes in = Utf16(std::u16string(700, u'\u20AC'));
    PoTbufChain* out = ConvertUcs2ToUtf8(ChainOf(in));
    EXPECT_EQ(Shape(out), (std::vector<std::vector<u32>>{{1023, 1023, 54}}));
    EXPECT_EQ(BytesOf(out), RefUcs2ToUtf8(in));
    EXPECT_EQ(BytesOf(out).size(), 2100u);
    TbufChainDelete(out, TBUF_HERE);
}

TEST(TbufTextFilter, IsoToUcs2FillsWholeBlocks)
{
    Bytes in(600);
    // Since 7 is odd, the products run through all 256 byte values, including zero and those above
    // 0x7F.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<u8>(i * 7);
    PoTbufChain* out = ConvertIsoToUcs2(ChainOf(in));
    EXPECT_EQ(Shape(out), (std::vector<std::vector<u32>>{{1024, 176}}));
    EXPECT_EQ(BytesOf(out), RefIsoToUcs2(in));
    TbufChainDelete(out, TBUF_HERE);
}

TEST(TbufTextFilter, LongAndInvalidUtf8Sequences)
{
    // Sequences of four bytes or more become a single U+00FE and are consumed whole, so the letter
    // after them survives. Two-byte results come from the low bits alone: 0xC3, 'A' gives 3 << 6 |
    // 1 = 0xC1. A value that would fit a shorter form is refused, so 0xE0 0x80 0xAF, which is
    // 0x2F, fails while 0x0800 is the smallest three-byte value accepted.
    struct Case
    {
        Bytes in;
        std::u16string out;
    } cases[] = {
        {B({0xF0, 0x9F, 0x98, 0x80}), u"\u00FE"},
        {B({0xF8, 0x80, 0x80, 0x80, 0x80, 'a'}), u"\u00FEa"},
        {B({0xFC, 0x80, 0x80, 0x80, 0x80, 0x80, 'b'}), u"\u00FEb"},
        // 0xFE and 0xFF stand alone: each is one bad character and the next byte starts afresh.
        {B({'a', 0xFE, 0xFF, 'b', 0xFE, 0xC3, 0xA9}), u"a\u00FE\u00FEb\u00FE\u00E9"},
        {B({0xC3, 'A'}), u"\u00C1"},  // continuation bytes are not checked
        {B({0x85, 0x80}), u"\u0140"},  // a stray continuation byte leads a pair
        // Overlong forms are refused whole, whatever the lead byte.
        {B({0xC0, 0xAF, 'c'}), u"\u00FEc"},
        {B({0x80, 0x80}), u"\u00FE"},
        {B({0xE0, 0x80, 0xAF}), u"\u00FE"},
        {B({0xE0, 0xA0, 0x80}), u"\u0800"},
        {B({'a', 0xE2, 0x82}), u"a"},  // a sequence cut by the end is dropped
    };
    for (const Case& c : cases) {
        PoTbufChain* out = ConvertUtf8ToUcs2(ChainOf(c.in));
        EXPECT_EQ(BytesOf(out), Utf16(c.out));
        // Comparing with the reference as well ties it to the hand-written results, which the
        // chunking tests depend on.
        EXPECT_EQ(BytesOf(out), RefUtf8ToUcs2(c.in));
        TbufChainDelete(out, TBUF_HERE);
    }

    // A long run of 0xFE and 0xFF, written one byte at a time, never holds anything back.
    CollectingSink sink;
    PiTbufFilter* f = NewUtf8ToUcs2Filter();
    f->setTbufSink(&sink);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({i % 2 ? 0xFF : 0xFE}))));
    EXPECT_EQ(sink.offers, 100);
    EXPECT_EQ(sink.take(), Utf16(std::u16string(100, u'\u00FE')));
    f->deleteMe();
}

TEST(TbufTextFilter, EmptyOrIncompleteInputConvertsToNull)
{
    for (const FilterKind& k : Kinds) {
        const InUse before;
        EXPECT_EQ(k.convert(nullptr, TBUF_HERE), nullptr) << k.name;
        // The counts match afterwards only if the conversion releases the input chain even when it
        // returns null.
        EXPECT_EQ(k.convert(MakeTbufChain(BufferOf({})), TBUF_HERE), nullptr) << k.name;
        EXPECT_TRUE(InUse() == before) << k.name;
    }
    EXPECT_EQ(ConvertUcs2ToUtf8(ChainOf(B({'a'}))), nullptr);
    EXPECT_EQ(ConvertUtf8ToUcs2(ChainOf(B({0xE2, 0x82}))), nullptr);

    // An odd number of UCS-2 bytes: every complete unit, the last byte dropped.
    PoTbufChain* out = ConvertUcs2ToUtf8(ChainOf(B({'o', 0, 'k', 0, '!'})));
    EXPECT_EQ(BytesOf(out), B({'o', 'k'}));
    TbufChainDelete(out, TBUF_HERE);
}

// A small corpus with every kind of sequence, fed in every possible chunking.
TEST(TbufTextFilter, EveryChunkingGivesTheOutputOfOnePiece)
{
    // The 14 bytes end on a complete sequence for UTF-8 and on a complete unit for UCS-2, so no
    // filter has input pending at the end.
    const Bytes corpus = B({'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xFE, 0x00, 0xD8, 0x3D});
    const size_t n = corpus.size();
    for (const FilterKind& k : Kinds) {
        const Bytes want = k.reference(corpus);
        CollectingSink sink;
        PiTbufFilter* f = k.make(TBUF_HERE);
        f->setTbufSink(&sink);
        EXPECT_EQ(FeedInPieces(f, sink, corpus, {n}), want) << k.name;
        // Bit i - 1 of the mask cuts before byte i, so 13 bits cover all 8192 chunkings. Mask 5
        // cuts at 1 and 3 and gives pieces of 1, 2 and 11 bytes.
        for (u32 mask = 0; mask < (1u << (n - 1)); ++mask) {
            std::vector<size_t> pieces;
            size_t last = 0;
            for (size_t i = 1; i < n; ++i) {
                if (mask & (1u << (i - 1))) {
                    pieces.push_back(i - last);
                    last = i;
                }
            }
            pieces.push_back(n - last);
            // Starts a new stream but keeps the sink attached, so setTbufSink() is not needed
            // again.
            f->reset();
            ASSERT_EQ(FeedInPieces(f, sink, corpus, pieces), want) << k.name << " chunking " << mask;
        }
        f->deleteMe();
    }
}

TEST(TbufTextFilter, RandomChunkingsOfLargerText)
{
    // The fixed seed makes every run use the same text and the same pieces.
    std::mt19937 rng(7);
    Bytes text;
    const std::u16string sample = u"Grüße, 世界! \u20AC\U0001F600 plain ASCII text\n";
    for (int i = 0; i < 400; ++i) {
        Bytes piece = RefUcs2ToUtf8(Utf16(sample));
        text.insert(text.end(), piece.begin(), piece.end());
        // A stray byte may be a lead byte that swallows the start of the next sentence, so
        // malformed sequences occur throughout the text.
        text.push_back(static_cast<u8>(rng()));
    }
    for (const FilterKind& k : Kinds) {
        const Bytes want = k.reference(text);
        CollectingSink sink;
        PiTbufFilter* f = k.make(TBUF_HERE);
        f->setTbufSink(&sink);
        for (int round = 0; round < 20; ++round) {
            std::vector<size_t> pieces;
            for (size_t left = text.size(); left;) {
                // The length can be 0, which adds empty writes to the mix.
                const size_t p = std::min<size_t>(left, rng() % 3000);
                pieces.push_back(p);
                left -= p;
            }
            f->reset();
            ASSERT_EQ(FeedInPieces(f, sink, text, pieces), want) << k.name << " round " << round;
        }
        f->deleteMe();
    }
}

TEST(TbufTextFilter, LargeWritesAreHandedOnInFullBuffers)
{
    Bytes in(20000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<u8>('a' + i % 26);
    CollectingSink sink;
    PiTbufFilter* f = NewIsoToUcs2Filter();
    f->setTbufSink(&sink);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(in, 5000)));
    ASSERT_GT(sink.shapes.size(), 1u);
    size_t blocks = 0;
    for (size_t i = 0; i < sink.shapes.size(); ++i) {
        const std::vector<u32>& s = sink.shapes[i];
        EXPECT_LE(s.size(), 12u);
        for (size_t j = 0; j < s.size(); ++j) {
            // Only the very last block of the last buffer may be partly filled.
            if (i + 1 < sink.shapes.size() || j + 1 < s.size()) {
                EXPECT_EQ(s[j], 1024u);
            }
        }
        // Every buffer but the last is handed on as soon as it is full.
        if (i + 1 < sink.shapes.size()) {
            EXPECT_EQ(s.size(), sink.shapes[0].size());
        }
        blocks += s.size();
    }
    // Rounds up: 40000 output bytes fill 39 blocks and leave 64 bytes for a fortieth.
    EXPECT_EQ(blocks, (in.size() * 2 + 1023) / 1024);
    EXPECT_EQ(sink.take(), RefIsoToUcs2(in));
    f->deleteMe();
}

TEST(TbufTextFilter, RefusalByTheDownstreamSink)
{
    for (const FilterKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        // After a refusal this filter stays failed until reset(), whereas the other two can simply
        // be given the same buffer again.
        const bool remembers = std::string(k.name) == "Ucs2ToUtf8Filter";
        // For the byte-oriented filters the first write ends in 0xC3, so the UTF-8 filter has a
        // lead byte pending when the refusal comes.
        const Bytes first = k.reference == RefUcs2ToUtf8 ? Utf16(u"h\u00E9") : B({'h', 0xC3});
        const Bytes second = k.reference == RefUcs2ToUtf8 ? Utf16(u"llo") : B({0xA9, 'l', 'o'});
        Bytes whole = first;
        whole.insert(whole.end(), second.begin(), second.end());

        CollectingSink sink;
        PiTbufFilter* f = k.make(TBUF_HERE);
        f->setTbufSink(&sink);
        ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(first)));
        // Must come before the counts are taken, or the collected output would be included. The
        // final comparison then also shows that a filter holds no blocks or buffers between
        // writes.
        Bytes got = sink.take();

        const InUse before;
        PoTbuf* in = BufferOf(second);
        sink.refuse = true;
        EXPECT_FALSE(f->tbufSink()->doTbuf(in));  // the input stays with the caller
        EXPECT_EQ(f->hasFailed(), remembers);
        sink.refuse = false;
        if (remembers) {
            // The sink is willing again, yet the failed filter still refuses, so the buffer has to
            // be deleted here.
            EXPECT_FALSE(f->tbufSink()->doTbuf(in));
            f->reset();
            EXPECT_FALSE(f->hasFailed());
            in->deleteMe(TBUF_HERE);
            // reset() began a new stream, so the earlier output no longer counts and the whole
            // text is written again.
            got.clear();
            ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(whole)));
        } else {
            // The pending input is as it was before the refused write, which can be repeated.
            ASSERT_TRUE(f->tbufSink()->doTbuf(in));
        }
        const Bytes rest = sink.take();
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, k.reference(whole));
        f->deleteMe();
        EXPECT_TRUE(InUse() == before);
    }
}

TEST(TbufTextFilter, WithoutASinkAWriteIsRefused)
{
    for (const FilterKind& k : Kinds) {
        PiTbufFilter* f = k.make(TBUF_HERE);
        PoTbuf* in = BufferOf(B({'a', 0}));
        EXPECT_FALSE(f->tbufSink()->doTbuf(in)) << k.name;
        in->deleteMe(TBUF_HERE);
        f->deleteMe();
    }
}

TEST(TbufTextFilter, ResetDropsPendingInput)
{
    CollectingSink sink;
    PiTbufFilter* f = NewUtf8ToUcs2Filter();
    f->setTbufSink(&sink);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({0xE2, 0x82}))));
    // Without this, 'A' would be taken as the third byte, as continuation bytes are not checked,
    // and the output would be U+2081.
    f->reset();
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({'A'}))));
    EXPECT_EQ(sink.take(), B({'A', 0}));
    f->deleteMe();

    f = NewUcs2ToUtf8Filter();
    f->setTbufSink(&sink);
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({'x'}))));
    // Setting the sink, even the same one, drops the pending 'x'; otherwise it would pair with 'y'
    // as unit 0x7978.
    f->setTbufSink(&sink);  // starts afresh
    ASSERT_TRUE(f->tbufSink()->doTbuf(BufferOf(B({'y', 0}))));
    EXPECT_EQ(sink.take(), B({'y'}));
    f->deleteMe();
}

TEST(TbufTextFilter, NamesAndListener)
{
    for (const FilterKind& k : Kinds) {
        PiTbufFilter* f = k.make(TBUF_HERE);
        EXPECT_EQ(std::u16string(f->name().text()), std::u16string(f->tbufSink()->name().text()));
        std::u16string want;
        for (const char* p = k.name; *p; ++p)
            want.push_back(static_cast<char16_t>(*p));
        EXPECT_EQ(std::u16string(f->name().text()), want);

        // Only the UCS-2 to UTF-8 filter passes a listener on to its sink.
        CollectingSink sink;
        f->setTbufSink(&sink);
        // Only the address matters: the sink stores the pointer and the test compares it.
        PiTbufSinkListener* listener = reinterpret_cast<PiTbufSinkListener*>(&sink);
        f->tbufSink()->setTbufSinkListener(listener);
        EXPECT_EQ(sink.listener, k.reference == RefUcs2ToUtf8 ? listener : nullptr) << k.name;
        f->deleteMe();
    }
}

TEST(TbufTextFilter, BytesSkippedAtTheFrontAreNotInput)
{
    for (const FilterKind& k : Kinds) {
        const Bytes in = B({'s', 0, 'k', 0, 'i', 0, 'p', 0});
        // The first block holds 5 junk bytes and 3 of input, so the unit for 'k' is split between
        // the first two blocks.
        PoTbufChain* out = k.convert(MakeTbufChain(BufferOf(in, 3, 5)), TBUF_HERE);
        EXPECT_EQ(BytesOf(out), k.reference(in)) << k.name;
        TbufChainDelete(out, TBUF_HERE);
    }
}

}  // namespace
