/*
 * Runs a whole movie manager in a real hashing environment, with its surroundings replaced by
 * recorders and stubs: an in-memory file system, a pinned clock, a player that loads at once, and
 * sinks for facts, HUD and music controls. Tests feed it pobs, screens, avatar positions and
 * button presses, call step() to let it act, and then read the recorders. Collaborators are handed
 * over before the manager enters the operating mode, and a test that swaps one freezes the manager
 * first. Screens and services that live on a test's stack are withdrawn again before the test
 * ends.
 */
#include "Movie/MovieManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DomainRun.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "MemFileSystem.h"
#include "Movie/MoviePobChannels.h"
#include "Movie/MoviePobNotifications.h"
#include "MovieTestSupport.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace
{
// One registered fact, with its query flattened to text so that a single string comparison covers
// the parameters and their values.
struct SentFact
{
    u32 code;
    u64 doid;
    std::string query;
};

class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    // Reads the three parameters out during the call, so no pointer to the query is kept. A
    // parameter that is not set shows up as an empty value, as in "songId=;".
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        std::string text;
        for (const WChar* key : {u"avatardoid", u"songId", u"clickon_off"}) {
            const WChar* value = query->value(key);
            text += NarrowText(key) + "=" + (value != nullptr ? NarrowText(value) : "") + ";";
        }
        sent.push_back({type->factCode, doid, text});
    }
    std::vector<SentFact> sent;
};

// Writes into a State owned by the test, because the manager owns the HUD itself through a
// unique_ptr and may destroy it before the test looks.
class RecordingHud final : public PiMovieMusicHud
{
public:
    struct State
    {
        std::u16string title, duration, info;
        // -1 means that no translucency was set at all, which tells an untouched HUD from one set
        // to 0.
        int translucency = -1;
        bool visible = false;
        bool pinned = false;
    };
    explicit RecordingHud(State* state) : state_(state) {}
    void setCells(const std::u16string& t, const std::u16string& d, const std::u16string& i) override
    {
        state_->title = t;
        state_->duration = d;
        state_->info = i;
    }
    void setTranslucency(int value) override { state_->translucency = value; }
    void setVisible(bool visible) override { state_->visible = visible; }
    void setPinned(bool pinned) override { state_->pinned = pinned; }

private:
    State* state_;
};

// Keeps the last state of each button, indexed by the button's enum value, so a test sees the
// final picture and not the sequence of changes.
class RecordingControls final : public PiMovieMusicControls
{
public:
    void setButtonState(MovieMusicButton button, bool on) override { states[static_cast<int>(button)] = on; }
    void showMusic(const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&,
                   const std::u16string& status) override
    {
        lastStatus = status;
    }
    bool states[6] = {};
    std::u16string lastStatus;
};

// Keeps the channels currently offered to the screen. Being a set, it shows the same content when
// a channel is offered twice.
struct RecordingScreen final : PiMovieScreen
{
    RecordingScreen(u64 d, std::u16string t) : doid(d), texture(std::move(t)) {}
    u64 screenDoid() override { return doid; }
    std::u16string textureName() override { return texture; }
    void maybeAddChannel(u64 id, const std::u16string&) override { channels.insert(id); }
    void maybeRemoveChannel(u64 id) override { channels.erase(id); }
    u64 doid;
    std::u16string texture;
    std::set<u64> channels;
};

// Reports a successful load without touching the file, and has no events, positions or frames to
// give, so a movie can reach its playing state with no media behind it.
class PlayingPlayer final : public PiMoviePlayer
{
public:
    int load(const std::string&) override { return MoviePlayerLoaded; }
    bool nextEvent(int*) override { return false; }
    bool position(s64*, s64*) override { return false; }
    void setVolume(double, double) override {}
    bool pause() override { return true; }
    bool run() override { return true; }
    bool seek(double) override { return true; }
    bool takeFrame(MovieSlot&) override { return false; }
    void unload() override {}
};

// The pob directory's notifications as a test sends them.
class NotifyingPobs final : public PixPobNotificationSource
{
public:
    void addPobNotificationSink(PixPobNotificationSink* sink) override { sinks.push_back(sink); }
    void removePobNotificationSink(PixPobNotificationSink* sink) override { std::erase(sinks, sink); }
    void send(s32 type, u64 pobType, u64 poid)
    {
        PobMessage message;
        message.type = type;
        message.pobType = pobType;
        message.poid = poid;
        // Goes over a copy of the list, so a sink may remove itself during its own callback
        // without upsetting the loop.
        for (PixPobNotificationSink* sink : std::vector<PixPobNotificationSink*>(sinks))
            sink->onPobNotification(&message, true);
    }
    std::vector<PixPobNotificationSink*> sinks;
};

// R over PG over G. The screens below also use a name that is not in this tree, to get a rating no
// channel fits.
const char* const Ratings = "<Ratings><Rating><Identifier>R</Identifier><Rating><Identifier>PG</Identifier>"
                            "<Rating><Identifier>G</Identifier></Rating></Rating></Rating></Ratings>";

// Hands each test a manager that is already operating. The members the manager points to
// (settings, clock, files, facts) belong to the fixture and outlive it, because the destructor
// body deletes the manager before any member is destroyed.
class ManagerFixture : public ::testing::Test
{
protected:
    ManagerFixture()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        settings.setEnvironment(env);
        // Variables are kept as untyped pointers, so the object has to be cast to the interface
        // its readers will cast back to; with another base the address could differ.
        env->setVariable(GetStringId(u"authTimeClock"), static_cast<PiTimeClock*>(&clock));
        manager = NewMovieManager();
        manager->setEnvironment(env);
        manager->setFileSystem(&fs);
        manager->setFactSender(&facts);
        // The maker is called later, when the manager first needs a HUD; it captures the fixture
        // so that the HUD reports into the fixture's state.
        manager->setMusicHudMaker([this] { return std::make_unique<RecordingHud>(&hud); });
        manager->setPlayerFactory([] { return std::make_unique<PlayingPlayer>(); });
        // Comes last, so that the manager starts with its collaborators already in place.
        manager->setRunMode(RunModeOperating);
    }
    ~ManagerFixture() override
    {
        // Leaving the operating mode comes before the delete, while the environment, file system
        // and services still exist.
        manager->setRunMode(RunModeFrozen);
        delete manager;
        // The settings object is a member and is destroyed after this body, when the environment
        // has already been released, so its entry is taken out here.
        env->setVariable(GetStringId(u"SettingsManager"), nullptr, true);
        henv->deleteMe();
    }
    // Puts the body where the manager looks for a pob's control file: pob 5 becomes
    // /Resources/lgb/pob5.xml.
    void channelFile(u64 pob, const std::string& body) { fs.putFile(u"/Resources/lgb/pob" + Wide(std::to_string(pob)) + u".xml", body); }
    // Widens character by character, which is right for plain ASCII text and nothing beyond it.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    SettingsManager settings;
    PinnedClock clock{1700000000};
    MemFileSystem fs;
    RecordingFacts facts;
    RecordingHud::State hud;
    MovieManager* manager = nullptr;
};

TEST_F(ManagerFixture, IsPublishedAsTheMovieManager)
{
    // Compares the address of the interface the manager is published as, not that of the object,
    // since the two may differ.
    EXPECT_EQ(env->variable(GetStringId(u"MovieManager")), static_cast<void*>(static_cast<PixTexMovieManager*>(manager)));
    EXPECT_TRUE(manager->movieOn());
    EXPECT_TRUE(manager->musicOn());
    EXPECT_EQ(manager->masterVolume(), 1.0);
}

TEST_F(ManagerFixture, RatingsContainNothingBeforeTheirFileIsParsed)
{
    TestLogCapture log(u"MovieManager");
    EXPECT_FALSE(manager->rating1ContainsRating2(u"G", u"G"));
    fs.putFile(u"/Resources/movie/ratingHeirarchy.xml", Ratings);
    // Holds the answers back, so the state between asking for the ratings and having them can be
    // checked.
    fs.setDeferReads(true);
    // One new pob starts two requests, for its own control file and for the ratings that are still
    // missing.
    manager->onNewChannelPobRecieved(5);
    EXPECT_TRUE(log.contains(u"onNewChannelPobRecieved: entering for MovieManager"));
    EXPECT_TRUE(log.contains(u"starting request for pob channel control file"));
    EXPECT_TRUE(log.contains(u"starting request for pob ratings control file"));
    EXPECT_FALSE(manager->rating1ContainsRating2(u"G", u"G"));
    fs.runDeferredReads();
    EXPECT_TRUE(manager->rating1ContainsRating2(u"G", u"G"));
    EXPECT_TRUE(manager->rating1ContainsRating2(u"R", u"G"));
    EXPECT_FALSE(manager->rating1ContainsRating2(u"G", u"PG"));
    // Parsed once: a later pob does not ask again.
    const size_t reads = fs.reads().size();
    manager->onNewChannelPobRecieved(6);
    fs.runDeferredReads();
    // Exactly one more read, the file of pob 6, proves that the parsed ratings were not requested
    // again.
    EXPECT_EQ(fs.reads().size(), reads + 1);
    EXPECT_EQ(fs.reads().back(), u"/Resources/lgb/pob6.xml");
}

TEST_F(ManagerFixture, AFailedRatingsFileIsAskedForAgainByTheNextPob)
{
    TestLogCapture log(u"MovieManager");
    manager->onNewChannelPobRecieved(5);
    // Neither file exists yet, so the channel file and the ratings file both fail, hence two
    // messages.
    EXPECT_TRUE(log.contains(u"onXmlDocumentReadError: entering for MovieManager", 2));
    fs.putFile(u"/Resources/movie/ratingHeirarchy.xml", Ratings);
    // The failed attempt must not count as done: this pob asks for the ratings again, and now the
    // file is there.
    manager->onNewChannelPobRecieved(6);
    EXPECT_TRUE(manager->rating1ContainsRating2(u"PG", u"G"));
}

TEST_F(ManagerFixture, OwnedChannelPobsAreCountedAndReachTheScreensOfAFittingRating)
{
    fs.putFile(u"/Resources/movie/ratingHeirarchy.xml", Ratings);
    channelFile(5, "<PobChannels><PobChannel><Pob>5</Pob><Rating>G</Rating><ChannelId>77</ChannelId>"
                   "<ChannelName>Kids</ChannelName><WebUrl>http://h/kids.asx</WebUrl></PobChannel></PobChannels>");
    // PG contains the channel's G, so this screen is to get it. The toddler screen's rating Baby
    // is not in the tree, so it does not contain G and gets nothing.
    RecordingScreen family(1, u"tvFamily");
    manager->addMovieHelper(&family, true);
    manager->setMoviePosition(Triple(0, 0, 0), 1, 2, 3, 4, 0, u"PG", u"tvFamily", 1, true);
    RecordingScreen toddler(2, u"tvToddler");
    manager->addMovieHelper(&toddler, true);
    manager->setMoviePosition(Triple(0, 0, 0), 1, 2, 3, 4, 0, u"Baby", u"tvToddler", 2, true);
    EXPECT_EQ(manager->movieCount(), 2u);

    // Only type 13 counts; the same pob twice holds two references.
    manager->onPobChange({12, 0, 5});
    EXPECT_EQ(manager->pobChannels().find(5), nullptr);
    manager->onPobChange({13, 0, 5});
    manager->onPobChange({13, 0, 5});
    const MoviePobChannel* entry = manager->pobChannels().find(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->references, 2u);
    EXPECT_EQ(entry->asxUrl, u"http://h/kids.asx") << "a web URL alone becomes the ASX URL";
    EXPECT_TRUE(manager->channelsChanged());

    manager->step();  // the screens choose their ratings, then the channels are offered
    manager->step();
    EXPECT_EQ(family.channels, std::set<u64>{77});
    EXPECT_TRUE(toddler.channels.empty());
    // The search goes by the viewer's rating too: channel 77 exists, but under Baby it is not
    // found, and id 0 matches no channel.
    ASSERT_NE(manager->findPobChannel(77, u"PG"), nullptr);
    EXPECT_EQ(manager->findPobChannel(77, u"Baby"), nullptr);
    EXPECT_EQ(manager->findPobChannel(0, u"PG"), nullptr);

    // Two references take two releases. After the first the entry and the screen's channel stay;
    // after the second both are gone.
    manager->onPobChange({13, 1, 5});
    EXPECT_NE(manager->pobChannels().find(5), nullptr);
    EXPECT_EQ(family.channels, std::set<u64>{77});
    manager->onPobChange({13, 6, 5});
    EXPECT_EQ(manager->pobChannels().find(5), nullptr);
    EXPECT_TRUE(family.channels.empty());
    // The screens live on this test's stack while the manager lives until the fixture is torn
    // down, so it must let go of them here.
    manager->addMovieHelper(&family, false);
    manager->addMovieHelper(&toddler, false);
}

// Screens are placed from their objects' code: what the manager keeps of them (the movie, its
// screens and their ratings) is not on that code's domain heap, and outlives a fault ending it.
TEST_F(ManagerFixture, ScreensPlacedFromAnObjectsCodeAreNotKeptOnItsDomainHeap)
{
    // Long enough not to fit into a string's built-in buffer, so a copy kept by the manager really
    // allocates; a short name would pass wherever the allocation came from.
    const char16_t* name = u"tvFamilyRoomWithALongTextureName";
    RecordingScreen family(1, name);
    DomainRun screens;
    screens([&] {
        manager->addMovieHelper(&family, true);
        for (u64 doid = 1; doid <= 9; ++doid)
            manager->setMoviePosition(Triple(0, 0, 0), 1, 2, 3, 4, 0, u"ParentalGuidanceWithALongRatingName", name,
                                      doid, true);
    });
    // Ends the run before the manager steps again. If the movie, its screens or the rating strings
    // were on the domain's heap, the two steps would work on memory that is no longer there.
    screens.end();
    manager->step();
    manager->step();
    ASSERT_NE(manager->movie(name), nullptr);
    // The nine placements name one texture, so they add screens to a single movie and do not make
    // nine.
    EXPECT_EQ(manager->movieCount(), 1u);
    manager->addMovieHelper(&family, false);
}

// A movie texture asked for from an object's code (a mood icon, a material): the movie, its
// control file and its load are not on that code's domain heap.
TEST_F(ManagerFixture, AMovieAskedForFromAnObjectsCodeIsNotKeptOnItsDomainHeap)
{
    // The control file is in place before the run, so that reading it and setting up the stream
    // can begin from within the object's code. The long names again force real allocations.
    fs.putFile(u"/Resources/tvLobbyWithALongTextureName.xml",
               "<Control><Stream><MovieURL>http://h/a-movie-with-a-long-name.wmv</MovieURL></Stream><PosX>0</PosX>"
               "<PosY>0</PosY><PosZ>0</PosZ><FullVolumeRad>10</FullVolumeRad><ZeroVolumeRad>50</ZeroVolumeRad>"
               "<ViewableRad>60</ViewableRad><UnloadRad>80</UnloadRad></Control>");
    DomainRun icon;
    icon([&] {
        manager->prepareMovieTexAsset(u"tvLobbyWithALongTextureName");
        manager->getMovieTexAsset(u"tvLobbyWithALongTextureName");
    });
    icon.end();
    manager->startMovie();
    // Distance 1 lies within the control file's radii, so the steps have a reason to load the
    // movie after the domain has ended.
    manager->setAvatarPosition(Triple(1, 0, 0), FastOri());
    for (int i = 0; i < 3; ++i)
        manager->step();
    Movie* movie = manager->movie(u"tvLobbyWithALongTextureName");
    ASSERT_NE(movie, nullptr);
    // The URL was taken from the control file and still reads correctly after the run that asked
    // for it is over.
    EXPECT_EQ(movie->currentSlot().sourceUrl, u"http://h/a-movie-with-a-long-name.wmv");
}

TEST_F(ManagerFixture, MoviesAreMadePerTextureAndTheMusicHudOnlyForScreens)
{
    TestLogCapture log(u"MovieManager");
    manager->getMovieTexAsset(u"MoodiconHappy");
    // A movie alone does not bring up the music HUD; the mood icon gets its movie without one, and
    // the first tv texture makes it.
    EXPECT_FALSE(manager->musicHudMade());
    EXPECT_TRUE(log.contains(u"getMovieTexAsset: no movie exists with string MoodiconHappy in MovieManager"));
    EXPECT_TRUE(log.contains(u"getMovieTexAsset: loading movie with string MoodiconHappy in MovieManager"));
    manager->getMovieTexAsset(u"tvLobby");
    EXPECT_TRUE(manager->musicHudMade());
    EXPECT_EQ(hud.translucency, 100);
    EXPECT_EQ(manager->movieCount(), 2u);
    // Asking for a known name returns to the existing movie, so the count stays at 2.
    manager->getMovieTexAsset(u"tvLobby");
    EXPECT_EQ(manager->movieCount(), 2u);
    // Deleting answers true whether a movie owned the texture or not.
    EXPECT_TRUE(manager->shouldDeleteTexture(nullptr));
    EXPECT_EQ(manager->movieCount(), 2u);

    manager->setHudsVisible(true);
    EXPECT_TRUE(hud.visible);
    // The HUD starts at translucency 100; the step sees that nothing plays and sets it to 0 along
    // with the text.
    manager->step();
    EXPECT_EQ(hud.info, u"Not Playing");
    EXPECT_EQ(hud.translucency, 0);
}

// The process's HUD maker serves a manager given no maker of its own, in that manager's environment.
RecordingHud::State sEnvHud;
// MakeEnvHud is a free function and cannot capture a test's variables, so it leaves the
// environment it was given here.
PixEnvironment* sEnvHudEnvironment = nullptr;

std::unique_ptr<PiMovieMusicHud> MakeEnvHud(PixEnvironment* env)
{
    sEnvHudEnvironment = env;
    return std::make_unique<RecordingHud>(&sEnvHud);
}

TEST_F(ManagerFixture, WithoutAMakerOfItsOwnTheMusicHudComesFromTheProcesssMaker)
{
    // The maker is shared by the whole process, so the earlier one is kept and put back at the
    // end; otherwise later tests would get this HUD.
    const MovieMusicHudEnvMaker before = GetMovieMusicHudEnvMaker();
    SetMovieMusicHudEnvMaker(&MakeEnvHud);
    sEnvHud = {};
    sEnvHudEnvironment = nullptr;
    // Swaps the maker while the manager is frozen. With its own maker null, the manager falls back
    // to the process's one when the first screen texture needs a HUD.
    manager->setRunMode(RunModeFrozen);
    manager->setMusicHudMaker(nullptr);
    manager->setRunMode(RunModeOperating);
    manager->getMovieTexAsset(u"tvLobby");
    EXPECT_TRUE(manager->musicHudMade());
    EXPECT_EQ(sEnvHudEnvironment, env);
    EXPECT_EQ(sEnvHud.translucency, 100);
    EXPECT_TRUE(sEnvHud.pinned);
    manager->setHudsVisible(true);
    EXPECT_TRUE(sEnvHud.visible);
    manager->step();
    EXPECT_EQ(sEnvHud.info, u"Not Playing");
    // Still the initial -1, so no HUD made by the fixture's maker has written to this state.
    EXPECT_EQ(hud.translucency, -1) << "the fixture's own maker was not asked";
    SetMovieMusicHudEnvMaker(before);
}

TEST_F(ManagerFixture, ThePublishedFacePlacesAndStartsAMovieByItsTextureName)
{
    // Cast back to the same interface the pointer was published as; the rest of the test goes
    // through it as an outside caller would.
    auto* face = static_cast<PixTexMovieManager*>(env->variable(GetStringId(u"MovieManager")));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->hasMovie(u"Moodicon/laugh.mov"));
    // Starting or stopping an unknown name answers false and does not create a movie.
    // setMoviePosition does create one, and from then on the same calls answer true.
    EXPECT_FALSE(face->startMovieRender(u"Moodicon/laugh.mov"));
    EXPECT_FALSE(face->stopMovieRender(u"Moodicon/laugh.mov"));
    face->setMoviePosition(Triple(1, 2, 3), 20, 30, 45, 50, 0, u"G", u"Moodicon/laugh.mov", 0, true);
    EXPECT_TRUE(face->hasMovie(u"Moodicon/laugh.mov"));
    EXPECT_EQ(manager->movieCount(), 1u);
    EXPECT_FALSE(face->setMovieStartTime(u"Moodicon/other.mov", 12.5));
    EXPECT_TRUE(face->setMovieStartTime(u"Moodicon/laugh.mov", 1234.5));
    ASSERT_NE(manager->movie(u"Moodicon/laugh.mov"), nullptr);
    EXPECT_EQ(manager->movie(u"Moodicon/laugh.mov")->startTime(), 1234.5);
    // The movie made by the placement is found again, so the count stays at 1.
    face->prepareMovieTexAsset(u"Moodicon/laugh.mov");
    EXPECT_EQ(manager->movieCount(), 1u);
    EXPECT_TRUE(face->startMovieRender(u"Moodicon/laugh.mov"));
    EXPECT_TRUE(face->stopMovieRender(u"Moodicon/laugh.mov"));
    EXPECT_FALSE(face->hasMovie(u"Moodicon/other.mov"));
}

TEST_F(ManagerFixture, MusicIsDuckedAndSwitchedOffWhileAMovieIsHeardAtFullVolume)
{
    // The radii set up the two positions used below. At distance 1 the avatar is inside the
    // full-volume radius of 10. At 70 it is beyond the zero-volume radius of 50 and the viewable
    // one of 60, but still short of the unload radius of 80.
    fs.putFile(u"/Resources/tvLobby.xml",
               "<Control><Stream><MovieURL>http://h/a.wmv</MovieURL></Stream><PosX>0</PosX><PosY>0</PosY><PosZ>0</PosZ>"
               "<FullVolumeRad>10</FullVolumeRad><ZeroVolumeRad>50</ZeroVolumeRad><ViewableRad>60</ViewableRad>"
               "<UnloadRad>80</UnloadRad></Control>");
    manager->getMovieTexAsset(u"tvLobby");
    manager->startMovie();
    manager->setAvatarPosition(Triple(1, 0, 0), FastOri());
    Movie* movie = manager->movie(u"tvLobby");
    ASSERT_NE(movie, nullptr);
    manager->step();
    // The movie gets to its playing state without further steps, at a moment the test cannot know,
    // so it polls for up to 3000 waits of a millisecond and does not rely on one fixed delay.
    for (int i = 0; i < 3000 && !movie->isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(movie->isPlaying());
    manager->step();  // the movie is heard at full volume
    EXPECT_EQ(movie->positionalVolume(), 0);
    EXPECT_EQ(manager->musicMovie()->positionalVolume(), -10000) << "-(0) - 10000";
    EXPECT_FALSE(manager->musicOn()) << "the musicOn setting is true, so music switches off";
    // 150 goes with a movie that is heard; compare 100 for a HUD just made and 0 when nothing
    // plays.
    EXPECT_EQ(hud.translucency, 150);
    EXPECT_EQ(hud.info, u"Playing");

    // Walking away: no movie heard any more, music comes back on.
    manager->setAvatarPosition(Triple(70, 0, 0), FastOri());
    manager->step();
    EXPECT_EQ(movie->positionalVolume(), -10000);
    // The step before silenced the movie; the music is checked after one more step, which starts
    // with no movie heard.
    manager->step();
    EXPECT_TRUE(manager->musicOn());
    manager->stopMovie();
}

TEST_F(ManagerFixture, TheEnvironmentsAudioFileIsTheStation)
{
    TestLogCapture log(u"MovieManager");
    manager->setEnvironmentMusicPlaylist(u"/Resources/radio/jazz.xml");
    // The path is taken over unchanged as the control path of the music's own movie.
    EXPECT_EQ(manager->musicMovie()->controlPath(), u"/Resources/radio/jazz.xml");
    EXPECT_TRUE(log.contains(u"setEnvironmentMusicPlaylist: setting station /Resources/radio/jazz.xml for MovieManager"));
}

TEST_F(ManagerFixture, ThumbsButtonsSendTheirFactsAndStoreTheSongsValue)
{
    RecordingControls controls;
    // Without controls a press is dropped completely: no fact is sent, and nothing is caught up
    // once the controls are set.
    manager->onMusicButton(MovieMusicButton::ThumbsUp);
    EXPECT_TRUE(facts.sent.empty()) << "nothing without the extended controls";
    manager->setMusicControls(&controls);
    // This id comes back twice in each fact, as its doid and as the avatardoid parameter.
    manager->onLoginDoidChange(69101);
    // Up switches on (414, value 1), down switches on (415, value 1), down again switches off
    // (415, value 0). Three presses make three facts: the first thumbs down also clears thumbs up,
    // but that sends no fact of its own.
    manager->onMusicButton(MovieMusicButton::ThumbsUp);
    manager->onMusicButton(MovieMusicButton::ThumbsDown);
    manager->onMusicButton(MovieMusicButton::ThumbsDown);
    ASSERT_EQ(facts.sent.size(), 3u);
    EXPECT_EQ(facts.sent[0].code, 414u);
    EXPECT_EQ(facts.sent[0].doid, 69101u);
    EXPECT_EQ(facts.sent[0].query, "avatardoid=69101;songId=0;clickon_off=1;");
    EXPECT_EQ(facts.sent[1].code, 415u);
    EXPECT_EQ(facts.sent[1].query, "avatardoid=69101;songId=0;clickon_off=1;");
    EXPECT_EQ(facts.sent[2].code, 415u);
    EXPECT_EQ(facts.sent[2].query, "avatardoid=69101;songId=0;clickon_off=0;");
    EXPECT_FALSE(controls.states[static_cast<int>(MovieMusicButton::ThumbsUp)]);
    EXPECT_FALSE(controls.states[static_cast<int>(MovieMusicButton::ThumbsDown)]);
    // No song is playing, so the value is stored under song id 0, the same id the facts carry.
    // After the last press, with both buttons off, it is 3.
    EXPECT_EQ(settings.getSongIdVal(0), 3);

    ASSERT_NE(MovieThumbsUpFact(), nullptr);
    // The texts are registered as string ids, so they are compared as ids and must match to the
    // character.
    EXPECT_EQ(MovieThumbsUpFact()->shortDescription, GetStringId(u"Avatar thumbs up on song"));
    EXPECT_EQ(MovieThumbsDownFact()->sampleQuery, GetStringId(u"avatardoid=69101&songId=12345&clickon_off=1"));
}

TEST_F(ManagerFixture, LoggingOutStopsMoviesAndMusic)
{
    // An id of 0 means logged out and switches both off; the next non-zero id switches them on
    // again and becomes the pilot's.
    manager->onLoginDoidChange(0);
    EXPECT_FALSE(manager->movieOn());
    EXPECT_FALSE(manager->musicOn());
    manager->onLoginDoidChange(7);
    EXPECT_TRUE(manager->movieOn());
    EXPECT_TRUE(manager->musicOn());
    EXPECT_EQ(manager->pilotDoid(), 7u);
}
}  // namespace

namespace
{
TEST_F(ManagerFixture, ThePobDirectorysChannelPobsReachTheManagerWhileItOperates)
{
    NotifyingPobs directory;
    MoviePobNotifications service(&directory);
    // The service is set while the manager is frozen, and setting it does not subscribe yet. The
    // sink appears with the change to the operating mode.
    manager->setRunMode(RunModeFrozen);
    manager->setPobService(&service);
    EXPECT_TRUE(directory.sinks.empty());
    manager->setRunMode(RunModeOperating);
    ASSERT_EQ(directory.sinks.size(), 1u);

    fs.putFile(u"/Resources/movie/ratingHeirarchy.xml", Ratings);
    channelFile(5, "<PobChannels><PobChannel><Pob>5</Pob><Rating>G</Rating><ChannelId>77</ChannelId>"
                   "<ChannelName>Kids</ChannelName><TFSurl>/tv/kids.asx</TFSurl><WebUrl>http://h/kids.asx</WebUrl>"
                   "</PobChannel></PobChannels>");
    // A pob of another type and a change of a channel pob are not counted.
    directory.send(PobMessageTypeAdd, 12, 5);
    // Were either of these two messages counted, the entry would exist here, or the reference
    // count below would be more than 1.
    directory.send(PobMessageTypeChange, MovieChannelPobType, 5);
    EXPECT_EQ(manager->pobChannels().find(5), nullptr);
    directory.send(PobMessageTypeAdd, MovieChannelPobType, 5);
    const MoviePobChannel* entry = manager->pobChannels().find(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->references, 1u);
    EXPECT_EQ(entry->tfsUrl, u"/tv/kids.asx");
    EXPECT_EQ(entry->asxUrl, u"") << "with both URLs only the TFS URL is kept";
    // A type beyond 32 bits is not taken for a channel pob.
    directory.send(PobMessageTypeRemove, MovieChannelPobType + (u64(1) << 32), 5);
    EXPECT_NE(manager->pobChannels().find(5), nullptr);
    directory.send(PobMessageTypeRemove, MovieChannelPobType, 5);
    EXPECT_EQ(manager->pobChannels().find(5), nullptr);

    // Freezing takes the sink out of the directory, the reverse of what entering the operating
    // mode did.
    manager->setRunMode(RunModeFrozen);
    EXPECT_TRUE(directory.sinks.empty()) << "a stopped manager hears no more pobs";
    // The service and the directory are locals and are gone before the fixture's destructor
    // freezes the manager again, so the manager must no longer point to them by then.
    manager->setPobService(nullptr);
    manager->setRunMode(RunModeOperating);
}
}  // namespace
