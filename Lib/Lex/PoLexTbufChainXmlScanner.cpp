#include "Lex/PoLexTbufChainXmlScanner.h"

#include "Tbuf/PoTbufChain.h"
#include "Zamta/Heap.h"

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

// One unit, low byte first; -1 at the end (an odd last byte included).
inline int PoLexTbufChainXmlScanner::readUnit()
{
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
            int n = 0;
            int next = c;
            do {
                token->text[n++] = static_cast<WChar>(next);
                next = readChar();
            } while (n < LexTokenTextMax && isNameChar(next));
            token->text[n] = 0;
            pushBack(next);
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
