// The dob state of a TestDob source of truth: its binary form byte for byte, its text form written
// to the cluster's dob state database (in memory, under a temporary root) and read back into a
// new record, and stored states that do not read, which leave nothing half applied.
#include "HostManFixture.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "Host/HostDobState.h"
#include "Math/Triple.h"
#include "MemFileSystem.h"
#include "Tbuf/PoTbufChain.h"

namespace {

constexpr u64 Doid = 123456;
const std::u16string StateFile = u"/db/DobStateDatabase/56/123456.dob";

std::vector<u8> BytesOf(PoTbufChain* chain)
{
    std::vector<u8> out(chain->chainLength());
    chain->copyChainData(0, out.data(), chain->chainLength());
    chain->deleteMe(TBUF_HERE);
    return out;
}

std::string Hex(const std::vector<u8>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (u8 b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The record text form of a standard dasp.
std::string StandardText(const std::vector<u8>& bytes)
{
    DobStandardDasp r{};
    unsigned used = 0;
    EXPECT_EQ(DobStandardDaspDemarshal(bytes.data(), static_cast<u32>(bytes.size()), &r, &used), Ok);
    char text[HostDobStateTextMax + 1];
    const int n = DobStandardDaspPrettyPrintToBuffer(text, sizeof text, &r);
    return std::string(text, text + std::max(0, n));
}

void AppendBinary(std::vector<u8>* out, u32 code, u8 version, const std::vector<u8>& data)
{
    const u8 head[] = {u8(code >> 24), u8(code >> 16), u8(code >> 8), u8(code), version, u8(data.size() >> 8),
                       u8(data.size())};
    out->insert(out->end(), head, head + 7);
    out->insert(out->end(), data.begin(), data.end());
}

class HostDobStateTest : public HostManTest
{
public:
    HostDobStateTest()
    {
        fs.setEventQueue(vq.queue());
        cluster = NewDobCluster();
        cluster->setName(u"Test");
        cluster->setEventQueue(vq.queue());
        cluster->setFileSystem(&fs);
        cluster->setDobStateDatabaseRoot(u"/db");
        host->setDobStateDatabase(cluster->dobStateDatabase());
    }
    ~HostDobStateTest() override
    {
        host->deleteAllThobs();
        cluster->deleteMe();
    }

    // A source of truth with a global and a local position and two dasps of its own.
    HostManDira* placedSob(u64 doid)
    {
        HostManDira* d = operatingSob(doid);
        EXPECT_TRUE(TestDob::write(d, GlobalDasp(Triple(100, 0, 200), 0, 1)));
        EXPECT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
        EXPECT_TRUE(TestDob::write(d, Record(20, 5000, {1, 2, 3})));
        EXPECT_TRUE(TestDob::write(d, Record(21, 5000, {9})));
        return d;
    }
    // Runs the virtual clock until the record is operating or gone (at most a minute).
    HostManDira* settle(u64 doid)
    {
        for (int i = 0; i < 600; ++i) {
            HostManDira* d = host->findDira(doid);
            if (d == nullptr || d->state() == DiraStateOperating)
                return d;
            run(0.1);
        }
        return host->findDira(doid);
    }

    MemFileSystem fs;
    PoxDobCluster* cluster = nullptr;
};

}  // namespace

TEST_F(HostDobStateTest, BinaryStateHoldsFlagsThenEachDaspWithCodeVersionAndLength)
{
    HostManDira* d = placedSob(Doid);
    const std::vector<u8> state = BytesOf(d->makeBinaryDobState());
    std::vector<u8> expected{0, 0};
    AppendBinary(&expected, 0, 0, std::vector<u8>(d->findSlot(0)->current()->roData(),
                                                  d->findSlot(0)->current()->roData() + d->findSlot(0)->current()->length()));
    AppendBinary(&expected, 1, 0, GlobalDasp(Triple(100, 0, 200), 0, 1));
    AppendBinary(&expected, 2, 0, LocalDasp(0, Triple(1, 2, 3), 0));
    DobStandardDasp retrieve{};
    retrieve.code = DaspCodeRetrieve;
    AppendBinary(&expected, 9, 0, Marshalled(retrieve));
    AppendBinary(&expected, 20, 0, Record(20, 5000, {1, 2, 3}));
    AppendBinary(&expected, 21, 0, Record(21, 5000, {9}));
    EXPECT_EQ(state, expected);
    // Written straight into bytes: the same, whatever they held before.
    std::vector<u8> bytes(4096, 0xEE);
    d->writeBinaryDobState(&bytes);
    EXPECT_EQ(bytes, expected);

    // The state rebuilds the object on another record waiting for it, re-addressed to this host.
    PoTbufChain* chain = HostChainOfBytes(state.data(), state.size());
    HostManDira* other = host->createDira(Doid + 1);
    other->setState(DiraStateWaitingForStateRecord);
    ASSERT_EQ(other->loadDobState(chain, true), 0);
    chain->deleteMe(TBUF_HERE);
    EXPECT_TRUE(other->loadedFromSavedState());
    EXPECT_EQ(other->kind(), DiraTypeSob);
    EXPECT_EQ(other->state(), DiraStateOperating);
    TestDob* object = objectOf(Doid + 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CodeCount(object->dasps, 20), 1u);
    EXPECT_EQ(CodeCount(object->dasps, 21), 1u);
    EXPECT_EQ(other->staticRecord().zivozInetAddr, HostAddrInetAddr(host->ownHostAddress()));
    EXPECT_EQ(other->staticRecord().visible, 1u);
}

TEST_F(HostDobStateTest, BinaryReaderRefusesWhatDoesNotHoldAWholeDasp)
{
    HostManDira* d = placedSob(Doid);
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        u32 used;
        const WChar* line;
    } cases[] = {
        {"six bytes", {0, 0, 0, 20, 0, 0}, 0,
         u"zivoz::extractBinaryDasp: not enough data left for the meta data, 6 bytes left\n"},
        {"length past the end", {0, 0, 0, 20, 0, 0, 4, 20, 0, 0}, 0,
         u"zivoz::extractBinaryDasp: not enough data left for the dasp, 4 bytes neede, 3 bytes left\n"},
        {"exact", {0, 0, 0, 20, 7, 0, 3, 20, 0, 0, 1}, 10, nullptr},
        {"empty data", {0, 0, 0, 20, 7, 0, 0}, 7, nullptr},
    };
    for (const Case& c : cases) {
        TestLogCapture log;
        PiTbufBlock* block = nullptr;
        u8 version = 0;
        EXPECT_EQ(d->extractBinaryDasp(c.bytes.data(), static_cast<u32>(c.bytes.size()), &block, &version), c.used)
            << c.what;
        if (c.line != nullptr) {
            EXPECT_EQ(block, nullptr);
            std::u16string line = c.line;
            line.insert(5, u"-123456");
            EXPECT_TRUE(log.has(line)) << c.what;
        } else {
            ASSERT_NE(block, nullptr) << c.what;
            EXPECT_EQ(block->length(), c.used - 7);
            EXPECT_EQ(version, 7u);
            block->release(TBUF_HERE);
        }
    }
}

TEST_F(HostDobStateTest, BinaryStatesThatDoNotLoadApplyNothing)
{
    HostManDira* d = placedSob(Doid);
    std::vector<u8> good = BytesOf(d->makeBinaryDobState());
    // Static first with upload version 0, else the load fails.
    std::vector<u8> versioned = good;
    versioned[2 + 4] = 3;
    // The authentication record (and the other host-only codes) never come with a state.
    std::vector<u8> keyed = good;
    DobStandardDasp a{};
    a.code = DaspCodeAuthentication;
    a.authentication.sessionKey.count = 16;
    a.authentication.loggedIn = 1;
    AppendBinary(&keyed, 13, 0, Marshalled(a));
    // A cut in the last dasp.
    std::vector<u8> cut(good.begin(), good.end() - 1);
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {{"versioned static", versioned}, {"authentication", keyed}, {"cut", cut}, {"one byte", {0}}};
    u64 doid = Doid + 10;
    for (const Case& c : cases) {
        HostManDira* other = host->createDira(++doid);
        other->setState(DiraStateWaitingForStateRecord);
        PoTbufChain* chain = HostChainOfBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(other->loadDobState(chain, true), 1) << c.what;
        chain->deleteMe(TBUF_HERE);
        EXPECT_FALSE(other->loadedFromSavedState()) << c.what;
        EXPECT_EQ(other->findSlot(20) == nullptr || other->findSlot(20)->current() == nullptr, true) << c.what;
        EXPECT_EQ(other->findSlot(DaspCodeAuthentication), nullptr) << c.what;
        if (TestDob* object = other->object() ? objectOf(doid) : nullptr) {
            EXPECT_EQ(CodeCount(object->dasps, 20), 0u) << c.what;
        }
    }
}

TEST_F(HostDobStateTest, TextStateIsWrittenToTheDatabaseOnceAndReadBackIntoANewRecord)
{
    HostManDira* d = placedSob(Doid);
    d->maybeWriteToDobStateDatabase(false);
    run();
    ASSERT_TRUE(fs.hasFile(StateFile));
    // Each dasp in its printed form, the static record first in the record text form.
    DobStandardDasp retrieve{};
    retrieve.code = DaspCodeRetrieve;
    const PiTbufBlock* st = d->findSlot(0)->current();
    const std::string expected = StandardText(std::vector<u8>(st->roData(), st->roData() + st->length())) +
                                 StandardText(GlobalDasp(Triple(100, 0, 200), 0, 1)) +
                                 StandardText(LocalDasp(0, Triple(1, 2, 3), 0)) + StandardText(Marshalled(retrieve)) +
                                 "TestDob={code=20 data=" + Hex(Record(20, 5000, {1, 2, 3})) + "}\n" +
                                 "TestDob={code=21 data=" + Hex(Record(21, 5000, {9})) + "}\n";
    EXPECT_EQ(fs.fileBytes(StateFile), expected);

    // The same state again is not written again; a change is.
    fs.putFile(StateFile, "marker");
    d->maybeWriteToDobStateDatabase(false);
    run();
    EXPECT_EQ(fs.fileBytes(StateFile), "marker");
    EXPECT_TRUE(TestDob::write(d, Record(21, 5000, {10})));
    d->maybeWriteToDobStateDatabase(false);
    run();
    const std::string second = fs.fileBytes(StateFile);
    EXPECT_NE(second, "marker");

    // A new host loads the source of truth from the database.
    host->maybeDeleteDira(Doid);
    ASSERT_EQ(host->findDira(Doid), nullptr);
    host->loadSob(Doid);
    HostManDira* loaded = settle(Doid);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->state(), DiraStateOperating);
    EXPECT_EQ(loaded->kind(), DiraTypeSob);
    EXPECT_TRUE(loaded->loadedFromSavedState());
    TestDob* object = objectOf(Doid);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(CodeCount(object->dasps, 21), 1u);
    for (const TestDobReceived& r : object->dasps) {
        if (r.length != 0 && r.data[0] == 21) {
            EXPECT_EQ(r.bytes(), Record(21, 5000, {10}));
        }
    }
    EXPECT_EQ(CodeCount(object->dasps, 20), 1u);
    EXPECT_TRUE(loaded->localKnown());
}

TEST_F(HostDobStateTest, CorruptedStoredStateLeavesTheRecordFailedWithNothingApplied)
{
    HostManDira* d = placedSob(Doid);
    d->maybeWriteToDobStateDatabase(true);
    run();
    const std::string good = fs.fileBytes(StateFile);
    const size_t own = good.find("TestDob={code=20");
    ASSERT_NE(own, std::string::npos);
    host->maybeDeleteDira(Doid);
    world.stepped.clear();
    struct Case
    {
        const char* what;
        std::string stored;
        const WChar* line;
    } cases[] = {
        {"not a record", "garbage that is no dasp", u"tag=86876aa3 Dob state database corrupted doid=123456\n"},
        {"empty", "", u"tag=86876aa3 Dob state database corrupted doid=123456\n"},
        // The static record reads, a later one does not.
        {"broken later record", good.substr(0, own) + "TestDob={code=20 data=zz}",
         u"tag=43db5fc8 HostManDira::prettyParseDobState: error demarshalling dasp for doid 123456\n"},
    };
    for (const Case& c : cases) {
        fs.putFile(StateFile, c.stored);
        TestLogCapture log;
        const size_t distributed = dist.dups.size();
        host->loadSob(Doid);
        for (int i = 0; i < 100 && host->findDira(Doid) != nullptr; ++i)
            run(0.1);
        EXPECT_TRUE(log.has(c.line)) << c.what;
        // Abandoned: the record is gone, and the only dasp passed on is its empty static.
        EXPECT_EQ(host->findDira(Doid), nullptr) << c.what;
        for (size_t i = distributed; i < dist.dups.size(); ++i) {
            EXPECT_EQ(dist.dups[i].code, DaspCodeStatic) << c.what;
            DobStandardDasp s{};
            unsigned used = 0;
            ASSERT_EQ(DobStandardDaspDemarshal(dist.dups[i].bytes.data(), static_cast<u32>(dist.dups[i].bytes.size()),
                                               &s, &used),
                      Ok);
            EXPECT_TRUE(IsDeadClide(StringId(s.dStatic.clide))) << c.what;
        }
        // No object of it ever went operating.
        EXPECT_TRUE(world.stepped.empty()) << c.what;
    }
}

TEST(HostDobStateText, UploadVersionLineAndNextVersion)
{
    struct Case
    {
        const char* text;
        u32 used;
        int version;
    } cases[] = {{"uuVersion=7\n  next", 14, 7}, {"uuVersion=255", 13, 255}, {"uuVersion=256", 0, -1},
                 {"uuVersion=", 0, -1},         {"uuversion=3", 0, -1},    {"", 0, -1}};
    for (const Case& c : cases) {
        int version = 0;
        EXPECT_EQ(HostReadUuVersionLine(c.text, static_cast<u32>(std::strlen(c.text)), &version), c.used) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
    }
    EXPECT_EQ(HostNextUuVersion(1), 2);
    EXPECT_EQ(HostNextUuVersion(254), 255);
    EXPECT_EQ(HostNextUuVersion(255), 1);
}
