#include "ScriptHook/ScriptHookMethodResult.h"

#include "ZamtaCore/Heap.h"

namespace {

// A tracked copy of text (null stays null), released with zamta_free.
WChar* CopyText(const WChar* text)
{
    return text != nullptr ? zamta_wcsdup(text, __FILE__, __LINE__, "ScriptHookMethodResult::value", 0) : nullptr;
}

} // namespace

ScriptHookMethodResult::ScriptHookMethodResult(const ScriptHookMethodResult& other)
    : errorCode_(other.errorCode_), value_(CopyText(other.value_)), method_(other.method_)
{
}

ScriptHookMethodResult& ScriptHookMethodResult::operator=(const ScriptHookMethodResult& other)
{
    if (this != &other) {
        setValue(other.value_);
        errorCode_ = other.errorCode_;
        method_ = other.method_;
    }
    return *this;
}

ScriptHookMethodResult::~ScriptHookMethodResult() { zamta_free(value_); }

void ScriptHookMethodResult::setValue(const WChar* text)
{
    WChar* copy = CopyText(text);
    zamta_free(value_);
    value_ = copy;
}

void ScriptHookMethodResult::setError(unsigned code, const WChar* text)
{
    errorCode_ = code;
    setValue(text);
}
