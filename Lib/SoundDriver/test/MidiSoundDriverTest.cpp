// The MIDI drivers of the device driver on a recording synthesiser: channel mapping, the channel
// volume set on start and scaled by the player's level, the end of a sequence, and which images
// convert.
#include "SoundDriver/FluidMidiSynth.h"
#include "SoundDriver/MidiSoundDriver.h"

#include "DlsTestImage.h"
#include "SoundTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One MIDI channel message as the driver handed it over. The high half of status is the kind of
// message and the low half the channel, so 0x93 is a note-on on channel 3.
struct Sent
{
    u8 status, data1, data2;
};

// Takes the place of a sounding synthesiser: messages are kept in order in sent, and renderAdd
// leaves the frames alone, so a test judges the driver by its messages. The tests hold it by a
// bare pointer and never delete it.
class RecordingSynth final : public FluidMidiSynth
{
public:
    void send(u8 status, u8 data1, u8 data2) override { sent.push_back({status, data1, data2}); }
    void renderAdd(s16*, u32) override {}
    void allNotesOff() override {}
    // A null image means "remove the instruments"; it is recorded as an empty string and succeeds
    // whatever loads says. A refusal writes its reason if the caller gave a place for it.
    bool loadInstrumentSet(const void* image, u32 length, std::string* error) override
    {
        // Pointer and length together keep the zero bytes inside an image; for a null image the
        // length is forced to 0, which makes an empty string.
        loaded.emplace_back(static_cast<const char*>(image), image != nullptr ? length : 0);
        if (image != nullptr && !loads && error != nullptr)
            *error = "refused";
        return image == nullptr || loads;
    }

    // The values of controller number sent on channel (in order).
    std::vector<int> controller(u8 channel, u8 number) const
    {
        std::vector<int> values;
        // 0xb0 is the control change status, so for channel 3 the messages with status 0xb3 count.
        for (const Sent& s : sent)
            if (s.status == (0xb0 | channel) && s.data1 == number)
                values.push_back(s.data2);
        return values;
    }
    std::vector<Sent> sent;
    // The images handed to loadInstrumentSet ("" for a removal), and whether they load.
    std::vector<std::string> loaded;
    bool loads = true;
};

// Format 0 at 96 ticks a quarter note: the events given (delta, status, data1, data2), then the end.
std::vector<u8> Sequence(const std::vector<std::vector<u8>>& events)
{
    std::vector<u8> track;
    // The bytes go in unchecked, so the caller writes delta times in MIDI's variable-length form
    // and the right number of data bytes for each status.
    for (const auto& e : events)
        track.insert(track.end(), e.begin(), e.end());
    // The end-of-track event at delta 0: the sequence ends with its last event, whose delta
    // therefore sets the length.
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});
    // The track's length goes into the last byte of its four-byte field, so a track must stay
    // below 256 bytes. One note-on makes 4 + 4 = 8.
    std::vector<u8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                            static_cast<u8>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Couples a driver with the recording synthesiser it plays on, so that a test can work the driver
// and then read what arrived.
struct Driver
{
    explicit Driver(SoundMidiDriverType type) : synth(new RecordingSynth), driver(NewMidiSoundDriver(type, synth)) {}
    // Converts the file and starts it on player index.
    PixSoundMidiPlayer* start(u32 index, const std::vector<u8>& file, double volume = 1.0, bool looping = false,
                              SoundMode mode = SoundModeDirect)
    {
        SoundMidiAttrDesc a;
        a.midiSequenceId = driver->convertMidi(file.data(), static_cast<u32>(file.size()));
        // An expectation and not an assertion, because gtest's fatal assertions can't be used in a
        // function that returns a value.
        EXPECT_NE(a.midiSequenceId, SoundMidiSequenceIdNull);
        a.soundMode = mode;
        a.volume = volume;
        a.looping = looping;
        PixSoundMidiPlayer* p = driver->player(index);
        // The attributes carry the sequence id, so they have to be in place before play.
        p->setAttributes(a);
        p->play();
        return p;
    }
    // The frames are thrown away. What counts is that rendering moves the sequences on, which
    // sends the events that fall due to the synthesiser.
    void render(u32 frames)
    {
        // Two samples a frame, left and right.
        std::vector<s16> out(static_cast<size_t>(frames) * 2, 0);
        driver->renderAdd(out.data(), frames);
    }

    // Must stay declared before driver: members are initialised in declaration order, and making
    // the driver needs this pointer.
    RecordingSynth* synth;
    std::unique_ptr<PoxMidiSoundDriver> driver;
};

TEST(MidiSoundDriverTest, PlayersAndTheirChannelsByKind)
{
    Driver gm(SoundMidiDriverTypeGm), dls(SoundMidiDriverTypeDls);
    EXPECT_EQ(gm.driver->numPlayers(), 1u);
    EXPECT_EQ(gm.driver->driverType(), SoundMidiDriverTypeGm);
    EXPECT_EQ(gm.driver->player(1), nullptr);
    EXPECT_EQ(dls.driver->numPlayers(), 3u);
    EXPECT_EQ(dls.driver->driverType(), SoundMidiDriverTypeDls);
    EXPECT_NE(dls.driver->player(2), nullptr);
    EXPECT_EQ(dls.driver->player(3), nullptr);

    // A sequence's channel k plays on (k mod c) + c x player.
    const struct
    {
        SoundMidiDriverType type;
        u32 player;
        u8 channel;
        u8 physical;
    } cases[] = {{SoundMidiDriverTypeGm, 0, 0, 0},   {SoundMidiDriverTypeGm, 0, 9, 9},
                 {SoundMidiDriverTypeGm, 0, 15, 15}, {SoundMidiDriverTypeDls, 0, 4, 4},
                 {SoundMidiDriverTypeDls, 0, 5, 0},  {SoundMidiDriverTypeDls, 0, 9, 4},
                 {SoundMidiDriverTypeDls, 1, 0, 5},  {SoundMidiDriverTypeDls, 1, 7, 7},
                 {SoundMidiDriverTypeDls, 2, 3, 13}, {SoundMidiDriverTypeDls, 2, 15, 10}};
    // With c = 5 for the DLS driver, channel 7 of player 1 gives 7 mod 5 + 5 = 7, and channel 15
    // of player 2 gives 0 + 10 = 10. On the General MIDI driver's one player the channels tried
    // stay as they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " player " << c.player << " channel " << int(c.channel));
        Driver d(c.type);
        d.start(c.player, Sequence({{0x00, static_cast<u8>(0x90 | c.channel), 60, 100}}));
        // Starting has already sent the channel volumes; without this they would be counted along
        // with the note.
        d.synth->sent.clear();
        d.render(64);
        // Fatal, since the next lines read the first element.
        ASSERT_EQ(d.synth->sent.size(), 1u);
        EXPECT_EQ(d.synth->sent[0].status, 0x90 | c.physical);
        EXPECT_EQ(d.synth->sent[0].data1, 60);
        EXPECT_EQ(d.synth->sent[0].data2, 100);
    }
}

TEST(MidiSoundDriverTest, StartSetsEachChannelsVolumeAtThePlayersLevel)
{
    // volume, master volume, volume scale, mode -> level 127 x y^1.5 (truncated).
    const struct
    {
        double volume, master, scale;
        SoundMode mode;
        int level;
    } cases[] = {{1.0, 1.0, 1.0, SoundModeDirect, 127}, {0.5, 1.0, 1.0, SoundModeDirect, 44},
                 {1.0, 0.5, 0.5, SoundModeDirect, 15},  {0.0, 1.0, 1.0, SoundModeDirect, 0},
                 {1.5, 1.0, 1.0, SoundModeDirect, 127}, {-1.0, 1.0, 1.0, SoundModeDirect, 0},
                 {1.0, 1.0, 1.0, SoundMode3d, 0}};
    // The three factors multiply to y: 0.5 x 0.5 = 0.25, 0.25^1.5 = 0.125, and 127 x 0.125 =
    // 15.875 becomes 15. Volume 0.5 alone gives 44.9, so 44. Volumes outside 0 to 1 end at the
    // nearer limit, and a player in 3-D mode gets level 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.master << " " << c.scale << " " << c.mode);
        Driver d(SoundMidiDriverTypeDls);
        // Both factors are set before the start, because the start itself sends the levels checked
        // below.
        d.driver->setMasterVolume(c.master);
        d.driver->setVolumeScale(c.scale);
        // The sequence has no events and nothing is rendered, so the volume messages can come from
        // the start alone.
        d.start(1, Sequence({}), c.volume, true, c.mode);
        // Player 1's five channels 5..9, and no other.
        for (u8 channel = 0; channel < 16; ++channel) {
            const std::vector<int> values = d.synth->controller(channel, 7);
            if (channel >= 5 && channel < 10) {
                // Comparing whole lists also proves that the level went out once and not twice.
                EXPECT_EQ(values, std::vector<int>({c.level})) << int(channel);
            } else {
                EXPECT_TRUE(values.empty()) << int(channel);
            }
        }
    }
}

TEST(MidiSoundDriverTest, ASequencesChannelVolumeIsScaledAndAVolumeChangeResendsIt)
{
    Driver d(SoundMidiDriverTypeGm);
    // The sequence sets channel 3's volume to 100 at its beginning. The note-off 96 ticks later
    // gives it a length, and looping keeps the player going for the steps below.
    PixSoundMidiPlayer* p = d.start(0, Sequence({{0x00, 0xb3, 7, 100}, {0x60, 0x83, 60, 0}}), 0.5, true);
    d.synth->sent.clear();
    d.render(64);
    // 100 x 44 / 127.
    EXPECT_EQ(d.synth->controller(3, 7), std::vector<int>({34}));
    d.synth->sent.clear();
    // From here to the check the list may gain one volume message a channel, whether setVolume or
    // the step sends it.
    p->setVolume(1.0);
    d.driver->step();
    // 100 x 127 / 127: the driver has kept the sequence's own 100 and not the scaled 34, from
    // which the old level could not be undone.
    EXPECT_EQ(d.synth->controller(3, 7), std::vector<int>({100}));
    // The sequence never set channel 0's volume, so it counts as full and gets the level itself.
    EXPECT_EQ(d.synth->controller(0, 7), std::vector<int>({127}));
    // An unchanged level sends nothing.
    d.synth->sent.clear();
    d.driver->step();
    EXPECT_TRUE(d.synth->sent.empty());
}

TEST(MidiSoundDriverTest, AnEndedSequenceStopsItsPlayerAndALoopingOnePlaysOn)
{
    TestLogCapture log(u"Sound");
    Driver d(SoundMidiDriverTypeDls);
    // A quarter note (0.5 s) long.
    const std::vector<u8> file = Sequence({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}});
    PixSoundMidiPlayer* once = d.start(0, file);
    // Players 0 and 2 use channels 0..4 and 10..14, so the same file can sound on both without the
    // two disturbing each other.
    PixSoundMidiPlayer* looping = d.start(2, file, 1.0, true);
    d.driver->step();
    EXPECT_EQ(once->playState(), SoundPlayStatePlaying);
    // One second, twice the length of the sequence: the first player is past its end and the
    // looping one has begun again.
    d.render(44100);
    // The states are read after a step, which follows the rendering that reached the end.
    d.driver->step();
    EXPECT_EQ(once->playState(), SoundPlayStateStopped);
    EXPECT_TRUE(log.has(u"Sequence done 0\n"));
    EXPECT_EQ(looping->playState(), SoundPlayStatePlaying);
    // Stopping ends the sound of the player's channels (10..14) at once.
    d.synth->sent.clear();
    looping->stop();
    // Controller 120 is MIDI's All Sound Off, which cuts notes without their release; a note-off
    // would let them fade.
    for (u8 channel = 10; channel < 15; ++channel)
        EXPECT_EQ(d.synth->controller(channel, 120), std::vector<int>({0})) << int(channel);
    d.synth->sent.clear();
    // Another second without a message: neither the ended player nor the stopped one goes on
    // sending events.
    d.render(44100);
    EXPECT_TRUE(d.synth->sent.empty());
}

TEST(MidiSoundDriverTest, OnlyStandardMidiFilesConvert)
{
    TestLogCapture log(u"Sound");
    Driver d(SoundMidiDriverTypeGm);
    const std::vector<u8> midi = Sequence({});
    // Ids count up from 1, and converting the same bytes again gives a new id, so each conversion
    // can be freed by itself.
    EXPECT_EQ(d.driver->convertMidi(midi.data(), static_cast<u32>(midi.size())), 1u);
    EXPECT_EQ(d.driver->convertMidi(midi.data(), static_cast<u32>(midi.size())), 2u);
    // An IFF file whose first form is XDIR, the catalogue that opens an XMIDI file. It is told
    // from other unusable data by a log line of its own.
    const std::vector<u8> xmidi = {'F', 'O', 'R', 'M', 0, 0, 0, 14, 'X', 'D', 'I', 'R', 'I', 'N', 'F', 'O', 0, 0, 0, 2, 1, 0};
    EXPECT_EQ(d.driver->convertMidi(xmidi.data(), static_cast<u32>(xmidi.size())), SoundMidiSequenceIdNull);
    EXPECT_TRUE(log.has(u"XMIDI sequences cannot be played here.\n"));
    // Removes the last three bytes of the end-of-track event, so the track header promises four
    // bytes where one is left.
    const std::vector<u8> cut(midi.begin(), midi.end() - 3);
    EXPECT_EQ(d.driver->convertMidi(cut.data(), static_cast<u32>(cut.size())), SoundMidiSequenceIdNull);
    EXPECT_EQ(d.driver->convertMidi(nullptr, 0), SoundMidiSequenceIdNull);
    // A freed sequence no longer plays: its player stops at the next step.
    d.driver->freeMidi(1);
    SoundMidiAttrDesc a;
    // Id 1 was freed above while id 2 still exists, so the lookup has to miss on the id and not on
    // an empty table.
    a.midiSequenceId = 1;
    d.driver->player(0)->setAttributes(a);
    d.driver->player(0)->play();
    d.driver->step();
    EXPECT_EQ(d.driver->player(0)->playState(), SoundPlayStateStopped);
}

TEST(MidiSoundDriverTest, InstrumentSetsByKindOfImage)
{
    const std::string dls = DlsTestImage();
    std::string mls = dls;
    // Bytes 8 to 11 of a RIFF file name its form. Replacing four characters with four leaves the
    // sizes and all other bytes as they were.
    mls.replace(8, 4, "MLS ");
    std::string wave = dls;
    wave.replace(8, 4, "WAVE");
    const char16_t* const loaderLine = u"dlsImageId_ was returned NULL\n";
    const char16_t* const mlsLine = u"Compressed MLS instrument sets cannot be played here.\n";
    // image, whether the loader accepts it, whether it reaches the loader, error status, line.
    const struct
    {
        const char* what;
        std::string image;
        bool loads;
        bool handedOver;
        u32 error;
        const char16_t* line;
    } cases[] = {
        {"DLS", dls, true, true, 0, nullptr},
        {"DLS the loader refuses", dls, false, true, 1, loaderLine},
        {"compressed MLS", mls, true, false, 1, mlsLine},
        {"another RIFF form", wave, true, false, 1, loaderLine},
        {"not RIFF", "MThd\0\0\0\6\0\0\0\1", true, false, 1, loaderLine},
        {"shorter than a RIFF header", dls.substr(0, 11), true, false, 1, loaderLine},
    };
    // The last image is 11 bytes long, one short of the 12 that the RIFF mark, the size and the
    // form take up, so the form can't be read in full.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log(u"Sound");
        Driver d(SoundMidiDriverTypeDls);
        d.synth->loads = c.loads;
        // A looping player would run on by itself, so finding it stopped below shows that loadDls
        // stopped it.
        PixSoundMidiPlayer* p = d.start(0, Sequence({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}}), 1.0, true);
        d.driver->loadDls(c.image.data(), static_cast<u32>(c.image.size()));
        // The players stop and the previous instruments go first.
        EXPECT_EQ(p->playState(), SoundPlayStateStopped);
        ASSERT_FALSE(d.synth->loaded.empty());
        // The removal comes before the new image is judged, so a refused set leaves no instruments
        // rather than the old ones.
        EXPECT_EQ(d.synth->loaded[0], "");
        EXPECT_EQ(d.synth->loaded.size(), c.handedOver ? 2u : 1u);
        // The size is tested again because the expectation above doesn't end the test when it
        // fails.
        if (c.handedOver && d.synth->loaded.size() == 2) {
            EXPECT_EQ(d.synth->loaded[1], c.image);
        }
        EXPECT_EQ(d.driver->errorStatus(), c.error);
        // One line at most.
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(c.line, 3));
        }
        // The two search texts together cover both possible lines, so this also catches the wrong
        // line appearing beside the right one.
        EXPECT_EQ(log.count(u"dlsImageId_") + log.count(u"cannot be played"), c.line != nullptr ? 1 : 0);
    }

    // No image only removes the instruments.
    Driver d(SoundMidiDriverTypeDls);
    d.driver->loadDls(nullptr, 0);
    EXPECT_EQ(d.synth->loaded, std::vector<std::string>({""}));
    EXPECT_EQ(d.driver->errorStatus(), 0u);
}

// $TMPDIR set to a folder of the test's own, restored afterwards.
class PrivateTmpdir
{
public:
    PrivateTmpdir()
    {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        // temp_directory_path reads TMPDIR itself, so the path is worked out before the variable
        // changes. The random number keeps test runs at the same time apart.
        folder_ = std::filesystem::temp_directory_path() / ("dls-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~PrivateTmpdir()
    {
        // An unset variable and an empty one both leave old_ empty, and both are restored as
        // unset.
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    bool empty() const { return std::filesystem::is_empty(folder_); }

private:
    std::filesystem::path folder_;
    std::string old_;
};

// The peak magnitude of frames frames of the driver's output.
int RenderedPeak(PoxMidiSoundDriver* driver, u32 frames)
{
    // Rendering also moves the sequence on, so a call whose result is dropped skips that many
    // frames.
    std::vector<s16> out(static_cast<size_t>(frames) * 2, 0);
    driver->renderAdd(out.data(), frames);
    return soundtest::Peak(out);
}

TEST(MidiSoundDriverTest, ALoadedInstrumentSetSoundsOnFluidSynthAndLeavesNoFileBehind)
{
    // Declared first and so destroyed last: the driver is gone before the folder is deleted and
    // TMPDIR goes back.
    PrivateTmpdir tmp;
    TestLogCapture log(u"Sound");
    std::string why;
    FluidMidiSynth* synth = NewEmptyFluidMidiSynth(&why);
    ASSERT_NE(synth, nullptr) << why;
    std::unique_ptr<PoxMidiSoundDriver> driver(NewMidiSoundDriver(SoundMidiDriverTypeDls, synth));
    // Program 0 on the sequence's channel 0, one held note.
    const std::vector<u8> file = Sequence({{0x00, 0xc0, 0x00}, {0x00, 0x90, 60, 100}, {0x83, 0x00, 0x80, 60, 0}});
    SoundMidiAttrDesc a;
    a.midiSequenceId = driver->convertMidi(file.data(), static_cast<u32>(file.size()));
    a.volume = 1.0;
    a.looping = true;
    ASSERT_NE(a.midiSequenceId, SoundMidiSequenceIdNull);

    // Without instruments the note is silent.
    driver->player(1)->setAttributes(a);
    driver->player(1)->play();
    EXPECT_EQ(RenderedPeak(driver.get(), 4096), 0);

    const std::string image = DlsTestImage();
    driver->loadDls(image.data(), static_cast<u32>(image.size()));
    EXPECT_EQ(driver->errorStatus(), 0u);
    EXPECT_EQ(log.count(u"dlsImageId_"), 0);
    EXPECT_TRUE(tmp.empty());
    // Loading stopped the player, so it is started again; its attributes still hold.
    driver->player(1)->play();
    // The note's wave (a square wave of amplitude 16,000) sounds once the attack has passed.
    RenderedPeak(driver.get(), 1024);
    EXPECT_GT(RenderedPeak(driver.get(), 4096), 500);

    // A damaged image is refused with the loader's line and leaves no instruments.
    const std::string damaged = image.substr(0, 200);
    driver->loadDls(damaged.data(), static_cast<u32>(damaged.size()));
    EXPECT_EQ(driver->errorStatus(), 1u);
    EXPECT_TRUE(log.has(u"dlsImageId_ was returned NULL\n", 3));
    EXPECT_TRUE(tmp.empty());
    // Silence here shows that the set loaded before has not survived the failed load.
    driver->player(1)->play();
    RenderedPeak(driver.get(), 1024);
    EXPECT_EQ(RenderedPeak(driver.get(), 4096), 0);
}

}  // namespace
