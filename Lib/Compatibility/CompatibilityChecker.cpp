#include "Compatibility/CompatibilityChecker.h"

#include "LogApi/Log.h"
#include "Lua/Lua.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaHost.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"Compatibility");
LogFacilityHandle sScriptLog(u"ZScript");

// A script table may claim any size; more problems than this are not read.
constexpr int kMaxProblems = 1024;

const char* const kStatusTexts[] = {"",
                                    "Lua Runtime Error",
                                    "Error opening file",
                                    "Syntax error parsing file",
                                    "Lua out of memory error",
                                    "Error while attempting to run error handler",
                                    "Non-fatal try-again error"};

void CopyText(WChar* out, size_t size, const WChar* text)
{
    size_t n = 0;
    if (text)
        for (; n + 1 < size && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

// Wide text to the script's 8-bit text (Latin-1; other units become '?'), cut to 1023 bytes.
std::string ToScript(const WChar* text)
{
    std::string out;
    for (size_t i = 0; text && text[i] && out.size() < 1023; ++i)
        out.push_back(text[i] < 256 ? static_cast<char>(text[i]) : '?');
    return out;
}

// 8-bit script text (at most limit bytes) widened into out (size units, terminated).
void FromScript(WChar* out, size_t size, const char* text, size_t limit)
{
    size_t n = 0;
    for (; text && n < limit && n + 1 < size && text[n]; ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
}

unsigned PointerTag(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

CompatibilityProblemInfo::CompatibilityProblemInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

class CompatibilityCheckerImpl final : public PoxCompatibilityChecker,
                                       public PixCompatibilityProblemList,
                                       public PixCompatibilityGraphicsDeviceFinder,
                                       public PixCompatibilityVersionText
{
public:
    CompatibilityCheckerImpl() = default;
    ~CompatibilityCheckerImpl()
    {
        clearProblems();
        if (L_) lua_close(L_);
    }
    bool open();

    int checkerVersion() override { return CompatibilityCheckerVersion; }
    int scriptVersion(CompatibilityVersion* out) override;
    void setSysInfo(PixCompatibilitySysInfo* sysInfo) override { sysInfo_ = sysInfo; }
    void setVerifyGraphicsDevice(bool verify) override { verify_ = verify; }
    int loadScript(const WChar* name, const char* text, size_t length) override;
    int doCompatibilityCheck() override;
    void clearProblems() override
    {
        delete[] problems_;
        problems_ = nullptr;
        numProblems_ = 0;
    }
    PixCompatibilityProblemList* problemList() override { return this; }
    PixCompatibilityGraphicsDeviceFinder* graphicsDeviceFinder() override { return this; }
    PixCompatibilityVersionText* versionText() override { return this; }
    const WChar* errorText() override { return error_; }
    void release() override { delete this; }

    u32 numProblems() override { return numProblems_; }
    const CompatibilityProblemInfo* nthProblem(u32 index) override
    {
        return index < numProblems_ ? &problems_[index] : nullptr;
    }

    bool findGraphicsDevice(const CompatibilityPciId* id, const WChar* name, int platform, WChar* vendor,
                            WChar* description, WChar* driverVersion) override;

    const WChar* format(const CompatibilityVersion& v) override
    {
        SnprintfU(version_, 256, u"%d.%d.%d.%d", static_cast<int>(v.part[0]), static_cast<int>(v.part[1]),
                  static_cast<int>(v.part[2]), static_cast<int>(v.part[3]));
        return version_;
    }

private:
    static CompatibilityCheckerImpl* Running(lua_State* L);
    static int Alert(lua_State* L);
    static int LogFunction(lua_State* L);
    static int GetFileVersion(lua_State* L);
    static int ReadRegValue(lua_State* L);
    static int GetSysDir(lua_State* L);
    static int GetOpenGlRenderer(lua_State* L);
    static int GetDirectXBasic(lua_State* L);
    static int GetDirectXDevice(lua_State* L);

    void setNumber(const char* name, double value)
    {
        lua_pushnumber(L_, value);
        lua_setglobal(L_, name);
    }
    void setText(const char* name, const WChar* text)
    {
        const std::string s = ToScript(text);
        lua_pushlstring(L_, s.data(), s.size());
        lua_setglobal(L_, name);
    }
    void setNil(const char* name)
    {
        lua_pushnil(L_);
        lua_setglobal(L_, name);
    }
    void setVersion(const char* name, const CompatibilityVersion& v) { setText(name, format(v)); }
    double number(const char* name)
    {
        lua_getglobal(L_, name);
        const double n = lua_isnumber(L_, -1) ? lua_tonumber(L_, -1) : 0;
        lua_pop(L_, 1);
        return n;
    }
    // The global as text cut to limit bytes, widened into out.
    void text(const char* name, WChar* out, size_t size, size_t limit)
    {
        lua_getglobal(L_, name);
        FromScript(out, size, lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "", limit);
        lua_pop(L_, 1);
    }
    bool setSysInfoGlobals();
    int callFunction(const char* name);

    lua_State* L_ = nullptr;
    PixCompatibilitySysInfo* sysInfo_ = nullptr;
    bool verify_ = false;
    WChar error_[1024] = {};
    CompatibilityProblemInfo* problems_ = nullptr;
    u32 numProblems_ = 0;
    WChar version_[256] = {};
};

namespace {

// The checker whose DoCompatibilityCheck is running; the probe functions act only then.
std::atomic<CompatibilityCheckerImpl*> gRunning{nullptr};

// Kind of the checker's host data in its script state.
const char kHostKind = 0;

}  // namespace

bool CompatibilityCheckerImpl::open()
{
    L_ = lua_open(lua_OpenArgs{128, 1, nullptr});
    if (!L_) return false;
    lua_sethostdata(L_, &kHostKind, this);
    lua_baselibopen(L_);
    lua_strlibopen(L_);
    lua_mathlibopen(L_);
    lua_register(L_, "_ALERT", Alert);
    lua_register(L_, "_ERRORMESSAGE", Alert);
    lua_register(L_, "Log", LogFunction);
    lua_register(L_, "GetFileVersion", GetFileVersion);
    lua_register(L_, "ReadRegValue", ReadRegValue);
    lua_register(L_, "GetSysDir", GetSysDir);
    lua_register(L_, "GetOpenGlRenderer", GetOpenGlRenderer);
    lua_register(L_, "GetDirectXBasic", GetDirectXBasic);
    lua_register(L_, "GetDirectXDevice", GetDirectXDevice);
    setNumber("gCheckerVersion", CompatibilityCheckerVersion);
    return true;
}

CompatibilityCheckerImpl* CompatibilityCheckerImpl::Running(lua_State* L)
{
    CompatibilityCheckerImpl* running = gRunning.load();
    return running && running->L_ == L ? running : nullptr;
}

int CompatibilityCheckerImpl::Alert(lua_State* L)
{
    const char* message = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
    ZLOG(sLog, 2, u"tag=f2c4b769 Lua runtime error in LuaEngine 0x%x (lua_State 0x%x):\n", PointerTag(lua_gethostdata(L, &kHostKind)),
         PointerTag(L));
    ZLOG(sLog, 2, u"tag=bcdcb4dd %a\n", message);
    return 0;
}

int CompatibilityCheckerImpl::LogFunction(lua_State* L)
{
    const int top = lua_gettop(L);
    if (top == 0) lua_error(L, "Log(): bad arguments");
    int first = 1;
    int priority = 3;
    if (lua_isnumber(L, 1)) {
        // The log takes priorities 0 to 12; a script's number outside them is refused.
        const double p = lua_tonumber(L, 1);
        if (!(p >= 0 && p < 13)) lua_error(L, "Log(): bad arguments");
        priority = static_cast<int>(p);
        first = 2;
    }
    if (first > top) lua_error(L, "Log(): bad arguments");
    std::string text;
    for (int i = first; i <= top; ++i) {
        const int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) continue;
        text.append(lua_tostring(L, i), lua_strlen(L, i));
    }
    if (text.size() > 511) text.resize(511);
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    ZLOG(sScriptLog, priority, u"%a", text.c_str());
    return 0;
}

int CompatibilityCheckerImpl::GetFileVersion(lua_State* L)
{
    const int top = lua_gettop(L);
    if (top < 1 || !lua_isstring(L, top)) return 0;
    const std::string path(lua_tostring(L, top), std::min<size_t>(lua_strlen(L, top), 259));
    CompatibilityVersion v;
    if (!Win32CompatibilityGetFileVersion(path.c_str(), &v)) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.part[0], v.part[1], v.part[2], v.part[3]);
    lua_pushstring(L, text);
    return 1;
}

int CompatibilityCheckerImpl::ReadRegValue(lua_State* L)
{
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) return 0;
    const std::string keyPath(lua_tostring(L, 1), std::min<size_t>(lua_strlen(L, 1), 259));
    const std::string name(lua_tostring(L, 2), std::min<size_t>(lua_strlen(L, 2), 259));
    char value[261] = {};
    u32 size = 261;
    if (Win32CompatibilityQueryRegistryValue(keyPath.c_str(), name.c_str(), value, &size) != 0) return 0;
    lua_pushstring(L, value);
    return 1;
}

int CompatibilityCheckerImpl::GetSysDir(lua_State*)
{
    // There is no Windows system directory here: no result.
    return 0;
}

int CompatibilityCheckerImpl::GetOpenGlRenderer(lua_State* L)
{
    CompatibilityCheckerImpl* self = Running(L);
    if (!self || !self->sysInfo_) return 0;
    self->sysInfo_->gatherOpenGlInfo();
    CompatibilityOpenGlInfo* gl = self->sysInfo_->openGlInfo();
    if (!gl) return 0;
    self->setText("gGlRenderer", gl->renderer());
    self->setText("gGlVersion", gl->version());
    self->setText("gGlVendor", gl->vendor());
    self->setNumber("gDvaDisabled", gl->dvaDisabled() ? 1 : 0);
    gl->release();
    return 0;
}

int CompatibilityCheckerImpl::GetDirectXBasic(lua_State* L)
{
    CompatibilityCheckerImpl* self = Running(L);
    if (!self || !self->sysInfo_) return 0;
    self->sysInfo_->gatherDirectXInfo();
    CompatibilityGraphicsDeviceInfo* d = self->sysInfo_->primaryGraphicsDevice();
    if (!d) return 0;
    self->setText("gDxDevName", d->d3dDeviceName());
    self->setText("gDxDevDriver", d->d3dDriver());
    self->setText("gDxDriverVersion", d->d3dDriverVersion());
    d->release();
    return 0;
}

int CompatibilityCheckerImpl::GetDirectXDevice(lua_State* L)
{
    CompatibilityCheckerImpl* self = Running(L);
    if (!self || !self->sysInfo_) return 0;
    self->sysInfo_->gatherAdditionalDirectXDeviceInfo();
    CompatibilityGraphicsDeviceInfo* d = self->sysInfo_->primaryGraphicsDevice();
    if (!d) return 0;
    self->setNumber("gDxEnabled", d->d3dEnabled() ? 1 : 0);
    self->setNumber("gDxMeetsCaps", d->meetsCaps() ? 1 : 0);
    lua_getglobal(L, "gDxCapString");
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        for (int i = 0; i < d->numCapStrings(); ++i) {
            const std::string s = ToScript(d->capString(i));
            lua_pushlstring(L, s.data(), s.size());
            lua_rawseti(L, table, i + 1);
        }
    }
    lua_pop(L, 1);
    self->setNumber("gDxCapNumString", d->numCapStrings());
    self->setNumber("gDxVertexShader", d->vertexShader() ? 1 : 0);
    d->release();
    return 0;
}

int CompatibilityCheckerImpl::scriptVersion(CompatibilityVersion* out)
{
    CompatibilityVersion v{};
    WChar text[256] = {};
    lua_getglobal(L_, "gScriptVersion");
    if (lua_isstring(L_, -1)) FromScript(text, 256, lua_tostring(L_, -1), 255);
    lua_pop(L_, 1);
    const bool read = text[0] && Win32CompatibilityParseVersion(text, &v);
    if (out) *out = read ? v : CompatibilityVersion{};
    return read ? 0 : 1;
}

int CompatibilityCheckerImpl::loadScript(const WChar* name, const char* text, size_t length)
{
    const std::string chunkName = ToScript(name).substr(0, 255);
    const int status = lua_dobuffer(L_, text, length, chunkName.c_str());
    if (status != 0) {
        const char* message = status > 0 && status <= 6 ? kStatusTexts[status] : "Lua Runtime Error";
        FromScript(error_, 1024, message, 1023);
        return CompatibilityLoadFailed;
    }
    CompatibilityVersion v;
    if (scriptVersion(&v) != 0 || v.part[0] != static_cast<u32>(checkerVersion())) return CompatibilityLoadWrongVersion;
    return CompatibilityLoadOk;
}

bool CompatibilityCheckerImpl::setSysInfoGlobals()
{
    u32 flags = 0;
    if (!sysInfo_ || !sysInfo_->sysInfoAvailable(&flags)) {
        ZLOG(sLog, 4, u"Error: compatibility checker does not have valid system information\n");
        return false;
    }
    setNumber("gSysInfoAvailable", flags);
    lua_newtable(L_);
    const int sounds = lua_gettop(L_);
    for (int i = 0; i < sysInfo_->numSoundDevices(); ++i) {
        CompatibilitySoundDeviceInfo* s = sysInfo_->soundDevice(i);
        if (!s) continue;
        const std::string name = ToScript(s->name());
        s->release();
        lua_pushlstring(L_, name.data(), name.size());
        lua_rawseti(L_, sounds, i + 1);
    }
    lua_setglobal(L_, "gSndDevNames");
    CompatibilityGraphicsDeviceInfo* primary = sysInfo_->primaryGraphicsDevice();
    if (primary) {
        setText("gGfxDevName", primary->name());
        setText("gGfxDevDriverVersion", primary->driverVersion());
        const CompatibilityPciId& id = primary->pciId();
        setNumber("gPciDevDid", id.deviceId);
        setNumber("gPciDevVid", id.vendorId);
        setNumber("gPciDevSid", id.subsysId);
        setNumber("gPciDevSvid", id.subsysVendorId);
        setNumber("gPciDevRev", id.revision);
        primary->release();
    } else {
        for (const char* name : {"gGfxDevName", "gGfxDevDriverVersion", "gPciDevDid", "gPciDevVid", "gPciDevSid",
                                 "gPciDevSvid", "gPciDevRev"})
            setNil(name);
    }
    setNumber("gCpuSpeed", sysInfo_->cpuSpeed());
    setNumber("gMemSpeed", sysInfo_->memSpeed());
    setNumber("gPhysicalMemory", sysInfo_->physicalMemory());
    setNumber("gOsType", sysInfo_->osPlatform());
    setNumber("gDiskAvailable", sysInfo_->diskAvailable());
    setVersion("gOsVersion", sysInfo_->osVersion());
    setText("gOsDesc", sysInfo_->osDescription());
    lua_newtable(L_);
    const int versions = lua_gettop(L_);
    for (int i = 0; i < CompatibilitySoftwareVersions; ++i) {
        CompatibilityVersion v{};
        if (!sysInfo_->softwareVersion(i, &v) || (v.part[0] | v.part[1] | v.part[2] | v.part[3]) == 0) continue;
        const std::string s = ToScript(format(v));
        lua_pushlstring(L_, s.data(), s.size());
        lua_rawseti(L_, versions, i + 1);
    }
    lua_setglobal(L_, "gSoftwareVersions");
    setNumber("gUdpPortStatus", sysInfo_->udpPortStatus());
    setNumber("gInternetStatus", sysInfo_->internetStatus() ? 1 : 0);
    setText("gDefaultBrowser", sysInfo_->defaultBrowser());
    setNumber("gScreenColor", sysInfo_->colorBits());
    setNumber("gScreenWidth", sysInfo_->screenWidth());
    setNumber("gScreenHeight", sysInfo_->screenHeight());
    setNumber("gVerifyGraphicsDevice", verify_ ? 1 : 0);
    return true;
}

int CompatibilityCheckerImpl::callFunction(const char* name)
{
    setNumber("gError", 0);
    lua_getglobal(L_, name);
    const int status = lua_call(L_, 0, 0);
    if (status != 0) return status;
    if (number("gError") > 0) {
        WChar message[256];
        text("gErrorString", message, 256, 255);
        ZLOG(sLog, 2, u"tag=75ccafe8 Script function %a return error: %s\n", name, message);
        CopyText(error_, 1024, message);
        return 2;
    }
    return 0;
}

int CompatibilityCheckerImpl::doCompatibilityCheck()
{
    clearProblems();
    if (!setSysInfoGlobals()) {
        ZLOG(sLog, 4, u"Error setting sysinfo in script, aborting compatibility check\n");
        return CompatibilityCheckError;
    }
    ZLOG(sLog, 4, u"Calling script function %a\n", "DoCompatibilityCheck");
    gRunning.store(this);
    const int status = callFunction("DoCompatibilityCheck");
    gRunning.store(nullptr);
    if (status != 0) {
        ZLOG(sLog, 4, u"Could not call script function %a\n", "DoCompatibilityCheck");
        ZLOG(sLog, 4, u"Error getting compatibility info from script, aborting compatibility check\n");
        return CompatibilityCheckError;
    }

    lua_getglobal(L_, "gProblemsFound");
    const int table = lua_gettop(L_);
    int count = lua_istable(L_, table) ? lua_getn(L_, table) : 0;
    if (count <= 0) {
        lua_settop(L_, table - 1);
        return CompatibilityCheckPassed;
    }
    if (count > kMaxProblems) {
        ZLOG(sLog, 4, u"Compatibility script reported %d problems, reading the first %d\n", count, kMaxProblems);
        count = kMaxProblems;
    }
    problems_ = ZAMTA_NEW_TAG("CompatibilityProblemInfo[ numProblems_ ]", SystemNew, false)
        CompatibilityProblemInfo[static_cast<size_t>(count)];
    numProblems_ = static_cast<u32>(count);
    for (int i = 0; i < count; ++i) {
        CompatibilityProblemInfo& p = problems_[i];
        lua_rawgeti(L_, table, i + 1);
        const double id = lua_isnumber(L_, -1) ? lua_tonumber(L_, -1) : 0;
        lua_pop(L_, 1);
        p.problemId_ = static_cast<int>(id);
        setNumber("gProblemId", id);
        callFunction("GetProblemInfo");
        p.area_ = static_cast<int>(number("gProblemArea"));
        lua_getglobal(L_, "gProblemActions");
        const int actions = lua_gettop(L_);
        for (int a = 0; a < 3; ++a) {
            double value = 0;
            if (lua_istable(L_, actions)) {
                lua_rawgeti(L_, actions, a + 1);
                if (lua_isnumber(L_, -1)) value = lua_tonumber(L_, -1);
                lua_pop(L_, 1);
            }
            p.actions_[a] = static_cast<int>(value);
        }
        lua_pop(L_, 1);
        text("gProblemDesc", p.description_, 256, 255);
        text("gProblemDetails", p.details_, 1024, 1023);
    }
    lua_settop(L_, table - 1);
    return CompatibilityCheckProblems;
}

bool CompatibilityCheckerImpl::findGraphicsDevice(const CompatibilityPciId* id, const WChar* name, int platform,
                                                  WChar* vendor, WChar* description, WChar* driverVersion)
{
    setNumber("gPciDevDid", id ? id->deviceId : 0);
    setNumber("gPciDevVid", id ? id->vendorId : 0);
    setNumber("gPciDevSid", id ? id->subsysId : 0);
    setNumber("gPciDevSvid", id ? id->subsysVendorId : 0);
    setNumber("gPciDevRev", id ? id->revision : 0);
    setText("gGfxDevName", name ? name : u"");
    setNumber("gOsType", platform);
    callFunction("FindGraphicsDevice");
    struct Output
    {
        const char* global;
        WChar* out;
    };
    for (const Output& o : {Output{"gGfxDevVendorName", vendor}, Output{"gGfxDevDesc", description},
                            Output{"gGfxDevDriverVersion", driverVersion}}) {
        if (!o.out) continue;
        lua_getglobal(L_, o.global);
        if (lua_type(L_, -1) == LUA_TSTRING) FromScript(o.out, 128, lua_tostring(L_, -1), 1022);
        lua_pop(L_, 1);
    }
    return static_cast<int>(number("gGfxDevSupported")) != 0;
}

PoxCompatibilityChecker* NewCompatibilityChecker()
{
    CompatibilityCheckerImpl* checker = ZAMTA_NEW_TAG("CompatibilityChecker", SystemNew, false) CompatibilityCheckerImpl;
    if (!checker->open()) {
        delete checker;
        return nullptr;
    }
    return checker;
}

// --- Keyword lists ----------------------------------------------------------------------------

namespace {

class CompatibilityKeywordList final : public PoxCompatibilityKeywordList
{
public:
    explicit CompatibilityKeywordList(const WChar* keywords) : keywords_(keywords ? keywords : u"") {}
    bool matches(const WChar* text) override
    {
        if (keywords_.empty() || keywords_[0] == u'*') return true;
        std::u16string haystack;
        for (size_t i = 0; text && text[i] && i < 1023; ++i) haystack.push_back(text[i]);
        size_t start = 0;
        for (;;) {
            const size_t comma = keywords_.find(u',', start);
            const std::u16string keyword =
                keywords_.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
            if (haystack.find(keyword) == std::u16string::npos) return false;
            if (comma == std::u16string::npos) return true;
            start = comma + 1;
        }
    }
    void release() override { delete this; }

private:
    std::u16string keywords_;
};

}  // namespace

PoxCompatibilityKeywordList* NewCompatibilityKeywordList(const WChar* keywords)
{
    return ZAMTA_NEW_TAG("CompatibilityKeywordList", SystemNew, false) CompatibilityKeywordList(keywords);
}
