// The cluster object: what it makes going Operating, its address check, its state databases and
// its lookups without the services behind them.
#include "DnsPeers.h"

#include "Dns/PiDnsResolver.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsClock.h"
#include "Sec/PiSectorMap.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "Tns/PixTnsResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class DobClusterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zamta-cluster-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(dir);
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        cluster = NewDobCluster();
        cluster->setName(u"Test");
        const std::string d = dir.string();
        cluster->setConfigDirectory(std::u16string(d.begin(), d.end()).c_str());
        cluster->setEnvironment(env);
        cluster->setInetStack(loop.stack);
        cluster->setEventQueue(loop.queue.queue());
    }
    void TearDown() override
    {
        cluster->deleteMe();
        envStore->deleteMe();
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& text) { std::ofstream(dir / "clusterconf.dob") << text; }
    static bool logged(const TestLogCapture& log, const std::u16string& part)
    {
        for (const auto& l : log.lines)
            if (l.message.find(part) != std::u16string::npos)
                return true;
        return false;
    }

    std::filesystem::path dir;
    DnsLoop loop;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    PoxDobCluster* cluster = nullptr;
};

struct SectorOutcome final : PixDobClusterSectorUser
{
    void onDobClusterSectorFound(u32 h, int l) override
    {
        ++reports;
        host = h;
        layer = l;
    }
    void onDobClusterSectorFailed(const WChar* e) override
    {
        ++reports;
        error = e;
    }
    int reports = 0;
    u32 host = 99;
    int layer = 99;
    std::u16string error;
};

struct StateOutcome final : PixDobStateDatabaseUser
{
    void onDobStateReadComplete(PixRequest*, u64, PoTbufChain*) override { ++reports; }
    void onDobStateReadFailed(PixRequest*, u64 d, const WChar* e) override
    {
        ++reports;
        doid = d;
        error = e;
    }
    void onDobStateWriteComplete(PixRequest*, u64) override { ++reports; }
    void onDobStateWriteFailed(PixRequest*, u64 d, const WChar* e) override
    {
        ++reports;
        doid = d;
        error = e;
    }
    int reports = 0;
    u64 doid = 0;
    std::u16string error;
};

}  // namespace

TEST_F(DobClusterTest, RegistersItsAddressCheckWithTheEnvironment)
{
    EXPECT_EQ(GetDobClusterAddrValidator(env), cluster->addrValidator());
    EXPECT_EQ(cluster->runMode(), RunModeReboot);
}

TEST_F(DobClusterTest, LocalResolverAddressSendsLookupsToTheUpdater)
{
    DnsCaptureServer updater(loop);
    ASSERT_TRUE(updater.bound);
    const std::u16string updaterText = HostAddrString(updater.hostAddr(), true);
    write("DnsServer named\nDnsResolverAddr 127.0.0.1:53\nDnsUpdaterAddr " +
          std::string(updaterText.begin(), updaterText.end()) + "\nDnsPostfix \".\"\n");
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeOperating);
    EXPECT_EQ(cluster->runMode(), RunModeOperating);
    EXPECT_EQ(cluster->dnsLookupServerAddr(), updater.hostAddr());
    ASSERT_NE(cluster->dnsLookupService(), nullptr);
    ASSERT_NE(cluster->tnsResolver(), nullptr);
    ASSERT_NE(cluster->tnsUpdater(), nullptr);
    DnsOutcome outcome;
    PixRequest* request = cluster->dnsLookupService()->newSingleResultDnsRequest(u"host.example", &outcome, DnsTypeA);
    request->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return !updater.datagrams.empty(); }));
    EXPECT_NE(updater.datagrams[0].find("\x04host\x07" "example"), std::string::npos);
    request->cancelRequest();
}

TEST_F(DobClusterTest, OtherResolverAddressIsKept)
{
    write("DnsServer named\nDnsResolverAddr 10.1.2.3:53\nDnsUpdaterAddr 10.1.2.4:53\n");
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeOperating);
    EXPECT_EQ(cluster->dnsLookupServerAddr(), ParseHostAddr(u"10.1.2.3:53"));
}

TEST_F(DobClusterTest, MissingAddressesOrTypeMakeNoNameService)
{
    const struct {
        const char* text;
        const char16_t* line;
        bool lookupService;
    } cases[] = {
        {"", u"no dns server type specified.  This is either ", false},
        {"DnsServer named\nDnsUpdaterAddr 10.1.2.4:53\n", u"could not get lookup host addr from conf file", false},
        {"DnsServer named\nDnsResolverAddr 10.1.2.3:53\n", u"could not get update host addr from conf file", false},
    };
    for (const auto& c : cases) {
        PoxDobCluster* fresh = NewDobCluster();
        const std::string d = dir.string();
        fresh->setConfigDirectory(std::u16string(d.begin(), d.end()).c_str());
        fresh->setInetStack(loop.stack);
        fresh->setEventQueue(loop.queue.queue());
        fresh->setNoSectorMap(true);
        write(c.text);
        TestLogCapture log(u"DobCluster");
        fresh->setRunMode(RunModeOperating);
        EXPECT_TRUE(logged(log, c.line)) << c.text;
        EXPECT_EQ(fresh->tnsResolver(), nullptr) << c.text;
        EXPECT_EQ(fresh->tnsUpdater(), nullptr) << c.text;
        EXPECT_EQ(fresh->dnsLookupService() != nullptr, c.lookupService) << c.text;
        EXPECT_EQ(fresh->dnsLookupServerAddr(), 0u) << c.text;
        fresh->deleteMe();
    }
}

TEST_F(DobClusterTest, SectorMapsByType)
{
    PoxHashingEnvironment* other = NewHashingEnvironment();
    int dummy = 0;
    other->environment()->setVariable(StringId(u"sectorMap"), &dummy);
    const struct {
        const char* type;
        bool made;
        const char16_t* line;
    } cases[] = {
        {"single", true, nullptr},
        {"Single", true, nullptr},
        {"grid", false, u"Test: error, grid sector map is not supported"},
        {"hexagonal", false, u"Test: error, bad sector map type, hexagonal"},
    };
    for (const auto& c : cases) {
        PoxDobCluster* fresh = NewDobCluster();
        fresh->setName(u"Test");
        fresh->setEnvironment(other->environment());
        fresh->useSingleSectorMap(7, 0x12345678);
        fresh->setSectorMapType(c.type);
        TestLogCapture log(u"DobCluster");
        fresh->setRunMode(RunModeOperating);
        EXPECT_EQ(fresh->sectorMap() != nullptr, c.made) << c.type;
        EXPECT_EQ(other->environment()->variable(StringId(u"sectorMap"), &dummy), fresh->sectorMap()) << c.type;
        if (c.line != nullptr) {
            EXPECT_TRUE(logged(log, c.line)) << c.type;
        }
        EXPECT_EQ(fresh->sectorMapEditFace(), nullptr);
        EXPECT_EQ(fresh->sectorMapUpdateFace(), nullptr);
        fresh->deleteMe();
    }
    PoxDobCluster* single = NewDobCluster();
    single->useSingleSectorMap(7, 0x12345678);
    single->setRunMode(RunModeOperating);
    ASSERT_NE(single->sectorMap(), nullptr);
    EXPECT_STREQ(single->addrValidator()->sectorMapType(), "single");
    single->deleteMe();
    other->deleteMe();
}

TEST_F(DobClusterTest, SimpleSectorMapGetsItsFacesAndCoordinateSystem)
{
    write("SectorMap simple\n");
    cluster->setRunMode(RunModeOperating);
    ASSERT_NE(cluster->sectorMap(), nullptr);
    EXPECT_NE(cluster->sectorMapEditFace(), nullptr);
    EXPECT_NE(cluster->sectorMapUpdateFace(), nullptr);
    EXPECT_NE(cluster->coordinateSystem(), nullptr);
    EXPECT_EQ(env->variable(StringId(u"sectorMap")), cluster->sectorMap());
    EXPECT_EQ(GetSectorMap(env), cluster->sectorMap());
}

TEST_F(DobClusterTest, ReleasedClusterWithdrawsWhatItPublished)
{
    write("SectorMap simple\n");
    PoxHashingEnvironment* other = NewHashingEnvironment();
    PoxDobCluster* fresh = NewDobCluster();
    fresh->setEnvironment(other->environment());
    fresh->setRunMode(RunModeOperating);
    ASSERT_NE(GetSectorMap(other->environment()), nullptr);
    ASSERT_NE(GetDobClusterAddrValidator(other->environment()), nullptr);
    fresh->deleteMe();
    EXPECT_EQ(GetSectorMap(other->environment()), nullptr);
    EXPECT_EQ(other->environment()->variable(StringId(u"SectorMap")), nullptr);
    EXPECT_EQ(GetDobClusterAddrValidator(other->environment()), nullptr);
    other->deleteMe();
}

TEST_F(DobClusterTest, ClusterStoredInItsEnvironmentOutlivesItsRelease)
{
    write("SectorMap simple\n");
    SetDobCluster(env, cluster);
    cluster->setRunMode(RunModeOperating);
    PiSectorMap* map = cluster->sectorMap();
    ASSERT_NE(map, nullptr);
    cluster->deleteMe();
    // Still whole: the process's users keep reaching it through the environment.
    EXPECT_EQ(GetDobCluster(env), static_cast<PoDobCluster*>(cluster));
    EXPECT_EQ(GetSectorMap(env), map);
    EXPECT_EQ(cluster->sectorMap(), map);
    EXPECT_EQ(GetDobClusterAddrValidator(env), cluster->addrValidator());
    // Unstored, the fixture's release frees it.
    SetDobCluster(env, nullptr);
}

TEST_F(DobClusterTest, RebootAfterLeavingItLeavesTheModeAndLogsOnce)
{
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeFrozen);
    TestLogCapture log(u"DobCluster");
    cluster->setRunMode(RunModeReboot);
    cluster->setRunMode(RunModeReboot);
    EXPECT_EQ(cluster->runMode(), RunModeFrozen);
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message.find(u"after leaving Reboot") != std::u16string::npos;
    EXPECT_EQ(lines, 1);
    cluster->setRunMode(RunModeOperating);
    EXPECT_EQ(cluster->runMode(), RunModeOperating);
    cluster->setRunMode(RunModeFrozen);
    EXPECT_EQ(cluster->runMode(), RunModeFrozen);
}

TEST_F(DobClusterTest, InternalAddresses)
{
    PixDobClusterAddrValidator* validator = cluster->addrValidator();
    EXPECT_TRUE(validator->isInternalToCluster(MakeInetAddr(127, 0, 0, 1)));
    EXPECT_FALSE(validator->isInternalToCluster(MakeInetAddr(10, 20, 30, 40)));
    ASSERT_TRUE(cluster->addSubnet(MakeInetAddr(10, 0, 0, 0), MakeInetAddr(255, 0, 0, 0)));
    TestLogCapture log(u"DobCluster");
    EXPECT_TRUE(validator->isInternalToCluster(MakeInetAddr(10, 20, 30, 40)));
    EXPECT_FALSE(validator->isInternalToCluster(MakeInetAddr(11, 0, 0, 1)));
    EXPECT_TRUE(validator->isInternalToCluster(MakeInetAddr(127, 0, 0, 1)));
    EXPECT_TRUE(validator->isClusterHostAddr(MakeHostAddr(MakeInetAddr(10, 1, 1, 1), InetPortToNet(80))));
    EXPECT_TRUE(logged(log, u"DobCluster::isInternalToCluster: 10.20.30.40 is an internal address"));
    EXPECT_TRUE(logged(log, u"DobCluster::isInternalToCluster: 11.0.0.1 is NOT an internal address"));
    EXPECT_FALSE(logged(log, u"127.0.0.1"));
    for (int i = 1; i < 20; ++i)
        EXPECT_TRUE(cluster->addSubnet(MakeInetAddr(20, static_cast<u8>(i), 0, 0), MakeInetAddr(255, 255, 0, 0)));
    EXPECT_FALSE(cluster->addSubnet(MakeInetAddr(30, 0, 0, 0), MakeInetAddr(255, 0, 0, 0)));
    EXPECT_FALSE(validator->isInternalToCluster(MakeInetAddr(30, 1, 1, 1)));
}

TEST_F(DobClusterTest, StateDatabasePaths)
{
    EXPECT_EQ(std::u16string(cluster->dobStateDatabasePath()), u"");
    cluster->setClusterId(u"c1");
    cluster->setDobStateDatabaseRoot(u"db");
    EXPECT_EQ(std::u16string(cluster->dobStateDatabasePath()), u"db/DobStateDatabase/c1");
    WChar name[128];
    ASSERT_TRUE(cluster->dobStateDatabase()->fileName(123456, name, 128));
    EXPECT_EQ(std::u16string(name), u"db/DobStateDatabase/c1/56/123456.dob");
    ASSERT_TRUE(cluster->dobStateDatabase()->fileName(7, name, 128));
    EXPECT_EQ(std::u16string(name), u"db/DobStateDatabase/c1/07/7.dob");

    cluster->setUuDaspStashRoot(u"");
    EXPECT_EQ(std::u16string(cluster->uuDaspStashRoot()), u"/Etc/UuDaspStash");
    EXPECT_EQ(std::u16string(cluster->uuDaspStashPath()), u"/Etc/UuDaspStash/c1");
    cluster->setUuDaspStashRoot(u"root");
    EXPECT_EQ(std::u16string(cluster->uuDaspStashRoot()), u"root//Etc/UuDaspStash");
}

TEST_F(DobClusterTest, WithoutAClusterIdFileNamesUseTheRoot)
{
    cluster->setDobStateDatabaseRoot(u"db");
    WChar name[128];
    ASSERT_TRUE(cluster->dobStateDatabase()->fileName(123456, name, 128));
    EXPECT_EQ(std::u16string(name), u"db/DobStateDatabase/56/123456.dob");
}

TEST_F(DobClusterTest, ClusterIdsThatAreNotFolderNamesAreRefused)
{
    cluster->setClusterId(u"c1");
    cluster->setDobStateDatabaseRoot(u"db");
    for (const char16_t* id : {u"..", u".", u"", u"a/b", u"../x", u"a b", u"x\\y",
                               u"12345678901234567890123456789012345678901"}) {
        TestLogCapture log(u"DobCluster");
        cluster->setClusterId(id);
        EXPECT_EQ(std::u16string(cluster->clusterId()), u"c1");
        EXPECT_EQ(std::u16string(cluster->dobStateDatabasePath()), u"db/DobStateDatabase/c1");
        EXPECT_TRUE(logged(log, u"refused"));
    }
    cluster->setClusterId(u"Cluster-2_b.x");
    EXPECT_EQ(std::u16string(cluster->dobStateDatabasePath()), u"db/DobStateDatabase/Cluster-2_b.x");
}

TEST_F(DobClusterTest, StateReadWithoutRootFailsWhenStarted)
{
    MemFileSystem fs;
    cluster->setFileSystem(&fs);
    StateOutcome outcome;
    PixRequest* request = cluster->dobStateDatabase()->newReadRequest(5, &outcome);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(cluster->dobStateDatabase()->isBusy());
    EXPECT_EQ(outcome.reports, 0);
    request->startRequest();
    EXPECT_EQ(outcome.reports, 1);
    EXPECT_EQ(outcome.doid, 5u);
    EXPECT_EQ(outcome.error, u"no database path");
    EXPECT_FALSE(cluster->dobStateDatabase()->isBusy());
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DobClusterTest, StateWriteReadAndRemove)
{
    MemFileSystem fs;
    fs.setEventQueue(loop.queue.queue());
    cluster->setFileSystem(&fs);
    cluster->setClusterId(u"c1");
    cluster->setDobStateDatabaseRoot(u"/db");
    PixDobStateDatabase* db = cluster->dobStateDatabase();
    const std::u16string name = u"/db/DobStateDatabase/c1/56/123456.dob";

    StateOutcome wrote;
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData("state", 5);
    db->newWriteRequest(123456, out.getTbufChain(), &wrote)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return wrote.reports == 1; }));
    EXPECT_EQ(wrote.error, u"");
    EXPECT_EQ(fs.fileBytes(name), "state");

    struct Reader final : PixDobStateDatabaseUser
    {
        void onDobStateReadComplete(PixRequest*, u64, PoTbufChain* c) override
        {
            data.assign(c->chainLength(), '\0');
            c->copyChainData(0, data.data(), c->chainLength());
            c->deleteMe(__FILE__, __LINE__);
        }
        void onDobStateReadFailed(PixRequest*, u64, const WChar* e) override { data = "failed " + DnsNarrow(e); }
        void onDobStateWriteComplete(PixRequest*, u64) override {}
        void onDobStateWriteFailed(PixRequest*, u64, const WChar*) override {}
        std::string data;
    } reader;
    db->newReadRequest(123456, &reader)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return !reader.data.empty(); }));
    EXPECT_EQ(reader.data, "state");

    db->removeDobState(123456);
    ASSERT_TRUE(loop.runUntil([&] { return !db->isBusy(); }));
    EXPECT_FALSE(fs.hasFile(name));
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DobClusterTest, SectorLookupWithoutServiceFactoryIsHostZeroLayerMinusOne)
{
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeOperating);
    SectorOutcome outcome;
    PixRequest* request = cluster->lookUpSectorOfDoid(1234, &outcome);
    EXPECT_EQ(outcome.reports, 0);
    request->startRequest();
    EXPECT_EQ(outcome.reports, 1);
    EXPECT_EQ(outcome.host, 0u);
    EXPECT_EQ(outcome.layer, -1);
}

TEST_F(DobClusterTest, LocalesAndLanguages)
{
    write("ClusterLocales \"en\" \"de\"\nClusterLanguages \"fr\"\nClusterDomain \"d.example\"\nBannerColor \"red\"\n");
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeOperating);
    EXPECT_EQ(cluster->nthClusterLocale(cluster->numClusterLocales()), nullptr);
    EXPECT_EQ(cluster->nthClusterLanguage(-1), nullptr);
    EXPECT_EQ(std::u16string(cluster->clusterDomain()), u"d.example");
    EXPECT_EQ(std::u16string(cluster->bannerColor()), u"red");
    cluster->addrValidator()->setBannerColor(u"blue");
    EXPECT_EQ(std::u16string(cluster->clusterColor()), u"blue");
}

TEST_F(DobClusterTest, SectorLookupAsksTheObjectRepository)
{
    LocalServices local;
    local.factory->setNullHostAddrIsLocal(true);
    FakeAvManService repository{u"dobRepository"};
    local.serve(&repository);
    SetAvManClientFactory(env, local.factory);
    cluster->setNoSectorMap(true);
    cluster->setRunMode(RunModeOperating);
    const struct {
        const char16_t* answer;
        const char16_t* errorText;
        int reports;
        u32 host;
        int layer;
        const char16_t* error;
    } cases[] = {
        {u"<answer><host>12</host><layer>2</layer></answer>", u"", 1, 12, 2, u""},
        {u"<answer><host>12</host></answer>", u"", 1, 99, 99,
         u"DobCluster: error looking up sector of doid 1234: could not find host in response"},
        {u"", u"down", 1, 99, 99, u"DobCluster: error looking up sector of doid 1234: down"},
    };
    for (const auto& c : cases) {
        repository.answer = c.answer;
        repository.errorText = c.errorText;
        SectorOutcome outcome;
        cluster->lookUpSectorOfDoid(1234, &outcome)->startRequest();
        local.settle();
        EXPECT_EQ(outcome.reports, c.reports);
        EXPECT_EQ(outcome.host, c.host);
        EXPECT_EQ(outcome.layer, c.layer);
        EXPECT_EQ(outcome.error.substr(0, std::u16string(c.error).size()), c.error);
    }
    ASSERT_EQ(repository.calls.size(), 3u);
    EXPECT_EQ(repository.calls[0].command, u"dobSectorLookup");
    EXPECT_EQ(repository.calls[0].query, u"doid=1234&homedoid=1234");
    EXPECT_EQ(repository.calls[0].authDoid, 1234u);
}
