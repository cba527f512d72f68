#include "Lex/PoLexTbufChainScanner.h"

#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"
#include "Unicode/StdlibU.h"
#include "Zamta/Heap.h"

namespace {

// Characters of a number-like word that are kept (more make the word a bad number).
constexpr int WordMax = 63;

bool IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(int c)
{
    return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// Dotted-quad parts of text: up to maxParts decimal parts separated by '.', and ':' accepted
// before the last part only when colonPart says which. Returns the number of parts, 0 when
// malformed.
int ParseParts(const char* text, u32* parts, int maxParts, int colonPart)
{
    if (!*text)
        return 0;
    int n = 0;
    parts[0] = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            parts[n] = parts[n] * 10 + static_cast<u32>(c - '0');
        } else if (c == '.' || (c == ':' && n + 1 == colonPart)) {
            if (++n >= maxParts)
                return 0;
            parts[n] = 0;
        } else {
            return 0;
        }
    }
    return n + 1;
}

u32 QuadValue(const u32* parts)
{
    return (parts[0] & 0xFF) | (parts[1] & 0xFF) << 8 | (parts[2] & 0xFF) << 16 | (parts[3] & 0xFF) << 24;
}

// The IPv4 address of a dotted quad, 0 when malformed.
u32 LexParseInetAddr(const char* text)
{
    u32 parts[4];
    return ParseParts(text, parts, 4, 0) == 4 ? QuadValue(parts) : 0;
}

// The host address of a dotted quad followed by '.' or ':' and a port, or of a dotted quad
// alone; 0 when malformed.
u64 LexParseHostAddr(const char* text)
{
    u32 parts[5];
    const int n = ParseParts(text, parts, 5, 4);
    if (n == 4)
        return QuadValue(parts);
    if (n != 5)
        return 0;
    const u16 port = static_cast<u16>(parts[4]);
    const u16 networkPort = static_cast<u16>((port >> 8) | (port << 8));
    return static_cast<u64>(QuadValue(parts)) | static_cast<u64>(networkPort) << 32;
}

void SetError(LexToken* token, const WChar* text)
{
    token->type = LexTokenError;
    token->error = text;
}

}  // namespace

PoLexTbufChainScanner* NewLexTbufChainScanner()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("LexTbufChainScanner", SystemNew, false) PoLexTbufChainScanner;
}

void PoLexTbufChainScanner::deleteMe()
{
    delete this;
}

u32 PoLexTbufChainScanner::setChain(const PoTbufChain* chain)
{
    cursor_.reset(chain);
    length_ = TbufChainLength(chain);
    line_ = 1;
    pushed_ = NoChar;
    return length_;
}

void PoLexTbufChainScanner::setCommentChar(WChar c)
{
    comment_ = c;
}

u32 PoLexTbufChainScanner::line()
{
    return line_;
}

int PoLexTbufChainScanner::readChar()
{
    if (pushed_ != NoChar) {
        const int c = pushed_;
        pushed_ = NoChar;
        return c;
    }
    for (;;) {
        int c = cursor_.next();
        if (c == '\r')
            continue;
        if (comment_ != 0 && c == comment_) {
            do
                c = cursor_.next();
            while (c >= 0 && c != '\n');
        }
        if (c == '\n')
            ++line_;
        return c;
    }
}

int PoLexTbufChainScanner::nextToken(LexToken* token)
{
    int c;
    do
        c = readChar();
    while (c == ' ' || c == '\t');

    if (c < 0) {
        token->type = LexTokenEnd;
        token->text[0] = 0;
    } else if (IsLetter(c)) {
        int n = 0;
        for (; IsLetter(c); c = readChar())
            if (n < LexTokenTextMax)
                token->text[n++] = static_cast<WChar>(c);
        token->text[n] = 0;
        pushBack(c);
        token->type = LexTokenIdentifier;
    } else if (c == '"') {
        int n = 0;
        for (c = readChar(); c >= 0 && c != '"'; c = readChar())
            if (n < LexTokenTextMax)
                token->text[n++] = static_cast<WChar>(c);
        token->text[n] = 0;
        token->type = LexTokenString;
    } else if (IsDigit(c) || c == '-') {
        scanNumberWord(c, token);
    } else {
        token->type = LexTokenChar;
        token->text[0] = static_cast<WChar>(c);
        token->text[1] = 0;
    }
    return token->type;
}

void PoLexTbufChainScanner::scanNumberWord(int c, LexToken* token)
{
    char word[WordMax + 1];
    int n = 0;
    int dots = 0;
    bool cut = false;
    for (;;) {
        if (c == '.') {
            ++dots;
        } else if (c == ':' && dots == 3) {
            dots = 4;
        } else if (!IsWordChar(c)) {
            break;
        }
        if (n < WordMax)
            word[n++] = static_cast<char>(c);
        else
            cut = true;
        c = readChar();
    }
    word[n] = 0;
    pushBack(c);

    if (cut) {
        SetError(token, u"Bad number");
    } else if (n == 1 && word[0] == '-') {
        token->type = LexTokenChar;
        token->text[0] = u'-';
        token->text[1] = 0;
    } else if (dots == 3) {
        const u32 addr = LexParseInetAddr(word);
        if (addr == 0) {
            SetError(token, u"Bad IP address");
        } else {
            token->type = LexTokenInetAddr;
            token->inetAddr = addr;
        }
    } else if (dots == 4) {
        const u64 addr = LexParseHostAddr(word);
        if (addr == 0) {
            SetError(token, u"Bad host address");
        } else {
            token->type = LexTokenHostAddr;
            token->hostAddr = addr;
        }
    } else {
        char* end = nullptr;
        const u64 value = ZamtaStrtoull(word, &end, 0);
        if (end != word + n) {
            SetError(token, u"Bad number");
        } else {
            token->type = LexTokenNumber;
            token->number = value;
        }
    }
}
