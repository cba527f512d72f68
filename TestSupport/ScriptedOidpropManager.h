// An object-property manager double: in-memory trees per (doid, subtree) whose loads complete on
// the event queue (or fail when told), whose writes are recorded and reported to the tree's
// watchers as value changes.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptedOidpropNode final : public PixOidpropNode
{
public:
    void release() override { ++releases; }
    PixOidpropNode* subtreeNode() override { return nullptr; }
    void addWatcher(PixOidpropNodeWatcher* watcher) override { watchers.push_back(watcher); }
    void value(StringId* out) override { *out = value_; }
    PixOidpropNode* descendant(const StringId& path) override
    {
        auto it = children.find(path.chars());
        return it != children.end() ? it->second.get() : nullptr;
    }
    void setValue(const StringId& value) override { value_ = value; }
    u32 numChildren() override { return static_cast<u32>(order.size()); }
    PixOidpropNode* nthChild(u32 n, StringId* name) override
    {
        if (n >= order.size())
            return nullptr;
        *name = GetStringId(order[n].c_str());
        return children[order[n]].get();
    }
    // A write: recorded, stored, and reported to the watchers as the server's change.
    void setChildValue(const StringId& name, const StringId& value) override
    {
        writes.push_back({name.chars(), value.isNull() ? u"" : value.chars()});
        put(name.chars(), value.isNull() ? nullptr : value.chars());
        const std::vector<PixOidpropNodeWatcher*> copy = watchers;
        for (PixOidpropNodeWatcher* w : copy)
            w->onNodeValueChanged(this, name, value);
    }
    // A child (path names such as "songIdVals/7" are one child here) with its value.
    void put(const std::u16string& name, const WChar* value)
    {
        auto& child = children[name];
        if (!child) {
            child = std::make_unique<ScriptedOidpropNode>();
            order.push_back(name);
        }
        child->value_ = value != nullptr ? GetStringId(value) : StringId();
    }

    std::map<std::u16string, std::unique_ptr<ScriptedOidpropNode>> children;
    std::vector<std::u16string> order;
    std::vector<std::pair<std::u16string, std::u16string>> writes;
    std::vector<PixOidpropNodeWatcher*> watchers;
    StringId value_;
    int releases = 0;
};

class ScriptedOidpropManager final : public PixOidpropManager
{
public:
    explicit ScriptedOidpropManager(PiEventQueue* queue) : queue_(queue) {}

    struct Load final : PixTaskRequest, PiEventHandler
    {
        void startRequest() override { event = owner->queue_->addEventWithDelay(this, 0.0); }
        void cancelRequest() override
        {
            owner->queue_->removeEvent(event);
            ++owner->cancels;
            owner->forget(this);
        }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name&) override { return u"ScriptedOidpropLoad"; }
        void onEvent(unsigned) override
        {
            ScriptedOidpropManager* manager = owner;
            PixRequester* r = requester;
            const bool fail = manager->failLoads;
            if (!fail)
                *out = tree;
            manager->forget(this);
            if (fail)
                r->onRequestError(7, u"no such subtree");
            else
                r->onRequestComplete();
        }
        Name name() override { return Name(u"ScriptedOidpropLoad"); }

        ScriptedOidpropManager* owner = nullptr;
        ScriptedOidpropNode* tree = nullptr;
        PixOidpropNode** out = nullptr;
        PixRequester* requester = nullptr;
        unsigned event = EventIdNull;
    };

    PixTaskRequest* subtreeRequest(u64 oid, const StringId& subtreeName, const StringId&, PixOidpropNode** out) override
    {
        ++loads;
        auto load = std::make_unique<Load>();
        load->owner = this;
        load->tree = &tree(oid, subtreeName.chars());
        load->out = out;
        pending.push_back(std::move(load));
        return pending.back().get();
    }

    ScriptedOidpropNode& tree(u64 oid, const std::u16string& subtree)
    {
        auto& t = trees[{oid, subtree}];
        if (!t)
            t = std::make_unique<ScriptedOidpropNode>();
        return *t;
    }

    bool failLoads = false;
    int loads = 0;
    int cancels = 0;
    std::map<std::pair<u64, std::u16string>, std::unique_ptr<ScriptedOidpropNode>> trees;
    std::vector<std::unique_ptr<Load>> pending;

private:
    void forget(Load* load)
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->get() == load) {
                // Deleted later: the load may still be on the stack.
                finished.push_back(std::move(*it));
                pending.erase(it);
                return;
            }
    }
    PiEventQueue* queue_;
    std::vector<std::unique_ptr<Load>> finished;
};
