#include "ControlPanel/ControlPanelGuideArrow.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "ControlPanel/ControlPanelWindow.h"
#include "ControlPanel/GuideArrowIndex.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "ZamtaCore/Heap.h"

#include <cstdio>

namespace {

constexpr const WChar* DefaultBaseName = u"ControlPanel/GuideArrow";
constexpr size_t BaseNameChars = 191;
constexpr size_t TitleChars = 255;
constexpr int DefaultX = 380;
constexpr int DefaultY = 200;
// Positions closer than this (squared) are the same.
constexpr double SamePlaceSquared = 1e-12;
constexpr const WChar* PictureId = u"picture";

bool Moved(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d.lengthSquared() >= SamePlaceSquared;
}

}  // namespace

ControlPanelGuideArrow::ControlPanelGuideArrow() : baseName_(DefaultBaseName)
{
    watch_.setContext(this);
}

ControlPanelGuideArrow::~ControlPanelGuideArrow()
{
    watch_.watch(nullptr);
    releaseWindow();
}

ControlPanelGuideArrow* NewControlPanelGuideArrow()
{
    return ZAMTA_NEW_TAG("ControlPanelGuideArrow", SystemNew, false) ControlPanelGuideArrow();
}

void ControlPanelGuideArrow::resetState()
{
    setRunMode(RunModeFrozen);
    watch_.watch(nullptr);
    baseName_ = DefaultBaseName;
    width_ = height_ = 0;
    x_ = DefaultX;
    y_ = DefaultY;
    windowName_ = StringId();
    title_.clear();
    imageIndex_ = 0;
    trackedAvatar_ = 0;
    target_ = viewer_ = Triple(0, 0, 0);
    orientation_ = FastOri(0, 0, 0, 1);
}

void ControlPanelGuideArrow::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    manager_ = environment != nullptr ? GetGuiWindowManager(environment) : nullptr;
    tracker_ = environment != nullptr
                   ? static_cast<PixAccAvatarTracker*>(environment->variable(StringId(u"avatarTracker")))
                   : nullptr;
}

void ControlPanelGuideArrow::setImageBaseAndSize(const WChar* baseName, int width, int height)
{
    if (baseName != nullptr && baseName[0] != 0)
        baseName_ = ControlPanelCapped(baseName, BaseNameChars);
    width_ = width;
    height_ = height;
}

void ControlPanelGuideArrow::setWindowTitle(const WChar* title)
{
    title_ = ControlPanelCapped(title, TitleChars);
    ControlPanelSetTitle(standard_, title_);
}

std::u16string ControlPanelGuideArrow::imageFileName(int index) const
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d.png", index);
    return baseName_ + std::u16string(suffix, suffix + std::char_traits<char>::length(suffix));
}

PiGuiWindow* ControlPanelGuideArrow::window()
{
    return standard_ != nullptr ? standard_->myGuiWindow() : nullptr;
}

void ControlPanelGuideArrow::onLoginDoidChange(u64)
{
    setArrowVisible(false);
}

void ControlPanelGuideArrow::buildWindow()
{
    if (manager_ == nullptr || standard_ != nullptr)
        return;
    standard_ = ControlPanelNewWindow(manager_, windowName_.chars(), x_, y_, width_, height_);
    FidSystemScope system;
    PiGuiWindow* window = standard_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setGuiWindowTranslucency(255);
    basic->setGuiWindowBackgroundColor(0);
    basic->setGuiWindowTransparentBackground(true);
    basic->setGuiWindowVisible(false);
    standard_->setGuiWindowStandardRunMode(RunModeOperating);

    picture_ = window->guiElementConstructor()->createNewPictureElement();
    picture_->setInteractable(false);
    picture_->guiElementBasicAttributes()->setElementId(PictureId);
    setArrowImage(0);
    PiGuiElementBasicAttributes* pictureBasic = picture_->guiElementBasicAttributes();
    pictureBasic->setPosition(0, 0);
    pictureBasic->setWidth(width_);
    pictureBasic->setHeight(height_);
    picture_->setRunMode(RunModeOperating);
    ControlPanelSetTitle(standard_, title_);
    basic->redrawGuiWindow();
}

void ControlPanelGuideArrow::releaseWindow()
{
    picture_ = nullptr;
    ControlPanelReleaseWindow(standard_);
}

void ControlPanelGuideArrow::setArrowImage(int index)
{
    imageIndex_ = index;
    if (picture_ == nullptr || index < 0 || index >= GuideArrowImageCount)
        return;
    // The picture's asset is shared by name through the graphics assets; its references count per
    // domain, so the element alone holds the picture shown.
    picture_->setPictureFile(imageFileName(index).c_str());
    picture_->guiElementBasicAttributes()->redraw();
}

void ControlPanelGuideArrow::setArrowVisible(bool visible)
{
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(visible);
}

void ControlPanelGuideArrow::watchArrowOwner(const void* owner)
{
    if (owner == watch_.watched())
        return;
    watch_.watch(owner);
}

void ControlPanelGuideArrow::releaseArrowOwner(const void* owner)
{
    if (owner == nullptr || owner != watch_.watched())
        return;
    watch_.watch(nullptr);
    setTrackedAvatar(0);
    setArrowVisible(false);
}

void ControlPanelGuideArrow::onWatchedFidTerminated()
{
    releaseArrowOwner(watch_.watched());
}

void ControlPanelGuideArrow::setTargetPosition(const Triple& position)
{
    if (!Moved(position, target_))
        return;
    target_ = position;
    recompute();
}

void ControlPanelGuideArrow::setViewerPosition(const Triple& position, const FastOri& orientation)
{
    if (Moved(position, viewer_))
        viewer_ = position;
    orientation_ = orientation;
    recompute();
}

void ControlPanelGuideArrow::recompute()
{
    setArrowImage(GuideArrowIndex(target_, viewer_, orientation_));
}

void ControlPanelGuideArrow::updateFromTrackedAvatar()
{
    if (trackedAvatar_ == 0 || tracker_ == nullptr)
        return;
    const AccAvatarInfo& info = tracker_->avatarInfo(trackedAvatar_);
    if (info.valid == 0)
        return;
    setViewerPosition(info.pos, info.ori);
}

PixGuiWindowXmlHud* ControlPanelGuideArrow::newGuiWindowXmlHud(const void* holder)
{
    FidSystemScope system;
    PixGuiWindowXmlHud* hud = NewGuiWindowXmlHud();
    hud->setOwner(holder);
    return hud;
}
