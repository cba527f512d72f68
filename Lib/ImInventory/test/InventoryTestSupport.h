// Shared pieces of the inventory tests: the offscreen application, the briefcase, session,
// resource and users the manager talks to, the organizer's real storage and tree builder, and a
// script engine whose scripts come from memory.
#pragma once

#include "AvCustResourceApi/PixAvCustResource.h"
#include "ImInventory/ImInventoryWidgetManager.h"
#include "ImQt/ZamtaQtApp.h"
#include "ListPobBriefcase.h"
#include "LogApi/Log.h"
#include "MemFileSystem.h"
#include "MemScriptAssets.h"
#include "Organizer/OrganizerStorage.h"
#include "Pob/PobBriefcase.h"
#include "PobMessage/Pob.h"
#include "Script/FidSafeScriptFactory.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"

#include <QTreeWidgetItem>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Gives the inventory tests in-memory fakes and recorders, and wires them to a real widget manager
// in ManagerWorld. Its constructor prepares the application, event queue, storage, builder and
// manager; connect() later hands over the session, store, builder and briefcase, so a test can
// also look at the manager before that. Tests call pump() to let queued work run and then read
// what the fakes noted in their public members. DISPLAY is removed from the environment before the
// application is requested, because Qt looks at it when the application starts.
inline ZamtaQtApp* InventoryTestApp()
{
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

// Captures log lines for as long as it lives and then puts the previous capture back. Nested
// captures must therefore end in reverse order, and copying is disabled because a copy's
// destructor would restore a second time.
class LogLines final : public PixLogCapture
{
public:
    LogLines() { previous_ = LogSetCapture(this); }
    ~LogLines() { LogSetCapture(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    void onLogLine(const WChar*, int, const WChar* message) override { lines.emplace_back(message); }
    int count(const std::u16string& start) const
    {
        int n = 0;
        // Matches the start of a line only; a line shorter than the prefix does not count, and an
        // empty prefix counts every line.
        for (const std::u16string& l : lines)
            n += l.compare(0, start.size(), start) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::u16string> lines;

private:
    PixLogCapture* previous_;
};

// Entries are kept in a sorted map, so an index follows key order and shifts when keys are added
// or erased. Returned pointers lead into the map's strings and last only until that entry changes.
class FakeKeyTable final : public PixAvCustKeyTable
{
public:
    int count() override { return static_cast<int>(values.size()); }
    const WChar* key(int index) override
    {
        auto it = values.begin();
        std::advance(it, index);
        return index < count() ? it->first.c_str() : nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(key);
        return it != values.end() ? it->second.c_str() : nullptr;
    }
    void setValue(const WChar* key, const WChar* value) override
    {
        // A null value deletes the key, while an empty string would be kept as a value.
        if (value == nullptr)
            values.erase(key);
        else
            values[key] = value;
    }
    void markRead(const WChar*, bool) override {}
    bool wasRead(const WChar*) override { return false; }

    std::map<std::u16string, std::u16string> values;
};

class FakeResource final : public PixAvCustResource
{
public:
    void setName(const WChar*) override {}
    void setUser(PixAvCustResourceUser*) override {}
    void load(int) override {}
    PixAvCustKeyTable* keyTable() override { return &table; }
    PixTaskRequest* save() override { return nullptr; }
    void release() override {}

    FakeKeyTable table;
};

class FakeSession final : public PixImInventorySession
{
public:
    PixAvCustResource* avatarCustomisationResource() override { return resource; }
    void saveAvatarCustomisationResource() override { ++saves; }

    // Null until ManagerWorld::connect() sets it, and not owned by the session.
    PixAvCustResource* resource = nullptr;
    int saves = 0;
};

class FakeNotificationSource final : public PixPobNotificationSource
{
public:
    void addPobNotificationSink(PixPobNotificationSink* sink) override { sinks.push_back(sink); }
    void removePobNotificationSink(PixPobNotificationSink* sink) override
    {
        // Drops every entry for the sink, so one removal also undoes a repeated registration.
        std::erase(sinks, sink);
    }
    std::vector<PixPobNotificationSink*> sinks;
};

class FakeBriefcase final : public ListPobBriefcase
{
public:
    void removePob(u64 poid)
    {
        // Removes the first match and returns at once, since erasing invalidates the iterator. An
        // unknown poid changes nothing, and no sink is told about the removal.
        for (auto it = pobs.begin(); it != pobs.end(); ++it)
            if ((*it)->pob()->poid() == poid) {
                (*it)->deleteMe();
                pobs.erase(it);
                return;
            }
    }
    PixPobNotificationSource* notificationSource() override { return &source; }

    FakeNotificationSource source;
};

class RecordingUser final : public PiImInventoryWidgetUser
{
public:
    struct Action
    {
        std::u16string action;
        u64 poid;
    };
    void onInventoryWidgetReady() override { ++ready; }
    void onInventoryItemAction(const StringId& action, const ScriptValue&, u64 poid) override
    {
        // An action without characters is recorded as an empty string, because a u16string must
        // not be built from null.
        actions.push_back({action.chars() != nullptr ? action.chars() : u"", poid});
    }
    int ready = 0;
    std::vector<Action> actions;
};

class RecordingEdprops final : public PixImInventoryEdpropsManager
{
public:
    void loadConversationEdprops(u64 doid, s64 conversation) override { calls.push_back({doid, conversation}); }
    std::vector<std::pair<u64, s64>> calls;
};

// The manager with everything it talks to.
struct ManagerWorld
{
    ManagerWorld()
    {
        InventoryTestApp();
        DefaultScriptFactory(scripts.env)->eventQueue = vq.queue();
        icons.setEventQueue(vq.queue());
        storage = NewOrganizerStorage();
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        config = NewImInventoryWidgetManager();
        // The downcast gives tests the concrete class and holds only while the factory creates
        // that very class.
        manager = static_cast<ImInventoryWidgetManager*>(config->inventoryWidgetManager());
        // The user is registered before the setters below, so it would see a callback that one of
        // them causes.
        face()->addInventoryWidgetUser(&user);
        config->setEventQueue(vq.queue());
        config->setEnvironment(scripts.env);
        config->setPilotDoid(4242);
        config->setEdpropsManager(&edprops);
    }
    ~ManagerWorld()
    {
        // The user leaves while the manager still exists, and the builder goes before the storage
        // whose face it was given. The script environment comes last, and the member objects are
        // destroyed only after this body.
        face()->removeInventoryWidgetUser(&user);
        config->release();
        builder->deleteMe();
        storage->deleteMe();
        DeleteMyFidScriptEngine(scripts.env);
        DeleteDefaultScriptFactory(scripts.env);
    }
    ManagerWorld(const ManagerWorld&) = delete;
    ManagerWorld& operator=(const ManagerWorld&) = delete;

    PiImInventoryWidgetManager* face() { return config->inventoryWidgetManager(); }
    // Session, store, builder and briefcase as the buddy window gives them.
    void connect()
    {
        // The session gets its resource first, so a manager that asks for it during
        // setZamtaImSession() does not get null.
        session.resource = &resource;
        config->setZamtaImSession(&session);
        config->setFolderTreeStore(storage->storageFace());
        config->setFolderTreeBuilder(builder->builderFace());
        config->setPobBriefcase(&briefcase);
    }
    void pump(int rounds = 12)
    {
        // Work run in one round may queue more work, which then needs a later round.
        for (int i = 0; i < rounds; ++i)
            vq.advance(0);
    }

    SystemScriptEnv scripts;
    VirtualQueue vq;
    // Uses scripts and vq in its initialiser, so both must stay declared above it; members are
    // built in declaration order.
    MemScriptAssets assets{scripts.env, vq.queue()};
    MemFileSystem icons;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    FakeResource resource;
    FakeSession session;
    FakeBriefcase briefcase;
    RecordingUser user;
    RecordingEdprops edprops;
    PoImInventoryWidgetManager* config = nullptr;
    ImInventoryWidgetManager* manager = nullptr;
};

// The item with that poid in the tree, or null.
inline QTreeWidgetItem* ItemOf(InventoryTree* tree, u64 poid)
{
    // Accepting a null tree lets a test pass on the result of a tree lookup without checking it
    // first.
    return tree != nullptr ? tree->findByPoid(poid) : nullptr;
}
