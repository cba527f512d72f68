// An avatar directory whose lookups the test answers: by hand (the newest), or all at once from a
// table of names to doids.
#pragma once

#include "Naming/PixAvatarDirectory.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RecordingAvatarDirectory final : PixAvatarDirectory
{
    struct Lookup final : PixRequest
    {
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
        PixAvatarDirectoryUser* user = nullptr;
        std::u16string name;
        u64 doid = 0;
        bool started = false;
        bool cancelled = false;
    };
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        lookups.push_back(std::make_unique<Lookup>());
        lookups.back()->doid = doid;
        lookups.back()->user = user;
        return lookups.back().get();
    }
    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override
    {
        lookups.push_back(std::make_unique<Lookup>());
        lookups.back()->name = name;
        lookups.back()->user = user;
        return lookups.back().get();
    }
    const WChar* nameOfDoid(u64) override { return u"???"; }
    // Answers the newest lookup.
    void answer(const char16_t* name, u64 doid)
    {
        Lookup* l = lookups.back().get();
        l->user->nameAndDoidResponse(l, name, doid);
    }
    // Answers every open lookup from doids, once: names to doids, and doids to names.
    void answerAll()
    {
        std::vector<Lookup*> open;
        for (auto& l : lookups)
            if (!l->cancelled && l->user != nullptr)
                open.push_back(l.get());
        for (Lookup* l : open) {
            PixAvatarDirectoryUser* user = l->user;
            l->user = nullptr;
            if (l->name.empty()) {
                for (const auto& [name, doid] : doids)
                    if (doid == l->doid)
                        l->name = name;
                user->nameAndDoidResponse(l, l->name.empty() ? nullptr : l->name.c_str(), l->doid);
            } else {
                auto known = doids.find(l->name);
                user->nameAndDoidResponse(l, l->name.c_str(), known != doids.end() ? known->second : 0);
            }
        }
    }
    std::vector<std::unique_ptr<Lookup>> lookups;
    std::map<std::u16string, u64> doids;
};
