#include "Perf/PerfKnobManager.h"

#include "AvMan/AvManPageSession.h"
#include "ClientHealth/PixClientInfoProvider.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Env/PixEnvironment.h"
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "EventApi/PiEventQueue.h"
#include "Http/HttpText.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsSysInfo.h"
#include "Ren/RenGamma.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Strings.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"PerfKnob");

using Text = std::u16string;

constexpr const WChar* kServiceName = u"PerfKnobManager";
// The client-health channel of the knobs.
constexpr const WChar* kChannelName = u"knob";
constexpr const WChar* kFileName = u"PerfKnob.xml";
constexpr double kAbsent = 9999999.0;
constexpr u64 kAbsentInteger = 9999999;

enum class Kind { Bool, Terrain, Int, Float };

enum Knob : int
{
    ShadowsViewable,
    TerrainResolution,
    ViewScale,
    VisBandwidth,
    UuDobRadius,
    NumLightSources,
    SkinLodDelta,
    LodDistDelta,
    ScreenWidth,
    ScreenHeight,
    VeilSensitivity,
    VeilUuSensitivity,
    VeilReady,
    VeilUuReady,
    GammaActive,
    GammaValue,
    BillboardScale,
    KnobCount
};

struct KnobDef
{
    Kind kind;
    const WChar* variable;
    double defaultValue;
    const WChar* field;
    const WChar* tag;
    const WChar* label;
};

constexpr KnobDef kKnobs[KnobCount] = {
    {Kind::Bool, u"perfShadowsViewable", 1, u"shadowsViewable", u"sv", u"Shadows visible"},
    {Kind::Terrain, u"perfTerrainResolution", 2, u"terrainResolution", u"tr", u"Terrain resolution"},
    {Kind::Float, u"perfViewScale", 1.0, u"viewScale", u"vs", u"View Scale"},
    {Kind::Int, u"perfVisBandwidth", 3000, u"visBandwidthCap", u"vb", u"Vis Bandwidth Cap (bytes/s)"},
    {Kind::Float, u"perfUuDobRadius", 700.0, u"uuDobRadiusDivisor", u"uur", u"UUdob Radius"},
    {Kind::Int, u"perfNumLightSources", 8, u"numLightSources", u"ls", u"Number light sources"},
    {Kind::Int, u"skuteSkinLodDelta", 0, u"skuteSkinningLodDelta", u"ssld", u"Skute Skinning Lod Delta"},
    {Kind::Float, u"skuteLodDistDelta", 0.0, u"skuteLodDistanceDelta", u"sldd", u"Skute Lod Distance Delta"},
    {Kind::Int, u"screenWidth", 800, u"screenWidth", u"wd", u"Screen Width (in pixels)"},
    {Kind::Int, u"screenHeight", 600, u"screenHeight", u"ht", u"Screen Height (in pixels)"},
    {Kind::Float, u"veilSensitivityDistance", 15.0, u"veilSensitivityDistance", u"vsd", u"Veil Sensitivity Distance"},
    {Kind::Float, u"veilUuSensitivityDistance", 200.0, u"veilUuSensitivityDistance", u"vusd",
     u"Veil Uu Sensitivity Distance"},
    {Kind::Float, u"veilReadyPercentage", 50.0, u"veilReadyPercentage", u"vrp", u"Veil Ready Percentage"},
    {Kind::Float, u"veilUuReadyPercentage", 93.0, u"veilUuReadyPercentage", u"vurp", u"Veil UU Ready Percentage"},
    {Kind::Bool, u"gammaAdjustmentActive", 1, u"gammaAdjustmentActive", u"ga", u"Gamma Adjustment Active"},
    {Kind::Float, u"gammaValue", 1.2, u"gammaValue", u"gv", u"Gamma Value"},
    {Kind::Float, u"dummyDiraBillboardDistScale", 1.0, u"dummyDiraBillboardDistScaler", u"dtb",
     u"DummyDira Billboard Scale"},
};

const WChar* TerrainName(s32 value)
{
    switch (value) {
    case 0: return u"Unknown";
    case 1: return u"Low";
    case 2: return u"High";
    default: return u"unhandled value";
    }
}

template <PrintfArgument... A>
void Append(Text& out, const WChar* format, const A&... args)
{
    WChar line[512];
    SnprintfU(line, 512, format, args...);
    out += line;
}

// The whole text as a number; false for anything else (blank, trailing junk, out of range).
bool ParseInteger(const WChar* text, s64& value)
{
    if (text == nullptr)
        return false;
    std::string narrow;
    for (const WChar* p = text; *p; ++p) {
        if (*p > 0x7f || narrow.size() > 40)
            return false;
        narrow.push_back(static_cast<char>(*p));
    }
    if (narrow.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(narrow.c_str(), &end, 10);
    if (errno != 0 || end == narrow.c_str() || *end != '\0')
        return false;
    value = v;
    return true;
}

bool ParseDouble(const WChar* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    WChar* end = nullptr;
    const double v = StrtodU(text, &end);
    if (end == text || *end != 0 || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool StartsWithIgnoringCase(const StringId& text, const char* prefix)
{
    const WChar* p = text.chars();
    if (p == nullptr)
        return false;
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        WChar c = p[i];
        if (c == 0)
            return false;
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
        if (c != static_cast<WChar>(prefix[i]))
            return false;
    }
    return true;
}

class PerfKnobManager1;

class PerfKnobManagerSession final : public AvManPageSession
{
public:
    explicit PerfKnobManagerSession(PerfKnobManager1* owner) : owner_(owner) {}
    void startRequest() override;

private:
    void answerText(const Text& page, int type)
    {
        answerChain(HttpChainFromBytes(page.data(), page.size() * sizeof(WChar)), type);
    }
    Text setPage();

    PerfKnobManager1* owner_;
};

class PerfKnobManager1 final : public PoxPerfKnobManager,
                               public PixPerfKnobManager,
                               public PixPerfKnobManagerController,
                               public PixClientHealthXmlProvider,
                               public PixAvManSessionFactory
{
public:
    PerfKnobManager1()
    {
        for (int k = 0; k < KnobCount; ++k)
            values_[k] = kKnobs[k].defaultValue;
    }

    // --- PoxPerfKnobManager ---
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setFileFolder(const std::string& folder) override { folder_ = folder; }
    void setMachine(u64 physicalMemoryBytes, unsigned cpuMegahertz) override
    {
        memoryMegabytes_ = static_cast<u32>(physicalMemoryBytes >> 20);
        cpuMegahertz_ = cpuMegahertz;
        machineKnown_ = true;
    }
    PixPerfKnobManager* perfKnobManager() override { return this; }
    PixPerfKnobManagerController* perfKnobManagerController() override { return this; }
    PixClientHealthXmlProvider* perfKnobHealthXmlProvider() override { return this; }
    PixAvManSessionFactory* avManSessionFactory() override { return this; }

    // --- RunModeMixIn ---
    void startOperating() override
    {
        if (!machineKnown_) {
            u64 bytes = 0;
            OsReadPhysicalMemory("", &bytes);
            setMachine(bytes, PlatformCpuSpeed());
        }
        dropTracker();
        tracker_ = NewEnvSubsetTracker();
        tracker_->setEnvironment(environment_);
        std::u16string name = kFileName;
        if (!folder_.empty()) {
            prepareFile();
            name = Utf8ToU16String(folder_.c_str()) + u"/" + kFileName;
        }
        tracker_->setFileName(name.c_str());
        tracker_->setEventQueue(queue_);
        tracker_->setRunMode(RunModeOperating);
        for (int k = 0; k < KnobCount; ++k) {
            const StringId variable = GetStringId(kKnobs[k].variable);
            if (kKnobs[k].kind == Kind::Float)
                tracker_->trackDouble(variable, nullptr);
            else
                tracker_->trackInteger(variable, nullptr);
        }
        load();
    }
    void stopOperating() override { listeners_.clear(); }
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        queue_ = nullptr;
    }
    ~PerfKnobManager1() override { dropTracker(); }

    // --- PixPerfKnobManager ---
    void addPerfKnobListener(PixPerfKnobListener* listener) override
    {
        listeners_.push_back(listener);
        listener->onPerfKnobChanged(this);
    }
    void removePerfKnobListener(PixPerfKnobListener* listener) override
    {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (*it == listener) {
                listeners_.erase(it);
                return;
            }
    }
    u8 shadowsViewable() override { return boolOf(ShadowsViewable); }
    s32 terrainResolution() override { return intOf(TerrainResolution); }
    float viewScale() override { return floatOf(ViewScale); }
    u32 visBandwidth() override { return static_cast<u32>(intOf(VisBandwidth)); }
    float uuDobRadius() override { return floatOf(UuDobRadius); }
    s32 numLightSources() override { return intOf(NumLightSources); }
    s32 skuteSkinLodDelta() override { return intOf(SkinLodDelta); }
    float skuteLodDistDelta() override { return floatOf(LodDistDelta); }
    s32 screenWidth() override { return intOf(ScreenWidth); }
    s32 screenHeight() override { return intOf(ScreenHeight); }
    float veilSensitivityDistance() override { return floatOf(VeilSensitivity); }
    float veilUuSensitivityDistance() override { return floatOf(VeilUuSensitivity); }
    float veilReadyPercentage() override { return floatOf(VeilReady); }
    float veilUuReadyPercentage() override { return floatOf(VeilUuReady); }
    u8 gammaAdjustmentActive() override { return boolOf(GammaActive); }
    float gammaValue() override { return floatOf(GammaValue); }
    float dummyDiraBillboardDistScale() override { return floatOf(BillboardScale); }
    void reloadPerfKnobs() override
    {
        load();
        notifyPerfKnobListeners();
    }

    // --- PixPerfKnobManagerController ---
    void notifyPerfKnobListeners() override
    {
        // A listener may remove itself while it is told.
        const std::vector<PixPerfKnobListener*> listeners = listeners_;
        for (PixPerfKnobListener* l : listeners)
            l->onPerfKnobChanged(this);
    }
    void setShadowsViewable(u8 value) override { setKnob(ShadowsViewable, value != 0 ? 1 : 0); }
    void setTerrainResolution(s32 value) override { setKnob(TerrainResolution, value); }
    void setViewScale(float value) override { setKnob(ViewScale, value); }
    void setVisBandwidth(s32 value) override { setKnob(VisBandwidth, value); }
    void setUuDobRadius(float value) override { setKnob(UuDobRadius, value); }
    void setNumLightSources(s32 value) override { setKnob(NumLightSources, value); }
    void setSkuteSkinLodDelta(s32 value) override { setKnob(SkinLodDelta, value); }
    void setSkuteLodDistDelta(float value) override { setKnob(LodDistDelta, value); }
    void setScreenWidth(s32 value) override { setKnob(ScreenWidth, value); }
    void setScreenHeight(s32 value) override { setKnob(ScreenHeight, value); }
    void setVeilSensitivityDistance(float value) override { setKnob(VeilSensitivity, value); }
    void setVeilUuSensitivityDistance(float value) override { setKnob(VeilUuSensitivity, value); }
    void setVeilReadyPercentage(float value) override { setKnob(VeilReady, value); }
    void setVeilUuReadyPercentage(float value) override { setKnob(VeilUuReady, value); }
    void setGammaAdjustmentActive(u8 value) override { setKnob(GammaActive, value != 0 ? 1 : 0); }
    void setGammaValue(float value) override { setKnob(GammaValue, value); }
    void setDummyDiraBillboardDistScale(float value) override { setKnob(BillboardScale, value); }

    // --- PixClientHealthXmlProvider ---
    // The knob fields are the given element's children; a sample of the monitor's "knob" channel
    // holds them one level down, in its "knob" element.
    void fillSample(PoXmlElement* sample) override
    {
        if (sample == nullptr)
            return;
        for (PoXmlElement* child = sample->firstChild(); child != nullptr; child = child->nextSibling()) {
            const WChar* tag = child->tag();
            if (tag == nullptr)
                continue;
            if (Text(tag) == kChannelName) {
                fillSample(child);
                continue;
            }
            for (int k = 0; k < KnobCount; ++k) {
                if (Text(tag) != kKnobs[k].tag)
                    continue;
                WChar text[64];
                switch (kKnobs[k].kind) {
                case Kind::Bool: SnprintfU(text, 64, u"%u", static_cast<unsigned>(boolOf(k))); break;
                case Kind::Terrain: SnprintfU(text, 64, u"%s", TerrainName(intOf(k))); break;
                case Kind::Int: SnprintfU(text, 64, u"%d", intOf(k)); break;
                case Kind::Float: SnprintfU(text, 64, u"%0.4f", static_cast<double>(floatOf(k))); break;
                }
                child->createValue()->setStringValue(text);
                break;
            }
        }
    }

    // --- PixAvManSessionFactory ---
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(kServiceName, this); }
    PixAvManSession* newAvManSession() override
    {
        return ZAMTA_NEW_TAG("PerfKnobManagerSession", SystemNew, false) PerfKnobManagerSession(this);
    }
    const WChar* description() override { return u"The Performance Knob Manager"; }

    // The page's view of the knobs.
    double value(int k) const { return values_[k]; }
    u8 boolOf(int k) const { return values_[k] != 0 ? 1 : 0; }
    s32 intOf(int k) const { return static_cast<s32>(values_[k]); }
    float floatOf(int k) const { return static_cast<float>(values_[k]); }
    // Stores the value without touching the environment.
    void store(int k, double value) { values_[k] = kKnobs[k].kind == Kind::Float ? static_cast<float>(value) : value; }

private:
    void setKnob(int k, double value)
    {
        store(k, value);
        if (environment_ == nullptr)
            return;
        const StringId variable = GetStringId(kKnobs[k].variable);
        if (kKnobs[k].kind == Kind::Float)
            environment_->setDoubleVariable(variable, static_cast<double>(floatOf(k)), true);
        else
            environment_->setIntegerVariable(variable, static_cast<u64>(static_cast<s64>(intOf(k))), true);
    }

    void machineDefaults()
    {
        for (int k = 0; k < KnobCount; ++k)
            store(k, kKnobs[k].defaultValue);
        if (memoryMegabytes_ <= 128) {
            store(ShadowsViewable, 0);
            store(TerrainResolution, 1);
            store(ViewScale, 0.66);
            store(NumLightSources, 4);
            store(UuDobRadius, 450.0);
        }
        if (cpuMegahertz_ < 1200)
            store(SkinLodDelta, 1);
        else if (cpuMegahertz_ >= 2000)
            store(SkinLodDelta, -1);

        PixClientInfoProvider* info = environment_ != nullptr
            ? static_cast<PixClientInfoProvider*>(environment_->variable(GetStringId(u"ClientInfoProvider")))
            : nullptr;
        if (info == nullptr)
            return;
        StringId vendor;
        StringId family;
        if (info->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverVendor"), vendor) != 0
            || info->getStringIdValue(GetStringId(u"ClientInfoStringIdGraphicsDriverFamily"), family) != 0)
            return;
        if (!StartsWithIgnoringCase(vendor, "intel") || !StartsWithIgnoringCase(family, "brookdale"))
            return;
        const s32 dl = intOf(NumLightSources) - 2;
        const float du = floatOf(UuDobRadius) - 300.0f;
        const s32 ds = intOf(SkinLodDelta) - 2;
        const float dd = floatOf(LodDistDelta) + 15.0f;
        const float dv = floatOf(ViewScale) - 1.0f;
        store(NumLightSources, 2);
        store(UuDobRadius, 300.0);
        store(TerrainResolution, 1);
        store(SkinLodDelta, 2);
        store(LodDistDelta, -10.0);
        store(ViewScale, 1.0);
        if (cpuMegahertz_ > 2000) {
            float f = static_cast<float>((cpuMegahertz_ - 2000) / 200) * 0.1f;
            if (f > 1.0f)
                f = 1.0f;
            store(NumLightSources, static_cast<s32>(static_cast<float>(dl) * f) + 2);
            store(UuDobRadius, du * f + 300.0f);
            store(SkinLodDelta, static_cast<s32>(static_cast<float>(ds) * f) + 2);
            store(LodDistDelta, dd * f - 10.0f);
            store(ViewScale, dv * f + 1.0f);
        }
    }

    void load()
    {
        machineDefaults();
        if (environment_ == nullptr)
            return;
        for (int k = 0; k < KnobCount; ++k) {
            const StringId variable = GetStringId(kKnobs[k].variable);
            if (kKnobs[k].kind == Kind::Float) {
                const double v = environment_->doubleVariable(variable, kAbsent);
                if (v != kAbsent && std::isfinite(v))
                    store(k, v);
                continue;
            }
            const u64 v = environment_->integerVariable(variable, kAbsentInteger);
            if (v == kAbsentInteger)
                continue;
            if (kKnobs[k].kind == Kind::Bool)
                store(k, v == 1 ? 1 : 0);
            else if (kKnobs[k].kind == Kind::Terrain) {
                if (v <= 2)
                    store(k, static_cast<double>(v));
            } else
                store(k, static_cast<s32>(static_cast<u32>(v)));
        }
    }

    // The file is made private before the tracker first writes it.
    void prepareFile()
    {
        const std::string name = "PerfKnob.xml";
        const int fd = OsFdOpenBelow(folder_.c_str(), name.c_str(), OsFileBelowOpen::Append, 0600);
        if (fd >= 0)
            OsFdClose(fd);
        else
            ZLOG(sLog, 2, u"Cannot prepare the knob file in '%a'\n", folder_.c_str());
    }

    void dropTracker()
    {
        if (tracker_ != nullptr) {
            tracker_->deleteMe();
            tracker_ = nullptr;
        }
    }

    std::vector<PixPerfKnobListener*> listeners_;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    u32 memoryMegabytes_ = 0;
    unsigned cpuMegahertz_ = 0;
    bool machineKnown_ = false;
    std::string folder_;
    PoxEnvSubsetTracker* tracker_ = nullptr;
    double values_[KnobCount];
};

Text PerfKnobManagerSession::setPage()
{
    Text message;
    if (queryHasKeys()) {
        bool changed = false;
        for (int k = 0; k < KnobCount; ++k) {
            const WChar* text = queryValue(kKnobs[k].field);
            if (text == nullptr)
                continue;
            switch (kKnobs[k].kind) {
            case Kind::Bool: {
                s64 n = 0;
                if (ParseInteger(text, n) && n != static_cast<s64>(owner_->boolOf(k))) {
                    owner_->store(k, n != 0 ? 1 : 0);
                    changed = true;
                }
                break;
            }
            case Kind::Terrain: {
                s64 n = 0;
                if (ParseInteger(text, n) && (n == 1 || n == 2) && n != owner_->intOf(k)) {
                    owner_->store(k, static_cast<double>(n));
                    changed = true;
                }
                break;
            }
            case Kind::Int: {
                s64 n = 0;
                if (ParseInteger(text, n) && n != static_cast<s64>(owner_->intOf(k))) {
                    owner_->store(k, static_cast<s32>(static_cast<u32>(static_cast<u64>(n))));
                    changed = true;
                }
                break;
            }
            case Kind::Float: {
                double d = 0;
                if (ParseDouble(text, d) && std::fabs(d - static_cast<double>(owner_->floatOf(k))) > 0.0001) {
                    owner_->store(k, d);
                    changed = true;
                }
                break;
            }
            }
        }
        if (changed) {
            owner_->notifyPerfKnobListeners();
            message = u"Changes accepted!";
        } else {
            message = u"No change of substance found.  Last request is ignored!";
        }
    }
    Text page = u"<HTML>\n<h3>Set Performance settings</h3><BR>\n";
    if (!message.empty())
        Append(page, u"<bold><font color=red>%s</font></bold>\n", message.c_str());
    Append(page, u"<FORM METHOD=GET ACTION=/%s/%s>\n", kServiceName, u"set");
    page += u"<table border=\"1\">\n";
    for (int k = 0; k < KnobCount; ++k) {
        const KnobDef& d = kKnobs[k];
        switch (d.kind) {
        case Kind::Bool:
            Append(page, u"<tr><td>%s (0 or 1)<td><input name=%s value=%d>\n", d.label, d.field,
                   static_cast<int>(owner_->boolOf(k)));
            break;
        case Kind::Terrain:
            Append(page, u"<tr><td>%s (1=low, 2=high)<td><input name=%s value=%d>\n", d.label, d.field, owner_->intOf(k));
            break;
        case Kind::Int:
            Append(page, u"<tr><td>%s<td><input name=%s value=%d>\n", d.label, d.field, owner_->intOf(k));
            break;
        case Kind::Float:
            Append(page, u"<tr><td>%s<td><input name=%s value=%0.4f>\n", d.label, d.field,
                   static_cast<double>(owner_->floatOf(k)));
            break;
        }
    }
    page += u"</table>\n<BR><INPUT TYPE=SUBMIT VALUE=Submit>\n</FORM>\n</HTML>\n";
    return page;
}

void PerfKnobManagerSession::startRequest()
{
    ZLOG(sLog, 6, u"PerfKnobManagerSession::startRequest: command %s\n", command_.c_str());
    if (command_.empty()) {
        Text page = u"<HTML>\n<ul>\n";
        Append(page, u"<li><A HREF=/%s/%s>%s</A>\n", kServiceName, u"show", u"Show all performance settings");
        Append(page, u"<li><A HREF=/%s/%s>%s</A>\n", kServiceName, u"set", u"Set one or more performance settings");
        page += u"</ul></HTML>\n";
        answerText(page, AvManResultText);
        return;
    }
    if (command_ == u"show") {
        Text page = u"<HTML>\n<h3>Performance settings</h3>\n<table border=\"1\">\n";
        for (int k = 0; k < KnobCount; ++k) {
            const KnobDef& d = kKnobs[k];
            switch (d.kind) {
            case Kind::Bool: Append(page, u"<tr><td>%s<td>%s\n", d.label, owner_->boolOf(k) ? u"Yes" : u"No"); break;
            case Kind::Terrain: Append(page, u"<tr><td>%s<td>%s\n", d.label, TerrainName(owner_->intOf(k))); break;
            case Kind::Int: Append(page, u"<tr><td>%s<td>%d\n", d.label, owner_->intOf(k)); break;
            case Kind::Float:
                Append(page, u"<tr><td>%s<td>%0.4f\n", d.label, static_cast<double>(owner_->floatOf(k)));
                break;
            }
        }
        page += u"</table></HTML>\n";
        answerText(page, AvManResultText);
        return;
    }
    if (command_ == u"set") {
        answerText(setPage(), AvManResultText);
        return;
    }
    answerText(u"<Answer>\n<Result>0</Result>\n<Error>Unknown command</Error>\n</Answer>\n", AvManResultXml);
}

template <class T>
T* EnvPointer(PixEnvironment* env, const WChar* name)
{
    return env != nullptr ? static_cast<T*>(env->variable(GetStringId(name))) : nullptr;
}

} // namespace

PoxPerfKnobManager* NewPerfKnobManager()
{
    return ZAMTA_NEW_TAG("PerfKnobManager1", SystemNew, false) PerfKnobManager1();
}

PixPerfKnobManager* GetPerfKnobManager(PixEnvironment* env) { return EnvPointer<PixPerfKnobManager>(env, u"PerfKnobManager"); }
void SetPerfKnobManager(PixEnvironment* env, PixPerfKnobManager* value)
{
    env->setVariable(GetStringId(u"PerfKnobManager"), value);
}
PixPerfKnobManagerController* GetPerfKnobManagerController(PixEnvironment* env)
{
    return EnvPointer<PixPerfKnobManagerController>(env, u"PerfKnobManagerController");
}
void SetPerfKnobManagerController(PixEnvironment* env, PixPerfKnobManagerController* value)
{
    env->setVariable(GetStringId(u"PerfKnobManagerController"), value);
}
PixClientHealthXmlProvider* GetPerfKnobClientHealthXmlProvider(PixEnvironment* env)
{
    return EnvPointer<PixClientHealthXmlProvider>(env, u"PerfKnobClientHealthXmlProvider");
}
void SetPerfKnobClientHealthXmlProvider(PixEnvironment* env, PixClientHealthXmlProvider* value)
{
    env->setVariable(GetStringId(u"PerfKnobClientHealthXmlProvider"), value);
}

namespace {

// Hands the gamma knobs of one knob manager to a renderer listener.
class GammaKnobAdapter final : public PixPerfKnobListener
{
public:
    GammaKnobAdapter(PixPerfKnobManager* knobs, PixRenGammaKnobListener* target) : knobs_(knobs), target_(target) {}
    void onPerfKnobChanged(PixPerfKnobManager* knobs) override
    {
        target_->onGammaKnobs(knobs->gammaAdjustmentActive() != 0, knobs->gammaValue());
    }
    bool serves(PixPerfKnobManager* knobs, PixRenGammaKnobListener* target) const
    {
        return knobs_ == knobs && target_ == target;
    }

private:
    PixPerfKnobManager* knobs_;
    PixRenGammaKnobListener* target_;
};

bool SubscribeToGammaKnobs(PixEnvironment* environment, PixRenGammaKnobListener* target)
{
    PixPerfKnobManager* knobs = GetPerfKnobManager(environment);
    if (knobs == nullptr)
        return false;
    // One adapter per knob manager and listener; registered again (the manager drops its listeners
    // when it stops), never twice.
    static std::vector<std::unique_ptr<GammaKnobAdapter>> adapters;
    GammaKnobAdapter* adapter = nullptr;
    for (const auto& a : adapters)
        if (a->serves(knobs, target))
            adapter = a.get();
    if (adapter == nullptr) {
        adapters.push_back(std::make_unique<GammaKnobAdapter>(knobs, target));
        adapter = adapters.back().get();
    }
    knobs->removePerfKnobListener(adapter);
    knobs->addPerfKnobListener(adapter);
    return true;
}

const bool gGammaKnobsInstalled = (RenSetGammaKnobSubscriber(&SubscribeToGammaKnobs), true);

}  // namespace
