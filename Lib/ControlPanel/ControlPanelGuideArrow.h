// The guide arrow: a borderless window of the in-world interface showing one of eight pictures of
// an arrow (picture i turned by i x 45 degrees) that points from the tracked avatar towards a
// target. Game kits show it with a target and hide it when they end or their domain dies; they
// also make their XML heads-up windows through it, so those belong to the client's domain.
#pragma once

#include "ControlPanel/ControlPanelWindow.h"

#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <string>

class PiGuiElementPicture;
class PiGuiWindow;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PixAccAvatarTracker;
class PixEnvironment;
class PixGuiWindowXmlHud;

constexpr int GuideArrowImageCount = 8;

class PixControlPanelGuideArrow
{
public:
    // When the object's domain ends, releaseArrowOwner runs for it.
    virtual void watchArrowOwner(const void* owner) = 0;
    // For the watched object: the watch ends, the tracked avatar is cleared and the arrow hidden.
    virtual void releaseArrowOwner(const void* owner) = 0;
    virtual void setTargetPosition(const Triple& position) = 0;
    virtual void setViewerPosition(const Triple& position, const FastOri& orientation) = 0;
    virtual void setTrackedAvatar(u64 doid) = 0;
    virtual void setArrowImage(int index) = 0;
    virtual int arrowImage() = 0;
    virtual void setArrowVisible(bool visible) = 0;
    // A new XML heads-up window of the client's domain, given the holder (the caller's place).
    virtual PixGuiWindowXmlHud* newGuiWindowXmlHud(const void* holder) = 0;

protected:
    ~PixControlPanelGuideArrow() = default;
};

class ControlPanelGuideArrow final : public PixControlPanelGuideArrow,
                                     private ControlPanelWindowOwner,
                                     private FidTerminationWatch::Context
{
public:
    ControlPanelGuideArrow();
    ~ControlPanelGuideArrow();
    ControlPanelGuideArrow(const ControlPanelGuideArrow&) = delete;
    ControlPanelGuideArrow& operator=(const ControlPanelGuideArrow&) = delete;

    using ControlPanelWindowOwner::runMode;
    using ControlPanelWindowOwner::setRunMode;
    // Stops and puts the defaults back.
    void resetState();

    void onLoginDoidChange(u64 doid);
    // Takes the window manager and the avatar tracker ("avatarTracker"); the pictures load through
    // the window's graphics assets.
    void setEnvironment(PixEnvironment* environment);
    // A null or empty base name keeps the current one.
    void setImageBaseAndSize(const WChar* baseName, int width, int height);
    void setWindowName(const StringId& name) { windowName_ = name; }
    void setWindowTitle(const WChar* title);
    PixControlPanelGuideArrow* guideArrow() { return this; }
    // The tracked avatar's body gives the viewer's place and orientation.
    void updateFromTrackedAvatar();

    // PixControlPanelGuideArrow
    void watchArrowOwner(const void* owner) override;
    void releaseArrowOwner(const void* owner) override;
    void setTargetPosition(const Triple& position) override;
    void setViewerPosition(const Triple& position, const FastOri& orientation) override;
    void setTrackedAvatar(u64 doid) override { trackedAvatar_ = doid; }
    void setArrowImage(int index) override;
    int arrowImage() override { return imageIndex_; }
    void setArrowVisible(bool visible) override;
    PixGuiWindowXmlHud* newGuiWindowXmlHud(const void* holder) override;

    // State, for inspection.
    const std::u16string& imageBaseName() const { return baseName_; }
    // "<base>_<index>.png".
    std::u16string imageFileName(int index) const;
    u64 trackedAvatar() const { return trackedAvatar_; }
    PiGuiWindow* window();
    const void* watchedOwner() const { return watch_.watched(); }

private:
    void buildWindow() override;
    void releaseWindow() override;
    void recompute();
    void onWatchedFidTerminated() override;

    PixEnvironment* environment_ = nullptr;
    PiGuiWindowManager* manager_ = nullptr;
    PixAccAvatarTracker* tracker_ = nullptr;
    std::u16string baseName_;
    int width_ = 0;
    int height_ = 0;
    int x_ = 380;
    int y_ = 200;
    StringId windowName_;
    std::u16string title_;
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiElementPicture* picture_ = nullptr;
    int imageIndex_ = 0;
    u64 trackedAvatar_ = 0;
    Triple target_{0, 0, 0};
    Triple viewer_{0, 0, 0};
    FastOri orientation_{0, 0, 0, 1};
    FidTerminationWatch watch_;
};

ControlPanelGuideArrow* NewControlPanelGuideArrow();
