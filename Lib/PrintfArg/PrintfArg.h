// Typed arguments of the wide formatting engine.
//
// The engine never sees a C variable argument list: the front end (SnprintfU and friends) packs
// each argument with its kind. Class objects are converted to their characters by a ToPrintfArg
// overload found by argument-dependent lookup (StringId, UniString). long and unsigned long are
// refused at compile time: give the width explicitly (int, long long, s64, u64). A buffer, a
// buffer chain and an XML element travel with their own kinds, so %t, %T and %X can refuse any
// other pointer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <concepts>
#include <type_traits>

class PoTbuf;
class PoTbufChain;
class PoXmlElement;

struct PrintfArg
{
    enum class Kind : u8
    {
        Int32,
        UInt32,
        Int64,
        UInt64,
        Double,
        Pointer,     // %p, and the objects taken by extension letters
        Text8,       // %a
        Text16,      // %s
        Tbuf,        // %ts, %ta (and %p)
        TbufChain,   // %Ts, %Ta (and %p)
        XmlElement,  // %X (and %p)
    };

    Kind kind;
    union
    {
        s32 i32;
        u32 u32v;
        s64 i64;
        u64 u64v;
        double f64;
        const void* ptr;
        const char* text8;
        const WChar* text16;
    };
};

// A packed argument list: what the engine's variable-argument forms take.
struct PrintfArgList
{
    const PrintfArg* args = nullptr;
    int count = 0;
};

inline PrintfArg ToPrintfArg(int v) { PrintfArg a; a.kind = PrintfArg::Kind::Int32; a.i32 = v; return a; }
inline PrintfArg ToPrintfArg(unsigned v) { PrintfArg a; a.kind = PrintfArg::Kind::UInt32; a.u32v = v; return a; }
inline PrintfArg ToPrintfArg(short v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(unsigned short v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(signed char v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(unsigned char v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(char v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(char16_t v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(bool v) { return ToPrintfArg(static_cast<int>(v)); }
inline PrintfArg ToPrintfArg(long long v) { PrintfArg a; a.kind = PrintfArg::Kind::Int64; a.i64 = v; return a; }
inline PrintfArg ToPrintfArg(unsigned long long v) { PrintfArg a; a.kind = PrintfArg::Kind::UInt64; a.u64v = v; return a; }
inline PrintfArg ToPrintfArg(double v) { PrintfArg a; a.kind = PrintfArg::Kind::Double; a.f64 = v; return a; }
inline PrintfArg ToPrintfArg(float v) { return ToPrintfArg(static_cast<double>(v)); }
inline PrintfArg ToPrintfArg(const char* v) { PrintfArg a; a.kind = PrintfArg::Kind::Text8; a.text8 = v; return a; }
inline PrintfArg ToPrintfArg(char* v) { return ToPrintfArg(static_cast<const char*>(v)); }
inline PrintfArg ToPrintfArg(const WChar* v) { PrintfArg a; a.kind = PrintfArg::Kind::Text16; a.text16 = v; return a; }
inline PrintfArg ToPrintfArg(WChar* v) { return ToPrintfArg(static_cast<const WChar*>(v)); }
inline PrintfArg ToPrintfArg(std::nullptr_t) { PrintfArg a; a.kind = PrintfArg::Kind::Pointer; a.ptr = nullptr; return a; }
inline PrintfArg ToPrintfArg(const PoTbuf* v) { PrintfArg a; a.kind = PrintfArg::Kind::Tbuf; a.ptr = v; return a; }
inline PrintfArg ToPrintfArg(const PoTbufChain* v) { PrintfArg a; a.kind = PrintfArg::Kind::TbufChain; a.ptr = v; return a; }
inline PrintfArg ToPrintfArg(const PoXmlElement* v) { PrintfArg a; a.kind = PrintfArg::Kind::XmlElement; a.ptr = v; return a; }

template <class T>
concept PrintfPlainPointee =
    !std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, WChar> &&
    !std::is_same_v<std::remove_cv_t<T>, PoTbuf> && !std::is_same_v<std::remove_cv_t<T>, PoTbufChain> &&
    !std::is_same_v<std::remove_cv_t<T>, PoXmlElement>;

// Any other object pointer travels as a plain pointer (%p, extension letters).
template <PrintfPlainPointee T>
inline PrintfArg ToPrintfArg(T* v)
{
    PrintfArg a;
    a.kind = PrintfArg::Kind::Pointer;
    a.ptr = static_cast<const void*>(v);
    return a;
}

// 64-bit long and unsigned long would silently change the meaning of formats written for a
// platform where they are 32 bits.
PrintfArg ToPrintfArg(long) = delete;
PrintfArg ToPrintfArg(unsigned long) = delete;

template <class T>
concept PrintfArgument = requires(const T& v) {
    { ToPrintfArg(v) } -> std::same_as<PrintfArg>;
};

// Holds the packed arguments of one call.
template <int N>
struct PrintfArgPack
{
    PrintfArg args[N > 0 ? N : 1];
    PrintfArgList list() const { return PrintfArgList{args, N}; }
};

template <PrintfArgument... A>
inline PrintfArgPack<sizeof...(A)> MakePrintfArgPack(const A&... a)
{
    return PrintfArgPack<sizeof...(A)>{{ToPrintfArg(a)...}};
}
