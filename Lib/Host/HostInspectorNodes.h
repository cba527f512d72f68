// The object host's records in the script-hook tree: "thobs" holds one container per record,
// named by its doid, showing its clide, state, edprops and presences. Children are made when a
// path asks for them; every call into an object's code runs inside its fault guard.
#pragma once

#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ZamtaBase/ZamtaBase.h"

class HostMan;

class ZAMTA_NETCLIENT_API HostManNode final : public ScriptHookContainerMixInBase
{
public:
    // Declares a child for each record the host has now.
    explicit HostManNode(HostMan* host);
    // A record was made: its doid becomes a child name.
    void addRecord(u64 doid);
    // The host is going away: no children from now on.
    void forgetHost() { host_ = nullptr; }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override;

private:
    HostMan* host_;
};
