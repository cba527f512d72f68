// Value node: a text (an owned copy), optionally read-only.
#pragma once

#include "ScriptHook/ScriptHookNodeMixIn.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API ScriptHookValueHelper : public ScriptHookNodeMixIn, public PixScriptHookValue
{
public:
    ScriptHookValueHelper();

    // PixScriptHookValue
    const WChar* value() override { return text_; }
    Result setValue(const WChar* text) override;

    // Replaces the text with a copy (null: none), also when read-only; one more version.
    Result setValueForcibly(const WChar* text);
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }

protected:
    ~ScriptHookValueHelper() override;
    void deleteMe() override;

private:
    WChar* text_ = nullptr;
    bool readOnly_ = false;
};

// A value node with a copy of text (when not null), then the read-only flag.
ZAMTA_KERNEL_API ScriptHookValueHelper* NewScriptHookValueNode(const WChar* text, bool readOnly);
