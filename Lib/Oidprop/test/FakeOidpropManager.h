// A manager of oid properties for the helpers' tests: its get and update requests complete or
// fail when the test says, and its subtrees record the updates sent and their users.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Cuts each UTF-16 unit to one char, which keeps ASCII text intact but not other characters. Null
// gets its own word so that it differs from an empty string in the expectations.
std::string Narrow(const StringId& s)
{
    if (s.isNull())
        return "<null>";
    std::string out;
    for (const WChar* p = s.chars(); *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// Owns itself: it joins the given list when made and leaves it when it completes, fails or is
// cancelled, so the list holds just the unfinished requests. Starting it only sets a mark; the
// outcome waits for the test.
struct FakeRequest final : PixTaskRequest
{
    std::vector<FakeRequest*>* list;
    PixRequester* requester = nullptr;
    bool started = false;
    explicit FakeRequest(std::vector<FakeRequest*>* l) : list(l) { list->push_back(this); }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name&) override { return u"fake"; }
    void startRequest() override { started = true; }
    // Ends the request without a word to the requester.
    void cancelRequest() override { finish(); }
    void finish()
    {
        std::erase(*list, this);
        delete this;
    }
    void complete()
    {
        // finish deletes this object, so the requester is copied out first. Leaving the list
        // before the callback matters too: a helper can make its next request from inside the
        // callback, and the list must by then be rid of this one.
        PixRequester* r = requester;
        finish();
        r->onRequestComplete();
    }
    void fail()
    {
        PixRequester* r = requester;
        finish();
        r->onRequestError(7, u"gone");
    }
};

struct FakeNode;

struct FakeSubtree final : PixOidpropSubtree
{
    std::string label;
    // Starts at the one hold that a completed get hands to its requester. Reaching 0 frees
    // nothing, so a test can still read the count afterwards.
    int holds = 1;
    std::vector<PixOidpropSubtreeUser*> users;
    // This list and the next belong to the manager, whose load fills in both pointers;
    // newUpdateRequest may be called only after that.
    std::vector<std::string>* sent;
    std::vector<FakeRequest*>* updates;
    PixOidpropNode* root = nullptr;
    void release() override { --holds; }
    StringId name() override { return StringIdNull; }
    u32 flags() override { return 0; }
    bool isLocal() override { return false; }
    PixOidpropNode* rootNode() override { return root; }
    u32 version() override { return 1; }
    OidpropUserId addUser(PixOidpropSubtreeUser* user) override
    {
        users.push_back(user);
        // The user pointer serves as its own id, which is why removeUser can cast it back.
        return user;
    }
    void removeUser(OidpropUserId id) override { std::erase(users, static_cast<PixOidpropSubtreeUser*>(id)); }
    PixTaskRequest* newUpdateRequest(const OidpropUpdate* u, int count) override
    {
        EXPECT_EQ(count, 1);
        // For label a, a type 2 update of path / to x is recorded as "a type 2 /=x", with " r"
        // added when it is recursive; a type 4 update with flags 3 gives "a type 4 flags 3".
        sent->push_back(label + " type " + std::to_string(u->type) +
                        (u->type == 2 ? " " + Narrow(u->path) + "=" + Narrow(u->value) + (u->recursive ? " r" : "")
                                      : " flags " + std::to_string(u->flags)));
        return new FakeRequest(updates);
    }
    void setFlags(u32) override {}
    void hold() override { ++holds; }
};

// A lone root that carries just a value: setting it tells no user, and it has no parent, children
// or subtree.
struct RootNode final : PixOidpropNode
{
    StringId v;
    u64 oid() override { return 0; }
    StringId name() override { return StringIdNull; }
    StringId fullName() override { return StringIdNull; }
    StringId nameRelativeToSubtree() override { return StringIdNull; }
    PixOidpropNode* parent() override { return nullptr; }
    StringId value() override { return v; }
    u32 version() override { return 1; }
    u32 numChildren() override { return 0; }
    bool getChild(u32, StringId*, PixOidpropNode**) override { return false; }
    PixOidpropNode* child(const StringId&) override { return nullptr; }
    PixOidpropSubtree* subtree() override { return nullptr; }
    void convertToXml(PoXmlElement*) override {}
    void setValue(const StringId& value) override { v = value; }
    PixOidpropNode* setValueByPath(const StringId&, const StringId&) override { return nullptr; }
    PixOidpropSubtree* newSubtree(const StringId&, u32) override { return nullptr; }
};

struct FakeManager final : PixOidpropManager
{
    std::vector<FakeRequest*> gets;
    std::vector<FakeRequest*> updates;
    std::vector<std::string> asked;
    std::vector<std::string> sent;
    // Out pointers in the order of the gets, never removed. load pairs the newest of them with the
    // newest unfinished get, so the last get made must still be open when load is called.
    std::vector<PixOidpropSubtree**> outs;
    PixTaskRequest* newGetSubtreeRequest(u64 oid, const StringId& name, const StringId&, PixOidpropSubtree** out) override
    {
        asked.push_back("get " + std::to_string(oid) + " " + Narrow(name));
        outs.push_back(out);
        return new FakeRequest(&gets);
    }
    PixTaskRequest* newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId&,
                                               PixOidpropSubtree** out) override
    {
        asked.push_back("getOrMake " + std::to_string(oid) + " " + Narrow(name));
        outs.push_back(out);
        return new FakeRequest(&gets);
    }
    // Completes the last get with a held subtree.
    void load(FakeSubtree* s)
    {
        ASSERT_FALSE(gets.empty());
        s->sent = &sent;
        s->updates = &updates;
        *outs.back() = s;
        // Runs after the out pointer is filled, because the requester reads the subtree inside its
        // callback.
        gets.back()->complete();
    }
};


// An adapter that counts the requests it is given and hands them back unchanged.
struct CountingAdapter final : PixTaskRequestAdapter
{
    int adapted = 0;
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        ++adapted;
        return request;
    }
    // Does nothing because the adapter is a plain member of PublishedOidprops and must not free
    // itself.
    void deleteMe() override {}
};

// An environment that publishes a fake manager and a counting adapter.
struct PublishedOidprops
{
    PublishedOidprops()
    {
        SetOidpropManager(env, &manager);
        SetAutoCausalityTaskRequestAdapter(env, &adapter);
    }
    // The environment goes in the destructor body, while the manager and the adapter published in
    // it still exist.
    ~PublishedOidprops() { henv->deleteMe(); }
    PublishedOidprops(const PublishedOidprops&) = delete;
    PublishedOidprops& operator=(const PublishedOidprops&) = delete;

    // Must stay declared before env, which is initialized from it.
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    FakeManager manager;
    CountingAdapter adapter;
};

}  // namespace
