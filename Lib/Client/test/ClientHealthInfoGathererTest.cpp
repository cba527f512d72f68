// The machine-information gatherer on fixture trees: the report's components and values, the
// bound of eight devices, templates already filled, missing files, and the text readers.
#include "Client/ClientHealthInfoGatherer.h"

#include "ClientHealth/ClientHealthTags.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using Text = std::u16string;

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A drm card whose device is bound to a driver.
void AddCard(const fs::path& root, int n, const std::string& driver, bool bootVga)
{
    const fs::path device = root / "sys/class/drm" / ("card" + std::to_string(n)) / "device";
    fs::create_directories(device);
    const fs::path drivers = root / "sys/bus/pci/drivers" / driver;
    fs::create_directories(drivers);
    fs::create_directory_symlink(drivers, device / "driver");
    Write(device / "boot_vga", bootVga ? "1\n" : "0\n");
}

PoXmlElement* Add(PoXmlElement* parent, const StringId& tag)
{
    PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
    c->setTag(tag);
    parent->appendChild(c);
    return c;
}

Text ValueOf(const PoXmlElement* e)
{
    return e != nullptr && e->value() != nullptr && e->value()->stringValue() != nullptr ? e->value()->stringValue() : u"";
}

const PoXmlElement* Find(const PoXmlElement* parent, const StringId& tag, int n = 0)
{
    for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling())
        if (Text(c->tag()) == tag.chars() && n-- == 0)
            return c;
    return nullptr;
}

int Count(const PoXmlElement* parent)
{
    int n = 0;
    for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling())
        ++n;
    return n;
}

struct GathererFixture : ::testing::Test
{
    GathererFixture()
    {
        root = fs::temp_directory_path()
               / ("zamta-gather-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        gatherer = NewClientHealthInfoGatherer();
        gatherer->setRoot(root.string());
        gatherer->setCpuMhz(2400);
        gatherer->setScreen(1920, 1080, 24);
        gatherer->setClocks(&wall, &process);
        report = NewXmlElement_(__FILE__, __LINE__);
        report->setTag(u"sys");
    }
    ~GathererFixture() override
    {
        report->deleteMe();
        gatherer->deleteMe();
        fs::remove_all(root);
    }
    void writeMachine()
    {
        Write(root / "etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        Write(root / "proc/sys/kernel/ostype", "Linux\n");
        Write(root / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        Write(root / "proc/sys/kernel/version", "#1 SMP\n");
        Write(root / "proc/meminfo", "MemTotal:        8165536 kB\nMemFree:  100 kB\nMemAvailable:    4194304 kB\n"
                                     "SwapTotal:       2097148 kB\nSwapFree:        1048576 kB\n");
        Write(root / "proc/asound/cards", " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                          "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                          " 1 [NVidia         ]: HDA-Intel - HDA NVidia\n"
                                          "                      HDA NVidia at 0xf7080000 irq 17\n");
    }
    void start() { gatherer->setRunMode(RunModeOperating); }

    fs::path root;
    VirtualClock wall{100.0};
    VirtualClock process{5.0};
    PoxClientHealthInfoGatherer* gatherer = nullptr;
    PoXmlElement* report = nullptr;
};

TEST_F(GathererFixture, ReportOnAFixtureMachine)
{
    writeMachine();
    AddCard(root, 0, "nvidia", true);
    AddCard(root, 1, "evdi", false); // a mirror driver: listed, unsupported
    gatherer->setGlStrings("NVIDIA Corporation", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "4.6.0 NVIDIA 525.147.05");
    start();

    PoXmlElement* os = Add(report, ClientHealthComponentOsTag);
    Add(os, ClientHealthDataVersionTag);
    PoXmlElement* cpu = Add(report, ClientHealthComponentCpuTag);
    Add(cpu, ClientHealthDataSpeedTag);
    Add(cpu, ClientHealthDataUtilizationTag);
    PoXmlElement* gl = Add(report, ClientHealthComponentOpenGlTag);
    Add(gl, ClientHealthDataVersionTag);
    Add(gl, ClientHealthDataVendorTag);
    Add(gl, ClientHealthDataRendererTag);
    PoXmlElement* sc = Add(report, ClientHealthComponentScreenTag);
    Add(sc, ClientHealthDataWidthTag);
    Add(sc, ClientHealthDataHeightTag);
    Add(sc, ClientHealthDataColorDepthTag);
    PoXmlElement* mem = Add(report, ClientHealthComponentMemoryTag);
    for (const StringId* t : {&ClientHealthDataPhysicalTag, &ClientHealthDataVirtualTag,
                              &ClientHealthDataPhysicalAvailableTag, &ClientHealthDataVirtualAvailableTag,
                              &ClientHealthComponentZamtaTag})
        Add(mem, *t);
    PoXmlElement* xp = Add(report, ClientHealthComponentExplorerTag);
    Add(xp, ClientHealthDataVersionTag);
    PoXmlElement* gd = Add(report, ClientHealthComponentGraphicsDevicesTag);
    PoXmlElement* sd = Add(report, ClientHealthComponentSoundDevicesTag);

    gatherer->healthInfoGatherer()->fillHealthComponents(report);

    EXPECT_EQ(ValueOf(Find(os, ClientHealthDataVersionTag)),
              u"Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64) (build 0)");
    EXPECT_EQ(ValueOf(Find(cpu, ClientHealthDataSpeedTag)), u"2400");
    EXPECT_EQ(ValueOf(Find(Find(cpu, ClientHealthDataUtilizationTag), ClientHealthComponentZamtaTag)), u"0");
    EXPECT_EQ(ValueOf(Find(gl, ClientHealthDataVersionTag)), u"4.6.0 NVIDIA 525.147.05");
    EXPECT_EQ(ValueOf(Find(gl, ClientHealthDataVendorTag)), u"NVIDIA Corporation");
    EXPECT_EQ(ValueOf(Find(sc, ClientHealthDataColorDepthTag)), u"24");
    // 8165536 kB = 7974 MB, +4 rounded down to a multiple of 8; the rest in MB plus 1.
    EXPECT_EQ(ValueOf(Find(mem, ClientHealthDataPhysicalTag)), u"7976");
    EXPECT_EQ(ValueOf(Find(mem, ClientHealthDataVirtualTag)), u"2048");
    EXPECT_EQ(ValueOf(Find(mem, ClientHealthDataPhysicalAvailableTag)), u"4097");
    EXPECT_EQ(ValueOf(Find(mem, ClientHealthDataVirtualAvailableTag)), u"1025");
    const PoXmlElement* used = Find(mem, ClientHealthComponentZamtaTag);
    EXPECT_EQ(ValueOf(Find(used, ClientHealthDataPhysicalUsedTag)), u"0");
    EXPECT_EQ(ValueOf(Find(used, ClientHealthDataPageFaultsTag)), u"0");
    EXPECT_EQ(ValueOf(Find(xp, ClientHealthDataVersionTag)), u"0.0.0.0  Unavailable");

    ASSERT_EQ(Count(gd), 2);
    const PoXmlElement* first = Find(gd, ClientHealthDataDeviceTag, 0);
    EXPECT_EQ(ValueOf(Find(first, ClientHealthDataNameTag)), u"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2");
    EXPECT_EQ(ValueOf(Find(first, ClientHealthDataSupportedTag)), u"1");
    const PoXmlElement* driver = Find(first, ClientHealthDataDriverTag);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(ValueOf(Find(driver, ClientHealthDataFileNameTag)), u"nvidia");
    EXPECT_EQ(ValueOf(Find(driver, ClientHealthDataVersionTag)), u"525.147.5.0");
    const PoXmlElement* second = Find(gd, ClientHealthDataDeviceTag, 1);
    EXPECT_EQ(ValueOf(Find(second, ClientHealthDataNameTag)), u"card1 (evdi)");
    EXPECT_EQ(ValueOf(Find(second, ClientHealthDataSupportedTag)), u"0");
    EXPECT_EQ(Find(second, ClientHealthDataDriverTag), nullptr);

    ASSERT_EQ(Count(sd), 2);
    EXPECT_EQ(ValueOf(Find(Find(sd, ClientHealthDataDeviceTag, 1), ClientHealthDataNameTag)), u"HDA NVidia");

    // A second report on the same element adds nothing; utilization is the average since the first.
    wall.setTime(110.0);
    process.setTime(7.5);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(Count(gd), 2);
    EXPECT_EQ(Count(sd), 2);
    EXPECT_EQ(Count(used), 3);
    PoXmlElement* uz = Add(Add(report, ClientHealthComponentCpuTag), ClientHealthDataUtilizationTag);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(ValueOf(Find(uz, ClientHealthComponentZamtaTag)), u"25");

    StringId family;
    ASSERT_EQ(gatherer->clientInfoProvider()->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverFamily"), family), 0);
    EXPECT_EQ(Text(family.chars()), u"GeForce");
    s64 build = 0;
    EXPECT_EQ(gatherer->clientInfoProvider()->getIntegerValue(GetStringId(u"ClientInfoIntegerGraphicsDriverVersion"), build), 0);
    EXPECT_EQ(build, 0);
    double mhz = 0;
    EXPECT_EQ(gatherer->clientInfoProvider()->getDoubleValue(GetStringId(u"ClientInfoDoubleCpuMHz"), mhz), 0);
    EXPECT_EQ(mhz, 2400.0);
    bool sixteen = true;
    EXPECT_EQ(gatherer->clientInfoProvider()->getBooleanValue(GetStringId(u"ClientInfoBoolean16BitKernel"), sixteen), 0);
    EXPECT_FALSE(sixteen);
    EXPECT_EQ(gatherer->clientInfoProvider()->getDoubleValue(GetStringId(u"Other"), mhz), 1);
}

TEST_F(GathererFixture, IntelIsReportedAsBrookdaleAndUnsupported)
{
    AddCard(root, 0, "i915", true);
    gatherer->setGlStrings("Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "4.6 (Compatibility Profile) Mesa 22.3.6");
    start();
    StringId vendor, family;
    gatherer->clientInfoProvider()->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverVendor"), vendor);
    gatherer->clientInfoProvider()->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverFamily"), family);
    EXPECT_EQ(Text(vendor.chars()), u"Intel");
    EXPECT_EQ(Text(family.chars()), u"BrookdaleG");
    s64 build = -1;
    gatherer->clientInfoProvider()->getIntegerValue(GetStringId(u"ClientInfoIntegerGraphicsDriverVersion"), build);
    EXPECT_EQ(build, 0);
    PoXmlElement* gd = Add(report, ClientHealthComponentGraphicsDevicesTag);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(ValueOf(Find(Find(gd, ClientHealthDataDeviceTag), ClientHealthDataSupportedTag)), u"0");
}

TEST_F(GathererFixture, NineCardsGiveEightDevicesAndFilledTemplatesStay)
{
    for (int i = 0; i < 9; ++i)
        AddCard(root, i, "amdgpu", i == 0);
    start();
    PoXmlElement* gd = Add(report, ClientHealthComponentGraphicsDevicesTag);
    PoXmlElement* kept = Add(report, ClientHealthComponentGraphicsDevicesTag);
    Add(kept, ClientHealthDataDeviceTag);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(Count(gd), 8);
    EXPECT_EQ(Count(kept), 1);
    EXPECT_EQ(Find(kept, ClientHealthDataDeviceTag)->firstChild(), nullptr);
}

TEST_F(GathererFixture, MissingFilesGiveUnknownValues)
{
    start();
    PoXmlElement* os = Add(report, ClientHealthComponentOsTag);
    Add(os, ClientHealthDataVersionTag);
    PoXmlElement* mem = Add(report, ClientHealthComponentMemoryTag);
    Add(mem, ClientHealthDataPhysicalTag);
    PoXmlElement* gd = Add(report, ClientHealthComponentGraphicsDevicesTag);
    PoXmlElement* sd = Add(report, ClientHealthComponentSoundDevicesTag);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(ValueOf(Find(os, ClientHealthDataVersionTag)), u"Unknown (build 0)");
    EXPECT_EQ(ValueOf(Find(mem, ClientHealthDataPhysicalTag)), u"0");
    EXPECT_EQ(Count(gd), 0);
    EXPECT_EQ(Count(sd), 0);
    StringId name;
    EXPECT_EQ(gatherer->clientInfoProvider()->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverName"), name), 0);
    EXPECT_EQ(Text(name.chars() ? name.chars() : u""), u"");
}

TEST_F(GathererFixture, MachineTextsAreReadAsUtf8)
{
    Write(root / "etc/os-release", "PRETTY_NAME=\"Lin\xc3\xbcx 1 (\xe2\x82\xac)\"\n");
    Write(root / "proc/asound/cards", " 0 [Card           ]: USB-Audio - Cr\xc3\xa9" "ative S\xc3\xb6und\n"
                                      "                      Cr\xc3\xa9" "ative at usb-0000:00:14.0-1\n");
    AddCard(root, 0, "i915", true);
    gatherer->setGlStrings("Intel", "Mesa Intel(R) Gr\xc3\xa4phics", "4.6 (Compatibility Profile) Mesa 22.3.6");
    start();
    PoXmlElement* os = Add(report, ClientHealthComponentOsTag);
    Add(os, ClientHealthDataVersionTag);
    PoXmlElement* gl = Add(report, ClientHealthComponentOpenGlTag);
    Add(gl, ClientHealthDataRendererTag);
    PoXmlElement* gd = Add(report, ClientHealthComponentGraphicsDevicesTag);
    PoXmlElement* sd = Add(report, ClientHealthComponentSoundDevicesTag);
    gatherer->healthInfoGatherer()->fillHealthComponents(report);
    EXPECT_EQ(ValueOf(Find(os, ClientHealthDataVersionTag)), u"Lin\u00fcx 1 (\u20ac) (build 0)");
    EXPECT_EQ(ValueOf(Find(gl, ClientHealthDataRendererTag)), u"Mesa Intel(R) Gr\u00e4phics");
    EXPECT_EQ(ValueOf(Find(Find(gd, ClientHealthDataDeviceTag), ClientHealthDataNameTag)), u"Mesa Intel(R) Gr\u00e4phics");
    EXPECT_EQ(ValueOf(Find(Find(sd, ClientHealthDataDeviceTag), ClientHealthDataNameTag)), u"Cr\u00e9ative S\u00f6und");
}

TEST(GathererReaders, TextReadersTable)
{
    const ClientMeminfo m = ParseMeminfoText("MemTotal: 1024 kB\nSwapTotal:\nMemAvailable: 99999999999999999999 kB\nSwapFree:12");
    EXPECT_EQ(m.memTotal, 1024u);
    EXPECT_EQ(m.swapTotal, 0u);
    EXPECT_EQ(m.memAvailable, 0u); // out of range: ignored
    EXPECT_EQ(m.swapFree, 12u);
    EXPECT_EQ(ParseOsReleaseValue("PRETTY_NAME='A \\\"b\\\"'\n", "PRETTY_NAME"), "A \"b\"");
    EXPECT_EQ(ParseOsReleaseValue("X_PRETTY_NAME=1\nPRETTY_NAME=plain\n", "PRETTY_NAME"), "plain");
    EXPECT_EQ(ParseOsReleaseValue("NAME=x", "PRETTY_NAME"), "");
    EXPECT_EQ(ParseAsoundCardsText("--- no soundcards ---\n"), std::vector<std::string>{});
    EXPECT_EQ(ParseAsoundCardsText(" 0 [A ]: X - Card A\n  detail - not a card\n29 [B]: Y - Card B"),
              (std::vector<std::string>{"Card A", "Card B"}));
    const struct
    {
        const char* text;
        s32 v[4];
    } versions[] = {{"4.6 (Compatibility Profile) Mesa 22.3.6", {22, 3, 6, 0}},
                    {"2.1 Mesa 1.2.3.4.5", {1, 2, 3, 4}},
                    {"no numbers", {0, 0, 0, 0}},
                    {"4.6.0 NVIDIA 525.147.05", {525, 147, 5, 0}},
                    {"", {0, 0, 0, 0}}};
    for (const auto& c : versions) {
        s32 out[4];
        ParseTrailingVersion(c.text, out);
        EXPECT_EQ(std::vector<s32>(out, out + 4), std::vector<s32>(c.v, c.v + 4)) << c.text;
    }
}

} // namespace
