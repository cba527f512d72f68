// Dasps whose codes are two or three bytes long (an object's embedded parts, such as a game kit
// and the experiences of its pieces): the record keeps them in their own slots, distributes them,
// hands them to a new viewer, carries them in its dob state and hands them back to its object by
// code mask.
#include "HostManFixture.h"

#include "Tbuf/PoTbufChain.h"

#include <algorithm>

namespace {

constexpr u64 Doid = 70;
// A kit record embedded under member 0x86 (code 0x8620) and records of the experiences in the
// kit's slots 0 and 1 (codes 0x86829005 and 0x86829105): each code's bytes, a zero step, then one
// payload byte.
const std::vector<u8> KitDasp{0x86, 0x20, 0x00, 0x00, 7};
const std::vector<u8> FirstExperienceDasp{0x86, 0x82, 0x90, 0x05, 0x00, 0x00, 1};
const std::vector<u8> SecondExperienceDasp{0x86, 0x82, 0x91, 0x05, 0x00, 0x00, 2};
constexpr u32 KitCode = 0x8620;
constexpr u32 FirstExperienceCode = 0x86829005;
constexpr u32 SecondExperienceCode = 0x86829105;
// The mask and values with which an experience asks for its own records again.
constexpr u32 ExperienceMask = 0xFFFF00;
constexpr u32 FirstExperienceValue = 0x829000;
constexpr u32 SecondExperienceValue = 0x829100;

std::vector<std::vector<u8>> Received(const TestDobLog& log, size_t from)
{
    std::vector<std::vector<u8>> out;
    for (size_t i = from; i < log.size(); ++i)
        out.push_back(log[i].bytes());
    return out;
}

std::vector<u8> SlotBytes(const HostManDira* d, u32 code)
{
    const HostDaspState* s = d->findSlot(code);
    if (s == nullptr || s->current() == nullptr)
        return {};
    return std::vector<u8>(s->current()->roData(), s->current()->roData() + s->current()->length());
}

class HostLongCodeDaspTest : public HostManTest
{
public:
    ~HostLongCodeDaspTest() override { host->deleteAllThobs(); }

    // A source of truth whose object wrote the kit record and both experience records.
    HostManDira* sobWithKitRecords()
    {
        HostManDira* d = operatingSob(Doid);
        EXPECT_TRUE(TestDob::write(d, KitDasp));
        EXPECT_TRUE(TestDob::write(d, FirstExperienceDasp));
        EXPECT_TRUE(TestDob::write(d, SecondExperienceDasp));
        return d;
    }
};

}  // namespace

TEST_F(HostLongCodeDaspTest, AnObjectsLongCodedDaspsAreKeptAndDistributedOnce)
{
    HostManDira* d = sobWithKitRecords();
    EXPECT_EQ(SlotBytes(d, KitCode), KitDasp);
    EXPECT_EQ(SlotBytes(d, FirstExperienceCode), FirstExperienceDasp);
    EXPECT_EQ(SlotBytes(d, SecondExperienceCode), SecondExperienceDasp);
    ASSERT_NE(d->findSlot(KitCode), nullptr);
    EXPECT_EQ(d->findSlot(KitCode)->code, static_cast<int>(KitCode));
    // The same bytes again are not distributed again.
    EXPECT_TRUE(TestDob::write(d, FirstExperienceDasp));
    EXPECT_EQ(dist.count(HostDupDasp, KitCode), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, FirstExperienceCode), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, SecondExperienceCode), 1u);
    // A one-byte code that shares a long code's last byte has a slot of its own.
    EXPECT_EQ(d->findSlot(5), nullptr);
    EXPECT_EQ(d->findSlot(0x20), nullptr);
}

TEST_F(HostLongCodeDaspTest, ResendByMaskHandsTheObjectOnlyTheMatchingRecords)
{
    HostManDira* d = sobWithKitRecords();
    TestDob* object = objectOf(Doid);
    struct Case
    {
        u32 mask, value;
        std::vector<std::vector<u8>> expected;
    };
    const Case cases[] = {
        {ExperienceMask, FirstExperienceValue, {FirstExperienceDasp}},
        {ExperienceMask, SecondExperienceValue, {SecondExperienceDasp}},
        {ExperienceMask, 0x829200, {}},
        {0xFFFF, KitCode, {KitDasp}},
    };
    for (const Case& c : cases) {
        const size_t before = object->dasps.size();
        d->resendDasps(c.mask, c.value);
        EXPECT_EQ(Received(object->dasps, before), c.expected) << std::hex << c.mask << " " << c.value;
    }
    // Mask 0: every kept record but the host's own (codes 10 to 13), the long-coded ones among them.
    const size_t before = object->dasps.size();
    d->resendDasps(0, 0);
    const std::vector<std::vector<u8>> all = Received(object->dasps, before);
    for (const std::vector<u8>& bytes : {KitDasp, FirstExperienceDasp, SecondExperienceDasp})
        EXPECT_EQ(std::count(all.begin(), all.end(), bytes), 1);
}

TEST_F(HostLongCodeDaspTest, ANewViewerGetsTheLongCodedDasps)
{
    sobWithKitRecords();
    RecordingSink viewer;
    host->sendDoidDaspsToSink(Doid, &viewer, false);
    EXPECT_EQ(viewer.count(HostDupDasp, KitCode), 1u);
    EXPECT_EQ(viewer.count(HostDupDasp, FirstExperienceCode), 1u);
    EXPECT_EQ(viewer.count(HostDupDasp, SecondExperienceCode), 1u);
    for (const Dup& dup : viewer.dups)
        if (dup.code == FirstExperienceCode)
            EXPECT_EQ(dup.bytes, FirstExperienceDasp);
}

TEST_F(HostLongCodeDaspTest, AClonesLongCodedDaspsAreKeptAndHandedBackByMask)
{
    HostManDira* d = operatingClob(Doid);
    host->receiveDup(MakeDup(Doid, HostDupDasp, KitDasp));
    host->receiveDup(MakeDup(Doid, HostDupDasp, FirstExperienceDasp));
    EXPECT_EQ(SlotBytes(d, KitCode), KitDasp);
    EXPECT_EQ(SlotBytes(d, FirstExperienceCode), FirstExperienceDasp);
    TestDob* object = objectOf(Doid);
    const size_t before = object->dasps.size();
    d->resendDasps(ExperienceMask, FirstExperienceValue);
    EXPECT_EQ(Received(object->dasps, before), std::vector<std::vector<u8>>{FirstExperienceDasp});
}

TEST_F(HostLongCodeDaspTest, TheBinaryDobStateCarriesLongCodesInTableOrder)
{
    HostManDira* d = sobWithKitRecords();
    // Another two-byte code above the kit's: the table puts it after the kit's longer codes.
    const std::vector<u8> other{0x87, 0x05, 0x00, 0x00, 3};
    ASSERT_TRUE(TestDob::write(d, other));
    PoTbufChain* chain = d->makeBinaryDobState();
    std::vector<u8> state(chain->chainLength());
    chain->copyChainData(0, state.data(), chain->chainLength());
    // The codes of the entries after the two flag bytes: 32 bits, a version byte, 16-bit length.
    std::vector<u32> codes;
    for (size_t at = 2; at + 7 <= state.size();) {
        codes.push_back(u32(state[at]) << 24 | u32(state[at + 1]) << 16 | u32(state[at + 2]) << 8 | state[at + 3]);
        at += 7 + (size_t(state[at + 5]) << 8 | state[at + 6]);
    }
    const std::vector<u32> expected{0, 9, KitCode, FirstExperienceCode, SecondExperienceCode, 0x8705};
    EXPECT_EQ(codes, expected);

    // Loaded on another record, the object gets them again.
    HostManDira* next = host->createDira(Doid + 1);
    next->setState(DiraStateWaitingForStateRecord);
    ASSERT_EQ(next->loadDobState(chain, true), 0);
    chain->deleteMe(TBUF_HERE);
    EXPECT_EQ(SlotBytes(next, SecondExperienceCode), SecondExperienceDasp);
    const std::vector<std::vector<u8>> got = Received(objectOf(Doid + 1)->dasps, 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), FirstExperienceDasp), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), KitDasp), 1);
}
