// Helpers of the record packages' tests: a record or buffer a script holds, the bytes a script's
// writer call gives, and a user domain whose heap shows what its records hold.
#pragma once

#include "Script/test/ScriptEngineTestSupport.h"

#include "Fid/FidHeap.h"
#include "WireRecordBytes.h"

#include <string>
#include <vector>

template <class T>
T* ScriptGlobal(PixScriptEngine* e, const char* global)
{
    return static_cast<T*>(static_cast<void*>(e->getGlobal(global)));
}

// The bytes of the buffer a writer call gives (for example "MakeTbufForAccMessage(M)"); the
// buffer is released.
inline std::vector<u8> ScriptWrittenBytes(PixScriptEngine* e, const std::string& writerCall)
{
    RunOk(e, "TB = " + writerCall);
    return TakeTbufBytes(ScriptGlobal<PoTbuf>(e, "TB"));
}

// A new user domain: objects made inside it land in its heap.
class UserDomain
{
public:
    explicit UserDomain(unsigned size = 0x10000)
    {
        FidSystemScope scope;
        id_ = manager()->newFid(size);
    }
    // Runs make() with the domain active and returns its result.
    template <class F>
    auto inside(F&& make)
    {
        void* token = FidPushEntry(id_);
        auto made = make();
        FidPopEntry(token);
        return made;
    }
    // Bytes in use in the domain's heap.
    u32 inUse()
    {
        FidHeapStats stats;
        manager()->record(id_).heap.stats(&stats);
        return stats.words[FidHeapStatsInUse];
    }
    // Ends the domain: its memory can no longer be reached.
    void terminate() { manager()->terminateFid(id_); }

private:
    static StdFidImpl* manager() { return FidProcessManager(); }
    unsigned id_;
};
