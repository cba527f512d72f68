// Differential test: documents of the subset both parsers accept (elements, double-quoted
// attributes, text with the predefined entities) give the same trees here and in expat.
#include "TxmlSources/XmlDocument.h"

#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "XmlDocTestSupport.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

namespace {

// Builds random documents from a seed. A failing seed can be run again, although the standard
// leaves the exact mapping of uniform_int_distribution to the library, so another library may
// build different documents from it.
class Generator
{
public:
    explicit Generator(u32 seed) : rng_(seed) {}

    std::string document()
    {
        std::string out;
        if (pick(2))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        element(out, 0);
        if (pick(2))
            out += "\n";
        return out;
    }

private:
    // Returns 0 to n - 1. n must be at least 1, because n - 1 would wrap for 0.
    u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng_); }

    std::string name()
    {
        // The dialect rewrites special tag names whatever their case, while expat keeps them as
        // written. The candidate is therefore compared in lower case, and a hit draws a new name.
        static const std::set<std::string> reserved = {"wv", "wat", "wa", "wavp", "edpflags", "cdata", "collection"};
        static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
        for (;;) {
            // The - 1 leaves out the literal's terminating zero.
            std::string n(1, first[pick(sizeof first - 1)]);
            // Zero to nine further characters, so names are one to ten long.
            const u32 length = pick(10);
            for (u32 i = 0; i < length; ++i)
                n += rest[pick(sizeof rest - 1)];
            std::string lower;
            for (char c : n)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!reserved.count(lower))
                return n;
        }
    }

    // Characters both parsers keep as they are, and the five predefined references.
    std::string piece(bool inAttribute)
    {
        // Markup characters appear here as references, never raw.
        static const char* const pieces[] = {"a", "Z", "7", " ", "/", "=", "-", ".", "x y", "caf\xc3\xa9",
                                             "\xe4\xb8\xad", "\xe2\x82\xac", "'", "?", "!", "&amp;", "&lt;",
                                             "&gt;", "&quot;", "&apos;", ";", "#"};
        // Kept out of attribute values: a double quote would end the value, and expat turns line
        // feeds and tabs in values into spaces.
        static const char* const textOnly[] = {"\n", "\t", "\"", "\n  "};
        if (!inAttribute && pick(5) == 0)
            return textOnly[pick(4)];
        return pieces[pick(sizeof pieces / sizeof pieces[0])];
    }

    // Gives minPieces to minPieces + 5 pieces. Attributes ask for at least one because the dialect
    // drops an attribute with an empty value, while expat would report it.
    std::string text(bool inAttribute, u32 minPieces)
    {
        std::string t;
        const u32 n = minPieces + pick(6);
        for (u32 i = 0; i < n; ++i)
            t += piece(inAttribute);
        return t;
    }

    void element(std::string& out, u32 depth)
    {
        const std::string tag = name();
        out += "<" + tag;
        std::set<std::string> used;
        const u32 attributes = pick(4);
        for (u32 i = 0; i < attributes; ++i) {
            const std::string a = name();
            // A repeated name is skipped: expat rejects the whole document for it, while here the
            // later value wins.
            if (!used.insert(a).second)
                continue;
            out += std::string(pick(2) ? " " : "\n  ") + a + (pick(3) == 0 ? " = " : "=") + "\"" + text(true, 1) +
                   "\"";
        }
        if (pick(3) == 0)
            out += " ";
        out += ">";
        // Elements at depth 6 get no child elements, so the recursion ends after seven levels, the
        // root being depth 0.
        const u32 children = depth < 6 ? pick(5) : 0;
        for (u32 i = 0; i < children; ++i) {
            if (pick(2))
                out += text(false, 0);
            else
                element(out, depth + 1);
        }
        if (pick(2))
            out += text(false, 0);
        out += "</" + tag + (pick(4) == 0 ? " >" : ">");
    }

    std::mt19937 rng_;
};

// The tree expat reads, dumped in the form of Dump(): adjacent character data joined, and runs
// that are exactly one line feed left out (the dialect keeps no child for them).
class ExpatDump
{
public:
    // Feeds the whole document as one final piece. out, open_ and text_ are not reset, so each
    // document needs a new ExpatDump.
    bool parse(const std::string& bytes)
    {
        XML_Parser p = XML_ParserCreate("UTF-8");
        // The handlers are static functions because expat is a C library; this pointer brings them
        // back to the object.
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &ExpatDump::start, &ExpatDump::end);
        XML_SetCharacterDataHandler(p, &ExpatDump::chars);
        const bool ok = XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(p);
        return ok;
    }
    std::string out;

private:
    // Before the root starts open_ is empty, and flushInside would read its last entry; the depth
    // check prevents that.
    void flush()
    {
        if (depth_ > 0)
            flushInside();
        text_.clear();
    }
    static void start(void* self, const XML_Char* tag, const XML_Char** attributes)
    {
        auto* d = static_cast<ExpatDump*>(self);
        // The pending text comes first because it precedes this element among the parent's
        // children. It may also write the parent's "[", so the test of open_ has to follow it.
        d->flush();
        if (d->depth_ > 0 && !d->open_.back()) {
            d->out += "[";
            d->open_.back() = true;
        }
        d->out += std::string("E(") + tag + ")";
        std::string attrs;
        // expat passes names and values in turn, ended by a null: {x, 1, y, 2, null} gives
        // "x=1,y=2".
        for (int i = 0; attributes[i]; i += 2)
            attrs += std::string(i ? "," : "") + attributes[i] + "=" + attributes[i + 1];
        if (!attrs.empty())
            d->out += "{" + attrs + "}";
        d->open_.push_back(false);
        ++d->depth_;
    }
    static void end(void* self, const XML_Char*)
    {
        auto* d = static_cast<ExpatDump*>(self);
        // Text before the end tag may be the element's first child and open the bracket, so it is
        // flushed before deciding on "]".
        d->flushInside();
        if (d->open_.back())
            d->out += "]";
        d->open_.pop_back();
        --d->depth_;
    }
    static void chars(void* self, const XML_Char* s, int n)
    {
        // expat may split one run over several calls, for instance around a reference, and passes
        // no terminator. Collecting by length joins "a", "&" and "b" into one T(a&b).
        static_cast<ExpatDump*>(self)->text_.append(s, static_cast<size_t>(n));
    }
    // Text before an end tag is a child of the closing element.
    void flushInside()
    {
        if (!text_.empty() && text_ != "\n") {
            if (!open_.back()) {
                out += "[";
                open_.back() = true;
            }
            out += "T(" + text_ + ")";
        }
        text_.clear();
    }

    std::string text_;
    // One flag per open element, innermost last: true once its "[" has been written.
    std::vector<bool> open_;
    u32 depth_ = 0;
};

TEST(XmlDocumentExpat, GeneratedDocumentsGiveTheSameTrees)
{
    for (u32 seed = 1; seed <= 400; ++seed) {
        Generator g(seed);
        const std::string doc = g.document();
        SCOPED_TRACE(doc);
        ExpatDump expat;
        // A document that expat refuses stops the test here, so a slip of the generator is not
        // mistaken for a difference between the trees.
        ASSERT_TRUE(expat.parse(doc));
        PoXmlDocument* ours = NewXmlDocument(__FILE__, __LINE__);
        ASSERT_TRUE(ours->readFromTbufChain(ConvertUtf8ToUcs2(ByteChain(doc))));
        EXPECT_EQ(expat.out, Dump(ours->rootElement()));
        ours->release();
    }
}

} // namespace
