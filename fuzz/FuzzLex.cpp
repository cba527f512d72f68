// Both chain scanners over arbitrary input: every token is well formed, text values are
// terminated within the record, the scan ends, and the tokens and lines do not depend on how the
// chain is cut into blocks and buffers. Runs of text read in one pass by the XML scanner give the
// characters and lines of the tokens they stand for.
#include "Lex/PoLexTbufChainScanner.h"
#include "Lex/PoLexTbufChainXmlScanner.h"

#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The chain cut into blocks of the given length (at least 1), a new buffer every 3 blocks.
PoTbufChain* ChainOf(const u8* data, size_t n, size_t blockLength)
{
    PoTbufChain* chain = nullptr;
    PoTbuf* t = nullptr;
    size_t from = 0;
    do {
        if (!t || t->blocks() == 3) {
            t = NewTbuf();
            TbufChainAppend(&chain, MakeTbufChain(t));
        }
        const size_t piece = std::min(blockLength, n - from);
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(piece), TBUF_HERE);
        if (piece)
            std::memcpy(b->rwData(), data + from, piece);
        t->addTail(b);
        from += piece;
    } while (from < n);
    return chain;
}

struct Seen
{
    int type;
    u64 value;
    std::vector<WChar> text;
    u32 line;
    bool operator==(const Seen&) const = default;
};

void CheckText(const LexToken& t)
{
    if (std::find(t.text, t.text + LexTokenTextMax + 1, 0) == t.text + LexTokenTextMax + 1)
        std::abort();
}

template <class Scanner, class Check>
std::vector<Seen> Scan(Scanner* s, const PoTbufChain* chain, WChar comment, int endType, size_t limit, Check check)
{
    s->setChain(chain);
    s->setCommentChar(comment);
    std::vector<Seen> seen;
    LexToken t;
    for (;;) {
        const int type = s->nextToken(&t);
        if (type != t.type)
            std::abort();
        Seen one{type, 0, {}, s->line()};
        check(t, one);
        seen.push_back(one);
        if (type == endType)
            break;
        if (seen.size() > limit)
            std::abort();  // more tokens than characters
    }
    return seen;
}

bool EndsRun(int type, bool quoteEnds)
{
    return type == LexXmlTokenOpen || type == LexXmlTokenClose || type == LexXmlTokenEnd ||
           (quoteEnds && type == LexXmlTokenQuote);
}

// The XML tokens with the tokens before each stop merged into one run (type 0): a run, a stop, a
// run, ..., the end.
std::vector<Seen> MergeRuns(const std::vector<Seen>& tokens, bool quoteEnds)
{
    std::vector<Seen> out;
    u32 line = 1;
    size_t i = 0;
    for (;;) {
        Seen run{0, 0, {}, line};
        while (!EndsRun(tokens[i].type, quoteEnds)) {
            const Seen& t = tokens[i++];
            if (t.type != LexXmlTokenName && t.text.empty())
                run.text.push_back(0);  // a zero unit, recorded as no text
            run.text.insert(run.text.end(), t.text.begin(), t.text.end());
            run.line = line = t.line;
        }
        out.push_back(run);
        out.push_back(tokens[i]);
        line = tokens[i].line;
        if (tokens[i++].type == LexXmlTokenEnd)
            return out;
    }
}

// The same, read with readText (room units at a time) and nextToken in turn.
std::vector<Seen> ReadRuns(PoLexTbufChainXmlScanner* s, const PoTbufChain* chain, WChar comment, bool quoteEnds,
                           u32 room, size_t limit)
{
    s->setChain(chain);
    s->setCommentChar(comment);
    std::vector<Seen> out;
    std::vector<WChar> buffer(room);
    LexToken t;
    for (;;) {
        Seen run{0, 0, {}, 0};
        for (;;) {
            const u32 n = s->readText(buffer.data(), room, quoteEnds);
            if (n > room || run.text.size() > limit)
                std::abort();
            run.text.insert(run.text.end(), buffer.begin(), buffer.begin() + n);
            if (n < room)
                break;
        }
        run.line = s->line();
        out.push_back(run);
        const int type = s->nextToken(&t);
        Seen one{type, 0, {}, s->line()};
        CheckText(t);
        one.text.assign(t.text, std::find(t.text, t.text + LexTokenTextMax + 1, 0));
        out.push_back(one);
        if (type == LexXmlTokenEnd)
            return out;
        if (!EndsRun(type, quoteEnds) || out.size() > 2 * limit)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    const u8 control = data[0];
    const WChar comment = (data[0] & 1) ? u'#' : 0;
    const size_t blockLength = 1 + data[0] / 2 % 7;
    data += 1;
    size -= 1;

    PoTbufChain* whole = ChainOf(data, size, std::max<size_t>(size, 1));
    PoTbufChain* cut = ChainOf(data, size, blockLength);

    auto checkPlain = [](const LexToken& t, Seen& s) {
        switch (t.type) {
        case LexTokenError:
            if (!t.error)
                std::abort();
            s.text.assign(t.error, t.error + 1);
            break;
        case LexTokenIdentifier:
        case LexTokenString:
        case LexTokenChar:
            CheckText(t);
            s.text.assign(t.text, std::find(t.text, t.text + LexTokenTextMax + 1, 0));
            if (t.type == LexTokenChar && (t.text[1] != 0 || s.text.size() > 1))
                std::abort();  // one character (which may be a zero byte)
            break;
        case LexTokenNumber: s.value = t.number; break;
        case LexTokenInetAddr: s.value = t.inetAddr; break;
        case LexTokenHostAddr:
            if (t.hostAddr >> 48)
                std::abort();
            s.value = t.hostAddr;
            break;
        case LexTokenEnd: break;
        default: std::abort();
        }
    };
    PoLexTbufChainScanner* plain = NewLexTbufChainScanner();
    if (plain->setChain(cut) != size)
        std::abort();
    if (Scan(plain, whole, comment, LexTokenEnd, size + 1, checkPlain) !=
        Scan(plain, cut, comment, LexTokenEnd, size + 1, checkPlain))
        std::abort();
    plain->deleteMe();

    auto checkXml = [](const LexToken& t, Seen& s) {
        if (t.type < LexXmlTokenName || t.type > LexXmlTokenEnd)
            std::abort();
        CheckText(t);
        s.text.assign(t.text, std::find(t.text, t.text + LexTokenTextMax + 1, 0));
        if (t.type == LexXmlTokenName) {
            if (s.text.empty())
                std::abort();
            for (WChar c : s.text)
                if (!PoLexTbufChainXmlScanner::isNameChar(c))
                    std::abort();
        }
    };
    PoLexTbufChainXmlScanner* xml = NewLexTbufChainXmlScanner();
    const std::vector<Seen> tokens = Scan(xml, whole, comment, LexXmlTokenEnd, size / 2 + 1, checkXml);
    if (tokens != Scan(xml, cut, comment, LexXmlTokenEnd, size / 2 + 1, checkXml))
        std::abort();
    const bool quoteEnds = (control & 0x10) != 0;
    const u32 room = (control & 0x80) ? 4096 : 1 + (control >> 5 & 3);
    if (ReadRuns(xml, cut, comment, quoteEnds, room, size / 2 + 1) != MergeRuns(tokens, quoteEnds))
        std::abort();
    xml->deleteMe();

    whole->deleteMe(TBUF_HERE);
    cut->deleteMe(TBUF_HERE);
    return 0;
}
