/*
 * Runs the system information gatherer over a fixture tree that stands in for the machine's own
 * files, and checks the gathered values, the bit mask of available groups, the log and the summary
 * text. A test asks for groups by mask, the gatherer adds the groups these depend on, and the
 * results are then read through the info object it owns. Network probes talk to loopback servers
 * in this process, and CPU timings come from a scripted probe. Roots, probe and environment
 * variables are shared by the whole process, so the fixture class restores them after each test.
 */
#include "Compatibility/CompatibilitySysInfoGatherer.h"

#include "LogApi/Log.h"
#include "PeerSkip.h"
#include "TestLogCapture.h"
#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A null pointer gives an empty string, so where null and empty text must be told apart the tests
// compare the pointer itself.
std::string Narrow(const WChar* w)
{
    std::string s;
    for (; w && *w; ++w) s += static_cast<char>(*w);
    return s;
}

// Takes the place of "/" for the gatherer, which looks for files such as proc/meminfo below it.
const std::string kFixture = std::string(ZAMTA_TEST_DATA_DIR) + "/sysinfo";

// Gives each test a new gatherer and an empty folder for the registry and desktop settings. The
// test holds one reference to the gatherer, released in TearDown, while info_ belongs to the
// gatherer and is not released on its own.
class GathererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        folder_ = fs::temp_directory_path() / ("GathererTest." + std::to_string(rd()));
        fs::create_directories(folder_);
        OsRegistrySetLocations(folder_.c_str(), (std::string(ZAMTA_TEST_DATA_DIR) + "/cpu2400").c_str());
        CompatibilitySetSysInfoRoot(kFixture.c_str());
        CompatibilitySetSystemRoot((std::string(ZAMTA_TEST_DATA_DIR) + "/net").c_str());
        // The desktop settings the browser is read from live in the test's folder.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            // The value is copied at once, because the setenv calls below may make the pointer
            // from getenv invalid. An unset variable is stored as an empty string.
            saved_.emplace_back(name, value ? value : "");
        }
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (folder_ / "system").c_str(), 1);
        // Created only after the roots and variables point into test folders, so it cannot pick up
        // this machine's settings.
        gatherer_ = NewCompatibilitySysInfoGatherer();
        ASSERT_NE(nullptr, gatherer_);
        info_ = gatherer_->sysInfo();
    }
    void TearDown() override
    {
        gatherer_->release();
        CompatibilitySetSpeedProbe(nullptr);
        CompatibilitySetSysInfoRoot(nullptr);
        CompatibilitySetSystemRoot(nullptr);
        OsRegistrySetLocations(nullptr, nullptr);
        // Tests set these as they need and do not clean up after themselves. Left in place, the
        // ports or sites of one test would be probed by the next.
        unsetenv("ZAMTA_PROBE_SITES");
        unsetenv("ZAMTA_UDP_PROBE_PORTS");
        unsetenv("ZAMTA_UDP_PROBE_HOST");
        for (const auto& [name, value] : saved_) {
            // Empty stands for unset here, so a variable that was set but empty before the test
            // ends up unset.
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        fs::remove_all(folder_);
    }
    u32 flags()
    {
        // The odd starting value makes it visible if the call does not write the mask. It has to
        // be written even when nothing is available, as the tests that expect 0 rely on that.
        u32 f = 0xdeadbeef;
        info_->sysInfoAvailable(&f);
        return f;
    }

    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
    TestLogCapture capture_{u"Compatibility"};
    PoxCompatibilitySysInfoGatherer* gatherer_ = nullptr;
    PixCompatibilitySysInfo* info_ = nullptr;
};

// A loopback port with nothing listening (connections and datagrams are refused).
u16 ClosedPort(int type)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the kernel picks a free one and getsockname reads back
    // which. Closing the socket leaves a number that was just free, which is what makes it refuse.
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// Binds a free loopback port, stores its number in host byte order and returns the open socket,
// which the caller must close.
int Listener(u16* port, int type)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    // Only stream sockets can listen. From here on the kernel completes connections by itself,
    // even if nobody accepts them, and the HTTP test uses this to see whether a site was
    // contacted.
    if (type == SOCK_STREAM) {
        EXPECT_EQ(0, listen(fd, 4));
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Answers every HTTP connection with a status line, and every datagram with "pong", until
// stopped.
class LoopbackServers
{
public:
    LoopbackServers()
    {
        // Both sockets are bound before the thread starts, so the port numbers are final when the
        // constructor returns and the thread finds valid descriptors.
        http_ = Listener(&httpPort, SOCK_STREAM);
        udp_ = Listener(&udpPort, SOCK_DGRAM);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServers()
    {
        // The order matters: the thread has to end before the sockets close, or it could poll a
        // descriptor that is closed or already reused. The 5 ms poll limit keeps the wait for it
        // short.
        stop_ = true;
        thread_.join();
        close(http_);
        close(udp_);
    }
    u16 httpPort = 0;
    u16 udpPort = 0;
    // Atomic because the test reads the counts while the server thread is still running.
    std::atomic<int> httpRequests{0};
    std::atomic<int> pings{0};

private:
    void run()
    {
        while (!stop_) {
            pollfd p[2] = {{http_, POLLIN, 0}, {udp_, POLLIN, 0}};
            // A timeout or an interrupted call leads back to the check of stop_, which is how the
            // loop notices that it should end.
            if (poll(p, 2, 5) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const int c = accept(http_, nullptr, nullptr);
                if (c >= 0) {
                    char buffer[1024];
                    std::string request;
                    // A request may arrive in several pieces, so reading goes on until the blank
                    // line that ends the HTTP header, or until the client closes.
                    while (request.find("\r\n\r\n") == std::string::npos) {
                        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                        if (n <= 0) break;
                        request.append(buffer, static_cast<size_t>(n));
                    }
                    // Any request is answered, but only a GET for "/" with the expected User-Agent
                    // is counted, so the count in the test also checks the form of the request.
                    if (request.compare(0, 6, "GET / ") == 0 && request.find("User-Agent: Zamta/1.0\r\n") != std::string::npos)
                        ++httpRequests;
                    const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
                    // MSG_NOSIGNAL turns a client that has already gone into an error return.
                    // Otherwise SIGPIPE would end the whole test program. The size leaves out the
                    // terminator.
                    send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
                    close(c);
                }
            }
            if (p[1].revents & POLLIN) {
                char buffer[64];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
                // Only the exact five bytes are answered, so a reply also proves what the ping
                // contained.
                if (n == 5 && std::memcmp(buffer, "hello", 5) == 0) {
                    ++pings;
                    sendto(udp_, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), len);
                }
            }
        }
    }
    int http_ = -1;
    int udp_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string Url(u16 port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace

TEST(CompatibilityPciId, ScansWindowsHardwareIds)
{
    struct Case
    {
        const char* text;
        int matches;
        CompatibilityPciId id;
    };
    // SUBSYS counts as one match though it fills two fields: 00011043 gives subsystem 0x0001 and
    // subsystem vendor 0x1043. Scanning stops at the first part that does not fit, so DEV_ZZZZ
    // leaves one match, and text after the revision is ignored.
    const Case cases[] = {
        {"PCI\\VEN_10DE&DEV_0110&SUBSYS_00011043&REV_A1", 4, {0x10de, 0x0110, 0x0001, 0x1043, 0xa1}},
        {"PCI\\VEN_8086&DEV_3E92&SUBSYS_08691028&REV_02\\3&11583659&0&10", 4, {0x8086, 0x3e92, 0x0869, 0x1028, 0x02}},
        {"PCI\\VEN_10de&DEV_0110", 2, {0x10de, 0x0110, 0x7777, 0x7777, 0x77}},
        {"PCI\\VEN_1002&DEV_ZZZZ", 1, {0x1002, 0x7777, 0x7777, 0x7777, 0x77}},
        {"USB\\VID_046D&PID_C52B", 0, {0x7777, 0x7777, 0x7777, 0x7777, 0x77}},
        {"", 0, {0x7777, 0x7777, 0x7777, 0x7777, 0x77}},
    };
    for (const Case& c : cases) {
        // The sevens mark fields that were not written. The scan leaves unmatched fields alone, so
        // a caller has to give them a value beforehand.
        CompatibilityPciId id = {0x7777, 0x7777, 0x7777, 0x7777, 0x77};
        EXPECT_EQ(c.matches, CompatibilityScanPciHardwareId(c.text, &id)) << c.text;
        EXPECT_EQ(c.id.vendorId, id.vendorId) << c.text;
        EXPECT_EQ(c.id.deviceId, id.deviceId) << c.text;
        EXPECT_EQ(c.id.subsysId, id.subsysId) << c.text;
        EXPECT_EQ(c.id.subsysVendorId, id.subsysVendorId) << c.text;
        EXPECT_EQ(c.id.revision, id.revision) << c.text;
    }
}

TEST_F(GathererTest, RequestsWidenToTheGroupsTheyNeed)
{
    // A refusing loopback port keeps the connectivity probe on this machine.
    setenv("ZAMTA_PROBE_SITES", Url(ClosedPort(SOCK_STREAM)).c_str(), 1);
    struct Case
    {
        u32 request;
        u32 available;
        const char* ran;      // a step that must have run
        const char* skipped;  // one that must not
    };
    // Some groups need another one first: 0x80 brings in 0x40, 0x400 brings in 0x8 and 0x200
    // brings in 0x100. The mask afterwards tells what was filled, not what was asked for, so 0x80
    // and 0x200 are missing from their own results.
    const Case cases[] = {
        // No finder: the driver step runs but cannot fill anything.
        {0x80, 0x40, "gatherGraphicsDriverInfo\n", "gatherOsInfo\n"},
        {0x400, 0x408, "gatherOsInfo\n", "gatherPciDevices\n"},
        // The only site refuses: connectivity was probed, no UDP probe.
        {0x200, 0x100, "testing http connection to", "gatherMem\n"},
        {0x2, 0x2, "gatherMem\n", "gatherOsInfo\n"},
    };
    for (const Case& c : cases) {
        // Steps of an earlier case would otherwise still be in the log and make the check for a
        // skipped step fail.
        capture_.clear();
        gatherer_->gatherSystemInfo(c.request);
        EXPECT_EQ(c.available, flags()) << std::hex << c.request;
        EXPECT_TRUE(capture_.contains(std::string("Win32CompatibilitySysInfoGatherer: ") + c.ran)) << c.request;
        EXPECT_FALSE(capture_.contains(std::string("Win32CompatibilitySysInfoGatherer: ") + c.skipped)) << c.request;
    }
    EXPECT_EQ(0, info_->udpPortStatus());
    EXPECT_FALSE(info_->internetStatus());

    // A new gathering starts from nothing.
    gatherer_->gatherSystemInfo(0);
    EXPECT_FALSE(info_->sysInfoAvailable(nullptr));
    EXPECT_EQ(0u, flags());
    EXPECT_EQ(0, info_->physicalMemory());
}

TEST_F(GathererTest, MemoryIsRoundedToTheNearestEightMegabytes)
{
    struct Case
    {
        unsigned long long kilobytes;
        int megabytes;
    };
    // The result equals whole megabytes plus 4, cut down to a multiple of 8: 953 + 4 = 957 gives
    // 952, and 1028 + 4 = 1032 stays 1032. The kilobytes beyond a whole megabyte do not count, so
    // 1035 MB and 1023 kB still gives 1032.
    const Case cases[] = {
        {976562, 952},    // 1,000,000,000 bytes to the kB: 953.67 MB
        {1048576, 1024},  // 1,073,741,824 bytes
        {1027 * 1024, 1024},
        {1028 * 1024, 1032},  // halves go up
        {1035 * 1024 + 1023, 1032},
        {4, 0},
    };
    for (const Case& c : cases) {
        const fs::path root = folder_ / ("mem" + std::to_string(c.kilobytes));
        fs::create_directories(root / "proc");
        // The stream is a temporary and closes with this statement, so the table is complete
        // before it is read.
        std::ofstream(root / "proc/meminfo") << "MemTotal:       " << c.kilobytes << " kB\nMemFree: 1 kB\n";
        CompatibilitySetSysInfoRoot(root.c_str());
        gatherer_->gatherSystemInfo(CompatibilityInfoMemory);
        EXPECT_EQ(CompatibilityInfoMemory, flags()) << c.kilobytes;
        EXPECT_EQ(c.megabytes, info_->physicalMemory()) << c.kilobytes;
    }
    // No memory table: the group stays clear.
    CompatibilitySetSysInfoRoot((folder_ / "nothing").c_str());
    gatherer_->gatherSystemInfo(CompatibilityInfoMemory);
    EXPECT_EQ(0u, flags());
}

TEST_F(GathererTest, OperatingSystemFromKernelAndOsRelease)
{
    gatherer_->gatherSystemInfo(CompatibilityInfoOs);
    EXPECT_EQ(CompatibilityInfoOs, flags());
    EXPECT_EQ(2, info_->osPlatform());
    EXPECT_EQ(0, info_->osType());
    // The kernel release 6.1.0-18-amd64 gives 6, 1 and 0. The text after the hyphen is not taken
    // as a fourth part, which stays 0.
    const CompatibilityVersion v = info_->osVersion();
    EXPECT_EQ(6u, v.part[0]);
    EXPECT_EQ(1u, v.part[1]);
    EXPECT_EQ(0u, v.part[2]);
    EXPECT_EQ(0u, v.part[3]);
    // The description keeps its special characters as they are; they are escaped only when the
    // summary is written.
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm) <test> & \"friends\" (Linux 6.1.0-18-amd64)",
              Narrow(info_->osDescription()));

    // Before any gathering the platform is 0 and the version record zeros.
    gatherer_->gatherSystemInfo(0);
    EXPECT_EQ(0, info_->osPlatform());
    EXPECT_EQ(0u, info_->osVersion().part[0]);
}

TEST_F(GathererTest, DevicesFromSysfsAndAlsa)
{
    gatherer_->gatherSystemInfo(CompatibilityInfoDevices);
    ASSERT_EQ(CompatibilityInfoDevices, flags());

    // Five includes the function whose ids are all zero. The indexes follow the bus addresses,
    // from 0000:00:00.0 to 0000:02:00.0.
    ASSERT_EQ(5, info_->numPciDevices());
    // Each device fetched from the info object comes with a reference that the caller has to
    // release.
    CompatibilityPciDeviceInfo* nv = info_->pciDevice(3);
    ASSERT_NE(nullptr, nv);
    EXPECT_EQ(0x10de, nv->pciId().vendorId);
    EXPECT_EQ(0x0110, nv->pciId().deviceId);
    EXPECT_EQ(0x0001, nv->pciId().subsysId);
    EXPECT_EQ(0x1043, nv->pciId().subsysVendorId);
    EXPECT_EQ(0xa1, nv->pciId().revision);
    EXPECT_EQ("0000:01:00.0", Narrow(nv->description()));
    EXPECT_EQ("Display controller", Narrow(nv->deviceClass()));
    // This is the Windows setup class for display adapters. A class without such an entry, like
    // the bridge below, has an empty text.
    EXPECT_EQ("{4d36e968-e325-11ce-bfc1-08002be10318}", Narrow(nv->classGuid()));
    nv->release();
    CompatibilityPciDeviceInfo* bridge = info_->pciDevice(0);
    EXPECT_EQ("Bridge", Narrow(bridge->deviceClass()));
    EXPECT_EQ("", Narrow(bridge->classGuid()));
    bridge->release();
    // The all-zero function is kept, and logged.
    EXPECT_TRUE(capture_.contains("found suspicious values (vid = 0000, did = 0000) in hw id string "
                                  "PCI\\VEN_0000&DEV_0000&SUBSYS_00000000&REV_00"));

    ASSERT_EQ(2, info_->numGraphicsDevices());
    CompatibilityGraphicsDeviceInfo* intel = info_->graphicsDevice(0);
    EXPECT_EQ("card0 (i915)", Narrow(intel->name()));
    // The primary device need not be the first: card0 is listed at index 0, while card1 is the
    // primary one.
    EXPECT_FALSE(intel->primary());
    EXPECT_EQ(0x8086, intel->pciId().vendorId);
    EXPECT_EQ(0x3e92, intel->pciId().deviceId);
    // No finder is set, so the vendor, description and driver texts keep their default words. They
    // are neither null nor empty.
    EXPECT_EQ("Unknown Vendor", Narrow(intel->vendorName()));
    EXPECT_EQ("Unknown Device", Narrow(intel->deviceDescription()));
    EXPECT_EQ("Unknown", Narrow(intel->driverVersion()));
    EXPECT_EQ(nullptr, intel->capString(0));
    intel->release();
    CompatibilityGraphicsDeviceInfo* primary = info_->primaryGraphicsDevice();
    ASSERT_NE(nullptr, primary);
    EXPECT_EQ("card1 (nouveau)", Narrow(primary->name()));
    EXPECT_TRUE(primary->primary());
    EXPECT_EQ(0x10de, primary->pciId().vendorId);
    EXPECT_EQ(0x1043, primary->pciId().subsysVendorId);
    EXPECT_EQ(0xa1, primary->pciId().revision);
    primary->release();

    ASSERT_EQ(2, info_->numSoundDevices());
    CompatibilitySoundDeviceInfo* sound = info_->soundDevice(1);
    EXPECT_EQ("HDA NVidia", Narrow(sound->name()));
    sound->release();

    // Index limits.
    EXPECT_EQ(nullptr, info_->graphicsDevice(2));
    EXPECT_EQ(nullptr, info_->graphicsDevice(-1));
    EXPECT_EQ(nullptr, info_->pciDevice(5));
    EXPECT_EQ(nullptr, info_->soundDevice(2));
    // Index 4 is the last of five software versions. It succeeds although that group was not
    // requested, and replaces the nines with zeros. Index 5 is out of range.
    CompatibilityVersion v{{9, 9, 9, 9}};
    EXPECT_TRUE(info_->softwareVersion(4, &v));
    EXPECT_EQ(0u, v.part[0]);
    EXPECT_FALSE(info_->softwareVersion(5, &v));

    // Without a PCI bus the device group fails and nothing is counted as gathered.
    CompatibilitySetSysInfoRoot((folder_ / "nothing").c_str());
    gatherer_->gatherSystemInfo(CompatibilityInfoDevices);
    EXPECT_EQ(0u, flags());
    // The devices found by the gathering before are gone as well, so a failed gathering does not
    // leave old results behind.
    EXPECT_EQ(nullptr, info_->primaryGraphicsDevice());
    EXPECT_TRUE(capture_.contains("failed to get list of PCI devices, error = 2\n"));
}

namespace {

// Stands in for the lookup of driver details: it records what it was asked and returns fixed
// texts.
class Finder final : public PixCompatibilityGraphicsDeviceFinder
{
public:
    bool findGraphicsDevice(const CompatibilityPciId* id, const WChar* name, int platform, WChar* vendor,
                            WChar* description, WChar* driverVersion) override
    {
        ++calls;
        // A missing id is recorded as 0, so the test would see it as a wrong vendor instead of
        // crashing.
        seenVendor = id ? id->vendorId : 0;
        seenName = Narrow(name);
        seenPlatform = platform;
        const char16_t v[] = u"NVIDIA";
        const char16_t d[] = u"GeForce2 MX";
        const char16_t r[] = u"6.14.10.4523";
        // The sizes are in bytes and include the terminator. The call passes no buffer lengths, so
        // an implementation must keep its texts within what the caller provides; the longest here
        // takes 13 units.
        std::memcpy(vendor, v, sizeof v);
        std::memcpy(description, d, sizeof d);
        std::memcpy(driverVersion, r, sizeof r);
        return true;
    }
    int calls = 0;
    u16 seenVendor = 0;
    std::string seenName;
    int seenPlatform = -1;
};

}  // namespace

TEST_F(GathererTest, FinderFillsThePrimaryDevice)
{
    Finder finder;
    gatherer_->setGraphicsDeviceFinder(&finder);
    // Taking the CPU and memory bits out of 0x8CB leaves 0xCA: operating system, devices, graphics
    // driver and software. With a finder set, the driver bit now appears in the result.
    gatherer_->gatherSystemInfo(0x8CB & ~(CompatibilityInfoCpu | CompatibilityInfoMemory));
    EXPECT_EQ(CompatibilityInfoOs | CompatibilityInfoDevices | CompatibilityInfoGraphicsDriver |
                  CompatibilityInfoSoftware,
              flags());
    // The fixture has two graphics devices but the finder is called once, for the primary one.
    EXPECT_EQ(1, finder.calls);
    EXPECT_EQ(0x10de, finder.seenVendor);
    EXPECT_EQ("card1 (nouveau)", finder.seenName);
    // The same number as osPlatform() gives for this fixture, so the operating system has to be
    // gathered before the driver step.
    EXPECT_EQ(2, finder.seenPlatform);
    CompatibilityGraphicsDeviceInfo* primary = info_->primaryGraphicsDevice();
    EXPECT_EQ("NVIDIA", Narrow(primary->vendorName()));
    EXPECT_EQ("GeForce2 MX", Narrow(primary->deviceDescription()));
    EXPECT_EQ("6.14.10.4523", Narrow(primary->driverVersion()));
    primary->release();
    const std::string summary = Narrow(gatherer_->summary());
    EXPECT_NE(std::string::npos, summary.find("  GraphicsDeviceVendor=\"NVIDIA\"\n  GraphicsDeviceDesc=\"GeForce2 MX\"\n"
                                              "  GraphicsDeviceDriverVersion=\"6.14.10.4523\"\n"));
}

TEST_F(GathererTest, SummaryText)
{
    gatherer_->gatherSystemInfo(CompatibilityInfoOs | CompatibilityInfoSettings | CompatibilityInfoMemory |
                                CompatibilityInfoDevices | CompatibilityInfoSoftware);
    EXPECT_EQ(0xC4Au, flags());
    const WChar* first = gatherer_->summary();
    ASSERT_NE(nullptr, first);

    CompatibilityVersion own{};
    // The result may be false if the test program carries no version; own starts as zeros, and the
    // summary is then expected to show zeros too.
    Win32CompatibilityGetFileVersion("/proc/self/exe", &own);
    std::ostringstream checker;
    for (int twice = 0; twice < 2; ++twice)
        checker << (twice ? " " : "") << own.part[0] << "." << own.part[1] << "." << own.part[2] << "." << own.part[3];

    // Groups that were not requested still have their lines, with 0, "NA" or empty text. In the
    // values &, < and the double quote are escaped, but > is not. Devices follow in the order
    // graphics, sound, PCI, and only the primary graphics device has vendor and driver lines.
    // SourceVersion matches the machine id that GetMachineId makes from eth0 of the net fixture.
    const std::string expected =
        "<SiebelMessage\n"
        "  CheckerVersion=\"" + checker.str() + "\"\n"
        "  OS=\"Debian GNU/Linux 12 (bookworm) &lt;test> &amp; &quot;friends&quot; (Linux 6.1.0-18-amd64) (build 0)\"\n"
        "  PhysicalMemory=\"1024\"\n"
        "  DiskFree=\"0\"\n"
        "  CPUSpeed=\"0\"\n"
        "  CPUSpeedError=\"0\"\n"
        "  CPURegs0=\"NA\"\n  CPURegs1=\"NA\"\n  CPURegs2=\"NA\"\n  CPURegs3=\"NA\"\n"
        "  CPURegsExtended0=\"NA\"\n  CPURegsExtended1=\"NA\"\n  CPURegsExtended2=\"NA\"\n"
        "  CPURegsExtended3=\"NA\"\n  CPURegsExtended4=\"NA\"\n"
        "  MemSpeed=\"0\"\n"
        "  MemSpeedError=\"0\"\n"
        "  GLVersion=\"\"\n"
        "  GLVendor=\"\"\n"
        "  GLRenderer=\"\"\n"
        "  DVADisabled=\"0\"\n"
        "  ColorBits=\"0\"\n"
        "  ScreenWidth=\"0\"\n"
        "  ScreenHeight=\"0\"\n"
        "  NumGraphicsDevices=\"2\"\n"
        "  NumSoundDevices=\"2\"\n"
        "  NumPciDevices=\"5\"\n"
        "  DefaultBrowser=\"Unknown\"\n"
        "  IEVersion=\"0.0.0.0\"\n"
        "  MSXMLVersion=\"0.0.0.0\"\n"
        "  MSIVersion=\"0.0.0.0\"\n"
        "  FlashVersion=\"0.0.0.0\"\n"
        "  DirectXVersion=\"0.0.0.0\"\n"
        "  InternetConnected=\"0\"\n"
        "  SourceVersion=\"5A3C96FBF988CA51\"\n"
        "UdpPortsAvailable=\"\" UdpPortsUnavailable=\"\"  > \n"
        "<Device \n  Name=\"SecondaryGraphics\"\n  DeviceDescription=\"card0 (i915)\"\n/> \n"
        "<Device \n  Name=\"PrimaryGraphics\"\n  DeviceDescription=\"card1 (nouveau)\"\n"
        "  GraphicsDevicePrimary=\"1\"\n  GraphicsDeviceVendor=\"Unknown Vendor\"\n"
        "  GraphicsDeviceDesc=\"Unknown Device\"\n  GraphicsDeviceDriverVersion=\"Unknown\"\n/> \n"
        "<Device \n  Name=\"Sound000\"\n  DeviceDescription=\"HDA Intel PCH\"\n/> \n"
        "<Device \n  Name=\"Sound001\"\n  DeviceDescription=\"HDA NVidia\"\n/> \n"
        "<Device \n  Name=\"Pci000\"\n  PciDeviceClass=\"Bridge\"\n  PciDeviceId=\"8086 3e30 0869 1028 0d\"\n"
        "  DeviceDescription=\"0000:00:00.0\"\n /> \n"
        "<Device \n  Name=\"Pci001\"\n  PciDeviceClass=\"Display controller\"\n  PciDeviceId=\"8086 3e92 0869 1028 02\"\n"
        "  DeviceDescription=\"0000:00:02.0\"\n /> \n"
        "<Device \n  Name=\"Pci002\"\n  PciDeviceClass=\"Multimedia controller\"\n  PciDeviceId=\"8086 a348 0869 1028 10\"\n"
        "  DeviceDescription=\"0000:00:1f.3\"\n /> \n"
        "<Device \n  Name=\"Pci003\"\n  PciDeviceClass=\"Display controller\"\n  PciDeviceId=\"10de 0110 0001 1043 a1\"\n"
        "  DeviceDescription=\"0000:01:00.0\"\n /> \n"
        "<Device \n  Name=\"Pci004\"\n  PciDeviceClass=\"Unassigned class\"\n  PciDeviceId=\"0000 0000 0000 0000 00\"\n"
        "  DeviceDescription=\"0000:02:00.0\"\n /> \n"
        "</SiebelMessage>";
    EXPECT_EQ(expected, Narrow(first));

    // Cached until the next gathering.
    EXPECT_EQ(first, gatherer_->summary());
    EXPECT_EQ(expected, Narrow(gatherer_->summary()));

    // The file holds the same text as 8-bit bytes without a terminator.
    const fs::path file = folder_ / "summary.txt";
    const std::string narrowPath = file.string();
    // Widens byte by byte, which is right only while the path is plain ASCII.
    const std::u16string widePath(narrowPath.begin(), narrowPath.end());
    ASSERT_EQ(0, gatherer_->writeSummaryFile(widePath.c_str()));
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, written);
    const std::u16string badPath = u"/nonexistent-folder/summary.txt";
    EXPECT_EQ(1, gatherer_->writeSummaryFile(badPath.c_str()));

    // A gathering drops the cached text along with the old results. The comparison therefore uses
    // the expected string and no longer the first pointer.
    gatherer_->gatherSystemInfo(CompatibilityInfoMemory);
    const std::string again = Narrow(gatherer_->summary());
    EXPECT_NE(expected, again);
    EXPECT_NE(std::string::npos, again.find("  NumPciDevices=\"0\"\n"));
}

TEST_F(GathererTest, CpuGroupReadsCpuidAndTheSpeed)
{
    // The hardware key of the fixture names 2400 MHz, so nothing is measured.
    gatherer_->gatherSystemInfo(CompatibilityInfoCpu);
    EXPECT_EQ(CompatibilityInfoCpu, flags());
    EXPECT_EQ(2400, info_->cpuSpeedMeasured());
    // The speed has 2 percent added and cut to a whole number: 2400 + 48 = 2448. The summary shows
    // the two parts separately, as speed and error.
    EXPECT_EQ(2448, info_->cpuSpeed());
    const std::string summary = Narrow(gatherer_->summary());
    EXPECT_NE(std::string::npos, summary.find("  CPUSpeed=\"2400\"\n  CPUSpeedError=\"48\"\n"));
    // Once the CPU group has run, all register fields hold real values in place of "NA".
    EXPECT_EQ(std::string::npos, summary.find("\"NA\""));
}

TEST_F(GathererTest, DiskSpaceOfFixedFileSystems)
{
    gatherer_->gatherSystemInfo(CompatibilityInfoDisk);
    EXPECT_EQ(CompatibilityInfoDisk, flags());
    // "/" of the fixture is the fixture folder; the space may move a little meanwhile.
    const long long expected = static_cast<long long>(fs::space(kFixture).available >> 20);
    EXPECT_NEAR(expected, info_->diskAvailable(), 256);
    // A file system that cannot be read is logged and passed over, and the group still counts as
    // gathered. The CD-ROM is not mentioned in the log at all.
    EXPECT_TRUE(capture_.contains("could not get disk space available for /no such disk, error = 00000002\n"));
    EXPECT_FALSE(capture_.contains("/media/cdrom0"));

    CompatibilitySetSysInfoRoot((folder_ / "nothing").c_str());
    gatherer_->gatherSystemInfo(CompatibilityInfoDisk);
    EXPECT_EQ(0u, flags());
}

// Mesa's software renderer, which every Debian machine with the project's packages has, whatever
// graphics device (or none) the machine has; under CI a missing context fails the test.
TEST_F(GathererTest, OpenGlStringsThroughEgl)
{
    const char* const software[][2] = {{"GALLIUM_DRIVER", "llvmpipe"}, {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                       {"MESA_SHADER_CACHE_DISABLE", "true"}, {"EGL_LOG_LEVEL", "fatal"}};
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& [name, value] : software) {
        const char* was = std::getenv(name);
        // Copied before the setenv below can make the old pointer invalid.
        before.emplace_back(name, was != nullptr ? was : "");
        setenv(name, value, 1);
    }
    // The variables are changed only around this call and put back before the first assertion that
    // could leave the test, so later tests do not inherit them.
    info_->gatherOpenGlInfo();
    for (const auto& [name, value] : before) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    CompatibilityOpenGlInfo* gl = info_->openGlInfo();
    ASSERT_NE(nullptr, gl);
    const std::string renderer = Narrow(gl->renderer());
    const std::string version = Narrow(gl->version());
    const std::string vendor = Narrow(gl->vendor());
    gl->release();
    EXPECT_TRUE(capture_.contains("gatherAdditionalOpenGlInfo: done\n"));
    // Both texts empty means that no context was made. The last "couldn't" line of the log is then
    // given as the reason.
    if (renderer.empty() && version.empty()) {
        std::string why;
        for (const std::string& l : capture_.narrowLines())
            if (l.find("couldn't") != std::string::npos) why = l;
        ZAMTA_SKIP_WITHOUT_PEER("no OpenGL context could be made here: " + why);
    }
    EXPECT_NE(std::string::npos, renderer.find("llvmpipe")) << renderer;
    EXPECT_FALSE(vendor.empty());
    // The cast is needed because isdigit is undefined for negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0]))) << version;

    // A second probe finds the library loaded.
    info_->gatherOpenGlInfo();
    EXPECT_TRUE(capture_.contains("already loaded"));
}

TEST_F(GathererTest, HttpProbeStopsAtTheFirstSiteThatAnswers)
{
    LoopbackServers servers;
    u16 thirdPort = 0;
    // This socket listens but nothing accepts on it, so an attempt to connect would stay in its
    // queue and be seen by the poll below.
    const int third = Listener(&thirdPort, SOCK_STREAM);
    // The list mixes a comma with a blank and a blank alone, and both must separate sites. The
    // order matters: one that refuses, one that answers, one that must not be reached.
    const std::string sites =
        Url(ClosedPort(SOCK_STREAM)) + ", " + Url(servers.httpPort) + " " + Url(thirdPort);
    setenv("ZAMTA_PROBE_SITES", sites.c_str(), 1);

    gatherer_->gatherSystemInfo(CompatibilityInfoInternet);
    EXPECT_EQ(CompatibilityInfoInternet, flags());
    EXPECT_TRUE(info_->internetStatus());
    EXPECT_EQ(1, servers.httpRequests.load());
    // Nobody knocked at the third site.
    pollfd p = {third, POLLIN, 0};
    // A waiting connection would make the listening socket readable. The probe has already
    // finished, so a zero timeout is enough.
    EXPECT_EQ(0, poll(&p, 1, 0));
    close(third);
    EXPECT_TRUE(capture_.contains("could not connect to " + Url(ClosedPort(SOCK_STREAM)).substr(0, 17)));
    EXPECT_TRUE(capture_.contains("successfully connection to " + Url(servers.httpPort) + "\n"));
    EXPECT_FALSE(capture_.contains("testing http connection to " + Url(thirdPort)));
    EXPECT_EQ(0, info_->udpPortStatus());
    EXPECT_NE(std::string::npos, Narrow(gatherer_->summary()).find("  InternetConnected=\"1\"\n"));

    // Nothing answers: the group is still gathered, without the UDP probe.
    setenv("ZAMTA_PROBE_SITES", (Url(ClosedPort(SOCK_STREAM)) + " ftp://127.0.0.1/").c_str(), 1);
    gatherer_->setProbeHostName(u"127.0.0.1");
    capture_.lines.clear();
    // Asking for the UDP ports gathers connectivity first. That group counts as gathered even
    // though the answer is no, while the UDP bit stays clear.
    gatherer_->gatherSystemInfo(CompatibilityInfoUdpPorts);
    EXPECT_EQ(CompatibilityInfoInternet, flags());
    EXPECT_FALSE(info_->internetStatus());
    // The host name is not even looked up, which shows that the UDP probe was not started.
    EXPECT_FALSE(capture_.contains("Resolved hostname"));
}

TEST_F(GathererTest, UdpProbeRecordsWhichPortsAnswer)
{
    LoopbackServers servers;
    // One site has to answer, because the UDP probe runs only once a connection has been made.
    setenv("ZAMTA_PROBE_SITES", Url(servers.httpPort).c_str(), 1);
    const u16 closed = ClosedPort(SOCK_DGRAM);
    setenv("ZAMTA_UDP_PROBE_PORTS", (std::to_string(servers.udpPort) + "," + std::to_string(closed)).c_str(), 1);
    gatherer_->setProbeHostName(u"127.0.0.1");

    gatherer_->gatherSystemInfo(CompatibilityInfoUdpPorts);
    EXPECT_EQ(CompatibilityInfoInternet | CompatibilityInfoUdpPorts, flags());
    // 2 means that some ports answered and some did not, 1 below that all did, and 0 that no probe
    // was completed.
    EXPECT_EQ(2, info_->udpPortStatus());
    // At least one, because the probe may send its ping more than once.
    EXPECT_GE(servers.pings.load(), 1);
    EXPECT_TRUE(capture_.contains("Resolved hostname 127.0.0.1\n"));
    EXPECT_TRUE(capture_.contains("Got response to ping on port " + std::to_string(servers.udpPort) + "\n"));
    EXPECT_TRUE(capture_.contains("failed to connect on port " + std::to_string(closed) + "\n"));
    const std::string summary = Narrow(gatherer_->summary());
    EXPECT_NE(std::string::npos, summary.find("UdpPortsAvailable=\"" + std::to_string(servers.udpPort) +
                                              "\" UdpPortsUnavailable=\"" + std::to_string(closed) + "\"  > \n"));

    // Every port answers: status 1.
    setenv("ZAMTA_UDP_PROBE_PORTS", std::to_string(servers.udpPort).c_str(), 1);
    gatherer_->gatherSystemInfo(CompatibilityInfoUdpPorts);
    EXPECT_EQ(1, info_->udpPortStatus());

    // A host that does not resolve ends the probe without its group.
    gatherer_->setProbeHostName(u"no-such-host.invalid");
    capture_.lines.clear();
    gatherer_->gatherSystemInfo(CompatibilityInfoUdpPorts);
    EXPECT_EQ(CompatibilityInfoInternet, flags());
    EXPECT_EQ(0, info_->udpPortStatus());
    EXPECT_TRUE(capture_.contains("Can't resolve hostname 'no-such-host.invalid'\n"));
}

namespace {

// Each measurement reads the time-stamp counter twice, 250 ms apart: the scripted speeds become
// counter differences.
class ScriptedCpu final : public PixCompatibilitySpeedProbe
{
public:
    explicit ScriptedCpu(std::vector<u64> speeds) : speeds_(std::move(speeds)) {}
    // With no performance counter the speed has to come from the time-stamp counter and the
    // nominal 250 ms alone.
    bool readPerformanceCounter(u64* count) override
    {
        *count = 0;
        return false;
    }
    u64 performanceFrequency() override { return 1000; }
    u64 readTimeStampCounter() override
    {
        // Reads come in pairs. The first returns a fixed start, and the second returns the end and
        // completes one measurement, so measured counts whole pairs.
        if (!second_) {
            second_ = true;
            return 1000;
        }
        second_ = false;
        // Beyond the end of the list the speed reads as 0, so an extra measurement shows up in the
        // count and does not read outside the vector.
        const u64 mhz = measured < speeds_.size() ? speeds_[measured] : 0;
        ++measured;
        // A speed in MHz times 250000 is the number of cycles in 250 ms: 720 MHz gives 180000000.
        return 1000 + mhz * 250000;
    }
    void sleepMilliseconds(unsigned) override {}
    void raisePriority() override {}
    void restorePriority() override {}
    size_t measured = 0;

private:
    std::vector<u64> speeds_;
    bool second_ = false;
};

}  // namespace

TEST_F(GathererTest, SlowCpuReadingsAreRepeatedUntilTheyAgree)
{
    // The hardware key of this fixture names 800 MHz, which is not trusted.
    OsRegistrySetLocations(folder_.c_str(), (std::string(ZAMTA_TEST_DATA_DIR) + "/cpu800").c_str());
    struct Case
    {
        std::vector<u64> speeds;
        size_t measurements;
        int mhz;
    };
    // Below 800 MHz the measurement is repeated until two neighbouring readings agree within 5
    // percent, at most 12 times. 500 and 700 are too far apart, while 700 and 720 agree and end
    // the series. In the third case the readings keep alternating, so the limit ends it before
    // 5000 is reached.
    const Case cases[] = {
        {{500, 700, 720, 9999}, 3, 720},  // 720 is within 5% of 700
        {{900, 100}, 1, 900},             // 800 or more: one measurement
        {{100, 300, 100, 300, 100, 300, 100, 300, 100, 300, 100, 300, 5000}, 12, 300},
        {{760, 740, 700}, 2, 760},  // the largest reading wins
    };
    for (const Case& c : cases) {
        ScriptedCpu probe(c.speeds);
        CompatibilitySetSpeedProbe(&probe);
        gatherer_->gatherSystemInfo(CompatibilityInfoCpu);
        // The probe is destroyed at the end of each round, so it is taken out before that.
        CompatibilitySetSpeedProbe(nullptr);
        EXPECT_EQ(c.measurements, probe.measured) << c.mhz;
        EXPECT_EQ(c.mhz, info_->cpuSpeedMeasured());
        // The added 2 percent is cut to a whole number: for 720 it is 14.4, so 734 is expected.
        EXPECT_EQ(c.mhz + static_cast<int>(c.mhz * 0.02), info_->cpuSpeed());
    }
}

TEST_F(GathererTest, DefaultBrowserFromTheDesktopHttpHandler)
{
    struct Case
    {
        const char* entry;   // mimeapps.list value, null for no file
        const char* folder;  // where the desktop file lies
        const char* exec;
        const char* browser;
    };
    // The browser is recognised by a word in the command line, not by the file name alone:
    // "firefox-esr" holds no known word, but "org.mozilla.firefox" does. In the wrapper case
    // "mozilla" stands first in the path and IExplore still wins, so the order of the word list
    // decides and not the position in the text.
    const Case cases[] = {
        {nullptr, "data", "", "Unknown"},
        {"firefox-esr.desktop", "system", "/usr/lib/firefox-esr/firefox-esr %u", "Unknown"},
        {"org.mozilla.firefox.desktop;chromium.desktop;", "system", "flatpak run org.mozilla.firefox %u", "Mozilla"},
        {"opera.desktop", "data", "opera %U", "Opera"},
        // Both words: the first of the list decides.
        {"wrapper.desktop", "data", "/opt/mozilla/iexplore-wrapper %u", "IExplore"},
        // Only names inside an applications folder are looked up.
        {"../evil.desktop", "data", "opera", "Unknown"},
    };
    for (const Case& c : cases) {
        // All three folders are emptied, so a desktop file of an earlier case cannot be found by a
        // later one.
        fs::remove_all(folder_ / "config");
        fs::remove_all(folder_ / "data");
        fs::remove_all(folder_ / "system");
        fs::create_directories(folder_ / "config");
        if (c.entry) {
            // The other entries are decoys: only the http handler under [Default Applications] may
            // be used, neither the added association nor the text/html line.
            std::ofstream(folder_ / "config/mimeapps.list")
                << "[Added Associations]\nx-scheme-handler/http=netscape.desktop;\n\n[Default Applications]\n"
                << "text/html=other.desktop\nx-scheme-handler/http=" << c.entry << "\n";
            const fs::path apps = folder_ / c.folder / "applications";
            fs::create_directories(apps);
            // The value may list several entries separated by semicolons. Only the first gets a
            // desktop file, so the result must come from that one. For "../evil.desktop" the file
            // does exist beside the applications folder, so "Unknown" shows that the name was
            // refused, not that the file was missing.
            const std::string entry = std::string(c.entry).substr(0, std::string(c.entry).find(';'));
            if (*c.exec)
                std::ofstream(apps / entry) << "[Desktop Entry]\nName=Browser\nExec=" << c.exec << "\n[Desktop Action new]\nExec=mosaic\n";
        }
        gatherer_->gatherSystemInfo(CompatibilityInfoSettings);
        // Reading the settings brings in the operating system group, so its bit is set as well.
        EXPECT_EQ(CompatibilityInfoSettings | CompatibilityInfoOs, flags());
        EXPECT_EQ(c.browser, Narrow(info_->defaultBrowser())) << (c.entry ? c.entry : "(none)");
    }
}
