// Emotion starts the avatar builds from the requests of its helper and of whatever drives it.
#include "Av3/Avatar3.h"
#include "AppApi/PixGuiManEmotionsGui.h"
#include "Emotion/EmotionInstance.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Avatar3");

// Avatar3EmotionStart looks for these fragments anywhere in a name, so "mytclaugh2" needs the
// privilege just as "tclaugh" does. The comparison is case-sensitive.
const char16_t* const kPrivilegedNames[] = {u"tchero", u"tcbff", u"tclaugh", u"tcrules", u"tcshoot"};

}  // namespace

// Rejects null, "..", a leading '/' or '~', a ':' in second place, backslashes and control
// characters. Slashes further in are allowed: "dance/slow" passes, while "/dance", "c:dance" and
// "a..b" do not. An empty name passes too, so a caller that needs a non-empty one has to test for
// that itself.
bool Avatar3EmotionNameSafe(const WChar* name)
{
    if (name == nullptr)
        return false;
    const std::u16string_view n(name);
    // The emptiness test has to come before n[0], because indexing an empty view is undefined.
    if (n.find(u"..") != std::u16string_view::npos || (!n.empty() && (n[0] == u'/' || n[0] == u'~')))
        return false;
    if (n.size() >= 2 && n[1] == u':')
        return false;
    for (char16_t c : n) {
        if (c < 0x20 || c == u'\\' || c == 0x7F)
            return false;
    }
    return true;
}

// Translates a request into a start for the emotion sink, with p as the current step. The result
// is built in a local and copied at the end, so *out is untouched when false is returned. The
// requester is not set here; the caller fills it in before sending.
bool Avatar3EmotionStart(const Av3EmotionRequest& r, u64 p, u64 doid, u64 privileges, EmotionStartInfo* out)
{
    // The null test must stay first, since the string view below cannot be built from null.
    // builtInName waives only the name check: the privilege test that follows still applies to
    // such a name.
    if (r.name == nullptr || (!r.builtInName && !Avatar3EmotionNameSafe(r.name)))
        return false;
    const std::u16string_view name(r.name);
    for (const char16_t* privileged : kPrivilegedNames) {
        if (name.find(privileged) != std::u16string_view::npos && (privileges & 1u) == 0)
            return false;
    }
    // The second name is checked even when builtInName is set.
    if (r.secondName != nullptr && !Avatar3EmotionNameSafe(r.secondName))
        return false;
    EmotionStartInfo info;
    // The delay counts from p and the loading timeout from the delayed start. With p = 1000,
    // startDelay = 10 and loadingTimeout = 15, the start is step 1010 and the deadline step 1025.
    info.startStep = p + r.startDelay;
    if (r.loadingTimeout != 0) {
        info.loadDeadlineStep = info.startStep + r.loadingTimeout;
    } else {
        // A timeout of 0 is stored as deadline 0 rather than added to the start, which would put
        // the deadline on the start step itself.
        info.loadDeadlineStep = 0;
        ZLOG(sLog, 4, u"Emotion %s was started without a loading timeout.", r.name);
    }
    info.minDurationSteps = r.duration;
    // The request's mask field carries the longest duration in steps, as its duration field
    // carries the shortest.
    info.maxDurationSteps = r.mask;
    info.minAmplitude = r.scales[0];
    info.maxAmplitude = r.scales[1];
    info.emotionName = StringId(r.name);
    info.key = r.code;
    // An empty second name passes the check above but is treated like a null one: no tag is set
    // and matching by tag is not switched on.
    if (r.secondName != nullptr && r.secondName[0] != 0) {
        info.tag = StringId(r.secondName);
        info.matchByTag = 1;
    }
    // A request aimed at the avatar itself is stored with target 0, the same as a request without
    // a target.
    info.moodicloudTargetDoid = r.targetDoid == doid ? 0 : r.targetDoid;
    // 5 is binary 101 and 7 is 111, so kindFlag takes out bit 1, the bit that adviseEmotion tests
    // for gestures.
    info.parts = r.kindFlag ? 5 : 7;
    *out = info;
    return true;
}

// Fills a fixed start around p: for p = 1000 it begins at step 1010, must be loaded by 1025 and
// lasts 25 to 50 steps. kind is passed on unchanged as the sink command.
void Avatar3RecognizeStart(u64 p, u64 doid, int kind, EmotionStartInfo* out)
{
    EmotionStartInfo info;
    info.emotionName = StringId(u"recognize");
    info.key = 252;
    info.startStep = p + 10;
    info.loadDeadlineStep = p + 25;
    info.minDurationSteps = 25;
    info.maxDurationSteps = 50;
    info.moodicloudTargetDoid = doid;
    info.command = kind;
    *out = info;
}

void Avatar3::onGazeTemporaryJoin(int kind, u64 doid)
{
    FidInnerScope inside(this);
    if (emotion_ == nullptr)
        return;
    EmotionStartInfo info;
    Avatar3RecognizeStart(physicsStep(), doid, kind, &info);
    info.requester = &accHelperUser_;
    PixEmotionSink* sink = emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommand(info); });
}

// Returns false when the avatar has no emotion instance or Avatar3EmotionStart refuses the
// request. The outcome of the guarded call is not looked at, so true means that the start was
// handed over, not that the emotion plays.
bool Avatar3::startEmotionByName(const Av3EmotionRequest& r)
{
    FidInnerScope inside(this);
    EmotionStartInfo info;
    if (emotion_ == nullptr || !Avatar3EmotionStart(r, physicsStep(), doid_, effectivePrivileges(), &info))
        return false;
    info.requester = &accHelperUser_;
    PixEmotionSink* sink = emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommand(info); });
    return true;
}

// Sets only key, start step and command; the other fields keep their defaults. It overwrites the
// whole of *out, so a caller adds further fields afterwards.
void Avatar3CodeEmotionStart(u64 p, u32 code, int mode, EmotionStartInfo* out)
{
    EmotionStartInfo info;
    info.key = code;
    info.startStep = p;
    info.command = mode;
    *out = info;
}

bool Avatar3NamedEmotionStart(u64 p, const WChar* name, int mode, EmotionStartInfo* out)
{
    if (!Avatar3EmotionNameSafe(name))
        return false;
    // This must run before the tag is set, because it replaces all of *out. Named emotions share
    // key 668 and are told apart by their tag.
    Avatar3CodeEmotionStart(p, 668, mode, out);
    out->tag = StringId(name);
    out->matchByTag = 1;
    return true;
}

bool Avatar3::startEmotionCode(u32 code, int mode)
{
    FidInnerScope inside(this);
    if (emotion_ == nullptr)
        return false;
    EmotionStartInfo info;
    Avatar3CodeEmotionStart(physicsStep(), code, mode, &info);
    info.requester = &accHelperUser_;
    PixEmotionSink* sink = emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommand(info); });
    return true;
}

bool Avatar3::startNamedEmotion(const WChar* name, int mode)
{
    FidInnerScope inside(this);
    EmotionStartInfo info;
    if (emotion_ == nullptr || !Avatar3NamedEmotionStart(physicsStep(), name, mode, &info))
        return false;
    info.requester = &accHelperUser_;
    PixEmotionSink* sink = emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommand(info); });
    return true;
}

// --- Chat emotions -------------------------------------------------------------------------------

PixEmoticonAsset* Avatar3::chatEmotionTable()
{
    FidInnerScope inside(this);
    // Without an environment no table can be looked up, so the kept one is returned, or null if
    // there is none.
    if (environment_ == nullptr)
        return chatEmotions_;
    WChar name[SkuteAssetNameUnits] = {};
    const bool named = assetNames_.emoticonFileName(u"Av", u"chatEmotions", name) == 0;
    if (chatEmotions_ != nullptr) {
        // Another skeleton names another table: the kept one no longer fits the avatar.
        if (!named || chatEmotionsName_ == name)
            return chatEmotions_;
        PixEmoticonAsset* old = chatEmotions_;
        // The members are cleared before the release, so code reached from the release finds no
        // pointer to the table being given up.
        chatEmotions_ = nullptr;
        chatEmotionsName_.clear();
        FidGuardedCall(old, [&] { old->releaseEmoticonAsset(); });
    }
    auto* tables = static_cast<PixEmoticonAssetManager*>(environment_->variable(EmoticonAssetManagerEnvName()));
    if (tables == nullptr || !named)
        return nullptr;
    // chatEmotions_ is null at this point and stays null if the call fails, so the next request
    // tries again.
    FidGuardedCall(tables, [&] { chatEmotions_ = tables->getEmoticonAsset(name); });
    if (chatEmotions_ != nullptr)
        chatEmotionsName_ = name;
    return chatEmotions_;
}

void Avatar3::registerChatEmotions()
{
    FidInnerScope inside(this);
    // Cleared first and set again only if the table is still loading, so the other early returns
    // leave no retry pending. An existing bank ends the call below, which keeps repeated calls
    // from adding a second one.
    chatEmotionsPending_ = false;
    if (pilotMode_ != 2 || chatEmotionsBank_ != GuiManEmotionsNone || environment_ == nullptr)
        return;
    PixEmoticonAsset* table = chatEmotionTable();
    if (table == nullptr)
        return;
    // A table still loading is offered once it has loaded (the step tries again).
    bool loaded = false;
    if (!FidGuardedCall(table, [&] { loaded = table->isLoaded(); }))
        return;
    if (!loaded) {
        chatEmotionsPending_ = true;
        return;
    }
    const AccEmotionSlot* slots = nullptr;
    u32 count = 0;
    if (!FidGuardedCall(table, [&] { slots = table->emoticonTable(&count); }) || slots == nullptr)
        return;
    // Used slots are counted before the bar is touched, so a table with no used slot adds no empty
    // bank.
    u32 used = 0;
    for (u32 i = 0; i < count; ++i)
        used += slots[i].used ? 1 : 0;
    PixGuiManEmotionsGui* bar = GetGuiManEmotionsGui(environment_);
    if (used == 0 || bar == nullptr)
        return;
    u32 bank = GuiManEmotionsNone;
    FidGuardedCall(bar, [&] { bank = bar->addEmotionsBank(this, false); });
    if (bank == GuiManEmotionsNone)
        return;
    // Bar and bank are recorded before the entries go in. If the loop returns early,
    // withdrawChatEmotions can still find and remove the partly filled bank.
    chatEmotionsBar_ = bar;
    chatEmotionsBank_ = bank;
    for (u32 i = 0; i < count; ++i) {
        const AccEmotionSlot& slot = slots[i];
        if (!slot.used)
            continue;
        u32 item = GuiManEmotionsNone;
        FidGuardedCall(bar, [&] { item = bar->addBankEmotion(bank, slot.emotion.chars(), false); });
        // A refused entry ends the registration; the bank stays, with no table name recorded.
        if (item == GuiManEmotionsNone)
            return;
        // The count is capped at kMaxEntries to keep the loop inside the entries array.
        const u32 texts = std::min(slot.count, AccEmotionSlot::kMaxEntries);
        for (u32 j = 0; j < texts; ++j)
            FidGuardedCall(bar, [&] { bar->setNthBankEmotion(item, j, slot.entries[j].text); });
    }
    // Recorded last, as the mark of a complete bank. After an early return it does not hold the
    // table's name, so withdrawChatEmotions(true) takes the partial bank down instead of keeping
    // it.
    chatEmotionsRegistered_ = chatEmotionsName_;
}

// With check set, the bank is removed only if it no longer matches the current table name, and a
// pending registration survives. Without it, the bank goes unconditionally and the pending
// registration is cancelled.
void Avatar3::withdrawChatEmotions(bool check)
{
    FidInnerScope inside(this);
    if (!check)
        chatEmotionsPending_ = false;
    if (chatEmotionsBank_ == GuiManEmotionsNone)
        return;
    if (check) {
        WChar name[SkuteAssetNameUnits] = {};
        if (assetNames_.emoticonFileName(u"Av", u"chatEmotions", name) == 0 && !chatEmotionsRegistered_.empty() &&
            chatEmotionsRegistered_ == name)
            return;
    }
    // A bar that went away (or was replaced) took its banks with it.
    PixGuiManEmotionsGui* bar = environment_ != nullptr ? GetGuiManEmotionsGui(environment_) : nullptr;
    const u32 bank = chatEmotionsBank_;
    if (bar != nullptr && bar == chatEmotionsBar_)
        FidGuardedCall(bar, [&] { bar->removeEmotionsBank(bank); });
    // Reset even when the bar could not be reached, because registerChatEmotions refuses to work
    // while a bank number is held.
    chatEmotionsBar_ = nullptr;
    chatEmotionsBank_ = GuiManEmotionsNone;
    chatEmotionsRegistered_.clear();
}

// The face's second argument is no out flag: the flag stays with the avatar.
const AccEmoticonNode* Avatar3::ChatEmotionParser::findEmoticon(const WChar* word, int, bool restricted)
{
    bool flag = false;
    return a->parseChatEmotion(word, &flag, restricted);
}

// Asks the parsers of channels 0 to 3 in order, then the avatar's own table, and returns the first
// match. *flag is only ever raised, never cleared, so the caller must initialise it; it can be
// raised even when nothing matches.
const AccEmoticonNode* Avatar3::parseChatEmotion(const WChar* word, bool* flag, bool restricted)
{
    FidInnerScope inside(this);
    if (word == nullptr)
        return nullptr;
    const s64 p = static_cast<s64>(physicsStep());
    auto* advisor = static_cast<PixEmotionAdvisor*>(controllerInterface(InterfaceStringId<PixEmotionAdvisor>(), 0));
    if (advisor != nullptr) {
        // Starts as true, so a failed call does not raise the flag; only an advisor that answers
        // no does.
        bool allowed = true;
        if (FidGuardedCall(advisor, [&] { allowed = advisor->smileyGesturesAllowed(); }) && !allowed)
            *flag = true;
    }
    for (int channel = 0; channel < 4; ++channel) {
        auto* parser = static_cast<PixAccEmotionParser*>(
            channelInterface(channel, p, InterfaceStringId<PixAccEmotionParser>(), 0));
        if (parser == nullptr)
            continue;
        const AccEmoticonNode* match = nullptr;
        // A failed call leaves match null, and the search goes on with the next channel.
        FidGuardedCall(parser, [&] { match = parser->findEmoticon(word, 0, restricted); });
        if (match != nullptr)
            return match;
    }
    PixEmoticonAsset* table = chatEmotionTable();
    const AccEmoticonNode* match = nullptr;
    if (table != nullptr)
        FidGuardedCall(table, [&] { match = table->findEmoticon(word, 0, restricted); });
    return match;
}

// --- Advice ----------------------------------------------------------------------------------------

AccChatEmotion Avatar3ChatEmotionOf(const AccEmoticonNode& entry, bool flag, const WChar* text)
{
    // An entry whose flagG is not 0 is built without the flag, even when the advisor disallows
    // smiley gestures.
    return AccChatEmotionOf(entry, flag && entry.flagG == 0, 0, text);
}

// Forwards an advisor's start to the sink. The step and gesture conditions apply only when the
// controller offers a different advisor than the one passed in; the name check applies to every
// start.
bool Avatar3::adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start)
{
    FidInnerScope inside(this);
    if (emotion_ == nullptr)
        return false;
    auto* holder = static_cast<PixEmotionAdvisor*>(controllerInterface(InterfaceStringId<PixEmotionAdvisor>(), 0));
    if (holder != nullptr && holder != advisor) {
        const u64 p = physicsStep();
        if (p == 0)
            return false;
        // A start with gestures needs its advisor's word at the step; a start without an advisor
        // has nobody to agree and is refused.
        if ((start.parts & 2u) != 0) {
            // Starts as false, so a failed call counts as a refusal. Parts 7 gets here (7 & 2 is
            // 2), parts 5 does not (5 & 2 is 0).
            bool agrees = false;
            if (advisor == nullptr || !FidGuardedCall(advisor, [&] { agrees = advisor->idleGivesWayWhenBusy(p); }) ||
                !agrees)
                return false;
        }
    }
    // The names come from the advisor's data: they name assets below the avatar's folders.
    for (const StringId* name : {&start.emotionName, &start.skeletonName, &start.tag})
        if (!name->isNull() && !Avatar3EmotionNameSafe(name->chars()))
            return false;
    // The copy keeps the requester that came with the start, unlike the avatar's own starts, which
    // enter accHelperUser_.
    EmotionStartInfo info = start;
    // The avatar's affix pair, which it keeps empty.
    info.assetNamePair[0] = StringId();
    info.assetNamePair[1] = StringId();
    PixEmotionSink* sink = emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommand(info); });
    return true;
}

// Sends a matched text to the chat rather than to the emotion sink. Null or unmatched text returns
// false and sends nothing.
bool Avatar3::adviseEmotionText(const WChar* text)
{
    FidInnerScope inside(this);
    bool flag = false;
    const AccEmoticonNode* entry = parseChatEmotion(text, &flag, false);
    if (entry == nullptr)
        return false;
    const AccChatEmotion emotion = Avatar3ChatEmotionOf(*entry, flag, text);
    PixAccAvatarChat* chat = accHelper_->chat();
    chat->onChatEmotion(emotion);
    return true;
}

void Avatar3::EmotionAdvisable::adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start)
{
    a->adviseEmotion(advisor, start);
}

void Avatar3::EmotionAdvisable::adviseEmotionText(u32, const StringId& text)
{
    a->adviseEmotionText(text.isNull() ? nullptr : text.chars());
}
