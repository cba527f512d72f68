// The outcome of a method invocation: an error code (0 none) and a text, owned as a copy.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixScriptHookMethod;

class ZAMTA_KERNEL_API ScriptHookMethodResult
{
public:
    ScriptHookMethodResult() = default;
    ScriptHookMethodResult(const ScriptHookMethodResult& other);
    ScriptHookMethodResult& operator=(const ScriptHookMethodResult& other);
    ~ScriptHookMethodResult();

    // Copies the text; null clears it.
    void setValue(const WChar* text);
    // The text, or null.
    const WChar* value() const { return value_; }
    // The text becomes the value.
    void setError(unsigned code, const WChar* text);
    unsigned errorCode() const { return errorCode_; }
    const WChar* errorMessage() const { return value_; }
    void setMethod(PixScriptHookMethod* method) { method_ = method; }
    PixScriptHookMethod* method() const { return method_; }

private:
    unsigned errorCode_ = 0;
    WChar* value_ = nullptr;
    PixScriptHookMethod* method_ = nullptr;
};
