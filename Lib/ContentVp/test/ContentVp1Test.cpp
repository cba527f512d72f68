// The content view provider: services looked up once (an absent one stays absent, a reset clears
// only three), the local host address read until known, the helper manager made on demand with
// the provider in its first slot, and the object's records sent through the host's record of its
// doid.
#include "ContentVp/ContentVp1.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PixDiraAdmin.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "DirectDoidDiraMap.h"
#include "StubDira.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A helper that keeps what the manager hands it (run mode, environment, doid) in public fields so
// a test can read it back. It reports itself ready at once, so it never holds up the manager's own
// readyToGoOperating().
class Part final : public PixSubthob
{
public:
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void releaseSubthob() override {}
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment* e) override { environment = e; }
    void setDoid(u64 d) override { doid = d; }
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }

    int runMode_ = 1;
    PixEnvironment* environment = nullptr;
    u64 doid = 0;
};

// One object serves as all three sinks. The bases are separate subobjects, so comparing a sender
// with &admin.sinks relies on the implicit conversion to the matching base; comparing raw
// addresses through void* could fail.
struct Sinks final : PiDobDaspSink, PiDobDeveSink, PiDobDanimSink
{
    bool takeDasp(PoTbuf*, u32, u32) override { return true; }
    bool takeDeve(u64, PoTbuf*, u32, u32) override { return true; }
    bool takeDanim(PoTbuf*, u32, u32) override { return true; }
};

// A host entry whose three sinks are its own Sinks object, so the address a sender returns tells
// which entry it was taken from, such as admin or later.
class Admin final : public StubDiraAdmin
{
public:
    PiDobDaspSink* daspSink() override { return &sinks; }
    PiDobDeveSink* deveSink() override { return &sinks; }
    PiDobDanimSink* danimSink() override { return &sinks; }
    PiDira* dira() override { return &object; }

    Sinks sinks;
    StubDira object;
};

// Answers with its own address only for doid 8 at index -1, and notes each doid it is asked for.
// The notes let a test prove that a request was answered without reaching the map.
class Map final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId&, int index) override
    {
        asked.push_back(doid);
        return doid == 8 && index == -1 ? this : nullptr;
    }
    std::vector<u64> asked;
};

// Gives each test a new store, environment and provider. Nothing is published and the provider has
// no environment yet, so each test chooses what is set before the first lookup.
class ContentVp1Test : public ::testing::Test
{
protected:
    ContentVp1Test()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        cvp = NewContentVp1();
    }
    ~ContentVp1Test() override
    {
        // The provider goes before the store because it may still hold the store's environment.
        // The locals of a test body are already destroyed here, so a test that adds its own parts
        // to the helper manager must have them released before it returns.
        cvp->deleteMe();
        store->deleteMe();
    }

    // Replaces a value already there, which the tests need: a changed variable shows whether a
    // getter looks again or answers from what it kept.
    void put(const WChar* name, void* value) { env->setVariable(StringId(name), value, true); }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    ContentVp1* cvp;
    // Only the addresses of these two are used, as service pointers to compare; nothing is called
    // through them. By convention &a is published first and &b later, so getting &a after the
    // change means the pointer was kept.
    int a = 0, b = 0;
};

TEST_F(ContentVp1Test, ServicesAreLookedUpByTheirNamesOnce)
{
    struct Case
    {
        const WChar* name;
        void* (*get)(ContentVp1*);
    };
    // The lambdas capture nothing and so convert to plain function pointers, and returning void*
    // lets getters of different types share one table. The variable's name need not match the
    // getter: soundAssetManager() reads "soundAssetManager2".
    const Case cases[] = {
        {u"wobClock", [](ContentVp1* c) -> void* { return c->wobClock(); }},
        {u"doidDiraMap", [](ContentVp1* c) -> void* { return c->doidDiraMap(); }},
        {u"diraMan", [](ContentVp1* c) -> void* { return c->diraMan(); }},
        {u"eventQueue", [](ContentVp1* c) -> void* { return c->eventQueue(); }},
        {u"rovivCompass", [](ContentVp1* c) -> void* { return c->rovivCompass(); }},
        {u"animationAssetManager", [](ContentVp1* c) -> void* { return c->animationAssetManager(); }},
        {u"fileSystem", [](ContentVp1* c) -> void* { return c->fileSystem(); }},
        {u"renLightSource", [](ContentVp1* c) -> void* { return c->renLightSource(); }},
        {u"soundAssetManager2", [](ContentVp1* c) -> void* { return c->soundAssetManager(); }},
        {u"somAssetManager", [](ContentVp1* c) -> void* { return c->somAssetManager(); }},
        {u"skuteAggregateSkinFactory", [](ContentVp1* c) -> void* { return c->skuteAggregateSkinFactory(); }},
        {u"contentTexAssetManager", [](ContentVp1* c) -> void* { return c->contentTexAssetManager(); }},
    };
    // Nothing is kept while there is no environment to look in.
    EXPECT_EQ(cvp->wobClock(), nullptr);
    // wobClock is also the first case below, so the loop would fail at once if the null answered
    // before there was an environment had been kept.
    cvp->setEnvironment(env);
    for (const Case& c : cases) {
        put(c.name, &a);
        // A failure is labelled with the length of the name, 8 for wobClock. The label is not
        // unique: eventQueue and fileSystem both give 10.
        EXPECT_EQ(c.get(cvp), &a) << std::u16string(c.name).size();
        put(c.name, &b);
        EXPECT_EQ(c.get(cvp), &a) << std::u16string(c.name).size();
    }
    // Accessor-published services.
    SetViewer(env, reinterpret_cast<PixViewer*>(&a));
    EXPECT_EQ(static_cast<void*>(cvp->viewer()), &a);
    SetThisPlaceManager(env, reinterpret_cast<PixThisPlaceManager*>(&a));
    EXPECT_EQ(static_cast<void*>(cvp->thisPlaceManager()), &a);
    struct Published
    {
        const WChar* name;  // the accessor's variable
        void (*publish)(PixEnvironment*, void*);
        void* (*get)(ContentVp1*);
    };
    const Published published[] = {
        {u"GuiManVeilManager", [](PixEnvironment* e, void* v) { SetGuiManVeilManager(e, static_cast<PixGuiManVeilManager*>(v)); },
         [](ContentVp1* c) -> void* { return c->guiManVeilManager(); }},
        {u"WobStepService", [](PixEnvironment* e, void* v) { SetWobStepService(e, static_cast<PixWobStepService*>(v)); },
         [](ContentVp1* c) -> void* { return c->wobStepService(); }},
        {u"AvatarDirectory", [](PixEnvironment* e, void* v) { SetAvatarDirectory(e, static_cast<PixAvatarDirectory*>(v)); },
         [](ContentVp1* c) -> void* { return c->avatarDirectory(); }},
        {u"GuiWindowManager", [](PixEnvironment* e, void* v) { SetGuiWindowManager(e, static_cast<PiGuiWindowManager*>(v)); },
         [](ContentVp1* c) -> void* { return c->guiWindowManager(); }},
        {u"DataWarehouseFactSender",
         [](PixEnvironment* e, void* v) { SetDataWarehouseFactSender(e, static_cast<PixDataWarehouseFactSender*>(v)); },
         [](ContentVp1* c) -> void* { return c->dataWarehouseFactSender(); }},
        {u"ClientPreferencesManager",
         [](PixEnvironment* e, void* v) { SetClientPreferencesManager(e, static_cast<PixClientPreferencesManager*>(v)); },
         [](ContentVp1* c) -> void* { return c->clientPreferencesManager(); }},
    };
    for (const Published& p : published) {
        const std::string label(p.name, p.name + std::char_traits<char16_t>::length(p.name));
        p.publish(env, &a);
        // Proves that the setter writes the variable named in the table. Without this, a wrong
        // name would make the later put() change some other variable, and the check that the
        // service is kept would pass while proving nothing.
        ASSERT_EQ(env->variable(StringId(p.name)), &a) << label;
        EXPECT_EQ(p.get(cvp), &a) << label;
        // Kept: a later value is not seen.
        put(p.name, &b);
        EXPECT_EQ(p.get(cvp), &a) << label;
    }
}

TEST_F(ContentVp1Test, AbsentServiceStaysAbsentAndAResetClearsOnlyThree)
{
    cvp->setEnvironment(env);
    cvp->setDoid(5);
    cvp->setRunMode(3);
    // The first lookup with an environment finds nothing, and that null is kept as the answer:
    // publishing the service afterwards does not change it. This differs from a lookup made with
    // no environment at all, which leaves nothing behind.
    EXPECT_EQ(cvp->groupManager(), nullptr);
    SetGroupManager(env, reinterpret_cast<PixGroupManager*>(&a));
    EXPECT_EQ(cvp->groupManager(), nullptr);

    SetWobPresenceDirectory(env, reinterpret_cast<PixWobPresenceDirectory*>(&a));
    SetWobLocatarDirectory(env, reinterpret_cast<PixWobLocatarDirectory*>(&a));
    SetClusterTimeClock(env, reinterpret_cast<PiTimeClock*>(&a));
    SetEventTimeClock(env, reinterpret_cast<PiTimeClock*>(&a));
    EXPECT_EQ(static_cast<void*>(cvp->wobPresenceDirectory()), &a);
    EXPECT_EQ(static_cast<void*>(cvp->wobLocatarDirectory()), &a);
    EXPECT_EQ(static_cast<void*>(cvp->clusterTimeClock()), &a);
    EXPECT_EQ(static_cast<void*>(cvp->eventTimeClock()), &a);
    // Moved off its default of 10.0 so that the reset below has something visible to restore.
    cvp->setProbeDistance(3.0);

    // All four variables change, so any getter that looks again must answer &b. After the reset
    // the presence directory, locatar directory and cluster clock do so, while the event clock
    // still answers &a.
    for (const WChar* name : {u"WobPresenceDirectory", u"WobLocatarDirectory", u"ClusterTimeClock", u"EventTimeClock"})
        put(name, &b);
    // Going from 3 to 1 also drops the environment, the doid and the probe distance. The
    // environment has to be set again before the cleared services can be found.
    cvp->setRunMode(1);
    EXPECT_EQ(cvp->runMode(), 1);
    EXPECT_EQ(cvp->environment(), nullptr);
    EXPECT_EQ(cvp->doid(), 0u);
    EXPECT_EQ(cvp->probeDistance(), 10.0);
    cvp->setEnvironment(env);
    EXPECT_EQ(static_cast<void*>(cvp->wobPresenceDirectory()), &b);
    EXPECT_EQ(static_cast<void*>(cvp->wobLocatarDirectory()), &b);
    EXPECT_EQ(static_cast<void*>(cvp->clusterTimeClock()), &b);
    EXPECT_EQ(static_cast<void*>(cvp->eventTimeClock()), &a);
    // The remembered absence survives the reset too, although the environment has held a group
    // manager since early in this test.
    EXPECT_EQ(cvp->groupManager(), nullptr);
}

TEST_F(ContentVp1Test, HostAddressIsReadUntilKnownAndThePilotEveryTime)
{
    cvp->setEnvironment(env);
    // An address of 0 counts as not known yet, so the next call reads the variable again. Once 77
    // has been read it is kept, and the later 88 is not seen.
    EXPECT_EQ(cvp->localHostAddr(), 0u);
    env->setIntegerVariable(StringId(u"localHostAddr"), 77, true);
    EXPECT_EQ(cvp->localHostAddr(), 77u);
    env->setIntegerVariable(StringId(u"localHostAddr"), 88, true);
    EXPECT_EQ(cvp->localHostAddr(), 77u);
    for (u64 pilot : {5u, 6u}) {
        env->setIntegerVariable(StringId(u"pilotDoid"), pilot, true);
        EXPECT_EQ(cvp->pilotDoid(), pilot);
    }
}

TEST_F(ContentVp1Test, CurrentStepComesFromTheWorldClock)
{
    TestWobClock clock;
    clock.currentStepNumber = 1234;
    // The variable holds an untyped pointer, so the clock is converted to the interface type
    // before it is stored. Storing the derived pointer directly could give a different address
    // from the one a reader of a WobClock expects.
    env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    cvp->setEnvironment(env);
    EXPECT_EQ(cvp->currentStepNumber(), 1234);
    clock.advance();
    EXPECT_EQ(cvp->currentStepNumber(), 1235);
}

TEST_F(ContentVp1Test, HelperManagerIsMadeOnDemandWithTheProviderFirst)
{
    cvp->setEnvironment(env);
    cvp->setDoid(9);
    PoxSubthobMan* man = cvp->subthobMan();
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(cvp->subthobMan(), man);
    // Sized once and never grown, because the manager is given pointers to the elements. With 32
    // slots and the provider in one, parts[0] to parts[30] fit and parts[31] is refused.
    std::vector<Part> parts(SubthobManMaxSubthobs);
    // The provider holds the first of the 32 slots.
    for (int i = 0; i < SubthobManMaxSubthobs - 1; ++i)
        EXPECT_TRUE(man->addSubthob(&parts[i])) << i;
    EXPECT_FALSE(man->addSubthob(&parts.back()));
    // The environment and doid were set on the provider before the manager existed, yet a part
    // added later still receives both.
    EXPECT_EQ(parts[0].environment, env);
    EXPECT_EQ(parts[0].doid, 9u);
    EXPECT_TRUE(man->readyToGoOperating());

    // Later changes to the provider reach the parts as well, with no further call on the manager.
    cvp->setRunMode(3);
    EXPECT_EQ(parts[0].runMode(), 3);
    cvp->setDoid(10);
    EXPECT_EQ(parts[0].doid, 10u);
    // Leaving Operating lets the manager release its parts while they exist.
    cvp->setRunMode(1);
}

TEST_F(ContentVp1Test, RecordsGoThroughTheHostsEntryOfTheOwnDoid)
{
    StubDiraMan host;
    Admin admin;
    host.admins[42] = &admin;
    Map map;
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
    env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    cvp->setEnvironment(env);

    // Doid 0: no entry, and the host is not asked.
    EXPECT_EQ(cvp->daspSender(), nullptr);
    EXPECT_EQ(cvp->deveSender(), nullptr);
    EXPECT_EQ(cvp->danimSender(), nullptr);
    EXPECT_EQ(cvp->ownDira(), nullptr);
    EXPECT_EQ(cvp->diraOf(0), nullptr);
    EXPECT_EQ(host.asked, 0);
    cvp->setDoid(42);
    EXPECT_EQ(cvp->daspSender(), &admin.sinks);
    EXPECT_EQ(cvp->deveSender(), &admin.sinks);
    EXPECT_EQ(cvp->danimSender(), &admin.sinks);
    EXPECT_EQ(cvp->ownDira(), &admin);
    // The count is taken after the entry has been found, so an unchanged count after two more
    // calls shows that both the entry and its sender came from what the provider kept.
    const int asked = host.asked;
    EXPECT_EQ(cvp->ownDira(), &admin);
    EXPECT_EQ(cvp->daspSender(), &admin.sinks);
    EXPECT_EQ(host.asked, asked);  // kept
    EXPECT_EQ(cvp->diraOf(42), &admin);
    EXPECT_EQ(cvp->diraOf(43), nullptr);

    // A new doid forgets the entry; an entry not found yet is looked for again.
    Admin later;
    cvp->setDoid(43);
    EXPECT_EQ(cvp->ownDira(), nullptr);
    EXPECT_EQ(cvp->daspSender(), nullptr);
    // The entry appears only after a failed lookup for the same doid. Unlike an absent service, a
    // missing entry is not remembered, so it is found without setting the doid again.
    host.admins[43] = &later;
    EXPECT_EQ(cvp->ownDira(), &later);
    EXPECT_EQ(cvp->danimSender(), &later.sinks);

    EXPECT_EQ(cvp->interfaceOfDoid(8, StringId(u"Any"), -1), &map);
    EXPECT_EQ(cvp->interfaceOfDoid(0, StringId(u"Any"), -1), nullptr);
    // Only 8 was noted, so the request for doid 0 was answered with null before reaching the map.
    EXPECT_EQ(map.asked, (std::vector<u64>{8}));
}

TEST_F(ContentVp1Test, OwnEntryIsToldOfAChangedStateOnlyWhileTheObjectHasOne)
{
    // Keeps the arguments of each wakeUp() in order, so both the number of calls and the flags
    // passed on can be checked.
    struct Told final : StubDiraAdmin
    {
        void wakeUp(bool force, bool changed) override { calls.push_back({force, changed}); }
        std::vector<std::pair<bool, bool>> calls;
    };
    StubDiraMan host;
    Told entry;
    host.admins[42] = &entry;
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));

    struct Case
    {
        u64 doid;
        bool withEnvironment;
        int mode;
        bool answer;
        size_t calls;  // the entry's calls afterwards
    };
    // The rows run in order on one provider and one entry, so calls is a running total: it stays 1
    // in the fourth row because nothing new was told, then becomes 2.
    const Case cases[] = {
        {0, true, 3, false, 0},    // no doid
        {42, false, 1, false, 0},  // no host to ask
        {42, true, 3, true, 1},    // told (true, true)
        {44, true, 3, false, 1},   // the host has no entry for the doid
        {42, true, 3, true, 2},    // the entry again under its doid
    };
    for (const Case& c : cases) {
        // The mode has to be set first. The second row goes from 3 to 1, which clears the
        // environment and doid; were the doid set before that, the row would repeat the case of no
        // doid instead of testing 42 without a host.
        cvp->setRunMode(c.mode);
        cvp->setEnvironment(c.withEnvironment ? env : nullptr);
        cvp->setDoid(c.doid);
        EXPECT_EQ(cvp->ownDiraOperation(true, true), c.answer) << c.doid;
        EXPECT_EQ(entry.calls.size(), c.calls) << c.doid;
    }
    EXPECT_EQ(entry.calls.back(), std::make_pair(true, true));
    // The last row left the provider in mode 3 with doid 42, so this call reaches the entry as its
    // third. The final count of 3 shows that the call after the reset added none.
    EXPECT_TRUE(cvp->ownDiraOperation(false, true));
    EXPECT_EQ(entry.calls.back(), std::make_pair(false, true));

    // Leaving Operating forgets the doid and with it the entry.
    cvp->setRunMode(1);
    EXPECT_EQ(cvp->ownDira(), nullptr);
    EXPECT_FALSE(cvp->ownDiraOperation(true, true));
    EXPECT_EQ(entry.calls.size(), 3u);
}

TEST_F(ContentVp1Test, HelperManagerFollowsTheEnvironmentAndIsReleasedWithTheProvider)
{
    // Keeps every mode it is given, not just the latest, so a repeated setRunMode() that was
    // passed on would show as an extra element.
    struct Released final : PixSubthob
    {
        void setRunMode(int mode) override { modes.push_back(mode); }
        int runMode() override { return modes.empty() ? 1 : modes.back(); }
        void releaseSubthob() override { ++releases; }
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* e) override { environment = e; }
        void setDoid(u64) override {}
        void setDiraType(u32) override {}
        bool readyToGoOperating() override { return true; }
        int step() override { return 0; }
        void* queryInterface(const StringId&, s32) override { return nullptr; }
        std::vector<int> modes;
        PixEnvironment* environment = nullptr;
        int releases = 0;
    };
    PoxHashingEnvironment* other = NewHashingEnvironment();
    Released part;
    // The test deletes this provider itself, so it cannot use the fixture's, which the destructor
    // deletes.
    ContentVp1* provider = NewContentVp1();
    provider->setEnvironment(env);
    provider->setRunMode(3);
    // The provider is already in mode 3 with an environment, so the part must receive both as it
    // is added.
    ASSERT_TRUE(provider->subthobMan()->addSubthob(&part));
    EXPECT_EQ(part.environment, env);
    EXPECT_EQ(part.runMode(), 3);
    provider->setEnvironment(other->environment());
    EXPECT_EQ(part.environment, other->environment());
    // Setting the same mode again does nothing.
    const size_t modes = part.modes.size();
    provider->setRunMode(3);
    EXPECT_EQ(part.modes.size(), modes);
    // Deleting the provider takes the manager out of Operating and releases it: each part once.
    provider->deleteMe();
    EXPECT_EQ(part.releases, 1);
    // Deleted after the provider, which was last given this store's environment.
    other->deleteMe();
}

} // namespace
