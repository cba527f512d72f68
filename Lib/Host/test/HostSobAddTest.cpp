// Sob add on a server host: a TestDob made a source of truth from its clide, position and edprops
// (applied through its editable face), the upload version text, and the refusals.
#include "HostManFixture.h"

#include "Host/HostDobState.h"
#include "TestEditable.h"

namespace {

constexpr u64 Doid = 5550001;

PoTbufChain* Utf16Chain(const std::u16string& text)
{
    return HostChainOfBytes(reinterpret_cast<const u8*>(text.data()), text.size() * sizeof(char16_t));
}

const std::u16string SizeSeven = u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>7</WV></WAVP></edprops>";

class HostSobAddTest : public HostManTest
{
public:
    HostSobAddTest()
    {
        position = editable.add(u"posOrDel", EdpropTypePosOrDel);
        size = editable.addInteger(u"size", 1);
        TestDobEditable = &editable;
    }
    ~HostSobAddTest() override
    {
        host->deleteAllThobs();
        TestDobEditable = nullptr;
    }
    DobStandardDaspStatic staticOf(u64 doid)
    {
        return host->findDira(doid)->staticRecord();
    }

    TestEditable editable;
    u32 position = 0;
    u32 size = 0;
};

}  // namespace

TEST_F(HostSobAddTest, NewSourceOfTruthTakesItsEdpropsAndPosition)
{
    double start = -1;
    TestLogCapture log;
    ASSERT_EQ(host->sobAdd(Doid, StringId(TestDob::Clide), 0, 10.5, 2.25, -3.0, Utf16Chain(SizeSeven), u"7,2", false,
                           &start),
              0);
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.message.rfind(u"zivoz: sobAdd( 5550001, \"TestDob\", pos( 10.50000, 2.25000, -3.00000), edprops 0x",
                                     0) == 0;
    EXPECT_TRUE(logged);
    HostManDira* d = host->findDira(Doid);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind(), DiraTypeSob);
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_TRUE(d->added());
    EXPECT_TRUE(d->persistent());
    EXPECT_FALSE(d->transient());
    EXPECT_GE(start, 0.0);
    // The static record: this host, visible, the version text's numbers.
    const DobStandardDaspStatic s = staticOf(Doid);
    EXPECT_EQ(StringId(s.clide), StringId(TestDob::Clide));
    EXPECT_EQ(s.zivozInetAddr, Ip(10, 0, 0, 1));
    EXPECT_EQ(s.zivozPort, OwnPort);
    EXPECT_EQ(s.visible, 1u);
    EXPECT_EQ(s.uuVersion, 7u);
    // The record keeps pending as one bit: set.
    EXPECT_EQ(s.uuPending, 1u);
    // The edprops reached the object, and its position is the one given.
    EXPECT_EQ(editable.edprop(size).value.integerRange, 7);
    const EdpropPosOrDel& p = editable.edprop(position).value.posOrDel;
    EXPECT_EQ(p.posMode, 0u);
    EXPECT_DOUBLE_EQ(p.position.x(), 10.5);
    EXPECT_DOUBLE_EQ(p.position.y(), 2.25);
    EXPECT_DOUBLE_EQ(p.position.z(), -3.0);
    // Its dasps went to the distributor.
    EXPECT_GE(dist.count(HostDupDasp, DaspCodeStatic), 1u);

    // A second add of a running source of truth changes nothing and answers 0.
    editable.edprop(size).value.integerRange = 3;
    double again = -1;
    TestLogCapture second;
    EXPECT_EQ(host->sobAdd(Doid, StringId(TestDob::Clide), 0, 0, 0, 0, Utf16Chain(SizeSeven), nullptr, true, &again), 0);
    EXPECT_TRUE(second.has(u"zivoz::sobAdd( 5550001 ), ignoring, since already an operatingOrMigratingOut Sob\n"));
    EXPECT_EQ(editable.edprop(size).value.integerRange, 3);
    EXPECT_DOUBLE_EQ(again, start);
}

TEST_F(HostSobAddTest, CarriedSourceOfTruthIsPlacedOnItsCarrier)
{
    ASSERT_EQ(host->sobAdd(Doid, StringId(TestDob::Clide), 4242, 0, 0, 0, Utf16Chain(SizeSeven), nullptr, true,
                           nullptr),
              0);
    HostManDira* d = host->findDira(Doid);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->transient());
    EXPECT_FALSE(d->persistent());
    const EdpropPosOrDel& p = editable.edprop(position).value.posOrDel;
    EXPECT_EQ(p.posMode, 3u);
    EXPECT_EQ(p.posDelegate, 4242u);
    // No version text: version 1, nothing pending.
    EXPECT_EQ(staticOf(Doid).uuVersion, 1u);
    EXPECT_EQ(staticOf(Doid).uuPending, 0u);
}

TEST_F(HostSobAddTest, RefusalsLeaveNoSourceOfTruth)
{
    struct Case
    {
        const char* what;
        std::u16string edprops;
        const WChar* line;
    } cases[] = {
        {"not XML", u"<edprops><WAVP", u"tag=c37529e5 zivoz::sobAdd( 5550001 ), error, unparsable edprops were passed in\n"},
        {"no edprop applies", u"<edprops><WAVP><WA>/nothing</WA><WAT>I</WAT><WV>7</WV></WAVP></edprops>",
         u"zivoz::sobAdd( 5550001 ), diraDiedWhileStarting, error, no WAVPs found in edprops, aborting\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture log;
        EXPECT_EQ(host->sobAdd(Doid, StringId(TestDob::Clide), 0, 1, 2, 3, Utf16Chain(c.edprops), u"1,0", false,
                               nullptr),
                  1)
            << c.what;
        EXPECT_TRUE(log.has(c.line)) << c.what;
        EXPECT_EQ(host->findDira(Doid), nullptr) << c.what;
    }
    // A clide no factory knows.
    TestLogCapture log;
    EXPECT_EQ(host->sobAdd(Doid, StringId(u"NoSuchClide"), 0, 1, 2, 3, Utf16Chain(SizeSeven), nullptr, false, nullptr),
              1);
    EXPECT_TRUE(log.has(u"zivoz::sobAdd( 5550001 ), diraDiedWhileStarting, dira died during setupDira\n"));
}

TEST(HostUuVersionText, TwoUnsignedNumbersAndNothingElse)
{
    struct Case
    {
        const WChar* text;
        bool read;
        u32 version, pending;
    } cases[] = {
        {u"7,2", true, 7, 2},     {u"0,2", true, 1, 2},   {u"300,1", true, 1, 1},  {u"255,0", true, 255, 0},
        {u"0x10,010", true, 16, 8}, {u"7", false, 1, 0},  {u"7,2x", false, 1, 0}, {u"7, 2", false, 1, 0},
        {u",2", false, 1, 0},     {u"-1,2", false, 1, 0}, {u"", false, 1, 0},      {nullptr, false, 1, 0},
    };
    for (const Case& c : cases) {
        u32 version = 99, pending = 99;
        EXPECT_EQ(HostParseUuVersionText(c.text, &version, &pending), c.read);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(pending, c.pending);
    }
}

TEST_F(HostSobAddTest, UploadVersionFollowsChangesOfUserUploadDasps)
{
    ASSERT_EQ(host->sobAdd(Doid, StringId(TestDob::Clide), 0, 1, 2, 3, Utf16Chain(SizeSeven), u"254,0", false, nullptr),
              0);
    HostManDira* d = host->findDira(Doid);
    run();
    EXPECT_EQ(staticOf(Doid).uuVersion, 254u);
    EXPECT_FALSE(d->uploadVersionTimerRunning());
    // A user-upload dasp changes: pending, and a new version 600 s later.
    d->setDaspDistType(30, DaspDistTypeUserUpload);
    ASSERT_TRUE(TestDob::write(d, Record(30, 5000, {1, 2})));
    EXPECT_EQ(staticOf(Doid).uuPending, 1u);
    EXPECT_TRUE(d->uploadVersionTimerRunning());
    const size_t sent = dist.count(HostDupDasp, 30);
    for (int i = 0; i < 599; ++i)
        run(1.0);
    EXPECT_EQ(staticOf(Doid).uuVersion, 254u);
    run(1.5);
    EXPECT_EQ(staticOf(Doid).uuVersion, 255u);
    EXPECT_EQ(staticOf(Doid).uuPending, 0u);
    // The dasp carries the new version in the byte after its code, and went out again.
    EXPECT_EQ(DobDaspUuVersionFromBlock(d->findSlot(30)->current()), 255u);
    EXPECT_EQ(dist.count(HostDupDasp, 30), sent + 1);
    // After 255 comes 1.
    ASSERT_TRUE(TestDob::write(d, Record(30, 5000, {3, 4})));
    d->startUploadVersionTimer(0);
    run();
    EXPECT_EQ(staticOf(Doid).uuVersion, 1u);
    EXPECT_EQ(DobDaspUuVersionFromBlock(d->findSlot(30)->current()), 1u);
}
