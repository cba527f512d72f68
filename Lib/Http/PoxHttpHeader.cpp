/*
 * Keeps message header fields in a singly linked list and reads them back by key, by position or
 * as numbers. Both ways of adding a field end in add(), which appends, so list order is arrival
 * order. Keyed reads go through find(), positional reads through nth() and its remembered cursor.
 * The causality channel at the end stores a query string as one field and parses it back on
 * reading.
 */
#include "Http/PoxHttpHeader.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <new>


PoxHttpHeader::~PoxHttpHeader()
{
    clear();
}

void PoxHttpHeader::clear()
{
    HhNode* node = first_;
    while (node) {
        // Read before the node goes, because the delete below also frees the key and value that
        // lie behind it in the same block.
        HhNode* next = node->next;
        node->~HhNode();
        ::operator delete(node);
        node = next;
    }
    first_ = nullptr;
    // last_ must return to the object's own first_; left at a freed node's next, the following
    // add() would write into released memory.
    last_ = &first_;
    count_ = 0;
    // The remembered node is freed by now, and nth() would otherwise start its next walk from it.
    cursor_ = nullptr;
    cursorIndex_ = 0;
}

void PoxHttpHeader::add(const WChar* key, size_t keyLength, const WChar* value, size_t valueLength)
{
    // The node, then the key and the value with their terminators, in one allocation.
    const size_t bytes = sizeof(HhNode) + (keyLength + 1 + valueLength + 1) * sizeof(WChar);
    void* memory = ::operator new(bytes);
    HhNode* node = new (memory) HhNode{nullptr, nullptr, nullptr};
    node->key = reinterpret_cast<WChar*>(node + 1);
    for (size_t i = 0; i < keyLength; ++i)
        node->key[i] = towlowerU(key[i]);
    node->key[keyLength] = 0;
    node->value = node->key + keyLength + 1;
    for (size_t i = 0; i < valueLength; ++i)
        node->value[i] = value[i];
    node->value[valueLength] = 0;
    *last_ = node;
    // last_ is the address of the link to fill next, either first_ or the tail's next, so
    // appending needs no special case for an empty list.
    last_ = &node->next;
    ++count_;
}

namespace {

// A header text holding a line break would add lines of its own to the message.
bool HasLineBreak(const WChar* text)
{
    for (; *text != 0; ++text)
        if (*text == u'\r' || *text == u'\n')
            return true;
    return false;
}

} // namespace

void PoxHttpHeader::addHeaderLine(const WChar* line)
{
    if (!line || HasLineBreak(line))
        return;
    size_t colon = 0;
    while (line[colon] != 0 && line[colon] != u':')
        ++colon;
    if (line[colon] != u':')
        return;
    const WChar* value = line + colon + 1;
    while (*value != 0 && iswspaceU(*value))
        ++value;
    // Only leading blanks were skipped: "Content-Length: 42 " is stored as "content-length" with
    // the value "42 ", so a reader that minds the last blank must drop it itself.
    size_t valueLength = WcslenU(value);
    if (valueLength > MaxValueLength)
        valueLength = MaxValueLength;
    add(line, colon, value, valueLength);
}

void PoxHttpHeader::setValue(const WChar* key, const WChar* value)
{
    if (!key || !value || HasLineBreak(key) || HasLineBreak(value) || find(key))
        return;
    add(key, WcslenU(key), value, WcslenU(value));
}

const PoxHttpHeader::HhNode* PoxHttpHeader::find(const WChar* key) const
{
    if (!key)
        return nullptr;
    // Stored keys are lower case already, so folding the argument once lets the plain comparison
    // below ignore case.
    WChar lower[MaxLookupKeyLength + 1];
    size_t n = 0;
    for (; key[n] != 0 && n < MaxLookupKeyLength; ++n)
        lower[n] = towlowerU(key[n]);
    lower[n] = 0;
    for (const HhNode* node = first_; node; node = node->next) {
        size_t i = 0;
        while (node->key[i] != 0 && node->key[i] == lower[i])
            ++i;
        // Both texts must end together, or a stored "host" would answer a lookup for "hostname".
        if (node->key[i] == 0 && lower[i] == 0)
            return node;
    }
    return nullptr;
}

const WChar* PoxHttpHeader::value(const WChar* key) const
{
    const HhNode* node = find(key);
    return node ? node->value : nullptr;
}

bool PoxHttpHeader::numericValue(const WChar* key, u64* out) const
{
    const WChar* text = value(key);
    if (!text || *text == 0)
        return false;
    WChar* end = nullptr;
    const u64 number = StrtoullU(text, &end, 0);
    // The whole text has to be consumed: "10x" stops at the x and fails, leaving *out untouched.
    if (!end || end == text || *end != 0)
        return false;
    *out = number;
    return true;
}

const PoxHttpHeader::HhNode* PoxHttpHeader::nth(u32 n) const
{
    if (n >= count_)
        return nullptr;
    const HhNode* node = first_;
    u32 i = 0;
    // The list links forward only, so the cursor helps when it is at or before n. After nth(4),
    // nth(5) takes one step, while nth(2) starts again from the head.
    if (cursor_ && cursorIndex_ <= n) {
        node = cursor_;
        i = cursorIndex_;
    }
    for (; node && i < n; ++i)
        node = node->next;
    cursor_ = node;
    cursorIndex_ = n;
    return node;
}

const WChar* PoxHttpHeader::nthKey(u32 n) const
{
    const HhNode* node = nth(n);
    return node ? node->key : nullptr;
}

const WChar* PoxHttpHeader::nthValue(u32 n) const
{
    const HhNode* node = nth(n);
    return node ? node->value : nullptr;
}

HttpHeaderNumberResult HttpHeaderDecimalValue(const PoxHttpHeader* header, const WChar* key, u64* out)
{
    HttpHeaderNumberResult result = HttpHeaderNumberAbsent;
    u64 found = 0;
    WChar lower[PoxHttpHeader::MaxLookupKeyLength + 1];
    size_t k = 0;
    for (; key[k] != 0 && k < PoxHttpHeader::MaxLookupKeyLength; ++k)
        lower[k] = towlowerU(key[k]);
    lower[k] = 0;
    // Walks all fields instead of using find(), because a later occurrence of the key can still
    // contradict the first.
    header->forEach([&](const WChar* name, const WChar* text) {
        size_t j = 0;
        while (name[j] != 0 && name[j] == lower[j])
            ++j;
        if (name[j] != 0 || lower[j] != 0)
            return true;
        size_t end = WcslenU(text);
        while (end > 0 && iswspaceU(text[end - 1]))
            --end;
        if (end == 0) {
            result = HttpHeaderNumberInvalid;
            return false;
        }
        u64 number = 0;
        for (size_t d = 0; d < end; ++d) {
            const u64 digit = static_cast<u64>(text[d] - u'0');
            // The range tests come before digit is used, as it wraps for characters below '0'. The
            // last test refuses overflow before it happens: 1844674407370955161 may be followed by
            // 5, giving the largest u64, but not by 6.
            if (text[d] < u'0' || text[d] > u'9' || number > (~u64{0} - digit) / 10) {
                result = HttpHeaderNumberInvalid;
                return false;
            }
            number = number * 10 + digit;
        }
        // Occurrences are compared as numbers, so "42" and "042" agree, while "42" and "43" make
        // the field invalid.
        if (result == HttpHeaderNumberFound && number != found) {
            result = HttpHeaderNumberInvalid;
            return false;
        }
        found = number;
        result = HttpHeaderNumberFound;
        return true;
    });
    if (result == HttpHeaderNumberFound)
        *out = found;
    return result;
}

bool HttpHeaderCausalityChannel::getValue(const StringId& key, PoxHttpQuery* out)
{
    const WChar* text = header_->value(key.chars());
    if (!text || *text == 0)
        return false;
    out->setQueryString(text);
    // A text that yields no keys counts as absent, in line with setValue below, which stores
    // nothing for an empty query.
    return out->numKeys() > 0;
}

void HttpHeaderCausalityChannel::setValue(const StringId& key, PoxHttpQuery* in)
{
    if (!in || in->numKeys() == 0)
        return;
    // The header ignores a key it already holds, so the first entry written under a key stays.
    header_->setValue(key.chars(), in->queryString());
}
