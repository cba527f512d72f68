// A database on a virtual queue with a recording source, users and requesters for its tests.
#pragma once

#include "Oidprop/PoxOidpropDb.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Platform/Platform.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>


inline StringId Sid(const std::u16string& s)
{
    return GetStringId(s.c_str(), static_cast<int>(s.size()));
}

inline std::string Narrow(const StringId& s)
{
    if (s.isNull())
        return "<null>";
    std::u16string w(s.chars());
    return std::string(w.begin(), w.end());
}

class RecordingSource final : public PixOidpropSource
{
public:
    void oidpropSubscribe(u64 oid, const StringId& subtree, bool make) override
    {
        calls.push_back("Subscribe " + std::to_string(oid) + " " + Narrow(subtree) + (make ? " make" : ""));
    }
    void oidpropUnsubscribe(u64 oid, const StringId& subtree) override
    {
        calls.push_back("Unsubscribe " + std::to_string(oid) + " " + Narrow(subtree));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

class RecordingUser : public PixOidpropSubtreeUser
{
public:
    void onSubtreeFlagsChanged(PixOidpropSubtree* subtree) override
    {
        heard.push_back("flags " + std::to_string(subtree->flags()));
        if (action)
            action("flags");
    }
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId& name) override
    {
        heard.push_back("added " + Narrow(name));
        if (action)
            action("added");
    }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId& name) override
    {
        heard.push_back("removed " + Narrow(name));
        if (action)
            action("removed");
    }
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
    {
        heard.push_back("value " + Narrow(node->nameRelativeToSubtree()) + "=" + Narrow(node->value()) + "@" +
                        std::to_string(node->version()));
        if (action)
            action("value");
    }
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        heard.push_back("released");
        if (action)
            action("released");
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    std::vector<std::string> heard;
    std::function<void(const char*)> action;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override
    {
        ++completed;
        if (action)
            action();
    }
    void onRequestError(int c, const WChar* t) override
    {
        ++failed;
        code = c;
        text = t;
        if (action)
            action();
    }
    int completed = 0;
    int failed = 0;
    int code = 0;
    std::u16string text;
    std::function<void()> action;
};

// A permissive causality scheduler installed as the thread's global one for the scope, with a
// causality "caller" that the test resumes around its calls.
class CallerCausality
{
public:
    CallerCausality()
    {
        // Causalities are referenced on the main thread only.
        PlatformSetMainThread();
        previous_ = GetGlobalCausalityScheduler();
        factory = NewCausalityFactory(u"test", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
        caller = factory->newCausality(u"caller", CausalityCompleteModePermissive);
        ref = caller->ref(u"test");
    }
    ~CallerCausality()
    {
        {
            ResumeCausality in(ref);
            PixTaskRequest* done = caller->complete(nullptr);
            done->setRequester(&completed_);
            done->startRequest();
        }
        ref->release();
        SetGlobalCausalityScheduler(previous_);
        factory->deleteMe();
    }
    // Whether the scheduler's report names the text (held references are listed by name).
    bool reportNames(const char* text) { return this->text().find(text) != std::string::npos; }
    std::string text()
    {
        PoPrintableTbufChain out(TBUF_HERE);
        report->printHtml(&out);
        std::vector<char> buffer(out.length() * 3 + 1);
        const u32 n = out.extractUtf8(buffer.data(), static_cast<u32>(buffer.size()));
        return std::string(buffer.data(), n);
    }

    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausality* caller = nullptr;
    PixCausalityRef* ref = nullptr;

private:
    RecordingRequester completed_;
    PixCausalityScheduler* previous_ = nullptr;
};

class OidpropDbTest : public ::testing::Test
{
protected:
    OidpropDbTest()
    {
        db = NewOidpropDb();
        db->setName(u"TestDb");
        db->setEventQueue(vq.queue());
        db->setOidpropSource(&source);
        db->setRunMode(RunModeOperating);
        manager = db->asOidpropManager();
        sink = db->asOidpropSink();
    }
    ~OidpropDbTest() override { db->deleteMe(); }

    struct Get
    {
        RecordingRequester requester;
        PixOidpropSubtree* subtree = nullptr;
    };

    // Starts a get request; the result lands in get.
    void startGet(Get& get, u64 oid, const std::u16string& name, bool make = false)
    {
        PixTaskRequest* r = make ? manager->newGetOrMakeSubtreeRequest(oid, Sid(name), StringIdNull, &get.subtree)
                                 : manager->newGetSubtreeRequest(oid, Sid(name), StringIdNull, &get.subtree);
        r->setRequester(&get.requester);
        r->startRequest();
    }

    // A whole sync: begin, the values, synced.
    void sync(u64 oid, const std::u16string& name, const std::vector<std::pair<std::u16string, std::u16string>>& values,
              u32 version = 1, u32 flags = 0)
    {
        sink->oidpropBeginSubscriptionSync(oid, Sid(name), 0, 0);
        for (const auto& [path, value] : values)
            sink->oidpropSetValue(oid, Sid(name), Sid(path), Sid(value), version);
        sink->oidpropSubscriptionSynced(oid, Sid(name), version, flags);
    }

    // Gets and syncs a subtree; returns it held.
    PixOidpropSubtree* load(u64 oid, const std::u16string& name,
                            const std::vector<std::pair<std::u16string, std::u16string>>& values = {})
    {
        Get get;
        startGet(get, oid, name);
        sync(oid, name, values);
        EXPECT_EQ(get.requester.completed, 1);
        source.take();
        return get.subtree;
    }

    // The children of a node with content, as "name" or "name=value" ("name/" for a child subtree).
    static std::vector<std::string> Children(PixOidpropNode* node)
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < node->numChildren(); ++i) {
            StringId name;
            PixOidpropNode* child = nullptr;
            EXPECT_TRUE(node->getChild(i, &name, &child));
            if (child == nullptr)
                out.push_back(Narrow(name) + "/");
            else if (!child->value().isNull())
                out.push_back(Narrow(name) + "=" + Narrow(child->value()));
            else
                out.push_back(Narrow(name));
        }
        return out;
    }

    VirtualQueue vq;
    RecordingSource source;
    PoxOidpropDb* db;
    PixOidpropManager* manager;
    PixOidpropSink* sink;
};
