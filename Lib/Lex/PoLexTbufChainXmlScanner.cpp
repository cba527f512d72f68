#include "Lex/PoLexTbufChainXmlScanner.h"

#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

PoLexTbufChainXmlScanner* NewLexTbufChainXmlScanner()
{
    return ZAMTA_NEW_TAG("LexTbufChainXmlScanner", SystemNew, false) PoLexTbufChainXmlScanner;
}

void PoLexTbufChainXmlScanner::deleteMe()
{
    delete this;
}

bool PoLexTbufChainXmlScanner::setChain(const PoTbufChain* chain)
{
    cursor_.reset(chain);
    line_ = 1;
    pushed_ = NoChar;
    u32 available = 0;
    cursor_.peek(&available);
    return available != 0;
}

void PoLexTbufChainXmlScanner::setCommentChar(WChar c)
{
    comment_ = c;
}

namespace {

constexpr u64 Bit(int c) { return u64{1} << c; }

// Units below 64 that a run of text must look at: the characters that may end it, carriage
// returns (dropped) and line feeds (counted).
constexpr u64 TextSpecials = Bit('\n') | Bit('\r') | Bit('"') | Bit('<') | Bit('>');

// isNameChar through a table for the units below 128.
struct NameUnits
{
    bool ascii[128] = {};
    constexpr NameUnits()
    {
        for (int c = 0; c < 128; ++c)
            ascii[c] = PoLexTbufChainXmlScanner::isNameChar(c);
    }
};
constexpr NameUnits kNameUnits;

inline bool IsNameUnit(int c) { return c < 128 ? kNameUnits.ascii[c] : PoLexTbufChainXmlScanner::isNameChar(c); }

inline bool EndsText(int c, bool quoteEnds) { return c < 0 || c == '<' || c == '>' || (quoteEnds && c == '"'); }

}  // namespace

// One unit, low byte first; -1 at the end (an odd last byte included).
inline int PoLexTbufChainXmlScanner::readUnit()
{
    const int unit = cursor_.nextPairInBlock();
    if (unit >= 0)
        return unit;
    const int low = cursor_.next();
    if (low < 0)
        return -1;
    const int high = cursor_.next();
    if (high < 0)
        return -1;
    return low | high << 8;
}

inline int PoLexTbufChainXmlScanner::readChar()
{
    if (pushed_ != NoChar) {
        const int c = pushed_;
        pushed_ = NoChar;
        if (c == '\n')
            ++line_;
        return c;
    }
    for (;;) {
        int c = readUnit();
        if (c == '\r')
            continue;
        if (comment_ != 0 && c == comment_) {
            do
                c = readUnit();
            while (c >= 0 && c != '\n');
        }
        if (c == '\n')
            ++line_;
        return c;
    }
}

inline void PoLexTbufChainXmlScanner::pushBack(int c)
{
    if (c == '\n')
        --line_;
    pushed_ = c;
}

int PoLexTbufChainXmlScanner::nextToken(LexToken* token)
{
    const int c = readChar();
    int type;
    switch (c) {
    case -1:
        token->type = LexXmlTokenEnd;
        token->text[0] = 0;
        return LexXmlTokenEnd;
    case '\t':
    case '\n':
    case ' ': type = LexXmlTokenSpace; break;
    case '<': type = LexXmlTokenOpen; break;
    case '>': type = LexXmlTokenClose; break;
    case '/': type = LexXmlTokenSlash; break;
    case '"': type = LexXmlTokenQuote; break;
    case '=': type = LexXmlTokenEquals; break;
    default:
        if (isNameChar(c)) {
            WChar* const text = token->text;
            int n = 0;
            text[n++] = static_cast<WChar>(c);
            while (n < LexTokenTextMax) {
                // Straight from the block while it lasts; a carriage return (dropped, the name
                // goes on), a unit split between blocks or a comment character the slow way.
                if (comment_ == 0) {
                    u32 available = 0;
                    const u8* const p = cursor_.peek(&available);
                    const u8* q = p;
                    u32 units = available / 2;
                    if (units > static_cast<u32>(LexTokenTextMax - n))
                        units = static_cast<u32>(LexTokenTextMax - n);
                    const u8* const end = p + 2 * units;
                    int unit = -1;
                    while (q < end) {
                        unit = q[0] | q[1] << 8;
                        if (!IsNameUnit(unit))
                            break;
                        text[n++] = static_cast<WChar>(unit);
                        q += 2;
                    }
                    cursor_.advance(static_cast<u32>(q - p));
                    if (q < end && unit != '\r')
                        break;  // left unread
                    if (n >= LexTokenTextMax)
                        break;
                }
                const int next = readChar();
                if (!isNameChar(next)) {
                    pushBack(next);
                    break;
                }
                text[n++] = static_cast<WChar>(next);
            }
            token->text[n] = 0;
            nameLength_ = static_cast<u32>(n);
            token->type = LexXmlTokenName;
            return LexXmlTokenName;
        }
        type = LexXmlTokenChar;
        break;
    }
    token->type = type;
    token->text[0] = static_cast<WChar>(c);
    token->text[1] = 0;
    return type;
}

u32 PoLexTbufChainXmlScanner::readTextSlowly(WChar* out, u32 room, bool quoteEnds)
{
    u32 n = 0;
    while (n < room) {
        const int c = readChar();
        if (EndsText(c, quoteEnds)) {
            pushBack(c);
            break;
        }
        out[n++] = static_cast<WChar>(c);
    }
    return n;
}

u32 PoLexTbufChainXmlScanner::readText(WChar* out, u32 room, bool quoteEnds)
{
    u32 n = 0;
    if (pushed_ != NoChar && room > 0) {
        n = readTextSlowly(out, 1, quoteEnds);
        if (n == 0)
            return 0;  // a stop character or the end is next
    }
    if (comment_ != 0)
        return n + readTextSlowly(out + n, room - n, quoteEnds);
    while (n < room) {
        u32 available = 0;
        const u8* const p = cursor_.peek(&available);
        if (available < 2) {
            // The end, or a unit split between blocks.
            if (available == 0 || readTextSlowly(out + n, 1, quoteEnds) == 0)
                break;
            ++n;
            continue;
        }
        u32 units = available / 2;
        if (units > room - n)
            units = room - n;
        const u8* q = p;
        const u8* const end = p + 2 * units;
        WChar* o = out + n;
        bool stopped = false;
        while (q < end) {
            const u32 c = q[0] | static_cast<u32>(q[1]) << 8;
            if (c < 64 && (TextSpecials >> c & 1)) {
                if (c == '\r') {
                    q += 2;
                    continue;
                }
                if (c == '\n') {
                    ++line_;
                } else if (c != '"' || quoteEnds) {
                    stopped = true;
                    break;
                }
            }
            *o++ = static_cast<WChar>(c);
            q += 2;
        }
        cursor_.advance(static_cast<u32>(q - p));
        n = static_cast<u32>(o - out);
        if (stopped)
            break;
    }
    return n;
}

int PoLexTbufChainXmlScanner::readPlainTag(LexToken* token)
{
    if (pushed_ != NoChar || comment_ != 0)
        return 0;
    u32 available = 0;
    const u8* const p = cursor_.peek(&available);
    const u32 units = available / 2;
    const auto unit = [p](u32 i) { return static_cast<int>(p[2 * i] | p[2 * i + 1] << 8); };
    if (units < 3 || unit(0) != '<')
        return 0;
    const bool endTag = unit(1) == '/';
    u32 i = endTag ? 2 : 1;
    WChar* const text = token->text;
    u32 n = 0;
    // One past the longest name: a longer run would go on in a second name token.
    const u32 stop = units < i + LexTokenTextMax ? units : i + LexTokenTextMax;
    for (; i < stop; ++i) {
        const int c = unit(i);
        if (!IsNameUnit(c))
            break;
        text[n++] = static_cast<WChar>(c);
    }
    if (i >= units || unit(i) != '>' || (n == 0 && !endTag))
        return 0;
    cursor_.advance(2 * (i + 1));
    text[n] = 0;
    nameLength_ = n;
    token->type = LexXmlTokenName;
    return endTag ? LexXmlTokenSlash : LexXmlTokenOpen;
}
