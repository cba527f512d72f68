#include "ScriptHook/ScriptHookValueHelper.h"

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
    WChar* copy = ZAMTA_NEW_TAG("ScriptHookValueHelper::text", SystemNew, false) WChar[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(WChar));
    return copy;
}

} // namespace

ScriptHookValueHelper::ScriptHookValueHelper() { setScriptHookValue(this); }

ScriptHookValueHelper::~ScriptHookValueHelper() { delete[] text_; }

void ScriptHookValueHelper::deleteMe()
{
    delete[] text_;
    text_ = nullptr;
    ScriptHookNodeMixIn::deleteMe();
}

Result ScriptHookValueHelper::setValue(const WChar* text)
{
    if (readOnly_)
        return Error;
    return setValueForcibly(text);
}

Result ScriptHookValueHelper::setValueForcibly(const WChar* text)
{
    WChar* copy = CopyText(text);
    delete[] text_;
    text_ = copy;
    incrementVersion();
    return Ok;
}

ScriptHookValueHelper* NewScriptHookValueNode(const WChar* text, bool readOnly)
{
    ScriptHookValueHelper* node = ZAMTA_NEW_TAG("ScriptHookValueHelper", SystemNew, false) ScriptHookValueHelper;
    if (text != nullptr)
        node->setValueForcibly(text);
    node->setReadOnly(readOnly);
    return node;
}
