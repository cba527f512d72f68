#include "Lex/PoLexTbufChainScanner.h"

#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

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
    WChar word[WordMax + 1];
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
            word[n++] = static_cast<WChar>(c);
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
        const InetAddr addr = ParseInetAddr(word);
        if (addr == 0) {
            SetError(token, u"Bad IP address");
        } else {
            token->type = LexTokenInetAddr;
            token->inetAddr = addr;
        }
    } else if (dots == 4) {
        const HostAddr addr = ParseHostAddr(word);
        if (addr == 0) {
            SetError(token, u"Bad host address");
        } else {
            token->type = LexTokenHostAddr;
            token->hostAddr = addr;
        }
    } else {
        WChar* end = nullptr;
        const u64 value = StrtoullU(word, &end, 0);
        if (end != word + n) {
            SetError(token, u"Bad number");
        } else {
            token->type = LexTokenNumber;
            token->number = value;
        }
    }
}
