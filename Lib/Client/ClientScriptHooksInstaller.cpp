/*
 * Keeps a copy of the registered installer in a function-local static; one without an install
 * function reads back as null.
 */
#include "Client/ClientScriptHooksInstaller.h"

namespace {

ClientScriptHooksInstaller& Registered()
{
    static ClientScriptHooksInstaller installer;
    return installer;
}

} // namespace

void SetClientScriptHooksInstaller(const ClientScriptHooksInstaller& installer) { Registered() = installer; }

const ClientScriptHooksInstaller* GetClientScriptHooksInstaller()
{
    return Registered().install ? &Registered() : nullptr;
}
