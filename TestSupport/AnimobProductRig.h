// Helpers for tests of animated-object products made by the real root: the host's entry of an
// object (it takes the records the copy sends and keeps them as bytes), the delivery of kept
// records to a copy as the host hands them over, the product's own state at a step, the world's
// making of a product by its type name against the low-water mark of free domains, the factory's
// values, two copies of a product joined on the host, and a user of the clone's host who picks from
// the object's menu there.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobRootObject.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include "AnimobRootPhysicsCopy.h"
#include "DirectDoidDiraMap.h"
#include "RidingAvatar.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AnimobHostEntry final : StubDiraAdmin, PiDobDaspSink, PiDobDeveSink, PiDobDanimSink
{
    // The object's state records are taken only while keepDasps is set.
    PiDobDaspSink* daspSink() override { return keepDasps ? this : nullptr; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    static std::vector<u8> Take(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> bytes(length);
        const u8* data = buffer->getData(offset, bytes.data(), length);
        std::copy(data, data + length, bytes.begin());
        buffer->deleteMe(TBUF_HERE);
        return bytes;
    }
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        dasps.push_back(Take(buffer, offset, length));
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back(Take(buffer, offset, length));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back(Take(buffer, offset, length));
        return true;
    }
    bool keepDasps = false;
    std::vector<std::vector<u8>> dasps;
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
};

// Hands the copy the state records it has not had yet.
inline void AnimobDeliverDasps(AnimalRootObject* object, const std::vector<std::vector<u8>>& dasps, size_t* delivered)
{
    for (; *delivered < dasps.size(); ++*delivered) {
        auto record = std::make_unique<AnimalRootDasp>();
        unsigned used = 0;
        const std::vector<u8>& bytes = dasps[*delivered];
        ASSERT_EQ(AnimalRootDaspDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
        PoTbuf* tbuf = AnimalRootDaspMarshal(*record);
        if (!object->dira()->daspSink()->takeDasp(tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
    }
}

// Hands the copy the broadcasts it has not had yet.
inline void AnimobDeliverDanims(AnimalRootObject* object, const std::vector<std::vector<u8>>& danims,
                                size_t* delivered)
{
    for (; *delivered < danims.size(); ++*delivered) {
        auto record = std::make_unique<AnimalRootDanim>();
        unsigned used = 0;
        const std::vector<u8>& bytes = danims[*delivered];
        ASSERT_EQ(AnimalRootDanimDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
        PoTbuf* tbuf = AnimalRootDanimMarshal(*record);
        if (!object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
    }
}

// Hands the copy a request from the sender the host authenticated.
inline void AnimobDeliverDeve(AnimalRootObject* object, u64 sender, const std::vector<u8>& bytes)
{
    auto record = std::make_unique<AnimalRootDeve>();
    unsigned used = 0;
    ASSERT_EQ(AnimalRootDeveDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
    PoTbuf* tbuf = AnimalRootDeveMarshal(*record);
    if (!object->dira()->deveSink()->takeDeve(sender, tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
}

// The product simulator's state record at a step (or the product's private state, component
// "privateState"); false before the physics holds it.
inline bool AnimobProductState(AnimobRootPhysicsCopy& copy, s64 step, void* out, size_t size,
                               const char16_t* component = u"custom")
{
    AnimobComponentManager* m = copy.object->componentManager();
    const u8* block = copy.block(step);
    const u32 index = m->indexOfComponent(component);
    if (block == nullptr || index == AnimobNoComponent) return false;
    std::memcpy(out, block + m->sliceOffset(index), size);
    return true;
}

// Two copies joined on the host as the object host joins them: at each step the source of truth
// takes the requests queued for it (with the sender the test names) and every broadcast, its own
// too, then steps; the clone takes the broadcasts, steps, and receives the physics records. The
// source of truth has a reference frame, as a placed object has, so that the clone applies them.
struct AnimobRelay
{
    void join(TwoCopyHost& host, AnimobRootPhysicsCopy& sob, AnimobHostEntry& sobEntry, AnimobRootPhysicsCopy& clone)
    {
        sob.root->setDobRefFrameOrigin(Triple(0.0, 6000000.0, 0.0), 0);
        host.setSob([this, &sob, &sobEntry](s64) {
            for (auto& r : requests) AnimobDeliverDeve(sob.object, r.first, r.second);
            requests.clear();
            AnimobDeliverDanims(sob.object, sobEntry.danims, &toSource);
            sob.object->dira()->step();
        });
        host.setClone(
            [this, &clone, &sobEntry](s64) {
                AnimobDeliverDanims(clone.object, sobEntry.danims, &toClone);
                clone.object->dira()->step();
            },
            [&clone](const TwoCopyRecord& r) { clone.receive(r); });
    }
    // (sender, request bytes) for the source of truth's next step.
    std::vector<std::pair<u64, std::vector<u8>>> requests;
    size_t toSource = 0;
    size_t toClone = 0;
};

// Domains from the process's manager; the free count as the test sets it.
struct AnimobCountedFids final : PixFidManager
{
    unsigned newFid(unsigned size) override { return FidProcessManager()->newFid(size); }
    unsigned numFreeFids(unsigned) override { return free; }
    void setFidName(unsigned id, const WChar* name) override { FidProcessManager()->setFidName(id, name); }
    unsigned free = 0;
};

// The world makes no object of the type with 100 free domains and one, frozen, in a domain of its
// own with 101.
inline void AnimobExpectWorldMakesAboveLowWater(const char16_t* typeName)
{
    FidEnableFidsInThread();
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    AnimobCountedFids fids;
    PixWorld* world = NewWorld(&fids);
    world->setEnvironment(henv->environment());
    PixDiraFactoryManager* m = world->diraFactoryManager();
    const StringId type(typeName);
    if (m->diraFactory(type) == nullptr) m->addDiraFactory(GetOrMakeDiraFactory(type));
    fids.free = 100;
    EXPECT_EQ(m->newDira(type), nullptr);
    fids.free = 101;
    PiDira* made = m->newDira(type);
    unsigned domain = FidIdSystem;
    if (made != nullptr) {
        domain = FidManagerFidIdFromAddress(made);
        EXPECT_NE(domain, FidIdSystem);
        EXPECT_EQ(made->runMode(), 2);
    } else {
        ADD_FAILURE() << "no object made with 101 free domains";
    }
    world->deleteMe();
    henv->deleteMe();
    if (domain != FidIdSystem) FidProcessManager()->terminateFid(domain);
    SetDefaultStore(previousStore);
}

// The registered factory of a product: its type name, domain size, low-water mark and default
// configuration file.
template <class Factory>
void AnimobExpectFactory(const char16_t* typeName, unsigned domainSize, const char16_t* aconf)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(typeName));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), typeName);
    EXPECT_EQ(f->diraHeapSize(), domainSize);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<Factory*>(f)->defaultAconfName()), aconf);
}

// One configuration script for every file the object reads.
struct AnimobAconfText final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = text;
        return AnimobAconfRead::Done;
    }
    std::string text;
};

// A copy of a product (object 0x42) made by the real root, the host's entry taking its records.
template <class Animob>
struct AnimobProductCopy
{
    AnimobProductCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, const char16_t* typeName,
                      const char* aconf)
        : copy(host, prepare(environment), (new Animob())->root(), diraType)
    {
        files.text = aconf;
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(typeName));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"test/test.aconf"));
    }
    PixEnvironment* prepare(PixEnvironment* environment)
    {
        hosts.admins[0x42] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    // The simulator's state record, or the private state with component "privateState".
    template <class State>
    bool state(s64 step, State* out, const char16_t* component = u"custom")
    {
        return AnimobProductState(copy, step, out, sizeof *out, component);
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    AnimobAconfText files;
    AnimobRootPhysicsCopy copy;
};

// The local user of a copy's host: its avatar, found there by its doid, until the end.
struct AnimobLocalUser final : DirectDoidDiraMap
{
    AnimobLocalUser(PixEnvironment* e, u64 doid) : environment(e), avatar(doid, 1)
    {
        environment->setIntegerVariable(GetStringId(u"pilotDoid"), doid, true);
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(this), true);
    }
    ~AnimobLocalUser()
    {
        environment->setVariable(DoidDiraMapEnvName, nullptr, true);
        environment->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == avatar.id && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(&avatar)
                                                                               : nullptr;
    }
    PixEnvironment* environment;
    RidingAvatar avatar;
};

// The entries a copy's interaction list offers the avatar in the object's menu, in menu order:
// their indexes and texts.
inline std::vector<std::pair<int, std::u16string>> AnimobMenuEntries(AnimalRootObject* object, PiWobAvatar* avatar)
{
    AnimobInteractable1* list = object->interactable();
    std::vector<std::pair<int, std::u16string>> entries;
    const int n = list->numInteractions(avatar);
    for (int i = 0; i < n; ++i) {
        bool offered = false;
        u8 extra = 0;
        const StringId name = list->nthInteraction(0, i, avatar, &offered, &extra);
        if (offered && name.chars() != nullptr) entries.emplace_back(i, name.chars());
    }
    return entries;
}

// The texts of those entries.
inline std::vector<std::u16string> AnimobMenu(AnimalRootObject* object, PiWobAvatar* avatar)
{
    std::vector<std::u16string> texts;
    for (auto& entry : AnimobMenuEntries(object, avatar)) texts.push_back(entry.second);
    return texts;
}

// The menu's title as the copy shows it to the avatar.
inline std::u16string AnimobMenuTitle(AnimalRootObject* object, PiWobAvatar* avatar)
{
    AnimobInteractable1* list = object->interactable();
    list->numInteractions(avatar);
    const StringId title = list->objectName(false);
    return title.chars() != nullptr ? std::u16string(title.chars()) : std::u16string();
}

// Picks the menu entry with that text; false when the menu offers none.
inline bool AnimobPick(AnimalRootObject* object, PiWobAvatar* avatar, const std::u16string& text)
{
    for (auto& entry : AnimobMenuEntries(object, avatar))
        if (entry.second == text) return object->interactable()->executeNthInteraction(entry.first, avatar);
    return false;
}

// A product's source of truth and clone on one host, joined as the object host joins them.
template <class Animob>
struct AnimobProductPair
{
    AnimobProductPair(const char16_t* typeName, const char* aconf)
        : sob(&host, envs.sob(), 1, typeName, aconf), clone(&host, envs.clone(), 2, typeName, aconf)
    {
        FidEnableFidsInThread();
    }
    // Both operating, the source of truth placed at the frame's origin (moving at that velocity),
    // then a few steps.
    void start(const Triple& velocity = Triple(0, 0, 0))
    {
        sob.copy.operate();
        clone.copy.operate();
        sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), velocity, -1);
        relay.join(host, sob.copy, sob.entry, clone.copy);
        for (int i = 0; i < 6; ++i) host.step();
    }
    // The clone sends a message; the host delivers the request from the sender it names, and 30
    // steps run. The step at which the source of truth first broadcast after it, 0 when it did not.
    s64 request(u32 type, const void* body, u64 sender)
    {
        EXPECT_TRUE(clone.copy.object->root()->sendMessage(type, body));
        if (clone.entry.deves.empty()) return 0;
        relay.requests.push_back({sender, clone.entry.deves.back()});
        const size_t before = sob.entry.danims.size();
        s64 at = 0;
        for (int i = 0; i < 30; ++i) {
            host.step();
            if (at == 0 && sob.entry.danims.size() > before) at = host.clock().currentStepNumber;
        }
        return at;
    }
    // The clone's local user picks the entry of its menu with that text; what the clone sends for it
    // is delivered from the sender the host names, and 30 steps run. False when no such entry.
    bool pick(PiWobAvatar* avatar, const std::u16string& text, u64 sender)
    {
        const size_t before = clone.entry.deves.size();
        if (!AnimobPick(clone.copy.object, avatar, text)) return false;
        // A pick made after the clone's step is performed at once; otherwise in its next step.
        if (clone.entry.deves.size() == before) host.step();
        for (size_t i = before; i < clone.entry.deves.size(); ++i) relay.requests.push_back({sender, clone.entry.deves[i]});
        for (int i = 0; i < 30; ++i) host.step();
        return true;
    }
    s64 now() { return host.clock().currentStepNumber; }

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    AnimobProductCopy<Animob> sob;
    AnimobProductCopy<Animob> clone;
    AnimobRelay relay;
};

