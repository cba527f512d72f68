/*
 * Keeps one entry per lower-case name, holding a material and the requests that wait for it.
 * Adding a material, asking for a map of one not yet loaded, and the timed event all lead to
 * check(), which either updates the waiting materials or marks the entry pending and sees that an
 * event is queued. An updated material may call back into the resolver, so lists are copied or
 * swapped before they are walked. The reference count starts at 0, so hold() must come before
 * release().
 */
#include "Material/ImpMaterialSimpleReferenceResolver1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterial1.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Material");

constexpr double RecheckSeconds = 0.1;

struct Request
{
    // The material that asked and will be updated later, not the named one it waits for.
    PixMaterial* material;
    int mapIndex;
};

// Made at the first mention of a name, by either side, and kept until the resolver is destroyed,
// so pointers to it stay valid while entries_ grows.
struct MaterialSRRInfo
{
    std::u16string name;  // lower case
    // Set when a material is present, not loaded and waited for. A name without a material can
    // have waiters and not be pending: addMaterial() wakes them, not the timer.
    bool pending = false;
    PixMaterial* material = nullptr;
    std::vector<Request> waiting;
};

class Resolver final : public PoxMaterialSimpleReferenceResolver,
                       public PixMaterialReferenceResolver,
                       public PiEventHandler
{
public:
    explicit Resolver(PixEnvironment* env)
        : queue_(env != nullptr ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr)
    {
    }
    ~Resolver()
    {
        // The queue holds a pointer to this handler, so an event left behind would call a
        // destroyed object.
        if (event_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(event_);
        for (MaterialSRRInfo* info : entries_)
            delete info;
    }

    void addMaterial(PixMaterial* material, const WChar* name) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 5, u"ImpMaterialSimpleReferenceResolver1::addMaterial( %s )\n", name != nullptr ? name : u"");
        MaterialSRRInfo* info = find(name);
        // Replaces an earlier material of the same name. Requests made before the name was known
        // are still in the entry, and check() serves them at once if the material is loaded.
        info->material = material;
        check(info);
    }
    void forgetMaterial(PixMaterial* material) override { removeMaterial(material); }
    void removeMaterial(PixMaterial* material) override
    {
        FidInnerScope entry(this);
        for (MaterialSRRInfo* info : entries_) {
            if (info->material == material)
                info->material = nullptr;
            // The material may also be a requester under other names; left there, check() would
            // later call updateMaterial() on it.
            std::erase_if(info->waiting, [material](const Request& r) { return r.material == material; });
        }
    }
    PixMaterialReferenceResolver* hold() override
    {
        ++count_;
        return this;
    }
    int pendingCount() override
    {
        int n = 0;
        for (MaterialSRRInfo* info : entries_)
            n += info->pending ? 1 : 0;
        return n;
    }

    // Returns 0 with the text in out, or 1 with out untouched. A loaded material that lacks the
    // map gives 1 without queuing, since waiting would not change the answer.
    int resolveMaterialMapReference(PixMaterial* material, int mapIndex, const WChar* name, WChar* out,
                                    int capacity) override
    {
        FidInnerScope entry(this);
        MaterialSRRInfo* info = find(name);
        ZLOG(sLog, 5, u"ImpMaterialSimpleReferenceResolver1::resolveMaterialMapReference( %s ) attempts to resolve "
                      u"mapProp %d\n",
             info->name.c_str(), mapIndex);
        if (info->material != nullptr && info->material->isLoaded()) {
            const WChar* map = nullptr;
            if (info->material->getMapProp(mapIndex, &map) != 0 || map == nullptr) {
                ZLOG(sLog, 5, u"Resolve failed - prop not defined.\n");
                return 1;
            }
            if (capacity <= 0)
                return 1;
            // Cut to leave room for the terminating zero: with capacity 4, "brick" is returned as
            // "bri".
            const std::u16string text = std::u16string(map).substr(0, static_cast<size_t>(capacity - 1));
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
            ZLOG(sLog, 5, u"Resolve completed: %s\n", out);
            return 0;
        }
        ZLOG(sLog, 5, u"Material is 0x%llx; not loaded yet.\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info->material)));
        // Must precede check(), which marks the entry pending only if someone waits.
        info->waiting.push_back({material, mapIndex});
        check(info);
        return 1;
    }
    void release() override
    {
        if (--count_ == 0)
            delete this;
    }

    void onEvent(unsigned) override
    {
        // Cleared first, or maybeSchedule() would take the fired event for one still queued and
        // polling would stop.
        event_ = EventIdNull;
        ZLOG(sLog, 5, u"ImpMaterialReferenceResolver1::onEvent()\n");
        // Walks a copy because an update may ask for a new name, and find() then appends to
        // entries_.
        const std::vector<MaterialSRRInfo*> entries = entries_;
        for (MaterialSRRInfo* info : entries)
            if (info->pending)
                check(info);
    }
    Name name() override { return Name(u"ImpMaterialSimpleReferenceResolver1"); }

private:
    MaterialSRRInfo* find(const WChar* name)
    {
        const std::u16string key = MaterialLower(name);
        for (MaterialSRRInfo* info : entries_)
            if (info->name == key)
                return info;
        auto* info = new MaterialSRRInfo;
        info->name = key;
        entries_.push_back(info);
        return info;
    }
    void check(MaterialSRRInfo* info)
    {
        if (info->material == nullptr) {
            ZLOG(sLog, 5, u"ImpMaterialSimpleReferenceResolver1::checkMaterial( %s ) has no material\n",
                 info->name.c_str());
        } else if (info->material->isLoaded()) {
            ZLOG(sLog, 5, u"ImpMaterialSimpleReferenceResolver1::checkMaterial( %s ) is now loaded\n",
                 info->name.c_str());
            info->pending = false;
            std::vector<Request> waiting;
            // Emptied before the updates, so that a request made during one goes to a fresh list
            // and not the one being walked.
            waiting.swap(info->waiting);
            // Last to first; an update may ask again and wait anew.
            for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
                it->material->updateMaterial();
            return;
        } else if (!info->waiting.empty()) {
            ZLOG(sLog, 5, u"ImpMaterialSimpleReferenceResolver1::checkMaterial( %s ) isn't loaded\n",
                 info->name.c_str());
            info->pending = true;
        }
        maybeSchedule();
    }
    void maybeSchedule()
    {
        // One event serves all pending entries. Without a queue nothing is polled, and waiters are
        // served when a later addMaterial() or request for the name finds it loaded.
        if (event_ != EventIdNull || queue_ == nullptr)
            return;
        for (MaterialSRRInfo* info : entries_)
            if (info->pending) {
                ZLOG(sLog, 5,
                     u"ImpMaterialSimpleReferenceResolver1::maybeScheduleEvent() found %s pending; scheduling event\n",
                     info->name.c_str());
                event_ = queue_->addEventWithDelay(this, RecheckSeconds);
                return;
            }
    }

    PiEventQueue* queue_;
    unsigned event_ = EventIdNull;
    int count_ = 0;
    std::vector<MaterialSRRInfo*> entries_;
};

} // namespace

PoxMaterialSimpleReferenceResolver* NewImpMaterialSimpleReferenceResolver1(PixEnvironment* env)
{
    return new Resolver(env);
}
