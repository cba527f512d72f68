// The interface sounds on a manager whose sources only record what they are told.
#include "Sound/UISoundPlayer.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NullSoundManager3.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// A source that keeps its fields and counts plays and stops.
struct RecordingSource final : PixSoundSampleSource
{
    void setSampleName(const StringId& n) override { name = n; }
    StringId sampleName() override { return name; }
    void setSoundMode(SoundMode m) override { mode = m; }
    SoundMode soundMode() override { return mode; }
    void set3dPosition(const Triple&) override {}
    void set3dPositionAndRange(const Triple&, const Triple&, double) override {}
    void set3dGeometry(const Sound3dGeometryDesc&) override {}
    Sound3dGeometryDesc get3dGeometry() override { return {}; }
    void setPosition(const Triple&) override {}
    void setVelocity(const Triple&) override {}
    void setPositionAndVelocity(const Triple&, const Triple&) override {}
    void setAudibleRange(double) override {}
    void setVolume(double v) override { vol = v; }
    double volume() override { return vol; }
    void setPitchBend(double) override {}
    double pitchBend() override { return 0; }
    void setPan(double p) override { panValue = p; }
    double pan() override { return panValue; }
    void setLooping(bool l) override { loop = l; }
    bool looping() override { return loop; }
    void play() override
    {
        // Each call counts, also while the source already plays, so a restart without a stop shows
        // as more plays with stops unchanged.
        ++plays;
        state = SoundPlayStatePlaying;
    }
    void stop() override
    {
        ++stops;
        state = SoundPlayStateStopped;
    }
    SoundPlayState playState() override { return state; }
    // Goes through stop and play, so a change made this way is counted too; a state other than
    // stopped counts as a play.
    void setPlayState(SoundPlayState s) override { s == SoundPlayStateStopped ? stop() : play(); }
    void setAttributes(const SoundSampleSourceAttrDesc&) override {}
    SoundSampleSourceAttrDesc attributes() override { return {}; }
    // Sets the flag and frees nothing: RecordingManager::made owns the source, and the first test
    // reads released after the player is gone.
    void releaseSource() override { released = true; }
    void setMasterVolumeGroup(SoundMasterVolumeGroup g) override { group = g; }
    SoundMasterVolumeGroup masterVolumeGroup() override { return group; }

    StringId name;
    // mode and group start at values other than the SoundModeDirect and SoundMasterVolumeGroupUI
    // the first test expects, so it passes only if the player sets them.
    SoundMode mode = SoundModeNull;
    double vol = 1;
    double panValue = 0;
    bool loop = false;
    int plays = 0;
    int stops = 0;
    bool released = false;
    SoundPlayState state = SoundPlayStateStopped;
    SoundMasterVolumeGroup group = SoundMasterVolumeGroupZaruv;
};

struct RecordingManager final : NullSoundManager3
{
    // made keeps ownership and the caller gets a plain pointer. Each source has its own heap
    // block, so pointers handed out earlier stay valid when the vector grows.
    PixSoundSampleSource* makeSoundSampleSource() override
    {
        made.push_back(std::make_unique<RecordingSource>());
        return made.back().get();
    }
    // The source of an asset name.
    RecordingSource* operator[](const char16_t* name)
    {
        // Linear search for the first source with that name, null if there is none; tests that
        // dereference the result unchecked rely on loadSounds having named it.
        for (auto& s : made)
            if (s->name == StringId(name))
                return s.get();
        return nullptr;
    }
    int totalPlays()
    {
        int n = 0;
        for (auto& s : made)
            n += s->plays;
        return n;
    }
    std::vector<std::unique_ptr<RecordingSource>> made;
};

class UISoundPlayerTest : public ::testing::Test
{
protected:
    // The manager and the environment are in place before loadSounds. When the constructor ends
    // the sources exist under their names, so a test can look them up at once.
    UISoundPlayerTest()
    {
        store = NewHashingEnvironment();
        player = NewUISoundPlayer(&clock);
        player->setSoundManager(&manager);
        player->setEnvironment(store->environment());
        player->loadSounds();
    }
    // The body runs before the members are destroyed, so manager still owns live sources while the
    // deleted player releases them. The environment it was given goes after it.
    ~UISoundPlayerTest() override
    {
        delete player;
        store->deleteMe();
    }
    // Plays a sound the way a query does: the selector goes in as the numeric value
    // uisoundselector and playFromQuery picks the sound from it.
    void select(u64 selector)
    {
        PoxHttpQuery query;
        query.setNumericValue(u"uisoundselector", selector, true);
        player->playFromQuery(&query);
    }

    VirtualClock clock;
    PoxHashingEnvironment* store;
    RecordingManager manager;
    PoxUISoundPlayer* player;
};

TEST_F(UISoundPlayerTest, EverySoundIsADirectUiSourceOfItsFile)
{
    // 10 generic, 11 special, 6 typing and 5 card-game sounds.
    ASSERT_EQ(manager.made.size(), 32u);
    for (auto& s : manager.made) {
        EXPECT_EQ(s->mode, SoundModeDirect);
        EXPECT_EQ(s->group, SoundMasterVolumeGroupUI);
    }
    const std::map<std::u16string, double> samples = {
        {u"uisounds/0/generic/dialog_appear.ogg", 0.35},    {u"uisounds/0/generic/control_change.ogg", 0.078},
        {u"uisounds/0/special/zamtamenu_open.ogg", 0.247},  {u"uisounds/0/special/into_zamta_first.ogg", 0.75},
        {u"uisounds/0/special/avatar_message_sent.ogg", 0.5}, {u"uisounds/typing/backspace.ogg", 0.12},
        {u"uisounds/typing/crlf.ogg", 0.12},                 {u"uisounds/typing/keystroke_4.ogg", 0.085},
        {u"uisounds/cardgames/cards_your_turn.ogg", 0.35},
    };
    for (const auto& [name, volume] : samples) {
        RecordingSource* s = manager[name.c_str()];
        ASSERT_NE(s, nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(s->vol, volume);
    }
    // Deleted in the middle of the test to see the sources released, which survive in made. The
    // new player at the end gives the fixture's destructor an object to delete; no sounds are
    // loaded into it.
    delete player;
    player = nullptr;
    for (auto& s : manager.made)
        EXPECT_TRUE(s->released);
    player = NewUISoundPlayer(&clock);
}

TEST_F(UISoundPlayerTest, VolumesPansAndIdsOfTheGenericSounds)
{
    struct Case
    {
        int id;
        double volume;
        double pan;
        const char16_t* name;
        double expectedVolume;
        double expectedPan;
    };
    // Rows share sources, and each expected volume comes from the sound's own volume, not from the
    // previous row's result: 0.078 x 0.5 = 0.039 for control_change, and 3 x 0.1625 = 0.4875 for
    // menu_close. Pans of 2 and -3 end at 1 and -1.
    const Case cases[] = {
        {9, 1.0, 0, u"uisounds/0/generic/control_change.ogg", 0.078, 0},
        {9, 0.5, 0, u"uisounds/0/generic/control_change.ogg", 0.078 * 0.5, 0},
        {1, 1.0, 2, u"uisounds/0/generic/menu_open.ogg", 0.1625, 1},
        {1, 1.0, -3, u"uisounds/0/generic/menu_open.ogg", 0.1625, -1},
        // The caller's factor is clamped so that it times the sound's volume stays within 0..1.
        {2, 20, 0, u"uisounds/0/generic/menu_close.ogg", 0.1625, 0},
        {2, 3, 0, u"uisounds/0/generic/menu_close.ogg", 0.4875, 0},
        {2, -1, 0, u"uisounds/0/generic/menu_close.ogg", 0, 0},
    };
    for (const Case& c : cases) {
        RecordingSource* s = manager[c.name];
        // Taken before the call because earlier rows may have played the same source; only the
        // difference belongs to this row.
        const int plays = s->plays;
        player->playGeneric(c.id, c.volume, c.pan);
        EXPECT_EQ(s->plays, plays + 1) << c.id;
        EXPECT_DOUBLE_EQ(s->vol, c.expectedVolume) << c.id << " " << c.volume;
        EXPECT_EQ(s->panValue, c.expectedPan) << c.id << " " << c.pan;
    }
    const int before = manager.totalPlays();
    player->playGeneric(10, 1.0, 0);
    player->playGeneric(-1, 1.0, 0);
    EXPECT_EQ(manager.totalPlays(), before) << "ids outside 0..9";

    // A playing sound is stopped before it plays again; the table pan is 0.065 times the sign.
    RecordingSource* rollover = manager[u"uisounds/0/generic/control_rollover.ogg"];
    player->playGenericTablePan(6, 1.0, -1);
    EXPECT_EQ(rollover->panValue, -0.065);
    player->playGenericTablePan(6, 1.0, 1);
    // The first call found the source stopped and left stops at 0; the second found it playing,
    // which makes the one stop.
    EXPECT_EQ(rollover->stops, 1);
    EXPECT_EQ(rollover->panValue, 0.065);
}

TEST_F(UISoundPlayerTest, TheSystemMessageLoopsForTwentySecondsOrPlaysOnce)
{
    RecordingSource* message = manager[u"uisounds/0/special/system_message.ogg"];
    select(4104);
    EXPECT_EQ(message->plays, 1);
    EXPECT_TRUE(message->loop);
    EXPECT_DOUBLE_EQ(message->vol, 0.25);
    // The clock moves first, then player->step gets its chance to act. At 19.5 s the loop still
    // sounds; one more second makes 20.5 s, past the limit.
    clock.step(19.5);
    player->step();
    EXPECT_EQ(message->state, SoundPlayStatePlaying);
    clock.step(1);
    player->step();
    EXPECT_EQ(message->state, SoundPlayStateStopped) << "stopped after 20 s";

    select(4108);
    // 4104 and 4108 share this source, so the check of loop also shows that the flag left by the
    // first request is cleared.
    EXPECT_EQ(message->plays, 2);
    EXPECT_FALSE(message->loop) << "4108 plays it once";
    clock.step(60);
    player->step();
    EXPECT_EQ(message->state, SoundPlayStatePlaying) << "a single play is not cut";

    // The stop ids stop the three message sounds; a repeat request of another id plays once.
    select(4106);
    // The single play from 4108 was still running, so it is 4106 that stopped it.
    EXPECT_EQ(message->state, SoundPlayStateStopped);
    RecordingSource* avatar = manager[u"uisounds/0/special/avatar_message.ogg"];
    select(4105);
    EXPECT_TRUE(avatar->loop);
    select(4107);
    EXPECT_EQ(avatar->state, SoundPlayStateStopped);
    RecordingSource* save = manager[u"uisounds/0/special/save_button.ogg"];
    player->playSpecial(4102, 1.0, true);
    EXPECT_FALSE(save->loop);
    EXPECT_EQ(save->plays, 1);
    // The callers' form: playUiSound with the number, a volume and 0.
    RecordingSource* open = manager[u"uisounds/0/special/zamtamenu_open.ogg"];
    player->playUiSound(4096, 1.0, 0);
    EXPECT_EQ(open->plays, 1);
    EXPECT_FALSE(open->loop);
}

TEST_F(UISoundPlayerTest, KeystrokesRotateAndACarriageReturnIsSilent)
{
    const int before = manager.totalPlays();
    player->playTypingSound(13, 1.0f);
    EXPECT_EQ(manager.totalPlays(), before);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        // A snapshot of the four counters before the key; the loop after it appends the number of
        // each source whose counter moved. A key that played two sources would add two entries and
        // break the comparison.
        std::vector<int> plays;
        for (int k = 1; k <= 4; ++k)
            plays.push_back(manager[(u"uisounds/typing/keystroke_" + std::u16string(1, u'0' + k) + u".ogg").c_str()]->plays);
        player->playTypingSound('a', 1.0f);
        for (int k = 1; k <= 4; ++k)
            if (manager[(u"uisounds/typing/keystroke_" + std::u16string(1, u'0' + k) + u".ogg").c_str()]->plays !=
                plays[k - 1])
                order.push_back(k);
    }
    // The fifth key wraps to 1. The carriage return before the loop used up no turn, or the order
    // would start at 2.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 1}));
    RecordingSource* backspace = manager[u"uisounds/typing/backspace.ogg"];
    // 8 is the backspace character; its volume of 0.12 times the factor 0.5 gives 0.06.
    player->playTypingSound(8, 0.5f);
    EXPECT_EQ(backspace->plays, 1);
    EXPECT_DOUBLE_EQ(backspace->vol, 0.06);
    EXPECT_EQ(manager[u"uisounds/typing/crlf.ogg"]->plays, 0);
}

TEST_F(UISoundPlayerTest, QueriesSelectTheSounds)
{
    select(8192);
    EXPECT_EQ(manager[u"uisounds/typing/backspace.ogg"]->plays, 1);
    select(8193);
    // The rotation starts at 1 in a new player, and the backspace before it took no turn.
    EXPECT_EQ(manager[u"uisounds/typing/keystroke_1.ogg"]->plays, 1);
    select(0);
    EXPECT_EQ(manager[u"uisounds/0/generic/dialog_appear.ogg"]->plays, 1);
    select(12290);
    RecordingSource* lose = manager[u"uisounds/cardgames/cards_lose_trick.ogg"];
    EXPECT_EQ(lose->plays, 1);
    EXPECT_DOUBLE_EQ(lose->vol, 0.35);
    const int before = manager.totalPlays();
    // 10 follows the last generic id, 9, and 4095 comes just before 4096, which plays
    // zamtamenu_open.
    for (u64 other : {10u, 4095u, 4113u, 8195u, 12293u})
        select(other);
    // 0 is a valid selector that plays dialog_appear, so a query without the value must not be
    // taken for 0.
    PoxHttpQuery empty;
    player->playFromQuery(&empty);
    player->playMenuSound(3, 12);
    EXPECT_EQ(manager.totalPlays(), before);
    EXPECT_EQ(player->volumeFactor(), 1.0);
}

}  // namespace
