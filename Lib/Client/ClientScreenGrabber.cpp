/*
 * Takes still photos of the scene and records painted frames into an AVI movie, both by default
 * into the photo album folder. A photo is rendered off screen into a raster, saved and, as a JPEG,
 * given a digest segment tied to the avatar. A movie runs from startMovie through addMovieFrame to
 * closeMovie, which fills in the sizes and the index that are unknown before the end. When the
 * folder is missing a dialog asks for it, and a photo put off for that reason is taken once the
 * folder is chosen.
 */
#include "Client/ClientScreenGrabber.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Auth/Md5.h"
#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Os/OsRegistry.h"
#include "Os/OsStream.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Settings/ClientPreferencesManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaText/GreenwichTime.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

LogFacilityHandle sLog(u"Client");
constexpr int kPriority = 4;

// Painted frames seen by any grabber; every frame-skip-th one goes into a recorded movie.
u32 gPaintedFrames = 0;

struct PhotoSize
{
    const WChar* name;
    int width, height;
};
// The position in this table is the number kept in the preferences, so reordering would change
// what a stored choice means. The zero size stands for the viewport's size at the time of the
// photo.
constexpr PhotoSize kPhotoSizes[] = {
    {u"Screen Size", 0, 0}, {u"800 x 600", 800, 600}, {u"640 x 480", 640, 480},
    {u"320 x 240", 320, 240}, {u"160 x 120", 160, 120},
};

s32 Setting(PixEnvironment* environment, const WChar* name, s32 defaultValue)
{
    if (!environment)
        return defaultValue;
    // The default is widened through s64 and cut back to s32, so a negative one survives the
    // unsigned variable: -1 becomes all one bits and comes back as -1.
    return static_cast<s32>(EnvIntegerVariable(environment, StringId(name), static_cast<u64>(s64(defaultValue))));
}

// Wide text in the 8-bit code page: units above 255 become '?'.
std::string Narrow(const std::u16string& text, size_t limit)
{
    std::string out;
    for (WChar c : text) {
        if (out.size() >= limit)
            break;
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

// Low byte first, as AVI wants it, whatever the byte order of the host. Put32 builds on it:
// 0x00012345 is stored as 45 23 01 00.
void Put16(std::vector<u8>& out, u32 v)
{
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void Put32(std::vector<u8>& out, u32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The inverse of Put32; the caller makes sure that four bytes follow at.
u32 At32(const std::vector<u8>& in, size_t at)
{
    return u32(in[at]) | u32(in[at + 1]) << 8 | u32(in[at + 2]) << 16 | u32(in[at + 3]) << 24;
}

// Exactly four characters are copied, so shorter tags are filled with spaces, as in "AVI ".
void PutTag(std::vector<u8>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Leaves the file position just behind the patched field; whoever appends next has to seek to the
// end first.
void Write32At(FILE* file, long offset, u32 v)
{
    std::vector<u8> bytes;
    Put32(bytes, v);
    std::fseek(file, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, 4, file);
}

// The off-screen target a photo is rendered into: a frame of the render system read back into the
// raster handed to beginTarget.
class PhotoTarget final : public PixViewerRenderTarget
{
public:
    explicit PhotoTarget(PixRenderSystem* system) : system_(system) {}
    // The argument is the raster description that captureScreenToFile gives to renderSceneTo,
    // hence the cast.
    int beginTarget(void* argument) override
    {
        return system_->beginFrameToTarget(static_cast<GrasterDesc*>(argument), RenReadbackColor, true);
    }
    void endTarget() override { system_->endFrame(); }

private:
    PixRenderSystem* system_;
};

// AVI layout offsets of the fields patched when a movie ends.
constexpr long kRiffSize = 4;
// Counted from the header that addFrame writes: 12 bytes of RIFF head, 12 of list head and 8 of
// chunk head put the avih data at 32, and this is its fifth 32-bit field: 32 + 16 = 48.
constexpr long kTotalFrames = 48;  // avih dwTotalFrames
// The avih data ends at 32 + 56 = 88; 12 bytes of list head and 8 of chunk head put the strh data
// at 108, and the length lies 32 bytes into it: 140.
constexpr long kStreamLength = 140;  // strh dwLength

} // namespace

ClientScreenGrabber::ClientScreenGrabber() { setRunMode(RunModeFrozen); }

// A movie still being recorded is completed, not just dropped, so its file gets its index and
// sizes.
ClientScreenGrabber::~ClientScreenGrabber() { closeMovie(); }

ClientScreenGrabber* NewClientScreenGrabber()
{
    return ZAMTA_NEW_TAG("ClientScreenGrabber", SystemNew, false) ClientScreenGrabber();
}

void ClientScreenGrabber::startOperating()
{
    if (environment_)
        SetClientScreenGrabber(environment_, this);
    // Preferences given before the start are forgotten here; a photo size is stored only if
    // setPreferences comes after it.
    preferences_ = nullptr;
    char folder[512] = {};
    // One byte less than the buffer, which leaves room for the terminator set below.
    u32 size = sizeof folder - 1;
    u32 type = 0;
    if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, ClientScreenGrabberRegistryKey,
                             ClientScreenGrabberFolderValue, &type, folder, &size) == OsRegistryOk &&
        type == OsRegistryTypeString) {
        // A registry string need not end in a zero, so one is put at the returned size, held
        // inside the buffer.
        folder[std::min<u32>(size, sizeof folder - 1)] = 0;
        photoAlbumFolder_.clear();
        for (const char* p = folder; *p && photoAlbumFolder_.size() < 499; ++p)
            photoAlbumFolder_.push_back(static_cast<unsigned char>(*p));
    } else {
        ZLOG(sLog, kPriority, u"ClientScreenGrabber unable to load dirname from registry\n");
    }
}

void ClientScreenGrabber::stopOperating()
{
    if (environment_ && GetClientScreenGrabber(environment_) == this)
        environment_->setVariable(StringId(u"ClientScreenGrabber"), nullptr, true);
    // The dialog may outlive the grabber's operation; without a user its answer no longer comes
    // here.
    if (folderRequest_) {
        folderRequest_->setUiDirNameRequestUser(nullptr);
        folderRequest_ = nullptr;
    }
    stopMovie();
}

void ClientScreenGrabber::setPreferences(PixClientPreferencesManager* preferences)
{
    preferences_ = preferences;
    // The index is taken as stored. One above 4 is met where it is used: photoSizeName says
    // "Unknown" and the default capture falls back to 800 x 600.
    if (preferences_)
        photoSizeIndex_ = preferences_->integerPreference(StringId(u"ClientScreenPhotoSizeIndex"));
}

// Keeps two forms of the name: avatarName_, cut to 199 units, goes into the photo's digest, and
// fileAvatarName_ has the characters that would disturb a path replaced.
void ClientScreenGrabber::setAvatar(u64 doid, const WChar* name)
{
    avatarDoid_ = doid;
    avatarName_ = name ? name : u"";
    if (avatarName_.size() > 199)
        avatarName_.resize(199);
    fileAvatarName_ = ClientFileNamePart(avatarName_);
}

// Makes a name usable as part of one file name: leading dots are dropped, and separators and
// control characters become underscores, so it cannot lead into another folder. "..a/b" gives
// "a_b"; a dot after the first kept character stays.
std::u16string ClientFileNamePart(const std::u16string& name)
{
    std::u16string out;
    for (WChar c : name) {
        if (out.empty() && c == u'.')
            continue;
        out.push_back(c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F ? u'_' : c);
    }
    return out;
}

void ClientScreenGrabber::setPhotoSizeIndex(u32 index)
{
    // 4 is the last entry of kPhotoSizes; a larger index changes neither the choice nor the
    // preferences.
    if (index > 4)
        return;
    photoSizeIndex_ = index;
    if (preferences_)
        preferences_->setIntegerPreference(StringId(u"ClientScreenPhotoSizeIndex"), static_cast<int>(index));
}

const WChar* ClientScreenGrabber::photoSizeName(u32 index)
{
    return index <= 4 ? kPhotoSizes[index].name : u"Unknown";
}

// The answer comes later, in onDirNameRequestCompleted. A folderRequest_ that is set means a
// dialog is open, so a second call does not open another. The user, the queue and the title are
// set before the request starts.
void ClientScreenGrabber::choosePhotoAlbumFolder()
{
    if (folderRequest_ || !dialogParentWindow_)
        return;
    folderRequest_ = static_cast<Win32UiWindow*>(dialogParentWindow_)->newUiDirNameRequest();
    if (!folderRequest_)
        return;
    folderRequest_->setUiDirNameRequestUser(this);
    PiEventQueue* queue = environment_ ? static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName)) : nullptr;
    folderRequest_->setEventQueue(queue ? queue : DefaultEventQueue());
    folderRequest_->setDialogTitle(u"Select Zamta Photo Album Directory");
    folderRequest_->request()->startRequest();
}

// Clearing the request first lets a new dialog be opened, even from the capture below. A null or
// empty path means no choice: the old folder stays and the waiting photo is given up.
void ClientScreenGrabber::onDirNameRequestCompleted(const WChar* path)
{
    folderRequest_ = nullptr;
    if (!path || !*path) {
        captureAfterFolderChosen_ = false;
        return;
    }
    photoAlbumFolder_ = path;
    if (photoAlbumFolder_.size() > 512)
        photoAlbumFolder_.resize(512);
    const std::string ansi = Narrow(photoAlbumFolder_, 499);
    // The size counts the terminating zero as part of the string.
    if (OsRegistrySetValue(OsRegistryRoot::CurrentUser, ClientScreenGrabberRegistryKey, ClientScreenGrabberFolderValue,
                           OsRegistryTypeString, ansi.c_str(), static_cast<u32>(ansi.size() + 1)) != OsRegistryOk)
        ZLOG(sLog, kPriority, u"ClientScreenGrabber unable to save dirname to registry\n");
    if (captureAfterFolderChosen_) {
        // Cleared before the capture, not after: if the new folder is not there, the capture sets
        // the flag again for the next dialog, and that must last.
        captureAfterFolderChosen_ = false;
        captureScreenToFileUsingAllDefaults(nullptr);
    }
}

// Names made at the same time text are told apart by a counter: the first is plain, the next ones
// end in -1 and -2. lastTimeText_ keeps the text without the suffix, so the comparison goes on
// working, and a new time starts the count again.
std::u16string ClientScreenGrabber::makeFileName(const WChar* extension)
{
    struct tm now = {};
    TGetCurrentGreenwichTime(&now);
    WChar time[101] = {};
    TTimeToString(&now, time, 101);
    // A colon is not allowed in a Windows file name.
    ReplaceCharactersInWideString(time, u':', u'-');
    std::u16string text = time;
    if (text == lastTimeText_) {
        WChar suffix[16];
        SnprintfU(suffix, 16, u"-%d", ++sameTimeCount_);
        text += suffix;
    } else {
        lastTimeText_ = text;
        sameTimeCount_ = 0;
    }
    return photoAlbumFolder_ + u"/Zamta_" + fileAvatarName_ + u"_" + text + extension;
}

// Without a time in it, so the positions of one avatar name gather in one file.
std::u16string ClientScreenGrabber::positionFileName() const
{
    return photoAlbumFolder_ + u"/Position_" + fileAvatarName_ + u".txt";
}

// Renders, saves and, for a JPEG, signs. The raster is freed on each way out once it exists. If
// the signing fails the result is false although the saved photo stays at path.
bool ClientScreenGrabber::captureScreenToFile(int width, int height, int quality, const WChar* path)
{
    const WChar* shown = path ? path : u"Null FileName";
    auto* scene = environment_ ? static_cast<PixRenSceneRenderer*>(environment_->variable(StringId(u"uiRenSceneRenderer")))
                               : nullptr;
    auto* system = environment_ ? static_cast<PixRenderSystem*>(environment_->variable(StringId(u"renderSystem"))) : nullptr;
    if (width <= 0 || height <= 0 || width > GraMaxImageSide || height > GraMaxImageSide)
        return false;
    PoGraster* raster = NewGraster(width, height, GraFormat5551, StringId(u"ClientScreenGrabber"));
    if (!raster)
        return false;
    bool rendered = false;
    if (scene && system) {
        PhotoTarget target(system);
        rendered = scene->renderSceneTo(&target, &raster->desc(), 0.0);
    }
    if (!rendered) {
        ZLOG(sLog, kPriority, u"captureScreenToFile was unsuccessful in renderSceneIntoGraster(%dx%d, %d%%, '%s')\n",
             width, height, quality, shown);
        raster->deleteMe();
        return false;
    }
    // A null path counts as a failed save, so path is not null in the lines after the test.
    const bool saved = path && GraSaveGraster(raster, path, false, quality);
    raster->deleteMe();
    if (!saved) {
        ZLOG(sLog, kPriority, u"captureScreenToFile was unsuccessful in GraSaveGraster(%dx%d, %d%%, '%s')\n", width,
             height, quality, shown);
        return false;
    }
    // A PNG photo carries no digest segment.
    s32 sum = 0;
    if (!GraHasExtension(path, u"png") && !ClientSignJpegFile(path, avatarName_.c_str(), avatarDoid_, &sum))
        return false;
    ZLOG(sLog, kPriority, u"captureScreenToFile was successful capturing (%dx%d, %d%%, ,%d, '%s')\n", width, height,
         quality, sum, path);
    return true;
}

bool ClientScreenGrabber::captureScreenToFileUsingAllDefaults(WChar** fileName)
{
    // Nothing is taken yet and fileName is left untouched. The flag makes
    // onDirNameRequestCompleted repeat the capture, with a null fileName, once a folder is chosen.
    if (photoAlbumFolder_.empty() || !LocalFileOrDirectoryExists(photoAlbumFolder_.c_str())) {
        captureAfterFolderChosen_ = true;
        choosePhotoAlbumFolder();
        return false;
    }
    const bool png = Setting(environment_, u"ZamtaCamUsePng", 0) != 0;
    s32 quality = Setting(environment_, u"ZamtaCamPhotoQuality", 90);
    // A quality out of range becomes the best one, not the nearest limit: 0 gives 100.
    if (quality < 1 || quality > 100)
        quality = 100;
    const std::u16string name = makeFileName(png ? u".png" : u".jpg");
    int width = 800, height = 600;
    // Index 0 takes the viewport's present size, 1 to 4 the table's; a larger one keeps 800 x 600.
    if (photoSizeIndex_ == 0) {
        width = static_cast<int>(ViewportClientAreaWidth());
        height = static_cast<int>(ViewportClientAreaHeight());
    } else if (photoSizeIndex_ <= 4) {
        width = kPhotoSizes[photoSizeIndex_].width;
        height = kPhotoSizes[photoSizeIndex_].height;
    }
    const bool taken = captureScreenToFile(width, height, quality, name.c_str());
    if (taken && environment_) {
        if (PixSoundManager3* sounds = GetSoundManager3(environment_))
            sounds->playOneShotDirect(StringId(u"client/zamtacam_click.ogg"), 1.0, 0.0, 0.0, 0);
    }
    // The name is handed out even when the photo failed, so the return value has to be checked.
    // The caller owns the array and frees it with delete[].
    if (fileName) {
        ZLOG(sLog, kPriority, u"ClientScreenGrabber::captureScreenToFileUsingAllDefaults ppFileName 0x%x\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(fileName)));
        *fileName = new WChar[name.size() + 1];
        std::copy_n(name.c_str(), name.size() + 1, *fileName);
    }
    return taken;
}

void ClientScreenGrabber::writeAvatarPosition()
{
    if (avatarDoid_ == 0 || !environment_)
        return;
    auto* tracker = static_cast<PixAccAvatarTracker*>(environment_->variable(StringId(AccAvatarTrackerEnvName)));
    // The tracker's record counts only if it is valid and carries the doid asked for.
    const AccAvatarInfo* record = tracker ? &tracker->avatarInfo(avatarDoid_) : nullptr;
    if (!record || !record->valid || record->doid != avatarDoid_)
        return;
    // Unlike a photo, the position is not written later when the dialog ends; it takes another
    // call.
    if (photoAlbumFolder_.empty() || !LocalFileOrDirectoryExists(photoAlbumFolder_.c_str())) {
        choosePhotoAlbumFolder();
        return;
    }
    const std::u16string name = positionFileName();
    char path[LocalPathMax];
    if (!LocalPathToUtf8(name.c_str(), name.size(), path, sizeof path))
        return;
    // The position is the user's own: the file is private to them.
    std::FILE* file = OsOpenPrivateStream(path, "a+b");
    if (!file)
        return;
    // Appended with a trailing space and no line break, so repeated calls leave a row such as
    // "(1.00,2.50,-3.00) (1.00,4.00,-3.00) ".
    std::fprintf(file, "(%0.2f,%0.2f,%0.2f) ", record->pos.x(), record->pos.y(), record->pos.z());
    std::fclose(file);
}

void ClientScreenGrabber::startMovie(const WChar* path)
{
    // A running movie is completed first, even if the new one then fails to start for want of a
    // folder.
    stopMovie();
    std::u16string name;
    if (path) {
        name = path;
    } else {
        if (photoAlbumFolder_.empty() || !LocalFileOrDirectoryExists(photoAlbumFolder_.c_str())) {
            choosePhotoAlbumFolder();
            return;
        }
        name = makeFileName(u".avi");
    }
    // A frame skip below one would divide by zero: it counts as one.
    frameSkip_ = std::max<s32>(1, Setting(environment_, u"ZamtaMovieFrameSkip", 3));
    keyFrameSkip_ = Setting(environment_, u"ZamtaMovieKeyFrameSkip", 15);
    imageScale_ = std::clamp<s32>(Setting(environment_, u"ZamtaMovieImageScale", 100), 1, 100);
    codec_ = Setting(environment_, u"ZamtaMovieCodec", 1);
    quality_ = Setting(environment_, u"ZamtaMovieQuality", 75);
    // Neither preset compressor exists here: their movies get MJPEG frames instead.
    jpegQuality_ = quality_ > 0 ? std::min<s32>(quality_, 100) : 75;
    if (codec_ != 0)
        ZLOG(sLog, kPriority, u"ClientScreenGrabber::startMovie codec %d is not available, writing MJPEG frames\n",
             codec_);
    // Whole frames only: a skip of 4 gives 7, and one above 30 gives 0. In addFrame it goes just
    // into the header's data rate; the playing speed comes from the skip and 30 kept as a
    // fraction.
    framesPerSecond_ = 30 / frameSkip_;
    // Stays null if the file cannot be opened; addMovieFrame then ignores the frames.
    movie_ = FopenU(name.c_str(), u"w+b");
    frameCounter_ = 0;
    // A frame size of zero means that no header is written yet: addFrame writes it then, and
    // closeMovie has nothing to patch.
    frameWidth_ = frameHeight_ = 0;
    index_.clear();
}

void ClientScreenGrabber::stopMovie() { closeMovie(); }

void ClientScreenGrabber::addMovieFrame(PiUiPaintContext* context)
{
    // Counted whether or not a movie is running. With a skip of 3 the frames at counts 3, 6 and 9
    // are recorded.
    ++gPaintedFrames;
    if (!movie_ || !context)
        return;
    if (gPaintedFrames % static_cast<u32>(frameSkip_) == 0 && !addFrame(context)) {
        // A failed write or encoding ends the recording; closing still tries to complete the file
        // with the frames counted so far.
        closeMovie();
        return;
    }
    // The recording mark, on the picture shown but not in the movie, in odd seconds only.
    const double now = clock_ ? clock_() : TGetCurrentGreenwichTimeInSeconds();
    // Has to come after addFrame, which reads the picture back from this same context.
    if (static_cast<s64>(now) % 2 != 0)
        context->fillEllipse(10, 10, 30, 30, 0xFF0000);
}

// True means that the recording can go on, which includes an empty viewport or an unreadable
// picture, where the frame is just left out. False means that encoding or writing failed.
bool ClientScreenGrabber::addFrame(PiUiPaintContext* context)
{
    const int viewWidth = context->width(), viewHeight = context->height();
    if (viewWidth <= 0 || viewHeight <= 0)
        return true;
    std::vector<u32> picture(static_cast<size_t>(viewWidth) * viewHeight);
    if (!context->readPicture(picture.data(), viewWidth))
        return true;
    // The size is fixed for the whole stream. If the viewport changes later, its pictures are
    // stretched to this first size.
    if (frameWidth_ == 0) {
        // The stream is made on the first frame, at the scale of that frame's viewport.
        frameWidth_ = std::max(1, viewWidth * imageScale_ / 100);
        frameHeight_ = std::max(1, viewHeight * imageScale_ / 100);
        // Rows of an uncompressed picture are padded to a multiple of four bytes: 101 pixels take
        // 303 bytes, stored as 304.
        const u32 frameBytes = mjpeg() ? static_cast<u32>(frameWidth_ * 3 * frameHeight_)
                                       : static_cast<u32>(((frameWidth_ * 3 + 3) & ~3) * frameHeight_);
        std::vector<u8> h;
        PutTag(h, "RIFF");
        // The size of the whole file is not known yet; closeMovie fills it in at kRiffSize.
        Put32(h, 0);
        PutTag(h, "AVI ");
        PutTag(h, "LIST");
        // What follows in this list: its own type, the avih chunk, the inner list's head and type,
        // the strh chunk and the strf chunk, 192 bytes in all. Adding a field means changing this
        // sum, the inner list's and the patch offsets.
        Put32(h, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
        PutTag(h, "hdrl");
        PutTag(h, "avih");
        Put32(h, 56);
        // A skip of 3 gives 100000 microseconds, ten frames a second.
        Put32(h, static_cast<u32>(1000000 * frameSkip_ / 30));  // microseconds per frame
        Put32(h, frameBytes * static_cast<u32>(framesPerSecond_));
        Put32(h, 0);
        Put32(h, 0x10);  // has an index
        Put32(h, 0);     // total frames, patched at the end
        Put32(h, 0);
        Put32(h, 1);
        Put32(h, static_cast<u32>(frameWidth_ * frameHeight_ * 2));
        Put32(h, static_cast<u32>(frameWidth_));
        Put32(h, static_cast<u32>(frameHeight_));
        for (int i = 0; i < 4; ++i)
            Put32(h, 0);
        PutTag(h, "LIST");
        Put32(h, 4 + 8 + 56 + 8 + 40);
        PutTag(h, "strl");
        PutTag(h, "strh");
        Put32(h, 56);
        PutTag(h, "vids");
        PutTag(h, mjpeg() ? "MJPG" : "DIB ");
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, 0);
        // Rate divided by scale is the playing speed: 30 / 3 is ten frames a second, and 30 / 4 is
        // kept exactly as 7.5.
        Put32(h, static_cast<u32>(frameSkip_));  // scale
        Put32(h, 30);                            // rate
        Put32(h, 0);
        Put32(h, 0);  // length, patched at the end
        Put32(h, static_cast<u32>(frameWidth_ * frameHeight_ * 2));
        // AVI counts quality up to 10000, so 75 becomes 7500; all one bits, -1, asks for the
        // default.
        Put32(h, quality_ > 0 ? static_cast<u32>(quality_ * 100) : 0xFFFFFFFFu);
        Put32(h, 0);
        Put16(h, 0);
        Put16(h, 0);
        Put16(h, static_cast<u32>(frameWidth_));
        Put16(h, static_cast<u32>(frameHeight_));
        PutTag(h, "strf");
        Put32(h, 40);
        Put32(h, 40);
        Put32(h, static_cast<u32>(frameWidth_));
        Put32(h, static_cast<u32>(frameHeight_));  // rows bottom-up
        Put16(h, 1);
        Put16(h, 24);
        if (mjpeg())
            PutTag(h, "MJPG");
        else
            Put32(h, 0);
        Put32(h, frameBytes);
        for (int i = 0; i < 4; ++i)
            Put32(h, 0);
        PutTag(h, "LIST");
        // The offset of the list's size field, just behind its tag. closeMovie patches it, and the
        // index offsets are counted from the four bytes after it.
        moviList_ = static_cast<long>(h.size());
        // Covers only the "movi" type until closeMovie sets the real length.
        Put32(h, 4);
        PutTag(h, "movi");
        std::rewind(movie_);
        if (std::fwrite(h.data(), 1, h.size(), movie_) != h.size())
            return false;
    }
    // The viewport's picture stretched to the frame size, nearest pixel: rows bottom-up in BGR, or
    // top-down in RGB for a JPEG frame.
    const int stride = mjpeg() ? frameWidth_ * 3 : (frameWidth_ * 3 + 3) & ~3;
    // Filled with zeros, so the padding at the end of a row has a fixed value.
    std::vector<u8> pixels(static_cast<size_t>(stride) * frameHeight_, 0);
    for (int y = 0; y < frameHeight_; ++y) {
        const int sy = std::min(viewHeight - 1, y * viewHeight / frameHeight_);
        // The top row of the view lands in the last row of an uncompressed frame, whose rows run
        // bottom-up.
        u8* out = &pixels[static_cast<size_t>(mjpeg() ? y : frameHeight_ - 1 - y) * stride];
        for (int x = 0; x < frameWidth_; ++x) {
            const int sx = std::min(viewWidth - 1, x * viewWidth / frameWidth_);
            const u32 rgb = picture[static_cast<size_t>(sy) * viewWidth + sx];
            const u8 red = static_cast<u8>(rgb >> 16), green = static_cast<u8>(rgb >> 8), blue = static_cast<u8>(rgb);
            out[3 * x] = mjpeg() ? red : blue;
            out[3 * x + 1] = green;
            out[3 * x + 2] = mjpeg() ? blue : red;
        }
    }
    std::vector<u8> frame;
    // AVI chunk names for stream 0: "dc" for a compressed picture, "db" for an uncompressed one.
    PutTag(frame, mjpeg() ? "00dc" : "00db");
    if (mjpeg()) {
        std::vector<u8> jpeg;
        if (!GraEncodeJpegRgb(pixels.data(), frameWidth_, frameHeight_, stride, jpegQuality_, jpeg))
            return false;
        // The size leaves out the padding byte: a JPEG of 1001 bytes is entered as 1001 but takes
        // 1002.
        Put32(frame, static_cast<u32>(jpeg.size()));
        frame.insert(frame.end(), jpeg.begin(), jpeg.end());
        if (jpeg.size() % 2 != 0)
            frame.push_back(0);  // chunks start on even offsets
    } else {
        Put32(frame, static_cast<u32>(pixels.size()));
        frame.insert(frame.end(), pixels.begin(), pixels.end());
    }
    std::fseek(movie_, 0, SEEK_END);
    const long at = std::ftell(movie_);
    if (std::fwrite(frame.data(), 1, frame.size(), movie_) != frame.size())
        return false;
    // The index counts from the "movi" type, not from the start of the file. With the size field
    // at 216 the type lies at 220 and the first frame at 224, so its entry is 4.
    index_.push_back(static_cast<u32>(at - (moviList_ + 4)));
    // Read back from the chunk's own head, so the index and the chunk agree on the size. index_
    // thus holds two numbers for each frame.
    index_.push_back(At32(frame, 4));
    ++frameCounter_;
    return true;
}

// Completes the file in a fixed order: the list size while the frames are still the end of the
// file, then the index, then the sizes and counts that depend on it. Does nothing without a movie,
// and a movie without a header is just closed.
void ClientScreenGrabber::closeMovie()
{
    if (!movie_)
        return;
    if (frameWidth_ > 0) {
        std::fseek(movie_, 0, SEEK_END);
        const long end = std::ftell(movie_);
        Write32At(movie_, moviList_, static_cast<u32>(end - (moviList_ + 4)));
        std::vector<u8> idx;
        PutTag(idx, "idx1");
        // Two numbers in index_ make one entry of 16 bytes: three frames give 6 / 2 * 16 = 48.
        Put32(idx, static_cast<u32>(index_.size() / 2 * 16));
        for (size_t i = 0; i < index_.size(); i += 2) {
            PutTag(idx, mjpeg() ? "00dc" : "00db");
            Put32(idx, 0x10);  // key frame
            Put32(idx, index_[i]);
            Put32(idx, index_[i + 1]);
        }
        // The patch of the list size moved the file position, and the index belongs behind the
        // last frame.
        std::fseek(movie_, 0, SEEK_END);
        std::fwrite(idx.data(), 1, idx.size(), movie_);
        // A RIFF size leaves out the tag and the size field itself, hence the 8.
        Write32At(movie_, kRiffSize, static_cast<u32>(end + static_cast<long>(idx.size()) - 8));
        Write32At(movie_, kTotalFrames, frameCounter_);
        Write32At(movie_, kStreamLength, frameCounter_);
    }
    std::fclose(movie_);
    movie_ = nullptr;
    frameWidth_ = frameHeight_ = 0;
    index_.clear();
}

// Puts a segment with an MD5 digest behind the JPEG's first segment. The digest covers the
// avatar's name, the low 32 bits of its doid and the sum of the bytes that follow the first
// segment, so a reader has to leave the added segment out to get the same sum.
bool ClientSignJpegFile(const WChar* path, const WChar* avatarName, u64 avatarDoid, s32* byteSum)
{
    u64 length = 0;
    u8* data = LocalFileBloadAsPathName(path, &length);
    if (!data) {
        ZLOG(sLog, kPriority, u"Could not open snapshot file: %s\n", path);
        return false;
    }
    // Copied into a vector so that the loaded array can be freed at once, before the early
    // returns.
    std::vector<u8> file(data, data + length);
    delete[] data;
    // Asks for the start-of-image marker followed directly by an APP0 segment. The length test
    // comes first because file[4] and file[5] are read below.
    if (file.size() < 6 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF || file[3] != 0xE0) {
        ZLOG(sLog, kPriority, u"Invalid JPEG header\n");
        return false;
    }
    // The segment's length is stored high byte first and counts its own two bytes: 00 10 gives 4 +
    // 16 = 20 as the place where the new segment goes in.
    const size_t end = size_t(4) + ((size_t(file[4]) << 8) | file[5]);
    if (end > file.size()) {
        ZLOG(sLog, kPriority, u"Invalid JPEG header\n");
        return false;
    }
    u32 sum = 0;
    for (size_t i = end; i < file.size(); ++i)
        sum += file[i];
    char text[300];
    // At most 256 bytes of name and two numbers of up to 11 characters make 278, which fits in
    // text with its terminator.
    const std::string name = Narrow(avatarName ? avatarName : u"", 256);
    // Both numbers are written as signed 32-bit decimals with nothing between them: "Fox", doid 5
    // and sum 1000 give "Fox51000".
    std::snprintf(text, sizeof text, "%s%d%d", name.c_str(), static_cast<s32>(static_cast<u32>(avatarDoid)),
                  static_cast<s32>(sum));
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, reinterpret_cast<const u8*>(text), static_cast<unsigned>(std::strlen(text)));
    u8 digest[16];
    MD5Final(digest, &md5);
    std::vector<u8> signedFile(file.begin(), file.begin() + static_cast<ptrdiff_t>(end));
    // The length 0x18 is 24: its own two bytes, six of identifier and sixteen of digest. With the
    // marker the file grows by 26 bytes.
    const u8 head[10] = {0xFF, 0xE0, 0x00, 0x18, 'Z', 'A', 'M', 'T', 0, 0};
    signedFile.insert(signedFile.end(), head, head + 10);
    signedFile.insert(signedFile.end(), digest, digest + 16);
    signedFile.insert(signedFile.end(), file.begin() + static_cast<ptrdiff_t>(end), file.end());
    // Written beside the photo and then renamed over it, so a failed write leaves the unsigned
    // photo as it was.
    const std::u16string temporary = std::u16string(path) + u".tmp";
    if (!LocalFileBsaveAsPathName(temporary.c_str(), signedFile.data(), signedFile.size())) {
        ZLOG(sLog, kPriority, u"Could not open signed snapshot file: %s\n", temporary.c_str());
        return false;
    }
    if (RenameU(temporary.c_str(), path) != 0) {
        UnlinkU(temporary.c_str());
        return false;
    }
    // Set on success alone, and null if the caller does not want the sum.
    if (byteSum)
        *byteSum = static_cast<s32>(sum);
    return true;
}
