// The null sink, the stdio sink and source, the filter wrapper and Base64 on chains.
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoStdioTbufSink.h"
#include "Tbuf/TbufChainBase64.h"
#include "Tbuf/TbufFilterWrapper.h"
#include "TbufTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Counts the blocks and buffers in use on this thread, to check that nothing leaked.
class TbufBalance
{
public:
    // Has to be constructed before the test allocates anything, since the counts at this moment
    // are what balanced() compares with.
    TbufBalance() : blocks_(BlocksInUse()), tbufs_(DefaultTbufMan()->tbufsInUse()) {}
    bool balanced() const { return BlocksInUse() == blocks_ && DefaultTbufMan()->tbufsInUse() == tbufs_; }

private:
    int blocks_;
    unsigned tbufs_;
};

// A buffer of one block holding the bytes.
PoTbuf* BufferWith(const std::string& bytes)
{
    PoTbuf* t = NewTbuf();
    PiTbufBlock* b = NewTbufBlock(static_cast<u32>(bytes.size()), TBUF_HERE);
    // Copies by index up to size(), so zero bytes within the text are kept, as the UTF-16 tests
    // need.
    for (size_t i = 0; i < bytes.size(); ++i)
        b->rwData()[i] = static_cast<u8>(bytes[i]);
    t->addTail(b);
    return t;
}

// A chain of one buffer per text.
PoTbufChain* ChainOfTexts(std::initializer_list<std::string> texts)
{
    PoTbufChain* chain = nullptr;
    for (const std::string& s : texts)
        TbufChainAppend(&chain, MakeTbufChain(BufferWith(s)));
    return chain;
}

std::string TextOf(const PoTbufChain* chain)
{
    const std::vector<u8> v = BytesOf(chain);
    // Built from a range and not from a C string, so zero bytes do not end it early.
    return std::string(v.begin(), v.end());
}

// UTF-16 bytes of ASCII text.
std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        // Low byte first, then a zero high byte: "TQ" becomes the bytes 'T', 0, 'Q', 0.
        out += c;
        out += '\0';
    }
    return out;
}

// The chain's UTF-16 text narrowed back to ASCII.
std::string Ascii(const PoTbufChain* chain)
{
    const std::string bytes = TextOf(chain);
    std::string out;
    // Keeps the low byte of each pair and drops the high one unchecked; an odd byte at the end is
    // left out.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += bytes[i];
    return out;
}

TEST(TbufSinkNull, DeletesWhatItGets)
{
    TbufBalance balance;
    PiTbufSink* sink = TbufSinkNull();
    // Repeated calls give the same sink, so the test has nothing to delete.
    EXPECT_EQ(sink, TbufSinkNull());
    EXPECT_EQ(std::u16string(sink->name().text()), u"TbufSinkNullImpl");
    // Answering true means the sink took the buffer, and the balance at the end shows that it was
    // freed.
    EXPECT_TRUE(sink->doTbuf(BufferWith("abc")));
    sink->setTbufSinkListener(nullptr);
    EXPECT_TRUE(balance.balanced());
}

TEST(StdioTbufSink, WritesDataInOrderAndDeletesBuffers)
{
    TbufBalance balance;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    PoStdioTbufSink* stdioSink = NewStdioTbufSink();
    stdioSink->setFile(file);
    PiTbufSink* sink = stdioSink->myPiTbufSink();
    EXPECT_EQ(std::u16string(sink->name().text()), u"StdioTbufSink");

    // A buffer of several blocks longer than one write piece, with bytes skipped at its front.
    PoTbuf* big = BufferOf({4000, 4000, 1500});
    big->setBytesAtFrontToSkip(10, TBUF_HERE);
    // Read before the buffer is offered, because the sink deletes it. The 10 skipped bytes are not
    // part of it, which leaves 9490 to be written.
    const std::vector<u8> expected = BytesOf(big);
    EXPECT_TRUE(sink->doTbuf(big));
    EXPECT_TRUE(sink->doTbuf(BufferWith("tail")));
    stdioSink->deleteMe();
    EXPECT_TRUE(balance.balanced());

    // The stream is still usable after the sink was deleted: closing it remains the caller's task.
    // Rewinding also flushes what was written before the read starts.
    std::rewind(file);
    // One byte more than expected, so that surplus output would show up in the count read.
    std::vector<u8> written(expected.size() + 4 + 1);
    const size_t n = std::fread(written.data(), 1, written.size(), file);
    std::fclose(file);
    ASSERT_EQ(n, expected.size() + 4);
    written.resize(n);
    std::vector<u8> all = expected;
    for (char c : std::string("tail"))
        all.push_back(static_cast<u8>(c));
    EXPECT_EQ(written, all);
}

TEST(StdioTbufSink, FailedWriteRefusesTheBuffer)
{
    TbufBalance balance;
    // On Linux, writes to this device fail as if the disk were full.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the failure reaches the write itself. With one, the few bytes would be
    // accepted and the error would appear only at a later flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    PoStdioTbufSink* stdioSink = NewStdioTbufSink();
    stdioSink->setFile(full);
    PoTbuf* tbuf = BufferWith("not written");
    EXPECT_FALSE(stdioSink->myPiTbufSink()->doTbuf(tbuf));
    // Still the caller's, with every byte that did not reach the stream.
    const std::vector<u8> left = BytesOf(tbuf);
    EXPECT_EQ(std::string(left.begin(), left.end()), "not written");
    // The sink refused the buffer, so freeing it falls to the test.
    tbuf->deleteMe(TBUF_HERE);
    stdioSink->deleteMe();
    std::fclose(full);
    EXPECT_TRUE(balance.balanced());
}

// Takes buffers until it has taken limit of them, then refuses.
class LimitedSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        ++offers;
        // The offer is counted before the limit is checked, so refused offers show in offers but
        // not in lengths.
        if (lengths.size() >= limit)
            return false;
        lengths.push_back(tbuf->length());
        tbuf->setNext(nullptr);
        TbufChainAppend(&kept, PoTbufChain::fromTbuf(tbuf));
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* l) override { listener = l; }
    Name name() override { return Name(u"LimitedSink"); }
    ~LimitedSink() { TbufChainDelete(kept, TBUF_HERE); }

    size_t limit = 1000;
    int offers = 0;
    std::vector<u32> lengths;
    PoTbufChain* kept = nullptr;
    PiTbufSinkListener* listener = nullptr;
};

TEST(StdioTbufSource, ReadsThousandBytePiecesAndResumesOnReady)
{
    TbufBalance balance;
    std::string content;
    for (int i = 0; i < 2500; ++i)
        content += static_cast<char>('a' + i % 26);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    {
        // The sink lives in an inner scope because its destructor frees the buffers it kept, and
        // that has to happen before the balance is checked. It also outlives the source, which
        // clears the sink's listener when it is deleted.
        LimitedSink sink;
        sink.limit = 1;
        PoStdioTbufSource* source = NewStdioTbufSource();
        source->setTbufSink(&sink);
        ASSERT_NE(sink.listener, nullptr);
        source->setFile(file);
        source->pump();
        EXPECT_EQ(sink.lengths, (std::vector<u32>{1000}));
        // The first piece was taken and the second refused. The source had already read that piece
        // from the file, so it must hold on to it or the bytes would be lost.
        EXPECT_EQ(sink.offers, 2);  // the second buffer is pending
        sink.limit = 10;
        sink.listener->tbufSinkReady(&sink);
        // The pending buffer goes out first, then reading carries on to the end: 1000 + 1000 +
        // 500.
        EXPECT_EQ(sink.lengths, (std::vector<u32>{1000, 1000, 500}));
        EXPECT_EQ(TextOf(sink.kept), content);
        source->deleteMe();
        EXPECT_EQ(sink.listener, nullptr);
    }
    std::fclose(file);
    EXPECT_TRUE(balance.balanced());
}

TEST(StdioTbufSource, EmptyStreamSendsNothingAndFreesItsBuffer)
{
    TbufBalance balance;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        LimitedSink sink;
        PoStdioTbufSource* source = NewStdioTbufSource();
        source->setTbufSink(&sink);
        source->setFile(file);
        source->pump();
        EXPECT_EQ(sink.offers, 0);
        // Checked before the source is deleted, so the buffer meant for the read must have been
        // freed by pump() itself.
        EXPECT_TRUE(balance.balanced());
        source->deleteMe();
    }
    std::fclose(file);
}

TEST(StdioTbufSource, PendingBufferIsFreedOnDelete)
{
    TbufBalance balance;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite("xyz", 1, 3, file);
    std::rewind(file);
    {
        LimitedSink sink;
        // Refuses from the first offer on, which leaves the 3 bytes pending in the source when it
        // is deleted.
        sink.limit = 0;
        PoStdioTbufSource* source = NewStdioTbufSource();
        source->setTbufSink(&sink);
        source->setFile(file);
        source->pump();
        EXPECT_EQ(sink.offers, 1);
        source->deleteMe();
    }
    std::fclose(file);
    EXPECT_TRUE(balance.balanced());
}

// Upper-cases ASCII and holds back a trailing '\\' until the next buffer; refuses a buffer that
// starts with '!'.
class UpperFilter final : public PiTbufFilter, public PiTbufSink
{
public:
    void setTbufSink(PiTbufSink* sink) override { out_ = sink; }
    PiTbufSink* tbufSink() override { return this; }
    void reset() override
    {
        held_.clear();
        ++resets;
    }
    bool hasFailed() override { return false; }
    // The tests keep the filter on the stack, so this clears its state and frees nothing.
    void deleteMe() override { reset(); }
    Name name() override { return Name(u"Upper"); }

    bool doTbuf(PoTbuf* tbuf) override
    {
        // The bytes are copied out first because the buffer is deleted below. The refusal comes
        // before the deletion, so a refused buffer still belongs to the caller.
        std::vector<u8> bytes = BytesOf(tbuf);
        if (!bytes.empty() && bytes[0] == '!')
            return false;
        tbuf->deleteMe(TBUF_HERE);
        // Text held back earlier goes in front of the new bytes: a held backslash followed by "f"
        // comes out as "\F".
        std::string text = held_;
        held_.clear();
        for (u8 b : bytes)
            text += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
        // Holds back a single character. If the text was nothing but that backslash, it is now
        // empty and no buffer is sent.
        if (!text.empty() && text.back() == '\\') {
            held_ = "\\";
            text.pop_back();
        }
        if (!text.empty() && out_)
            out_->doTbuf(BufferWith(text));
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    PiTbufSink* out_ = nullptr;
    std::string held_;
    int resets = 0;
};

TEST(TbufFilterWrapper, ConvertsWholeChainsAndNamesItself)
{
    TbufBalance balance;
    TbufFilterWrapper wrapper;
    EXPECT_EQ(std::u16string(wrapper.name().text()), u"TbufFilterWrapper(unset)");
    UpperFilter filter;
    wrapper.setTbufFilter(&filter);
    EXPECT_EQ(std::u16string(wrapper.name().text()), u"TbufFilterWrapper(Upper)");
    // Installing a filter resets it, so nothing held from earlier use gets into the first chain,
    // and connects its output to the wrapper.
    EXPECT_EQ(filter.resets, 1);
    ASSERT_NE(filter.out_, nullptr);

    PoTbufChain* out = wrapper.convertChain(ChainOfTexts({"abc", "de\\", "f"}));
    // The backslash at the end of the second buffer waited for the third, so no text is lost
    // between buffers of a chain.
    EXPECT_EQ(TextOf(out), "ABCDE\\F");
    TbufChainDelete(out, TBUF_HERE);

    // What the filter holds back stays in it for the next chain.
    out = wrapper.convertChain(ChainOfTexts({"xy\\"}));
    EXPECT_EQ(TextOf(out), "XY");
    TbufChainDelete(out, TBUF_HERE);
    EXPECT_EQ(filter.held_, "\\");
    out = wrapper.convertChain(ChainOfTexts({"z"}));
    EXPECT_EQ(TextOf(out), "\\Z");
    TbufChainDelete(out, TBUF_HERE);

    // Taking the filter out also clears its output, so it keeps no pointer to the wrapper.
    wrapper.setTbufFilter(nullptr);
    EXPECT_EQ(filter.out_, nullptr);
    EXPECT_EQ(std::u16string(wrapper.name().text()), u"TbufFilterWrapper(unset)");
    EXPECT_TRUE(balance.balanced());
}

TEST(TbufFilterWrapper, RefusedBufferDeletesInputAndOutput)
{
    TbufBalance balance;
    TbufFilterWrapper wrapper;
    UpperFilter filter;
    wrapper.setTbufFilter(&filter);
    // "abc" has already been converted when the second buffer is refused. That output is dropped,
    // and the refused buffer and the one behind it are freed too, so the caller has nothing to
    // clean up.
    EXPECT_EQ(wrapper.convertChain(ChainOfTexts({"abc", "!no", "def"})), nullptr);
    EXPECT_TRUE(balance.balanced());
    // The wrapper still works afterwards.
    PoTbufChain* out = wrapper.convertChain(ChainOfTexts({"ok"}));
    EXPECT_EQ(TextOf(out), "OK");
    TbufChainDelete(out, TBUF_HERE);
    EXPECT_EQ(wrapper.convertChain(nullptr), nullptr);
    EXPECT_TRUE(balance.balanced());
}

TEST(TbufFilterWrapper, WithoutFilterConsumesInputAndAnswersNull)
{
    TbufBalance balance;
    TbufFilterWrapper wrapper;
    // The input chain is freed even though nothing could convert it.
    EXPECT_EQ(wrapper.convertChain(ChainOfTexts({"abc"})), nullptr);
    EXPECT_TRUE(balance.balanced());
}

// A buffer whose blocks hold the given byte strings.
PoTbuf* BufferOfBlocks(std::initializer_list<std::string> blocks)
{
    PoTbuf* t = NewTbuf();
    for (const std::string& s : blocks) {
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(s.size()), TBUF_HERE);
        for (size_t i = 0; i < s.size(); ++i)
            b->rwData()[i] = static_cast<u8>(s[i]);
        t->addTail(b);
    }
    return t;
}

TEST(TbufChainBase64, EncodesEachBlockOnItsOwn)
{
    TbufBalance balance;
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    const std::string bytes("\x00\x01\x02\x03", 4);
    struct Case
    {
        PoTbuf* input;
        const char* text;
    } cases[] = {
        {BufferOfBlocks({bytes}), "AAECAw=="},
        {BufferOfBlocks({bytes.substr(0, 2), bytes.substr(2)}), "AAE=AgM="},
        {BufferOfBlocks({"Man", "", "Ma", "M"}), "TWFuTWE=TQ=="},
    };
    // Padding shows where a block ended: the same 4 bytes give one padded group as one block and
    // two as 2 + 2. An empty block adds no text.
    for (const Case& c : cases) {
        PoTbufChain* in = MakeTbufChain(c.input);
        PoTbufChain* text = Base64EncodeTbufChain(in);
        EXPECT_EQ(Ascii(text), c.text);
        // The text is UTF-16, so it has two bytes for each character.
        EXPECT_EQ(TbufChainLength(text), 2 * std::string(c.text).size());
        // Encoding leaves its input alone, unlike the filter wrapper, so both chains are freed
        // here.
        in->deleteMe(TBUF_HERE);
        TbufChainDelete(text, TBUF_HERE);
    }
    EXPECT_EQ(Base64EncodeTbufChain(nullptr), nullptr);
    EXPECT_TRUE(balance.balanced());
}

TEST(TbufChainBase64, SkippedBytesAreNotData)
{
    TbufBalance balance;
    PoTbuf* t = BufferOfBlocks({"xxMan", "Ma"});
    t->setBytesAtFrontToSkip(2, TBUF_HERE);
    PoTbufChain* in = MakeTbufChain(t);
    PoTbufChain* text = Base64EncodeTbufChain(in);
    // The two skipped bytes belong to the first block, so its encoding starts at "Man".
    EXPECT_EQ(Ascii(text), "TWFuTWE=");
    in->deleteMe(TBUF_HERE);
    TbufChainDelete(text, TBUF_HERE);
    EXPECT_TRUE(balance.balanced());
}

TEST(TbufChainBase64, DecodesWholeGroupsPerBlock)
{
    TbufBalance balance;
    // The two padded groups of the per-block encoding, in one block, give the 4 bytes back.
    PoTbufChain* in = MakeTbufChain(BufferOfBlocks({Utf16("AAE=AgM=")}));
    PoTbufChain* bytes = Base64DecodeTbufChain(in);
    // Padding ends its own group and not the block: "AAE=" gives two bytes and decoding goes on
    // with "AgM=".
    EXPECT_EQ(TextOf(bytes), std::string("\x00\x01\x02\x03", 4));
    in->deleteMe(TBUF_HERE);
    TbufChainDelete(bytes, TBUF_HERE);

    // Several buffers and blocks, each of whole groups.
    in = ChainOfTexts({Utf16("TWFu"), Utf16("TWE=")});
    in->append(BufferOfBlocks({Utf16("TQ=="), Utf16("TWFuTWFu")}));
    bytes = Base64DecodeTbufChain(in);
    EXPECT_EQ(TextOf(bytes), "ManMaMManMan");
    in->deleteMe(TBUF_HERE);
    TbufChainDelete(bytes, TBUF_HERE);

    // Failures: 6 characters, an odd byte count, a group split across two blocks, nothing.
    for (PoTbuf* bad : {BufferOfBlocks({Utf16("AAECAw")}), BufferOfBlocks({Utf16("TWFu") + "T"}),
                        BufferOfBlocks({Utf16("TWFuTW"), Utf16("Fu")}), BufferOfBlocks({Utf16("TWFu"), Utf16("==")})}) {
        in = MakeTbufChain(bad);
        EXPECT_EQ(Base64DecodeTbufChain(in), nullptr);
        // A failed decode leaves the input with the caller as well.
        in->deleteMe(TBUF_HERE);
    }
    EXPECT_EQ(Base64DecodeTbufChain(nullptr), nullptr);
    EXPECT_TRUE(balance.balanced());
}

TEST(TbufChainBase64, LargeBlocksRoundTrip)
{
    TbufBalance balance;
    // Blocks longer than one encode piece (12,288 bytes) and whose text exceeds one decode piece.
    PoTbuf* t = NewTbuf();
    for (u32 n : {16000u, 12288u, 7u}) {
        PiTbufBlock* b = NewTbufBlockAnySize(n, TBUF_HERE);
        // Adding n gives each block a different start, 128, 0 and 7, so blocks that changed places
        // would be noticed.
        for (u32 i = 0; i < n; ++i)
            b->rwData()[i] = static_cast<u8>(i * 7 + n);
        t->addTail(b);
    }
    PoTbufChain* in = MakeTbufChain(t);
    PoTbufChain* text = Base64EncodeTbufChain(in);
    ASSERT_NE(text, nullptr);
    // Re-block the text as one whole-group run per input block, as the encoder padded it.
    const std::string all = TextOf(text);
    // 16000 bytes make 5334 groups, so 21336 characters and 42672 bytes of UTF-16. 12288 divides
    // by 3 without a rest and gives 4096 groups, or 32768 bytes. The last 7 bytes make 3 groups.
    const size_t first = 2 * 4 * ((16000 + 2) / 3), second = 2 * 4 * (12288 / 3);
    ASSERT_EQ(all.size(), first + second + 2 * 4 * 3);
    PoTbufChain* reblocked = nullptr;
    // The first piece ends in padding, since 16000 leaves a rest of 1. The cuts fall on group
    // borders, so each new block can be decoded by itself.
    for (const std::string& piece : {all.substr(0, first), all.substr(first, second), all.substr(first + second)}) {
        PoTbuf* b = NewTbuf();
        PiTbufBlock* blk = NewTbufBlockAnySize(static_cast<u32>(piece.size()), TBUF_HERE);
        for (size_t i = 0; i < piece.size(); ++i)
            blk->rwData()[i] = static_cast<u8>(piece[i]);
        b->addTail(blk);
        TbufChainAppend(&reblocked, MakeTbufChain(b));
    }
    PoTbufChain* back = Base64DecodeTbufChain(reblocked);
    // The null test comes first, so a failed decode is reported as a failure and equals is not
    // called on it.
    EXPECT_TRUE(back && back->equals(in));
    TbufChainDelete(back, TBUF_HERE);
    TbufChainDelete(reblocked, TBUF_HERE);
    TbufChainDelete(text, TBUF_HERE);
    in->deleteMe(TBUF_HERE);
    EXPECT_TRUE(balance.balanced());
}

}  // namespace
