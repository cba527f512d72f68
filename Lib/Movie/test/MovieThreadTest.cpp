/*
 * Checks the movie volume and balance formulas, the filter that turns a media URL into what the
 * player may open, and the life of the movie thread. The thread tests start a real thread on a
 * fake player, steer it through the slot's fields and queued events, and poll with WaitFor until
 * the effect shows. What the player was asked to do is kept in a mutex-guarded log that test and
 * thread share. A slot's thread has to be stopped or have ended before the slot is started again.
 */
#include "Movie/MovieAudio.h"
#include "Movie/MovieThread.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// --- Levels ------------------------------------------------------------------------------------

TEST(MovieAudio, MasterVolumeFollowsItsCurveAndIsCapped)
{
    // x = 1: -31.6 x 10^(0.45 x 3.575) = about -1283.6.
    EXPECT_NEAR(MovieMasterVolume(1.0, 0), -1283.6, 0.5);
    // x = 0.5: -31.6 x 10^(0.525 x 3.575) = about -2372.
    EXPECT_NEAR(MovieMasterVolume(0.5, 0), -31.6 * std::pow(10.0, 0.525 * 3.575), 1e-9);
    // x = 0: about -4385, below -4000: silent.
    EXPECT_EQ(MovieMasterVolume(0.0, 0), -10000);
    // Capped at the positional volume.
    EXPECT_EQ(MovieMasterVolume(1.0, -3000), -3000);
    // The cap works as a minimum: -100 lies above the curve's -1283.6, so the curve's value stays.
    EXPECT_NEAR(MovieMasterVolume(1.0, -100), -1283.6, 0.5);
}

TEST(MovieAudio, PositionalVolumeFallsBetweenTheRadii)
{
    struct Case
    {
        double distance, full, zero, expected;
    };
    // Between the radii the fall is linear in the squared distance. At 15 between 10 and 20 that
    // is -125 / -300 = 0.4167 of -10000, about -4167, where a fall linear in the plain distance
    // would give -5000.
    const Case cases[] = {
        {5, 10, 20, 0},
        {10, 10, 20, 0},  // exactly at the full-volume radius
        {20, 10, 20, -10000},
        {25, 10, 20, -10000},
        {15, 10, 20, (100.0 - 225.0) / (100.0 - 400.0) * -10000},
        {5, 20, 20, -10000},  // the full-volume radius not below the zero-volume radius
        {5, 30, 20, -10000},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MoviePositionalVolume(c.distance * c.distance, c.full, c.zero) + 0.0, c.expected)
            << c.distance << " " << c.full << " " << c.zero;
}

TEST(MovieAudio, BalanceAndSlotVolume)
{
    EXPECT_DOUBLE_EQ(MovieBalance(1, 0, 0), 6000);
    EXPECT_DOUBLE_EQ(MovieBalance(-2, 0, 0), -6000);
    EXPECT_DOUBLE_EQ(MovieBalance(0, 0, 3), -0.0);
    // The first argument gives the sign; the size is 6000 x (1 - |third| / length). Here the
    // length is 5, so 4 / 5 = 0.8 leaves 1200. A source straight ahead, as in the case above,
    // gives zero.
    EXPECT_DOUBLE_EQ(MovieBalance(3, 0, 4), 6000 * (1 - 0.8));
    EXPECT_DOUBLE_EQ(MovieBalance(-3, 0, -4), -6000 * (1 - 0.8));

    EXPECT_DOUBLE_EQ(MovieSlotVolume(1.0, 0), 0);
    // The volume scales the height above the -10000 floor: -2000 is 8000 above it, 0.9 of that is
    // 7200, and the result is -2800. Volume 0 leaves the floor itself.
    EXPECT_DOUBLE_EQ(MovieSlotVolume(0.5, -2000), 0.9 * 8000 - 10000);
    EXPECT_DOUBLE_EQ(MovieSlotVolume(0.0, 0), -10000);

    EXPECT_DOUBLE_EQ(MovieLinearGain(0), 1);
    // Levels are hundredths of a decibel, so -2000 is -20 dB, a gain of 0.1. The panorama for 2000
    // is 1 minus that same 0.1, with the sign of the balance.
    EXPECT_DOUBLE_EQ(MovieLinearGain(-2000), 0.1);
    EXPECT_DOUBLE_EQ(MoviePanorama(2000), 0.9);
    EXPECT_DOUBLE_EQ(MoviePanorama(-2000), -0.9);
}

// --- Media URIs ----------------------------------------------------------------------------------

TEST(MovieMediaUri, OnlyNetworkSchemesAndFilesBelowTheRootReachThePlayer)
{
    const std::string root = "/srv/zamta/Resources";
    struct Case
    {
        const char16_t* url;
        const char* expected;
    };
    // An empty result means the URL is refused. Escapes count as decoded: movie/%2e%2e/%2e%2e/x
    // climbs to /srv/zamta/x, outside the root. ResourcesX begins with the root's text but is
    // another directory, so a plain prefix comparison would not be enough. Accepted network URLs
    // come back unchanged, including the case of their scheme, while relative paths get forward
    // slashes and escaped spaces.
    const Case cases[] = {
        {u"http://media.example/a.wmv", "http://media.example/a.wmv"},
        {u"HTTPS://media.example/a.wmv", "HTTPS://media.example/a.wmv"},
        {u"mms://media.example/live", "mms://media.example/live"},
        {u"mmsh://media.example/live", "mmsh://media.example/live"},
        {u"movie/intro.mpg", "file:///srv/zamta/Resources/movie/intro.mpg"},
        {u"movie\\my clip.avi", "file:///srv/zamta/Resources/movie/my%20clip.avi"},
        {u"file:///srv/zamta/Resources/movie/a.avi", "file:///srv/zamta/Resources/movie/a.avi"},
        {u"file:///srv/zamta/Resources/../etc/passwd", ""},
        {u"file:///srv/zamta/Resources/movie/%2e%2e/%2e%2e/x", ""},
        {u"file:///etc/passwd", ""},
        {u"file:///srv/zamta/ResourcesX/a.avi", ""},
        {u"/etc/passwd", ""},
        {u"../secret.avi", ""},
        {u"rtsp://media.example/a", ""},
        {u"smb://host/share/a.avi", ""},
        {u"javascript:alert(1)", ""},
        {u"http://", ""},
        {u"http://media.example/a\nb", ""},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieMediaUri(c.url, root), c.expected) << c.expected;
}

// --- The thread on a scripted player ------------------------------------------------------------

template <class F>
bool WaitFor(F done, int milliseconds = 3000)
{
    // The limit counts sleeps of at least one millisecond, so the real wait can be longer than the
    // number says. done runs many times and must not change what it tests.
    for (int i = 0; i < milliseconds; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look catches a condition that became true during the last sleep.
    return done();
}

// A player whose events the test queues; what the thread asked of it is recorded.
struct ScriptedPlayerLog
{
    // Guards the fields below while a thread is running, since the player's methods run on the
    // movie thread and the checks on the test's.
    std::mutex mutex;
    std::vector<int> events;
    std::vector<std::string> calls;
    std::string uri;
    int loadResult = MoviePlayerLoaded;
    // Starts at a value the test does not set on the slot, so a match proves that setVolume was
    // called.
    double lastVolume = 1;
    double lastBalance = 1;

    // Takes the mutex itself, so the caller must not hold it: std::mutex cannot be locked twice by
    // one thread.
    void call(const std::string& what)
    {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back(what);
    }
    bool called(const std::string& what)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }
};

// The thread gets its own player from the factory, while the log is shared, so the test can still
// read it once the player is gone.
class ScriptedPlayer final : public PiMoviePlayer
{
public:
    explicit ScriptedPlayer(std::shared_ptr<ScriptedPlayerLog> log) : log_(std::move(log)) {}
    int load(const std::string& uri) override
    {
        // Recorded before the lock below is taken, because call locks the same mutex.
        log_->call("load");
        std::lock_guard<std::mutex> hold(log_->mutex);
        log_->uri = uri;
        return log_->loadResult;
    }
    bool nextEvent(int* code) override
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        // Events come out in the order they were queued; false tells the thread that none is
        // waiting.
        if (log_->events.empty())
            return false;
        *code = log_->events.front();
        log_->events.erase(log_->events.begin());
        return true;
    }
    bool position(s64* position, s64* duration) override
    {
        *position = 5000000;
        *duration = 20000000;
        // The fixed values put playback at 5000000 / 20000000, a quarter of the clip.
        return true;
    }
    void setVolume(double volume, double balance) override
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        log_->lastVolume = volume;
        log_->lastBalance = balance;
    }
    bool pause() override { log_->call("pause"); return true; }
    bool run() override { log_->call("run"); return true; }
    bool seek(double seconds) override { log_->call("seek " + std::to_string(static_cast<int>(seconds))); return true; }
    bool takeFrame(MovieSlot&) override { return false; }
    void unload() override { log_->call("unload"); }

private:
    std::shared_ptr<ScriptedPlayerLog> log_;
};

class MovieThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = u"http://media.example/clip.avi";
        script = std::make_shared<ScriptedPlayerLog>();
    }
    // Runs after each test, even when the thread was already stopped or ended by itself, so
    // stopping such a slot has to succeed too.
    void TearDown() override { EXPECT_TRUE(StopMovieThread(slot, 5000)); }
    MoviePlayerFactory factory()
    {
        // The lambda copies the shared pointer instead of capturing the fixture, so the log stays
        // alive for as long as a factory or player needs it.
        std::shared_ptr<ScriptedPlayerLog> log = script;
        return [log] { return std::make_unique<ScriptedPlayer>(log); };
    }
    void queue(int event)
    {
        std::lock_guard<std::mutex> hold(script->mutex);
        script->events.push_back(event);
    }

    std::shared_ptr<MovieSlot> slot;
    std::shared_ptr<ScriptedPlayerLog> script;
};

TEST_F(MovieThreadTest, LoadsSeeksToTheStartOffsetAndReportsPositionAndVolume)
{
    slot->startOffset = 12.0;
    slot->volume = -600;
    slot->balance = 2000;
    ASSERT_TRUE(StartMovieThread(slot, factory(), "/srv/Resources"));
    // A slot whose thread is already running refuses a second start.
    EXPECT_FALSE(StartMovieThread(slot, factory(), "/srv/Resources"));
    // Waits for the position as well, since the state alone does not show that the player has been
    // asked for it.
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying && slot->position.load() != 0; }));
    EXPECT_EQ(std::u16string(MovieStatusText(slot->status.load())), u"Playing");
    EXPECT_TRUE(script->called("seek 12"));
    EXPECT_EQ(script->uri, "http://media.example/clip.avi");
    EXPECT_EQ(slot->duration.load(), 20000000);
    EXPECT_DOUBLE_EQ(slot->playedFraction.load(), 0.25);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(script->mutex);
        return script->lastVolume == -600 && script->lastBalance == 2000;
    }));

    slot->pauseRequest = true;
    // The thread clears the request as its answer. The checks right after rely on the pause being
    // made and rendering being updated before the flag drops; the run request below works the same
    // way.
    ASSERT_TRUE(WaitFor([&] { return !slot->pauseRequest.load(); }));
    EXPECT_TRUE(script->called("pause"));
    EXPECT_FALSE(slot->rendering.load());
    slot->runRequest = true;
    ASSERT_TRUE(WaitFor([&] { return !slot->runRequest.load(); }));
    EXPECT_TRUE(script->called("run"));
    EXPECT_TRUE(slot->rendering.load());

    ASSERT_TRUE(StopMovieThread(slot, 5000));
    EXPECT_EQ(slot->state.load(), MovieSlotIdle);
    EXPECT_TRUE(script->called("unload"));
    // A completed stop also takes back the quit request, otherwise the next thread started on this
    // slot would end at once.
    EXPECT_FALSE(slot->quit.load());
}

TEST_F(MovieThreadTest, TheEndHoldsAndRewindsOrEnds)
{
    slot->holdAtEnd = true;
    ASSERT_TRUE(StartMovieThread(slot, factory(), ""));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying; }));
    queue(MovieEventComplete);
    // With holdAtEnd set, completion pauses and rewinds the clip and leaves callbacks pending, but
    // does not mark the slot as ended.
    ASSERT_TRUE(WaitFor([&] { return slot->callbacksPending.load() && script->called("pause"); }));
    EXPECT_TRUE(script->called("seek 0"));
    EXPECT_FALSE(slot->ended.load());

    // Changed while the thread runs: the next completion must go by the new value.
    slot->holdAtEnd = false;
    queue(MovieEventComplete);
    ASSERT_TRUE(WaitFor([&] { return slot->ended.load(); }));
}

TEST_F(MovieThreadTest, AFatalEventEndsTheThreadWithItsStatus)
{
    TestLogCapture log(u"Movie");
    ASSERT_TRUE(StartMovieThread(slot, factory(), ""));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotPlaying; }));
    // Buffering is merely logged and the thread carries on; the abort queued behind it is what
    // ends the thread.
    queue(MovieEventBuffering);
    queue(MovieEventErrorAbort);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(slot->threadMutex);
        return !slot->threadRunning;
    }));
    EXPECT_TRUE(log.has(u"The graph is buffering data, or has stopped buffering data.", 4));
    EXPECT_TRUE(log.has(u"An operation was aborted because of an error.", 3));
    // The error status outlives the thread, although the state goes back to idle.
    EXPECT_EQ(slot->status.load(), MovieStatusGraphError);
    EXPECT_EQ(std::u16string(MovieStatusText(slot->status.load())), u"Error on filtergraph, aborting");
    EXPECT_EQ(slot->state.load(), MovieSlotIdle);
}

TEST_F(MovieThreadTest, LoadFailuresLeaveTheirStates)
{
    TestLogCapture log(u"Movie");
    script->loadResult = MoviePlayerFailed;
    ASSERT_TRUE(StartMovieThread(slot, factory(), ""));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotFailed; }));
    // Once the stop has succeeded no thread reads loadResult, so it can be changed below without
    // the lock.
    ASSERT_TRUE(StopMovieThread(slot, 5000));

    // Not yet available: the thread ends by itself, and the slot says so.
    script->loadResult = MoviePlayerNotYet;
    ASSERT_TRUE(StartMovieThread(slot, factory(), ""));
    // Waiting for the thread's end rather than for the state shows that the state is final and was
    // not reset to idle on the way out.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(slot->threadMutex);
        return !slot->threadRunning;
    }));
    EXPECT_EQ(slot->state.load(), MovieSlotNotYetAvailable);

    // A URL the player may not open never reaches it.
    slot->mediaUrl = u"file:///etc/passwd";
    // Drops the load entries of the two earlier runs, which would make the check for no load fail.
    script->calls.clear();
    ASSERT_TRUE(StartMovieThread(slot, factory(), "/srv/Resources"));
    ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotFailed; }));
    EXPECT_FALSE(script->called("load"));
    EXPECT_TRUE(log.has(u"loadMovieInternal: Could not add source filter to graph!  (hr==VFW_E_NOT_FOUND)", 3));
}

// Blocks in load until released, as a network read that does not end would.
class BlockingPlayer final : public PiMoviePlayer
{
public:
    explicit BlockingPlayer(std::shared_ptr<std::atomic<bool>> release) : release_(std::move(release)) {}
    int load(const std::string&) override
    {
        // Looks at nothing but the release flag, so a quit request cannot end this load.
        while (!release_->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return MoviePlayerLoaded;
    }
    bool nextEvent(int*) override { return false; }
    bool position(s64*, s64*) override { return false; }
    void setVolume(double, double) override {}
    bool pause() override { return true; }
    bool run() override { return true; }
    bool seek(double) override { return true; }
    bool takeFrame(MovieSlot&) override { return false; }
    void unload() override {}

private:
    std::shared_ptr<std::atomic<bool>> release_;
};

TEST(MovieThreadJoin, AThreadGivenUpAfterTheTimeOutKeepsItsOwnSlot)
{
    TestLogCapture log(u"Movie");
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Watches the slot without keeping it alive, so expiry shows when the last owner has let go.
    std::weak_ptr<MovieSlot> watch;
    {
        auto slot = std::make_shared<MovieSlot>();
        slot->mediaUrl = u"http://media.example/stuck.avi";
        watch = slot;
        ASSERT_TRUE(StartMovieThread(slot, [release] { return std::make_unique<BlockingPlayer>(release); }, ""));
        // Stopping before the thread has reached its load could let it quit in time, and the
        // time-out would not be tested.
        ASSERT_TRUE(WaitFor([&] { return slot->state.load() == MovieSlotLoading; }));
        EXPECT_FALSE(StopMovieThread(slot, 50));
        EXPECT_TRUE(log.has(u"waited too long for movie thread to quit.\n", 2));
        // The movie lets go of its slot here.
    }
    // The test's own pointer is gone, so the slot can be alive only because the thread's side
    // still holds it.
    EXPECT_FALSE(watch.expired());
    release->store(true);
    // The thread sees the quit request kept from before and ends, dropping the last reference.
    ASSERT_TRUE(WaitFor([&] { return watch.expired(); }));
    // Checked after the slot has expired, so the closing entry must be written before the thread
    // drops its reference.
    EXPECT_TRUE(log.has(u"MovieThreadProc: movie thread closed", 4));
}
}  // namespace
