#include "AppApi/PixAppConfig.h"

#include "AppApi/PiApp.h"
#include "Causality/LocalCausalityFactory.h"
#include "Causality/PixCausality.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "Math/MathFpu.h"
#include "Os/OsLocalFile.h"
#include "Os/OsQuitSignals.h"
#include "Platform/Platform.h"
#include "Prof/Prof.h"
#include "SysStat/PixSysStat.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32EventLoop.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaText/Name.h"
#include "Zamta/PlatformStore.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

static LogFacilityHandle sLog(u"App");

namespace {

// Events the scheduler can hold at once.
constexpr unsigned EventCapacity = 60000;

const StringId& AppConfigEnvName()
{
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"AppConfig");
    return *name;
}

// The command line's 8-bit text, widened unit by unit.
UniString Widen(const char* text, size_t length)
{
    std::u16string wide;
    wide.reserve(length);
    for (size_t i = 0; i < length; ++i)
        wide.push_back(static_cast<WChar>(static_cast<unsigned char>(text[i])));
    return UniString(wide.c_str());
}

const WChar* TextOf(const UniString& s)
{
    return s.text() != nullptr ? s.text() : u"";
}

bool IsDigit(WChar c)
{
    return c >= u'0' && c <= u'9';
}

// True when the whole text is a decimal number (the empty text counts, as 0).
bool ParseWholeDouble(const WChar* text, double* value)
{
    if (text[0] == 0) {
        *value = 0.0;
        return true;
    }
    const WChar c = text[0];
    if (!IsDigit(c) && c != u'.' && c != u'+' && c != u'-')
        return false;
    WChar* end = nullptr;
    const double d = StrtodU(text, &end);
    if (end == text || *end != 0)
        return false;
    *value = d;
    return true;
}

class AppConfig final : public PixAppConfig
{
public:
    AppConfig()
    {
        eventScheduler_ = NewEventScheduler();
        defaultInetStack_ = PlatformDefaultInetStack();
        defaultTimeClock_ = PlatformDefaultTimeClock();
    }

    void useProcessCommandLine() override
    {
        std::vector<std::string> words;
        OsProcessArguments(&words);
        std::vector<const char*> pointers;
        for (size_t i = 1; i < words.size(); ++i)
            pointers.push_back(words[i].c_str());
        parseCommandLineWords(static_cast<int>(pointers.size()), pointers.data());
    }

    void parseCommandLine(const char* text) override
    {
        readProgramPath();
        std::vector<std::string> words;
        bool logged = false;
        size_t i = 0;
        const size_t n = text != nullptr ? std::char_traits<char>::length(text) : 0;
        while (i < n) {
            // A word ends at a blank outside double quotes; the quotes stay in the word.
            size_t j = i;
            bool quoted = false;
            while (j < n && (quoted || text[j] != ' ')) {
                if (text[j] == '"')
                    quoted = !quoted;
                ++j;
            }
            if (static_cast<int>(words.size()) < AppConfigMaxWords) {
                words.emplace_back(text + i, j - i);
            } else if (!logged) {
                ZLOG(sLog, 2, u"Command line has more than %d words; the rest are ignored.\n", AppConfigMaxWords);
                logged = true;
            }
            i = j < n ? j + 1 : j;
        }
        std::vector<const char*> pointers;
        for (const std::string& w : words)
            pointers.push_back(w.c_str());
        parseWords(static_cast<int>(pointers.size()), pointers.data());
    }

    void parseCommandLineWords(int count, const char* const* words) override
    {
        readProgramPath();
        if (count > AppConfigMaxWords) {
            ZLOG(sLog, 2, u"Command line has more than %d words; the rest are ignored.\n", AppConfigMaxWords);
            count = AppConfigMaxWords;
        }
        parseWords(count, words);
    }

    bool hasOption(const WChar* name) override { return find(name) != nullptr; }

    AppOptionResult uint64Option(const WChar* name, u64* value) override
    {
        const WChar* text = nullptr;
        const AppOptionResult r = numericText(name, &text);
        if (r != AppOptionRead)
            return r;
        WChar* end = nullptr;
        const u64 v = StrtoullU(text, &end, 10);
        if (!IsDigit(text[0]) || *end != 0)
            return badNumber(name, text);
        *value = v;
        return AppOptionRead;
    }

    AppOptionResult intOption(const WChar* name, s32* value) override
    {
        const WChar* text = nullptr;
        const AppOptionResult r = numericText(name, &text);
        if (r != AppOptionRead)
            return r;
        WChar* end = nullptr;
        const s32 v = StrtolU(text, &end, 10);
        if (!IsDigit(text[0]) || *end != 0)
            return badNumber(name, text);
        *value = v;
        return AppOptionRead;
    }

    AppOptionResult stringOption(const WChar* name, UniString* value) override
    {
        const Option* o = find(name);
        if (o == nullptr)
            return AppOptionMissing;
        if (TextOf(o->second)[0] == 0)
            return AppOptionBadValue;
        *value = o->second;
        return AppOptionRead;
    }

    AppOptionResult hostAddrOption(const WChar* name, HostAddr* value) override
    {
        const WChar* text = nullptr;
        const AppOptionResult r = numericText(name, &text);
        if (r != AppOptionRead)
            return r;
        const HostAddr host = ParseHostAddr(text);
        if (host == 0)
            return badNumber(name, text);
        *value = host;
        return AppOptionRead;
    }

    void setAppNameAndId(const WChar* name, u32 id) override
    {
        appName_ = UniString(name != nullptr ? name : u"");
        appId_ = id;
    }

    void setTimeClock(PiTimeClock* clock) override { timeClockOverride_ = clock; }
    void setInetStack(PiInetStack* stack) override { inetStackOverride_ = stack; }
    void setEventHandler(PiEventHandler* handler) override { eventHandlerOverride_ = handler; }
    PiEventQueue* eventQueue() override { return eventScheduler_->eventQueue(); }
    PoEventScheduler* eventScheduler() override { return eventScheduler_; }
    PixScheduler* fiberScheduler() override { return fiberScheduler_; }
    PixCausalityFactory* causalityFactory() override { return causalityFactory_; }

    void initialize() override
    {
        GetSysStat()->setProgramPath(programPath_.c_str());

        SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
        SetPlatformMathFpuRounding(MathFpuRoundingNearest);
        MathAssertFpuResultsReproducable();

        SetZamtaRootPath(PlatformDefaultZamtaRootPath());

        const Option* n = find(u"n");
        hostName_ = n != nullptr ? n->second : UniString(u"ZamtaHost");

        if (initialized_) {
            ZLOG(sLog, 2, u"AppConfig::initialize: already initialized\n");
            return;
        }
        initialized_ = true;
        PixCausalityScheduler* causalityScheduler = nullptr;
        if (hasOption(u"nullCausality"))
            causalityFactory_ = NewNullCausalityFactory(&causalityScheduler, &causalityReport_);
        else
            causalityFactory_ = NewCausalityFactory(
                TextOf(hostName_),
                hasOption(u"strictCausality") ? CausalityCompleteModeStrict : CausalityCompleteModePermissive,
                &causalityScheduler, &causalityReport_);
        causalityScheduler_ = causalityScheduler;
        SetGlobalCausalityScheduler(causalityScheduler);
        LogManager()->setCausalityFactory(causalityFactory_);

        fiberScheduler_ = NewScheduler(NewPlatformFiberDriver(), activeClock(), nullptr);

        eventScheduler_->setTimeClock(activeClock());
        eventScheduler_->setCapacity(EventCapacity);
        if (inetStackOverride_ == nullptr)
            eventScheduler_->setInetStack(defaultInetStack_);
        eventScheduler_->setCausalityFactory(causalityFactory_);
        SetDefaultEventQueue(eventScheduler_->eventQueue());
        SetDebuggingNewEventQueue(eventScheduler_->eventQueue());
    }

    void configureApp(PiApp* app) override
    {
        app->setEventQueue(eventQueue());
        PixEnvironment* env = app->environment();
        if (env != nullptr)
            SetAppConfig(env, this);

        if (TextOf(appName_)[0] != 0) {
            Name name;
            name.sprintf(u"%s-%u", TextOf(appName_), appId_);
            app->setName(name);
            app->setAppId(appId_);
            // Several named applications share the configuration's factory: theirs do not own it.
            localFactories_.push_back(NewLocalCausalityFactory(StringId(name.text()), causalityFactory_, false));
            app->setCausalityFactory(localFactories_.back());
        } else if (TextOf(hostName_)[0] != 0) {
            Name name;
            name.sprintf(u"%s", TextOf(hostName_));
            app->setName(name);
            app->setCausalityFactory(causalityFactory_);
        } else {
            // An empty host name leaves the application unnamed; its schedulers still need the
            // causality factory.
            app->setCausalityFactory(causalityFactory_);
        }

        if (env != nullptr) {
            if (PixProfEventListener* listener = GetProfEventListener(env))
                eventScheduler_->setProfEventListener(listener);
        }
        app->setScheduler(fiberScheduler_);
        // The scheduler has no event-handler face of its own: only an override is handed on.
        app->setEventHandler(eventHandlerOverride_);
        app->setInetStack(activeInetStack());
        app->setDefaultInetStack(defaultInetStack_);
        if (env != nullptr) {
            SetCausalityReport(env, causalityReport_);
            for (const Option& s : settings_) {
                const StringId key(TextOf(s.first));
                double d = 0.0;
                if (ParseWholeDouble(TextOf(s.second), &d))
                    env->setDoubleVariable(key, d);
                else
                    env->setStringVariable(key, StringId(TextOf(s.second)));
            }
        }
        PlatformQuitFreezesApp(app);
        app->setRunMode(RunModeOperating);
    }

    void runEventLoop() override { PlatformEventLoop(eventScheduler_, GetGlobalCausalityScheduler()); }

    void deleteMe() override { delete this; }

    int optionCount() override { return static_cast<int>(options_.size()); }
    bool option(int index, UniString* name, UniString* value) override
    {
        return entry(options_, index, name, value);
    }
    int settingCount() override { return static_cast<int>(settings_.size()); }
    bool setting(int index, UniString* key, UniString* value) override
    {
        return entry(settings_, index, key, value);
    }
    const WChar* hostName() override { return TextOf(hostName_); }

private:
    using Option = std::pair<UniString, UniString>;

    // The configuration outlives the applications it configured. It frees what it made and resets
    // the process-wide pointers it set that still point at them.
    ~AppConfig()
    {
        if (initialized_) {
            if (DefaultEventQueue() == eventScheduler_->eventQueue())
                SetDefaultEventQueue(nullptr);
            ForgetDebuggingNewEventQueue(eventScheduler_->eventQueue());
            // The log's factory was set with the global scheduler; both go unless a later
            // configuration replaced them.
            if (GetGlobalCausalityScheduler() == causalityScheduler_) {
                SetGlobalCausalityScheduler(nullptr);
                LogManager()->setCausalityFactory(nullptr);
            }
        }
        eventScheduler_->deleteMe();
        if (fiberScheduler_ != nullptr)
            fiberScheduler_->deleteMe();
        for (PixCausalityFactory* local : localFactories_)
            local->deleteMe();
        if (causalityFactory_ != nullptr)
            causalityFactory_->deleteMe();
    }

    static bool entry(const std::vector<Option>& list, int index, UniString* a, UniString* b)
    {
        if (index < 0 || index >= static_cast<int>(list.size()))
            return false;
        *a = list[index].first;
        *b = list[index].second;
        return true;
    }

    PiTimeClock* activeClock() { return timeClockOverride_ != nullptr ? timeClockOverride_ : defaultTimeClock_; }
    PiInetStack* activeInetStack()
    {
        return inetStackOverride_ != nullptr ? inetStackOverride_ : defaultInetStack_;
    }

    void readProgramPath()
    {
        char path[LocalPathMax];
        programPath_ = OsExecutablePath(path, sizeof path) ? path : "";
    }

    const Option* find(const WChar* name)
    {
        for (const Option& o : options_)
            if (StringsEqual(TextOf(o.first), name))
                return &o;
        return nullptr;
    }

    static bool StringsEqual(const WChar* a, const WChar* b)
    {
        return std::u16string_view(a) == std::u16string_view(b != nullptr ? b : u"");
    }

    // The value of an option for a parsing getter; an empty value is logged.
    AppOptionResult numericText(const WChar* name, const WChar** text)
    {
        const Option* o = find(name);
        if (o == nullptr)
            return AppOptionMissing;
        *text = TextOf(o->second);
        if ((*text)[0] == 0) {
            ZLOG(sLog, 2, u"tag=99c3ceb1 ATTN OPS: Expected numeric value for '%s', found empty argument.\n", name);
            return AppOptionBadValue;
        }
        return AppOptionRead;
    }

    AppOptionResult badNumber(const WChar* name, const WChar* text)
    {
        ZLOG(sLog, 2, u"tag=f3009880 ATTN OPS: Expected numeric value for '%s', found argument '%s'.\n", name, text);
        return AppOptionBadValue;
    }

    void closePending()
    {
        if (pending_) {
            options_.emplace_back(pendingName_, UniString(u""));
            pending_ = false;
        }
    }

    void parseWords(int count, const char* const* words)
    {
        pending_ = false;
        for (int i = 0; i < count; ++i) {
            const char* w = words[i] != nullptr ? words[i] : "";
            const size_t len = std::char_traits<char>::length(w);
            if (w[0] == '-') {
                closePending();
                size_t k = 0;
                while (k < len && w[k] == '-')
                    ++k;
                if (k < len) {
                    pendingName_ = Widen(w + k, len - k);
                    pending_ = true;
                } else {
                    ZLOG(sLog, 2, u"tag=87d838ff ATTN OPS: Argument containing only '-'s found in command line: '%a'.\n",
                         w);
                }
            } else if (pending_) {
                options_.emplace_back(pendingName_, Widen(w, len));
                pending_ = false;
            } else if (const char* eq = std::char_traits<char>::find(w, len, '=')) {
                size_t keyLen = static_cast<size_t>(eq - w);
                if (keyLen > AppConfigMaxKeyUnits)
                    keyLen = AppConfigMaxKeyUnits;
                settings_.emplace_back(Widen(w, keyLen), Widen(eq + 1, len - static_cast<size_t>(eq + 1 - w)));
            } else {
                ZLOG(sLog, 2, u"tag=f08cbbaa ATTN OPS: Unexpected value in command line: '%a'.\n", w);
            }
        }
        closePending();
    }

    std::vector<Option> options_;
    std::vector<Option> settings_;
    UniString pendingName_;
    bool pending_ = false;
    PoEventScheduler* eventScheduler_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixCausalityReport* causalityReport_ = nullptr;
    PiInetStack* defaultInetStack_ = nullptr;
    PiInetStack* inetStackOverride_ = nullptr;
    PiTimeClock* defaultTimeClock_ = nullptr;
    PiTimeClock* timeClockOverride_ = nullptr;
    PixScheduler* fiberScheduler_ = nullptr;
    PixCausalityScheduler* causalityScheduler_ = nullptr;
    std::vector<PixCausalityFactory*> localFactories_;
    bool initialized_ = false;
    PiEventHandler* eventHandlerOverride_ = nullptr;
    UniString hostName_{u"ZamtaHost"};
    std::string programPath_;
    u32 appId_ = 0;
    UniString appName_;
};

}  // namespace

PixAppConfig* NewAppConfig()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PlatformInitialize();
        SetSignalHandler();
        SetDefaultStore(PlatformDefaultStore());
    });
    return ZAMTA_NEW(AppConfig)();
}

PixAppConfig* GetAppConfig(PixEnvironment* env)
{
    return env != nullptr ? static_cast<PixAppConfig*>(env->variable(AppConfigEnvName())) : nullptr;
}

void SetAppConfig(PixEnvironment* env, PixAppConfig* config)
{
    if (env != nullptr)
        env->setVariable(AppConfigEnvName(), config);
}
