/*
 * Opens, reuses, places and closes browser windows, on the desktop or inside the 3-D view, and
 * loads and saves their positions through a settings store. A request to open or reuse a named
 * window is checked as a repeat and for its address, then goes to an open window of that name or
 * to the maker for a new one. The current parent type, worked out from full screen and a
 * preference, decides which open window and which position record fit a name. The manager makes
 * new windows only while it has a maker and the pilot's settings are loaded.
 */
#include "OutZamta/OutZamtaManager.h"

#include "AppApi/PixClientFullscreenManager.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Layout/LayoutManager.h"
#include "LogApi/Log.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "Settings/ClientPreferencesManager.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"OutZamta");

constexpr const WChar* kPrefix = u"Zamta_";
// Must equal the length of kPrefix without its terminating zero, because OutZamtaNameHasPrefix
// builds its view from the two.
constexpr size_t kPrefixLength = 6;
constexpr const WChar* kBrowserPrefix = u"Zamta_browser";
constexpr int kMaxBrowserNumbers = 256;
constexpr double kRepeatSeconds = 2.0;
constexpr const WChar* kLaunchInViewportPreference = u"LaunchBrowsersInZamta";
constexpr const WChar* kLayoutManagerName = u"layoutManager";
constexpr const WChar* kViewportHelperTag =
    u"Helper Tag: To open browsers outside the viewport, go to Zamta > Customize > World.";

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

// A decimal integer with an optional sign, of at most 32 bits (signed or unsigned), kept as its
// 32-bit pattern.
bool ParseDecimal32(const WChar* text, s32* out)
{
    const WChar* p = text;
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    // Refuses an empty text and a lone sign, which would otherwise read as 0.
    if (*p == 0)
        return false;
    u64 value = 0;
    for (; *p != 0; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        value = value * 10 + static_cast<u64>(*p - u'0');
        // Tested after each digit, so at most 4294967295 is carried into the next round and value
        // cannot wrap, however long the text is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (negative && value > 0x80000000ull)
        return false;
    // Negating as unsigned is defined for the whole range, including the magnitude 0x80000000.
    // "-5" gives 0xFFFFFFFB, which is -5 as s32; "4294967295" gives 0xFFFFFFFF, which is -1.
    const u32 bits = negative ? static_cast<u32>(0u - static_cast<u32>(value)) : static_cast<u32>(value);
    *out = static_cast<s32>(bits);
    return true;
}

// (value) / 2 as the unsigned shift of the window arithmetic.
int Half(int value) { return static_cast<int>(static_cast<u32>(value) >> 1); }

// One remembered window place. The manager owns the record and lends it out through
// positionRecord. After release the record stays in records_ with its place, ready for the next
// window of that name.
struct PositionRecord final : PixGuiWindowPositionRecord
{
    std::u16string name;
    OutZamtaPositionAdvice advice;
    int parentType = OutZamtaManagerPositionRecordParentTypeDesktop;
    bool hasPosition = false;
    bool inUse = false;
    // Points at the manager's recordsChanged_ and must be set before writePosition runs;
    // insertRecord and loadRecords do so.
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
        // Writing the same place again leaves the flag alone, so it does not make the settings
        // count as changed. The first write counts whatever its values, because hasPosition is
        // still false.
        if (!hasPosition || rect.x != advice.x || rect.y != advice.y || rect.width != advice.width ||
            rect.height != advice.height || rect.clientDimensions != advice.clientDimensions) {
            advice = rect;
            hasPosition = true;
            *changed = true;
        }
    }
    void release() override { inUse = false; }
};

// An open window as listed in windows_. The parent type is the one current when the window was
// listed. The manager calls through the pointer, so a window has to leave the list before it is
// destroyed.
struct WindowNode
{
    std::u16string name;
    int parentType = 0;
    PixOutZamtaBrowserWindow* window = nullptr;
};

// A request with its texts copied, so it does not depend on the caller's buffers while a window is
// being made.
struct Creator
{
    std::u16string id;  // the place's name (position record and default placement)
    std::u16string name;
    std::u16string url;
    // Tells a missing address from an empty one, since url is the empty string for both.
    bool hasUrl = false;
    u32 flags = 0;
    OutZamtaPositionAdvice advice;  // used with OutZamtaWindowFlagUseAdvice
    PixOutZamtaWindowUser* user = nullptr;
};

// The manager's form of a script's or caller's creator: name = getIdName, url = urlString_, else
// the text of urlStringId_.
Creator CreatorOf(const OutZamtaWindowCreator& c)
{
    Creator creator;
    creator.id = c.idNameId_.chars();
    creator.name = c.getIdName();
    const WChar* url = c.urlString_ != nullptr ? c.urlString_ : c.urlStringId_.chars();
    creator.hasUrl = url != nullptr;
    creator.url = url != nullptr ? url : u"";
    creator.flags = c.flags_;
    creator.advice = c.advice_;
    creator.user = c.user_;
    return creator;
}

class OutZamtaManager final : public PoxOutZamtaManager,
                              private PixOutZamtaWindowSpawner,
                              private PixOutZamtaWindowPlacementRegistry,
                              private PixGuiWindowPositionAdvice,
                              private PixOutZamtaTransitionNotifier,
                              private PixOutZamtaTransitionNotify,
                              private PixOutZamtaWindowRegistry,
                              private PixClientPreferencesNotify,
                              private PixClientFullscreenNotify,
                              private PixLayoutSizeListener
{
public:
    OutZamtaManager() : runClock_(PlatformDefaultTimeClock()) { lastRequestTime_ = runClock_->time(); }

    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        if (maker_ != nullptr)
            maker_->setEnvironment(environment_);
    }
    void setBrowserMaker(PixOutZamtaBrowserMaker* maker) override
    {
        maker_ = maker;
        if (maker_ != nullptr) {
            // The maker gets its registry, position advice and environment before it can be asked
            // for a window. The size is passed on only if one is known; otherwise it comes later
            // through setViewportSize.
            maker_->setOutZamtaWindowRegistry(this);
            maker_->setPositionAdvice(this);
            maker_->setEnvironment(environment_);
            if (width_ > 0 && height_ > 0)
                maker_->setViewportSize(width_, height_);
            if (started_)
                followParentType();
        }
        // Needed for a null maker too: followLayout wants a layout only while there is a maker, so
        // this call ends the listening when the maker is taken away.
        followLayout();
    }
    void setViewportSize(int width, int height) override
    {
        // Kept even without a maker, for setBrowserMaker to hand on and for defaultPlacement to
        // use.
        width_ = width;
        height_ = height;
        if (maker_ != nullptr && width > 0 && height > 0)
            maker_->setViewportSize(width, height);
    }
    void setClock(PiTimeClock* clock) override
    {
        runClock_ = clock != nullptr ? clock : PlatformDefaultTimeClock();
        // Times of two clocks cannot be compared, so the repeat interval starts anew on the new
        // clock.
        lastRequestTime_ = runClock_->time();
    }

    void setResourceFolder(const WChar* path) override { resourceFolder_ = path != nullptr ? path : u""; }

    void loadPilotSpecificSettings(PixAvCustResourceValues* store) override
    {
        FidInnerScope scope(this);
        settingsLoaded_ = false;
        recordsChanged_ = false;
        // The order matters: old records go, stored ones come in, then the sources add what is
        // missing. applySource counts the records already present, so with the sources first the
        // stored places would pile up on top of theirs.
        freeRecords();
        // Set for a null store as well, so windows can open without stored places.
        settingsLoaded_ = true;
        if (store != nullptr) {
            const int count = loadRecords(store);
            ZLOG(sLog, 3, u"OutZamtaManager::loadPilotSpecificSettings - we just loaded %d window position records\n",
                 count);
        }
        // These records go through insertRecord and set recordsChanged_, while those from
        // loadRecords do not. Places that come new from a source therefore count as unsaved.
        for (Source& source : sources_)
            applySource(source.provider);
    }
    void saveSettings(PixAvCustResourceValues* store) override
    {
        FidInnerScope scope(this);
        recordsChanged_ = false;
        if (store == nullptr)
            return;
        // Indices run without gaps because loadRecords stops at the first one missing. Record 0 is
        // written as otnname_0, otnx_0 and so on. List order is kept, so records of one name come
        // back in the same order.
        int index = 0;
        for (const auto& record : records_) {
            const OutZamtaPositionAdvice& a = record->advice;
            store->setValue(key(u"otnname", index).c_str(), record->name.c_str());
            const std::pair<const WChar*, int> numbers[] = {
                {u"otnx", a.x}, {u"otny", a.y}, {u"otnwidth", a.width}, {u"otnheight", a.height},
                {u"otnint", record->parentType}};
            for (const auto& [field, value] : numbers) {
                // The longest 32-bit text, "-2147483648", takes 11 characters and a terminating
                // zero.
                WChar text[16] = {};
                SnprintfU(text, 16, u"%d", value);
                store->setValue(key(field, index).c_str(), text);
            }
            ++index;
        }
    }
    bool pilotSpecificSettingsChanged() override { return recordsChanged_; }

    void setOutZamtaClientState(u32 state) override
    {
        FidInnerScope scope(this);
        if (state == clientState_)
            return;
        // Set before windows are closed and listeners told, so a nested call with the same state
        // returns at the test above instead of recursing.
        clientState_ = state;
        // Browser windows last only while a browser has the focus.
        if (state == OutZamtaClientStateInZamta)
            closeAllOutZamtaWindows();
        // In list order; a listener that changes the state again ends the round.
        std::vector<int> ids;
        // The ids are copied because a listener may add or remove notifies during its call. Each
        // id is looked up afresh: one removed meanwhile is skipped, and one added meanwhile is not
        // called here, having heard the state in addTransitionNotify.
        for (const Notify& n : notifies_)
            ids.push_back(n.id);
        for (int id : ids) {
            for (const Notify& n : notifies_) {
                if (n.id != id)
                    continue;
                n.notify->onOutZamtaTransition(static_cast<int>(state));
                // Leaves the inner loop at once, because the call may have erased the element n
                // refers to.
                break;
            }
            // The nested call has already told the newer state. If the first of three listeners
            // changes the state, all three hear the new one from the nested round, and going on
            // here would give the other two the old one afterwards.
            if (clientState_ != state)
                break;
        }
    }
    u32 outZamtaClientState() override { return clientState_; }
    void unloadPilotSpecificSettings() override
    {
        FidInnerScope scope(this);
        // The windows give their records back first.
        closeAllOutZamtaWindows();
        settingsLoaded_ = false;
        recordsChanged_ = false;
        freeRecords();
    }
    void closeAllOutZamtaWindows() override
    {
        FidInnerScope scope(this);
        while (!windows_.empty()) {
            PixOutZamtaBrowserWindow* window = windows_.front().window;
            // Taken off the list before it is closed, so a removeOutZamtaWindow call made during
            // the close finds nothing to remove. The loop starts from the front each time and so
            // holds whatever the close does to the list.
            windows_.pop_front();
            window->closeBrowserWindow();
        }
    }
    int numOutZamtaWindows() override { return static_cast<int>(windows_.size()); }
    bool hasOutZamtaWindow(const WChar* name) override { return name != nullptr && findWindow(name) != nullptr; }

    PixOutZamtaTransitionNotifier* transitionNotifier() override { return this; }
    PixOutZamtaTransitionNotify* transitionNotify() override { return this; }
    PixOutZamtaWindowSpawner* windowSpawner() override { return this; }
    PixOutZamtaWindowRegistry* windowRegistry() override { return this; }
    PixOutZamtaWindowPlacementRegistry* placementRegistry() override { return this; }
    PixGuiWindowPositionAdvice* positionAdvice() override { return this; }

protected:
    void startOperating() override
    {
        FidInnerScope scope(this);
        // Fetched before followParentType, since currentParentType reads the preference through
        // it.
        preferences_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        if (preferences_ != nullptr) {
            // The default of 1 puts windows inside the view until the preference is set to 0.
            preferences_->setIntegerPreferenceDefault(StringId(kLaunchInViewportPreference), 1);
            preferences_->addClientPreferencesNotify(this);
        }
        // Comes before the three calls below: findFullscreen and followLayout both look at this
        // flag and would find nothing without it.
        started_ = true;
        findFullscreen();
        followParentType();
        followLayout();
        if (environment_ != nullptr) {
            // A variable that is already set is left in place, and stopOperating clears one only
            // if it still holds this manager's pointer. An object published by someone else under
            // the same name is thus not disturbed.
            if (environment_->variable(OutZamtaWindowSpawnerEnvName) == nullptr)
                environment_->setVariable(OutZamtaWindowSpawnerEnvName, windowSpawner());
            if (environment_->variable(OutZamtaTransitionNotifierEnvName) == nullptr)
                environment_->setVariable(OutZamtaTransitionNotifierEnvName, transitionNotifier());
            const StringId advice(OutZamtaPositionAdviceManagerVariableName);
            if (environment_->variable(advice) == nullptr)
                environment_->setVariable(advice, positionAdvice());
            const StringId registry(OutZamtaWindowRegistryVariableName);
            if (environment_->variable(registry) == nullptr)
                environment_->setVariable(registry, windowRegistry());
        }
    }
    void stopOperating() override
    {
        FidInnerScope scope(this);
        if (environment_ != nullptr) {
            if (environment_->variable(OutZamtaWindowSpawnerEnvName) == windowSpawner())
                environment_->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
            if (environment_->variable(OutZamtaTransitionNotifierEnvName) == transitionNotifier())
                environment_->setVariable(OutZamtaTransitionNotifierEnvName, nullptr, true);
            const StringId advice(OutZamtaPositionAdviceManagerVariableName);
            if (environment_->variable(advice) == positionAdvice())
                environment_->setVariable(advice, nullptr, true);
            const StringId registry(OutZamtaWindowRegistryVariableName);
            if (environment_->variable(registry) == windowRegistry())
                environment_->setVariable(registry, nullptr, true);
        }
        if (preferences_ != nullptr)
            preferences_->removeClientPreferencesNotify(this);
        // Cleared ahead of the calls below: followLayout then wants no layout and stops listening,
        // and findFullscreen cannot register again if closing a window asks for the parent type.
        started_ = false;
        if (fullscreen_ != nullptr && stillPublished(fullscreen_))
            fullscreen_->removeFullscreenNotify(this);
        fullscreen_ = nullptr;
        followLayout();
        recordsChanged_ = false;
        // Dropped before the windows close, so a state change caused by closing reaches no
        // listener.
        notifies_.clear();
        // Comes before freeRecords, because an open window may still hold a record lent by
        // positionRecord.
        closeAllOutZamtaWindows();
        settingsLoaded_ = false;
        freeRecords();
        preferences_ = nullptr;
    }
    void clearConfiguredState() override
    {
        // stopOperating needs environment_ to withdraw the published variables, so it has to run
        // before this.
        environment_ = nullptr;
        maker_ = nullptr;
    }

private:
    struct Notify
    {
        int id = 0;
        PixOutZamtaTransitionNotify* notify = nullptr;
    };
    struct Source
    {
        u32 id = 0;
        // Called again at each load of the settings, so a provider has to be unregistered before
        // it is destroyed.
        PixOutZamtaWindowPlacementProvider* provider = nullptr;
    };

    // The client's screen is published after the manager starts: it is looked for again at each
    // use until found.
    PixClientFullscreenManager* findFullscreen()
    {
        // A screen that stopped has withdrawn itself, and its notifies went with it.
        if (fullscreen_ != nullptr && !stillPublished(fullscreen_))
            fullscreen_ = nullptr;
        if (fullscreen_ == nullptr && environment_ != nullptr && started_) {
            // Once a screen is found this branch is skipped, so the notify is added once per
            // screen.
            fullscreen_ = GetClientFullscreenManager(environment_);
            if (fullscreen_ != nullptr)
                fullscreen_->addFullscreenNotify(this);
        }
        return fullscreen_;
    }

    bool stillPublished(PixClientFullscreenManager* screen)
    {
        return environment_ != nullptr && GetClientFullscreenManager(environment_) == screen;
    }

    PixLayoutManager* publishedLayout()
    {
        return environment_ != nullptr
                   ? static_cast<PixLayoutManager*>(environment_->variable(StringId(kLayoutManagerName)))
                   : nullptr;
    }

    // The view's size is heard from the screen's layout manager while operating with a maker (the
    // screen publishes it with the client window the maker's windows live in). A layout manager no
    // longer published went with its screen and is not called again.
    void followLayout()
    {
        PixLayoutManager* wanted = started_ && maker_ != nullptr ? publishedLayout() : nullptr;
        // With the layout unchanged there is nothing to do, and the listener is not added a second
        // time.
        if (wanted == layout_)
            return;
        if (layout_ != nullptr && publishedLayout() == layout_)
            layout_->removeTransientManager(this);
        layout_ = wanted;
        // Told the current size at once.
        if (layout_ != nullptr)
            layout_->addTransientManager(this);
    }

    // PixLayoutSizeListener: the view's client area changed.
    void layoutScreenSize(int width, int height) override
    {
        FidInnerScope scope(this);
        // A size of zero or less is ignored and the last one stays; an equal size is not sent to
        // the maker again.
        if (width <= 0 || height <= 0 || (width == width_ && height == height_))
            return;
        setViewportSize(width, height);
    }

    // Inside the 3-D view when the client is full screen or the preference asks for it.
    int currentParentType()
    {
        // Full screen wins over the preference. Without it the preference decides, and with no
        // preferences manager the answer is the desktop. The answer can change from one call to
        // the next, so callers ask again instead of keeping it.
        if (PixClientFullscreenManager* screen = findFullscreen(); screen != nullptr && screen->isFullscreen())
            return OutZamtaManagerPositionRecordParentTypeViewport;
        if (preferences_ != nullptr && preferences_->integerPreference(StringId(kLaunchInViewportPreference)) != 0)
            return OutZamtaManagerPositionRecordParentTypeViewport;
        return OutZamtaManagerPositionRecordParentTypeDesktop;
    }

    WindowNode* findWindow(std::u16string_view name)
    {
        // One name can be open once for each parent type, and only the window listed under the
        // type current now is found. The returned pointer is good until that node leaves windows_.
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
        // With the records C, B, B, A a new B goes in just before A, behind both equal ones.
        // positionRecord relies on this order to end its search early.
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
        // Taken now, because the unique_ptr is empty once it has been moved into the list.
        PositionRecord* raw = record.get();
        records_.insert(afterEqualNames(name), std::move(record));
        recordsChanged_ = true;
        return raw;
    }

    // Pointers lent out by positionRecord must not be used after this, which is why unloading
    // closes the windows first.
    void freeRecords() { records_.clear(); }

    static std::u16string key(const WChar* field, int index)
    {
        WChar text[32] = {};
        SnprintfU(text, 32, u"%s_%d", field, index);
        return text;
    }

    // Reads records 0, 1, ... until one is missing or its name is unknown, at most
    // OutZamtaMaxPositionRecordsLoaded; a record whose numbers are not decimal is skipped.
    int loadRecords(PixAvCustResourceValues* store)
    {
        int loaded = 0;
        // A store's text is good until its next lookup: each is copied at once.
        auto read = [store](const WChar* field, int index, std::u16string* out) {
            const WChar* text = store->value(key(field, index).c_str());
            if (text == nullptr)
                return false;
            *out = text;
            return true;
        };
        for (int index = 0;; ++index) {
            std::u16string name;
            std::u16string texts[5];
            if (!read(u"otnname", index, &name) || !read(u"otnx", index, &texts[0]) ||
                !read(u"otny", index, &texts[1]) || !read(u"otnwidth", index, &texts[2]) ||
                !read(u"otnheight", index, &texts[3]))
                break;
            // The parent type is the one field that may be missing; the record then keeps the
            // viewport type preset in numbers.
            const bool hasParent = read(u"otnint", index, &texts[4]);
            // Tested after the reads, so the log line appears only if the store really holds a
            // record beyond the limit.
            if (index >= OutZamtaMaxPositionRecordsLoaded) {
                ZLOG(sLog, 2, u"OutZamtaManager: only the first %d window position records are read\n",
                     OutZamtaMaxPositionRecordsLoaded);
                break;
            }
            std::u16string full;
            // A whole name is taken as it is, and a known suffix is turned into its full name, so
            // later lookups compare full names only.
            if (OutZamtaNameHasPrefix(name.c_str())) {
                full = name;
            } else if (OutZamtaKnownSuffix(name.c_str())) {
                full = OutZamtaFullName(name.c_str()).chars();
            } else {
                ZLOG(sLog, 3, u"OutZamtaManager: window position record %d has the unknown name \"%s\"\n", index,
                     name.c_str());
                break;
            }
            if (full.size() > OutZamtaPositionRecordNameLength - 1)
                full.resize(OutZamtaPositionRecordNameLength - 1);
            s32 numbers[5] = {0, 0, 0, 0, OutZamtaManagerPositionRecordParentTypeViewport};
            bool readable = true;
            for (int i = 0; i < (hasParent ? 5 : 4) && readable; ++i)
                readable = ParseDecimal32(texts[i].c_str(), &numbers[i]);
            if (!readable) {
                ZLOG(sLog, 2, u"OutZamtaManager: window position record %d holds a number that is not decimal\n",
                     index);
                // Only this record is lost: the index still moves on, and loaded counts just the
                // records that were taken.
                continue;
            }
            auto record = std::make_unique<PositionRecord>();
            record->name = full;
            record->parentType = numbers[4];
            record->advice = {numbers[0], numbers[1], numbers[2], numbers[3], false};
            record->hasPosition = true;
            record->changed = &recordsChanged_;
            // record->name may be read beside std::move(record): the move is only a cast, and the
            // pointer is emptied inside insert, after both arguments have been evaluated.
            records_.insert(afterEqualNames(record->name), std::move(record));
            ++loaded;
        }
        return loaded;
    }

    void applySource(PixOutZamtaWindowPlacementProvider* provider)
    {
        const WChar* name = provider->placementWindowName();
        if (!OutZamtaNameHasPrefix(name))
            return;
        const std::u16string_view text(name);
        // Records of this name count whatever their parent type, and only placements from that
        // number on are added. With 2 records and 4 placements, placements 2 and 3 are inserted;
        // calling again then finds 4 records and adds none.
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

    // PixClientPreferencesNotify: the open windows follow "LaunchBrowsersInZamta".
    void onPreferenceChanged(const StringId& name, const StringId&, int) override
    {
        FidInnerScope scope(this);
        if (name == StringId(kLaunchInViewportPreference))
            followParentType();
    }
    void onPreferencesReady(bool) override {}

    // PixClientFullscreenNotify: full screen, the windows go inside the view.
    void onFullscreenChanged(bool) override
    {
        FidInnerScope scope(this);
        followParentType();
    }

    // The maker's windows, open and new, follow the current parent type.
    void followParentType()
    {
        if (maker_ != nullptr)
            maker_->setInsideViewport(currentParentType() == OutZamtaManagerPositionRecordParentTypeViewport);
    }

    // PixOutZamtaWindowRegistry
    bool canAddOutZamtaWindow() override { return static_cast<int>(windows_.size()) < OutZamtaMaxWindowsAllowed; }
    // Does not test the limit itself; canAddOutZamtaWindow answers that beforehand. A null window
    // is ignored, and a null name is stored as the empty one.
    void addOutZamtaWindow(const WChar* name, PixOutZamtaBrowserWindow* window) override
    {
        FidInnerScope scope(this);
        if (window != nullptr)
            windows_.push_back({name != nullptr ? name : u"", currentParentType(), window});
    }
    // Only takes the window off the list and does not close it; a window that is not listed
    // changes nothing.
    void removeOutZamtaWindow(PixOutZamtaBrowserWindow* window) override
    {
        FidInnerScope scope(this);
        windows_.remove_if([window](const WindowNode& node) { return node.window == window; });
    }
    PixOutZamtaBrowserWindow* registeredWindow(PixOutZamtaWindow* window) override
    {
        if (window == nullptr)
            return nullptr;
        for (const WindowNode& node : windows_)
            if (node.window->outZamtaWindow() == window)
                return node.window;
        return nullptr;
    }

    // PixOutZamtaTransitionNotifier
    int addTransitionNotify(PixOutZamtaTransitionNotify* notify) override
    {
        FidInnerScope scope(this);
        if (notify == nullptr)
            return 0;
        const int id = ++lastNotifyId_;
        notifies_.push_back({id, notify});
        // The listener hears the present state at once and need not ask for it. Ids start at 1,
        // which leaves 0 to say that nothing was added.
        notify->onOutZamtaTransition(static_cast<int>(clientState_));
        return id;
    }
    void removeTransitionNotify(int id) override
    {
        FidInnerScope scope(this);
        notifies_.remove_if([id](const Notify& n) { return n.id == id; });
    }
    int transitionState() override { return static_cast<int>(clientState_); }

    // PixOutZamtaTransitionNotify
    void onOutZamtaTransition(int state) override { setOutZamtaClientState(static_cast<u32>(state)); }

    // PixOutZamtaWindowPlacementRegistry
    u32 registerPlacementProvider(PixOutZamtaWindowPlacementProvider* provider) override
    {
        FidInnerScope scope(this);
        if (provider == nullptr)
            return 0;
        const u32 id = ++lastSourceId_;
        sources_.push_back({id, provider});
        // Applied at once for settings already loaded. A later load frees these records and
        // applies the source again, after the stored ones.
        applySource(provider);
        return id;
    }
    void unregisterPlacementProvider(u32 id) override
    {
        FidInnerScope scope(this);
        // Ends later use of the provider; records already made from its placements stay.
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
            // Names descend, so no equal name can follow a smaller one.
            if (record->name < text)
                break;
            // A record in use belongs to another window. Two windows of one name therefore get two
            // records: the second lookup passes over the first record and takes the next one that
            // fits, or a new one.
            if (record->name != text || record->inUse)
                continue;
            if (record->parentType == OutZamtaManagerPositionRecordParentTypeBoth || record->parentType == parent) {
                record->inUse = true;
                return record.get();
            }
        }
        // The new record has no place yet, so its readPosition returns false until the window
        // writes one. Inserting it already marks the settings as changed.
        PositionRecord* record = insertRecord(text, parent);
        record->inUse = true;
        return record;
    }
    bool defaultPlacement(const WChar* name, OutZamtaPositionAdvice& out) override
    {
        // The first call fixes the view size for all later ones, so default places do not follow a
        // resize. If the first call comes at 1920 by 1080, a call after a change to 1280 by 720
        // still computes from 1920 by 1080.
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
        // The window name serves as the id too, so it selects both the open window and the place.
        Creator creator{windowName, windowName, url != nullptr ? url : u"", url != nullptr,
                        OutZamtaWindowFlagHasEditBox, {}, nullptr};
        newOrReuse(creator, raise);
    }
    void spawnBrowser(const WChar* url) override
    {
        FidInnerScope scope(this);
        // A null address passes and opens a window without one; a refused address opens nothing.
        if (url != nullptr && !urlAllowed(url))
            return;
        // Takes the lowest free number: with Zamta_browser0 and Zamta_browser2 open, the new
        // window is Zamta_browser1. This path does not go through newOrReuse, so two equal calls
        // in quick succession open two windows. If all 256 names are taken, nothing opens.
        for (int i = 0; i < kMaxBrowserNumbers; ++i) {
            WChar name[64] = {};
            SnprintfU(name, 64, u"%s%d", kBrowserPrefix, i);
            if (findWindow(name) == nullptr) {
                Creator creator{name, name, url != nullptr ? url : u"", url != nullptr, OutZamtaWindowFlagHasEditBox, {}, nullptr};
                newWindow(creator);
                return;
            }
        }
    }
    PixOutZamtaWindow* newOutZamtaWindow(const OutZamtaWindowCreator& creator) override
    {
        FidInnerScope scope(this);
        if (!creator.nameCheck())
            return nullptr;
        const Creator c = CreatorOf(creator);
        // newWindow does not check addresses, so each path into it has to, as here, in
        // spawnBrowser and in newOrReuse.
        if (c.hasUrl && !urlAllowed(c.url.c_str()))
            return nullptr;
        PixOutZamtaBrowserWindow* window = newWindow(c);
        return window != nullptr ? window->outZamtaWindow() : nullptr;
    }
    void newOrReuseOutZamtaWindow(const OutZamtaWindowCreator& creator) override
    {
        FidInnerScope scope(this);
        if (!creator.nameCheck())
            return;
        newOrReuse(CreatorOf(creator), true);
    }
    void spawnPlugin(const WChar* pluginName, const WChar* query, StringId positionRecordName) override
    {
        FidInnerScope scope(this);
        (void)query;
        (void)positionRecordName;
        if (pluginName == nullptr || *pluginName == 0)
            return;
        if (environment_ == nullptr || GetGuiWindowManager(environment_) == nullptr) {
            ZLOG(sLog, 2, u"tag=a9669082 Tried to create a plugin window before a guiWindowManager existed\n");
            return;
        }
        // The window manager makes no plug-in windows on this platform.
        ZLOG(sLog, 2, u"OutZamtaManager: no plug-in window for \"%s\"\n", pluginName);
    }
    bool hasNonMinimizedOutZamtaWindows() override
    {
        for (const WindowNode& node : windows_) {
            if (node.window->shownNotMinimized())
                return true;
        }
        return false;
    }
    // Browser windows never count as covering the view.
    bool outZamtaWindowsObscureArea(const GraPointRect& rect) override
    {
        (void)rect;
        return false;
    }
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) override
    {
        // One name stands for both place and window here. The form with an id separates them, so
        // windows of different targets can share the default place of one id.
        createOrReuseOutZamtaWindowWithId(target, target, url, navigationBar);
    }
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* target, const WChar* url,
                                           bool navigationBar) override
    {
        FidInnerScope scope(this);
        if (id == nullptr || *id == 0 || target == nullptr || *target == 0)
            return;
        Creator creator{id, target, url != nullptr ? url : u"", url != nullptr,
                        navigationBar ? OutZamtaWindowFlagHasEditBox : OutZamtaWindowFlagNoNavigationBar, {}, nullptr};
        newOrReuse(creator, true);
    }

    bool urlAllowed(const WChar* url)
    {
        if (OutZamtaUrlAllowed(url, resourceFolder_.c_str()))
            return true;
        ZLOG(sLog, 2, u"OutZamtaManager: refused to open an address of scheme \"%s\"\n", OutZamtaUrlScheme(url).c_str());
        return false;
    }

    void newOrReuse(const Creator& creator, bool raise)
    {
        const double now = runClock_->time();
        // Only the last request is compared, and a dropped one does not renew the time. After a
        // request at 10.0 s an equal one at 11.5 is dropped, while one at 12.0 passes because 2.0
        // is no longer below the limit. A different request in between also lets the first one
        // through again.
        if (now - lastRequestTime_ < kRepeatSeconds && creator.name == lastName_ && creator.url == lastUrl_ &&
            creator.hasUrl == lastHasUrl_)
            return;
        // Remembered before the checks below, so a request that they turn away still counts as the
        // last one.
        lastName_ = creator.name;
        lastUrl_ = creator.url;
        lastHasUrl_ = creator.hasUrl;
        lastRequestTime_ = now;
        if (!creator.hasUrl || !settingsLoaded_)
            return;
        if (!urlAllowed(creator.url.c_str()))
            return;
        if (WindowNode* node = findWindow(creator.name)) {
            // An open window keeps its place and its user; only the address changes. raise matters
            // for this case alone, since newWindow brings its window to the front anyway.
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
        // Windows of both parent types count towards the limit, as do those listed through
        // addOutZamtaWindow.
        if (static_cast<int>(windows_.size()) >= OutZamtaMaxWindowsAllowed) {
            OutZamtaSendMaxBrowsersMessage(environment_);
            return nullptr;
        }
        if (maker_ == nullptr) {
            ZLOG(sLog, 2, u"OutZamtaManager: no browser window maker for \"%s\"\n", creator.name.c_str());
            return nullptr;
        }
        OutZamtaPositionAdvice advice = creator.advice;
        // The caller's advice is kept only under the flag. The result needs no test, since
        // defaultPlacement fills advice with a fallback even for a name it does not know. The
        // place is chosen by id, not by window name.
        if ((creator.flags & OutZamtaWindowFlagUseAdvice) == 0)
            defaultPlacement(creator.id.c_str(), advice);
        PixOutZamtaBrowserWindow* window =
            maker_->newOutZamtaBrowserWindow(creator.id.c_str(), creator.name.c_str(),
                                             creator.hasUrl ? creator.url.c_str() : nullptr, advice, creator.flags);
        if (window == nullptr)
            return nullptr;
        window->setOutZamtaWindowUser(creator.user);
        windows_.push_back({creator.name, currentParentType(), window});
        window->bringToFront();
        // The tag tells how to get windows out of the view, so it is shown only when a new window
        // opens inside it.
        if (currentParentType() == OutZamtaManagerPositionRecordParentTypeViewport && environment_ != nullptr) {
            if (PixLabelHelperTagManager* tags = GetLabelHelperTagManager(environment_))
                helperTag_ = tags->addHelperTag(kViewportHelperTag);
        }
        return window;
    }

    PixEnvironment* environment_ = nullptr;
    PixOutZamtaBrowserMaker* maker_ = nullptr;
    int helperTag_ = -1;
    std::u16string resourceFolder_;
    u32 clientState_ = OutZamtaClientStateNull;
    PixClientPreferencesManager* preferences_ = nullptr;
    // This pointer and layout_ are borrowed and may go away with their screen, so a kept one is
    // called only after a check that the environment still publishes it.
    PixClientFullscreenManager* fullscreen_ = nullptr;
    PixLayoutManager* layout_ = nullptr;
    bool started_ = false;
    PiTimeClock* runClock_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool placementSizeKept_ = false;
    int placementWidth_ = 0;
    int placementHeight_ = 0;
    // True from a load of the settings until they are unloaded or the manager stops; newWindow and
    // newOrReuse open nothing without it.
    bool settingsLoaded_ = false;
    bool recordsChanged_ = false;
    // This and the three fields below hold the last request that newOrReuse did not drop as a
    // repeat.
    std::u16string lastName_;
    std::u16string lastUrl_;
    bool lastHasUrl_ = false;
    double lastRequestTime_ = 0.0;
    u32 lastSourceId_ = 0;
    int lastNotifyId_ = 0;
    std::list<Notify> notifies_;
    std::list<Source> sources_;
    // Held by unique_ptr, so a lent record keeps its address while others are inserted around it.
    std::list<std::unique_ptr<PositionRecord>> records_;
    std::list<WindowNode> windows_;
};

} // namespace

PoxOutZamtaManager* NewOutZamtaManager()
{
    // Nothing here keeps the pointer, so the caller takes over the object.
    OutZamtaManager* manager = new OutZamtaManager();
    manager->setRunMode(RunModeFrozen);
    return manager;
}

std::u16string OutZamtaUrlScheme(const WChar* url)
{
    if (url == nullptr)
        return {};
    const std::u16string_view text(url);
    for (size_t i = 0; i < text.size(); ++i) {
        const WChar c = text[i];
        if (c == u':')
            return std::u16string(text.substr(0, i));
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // Digits and + - . may not come first, and any other character before the colon ends the
        // search: "1a:b" and "a/b:c" both give an empty result.
        if (!letter && !(i > 0 && other))
            return {};
    }
    return {};
}

namespace {

int HexValue(WChar c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Marks a character that is no hex digit; LocalFilePath tests for it before it computes a
    // byte.
    return -1;
}

// The path of a local file URL ("file:///path" or "file://localhost/path") with its escapes of
// ASCII characters decoded, without query and fragment; false when it is no such URL or its path
// holds a NUL, a backslash, or "." or ".." components.
bool LocalFilePath(std::u16string_view url, std::u16string* path)
{
    if (!BeginsWithCaseless(url, u"file://"))
        return false;
    std::u16string_view rest = url.substr(7);
    if (BeginsWithCaseless(rest, u"localhost/"))
        rest = rest.substr(9);
    if (rest.empty() || rest[0] != u'/')
        return false;
    // Cut before decoding, so an escaped ? or # remains part of the path.
    const size_t end = rest.find_first_of(u"?#");
    if (end != std::u16string_view::npos)
        rest = rest.substr(0, end);
    path->clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        WChar c = rest[i];
        // Decodes only once: "%2541" gives "%41", because the loop goes on behind the escape. An
        // incomplete escape, such as "%4" at the end, stays as plain text.
        if (c == u'%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            const int byte = HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]);
            // Escapes from 0x80 up stay as their three characters, so "%C3" is compared undecoded.
            if (byte < 0x80) {
                c = static_cast<WChar>(byte);
                i += 2;
            }
        }
        // Tested on the decoded character, so "%00" and "%5C" fail as well.
        if (c == 0 || c == u'\\')
            return false;
        path->push_back(c);
    }
    size_t start = 0;
    // Works on the decoded path, so "%2E%2E" counts as "..". The part behind the last slash is
    // checked too, with the end of the path in place of a slash: "/a/.." splits into an empty
    // part, "a" and "..". start grows each round, so the loop ends.
    while (start <= path->size()) {
        size_t slash = path->find(u'/', start);
        if (slash == std::u16string::npos)
            slash = path->size();
        const std::u16string_view part(path->data() + start, slash - start);
        if (part == u"." || part == u"..")
            return false;
        start = slash + 1;
    }
    return true;
}

} // namespace

bool OutZamtaUrlAllowed(const WChar* url, const WChar* resourceFolder)
{
    if (url == nullptr)
        return false;
    const std::u16string_view text(url);
    // The two web schemes match in upper or lower case, while "about:blank" has to match exactly.
    if (BeginsWithCaseless(text, u"http://") || BeginsWithCaseless(text, u"https://") || text == u"about:blank")
        return true;
    // Local files need a folder given as an absolute path; without one, no file address is
    // allowed.
    if (resourceFolder == nullptr || resourceFolder[0] != u'/')
        return false;
    std::u16string folder(resourceFolder);
    // Trailing slashes go, so that folder.size() is the index where the separating slash must
    // stand in the path.
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    std::u16string path;
    if (!LocalFilePath(text, &path))
        return false;
    // With the folder "/res", "/res/a" passes. "/resource/a" begins with the same letters but has
    // no slash at index 4, and "/res/" fails the length test because nothing follows the slash.
    return path.size() > folder.size() + 1 && BeginsWith(path, folder) && path[folder.size()] == u'/';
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
    // Built on each call, as some entries depend on the size. At 1920 by 1080 Zamta_Farp is
    // centred and then raised by 30: x = 1596 / 2 = 798 and y = 877 / 2 - 30 = 408, the half
    // rounded down.
    const Entry table[] = {
        {u"Zamta_Farp", {Half(w - 324), Half(h - 203) - 30, 324, 203, true}},
        {u"Zamta_Confirm_Purchase", {Half(w - 324), Half(h - 203) - 30, 324, 203, true}},
        {u"Zamta_Return_It_Grid", {Half(w - 448), Half(h - 326) - 30, 448, 326, true}},
        {u"Zamta_ChangeMe", {w - 214, 100, 0, 0, true}},
        {u"Zamta_ChatHistory", {28, 29, 0, 0, true}},
        {u"Zamta_Quickguide2", {Half(w - 740), 40, 740, 401, true}},
    };
    // 1920 by 1080 gives a window of 1750 by 930 at 85, 40, which leaves 85 on both sides and 110
    // below.
    const OutZamtaPositionAdvice browser{85, 40, w - 170, h - 150, true};
    // Written to *out before the name is looked at, so the caller has a place even when the result
    // is false for a null, empty or unknown name.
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
    // Covers the numbered names of spawnBrowser as well, such as Zamta_browser12.
    if (BeginsWith(text, kBrowserPrefix)) {
        *out = browser;
        return true;
    }
    return false;
}
