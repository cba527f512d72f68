/*
 * Maps numeric sound ids to table entries and plays the one source each entry holds.
 * setSoundManager must come before loadSounds, which fills the sources; until then they are null
 * and play calls stay silent. playFromQuery turns a query's selector into the same play calls, and
 * step has to be called regularly to end message sounds that loop. The bank that playGeneric reads
 * from the environment is kept and also shifts the lookups of special sounds.
 */
#include "Sound/UISoundPlayer.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Unicode/UniString.h"

#include <algorithm>
#include <array>

namespace {

constexpr double GenericPan = 0.065;
constexpr double RepeatSeconds = 20;
// An id minus its base is the table index: 4104 is special entry 8, and 12290 is card entry 2.
constexpr int SpecialBase = 4096;
constexpr int CardBase = 12288;

struct Entry
{
    const WChar* name;
    double volume;
    double pan = 0;
    PixSoundSampleSource* source = nullptr;
};

// Ids of the message sounds that may repeat, and of the ids that stop them.
constexpr int RepeatIds[3] = {4104, 4105, 4110};
// Position i ties RepeatIds[i], StopIds[i] and deadlines_[i] together, so the arrays must keep the
// same order: 4111 at position 2 stops 4110.
constexpr int StopIds[3] = {4106, 4107, 4111};

class UISoundPlayer final : public PoxUISoundPlayer
{
public:
    explicit UISoundPlayer(PiTimeClock* clock) : clock_(clock != nullptr ? clock : PlatformDefaultTimeClock()) {}
    ~UISoundPlayer() override { releaseAll(); }

    // PixUISoundPlayer
    void playGenericTablePan(int id, double volume, s32 sign) override
    {
        if (id < 0 || id >= static_cast<int>(generic_.size()))
            return;
        // A sign of -1 turns the table's 0.065 into a pan of -0.065, and a sign of 0 gives no pan.
        playGeneric(id, volume, sign * generic_[id].pan);
    }
    void playGeneric(int id, double volume, double pan) override
    {
        if (id < 0 || id >= static_cast<int>(generic_.size()))
            return;
        // Read anew on each call, so a change of the environment variable takes effect with the
        // next generic sound.
        bank_ = static_cast<s32>(EnvIntegerVariable(env_, SoundBankEnvName, 0));
        Entry* e = at(generic_, id + bank_);
        if (e == nullptr || e->source == nullptr)
            return;
        restart(*e, volume);
        e->source->setPan(std::clamp(pan, -1.0, 1.0));
        e->source->play();
    }
    void playTyping(int key, double volume) override
    {
        if (key == 8) {
            playTypingEntry(typing_[0], volume);
        } else if (key == 13) {
            // The carriage-return sound is loaded but not played.
        } else if (typingLoaded_) {
            // The four keystroke sounds take turns: keystroke_ runs 0, 1, 2, 3, 0 and selects
            // entries 2 to 5.
            playTypingEntry(typing_[2 + keystroke_], volume);
            keystroke_ = (keystroke_ + 1) % 4;
        }
    }
    // A stop id silences its message sound and returns, an alias plays a message sound once, and
    // other ids play their own entry. For instance 4106 stops the sound of 4104, and 4108 plays
    // that sound without looping.
    void playSpecial(int id, double volume, bool repeat) override
    {
        for (int i = 0; i < 3; ++i) {
            if (id == StopIds[i]) {
                if (Entry* e = at(special_, RepeatIds[i] - SpecialBase + bank_); e != nullptr && e->source != nullptr)
                    e->source->stop();
                return;
            }
        }
        int played = id;
        if (id == 4108)
            played = 4104;
        else if (id == 4109)
            played = 4105;
        else if (id == 4112)
            played = 4110;
        // Looked up with the id as passed, not with played, so the aliases 4108, 4109 and 4112 do
        // not loop even when repeat is true.
        const int repeating = repeatIndex(id);
        if (repeating < 0)
            repeat = false;
        Entry* e = at(special_, played - SpecialBase + bank_);
        if (e == nullptr || e->source == nullptr)
            return;
        // A request for a sound that is still running starts it afresh, with looping and volume
        // set while the source is stopped.
        if (e->source->playState() != SoundPlayStateStopped)
            e->source->stop();
        e->source->setLooping(repeat);
        setVolume(*e, volume);
        e->source->play();
        // A new repeating request moves the deadline, so the 20 seconds count from the latest one.
        if (repeating >= 0 && repeat)
            deadlines_[repeating] = clock_->time() + RepeatSeconds;
    }
    void playFromQuery(const PoxHttpQuery* query) override
    {
        // The selector is unsigned, so the generic range 0..9 needs only its upper bound. Values
        // outside the ranges below play nothing.
        u64 selector = 0;
        if (query == nullptr || !query->numericValue(u"uisoundselector", &selector))
            return;
        if (selector == 8192)
            playTyping(8, 1.0);
        else if (selector == 8193 || selector == 8194)
            playTyping('a', 1.0);
        else if (selector >= 4096 && selector <= 4112)
            playSpecial(static_cast<int>(selector), 1.0, true);
        else if (selector <= 9)
            playGeneric(static_cast<int>(selector), 1.0, 0.0);
        else if (selector >= 12288 && selector <= 12292)
            playCardSound(static_cast<int>(selector), 1.0, 0.0);
    }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void loadSounds() override
    {
        // Cleared before loadTyping, which returns at once while the flag is set and would leave
        // the typing sources null after releaseAll.
        typingLoaded_ = false;
        keystroke_ = 0;
        releaseAll();
        bank_ = 0;
        loadGeneric();
        loadSpecial();
        loadTyping();
        loadCards();
        deadlines_ = {0, 0, 0};
    }
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1.0; }

    // PixTypingSoundPlayer
    void playTypingSound(s8 character, float volume) override { playTyping(character, volume); }

    // PoxUISoundPlayer
    void setSoundManager(PixSoundManager3* manager) override { manager_ = manager; }
    void step() override
    {
        // Only a looping source is ended here; a message sound played once runs out by itself. The
        // time test is strict, so a loop started at time 100 is stopped by the first step after
        // 120.
        for (int i = 0; i < 3; ++i) {
            Entry* e = at(special_, RepeatIds[i] - SpecialBase + bank_);
            if (e == nullptr || e->source == nullptr)
                continue;
            if (e->source->playState() == SoundPlayStatePlaying && e->source->looping() &&
                clock_->time() > deadlines_[i])
                playSpecial(StopIds[i], 1.0, false);
        }
    }
    void playCardSound(int id, double volume, double pan) override
    {
        // Ids outside 12288..12292 find no entry and are ignored.
        Entry* e = at(cards_, id - CardBase);
        if (id < CardBase || e == nullptr || e->source == nullptr)
            return;
        restart(*e, volume);
        e->source->setPan(std::clamp(pan, -1.0, 1.0));
        e->source->play();
    }

private:
    template <size_t N>
    static Entry* at(std::array<Entry, N>& table, int index)
    {
        return index >= 0 && index < static_cast<int>(N) ? &table[index] : nullptr;
    }
    static int repeatIndex(int id)
    {
        for (int i = 0; i < 3; ++i)
            if (id == RepeatIds[i])
                return i;
        return -1;
    }
    // The caller's factor f is clamped so that f times the sound's volume stays within 0..1.
    static void setVolume(Entry& e, double volume)
    {
        const double product = volume * e.volume;
        if (product < 0)
            volume = 0;
        else if (product > 1)
            volume = 1;
        e.source->setVolume(e.volume * volume);
    }
    // Stopping first makes the following play begin the sound again. playTypingEntry does without
    // this and calls play on a source that may still be running.
    static void restart(Entry& e, double volume)
    {
        if (e.source->playState() != SoundPlayStateStopped)
            e.source->stop();
        setVolume(e, volume);
    }
    static void playTypingEntry(Entry& e, double volume)
    {
        if (e.source == nullptr)
            return;
        setVolume(e, volume);
        e.source->play();
    }
    // The maker may answer null; the entry then stays silent, because the play methods check the
    // source before using it.
    void load(Entry& e, const StringId& name)
    {
        e.source = MakeSoundSampleSourceDirect(manager_, name, e.volume);
        if (e.source != nullptr)
            e.source->setMasterVolumeGroup(SoundMasterVolumeGroupUI);
    }
    void loadGroup(Entry* entries, size_t count, const WChar* group)
    {
        // Entries without a name keep a null source. As an example of the path, generic entry 0
        // loads uisounds/0/generic/dialog_appear.ogg.
        for (size_t i = 0; i < count; ++i)
            if (entries[i].name != nullptr)
                load(entries[i], SprintfStringId(u"%s/%d/%s/%s.%s", u"uisounds", 0, group, entries[i].name, u"ogg"));
    }
    void loadGeneric() { loadGroup(generic_.data(), generic_.size(), u"generic"); }
    void loadSpecial() { loadGroup(special_.data(), special_.size(), u"special"); }
    void loadTyping()
    {
        if (typingLoaded_)
            return;
        const StringId dir = SprintfStringId(u"%s/%s", u"uisounds", u"typing");
        for (int i = 0; i < 2; ++i)
            load(typing_[i], SprintfStringId(u"%s/%s.%s", dir, typing_[i].name, u"ogg"));
        // Files are numbered from 1 while entries start at 2, so k = 0 loads
        // uisounds/typing/keystroke_1.ogg into entry 2.
        for (int k = 0; k < 4; ++k)
            load(typing_[2 + k], SprintfStringId(u"%s/%s%d.%s", dir, u"keystroke_", k + 1, u"ogg"));
        // Set even if a source came back null, since playTypingEntry checks the source itself.
        typingLoaded_ = true;
    }
    void loadCards()
    {
        const StringId dir = SprintfStringId(u"%s/%s", u"uisounds", u"cardgames");
        for (Entry& e : cards_)
            load(e, SprintfStringId(u"%s/%s.%s", dir, e.name, u"ogg"));
    }
    // Clearing the pointer lets releaseAll run more than once: loadSounds and the destructor both
    // call it, and a second pass finds nothing to release.
    template <size_t N>
    static void Release(std::array<Entry, N>& table)
    {
        for (Entry& e : table) {
            if (e.source != nullptr)
                e.source->releaseSource();
            e.source = nullptr;
        }
    }
    void releaseAll()
    {
        Release(generic_);
        Release(special_);
        Release(typing_);
        Release(cards_);
    }

    // Used but not deleted here, so the clock must outlive the player's use of it.
    PiTimeClock* clock_;
    // Neither the manager nor the environment is released by this class; both are set from
    // outside.
    PixSoundManager3* manager_ = nullptr;
    PixEnvironment* env_ = nullptr;
    bool typingLoaded_ = false;
    int keystroke_ = 0;
    // Added to the index of generic and special entries but not of typing or card entries;
    // loadSounds sets it back to 0.
    s32 bank_ = 0;
    // Clock times in seconds, in the order of RepeatIds, after which step ends the loop.
    std::array<double, 3> deadlines_{0, 0, 0};
    std::array<Entry, 10> generic_{{
        {u"dialog_appear", 0.35, GenericPan},
        {u"menu_open", 0.1625, GenericPan},
        {u"menu_close", 0.1625, GenericPan},
        {u"menuitem_enabled_rollover", 0.1625, GenericPan},
        {u"menuitem_disabled_rollover", 0.1625, GenericPan},
        {u"menuitem_activate", 0.1625, GenericPan},
        {u"control_rollover", 0.1625, GenericPan},
        {u"control_down", 0.1625, GenericPan},
        {u"control_up", 0.1625, GenericPan},
        {u"control_change", 0.078, GenericPan},
    }};
    // Ids 4096..4112; the entries without a name are actions on the message sounds.
    std::array<Entry, 17> special_{{
        {u"zamtamenu_open", 0.247},
        {u"zamtamenu_close", 0.247},
        {u"into_zamta", 0.2},
        {u"out_of_zamta", 0.2},
        {u"into_zamta_first", 0.75},
        {u"permission_denied", 0.25},
        {u"save_button", 0.247},
        {u"undo_button", 0.247},
        {u"system_message", 0.25},
        {u"avatar_message", 0.5},
        {nullptr, 0},
        {nullptr, 0},
        {nullptr, 0},
        {nullptr, 0},
        {u"avatar_message_sent", 0.5},
        {nullptr, 0},
        {nullptr, 0},
    }};
    // Backspace, carriage return, keystrokes 1..4.
    std::array<Entry, 6> typing_{{
        {u"backspace", 0.12},
        {u"crlf", 0.12},
        {u"keystroke_", 0.085},
        {u"keystroke_", 0.085},
        {u"keystroke_", 0.085},
        {u"keystroke_", 0.085},
    }};
    // The order fixes the ids: cards_game_over is 12288 and cards_your_turn is 12292.
    std::array<Entry, 5> cards_{{
        {u"cards_game_over", 0.35},
        {u"cards_new_hand", 0.35},
        {u"cards_lose_trick", 0.35},
        {u"cards_take_trick", 0.35},
        {u"cards_your_turn", 0.35},
    }};
};

}  // namespace

PoxUISoundPlayer* NewUISoundPlayer(PiTimeClock* clock)
{
    return new UISoundPlayer(clock);
}
