// The client's screen grabber: the photo album folder (kept in the registry), photo sizes, the
// file names of photos and movies, photos of the scene rendered afresh by the scene renderer into
// an off-screen raster and saved as JPEG (signed with the avatar's digest) or PNG, the avatar's
// position beside them, and movies of the painted viewport written as AVI files (uncompressed
// 24-bit frames for codec 0, MJPEG frames otherwise), with a blinking red mark on the picture
// shown while recording.
#pragma once

#include "AppApi/PixClientScreenGrabber.h"
#include "UiWin32/Win32UiDirNameRequest.h"
#include "ZamtaCore/RunMode.h"

#include <cstdio>
#include <string>
#include <vector>

class PixClientPreferencesManager;
class PixEnvironment;
class PiUiWindow;

// The registry key of the album folder (current user) and its value.
constexpr const char* ClientScreenGrabberRegistryKey = "Software\\ZamtaWorks\\Zamta\\ZamtaCam\\";
constexpr const char* ClientScreenGrabberFolderValue = "PhotoAlbumFolder";

class ClientScreenGrabber final : public RunModeMixIn,
                                  public PixClientScreenGrabber,
                                  private PixUiDirNameRequestUser
{
public:
    ClientScreenGrabber();

    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setDialogParentWindow(PiUiWindow* window) { dialogParentWindow_ = window; }
    PixClientScreenGrabber* screenGrabber() { return this; }
    // The face the folder dialog answers through.
    PixUiDirNameRequestUser* folderListener() { return this; }
    // Reads "ClientScreenPhotoSizeIndex" from a manager given.
    void setPreferences(PixClientPreferencesManager* preferences);
    void setAvatar(u64 doid, const WChar* name);

    bool captureScreenToFile(int width, int height, int quality, const WChar* path) override;
    bool captureScreenToFileUsingAllDefaults(WChar** fileName) override;
    void choosePhotoAlbumFolder() override;
    u32 photoSizeIndex() override { return photoSizeIndex_; }
    void setPhotoSizeIndex(u32 index) override;
    const WChar* photoSizeName(u32 index) override;
    void startMovie(const WChar* path) override;
    void stopMovie() override;
    void addMovieFrame(PiUiPaintContext* context) override;
    bool isRecordingMovie() override { return movie_ != nullptr; }
    // Appends "(x,y,z) " of the avatar, as the avatar tracker knows it, to the position file.
    void writeAvatarPosition() override;

    const std::u16string& photoAlbumFolder() const { return photoAlbumFolder_; }
    // The clock whose odd seconds show the recording mark (Greenwich seconds unless replaced).
    void setClock(double (*seconds)()) { clock_ = seconds; }
    // The next file name in the album: "<folder>/Zamta_<avatar>_<time text><extension>", the
    // time text "YYYY-MM-DD hh-mm-ss" of now (Greenwich), with "-<n>" when it repeats the last one.
    std::u16string makeFileName(const WChar* extension);
    // "<folder>/Position_<avatar>.txt".
    std::u16string positionFileName() const;

protected:
    void startOperating() override;
    void stopOperating() override;

private:
    ~ClientScreenGrabber() override;
    void onDirNameRequestCompleted(const WChar* path) override;
    bool addFrame(PiUiPaintContext* context);
    bool mjpeg() const { return codec_ != 0; }
    void closeMovie();

    PixEnvironment* environment_ = nullptr;
    double (*clock_)() = nullptr;
    PiUiWindow* dialogParentWindow_ = nullptr;
    PixUiDirNameRequest* folderRequest_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    u64 avatarDoid_ = 0;
    std::u16string avatarName_;
    std::u16string fileAvatarName_;  // the name as it goes into file names
    std::u16string lastTimeText_;
    s32 sameTimeCount_ = 0;
    bool captureAfterFolderChosen_ = false;
    u32 photoSizeIndex_ = 0;
    std::u16string photoAlbumFolder_;

    // The movie being recorded.
    FILE* movie_ = nullptr;
    s32 frameSkip_ = 3;
    s32 imageScale_ = 100;
    s32 framesPerSecond_ = 10;
    s32 keyFrameSkip_ = 15;
    s32 codec_ = 1;
    s32 quality_ = 75;
    u32 frameCounter_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int jpegQuality_ = 75;
    std::vector<u32> index_;  // offset and size of each frame chunk in the movie list
    long moviList_ = 0;       // file offset of the movie list's size field
};

ClientScreenGrabber* NewClientScreenGrabber();

// Signs a saved JPEG file: a second APP0 segment ("ZAMT", then the MD5 of the avatar name, the low
// 32 bits of its doid and the byte sum of the file after its first APP0 segment) is inserted
// after the first one. False, with the file left as it was, when it cannot be read or written or
// does not start with an APP0 segment. byteSum (may be null) receives the sum.
bool ClientSignJpegFile(const WChar* path, const WChar* avatarName, u64 avatarDoid, s32* byteSum);

// An avatar name (it comes from the server) as part of a file name: '/', '\', NUL and control
// characters become '_', and leading '.'s are dropped.
std::u16string ClientFileNamePart(const std::u16string& name);
