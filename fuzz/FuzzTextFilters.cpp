// Text encoding filters fed in chunks: the first bytes of the input choose the chunk lengths, the
// rest is the text. Each filter's output must equal the whole-stream conversion, whatever the
// chunking, and no block or buffer may be left behind.
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include "Tbuf/PiTbufFilter.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The end of each filter's output: it appends the bytes of every buffer to out in order of arrival
// and deletes the buffer, without which the final in-use counts would not balance.
class Collector final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (tbuf->blocks() > PoTbuf::MaxBlocks)
            std::abort();
        const size_t at = out.size();
        // The old length is kept in at, because the new bytes are copied in behind what earlier
        // buffers left.
        out.resize(at + tbuf->length());
        tbuf->copyData(0, out.data() + at, tbuf->length());
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"Collector"); }

    Bytes out;
};

// Spreads n bytes over at most eight blocks, the first one led by skip junk bytes. For n = 20 the
// block size is 27 / 8 = 3, which gives six blocks of 3 bytes and one of 2.
PoTbuf* BufferOf(const u8* data, size_t n, u32 skip)
{
    PoTbuf* t = NewTbuf();
    const u32 blockSize = std::max<u32>(1, static_cast<u32>((n + 7) / 8));
    size_t from = 0;
    // The body runs once even for n = 0, so an empty chunk still carries one block, holding just
    // the junk if there is any.
    do {
        const u32 junk = from == 0 ? skip : 0;
        const size_t piece = std::min<size_t>(n - from, blockSize);
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(junk + piece), TBUF_HERE);
        // The filler is not part of the text, so a filter that converts skipped bytes produces
        // output that differs from the reference.
        std::memset(b->rwData(), 0xA5, junk);
        if (piece)
            std::memcpy(b->rwData() + junk, data + from, piece);
        t->addTail(b);
        from += piece;
    } while (from < n);
    if (skip)
        t->setBytesAtFrontToSkip(skip, TBUF_HERE);
    return t;
}

Bytes Ucs2ToUtf8(const Bytes& in)
{
    std::vector<WChar> units;
    // Units are read low byte first, so 41 00 becomes 0x0041; an odd last byte is dropped, and the
    // filter must do the same.
    for (size_t i = 0; i + 1 < in.size(); i += 2)
        units.push_back(static_cast<WChar>(in[i] | in[i + 1] << 8));
    // Three bytes per unit is the most UTF-8 needs, as a surrogate pair takes four for two units.
    // The vector is then cut to the length the conversion returns.
    Bytes out(units.size() * 3);
    out.resize(ConvertWcharToUtf8(reinterpret_cast<char*>(out.data()), static_cast<u32>(out.size()), units.data(),
                                  static_cast<u32>(units.size())));
    return out;
}

// Writes the low byte first whatever the machine's byte order, so the result can be compared with
// the collected bytes.
Bytes UnitsToBytes(const std::vector<WChar>& units)
{
    Bytes out;
    for (WChar c : units) {
        out.push_back(static_cast<u8>(c));
        out.push_back(static_cast<u8>(c >> 8));
    }
    return out;
}

Bytes Utf8ToUcs2(const Bytes& in)
{
    // One unit per byte is room enough: even a four-byte sequence becomes only two units.
    std::vector<WChar> units(in.size());
    units.resize(ConvertUtf8ToWchar(units.data(), static_cast<u32>(units.size()),
                                    reinterpret_cast<const char*>(in.data()), static_cast<u32>(in.size())));
    return UnitsToBytes(units);
}

Bytes IsoToUcs2(const Bytes& in)
{
    // Each byte becomes the unit of the same value, so E9 turns into 0x00E9 and is written as E9
    // 00.
    return UnitsToBytes(std::vector<WChar>(in.begin(), in.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    // Chunk lengths: up to 8 bytes from the head of the input, each a length of 0 to 63; the
    // last one repeats to the end.
    const size_t header = std::min<size_t>(size, 1 + (data[0] & 7));
    // The low three bits of the first byte give the count of lengths: 3 makes the header four
    // bytes and takes the lengths from bytes 1 to 3. A short input yields fewer.
    std::vector<size_t> lengths(data + 1, data + header);
    for (size_t& n : lengths)
        n &= 63;
    // With zero lengths alone the feeding loop would never advance, so a 1 is added: 0, 0 becomes
    // 0, 0, 1.
    if (lengths.empty() || std::all_of(lengths.begin(), lengths.end(), [](size_t n) { return n == 0; }))
        lengths.push_back(1);
    const Bytes text(data + header, data + size);

    struct Kind
    {
        PiTbufFilter* (*make)(const char*, int);
        Bytes (*reference)(const Bytes&);
    } kinds[] = {{RealNewUcs2ToUtf8Filter, Ucs2ToUtf8}, {RealNewUtf8ToUcs2Filter, Utf8ToUcs2},
                 {RealNewIsoToUcs2Filter, IsoToUcs2}};

    // Counted before any filter exists and compared after the last one is gone, so a leak in any
    // of the three shows up.
    const int blocksBefore = DefaultPiTbufBlockMan()->blocksInUse();
    const unsigned tbufsBefore = DefaultTbufMan()->tbufsInUse();
    for (const Kind& k : kinds) {
        Collector sink;
        PiTbufFilter* f = k.make(TBUF_HERE);
        f->setTbufSink(&sink);
        size_t from = 0;
        // The test on i sends one empty buffer even when there is no text.
        for (size_t i = 0; from < text.size() || i == 0; ++i) {
            // The lengths are used in rotation: 5, 0, 2 cuts the text into 5, 0, 2, 5 and so on,
            // the last piece being whatever is left.
            const size_t n = std::min(lengths[i % lengths.size()], text.size() - from);
            // The skip count cycles through 0, 1 and 2 from chunk to chunk.
            if (!f->tbufSink()->doTbuf(BufferOf(text.data() + from, n, static_cast<u32>(i % 3))))
                std::abort();
            from += n;
        }
        // The filter is deleted while the sink it points to is still alive.
        f->deleteMe();
        if (sink.out != k.reference(text))
            std::abort();
    }
    if (DefaultPiTbufBlockMan()->blocksInUse() != blocksBefore || DefaultTbufMan()->tbufsInUse() != tbufsBefore)
        std::abort();
    return 0;
}
