// The object host on a virtual clock for the host's tests: a server host with a recording
// distributor and fact sender, and helpers that make operating clones and sources of truth.
#pragma once

#include "Host/HostMan.h"
#include "Dob/DobFunctions.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Dob/DobPosition.h"
#include "Fact/PoxFactSender.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "SysStat/PixSysStat.h"
#include "HostFakes.h"
#include "TestDob.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Packs the first octet into the lowest byte: Ip(1, 2, 3, 4) gives 0x04030201, which a
// little-endian machine stores in network order.
constexpr u32 Ip(u32 a, u32 b, u32 c, u32 d) { return a | (b << 8) | (c << 16) | (d << 24); }
constexpr u16 OwnPort = InetPortToNet(7000);
constexpr u64 SobHost = MakeHostAddr(Ip(10, 0, 0, 2), InetPortToNet(7001));

// A copy of a received dup that owns its bytes, so tests can read them after the payload block was
// released.
struct Dup
{
    u64 doid;
    int dupType;
    u32 code;
    u32 distType;
    std::vector<u8> bytes;
};

// Takes over the payload of each dup it receives: the bytes are copied first, then the block is
// released once. Digests and the dup source are noted, and resend requests are ignored.
struct RecordingSink final : PixDobDupSink
{
    std::vector<Dup> dups;
    PixDobDupSource* source = nullptr;
    std::vector<std::pair<u64, u32>> digestsNoted;
    void receiveDup(DobDup dup) override
    {
        dups.push_back({dup.doid, dup.dupType, dup.recordCode, dup.distType,
                        std::vector<u8>(dup.payload->roData(), dup.payload->roData() + dup.payload->length())});
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64 doid, u32 code, u32, u64) override { digestsNoted.push_back({doid, code}); }
    void setDupSource(PixDobDupSource* s) override { source = s; }
    void resendDasps(u64, bool) override {}
    size_t count(int type, u32 code) const
    {
        size_t n = 0;
        for (const Dup& d : dups)
            n += d.dupType == type && d.code == code;
        return n;
    }
};

// Stands in for a sector connection's dup source.
struct RecordingSource final : PixDobDupSource
{
    std::vector<std::pair<u64, u32>> digestErrors;
    std::vector<u64> allDaspRequests;
    // (code, type) of each distribution type told, and (code, bytes) of each dasp handed over.
    std::vector<std::pair<u32, u32>> distTypes;
    std::vector<std::pair<u32, std::vector<u8>>> replaced;
    void setDaspDistType(u64, u32 code, u32 type) override { distTypes.push_back({code, type}); }
    void onCcDaspDigestError(u64 doid, u32 code) override { digestErrors.push_back({doid, code}); }
    void onUuVersionError(u64, u32) override {}
    void sendDoidDaspsToSink(u64 doid, PixDobDupSink*, bool) override { allDaspRequests.push_back(doid); }
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink*, bool) override {}
    // The block is this call's to release, which has to wait until its bytes are copied out.
    void replaceDasp(u64, u32 code, PiTbufBlock* block) override
    {
        replaced.push_back({code, std::vector<u8>(block->roData(), block->roData() + block->length())});
        block->release(TBUF_HERE);
    }
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }
};

struct Fact
{
    u64 doid;
    std::u16string service, handler, query;
};

// Records the facts sent to a dob's home; the other two kinds are dropped without a trace.
struct RecordingFacts final : PixFactSender
{
    std::vector<Fact> facts;
    void sendFact(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    void sendFactToZivoz(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    void sendFactToDobHome(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        // A missing query value becomes empty text, since a string can't be built from null: with
        // doid 70 and no authDoid the text is doid=70&authDoid=.
        facts.push_back({doid, service, handler,
                         std::u16string(u"doid=") + (query->value(u"doid") ? query->value(u"doid") : u"") +
                             u"&authDoid=" + (query->value(u"authDoid") ? query->value(u"authDoid") : u"")});
    }
};

inline std::vector<u8> StaticDasp(const WChar* clide, u64 ihost, bool visible)
{
    return TestDobStaticDasp(clide, ihost, visible);
}

// An object's own record: its code, then the 12-bit step, then the payload bytes.
inline std::vector<u8> Record(u32 code, u64 step, std::vector<u8> payload)
{
    // Keeps the low byte of code, so it serves one-byte codes; 0x8620 would come out as 0x20. The
    // two zero bytes make room for the step, which is written in last, once the record has its
    // full length.
    std::vector<u8> out{static_cast<u8>(code), 0, 0};
    out.insert(out.end(), payload.begin(), payload.end());
    DobSetStepNumber(out.data(), static_cast<u32>(out.size()), step);
    return out;
}

// The record code is read from the payload itself, so the block has to be made first. The block
// travels with the dup, and the sink that receives the dup releases it.
inline DobDup MakeDup(u64 doid, int type, const std::vector<u8>& bytes, u64 authDoid = 0, bool forwarded = false)
{
    DobDup dup;
    dup.sourceHostAddress = SobHost;
    dup.doid = doid;
    dup.dupType = type;
    dup.authDoid = authDoid;
    dup.forwarded = forwarded;
    dup.payload = block(bytes);
    dup.recordCode = DobDaspCodeFromBlock(dup.payload);
    return dup;
}

// The host borrows vq, world, dist and facts, which are members and thus still alive when the
// destructor body deletes the host. A test that ends the host itself sets host to null, which
// makes that delete do nothing.
class HostManTest : public ::testing::Test
{
public:
    HostManTest()
    {
        FidEnableFidsInThread();
        host = NewHostMan();
        host->setName(u"zivoz");
        host->setEventQueue(vq.queue());
        host->setWorld(&world);
        host->setDistributor(&dist);
        host->setOwnHostAddress(Ip(10, 0, 0, 1), OwnPort);
        host->setFactSender(&facts);
        host->setServerRole(true);
        host->setNoStartSpacing(true);
        // Going operating is the point at which a host settles open values such as its key
        // directory, so it comes after the setters.
        host->setRunMode(RunModeOperating);
    }
    ~HostManTest() override { delete host; }

    void run(double seconds = 0.01) { vq.advance(seconds); }

    // An operating clone of doid whose source of truth is at SobHost.
    HostManDira* operatingClob(u64 doid)
    {
        // The static dasp names SobHost rather than this host as the source of truth, which is
        // what makes the record a clone.
        host->receiveDup(MakeDup(doid, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true)));
        run();
        run();
        HostManDira* d = host->findDira(doid);
        EXPECT_EQ(d->state(), DiraStateOperating);
        EXPECT_EQ(d->kind(), DiraTypeClob);
        return d;
    }
    // Precondition: doid has a record, and its object is a TestDob.
    TestDob* objectOf(u64 doid) { return static_cast<TestDob*>(host->findDira(doid)->object()); }
    // A local object of doid made a source of truth.
    HostManDira* operatingSob(u64 doid, bool ready = true)
    {
        auto* object = static_cast<TestDob*>(world.newDira(StringId(TestDob::Clide), u"TestDob:local"));
        // Set before addDira, so the value is in place when run() lets the host work on the
        // object. The state isn't asserted here, unlike in operatingClob, so a caller passing
        // false can look at the record as it stands.
        object->ready = ready;
        host->addDira(object, doid, StringId(TestDob::Clide));
        run();
        return host->findDira(doid);
    }
    static size_t CodeCount(const TestDobLog& got, u8 code)
    {
        size_t n = 0;
        // Compares the first byte alone, so 0x86 also counts records whose longer codes start with
        // it; empty ones are ruled out before data[0] is read.
        for (const TestDobReceived& r : got)
            n += r.length != 0 && r.data[0] == code;
        return n;
    }

    // The host's periodic events and the polls of many records.
    VirtualQueue vq{1000.0, 1024};
    TestWorld world;
    RecordingSink dist;
    RecordingFacts facts;
    HostMan* host = nullptr;
};

inline std::vector<u8> Marshalled(const DobStandardDasp& r)
{
    std::vector<u8> out(256);
    // The buffer starts at 256 bytes, the limit given to the marshaller, and is cut to the length
    // it returns.
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

// A global position dasp whose frame is set at the position.
inline std::vector<u8> GlobalDasp(const Triple& at, u32 parity, u32 layer)
{
    DobRefFrame frame;
    frame.setFromPos(at);
    DobStandardDasp r{};
    r.code = 1;
    r.global.globalPos = frame.getDobGlobalPos();
    r.global.globalParity = parity;
    r.global.globalLayer = layer;
    return Marshalled(r);
}

// Mode 1 puts the offset in hidden.localPos, any other mode in outAndAbout.localPos. The carrier
// counts for modes 2 and 3: LocalDasp(2, offset, 70) sets carriedAndOut to 70 and carriedAndHidden
// to 0, while mode 1 drops it.
inline std::vector<u8> LocalDasp(u32 mode, const Triple& offset, u64 carrier, u32 parity = 0)
{
    DobStandardDasp r{};
    r.code = 2;
    r.local.globalParity = parity;
    r.local.posMode = mode;
    DobLocalPos& p = mode == 1 ? r.local.hidden.localPos : r.local.outAndAbout.localPos;
    p = {offset.x(), offset.y(), offset.z()};
    r.local.carriedAndOut = mode == 2 ? carrier : 0;
    r.local.carriedAndHidden = mode == 3 ? carrier : 0;
    return Marshalled(r);
}


}  // namespace
