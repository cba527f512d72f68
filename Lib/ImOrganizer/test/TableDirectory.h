// An avatar directory for tests over a table of names and doids; every answer comes from the
// event queue after its start.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Each request handed out stays owned here until the directory is destroyed, answered or not, so
// callers must not delete it. The destructor cancels what is still pending, so the queue must
// outlive the directory.
class TableDirectory final : public PixAvatarDirectory
{
public:
    explicit TableDirectory(PiEventQueue* queue) : queue_(queue) {}
    ~TableDirectory()
    {
        for (auto& r : requests_)
            r->cancelRequest();
    }
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        auto it = names.find(doid);
        // An unknown doid is answered with an empty name and doid 0.
        return add(user, it != names.end() ? it->second : u"", it != names.end() ? doid : 0);
    }
    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override
    {
        // The map runs in ascending doid order, so of two entries with the same name the lower
        // doid answers.
        for (auto& [doid, known] : names)
            if (known == name)
                return add(user, known, doid);
        return add(user, name, 0);
    }
    const WChar* nameOfDoid(u64) override { return u"???"; }
    std::map<u64, std::u16string> names;

private:
    // Holds its own copy of the answer, so a change to names after the request is made does not
    // alter it.
    struct Lookup final : PixRequest, PiEventHandler
    {
        void startRequest() override { event = queue->addEventWithDelay(this, 0.0); }
        void cancelRequest() override
        {
            if (event != EventIdNull)
                queue->removeEvent(event);
            event = EventIdNull;
        }
        void onEvent(unsigned) override
        {
            // The event has been delivered: forgetting it before the call lets the user cancel
            // this request from inside the response without removing a spent event.
            event = EventIdNull;
            user->nameAndDoidResponse(this, answer.c_str(), doid);
        }
        Name name() override { return Name(u"TableDirectory"); }
        PiEventQueue* queue = nullptr;
        PixAvatarDirectoryUser* user = nullptr;
        std::u16string answer;
        u64 doid = 0;
        unsigned event = EventIdNull;
    };
    // The request comes back unstarted; nothing is answered until its startRequest is called.
    PixRequest* add(PixAvatarDirectoryUser* user, const std::u16string& name, u64 doid)
    {
        auto lookup = std::make_unique<Lookup>();
        lookup->queue = queue_;
        lookup->user = user;
        lookup->answer = name;
        lookup->doid = doid;
        requests_.push_back(std::move(lookup));
        return requests_.back().get();
    }
    PiEventQueue* queue_;
    std::vector<std::unique_ptr<Lookup>> requests_;
};
