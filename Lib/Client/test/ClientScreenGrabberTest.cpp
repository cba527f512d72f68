// The screen grabber: published while it operates, the album folder from the registry, photo sizes
// and their preference, file names from the Greenwich time, signed JPEG files, and movies of the
// painted frames.
#include "Client/ClientScreenGrabber.h"

#include "Client/ClientViewportSize.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsRegistry.h"

#include "FakeClientPreferences.h"
#include "TestLogCapture.h"

#include "RunTool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs a real ClientScreenGrabber against a temporary directory that holds both the registry store
// and the photo album. The fixture redirects the registry first, because a grabber reads its album
// folder from there when it starts operating. Tests then act through the grabber's screenGrabber()
// interface and check log lines, stored values or the bytes of the files. Movie tests pass fake
// paint contexts to addMovieFrame between startMovie and the stop, then read the AVI back by
// offset or through ffprobe. Wide and Narrow convert unit by unit, so they suit ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Returns the whole file as bytes. A file that cannot be opened gives an empty vector, so callers
// that index the result check its size or contents first where that matters.
std::vector<u8> Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian number, the byte order of RIFF files: bytes 30 00 00 00 (hex) give 48.
// There is no bounds check, so at + 3 must lie inside b.
u32 At32(const std::vector<u8>& b, size_t at)
{
    return u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}

// The four bytes at the offset must exist, since the range is not checked.
std::string Tag(const std::vector<u8>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

class ClientScreenGrabberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name keeps the directories of different tests apart.
        dir = fs::temp_directory_path() / ("zamta-grabber-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left under the same name if it ended before
        // TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir / "registry");
        fs::create_directories(dir / "album");
        OsRegistrySetLocations((dir / "registry").c_str(), nullptr);
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
    }
    void TearDown() override
    {
        // Each test has to delete its grabber before this point, because the grabber was given
        // this environment.
        henv->deleteMe();
        // The registry location outlives a single test, so it is reset before its directory is
        // removed.
        OsRegistrySetLocations(nullptr, nullptr);
        fs::remove_all(dir);
    }
    // Must be called before operating() for the new grabber to see the folder. The return type is
    // void because ASSERT_EQ leaves the function without a value.
    void storeFolder(const std::string& folder)
    {
        // The size counts the terminating zero: a folder of 10 characters is stored as 11 bytes.
        ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\ZamtaCam\\",
                                     "PhotoAlbumFolder", OsRegistryTypeString, folder.c_str(),
                                     static_cast<u32>(folder.size() + 1)),
                  OsRegistryOk);
    }
    // The environment is set before the mode changes, since going into operation publishes the
    // grabber there. The caller must end it with deleteMe.
    ClientScreenGrabber* operating()
    {
        ClientScreenGrabber* grabber = NewClientScreenGrabber();
        grabber->setEnvironment(env);
        grabber->setRunMode(RunModeOperating);
        return grabber;
    }

    fs::path dir;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
};

TEST_F(ClientScreenGrabberTest, PublishedWhileOperatingWithTheAlbumFolderFromTheRegistry)
{
    const std::string album = (dir / "album").string();
    storeFolder(album);
    ClientScreenGrabber* grabber = NewClientScreenGrabber();
    grabber->setEnvironment(env);
    // Having an environment is not enough to be published; the lookup stays null until the mode
    // changes.
    EXPECT_EQ(grabber->runMode(), RunModeFrozen);
    EXPECT_EQ(GetClientScreenGrabber(env), nullptr);
    grabber->setRunMode(RunModeOperating);
    EXPECT_EQ(GetClientScreenGrabber(env), grabber->screenGrabber());
    EXPECT_EQ(Narrow(grabber->photoAlbumFolder()), album);
    grabber->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientScreenGrabber(env), nullptr);
    grabber->deleteMe();

    // Without the value the folder stays empty, and the line says so.
    ASSERT_EQ(OsRegistryDeleteValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\ZamtaCam\\",
                                    "PhotoAlbumFolder"),
              OsRegistryOk);
    // The capture starts before operating() because the line is logged while the grabber starts.
    TestLogCapture log(u"Client");
    grabber = operating();
    EXPECT_TRUE(grabber->photoAlbumFolder().empty());
    EXPECT_TRUE(log.contains("ClientScreenGrabber unable to load dirname from registry"));
    grabber->deleteMe();
}

TEST_F(ClientScreenGrabberTest, PhotoSizesAndTheirPreference)
{
    ClientScreenGrabber* grabber = operating();
    PixClientScreenGrabber* face = grabber->screenGrabber();
    const char* names[] = {"Screen Size", "800 x 600", "640 x 480", "320 x 240", "160 x 120", "Unknown"};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(Narrow(face->photoSizeName(i)), names[i]) << i;
    // An index far outside the table gives the same name as the first one past its end, rather
    // than failing.
    EXPECT_EQ(Narrow(face->photoSizeName(77)), "Unknown");
    EXPECT_EQ(face->photoSizeIndex(), 0u);

    FakeClientPreferences preferences;
    // Preferences hold text, and the stored "3" is taken over as soon as they are attached.
    preferences.values["ClientScreenPhotoSizeIndex"] = "3";
    grabber->setPreferences(&preferences);
    EXPECT_EQ(face->photoSizeIndex(), 3u);
    face->setPhotoSizeIndex(5);  // beyond the table: ignored
    EXPECT_EQ(face->photoSizeIndex(), 3u);
    // Neither loading the index nor refusing a bad one writes a preference.
    EXPECT_TRUE(preferences.writes.empty());
    face->setPhotoSizeIndex(4);
    EXPECT_EQ(face->photoSizeIndex(), 4u);
    EXPECT_EQ(preferences.writes, std::vector<std::string>{"ClientScreenPhotoSizeIndex=4"});
    // Without preferences the index still changes, but in memory only.
    grabber->setPreferences(nullptr);
    face->setPhotoSizeIndex(1);
    EXPECT_EQ(face->photoSizeIndex(), 1u);
    grabber->deleteMe();
}

TEST_F(ClientScreenGrabberTest, FileNamesCarryTheGreenwichTimeAndACounterWithinOneSecond)
{
    const std::string album = (dir / "album").string();
    storeFolder(album);
    // The optional last group is the counter that tells names of the same second apart.
    const std::regex pattern(album + "/Zamta_Pilot_(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d)-(\\d\\d)-(\\d\\d)(-\\d+)?\\.jpg");
    // A fresh grabber each try, so that no name of an earlier try counts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClientScreenGrabber* grabber = operating();
        grabber->setAvatar(7, u"Pilot");
        // The precise clock (time() may lag it by a tick).
        auto seconds = [] {
            return std::chrono::system_clock::to_time_t(
                std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
        };
        // If the clock shows the same second before and after the three calls, all of them fell
        // within it and must share one time text.
        const std::time_t before = seconds();
        const std::string first = Narrow(grabber->makeFileName(u".jpg"));
        const std::string second = Narrow(grabber->makeFileName(u".jpg"));
        const std::string third = Narrow(grabber->makeFileName(u".jpg"));
        const std::time_t after = seconds();
        grabber->deleteMe();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(first, m, pattern)) << first;
        if (after != before)
            continue;  // a second went by: the names may not share their time text
        std::tm utc{};
        // The names use Greenwich time, so the expected text must not come from the local zone.
        gmtime_r(&before, &utc);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H-%M-%S", &utc);
        const std::string stem = album + "/Zamta_Pilot_" + expected;
        EXPECT_EQ(first, stem + ".jpg");
        // The first name has no counter; the second starts at 1.
        EXPECT_EQ(second, stem + "-1.jpg");
        EXPECT_EQ(third, stem + "-2.jpg");
        return;
    }
    // Reached only when a second boundary was crossed in all five tries.
    FAIL() << "no three names within one second";
}

TEST_F(ClientScreenGrabberTest, APhotoWithDefaultsWaitsForTheFolderAndTakesItsSizeAndSettings)
{
    // The viewport size is global state, so it is kept here and put back at the end of the test.
    const unsigned viewportWidth = ViewportClientAreaWidth(), viewportHeight = ViewportClientAreaHeight();
    // 1024 x 700 is not in the size table, so seeing it in the log proves that the size came from
    // the viewport.
    SetViewportClientAreaWidth(1024);
    SetViewportClientAreaHeight(700);
    ClientScreenGrabber* grabber = operating();
    grabber->setAvatar(7, u"Pilot");
    PixClientScreenGrabber* face = grabber->screenGrabber();
    TestLogCapture log(u"Client");
    // No album folder: nothing is taken, the photo waits for the folder dialog.
    EXPECT_FALSE(face->captureScreenToFileUsingAllDefaults(nullptr));
    // An attempted capture logs a line with these words even when it fails, so their absence shows
    // that none was tried.
    EXPECT_FALSE(log.contains("captureScreenToFile was"));

    // The chosen folder is kept in the registry, and the waiting photo is taken (the scene
    // renderer is missing here, so it fails with its line) at the viewport's size (size 0),
    // quality 90, as JPEG.
    const std::string album = (dir / "album").string();
    // Calls the listener directly, as the folder dialog would when the user has chosen.
    grabber->folderListener()->onDirNameRequestCompleted(Wide(album).c_str());
    EXPECT_EQ(Narrow(grabber->photoAlbumFolder()), album);
    char stored[512] = {};
    // Holds the buffer's capacity on the way in.
    u32 size = sizeof stored;
    ASSERT_EQ(OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\ZamtaCam\\",
                                   "PhotoAlbumFolder", nullptr, stored, &size),
              OsRegistryOk);
    EXPECT_EQ(std::string(stored), album);
    const std::regex taken("captureScreenToFile was unsuccessful in renderSceneIntoGraster\\(1024x700, 90%, '" + album +
                           "/Zamta_Pilot_[-0-9 ]+\\.jpg'\\)\n");
    std::vector<std::string> lines;
    for (const auto& line : log.lines)
        lines.push_back(Narrow(line.message));
    // Other lines may share the log channel. With those removed, a count of one proves that the
    // waiting photo was tried exactly once.
    std::erase_if(lines, [](const std::string& line) { return line.find("captureScreenToFile") == std::string::npos; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], taken)) << lines[0];

    // Each size of the table, the PNG setting, a quality outside 1 to 100, and the name handed out.
    EnvSetInteger(env, StringId(u"ZamtaCamUsePng"), 1);
    // Quality 0 is out of range and is replaced by 100, not by the default of 90, as the "100%" in
    // the expected line shows.
    EnvSetInteger(env, StringId(u"ZamtaCamPhotoQuality"), 0);
    // Entry 0 is null because that index means the viewport's size, already tested above; the loop
    // starts at 1.
    const char* sizes[] = {nullptr, "800x600", "640x480", "320x240", "160x120"};
    for (u32 index = 1; index <= 4; ++index) {
        // Drops the lines of the previous size so that they cannot satisfy this pass.
        log.lines.clear();
        face->setPhotoSizeIndex(index);
        WChar* name = nullptr;
        // The name is handed out even though the capture fails, and the caller then owns it.
        EXPECT_FALSE(face->captureScreenToFileUsingAllDefaults(&name));
        ASSERT_NE(name, nullptr);
        const std::string given = Narrow(name);
        // The name is an array, so it needs delete[].
        delete[] name;
        EXPECT_TRUE(std::regex_match(given, std::regex(album + "/Zamta_Pilot_[-0-9 ]+\\.png"))) << given;
        EXPECT_TRUE(log.contains("renderSceneIntoGraster(" + std::string(sizes[index]) + ", 100%, '" + given + "')"))
            << index;
        EXPECT_TRUE(log.contains("ClientScreenGrabber::captureScreenToFileUsingAllDefaults ppFileName 0x"));
    }

    // A cancelled dialog takes nothing.
    grabber->folderListener()->onDirNameRequestCompleted(u"");
    EXPECT_EQ(Narrow(grabber->photoAlbumFolder()), album);
    grabber->deleteMe();
    SetViewportClientAreaWidth(viewportWidth);
    SetViewportClientAreaHeight(viewportHeight);
}

TEST_F(ClientScreenGrabberTest, ASignedJpegCarriesTheAvatarDigestAfterItsFirstSegment)
{
    // A JFIF start (APP0 of 16 bytes) and eight more bytes whose sum is 953.
    const std::vector<u8> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    // Only these bytes, after the APP0 segment, enter the sum: 255 + 219 + 0 + 4 + 1 + 2 + 255 +
    // 217 = 953.
    const std::vector<u8> rest = {0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02, 0xFF, 0xD9};
    const fs::path photo = dir / "album" / "photo.jpg";
    {
        std::ofstream out(photo, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }
    s32 sum = 0;
    // The id has a bit above the low 32. The digest text "Pilot7953" is the name, then 7, then the
    // sum, so only the low half of the id is used.
    ASSERT_TRUE(ClientSignJpegFile(Wide(photo.string()).c_str(), u"Pilot", 0x100000007ull, &sum));
    EXPECT_EQ(sum, 953);
    // MD5 of "Pilot7953" (RFC 1321), as Python's hashlib gives it.
    const std::vector<u8> digest = {0x11, 0x63, 0x7c, 0xe2, 0x8c, 0x2d, 0x05, 0xad,
                                    0xdc, 0x52, 0x8e, 0xe3, 0x5f, 0x90, 0xe4, 0x01};
    std::vector<u8> expected = head;
    // The length 0x18 is 24: two bytes for the length itself, six for the "ZAMT" tag with its
    // zeros, and sixteen for the digest.
    const std::vector<u8> segment = {0xFF, 0xE0, 0x00, 0x18, 'Z', 'A', 'M', 'T', 0x00, 0x00};
    expected.insert(expected.end(), segment.begin(), segment.end());
    expected.insert(expected.end(), digest.begin(), digest.end());
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Read(photo), expected);
    // The signed copy is built in a temporary file, which must be gone once it has replaced the
    // photo.
    EXPECT_FALSE(fs::exists(dir / "album" / "photo.jpg.tmp"));

    // However long the path, the signed copy is written beside it under its full name and then
    // takes its place: nothing lands under a cut name.
    const fs::path deep = dir / "album" / (std::string(150, 'd') + ".jpg");
    ASSERT_GT(deep.string().size(), 192u);
    fs::copy_file(photo, deep);
    // The photo copied here is already signed, but its first 20 bytes are unchanged. Cutting back
    // to them and appending the rest recreates the unsigned file, so the same expected bytes
    // apply.
    fs::resize_file(deep, head.size());
    {
        std::ofstream out(deep, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }
    // The sum is optional, and a null pointer skips it.
    ASSERT_TRUE(ClientSignJpegFile(Wide(deep.string()).c_str(), u"Pilot", 0x100000007ull, nullptr));
    EXPECT_EQ(Read(deep), expected);
    // Two entries, the short and the long photo, show that no temporary or shortened name was left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "album"), fs::directory_iterator()), 2);

    // A file that does not start with an APP0 segment is left as it was.
    const fs::path png = dir / "album" / "photo.png";
    const std::vector<u8> notJpeg = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    {
        std::ofstream out(png, std::ios::binary);
        out.write(reinterpret_cast<const char*>(notJpeg.data()), static_cast<std::streamsize>(notJpeg.size()));
    }
    TestLogCapture log(u"Client");
    EXPECT_FALSE(ClientSignJpegFile(Wide(png.string()).c_str(), u"Pilot", 7, nullptr));
    EXPECT_TRUE(log.contains("Invalid JPEG header"));
    // A refused file must keep its exact bytes.
    EXPECT_EQ(Read(png), notJpeg);
    EXPECT_FALSE(ClientSignJpegFile(Wide((dir / "album" / "missing.jpg").string()).c_str(), u"Pilot", 7, nullptr));
    EXPECT_TRUE(log.contains("Could not open snapshot file: "));
}

// A 40 x 30 picture: the left half red, the right half blue.
class Picture final : public PiUiPaintContext
{
public:
    int width() override { return 40; }
    int height() override { return 30; }
    // The stride counts pixels, not bytes, because it is added to a u32 pointer. Colours are
    // 0xRRGGBB.
    bool readPicture(u32* pixels, int stride) override
    {
        if (!readable)
            return false;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                pixels[y * stride + x] = x < 20 ? 0xFF0000 : 0x0000FF;
        return true;
    }
    void fillEllipse(int left, int top, int right, int bottom, u32 rgb) override
    {
        char text[64];
        // Keeps the box and the colour in one text, such as "10,10,30,30 FF0000", so a test can
        // compare whole marks.
        std::snprintf(text, sizeof text, "%d,%d,%d,%d %06X", left, top, right, bottom, rgb);
        marks.push_back(text);
    }
    bool readable = true;
    std::vector<std::string> marks;
};

// The mark shows in odd seconds. The fractions matter: cutting them off gives an odd and an even
// second, while rounding would turn the 0.75 of EvenSecond into the next, odd second and draw a
// mark.
double OddSecond() { return 1234567891.25; }
double EvenSecond() { return 1234567890.75; }

TEST_F(ClientScreenGrabberTest, WhileRecordingTheShownPictureBlinksARedMark)
{
    ClientScreenGrabber* grabber = operating();
    PixClientScreenGrabber* face = grabber->screenGrabber();
    Picture picture;
    // The clock is fixed, so the blink does not depend on when the test runs.
    grabber->setClock(OddSecond);
    face->addMovieFrame(&picture);  // not recording: no mark
    EXPECT_TRUE(picture.marks.empty());
    face->startMovie(Wide((dir / "album" / "marked.avi").string()).c_str());
    for (int i = 0; i < 3; ++i)
        face->addMovieFrame(&picture);  // every painted frame, taken or not
    // The mark fills a box of 20 by 20 pixels, 10 from the left and top edges, once for each
    // painted frame.
    EXPECT_EQ(picture.marks, std::vector<std::string>(3, "10,10,30,30 FF0000"));
    grabber->setClock(EvenSecond);
    face->addMovieFrame(&picture);
    EXPECT_EQ(picture.marks.size(), 3u);
    face->stopMovie();
    // Back in an odd second, the missing mark can only be due to the movie having stopped.
    grabber->setClock(OddSecond);
    face->addMovieFrame(&picture);
    EXPECT_EQ(picture.marks.size(), 3u);
    grabber->deleteMe();
}

TEST_F(ClientScreenGrabberTest, AMovieTakesEveryFrameSkipthPaintedFrameAsAnUncompressedAviFrame)
{
    EnvSetInteger(env, StringId(u"ZamtaMovieCodec"), 0);  // no compressor
    // With a skip of 2, the six readable paints below give three frames.
    EnvSetInteger(env, StringId(u"ZamtaMovieFrameSkip"), 2);
    EnvSetInteger(env, StringId(u"ZamtaMovieImageScale"), 50);
    ClientScreenGrabber* grabber = operating();
    PixClientScreenGrabber* face = grabber->screenGrabber();
    const fs::path movie = dir / "album" / "movie.avi";
    face->startMovie(Wide(movie.string()).c_str());
    EXPECT_TRUE(face->isRecordingMovie());
    Picture picture;
    for (int i = 0; i < 6; ++i)
        face->addMovieFrame(&picture);
    picture.readable = false;  // a frame without a picture adds nothing
    // One of these two paints is due to be taken. Its picture cannot be read, so the frame count
    // stays at 3.
    face->addMovieFrame(&picture);
    face->addMovieFrame(&picture);
    face->stopMovie();
    EXPECT_FALSE(face->isRecordingMovie());

    const std::vector<u8> avi = Read(movie);
    // The header checks below index fixed offsets up to 224, so a shorter file must stop the test
    // here.
    ASSERT_GT(avi.size(), 240u);
    EXPECT_EQ(Tag(avi, 0), "RIFF");
    // A RIFF size leaves out the eight bytes of its own tag and size field.
    EXPECT_EQ(At32(avi, 4), avi.size() - 8);
    EXPECT_EQ(Tag(avi, 8), "AVI ");
    EXPECT_EQ(Tag(avi, 12), "LIST");
    EXPECT_EQ(Tag(avi, 20), "hdrl");
    EXPECT_EQ(Tag(avi, 24), "avih");
    // 2 / 30 of a second is 66666.67 microseconds, cut to a whole number.
    EXPECT_EQ(At32(avi, 32), 66666u);  // two thirtieths of a second per frame
    EXPECT_EQ(At32(avi, 48), 3u);      // frames
    EXPECT_EQ(At32(avi, 56), 1u);      // streams
    EXPECT_EQ(At32(avi, 64), 20u);     // half of 40 x 30
    EXPECT_EQ(At32(avi, 68), 15u);
    EXPECT_EQ(Tag(avi, 100), "strh");
    EXPECT_EQ(Tag(avi, 108), "vids");
    // Rate divided by scale gives the speed: 30 / 2 is 15 frames a second.
    EXPECT_EQ(At32(avi, 128), 2u);   // scale: the frame skip
    EXPECT_EQ(At32(avi, 132), 30u);  // rate
    EXPECT_EQ(At32(avi, 140), 3u);   // length
    EXPECT_EQ(At32(avi, 148), 7500u);  // quality 75 x 100
    EXPECT_EQ(Tag(avi, 164), "strf");
    EXPECT_EQ(At32(avi, 176), 20u);
    EXPECT_EQ(At32(avi, 180), 15u);  // positive: rows bottom-up
    EXPECT_EQ(avi[186], 24);         // bits per pixel
    EXPECT_EQ(Tag(avi, 212), "LIST");
    EXPECT_EQ(Tag(avi, 220), "movi");
    // Three frame chunks of 15 rows of 60 bytes, then the index.
    const size_t frameBytes = 60 * 15;
    for (int f = 0; f < 3; ++f) {
        // Each chunk has an 8-byte header before its 900 bytes, so the chunks start at 224, 1132
        // and 2040.
        const size_t chunk = 224 + f * (8 + frameBytes);
        EXPECT_EQ(Tag(avi, chunk), "00db") << f;
        EXPECT_EQ(At32(avi, chunk + 4), frameBytes);
        // The top row is stored last: red on the left, blue on the right, as blue, green, red.
        const size_t top = chunk + 8 + 14 * 60;
        EXPECT_EQ((std::vector<u8>{avi[top], avi[top + 1], avi[top + 2]}), (std::vector<u8>{0, 0, 0xFF}));
        // The last pixel of a 60-byte row starts at byte 57.
        EXPECT_EQ((std::vector<u8>{avi[top + 57], avi[top + 58], avi[top + 59]}), (std::vector<u8>{0xFF, 0, 0}));
    }
    // Three chunks of 908 bytes after offset 224 put the index at 2948.
    const size_t index = 224 + 3 * (8 + frameBytes);
    // The list size counts from the "movi" tag at 220, giving 2728.
    EXPECT_EQ(At32(avi, 216), index - 220);  // the movie list's size
    EXPECT_EQ(Tag(avi, index), "idx1");
    // Each of the three index entries takes 16 bytes.
    EXPECT_EQ(At32(avi, index + 4), 48u);
    EXPECT_EQ(Tag(avi, index + 8), "00db");
    // This flag marks a key frame, which an uncompressed frame is because it needs no other frame
    // to decode.
    EXPECT_EQ(At32(avi, index + 12), 0x10u);
    EXPECT_EQ(At32(avi, index + 16), 4u);  // from the "movi" tag
    EXPECT_EQ(At32(avi, index + 20), frameBytes);
    // Nothing may follow the index, so the file ends at 2948 + 56 = 3004 bytes.
    EXPECT_EQ(index + 8 + 48, avi.size());

    // A frame skip of 0 counts as 1: every painted frame is taken.
    EnvSetInteger(env, StringId(u"ZamtaMovieFrameSkip"), 0);
    const fs::path every = dir / "album" / "every.avi";
    face->startMovie(Wide(every.string()).c_str());
    picture.readable = true;
    for (int i = 0; i < 4; ++i)
        face->addMovieFrame(&picture);
    grabber->setRunMode(RunModeFrozen);  // stopping ends the movie
    EXPECT_FALSE(face->isRecordingMovie());
    // The frame count in the header is right although stopMovie was never called, so freezing
    // finishes the file properly.
    EXPECT_EQ(At32(Read(every), 48), 4u);
    grabber->deleteMe();
}

// What ffprobe says of the movie's first video stream ("key=value" lines); empty when it fails.
std::string Probe(const fs::path& movie, const fs::path& out)
{
    // With -count_frames, ffprobe decodes the stream and counts what it reads, so the result does
    // not rest on the frame count in the header.
    std::vector<std::string> arguments = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                          "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                          "-of", "default=noprint_wrappers=1", movie.string()};
    if (!RunTool(arguments, out))
        return {};
    const std::vector<u8> text = Read(out);
    return std::string(text.begin(), text.end());
}

// A 64 x 48 picture whose left half is red on even frames and green on odd ones.
class ChangingPicture final : public PiUiPaintContext
{
public:
    int width() override { return 64; }
    int height() override { return 48; }
    bool readPicture(u32* pixels, int stride) override
    {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels[y * stride + x] = x >= 32 ? 0x0000FF : (frame % 2 ? 0x00FF00 : 0xFF0000);
        // Advances on each read, so successive pictures differ and the compressor does not receive
        // one still image.
        ++frame;
        return true;
    }
    void fillEllipse(int, int, int, int, u32) override {}
    int frame = 0;
};

TEST_F(ClientScreenGrabberTest, PresetCompressorsRecordMjpegMoviesThatFfprobeReads)
{
    struct Case
    {
        int codec;  // absent: the default, 1
        int frameSkip;
        int scale;
        int frames;
        const char* expected;
    };
    // In the second case 30 paints with a skip of 3 give 10 frames at 30 / 3 = 10 a second, and
    // scale 50 halves 64 x 48 to 32 x 24.
    const Case cases[] = {
        {-1, 1, 100, 30, "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=30/1\nnb_read_frames=30\n"},
        {2, 3, 50, 10, "codec_name=mjpeg\nwidth=32\nheight=24\nr_frame_rate=10/1\nnb_read_frames=10\n"},
        {0, 1, 100, 30, "codec_name=rawvideo\nwidth=64\nheight=48\nr_frame_rate=30/1\nnb_read_frames=30\n"},
    };
    for (const Case& c : cases) {
        // The environment lasts for the whole test and a codec once set stays set, so the case
        // that relies on the default has to come first.
        if (c.codec >= 0)
            EnvSetInteger(env, StringId(u"ZamtaMovieCodec"), c.codec);
        EnvSetInteger(env, StringId(u"ZamtaMovieFrameSkip"), c.frameSkip);
        EnvSetInteger(env, StringId(u"ZamtaMovieImageScale"), c.scale);
        TestLogCapture log(u"Client");
        ClientScreenGrabber* grabber = operating();
        PixClientScreenGrabber* face = grabber->screenGrabber();
        const fs::path movie = dir / "album" / ("codec" + std::to_string(c.codec) + ".avi");
        face->startMovie(Wide(movie.string()).c_str());
        ChangingPicture picture;
        // Paints enough pictures for the skip to leave exactly c.frames of them.
        for (int i = 0; i < c.frames * c.frameSkip; ++i)
            face->addMovieFrame(&picture);
        face->stopMovie();
        grabber->deleteMe();
        EXPECT_EQ(Probe(movie, dir / "probe.txt"), c.expected) << c.codec;
        const int codec = c.codec < 0 ? 1 : c.codec;
        // Codecs 1 and 2 both fall back to MJPEG and say so. Codec 0 asks for no compressor, so
        // the line must be absent.
        EXPECT_EQ(log.contains("ClientScreenGrabber::startMovie codec " + std::to_string(codec) +
                               " is not available, writing MJPEG frames"),
                  codec != 0);
        if (codec == 0)
            continue;
        // The first frame chunk holds a JPEG picture.
        const std::vector<u8> avi = Read(movie);
        // Compressed frames use the "00dc" tag, where uncompressed ones use "00db".
        const u8 first[] = {'0', '0', 'd', 'c'};
        const auto chunk = std::search(avi.begin(), avi.end(), std::begin(first), std::end(first));
        ASSERT_NE(chunk, avi.end());
        // The tag and the size take eight bytes; the picture then opens with the JPEG start marker
        // FF D8.
        EXPECT_EQ(chunk[8], 0xFF);
        EXPECT_EQ(chunk[9], 0xD8);
    }
}

TEST(ClientFileNamePart, ServerNamesLoseSeparatorsControlsAndLeadingDots)
{
    // Only leading dots go: "x.y." keeps its own, and "../etc" becomes "_etc". The name with an
    // embedded zero is given a length, since the literal would otherwise end after "a". Letters
    // outside ASCII stay, and an empty name stays empty.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Pilot", u"Pilot"},         {u"a/b", u"a_b"},     {u"a\\b", u"a_b"},  {u"..hidden", u"hidden"},
        {u"x.y.", u"x.y."},           {u"tab\tend", u"tab_end"}, {u"del\x7f", u"del_"}, {u"", u""},
        {u"../etc", u"_etc"},         {std::u16string(u"a\0b", 3), u"a_b"}, {u"Zo\u00eb", u"Zo\u00eb"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ClientFileNamePart(name), expected) << Narrow(name);
}

}  // namespace
