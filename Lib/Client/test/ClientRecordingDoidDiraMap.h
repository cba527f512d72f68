// A doid map that records the interface requests made of it; a test answers them through the
// requester it kept.
#pragma once

#include "ScriptService/PixDoidDiraMap.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>
#include <vector>

// Each interfaceOf call appends an Asked and returns it as the request, so its flags show whether
// the caller started or cancelled it. The map never calls the requester itself, and listeners and
// direct lookups are turned down.
class ClientRecordingDoidDiraMap final : public PixDoidDiraMap
{
public:
    struct Asked final : PixRequest
    {
        void startRequest() override { started = true; }
        void cancelRequest() override { canceled = true; }
        u64 doid = 0;
        StringId name;
        PixDoidDiraMapRequester* requester = nullptr;
        bool started = false;
        bool canceled = false;
    };
    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        asked.push_back(std::make_unique<Asked>());
        asked.back()->doid = doid;
        asked.back()->name = name;
        asked.back()->requester = requester;
        return asked.back().get();
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, int, PixDoidDiraMapRequester* requester) override
    {
        return interfaceOf(doid, name, requester);
    }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64, const StringId&, int) override { return nullptr; }

    // The map owns the requests until it is destroyed. Holding them by unique_ptr keeps the raw
    // pointers already handed out valid when the vector grows.
    std::vector<std::unique_ptr<Asked>> asked;
};
