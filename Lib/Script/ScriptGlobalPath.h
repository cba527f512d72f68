// Reads along a path of text keys from a script engine's globals in one engine entry.
#pragma once

#include "Script/ScriptValue.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <string>
#include <vector>

class PixScriptEngine;

// The value reached from the globals through `count` UTF-8 keys: the first names a global, each
// further key is looked up, with tag methods, in the table the key before reached. Nil when a
// value before the last is not a table, when a lookup fails, for no engine or no key. *tables
// (when given) receives how many values on the way were tables that were looked into, so 0 when
// the global itself is no table. The same values as getGlobal and getTableValue step by step, in
// one protected run for the kernel's engine.
ZAMTA_KERNEL_API ScriptValue ScriptGetGlobalPath(PixScriptEngine* engine, const char* const* keys, unsigned count,
                                                 unsigned* tables = nullptr);

// As ScriptGetGlobalPath for a path that ends at a string: true with its text (to its first zero
// byte) in *text, without a script value made for it; false with *text empty for any other end.
ZAMTA_KERNEL_API bool ScriptGetGlobalPathText(PixScriptEngine* engine, const char* const* keys, unsigned count,
                                              std::string* text, unsigned* tables = nullptr);

// A path key whose text stays as made for the key's life. The kernel's engine notes in it where it
// keeps the key's script string, and on the next read pushes that string again without comparing
// the text; an assignment makes a new key.
class ScriptPathKey
{
public:
    // Where an engine keeps the key's string; read and written only by that engine.
    struct Memo
    {
        u64 engine = 0;
        u64 generation = 0;
        unsigned place = 0;
    };

    explicit ScriptPathKey(const char* text = "") : text_(text != nullptr ? text : "") {}
    ScriptPathKey(const ScriptPathKey& other) : text_(other.text_) {}
    ScriptPathKey& operator=(const ScriptPathKey& other)
    {
        if (this != &other) {
            text_ = other.text_;
            memo_ = Memo();
        }
        return *this;
    }

    const char* text() const { return text_.c_str(); }
    bool hasText(const std::string& text) const { return text_ == text; }
    Memo& memo() const { return memo_; }

private:
    std::string text_;
    mutable Memo memo_;
};

// As ScriptGetGlobalPath and ScriptGetGlobalPathText for keys of their own; a null key is nil.
ZAMTA_KERNEL_API ScriptValue ScriptGetGlobalPath(PixScriptEngine* engine, const ScriptPathKey* const* keys,
                                                 unsigned count, unsigned* tables = nullptr);
ZAMTA_KERNEL_API bool ScriptGetGlobalPathText(PixScriptEngine* engine, const ScriptPathKey* const* keys,
                                              unsigned count, std::string* text, unsigned* tables = nullptr);

// The UTF-8 form of a wide text as a script key takes it (the conversion ScriptValue makes of a
// wide text); short texts stay on the stack. Null for null.
class ScriptUtf8Key
{
public:
    explicit ScriptUtf8Key(const WChar* text)
    {
        if (text == nullptr) return;
        u32 count = 0;
        while (text[count] != 0) ++count;
        const u32 bytes = WcharToUtf8Length(text, count);
        char* out = small_;
        if (bytes >= sizeof small_) {
            large_.resize(bytes + 1);
            out = large_.data();
        }
        out[ConvertWcharToUtf8(out, bytes, text, count)] = 0;
        text_ = out;
    }
    ScriptUtf8Key(const ScriptUtf8Key&) = delete;
    ScriptUtf8Key& operator=(const ScriptUtf8Key&) = delete;

    const char* text() const { return text_; }

private:
    char small_[128];
    std::vector<char> large_;
    const char* text_ = nullptr;
};
