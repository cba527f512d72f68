/*
 * Runs a window made of GUI elements: a frame widgit holds the page, title bar and border, is
 * painted into a texture, and the texture is drawn as a quad. setRunMode starts and stops the
 * parts; setGuiWindowStandardRunMode then opens the window, restoring its place and building the
 * frame. On an open window, setters for size and frame lead through buildFrame to a new page
 * texture, while smaller changes just widen the dirty rectangle that render repaints. Input goes
 * to resizing, dragging or the elements. Pages come as XML from session or service and end in
 * applyPage.
 */
#include "GuiWindow/GuiWindowStandard1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementResizeBox.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "GuiWindow/GuiWindowContent.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "LogApi/Log.h"
#include "Session/PixSessionClient.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "Wig/WidgitContainerUiEventDistributor.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int TitleBarHeight = 18;
// Pixels, like the title bar height. With both, an inside of 300 by 200 needs a window of 306 by
// 224: 6 more across, and 6 + 18 more down.
constexpr int BorderThickness = 3;
// animationStep divides the whole way by 10 in its own lines, so this number and those divisions
// have to change together.
constexpr int AnimationSteps = 10;
constexpr double DegreesToRadians = 0.0174532925199433;
// The entrance animation waits this long (seconds) before its first frame.
constexpr double EntranceDelay = 1.5;

// Null gives an empty text, and a longer text is cut without a message: with a limit of 31, a name
// of 40 characters keeps its first 31.
std::u16string Copy(const WChar* text, size_t limit)
{
    std::u16string out;
    for (const WChar* p = text; p != nullptr && *p != 0 && out.size() < limit; ++p)
        out.push_back(*p);
    return out;
}

bool Empty(const WChar* text) { return text == nullptr || text[0] == 0; }

bool TagIs(const PoXmlElement* element, const WChar* tag)
{
    // An element without a tag matches no name.
    const WChar* own = element->tag();
    return own != nullptr && std::u16string(own) == tag;
}

const StringId& InterfaceName(const std::type_info& type)
{
    // Names are built once for each type and found again by comparison. The result refers into
    // this vector, which may move when a type is added, so it must be used before the next call,
    // as getInterface does.
    static std::vector<std::pair<const std::type_info*, StringId>> names;
    for (auto& [t, name] : names)
        if (*t == type)
            return name;
    names.emplace_back(&type, StringId(InterfaceStringIdFromTypeInfo(type)));
    return names.back().second;
}

// minimizeState_ steers drawing and input: 0 is the entrance, 1 the way back from the icon, 2 the
// normal window, 3 the way to the icon and 4 the icon. The object deletes itself in
// releaseGuiWindow, so it has to come from new.
class GuiWindowStandard1 final : public PoxGuiWindowStandard,
                                 public PiGuiWindowStandard,
                                 public PiGuiWindow,
                                 public PiGuiWindowBasicAttributes,
                                 public PiGuiWindowAdvancedAttributes,
                                 public PiGuiWindowUiRenderController,
                                 public PixGuiWindowOutZamtaAttributes,
                                 public PixOutZamtaTransitionNotify,
                                 public PiUiEventSink,
                                 public PiUiPresence,
                                 public PixTooltipGenerator,
                                 public PiUiFocusHolder,
                                 public PiWidgitContainer,
                                 public PiGuiElementUser,
                                 public PixGuiElementResizeTarget,
                                 public PixGuiWindowTitleBarUser,
                                 public PiEventHandler,
                                 public PiXmlDocumentUser,
                                 public PixAvManClientXmlUser,
                                 public PixRequester,
                                 public PiGraAssetUser
{
public:
    GuiWindowStandard1()
    {
        // The helper, frame and distributor made here last as long as the object. Title bar,
        // border, resize box and textures are made later, when needed, and released by stop().
        helper_ = NewGuiElementContainerHelper1();
        container_ = helper_->guiElementContainerHelper()->guiElementContainer();
        constructor_ = helper_->guiElementContainerHelper()->guiElementConstructor();
        frame_ = NewGraContainerWidgit();
        distributor_ = NewWidgitContainerUiEventDistributor();
        distributor_->setWidgit(frame_->widgit());
        frame_->setUiEventSink(distributor_->uiEventSink());
        distributor_->setRunMode(RunModeOperating);
        frame_->setName(u"<Gui Page>");
        frame_->setNumStates(1);
        frame_->widgit()->setState(0);
        frame_->setBackgroundStyle(1, 0);
        frame_->setContainer(this);
        // Child 0 of the frame is the page and child 1 the title bar.
        frame_->setNumChildren(2);
        helper_->setParentWidgitListener(frame_->widgitContainer());
        helper_->setGuiElementUser(this);
        // Comes last because it writes sizes and colours into the frame and the page.
        resetFields();
    }

    ~GuiWindowStandard1()
    {
        // The helper and the distributor were given faces of the frame, so the frame goes last.
        helper_->deleteMe();
        distributor_->deleteMe();
        frame_->deleteMe();
    }

    // --- PoxGuiWindowStandard ------------------------------------------------------------------
    void setAvatarDoid(u64 doid) override { doid_ = doid; }
    void setGuiWindowManager(PiGuiWindowManager* m) override { manager_ = m; }
    void setVisibleArea(PiGuiWindowPlacementArea* a) override { visibleArea_ = a; }
    void setAvManClientFactory(PoxAvManClientFactory* f) override { services_ = f; }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    void setGraAssetManager(PiGraAssetManager* m) override { graAssets_ = m; }
    void setGraAssetBlock(const GraAssetBlockDesc* b) override { block_ = b; }
    void setWindowScreen(PixGuiWindowScreen* s) override { screen_ = s; }
    void setSessionClient(PixSessionClient* c) override { session_ = c; }
    void setSoundManager(PixSoundManager3* m) override { sound_ = m; }
    void setTexAssetManager(PixTexAssetManager* m) override { texAssets_ = m; }
    void set2dRenderer(PiGuiWindow2dRenderer* r) override { renderer_ = r; }
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* m) override { advice_ = m; }
    void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* n) override { notifier_ = n; }
    PiGuiWindowStandard* guiWindowStandard() override { return this; }
    PiGuiWindowUiRenderController* guiWindowUiRenderController() override { return this; }
    int runMode() override { return setupMode_; }

    void setRunMode(int mode) override
    {
        FidInnerScope domain(this);
        // The mode already set does nothing, so start() and stop() do not run twice in a row.
        if (mode == setupMode_)
            return;
        // setupMode_ is still 1 while start() runs, so a size or visibility setter reached from it
        // does not call the screen yet.
        if (setupMode_ == 1) {
            start();
            setupMode_ = mode;
            return;
        }
        // Leaving a running mode ends in mode 1, whatever mode was asked for. stop() runs before
        // resetFields because it still needs the unique name to take it back from the manager.
        stop();
        resetFields();
        setupMode_ = 1;
    }

    void releaseGuiWindow() override
    {
        // The users called below may ask for the release again; the flag turns that second call
        // into nothing.
        if (released_)
            return;
        released_ = true;
        if (user_ != nullptr)
            user_->onGuiWindowDestroyed(this);
        // Loops over a copy, since a user may take itself off the list from inside its call.
        for (PixGuiWindowDeleteUser* u : std::vector<PixGuiWindowDeleteUser*>(deleteUsers_))
            u->onGuiWindowDeleted(this);
        deleteUsers_.clear();
        if (manager_ != nullptr)
            manager_->deleteGuiWindow(this);
        // The parts are stopped while the members still exist. After the delete the caller must
        // not touch the window again.
        setRunMode(1);
        delete this;
    }

    void viewportResized(int w, int h) override
    {
        const int oldWidth = viewportWidth_;
        const int oldHeight = viewportHeight_;
        viewportWidth_ = w;
        viewportHeight_ = h;
        // The first report is the size the maximum starts from.
        if (oldWidth <= 0)
            maxWidth_ = w;
        if (oldHeight <= 0)
            maxHeight_ = h;
        // A viewport smaller than the maximum pulls the maximum down to three quarters of itself:
        // 800 gives 800 - 200 = 600. A viewport that grows again does not raise it.
        if (w < maxWidth_)
            maxWidth_ = w - w / 4;
        if (h < maxHeight_)
            maxHeight_ = h - h / 4;
        // Keeps the relative place: x 100 in a width of 1000 becomes 120 in 1200. The saved
        // position moves along, as a minimized window comes back to it.
        if (oldWidth > 0 && oldHeight > 0) {
            x_ = static_cast<int>(static_cast<double>(x_) * w / oldWidth);
            y_ = static_cast<int>(static_cast<double>(y_) * h / oldHeight);
            savedX_ = x_;
            savedY_ = y_;
        }
        // The icon sits 7 pixels from the right edge: 1000 - 32 - 7 = 961 for an icon 32 wide.
        iconX_ = viewportWidth_ - iconWindowWidth_ - 7;
        animationStep();
    }

    void windowMoved(int x, int y) override
    {
        // Up to state 2 the new place is the window's own; on the way to the icon and as an icon
        // it is the icon's. Neither the screen nor the user is told, unlike in
        // setWindowPositionWrtParent.
        if (minimizeState_ <= 2) {
            x_ = savedX_ = x;
            y_ = savedY_ = y;
            savePositionRecord();
        } else {
            iconX_ = x;
            iconY_ = y;
        }
        animationStep();
    }

    PixOutZamtaTransitionNotify* outZamtaTransitionNotify() override { return this; }

    GuiWindowDrawState drawState() override
    {
        GuiWindowDrawState s{};
        s.minimizeState = minimizeState_;
        s.steps = steps_;
        s.drawX = drawX_;
        s.drawY = drawY_;
        s.drawWidth = drawWidth_;
        s.drawHeight = drawHeight_;
        s.iconX = iconX_;
        s.iconY = iconY_;
        s.iconDrawWidth = iconDrawWidth_;
        s.iconDrawHeight = iconDrawHeight_;
        s.iconWindowWidth = iconWindowWidth_;
        s.iconWindowHeight = iconWindowHeight_;
        s.halvings = halvings_;
        std::copy(quad_, quad_ + 8, s.quad);
        std::copy(rotated_, rotated_ + 8, s.rotated);
        s.depthScale = depthScale_;
        return s;
    }

    WidgitRect dirtyRect() override { return dirty_ ? dirtyRect_ : WidgitRect{}; }
    PixGuiElementResizeTarget* resizeTarget() override { return this; }
    PixTexAsset* pageTexture() override { return texture_ != nullptr ? texture_->texAsset() : nullptr; }
    const GrasterDesc* pageRaster() override { return texture_ != nullptr ? texture_->view() : nullptr; }
    PixTexAsset* overlayTexture() override { return overlay_ != nullptr ? overlay_->texAsset() : nullptr; }
    const GrasterDesc* overlayRaster() override { return overlay_ != nullptr ? overlay_->view() : nullptr; }

    // --- PiGuiWindowStandard -------------------------------------------------------------------
    PiGuiWindowBasicAttributes* guiWindowBasicAttributes() override { return this; }
    PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() override { return this; }
    PiGuiWindow* myGuiWindow() override { return this; }
    PixGuiWindowOutZamtaAttributes* guiWindowOutZamtaAttributes() override { return this; }
    void setPlacementAnchor(int a, int b) override
    {
        // start() reads these and uses them just when both are nonzero, so they must be set before
        // the window is started.
        anchorA_ = a;
        anchorB_ = b;
    }
    void takeKeyboardFocus() override {}
    void setOverlayFileName(const WChar* name) override
    {
        FidInnerScope domain(this);
        overlayFile_ = Copy(name, 1024);
        // Before the opening the name is kept and loaded later. On an open window a new name
        // replaces the overlay, and an empty one takes it away.
        if (windowMode_ == 3)
            loadOverlay();
    }

    // --- PiGraAssetUser: the overlay picture --------------------------------------------------
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetChanged(PiGraAsset* asset) override { onGraAssetReady(asset); }
    void onGraAssetReady(PiGraAsset* asset) override
    {
        FidInnerScope domain(this);
        // An asset that was replaced in the meantime can still report; it is ignored.
        if (asset != nullptr && asset == overlayAsset_)
            copyOverlay();
    }
    void setDraggable(bool d) override { draggable_ = d; }
    void setUiPresenceSuppressed(bool s) override { presenceSuppressed_ = s; }
    void setEntranceAnimator(PixGuiWindowEntranceAnimator* a) override { animator_ = a; }
    void setZOrderFlag(bool) override {}
    bool zOrderFlag() override { return false; }
    int guiWindowStandardRunMode() override { return windowMode_; }
    void setGuiWindowStandardRunMode(int mode) override
    {
        FidInnerScope domain(this);
        // The window opens once. windowMode_ goes back to 1 in resetFields, which means through
        // setRunMode.
        if (windowMode_ != 1 || mode == 1)
            return;
        // open() runs while windowMode_ is still 1, so the size setters it calls store their
        // values without building the frame. buildFrame() below then does that once for them
        // together.
        open();
        windowMode_ = 3;
        buildFrame();
        if (!backgroundFile_.empty())
            loadBackgroundFile();
        if (!overlayFile_.empty())
            loadOverlay();
        // The entrance starts after the frame, the background and the overlay, so its first
        // picture has them.
        if (animator_ != nullptr)
            startEntrance();
    }
    void releaseGuiWindowStandard() override { releaseGuiWindow(); }

    // --- PiGuiWindow ---------------------------------------------------------------------------
    PiGuiElementConstructor* guiElementConstructor() override { return constructor_; }
    PiGuiElementContainer* guiElementContainer() override { return container_; }
    PiGuiWindowStandard* createNewGuiWindowStandardNative() override { return nullptr; }
    void setKeyboardFocus(bool) override {}
    void setMouseCapture(bool) override {}
    int setCursorPosition(int, int) override { return 1; }
    PiUiFocusDistributor* nativeUiFocusDistributor() override { return nullptr; }
    PiUiFocusDistributor* actualUiFocusDistributor() override { return focus_; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    void useVerticalScrollBarIfNecessary(bool) override {}
    void useHorizontalScrollBarIfNecessary(bool) override {}
    void updateVerticalExtent(int) override {}
    void updateHorizontalExtent(int) override {}
    int verticalScrollPos() override { return 0; }
    int horizontalScrollPos() override { return 0; }
    void setVerticalScrollPos(int) override {}
    void setHorizontalScrollPos(int) override {}
    void* getInterface(StringId name, int version) override
    {
        // Knows version 0 of its faces; a newer one is refused.
        if (version > 0)
            return nullptr;
        // The cast matters: the caller gets an untyped pointer and casts it to the face it named,
        // so it must point at exactly that base.
        if (name == InterfaceName(typeid(PiUiEventSink)))
            return static_cast<PiUiEventSink*>(this);
        if (name == InterfaceName(typeid(PixTooltipGenerator)))
            return static_cast<PixTooltipGenerator*>(this);
        if (name == InterfaceName(typeid(PiGuiWindow)))
            return static_cast<PiGuiWindow*>(this);
        if (name == InterfaceName(typeid(PoxGuiWindowStandard)))
            return static_cast<PoxGuiWindowStandard*>(this);
        return nullptr;
    }

    // --- basic attributes ---------------------------------------------------------------------
    void setTooltipText(const WChar* text) override
    {
        // An empty text keeps the old tooltip and does not clear it.
        if (!Empty(text))
            tooltip_ = text;
    }
    void setMinimized(bool minimized) override
    {
        FidInnerScope domain(this);
        // Minimizing starts from the normal state and restoring from the icon. A request in the
        // middle of an animation is ignored, so the two ways do not mix.
        if (minimized && minimizeState_ == 2) {
            minimizeState_ = 3;
            steps_ = AnimationSteps;
            // The place to come back to; animationStep also measures the way to the icon from it.
            savedX_ = x_;
            savedY_ = y_;
            const int height = titleBar_ ? (iconWindowHeight_ + TitleBarHeight) >> halvings_ : iconWindowHeight_;
            if (screen_ != nullptr)
                screen_->resizeGuiWindow(this, iconWindowWidth_, height);
        } else if (!minimized && minimizeState_ == 4) {
            minimizeState_ = 1;
            steps_ = AnimationSteps;
            if (screen_ != nullptr) {
                // Copies go to the screen, which may adjust what it is given; the saved place
                // itself stays as it was.
                int x = savedX_;
                int y = savedY_;
                screen_->placeGuiWindow(this, x, y);
                screen_->resizeGuiWindow(this, unminimizedWidth_, unminimizedHeight_);
            }
        }
    }
    bool minimized() override { return minimizeState_ == 3 || minimizeState_ == 4; }
    const WChar* windowText() override { return title_.c_str(); }

    void setWidth(int w) override
    {
        // A refused value leaves the window as it was. An accepted one is stored and saved, and on
        // an open window redo() rebuilds the frame and the page texture, so setting width and
        // height costs two rebuilds.
        if (!sizeAllowed(w, u"width"))
            return;
        width_ = unminimizedWidth_ = w;
        savePositionRecord();
        // The screen hears of sizes in mode 3; before that, start() reports the size.
        if (screen_ != nullptr && setupMode_ == 3)
            screen_->resizeGuiWindow(this, width_, height_);
        redo();
    }
    int width() override { return width_; }
    void setHeight(int h) override
    {
        if (!sizeAllowed(h, u"height"))
            return;
        height_ = unminimizedHeight_ = h;
        savePositionRecord();
        if (screen_ != nullptr && setupMode_ == 3)
            screen_->resizeGuiWindow(this, width_, height_);
        redo();
    }
    int height() override { return height_; }
    int unminimizedWidth() override { return width_; }
    int unminimizedHeight() override { return height_; }
    int insetWidth() override { return borderOn() ? width_ - 2 * BorderThickness : width_; }
    int insetHeight() override
    {
        // A window 410 high with border and title bar has 410 - 6 - 18 = 386 inside.
        int h = borderOn() ? height_ - 2 * BorderThickness : height_;
        return titleBar_ ? h - TitleBarHeight : h;
    }
    int windowWidthForInsetWidth(int w) override
    {
        int x, y, ow, oh;
        // The 100 fills the dimension that is not asked for; it has no effect on the width
        // returned.
        getWindowRectFromClientRect(0, 0, w, 100, x, y, ow, oh);
        return ow;
    }
    int windowHeightForInsetHeight(int h) override
    {
        int x, y, ow, oh;
        getWindowRectFromClientRect(0, 0, 100, h, x, y, ow, oh);
        return oh;
    }
    void windowPositionWrtParent(int& x, int& y) override
    {
        x = x_;
        y = y_;
    }

    void setWindowPositionWrtParent(int x, int y) override
    {
        FidInnerScope domain(this);
        int cx = x;
        int cy = y;
        if (visibleArea_ != nullptr) {
            // When the area corrects the position, the method starts over with the corrected one
            // and goes on once it comes back unchanged. The correction must therefore settle: a
            // position it has produced has to pass the next time.
            ConstrainGuiWindowPosition(visibleArea_, x, y, width_, height_, &cx, &cy, false);
            if (cx != x || cy != y) {
                setWindowPositionWrtParent(cx, cy);
                return;
            }
        }
        if (screen_ != nullptr)
            screen_->placeGuiWindow(this, cx, cy);
        // Stored after the call to the screen, which may have adjusted cx and cy.
        x_ = savedX_ = cx;
        y_ = savedY_ = cy;
        savePositionRecord();
        // The icon keeps the height on the screen at which the window was.
        iconY_ = cy;
        animationStep();
        if (user_ != nullptr)
            user_->onGuiWindowMoved(cx, cy, this);
    }

    void recalculateLayout() override
    {
        // The page gets the inside size, while the frame, title bar and border get the outside
        // size.
        if (PiWidgit* page = pageWidgit()) {
            (void)page;
            container_->graContainerWidgit()->setWidth(insetWidth());
            container_->graContainerWidgit()->setHeight(insetHeight());
        }
        frame_->setWidth(width_);
        frame_->setHeight(height_);
        if (titleElement_ != nullptr)
            titleElement_->setWidth(width_);
        if (border_ != nullptr) {
            border_->setWidth(width_);
            border_->setHeight(height_);
        }
        // The sizes above have to be set first, because this paints the frame into the new texture
        // right away. animationStep() then works out the quad for the new size.
        rebuildPageTexture();
        animationStep();
    }

    void setGuiWindowVisible(bool v) override
    {
        visible_ = v;
        // For the screen, a hidden window is one of size 0 by 0.
        if (setupMode_ == 3 && screen_ != nullptr)
            screen_->showGuiWindow(this, v ? width_ : 0, v ? height_ : 0);
        // A window laid out while hidden gets its texture when shown.
        if (v && windowMode_ == 3 && minimizeState_ == 2 && (normalWidth_ != width_ || normalHeight_ != height_))
            recalculateLayout();
    }
    bool guiWindowVisible() override { return visible_; }
    void setGuiWindowStyle(int style) override
    {
        style_ = style;
        if (windowMode_ == 3)
            layout();
    }
    void setGuiWindowTranslucency(u8 n) override { translucency_ = n; }
    void setGuiWindowBackgroundColor(u32 rgb) override
    {
        background_ = rgb & 0xFFFFFF;
        // Frame and page get the same pixel, since the page lies over the frame and would
        // otherwise show its old colour.
        const int pixel = backgroundPixel();
        frame_->setBackgroundPixel(pixel, 0);
        if (PoGraContainerWidgit* page = container_->graContainerWidgit())
            page->setBackgroundPixel(pixel, 0);
        redrawGuiWindow();
    }
    void setGuiWindowTransparentBackground(bool b) override
    {
        transparentBackground_ = b;
        // Sets the same colour again, because the flag changes the alpha of the pixel made from
        // it.
        setGuiWindowBackgroundColor(background_);
    }
    void setGuiWindowBackgroundFileName(const WChar* name) override
    {
        backgroundFile_ = Copy(name, 1024);
        if (windowMode_ == 3)
            loadBackgroundFile();
    }
    void setGuiWindowBackgroundGraster(const GrasterDesc* raster) override
    {
        // Needs an open window. Unlike a background file name, pixels given earlier are not kept
        // for the opening.
        if (windowMode_ != 3 || graAssets_ == nullptr || raster == nullptr)
            return;
        FidInnerScope domain(this);
        // The old background goes before the new asset is made. The new one is fully described
        // before it starts running.
        dropBackground();
        PiGraAsset* asset = graAssets_->newAsset(0, StringIdNull);
        if (asset == nullptr)
            return;
        asset->setName(GetStringId(u"Standard1BackgroundProvided"));
        asset->setTargetFormat(raster->format);
        asset->setSourceKind(GraAssetFromPixels);
        asset->setGraster(raster);
        asset->setRunMode(RunModeOperating);
        useBackground(asset);
    }
    void setAllowUserResize(bool allow) override
    {
        allowResize_ = allow;
        // The box is made the first time resizing is allowed. After that it is shown or hidden,
        // and stop() deletes it.
        if (allow && resizeBox_ == nullptr) {
            resizeBox_ = NewGuiElementResizeBox();
            resizeBox_->setParentGraContainerWidgit(frame_);
            resizeBox_->setGraAssetSource(graAssets_);
            resizeBox_->setResizeTarget(this);
            resizeBox_->setRunMode(3);
        }
        if (resizeBox_ != nullptr)
            resizeBox_->setVisible(allow);
    }
    void setUserResizableLimits(int minW, int minH, int maxW, int maxH) override
    {
        minWidth_ = minW;
        minHeight_ = minH;
        // A maximum larger than a known viewport is cut to it: 1200 in a viewport 1000 wide
        // becomes 1000. The limits hold for the resize box, not for setWidth and setHeight.
        maxWidth_ = viewportWidth_ > 0 ? std::min(maxW, viewportWidth_) : maxW;
        maxHeight_ = viewportHeight_ > 0 ? std::min(maxH, viewportHeight_) : maxH;
    }
    void setRotateAngle(double degrees) override
    {
        if (degrees == angle_)
            return;
        angle_ = degrees;
        // The turned corners are worked out from quad_, which stays unturned, so changes of the
        // angle do not add up.
        rotateQuad();
    }
    // Marks the whole window and paints nothing itself; the next render does the painting.
    void redrawGuiWindow() override { mergeDirty(WidgitRect{0, 0, unminimizedWidth_, unminimizedHeight_}); }
    void setRedrawSuppressed(bool s) override { redrawSuppressed_ = s; }
    bool redrawSuppressed() override { return redrawSuppressed_; }
    void makeTopMost() override
    {
        // An icon has to open again before the window can come to the front.
        setMinimized(false);
        if (manager_ != nullptr)
            manager_->setTopMostWindow(this);
    }
    void setRenderedWindowDepthRank(int rank) override
    {
        rank_ = rank;
        // The rank becomes the scale that render passes along with its quads.
        depthScale_ = static_cast<float>(GuiWindowScaleForLevel(rank));
        if (manager_ != nullptr)
            manager_->setTopMostWindow(this);
    }
    int renderedWindowDepthRank() override { return rank_; }
    void setTitleBar(bool on) override
    {
        titleBar_ = on;
        redo();
    }
    bool titleBar() override { return titleBar_; }
    void setTitleBarText(const WChar* text) override
    {
        title_ = Copy(text, 255);
        redo();
    }
    const WChar* titleBarText() override { return title_.c_str(); }
    void setMinimizeButton(bool on) override
    {
        minimizeButton_ = on;
        redo();
    }
    bool minimizeButton() override { return minimizeButton_; }
    void setMaximizeButton(bool) override {}
    bool maximizeButton() override { return false; }
    void setCloseButton(bool on) override
    {
        closeButton_ = on;
        redo();
    }
    bool closeButton() override { return closeButton_; }
    void setBorder(bool on) override
    {
        borderFlag_ = on;
        redo();
    }
    void setBorderColor(u32 rgb) override
    {
        borderColor_ = rgb & 0xFFFFFF;
        redo();
    }

    // --- advanced attributes ------------------------------------------------------------------
    void setUrl(u64 doid, const WChar* url) override
    {
        FidInnerScope domain(this);
        if (doid == 0 || Empty(url))
            return;
        ZLOG(sLog, 4, u"GuiWindowStandard1::setUrl Doid %lld Url `%s`\n", static_cast<long long>(doid), url);
        // The address is kept even when no request can be made, so url() can tell it.
        url_ = url;
        hasUrl_ = true;
        if (services_ == nullptr)
            return;
        // One page is loaded at a time; an older request must not answer into the new page.
        cancelRequest();
        PixAvManClient* client = services_->newAvManClient(__FILE__, __LINE__);
        if (client == nullptr)
            return;
        // The request runs under the avatar set by setAvatarDoid; the doid given here just has to
        // be nonzero.
        client->setAuthDoid(doid_);
        client->setCommand(url_.c_str());
        client->setXmlUser(this);
        // Stored before it starts, because the answer may come from inside startRequest and clears
        // this pointer.
        serviceRequest_ = client->avManClientRequest();
        if (serviceRequest_ != nullptr)
            serviceRequest_->startRequest();
    }
    void setUrl(const WChar* url) override
    {
        FidInnerScope domain(this);
        if (Empty(url))
            return;
        ZLOG(sLog, 4, u"GuiWindowStandard1::setUrl `%s`\n", url);
        url_ = url;
        hasUrl_ = true;
        requestSessionPage();
    }
    const WChar* url() override { return hasUrl_ ? url_.c_str() : nullptr; }
    void retryLoadingGuiWindow(double seconds) override
    {
        // Zero seconds means now, without going through the queue.
        if (seconds == 0) {
            requestSessionPage();
            return;
        }
        ZLOG(sLog, 4, u"GuiWindowStandard1::rescheduling to reload the page -- waiting %f seconds.\n", seconds);
        if (queue_ == nullptr)
            return;
        // A new wait replaces the one still running, so at most one reload is pending.
        if (reloadEvent_ != EventIdNull)
            queue_->removeEvent(reloadEvent_);
        reloadEvent_ = queue_->addEventWithDelay(this, seconds);
    }
    void setUniqueName(const WChar* name) override
    {
        if (Empty(name))
            return;
        // Cut to 31 characters before it is registered. stop() takes back this same cut name.
        uniqueName_ = Copy(name, 31);
        if (manager_ != nullptr)
            manager_->addGuiWindowName(uniqueName_.c_str(), this);
    }
    void setGuiWindowUser(PiGuiWindowUser* u) override { user_ = u; }
    PiGuiWindowUser* guiWindowUser() override { return user_; }
    void setGuiWindowLoadUser(PiGuiWindowLoadUser* u) override { loadUser_ = u; }
    void addGuiWindowDeleteUser(PixGuiWindowDeleteUser* u) override
    {
        if (u != nullptr)
            deleteUsers_.push_back(u);
    }
    void removeGuiWindowDeleteUser(PixGuiWindowDeleteUser* u) override
    {
        // Takes off one entry, so a user added twice is still called once at the end.
        auto it = std::find(deleteUsers_.begin(), deleteUsers_.end(), u);
        if (it != deleteUsers_.end())
            deleteUsers_.erase(it);
    }
    void setEditable(bool) override {}
    void getWindowRectFromClientRect(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) override
    {
        // Adds the parts around an inside rectangle, moving it up and left as it grows. With both
        // parts, (0, 0) of 100 by 200 becomes (-3, -21) of 106 by 224. The title bar counts once
        // it has been built.
        if (titleBar_ && titleBarBuilt_) {
            y -= TitleBarHeight;
            h += TitleBarHeight;
        }
        if (borderOn()) {
            x -= BorderThickness;
            y -= BorderThickness;
            w += 2 * BorderThickness;
            h += 2 * BorderThickness;
        }
        ox = x;
        oy = y;
        ow = w;
        oh = h;
    }

    // --- out-of-world attributes --------------------------------------------------------------
    void setOutZamtaWindowType(int type) override { windowType_ = type; }
    int outZamtaWindowType() override { return windowType_; }
    // open() reads the name, so it has to be set before the window is opened.
    void setOutZamtaPositionRecordName(StringId name) override { recordName_ = Copy(name.chars(), 255); }
    StringId outZamtaPositionRecordName() override
    {
        return recordName_.empty() ? StringId() : StringId(recordName_.c_str());
    }
    void setOutZamtaDefaultPositionAdvice(const OutZamtaPositionAdvice* a) override
    {
        // Null keeps the advice set before. Advice of width 0 counts as none in open().
        if (a != nullptr)
            defaultAdvice_ = *a;
    }
    void setOutZamtaForceDefaultPositionAdvice(bool f) override { forceDefault_ = f; }
    bool usedDefaultOutZamtaPositionAdvice() override { return usedDefault_; }
    void setOutZamtaTransitionNotify(PixOutZamtaTransitionNotify* n) override { transitionNotify_ = n; }

    void onOutZamtaTransition(int state) override
    {
        FidInnerScope domain(this);
        // grown_ tells whether the window has its extra parts now, so two reports of the same
        // state do not enlarge it twice.
        const bool entering = state == 1 && !grown_;
        const bool leaving = state != 1 && grown_;
        transitionState_ = state;
        // Only a change into or out of the browser state resizes: a repeated report, or leaving a
        // state the window never grew for, leaves the geometry alone.
        if (entering || leaving) {
            // While this is set, savePositionRecord writes nothing, so the borrowed size does not
            // reach the record.
            adjusting_ = true;
            const bool border = givenBorder_;
            const bool title = givenTitleBar_;
            // Adds the parts the window was opened without. With neither border nor title bar, 260
            // by 410 at (15, 35) becomes 266 by 434 at (12, 14), and the inside stays where it
            // was. Leaving takes the same numbers off again.
            const int dw = border ? 0 : 2 * BorderThickness;
            const int dh = dw + (title ? 0 : TitleBarHeight);
            const int dx = border ? 0 : BorderThickness;
            const int dy = dx + (title ? 0 : TitleBarHeight);
            const int sign = entering ? 1 : -1;
            if (entering) {
                titleBar_ = true;
                borderFlag_ = true;
                style_ = 0;
            } else {
                // Goes back to what open() noted, so changes to these three made during the
                // browser state are lost.
                titleBar_ = givenTitleBar_;
                borderFlag_ = givenBorder_;
                style_ = givenStyle_;
            }
            width_ = unminimizedWidth_ = width_ + sign * dw;
            height_ = unminimizedHeight_ = height_ + sign * dh;
            x_ = savedX_ = x_ - sign * dx;
            y_ = savedY_ = y_ - sign * dy;
            grown_ = entering;
        }
        // Runs for repeated reports too, because borderOn() also depends on the state of the
        // notifier.
        buildFrame();
        adjusting_ = false;
        if (transitionNotify_ != nullptr)
            transitionNotify_->onOutZamtaTransition(state);
    }

    // --- render controller --------------------------------------------------------------------
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        // Takes no input while hidden or during an animation, when the drawn place and the stored
        // one differ.
        if (presenceSuppressed_ || !visible_ || minimizeState_ == 0 || minimizeState_ == 1 || minimizeState_ == 3)
            return nullptr;
        const int left = minimizeState_ == 4 ? iconX_ : x_;
        const int top = minimizeState_ == 4 ? iconY_ : y_;
        // One test serves both cases: as an icon, width_ and height_ hold the icon's size.
        if (x < left || y < top || x >= left + width_ || y >= top + height_)
            return nullptr;
        if (minimizeState_ == 4)
            return this;
        PiUiPresence* presence = container_->nearestUiPresence(x, y);
        // Where the page has no element, the window itself answers, so a press on an empty part
        // still raises or drags it.
        return presence != nullptr ? presence : this;
    }
    PiUiPresence* uiPresence() override { return this; }
    PiUiEventSink* myUiEventSink() override { return this; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }
    PoGraContainerWidgit* graContainerWidgit() override { return frame_; }
    void repaint() override { repaintRect(WidgitRect{0, 0, width_, height_}); }

    void repaintRect(const WidgitRect& rect) override
    {
        if (texture_ == nullptr || texture_->view() == nullptr) {
            recalculateLayout();
            return;
        }
        GrasterDesc* view = texture_->view();
        // Painting writes straight into the pixels, so the rectangle is cut to the texture first.
        WidgitRect clip = Clip(rect, view->width, view->height);
        if (clip.width <= 0 || clip.height <= 0)
            return;
        // Four bytes a pixel, alpha included. Without the clearing, the old picture would stay
        // wherever the frame draws nothing.
        for (int y = clip.y; y < clip.y + clip.height; ++y)
            std::fill(view->pixel(clip.x, y), view->pixel(clip.x, y) + clip.width * 4, u8{0});
        frame_->widgit()->render(view, &clip, 0);
        // Style 0 is an opaque window, so the alpha left by the widgits is set to full.
        if (style_ == 0)
            for (int y = clip.y; y < clip.y + clip.height; ++y)
                for (int x = clip.x; x < clip.x + clip.width; ++x)
                    view->pixel(x, y)[3] = 255;
        // Just the repainted part goes to the texture.
        texture_->update(clip.x, clip.y, clip.width, clip.height);
    }

    void render() override
    {
        FidInnerScope domain(this);
        // Nothing is drawn while a page request is out. The answer, or its failure, clears the
        // pointer and the window shows again.
        if (!visible_ || sessionRequest_ != nullptr || serviceRequest_ != nullptr)
            return;
        if (texture_ == nullptr)
            recalculateLayout();
        if (dirty_ && dirtyRect_.width > 0 && dirtyRect_.height > 0) {
            // Cut to the full size and not to width_, which holds the icon's size while the
            // texture still has the whole page.
            const WidgitRect clip = Clip(dirtyRect_, unminimizedWidth_, unminimizedHeight_);
            if (clip.width > 0 && clip.height > 0)
                repaintRect(clip);
        }
        // Cleared after the repaint, so marks made while painting do not cause another repaint in
        // the next frame.
        dirty_ = false;
        dirtyRect_ = WidgitRect{};
        // Animations move on with the drawn frames: one step for each render.
        if (minimizeState_ == 0 || minimizeState_ == 1 || minimizeState_ == 3)
            animationStep();
        if (renderer_ == nullptr || texture_ == nullptr)
            return;
        renderer_->setColor(0xFFFFFF);
        // An entrance draws nothing until its animator gives a quad.
        if (minimizeState_ == 0 && !entranceShown_)
            return;
        // A window that is not turned uses its plain corners.
        const float* corners = angle_ != 0.0 ? rotated_ : quad_;
        float u = 1.0f, v = 1.0f;
        // Equal priorities draw the later-queued item first: the overlay goes first to lie on top.
        if (angle_ == 0.0 && overlay_ != nullptr && overlay_->texAsset() != nullptr) {
            Extents(overlay_, u, v);
            renderer_->drawOverlayQuad(overlay_->texAsset(), quad_, u, v, depthScale_);
        }
        Extents(texture_, u, v);
        if (style_ != 0) {
            // The renderer is shared, so the alpha found there is put back after the translucent
            // quad.
            const u8 alpha = renderer_->alpha();
            renderer_->setAlpha(static_cast<u8>(translucency_));
            renderer_->drawTexturedQuad(texture_->texAsset(), corners, u, v, depthScale_, true);
            renderer_->setAlpha(alpha);
        } else {
            renderer_->drawTexturedQuad(texture_->texAsset(), corners, u, v, depthScale_, false);
        }
    }

    // --- PiUiEventSink ------------------------------------------------------------------------
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope domain(this);
        const bool button = event.type == UiEventTypeLeftMouseButton;
        // The first taker gets the event: another sink when the window takes no input, then the
        // icon, the resize box, dragging, and last the widgits of the frame.
        if (!visible_ || minimizeState_ == 0 || minimizeState_ == 1 || minimizeState_ == 3) {
            passOn(event);
            return;
        }
        // A press or release of the left button brings the window to the front, whatever it does
        // afterwards.
        if (button && manager_ != nullptr)
            manager_->setTopMostWindow(this);
        if (minimizeState_ == 4) {
            // The icon opens when the button is released; other events over it are passed on.
            if (button && event.value0 == UiButtonStateUp)
                setMinimized(false);
            else
                passOn(event);
            return;
        }
        // Button events carry the button's state first and the position in the next two values;
        // movements carry the position in the first two.
        const int ex = button ? event.value1 : event.value0;
        const int ey = button ? event.value2 : event.value1;
        const bool move = event.type == UiEventTypeMousePositionChange;
        if (allowResize_ && resizeBox_ != nullptr) {
            PiUiEventSink* box = resizeBox_->uiEventSink();
            if (button && event.value0 == UiButtonStateDown && WidgitHitByUiEvent(resizeBox_->myWidgit(), event)) {
                // From here until the release the box gets the movements. The mouse focus brings
                // them even when the pointer leaves the small box.
                resizing_ = true;
                box->onUiEvent(event);
                if (focus_ != nullptr) {
                    ZLOG(sLog, 4, u"GuiWindowStandard1::onUiEvent (1) - setting mouse focus with (%u).\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
                    focus_->setMouseFocus(this);
                }
                return;
            }
            if (resizing_ && move) {
                box->onUiEvent(event);
                return;
            }
            if (resizing_ && button && event.value0 == UiButtonStateUp) {
                resizing_ = false;
                // Gives the focus back just when this window still has it; someone else may have
                // taken it since.
                if (focus_ != nullptr && focus_->mouseFocus() == this)
                    focus_->setMouseFocus(nullptr);
                box->onUiEvent(event);
                // resizeBy moves the window left and up as it grows, so the position can have
                // become negative.
                x_ = std::max(x_, 0);
                y_ = std::max(y_, 0);
                if (user_ != nullptr)
                    user_->onGuiWindowResized(width_, height_, this);
                // During the drag just the numbers change. The layout and the new texture come
                // once, at the release.
                recalculateLayout();
                return;
            }
        }
        if (draggable_) {
            // In a draggable window a press starts a drag and does not reach the elements, unless
            // the resize box took it.
            if (button && event.value0 == UiButtonStateDown) {
                dragging_ = true;
                // Remembers where the window was gripped. Gripped at x 40 with the window at 15,
                // the offset is 25, and a pointer at 100 puts the window at 75.
                dragX_ = ex - x_;
                dragY_ = ey - y_;
                if (focus_ != nullptr) {
                    ZLOG(sLog, 4, u"GuiWindowStandard1::onUiEvent (2) - setting mouse focus with (%u).\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
                    focus_->setMouseFocus(this);
                }
                return;
            }
            if (dragging_ && move) {
                setWindowPositionWrtParent(ex - dragX_, ey - dragY_);
                return;
            }
            if (dragging_ && button && event.value0 == UiButtonStateUp) {
                dragging_ = false;
                if (focus_ != nullptr && focus_->mouseFocus() == this)
                    focus_->setMouseFocus(nullptr);
                return;
            }
        }
        if (PiUiEventSink* sink = frame_->widgit()->uiEventSink())
            sink->onUiEvent(event);
    }

    // --- PiUiPresence, tooltips, focus --------------------------------------------------------
    const WChar* tooltipText(void*, int*, double*, int, int) override
    {
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }
    void onUiFocusLost() override
    {
        if (resizeBox_ == nullptr)
            dragging_ = false;
    }
    PiUiEventSink* uiEventSink() override { return this; }

    // --- PiWidgitContainer: the host of the frame widgit ----------------------------------------
    void invalidateRect(PiWidgit*, WidgitRect* rect) override
    {
        // While redrawing is suppressed, marks are dropped and not kept, so what changed meanwhile
        // needs a redraw asked for afterwards.
        if (rect != nullptr && !redrawSuppressed_)
            mergeDirty(*rect);
    }
    void invalidateWidgit(PiWidgit*) override
    {
        if (!redrawSuppressed_)
            redrawGuiWindow();
    }
    int widthOf(PiWidgit* child) override { return child->width(); }
    int heightOf(PiWidgit* child) override { return child->height(); }
    // The frame fills the window, so its origin is that of the window, or of the icon in state 4.
    // rootToWidgit is the exact reverse and must change along with it.
    void widgitToRoot(PiWidgit*, int x, int y, int* rootX, int* rootY) override
    {
        *rootX = x + (minimizeState_ == 4 ? iconX_ : x_);
        *rootY = y + (minimizeState_ == 4 ? iconY_ : y_);
    }
    void rootToWidgit(PiWidgit*, int rootX, int rootY, int* x, int* y) override
    {
        *x = rootX - (minimizeState_ == 4 ? iconX_ : x_);
        *y = rootY - (minimizeState_ == 4 ? iconY_ : y_);
    }
    void onWidgitChanged(PiWidgit*) override {}

    // --- element events -----------------------------------------------------------------------
    void onElementStringEntered(const WChar* id, const WChar* text, PiGuiElementContainer*) override
    {
        moveFocusAfter(id);
        if (user_ != nullptr)
            user_->onStringEntered(id, text, this);
    }
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar* id, PiGuiElementContainer*) override
    {
        if (user_ != nullptr)
            user_->onLeftClick(id, this);
    }
    void onElementRightClick(const WChar* id, PiGuiElementContainer*) override
    {
        if (user_ != nullptr)
            user_->onRightClick(id, this);
    }
    void onElementDoubleClick(const WChar* id, PiGuiElementContainer*) override
    {
        if (user_ != nullptr)
            user_->onDoubleClick(id, this);
    }

    // --- resize box ---------------------------------------------------------------------------
    void resizeBy(int dx, int dy) override
    {
        const int w = width_ + dx;
        // The limits themselves are excluded, and a step that would reach one is refused whole,
        // each axis for itself. The position moves against the growth, so the far edge stays: 260
        // wide at x 15 with dx 10 becomes 270 at x 5, and the right edge is 275 both times.
        if (w > minWidth_ && w < maxWidth_) {
            width_ = unminimizedWidth_ = w;
            x_ -= dx;
        }
        const int h = height_ + dy;
        if (h > minHeight_ && h < maxHeight_) {
            height_ = unminimizedHeight_ = h;
            y_ -= dy;
        }
        ZLOG(sLog, 4, u"GuiWindowStandard1::onResize deltaX %d, deltaY %d (%d,%d)\n", dx, dy, width_, height_);
    }

    // --- title bar ----------------------------------------------------------------------------
    void requestClose() override
    {
        // The window does not close by itself; it asks its user, and without a user nothing
        // happens.
        if (user_ != nullptr)
            user_->onGuiWindowRequestDestroy(this);
    }
    void moveBy(int dx, int dy) override { setWindowPositionWrtParent(x_ + dx, y_ + dy); }
    void setSize(int width, int height) override
    {
        // Each setter checks its own value, so one can take effect while the other is refused.
        setWidth(width);
        setHeight(height);
    }

    // --- page loading -------------------------------------------------------------------------
    void onEvent(unsigned) override
    {
        // The event has fired; a later retry or stop() must not remove it from the queue again.
        reloadEvent_ = EventIdNull;
        requestSessionPage();
    }
    Name name() override { return Name(u"GuiWindowStandard1"); }

    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        const auto started = std::chrono::steady_clock::now();
        // Cleared first, since render draws nothing while a request is noted.
        sessionRequest_ = nullptr;
        applyPage(root);
        // Released after applyPage, which walks through the elements of the document.
        if (document != nullptr)
            document->release();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ZLOG(sLog, 5, u"GuiWindowStandard1::onParseComplete -- took %.7f seconds.\n", seconds);
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        sessionRequest_ = nullptr;
        ZLOG(sLog, 3, u"GuiWindowStandard1::onXmlDocumentReadError: %s.\n", text != nullptr ? text : u"");
        pageFailed(text);
    }
    void onParseError(const WChar* text, u32) override
    {
        sessionRequest_ = nullptr;
        ZLOG(sLog, 3, u"GuiWindowStandard1::onParseError: %s.\n", text != nullptr ? text : u"");
        pageFailed(text);
    }
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        serviceRequest_ = nullptr;
        applyPage(root);
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        serviceRequest_ = nullptr;
        ZLOG(sLog, 3, u"GuiWindowStandard1::onAvManClientXmlUserError: %s.\n", text != nullptr ? text : u"");
        // A failed service request is just reported. The timed retry in pageFailed belongs to
        // pages loaded from the session.
        if (loadUser_ != nullptr)
            loadUser_->onLoadFail(text);
    }
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}

    void applyPage(PoXmlElement* root) override
    {
        FidInnerScope domain(this);
        sessionRequest_ = nullptr;
        serviceRequest_ = nullptr;
        bool sized = false;
        for (PoXmlElement* child = root != nullptr ? root->firstChild() : nullptr; child != nullptr;
             child = child->nextSibling()) {
            // The elements act in the order of the document through the same setters a program
            // would use, so their checks hold here too. A tag not named below is skipped.
            if (TagIs(child, u"CreatorDoid")) {
                creatorDoid_ = child->uint64Value();
            } else if (TagIs(child, u"CreationTime")) {
                creationTime_ = child->doubleValue();
            } else if (TagIs(child, u"UpdateTime")) {
                updateTime_ = child->doubleValue();
            } else if (TagIs(child, u"Height")) {
                setHeight(child->intValue());
                sized = true;
            } else if (TagIs(child, u"Width")) {
                setWidth(child->intValue());
                sized = true;
            } else if (TagIs(child, u"X")) {
                // Each of the two is a complete move with the other coordinate as it stands,
                // including the correction by the visible area and the call to the user.
                setWindowPositionWrtParent(child->intValue(), y_);
            } else if (TagIs(child, u"Y")) {
                setWindowPositionWrtParent(x_, child->intValue());
            } else if (TagIs(child, u"Title")) {
                setTitleBarText(child->stringValue());
            } else if (TagIs(child, u"TooltipText")) {
                setTooltipText(child->stringValue());
            } else if (TagIs(child, u"Content")) {
                PixGuiWindowContent* content = NewGuiWindowContent();
                content->setXmlElement(child);
                // The content is described and running before it is turned into an element.
                content->setRunMode(3);
                PiGuiElementBasicAttributes* element = AddPageContent(content, constructor_);
                if (element != nullptr) {
                    // The element keeps a plain pointer to the content, and contents_ keeps it for
                    // stop() to destroy. Without an element nobody else would free it, so it goes
                    // at once.
                    element->setAppData(content);
                    contents_.push_back(content);
                } else {
                    content->destroy();
                }
            }
        }
        // A page with a size lays the window out again; another one just needs repainting.
        if (sized)
            recalculateLayout();
        else
            redrawGuiWindow();
        if (loadUser_ != nullptr)
            loadUser_->onLoadComplete(url());
    }

private:
    static WidgitRect Clip(const WidgitRect& r, int width, int height)
    {
        // The common part of the rectangle and a surface at the origin. (-5, 0) of 20 by 10 on 100
        // by 100 gives (0, 0) of 15 by 10. Without overlap the size is 0 and not negative, which
        // the callers test for.
        const int x0 = std::max(r.x, 0);
        const int y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, width);
        const int y1 = std::min(r.y + r.height, height);
        return WidgitRect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    }

    bool sizeAllowed(int value, const WChar* what)
    {
        // Both ends of the range are allowed. Values outside it are logged and dropped, not moved
        // to the nearest end.
        if (value >= GuiWindowSizeMin && value <= GuiWindowSizeMax)
            return true;
        ZLOG(sLog, 3, u"GuiWindowStandard1: %s %d ignored (1 to 8192)\n", what, value);
        return false;
    }

    // The background file as a graphic asset; names outside the resource folders are refused.
    void loadBackgroundFile()
    {
        if (graAssets_ == nullptr || backgroundFile_.empty())
            return;
        FidInnerScope domain(this);
        // The old picture goes before the name is checked, so a refused name leaves the plain
        // background colour.
        dropBackground();
        std::u16string name;
        if (!GuiElementResourceName(backgroundFile_.c_str(), name)) {
            ZLOG(sLog, 2, u"GuiWindowStandard1: background file '%s' refused\n", backgroundFile_.c_str());
            redrawGuiWindow();
            return;
        }
        useBackground(graAssets_->getAsset(GetStringId(name.c_str()), GraFormatRgba, 5, StringIdNull));
    }
    // Takes over the reference the asset came with.
    void useBackground(PiGraAsset* asset)
    {
        backgroundAsset_ = asset;
        frame_->setBackgroundGraAsset(asset, 0);
        // The page's own fill would cover the picture.
        if (PoGraContainerWidgit* page = container_->graContainerWidgit()) {
            page->setBackgroundGraAsset(nullptr, 0);
            page->setBackgroundStyle(0, 0);
        }
        // The page is now see-through and has to be painted over the picture.
        layout();
    }
    // The frame lets go of its reference, then the window of its own.
    void dropBackground()
    {
        FidInnerScope domain(this);
        // Must come before the release below, so the frame does not point at an asset the window
        // has given up.
        frame_->setBackgroundGraAsset(nullptr, 0);
        if (backgroundAsset_ != nullptr)
            backgroundAsset_->releaseRef();
        backgroundAsset_ = nullptr;
        if (PoGraContainerWidgit* page = container_->graContainerWidgit())
            page->setBackgroundStyle(1, 0);
    }

    // The part of a helper's texture of power-of-two sides that its picture fills.
    static void Extents(PoxPurgibleTexAssetHelper* helper, float& u, float& v)
    {
        const GrasterDesc* view = helper->view();
        // A picture 260 wide in a texture 512 wide fills 260 / 512, about 0.508, so the quad must
        // not reach beyond that. Without a view or a size, the whole texture is used.
        u = view != nullptr && helper->rasterWidth() > 0
                ? static_cast<float>(view->width) / static_cast<float>(helper->rasterWidth())
                : 1.0f;
        v = view != nullptr && helper->rasterHeight() > 0
                ? static_cast<float>(view->height) / static_cast<float>(helper->rasterHeight())
                : 1.0f;
    }

    // The overlay: the picture over a white texture of the window's size, multiplied over the page.
    // The window turns translucent (at full strength) and borderless for it.
    void loadOverlay()
    {
        FidInnerScope domain(this);
        // Removes the old overlay first. With an empty name the method ends right after, which is
        // how an overlay is taken off.
        releaseOverlay();
        if (graAssets_ == nullptr || texAssets_ == nullptr || overlayFile_.empty())
            return;
        std::u16string name;
        if (!GuiElementResourceName(overlayFile_.c_str(), name)) {
            ZLOG(sLog, 2, u"GuiWindowStandard1: overlay file '%s' refused\n", overlayFile_.c_str());
            return;
        }
        // A window that is already translucent keeps its style and strength.
        if (style_ == 0) {
            style_ = 1;
            translucency_ = 255;
        }
        // Goes through setBorder so that an open window gets its frame rebuilt without the border.
        if (borderFlag_)
            setBorder(false);
        overlay_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
        overlay_->setTexAssetManager(texAssets_);
        overlay_->setWidth(width_);
        overlay_->setHeight(height_);
        overlay_->setFormat(GraFormatRgba);
        overlay_->setFlagByte(0);
        overlay_->setMipmaps(false);
        overlay_->setRunMode(RunModeOperating);
        // Fills the overlay with white at once. Multiplied over the page, white changes nothing,
        // so the page looks normal until the picture is there.
        copyOverlay();
        overlayAsset_ = graAssets_->getAsset(GetStringId(name.c_str()), GraFormatRgba, 5, StringIdNull);
        if (overlayAsset_ == nullptr)
            return;
        overlayUser_ = overlayAsset_->addUser(this);
        // The picture may have been loaded long ago, so its status is tested right after joining
        // and a report is not waited for.
        if (overlayAsset_->status() == 1)
            copyOverlay();
    }
    // White, with the picture when it is loaded.
    void copyOverlay()
    {
        GrasterDesc* view = overlay_ != nullptr ? overlay_->view() : nullptr;
        if (view == nullptr)
            return;
        // White covers what a picture smaller than the window leaves free, and also wipes the one
        // before.
        for (int y = 0; y < view->height; ++y)
            std::fill(view->pixel(0, y), view->pixel(0, y) + view->width * 4, u8{255});
        if (overlayAsset_ != nullptr && overlayAsset_->status() == 1)
            GraBlit(overlayAsset_->grasterDesc(), *view, 0, 0);
        overlay_->update(0, 0, view->width, view->height);
    }
    void releaseOverlay()
    {
        FidInnerScope domain(this);
        if (overlayAsset_ != nullptr) {
            // Leaves the asset's users before giving up the reference, so no report arrives for an
            // overlay that is gone.
            overlayAsset_->removeUser(overlayUser_);
            overlayAsset_->releaseRef();
        }
        overlayAsset_ = nullptr;
        overlayUser_ = nullptr;
        if (overlay_ != nullptr) {
            overlay_->setRunMode(RunModeReboot);
            overlay_->deleteMe();
        }
        overlay_ = nullptr;
    }

    // The background as a widgit pixel 0xAABBGGRR: opaque, or alpha 0 when transparent.
    int backgroundPixel() const
    {
        // Red and blue change places: the colour 0x112233 becomes 0xFF332211, or 0x00332211 when
        // transparent.
        const u32 rgb = background_;
        return static_cast<int>((transparentBackground_ ? 0u : 0xFF000000u) | (rgb & 0xFF) << 16 | (rgb & 0xFF00) |
                                (rgb >> 16 & 0xFF));
    }

    // The border is on in effect with its flag, or for a browser-kind window in the browser state.
    bool borderOn()
    {
        return borderFlag_ || (windowType_ == 2 && notifier_ != nullptr && notifier_->transitionState() == 1);
    }

    PiWidgit* pageWidgit()
    {
        PoGraContainerWidgit* page = container_->graContainerWidgit();
        return page != nullptr ? page->widgit() : nullptr;
    }

    void resetFields()
    {
        // Brings the window's settings back to their starting values. The managers, factories,
        // users and the renderer are kept, so the window can be started again without giving them
        // anew.
        x_ = savedX_ = 15;
        y_ = savedY_ = 35;
        width_ = unminimizedWidth_ = 260;
        height_ = unminimizedHeight_ = 410;
        minWidth_ = minHeight_ = 50;
        // If the viewport's size is already known it is the upper limit; otherwise the general
        // maximum stands until the first report.
        maxWidth_ = viewportWidth_ > 0 ? viewportWidth_ : GuiWindowSizeMax;
        maxHeight_ = viewportHeight_ > 0 ? viewportHeight_ : GuiWindowSizeMax;
        visible_ = true;
        style_ = 0;
        translucency_ = 255;
        background_ = 0xFFFFFF;
        transparentBackground_ = false;
        backgroundFile_.clear();
        overlayFile_.clear();
        animator_ = nullptr;
        entranceStarted_ = entranceShown_ = false;
        titleBar_ = false;
        minimizeButton_ = closeButton_ = false;
        borderFlag_ = false;
        borderColor_ = 0;
        angle_ = 0.0;
        rank_ = 1;
        depthScale_ = static_cast<float>(GuiWindowScaleForLevel(1));
        minimizeState_ = 2;
        steps_ = 0;
        dirty_ = false;
        dirtyRect_ = WidgitRect{};
        draggable_ = false;
        presenceSuppressed_ = false;
        allowResize_ = false;
        redrawSuppressed_ = false;
        windowType_ = 0;
        forceDefault_ = usedDefault_ = false;
        defaultAdvice_ = OutZamtaPositionAdvice{};
        transitionState_ = 2;
        grown_ = false;
        anchorA_ = anchorB_ = 0;
        windowMode_ = 1;
        titleBarBuilt_ = false;
        uniqueName_.clear();
        title_.clear();
        hasUrl_ = false;
        url_.clear();
        tooltip_.clear();
        frame_->setWidth(width_);
        frame_->setHeight(height_);
        frame_->setBackgroundPixel(backgroundPixel(), 0);
        if (PoGraContainerWidgit* page = container_->graContainerWidgit()) {
            page->setWidth(width_);
            page->setHeight(height_);
        }
    }

    void start()
    {
        // The helper gets its managers, focus and queue before it starts running, and the page is
        // fetched from its container after that.
        helper_->setSoundManager3(sound_);
        helper_->setGraAssetManager(graAssets_);
        helper_->setGraAssetBlockId(block_);
        helper_->setUiFocusDistributor(focus_);
        helper_->setEventQueue(queue_);
        helper_->setGrasterFormat(GraFormatRgba);
        helper_->setRunMode(RunModeOperating);
        PoGraContainerWidgit* page = container_->graContainerWidgit();
        if (page != nullptr) {
            page->setName(u"<Gui Page - body>");
            // The helper's surface comes without a layer: one, shown, filled with the background.
            page->setNumStates(1);
            page->widgit()->setState(0);
            page->setBackgroundStyle(1, 0);
            page->setBackgroundPixel(backgroundPixel(), 0);
            // The page becomes child 0 of the frame, and layout() moves it below the title bar.
            frame_->setChild(page->widgit(), 0);
        }
        frame_->setRunMode(RunModeOperating);
        if (screen_ != nullptr)
            screen_->showGuiWindow(this, visible_ ? width_ : 0, visible_ ? height_ : 0);
        // A first place for the icon. layout() works out iconX_ from the icon's real width when it
        // builds a texture.
        iconX_ = viewportWidth_ - 71;
        iconY_ = y_;
        layout();
        if (screen_ != nullptr) {
            // An anchor goes before the stored position. Without one, the screen may adjust the
            // position, and the fields take over what it answers.
            if (anchorA_ != 0 && anchorB_ != 0) {
                screen_->placeGuiWindowByAnchor(this, width_, height_, anchorA_, anchorB_);
            } else {
                int x = x_;
                int y = y_;
                screen_->placeGuiWindow(this, x, y);
                x_ = savedX_ = x;
                y_ = savedY_ = y;
            }
        }
    }

    void stop()
    {
        // Takes apart what start(), open() and the setters have made. The pointers are cleared
        // along the way, so a later start finds nothing left over.
        if (record_ != nullptr) {
            record_->release();
            record_ = nullptr;
        }
        // The number 0 means the window did not sign up, as with window type 0.
        if (notifier_ != nullptr && transitionId_ != 0) {
            notifier_->removeTransitionNotify(transitionId_);
            transitionId_ = 0;
        }
        // The window may stop in the middle of a drag; the focus must not keep pointing at it.
        if (focus_ != nullptr && focus_->mouseFocus() == this)
            focus_->setMouseFocus(nullptr);
        cancelRequest();
        // The elements go before the contents, because each page element still holds its content
        // as application data.
        helper_->guiElementContainerHelper()->guiElementConstructor()->deleteAllElements();
        for (PixGuiWindowContent* c : contents_)
            c->destroy();
        contents_.clear();
        if (!uniqueName_.empty() && manager_ != nullptr)
            manager_->removeGuiWindowName(uniqueName_.c_str());
        if (resizeBox_ != nullptr) {
            resizeBox_->deleteMe();
            resizeBox_ = nullptr;
        }
        if (reloadEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(reloadEvent_);
        reloadEvent_ = EventIdNull;
        releaseTexture();
        releaseOverlay();
        dropBackground();
        releaseTitleBar();
        releaseBorder();
        if (screen_ != nullptr)
            screen_->forgetGuiWindow(this);
        // The helper shuts down last, since its constructor and page were still used above.
        helper_->setRunMode(RunModeReboot);
    }

    void open()
    {
        // Notes the look the window is opened with. The browser state changes these three, and
        // onOutZamtaTransition uses the notes to size the window and to put it back.
        givenTitleBar_ = titleBar_;
        givenBorder_ = borderFlag_;
        givenStyle_ = style_;
        OutZamtaPositionAdvice rect;
        bool have = false;
        const bool hasDefault = defaultAdvice_.width != 0;
        if (advice_ != nullptr) {
            record_ = advice_->positionRecord(recordName_.empty() ? nullptr : recordName_.c_str());
            // The first source that has a rectangle wins: the forced default, the stored record,
            // the default, and last the placement from the advice manager.
            if (forceDefault_ && hasDefault) {
                rect = defaultAdvice_;
                have = true;
                usedDefault_ = true;
            } else if (record_ != nullptr && record_->readPosition(rect)) {
                have = true;
            } else if (hasDefault) {
                rect = defaultAdvice_;
                have = true;
                usedDefault_ = true;
            } else {
                have = advice_->defaultPlacement(recordName_.empty() ? nullptr : recordName_.c_str(), rect);
            }
        }
        if (have) {
            // This kind of rectangle describes the inside, so the parts the window has are added
            // around it. An inside of 300 by 200 at (50, 60) with both parts becomes 306 by 224 at
            // (47, 39).
            if (rect.clientDimensions) {
                if (borderFlag_) {
                    rect.width += 2 * BorderThickness;
                    rect.height += 2 * BorderThickness;
                    rect.x -= BorderThickness;
                    rect.y -= BorderThickness;
                }
                if (titleBar_) {
                    rect.height += TitleBarHeight;
                    rect.y -= TitleBarHeight;
                }
            } else {
                // This kind includes border and title bar, as savePositionRecord writes it, so the
                // parts the window lacks are taken off. 306 by 224 at (47, 39) becomes 300 by 200
                // at (50, 60) for a window with neither.
                if (!borderFlag_) {
                    rect.width -= 2 * BorderThickness;
                    rect.height -= 2 * BorderThickness;
                    rect.x += BorderThickness;
                    rect.y += BorderThickness;
                }
                if (!titleBar_) {
                    rect.height -= TitleBarHeight;
                    rect.y += TitleBarHeight;
                }
            }
            setWindowPositionWrtParent(rect.x, rect.y);
            setWidth(rect.width);
            setHeight(rect.height);
        }
        // Writes the record even when no rectangle was found, so the window's place is known the
        // next time.
        savePositionRecord();
        if (windowType_ != 0 && notifier_ != nullptr)
            transitionId_ = notifier_->addTransitionNotify(this);
    }

    // Frame, border and layout again when open.
    void redo()
    {
        if (windowMode_ == 3)
            buildFrame();
    }

    void buildFrame()
    {
        buildTitleBar();
        const bool on = borderOn();
        // The border object is made once and kept while the border is on. Later calls just give it
        // the current colour.
        if (on && border_ == nullptr) {
            border_ = NewRaisedWidgitBorder();
            border_->setThickness(BorderThickness);
            frame_->widgit()->setBorder(border_->widgitBorder());
        } else if (!on) {
            releaseBorder();
        }
        if (border_ != nullptr) {
            border_->setColor(static_cast<int>(borderColor_));
            border_->setRunMode(RunModeOperating);
        }
        layout();
    }

    void layout()
    {
        // The page lies 18 pixels down when there is a title bar, which itself sits at the top as
        // child 1.
        frame_->setChildPosition(0, titleBar_ ? TitleBarHeight : 0, 0);
        frame_->setRunMode(RunModeOperating);
        // Sets the sizes and builds a new page texture, so layout() is a costly call; what just
        // needs repainting uses redrawGuiWindow().
        recalculateLayout();
        redrawGuiWindow();
    }

    void buildTitleBar()
    {
        if (!titleBar_) {
            releaseTitleBar();
            return;
        }
        // Made once. The lines after this block run on each call, so new texts and button settings
        // reach a title bar that already exists.
        if (titleElement_ == nullptr) {
            titleElement_ = NewGuiElementTitleBar1(this);
            titleElement_->setWidth(width_);
            titleElement_->setVisible(true);
            titleElement_->setUiFocusDistributor(focus_);
            titleElement_->setGraAssetManager(graAssets_);
            titleElement_->setGraAssetBlock(block_);
            titleElement_->setLoadValue(5);
            titleElement_->setParentWidgit(frame_);
            titleElement_->setRunMode(3);
            frame_->setChild(titleElement_->titleWidgit(), 1);
            frame_->setChildPosition(0, 0, 1);
        }
        titleBarBuilt_ = true;
        PixGuiElementTitleBar* bar = titleElement_->titleBar();
        // Without a title the name of the position record is shown.
        bar->setTitleText(!title_.empty() ? title_.c_str() : recordName_.c_str());
        bar->setCloseButtonVisible(closeButton_);
        bar->setMinimizeButtonVisible(minimizeButton_);
    }

    void releaseTitleBar()
    {
        // From now on getWindowRectFromClientRect no longer adds the title bar's height.
        titleBarBuilt_ = false;
        if (titleElement_ == nullptr)
            return;
        // The frame lets go of the widgit before its owner is deleted; otherwise it would keep a
        // pointer to freed memory.
        frame_->setChild(nullptr, 1);
        titleElement_->deleteMe();
        titleElement_ = nullptr;
    }

    void releaseBorder()
    {
        if (border_ == nullptr)
            return;
        // The frame gives up the border first, for the same reason as with the title bar.
        frame_->widgit()->setBorder(nullptr);
        border_->deleteMe();
        border_ = nullptr;
    }

    void releaseTexture()
    {
        if (texture_ == nullptr)
            return;
        texture_->setRunMode(RunModeReboot);
        texture_->deleteMe();
        texture_ = nullptr;
    }

    void rebuildPageTexture()
    {
        // A hidden window gets no texture. setGuiWindowVisible notices the difference between
        // width_ and normalWidth_ and lays the window out when it is shown.
        if (!visible_ || texAssets_ == nullptr)
            return;
        // The helper is set up for one size, so a new size means a new helper and not a change to
        // the old one.
        releaseTexture();
        texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
        texture_->setTexAssetManager(texAssets_);
        texture_->setWidth(width_);
        texture_->setHeight(height_);
        texture_->setFormat(GraFormatRgba);
        texture_->setFlagByte(0);
        texture_->setMipmaps(false);
        texture_->setRunMode(RunModeOperating);
        // The size this texture was made for. Animations and drawing use it, while width_ may hold
        // the icon's size.
        normalWidth_ = width_;
        normalHeight_ = height_;
        iconDrawWidth_ = iconWindowWidth_ = normalWidth_;
        iconDrawHeight_ = iconWindowHeight_ = normalHeight_;
        halvings_ = 0;
        // The width alone decides how often both sides are halved. 260 by 410 goes to 130 by 205,
        // 65 by 102 and 32 by 51, with halvings_ at 3. A window up to 64 wide keeps its size as an
        // icon.
        while (iconDrawWidth_ > 64) {
            iconDrawWidth_ /= 2;
            iconDrawHeight_ /= 2;
            iconWindowWidth_ /= 2;
            iconWindowHeight_ /= 2;
            ++halvings_;
        }
        iconX_ = viewportWidth_ - iconWindowWidth_ - 7;
        if (minimizeState_ == 2) {
            drawWidth_ = normalWidth_;
            drawHeight_ = normalHeight_;
        }
        // Paints everything into the new texture, which makes the older marks pointless; they are
        // cleared after it.
        repaintRect(WidgitRect{0, 0, width_, height_});
        dirty_ = false;
        dirtyRect_ = WidgitRect{};
    }

    void mergeDirty(const WidgitRect& r)
    {
        // An empty rectangle marks nothing and must not stretch the area.
        if (r.width <= 0 || r.height <= 0)
            return;
        if (dirtyRect_.width <= 0 || dirtyRect_.height <= 0) {
            dirtyRect_ = r;
        } else {
            // One rectangle holds all marks, so it grows to the smallest one around both. (0, 0)
            // and (50, 50), each 10 by 10, give (0, 0) of 60 by 60, and the space between is
            // repainted too.
            const int x0 = std::min(dirtyRect_.x, r.x);
            const int y0 = std::min(dirtyRect_.y, r.y);
            const int x1 = std::max(dirtyRect_.x + dirtyRect_.width, r.x + r.width);
            const int y1 = std::max(dirtyRect_.y + dirtyRect_.height, r.y + r.height);
            dirtyRect_ = WidgitRect{x0, y0, x1 - x0, y1 - y0};
        }
        dirty_ = true;
    }

    void startEntrance()
    {
        // Comes first because it works out the icon size that the animator is given.
        rebuildPageTexture();
        animator_->setGeometry(iconWindowWidth_, iconWindowHeight_, viewportWidth_, viewportHeight_, savedX_, savedY_);
        animator_->setRunMode(3);
        animator_->start();
        // Just a normal window enters; one that is minimized or on its way keeps its state.
        if (minimizeState_ == 2)
            minimizeState_ = 0;
        entranceStarted_ = entranceShown_ = false;
    }

    // The entrance waits 1.5 s from its first step on the event queue's clock, then draws the
    // animator's quads until it is done.
    void entranceStep()
    {
        PiTimeClock* clock = queue_ != nullptr ? queue_->timeClock() : nullptr;
        const double now = clock != nullptr ? clock->time() : 0.0;
        // Without an animator there is nothing to wait for, and the window shows normally.
        if (animator_ == nullptr) {
            minimizeState_ = 2;
            return;
        }
        if (!entranceStarted_) {
            entranceStarted_ = true;
            entranceTime_ = now;
            return;
        }
        if (now - entranceTime_ < EntranceDelay)
            return;
        float corners[8];
        // The animator is done. animationStep goes on with state 2 in the same call and sets the
        // normal corners, so no frame is left without a quad.
        if (!animator_->nextCorners(corners)) {
            minimizeState_ = 2;
            entranceShown_ = false;
            return;
        }
        // The animator's corners go straight into quad_; animationStep leaves quad_ alone in state
        // 0.
        std::copy(corners, corners + 8, quad_);
        rotateQuad();
        entranceShown_ = true;
    }

    void animationStep()
    {
        if (minimizeState_ == 0)
            entranceStep();
        // The differences are taken from window minus icon, so the sign alone turns the direction:
        // plus on the way back, minus on the way to the icon.
        if (minimizeState_ == 1 || minimizeState_ == 3) {
            const bool restoring = minimizeState_ == 1;
            if (steps_ > 0) {
                const int sign = restoring ? 1 : -1;
                drawWidth_ += sign * (normalWidth_ - iconDrawWidth_) / 10;
                drawHeight_ += sign * (normalHeight_ - iconDrawHeight_) / 10;
                drawX_ += sign * (savedX_ - iconX_) / 10;
                drawY_ += sign * (savedY_ - iconY_) / 10;
                --steps_;
            }
            // The divisions drop fractions, so the last step sets the exact end. From 260 to 32
            // each step takes 228 / 10 = 22, ten steps reach 40, and the width then becomes 32.
            if (steps_ == 0) {
                if (restoring) {
                    drawWidth_ = normalWidth_;
                    drawHeight_ = normalHeight_;
                    drawX_ = x_ = savedX_;
                    drawY_ = y_ = savedY_;
                    width_ = unminimizedWidth_;
                    height_ = unminimizedHeight_;
                    minimizeState_ = 2;
                } else {
                    drawWidth_ = iconDrawWidth_;
                    drawHeight_ = iconDrawHeight_;
                    drawX_ = iconX_;
                    drawY_ = iconY_;
                    // From here on width_ and height_ mean the icon, which the hit test in
                    // nearestUiPresence relies on. The full size stays in unminimizedWidth_ and
                    // unminimizedHeight_.
                    width_ = iconWindowWidth_;
                    height_ = iconWindowHeight_;
                    minimizeState_ = 4;
                }
            }
        } else if (minimizeState_ == 2) {
            drawX_ = x_;
            drawY_ = y_;
            drawWidth_ = normalWidth_;
            drawHeight_ = normalHeight_;
        }
        // Corners are fractions of the viewport's width on both axes, in the order top left,
        // bottom left, bottom right, top right. Until the viewport's width is known they stay as
        // they are.
        if (minimizeState_ != 0 && viewportWidth_ > 0) {
            const float vw = static_cast<float>(viewportWidth_);
            const float x = static_cast<float>(drawX_) / vw;
            const float y = static_cast<float>(drawY_) / vw;
            const float w = static_cast<float>(drawWidth_) / vw;
            const float h = static_cast<float>(drawHeight_) / vw;
            const float corners[8] = {x, y, x, y + h, x + w, y + h, x + w, y};
            std::copy(corners, corners + 8, quad_);
            rotateQuad();
        }
    }

    void rotateQuad()
    {
        const double radians = angle_ * DegreesToRadians;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        // The centre lies halfway between the left and right x and between the top and bottom y.
        // This relies on the order of the corners in quad_.
        const double cx = (quad_[0] + quad_[4]) / 2.0;
        const double cy = (quad_[1] + quad_[3]) / 2.0;
        for (int i = 0; i < 4; ++i) {
            const double dx = quad_[2 * i] - cx;
            const double dy = quad_[2 * i + 1] - cy;
            // Both axes have the same unit, so the shape is not distorted. As y grows downwards, a
            // positive angle turns clockwise: at 90 degrees a point 0.1 to the right of the centre
            // ends 0.1 below it.
            rotated_[2 * i] = static_cast<float>(cx + dx * c - dy * s);
            rotated_[2 * i + 1] = static_cast<float>(cy + dx * s + dy * c);
        }
    }

    void savePositionRecord()
    {
        if (record_ == nullptr || adjusting_)
            return;
        // The record holds the window as if it had both border and title bar, so it stays valid
        // when the next window under this name has other parts. open() takes the missing parts off
        // again.
        OutZamtaPositionAdvice r{savedX_, savedY_, width_, height_, false};
        if (!borderFlag_) {
            r.x -= BorderThickness;
            r.y -= BorderThickness;
            r.width += 2 * BorderThickness;
            r.height += 2 * BorderThickness;
        }
        if (!titleBar_) {
            r.y -= TitleBarHeight;
            r.height += TitleBarHeight;
        }
        record_->writePosition(r);
    }

    void passOn(UiEvent& event)
    {
        // Events this window does not want go to the sink the focus distributor names; without one
        // they are dropped.
        if (PiUiEventSink* sink = focus_ != nullptr ? focus_->passOnUiEventSink() : nullptr)
            sink->onUiEvent(event);
    }

    void moveFocusAfter(const WChar* id)
    {
        (void)id;
    }

    void requestSessionPage()
    {
        if (session_ == nullptr || !hasUrl_)
            return;
        cancelRequest();
        PixTaskRequest* request = session_->newXmlDocumentRequest(url_.c_str(), this, nullptr, false);
        if (request == nullptr)
            return;
        // Noted before the start, because an answer from inside startRequest clears the pointer.
        // Noted afterwards, it would stay set and render would draw nothing.
        sessionRequest_ = request;
        request->setRequester(this);
        request->startRequest();
    }

    void pageFailed(const WChar* text)
    {
        // A load user decides for itself what to do about the failure. Without one, the window
        // tries again every 5 seconds until a page arrives or the window stops.
        if (loadUser_ != nullptr)
            loadUser_->onLoadFail(text);
        else
            retryLoadingGuiWindow(5.0);
    }

    void cancelRequest()
    {
        if (sessionRequest_ != nullptr) {
            // The member is cleared before the call, so anything cancelRequest sets off finds no
            // request and does not cancel it twice.
            PixTaskRequest* r = sessionRequest_;
            sessionRequest_ = nullptr;
            r->cancelRequest();
        }
        if (serviceRequest_ != nullptr) {
            PixRequest* r = serviceRequest_;
            serviceRequest_ = nullptr;
            r->cancelRequest();
        }
    }

    // Parts and configuration.
    PoGuiElementContainerHelper1* helper_ = nullptr;
    PiGuiElementContainer* container_ = nullptr;
    PiGuiElementConstructor* constructor_ = nullptr;
    PoGraContainerWidgit* frame_ = nullptr;
    PiWidgitContainerUiEventDistributor* distributor_ = nullptr;
    PoRaisedWidgitBorder* border_ = nullptr;
    PoGuiElementResizeBox* resizeBox_ = nullptr;
    PoGuiElementTitleBar1* titleElement_ = nullptr;
    // The page as painted. It is null while the window has not been laid out visibly, and render
    // then lays it out.
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    u64 doid_ = 0;
    PiGuiWindowManager* manager_ = nullptr;
    PiGuiWindowPlacementArea* visibleArea_ = nullptr;
    PoxAvManClientFactory* services_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiGraAssetManager* graAssets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PixGuiWindowScreen* screen_ = nullptr;
    PixSessionClient* session_ = nullptr;
    PixSoundManager3* sound_ = nullptr;
    PixTexAssetManager* texAssets_ = nullptr;
    PiGuiWindow2dRenderer* renderer_ = nullptr;
    PixGuiWindowPositionAdvice* advice_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    // Fetched by open() and held until stop(); without it savePositionRecord does nothing.
    PixGuiWindowPositionRecord* record_ = nullptr;
    int transitionId_ = 0;

    // 1 at rest, otherwise the mode given to setRunMode. windowMode_ is separate: 1 before the
    // window is opened and 3 afterwards.
    int setupMode_ = 1;
    int windowMode_ = 1;
    bool released_ = false;

    // Geometry.
    int x_ = 15, y_ = 35, savedX_ = 15, savedY_ = 35;
    // The first pair holds the icon's size while the window is an icon; the second keeps the full
    // size to return to.
    int width_ = 260, height_ = 410, unminimizedWidth_ = 260, unminimizedHeight_ = 410;
    int minWidth_ = 50, minHeight_ = 50, maxWidth_ = GuiWindowSizeMax, maxHeight_ = GuiWindowSizeMax;
    int viewportWidth_ = 0, viewportHeight_ = 0;
    int anchorA_ = 0, anchorB_ = 0;

    // Look.
    bool visible_ = true;
    // 0 draws the window opaque; other values draw it with the alpha in translucency_.
    int style_ = 0;
    int translucency_ = 255;
    u32 background_ = 0xFFFFFF;
    bool transparentBackground_ = false;
    std::u16string backgroundFile_;
    std::u16string overlayFile_;
    PiGraAsset* overlayAsset_ = nullptr;
    PiGraAsset* backgroundAsset_ = nullptr;
    GraAssetUserRecord* overlayUser_ = nullptr;
    PoxPurgibleTexAssetHelper* overlay_ = nullptr;
    bool titleBar_ = false, titleBarBuilt_ = false;
    bool minimizeButton_ = false, closeButton_ = false;
    bool borderFlag_ = false;
    u32 borderColor_ = 0;
    bool givenTitleBar_ = false, givenBorder_ = false;
    int givenStyle_ = 0;
    double angle_ = 0.0;
    int rank_ = 1;
    float depthScale_ = 0.91f + 0.04f / 6.0f;
    std::u16string title_;

    // Drawing.
    int minimizeState_ = 2, steps_ = 0;
    PixGuiWindowEntranceAnimator* animator_ = nullptr;
    bool entranceStarted_ = false, entranceShown_ = false;
    double entranceTime_ = 0.0;
    int drawX_ = 0, drawY_ = 0, drawWidth_ = 0, drawHeight_ = 0;
    int normalWidth_ = 0, normalHeight_ = 0;
    // iconX_ and iconY_ are where the icon goes, the next two its drawn size and the end of the
    // animation, and iconWindowWidth_ and iconWindowHeight_ the size the window takes on as an
    // icon.
    int iconX_ = 0, iconY_ = 0, iconDrawWidth_ = 0, iconDrawHeight_ = 0;
    int iconWindowWidth_ = 0, iconWindowHeight_ = 0, halvings_ = 0;
    float quad_[8] = {};
    // What render uses when the angle is not 0, worked out anew from quad_ whenever that or the
    // angle changes.
    float rotated_[8] = {};
    bool dirty_ = false;
    WidgitRect dirtyRect_{};

    // Page.
    std::u16string url_;
    bool hasUrl_ = false;
    // Not null while a page is on its way, which also keeps render from drawing. The same holds
    // for serviceRequest_.
    PixTaskRequest* sessionRequest_ = nullptr;
    PixRequest* serviceRequest_ = nullptr;
    unsigned reloadEvent_ = EventIdNull;
    u64 creatorDoid_ = 0;
    double creationTime_ = 0.0, updateTime_ = 0.0;
    // Owned by the window and destroyed in stop(), after the elements that refer to them.
    std::vector<PixGuiWindowContent*> contents_;

    // Users and flags.
    PiGuiWindowUser* user_ = nullptr;
    PiGuiWindowLoadUser* loadUser_ = nullptr;
    std::vector<PixGuiWindowDeleteUser*> deleteUsers_;
    std::u16string uniqueName_;
    std::u16string tooltip_;
    int windowType_ = 0;
    std::u16string recordName_;
    OutZamtaPositionAdvice defaultAdvice_;
    bool forceDefault_ = false, usedDefault_ = false;
    PixOutZamtaTransitionNotify* transitionNotify_ = nullptr;
    int transitionState_ = 2;
    bool draggable_ = false, presenceSuppressed_ = false, allowResize_ = false, redrawSuppressed_ = false;
    bool resizing_ = false, dragging_ = false, adjusting_ = false, grown_ = false;
    // The distance from the window's corner to the point where it was gripped, valid while
    // dragging_ is set.
    int dragX_ = 0, dragY_ = 0;
};

}  // namespace

// The new window is at rest in mode 1. The caller gives it its managers, starts it with
// setRunMode, and ends it with releaseGuiWindow, which also deletes it.
PoxGuiWindowStandard* NewGuiWindowStandard1() { return new GuiWindowStandard1(); }
