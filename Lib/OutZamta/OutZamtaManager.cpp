#include "OutZamta/OutZamtaManager.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Settings/ClientPreferencesManager.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <list>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"OutZamta");

constexpr const WChar* kPrefix = u"Zamta_";
constexpr size_t kPrefixLength = 6;
constexpr const WChar* kBrowserPrefix = u"Zamta_browser";
constexpr int kMaxBrowserNumbers = 256;
constexpr double kRepeatSeconds = 2.0;
constexpr const WChar* kLaunchInViewportPreference = u"LaunchBrowsersInZamta";

_dataDrivenSprintfHandle* MaxBrowsersText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"System Message: Sorry, there is a maximum of $numbrowsers browsers.", u"numbrowsers=%d");
    return text;
}

[[maybe_unused]] const bool sTextRegistered = MaxBrowsersText() != nullptr;

bool BeginsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool BeginsWithCaseless(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        WChar c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// (value) / 2 as the unsigned shift of the window arithmetic.
int Half(int value) { return static_cast<int>(static_cast<u32>(value) >> 1); }

struct PositionRecord final : PixGuiWindowPositionRecord
{
    std::u16string name;
    OutZamtaPositionAdvice advice;
    int parentType = OutZamtaManagerPositionRecordParentTypeDesktop;
    bool hasPosition = false;
    bool inUse = false;
    bool* changed = nullptr;

    bool readPosition(OutZamtaPositionAdvice& out) override
    {
        if (!hasPosition)
            return false;
        out = advice;
        return true;
    }
    void writePosition(const OutZamtaPositionAdvice& rect) override
    {
        if (!hasPosition || rect.x != advice.x || rect.y != advice.y || rect.width != advice.width ||
            rect.height != advice.height || rect.clientDimensions != advice.clientDimensions) {
            advice = rect;
            hasPosition = true;
            *changed = true;
        }
    }
    void release() override { inUse = false; }
};

struct WindowNode
{
    std::u16string name;
    int parentType = 0;
    PixOutZamtaBrowserWindow* window = nullptr;
};

struct Creator
{
    std::u16string name;
    std::u16string url;
    bool hasUrl = false;
    u32 flags = 0;
};

class OutZamtaManager final : public PoxOutZamtaManager,
                              private PixOutZamtaWindowSpawner,
                              private PixOutZamtaWindowPlacementRegistry,
                              private PixGuiWindowPositionAdvice
{
public:
    OutZamtaManager() : runClock_(PlatformDefaultTimeClock()) { lastRequestTime_ = runClock_->time(); }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setBrowserMaker(PixOutZamtaBrowserMaker* maker) override { maker_ = maker; }
    void setViewportSize(int width, int height) override
    {
        width_ = width;
        height_ = height;
    }
    void setClock(PiTimeClock* clock) override
    {
        runClock_ = clock != nullptr ? clock : PlatformDefaultTimeClock();
        lastRequestTime_ = runClock_->time();
    }

    void loadPilotSpecificSettings() override
    {
        FidInnerScope scope(this);
        freeRecords();
        settingsLoaded_ = true;
        for (Source& source : sources_)
            applySource(source.provider);
    }
    void unloadPilotSpecificSettings() override
    {
        FidInnerScope scope(this);
        settingsLoaded_ = false;
        recordsChanged_ = false;
        freeRecords();
    }
    void closeAllOutZamtaWindows() override
    {
        FidInnerScope scope(this);
        while (!windows_.empty()) {
            PixOutZamtaBrowserWindow* window = windows_.front().window;
            windows_.pop_front();
            window->closeBrowserWindow();
        }
    }
    int numOutZamtaWindows() override { return static_cast<int>(windows_.size()); }
    bool hasOutZamtaWindow(const WChar* name) override { return name != nullptr && findWindow(name) != nullptr; }

    PixOutZamtaWindowSpawner* windowSpawner() override { return this; }
    PixOutZamtaWindowPlacementRegistry* placementRegistry() override { return this; }
    PixGuiWindowPositionAdvice* positionAdvice() override { return this; }

protected:
    void startOperating() override
    {
        FidInnerScope scope(this);
        preferences_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        if (preferences_ != nullptr)
            preferences_->setIntegerPreferenceDefault(StringId(kLaunchInViewportPreference), 1);
        if (environment_ != nullptr) {
            if (environment_->variable(OutZamtaWindowSpawnerEnvName) == nullptr)
                environment_->setVariable(OutZamtaWindowSpawnerEnvName, windowSpawner());
            const StringId advice(OutZamtaPositionAdviceManagerVariableName);
            if (environment_->variable(advice) == nullptr)
                environment_->setVariable(advice, positionAdvice());
        }
    }
    void stopOperating() override
    {
        FidInnerScope scope(this);
        if (environment_ != nullptr) {
            if (environment_->variable(OutZamtaWindowSpawnerEnvName) == windowSpawner())
                environment_->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
            const StringId advice(OutZamtaPositionAdviceManagerVariableName);
            if (environment_->variable(advice) == positionAdvice())
                environment_->setVariable(advice, nullptr, true);
        }
        recordsChanged_ = false;
        closeAllOutZamtaWindows();
        settingsLoaded_ = false;
        freeRecords();
        preferences_ = nullptr;
    }
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        maker_ = nullptr;
    }

private:
    struct Source
    {
        u32 id = 0;
        PixOutZamtaWindowPlacementProvider* provider = nullptr;
    };

    int currentParentType()
    {
        if (preferences_ != nullptr && preferences_->integerPreference(StringId(kLaunchInViewportPreference)) != 0)
            return OutZamtaManagerPositionRecordParentTypeViewport;
        return OutZamtaManagerPositionRecordParentTypeDesktop;
    }

    WindowNode* findWindow(std::u16string_view name)
    {
        const int parent = currentParentType();
        for (WindowNode& node : windows_)
            if (node.name == name && node.parentType == parent)
                return &node;
        return nullptr;
    }

    // Records are kept in descending order of their names; equal names in insertion order.
    std::list<std::unique_ptr<PositionRecord>>::iterator afterEqualNames(std::u16string_view name)
    {
        auto it = records_.begin();
        while (it != records_.end() && !((*it)->name < name))
            ++it;
        return it;
    }

    PositionRecord* insertRecord(std::u16string_view name, int parentType)
    {
        auto record = std::make_unique<PositionRecord>();
        record->name = name;
        record->parentType = parentType;
        record->changed = &recordsChanged_;
        PositionRecord* raw = record.get();
        records_.insert(afterEqualNames(name), std::move(record));
        recordsChanged_ = true;
        return raw;
    }

    void freeRecords() { records_.clear(); }

    void applySource(PixOutZamtaWindowPlacementProvider* provider)
    {
        const WChar* name = provider->placementWindowName();
        if (!OutZamtaNameHasPrefix(name))
            return;
        const std::u16string_view text(name);
        int existing = 0;
        for (const auto& record : records_)
            if (record->name == text)
                ++existing;
        const int count = provider->numPlacements();
        for (int i = existing; i < count; ++i) {
            OutZamtaWindowPlacement rect;
            int kind = OutZamtaManagerPositionRecordParentTypeDesktop;
            provider->placement(i, &rect, &kind);
            PositionRecord* record = insertRecord(text, kind);
            record->advice = {rect.x, rect.y, rect.width, rect.height, rect.flag != 0};
            record->hasPosition = true;
        }
    }

    // PixOutZamtaWindowPlacementRegistry
    u32 registerPlacementProvider(PixOutZamtaWindowPlacementProvider* provider) override
    {
        FidInnerScope scope(this);
        if (provider == nullptr)
            return 0;
        const u32 id = ++lastSourceId_;
        sources_.push_back({id, provider});
        applySource(provider);
        return id;
    }
    void unregisterPlacementProvider(u32 id) override
    {
        FidInnerScope scope(this);
        sources_.remove_if([id](const Source& s) { return s.id == id; });
    }

    // PixGuiWindowPositionAdvice
    PixGuiWindowPositionRecord* positionRecord(const WChar* name) override
    {
        FidInnerScope scope(this);
        if (!OutZamtaNameHasPrefix(name))
            return nullptr;
        const std::u16string_view text(name);
        const int parent = currentParentType();
        for (const auto& record : records_) {
            if (record->name < text)
                break;
            if (record->name != text || record->inUse)
                continue;
            if (record->parentType == OutZamtaManagerPositionRecordParentTypeBoth || record->parentType == parent) {
                record->inUse = true;
                return record.get();
            }
        }
        PositionRecord* record = insertRecord(text, parent);
        record->inUse = true;
        return record;
    }
    bool defaultPlacement(const WChar* name, OutZamtaPositionAdvice& out) override
    {
        if (!placementSizeKept_) {
            placementWidth_ = width_;
            placementHeight_ = height_;
            placementSizeKept_ = true;
        }
        return OutZamtaDefaultWindowPlacement(name, placementWidth_, placementHeight_, &out);
    }

    // PixOutZamtaWindowSpawner
    void spawnWindow(const WChar* url, const WChar* windowName, bool raise) override
    {
        FidInnerScope scope(this);
        if (windowName == nullptr || *windowName == 0) {
            spawnBrowser(url);
            return;
        }
        Creator creator{windowName, url != nullptr ? url : u"", url != nullptr, OutZamtaWindowFlagHasEditBox};
        newOrReuse(creator, raise);
    }
    void spawnBrowser(const WChar* url) override
    {
        FidInnerScope scope(this);
        if (url != nullptr && !urlAllowed(url))
            return;
        for (int i = 0; i < kMaxBrowserNumbers; ++i) {
            WChar name[64] = {};
            SnprintfU(name, 64, u"%s%d", kBrowserPrefix, i);
            if (findWindow(name) == nullptr) {
                Creator creator{name, url != nullptr ? url : u"", url != nullptr, OutZamtaWindowFlagHasEditBox};
                newWindow(creator);
                return;
            }
        }
    }
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) override
    {
        FidInnerScope scope(this);
        if (target == nullptr || *target == 0)
            return;
        Creator creator{target, url != nullptr ? url : u"", url != nullptr,
                        navigationBar ? OutZamtaWindowFlagHasEditBox : OutZamtaWindowFlagNoNavigationBar};
        newOrReuse(creator, true);
    }

    bool urlAllowed(const WChar* url)
    {
        if (OutZamtaUrlAllowed(url))
            return true;
        ZLOG(sLog, 2, u"OutZamtaManager: refused to open an address that is not http, https or about:blank\n");
        return false;
    }

    void newOrReuse(const Creator& creator, bool raise)
    {
        const double now = runClock_->time();
        if (now - lastRequestTime_ < kRepeatSeconds && creator.name == lastName_ && creator.url == lastUrl_ &&
            creator.hasUrl == lastHasUrl_)
            return;
        lastName_ = creator.name;
        lastUrl_ = creator.url;
        lastHasUrl_ = creator.hasUrl;
        lastRequestTime_ = now;
        if (!creator.hasUrl || !settingsLoaded_)
            return;
        if (!urlAllowed(creator.url.c_str()))
            return;
        if (WindowNode* node = findWindow(creator.name)) {
            node->window->navigateTo(creator.url.c_str());
            if (raise)
                node->window->bringToFront();
            return;
        }
        newWindow(creator);
    }

    PixOutZamtaBrowserWindow* newWindow(const Creator& creator)
    {
        if (creator.name.empty() || !settingsLoaded_)
            return nullptr;
        if (static_cast<int>(windows_.size()) >= OutZamtaMaxWindowsAllowed) {
            sendMaxBrowsersMessage();
            return nullptr;
        }
        if (maker_ == nullptr) {
            ZLOG(sLog, 2, u"OutZamtaManager: no browser window maker for \"%s\"\n", creator.name.c_str());
            return nullptr;
        }
        OutZamtaPositionAdvice advice;
        defaultPlacement(creator.name.c_str(), advice);
        PixOutZamtaBrowserWindow* window = maker_->newOutZamtaBrowserWindow(
            creator.name.c_str(), creator.hasUrl ? creator.url.c_str() : nullptr, advice, creator.flags);
        if (window == nullptr)
            return nullptr;
        windows_.push_back({creator.name, currentParentType(), window});
        window->bringToFront();
        return window;
    }

    void sendMaxBrowsersMessage()
    {
        PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
        if (sender == nullptr)
            return;
        PoxHttpQuery args;
        args.setSignedNumericValue(u"numbrowsers", OutZamtaMaxWindowsAllowed, true);
        WChar text[256] = {};
        DataDrivenSnprintfU(text, 256, MaxBrowsersText(), args);
        sender->sendSysMesg(0, 0, text);
    }

    PixEnvironment* environment_ = nullptr;
    PixOutZamtaBrowserMaker* maker_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PiTimeClock* runClock_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool placementSizeKept_ = false;
    int placementWidth_ = 0;
    int placementHeight_ = 0;
    bool settingsLoaded_ = false;
    bool recordsChanged_ = false;
    std::u16string lastName_;
    std::u16string lastUrl_;
    bool lastHasUrl_ = false;
    double lastRequestTime_ = 0.0;
    u32 lastSourceId_ = 0;
    std::list<Source> sources_;
    std::list<std::unique_ptr<PositionRecord>> records_;
    std::list<WindowNode> windows_;
};

} // namespace

PoxOutZamtaManager* NewOutZamtaManager()
{
    OutZamtaManager* manager = new OutZamtaManager();
    manager->setRunMode(RunModeFrozen);
    return manager;
}

bool OutZamtaUrlAllowed(const WChar* url)
{
    if (url == nullptr)
        return false;
    const std::u16string_view text(url);
    return BeginsWithCaseless(text, u"http://") || BeginsWithCaseless(text, u"https://") ||
           text == u"about:blank";
}

bool OutZamtaNameHasPrefix(const WChar* text)
{
    return text != nullptr && BeginsWith(std::u16string_view(text), std::u16string_view(kPrefix, kPrefixLength));
}

bool OutZamtaDefaultWindowPlacement(const WChar* name, int width, int height, OutZamtaPositionAdvice* out)
{
    struct Entry
    {
        const WChar* name;
        OutZamtaPositionAdvice advice;
    };
    const int w = width;
    const int h = height;
    const Entry table[] = {
        {u"Zamta_Farp", {Half(w - 324), Half(h - 203) - 30, 324, 203, true}},
        {u"Zamta_Confirm_Purchase", {Half(w - 324), Half(h - 203) - 30, 324, 203, true}},
        {u"Zamta_Return_It_Grid", {Half(w - 448), Half(h - 326) - 30, 448, 326, true}},
        {u"Zamta_ChangeMe", {w - 214, 100, 0, 0, true}},
        {u"Zamta_ChatHistory", {28, 29, 0, 0, true}},
        {u"Zamta_Quickguide2", {Half(w - 740), 40, 740, 401, true}},
    };
    const OutZamtaPositionAdvice browser{85, 40, w - 170, h - 150, true};
    const OutZamtaPositionAdvice fallback{Half(w - 740), 40, 740, 397, true};
    *out = fallback;
    if (name == nullptr || *name == 0)
        return false;
    const std::u16string_view text(name);
    for (const Entry& entry : table) {
        if (text == entry.name) {
            *out = entry.advice;
            return true;
        }
    }
    if (BeginsWith(text, kBrowserPrefix)) {
        *out = browser;
        return true;
    }
    return false;
}
