#include "ScriptHook/ScriptHookMethodResult.h"

#include "Zamta/Heap.h"

#include <cstring>

namespace {

WChar* CopyText(const WChar* text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    WChar* copy = ZAMTA_NEW_TAG("ScriptHookMethodResult::value", SystemNew, false) WChar[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(WChar));
    return copy;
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

ScriptHookMethodResult::~ScriptHookMethodResult() { delete[] value_; }

void ScriptHookMethodResult::setValue(const WChar* text)
{
    WChar* copy = CopyText(text);
    delete[] value_;
    value_ = copy;
}

void ScriptHookMethodResult::setError(unsigned code, const WChar* text)
{
    errorCode_ = code;
    setValue(text);
}
