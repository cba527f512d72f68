/*
 * Turns the XML call form into FlashValue trees and back. The decode functions check the size
 * first, then run one Reader from left to right over the text; it descends through value() without
 * backtracking, and the first error it keeps becomes the reason in the log line. A result is built
 * in a local and moved to the caller only once the whole text is accepted, so a refused text
 * leaves the output untouched. Encoding walks the tree recursively and passes names, ids and
 * strings through escape(), which the Reader's text() undoes.
 */
#include "UiWin32/FlashInvoke.h"

#include "LogApi/Log.h"

#include <charconv>
#include <cmath>
#include <limits>

static LogFacilityHandle sLog(u"UiWin32");

FlashValue FlashValue::String(std::u16string text)
{
    FlashValue value;
    value.type = Type::String;
    value.text = std::move(text);
    return value;
}

FlashValue FlashValue::Number(double number)
{
    FlashValue value;
    value.type = Type::Number;
    value.number = number;
    return value;
}

FlashValue FlashValue::Bool(bool on)
{
    FlashValue value;
    // The type alone carries a boolean; number and text keep their defaults.
    value.type = on ? Type::True : Type::False;
    return value;
}

// Compares only what the type uses, so a leftover number in a String value does not matter.
// Members are compared in order: the same properties in another order make unequal objects.
bool operator==(const FlashValue& a, const FlashValue& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case FlashValue::Type::Number:
        // NaN is unequal to itself under ==; without the second test a decoded NaN would differ
        // from the value it was encoded from.
        return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    case FlashValue::Type::String:
        return a.text == b.text;
    case FlashValue::Type::Array:
    case FlashValue::Type::Object:
        return a.members == b.members;
    default:
        return true;
    }
}

bool operator==(const FlashMember& a, const FlashMember& b)
{
    return a.id == b.id && a.value == b.value;
}

namespace {

// A reader over one text; the first error it meets is kept.
class Reader
{
public:
    // Keeps a reference, not a copy: the text must outlive the reader.
    explicit Reader(const std::u16string& text) : s_(text) {}

    const char* error = nullptr;

    // The first reason is the most exact one, so callers may add a broader one on the way up: for
    // <number>&x;</number> text() sets "bad entity" and the later "bad number" is dropped. Every
    // failure of startTag, endTag and value passes through here, so error is not null when they
    // return false.
    bool fail(const char* why)
    {
        if (error == nullptr)
            error = why;
        return false;
    }
    bool atEnd()
    {
        skipSpace();
        return pos_ == s_.size();
    }
    void skipSpace()
    {
        while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\r' || s_[pos_] == u'\n'))
            ++pos_;
    }

    // A start tag: its name, its attributes, and whether it closed itself ("/>").
    struct Tag
    {
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        bool empty = false;
        // The result points into this tag's own vector: it is valid while the tag lives and gains
        // no attributes.
        const std::u16string* attribute(const std::u16string& key) const
        {
            for (const auto& a : attributes)
                if (a.first == key)
                    return &a.second;
            return nullptr;
        }
    };

    // The caller counts the depth, 1 for the outermost element. The check comes before anything is
    // consumed and is what bounds the recursion of value().
    bool startTag(Tag* tag, int depth)
    {
        if (depth > FlashInvokeCodec::MaxDepth)
            return fail("nested too deep");
        skipSpace();
        if (!take(u'<') || peek() == u'/')
            return fail("start tag expected");
        if (!name(&tag->name))
            return false;
        for (;;) {
            // White space is optional before "/" and ">" but required before an attribute:
            // a="1"b="2" is refused at b.
            const bool spaced = space();
            if (take(u'/'))
                return take(u'>') ? (tag->empty = true) : fail("\">\" expected after \"/\"");
            if (take(u'>'))
                return true;
            std::u16string key;
            std::u16string value;
            if (!spaced || !name(&key))
                return fail("attribute expected");
            if (!take(u'=') || !take(u'"'))
                return fail("double-quoted attribute value expected");
            if (!text(&value, u'"') || !take(u'"'))
                return fail("unterminated attribute value");
            // With repeats refused here, a caller can detect unknown attributes by comparing the
            // count alone.
            if (tag->attribute(key) != nullptr)
                return fail("repeated attribute");
            tag->attributes.emplace_back(std::move(key), std::move(value));
        }
    }

    bool endTag(const std::u16string& expected)
    {
        skipSpace();
        std::u16string got;
        // The comma expression allows white space before the closing ">", as in "</array >".
        if (!take(u'<') || !take(u'/') || !name(&got) || (space(), !take(u'>')))
            return fail("end tag expected");
        return got == expected ? true : fail("end tag does not match");
    }

    // Character data up to the next "<" (or stop), entities decoded.
    bool text(std::u16string* out, char16_t stop = u'<')
    {
        // Running out of text is no error here; the loop ends and the caller's next take() or
        // endTag() fails on the missing delimiter.
        while (pos_ < s_.size() && s_[pos_] != stop) {
            const char16_t c = s_[pos_++];
            if (c == u'<')
                return fail("\"<\" in attribute value");
            if (c != u'&') {
                out->push_back(c);
                continue;
            }
            // pos_ is already past the "&": for "&amp;" the distance to the semicolon is 3. The
            // limit of 10 refuses a stray "&" whose next semicolon lies far off in the text.
            const size_t semi = s_.find(u';', pos_);
            if (semi == std::u16string::npos || semi - pos_ > 10)
                return fail("bad entity");
            const std::u16string entity = s_.substr(pos_, semi - pos_);
            pos_ = semi + 1;
            // Decoded characters go straight to out and are not scanned again, so "&amp;lt;"
            // yields the text "&lt;" and not "<".
            if (!entityValue(entity, out))
                return fail("bad entity");
        }
        return true;
    }

    // Reads one element into out, which must be a fresh value because text and members are
    // appended to. Each array or object level costs two depths, one for the property and one for
    // its value. Arguments of a call start at 3, so nested values sit at 5, 7 and so on up to 15;
    // a value at 17 exceeds MaxDepth and is refused.
    bool value(FlashValue* out, int depth)
    {
        Tag tag;
        if (!startTag(&tag, depth))
            return false;
        if (!tag.attributes.empty())
            return fail("value with attributes");
        using Type = FlashValue::Type;
        const std::u16string& n = tag.name;
        if (n == u"undefined" || n == u"null" || n == u"true" || n == u"false") {
            out->type = n == u"undefined" ? Type::Undefined : n == u"null" ? Type::Null
                                                           : n == u"true"   ? Type::True
                                                                            : Type::False;
            // Both <true/> and <true></true> are accepted.
            return tag.empty || endTag(n);
        }
        if (n == u"string") {
            out->type = Type::String;
            // No white space is skipped before text(), so leading and trailing blanks belong to
            // the string. <string/> is the empty string.
            return tag.empty || (text(&out->text) && endTag(n));
        }
        if (n == u"number") {
            out->type = Type::Number;
            std::u16string digits;
            if (tag.empty || !text(&digits) || !endTag(n))
                return fail("bad number");
            return parseNumber(digits, &out->number) || fail("bad number");
        }
        if (n == u"array" || n == u"object") {
            out->type = n == u"array" ? Type::Array : Type::Object;
            if (tag.empty)
                return true;
            // Ends on broken input too: at the end of the text closes() is false, startTag then
            // fails, and the loop returns.
            while (!closes()) {
                Tag property;
                if (!startTag(&property, depth + 1))
                    return false;
                const std::u16string* id = property.attribute(u"id");
                // <property id="0"/> is refused since it holds no value; a second value in one
                // property fails at the endTag below.
                if (property.name != u"property" || id == nullptr || property.attributes.size() != 1 || property.empty)
                    return fail("property with one id expected");
                FlashValue member;
                if (!value(&member, depth + 2) || !endTag(u"property"))
                    return false;
                // Ids are kept as they come: neither their order nor repeats are checked, also for
                // arrays.
                out->members.push_back({*id, std::move(member)});
            }
            return endTag(n);
        }
        return fail("unknown value type");
    }

    // The next thing is an end tag.
    bool closes()
    {
        skipSpace();
        return pos_ + 1 < s_.size() && s_[pos_] == u'<' && s_[pos_ + 1] == u'/';
    }

private:
    const std::u16string& s_;
    size_t pos_ = 0;

    char16_t peek() const { return pos_ < s_.size() ? s_[pos_] : 0; }
    bool take(char16_t c)
    {
        // peek() returns 0 at the end as well as for a real zero character; the position test
        // tells them apart.
        if (peek() != c || pos_ >= s_.size())
            return false;
        ++pos_;
        return true;
    }
    bool space()
    {
        const size_t before = pos_;
        skipSpace();
        return pos_ != before;
    }
    bool name(std::u16string* out)
    {
        while (pos_ < s_.size()) {
            const char16_t c = s_[pos_];
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                  c == u'-' || c == u'.' || c == u':'))
                break;
            out->push_back(c);
            ++pos_;
        }
        return !out->empty() || fail("name expected");
    }

    // Appends the decoded character, as one or two UTF-16 units, or returns false with out
    // unchanged. Names are case-sensitive.
    static bool entityValue(const std::u16string& entity, std::u16string* out)
    {
        static const std::pair<const char16_t*, char16_t> named[] = {
            {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
        for (const auto& [key, c] : named)
            if (entity == key) {
                out->push_back(c);
                return true;
            }
        if (entity.size() < 2 || entity[0] != u'#')
            return false;
        const bool hex = entity[1] == u'x' || entity[1] == u'X';
        std::string digits;
        for (size_t i = hex ? 2 : 1; i < entity.size(); ++i) {
            // Checked before the cast to char, which would otherwise fold a wide character into
            // some ASCII digit.
            if (entity[i] > 0x7f)
                return false;
            digits.push_back(static_cast<char>(entity[i]));
        }
        u32 code = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // The number must use up all digits and name a real character: zero, lone surrogates and
        // codes above 0x10ffff are refused, as is "&#x;" with no digits.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code == 0 ||
            code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
        // (0xF600 >> 10 is 0x3D) and 0xDE00 (the low ten bits are 0x200).
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
            out->push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        return true;
    }

    static bool parseNumber(const std::u16string& text, double* out)
    {
        std::string ascii;
        for (char16_t c : text) {
            if (c > 0x7f)
                return false;
            ascii.push_back(static_cast<char>(c));
        }
        const size_t first = ascii.find_first_not_of(" \t\r\n");
        const size_t last = ascii.find_last_not_of(" \t\r\n");
        if (first == std::string::npos)
            return false;
        ascii = ascii.substr(first, last - first + 1);
        if (ascii == "NaN") {
            *out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (ascii == "Infinity" || ascii == "-Infinity") {
            *out = ascii[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        // Plain decimal forms only ("inf", "nan" and hexadecimal floats are not numbers here).
        if (ascii.find_first_not_of("0123456789+-.eE") != std::string::npos)
            return false;
        // from_chars takes no leading plus sign, so it is stepped over: "+5" reads as 5.
        const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(begin, ascii.data() + ascii.size(), *out);
        // The filter above checks only the characters, so the end test is what refuses "1-2",
        // where parsing stops after the 1. A value out of range, such as "1e999", fails through
        // ec.
        return ec == std::errc() && end == ascii.data() + ascii.size();
    }
};

// Logs the reason and the length, not the text itself, and returns false so that a caller can
// refuse in one statement.
bool Refuse(const std::u16string& xml, const char* why)
{
    ZLOG(sLog, 2, u"tag=5b1e07c2 Flash invoke refused (%a; %d characters)\n", why, static_cast<int>(xml.size()));
    return false;
}

bool TooLarge(const std::u16string& xml)
{
    // MaxBytes counts bytes, two per UTF-16 unit: 32768 units pass and 32769 do not.
    return xml.size() * sizeof(char16_t) > FlashInvokeCodec::MaxBytes;
}

void EncodeValue(const FlashValue& value, std::u16string* out)
{
    using Type = FlashValue::Type;
    switch (value.type) {
    case Type::Undefined:
        *out += u"<undefined/>";
        return;
    case Type::Null:
        *out += u"<null/>";
        return;
    case Type::True:
        *out += u"<true/>";
        return;
    case Type::False:
        *out += u"<false/>";
        return;
    case Type::Number: {
        *out += u"<number>";
        // NaN and the infinities are spelled out because to_chars would write "nan" and "inf",
        // which parseNumber refuses.
        if (std::isnan(value.number)) {
            *out += u"NaN";
        } else if (std::isinf(value.number)) {
            *out += value.number < 0 ? u"-Infinity" : u"Infinity";
        } else {
            char digits[40];
            // Writes the shortest digits that read back as the same double (2 gives "2", 0.1 gives
            // "0.1"), whatever the locale. They fit well within 40 characters and have no
            // terminating zero, hence the loop up to result.ptr.
            const auto result = std::to_chars(digits, digits + sizeof digits, value.number);
            for (const char* p = digits; p != result.ptr; ++p)
                out->push_back(static_cast<char16_t>(*p));
        }
        *out += u"</number>";
        return;
    }
    case Type::String:
        *out += u"<string>" + FlashInvokeCodec::escape(value.text) + u"</string>";
        return;
    case Type::Array:
    case Type::Object: {
        const bool array = value.type == Type::Array;
        *out += array ? u"<array>" : u"<object>";
        for (const auto& [id, member] : value.members) {
            *out += u"<property id=\"" + FlashInvokeCodec::escape(id) + u"\">";
            EncodeValue(member, out);
            *out += u"</property>";
        }
        *out += array ? u"</array>" : u"</object>";
        return;
    }
    }
}

}  // namespace

bool FlashInvokeCodec::decodeInvoke(const std::u16string& xml, FlashInvoke* out)
{
    if (TooLarge(xml))
        return Refuse(xml, "too large");
    Reader reader(xml);
    Reader::Tag invoke;
    FlashInvoke call;
    if (!reader.startTag(&invoke, 1))
        return Refuse(xml, reader.error);
    const std::u16string* name = invoke.attribute(u"name");
    const std::u16string* returnType = invoke.attribute(u"returntype");
    // The count is 2 with a return type and 1 without, so any other attribute is refused. Without
    // one, call.returnType keeps its default "xml".
    if (invoke.name != u"invoke" || name == nullptr || name->empty() ||
        invoke.attributes.size() != (returnType != nullptr ? 2u : 1u))
        return Refuse(xml, "invoke with a name expected");
    call.name = *name;
    if (returnType != nullptr)
        call.returnType = *returnType;
    if (!invoke.empty) {
        if (!reader.closes()) {
            Reader::Tag arguments;
            if (!reader.startTag(&arguments, 2))
                return Refuse(xml, reader.error);
            if (arguments.name != u"arguments" || !arguments.attributes.empty())
                return Refuse(xml, "arguments expected");
            if (!arguments.empty) {
                while (!reader.closes()) {
                    FlashValue value;
                    if (!reader.value(&value, 3))
                        return Refuse(xml, reader.error);
                    call.arguments.push_back(std::move(value));
                }
                if (!reader.endTag(u"arguments"))
                    return Refuse(xml, reader.error);
            }
        }
        if (!reader.endTag(u"invoke"))
            return Refuse(xml, reader.error);
    }
    // Only white space may follow; a second element after the call refuses the whole text.
    if (!reader.atEnd())
        return Refuse(xml, "text after the call");
    *out = std::move(call);
    return true;
}

bool FlashInvokeCodec::decodeValue(const std::u16string& xml, FlashValue* out)
{
    if (TooLarge(xml))
        return Refuse(xml, "too large");
    Reader reader(xml);
    FlashValue value;
    if (!reader.value(&value, 1))
        return Refuse(xml, reader.error);
    if (!reader.atEnd())
        return Refuse(xml, "text after the value");
    *out = std::move(value);
    return true;
}

// Always writes returntype and an arguments element, even when there are none, which decodeInvoke
// accepts.
std::u16string FlashInvokeCodec::encodeInvoke(const FlashInvoke& call)
{
    std::u16string out = u"<invoke name=\"" + escape(call.name) + u"\" returntype=\"" + escape(call.returnType) +
                         u"\"><arguments>";
    for (const FlashValue& value : call.arguments)
        EncodeValue(value, &out);
    out += u"</arguments></invoke>";
    return out;
}

std::u16string FlashInvokeCodec::encodeValue(const FlashValue& value)
{
    std::u16string out;
    EncodeValue(value, &out);
    return out;
}

// Each input character is replaced once, in a single pass, so the "&" of a written entity is not
// escaped again. Quotes are covered because the result also goes into double-quoted attributes.
std::u16string FlashInvokeCodec::escape(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}
