#include "Lex/PoLexTbufChainScanner.h"

#include "LexTestChains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    std::string s;
    for (; *text; ++text)
        s.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return s;
}

std::string Quad(u32 a)
{
    return std::to_string(a & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a >> 16 & 0xFF) +
           "." + std::to_string(a >> 24);
}

std::string Describe(const LexToken& t)
{
    switch (t.type) {
    case LexTokenError: return "ERR:" + Narrow(t.error);
    case LexTokenIdentifier: return "ID:" + Narrow(t.text);
    case LexTokenNumber: return "NUM:" + std::to_string(t.number);
    case LexTokenString: return "STR:" + Narrow(t.text);
    case LexTokenChar:
        if (t.text[1] != 0)
            return "BAD-CHAR-TOKEN";
        return t.character() == '\n' ? "CH:\\n" : "CH:" + std::string(1, static_cast<char>(t.character()));
    case LexTokenInetAddr: return "IP:" + Quad(t.inetAddr);
    case LexTokenHostAddr: {
        const u32 port = static_cast<u32>(t.hostAddr >> 32);
        if (port > 0xFFFF)
            return "BAD-HOST-ADDRESS";
        return "HOST:" + Quad(static_cast<u32>(t.hostAddr)) + ":" + std::to_string((port >> 8) | (port & 0xFF) << 8);
    }
    case LexTokenEnd: return "END";
    default: return "TYPE" + std::to_string(t.type);
    }
}

// Every token of the chain, up to and including the end.
std::vector<std::string> Scan(const PoTbufChain* chain, WChar comment = 0, std::vector<u32>* lines = nullptr)
{
    PoLexTbufChainScanner* s = NewLexTbufChainScanner();
    s->setChain(chain);
    s->setCommentChar(comment);
    std::vector<std::string> out;
    LexToken t;
    for (int guard = 0; guard < 10000; ++guard) {
        const int type = s->nextToken(&t);
        EXPECT_EQ(type, t.type);
        out.push_back(Describe(t));
        if (lines)
            lines->push_back(s->line());
        if (type == LexTokenEnd)
            break;
    }
    s->deleteMe();
    return out;
}

std::vector<std::string> Scan(const std::string& text, WChar comment = 0)
{
    PoTbufChain* c = ChainOf(text);
    std::vector<std::string> out = Scan(c, comment);
    c->deleteMe(TBUF_HERE);
    return out;
}

struct Case
{
    const char* input;
    std::vector<std::string> tokens;  // the end token left out
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"abc def", {"ID:abc", "ID:def"}},
        {"  \tabc\t", {"ID:abc"}},
        {"_a_B", {"ID:_a_B"}},
        {"abc123", {"ID:abc", "NUM:123"}},
        {"10.0.0.1", {"IP:10.0.0.1"}},
        {"192.168.1.2 x", {"IP:192.168.1.2", "ID:x"}},
        {"10.0.0.1:80", {"HOST:10.0.0.1:80"}},
        {"10.0.0.1.80", {"HOST:10.0.0.1:80"}},
        {"10.0.0.1:", {"HOST:10.0.0.1:0"}},
        {"0.0.0.0", {"ERR:Bad IP address"}},
        {"0.0.0.0:0", {"ERR:Bad host address"}},
        {"256.0.0.1", {"ERR:Bad IP address"}},
        {"10.0.0.1:65536", {"ERR:Bad host address"}},
        {"10.0.0.1:65535", {"HOST:10.0.0.1:65535"}},
        {"1.2.3:4", {"ERR:Bad number", "CH::", "NUM:4"}},
        {"1.5", {"ERR:Bad number"}},
        {"1e5", {"ERR:Bad number"}},
        {"10.0.0", {"ERR:Bad number"}},
        {"1.2.3.4.5.6", {"ERR:Bad number"}},
        {"-12", {"NUM:18446744073709551604"}},
        {"-", {"CH:-"}},
        {"- 5", {"CH:-", "NUM:5"}},
        {"+5", {"CH:+", "NUM:5"}},
        {"0755", {"NUM:493"}},
        {"0x1f", {"NUM:0", "ID:x", "NUM:1", "ID:f"}},
        {"18446744073709551615", {"NUM:18446744073709551615"}},
        {"12:30", {"NUM:12", "CH::", "NUM:30"}},
        {"\"hello world\" x", {"STR:hello world", "ID:x"}},
        {"\"\"", {"STR:"}},
        {"\"unterminated", {"STR:unterminated"}},
        {"a\r\nb", {"ID:a", "CH:\\n", "ID:b"}},
        {"x=1;", {"ID:x", "CH:=", "NUM:1", "CH:;"}},
        {"# not a comment", {"CH:#", "ID:not", "ID:a", "ID:comment"}},
    };
    return cases;
}

TEST(LexTbufChainScanner, TokenCases)
{
    for (const Case& c : Cases()) {
        std::vector<std::string> want = c.tokens;
        want.push_back("END");
        EXPECT_EQ(Scan(c.input), want) << c.input;
    }
}

TEST(LexTbufChainScanner, SameTokensWhateverTheShapeOfTheChain)
{
    for (const Case& c : Cases()) {
        const std::string text = c.input;
        std::vector<std::string> want = c.tokens;
        want.push_back("END");
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            for (u32 skip : {0u, 3u}) {
                PoTbufChain* chain = ChainOf(text, {cut, cut, (cut + text.size()) / 2}, 1, skip);
                EXPECT_EQ(Scan(chain), want) << text << " cut at " << cut << " skip " << skip;
                chain->deleteMe(TBUF_HERE);
            }
        }
    }
}

TEST(LexTbufChainScanner, CommentsAndLines)
{
    PoTbufChain* c = ChainOf("a # c \"d\r\nb\nc\n");
    std::vector<u32> lines;
    EXPECT_EQ(Scan(c, u'#', &lines),
              (std::vector<std::string>{"ID:a", "CH:\\n", "ID:b", "CH:\\n", "ID:c", "CH:\\n", "END"}));
    EXPECT_EQ(lines, (std::vector<u32>{1, 2, 3, 3, 4, 4, 4}));
    c->deleteMe(TBUF_HERE);

    // A comment running to the end of input ends it; the comment character is taken as a byte.
    c = ChainOf("x ;tail");
    EXPECT_EQ(Scan(c, u';'), (std::vector<std::string>{"ID:x", "END"}));
    c->deleteMe(TBUF_HERE);
}

TEST(LexTbufChainScanner, PushedBackLineFeedCountsOnce)
{
    PoTbufChain* c = ChainOf("ab\n12\n\"s\ns\"\n");
    std::vector<u32> lines;
    EXPECT_EQ(Scan(c, 0, &lines),
              (std::vector<std::string>{"ID:ab", "CH:\\n", "NUM:12", "CH:\\n", "STR:s\ns", "CH:\\n", "END"}));
    // The line feed that ends a word is read (and counted) before it is pushed back.
    EXPECT_EQ(lines, (std::vector<u32>{2, 2, 3, 3, 4, 5, 5}));
    c->deleteMe(TBUF_HERE);
}

TEST(LexTbufChainScanner, LongWordsAreCut)
{
    const std::string longName(120, 'n');
    std::vector<std::string> tokens = Scan(longName + " 7");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], "ID:" + longName.substr(0, LexTokenTextMax));
    EXPECT_EQ(tokens[1], "NUM:7");

    const std::string longText(150, 's');
    tokens = Scan("\"" + longText + "\" y");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], "STR:" + longText.substr(0, LexTokenTextMax));
    EXPECT_EQ(tokens[1], "ID:y");

    // A number-like word longer than the scanner keeps is a bad number as a whole.
    EXPECT_EQ(Scan(std::string(70, '0') + "1 z"), (std::vector<std::string>{"ERR:Bad number", "ID:z", "END"}));
    EXPECT_EQ(Scan(std::string(62, '0') + "1 z"), (std::vector<std::string>{"NUM:1", "ID:z", "END"}));
}

TEST(LexTbufChainScanner, HighBytesAreSingleCharactersDistinctFromTheEnd)
{
    PoTbufChain* c = ChainOf(std::string("\xE9\xFF", 2));
    PoLexTbufChainScanner* s = NewLexTbufChainScanner();
    EXPECT_EQ(s->setChain(c), 2u);
    LexToken t;
    ASSERT_EQ(s->nextToken(&t), LexTokenChar);
    EXPECT_EQ(t.character(), 0xE9);
    ASSERT_EQ(s->nextToken(&t), LexTokenChar);
    EXPECT_EQ(t.character(), 0xFF);
    EXPECT_EQ(s->nextToken(&t), LexTokenEnd);
    EXPECT_EQ(s->nextToken(&t), LexTokenEnd);

    // setChain starts over: position, line and pushed-back character.
    PoTbufChain* d = ChainOf("a\nb");
    EXPECT_EQ(s->setChain(d), 3u);
    ASSERT_EQ(s->nextToken(&t), LexTokenIdentifier);
    EXPECT_EQ(s->setChain(c), 2u);
    EXPECT_EQ(s->line(), 1u);
    ASSERT_EQ(s->nextToken(&t), LexTokenChar);
    EXPECT_EQ(t.character(), 0xE9);

    EXPECT_EQ(s->setChain(nullptr), 0u);
    EXPECT_EQ(s->nextToken(&t), LexTokenEnd);
    s->deleteMe();
    c->deleteMe(TBUF_HERE);
    d->deleteMe(TBUF_HERE);
}

}  // namespace
