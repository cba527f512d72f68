// The host tells the user-uploaded dob manager of the operating objects whose records it receives:
// user-uploaded ones with a known position are noted, others are forgotten.
#include "HostManFixture.h"

#include "HostApi/PixUuDobMan.h"

#include <string>
#include <vector>

namespace {

struct RecordingUuDobMan final : PixUuDobMan
{
    bool isLocallyVisible(u64) override { return false; }
    void setDistributor(PixDobDupSink*) override {}
    void setPilotPosition(const Triple&) override {}
    void checkVisibility() override {}
    void reloadUuDobDir() override { ++reloads; }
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

}  // namespace
