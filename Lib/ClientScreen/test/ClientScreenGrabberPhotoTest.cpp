// Photos of the scene on Mesa's llvmpipe: a scene renderer that draws the reference scene into the
// grabber's off-screen target, saved as signed JPEG or as PNG, their names, the click, the wait
// for the album folder, the avatar's position file, and MJPEG movies read back by ffprobe.
#include "Client/ClientScreenGrabber.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gra/GraImageFile.h"
#include "Os/OsRegistry.h"
#include "EventApi/PoEventScheduler.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Viewer/PixViewer.h"

#include "NullSoundManager3.h"
#include "RecordingNativeDesktop.h"
#include "RenReferenceRig.h"
#include "RunTool.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rig's window and the photos share this size, which lets the picture tests compare them pixel
// by pixel.
constexpr int W = 160, H = 120;

// Converts unit by unit with no UTF decoding, as Narrow does the other way, so both suit the ASCII
// names and paths used here.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// the content.
std::vector<u8> Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary PPM (djpeg's output) as RGB bytes; empty when it is not one.
std::vector<u8> ReadPpm(const fs::path& path, int* width, int* height)
{
    const std::vector<u8> bytes = Read(path);
    // The header is short, so 32 bytes are enough to parse it as text without running a stream
    // over the whole picture.
    std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 32));
    std::istringstream in(head);
    std::string magic;
    int max = 0;
    in >> magic >> *width >> *height >> max;
    if (magic != "P6" || max != 255)
        return {};
    // The position after the maximum value, plus the one whitespace byte that ends a PPM header.
    // For "P6\n160 120\n255\n" reading stops at 14, so the pixels start at 15.
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    return std::vector<u8>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

// MD5 by OpenSSL, as lower-case hex.
std::vector<u8> OpensslMd5(const std::string& text)
{
    // The buffer has room for OpenSSL's largest digest; just the bytes it reports as used are
    // returned, 16 raw ones for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return std::vector<u8>(digest, digest + size);
}

// Draws the reference scene into whatever target it is handed.
class ReferenceSceneRenderer final : public PixRenSceneRenderer
{
public:
    bool renderScene(PixRenderSystem*, double) override { return false; }
    bool renderSceneTo(PixViewerRenderTarget* target, void* argument, double) override
    {
        // A target that is missing or fails to begin is left without endTarget and without
        // counting a frame, so frames tells how many pictures were really drawn.
        if (target == nullptr || target->beginTarget(argument) != 0)
            return false;
        if (plain)
            system->view()->clearColorAndDepth(0x336699);
        else
            DrawRenReferenceScene(*scene, system, context, texture);
        target->endTarget();
        ++frames;
        return true;
    }
    void notifyShownViewables() override {}

    // All four pointers are borrowed and filled in by the fixture's SetUp before the grabber can
    // ask for a picture.
    const RenReferenceScene* scene = nullptr;
    RenderSystem* system = nullptr;
    PixRenSceneContext* context = nullptr;
    PixRenTexture* texture = nullptr;
    bool plain = false;  // only the clear colour: a quick frame
    int frames = 0;
};

// Turns each sound into one line of name, volume, pitch bend, pan and delay, so a test can compare
// the whole call with a single string.
class ClickRecorder final : public NullSoundManager3
{
public:
    void playOneShotDirect(const StringId& name, double volume, double pitchBend, double pan, s32 delay) override
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s %.1f %.1f %.1f %d", Narrow(name.chars()).c_str(), volume, pitchBend,
                      pan, delay);
        played.push_back(text);
    }
    std::vector<std::string> played;
};

class Tracker final : public PixAccAvatarTracker
{
public:
    void addAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return invalid; }
    // The lookup goes by asked and not by the record's own doid, so a test can make the tracker
    // answer with a record that names a different avatar.
    const AccAvatarInfo& avatarInfo(u64 doid) override { return known && doid == asked ? record : invalid; }
    int numAvatars() override { return known ? 1 : 0; }
    const AccAvatarInfo& nthAvatarInfo(int) override { return known ? record : invalid; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    void set(bool valid, u64 doid, double x, double y, double z)
    {
        record.valid = valid ? 1 : 0;
        record.doid = doid;
        record.pos = Triple(x, y, z);
    }
    bool known = true;
    u64 asked = 7;
    AccAvatarInfo record;
    AccAvatarInfo invalid;
};

class GrabberPhotoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // open returns the reason why it could not start, or an empty string. Where the CI
        // variable is set that is a failure, so the tests cannot silently drop out there;
        // elsewhere they are skipped.
        const std::string why = rig.open(W, H);
        if (!why.empty()) {
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Process id and test name keep tests that run in parallel out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("zamta-photo-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "registry");
        fs::create_directories(dir / "album");
        album = (dir / "album").string();
        // Points the stored settings at the test's own directory before the grabber exists, so a
        // folder remembered by one test is not found by the next.
        OsRegistrySetLocations((dir / "registry").c_str(), nullptr);
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();

        scene = MakeRenReferenceScene(W, H);
        // The comparison picture, four bytes a pixel. It comes from the same scene data as the
        // photos, so differences stem from the photo's path and format.
        reference = rig.render(scene);  // the same scene drawn into the window
        renderer.scene = &scene;
        renderer.system = rig.system();
        renderer.context = rig.system()->newDeferredRenderer();
        renderer.texture = rig.uploadTexture(scene);
        env->setVariable(StringId(u"uiRenSceneRenderer"), static_cast<PixRenSceneRenderer*>(&renderer));
        env->setVariable(StringId(u"renderSystem"), static_cast<PixRenderSystem*>(rig.system()));
        env->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker));
        SetSoundManager3(env, &clicks);

        grabber = NewClientScreenGrabber();
        grabber->setEnvironment(env);
        grabber->setRunMode(RunModeOperating);
        // The doid is wider than 32 bits on purpose: its low half is 7, which is the part that
        // goes into the photo's digest.
        grabber->setAvatar(0x100000007ull, u"Pilot");
        grabber->screenGrabber()->setPhotoSizeIndex(4);  // 160 x 120, the rig's size
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp skipped or failed; the grabber is still null then
        // and nothing below was created.
        if (grabber == nullptr)
            return;
        // The grabber goes first because it was given the environment and, through it, the
        // renderer. The renderer's context goes before the rig whose system made it.
        grabber->deleteMe();
        renderer.context->deleteMe();
        henv->deleteMe();
        rig.close();
        OsRegistrySetLocations(nullptr, nullptr);
        fs::remove_all(dir);
    }
    // Answers the folder request directly through the grabber's listener, so most tests need
    // neither a window nor an event queue.
    void chooseAlbum() { grabber->folderListener()->onDirNameRequestCompleted(Wide(album).c_str()); }
    // A photo with the defaults; its name.
    std::string photo(bool expectTaken = true)
    {
        // The grabber hands over an array that the caller must free with delete[]. It stays null
        // when no photo was taken, which becomes an empty string here.
        WChar* name = nullptr;
        EXPECT_EQ(grabber->screenGrabber()->captureScreenToFileUsingAllDefaults(&name), expectTaken);
        std::string out = name ? Narrow(name) : std::string();
        delete[] name;
        return out;
    }
    // Largest per-channel difference of an RGB picture from the window's RGBA reference.
    int largestDifference(const std::vector<u8>& rgb, int components)
    {
        // components is the step between pixels, 3 for RGB and 4 for RGBA. The reference always
        // steps by 4, and alpha is never compared.
        int worst = 0;
        for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(rgb[i * components + c]) - int(reference[i * 4 + c])));
        return worst;
    }
    double meanDifference(const std::vector<u8>& rgb)
    {
        double total = 0;
        for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i)
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(rgb[i * 3 + c]) - int(reference[i * 4 + c]));
        return total / (W * H * 3);
    }

    RenReferenceRig rig;
    RenReferenceScene scene;
    std::vector<u8> reference;
    ReferenceSceneRenderer renderer;
    ClickRecorder clicks;
    Tracker tracker;
    fs::path dir;
    std::string album;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ClientScreenGrabber* grabber = nullptr;
};

TEST_F(GrabberPhotoTest, APhotoWaitsForTheAlbumFolderThenIsTakenSignedAndClicks)
{
    TestLogCapture log(u"Client");
    // The call fails, but the request is kept: choosing the folder below takes the photo without a
    // second call.
    EXPECT_EQ(photo(false), "");  // no folder: nothing yet
    EXPECT_EQ(renderer.frames, 0);
    EXPECT_TRUE(clicks.played.empty());
    chooseAlbum();  // the dialog answers: the waiting photo is taken
    EXPECT_EQ(renderer.frames, 1);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(album))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(Zamta_Pilot_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.jpg)")))
        << files[0];
    EXPECT_EQ(clicks.played, std::vector<std::string>{"client/zamtacam_click.ogg 1.0 0.0 0.0 0"});
    EXPECT_TRUE(log.contains("captureScreenToFile was successful capturing (160x120, 90%, ,"));

    // The digest segment, byte by byte: a second APP0 right after the first.
    const std::vector<u8> bytes = Read(files[0]);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ((std::vector<u8>(bytes.begin(), bytes.begin() + 4)), (std::vector<u8>{0xFF, 0xD8, 0xFF, 0xE0}));
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker. The
    // first APP0's length sits at offset 4, so a length of 16 puts the end at 20.
    const size_t end = 4 + (size_t(bytes[4]) << 8 | bytes[5]);
    // The length 0x18 is 24: two length bytes, four letters, two zeros and the 16 digest bytes.
    // With the two marker bytes the segment takes 26, which is where the sum below begins.
    const std::vector<u8> head = {0xFF, 0xE0, 0x00, 0x18, 'Z', 'A', 'M', 'T', 0x00, 0x00};
    EXPECT_EQ((std::vector<u8>(bytes.begin() + end, bytes.begin() + end + 10)), head);
    // The byte sum runs over what follows the first APP0 in the file as saved, that is after the
    // digest segment here; the MD5 of "<name><low doid><sum>".
    s32 sum = 0;
    for (size_t i = end + 26; i < bytes.size(); ++i)
        sum += bytes[i];
    const std::vector<u8> digest(bytes.begin() + end + 10, bytes.begin() + end + 26);
    // The low half of the doid is written in decimal without a separator, so a sum of 1234 would
    // give the text "Pilot71234".
    EXPECT_EQ(digest, OpensslMd5("Pilot7" + std::to_string(sum)));
    EXPECT_TRUE(log.contains(", ," + std::to_string(sum) + ", '"));

    // The signed file still decodes (libjpeg's djpeg skips the unknown APP0), and shows the scene.
    ASSERT_TRUE(RunTool({"djpeg", "-pnm", files[0].string()}, dir / "photo.ppm"));
    int width = 0, height = 0;
    const std::vector<u8> decoded = ReadPpm(dir / "photo.ppm", &width, &height);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    ASSERT_EQ(decoded.size(), size_t(W) * H * 3);
    // JPEG at quality 90 over the raster's five bits a channel: close on average; the same picture
    // upside down is far off.
    EXPECT_LT(meanDifference(decoded), 12.0);
    std::vector<u8> flipped(decoded.size());
    // Row 0 is filled from row 119 and so on. This is the control for the average above: a bound
    // that an upside-down picture also met would prove nothing.
    for (int y = 0; y < H; ++y)
        std::copy_n(&decoded[size_t(H - 1 - y) * W * 3], W * 3, &flipped[size_t(y) * W * 3]);
    EXPECT_GT(meanDifference(flipped), 20.0);
    // Keeps a copy of the photo for looking at when the variable names a directory; the checks do
    // not depend on it.
    if (const char* shots = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        fs::copy_file(files[0], fs::path(shots) / "grabber-photo.jpg", fs::copy_options::overwrite_existing);
}

TEST_F(GrabberPhotoTest, WithoutAFolderThePhotoOpensTheFolderDialogAndIsTakenWhenItAnswers)
{
    // A window over the recording desktop as the dialog's parent; the answer comes on the queue.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    VirtualClock clock{500.0};
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(&clock);
    // The dialog's answer travels through this queue, so nothing is taken until the scheduler
    // runs.
    env->setVariable(EventQueueEnvName, scheduler->eventQueue());
    grabber->setDialogParentWindow(window);

    EXPECT_EQ(photo(false), "");
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_TRUE(desktop.dialogs[0].dialog.folder);
    EXPECT_EQ(desktop.dialogs[0].dialog.title, u"Select Zamta Photo Album Directory");
    EXPECT_EQ(photo(false), "");  // asked again while the dialog is open: no second dialog
    EXPECT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_EQ(renderer.frames, 0);
    desktop.closeDialog(Wide(album).c_str());
    // Moves the virtual clock on by 0.2 seconds, enough for the queued answer to arrive and the
    // waiting photo to be taken.
    scheduler->runUntil(clock.now + 0.2);
    EXPECT_EQ(renderer.frames, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 1);
    EXPECT_EQ(Narrow(grabber->photoAlbumFolder()), album);

    // A cancelled dialog takes nothing.
    fs::remove_all(album);
    // The remembered folder no longer exists, so the grabber has to ask again. The list holds one
    // dialog because the answered one has left it.
    EXPECT_EQ(photo(false), "");
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    desktop.closeDialog(nullptr);
    scheduler->runUntil(clock.now + 0.2);
    // Still the one frame from before: a cancelled dialog drops the waiting photo.
    EXPECT_EQ(renderer.frames, 1);

    // The grabber lives until TearDown, but the scheduler and window end here. It is therefore
    // stopped first, then the queue leaves the environment, and only then are they released.
    grabber->setRunMode(RunModeFrozen);
    env->setVariable(EventQueueEnvName, nullptr, true);
    scheduler->deleteMe();
    window->releaseUiWindow();
}

TEST_F(GrabberPhotoTest, ThreePhotosInOneSecondGetTheTimeTextThenOneThenTwo)
{
    chooseAlbum();
    renderer.plain = true;  // three photos must fit in one second
    const std::regex pattern(album + R"(/Zamta_Pilot_(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)\.jpg)");
    // A second may tick over between the photos, which changes the names. Such a try is thrown
    // away and repeated, up to ten times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A fresh grabber each try, so that no name of an earlier try counts.
        if (attempt > 0) {
            grabber->deleteMe();
            // The new grabber is never told the album, yet its photos succeed: it picks up the
            // folder chosen through the first one.
            grabber = NewClientScreenGrabber();
            grabber->setEnvironment(env);
            grabber->setRunMode(RunModeOperating);
            grabber->setAvatar(0x100000007ull, u"Pilot");
            grabber->screenGrabber()->setPhotoSizeIndex(4);
        }
        // The floor comes first because the standard leaves open whether to_time_t rounds or
        // truncates a finer time.
        auto seconds = [] {
            return std::chrono::system_clock::to_time_t(
                std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
        };
        const std::time_t before = seconds();
        const std::string first = photo(), second = photo(), third = photo();
        const std::time_t after = seconds();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(first, m, pattern)) << first;
        for (const std::string& name : {first, second, third})
            EXPECT_TRUE(fs::exists(Narrow(Wide(name)))) << name;
        // Equal readings before and after prove that all three photos fell into one second, so the
        // exact names can be predicted.
        if (after != before)
            continue;
        std::tm utc{};
        // The time in the names is UTC, so the test does not depend on the machine's time zone.
        gmtime_r(&before, &utc);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H-%M-%S", &utc);  // ':' became '-'
        EXPECT_EQ(m[1].str(), expected);
        const std::string stem = album + "/Zamta_Pilot_" + expected;
        EXPECT_EQ(second, stem + "-1.jpg");
        EXPECT_EQ(third, stem + "-2.jpg");
        // At least, not exactly, three: clicks of discarded tries stay in the list.
        EXPECT_GE(clicks.played.size(), 3u);
        return;
    }
    FAIL() << "no three photos within one second";
}

TEST_F(GrabberPhotoTest, QualityOutsideOneToAHundredGivesAHundred)
{
    chooseAlbum();
    struct Case
    {
        int setting;
        const char* quality;
    };
    // Both 0 and 150 are out of range and become 100, while 1 is the lowest value used as it
    // stands.
    for (const Case& c : {Case{0, "100%"}, Case{150, "100%"}, Case{55, "55%"}, Case{1, "1%"}}) {
        // A capture for each case, so a line from an earlier photo cannot satisfy the check.
        TestLogCapture log(u"Client");
        EnvSetInteger(env, StringId(u"ZamtaCamPhotoQuality"), c.setting);
        photo();
        EXPECT_TRUE(log.contains(std::string("captureScreenToFile was successful capturing (160x120, ") + c.quality))
            << c.setting;
    }
}

TEST_F(GrabberPhotoTest, APngPhotoKeepsNoDigestSegmentAndShowsTheScene)
{
    chooseAlbum();
    EnvSetInteger(env, StringId(u"ZamtaCamUsePng"), 1);
    TestLogCapture log(u"Client");
    const std::string name = photo();
    ASSERT_TRUE(std::regex_match(name, std::regex(album + R"(/Zamta_Pilot_[-0-9 ]+\.png)"))) << name;
    EXPECT_FALSE(log.contains("Invalid JPEG header"));
    // The digest field is empty and the sum is 0, as a PNG is not signed; the quality is still
    // printed.
    EXPECT_TRUE(log.contains("captureScreenToFile was successful capturing (160x120, 90%, ,0, '" + name + "')"));
    EXPECT_EQ(clicks.played.size(), 1u);
    const std::vector<u8> bytes = Read(name);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ((std::vector<u8>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<u8>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("ZAMT"), std::end("ZAMT") - 1), bytes.end());
    // The photo is the window's picture at five bits a channel (the raster's 5-5-5-1 format).
    GraLoadRequest request;
    request.fileName = u"photo.png";
    request.data = bytes.data();
    request.dataSize = bytes.size();
    request.targetFormat = GraFormatRgba;
    PoGraster* loaded = LoadGraster(request);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->desc().width, W);
    ASSERT_EQ(loaded->desc().height, H);
    // The pixels are copied out because the raster owns them and is deleted on the next line.
    std::vector<u8> rgba(loaded->desc().data, loaded->desc().data + size_t(W) * H * 4);
    loaded->deleteMe();
    // Five bits leave 32 levels a channel, which are 8 apart in eight bits. The bound of 12 allows
    // for that step and a little more.
    EXPECT_LE(largestDifference(rgba, 4), 12);
    // A picture of a different scene is not within that bound.
    std::vector<u8> other = rgba;
    // Flips the top bit of red in the first ten rows. That moves each value by 128, so even a
    // pixel that was 12 off ends at least 116 away.
    for (size_t i = 0; i < size_t(W) * 10 * 4; i += 4)
        other[i] ^= 0x80;
    EXPECT_GT(largestDifference(other, 4), 12);
}

TEST_F(GrabberPhotoTest, FailuresOfRenderingAndSavingAreLogged)
{
    chooseAlbum();
    TestLogCapture log(u"Client");
    PixClientScreenGrabber* face = grabber->screenGrabber();
    const std::string bmp = album + "/photo.bmp";
    // The log line names the saving step, so the scene was rendered and it was the .bmp name that
    // could not be saved.
    EXPECT_FALSE(face->captureScreenToFile(W, H, 90, Wide(bmp).c_str()));
    EXPECT_TRUE(log.contains("captureScreenToFile was unsuccessful in GraSaveGraster(160x120, 90%, '" + bmp + "')"));
    EXPECT_FALSE(face->captureScreenToFile(W, H, 90, nullptr));
    EXPECT_TRUE(log.contains("unsuccessful in GraSaveGraster(160x120, 90%, 'Null FileName')"));
    EXPECT_FALSE(face->captureScreenToFile(0, H, 90, Wide(album + "/zero.jpg").c_str()));
    // With the renderer gone from the environment, the failure moves to the earlier step and the
    // log names that one instead.
    env->setVariable(StringId(u"uiRenSceneRenderer"), nullptr, true);
    EXPECT_FALSE(face->captureScreenToFile(W, H, 90, Wide(album + "/none.jpg").c_str()));
    EXPECT_TRUE(log.contains("captureScreenToFile was unsuccessful in renderSceneIntoGraster(160x120, 90%, '" + album +
                             "/none.jpg')"));
    // None of the failed calls leaves a partial file behind or plays the click.
    EXPECT_TRUE(fs::is_empty(album));
    EXPECT_TRUE(clicks.played.empty());
}

TEST_F(GrabberPhotoTest, AvatarNamesFromTheServerBecomeHarmlessFileNames)
{
    chooseAlbum();
    // The leading dots go, and both kinds of slash and the control character each become an
    // underscore, which leaves "_.._x_y_z". The dots in the middle may stay, as no separator is
    // left to make them a path step.
    grabber->setAvatar(7, u"../..\\x/y\x01z");
    const std::string name = photo();
    EXPECT_TRUE(std::regex_match(name, std::regex(album + R"(/Zamta__\.\._x_y_z_[-0-9 ]+\.jpg)"))) << name;
    // The album holds exactly one entry, so the slashes made no subdirectory.
    EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 1);
}

TEST_F(GrabberPhotoTest, ThePositionFileGetsTheTrackedAvatarsPositionPrivately)
{
    PixClientScreenGrabber* face = grabber->screenGrabber();
    chooseAlbum();
    tracker.asked = 0x100000007ull;
    tracker.set(true, 0x100000007ull, 1.0, 2.5, -3.254);
    face->writeAvatarPosition();
    tracker.record.pos = Triple(10.006, 2.5, -3.254);
    // The second write adds to the file instead of replacing it. Coordinates are rounded to two
    // decimals, so 10.006 becomes 10.01 and -3.254 becomes -3.25, and each entry ends with a
    // space.
    face->writeAvatarPosition();
    const fs::path file = fs::path(album) / "Position_Pilot.txt";
    const std::vector<u8> text = Read(file);
    EXPECT_EQ(std::string(text.begin(), text.end()), "(1.00,2.50,-3.25) (10.01,2.50,-3.25) ");
    struct stat info = {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing for an incomplete record, another avatar's record, an unknown avatar or no doid.
    tracker.record.valid = 0;
    face->writeAvatarPosition();
    tracker.record.valid = 1;
    // The tracker still answers the request, but with a record of avatar 8, so the grabber has to
    // compare the record's own doid.
    tracker.record.doid = 8;
    face->writeAvatarPosition();
    tracker.record.doid = 0x100000007ull;
    tracker.known = false;
    face->writeAvatarPosition();
    tracker.known = true;
    // The name stays "Pilot", so a wrong write would land in the same file and show up in the size
    // check.
    grabber->setAvatar(0, u"Pilot");
    face->writeAvatarPosition();
    // An unchanged size after four more calls shows that none of them added an entry.
    EXPECT_EQ(Read(file).size(), text.size());
}

}  // namespace
