// A doid map whose interface requests answer when started, from a table of (doid, interface
// name) -> face; a request for a face not in the table answers null. It records every request.
// Ending a doid's object takes its faces out and answers its started requests null.
#pragma once

#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

class AnsweringDoidDiraMap final : public PixDoidDiraMap
{
public:
    struct Asked
    {
        u64 doid;
        std::u16string name;
        int index;
        bool started = false;
        bool cancelled = false;
    };

    template <class Face>
    void offer(u64 doid, Face* face)
    {
        faces[{doid, std::u16string(InterfaceStringIdFromTypeInfo(typeid(Face)).chars())}] = face;
    }

    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        return interfaceOf(doid, name, -1, requester);
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, int index, PixDoidDiraMapRequester* requester) override
    {
        asked.push_back({doid, std::u16string(name.chars()), index});
        requests.push_back(std::make_unique<Lookup>(this, asked.size() - 1, requester));
        return requests.back().get();
    }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        auto it = faces.find({doid, std::u16string(name.chars())});
        return it == faces.end() ? nullptr : it->second;
    }

    // The object of the doid ends: its faces go and its started requests hear null.
    void end(u64 doid)
    {
        for (auto it = faces.begin(); it != faces.end();)
            it = it->first.first == doid ? faces.erase(it) : std::next(it);
        for (auto& r : requests)
            if (asked[r->index].doid == doid && asked[r->index].started && !r->waiting)
                r->answer();
    }

    // Requests answer when started unless held; held ones answer through answerHeld.
    bool hold = false;
    void answerHeld()
    {
        for (auto& r : requests)
            if (r->waiting) {
                r->waiting = false;
                r->answer();
            }
    }

    std::map<std::pair<u64, std::u16string>, void*> faces;
    std::vector<Asked> asked;

private:
    struct Lookup final : PixRequest
    {
        Lookup(AnsweringDoidDiraMap* m, size_t i, PixDoidDiraMapRequester* r) : map(m), index(i), requester(r) {}
        void startRequest() override
        {
            map->asked[index].started = true;
            if (map->hold)
                waiting = true;
            else
                answer();
        }
        void cancelRequest() override
        {
            map->asked[index].cancelled = true;
            waiting = false;
        }
        void answer()
        {
            if (map->asked[index].cancelled)
                return;
            const Asked& a = map->asked[index];
            auto it = map->faces.find({a.doid, a.name});
            requester->onDoidInterface(a.doid, it == map->faces.end() ? nullptr : it->second);
        }
        AnsweringDoidDiraMap* map;
        size_t index;
        PixDoidDiraMapRequester* requester;
        bool waiting = false;
    };
    std::vector<std::unique_ptr<Lookup>> requests;
};
