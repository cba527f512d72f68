// Key/value lists with query-string encoding.
//
// PoxHttpQuery keeps pairs in insertion order and allows a key several times. Keys are stored
// and looked up in lower case unless the query is case-sensitive; lookups use at most the first
// 127 characters of the key asked for. queryString() builds "k=v&k2=v2" with every key and value
// percent-encoded, once, and caches it until the next change; parsing that text again gives the
// same pairs and the same text. One thread uses a query at a time.
#pragma once

#include "HttpQuery/PixStringMap.h"
#include "ZamtaBase/ZamtaBase.h"

class HttpQueryIterator;
class PoTbufChain;

class ZAMTA_KERNEL_API PoxHttpQuery final : public PixStringMap
{
public:
    // Characters of a key that take part in a lookup.
    static constexpr size_t LookupKeyMaxLength = 127;

    PoxHttpQuery() = default;
    // Takes the source's case flag, then parses its query string.
    PoxHttpQuery(const PoxHttpQuery& other);
    PoxHttpQuery& operator=(const PoxHttpQuery& other);
    ~PoxHttpQuery();

    void deleteMe();

    // Applies to keys stored and looked up from then on.
    void setCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }
    bool isCaseSensitive() const { return caseSensitive_; }

    // Replace every pair by those of a query string: pairs split at "&", key and value at the
    // first "=", both percent-decoded ("+" is a space).
    void setQueryString(const WChar* text);
    // The same split without any decoding.
    void setUnescapedQueryString(const WChar* text);
    // As setQueryString; where the rest of the text holds no "&" at all, "%26" also ends a pair,
    // and where it holds no "=" at all, "%3d" also separates key and value.
    void setQueryStringAllEsc(const WChar* text);
    // The encoded query string (cached; valid until the next change).
    const WChar* queryString() const;

    // PixStringMap.
    u32 numKeys() const override;
    const WChar* nthKey(u32 n) const override;
    const WChar* value(const WChar* key) const override;
    bool multiValues(const WChar* key, const WChar** values, u32* count) const override;
    void releaseStringMap() override { deleteMe(); }

    // As multiValues, keeping only the values that read as numbers (numericValue).
    bool multiNumericValues(const WChar* key, u64* values, u32* count) const;
    // The value read whole (blanks around it allowed) as an unsigned decimal, a signed 32-bit
    // decimal or a floating-point number. False, with the output untouched, when the key is
    // missing or the value does not read.
    bool numericValue(const WChar* key, u64* out) const;
    bool signedNumericValue(const WChar* key, int* out) const;
    bool doubleNumericValue(const WChar* key, double* out) const;
    // Reads "1,2,3". values null: only counts (no limit). *count in: the room of values; out: the
    // numbers read. Stops with success when the room is full, so a room of 0 reads nothing.
    bool numericValuesCommaSeparated(const WChar* key, u64* values, u64* count) const;
    // StringBoolValue of the value (a missing key reads as a null text).
    bool boolValue(const WChar* key) const;

    // Appends a pair; with replace, first removes the first pair with the key. A null key or
    // value does nothing.
    void setValue(const WChar* key, const WChar* value, bool replace);
    // The chain's bytes (UTF-16 text without terminator) become the value; the chain is deleted.
    void setValueFromTbufChain(const WChar* key, PoTbufChain* chain, bool replace);
    void setNumericValue(const WChar* key, u64 value, bool replace);
    void setSignedNumericValue(const WChar* key, int value, bool replace);
    void setBoolValue(const WChar* key, bool value, bool replace);
    void setDoubleNumericValue(const WChar* key, double value, bool replace);
    // Removes the first pair with the key.
    void unSetValue(const WChar* key);
    void clear();
    void swap(PoxHttpQuery& other);

    // A read-only walk over the pairs in order: a position is null past the last pair and stays
    // valid until the query changes (HttpQueryIterator learns when it does).
    struct HqNode;
    const HqNode* firstPair() const { return first_; }
    static const HqNode* nextPair(const HqNode* position);
    static const WChar* pairKey(const HqNode* position);
    static const WChar* pairValue(const HqNode* position);

private:
    friend class HttpQueryIterator;

    void parse(const WChar* text, bool decode, bool allEscapes);
    void append(const WChar* key, size_t keyLength, const WChar* value, size_t valueLength);
    // The first pair whose key equals the lookup form of key.
    HqNode* find(const WChar* key, HqNode** previous) const;
    void dropCache() const;
    void removeNode(HqNode* node, HqNode* previous);
    // Tells the iterators on this query that their positions are gone.
    void invalidateIterators();

    HqNode* first_ = nullptr;
    HqNode* last_ = nullptr;
    mutable WChar* cached_ = nullptr;
    bool caseSensitive_ = false;
    // Iterators walking this query (linked through their own fields).
    mutable HttpQueryIterator* iterators_ = nullptr;
};

// An empty, case-insensitive query on the heap (release with deleteMe).
ZAMTA_KERNEL_API PoxHttpQuery* NewHttpQuery();
