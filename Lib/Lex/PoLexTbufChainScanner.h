// Tokeniser of 8-bit configuration text held in a buffer chain: identifiers, numbers, quoted
// strings, IPv4 and host addresses and single characters, with line comments.
//
//     PoLexTbufChainScanner* scanner = NewLexTbufChainScanner();
//     scanner->setChain(chain);
//     scanner->setCommentChar(u'#');
//     LexToken token;
//     while (scanner->nextToken(&token) != LexTokenEnd)
//         use(token, scanner->line());
//     scanner->deleteMe();
//
// Bytes are read as characters of their own value (0 to 255); carriage returns are dropped.
// Identifiers and strings keep their first 99 characters.
#pragma once

#include "Lex/LexChainCursor.h"
#include "Lex/LexToken.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

class ZAMTA_KERNEL_API PoLexTbufChainScanner
{
public:
    virtual void deleteMe();
    // Reads chain from its start (the chain stays the caller's and must outlive the reading);
    // line 1, nothing pushed back. Returns the chain's length in bytes.
    virtual u32 setChain(const PoTbufChain* chain);
    // Everything from c up to the next line feed is skipped; 0 for none.
    virtual void setCommentChar(WChar c);
    // Fills token with the next token and returns its type.
    virtual int nextToken(LexToken* token);
    // Line of the read position, from 1.
    virtual u32 line();

private:
    PoLexTbufChainScanner() = default;
    virtual ~PoLexTbufChainScanner() = default;
    PoLexTbufChainScanner(const PoLexTbufChainScanner&) = delete;
    PoLexTbufChainScanner& operator=(const PoLexTbufChainScanner&) = delete;

    // Next character: pushed back first, else from the chain; -1 at the end.
    int readChar();
    void pushBack(int c) { pushed_ = c; }
    void scanNumberWord(int first, LexToken* token);

    LexChainCursor cursor_;
    u32 length_ = 0;
    WChar comment_ = 0;
    u32 line_ = 1;
    int pushed_ = NoChar;

    static constexpr int NoChar = -2;

    friend ZAMTA_KERNEL_API PoLexTbufChainScanner* NewLexTbufChainScanner();
};

// A new scanner, made in the system domain.
ZAMTA_KERNEL_API PoLexTbufChainScanner* NewLexTbufChainScanner();
