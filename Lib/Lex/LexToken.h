// The token record that the buffer-chain scanners fill, and their token types.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Characters of a text value, the terminator not counted.
constexpr int LexTokenTextMax = 99;

// One token: its type and a value whose form depends on the type. Single-character tokens (and
// white space) carry their character as a one-character text.
struct LexToken
{
    int type;
    union
    {
        WChar text[LexTokenTextMax + 1];
        u64 number;
        u32 inetAddr;    // IPv4 address, first octet in the low byte
        u64 hostAddr;    // address in the low 32 bits, port (network order) in bits 32 to 47
        const WChar* error;
    };

    WChar character() const { return text[0]; }
};

// Types of PoLexTbufChainScanner.
enum LexTokenType : int
{
    LexTokenError = 1,       // error: "Bad number", "Bad IP address" or "Bad host address"
    LexTokenIdentifier = 2,  // text
    LexTokenNumber = 3,      // number
    LexTokenString = 4,      // text without the quotes
    LexTokenChar = 5,        // the character (a line feed among them)
    LexTokenInetAddr = 6,    // inetAddr
    LexTokenHostAddr = 7,    // hostAddr
    LexTokenEnd = 8,
};

// Types of PoLexTbufChainXmlScanner.
enum LexXmlTokenType : int
{
    LexXmlTokenName = 2,    // text of up to 99 name characters
    LexXmlTokenChar = 3,    // any other character
    LexXmlTokenOpen = 4,    // "<"
    LexXmlTokenClose = 5,   // ">"
    LexXmlTokenSlash = 6,   // "/"
    LexXmlTokenSpace = 7,   // one tab, line feed or space
    LexXmlTokenQuote = 8,   // '"'
    LexXmlTokenEquals = 9,  // "="
    LexXmlTokenEnd = 10,
};
