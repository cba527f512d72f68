// HTTP header fields: an ordered list of key/value texts. Keys are kept in lower case, values as
// given; a key may occur several times and lookups find its first occurrence.
#pragma once

#include "Causality/PixCausality.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API PoxHttpHeader
{
public:
    // Longest value kept by addHeaderLine, and longest key a lookup lower-cases.
    static constexpr size_t MaxValueLength = 1024;
    static constexpr size_t MaxLookupKeyLength = 1023;
    // Most header lines either side takes in one message; more is refused.
    static constexpr u32 MaxLines = 256;

    PoxHttpHeader() = default;
    ~PoxHttpHeader();
    PoxHttpHeader(const PoxHttpHeader&) = delete;
    PoxHttpHeader& operator=(const PoxHttpHeader&) = delete;
    void deleteMe() { delete this; }

    void clear();
    // A "key: value" line: the key is the text before the first colon (lower-cased, not trimmed),
    // the value follows after blanks, cut to MaxValueLength. A line without a colon, or with a
    // carriage return or line feed, adds nothing.
    void addHeaderLine(const WChar* line);
    // Adds the pair only when both are given, neither holds a carriage return or line feed, and
    // the key is not present yet.
    void setValue(const WChar* key, const WChar* value);
    // The first value of the key, or null.
    const WChar* value(const WChar* key) const;
    // The value read whole as a number (decimal, "0x" hexadecimal or leading-0 octal).
    bool numericValue(const WChar* key, u64* out) const;
    u32 numKeys() const { return count_; }
    // A walk from 0 upwards takes one step per field.
    const WChar* nthKey(u32 n) const;
    const WChar* nthValue(u32 n) const;
    // Calls visit(key, value) for each field in order until it returns false.
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (const HhNode* node = first_; node; node = node->next)
            if (!visit(node->key, node->value))
                return;
    }

private:
    struct HhNode
    {
        HhNode* next;
        WChar* key;
        WChar* value;
    };
    void add(const WChar* key, size_t keyLength, const WChar* value, size_t valueLength);
    const HhNode* find(const WChar* key) const;
    const HhNode* nth(u32 n) const;

    HhNode* first_ = nullptr;
    HhNode** last_ = &first_;
    u32 count_ = 0;
    // The node nth() found last, so that a walk in order does not restart at the head.
    mutable const HhNode* cursor_ = nullptr;
    mutable u32 cursorIndex_ = 0;
};

// A field given as decimal digits only, the same in every occurrence of the key.
enum HttpHeaderNumberResult
{
    HttpHeaderNumberAbsent = 0,
    HttpHeaderNumberFound = 1,
    HttpHeaderNumberInvalid = 2,  // not digits only, too large, or conflicting duplicates
};
ZAMTA_NETCLIENT_API HttpHeaderNumberResult HttpHeaderDecimalValue(const PoxHttpHeader* header, const WChar* key,
                                                                  u64* out);

// A causality channel over header fields: each entry is one field whose value is a query string.
class ZAMTA_NETCLIENT_API HttpHeaderCausalityChannel final : public PixCausalityChannel
{
public:
    explicit HttpHeaderCausalityChannel(PoxHttpHeader* header) : header_(header) {}
    bool getValue(const StringId& key, PoxHttpQuery* out) override;
    void setValue(const StringId& key, PoxHttpQuery* in) override;

private:
    PoxHttpHeader* header_;
};
