// The host tells the user-uploaded dob manager of the operating objects whose records it receives:
// user-uploaded ones with a known position are noted, others are forgotten.
#include "HostManFixture.h"

#include "HostApi/PixUuDobMan.h"

#include <set>
#include <string>
#include <vector>

namespace {

struct RecordingUuDobMan final : PixUuDobMan
{
    bool isLocallyVisible(u64 doid) override { return visible.count(doid) != 0; }
    void setDistributor(PixDobDupSink* sink) override { distributors.push_back(sink); }
    PixDobDupSource* stateProviderFace() override { return nullptr; }
    void setPilotPosition(const Triple&) override {}
    void checkVisibility() override {}
    void reloadUuDobDir() override { ++reloads; }
    void copyAllUuDobs(const std::function<void()>&) override {}
    void noteUuDob(u64 doid, const StringId& clide, const Triple& position, double radius, u32 uuVersion,
                   u32 visClass) override
    {
        noted.push_back({doid, std::u16string(clide.chars()), position, radius, uuVersion, visClass});
    }
    void forgetUuDob(u64 doid) override { forgotten.push_back(doid); }

    struct Note
    {
        u64 doid;
        std::u16string clide;
        Triple position;
        double radius;
        u32 uuVersion;
        u32 visClass;
    };
    std::vector<Note> noted;
    std::vector<u64> forgotten;
    std::vector<PixDobDupSink*> distributors;
    std::set<u64> visible;
    int reloads = 0;
};

std::vector<u8> UploadedStatic(bool uploaded)
{
    DobStandardDasp r{};
    unsigned used = 0;
    const std::vector<u8> plain = StaticDasp(TestDob::Clide, SobHost, true);
    DobStandardDaspDemarshal(plain.data(), static_cast<u32>(plain.size()), &r, &used);
    r.dStatic.uuVersion = 3;
    r.dStatic.visClass = 5;
    r.dStatic.isUuDob = uploaded ? 1 : 0;
    return Marshalled(r);
}

class HostUuDobReportTest : public HostManTest
{
public:
    HostUuDobReportTest() { host->setUuDobManager(&manager); }
    ~HostUuDobReportTest() override { host->deleteAllThobs(); }

    HostManDira* clone(u64 doid, bool uploaded)
    {
        host->receiveDup(MakeDup(doid, HostDupDasp, UploadedStatic(uploaded)));
        run();
        run();
        HostManDira* d = host->findDira(doid);
        EXPECT_EQ(d->state(), DiraStateOperating);
        return d;
    }
    RecordingUuDobMan manager;
};

TEST_F(HostUuDobReportTest, AnUploadedObjectIsNotedOnceItsPositionIsKnown)
{
    EXPECT_EQ(host->uuDobManager(), &manager);
    HostManDira* d = clone(501, true);
    // No position yet: nothing to note.
    EXPECT_TRUE(manager.noted.empty());
    const Triple at(100, 6000000, 50);
    host->receiveDup(MakeDup(501, HostDupDasp, GlobalDasp(at, 0, 1)));
    host->receiveDup(MakeDup(501, HostDupDasp, LocalDasp(0, Triple(2, 0, 0), 0)));
    ASSERT_FALSE(manager.noted.empty());
    const RecordingUuDobMan::Note& n = manager.noted.back();
    EXPECT_EQ(n.doid, 501u);
    EXPECT_EQ(n.clide, std::u16string(TestDob::Clide));
    EXPECT_EQ(n.uuVersion, 3u);
    EXPECT_EQ(n.visClass, 5u);
    DiraPosition expected;
    ASSERT_EQ(d->determinePosition(&expected), 0);
    EXPECT_EQ(n.position.x(), expected.position.x());
    EXPECT_EQ(n.position.y(), expected.position.y());
    EXPECT_EQ(n.radius, d->viewRadius());
    EXPECT_TRUE(manager.forgotten.empty());
}

TEST_F(HostUuDobReportTest, AnObjectNotUploadedIsForgottenAndOtherRecordsSayNothing)
{
    clone(502, false);
    host->receiveDup(MakeDup(502, HostDupDasp, GlobalDasp(Triple(0, 6000000, 0), 0, 1)));
    ASSERT_FALSE(manager.forgotten.empty());
    EXPECT_EQ(manager.forgotten.back(), 502u);
    EXPECT_TRUE(manager.noted.empty());
    // A record other than static or position tells the manager nothing.
    const size_t before = manager.forgotten.size();
    host->receiveDup(MakeDup(502, HostDupDasp, Record(40, 1, {1, 2, 3})));
    EXPECT_EQ(manager.forgotten.size(), before);
    // Without a manager nothing is told.
    host->setUuDobManager(nullptr);
    host->receiveDup(MakeDup(502, HostDupDasp, GlobalDasp(Triple(0, 6000000, 0), 0, 1)));
    EXPECT_EQ(manager.forgotten.size(), before);
}

TEST_F(HostUuDobReportTest, SettingAPilotReloadsTheDirectory)
{
    host->setPilotDoid(0);
    EXPECT_EQ(manager.reloads, 0);
    host->setPilotDoid(900);
    EXPECT_EQ(manager.reloads, 1);
    host->setUuDobManager(nullptr);
    host->setPilotDoid(901);
    EXPECT_EQ(manager.reloads, 1);
}

TEST_F(HostUuDobReportTest, TheManagerGetsTheUuDobManConnectionAndFeedsOnlyWhatItShows)
{
    // Set while operating: the record is made at once (host id 0, layer -1, path unknown) and its
    // face handed to the manager, once.
    const HostSectorRecord* record = host->sectors().findUuDobMan();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, HostSectorUuDobMan);
    EXPECT_EQ(record->hostId, 0u);
    EXPECT_EQ(record->layer, -1);
    EXPECT_EQ(record->pathLength, HostSectorPathUnknown);
    ASSERT_EQ(manager.distributors.size(), 1u);
    PixDobDupSink* sink = manager.distributors[0];
    EXPECT_EQ(sink, host->uuDobManSectorSink());
    RecordingSource source;
    sink->setDupSource(&source);
    EXPECT_EQ(record->dupSource, &source);

    // A clone no connection feeds: the manager's dups reach it only while the manager shows it.
    HostManDira* d = clone(703, true);
    EXPECT_EQ(d->deliveringSector(), nullptr);
    const Triple at(10, 6000000, 5);
    sink->receiveDup(MakeDup(703, HostDupDasp, GlobalDasp(at, 0, 1)));
    EXPECT_EQ(d->deliveringSector(), nullptr);
    manager.visible.insert(703);
    sink->receiveDup(MakeDup(703, HostDupDasp, GlobalDasp(at, 0, 1)));
    EXPECT_EQ(d->deliveringSector(), record);
    // Its "not visible" static record takes it off the connection.
    sink->receiveDup(MakeDup(703, HostDupDasp, StaticDasp(u"", 0, false)));
    EXPECT_EQ(d->deliveringSector(), nullptr);

    // Setting the manager again hands the same record; removing it keeps the record.
    host->setUuDobManager(nullptr);
    host->setUuDobManager(&manager);
    EXPECT_EQ(manager.distributors.size(), 2u);
    EXPECT_EQ(host->sectors().findUuDobMan(), record);
    sink->setDupSource(nullptr);
}

}  // namespace
