/*
 * Drives a movie through its whole life with fakes for files, clock, player and manager: reading
 * the control file, choosing a stream, loading it, following the listener, retrying failures and
 * switching to the next stream. The fake player writes into a log shared with the test, and
 * because players run on their own threads that log is guarded by a mutex and results are waited
 * for. Schedules and retry delays follow the pinned clock, which moves when a test sets it, and
 * take effect on the next call to step() or maybeChangeMovieBasedOnPosition(). A screen must be
 * named, started and loaded, in that order, before it can play.
 */
#include "Movie/Movie.h"
#include "Movie/MoviePobChannels.h"
#include "MemFileSystem.h"
#include "MovieTestSupport.h"
#include "StubTexAsset.h"
#include "StubTexAssetManager.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace
{
// Polls about once a millisecond in real time, independent of the pinned clock. The condition may
// run thousands of times, so it must be free of side effects.
template <class F>
bool WaitFor(F done, int milliseconds = 3000)
{
    for (int i = 0; i < milliseconds; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a condition that came true during it still counts.
    return done();
}

// Shared between the test and every player its movie creates. Each holds it through a shared_ptr,
// so a player thread that ends late still writes to live memory. Take the mutex for any access
// once a player may be running.
struct PlayerLog
{
    std::mutex mutex;
    std::vector<std::string> uris;
    std::vector<std::string> calls;  // "pause <uri>", "run <uri>", "unload <uri>"
    std::string ending;              // this URI's media reaches its end
    double volume = 1;
    double balance = 1;
    int loadResult = MoviePlayerLoaded;
};

// Loads at once and plays; remembers the URI and the last levels.
class FakePlayer final : public PiMoviePlayer
{
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}
    // The URI is kept even when loadResult is set to a failure, so uris counts load attempts
    // rather than successes.
    int load(const std::string& uri) override
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        log_->uris.push_back(uri);
        uri_ = uri;
        return log_->loadResult;
    }
    bool nextEvent(int* code) override
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        // The empty test matters before load(): an unloaded player and an unset ending are both
        // empty and would otherwise match.
        if (uri_.empty() || uri_ != log_->ending)
            return false;
        // Cleared under the lock so the end is reported once, not again on the next poll.
        log_->ending.clear();
        *code = 1;
        return true;
    }
    // Values are in units of 100 ns: 650000000 / 10000000 = 65 s. The movie's time text
    // "1:05/3:00" is checked against them.
    bool position(s64* position, s64* duration) override
    {
        *position = 650000000;   // 1:05
        *duration = 1800000000;  // 3:00
        return true;
    }
    void setVolume(double volume, double balance) override
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        log_->volume = volume;
        log_->balance = balance;
    }
    bool pause() override { return note("pause"); }
    bool run() override { return note("run"); }
    bool seek(double) override { return true; }
    bool takeFrame(MovieSlot&) override { return false; }
    void unload() override { note("unload"); }

private:
    // Writes the call together with the URI this player loaded, which lets a test tell two players
    // apart when both slots are in use.
    bool note(const char* what)
    {
        std::lock_guard<std::mutex> hold(log_->mutex);
        log_->calls.push_back(std::string(what) + " " + uri_);
        return true;
    }
    std::shared_ptr<PlayerLog> log_;
    std::string uri_;
};

// The manager as a movie sees it.
class RecordingOwner final : public PiMovieOwner
{
public:
    // Records the request and gives no answer. The test plays the manager's part by calling
    // asxReadComplete() or asxReadFailed() with the same URL when it wants the reply to arrive.
    void getUrlFromAsx(const WChar* url, const WChar* name) override { asx.push_back({url, name}); }
    void showSongRating(Movie*) override { ++ratingsShown; }
    void addPobChannelsToHelper(PiMovieScreen*, const std::u16string& rating) override { offered.push_back(rating); }
    void removePobChannelFromHelper(PiMovieScreen*, u64 channelId) override { removed.push_back(channelId); }
    const MoviePobChannel* findPobChannel(u64 channelId, const std::u16string&) override
    {
        // Id 0 stands for no channel here and gives null even if pob itself carries 0.
        return channelId != 0 && channelId == pob.channelId ? &pob : nullptr;
    }
    u64 pilotDoid() override { return 4242; }

    std::vector<std::pair<std::u16string, std::u16string>> asx;
    std::vector<std::u16string> offered;
    std::vector<u64> removed;
    MoviePobChannel pob;
    int ratingsShown = 0;
};

// Rounds 1700000000 down to its UTC day and adds twelve hours: the remainder is 80000, so
// 1700000000 - 80000 + 43200 = 1699963200.
constexpr double Noon = 1700000000 + 43200 - 1700000000 % 86400;

class MovieFixture : public ::testing::Test
{
protected:
    // All the fakes are handed over before any test names or loads a screen. The factory copies
    // the shared_ptr, so every player made later writes to the same log.
    MovieFixture() : clock(Noon)
    {
        movie = new Movie();
        movie->setFileSystem(&fs);
        movie->setManager(&owner);
        movie->setClock(&clock);
        movie->setPlayerFactory([log = players] { return std::make_unique<FakePlayer>(log); });
    }
    ~MovieFixture() override
    {
        // This body runs before the members are destroyed, so the clock, file system and manager
        // are still alive while the movie shuts down. The movie is released through deleteMe()
        // rather than delete.
        movie->stopMovie();
        movie->deleteMe();
    }
    // Builds the same path that the movie derives from its name, so put(u"tv1", ...) is what a
    // movie named "tv1" will read.
    void put(const std::u16string& name, const std::string& xml) { fs.putFile(u"/Resources/" + name + u".xml", xml); }
    void loadScreen(const std::u16string& name)
    {
        // The name fixes the control path, so it has to come before load(). The memory file system
        // answers within load() unless reads are deferred, hence the screen is parsed or has
        // failed by the time this returns.
        movie->setName(name.c_str());
        movie->startMovie();
        movie->load();
    }

    // The positional screen "tv1" playing, heard from 5 units away.
    void playPositionalScreen();

    PinnedClock clock;
    MemFileSystem fs;
    RecordingOwner owner;
    std::shared_ptr<PlayerLog> players = std::make_shared<PlayerLog>();
    Movie* movie = nullptr;
};

const char* const PositionalScreen = "<Control><Stream><MovieURL>http://h/a.wmv</MovieURL></Stream>"
                                     "<PosX>100</PosX><PosY>0</PosY><PosZ>0</PosZ><FullVolumeRad>10</FullVolumeRad>"
                                     "<ZeroVolumeRad>50</ZeroVolumeRad><ViewableRad>60</ViewableRad>"
                                     "<UnloadRad>80</UnloadRad></Control>";

void MovieFixture::playPositionalScreen()
{
    put(u"tv1", PositionalScreen);
    loadScreen(u"tv1");
    movie->setListener(Triple(95, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    // A failed ASSERT leaves just this helper, not the test that called it; callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
}

TEST_F(MovieFixture, AVideoScreenGoesFromControlFileToPlayingOnceTheListenerIsInRange)
{
    put(u"tv1", PositionalScreen);
    std::vector<int> states;
    movie->setName(u"tv1");
    EXPECT_EQ(movie->controlPath(), u"/Resources/tv1.xml");
    EXPECT_TRUE(movie->needsLoad(u"tv1"));
    // Holding the read back makes the moment between request and answer visible; otherwise load()
    // would pass straight through it.
    fs.setDeferReads(true);
    movie->startMovie();
    movie->load();
    states.push_back(movie->currentSlot().state.load());
    EXPECT_FALSE(movie->needsLoad(u"tv1")) << "a request is in flight";
    fs.runDeferredReads();
    states.push_back(movie->currentSlot().state.load());
    EXPECT_TRUE(movie->positional());
    // The same name needs no second load once parsed, while another name does.
    EXPECT_FALSE(movie->needsLoad(u"tv1"));
    EXPECT_TRUE(movie->needsLoad(u"tv2"));

    // Out of the viewable radius (60): nothing loads.
    movie->setListener(Triple(0, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotControlParsed);
    movie->setListener(Triple(50, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    // The stream is asked for; the player's thread may already have it playing.
    const int afterMove = movie->currentSlot().state.load();
    // Two values are accepted because the player thread races with this read: 7 while the load is
    // under way, 10 once it plays.
    EXPECT_TRUE(afterMove == 7 || afterMove == 10) << afterMove;
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    states.push_back(movie->currentSlot().state.load());
    // The states seen while the read was pending, after parsing, and when playing.
    EXPECT_EQ(states, (std::vector<int>{1, 3, 10}));
    std::lock_guard<std::mutex> hold(players->mutex);
    EXPECT_EQ(players->uris, std::vector<std::string>{"http://h/a.wmv"});
}

TEST_F(MovieFixture, VolumeAndBalanceFollowTheListener)
{
    ASSERT_NO_FATAL_FAILURE(playPositionalScreen());

    // Master volume 1: -31.6 x 10^(0.45 x 3.575), about -1283, capped at the positional volume.
    movie->setPositionalVolume(0);
    movie->setMasterVolume(1.0);
    EXPECT_NEAR(movie->currentSlot().volume.load(), -1283.6, 0.5);
    movie->setMasterVolume(0.0);
    EXPECT_EQ(movie->currentSlot().volume.load(), -10000) << "below -4000 is silent";
    movie->setPositionalVolume(-3000);
    movie->setMasterVolume(1.0);
    EXPECT_EQ(movie->currentSlot().volume.load(), -3000);

    // Inside the full-volume radius (10): v = 0; slot volume (0.2 m + 0.8)(v + 10000) - 10000.
    movie->setMasterVolume(0.5);
    movie->setListener(Triple(95, 0, 0), FastOri());
    EXPECT_EQ(movie->positionalVolume(), 0);
    EXPECT_DOUBLE_EQ(movie->currentSlot().volume.load(), 0.9 * 10000 - 10000);
    // The screen straight to the right (+x) of a listener facing -z: balance +6000 (1 - |z|).
    EXPECT_DOUBLE_EQ(movie->currentSlot().balance.load(), 6000);
    // 30 away, between the radii 10 and 50: (100 - 900) / (100 - 2500) x -10000.
    movie->setListener(Triple(70, 0, 0), FastOri());
    // Distances enter squared: 10, 30 and 50 become 100, 900 and 2500. That gives -800 / -2400 x
    // -10000, about -3333, and a slot volume of 0.9 x 6667 - 10000, about -4000.
    const double v = (100.0 - 900.0) / (100.0 - 2500.0) * -10000;
    EXPECT_DOUBLE_EQ(movie->positionalVolume(), v);
    EXPECT_DOUBLE_EQ(movie->currentSlot().volume.load(), 0.9 * (v + 10000) - 10000);
    // Screen to the left and ahead: 3 left, 4 ahead (-z): x negative, |z| = 0.8.
    movie->setListener(Triple(103, 0, 4), FastOri());
    // The offset (-3, 0, -4) has length 5, so |z| is 4 / 5 = 0.8 and the balance is -6000 x 0.2 =
    // -1200. A tolerance is needed because the direction is normalised in floating point.
    EXPECT_NEAR(movie->currentSlot().balance.load(), -6000 * (1 - 0.8), 1e-9);
    // Master volume 0: silent whatever the distance.
    movie->setMasterVolume(0.0);
    movie->setListener(Triple(100, 0, 0), FastOri());
    EXPECT_EQ(movie->currentSlot().volume.load(), -10000);
}

// Viewable radius 60 and unload radius 80 around the screen at x = 100.
TEST_F(MovieFixture, LeavingTheViewPausesComingBackRunsAndLeavingTheUnloadRadiusStops)
{
    ASSERT_NO_FATAL_FAILURE(playPositionalScreen());
    // Already playing and in view: this repeat must add no call, or the counts below would be off
    // by one.
    movie->maybeChangeMovieBasedOnPosition();
    // Returns a copy taken under the lock, so the checks can read it while the player thread goes
    // on writing.
    auto calls = [&] {
        std::lock_guard<std::mutex> hold(players->mutex);
        return players->calls;
    };
    // Waits for the exact count, so an unexpected extra call makes the wait run out instead of
    // slipping by.
    auto waitCalls = [&](size_t n) { return WaitFor([&] { return calls().size() == n; }); };

    // 70 away: out of view, still loaded.
    movie->setListener(Triple(30, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(calls().back(), "pause http://h/a.wmv");
    EXPECT_TRUE(movie->isPlaying());
    // A second look while still out of view must not pause again; if it did, the count of 2 below
    // would be met by the wrong call or overshot.
    movie->maybeChangeMovieBasedOnPosition();
    // 60 away (on the viewable radius): in view again.
    movie->setListener(Triple(40, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(calls().back(), "run http://h/a.wmv");

    // The menu's pause toggles.
    movie->pauseMovie();
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(calls().back(), "pause http://h/a.wmv");
    movie->pauseMovie();
    ASSERT_TRUE(waitCalls(4));
    EXPECT_EQ(calls().back(), "run http://h/a.wmv");

    // 81 away: past the unload radius the stream is closed and the movie must load again.
    movie->setListener(Triple(19, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    // The unload happens on the player's side and is waited for, whereas the movie's own state has
    // changed by the time the call above returns.
    EXPECT_TRUE(WaitFor([&] { return !calls().empty() && calls().back() == "unload http://h/a.wmv"; }));
    EXPECT_FALSE(movie->isPlaying());
    EXPECT_TRUE(movie->stale());
    EXPECT_TRUE(movie->needsLoad(u"tv1"));
}

TEST_F(MovieFixture, FailedStatesAreRetriedAfterTenSeconds)
{
    TestLogCapture log(u"Movie");
    // No control file: state 2, read again after more than 10 s.
    loadScreen(u"missing");
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotControlFailed);
    EXPECT_TRUE(log.contains(u"onXmlDocumentReadError: couldn't read xml file for /Resources/missing.xml", 2));
    // Exactly ten seconds is not enough: the wait must be exceeded, which the further half second
    // below achieves.
    clock.now += 10;
    movie->step();
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotControlFailed);
    // The file now exists but names PosX without the other position values, so the retry succeeds
    // in reading it and fails in the next stage.
    put(u"missing", "<Control><Stream><MovieURL>http://h/a.wmv</MovieURL></Stream><PosX>1</PosX></Control>");
    clock.now += 0.5;
    movie->step();
    EXPECT_TRUE(log.contains(u"FAILEDCONTROL retry for /Resources/missing.xml"));

    // Part of the position given: state 4 with both texts, the control file again after 10 s.
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotNothingToPlay);
    EXPECT_TRUE(log.contains(u"readCurrentEntryFromXml: not all positional information found for movie", 2));
    EXPECT_TRUE(log.contains(u"not all positional information was found in xml file /Resources/missing.xml", 2));
    // Counted from the moment the new failed state was entered, not from the first failure.
    clock.now += 10.5;
    // Taken before the step so that the check proves exactly one more read, not a burst of them.
    const int reads = static_cast<int>(fs.reads().size());
    movie->step();
    EXPECT_TRUE(log.contains(u"FAILEDURL retry for /Resources/missing.xml"));
    EXPECT_EQ(static_cast<int>(fs.reads().size()), reads + 1);
}

TEST_F(MovieFixture, AnAsxElementAsksTheManagerAndFailuresRetryByType)
{
    TestLogCapture log(u"Movie");
    put(u"radio", "<Control><Stream><MovieURL>http://h/list.asx</MovieURL></Stream></Control>");
    loadScreen(u"radio");
    EXPECT_FALSE(movie->positional());
    EXPECT_TRUE(log.contains(u"no positional information so assuming audio file"));
    // No listener has been set; a movie without position is started by this call all the same.
    movie->maybeChangeMovieBasedOnPosition();
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotAsxRequested);
    ASSERT_EQ(owner.asx.size(), 1u);
    EXPECT_EQ(owner.asx[0].first, u"http://h/list.asx");
    EXPECT_EQ(owner.asx[0].second, u"radio");

    // The failure is matched by URL, so it must name the address that was asked for.
    movie->asxReadFailed(u"http://h/list.asx");
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotAsxFailed);
    EXPECT_TRUE(log.contains(u"asxReadFailed: dns lookup failed for movie http://h/list.asx"));
    clock.now += 5;
    movie->step();
    EXPECT_EQ(owner.asx.size(), 1u);
    // 5 + 5.5 = 10.5 s since the failure, past the ten-second wait; the same address is then
    // requested a second time.
    clock.now += 5.5;
    movie->step();
    EXPECT_TRUE(log.contains(u"FAILEDDNS retry for"));
    EXPECT_EQ(owner.asx.size(), 2u);
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotAsxRequested);

    // An answer for another URL starts nothing; the right one starts the thread.
    movie->asxReadComplete(u"http://h/song.wma", u"http://h/other.asx");
    EXPECT_TRUE(log.contains(u"asxReadComplete: no control exists for asx http://h/other.asx, returned url http://h/song.wma", 2));
    movie->asxReadComplete(u"http://h/song.wma", u"http://h/list.asx");
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    EXPECT_EQ(movie->timeText(), u"1:05/3:00");
}

TEST_F(MovieFixture, MediaNotYetAvailableIsLoadedAgainAtOnceThroughTheAsxPath)
{
    put(u"tv1", PositionalScreen);
    loadScreen(u"tv1");
    // The control file is parsed but no stream has been chosen, so the slot is put by hand into
    // the state that a player would leave behind.
    movie->currentSlot().sourceUrl = u"http://h/a.wmv";
    movie->currentSlot().setState(MovieSlotNotYetAvailable, clock.now);
    // The clock hasn't moved since the state was set, which shows that this state has no
    // ten-second wait. The address goes to the manager although it doesn't end in .asx.
    movie->step();
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotAsxRequested);
    ASSERT_EQ(owner.asx.size(), 1u);
    EXPECT_EQ(owner.asx[0].first, u"http://h/a.wmv");
}

TEST_F(MovieFixture, AStillImageIsShownAtOnce)
{
    put(u"poster", "<Control><Stream><MovieURL>/Resources/p.jpg.dds</MovieURL></Stream></Control>");
    loadScreen(u"poster");
    movie->maybeChangeMovieBasedOnPosition();
    // Checked without waiting: an image involves no player thread, so the slot is playing as soon
    // as the call returns.
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotPlaying);
    EXPECT_TRUE(owner.asx.empty());
}

// Stands for one screen object that shows the movie, and keeps the channels it was told to add or
// remove.
struct RecordingScreen final : PiMovieScreen
{
    explicit RecordingScreen(u64 d) : doid(d) {}
    u64 screenDoid() override { return doid; }
    std::u16string textureName() override { return u"tv"; }
    void maybeAddChannel(u64 id, const std::u16string& name) override { added.push_back({id, name}); }
    void maybeRemoveChannel(u64 id) override { removed.push_back(id); }
    u64 doid;
    std::vector<std::pair<u64, std::u16string>> added;
    std::vector<u64> removed;
};

TEST_F(MovieFixture, TheNearestScreenIsChosenAndAChannelListLoadsItsChannel)
{
    TestLogCapture log(u"Movie");
    RecordingScreen screen(7);
    movie->addMovieHelper(&screen, true);
    put(u"tv", "<Control><Channel><ChannelId>5</ChannelId><ChannelName>News</ChannelName>"
               "<TFSurl>/Resources/news.xml</TFSurl></Channel>"
               "<Channel><ChannelId>6</ChannelId><ChannelName>Empty</ChannelName></Channel></Control>");
    fs.putFile(u"/Resources/news.xml", "<Control><Stream><MovieURL>http://h/news.wmv</MovieURL></Stream></Control>");
    // Both screens report their place, channel and rating. The choice between them waits for
    // step(), which compares their distances to the listener: 10 against 5000.
    movie->setMoviePosition(Triple(10, 0, 0), 1, 2, 30, 40, 5, u"PG", 7, true);
    movie->setMoviePosition(Triple(5000, 0, 0), 1, 2, 3, 4, 6, u"R", 8, true);
    loadScreen(u"tv");
    EXPECT_TRUE(movie->channelKnown(5));
    // Channel 6 gives no address to load from, so it is logged, stays unknown and isn't offered to
    // the screen.
    EXPECT_FALSE(movie->channelKnown(6));
    EXPECT_TRUE(log.contains(u"no valid tfs or asx url given for channel 6 in movie", 2));
    EXPECT_EQ(screen.added, (std::vector<std::pair<u64, std::u16string>>{{5, u"News"}}));

    movie->setListener(Triple(0, 0, 0), FastOri());
    movie->step();
    // Channel, rating and position must all come from the same, nearer screen.
    EXPECT_EQ(movie->channelId(), 5u);
    EXPECT_EQ(movie->screenRating(), u"PG");
    EXPECT_DOUBLE_EQ(movie->screenPosition().x(), 10);
    ASSERT_FALSE(owner.offered.empty());
    EXPECT_EQ(owner.offered.back(), u"PG");
    // The channel list is loaded again: its built-in channel's file is read as the playlist.
    movie->load();
    EXPECT_TRUE(log.contains(u"loadChannel: requesting built in channel for Movie"));
    EXPECT_TRUE(movie->positional() == false);
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    std::lock_guard<std::mutex> hold(players->mutex);
    EXPECT_EQ(players->uris.back(), "http://h/news.wmv");
}

TEST_F(MovieFixture, NoScreenInRangeStopsTheMovieUnlessCallbacksWait)
{
    TestLogCapture log(u"Movie");
    movie->setName(u"far");
    // The single reported screen is too far away to be chosen, so the step finds none and stops
    // the movie.
    movie->setMoviePosition(Triple(7000000, 0, 0), 1, 2, 3, 4, 0, u"G", 9, true);
    movie->step();
    EXPECT_TRUE(log.contains(u"stopMovie: entering /Resources/far.xml"));
    EXPECT_TRUE(movie->stale());
}

class CountingCallback final : public PiMovieCallback
{
public:
    void onMovieCallback() override { ++calls; }
    int calls = 0;
};

TEST_F(MovieFixture, AWaitingCallbackKeepsTheMovieUntilItIsRemoved)
{
    TestLogCapture log(u"Movie");
    CountingCallback callback;
    movie->setName(u"far");
    movie->addMovieCallback(&callback);
    movie->setMoviePosition(Triple(7000000, 0, 0), 1, 2, 3, 4, 0, u"G", 9, true);
    // The same situation as in the test before, but the registered callback now holds off the
    // stop.
    movie->step();
    EXPECT_FALSE(log.contains(u"stopMovie: entering /Resources/far.xml"));
    movie->removeMovieCallback(&callback);
    // The far screen is reported again so that this step judges the same situation, now without a
    // callback.
    movie->setMoviePosition(Triple(7000000, 0, 0), 1, 2, 3, 4, 0, u"G", 9, true);
    movie->step();
    EXPECT_TRUE(log.contains(u"stopMovie: entering /Resources/far.xml"));
    // Registering and removing must not fire the callback, and neither may the steps in between.
    EXPECT_EQ(callback.calls, 0);
}

// Three one-minute streams from 10:00 repeating; a screen heard where it stands.
const char* const ThreeStreams = "<Control><Set><StartTime>10:00</StartTime><EndTime>14:00</EndTime>"
                                 "<Stream><MovieURL>http://h/a.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                                 "<Stream><MovieURL>http://h/b.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                                 "<Stream><MovieURL>http://h/c.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                                 "</Set></Control>";

class SwitchFixture : public MovieFixture
{
protected:
    // Noon + 10: the first stream, ten seconds in.
    void startFirstStream(bool secondThread)
    {
        // Noon lies 7200 s after the set's 10:00 start, which is 40 whole rounds of 180 s. Offsets
        // from Noon therefore read directly as places in the round: 0 to 60 the first stream, 60
        // to 120 the second, 120 to 180 the third.
        put(u"tv", ThreeStreams);
        clock.now = Noon + 10;
        // Decides whether the alternate slot prepares the next stream; it is set before the screen
        // loads so that the whole run follows it.
        movie->setUseSecondThread(secondThread);
        loadScreen(u"tv");
        movie->setListener(Triple(0, 0, 0), FastOri());
        movie->maybeChangeMovieBasedOnPosition();
        ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
        EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/a.wmv");
        EXPECT_DOUBLE_EQ(movie->currentSlot().startOffset.load(), 10);
    }
    std::vector<std::string> uris()
    {
        std::lock_guard<std::mutex> hold(players->mutex);
        return players->uris;
    }
    // Searches the whole history, so it tells whether a call has happened, not when or how often.
    // Use the size of uris() to count repeated loads.
    bool called(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(players->mutex);
        return std::find(players->calls.begin(), players->calls.end(), call) != players->calls.end();
    }
    // The current stream's media ends at the end of its minute.
    void endCurrentStream(const std::string& uri)
    {
        {
            // The lock ends with this block. Waiting while holding it would block nextEvent(),
            // which needs the same mutex, and the end would never be reported.
            std::lock_guard<std::mutex> hold(players->mutex);
            players->ending = uri;
        }
        // The flag only marks the slot; the change to the next stream takes place in the step()
        // that follows.
        ASSERT_TRUE(WaitFor([&] { return movie->currentSlot().ended.load(); }));
    }
};

TEST_F(SwitchFixture, TheNextStreamIsPreparedPausedTwentySecondsAheadAndTakesOverAtItsTime)
{
    startFirstStream(true);
    // 39 s: the first stream is still due at 59 s; nothing is prepared.
    clock.now = Noon + 39;
    movie->step();
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    EXPECT_EQ(uris(), std::vector<std::string>{"http://h/a.wmv"});

    // 41 s: the first stream is not due at 61 s, so the second is prepared paused at its beginning.
    clock.now = Noon + 41;
    movie->step();
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"http://h/b.wmv");
    // The second stream isn't due until 60 s, so at 41 s there is nothing to skip and the offset
    // must not be positive.
    EXPECT_LE(movie->alternateSlot().startOffset.load(), 0);
    // A prepared slot counts as playing even though its player is paused, so the pause is waited
    // for separately.
    ASSERT_TRUE(WaitFor([&] { return movie->alternateSlot().state.load() == MovieSlotPlaying; }));
    ASSERT_TRUE(WaitFor([&] { return called("pause http://h/b.wmv"); }));
    EXPECT_FALSE(called("run http://h/b.wmv"));
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/a.wmv") << "the screen still shows the first";
    EXPECT_EQ(uris(), (std::vector<std::string>{"http://h/a.wmv", "http://h/b.wmv"}));

    // 60 s: the first stream's media ends; the prepared slot becomes the current one and runs, loaded once.
    clock.now = Noon + 60;
    endCurrentStream("http://h/a.wmv");
    // The slots change roles here. The new current one has been playing since its preparation,
    // which is why it can be checked without waiting for a load.
    movie->step();
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/b.wmv");
    EXPECT_TRUE(movie->isPlaying());
    ASSERT_TRUE(WaitFor([&] { return called("run http://h/b.wmv"); }));
    EXPECT_TRUE(WaitFor([&] { return called("unload http://h/a.wmv"); }));
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    // Still two loads: the second stream was resumed, not opened again.
    EXPECT_EQ(uris(), (std::vector<std::string>{"http://h/a.wmv", "http://h/b.wmv"}));
    EXPECT_EQ(owner.ratingsShown, 1);

    // 101 s: the third is prepared in the freed slot.
    clock.now = Noon + 101;
    movie->step();
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"http://h/c.wmv");
    EXPECT_TRUE(WaitFor([&] { return uris().size() == 3; }));
}

TEST_F(SwitchFixture, AStoppedMovieKeepsNoPreparedStreamAndPreparesAgainOnceRestarted)
{
    startFirstStream(true);
    clock.now = Noon + 41;
    movie->step();
    ASSERT_TRUE(WaitFor([&] { return movie->alternateSlot().state.load() == MovieSlotPlaying; }));
    ASSERT_TRUE(WaitFor([&] { return called("pause http://h/b.wmv"); }));

    // Switched off (or walked away): neither stream stays open.
    movie->stopMovie();
    // Both slots are idle as soon as the stop returns, while the unloads reach the players' log a
    // little later.
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotIdle);
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    EXPECT_TRUE(WaitFor([&] { return called("unload http://h/a.wmv") && called("unload http://h/b.wmv"); }));

    // Back on at 45 s: the first stream again, and the second prepared anew from the new schedule.
    clock.now = Noon + 45;
    // A stopped movie needs starting and loading again; the first stream then resumes by the clock
    // at 45 s, not where it was left.
    movie->startMovie();
    movie->load();
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/a.wmv");
    EXPECT_DOUBLE_EQ(movie->currentSlot().startOffset.load(), 45);
    // 45 + 20 = 65 s falls in the second stream, so this step prepares it at once.
    movie->step();
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"http://h/b.wmv");
    // Four loads in all: each of the two streams before the stop and again after it.
    EXPECT_TRUE(WaitFor([&] { return uris().size() == 4; }));

    // The switch at the end of the first takes the fresh preparation, and the third follows.
    clock.now = Noon + 60;
    endCurrentStream("http://h/a.wmv");
    movie->step();
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/b.wmv");
    // Waited for here because nothing above made sure that the renewed preparation had finished
    // loading.
    EXPECT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    clock.now = Noon + 101;
    movie->step();
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"http://h/c.wmv");
    EXPECT_TRUE(WaitFor([&] { return uris().size() == 5; }));
}

// Still images by name; released ones are kept to be looked at.
class StillAsset final : public StubTexAsset
{
public:
    explicit StillAsset(std::u16string name) : name_(std::move(name)) {}
    const TexSettings* settings() override { return nullptr; }
    PixRenTexture* renTexture() override { return nullptr; }
    bool isLoaded() override { return true; }
    bool isPending() override { return false; }
    const WChar* name() override { return name_.c_str(); }
    int width() override { return 8; }
    int height() override { return 8; }
    // Sets a flag and frees nothing; the asset belongs to the manager below, so a test can still
    // inspect it after its release.
    void release() override { released = true; }
    bool released = false;

private:
    std::u16string name_;
};

class StillTextures final : public StubTexAssetManager
{
public:
    // Makes a new asset on every call, even for a name seen before. The vector owns them through
    // unique_ptr, so pointers handed out stay valid when it grows.
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings*) override
    {
        made.push_back(std::make_unique<StillAsset>(name));
        return made.back().get();
    }
    StillAsset* last(const std::u16string& name)
    {
        // Goes backwards to find the newest asset of that name, and gives null if there is none.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if ((*it)->name() == name)
                return it->get();
        return nullptr;
    }
    std::vector<std::unique_ptr<StillAsset>> made;
};

// Two posters and then a video, a minute each from noon.
TEST_F(SwitchFixture, APreparedImageShowsOnlyOnceItTakesOverAndAVideoAfterAnImageReplacesIt)
{
    StillTextures textures;
    movie->setTexAssetManager(&textures);
    put(u"tv", "<Control>"
               "<Stream><MovieURL>/Resources/p1.jpg.dds</MovieURL><StartTime>12:00</StartTime>"
               "<EndTime>12:01</EndTime><Duration>1:00</Duration></Stream>"
               "<Stream><MovieURL>/Resources/p2.jpg.dds</MovieURL><StartTime>12:01</StartTime>"
               "<EndTime>12:02</EndTime><Duration>1:00</Duration></Stream>"
               "<Stream><MovieURL>http://h/a.wmv</MovieURL><StartTime>12:02</StartTime>"
               "<EndTime>12:03</EndTime><Duration>1:00</Duration></Stream></Control>");
    clock.now = Noon + 10;
    movie->setUseSecondThread(true);
    loadScreen(u"tv");
    movie->setListener(Triple(0, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    // An image needs no wait, and its asset can be looked up right after this.
    ASSERT_TRUE(movie->isPlaying());
    StillAsset* p1 = textures.last(u"/Resources/p1.jpg.dds");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(movie->texAsset(), p1);

    // 41 s: the second poster is prepared; the first stays on the screen.
    clock.now = Noon + 41;
    // 41 + 20 = 61 s falls in the second poster's minute. Its asset is fetched now, but the
    // screen's texture must not change until the switch.
    movie->step();
    StillAsset* p2 = textures.last(u"/Resources/p2.jpg.dds");
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"/Resources/p2.jpg.dds");
    EXPECT_EQ(movie->texAsset(), p1);
    EXPECT_FALSE(p1->released);

    // 61 s: the second poster takes over; the first is let go.
    clock.now = Noon + 61;
    // An image has no media end to wait for, so passing 12:01 is enough and endCurrentStream()
    // isn't needed.
    movie->step();
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"/Resources/p2.jpg.dds");
    EXPECT_EQ(movie->texAsset(), p2);
    EXPECT_FALSE(p2->released);
    EXPECT_TRUE(p1->released);

    // 101 s: the video is prepared behind the poster; at 121 s it replaces it.
    clock.now = Noon + 101;
    movie->step();
    EXPECT_EQ(movie->alternateSlot().sourceUrl, u"http://h/a.wmv");
    ASSERT_TRUE(WaitFor([&] { return movie->alternateSlot().state.load() == MovieSlotPlaying; }));
    EXPECT_EQ(movie->texAsset(), p2);
    // Noon + 121 is one second past 12:02, when the video becomes due.
    clock.now = Noon + 121;
    movie->step();
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/a.wmv");
    EXPECT_NE(movie->texAsset(), p2);
    EXPECT_TRUE(p2->released);
    // The movie goes before the textures it holds.
    movie->stopMovie();
    movie->deleteMe();
    // The textures are local to this test and go before the fixture's destructor runs. That
    // destructor stops and deletes whatever movie points to, so a fresh, empty one is left for it.
    movie = new Movie();
}

// Streams named by playlist files: the prepared stream's request fails while the first plays.
TEST_F(SwitchFixture, AFailedRequestForThePreparedStreamLeavesThePlayingOneAlone)
{
    put(u"tv", "<Control><Set><StartTime>10:00</StartTime><EndTime>14:00</EndTime>"
               "<Stream><MovieURL>http://h/a.asx</MovieURL><Duration>1:00</Duration></Stream>"
               "<Stream><MovieURL>http://h/b.asx</MovieURL><Duration>1:00</Duration></Stream>"
               "<Stream><MovieURL>http://h/c.asx</MovieURL><Duration>1:00</Duration></Stream>"
               "</Set></Control>");
    clock.now = Noon + 10;
    movie->setUseSecondThread(true);
    loadScreen(u"tv");
    movie->setListener(Triple(0, 0, 0), FastOri());
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_EQ(owner.asx.size(), 1u);
    // Answers the request for the first stream; the address returned is the one that appears in
    // uris().
    movie->asxReadComplete(u"http://h/a.wmv", u"http://h/a.asx");
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));

    clock.now = Noon + 41;
    // Prepares the second stream, so this request comes from the alternate slot while the first
    // goes on playing.
    movie->step();
    ASSERT_EQ(owner.asx.size(), 2u);
    EXPECT_EQ(owner.asx[1].first, u"http://h/b.asx");
    movie->asxReadFailed(u"http://h/b.asx");
    EXPECT_TRUE(movie->isPlaying());
    // The failure lands in the slot that asked, found by its URL; the current slot keeps playing.
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotAsxFailed);
    // More than 10 s later the playing stream is still the one loaded first.
    clock.now = Noon + 52;
    movie->step();
    EXPECT_TRUE(movie->isPlaying());
    EXPECT_EQ(uris(), std::vector<std::string>{"http://h/a.wmv"});
    // A failure for a request neither slot made changes nothing.
    movie->asxReadFailed(u"http://h/other.asx");
    EXPECT_TRUE(movie->isPlaying());

    // At the end of the first the second is asked for again for the current slot, and the other
    // slot is free to prepare the third.
    clock.now = Noon + 60;
    endCurrentStream("http://h/a.wmv");
    // The step ends the first stream, and the call after it asks for the one now due. Nothing
    // usable was prepared, so the address is requested again, this time for the current slot.
    movie->step();
    movie->maybeChangeMovieBasedOnPosition();
    EXPECT_EQ(movie->currentSlot().state.load(), MovieSlotAsxRequested);
    ASSERT_EQ(owner.asx.size(), 3u);
    EXPECT_EQ(owner.asx[2].first, u"http://h/b.asx");
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    movie->asxReadComplete(u"http://h/b.wmv", u"http://h/b.asx");
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    clock.now = Noon + 101;
    movie->step();
    ASSERT_EQ(owner.asx.size(), 4u);
    EXPECT_EQ(owner.asx[3].first, u"http://h/c.asx");
}

TEST_F(SwitchFixture, WithoutTheSecondThreadTheCurrentSlotLoadsTheNextStreamAtItsTime)
{
    startFirstStream(false);
    clock.now = Noon + 41;
    movie->step();
    // At 41 s the alternate slot would hold the second stream if the second thread were in use.
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    clock.now = Noon + 61;
    endCurrentStream("http://h/a.wmv");
    movie->step();
    movie->maybeChangeMovieBasedOnPosition();
    ASSERT_TRUE(WaitFor([&] { return movie->isPlaying(); }));
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/b.wmv");
    // The second stream began at 60 s and is loaded at 61 s, so it starts one second in. Preparing
    // ahead avoids this gap.
    EXPECT_DOUBLE_EQ(movie->currentSlot().startOffset.load(), 1);
    EXPECT_EQ(movie->alternateSlot().state.load(), MovieSlotIdle);
    EXPECT_EQ(uris(), (std::vector<std::string>{"http://h/a.wmv", "http://h/b.wmv"}));
}

// A movie made in memory that held other data: the listener and the screen start at the origin, so a
// movie without position (the music, which is never given a listener) loads as soon as it is due.
TEST(FreshMovie, TheListenerAndTheScreenStartAtTheOrigin)
{
    alignas(Movie) unsigned char storage[sizeof(Movie)];
    // Fills the memory with varied bytes, so a member the constructor leaves unset shows up as an
    // odd value instead of a lucky zero.
    for (size_t i = 0; i < sizeof storage; ++i)
        storage[i] = static_cast<unsigned char>(i * 37 + 11);
    // Built in place on that memory. The storage is an array on the stack, so the movie is ended
    // by an explicit destructor call, not by deleting it.
    Movie* movie = new (storage) Movie();
    EXPECT_EQ(movie->screenPosition().x(), 0);
    EXPECT_EQ(movie->screenPosition().y(), 0);
    EXPECT_EQ(movie->screenPosition().z(), 0);

    PinnedClock clock(Noon);
    MemFileSystem fs;
    RecordingOwner owner;
    auto players = std::make_shared<PlayerLog>();
    movie->setFileSystem(&fs);
    movie->setManager(&owner);
    movie->setClock(&clock);
    movie->setPlayerFactory([players] { return std::make_unique<FakePlayer>(players); });
    fs.putFile(u"/Resources/radio.xml", "<Control><Stream><MovieURL>http://h/song.wma</MovieURL></Stream></Control>");
    movie->setName(u"radio");
    movie->startMovie();
    movie->load();
    EXPECT_FALSE(movie->positional());
    // No listener has been set; the movie must load from the constructor's values alone.
    movie->maybeChangeMovieBasedOnPosition();
    EXPECT_TRUE(WaitFor([&] { return movie->isPlaying(); })) << movie->currentSlot().state.load();
    // Stopped while the clock, file system and manager still exist, and before the destructor
    // runs.
    movie->stopMovie();
    movie->~Movie();
}

TEST(MoviePlayLogger, TheUrlCarriesTheSongTheStationAndThePilot)
{
    // Besides the base address, the arguments are the track id, the duration in seconds, the
    // station and the pilot. The track id is too large for 32 bits and must appear in full.
    EXPECT_EQ(MoviePlayLoggerUrl(u"http://radio", 12345678901ull, 180, 77, 4242),
              u"http://radio/sitewide/dataservices/radio/radio_logger.jhtml?BrixTrackId=12345678901&duration=180"
              u"&songSkipped=false&isSubscribed=false&stationId=77&songPosition=1&service=qzv&id=4242");
}
}  // namespace
