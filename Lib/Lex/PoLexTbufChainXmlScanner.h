// Tokeniser of UTF-16 text (low byte first) held in a buffer chain, for the XML parser: names,
// the markup characters, white space one character at a time and any other character. Runs of
// character data can also be read in one pass (readText), without a token per character.
//
// Carriage returns are dropped; a unit split across blocks or buffers is joined; an odd byte at
// the end of the chain is ignored. Names keep at most 99 characters: a longer run of name
// characters continues in the next token.
#pragma once

#include "Lex/LexChainCursor.h"
#include "Lex/LexToken.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

class ZAMTA_KERNEL_API PoLexTbufChainXmlScanner final
{
public:
    virtual void deleteMe();
    // Reads chain from its start (the chain stays the caller's and must outlive the reading);
    // line 1, nothing pushed back. True when the chain holds data.
    virtual bool setChain(const PoTbufChain* chain);
    // Fills token with the next token and returns its type.
    virtual int nextToken(LexToken* token);
    // Line of the read position, from 1.
    virtual u32 line() { return line_; }
    // Everything from c up to the next line feed is skipped; 0 for none.
    virtual void setCommentChar(WChar c);

    // Number of characters of the latest name token.
    u32 nameLength() const { return nameLength_; }
    // Copies the characters up to the next "<" or ">" (or '"' when quoteEnds) into out, at most
    // room of them, and leaves that character unread: the characters nextToken would give one
    // token at a time (carriage returns dropped, lines counted). Gives the number copied; fewer
    // than room only when a stop character or the end of the chain is next.
    u32 readText(WChar* out, u32 room, bool quoteEnds);
    // A whole plain tag in one step, when it lies in the current block with nothing pushed back
    // and no comment character set: "<", a name of 1 to LexTokenTextMax characters and ">" (a
    // start tag), or "</", at most LexTokenTextMax name characters and ">" (an end tag). Reads
    // it, leaves its name in token as a name token would (nameLength) and gives LexXmlTokenOpen
    // for a start tag or LexXmlTokenSlash for an end tag; otherwise reads nothing and gives 0.
    // The tokens would be the same: "<", ("/",) the name and ">" with no line feed among them.
    int readPlainTag(LexToken* token);

    // True for the characters that make up names.
    static constexpr bool isNameChar(int c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == ':' || c == '_';
        return (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007 || (c >= 0x3021 && c <= 0x3029);
    }

private:
    PoLexTbufChainXmlScanner() = default;
    virtual ~PoLexTbufChainXmlScanner() = default;
    PoLexTbufChainXmlScanner(const PoLexTbufChainXmlScanner&) = delete;
    PoLexTbufChainXmlScanner& operator=(const PoLexTbufChainXmlScanner&) = delete;

    int readUnit();
    int readChar();
    void pushBack(int c);
    // readText one character at a time, for the cases the block loop leaves (a unit split
    // between blocks, a comment character).
    u32 readTextSlowly(WChar* out, u32 room, bool quoteEnds);

    LexChainCursor cursor_;
    WChar comment_ = 0;
    u32 line_ = 1;
    int pushed_ = NoChar;
    u32 nameLength_ = 0;

    static constexpr int NoChar = -2;

    friend ZAMTA_KERNEL_API PoLexTbufChainXmlScanner* NewLexTbufChainXmlScanner();
};

// A new XML scanner.
ZAMTA_KERNEL_API PoLexTbufChainXmlScanner* NewLexTbufChainXmlScanner();
