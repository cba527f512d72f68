// A clone's user-upload dasps: the stash is read when the clone's object is made; the records the
// clone does not hold yet are taken in with their upload versions; then each user-upload slot is
// checked against the static record's version (that one or the next): wrong or missing ones are
// reported to the dup source that feeds the clone, right ones are delivered.
#include "HostManFixture.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "Host/HostDobState.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <set>
#include <string>

namespace {

constexpr u64 Doid = 8880001;

// The stash: each read waits for the test to answer it.
struct Stash final : PixDobStateDatabase, PixRequest
{
    std::vector<u64> reads;
    PixDobStateDatabaseUser* user = nullptr;
    u64 doid = 0;
    bool pending = false;

    PixRequest* newReadRequest(u64 d, PixDobStateDatabaseUser* u) override
    {
        doid = d;
        user = u;
        return this;
    }
    // Writes complete at once; the text of each is kept.
    struct Write final : PixRequest
    {
        Stash* stash = nullptr;
        PixDobStateDatabaseUser* user = nullptr;
        u64 doid = 0;
        void startRequest() override
        {
            user->onDobStateWriteComplete(this, doid);
            delete this;
        }
        void cancelRequest() override { delete this; }
    };
    std::vector<std::string> writes;
    PixRequest* newWriteRequest(u64 d, PoTbufChain* chain, PixDobStateDatabaseUser* u) override
    {
        std::vector<u8> bytes;
        HostChainBytes(chain, &bytes, 1u << 20);
        chain->deleteMe(TBUF_HERE);
        writes.emplace_back(bytes.begin(), bytes.end());
        auto* w = new Write;
        w->user = u;
        w->doid = d;
        return w;
    }
    void removeDobState(u64) override {}
    bool isBusy() override { return pending; }
    bool fileName(u64, WChar*, int) override { return false; }
    void startRequest() override
    {
        reads.push_back(doid);
        pending = true;
    }
    void cancelRequest() override { pending = false; }
    void answer(const std::string& text)
    {
        pending = false;
        PoTbufChain* chain = HostChainOfBytes(reinterpret_cast<const u8*>(text.data()), text.size());
        user->onDobStateReadComplete(this, doid, chain);
    }
    void fail()
    {
        pending = false;
        user->onDobStateReadFailed(this, doid, u"no such file");
    }
};

// The feeding connection's dup source: only the version errors matter here.
struct Source final : PixDobDupSource
{
    std::set<u32> errors;
    void setDaspDistType(u64, u32, u32) override {}
    void onCcDaspDigestError(u64, u32) override {}
    void onUuVersionError(u64 doid, u32 code) override
    {
        if (doid == Doid)
            errors.insert(code);
    }
    void sendDoidDaspsToSink(u64, PixDobDupSink*, bool) override {}
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink*, bool) override {}
    void replaceDasp(u64, u32, PiTbufBlock*) override {}
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }
};

// The test object's text form of a record, then its upload version line.
std::string StashText(const std::vector<u8>& record, int version)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "TestDob={code=" + std::to_string(record[0]) + " data=";
    for (u8 b : record) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text + "}\nuuVersion=" + std::to_string(version) + "\n";
}

// The static record of a visible TestDob at SobHost with upload version 3.
std::vector<u8> StaticVersion3(bool uploaded = false)
{
    DobStandardDasp r{};
    unsigned used = 0;
    const std::vector<u8> plain = StaticDasp(TestDob::Clide, SobHost, true);
    DobStandardDaspDemarshal(plain.data(), static_cast<u32>(plain.size()), &r, &used);
    r.dStatic.uuVersion = 3;
    r.dStatic.isUuDob = uploaded ? 1 : 0;
    return Marshalled(r);
}

class HostUuStashTest : public HostManTest
{
public:
    HostUuStashTest() { host->setUuDaspStore(&stash); }
    ~HostUuStashTest() override { host->deleteAllThobs(); }

    HostManDira* clone(bool uploaded = false)
    {
        host->receiveDup(MakeDup(Doid, HostDupDasp, StaticVersion3(uploaded)));
        run();
        run();
        HostManDira* d = host->findDira(Doid);
        EXPECT_EQ(d->kind(), DiraTypeClob);
        d->setSectorSourceOfTruth(&source, 2);
        for (u32 code : {20u, 21u, 22u, 23u})
            d->setDaspDistType(code, DaspDistTypeUserUpload);
        return d;
    }
    static u32 VersionIn(HostManDira* d, u32 code)
    {
        HostDaspState* s = d->findSlot(code);
        return s != nullptr && s->current() != nullptr ? DobDaspUuVersionFromBlock(s->current()) : 0;
    }

    Stash stash;
    Source source;
};

}  // namespace

TEST_F(HostUuStashTest, StashedRecordsAreTakenInAndWrongOrMissingVersionsReported)
{
    HostManDira* d = clone();
    // The stash was asked for the clone's records when its object was made.
    EXPECT_EQ(stash.reads, std::vector<u64>{Doid});
    // Code 23 came from the network already (version 4, the next one): the stash does not replace it.
    std::vector<u8> held = Record(23, 5000, {7, 7});
    DobSetDaspUuVersion(held.data(), static_cast<u32>(held.size()), 4);
    host->receiveDup(MakeDup(Doid, HostDupDasp, held));
    run();
    // Nothing is checked while the read is under way.
    d->verifyUuVersions();
    EXPECT_TRUE(source.errors.empty());

    stash.answer(StashText(Record(20, 5000, {1, 2, 3}), 3) + StashText(Record(22, 5000, {9}), 9) +
                 StashText(Record(23, 5000, {5}), 3));
    run();
    // 20 at the static's version and 22 at a stale one are taken in with their versions; 23 kept.
    EXPECT_EQ(VersionIn(d, 20), 3u);
    EXPECT_EQ(VersionIn(d, 22), 9u);
    EXPECT_EQ(VersionIn(d, 23), 4u);
    // 22 has the wrong version, 21 is missing after the stash was read: both reported.
    EXPECT_EQ(source.errors, (std::set<u32>{21, 22}));
    TestDob* object = objectOf(Doid);
    EXPECT_GE(CodeCount(object->dasps, 20), 1u);
}

TEST_F(HostUuStashTest, FailedReadStillChecksWhatTheCloneHolds)
{
    HostManDira* d = clone();
    std::vector<u8> stale = Record(20, 5000, {1});
    DobSetDaspUuVersion(stale.data(), static_cast<u32>(stale.size()), 2);
    host->receiveDup(MakeDup(Doid, HostDupDasp, stale));
    run();
    stash.fail();
    // Version 2 against 3: reported; empty slots are not, since the stash was never read.
    EXPECT_EQ(source.errors, std::set<u32>{20});
    // A second object for the same record does not read again: it checks once more.
    source.errors.clear();
    d->startUuDaspRead();
    EXPECT_EQ(stash.reads.size(), 1u);
    EXPECT_EQ(source.errors, std::set<u32>{20});
}

TEST_F(HostUuStashTest, StashThatDoesNotParseTakesNothingIn)
{
    HostManDira* d = clone();
    stash.answer("TestDob={code=20 data=zz}\nuuVersion=3\n");
    run();
    EXPECT_EQ(VersionIn(d, 20), 0u);
    EXPECT_EQ(source.errors, (std::set<u32>{20, 21, 22, 23}));
}

TEST_F(HostUuStashTest, ChangedUploadedCloneIsStashedAtMostOnceAMinuteWhenAskedTo)
{
    PoxHashingEnvironment* env = NewHashingEnvironment();
    host->setEnvironment(env->environment());
    HostManDira* d = clone(true);
    stash.answer("");
    for (int i = 0; i < 20; ++i)
        run(0.5);
    ASSERT_EQ(d->state(), DiraStateOperating);
    host->receiveDup(MakeDup(Doid, HostDupDasp, Record(20, 5000, {1})));
    // Not asked to: nothing is written.
    for (int i = 0; i < 20; ++i)
        run(0.5);
    EXPECT_TRUE(stash.writes.empty());
    env->environment()->setIntegerVariable(StringId(u"stashUuDasps"), 1, true);
    for (int i = 0; i < 40; ++i)
        run(0.5);
    // One write of the clone's state in text form, holding the changed record.
    ASSERT_EQ(stash.writes.size(), 1u);
    EXPECT_NE(stash.writes[0].find("TestDob={code=20 "), std::string::npos);
    // A change within the minute waits for the minute to end; no change, no write.
    host->receiveDup(MakeDup(Doid, HostDupDasp, Record(20, 5001, {2})));
    for (int i = 0; i < 60; ++i)
        run(0.5);
    EXPECT_EQ(stash.writes.size(), 1u);
    for (int i = 0; i < 100; ++i)
        run(0.5);
    EXPECT_EQ(stash.writes.size(), 2u);
    EXPECT_NE(stash.writes[1].find("TestDob={code=20 "), std::string::npos);
    for (int i = 0; i < 260; ++i)
        run(0.5);
    EXPECT_EQ(stash.writes.size(), 2u);
    host->setEnvironment(nullptr);
    env->deleteMe();
}
