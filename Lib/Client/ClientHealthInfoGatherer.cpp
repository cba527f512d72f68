#include "Client/ClientHealthInfoGatherer.h"
#include "Client/ClientHealthXml.h"
#include "Client/ClientMachineTexts.h"

#include "ClientHealth/ClientHealthTags.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Os/OsGlProbe.h"
#include "Os/OsSysInfo.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8.h"

#include <cctype>
#include <cstring>
#include <fstream>

namespace {

LogFacilityHandle sLog(u"ClientHealth");

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kTextUnits = 128;
constexpr const char* kUnavailable = "Unavailable";

// At most kMaxFileBytes of root/relative; "" when it cannot be read.
std::string ReadBelow(const std::string& root, const char* relative)
{
    std::ifstream in(root + "/" + relative, std::ios::binary);
    if (!in)
        return std::string();
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Latin-1 bytes widened, cut to the record's width.
// The machine's texts are UTF-8: decoded up to an invalid sequence, at most kTextUnits - 1 units
// (a pair that does not fit is left out whole).
std::u16string Wide(const std::string& text)
{
    WChar units[kTextUnits];
    const size_t n = Utf8ToWchars(units, kTextUnits, text.c_str());
    std::u16string out(units, n);
    if (!out.empty() && out.size() + 1 == kTextUnits && out.back() >= 0xD800 && out.back() <= 0xDBFF)
        out.pop_back();
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct GraphicsDevice
{
    std::u16string name, vendor, family, driverFile;
    bool primary = false;
    bool supported = false;
    s32 version[4] = {0, 0, 0, 0};
};

// The name table of display devices.
void MatchDevice(GraphicsDevice& d, const std::string& lowerName)
{
    auto has = [&](const char* part) { return lowerName.find(part) != std::string::npos; };
    if (has("geforce")) {
        d.vendor = u"Nvidia", d.family = u"GeForce", d.supported = true;
    } else if (has("voodoo") || has("tnt") || has("radeon ve")) {
        d.supported = false;
    } else if (has("radeon")) {
        if (!has("7000") && !has("igp"))
            d.vendor = u"ATI", d.family = u"Radeon", d.supported = true;
    } else if (has("intel")) {
        d.vendor = u"Intel", d.family = u"BrookdaleG", d.supported = false;
    }
}

class ClientHealthInfoGatherer final : public PoxClientHealthInfoGatherer,
                                       public PixClientHealthInfoGatherer,
                                       public PixClientInfoProvider
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setRoot(const std::string& root) override { root_ = root; }
    void setGlStrings(const std::string& vendor, const std::string& renderer, const std::string& version) override
    {
        glVendor_ = vendor, glRenderer_ = renderer, glVersion_ = version;
        glGiven_ = true;
    }
    void setScreen(s32 width, s32 height, s32 colorDepth) override
    {
        screen_[0] = width, screen_[1] = height, screen_[2] = colorDepth;
    }
    void setCpuMhz(s32 mhz) override { cpuMhz_ = mhz, cpuGiven_ = true; }
    void setClocks(PiTimeClock* wall, PiTimeClock* process) override { wall_ = wall, process_ = process; }
    PixClientHealthInfoGatherer* healthInfoGatherer() override { return this; }
    PixClientInfoProvider* clientInfoProvider() override { return this; }

    void startOperating() override
    {
        if (!gathered_)
            gather();
        gathered_ = true;
    }

    // --- PixClientInfoProvider ---
    int getStringIdValue(const StringId& key, StringId& value) override
    {
        const std::u16string k = key.chars() != nullptr ? key.chars() : u"";
        const GraphicsDevice* d = graphics_.empty() ? nullptr : &graphics_[0];
        const std::u16string* text = nullptr;
        if (k == u"ClientInfoStringIdGraphicsDriverName")
            text = d ? &d->name : &empty_;
        else if (k == u"ClientInfoStringIdGraphicsDriverVendor")
            text = d ? &d->vendor : &empty_;
        else if (k == u"ClientInfoStringIdGraphicsDriverFamily")
            text = d ? &d->family : &empty_;
        if (text == nullptr)
            return 1;
        value = GetStringId(text->c_str());
        return 0;
    }
    int getIntegerValue(const StringId& key, s64& value) override
    {
        if (key.chars() == nullptr || std::u16string(key.chars()) != u"ClientInfoIntegerGraphicsDriverVersion")
            return 1;
        value = graphics_.empty() ? 0 : graphics_[0].version[3];
        return 0;
    }
    int getDoubleValue(const StringId& key, double& value) override
    {
        if (key.chars() == nullptr || std::u16string(key.chars()) != u"ClientInfoDoubleCpuMHz")
            return 1;
        value = cpuMhz_;
        return 0;
    }
    int getBooleanValue(const StringId& key, bool& value) override
    {
        if (key.chars() == nullptr || std::u16string(key.chars()) != u"ClientInfoBoolean16BitKernel")
            return 1;
        value = false; // never a 16-bit kernel here
        return 0;
    }

    // --- PixClientHealthInfoGatherer ---
    void fillHealthComponents(PoXmlElement* element) override
    {
        if (element == nullptr)
            return;
        memoryRead_ = false;
        for (PoXmlElement* c = element->firstChild(); c != nullptr; c = c->nextSibling()) {
            if (ClientHealthIs(c, ClientHealthComponentOsTag))
                fillOs(c);
            else if (ClientHealthIs(c, ClientHealthComponentCpuTag))
                fillCpu(c);
            else if (ClientHealthIs(c, ClientHealthComponentOpenGlTag))
                fillGl(c);
            else if (ClientHealthIs(c, ClientHealthComponentScreenTag))
                fillScreen(c);
            else if (ClientHealthIs(c, ClientHealthComponentMemoryTag))
                fillMemory(c);
            else if (ClientHealthIs(c, ClientHealthComponentExplorerTag) || ClientHealthIs(c, ClientHealthComponentXmlParserTag)
                     || ClientHealthIs(c, ClientHealthComponentWindowsInstallerTag)) {
                // Windows components: none here.
                if (PoXmlElement* v = ClientHealthChild(c, ClientHealthDataVersionTag))
                    ClientHealthSetText(v, u"%s  %a", u"0.0.0.0", kUnavailable);
            } else if (ClientHealthIs(c, ClientHealthComponentGraphicsDevicesTag))
                fillGraphics(c);
            else if (ClientHealthIs(c, ClientHealthComponentSoundDevicesTag))
                fillSound(c);
        }
    }

private:
    void gather()
    {
        // The operating system.
        std::string pretty = ParseOsReleaseValue(ReadBelow(root_, "etc/os-release"), "PRETTY_NAME");
        if (pretty.empty())
            pretty = ParseOsReleaseValue(ReadBelow(root_, "usr/lib/os-release"), "PRETTY_NAME");
        OsKernelFacts kernel;
        std::string uname;
        if (OsReadKernelFacts(root_, &kernel) && !kernel.sysname.empty())
            uname = ClientTrimText(kernel.sysname + " " + kernel.release);
        std::string name = pretty;
        if (!uname.empty())
            name = name.empty() ? uname : name + " (" + uname + ")";
        osName_ = Wide(name.empty() ? std::string("Unknown") : name);

        // Memory.
        const ClientMeminfo m = ParseMeminfoText(ReadBelow(root_, "proc/meminfo"));
        physicalMemoryMb_ = static_cast<s32>((((m.memTotal << 10) >> 20) + 4) & ~u64(7));
        readAvailability(m);

        if (!cpuGiven_)
            cpuMhz_ = static_cast<s32>(PlatformCpuSpeed());

        if (!glGiven_ && root_.empty()) {
            OsGlStrings gl;
            u32 error = 0;
            if (OsReadGlStrings(&gl, &error) == OsGlProbeResult::Ok)
                glVendor_ = gl.vendor, glRenderer_ = gl.renderer, glVersion_ = gl.version;
        }
        s32 glVersion[4];
        ParseTrailingVersion(glVersion_, glVersion);

        // Graphics devices: the primary card shows the GL renderer's name.
        std::vector<OsGraphicsCard> cards;
        OsListGraphicsCards(root_, &cards);
        bool anyBootVga = false;
        for (const OsGraphicsCard& c : cards)
            anyBootVga = anyBootVga || c.bootVga;
        for (size_t i = 0; i < cards.size() && graphics_.size() < MaxDevices; ++i) {
            const OsGraphicsCard& c = cards[i];
            GraphicsDevice d;
            d.primary = anyBootVga ? c.bootVga : i == 0;
            const std::string text = d.primary && !glRenderer_.empty()
                ? glRenderer_
                : c.name + (c.driver.empty() ? std::string() : " (" + c.driver + ")");
            d.name = Wide(text);
            ZLOG(sLog, 5, u"Device attached to desktop: %a\n", Lower(text).c_str());
            MatchDevice(d, Lower(text));
            if (d.supported || !d.vendor.empty()) {
                d.driverFile = Wide(c.driver);
                if (d.primary)
                    std::memcpy(d.version, glVersion, sizeof d.version);
            }
            ZLOG(sLog, 5, u"Device version: %d.%d.%d.%d (%s)\n", d.version[0], d.version[1], d.version[2], d.version[3],
                 d.driverFile.c_str());
            graphics_.push_back(d);
        }

        // Sound devices.
        for (const std::string& card : ParseAsoundCardsText(ReadBelow(root_, "proc/asound/cards")))
            if (sound_.size() < MaxDevices)
                sound_.push_back(Wide(card));
    }

    void readAvailability(const ClientMeminfo& m)
    {
        pageFileMb_ = static_cast<s32>((m.swapTotal >> 10) + 1);
        physicalAvailableMb_ = static_cast<s32>((m.memAvailable >> 10) + 1);
        pageFileAvailableMb_ = static_cast<s32>((m.swapFree >> 10) + 1);
    }

    void fillOs(PoXmlElement* c)
    {
        if (PoXmlElement* v = ClientHealthChild(c, ClientHealthDataVersionTag))
            ClientHealthSetText(v, u"%s (build %d)", osName_.c_str(), 0);
    }
    void fillCpu(PoXmlElement* c)
    {
        if (PoXmlElement* s = ClientHealthChild(c, ClientHealthDataSpeedTag))
            ClientHealthSetText(s, u"%d", cpuMhz_);
        PoXmlElement* u = ClientHealthChild(c, ClientHealthDataUtilizationTag);
        if (u == nullptr || u->firstChild() != nullptr)
            return;
        PiTimeClock* wall = wall_ != nullptr ? wall_ : PlatformDefaultTimeClock();
        PiTimeClock* process = process_ != nullptr ? process_ : PlatformProcessTimeClock();
        if (!cpuStarted_) {
            startWall_ = wall->time();
            startProcess_ = process->time();
            cpuStarted_ = true;
        } else {
            const double dw = wall->time() - startWall_;
            if (dw > 1e-12)
                utilization_ = (process->time() - startProcess_) / dw;
        }
        ClientHealthSetText(ClientHealthAddChild(u, ClientHealthComponentZamtaTag), u"%d", static_cast<int>(utilization_ * 100.0));
    }
    void fillGl(PoXmlElement* c)
    {
        if (PoXmlElement* v = ClientHealthChild(c, ClientHealthDataVersionTag))
            ClientHealthSetText(v, u"%s", Wide(glVersion_).c_str());
        if (PoXmlElement* v = ClientHealthChild(c, ClientHealthDataVendorTag))
            ClientHealthSetText(v, u"%s", Wide(glVendor_).c_str());
        if (PoXmlElement* v = ClientHealthChild(c, ClientHealthDataRendererTag))
            ClientHealthSetText(v, u"%s", Wide(glRenderer_).c_str());
    }
    void fillScreen(PoXmlElement* c)
    {
        const StringId* tags[] = {&ClientHealthDataWidthTag, &ClientHealthDataHeightTag, &ClientHealthDataColorDepthTag};
        for (int i = 0; i < 3; ++i)
            if (PoXmlElement* v = ClientHealthChild(c, *tags[i]))
                ClientHealthSetText(v, u"%d", screen_[i]);
    }
    void fillMemory(PoXmlElement* c)
    {
        if (!memoryRead_) {
            readAvailability(ParseMeminfoText(ReadBelow(root_, "proc/meminfo")));
            memoryRead_ = true;
            ZLOG(sLog, 6, u"Win32ClientHealthInfoGatherer: memstatus: pagefile = %d, availphys = %d, availfile = %d\n",
                 pageFileMb_, physicalAvailableMb_, pageFileAvailableMb_);
        }
        const StringId* tags[] = {&ClientHealthDataPhysicalTag, &ClientHealthDataVirtualTag,
                                  &ClientHealthDataPhysicalAvailableTag, &ClientHealthDataVirtualAvailableTag};
        const s32 values[] = {physicalMemoryMb_, pageFileMb_, physicalAvailableMb_, pageFileAvailableMb_};
        for (int i = 0; i < 4; ++i)
            if (PoXmlElement* v = ClientHealthChild(c, *tags[i]))
                ClientHealthSetText(v, u"%d", values[i]);
        PoXmlElement* t = ClientHealthChild(c, ClientHealthComponentZamtaTag);
        if (t != nullptr && t->firstChild() == nullptr) {
            ClientHealthSetText(ClientHealthAddChild(t, ClientHealthDataPhysicalUsedTag), u"%d", 0);
            ClientHealthSetText(ClientHealthAddChild(t, ClientHealthDataVirtualUsedTag), u"%d", 0);
            ClientHealthSetText(ClientHealthAddChild(t, ClientHealthDataPageFaultsTag), u"%d", 0);
        }
    }
    void fillGraphics(PoXmlElement* c)
    {
        if (c->firstChild() != nullptr)
            return;
        for (const GraphicsDevice& d : graphics_) {
            PoXmlElement* e = ClientHealthAddChild(c, ClientHealthDataDeviceTag);
            ClientHealthSetText(ClientHealthAddChild(e, ClientHealthDataNameTag), u"%s", d.name.c_str());
            ClientHealthSetText(ClientHealthAddChild(e, ClientHealthDataSupportedTag), u"%s", d.supported ? u"1" : u"0");
            if (d.supported) {
                PoXmlElement* driver = ClientHealthAddChild(e, ClientHealthDataDriverTag);
                ClientHealthSetText(ClientHealthAddChild(driver, ClientHealthDataFileNameTag), u"%s", d.driverFile.c_str());
                ClientHealthSetText(ClientHealthAddChild(driver, ClientHealthDataVersionTag), u"%d.%d.%d.%d", d.version[0], d.version[1],
                        d.version[2], d.version[3]);
            }
        }
    }
    void fillSound(PoXmlElement* c)
    {
        if (c->firstChild() != nullptr)
            return;
        for (const std::u16string& name : sound_)
            ClientHealthSetText(ClientHealthAddChild(ClientHealthAddChild(c, ClientHealthDataDeviceTag), ClientHealthDataNameTag), u"%s", name.c_str());
    }

    PixEnvironment* environment_ = nullptr;
    std::string root_;
    bool gathered_ = false;
    std::u16string osName_;
    s32 physicalMemoryMb_ = 0, pageFileMb_ = 0, physicalAvailableMb_ = 0, pageFileAvailableMb_ = 0;
    bool memoryRead_ = false;
    s32 cpuMhz_ = 0;
    bool cpuGiven_ = false;
    double utilization_ = 0.0;
    bool cpuStarted_ = false;
    double startWall_ = 0.0, startProcess_ = 0.0;
    PiTimeClock* wall_ = nullptr;
    PiTimeClock* process_ = nullptr;
    std::string glVendor_, glRenderer_, glVersion_;
    bool glGiven_ = false;
    s32 screen_[3] = {0, 0, 0};
    std::vector<GraphicsDevice> graphics_;
    std::vector<std::u16string> sound_;
    const std::u16string empty_;
};

} // namespace

PoxClientHealthInfoGatherer* NewClientHealthInfoGatherer()
{
    return ZAMTA_NEW_TAG("Win32ClientHealthInfoGatherer", SystemNew, false) ClientHealthInfoGatherer();
}

void SetClientInfoProvider(PixEnvironment* env, PixClientInfoProvider* provider)
{
    env->setVariable(GetStringId(u"ClientInfoProvider"), provider);
}

PixClientInfoProvider* GetClientInfoProvider(PixEnvironment* env)
{
    return env != nullptr ? static_cast<PixClientInfoProvider*>(env->variable(GetStringId(u"ClientInfoProvider"))) : nullptr;
}
