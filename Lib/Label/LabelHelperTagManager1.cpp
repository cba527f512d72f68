/*
 * Queues on-screen tips and shows one at a time through the object highlights, keeping a count of
 * showings per tip name in the pilot's stored values. showHelperTag() adds to tags_; step() picks
 * the first tip that is not exhausted, and makeCurrent() hands it to the highlights. takeDown()
 * ends the current tip and remove() frees a tag, so pointers to it are dead afterwards.
 * setEnvironment() must come before start(), and step() picks nothing until the store opened by
 * setPilotDoid() has loaded. User choices and timeouts return through executeNthInteraction() and
 * onTimeout().
 */
#include "Label/LabelHelperTagManager1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Gra/GraAssetManager.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Label/LabelTagInteractable.h"
#include "Label/PixLabelObjectHighlights.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "Ui/PiUiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

static LogFacilityHandle sLog(u"Label");

namespace {

// How long a closed tip stays away, on the clock of now(): closed at 100, it may return at 1000.
constexpr double kClosedFor = 900.0;
// Pause between taking one tip down and choosing the next, on the same clock.
constexpr double kGap = 3.0;
constexpr int kTipX = 115;
constexpr int kTipAboveBottom = 300;
// Probes for a tip's slot in the store.
constexpr int kSlotProbes = 128;
// The longest tip name the store can hold as a value.
constexpr size_t kLongestName = AvCustResourceTextUnits - 1;

GuiConstantsCommonWord sHideAllTips(u"CommonWord: Hide All Tips");

const StringId& ShowTipsName()
{
    static const StringId name(u"ShowTips");
    return name;
}

const StringId& ImageTag()
{
    static const StringId tag(u"LabelHelperTagManager1");
    return tag;
}

size_t Length(const StringId& s)
{
    size_t n = 0;
    if (const WChar* text = s.chars())
        while (text[n] != 0)
            ++n;
    return n;
}

// Reads the leading digits only: "1" and "12x" count as on, while "0", "-1", an empty text and
// null count as off.
bool ReadsNonZero(const StringId& value)
{
    u32 number = 0;
    if (const WChar* text = value.chars())
        for (; *text >= u'0' && *text <= u'9'; ++text)
            number = number * 10 + static_cast<u32>(*text - u'0');
    return number != 0;
}

}  // namespace

// One queued tip, which is also the handler of its own timer. tags_ owns it, and current_ points
// into that list while it is on screen.
struct LabelHelperTag final : PiEventHandler
{
    LabelHelperTag(LabelHelperTagManager1& owner, s32 key) : owner(owner), key(key) {}
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is forgotten before remove() could cancel it. onTimeout()
        // frees this object, so nothing may follow that call.
        timer = EventIdNull;
        owner.onTimeout(this);
    }
    Name name() override { return Name(u"LabelHelperTag"); }

    LabelHelperTagManager1& owner;
    // Negative means no timer: the tip stays until something else takes it down.
    double duration = -1.0;
    unsigned timer = EventIdNull;
    s32 key;
    StringId text;
    int x = 0, y = 0;
    PiGraAsset* icon = nullptr;
    StringId name_;
    int maxShowings = 1;
};

LabelHelperTagManager1::LabelHelperTagManager1() = default;

LabelHelperTagManager1::~LabelHelperTagManager1()
{
    stop();
    store_.close();
}

void LabelHelperTagManager1::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    if (environment_ != nullptr)
        SetLabelHelperTagManager(environment_, this);
}

// Does nothing without an environment or when already started. The services are looked up here
// once, and the uses below check for those that are null.
void LabelHelperTagManager1::start()
{
    if (started_ || environment_ == nullptr)
        return;
    started_ = true;
    SetLabelHelperTagManager(environment_, this);
    images_ = GetGraAssetManager(environment_);
    avCust_ = static_cast<PixAvCustManager*>(environment_->variable(StringId(u"avCustManager")));
    highlights_ = static_cast<PixLabelObjectHighlights*>(environment_->variable(StringId(LabelObjectHighlightsEnvName)));
    queue_ = static_cast<PiEventQueue*>(environment_->variable(StringId(EventQueueEnvName)));
    preferences_ = GetClientPreferencesManager(environment_);
    question_ = requestImage(StringId(u"GuiElement/ObjectHighlightQuestionIcon.png.dds"));
    if (preferences_ != nullptr) {
        applyShowTips(preferences_->integerPreference(ShowTipsName()) != 0);
        preferences_->addClientPreferencesNotify(this);
    }
}

// The current tip is taken down while the highlights still know this object, and without a record,
// since the user did not close it. The environment entry is cleared only if it still points here,
// so another manager's entry survives.
void LabelHelperTagManager1::stop()
{
    if (!started_)
        return;
    if (preferences_ != nullptr)
        preferences_->removeClientPreferencesNotify(this);
    cleared_.clear();
    releaseImage(question_);
    if (current_ != nullptr)
        takeDown(false);
    removeAll();
    started_ = false;
    if (GetLabelHelperTagManager(environment_) == this)
        SetLabelHelperTagManager(environment_, nullptr);
}

// The old pilot's store is closed first, so counts are not written to the wrong pilot. With a new
// pilot the queued tips stay and wait for that store to load; with 0 they are all dropped.
void LabelHelperTagManager1::setPilotDoid(u64 doid)
{
    pilot_ = doid;
    store_.close();
    if (doid == 0) {
        if (current_ != nullptr)
            takeDown(false);
        removeAll();
        return;
    }
    store_.open(avCust_, this);
}

double LabelHelperTagManager1::now() const
{
    return queue_ != nullptr && queue_->timeClock() != nullptr ? queue_->timeClock()->time() : 0.0;
}

PiUiWindow* LabelHelperTagManager1::viewport()
{
    if (viewport_ == nullptr && environment_ != nullptr)
        viewport_ = GetViewportWindow(environment_);
    return viewport_;
}

// Finds the number under which a name is stored, starting at its hash and stepping by one past
// slots held by other names. "<n>-String" holds the name and "<n>-Value" its count. A free slot is
// claimed at once, even when the caller only reads. The store must be loaded.
bool LabelHelperTagManager1::slotOf(const StringId& name, s32* slot)
{
    PixAvCustResourceValues* values = store_.values();
    const s32 hash = static_cast<s32>(StringHashPortable(name.chars(), static_cast<int>(Length(name))));
    for (int i = 0; i < kSlotProbes; ++i) {
        // Added as unsigned, because a signed sum past 2147483647 would be undefined. It wraps to
        // a negative number, which is still a usable key.
        const s32 h = static_cast<s32>(static_cast<u32>(hash) + static_cast<u32>(i));
        WChar key[AvCustResourceKeyUnits];
        SnprintfU(key, AvCustResourceKeyUnits, u"%d-String", h);
        const WChar* held = values->value(key);
        if (held == nullptr)
            values->setValue(key, name.chars());
        else if (std::u16string_view(held) != std::u16string_view(name.chars()))
            continue;
        *slot = h;
        return true;
    }
    LogWrite(sLog, 3, u"LabelHelperTagManager1: no free key for the tip %s\n", name.chars());
    return false;
}

// Gives -1 while the store is not loaded, which is below any limit from 0 up, and 0 for a name
// without a count.
s64 LabelHelperTagManager1::showings(const StringId& name)
{
    if (!store_.loaded())
        return -1;
    s32 slot = 0;
    if (name.isNull() || !slotOf(name, &slot))
        return 0;
    WChar key[AvCustResourceKeyUnits];
    SnprintfU(key, AvCustResourceKeyUnits, u"%d-Value", slot);
    s64 value = 0;
    return store_.values()->intValue(key, &value) ? value : 0;
}

void LabelHelperTagManager1::storeShowings(const StringId& name, s64 value)
{
    if (!store_.loaded() || Length(name) == 0)
        return;
    s32 slot = 0;
    if (!slotOf(name, &slot))
        return;
    WChar key[AvCustResourceKeyUnits];
    SnprintfU(key, AvCustResourceKeyUnits, u"%d-Value", slot);
    store_.writeInt(key, value);
}

// A tip is spent for good once its count reaches the limit, and for a while after it was closed.
// The second test needs no store.
bool LabelHelperTagManager1::exhausted(const StringId& name, int maxShowings)
{
    if (showings(name) >= maxShowings)
        return true;
    if (name.isNull())
        return false;
    auto found = cleared_.find(name.chars());
    return found != cleared_.end() && now() < found->second + kClosedFor;
}

// Returns the tip's key, or -1 if it is refused. A text that is already queued gives its existing
// key, so repeated calls do not pile up. The new tip only waits in tags_ until step() chooses it.
int LabelHelperTagManager1::showHelperTag(const StringId& name, double duration)
{
    // A longer name could not be stored whole, so slotOf() would not recognise it again.
    if (Length(name) > kLongestName) {
        LogWrite(sLog, 3, u"LabelHelperTagManager1: the tip name is longer than %d characters\n",
                 static_cast<int>(kLongestName));
        return -1;
    }
    if (exhausted(name, 1))
        return -1;
    for (const auto& t : tags_)
        if (t->text == name)
            return t->key;
    if (!showTips_ || viewport() == nullptr)
        return -1;
    auto tag = std::make_unique<LabelHelperTag>(*this, nextKey_++);
    tag->x = kTipX;
    // Measured up from the bottom edge: a window 1080 high puts the tip at 780.
    tag->y = viewport()->clientHeight() - kTipAboveBottom;
    tag->text = name;
    tag->name_ = name;
    tag->duration = duration;
    // Read before the move, which leaves tag empty.
    const s32 key = tag->key;
    tags_.push_back(std::move(tag));
    return key;
}

int LabelHelperTagManager1::addHelperTag(const WChar* text)
{
    return showHelperTag(GetStringId(text != nullptr ? text : u""), -1.0);
}

void LabelHelperTagManager1::placeHelperTag(int id, float x, float y)
{
    moveHelperTag(id, static_cast<int>(x), static_cast<int>(y));
}

void LabelHelperTagManager1::setHelperTagMode(int id, int mode)
{
    for (const auto& t : tags_)
        if (t->key == id) {
            // The mode is the limit of showings. This call may free the tag, so the loop must not
            // go on after it.
            setHelperTagLimit(id, t->name_, mode);
            return;
        }
}

void LabelHelperTagManager1::removeHelperTag(int id, bool)
{
    clearHelperTag(id, false);
}

void LabelHelperTagManager1::setHelperTagLimit(int key, const StringId& name, int maxShowings)
{
    // Collected first, because takeDown() and remove() erase from tags_ and would break the loop
    // above.
    std::vector<LabelHelperTag*> spent;
    for (const auto& t : tags_)
        if (t->key == key) {
            t->name_ = name;
            t->maxShowings = maxShowings;
            if (exhausted(name, maxShowings))
                spent.push_back(t.get());
        }
    for (LabelHelperTag* t : spent) {
        if (t == current_)
            takeDown(false);
        else
            remove(t);
    }
}

void LabelHelperTagManager1::moveHelperTag(int key, int x, int y)
{
    bool moved = false;
    for (const auto& t : tags_)
        if (t->key == key && (t->x != x || t->y != y)) {
            t->x = x;
            t->y = y;
            moved = true;
        }
    // A waiting tip just takes the new position. The one on screen has to be shown again, so the
    // rest applies to it alone.
    if (!moved || current_ == nullptr || current_->key != key)
        return;
    // Copied before takeDown() frees the original. The copy keeps the key, so the caller's id
    // stays valid, and its timer starts afresh when it is shown.
    auto again = std::make_unique<LabelHelperTag>(*this, current_->key);
    again->x = x;
    again->y = y;
    again->text = current_->text;
    again->name_ = current_->name_;
    again->maxShowings = current_->maxShowings;
    again->duration = current_->duration;
    // Not recorded as closed, or the copy would count as exhausted for the next 900.
    takeDown(false);
    // Cancels the pause after a takedown, and the front place makes step() try the copy first.
    lastTakeDown_ = 0.0;
    tags_.push_front(std::move(again));
}

void LabelHelperTagManager1::setHelperTagIcon(int key, const StringId& imageName)
{
    for (const auto& t : tags_)
        if (t->key == key) {
            releaseImage(t->icon);
            if (Length(imageName) != 0)
                t->icon = requestImage(imageName);
        }
}

// Counts the showing, if asked, before the tag is freed. The tip on screen is also recorded as
// closed and stays away for a time, whereas a waiting one is just removed.
void LabelHelperTagManager1::clearHelperTag(int key, bool countIt)
{
    for (const auto& t : tags_)
        if (t->key == key) {
            LabelHelperTag* tag = t.get();
            if (countIt)
                storeShowings(tag->name_, showings(tag->name_) + 1);
            if (tag == current_)
                takeDown(true);
            else
                remove(tag);
            return;
        }
}

void LabelHelperTagManager1::onTimeout(LabelHelperTag* tag)
{
    // Timers start only for the tip on screen, so a timeout closes it for a time but does not use
    // up a showing.
    clearHelperTag(tag->key, false);
}

void LabelHelperTagManager1::step()
{
    if (!showTips_)
        return;
    // Carries out a close requested by executeNthInteraction(). It is recorded, and the pause
    // starts now: dismissed at 50, the next tip is chosen at 53 or later.
    if (dismiss_) {
        if (current_ != nullptr)
            takeDown(true);
        dismiss_ = false;
    }
    LabelHelperTag* chosen = nullptr;
    if (store_.loaded() && now() >= lastTakeDown_ + kGap) {
        for (auto i = tags_.begin(); i != tags_.end() && chosen == nullptr;) {
            LabelHelperTag* t = i->get();
            // Moved on before t can be freed; erasing a list node leaves iterators to the others
            // valid.
            ++i;
            if (!exhausted(t->name_, t->maxShowings))
                chosen = t;
            else if (t == current_)
                takeDown(false);
            else
                remove(t);
        }
    }
    // Covers both the tip on screen staying the first choice and nothing to show at all.
    if (chosen == current_)
        return;
    // Reached with another choice, or with none because the store is no longer loaded.
    if (current_ != nullptr) {
        // Taking the current tip down frees it; the chosen one stays queued.
        takeDown(false);
    }
    if (chosen != nullptr)
        makeCurrent(chosen);
}

// The timer starts on showing, not on queueing, so waiting costs a tip none of its time. current_
// is set first, since the highlight gets its title and position from it.
void LabelHelperTagManager1::makeCurrent(LabelHelperTag* tag)
{
    current_ = tag;
    if (tag->duration >= 0.0 && queue_ != nullptr)
        tag->timer = queue_->addEventWithDelay(tag, tag->duration);
    if (highlights_ != nullptr)
        highlights_->addHighlight(this, false, true);
}

void LabelHelperTagManager1::takeDown(bool record)
{
    LabelHelperTag* tag = current_;
    if (tag == nullptr)
        return;
    // The highlight goes first, while current_ still backs it. current_ is then cleared before
    // remove() frees the tag.
    if (highlights_ != nullptr)
        highlights_->removeHighlight(this);
    lastTakeDown_ = now();
    current_ = nullptr;
    if (record && !tag->name_.isNull())
        cleared_[tag->name_.chars()] = lastTakeDown_;
    remove(tag);
}

void LabelHelperTagManager1::remove(LabelHelperTag* tag)
{
    // A timer left in the queue would later call a freed handler.
    if (tag->timer != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(tag->timer);
    tag->timer = EventIdNull;
    releaseImage(tag->icon);
    tags_.remove_if([tag](const std::unique_ptr<LabelHelperTag>& t) { return t.get() == tag; });
}

// Leaves current_ and the highlight alone, so callers take the current tip down first.
void LabelHelperTagManager1::removeAll()
{
    while (!tags_.empty())
        remove(tags_.front().get());
}

PiGraAsset* LabelHelperTagManager1::requestImage(const StringId& name)
{
    return images_ != nullptr ? images_->getAsset(name, 5, 0, ImageTag()) : nullptr;
}

void LabelHelperTagManager1::releaseImage(PiGraAsset*& image)
{
    if (image == nullptr)
        return;
    image->releaseRef();
    image = nullptr;
}

void LabelHelperTagManager1::applyShowTips(bool on)
{
    if (on == showTips_)
        return;
    showTips_ = on;
    if (on) {
        // The setting is on either way. Without a loaded store only the reset of the counts is
        // left out.
        if (!store_.loaded()) {
            LogWrite(sLog, 4, u"Tried to clear permanent storage but avCustResource was not ready");
            return;
        }
        // The showings go back to 0; the slots keep their names.
        PixAvCustResourceValues* values = store_.values();
        // The keys are gathered before any count is written, so the walk by index runs over
        // unchanged values.
        std::vector<std::u16string> counters;
        for (int i = 0; i < values->numValues(); ++i)
            if (const WChar* key = values->nthKey(i)) {
                // The store lowers its keys.
                std::u16string k(key);
                // "-value" has six characters, so "12-Value" is a counter and "12-String" is not.
                // A key made of the suffix alone is passed over.
                std::u16string end = k.size() > 6 ? k.substr(k.size() - 6) : u"";
                for (char16_t& c : end)
                    c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
                if (end == u"-value")
                    counters.push_back(k);
            }
        for (const std::u16string& key : counters)
            values->setIntValue(key.c_str(), 0);
        store_.save();
        return;
    }
    if (current_ != nullptr)
        takeDown(true);
    removeAll();
    // Also drops the record that takeDown() has just made, so no tip is held back when tips are
    // turned on again.
    cleared_.clear();
}

void LabelHelperTagManager1::onPreferenceChanged(const StringId& name, const StringId& value, int)
{
    if (name.chars() != nullptr && std::u16string_view(name.chars()) == ShowTipsName().chars())
        applyShowTips(ReadsNonZero(value));
}

void LabelHelperTagManager1::onPreferencesReady(bool ready)
{
    if (!ready && preferences_ != nullptr)
        applyShowTips(preferences_->integerPreference(ShowTipsName()) != 0);
}

// Nothing to do here: step() asks the store itself whether it has loaded.
void LabelHelperTagManager1::onAvCustResourceReady(PixAvCustResource1*) {}

void LabelHelperTagManager1::onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*)
{
    store_.saveEnded(save, true, u"LabelHelperTagManager1");
}

void LabelHelperTagManager1::onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*)
{
    store_.saveEnded(save, false, u"LabelHelperTagManager1");
}

int LabelHelperTagManager1::numInteractions(PiWobAvatar*)
{
    return 3;
}

StringId LabelHelperTagManager1::interaction(int index, PiWobAvatar*, bool* shown)
{
    switch (index) {
    case 0:
        *shown = true;
        return GuiConstantsCommonWordCloseThisTip.stringId();
    // Offered only with a limit above 1. With a limit of 1, closing the tip once already uses it
    // up.
    case 1:
        *shown = current_ != nullptr && current_->maxShowings > 1;
        return GuiConstantsCommonWordDontShowAgain.stringId();
    case 2:
        *shown = true;
        return sHideAllTips.stringId();
    default:
        *shown = false;
        return StringId();
    }
}

bool LabelHelperTagManager1::executeNthInteraction(int index, PiWobAvatar*)
{
    switch (index) {
    case 0:
        if (current_ != nullptr)
            storeShowings(current_->name_, showings(current_->name_) + 1);
        // Just a request: step() takes the tip down on its next run.
        dismiss_ = true;
        return true;
    case 1:
        // Storing the limit itself makes the tip exhausted at once, whatever its count was. With a
        // limit of 3 and one showing, 3 is stored.
        if (current_ != nullptr)
            storeShowings(current_->name_, current_->maxShowings);
        dismiss_ = true;
        return true;
    case 2:
        // Changes the preference only. The tips go down when the change comes back through
        // onPreferenceChanged().
        if (preferences_ != nullptr)
            preferences_->setIntegerPreference(ShowTipsName(), 0);
        return true;
    default:
        return false;
    }
}

bool LabelHelperTagManager1::executeNamedInteraction(const StringId&, PiWobAvatar*)
{
    return false;
}

char* LabelHelperTagManager1::interactableName(char* buffer, u32 length)
{
    return LabelInteractableName(buffer, length, "LabelHelperTagManager1::name");
}

StringId LabelHelperTagManager1::highlightTitle(int index, PiWobAvatar*)
{
    return title(index);
}

int LabelHelperTagManager1::firstEnabledInteraction(PiWobAvatar*)
{
    return 0;
}

bool LabelHelperTagManager1::highlightScreenAnchor(int, int* x, int* y)
{
    return screenAnchor(x, y);
}

const GrasterDesc* LabelHelperTagManager1::highlightIconImage(bool* flashing)
{
    *flashing = false;
    PiGraAsset* icon = highlightIcon();
    return icon != nullptr ? &icon->grasterDesc() : nullptr;
}

// Prefers the tip's own icon and falls back to the question mark until that icon reports status 1.
// Null if neither does.
PiGraAsset* LabelHelperTagManager1::highlightIcon()
{
    if (current_ != nullptr && current_->icon != nullptr && current_->icon->status() == 1)
        return current_->icon;
    if (question_ != nullptr && question_->status() == 1)
        return question_;
    return nullptr;
}

StringId LabelHelperTagManager1::title(int index) const
{
    return index == 1 && current_ != nullptr ? current_->text : StringId();
}

bool LabelHelperTagManager1::screenAnchor(int* x, int* y) const
{
    // x and y are left untouched when no tip is on screen.
    if (current_ == nullptr)
        return false;
    *x = current_->x;
    *y = current_->y;
    return true;
}

int LabelHelperTagManager1::currentKey() const
{
    return current_ != nullptr ? current_->key : -1;
}

// Includes the tip on screen, since it stays in tags_ while it is shown.
std::list<int> LabelHelperTagManager1::queuedKeys() const
{
    std::list<int> keys;
    for (const auto& t : tags_)
        keys.push_back(t->key);
    return keys;
}
