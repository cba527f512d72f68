// Sound files to playable records: the RIFF WAVE reader and Ogg Vorbis through libvorbisfile.
#include "SoundDriver/PlayableSoundFile.h"

#include "Os/OsChildProcess.h"
#include "SoundTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace soundtest;

// Builds small WAVE and Ogg Vorbis images, turns them into playable records and checks the
// records' format, rate and bytes. The WAVE images are put together in memory chunk by chunk; the
// Ogg one is encoded by oggenc and its expected samples come from oggdec, so that test needs both
// programs and a temporary directory. Images that cannot be used still give a record, which holds
// the image under its name. A log capture has to be in place before the holder below is built,
// because parsing and logging happen in its constructor.
struct Made
{
    // Mode 2 turns usable .wav and .ogg images into PCM; mode 1 keeps the image as a named file,
    // and mode 3 makes no record and leaves both outputs as they were.
    Made(const std::string& image, const char16_t* name, u32 mode = 2)
    {
        NewPlayableSoundFileFromFileImageAndName(image.data(), static_cast<u32>(image.size()), StringId(name), mode,
                                                 &record, &length);
    }
    ~Made() { FreePlayableSoundFile(record); }
    std::string data() const
    {
        // Needs a non-null record. The explicit length keeps zero bytes among the samples, where a
        // plain C string would end at the first one.
        return std::string(reinterpret_cast<const char*>(record->info.data), record->info.length);
    }
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
};

struct WaveCase
{
    const char* what;
    u32 channels;
    u32 bits;
    u32 rate;
    SoundPcmSampleFormat format;
};

TEST(PlayableSoundFileTest, WaveImagesBecomePcmRecordsOfTheirFormat)
{
    const WaveCase cases[] = {
        {"8-bit mono", 1, 8, 11025, SoundPcmSampleFormat8BitMono},
        {"16-bit mono", 1, 16, 22050, SoundPcmSampleFormat16BitMono},
        {"8-bit stereo", 2, 8, 8000, SoundPcmSampleFormat8BitStereo},
        {"16-bit stereo", 2, 16, 44100, SoundPcmSampleFormat16BitStereo},
    };
    // Eight bytes are a whole number of frames in each case: 8 for 8-bit mono, 4 for 16-bit mono
    // and 8-bit stereo, 2 for 16-bit stereo.
    const std::string samples = "\x01\x02\x03\x04\x05\x06\x07\x08";
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = Riff(Chunk("fmt ", FormatBody(c.channels, c.rate, c.bits)) + Chunk("data", samples));
        const Made made(image, u"sounds/click.wav");
        ASSERT_NE(made.record, nullptr);
        EXPECT_EQ(made.record->info.dataFormat, SoundSampleDataFormatPcmData);
        EXPECT_EQ(made.record->info.pcmFormat, c.format);
        EXPECT_EQ(made.record->info.sampleRate, c.rate);
        EXPECT_EQ(made.data(), samples);
        // The length counts the record's header and the 8 sample bytes; the RIFF and chunk headers
        // are not carried over.
        EXPECT_EQ(made.length, PlayableSoundFileHeaderSize + samples.size());
        // Header and samples lie in one block, so info.data is valid only until the record is
        // freed.
        EXPECT_EQ(made.record->info.data, reinterpret_cast<const u8*>(made.record) + PlayableSoundFileHeaderSize);
    }
}

TEST(PlayableSoundFileTest, OddSizedChunksArePaddedAndDataMayComeFirst)
{
    const std::string samples = "\x10\x20\x30\x40";
    // The 3-byte LIST chunk stands before "fmt ", so a reader that forgot its pad byte would look
    // for the format one byte too early.
    const std::string image = Riff(Chunk("data", samples) + Chunk("LIST", "abc") + Chunk("fmt ", FormatBody(1, 16000, 16)) +
                                   Chunk("junk", "x"));
    const Made made(image, u"a.WAV");
    EXPECT_EQ(made.record->info.dataFormat, SoundSampleDataFormatPcmData);
    EXPECT_EQ(made.record->info.sampleRate, 16000u);
    EXPECT_EQ(made.data(), samples);
}

struct BadWaveCase
{
    const char* what;
    std::string image;
    std::u16string why;
};

TEST(PlayableSoundFileTest, UnusableWaveImagesBecomeNamedSampleFilesWithALine)
{
    const std::string fmt = Chunk("fmt ", FormatBody(1, 22050, 16));
    std::string truncated = Riff(fmt + Chunk("data", "\x01\x02\x03\x04"));
    // The data chunk claims 4,096 bytes of the 4 there are; the RIFF size matches the image.
    truncated[truncated.size() - 8] = 0;
    // The image ends with the 4-byte little-endian chunk size and the 4 sample bytes, so size() -
    // 8 is the size's low byte and size() - 7 the next: 0x10 * 256 = 4,096.
    truncated[truncated.size() - 7] = 0x10;
    std::string riffTooLong = Riff(fmt + Chunk("data", "\x01\x02"));
    // Bytes 4 to 7 hold the little-endian RIFF size; 0x7f in the second one makes it at least 127
    // * 256 = 32,512.
    riffTooLong[5] = 0x7f;
    // The RIFX image is given its length of 12 because its zero bytes would otherwise end the
    // string early.
    const BadWaveCase cases[] = {
        {"no data chunk", Riff(fmt), u"no \"data\" chunk"},
        {"no fmt chunk", Riff(Chunk("data", "\x01\x02")), u"no \"fmt \" chunk"},
        {"a data chunk running past the image", truncated, u"a chunk runs past the end of the image"},
        {"a RIFF size past the image", riffTooLong, u"the RIFF chunk runs past the end of the image"},
        {"not RIFF", std::string("RIFX\x04\0\0\0WAVE", 12), u"not a RIFF WAVE image"},
        {"too short for a header", std::string("RIFF"), u"not a RIFF WAVE image"},
        {"compressed data", Riff(Chunk("fmt ", FormatBody(1, 22050, 4, 2)) + Chunk("data", "\x01\x02")), u"not PCM data"},
        {"24 bits", Riff(Chunk("fmt ", FormatBody(1, 22050, 24)) + Chunk("data", "\x01\x02\x03")),
         u"not 8 or 16 bits per sample"},
        {"six channels", Riff(Chunk("fmt ", FormatBody(6, 22050, 16)) + Chunk("data", std::string(12, 'x'))),
         u"not one or two channels"},
        {"a short format", Riff(Chunk("fmt ", "\x01\x00\x01\x00")), u"the \"fmt \" chunk is too short"},
    };
    for (const BadWaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log(u"Sound");
        const Made made(c.image, u"bad.wav");
        ASSERT_NE(made.record, nullptr);
        EXPECT_EQ(made.record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
        EXPECT_EQ(made.record->info.fileName, StringId(u"bad.wav"));
        EXPECT_EQ(made.data(), c.image) << "the image is kept whole behind the header";
        EXPECT_TRUE(log.has(u"Sound file bad.wav is not a usable WAVE file: " + c.why + u".\n", 3));
    }
}

TEST(PlayableSoundFileTest, ModeOneAndOtherExtensionsKeepTheImageAsANamedFile)
{
    const std::string wave = Wave16(1, 22050, {1, 2, 3});
    // The same image that mode 2 would turn into PCM shows that the mode alone decides here.
    const Made asNamed(wave, u"x.wav", 1);
    EXPECT_EQ(asNamed.record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    EXPECT_EQ(asNamed.data(), wave);
    const Made other(wave, u"x.mp3");
    EXPECT_EQ(other.record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    // The extension is what follows the first dot.
    const Made twoDots(wave, u"x.old.wav");
    EXPECT_EQ(twoDots.record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);

    PlayableSoundFile* none = nullptr;
    // Seven is a marker: it must still be there after the call, which shows that the output was
    // not written.
    u32 length = 7;
    NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(u"x.wav"), 3, &none,
                                             &length);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(length, 7u);
}

TEST(PlayableSoundFileTest, AnImageThatIsNotOggVorbisIsRefused)
{
    const std::string notOgg = Wave16(1, 22050, {1, 2, 3});
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    // The direct decoder reports failure by returning 1 and makes no record; falling back to a
    // named file is left to the call that takes a name.
    EXPECT_EQ(NewPcmPlayableSoundFileFromVorbisFileImage(notOgg.data(), static_cast<u32>(notOgg.size()), &record, &length),
              1u);
    EXPECT_EQ(record, nullptr);
    // "OggS" is the mark that starts an Ogg page, here with nothing behind it, so a right
    // beginning alone is not enough.
    EXPECT_EQ(NewPcmPlayableSoundFileFromVorbisFileImage("OggS", 4, &record, &length), 1u);

    TestLogCapture log(u"Sound");
    const Made named(notOgg, u"broken.ogg");
    EXPECT_EQ(named.record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    EXPECT_TRUE(log.has(u"Vorbis file failed to parse\n", 3));
}

// Runs a program with its arguments and waits (bounded) for its exit status.
int RunProgram(const std::vector<std::string>& args)
{
    int pid = 0;
    // A program that could not be started gives -1, as does one that runs over time, so callers
    // need only compare with 0.
    if (OsSpawnDetached(args, &pid) != 0)
        return -1;
    int status = -1;
    // 6,000 tries with 5 ms between them allow about 30 seconds.
    for (int i = 0; i < 6000; ++i) {
        if (OsTryReapChild(pid, &status))
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Past the limit the child is ended, so that a hung program does not outlive the test.
    OsEndChild(pid, 1000);
    return -1;
}

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, which the callers' later checks reject.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlayableSoundFileTest, AnOggVorbisImageDecodesToTheBytesOggdecGives)
{
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/zamta-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    // Declared as soon as the directory exists, because a failing ASSERT returns from the test and
    // only a destructor still removes the files then.
    struct Cleanup
    {
        std::filesystem::path dir;
        ~Cleanup() { std::filesystem::remove_all(dir); }
    } cleanup{dir};

    for (u32 channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        // Two tenths of a second of a 440 Hz tone (a 660 Hz one on the right).
        std::vector<s16> tone;
        for (u32 i = 0; i < 8820; ++i) {
            tone.push_back(static_cast<s16>(std::lrint(9000.0 * std::sin(2 * M_PI * 440.0 * i / 44100.0))));
            if (channels == 2)
                tone.push_back(static_cast<s16>(std::lrint(7000.0 * std::sin(2 * M_PI * 660.0 * i / 44100.0))));
        }
        const std::filesystem::path wav = dir / "tone.wav";
        const std::filesystem::path ogg = dir / "tone.ogg";
        const std::filesystem::path decoded = dir / "decoded.wav";
        {
            // The inner block closes the stream, so the whole file is on disk before oggenc opens
            // it.
            std::ofstream out(wav, std::ios::binary);
            out << Wave16(channels, 44100, tone);
        }
        ASSERT_EQ(RunProgram({"oggenc", "-Q", "-o", ogg.string(), wav.string()}), 0) << "oggenc (vorbis-tools) runs";
        ASSERT_EQ(RunProgram({"oggdec", "-Q", "-o", decoded.string(), ogg.string()}), 0) << "oggdec (vorbis-tools) runs";
        const std::string image = ReadAll(ogg);
        const std::string reference = ReadAll(decoded);
        WaveImage expected;
        const WChar* why = u"";
        ASSERT_TRUE(ReadWaveImage(reference.data(), static_cast<u32>(reference.size()), &expected, &why));

        // The directories in the name have no dot, so the first dot is the one before "ogg".
        const Made made(image, u"uisounds/0/generic/tone.ogg");
        ASSERT_EQ(made.record->info.dataFormat, SoundSampleDataFormatPcmData);
        EXPECT_EQ(made.record->info.pcmFormat, channels == 1 ? SoundPcmSampleFormat16BitMono : SoundPcmSampleFormat16BitStereo);
        EXPECT_EQ(made.record->info.sampleRate, 44100u);
        EXPECT_EQ(made.data(), std::string(reinterpret_cast<const char*>(expected.data), expected.dataLength));
        // tone counts the samples of both channels, each 2 bytes: 8,820 * 2 = 17,640 bytes for
        // mono and 35,280 for stereo.
        EXPECT_EQ(made.record->info.length, tone.size() * 2);
    }
}

}  // namespace
