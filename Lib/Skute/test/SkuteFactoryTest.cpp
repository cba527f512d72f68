// The skute factory over an in-memory file system whose reads wait until the test runs them: one
// read for concurrent requests, the cache and its aging on a virtual clock, cancelling, domains
// that end while waiting, failed reads and decodings, morph files, the skins' own operations,
// and the factory's publication in the environment.
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAssetLoader1.h"

#include "MemFileSystem.h"
#include "SkuteTestWriter.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Built from a range and not from a C string, so zero bytes in the file do not cut it short.
std::string Bytes(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}

// Needs at least 3 vertices, because the triangle uses indices 0 to 2. Two of the morph names
// differ only in case, which the lookup test relies on; the first morph has one delta and the
// other two have none.
SkuteTestFile Mesh(u32 vertices = 3)
{
    SkuteTestFile f;
    f.materials = {u"skin"};
    SkuteTestLod lod;
    lod.vertexBuffer.numVertices = vertices;
    for (u32 i = 0; i < vertices; ++i)
        lod.vertexBuffer.positions.push_back({0.1 * i, 0.0, 0.0});
    lod.vertexBuffer.indexBuffers = {{0, {0, 1, 2}}};
    lod.morphs = {{u"Smile", {{0.1, 0, 0}}, {{0, 0, 0}}, {1}, -1, {}},
                  {u"smile", {}, {}, {}, -1, {}},
                  {u"frown", {}, {}, {}, -1, {}}};
    f.lods.push_back(lod);
    return f;
}

SkuteTestFile Morphs()
{
    SkuteTestFile f;
    f.fileType = 0x4D525048;
    SkuteTestLod lod;
    lod.hasVertexBuffer = false;
    // One delta at index 7, the value by which a test later recognises that a skin's arrays are
    // still intact.
    lod.morphs = {{u"brow", {{0.1, 0, 0}}, {{0, 0, 0}}, {7}, -1, {}}};
    f.lods.push_back(lod);
    f.groups = {{u"brows", 1, {0}}};
    return f;
}

// One callback as it arrived. A success has a skin and an empty error; a failure has a null skin
// and the text. The domain is noted at the time of the call, since it may differ once the test
// looks.
struct Delivery
{
    u32 key;
    SkuteStaticSkin1* skin;
    std::u16string error;
    unsigned fid;
};

struct RecordingUser final : PixSkuteLoadUser
{
    void onSkuteLoaded(u32 key, SkuteStaticSkin1* skin) override
    {
        log->push_back({key, skin, u"", FidActiveFidId()});
    }
    void onSkuteLoadError(u32 key, const WChar* text) override
    {
        // The text is copied into the record, so it can be compared after the callback has
        // returned.
        log->push_back({key, nullptr, text, FidActiveFidId()});
    }
    // Must be set before the first callback. Both users of the fixture point to the same list, so
    // it also shows the order of calls across users.
    std::vector<Delivery>* log = nullptr;
};

unsigned NewDomain(const WChar* name)
{
    StdFidImpl* m = FidProcessManager();
    FidSystemScope system;
    unsigned id = m->newFid(0x20001);
    m->setFidName(id, name);
    return id;
}

void EndDomain(unsigned id)
{
    FidSystemScope system;
    FidProcessManager()->terminateFid(id);
}

// Runs fn with the given domain active and then goes back to the previous one through the token.
// Requests made inside belong to that domain, and their callbacks later run in it.
template <class F>
void InDomain(unsigned id, F&& fn)
{
    void* token = FidPushEntry(id);
    fn();
    FidPopEntry(token);
}

class SkuteFactoryTest : public ::testing::Test
{
protected:
    SkuteFactoryTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The virtual queue is in the environment before the factory is created with it, so the
        // factory's timing follows the test's clock and not real time.
        env->setVariable(EventQueueEnvName, vq.queue());
        // From here on a read completes only when a test calls runDeferredReads, which leaves time
        // to add, cancel or end things while it waits.
        fs.setDeferReads(true);
        fs.putFile(u"/av/body.skute", Bytes(SkuteTestWriter::write(Mesh())));
        fs.putFile(u"/av/face.morph", Bytes(SkuteTestWriter::write(Morphs())));
        // Four bytes and nothing after them: the read succeeds and the decoding fails.
        fs.putFile(u"/av/bad.skute", "SKUT");
        factory = NewImpSkuteAggregateSkinFactory(&fs, nullptr, env);
        a.log = &log;
        b.log = &log;
    }
    // Reads still waiting are run while the factory they report to exists. The factory goes before
    // the environment it was given, and the final count shows that it closed each file it opened.
    ~SkuteFactoryTest() override
    {
        fs.runDeferredReads();
        factory->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // Advances the virtual clock in steps of the aging interval.
    void age(int seconds)
    {
        // Rounds up to whole steps: 60 makes six steps, while 25 would make three and advance 30
        // seconds.
        for (int s = 0; s < seconds; s += 10)
            vq.advance(10.0);
    }

    VirtualQueue vq;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    MemFileSystem fs;
    ImpSkuteAggregateSkinFactory* factory;
    std::vector<Delivery> log;
    RecordingUser a, b;
    // Its address identifies the requester in requests and cancellations; the value does not
    // matter.
    const int loader = 0;
};

TEST_F(SkuteFactoryTest, UsersOfOneFileShareOneReadAndOneSkin)
{
    factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader);
    factory->addSkuteAssetRequest(u"/av/body.skute", 2, &b, &loader);
    // The second request found the first still waiting and joined it, so there is one read for two
    // users.
    EXPECT_EQ(fs.deferredReads(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(fs.runDeferredReads(), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].key, 1u);
    EXPECT_EQ(log[1].key, 2u);
    ASSERT_TRUE(log[0].skin);
    EXPECT_EQ(log[0].skin, log[1].skin);
    EXPECT_EQ(log[0].skin->factory(), factory);
    const StringId name(u"/av/body.skute");
    EXPECT_EQ(factory->lookupCachedSkin(name), log[0].skin);
    EXPECT_TRUE(factory->skinCache()->isSkinCached(name));
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 1);
    EXPECT_EQ(factory->skinCache()->cachedSkinName(0), name);
    // A position past the end gives a null name, so a caller can walk the names without asking for
    // the count.
    EXPECT_TRUE(factory->skinCache()->cachedSkinName(1).isNull());
    EXPECT_EQ(factory->skinCache()->factory(), factory);
    // A later request for a cached name reads again; the decoded copy gives way to the cached one.
    factory->addSkuteAssetRequest(u"/av/body.skute", 3, &a, &loader);
    fs.runDeferredReads();
    ASSERT_EQ(log.size(), 3u);
    // The user gets the skin that was cached first, so pointers handed out earlier stay the
    // current ones.
    EXPECT_EQ(log[2].skin, log[0].skin);
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 1);
}

TEST_F(SkuteFactoryTest, UnheldSkinsAgeOutAfterAMinute)
{
    factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader);
    fs.runDeferredReads();
    SkuteStaticSkin1* skin = log.at(0).skin;
    const StringId name(u"/av/body.skute");
    // A skin never held stays.
    age(200);
    ASSERT_EQ(factory->lookupCachedSkin(name), skin);
    // Held twice and released once leaves a count of one, which keeps the skin however much time
    // passes.
    skin->holdSkin();
    skin->holdSkin();
    skin->releaseSkin();
    age(100);
    ASSERT_EQ(factory->lookupCachedSkin(name), skin);
    skin->releaseSkin();
    // Released: still there 60 seconds later; held again within them it stays.
    age(60);
    ASSERT_EQ(factory->lookupCachedSkin(name), skin);
    // Holding again ends the countdown: 200 more seconds do not remove the skin, and the next
    // release starts a full minute anew.
    skin->holdSkin();
    age(200);
    ASSERT_EQ(factory->lookupCachedSkin(name), skin);
    skin->releaseSkin();
    age(60);
    EXPECT_EQ(factory->lookupCachedSkin(name), skin);
    // Seventy seconds after the last release the skin is gone. The pointer may be dangling from
    // here on, so the checks below go by name.
    age(10);
    EXPECT_EQ(factory->lookupCachedSkin(name), nullptr);
    EXPECT_FALSE(factory->skinCache()->isSkinCached(name));
}

TEST_F(SkuteFactoryTest, RefcountsForSkinsNotInTheCacheAreLogged)
{
    // Lives on the stack and was never put into the cache. The factory must therefore neither
    // delete it when the count is removed nor insert it when one is added; it just logs both
    // calls.
    SkuteStaticSkin1 evicted(0, StringId(u"/av/gone.skute"), SkuteFileTypeSkut, factory);
    TestLogCapture capture(u"Skute");
    factory->removeSkinRefcount(&evicted);
    factory->addSkinRefcount(&evicted);
    EXPECT_TRUE(capture.has(u"tag=28cb4004 removeSkinRefcount() called for file /av/gone.skute not in the cache\n", 2));
    EXPECT_TRUE(capture.has(u"tag=3ecaf924 addSkinRefcount() called for file /av/gone.skute not in the cache\n", 2));
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 0);
}

TEST_F(SkuteFactoryTest, CancellingTheOnlyUserAbandonsTheRead)
{
    factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader);
    factory->addSkuteAssetRequest(u"/av/face.morph", 1, &a, &loader);
    factory->addSkuteAssetRequest(u"/av/face.morph", 2, &a, &loader);
    EXPECT_EQ(fs.deferredReads(), 2);
    // Key and loader together select the requests, whatever their file: this takes the user of
    // body.skute and the first of the two users of face.morph.
    factory->cancelSkuteRequests(1, &loader);
    // Cancelling does not withdraw a read already handed to the file system. Both still run, and
    // the one without users ends without a delivery.
    EXPECT_EQ(fs.runDeferredReads(), 2);
    // Only the morph file's second user is left.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].key, 2u);
    // A morph skin belongs to the user who received it, so the test has to release it.
    log[0].skin->releaseSkin();
    EXPECT_FALSE(factory->skinCache()->isSkinCached(StringId(u"/av/body.skute")));
    factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader);
    // The abandoned request left nothing behind that a new one could join, so a new read starts.
    EXPECT_EQ(fs.deferredReads(), 1);
    factory->cancelAllSkuteRequests(&loader);
    fs.runDeferredReads();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SkuteFactoryTest, UsersOfAnEndedDomainAreDroppedSilently)
{
    const unsigned gone = NewDomain(u"gone");
    const unsigned stays = NewDomain(u"stays");
    // The domain that ends is the one whose request started the read. The request from the other
    // domain must be served all the same.
    InDomain(gone, [&] { factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader); });
    InDomain(stays, [&] { factory->addSkuteAssetRequest(u"/av/body.skute", 2, &b, &loader); });
    InDomain(gone, [&] { factory->addSkuteAssetRequest(u"/av/body.skute", 3, &a, &loader); });
    EndDomain(gone);
    fs.runDeferredReads();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].key, 2u);
    // The callback ran in the domain that asked.
    EXPECT_EQ(log[0].fid, stays);
    EndDomain(stays);
}

TEST_F(SkuteFactoryTest, FailedReadsAndDecodings)
{
    factory->addSkuteAssetRequest(u"/av/missing.skute", 1, &a, &loader);
    factory->addSkuteAssetRequest(u"/av/bad.skute", 2, &a, &loader);
    fs.runDeferredReads();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].skin);
    // The first text comes with the failed read, the second is made when the bytes do not decode.
    // Both name the file and reach the user through the same callback.
    EXPECT_EQ(log[0].error, u"file not found: /av/missing.skute");
    EXPECT_FALSE(log[1].skin);
    EXPECT_EQ(log[1].error, u"Bad skute data in skute: /av/bad.skute");
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 0);
}

TEST_F(SkuteFactoryTest, MorphFilesAreNotCachedAndEachUserGetsItsOwnSkin)
{
    factory->addSkuteAssetRequest(u"/av/face.morph", 1, &a, &loader);
    factory->addSkuteAssetRequest(u"/av/face.morph", 2, &b, &loader);
    fs.runDeferredReads();
    ASSERT_EQ(log.size(), 2u);
    ASSERT_TRUE(log[0].skin && log[1].skin);
    EXPECT_NE(log[0].skin, log[1].skin);
    EXPECT_EQ(log[0].skin->factory(), nullptr);
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 0);
    // Each release deletes only its own skin.
    log[0].skin->releaseSkin();
    // Read after the first skin is gone: had the two shared their arrays, this would touch freed
    // memory.
    EXPECT_EQ(log[1].skin->lod(0).morphs->morph(0).deltaData_.vertexIndices[0], 7);
    EXPECT_EQ(log[1].skin->lod(0).morphGroups[0].groupName, StringId(u"brows"));
    log[1].skin->releaseSkin();
}

TEST_F(SkuteFactoryTest, CompletionsWithoutAPendingRequestAreIgnored)
{
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    std::memcpy(chain->extend(4, __FILE__, __LINE__), "SKUT", 4);
    // A file that belongs to no request, so the factory finds nothing to match when its completion
    // or its error arrives.
    PiTfsFile* stranger = fs.newFile(__FILE__, __LINE__);
    factory->onReadComplete(stranger, 0, chain);
    factory->onReadError(stranger, 0, TfsResultHardError, u"gone");
    // The test opened this file itself and must give it back, or the open-file count in the
    // destructor would not be zero.
    stranger->releaseTfsFile();
    // Stopping drops the pending request without calling its users; its read reports nothing.
    factory->addSkuteAssetRequest(u"/av/body.skute", 1, &a, &loader);
    factory->setRunMode(RunModeFrozen);
    fs.runDeferredReads();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(factory->skinCache()->numCachedSkins(), 0);
}

TEST_F(SkuteFactoryTest, PublishedInTheEnvironment)
{
    EXPECT_EQ(GetSkuteAggregateSkinFactory(env), factory->skuteAggregateSkinFactory());
    // The variable is an untyped pointer, so it has to hold the address of exactly this interface.
    // The factory has more than one base, and the address of another base could differ, which
    // would break the cast back.
    EXPECT_EQ(env->variable(StringId(u"skuteAggregateSkinFactory")),
              static_cast<void*>(static_cast<PixSkuteAggregateSkinFactory*>(factory)));
    EXPECT_EQ(env->stringVariable(SkuteAssetExpectedFilePatternEnvName), StringId(u"*.skute"));
    ImpSkuteAggregateSkin* skin = factory->newAggregateSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->environment(), env);
    EXPECT_EQ(skin->vbufFactory(), nullptr);  // the factory was made without one
    EXPECT_EQ(skin->runMode(), RunModeFrozen);
    skin->deleteMe();
    EXPECT_EQ(factory->skinCache(), static_cast<PixSkuteSkinCache*>(factory));
}

TEST_F(SkuteFactoryTest, LoaderDeliversCachedSkinsAtOnceAndQueuesTheRest)
{
    env->setVariable(FileSystemResourcesEnvName, &fs);
    SkuteAssetLoader1* loader1 = NewSkuteAssetLoader1();
    loader1->setEnvironment(env);
    // The loader gets the factory as a skin cache, the interface through which it can find a skin
    // by name before it asks for a read.
    loader1->setSkuteFactory(factory->skinCache());
    loader1->setRunMode(RunModeOperating);
    loader1->requestSkute(u"/av/body.skute", 1, &a);
    loader1->requestSkute(u"/av/face.morph", 2, &a);
    // Cancelled while its read is still waiting, so of the two requests just the first is
    // delivered below.
    loader1->cancelSkuteRequest(2);
    EXPECT_TRUE(log.empty());
    fs.runDeferredReads();
    ASSERT_EQ(log.size(), 1u);
    // Cached now: the user is told before requestSkute returns, without a read.
    loader1->requestSkute(u"/av/body.skute", 7, &b);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].key, 7u);
    EXPECT_EQ(log[1].skin, log[0].skin);
    // No read is waiting, which shows that the answer came from the cache and not from a second
    // load.
    EXPECT_EQ(fs.deferredReads(), 0);
    // Stopping the loader cancels what it still waits for.
    loader1->requestSkute(u"/av/face.morph", 3, &a);
    loader1->setRunMode(RunModeFrozen);
    fs.runDeferredReads();
    EXPECT_EQ(log.size(), 2u);
    // Decoding an unnamed file through the factory.
    const std::vector<u8> bytes = SkuteTestWriter::write(Morphs());
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    std::memcpy(chain->extend(static_cast<u32>(bytes.size()), __FILE__, __LINE__), bytes.data(), bytes.size());
    SkuteStaticSkin1* skin = loader1->decodeSkute(chain, 0);
    ASSERT_TRUE(skin);
    EXPECT_TRUE(skin->name().isNull());
    // Decoded from a morph file, so it has no factory and this release deletes it. The chain is
    // still the test's to delete.
    skin->releaseSkin();
    chain->deleteMe(__FILE__, __LINE__);
    // Done here, before the fixture's destructor deletes the factory that the loader uses.
    loader1->deleteMe();
}

TEST(SkuteStaticSkin, MorphLookupsAndCopies)
{
    SkuteDecoder decoder;
    const std::vector<u8> bytes = SkuteTestWriter::write(Mesh());
    SkuteStaticSkin1* skin = decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()),
                                                      GetStringId(u"/av/body.skute"));
    ASSERT_TRUE(skin);
    const SkuteMorphSet& morphs = *skin->lod(0).morphs;
    // Lookup ignores case, and the first match wins: "SMILE" fits both "Smile" at 0 and "smile" at
    // 1.
    EXPECT_EQ(morphs.indexOfMorph(u"SMILE"), 0);
    EXPECT_EQ(morphs.indexOfMorph(u"Frown"), 2);
    EXPECT_EQ(morphs.indexOfMorph(u"grin"), -1);
    EXPECT_EQ(morphs.morphByName(u"FROWN"), &morphs.morph(2));
    EXPECT_EQ(morphs.morphByName(u"grin"), nullptr);
    // The set has three morphs, so 3 is the first position past the end; it gives null here and
    // for the name.
    EXPECT_EQ(morphs.morphAt(3), nullptr);
    EXPECT_EQ(morphs.morphName(3), nullptr);
    EXPECT_EQ(std::u16string(morphs.morphName(1)), u"smile");

    SkuteStaticSkin1* copy = skin->cloneSkin();
    // The source goes first: the copy shares nothing with it.
    delete skin;
    EXPECT_EQ(copy->name(), StringId(u"/av/body.skute"));
    ASSERT_EQ(copy->numMaterials(), 1u);
    EXPECT_EQ(copy->materialName(0), StringId(u"skin"));
    const SkuteVertexData& v = copy->lod(0).archetype->vertexData_;
    ASSERT_EQ(v.numVertices, 3u);
    // Vertex 2 was written with x = 0.1 * 2. The tolerance is slightly more than one quantisation
    // step.
    EXPECT_NEAR(v.vertices[2].x, 0.2, 3.2e-5);
    EXPECT_EQ(v.indexBuffers[0].indices[2], 2);
    const SkuteMorph& smile = copy->lod(0).morphs->morph(0);
    ASSERT_EQ(smile.deltaData_.numVertices, 1u);
    EXPECT_EQ(smile.deltaData_.vertexIndices[0], 1);
    EXPECT_NEAR(smile.deltaData_.deltas[0].x, 0.1, 3.2e-5);
    // A morph without deltas copies to one without arrays.
    EXPECT_FALSE(copy->lod(0).morphs->morph(1).deltaData_.block);
    EXPECT_EQ(copy->lod(0).morphs->morph(1).deltaData_.deltas, nullptr);
    // The new name goes behind the existing ones, so material indices already stored in index
    // buffers keep their meaning.
    copy->addMaterialName(StringId(u"cloth"));
    ASSERT_EQ(copy->numMaterials(), 2u);
    EXPECT_EQ(copy->materialName(0), StringId(u"skin"));
    EXPECT_EQ(copy->materialName(1), StringId(u"cloth"));
    // Without a factory, releasing deletes.
    copy->releaseSkin();

    SkuteStaticSkin1 bare(0, StringIdNull, SkuteFileTypeMrph, nullptr);
    bare.addMaterialName(StringId(u"only"));
    ASSERT_EQ(bare.numMaterials(), 1u);
    StringId out;
    bare.materialName(&out, 0);
    EXPECT_EQ(out, StringId(u"only"));
    // Holding works without a factory. There is deliberately no matching release: it would delete
    // an object that lives on the stack.
    bare.holdSkin();
}

}  // namespace
