// A doid map double: faces set per doid and interface name (interfaceOfDoid), and interface
// requests that record their start and cancel and that the test answers (answer).
#pragma once

#include "ScriptService/PixDoidDiraMap.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RecordingDoidDiraMap final : public PixDoidDiraMap
{
public:
    struct Registration final : PixRequest
    {
        u64 doid = 0;
        std::u16string name;  // the interface asked for
        PixDoidDiraMapRequester* requester = nullptr;
        bool started = false;
        bool cancelled = false;
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
    };

    // The face answered for the doid and interface name (null removes it).
    void setFace(u64 doid, const StringId& name, void* face) { faces[{doid, name.chars()}] = face; }
    // Tells every live registration of the doid that its object came up (or ended: null).
    void answer(u64 doid, void* object)
    {
        for (auto& r : registrations)
            if (r->doid == doid && r->started && !r->cancelled)
                r->requester->onDoidInterface(doid, object);
    }
    int live(u64 doid) const
    {
        int n = 0;
        for (const auto& r : registrations)
            n += r->doid == doid && r->started && !r->cancelled;
        return n;
    }

    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        if (refuseRequests)
            return nullptr;
        auto r = std::make_unique<Registration>();
        r->doid = doid;
        r->name = name.chars();
        r->requester = requester;
        registrations.push_back(std::move(r));
        return registrations.back().get();
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, int, PixDoidDiraMapRequester* requester) override
    {
        return interfaceOf(doid, name, requester);
    }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        const auto it = faces.find({doid, name.chars()});
        return it != faces.end() ? it->second : nullptr;
    }

    bool refuseRequests = false;
    std::map<std::pair<u64, std::u16string>, void*> faces;
    std::vector<std::unique_ptr<Registration>> registrations;
};
