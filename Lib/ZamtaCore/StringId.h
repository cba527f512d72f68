// Interned strings.
//
// A StringId is the system's name for a text: a handle to one entry of the process-wide table of
// interned, reference-counted UTF-16 strings (UnicodeStringTable). Two StringIds of equal text
// hold the same pointer, so names compare by identity and copy without allocating. The text is
// read through the pointer and is terminated by a 0 unit. A StringId owns one reference to its
// entry; an entry disappears with its last reference, unless reference counting has been switched
// off for the rest of the run.
//
// Never make a StringId of a secret (a password, key, ticket or session key, or anything derived
// from one): interned texts are shared by the whole process, live as long as anyone names them,
// are written out by the table's diagnostics and logged when first interned.
//
// Any thread may make, copy and destroy StringIds. StringIds may be made by static initialisers
// of any module: the table is made on first use.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaBase/ZamtaBase.h"

class StringIdLeaky;

class ZAMTA_KERNEL_API StringId
{
public:
    // Marks a constructor that takes over a reference its caller already owns.
    struct Adopt
    {
    };

    constexpr StringId() noexcept : chars_(nullptr) {}
    // Interns the first length units of text (-1: up to the terminator); null text gives null.
    explicit StringId(const WChar* text, int length = -1);
    constexpr StringId(Adopt, const WChar* chars) noexcept : chars_(chars) {}
    StringId(const StringId& other);
    StringId(StringId&& other) noexcept : chars_(other.chars_) { other.chars_ = nullptr; }
    StringId(const StringIdLeaky& other);
    ~StringId();

    StringId& operator=(const StringId& other)
    {
        copy(other);
        return *this;
    }
    StringId& operator=(StringId&& other) noexcept;
    StringId& operator=(const StringIdLeaky& other);

    // Takes a reference on the new value (when not null), then drops the old one (when not null).
    void copy(const StringId& other);
    void copy(const StringIdLeaky& other);

    // The interned characters, or null.
    const WChar* chars() const { return chars_; }
    bool isNull() const { return chars_ == nullptr; }

    friend bool operator==(const StringId& a, const StringId& b) { return a.chars_ == b.chars_; }

private:
    void assignChars(const WChar* chars);

    const WChar* chars_;
};

// A StringId for static tables and values that outlive ordinary ownership: it owns a reference
// that nothing drops (it has no destructor; copies share that reference).
class StringIdLeaky
{
public:
    constexpr StringIdLeaky() noexcept : chars_(nullptr) {}
    constexpr StringIdLeaky(StringId::Adopt, const WChar* chars) noexcept : chars_(chars) {}

    const WChar* chars() const { return chars_; }
    bool isNull() const { return chars_ == nullptr; }

    friend bool operator==(const StringIdLeaky& a, const StringIdLeaky& b) { return a.chars_ == b.chars_; }
    friend bool operator==(const StringIdLeaky& a, const StringId& b) { return a.chars_ == b.chars(); }

private:
    const WChar* chars_;
};

// Null, and the interned empty text.
extern ZAMTA_KERNEL_API const StringId StringIdNull;
extern ZAMTA_KERNEL_API const StringId StringIdEmpty;

// The interned text (first length units; -1: up to the terminator). StringIdNull for null text.
// A 0 unit inside the given length ends the text.
ZAMTA_KERNEL_API StringId GetStringId(const WChar* text, int length = -1);
// The StringId of an already interned equal text, else StringIdNull; never creates.
ZAMTA_KERNEL_API StringId LookupStringId(const WChar* text);

// A StringIdLeaky with a reference of its own.
ZAMTA_KERNEL_API StringIdLeaky StringIdToStringIdLeaky(const StringId& id);

// The characters of id with a reference that the caller owns (the Safe form gives null for null).
ZAMTA_KERNEL_API const WChar* UnicodeStringTableReferenceStringId(const StringId& id);
ZAMTA_KERNEL_API const WChar* SafeUnicodeStringTableReferenceStringId(const StringId& id);
// Add or drop one reference on the characters of a live entry (the Safe forms ignore null).
ZAMTA_KERNEL_API void UnicodeStringTableReferenceStringId(const WChar* chars);
ZAMTA_KERNEL_API void UnicodeStringTableDereferenceStringId(const WChar* chars);
ZAMTA_KERNEL_API void SafeUnicodeStringTableReferenceStringId(const WChar* chars);
ZAMTA_KERNEL_API void SafeUnicodeStringTableDereferenceStringId(const WChar* chars);
// A StringId of the characters of a live entry, with a new reference (Safe: null gives null).
ZAMTA_KERNEL_API StringId UnicodeStringTableCopyStringId(const WChar* chars);
ZAMTA_KERNEL_API StringId SafeUnicodeStringTableCopyStringId(const WChar* chars);

// Formatting: a StringId prints as its text (%s).
inline PrintfArg ToPrintfArg(const StringId& id) { return ToPrintfArg(id.chars()); }
inline PrintfArg ToPrintfArg(const StringIdLeaky& id) { return ToPrintfArg(id.chars()); }
