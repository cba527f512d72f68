// Helpers of generated binding packages: the fault guard around calls into objects of user fids
// and the number-to-integer conversion of arguments.
#pragma once

#include "Fid/Fid.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "Tolua/Tolua.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/StringId.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Whether a call from the current thread into `object` must run under the fault guard: the caller
// runs in the system fid and the object lies in a user fid's heap.
inline bool ToluaNeedsGuard(const void* object)
{
    PixFidManager* m = DefaultFidManager_;
    return m != nullptr && object != nullptr && m->isSystemFidActive() && m->isFidAddress(object);
}

// Calls `call` (which returns the operation's result) under the fault guard when it applies, else
// directly. A fault inside the guarded call raises the script error `faultText`.
template <class F>
inline auto ToluaCall(lua_State* L, const void* object, const char* faultText, F&& call) -> decltype(call())
{
    using R = decltype(call());
    if (!ToluaNeedsGuard(object)) return call();
    if constexpr (std::is_void_v<R>) {
        if (!FidGuardedCall(object, [&] { call(); })) tolua_error(L, faultText);
    }
    else {
        std::optional<R> result;
        if (!FidGuardedCall(object, [&] { result.emplace(call()); })) tolua_error(L, faultText);
        return std::move(*result);
    }
}

// A script number truncated toward zero to a signed 64-bit integer (NaN gives 0; numbers beyond
// the range give its nearest end).
inline long long ToluaInteger(double n)
{
    if (std::isnan(n)) return 0;
    if (n >= 9223372036854775807.0) return 9223372036854775807LL;
    if (n <= -9223372036854775808.0) return -9223372036854775807LL - 1;
    return static_cast<long long>(n);
}

// The low 32 bits of the integer, for 32-bit parameters and enumerations.
template <class T>
inline T ToluaInteger32(double n)
{
    return static_cast<T>(static_cast<unsigned>(static_cast<unsigned long long>(ToluaInteger(n))));
}

// The interned form of a script text (through its UTF-16 form); StringIdNull for nil.
inline StringId ToluaStringId(const char* text)
{
    if (text == nullptr) return StringId();
    const u32 bytes = static_cast<u32>(std::strlen(text));
    std::vector<WChar> wide(Utf8ToWcharLength(text, bytes) + 1);
    const u32 units = ConvertUtf8ToWchar(wide.data(), static_cast<u32>(wide.size() - 1), text, bytes);
    wide[units] = 0;
    return GetStringId(wide.data(), -1);
}

// Pushes the UTF-8 form of a UTF-16 text; nil for null.
inline void ToluaPushWide(lua_State* L, const WChar* text)
{
    if (text == nullptr) {
        tolua_pushstring(L, nullptr);
        return;
    }
    u32 count = 0;
    while (text[count] != 0) ++count;
    // Short texts (the usual names) convert on the stack.
    char small[256];
    std::vector<char> large;
    const u32 bytes = WcharToUtf8Length(text, count);
    char* utf8 = small;
    if (bytes >= sizeof small) {
        large.resize(bytes + 1);
        utf8 = large.data();
    }
    const u32 written = ConvertWcharToUtf8(utf8, bytes, text, count);
    utf8[written] = 0;
    tolua_pushstring(L, utf8);
}

inline void ToluaPushStringId(lua_State* L, const StringId& id) { ToluaPushWide(L, id.chars()); }

// A buffer of a binding's own for a text the callee writes: the length asked for, clamped to
// 1 .. 64 KiB, zero-filled, so the script's own strings (shared by every state) are never written.
class ToluaOutText
{
public:
    static constexpr int kMaxBytes = 65536;
    explicit ToluaOutText(long long requested)
        : size_(requested < 1 ? 1 : requested > kMaxBytes ? kMaxBytes : static_cast<int>(requested)),
          text_(static_cast<size_t>(size_), '\0')
    {
    }
    char* data() { return text_.data(); }
    int size() const { return size_; }
    // The text written, cut at the buffer's end.
    const char* text()
    {
        text_[static_cast<size_t>(size_) - 1] = '\0';
        return text_.data();
    }

private:
    int size_;
    std::vector<char> text_;
};

// A UTF-16 copy of a script text that the callee may write; null for nil. The script's own string
// is never touched.
class ToluaWideCopy
{
public:
    explicit ToluaWideCopy(const char* text) : null_(text == nullptr)
    {
        if (null_) return;
        const u32 bytes = static_cast<u32>(std::strlen(text));
        text_.resize(Utf8ToWcharLength(text, bytes) + 1);
        const u32 units = ConvertUtf8ToWchar(text_.data(), static_cast<u32>(text_.size() - 1), text, bytes);
        text_.resize(units + 1);
        text_[units] = 0;
    }
    WChar* data() { return null_ ? nullptr : text_.data(); }
    // UTF-16 units, the terminator not counted.
    size_t size() const { return null_ ? 0 : text_.size() - 1; }

private:
    bool null_;
    std::vector<WChar> text_;
};

// Replaces a UTF-16 text that a record owns (new[], freed with delete[]) with a copy of a
// script's UTF-8 text; null stores no text.
inline void ToluaStoreOwnedText(WChar*& slot, const char* text)
{
    WChar* copy = nullptr;
    if (text != nullptr) {
        ToluaWideCopy wide(text);
        copy = new WChar[wide.size() + 1];
        std::memcpy(copy, wide.data(), (wide.size() + 1) * sizeof(WChar));
    }
    delete[] slot;
    slot = copy;
}

// The text of a string or number at the index; null for any other value.
inline const char* ToluaTextOrNull(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : nullptr;
}

// Destroys an object of a bound class that a script owned (the collector's destructor).
template <class T>
void ToluaDestroy(void* object)
{
    delete static_cast<T*>(object);
}

inline size_t ToluaTextLength(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

inline size_t ToluaWideLength(const WChar* text)
{
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

// A length a script gives for a text, clamped to 0 .. the text's real length.
template <class T>
T ToluaClampLength(T n, size_t size)
{
    if constexpr (std::is_signed_v<T>) {
        if (n < 0) return 0;
    }
    return static_cast<unsigned long long>(n) > size ? static_cast<T>(size) : n;
}

// The object behind an array field's accessor table (index 1), read raw from its ".self"; null
// unless that is an object of the bound type `type` (a script can rawset the field).
inline void* ToluaArraySelf(lua_State* L, const char* type)
{
    if (!lua_istable(L, 1)) return nullptr;
    lua_pushstring(L, ".self");
    lua_rawget(L, 1);
    void* self = tolua_isusertype(L, -1, type) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return self;
}

// Whether the Base part of a Derived object starts at the object's own address. The conversion is
// made on storage that holds no object (none exists when a package registers), so the sanitizer's
// dynamic-type check is off for it.
template <class Derived, class Base>
__attribute__((no_sanitize("undefined"))) bool ToluaBaseAtOffsetZero()
{
    static_assert(std::is_base_of_v<Base, Derived>, "a bound base must be a base class");
    alignas(Derived) static unsigned char storage[sizeof(Derived)];
    Derived* d = reinterpret_cast<Derived*>(storage);
    return static_cast<const void*>(static_cast<Base*>(d)) == static_cast<const void*>(d);
}

// The address of the Base part of the Derived object at `object`.
template <class Derived, class Base>
void* ToluaUpcast(void* object)
{
    static_assert(std::is_base_of_v<Base, Derived>, "a conversion goes to a base class");
    return static_cast<Base*>(static_cast<Derived*>(object));
}

// Bindings hand an object to members of its bases unchanged: a base elsewhere would be read at the
// wrong address, so such a package refuses to load.
template <class Derived, class Base>
bool ToluaCheckBaseAtOffsetZero(const char* derived, const char* base)
{
    if (ToluaBaseAtOffsetZero<Derived, Base>()) return true;
    char text[256];
    std::snprintf(text, sizeof text, "binding package: base %.100s of %.100s is not at offset 0", base, derived);
    ZAMTA_FATAL(text);
}
