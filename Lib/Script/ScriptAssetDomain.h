// Keeps an object's fault-isolation domain pushed while the thread has domains (a thread without
// them runs everything in the system domain).
#pragma once

#include "Fid/Fid.h"

class ScriptAssetDomainScope
{
public:
    explicit ScriptAssetDomainScope(const void* object) : token_(FidThreadHasFids() ? FidPushEntryInner(object) : nullptr)
    {
    }
    explicit ScriptAssetDomainScope(unsigned fidId) : token_(FidThreadHasFids() ? FidPushEntry(fidId) : nullptr) {}
    ~ScriptAssetDomainScope()
    {
        if (token_ != nullptr)
            FidPopEntry(token_);
    }
    ScriptAssetDomainScope(const ScriptAssetDomainScope&) = delete;
    ScriptAssetDomainScope& operator=(const ScriptAssetDomainScope&) = delete;

    // The domain of the entry below this one (the caller's), or the active one without domains.
    unsigned callingFid() const { return token_ != nullptr ? FidCallingEntryFidId(token_) : FidActiveFidId(); }

private:
    void* token_;
};
