// The script-hook tree over the local service host ("ScriptHook"): read a node as XML, browse the
// tree as HTML, set a value, invoke a method, and wait until a node changes. Only DoidRoot may use
// it (the host's default).
#pragma once

#include "AvManSession/AvManSynchronous.h"

class PixEnvironment;

class ScriptHookService final : public AvManSynchronousMixInBase
{
public:
    ScriptHookService();

    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // Makes an empty root container when the environment has no tree yet.
    void ensureRoot();

private:
    void get(PixFiber* fiber, PixAvManSyncSession* session);
    void browse(PixFiber* fiber, PixAvManSyncSession* session);
    void set(PixFiber* fiber, PixAvManSyncSession* session);
    void invoke(PixFiber* fiber, PixAvManSyncSession* session);
    void wait(PixFiber* fiber, PixAvManSyncSession* session);

    PixEnvironment* environment_ = nullptr;
};
