/*
 * Checks the XML document end to end: text goes in as a whole chain, as stream chunks or through
 * an in-memory file system, and comes out as a dumped tree, a state number and the events a
 * recording user received. Small helpers run a document and copy its results out before releasing
 * it, so the tests compare plain values. Atomic parsing sets the reference result, and the
 * streamed and file reads are held against it. Other tests cover who owns the tree and the
 * document, including a user that releases the document inside a callback, and how long interned
 * names live.
 */
#include "TxmlSources/XmlDocument.h"

#include "MemFileSystem.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "XmlDocTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Plain copies of what a parse left behind, so they stay valid after the document is released.
struct Parsed
{
    bool ok = false;
    int state = 0;
    std::string tree;
    std::vector<RecordingUser::Event> events;
};

// Parses the chain of UTF-16 text with readFromTbufChain, with a recording user unless told
// otherwise.
Parsed ParseChain(PoTbufChain* chain, bool withUser = true)
{
    // Declared before the document is made and alive until the function returns, so the document
    // can call it up to its release.
    RecordingUser user;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    if (withUser)
        doc->setXmlDocumentUser(&user);
    Parsed p;
    p.ok = doc->readFromTbufChain(chain);
    p.state = doc->state();
    // The tree belongs to the document and has to be dumped before the release below.
    p.tree = Dump(doc->rootElement());
    p.events = user.events;
    doc->release();
    return p;
}

// An empty text reaches readFromTbufChain as a null chain.
Parsed ParseText(const std::u16string& text, bool withUser = true) { return ParseChain(Utf16Chain(text), withUser); }

// UTF-8 bytes through the decoding filter, as files are read.
Parsed ParseUtf8(const std::string& text, bool withUser = true)
{
    return ParseChain(ConvertUtf8ToUcs2(ByteChain(text)), withUser);
}

TEST(XmlDocument, SyntaxErrorsReportStateTextAndLine)
{
    // state is the number the document stands in after the failure. An empty error text means that
    // no event at all is expected.
    struct Case
    {
        const char* input;
        int state;
        const char* error;
        u32 line;
    };
    const Case cases[] = {
        {"<a/>", 3, "Seen '<[tag]' waiting for '>' -- no attributes allowed!", 1},
        {"<a x='1'>", 6, "Seen '[attribute name](whitespace*)=(whitespace*)' waiting for quote", 1},
        {"<!-- c -->", 2, "Seen '<', waiting for the rest of a beginning tag!", 1},
        {"<a><!-- c --></a>", 10, "Stopped after '<'.", 1},
        {"<a>1 > 0</a>", 9, "Reading an element -- no end tag?", 1},
        {"<a>\n\n1 > 0</a>", 9, "Reading an element -- no end tag?", 3},
        {"</a>", 2, "Seen '<', waiting for the rest of a beginning tag!", 1},
        {"<a></a></b>", 11, "Unbalanced close tags", 1},
        {"<caf\xc3\xa9></caf\xc3\xa9>", 3, "Seen '<[tag]' waiting for '>' -- no attributes allowed!", 1},
        {"x<a></a>", 1, "Weird character before the start of an element", 1},
        {"<a x=\"1\" =>", 4, "Seen '<[tag](whitespace)+' waiting for attribute name or '>'", 1},
        {"<a x>", 5, "Seen '<[tag](whitespace)+[attribute name]' waiting for '='", 1},
        {"<a x=1>", 6, "Seen '[attribute name](whitespace*)=(whitespace*)' waiting for quote", 1},
        {"<a\n x=\"<\">", 7,
         "Seen '[attribute name](whitespace*)=(whitespace*)\"[partial value]*' waiting for end quote", 2},
        {"<?xml <", 8, "unknown error", 1},
        {"<a></ =>", 11, "Seen '</' but nothing valid afterwards!", 1},
        {"<a>\n<", 10, "", 0},  // no error: the text simply ends (element left open)
        // Line feeds inside runs of text and values count, carriage returns do not.
        {"<a>\nline two\r\nline three > x</a>", 9, "Reading an element -- no end tag?", 3},
        {"<a x=\"1\n2\r\n\n<\"></a>", 7,
         "Seen '[attribute name](whitespace*)=(whitespace*)\"[partial value]*' waiting for end quote", 4},
        {"<a>\n\n<b c='1'></b></a>", 6, "Seen '[attribute name](whitespace*)=(whitespace*)' waiting for quote", 3},
        {"<a>\n<b>text\n\n</b>\n<c x=\"\n\">\n\n\n<d/>", 3, "Seen '<[tag]' waiting for '>' -- no attributes allowed!",
         9},
        // Tags in content: a tag name past 99 characters goes on in a second name token, which
        // a start tag refuses; a character outside the names ends the tag's name.
        {"<a>\n<bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb></a>", 3,
         "Seen '<[tag]' waiting for '>' -- no attributes allowed!", 2},
        {"<a>\n<b></b><caf\xc3\xa9></caf\xc3\xa9></a>", 3, "Seen '<[tag]' waiting for '>' -- no attributes allowed!",
         2},
        {"<a>\n<b>\n</b></b></a>", 11, "Unbalanced close tags", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Parsed p = ParseUtf8(c.input);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(c.state, p.state);
        if (*c.error) {
            // One event and no more: the parse stops at its first error, even where the rest of
            // the input would fail too.
            ASSERT_EQ(1u, p.events.size());
            EXPECT_EQ("parseError", p.events[0].kind);
            EXPECT_EQ(c.error, p.events[0].text);
            EXPECT_EQ(c.line, p.events[0].line);
        } else {
            EXPECT_TRUE(p.events.empty());
        }
    }
}

TEST(XmlDocument, AcceptedDocumentsGiveTheirTrees)
{
    struct Case
    {
        const char* input;
        const char* tree;
    };
    // The dialect is looser than XML. An end tag closes the innermost element whatever its name,
    // so "</b>" ends a and "</>" ends anything. Several top elements are gathered under a
    // Collection. An attribute with an empty value is dropped, a repeated one keeps its last
    // value, and a carriage return inside a name vanishes. A lone line feed between tags leaves no
    // child, whereas a line feed with blanks does.
    const Case cases[] = {
        {"<a><b>x</b></>", "E(a)[E(b)[T(x)]]"},
        {"<a></b>", "E(a)"},
        {"<?xml version=\"1.0\"?>\n<a></a>", "E(a)"},
        {"<a></a>\n<b></b>", "E(Collection)[E(a)E(b)]"},
        {"<a></a><b></b><c></c>", "E(Collection)[E(a)E(b)E(c)]"},
        {"<a>\n<b></b>\n</a>", "E(a)[E(b)]"},
        {"<a>\n  <b></b></a>", "E(a)[T(\n  )E(b)]"},
        {"<a x=\"\"></a>", "E(a)"},
        {"<a x=\"1\"y=\"2\"></a>", "E(a){x=1,y=2}"},
        {"<a x=\"1\" x=\"2\"></a>", "E(a){x=2}"},
        {"<a>1 &gt; 0</a>", "E(a)[T(1 > 0)]"},
        {"<a x=\"a &amp; b/=\"></a>", "E(a){x=a & b/=}"},
        {"<wv></wv>", "E(WV)"},
        {"<Wat></Wat><wA></wA><wavp></wavp><EDPFLAGS></EDPFLAGS>", "E(Collection)[E(WAT)E(WA)E(WAVP)E(edpflags)]"},
        {"<a x=\"caf\xc3\xa9\">caf\xc3\xa9 \xe4\xb8\xad</a>", "E(a){x=caf\xc3\xa9}[T(caf\xc3\xa9 \xe4\xb8\xad)]"},
        {"<\xe4\xb8\xad></\xe4\xb8\xad>", "E(\xe4\xb8\xad)"},
        {"<a >text \"quoted\" a/b=c</a >", "E(a)[T(text \"quoted\" a/b=c)]"},
        {"<a><?pi x?></a>", "E(a)"},
        {"< a></a>", "E(a)"},
        // Tags in content at the name limit, with carriage returns, blanks and split names.
        {"<a><bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb>"
         "</ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc>"
         "</a>",
         "E(a)[E(bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)]"},
        {"<a><b\rc></b><d\r></d\r><e\rf>1</e  ></a>", "E(a)[E(bc)E(d)E(ef)[T(1)]]"},
        {"<a><b></><c>x</c >y</>", "E(a)[E(b)E(c)[T(x)]T(y)]"},
        // Repeated names: a special name as an attribute stays as written; tags of one text
        // but different case stay apart.
        {"<r wa=\"1\"><wa wa=\"2\"></wa><a A=\"3\"></a><A a=\"4\"></A><wa></wa></r>",
         "E(r){wa=1}[E(WA){wa=2}E(a){A=3}E(A){a=4}E(WA)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Parsed p = ParseUtf8(c.input);
        EXPECT_TRUE(p.ok);
        EXPECT_TRUE(p.events.empty());
        EXPECT_EQ(c.tree, p.tree);
    }
}

TEST(XmlDocument, SpecialTagsAreTheSameInternedNames)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<r><wv></wv><WAVP></WAVP><other></other></r>")));
    const PoXmlElement* root = doc->rootElement();
    // Both sides are pointers to characters, so this compares addresses, not text: the tag must be
    // the interned name itself. The input spells it "wv", so the name was also replaced by its
    // special form.
    EXPECT_EQ(GetStringId(u"WV").chars(), root->nthChild(0)->tag());
    EXPECT_EQ(GetStringId(u"WAVP").chars(), root->nthChild(1)->tag());
    EXPECT_EQ(GetStringId(u"other").chars(), root->nthChild(2)->tag());
    doc->release();
}

TEST(XmlDocument, WithoutUserErrorsAreLoggedAndOnlyOpenElementsFail)
{
    TestLogCapture log;
    // The error stops the parse but a closed root still reads as success.
    Parsed p = ParseUtf8("<a></a><!-- c -->", false);
    // Without a user the return value is the sole direct sign of trouble, and here it says
    // success: a was already closed when the comment failed.
    EXPECT_TRUE(p.ok);
    EXPECT_EQ("E(a)", p.tree);
    EXPECT_TRUE(log.has(u"XmlDocument::createAndReportErrorBasedOnState - state: 'Waiting for value seen less than', "
                        u"ErrorLine: 1, Error: Stopped after '<'.\n",
                        3));
    // Left open: failure.
    p = ParseUtf8("<a x='1'></a>", false);
    // The single quote fails inside the start tag, so a is never closed and the read fails.
    EXPECT_FALSE(p.ok);
    // reportError sets the error flag even without a user.
    p = ParseUtf8("<a></a></b>", false);
    // The root is closed here as well, but the surplus end tag takes the path that sets the error
    // flag, unlike the comment in the first case.
    EXPECT_FALSE(p.ok);
}

TEST(XmlDocument, SecondReadJoinsTheFirstUnderCollection)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    // The document keeps its root between reads. The second read does not replace a; both move
    // under a new Collection.
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<a></a>")));
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<b></b>")));
    EXPECT_EQ("E(Collection)[E(a)E(b)]", Dump(doc->rootElement()));
    // A root that is already a Collection takes the next element as a child.
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<Collection></Collection>")));
    // The element read is added as it is: a Collection that comes in is nested, not merged into
    // the existing one.
    EXPECT_EQ("E(Collection)[E(a)E(b)E(Collection)]", Dump(doc->rootElement()));
    doc->release();
}

TEST(XmlDocument, SetRootElementHandsTheTreeOver)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<a><b></b></a>")));
    PoXmlElement* root = doc->rootElement();
    // Detaching the root comes before the release, which would otherwise free the tree. From here
    // on the test owns it and has to delete it.
    doc->setRootElement(nullptr);
    doc->release();
    EXPECT_EQ("E(a)[E(b)]", Dump(root));  // still alive after the document
    root->deleteMe();
}

TEST(XmlDocument, NestingIsBoundedAsAParseError)
{
    // The deepest nesting allowed and one level more, so that the limit is pinned from both sides.
    for (u32 depth : {PoXmlDocument::MaxDepth, PoXmlDocument::MaxDepth + 1}) {
        std::u16string text;
        for (u32 i = 0; i < depth; ++i)
            text += u"<e>";
        for (u32 i = 0; i < depth; ++i)
            text += u"</e>";
        RecordingUser user;
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        doc->setXmlDocumentUser(&user);
        const bool ok = doc->readFromTbufChain(Utf16Chain(text));
        if (depth == PoXmlDocument::MaxDepth) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(user.events.empty());
            // The innermost element sits MaxDepth levels down.
            u32 levels = 1;
            // Counting starts at 1 for the root, and the chain of single children adds one per
            // step, so the count equals the number of "<e>" tags.
            for (const PoXmlElement* e = doc->rootElement(); e->firstChild(); e = e->firstChild())
                ++levels;
            EXPECT_EQ(depth, levels);
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(1u, user.events.size());
            EXPECT_EQ("Elements nested too deep", user.events[0].text);
            // The step that fails is the name after "<" in content.
            EXPECT_EQ(1u, user.events[0].line);
            // The same state as for other errors right after "<" in content; the depth limit has
            // no state of its own.
            EXPECT_EQ(10, doc->state());
        }
        doc->release();  // frees the deep tree without recursion
    }
}

TEST(XmlDocument, UserReleasingInsideAParseErrorEndsTheDocumentAfterTheCall)
{
    TestLogCapture log;
    RecordingUser user;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    // The user needs the pointer both to read the reference count and to release the document.
    user.document = doc;
    user.releaseOn = "parseError";
    // The user's release replaces the test's own. doc must not be touched after this call, because
    // the document is gone by the time it returns.
    EXPECT_FALSE(doc->readFromTbufChain(Utf16Chain(u"<a/>")));
    ASSERT_EQ(1u, user.events.size());
    // One reference is the creator's and one the parse's. The release in the callback brings the
    // count from 2 to 1, and the document ends when the parse drops its own.
    EXPECT_EQ(2, user.events[0].refCount);  // the parse held a reference over the call
    EXPECT_TRUE(log.has(u"XmlDocument::readFromTbufChain.  User deleted me.\n", 4));
}

TEST(XmlDocument, TbufChainPrintsTheRoot)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    // With no root there is nothing to print, and the result is null, not an empty chain.
    EXPECT_EQ(nullptr, doc->tbufChain(true, false));
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<a x=\"1\"><b>t</b></a>")));
    PoTbufChain* chain = doc->tbufChain(true, false);
    // The chain length is in bytes and a unit takes two, so the string gets half as many units,
    // while the copy below again counts in bytes.
    std::u16string text(TbufChainLength(chain) / 2, u'\0');
    chain->copyChainData(0, text.data(), TbufChainLength(chain));
    // The printed chain belongs to the caller.
    chain->deleteMe(__FILE__, __LINE__);
    // Printing and parsing again give the same tree.
    EXPECT_EQ(Dump(doc->rootElement()), ParseText(text).tree);
    doc->release();
}

// --- Continuous mode --------------------------------------------------------------------------

struct StreamResult
{
    // Copied from the user, including the dumps of the roots, which the user deletes when it goes
    // out of scope.
    std::vector<RecordingUser::Event> events;
    int state = 0;
};

// Feeds the UTF-8 bytes in the given pieces through the file-user face in continuous mode, then
// the end of the file.
StreamResult Stream(const std::vector<std::string>& pieces)
{
    RecordingUser user;
    // In continuous mode finished roots are handed to the user, so the recorder has to take and
    // free them.
    user.takeRoots = true;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    // Set before the first piece, since it decides how the end of a piece is treated: as a cut,
    // not as the end of the document.
    doc->setContinuous(true);
    // Pieces are bytes, not characters, so a cut may fall inside a UTF-8 sequence. An empty piece
    // arrives as a null chain, which the splits at offset 0 and at the very end rely on.
    for (const std::string& piece : pieces)
        doc->onReadComplete(nullptr, 0, ByteChain(piece.empty() ? std::string() : piece));
    doc->onEndOfFile(nullptr);
    // State and events are read before the release; afterwards doc may not be used.
    StreamResult r{user.events, doc->state()};
    doc->release();
    return r;
}

TEST(XmlDocument, ContinuousJoinsATagCutByTheChunkBoundary)
{
    // The tag name is cut in two, and the halves have to give one element abc instead of a name
    // error.
    StreamResult r = Stream({"<ab", "c></abc>"});
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ("complete", r.events[0].kind);
    EXPECT_EQ("E(abc)", r.events[0].text);
    // The joined tag is looked up as a special tag.
    r = Stream({"<w", "v></wv>"});
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ("E(WV)", r.events[0].text);
    // A cut attribute name fails in state 5.
    r = Stream({"<a xy", "z=\"1\"></a>"});
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ("parseError", r.events[0].kind);
    EXPECT_EQ("Seen '<[tag](whitespace)+[attribute name]' waiting for '='", r.events[0].text);
    // "xy" counts as a complete attribute name at the cut, so "z" arrives where "=" is expected.
    EXPECT_EQ(5, r.state);
}

TEST(XmlDocument, ContinuousStreamsEndWithANullRootAfterTheTree)
{
    RecordingUser user;
    user.takeRoots = true;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    doc->setContinuous(true);
    doc->onReadComplete(nullptr, 0, ByteChain("<a><b>1</b>"));
    doc->onEndOfFile(nullptr);  // still open: nothing yet
    // The end of the file with a still open reports neither a tree nor an error; the document
    // waits for more input.
    EXPECT_TRUE(user.events.empty());
    doc->onReadComplete(nullptr, 0, ByteChain("</a>"));
    doc->onEndOfFile(nullptr);
    doc->onEndOfFile(nullptr);
    // Two events from three end-of-file calls: the one made while a was open gave none, and once a
    // is closed the tree comes first and the null root after it.
    ASSERT_EQ(2u, user.events.size());
    EXPECT_EQ("E(a)[E(b)[T(1)]]", user.events[0].text);
    EXPECT_EQ("(none)", user.events[1].text);
    EXPECT_EQ(nullptr, doc->rootElement());  // the user owns the tree
    // Back in the starting state, with nothing half read.
    EXPECT_EQ(0, doc->state());
    doc->release();
}

// Byte offsets strictly inside an attribute name: a cut there is the one boundary that fails.
std::vector<bool> InsideAttributeName(const std::string& corpus)
{
    // One entry more than there are bytes, because a cut after the last byte is a valid split and
    // is looked up too.
    std::vector<bool> inside(corpus.size() + 1, false);
    // Names inside a "<?...?>" declaration are skipped, not read as attributes.
    const size_t from = corpus.find("?>") == std::string::npos ? 0 : corpus.find("?>") + 2;
    const auto nameStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    const auto nameChar = [&](char c) {
        return nameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-';
    };
    // A name after a space, tab or newline and directly followed by '="'.
    for (size_t i = from; i < corpus.size(); ++i) {
        if (corpus[i] != ' ' && corpus[i] != '\t' && corpus[i] != '\n') continue;
        const size_t start = i + 1;
        if (start >= corpus.size() || !nameStart(corpus[start])) continue;
        size_t end = start + 1;
        while (end < corpus.size() && nameChar(corpus[end])) ++end;
        // A word in running text may also follow a blank; the '="' after it marks it as an
        // attribute name. end can equal the corpus size, where compare sees an empty rest and
        // reports a difference.
        if (corpus.compare(end, 2, "=\"") != 0) continue;
        // The marks leave out both ends of the name, as a cut there keeps it whole. In "<a
        // key="1">" the name starts at offset 3 and "=" is at 6, so 4 and 5 are marked.
        for (size_t p = start + 1; p < end; ++p)
            inside[p] = true;
    }
    return inside;
}

TEST(XmlDocument, ContinuousSplitAtEveryByteGivesTheAtomicTree)
{
    // Holds characters of two, three and four UTF-8 bytes, references, a carriage return with line
    // feed, a special tag and a declaration, so that the cuts fall inside each of them.
    const std::string corpus =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<config version=\"2\" name=\"caf\xc3\xa9 &amp; \xe4\xb8\xad\">\n"
        "  <wv>12</wv>\n"
        "  <entry key=\"a/b\" value=\"x=1\">text &lt;with&gt; entities \xe2\x82\xac</entry>\n"
        "<empty></empty>\r\n"
        "  <nested><deeper><deepest>\xf0\x9f\x98\x80 four</deepest></deeper></nested>\n"
        "</config>\n";
    // The tree of the uncut text is the reference for every split, and it has to parse before the
    // comparison means anything.
    const Parsed atomic = ParseUtf8(corpus);
    ASSERT_TRUE(atomic.ok) << atomic.state << " " << atomic.tree;
    const std::vector<bool> inside = InsideAttributeName(corpus);
    // Offsets 0 and size are included; they pair the full text with an empty piece.
    for (size_t p = 0; p <= corpus.size(); ++p) {
        SCOPED_TRACE(p);
        const StreamResult r = Stream({corpus.substr(0, p), corpus.substr(p)});
        ASSERT_FALSE(r.events.empty());
        // The first event must be the error, and the state must still be the one that waits for
        // "=".
        if (inside[p]) {
            EXPECT_EQ("parseError", r.events[0].kind);
            EXPECT_EQ(5, r.state);
        } else {
            // Exactly one event: a clean split may add neither an error nor a second root.
            ASSERT_EQ(1u, r.events.size());
            EXPECT_EQ("complete", r.events[0].kind);
            EXPECT_EQ(atomic.tree, r.events[0].text);
        }
    }
    // And one byte at a time, where names may not be cut: a corpus without attributes.
    const std::string plain = "<r>\n <a>caf\xc3\xa9 \xe4\xb8\xad &amp;</a><wv>1</wv>\n</r>";
    std::vector<std::string> bytes;
    for (char c : plain)
        bytes.emplace_back(1, c);
    // The hardest cut: each multi-byte character, reference and tag is spread over as many chunks
    // as it has bytes.
    const StreamResult r = Stream(bytes);
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ(ParseUtf8(plain).tree, r.events[0].text);
}

TEST(XmlDocument, LongTextAndValuesWithReferencesJoinAcrossChunks)
{
    // Character data and an attribute value longer than the first text buffer, with entity and
    // character references and line feeds, cut at every byte and fed one byte at a time.
    std::string text, textWant, value, valueWant;
    // The text uses "\r\n" while the wanted text has "\n" alone, as the parser drops carriage
    // returns. The two numeric references give A and B, which join with the decoded "<" into
    // "AB<".
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        text += "word" + n + " &amp; &#65;&#x42;&lt; caf\xc3\xa9 \"q\" a/b=c\r\n";
        textWant += "word" + n + " & AB< caf\xc3\xa9 \"q\" a/b=c\n";
    }
    // Line feeds inside the value are kept, not turned into spaces, so valueWant has them as well.
    // The reference &#x4E2D; comes back as the three UTF-8 bytes of that character.
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        value += "v" + n + " &quot;&gt;&#x4E2D;/=\n";
        valueWant += "v" + n + " \">\xe4\xb8\xad/=\n";
    }
    const std::string corpus = "<r v=\"" + value + "\">" + text + "</r>";
    const std::string want = "E(r){v=" + valueWant + "}[T(" + textWant + ")]";
    const Parsed atomic = ParseUtf8(corpus);
    ASSERT_TRUE(atomic.ok);
    EXPECT_EQ(want, atomic.tree);
    // No offset has to be excepted here: the attribute name v is one character long, so no cut can
    // fall inside it.
    for (size_t p = 0; p <= corpus.size(); ++p) {
        SCOPED_TRACE(p);
        const StreamResult r = Stream({corpus.substr(0, p), corpus.substr(p)});
        ASSERT_EQ(1u, r.events.size());
        EXPECT_EQ("complete", r.events[0].kind);
        EXPECT_EQ(want, r.events[0].text);
    }
    std::vector<std::string> bytes;
    for (char c : corpus)
        bytes.emplace_back(1, c);
    const StreamResult r = Stream(bytes);
    // All text has to arrive as one T(...) child even though it came byte by byte; a chunk border
    // may not start a new text child.
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ(want, r.events[0].text);
}

TEST(XmlDocument, ErrorLinesCountFromOneInEveryChunk)
{
    // Lines count from 1 in every chunk of a stream.
    const StreamResult r = Stream({"<a>\n\n", "\n1 > 0</a>"});
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ("parseError", r.events[0].kind);
    EXPECT_EQ("Reading an element -- no end tag?", r.events[0].text);
    EXPECT_EQ(2u, r.events[0].line);
    EXPECT_EQ(9, r.state);
}

TEST(XmlDocument, ManyRepeatedNamesKeepTheirInternedIdentity)
{
    // More tags and attribute names than the parser keeps at hand, repeated in changing order,
    // short and long: each element and attribute carries the interned name of its text.
    std::vector<std::u16string> tags, names;
    // Seventy short names and the long one below make 71 tags and 71 attribute names.
    for (int i = 0; i < 70; ++i) {
        const std::u16string n = FromUtf8(std::to_string(i));
        tags.push_back(u"t" + n);
        names.push_back(u"n" + n);
    }
    tags.push_back(u"aTagNameLongerThanSixteenUnits");
    names.push_back(u"anAttributeNameLongerThanSixteen");
    std::u16string text = u"<root>";
    std::vector<std::pair<size_t, size_t>> order;
    for (size_t round = 0; round < 3; ++round) {
        for (size_t k = 0; k < tags.size(); ++k) {
            // 71 is prime, so the steps 7, 14 and 21 of the three rounds each visit all tags once,
            // in a different order: k = 1 picks tag 7, then 14, then 21.
            const size_t t = (k * (round + 1) * 7) % tags.size();
            const size_t a = (k * 13 + round) % names.size();
            // Remembers what was written, so the tree can be checked in document order below.
            order.emplace_back(t, a);
            // The second attribute is the next name in the list, wrapping at its end, so the two
            // names of an element differ and none replaces the other. The first value repeats the
            // tag, which ties a value to its element.
            text += u"<" + tags[t] + u" " + names[a] + u"=\"" + tags[t] + u"\" " + names[(a + 1) % names.size()] +
                    u"=\"x\"></>";
        }
    }
    text += u"</root>";
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(text)));
    const PoXmlElement* e = doc->rootElement()->firstChild();
    for (const auto& [t, a] : order) {
        ASSERT_NE(nullptr, e);
        // An address comparison: equal text under a different pointer would fail.
        EXPECT_EQ(GetStringId(tags[t].c_str()).chars(), e->tag());
        StringId name;
        const WChar* value = nullptr;
        ASSERT_TRUE(e->nthAttribute(0, &name, &value));
        EXPECT_EQ(GetStringId(names[a].c_str()), name);
        EXPECT_EQ(tags[t], std::u16string(value));
        ASSERT_TRUE(e->nthAttribute(1, &name, &value));
        EXPECT_EQ(GetStringId(names[(a + 1) % names.size()].c_str()), name);
        e = e->nextSibling();
    }
    // The siblings end together with the list, so no element was added or lost.
    EXPECT_EQ(nullptr, e);
    doc->release();
}

TEST(XmlDocument, InternedNamesLiveExactlyAsLongAsTheTree)
{
    // Names used nowhere else in these tests, because any other holder would keep them interned
    // and spoil the null checks. One is longer than sixteen units to cover long names too.
    const std::u16string tag = u"parserProbeTag", attribute = u"parserProbeAttr", longTag = u"parserProbeTagLongerThanSixteen";
    const std::u16string text = u"<" + tag + u" " + attribute + u"=\"1\"><" + longTag + u" " + attribute + u"=\"2\"></></>";
    // Has to hold before the parse for the later checks to mean anything.
    ASSERT_TRUE(LookupStringId(tag.c_str()).isNull());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(text)));
    PoXmlElement* root = doc->rootElement();
    // The tree outlives the document, which leaves the tree as the one holder of the names.
    doc->setRootElement(nullptr);
    doc->release();
    // The document is gone; the tree it handed over still names them.
    EXPECT_EQ(root->tag(), LookupStringId(tag.c_str()).chars());
    EXPECT_FALSE(LookupStringId(attribute.c_str()).isNull());
    EXPECT_FALSE(LookupStringId(longTag.c_str()).isNull());
    root->deleteMe();
    // Nothing else holds them.
    EXPECT_TRUE(LookupStringId(tag.c_str()).isNull());
    EXPECT_TRUE(LookupStringId(attribute.c_str()).isNull());
    EXPECT_TRUE(LookupStringId(longTag.c_str()).isNull());
    // And a document that keeps its tree releases them with it.
    doc = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(text)));
    doc->release();
    EXPECT_TRUE(LookupStringId(tag.c_str()).isNull());
    EXPECT_TRUE(LookupStringId(attribute.c_str()).isNull());
}

// --- Files ------------------------------------------------------------------------------------

struct FileRun
{
    // Copied out before the document is released, like the other results.
    std::vector<RecordingUser::Event> events;
    std::string tree;
};

FileRun ReadFile(MemFileSystem& fs, const std::u16string& name, bool continuous)
{
    RecordingUser user;
    // In atomic mode the document keeps the root and frees it; a user that took it as well would
    // delete it twice.
    user.takeRoots = continuous;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    doc->setContinuous(continuous);
    PixRequest* request = doc->newFileReadRequest(&fs, name.c_str());
    // The in-memory file system runs the whole read inside this call, so the events are complete
    // on the next line.
    request->startRequest();
    FileRun run{user.events, Dump(doc->rootElement())};
    doc->release();
    return run;
}

TEST(XmlDocument, AtomicAndContinuousFileReads)
{
    MemFileSystem fs;
    const std::string text = "<a x=\"1\">\n  <b>caf\xc3\xa9</b>\n</a>\n";
    fs.putFile(u"/cfg/a.xml", text);
    FileRun atomic = ReadFile(fs, u"/cfg/a.xml", false);
    ASSERT_EQ(1u, atomic.events.size());
    EXPECT_EQ("complete", atomic.events[0].kind);
    // Reading from a file and parsing the same bytes from a chain must agree.
    EXPECT_EQ(ParseUtf8(text).tree, atomic.events[0].text);
    EXPECT_EQ(atomic.events[0].text, atomic.tree);  // the document keeps the root
    EXPECT_EQ(2, atomic.events[0].refCount);  // held over the call
    EXPECT_EQ(0, fs.openFiles());

    // With one byte per chunk the two bytes of the accented character are also read apart. The
    // attribute name is a single character, so no chunk size can cut it.
    for (u32 chunk : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(chunk);
        fs.setChunkSize(chunk);
        FileRun cont = ReadFile(fs, u"/cfg/a.xml", true);
        ASSERT_EQ(1u, cont.events.size());
        EXPECT_EQ(atomic.events[0].text, cont.events[0].text);
        EXPECT_EQ("(none)", cont.tree);  // handed over
        EXPECT_EQ(0, fs.openFiles());
    }
}

TEST(XmlDocument, FileErrors)
{
    MemFileSystem fs;
    // A missing file: the file system's text.
    FileRun run = ReadFile(fs, u"/missing.xml", false);
    ASSERT_EQ(1u, run.events.size());
    EXPECT_EQ("readError", run.events[0].kind);
    // The text is passed on as the file system gave it.
    EXPECT_EQ("file not found: /missing.xml", run.events[0].text);
    // An element left open at the end of an atomic read.
    fs.putFile(u"/open.xml", "<a><b></b>");
    run = ReadFile(fs, u"/open.xml", false);
    ASSERT_EQ(1u, run.events.size());
    EXPECT_EQ("parseError", run.events[0].kind);
    // A chain read of an element left open returns false without an event. A file read has no
    // result to return to its caller, so it has to report the missing end tag.
    EXPECT_EQ("A close tag is missing", run.events[0].text);
    // An empty file cannot be converted.
    fs.putFile(u"/empty.xml", "");
    run = ReadFile(fs, u"/empty.xml", false);
    ASSERT_EQ(1u, run.events.size());
    EXPECT_EQ("Unable to convert input from UTF-8 to UCS-2", run.events[0].text);
    // A file that ends inside markup is answered too.
    fs.putFile(u"/cut.xml", "<a x=\"1");
    run = ReadFile(fs, u"/cut.xml", false);
    ASSERT_EQ(1u, run.events.size());
    EXPECT_EQ("parseError", run.events[0].kind);
    // A syntax error in a file.
    fs.putFile(u"/bad.xml", "<a>\n<b/></a>");
    run = ReadFile(fs, u"/bad.xml", false);
    ASSERT_EQ(1u, run.events.size());
    EXPECT_EQ("Seen '<[tag]' waiting for '>' -- no attributes allowed!", run.events[0].text);
    EXPECT_EQ(2u, run.events[0].line);
    // Checked after all the failing reads: none of them may leave its file open.
    EXPECT_EQ(0, fs.openFiles());
}

TEST(XmlDocument, WritesAppendOrReplaceAndReportErrors)
{
    MemFileSystem fs;
    fs.putFile(u"/out.xml", "old");
    RecordingUser user;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    ASSERT_TRUE(doc->readFromTbufChain(Utf16Chain(u"<a x=\"&amp;\"><b>caf\u00e9</b></a>")));
    // Replaces the old content and writes the end tags with their names.
    doc->newFileWriteRequest(&fs, u"/out.xml", false, true)->startRequest();
    const std::string written = fs.fileBytes(u"/out.xml");
    EXPECT_EQ("<a x=\"&amp;\"><b>caf\xc3\xa9</b></a>", written);
    doc->newFileWriteRequest(&fs, u"/out.xml", true, false)->startRequest();
    // The append flag keeps the first copy, and the other flag now gives the short end tags "</>".
    // The "&" is written as a reference again in both.
    EXPECT_EQ(written + "<a x=\"&amp;\"><b>caf\xc3\xa9</></>", fs.fileBytes(u"/out.xml"));
    ASSERT_EQ(2u, user.events.size());
    EXPECT_EQ("complete", user.events[0].kind);
    // A finished write is reported through the same callback as a finished parse, with a null root
    // to tell them apart.
    EXPECT_EQ("(none)", user.events[0].text);

    fs.failWrites(u"/ro.xml", TfsResultHardError, u"read-only");
    doc->newFileWriteRequest(&fs, u"/ro.xml", false, true)->startRequest();
    ASSERT_EQ(3u, user.events.size());
    EXPECT_EQ("parseError", user.events[2].kind);
    EXPECT_EQ("onWriteError: read-only", user.events[2].text);
    // A write error has no place in a text, so its line is 0.
    EXPECT_EQ(0u, user.events[2].line);
    EXPECT_EQ(0, fs.openFiles());
    doc->release();

    // What was written reads back to the same tree.
    FileRun back = ReadFile(fs, u"/out.xml", false);
    ASSERT_EQ(1u, back.events.size());
    // The file now holds two top elements, which read back under a Collection. Both copies give
    // the same tree, so the short end tags lose nothing.
    EXPECT_EQ("E(Collection)[E(a){x=&}[E(b)[T(caf\xc3\xa9)]]E(a){x=&}[E(b)[T(caf\xc3\xa9)]]]", back.tree);
}

TEST(XmlDocument, UserReleasingInsideFileCallbacks)
{
    MemFileSystem fs;
    fs.putFile(u"/a.xml", "<a></a>");
    fs.putFile(u"/bad.xml", "<a/>");
    for (bool continuous : {false, true}) {
        for (const char* name : {"/a.xml", "/bad.xml", "/missing.xml"}) {
            SCOPED_TRACE(name);
            RecordingUser user;
            user.takeRoots = continuous;
            PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
            doc->setXmlDocumentUser(&user);
            // Each of the three files is read in both modes, six runs in all, since the modes may
            // end a read in different places.
            doc->setContinuous(continuous);
            user.document = doc;
            // Picks the callback each file leads to first, so the release happens inside that one.
            user.releaseOn = std::string(name) == "/a.xml" ? "complete"
                             : std::string(name) == "/bad.xml" ? "parseError"
                                                               : "readError";
            PixRequest* request = doc->newFileReadRequest(&fs, FromUtf8(name).c_str());
            // There is no release after this line: the user has given up the creator's reference,
            // and doc no longer points to a live document.
            request->startRequest();
            EXPECT_EQ(nullptr, user.document);  // released inside the callback
            ASSERT_FALSE(user.events.empty());
            EXPECT_EQ(user.releaseOn, user.events[0].kind);
            // The document was destroyed after the callback and gave its file back.
            EXPECT_EQ(0, fs.openFiles());
        }
    }
}

TEST(XmlDocument, CancelledReadsReportNothing)
{
    MemFileSystem fs;
    fs.putFile(u"/a.xml", "<a></a>");
    RecordingUser user;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    doc->setXmlDocumentUser(&user);
    PixRequest* request = doc->newFileReadRequest(&fs, u"/a.xml");
    // The file is opened when the request is made, before it starts, so cancelling has something
    // to close.
    EXPECT_EQ(1, fs.openFiles());
    request->cancelRequest();
    EXPECT_EQ(0, fs.openFiles());
    request->startRequest();  // nothing pending any more
    // Neither a completion nor an error is reported: a cancelled read ends silently, and starting
    // it afterwards does not bring it back.
    EXPECT_TRUE(user.events.empty());
    doc->release();
}

} // namespace
