#include "Lex/PoLexTbufChainXmlScanner.h"

#include "LexTestChains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Hex(int c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return buf;
}

std::string Describe(const LexToken& t)
{
    auto single = [&](const char* tag) {
        if (t.text[1] != 0)
            return std::string("BAD-SINGLE-TOKEN");
        const WChar c = t.character();
        if (c == '\n')
            return std::string(tag) + "\\n";
        if (c == '\t')
            return std::string(tag) + "\\t";
        return std::string(tag) + (c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Hex(c));
    };
    switch (t.type) {
    case LexXmlTokenName: {
        std::string s = "NAME:";
        for (const WChar* p = t.text; *p; ++p)
            s += *p < 0x80 ? std::string(1, static_cast<char>(*p)) : Hex(*p);
        return s;
    }
    case LexXmlTokenChar: return single("CH:");
    case LexXmlTokenOpen: return "<";
    case LexXmlTokenClose: return ">";
    case LexXmlTokenSlash: return "/";
    case LexXmlTokenSpace: return single("SP:");
    case LexXmlTokenQuote: return "\"";
    case LexXmlTokenEquals: return "=";
    case LexXmlTokenEnd: return "END";
    default: return "TYPE" + std::to_string(t.type);
    }
}

std::vector<std::string> Scan(const PoTbufChain* chain, std::vector<u32>* lines = nullptr, WChar comment = 0)
{
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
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
        if (type == LexXmlTokenEnd)
            break;
    }
    s->deleteMe();
    return out;
}

std::vector<std::string> Scan(const std::u16string& text, std::vector<u32>* lines = nullptr)
{
    PoTbufChain* c = ChainOf(Utf16Bytes(text));
    std::vector<std::string> out = Scan(c, lines);
    c->deleteMe(TBUF_HERE);
    return out;
}

struct Case
{
    std::u16string input;
    std::vector<std::string> tokens;  // the end token left out
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {u"<a b=\"c d\"/>", {"<", "NAME:a", "SP: ", "NAME:b", "=", "\"", "NAME:c", "SP: ", "NAME:d", "\"", "/", ">"}},
        {u"<?xml version=\"1.0\"?>",
         {"<", "CH:?", "NAME:xml", "SP: ", "NAME:version", "=", "\"", "NAME:1.0", "\"", "CH:?", ">"}},
        {u"a\tb\r\nc", {"NAME:a", "SP:\\t", "NAME:b", "SP:\\n", "NAME:c"}},
        {u"\r\n", {"SP:\\n"}},
        {u"x-y.z:w_1", {"NAME:x-y.z:w_1"}},
        {u"&amp;", {"CH:&", "NAME:amp", "CH:;"}},
        {u"\u4E2D\u6587 \u9FA5\u9FA6", {"NAME:U+4E2DU+6587", "SP: ", "NAME:U+9FA5", "CH:U+9FA6"}},
        {u"\u3007\u3021\u3029\u3020\u302A", {"NAME:U+3007U+3021U+3029", "CH:U+3020", "CH:U+302A"}},
        {u"\u00E9t\u00E9", {"CH:U+00E9", "NAME:t", "CH:U+00E9"}},
        {u"\U0001F600", {"CH:U+D83D", "CH:U+DE00"}},
        {u"", {}},
        // A carriage return at the 99-character limit: dropped, the name still ends at 99.
        {std::u16string(98, u'n') + u"\rabc\r>", {"NAME:" + std::string(98, 'n') + "a", "NAME:bc", ">"}},
    };
    return cases;
}

TEST(LexTbufChainXmlScanner, TokenCases)
{
    for (const Case& c : Cases()) {
        std::vector<std::string> want = c.tokens;
        want.push_back("END");
        EXPECT_EQ(Scan(c.input), want) << Utf16Bytes(c.input);
    }
}

TEST(LexTbufChainXmlScanner, SameTokensWhateverTheShapeOfTheChain)
{
    // Cuts at odd offsets split a unit between blocks (and buffers).
    for (const Case& c : Cases()) {
        const std::string bytes = Utf16Bytes(c.input);
        std::vector<std::string> want = c.tokens;
        want.push_back("END");
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            for (int perBuffer : {1, 9}) {
                for (u32 skip : {0u, 1u, 4u}) {
                    PoTbufChain* chain = ChainOf(bytes, {cut, cut, (cut + bytes.size() + 1) / 2}, perBuffer, skip);
                    EXPECT_EQ(Scan(chain), want) << "cut " << cut << " per buffer " << perBuffer << " skip " << skip;
                    chain->deleteMe(TBUF_HERE);
                }
            }
        }
    }
}

TEST(LexTbufChainXmlScanner, LongNamesContinueInTheNextToken)
{
    std::u16string name;
    for (int i = 0; i < 150; ++i)
        name.push_back(static_cast<char16_t>(u'a' + i % 26));
    const std::vector<std::string> tokens = Scan(name + u">");
    ASSERT_EQ(tokens.size(), 4u);
    std::string first = "NAME:", second = "NAME:";
    for (int i = 0; i < 150; ++i)
        (i < LexTokenTextMax ? first : second).push_back(static_cast<char>(name[i]));
    EXPECT_EQ(tokens[0], first);
    EXPECT_EQ(tokens[1], second);
    EXPECT_EQ(second.size(), 5u + 51u);
    EXPECT_EQ(tokens[2], ">");

    // Exactly 99 characters make one name.
    EXPECT_EQ(Scan(name.substr(0, 99)).size(), 2u);
}

TEST(LexTbufChainXmlScanner, LineNumbers)
{
    std::vector<u32> lines;
    EXPECT_EQ(Scan(u"ab\ncd\r\n\n<", &lines),
              (std::vector<std::string>{"NAME:ab", "SP:\\n", "NAME:cd", "SP:\\n", "SP:\\n", "<", "END"}));
    // A line feed pushed back after a name is taken off the count until it is read again.
    EXPECT_EQ(lines, (std::vector<u32>{1, 2, 2, 3, 4, 4, 4}));
}

TEST(LexTbufChainXmlScanner, CommentCharacterDropsTheRestOfTheLine)
{
    PoTbufChain* c = ChainOf(Utf16Bytes(u"a%b <c>\r\nd%"));
    std::vector<u32> lines;
    EXPECT_EQ(Scan(c, &lines, u'%'), (std::vector<std::string>{"NAME:a", "SP:\\n", "NAME:d", "END"}));
    EXPECT_EQ(lines, (std::vector<u32>{1, 2, 2, 2}));
    c->deleteMe(TBUF_HERE);
}

TEST(LexTbufChainXmlScanner, SetChainAndOddEnd)
{
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    EXPECT_FALSE(s->setChain(nullptr));
    PoTbufChain* empty = ChainOf("", {0, 0});
    EXPECT_FALSE(s->setChain(empty));
    LexToken t;
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenEnd);

    // An odd byte at the end is no character.
    PoTbufChain* odd = ChainOf(Utf16Bytes(u"<a") + "x", {1, 2, 3, 4});
    EXPECT_TRUE(s->setChain(odd));
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenOpen);
    ASSERT_EQ(s->nextToken(&t), LexXmlTokenName);
    EXPECT_EQ(t.text[0], u'a');
    EXPECT_EQ(t.text[1], 0);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenEnd);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenEnd);

    // setChain starts over.
    EXPECT_TRUE(s->setChain(odd));
    EXPECT_EQ(s->line(), 1u);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenOpen);
    s->deleteMe();
    empty->deleteMe(TBUF_HERE);
    odd->deleteMe(TBUF_HERE);
}

// --- Runs of text ------------------------------------------------------------------------------

bool EndsRun(int type, bool quoteEnds)
{
    return type == LexXmlTokenOpen || type == LexXmlTokenClose || type == LexXmlTokenEnd ||
           (quoteEnds && type == LexXmlTokenQuote);
}

// The characters a token stands for in a run of text.
std::u16string TokenChars(const LexToken& t) { return std::u16string(t.text); }

std::string Utf8Of(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : Hex(c);
    return out;
}

// What reading "tokensBetween tokens, then a run" over and over must give, worked out from the
// token stream alone: each token described, each run as "TEXT:" and its characters, with the line
// after each step.
struct Steps
{
    std::vector<std::string> steps;
    std::vector<u32> lines;
    bool operator==(const Steps&) const = default;
};

Steps FromTokens(const PoTbufChain* chain, bool quoteEnds, int tokensBetween, WChar comment)
{
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    s->setChain(chain);
    s->setCommentChar(comment);
    std::vector<LexToken> tokens;
    std::vector<u32> lines;
    LexToken t;
    for (int guard = 0; guard < 10000; ++guard) {
        s->nextToken(&t);
        tokens.push_back(t);
        lines.push_back(s->line());
        if (t.type == LexXmlTokenEnd)
            break;
    }
    s->deleteMe();
    Steps r;
    u32 line = 1;
    size_t i = 0;
    for (;;) {
        for (int k = 0; k < tokensBetween; ++k) {
            r.steps.push_back(Describe(tokens[i]));
            line = lines[i];
            r.lines.push_back(line);
            if (tokens[i++].type == LexXmlTokenEnd)
                return r;
        }
        std::u16string run;
        while (!EndsRun(tokens[i].type, quoteEnds)) {
            run += TokenChars(tokens[i]);
            line = lines[i++];
        }
        r.steps.push_back("TEXT:" + Utf8Of(run));
        r.lines.push_back(line);
    }
}

// The same read with readText, room units at a time.
Steps WithRuns(const PoTbufChain* chain, bool quoteEnds, int tokensBetween, WChar comment, u32 room)
{
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    s->setChain(chain);
    s->setCommentChar(comment);
    Steps r;
    LexToken t;
    for (int guard = 0; guard < 10000; ++guard) {
        for (int k = 0; k < tokensBetween; ++k) {
            s->nextToken(&t);
            r.steps.push_back(Describe(t));
            r.lines.push_back(s->line());
            if (t.type == LexXmlTokenEnd) {
                s->deleteMe();
                return r;
            }
        }
        std::u16string run;
        std::vector<WChar> buffer(room + 1, 0x7777);
        for (;;) {
            const u32 n = s->readText(buffer.data(), room, quoteEnds);
            EXPECT_LE(n, room);
            EXPECT_EQ(buffer[room], 0x7777);  // nothing written past room
            run.append(buffer.data(), n);
            if (n < room)
                break;
        }
        r.steps.push_back("TEXT:" + Utf8Of(run));
        r.lines.push_back(s->line());
    }
    s->deleteMe();
    return r;
}

const std::vector<std::u16string>& RunInputs()
{
    static const std::vector<std::u16string> inputs = {
        u"<a b=\"c d\">text &amp; more</a>",
        u"ab\r\ncd\"e<f>\"g h\"\n\n",
        u"<r>\n  <x>12.5</x>\r\n  <y k=\"v/=w\">caf\u00E9 \u4E2D\U0001F600</y>\n</r>\n",
        u"plain run with no markup at all, long enough to need several pieces of a small room\n",
        u"\r\r\r<\r>\r\"\r",
        u"",
    };
    return inputs;
}

TEST(LexTbufChainXmlScanner, ReadTextGivesTheCharactersOfTheTokensUpToTheStop)
{
    // Fixed expectations first.
    PoTbufChain* c = ChainOf(Utf16Bytes(u"ab\r\ncd\"e<f"));
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    WChar out[32];
    s->setChain(c);
    u32 n = s->readText(out, 32, false);
    EXPECT_EQ(std::u16string(out, n), u"ab\ncd\"e");
    EXPECT_EQ(s->line(), 2u);
    LexToken t;
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenOpen);
    s->setChain(c);
    n = s->readText(out, 32, true);
    EXPECT_EQ(std::u16string(out, n), u"ab\ncd");
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenQuote);
    // At a stop character nothing is read; at the end neither.
    s->setChain(c);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenName);
    EXPECT_EQ(s->nameLength(), 2u);
    n = s->readText(out, 32, true);
    EXPECT_EQ(std::u16string(out, n), u"\ncd");
    EXPECT_EQ(s->readText(out, 32, true), 0u);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenQuote);
    EXPECT_EQ(s->readText(out, 32, true), 1u);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenOpen);
    EXPECT_EQ(s->readText(out, 32, true), 1u);
    EXPECT_EQ(s->readText(out, 32, true), 0u);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenEnd);
    // Room 0 reads nothing.
    s->setChain(c);
    EXPECT_EQ(s->readText(out, 0, false), 0u);
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenName);
    s->deleteMe();
    c->deleteMe(TBUF_HERE);
}

TEST(LexTbufChainXmlScanner, ReadTextMatchesTheTokensWhateverTheShapeOfTheChain)
{
    for (const std::u16string& input : RunInputs()) {
        const std::string bytes = Utf16Bytes(input);
        for (size_t cut = 0; cut <= bytes.size(); cut += 1 + cut / 16) {
            for (u32 skip : {0u, 3u}) {
                PoTbufChain* chain = ChainOf(bytes, {cut, cut, (cut + bytes.size() + 1) / 2}, 2, skip);
                for (bool quoteEnds : {false, true}) {
                    for (int between : {1, 2}) {
                        const Steps want = FromTokens(chain, quoteEnds, between, 0);
                        for (u32 room : {1u, 3u, 1000u}) {
                            SCOPED_TRACE(::testing::Message() << Utf16Bytes(input) << " cut " << cut << " skip " << skip
                                                              << " quote " << quoteEnds << " between " << between
                                                              << " room " << room);
                            const Steps got = WithRuns(chain, quoteEnds, between, 0, room);
                            EXPECT_EQ(got.steps, want.steps);
                            EXPECT_EQ(got.lines, want.lines);
                        }
                    }
                }
                chain->deleteMe(TBUF_HERE);
            }
        }
    }
}

TEST(LexTbufChainXmlScanner, ReadTextKeepsTheCommentCharacterAndOddEnd)
{
    // A comment character ends the run's line as it ends a token's.
    PoTbufChain* c = ChainOf(Utf16Bytes(u"a%b <c>\r\nd \"e%\n<"), {5, 11});
    for (u32 room : {1u, 64u}) {
        const Steps want = FromTokens(c, true, 1, u'%');
        EXPECT_EQ(WithRuns(c, true, 1, u'%', room), want);
        EXPECT_EQ(want.steps, (std::vector<std::string>{"NAME:a", "TEXT:\nd ", "\"", "TEXT:e\n", "<", "TEXT:", "END"}));
    }
    c->deleteMe(TBUF_HERE);
    // An odd byte at the end is no character.
    PoTbufChain* odd = ChainOf(Utf16Bytes(u"xy") + "z", {3});
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    s->setChain(odd);
    WChar out[8];
    EXPECT_EQ(s->readText(out, 8, false), 2u);
    EXPECT_EQ(std::u16string(out, 2), u"xy");
    LexToken t;
    EXPECT_EQ(s->nextToken(&t), LexXmlTokenEnd);
    s->deleteMe();
    odd->deleteMe(TBUF_HERE);
}

TEST(LexTbufChainXmlScanner, NamesReadStraightFromBlocksKeepTheirRules)
{
    // A carriage return inside a name is dropped and the name goes on; a line feed ends it and
    // is counted only when read.
    std::vector<u32> lines;
    EXPECT_EQ(Scan(u"ab\rcd\r\nef", &lines), (std::vector<std::string>{"NAME:abcd", "SP:\\n", "NAME:ef", "END"}));
    EXPECT_EQ(lines, (std::vector<u32>{1, 2, 2, 2}));
    // A comment character ends a name even where it could continue it.
    PoTbufChain* c = ChainOf(Utf16Bytes(u"abxcd\nef"));
    EXPECT_EQ(Scan(c, nullptr, u'x'), (std::vector<std::string>{"NAME:ab", "SP:\\n", "NAME:ef", "END"}));
    c->deleteMe(TBUF_HERE);
}

}  // namespace

namespace {

// What readPlainTag does at the start of a chain, then the tokens that follow.
struct PlainTagCase
{
    std::u16string input;
    int kind;                          // LexXmlTokenOpen, LexXmlTokenSlash or 0 (nothing read)
    std::string name;                  // the name read, for a tag
    u32 length;                        // its units
    std::vector<std::string> after;    // the tokens after it, the end token left out
};

TEST(LexTbufChainXmlScanner, PlainTagsAreReadWholeOnlyWhereTheirTokensWouldBeJustThose)
{
    const std::string n99(99, 'n');
    const std::u16string u99(99, u'n');
    const std::vector<PlainTagCase> cases = {
        {u"<abc>x", LexXmlTokenOpen, "abc", 3, {"NAME:x"}},
        {u"</abc><", LexXmlTokenSlash, "abc", 3, {"<"}},
        {u"</>", LexXmlTokenSlash, "", 0, {}},
        {u"<a-b.c:d_9>", LexXmlTokenOpen, "a-b.c:d_9", 9, {}},
        {u"<\u4E2D\u3007>", LexXmlTokenOpen, "U+4E2DU+3007", 2, {}},
        {u"<" + u99 + u">", LexXmlTokenOpen, n99, 99, {}},
        {u"</" + u99 + u">", LexXmlTokenSlash, n99, 99, {}},
        // Anything else is left to the tokens.
        {u"<>", 0, "", 0, {"<", ">"}},
        {u"< a>", 0, "", 0, {"<", "SP: ", "NAME:a", ">"}},
        {u"<a >", 0, "", 0, {"<", "NAME:a", "SP: ", ">"}},
        {u"<a/>", 0, "", 0, {"<", "NAME:a", "/", ">"}},
        {u"<a b=\"c\">", 0, "", 0, {"<", "NAME:a", "SP: ", "NAME:b", "=", "\"", "NAME:c", "\"", ">"}},
        {u"<a", 0, "", 0, {"<", "NAME:a"}},
        {u"<a\r>", 0, "", 0, {"<", "NAME:a", ">"}},
        {u"<a\rb>", 0, "", 0, {"<", "NAME:ab", ">"}},
        {u"<a\n>", 0, "", 0, {"<", "NAME:a", "SP:\\n", ">"}},
        {u"<caf\u00E9>", 0, "", 0, {"<", "NAME:caf", "CH:U+00E9", ">"}},
        {u"<?x?>", 0, "", 0, {"<", "CH:?", "NAME:x", "CH:?", ">"}},
        {u"<" + u99 + u"n>", 0, "", 0, {"<", "NAME:" + n99, "NAME:n", ">"}},
        {u"</" + u99 + u"n>", 0, "", 0, {"<", "/", "NAME:" + n99, "NAME:n", ">"}},
        {u"x<a>", 0, "", 0, {"NAME:x", "<", "NAME:a", ">"}},
    };
    for (const PlainTagCase& c : cases) {
        SCOPED_TRACE(Utf16Bytes(c.input));
        PoTbufChain* chain = ChainOf(Utf16Bytes(c.input));
        PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
        s->setChain(chain);
        LexToken t;
        EXPECT_EQ(c.kind, s->readPlainTag(&t));
        if (c.kind != 0) {
            EXPECT_EQ("NAME:" + c.name, Describe(t));
            EXPECT_EQ(c.length, s->nameLength());
        }
        std::vector<std::string> after;
        for (int type = s->nextToken(&t); type != LexXmlTokenEnd; type = s->nextToken(&t))
            after.push_back(Describe(t));
        EXPECT_EQ(c.after, after);
        EXPECT_EQ(1u + std::count(c.input.begin(), c.input.end(), u'\n'), s->line());
        s->deleteMe();
        chain->deleteMe(TBUF_HERE);
    }
}

TEST(LexTbufChainXmlScanner, PlainTagsSplitOrAfterAPushedBackOrCommentCharacterAreLeftToTheTokens)
{
    LexToken t;
    PoLexTbufChainXmlScanner* s = NewLexTbufChainXmlScanner();
    // Cut between blocks anywhere inside the tag: nothing is read, the tokens are unchanged.
    const std::string bytes = Utf16Bytes(u"<ab>");
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        PoTbufChain* chain = ChainOf(bytes, {cut});
        s->setChain(chain);
        EXPECT_EQ(0, s->readPlainTag(&t));
        EXPECT_EQ(LexXmlTokenOpen, s->nextToken(&t));
        EXPECT_EQ(LexXmlTokenName, s->nextToken(&t));
        EXPECT_EQ(2u, s->nameLength());
        EXPECT_EQ(LexXmlTokenClose, s->nextToken(&t));
        chain->deleteMe(TBUF_HERE);
    }
    // A name token that ends at a "<" split between blocks reads it and pushes it back: the tag
    // goes by tokens.
    PoTbufChain* chain = ChainOf(Utf16Bytes(u"x<ab><c>"), {3});
    s->setChain(chain);
    EXPECT_EQ(LexXmlTokenName, s->nextToken(&t));
    EXPECT_EQ(0, s->readPlainTag(&t));
    EXPECT_EQ(LexXmlTokenOpen, s->nextToken(&t));
    EXPECT_EQ(LexXmlTokenName, s->nextToken(&t));
    EXPECT_EQ(LexXmlTokenClose, s->nextToken(&t));
    // Once nothing is pushed back, the next tag is read whole.
    EXPECT_EQ(LexXmlTokenOpen, s->readPlainTag(&t));
    EXPECT_EQ(LexXmlTokenEnd, s->nextToken(&t));
    chain->deleteMe(TBUF_HERE);
    // With a comment character every tag goes by tokens (the character may sit inside it).
    chain = ChainOf(Utf16Bytes(u"<a%b>\n<c>"));
    s->setChain(chain);
    s->setCommentChar(u'%');
    EXPECT_EQ(0, s->readPlainTag(&t));
    EXPECT_EQ(LexXmlTokenOpen, s->nextToken(&t));
    EXPECT_EQ(LexXmlTokenName, s->nextToken(&t));
    EXPECT_EQ(LexXmlTokenSpace, s->nextToken(&t));
    EXPECT_EQ(0, s->readPlainTag(&t));
    s->deleteMe();
    chain->deleteMe(TBUF_HERE);
}

}  // namespace
