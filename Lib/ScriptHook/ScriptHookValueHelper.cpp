#include "ScriptHook/ScriptHookValueHelper.h"

#include "ZamtaCore/Heap.h"

namespace {

// A tracked copy of text (null stays null), released with zamta_free.
WChar* CopyText(const WChar* text)
{
    return text != nullptr ? zamta_wcsdup(text, __FILE__, __LINE__, "ScriptHookValueHelper::text", 0) : nullptr;
}

} // namespace

ScriptHookValueHelper::ScriptHookValueHelper() { setScriptHookValue(this); }

ScriptHookValueHelper::~ScriptHookValueHelper() { zamta_free(text_); }

void ScriptHookValueHelper::deleteMe()
{
    zamta_free(text_);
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
    zamta_free(text_);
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
