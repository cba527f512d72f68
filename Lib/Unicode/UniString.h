// UniString: a shared, reference-counted wide string value that owns a copy of its text or
// shares an interned string; formatting into UniStrings and StringIds; small StringId functions.
//
// Reference counts are plain integers: a UniString and its copies belong to one thread at a time.
// UniStrings of different threads may be made and released concurrently.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// The shared representation of a UniString's text.
class UniStringNode
{
public:
    virtual void destroy() = 0;

    const WChar* chars;
    s32 references;

protected:
    ~UniStringNode() = default;
};

class ZAMTA_KERNEL_API UniString
{
public:
    UniString() : node_(nullptr) {}
    // Shares the interned string; no copy. StringIdNull gives a UniString without text.
    explicit UniString(const StringId& id) : node_(nullptr) { setRef(id); }
    // A copy of the text (null gives a UniString without text).
    explicit UniString(const WChar* text) : node_(nullptr) { setRef(text); }
    // The UTF-8 text decoded into a copy.
    explicit UniString(const char* utf8) : node_(nullptr) { setRef(utf8); }

    UniString(const UniString& other) : node_(other.node_)
    {
        if (node_)
            ++node_->references;
    }
    UniString(UniString&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    ~UniString() { release(); }

    UniString& operator=(const UniString& other)
    {
        UniStringNode* const node = other.node_;
        if (node)
            ++node->references;
        release();
        node_ = node;
        return *this;
    }
    UniString& operator=(UniString&& other) noexcept
    {
        if (this != &other) {
            release();
            node_ = other.node_;
            other.node_ = nullptr;
        }
        return *this;
    }

    // The characters, or null without text.
    const WChar* text() const { return node_ ? node_->chars : nullptr; }

    // Equal when both share one node, both are without text, or both texts are present and equal.
    friend bool operator==(const UniString& a, const UniString& b)
    {
        if (a.node_ == b.node_)
            return true;
        const WChar* x = a.text();
        const WChar* y = b.text();
        if (!x || !y)
            return x == y;
        for (; *x && *x == *y; ++x, ++y) {
        }
        return *x == *y;
    }

private:
    void setRef(const StringId& id);
    void setRef(const WChar* text);
    void setRef(const char* utf8);
    void release()
    {
        if (node_ && --node_->references == 0)
            node_->destroy();
        node_ = nullptr;
    }

    UniStringNode* node_;
};

// Formatting: a UniString prints as its text (%s).
inline PrintfArg ToPrintfArg(const UniString& s)
{
    return ToPrintfArg(s.text());
}

// The formatted text (at most 1,023 characters) as a UniString of its own.
ZAMTA_KERNEL_API UniString VsprintfUniString(const WChar* format, PrintfArgList args);
template <PrintfArgument... A>
inline UniString SprintfUniString(const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VsprintfUniString(format, pack.list());
}

// The formatted text (at most 1,023 characters), interned.
ZAMTA_KERNEL_API StringId VsprintfStringId(const WChar* format, PrintfArgList args);
template <PrintfArgument... A>
inline StringId SprintfStringId(const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VsprintfStringId(format, pack.list());
}

// Hash-table policy for UniString keys.
struct ZAMTA_KERNEL_API SimpleHashTableUniStringPolicyType
{
    // PhongHash over the bytes of the key's characters.
    static u32 hash(const UniString& key);
    static bool keyMatch(const UniString& a, const UniString& b) { return a == b; }
};

// A copy of the interned empty text.
ZAMTA_KERNEL_API StringId EmptyStringId();
ZAMTA_KERNEL_API bool IsNullOrEmptyStringId(const StringId& id);
// Characters; 0 for StringIdNull.
ZAMTA_KERNEL_API int StringLength(const StringId& id);
// The interned copy with every upper-case character lower-cased.
ZAMTA_KERNEL_API StringId LowerCaseStringId(const WChar* text);
// True and the value when base-10 parsing (leading spaces and a '-' accepted) took at least one
// character and the value fits in 64 bits; else false and 0.
ZAMTA_KERNEL_API bool StringToNumericValue(const WChar* text, u64* value);
// False and 0 for the null or empty string; else as StringToNumericValue.
ZAMTA_KERNEL_API bool NumericValue(const StringId& id, u64* value);
// Truth value: a number read as non-zero, or "on", "true" or "yes" in any case.
ZAMTA_KERNEL_API bool StringBoolValue(const WChar* text);
// Splits text at the delimiters as wcstok does; the position between calls is kept per thread
// (position is not written).
ZAMTA_KERNEL_API WChar* StrtokU(WChar* text, const WChar* delimiters, WChar** position);
