/*
 * Runs a GUI window inside a platform sub-window, on top of the machinery inherited from
 * GuiWindowExternal1. The public setters mostly pass to that base, while the private overrides
 * supply what differs: the platform window's kind and parent, event routing, position limits and
 * backgrounds. onStarted puts a distributor between the page and its widgits, onShown applies what
 * had to wait for a visible window, and onStopping takes both down again. The parent and the
 * sibling flag are read when the platform window is configured, so they must be set before that. A
 * tracker, when given, hears of creation, of changes and of the end.
 */
#include "GuiWindow/GuiWindowStandardNative.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitContainerUiEventDistributor.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Gui");

// The depth the window is placed at when its z-order flag is set.
constexpr int NativeZOrderRank = 5;
constexpr int EventModePassOn = 2;
// The graphic asset format backgrounds are loaded in: 16 bits, five a channel.
constexpr int BackgroundFormat = 8;

// The base class and the two public interfaces declare many of the same methods, so one-line
// forwarders name the base version explicitly; an unqualified call would come back to the
// forwarder itself and recurse. The placement area and the focus holder are private bases: the
// object hands itself out in those roles, and outside code can't convert to them.
class GuiWindowStandardNative final : public GuiWindowExternal1,
                                      public PoxGuiWindowStandardNative,
                                      public PiGuiWindowStandard,
                                      private PiGuiWindowPlacementArea,
                                      private PiUiFocusHolder
{
public:
    GuiWindowStandardNative(int viewportWidth, int viewportHeight)
        : GuiWindowExternal1(viewportWidth, viewportHeight, u"GuiWindowStandardNative")
    {
    }
    // Stopping has to happen here and not be left to the base destructor: once that runs, virtual
    // calls no longer reach this class's overrides, onStopping among them.
    ~GuiWindowStandardNative() override
    {
        if (operatingMode() == RunModeOperating)
            stop();
    }

    // --- PoxGuiWindowStandardNative
    void setViewportWindow(PiUiWindow* window) override { viewport_ = window; }
    void setVisibleArea(PiGuiWindowPlacementArea* area) override { visibleArea_ = area; }
    void setGuiWindowManager(PiGuiWindowManager* manager) override { GuiWindowExternal1::setGuiWindowManager(manager); }
    void setAvatarDoid(u64 doid) override { GuiWindowExternal1::setAvatarDoid(doid); }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override
    {
        GuiWindowExternal1::setAvManClientFactory(factory);
    }
    void setEventQueue(PiEventQueue* queue) override { GuiWindowExternal1::setEventQueue(queue); }
    void setGraAssetManager(PiGraAssetManager* manager) override { GuiWindowExternal1::setGraAssetManager(manager); }
    void setGraAssetBlock(const GraAssetBlockDesc* block) override { GuiWindowExternal1::setGraAssetBlock(block); }
    void setSessionClient(PixSessionClient* client) override { GuiWindowExternal1::setSessionClient(client); }
    void setSoundManager(PixSoundManager3* manager) override { GuiWindowExternal1::setSoundManager(manager); }
    void setParentUiWindow(PiUiWindow* parent) override { parent_ = parent; }
    void setMdiClientSibling(bool sibling) override { mdiSibling_ = sibling; }
    void setNativeWindowTooltipManager(PixNativeWindowTooltips* tooltips) override
    {
        GuiWindowExternal1::setNativeWindowTooltipManager(tooltips);
    }
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) override
    {
        GuiWindowExternal1::setPositionAdviceManager(manager);
    }
    void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) override
    {
        GuiWindowExternal1::setOutZamtaTransitionNotifier(notifier);
    }
    // The pointer is kept before the tracker is called, so a tracker that calls back into the
    // window is already in place. Each call with a non-null tracker reports a creation, so set it
    // once per window.
    void setGuiWindowNativeTracker(PixNativeWindowTracker* tracker) override
    {
        nativeTracker_ = tracker;
        if (tracker != nullptr)
            tracker->onNativeWindowCreated(this);
    }
    void setUiWindowFactory(MyWin32UiManager* factory) override { GuiWindowExternal1::setUiWindowFactory(factory); }
    void setPainterMaker(PoxGuiWindowStandardNative::PainterMaker maker) override
    {
        GuiWindowExternal1::setPainterMaker(maker);
    }
    PiGuiWindowStandard* guiWindowStandard() override { return this; }
    void setRunMode(int mode) override { GuiWindowExternal1::setRunMode(mode); }
    int runMode() override { return GuiWindowExternal1::runMode(); }
    void deleteMe() override { GuiWindowExternal1::deleteMe(); }
    void setEventMode(int mode) override { eventMode_ = mode; }
    int eventMode() override { return eventMode_; }
    WidgitRect dirtyRect() override { return GuiWindowExternal1::dirtyRect(); }
    void applyPage(PoXmlElement* root) override { GuiWindowExternal1::applyPage(root); }

    // --- PiGuiWindowStandard
    PiGuiWindowBasicAttributes* guiWindowBasicAttributes() override { return this; }
    PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() override { return this; }
    PiGuiWindow* myGuiWindow() override { return this; }
    PixGuiWindowOutZamtaAttributes* guiWindowOutZamtaAttributes() override { return this; }
    void setWindowPositionWrtParent(int x, int y) override { setPosition(x, y); }
    void windowPositionWrtParent(int& x, int& y) override { GuiWindowNativeCommon::windowPositionWrtParent(x, y); }
    void setPlacementAnchor(int, int) override {}
    void takeKeyboardFocus() override { setKeyboardFocus(true); }
    void setOverlayFileName(const WChar*) override {}
    void setDraggable(bool draggable) override { draggable_ = draggable; }
    void setUiPresenceSuppressed(bool suppressed) override { presenceSuppressed_ = suppressed; }
    void setEntranceAnimator(PixGuiWindowEntranceAnimator*) override {}
    // Only kept here; onShown turns it into a depth rank, so a change made while the window is up
    // waits for the next onShown.
    void setZOrderFlag(bool flag) override { zOrder_ = flag; }
    bool zOrderFlag() override { return zOrder_; }
    void setGuiWindowStandardRunMode(int mode) override { setGuiWindowExternalRunMode(mode); }
    int guiWindowStandardRunMode() override { return guiWindowExternalRunMode(); }
    void releaseGuiWindowStandard() override { deleteMe(); }

private:
    // --- what differs from the external window
    void configurePlatformWindow(Win32UiWindow* window) override
    {
        // Border and title bar are switched off on the platform side whatever the page asks for.
        window->setUiWindowType(mdiSibling_ ? UiWindowTypeMdiClientSiblingSubWindow : UiWindowTypeSubWindow);
        window->setParentUiWindow(parent_);
        window->setUiWindowBorder(false);
        window->setTitleBar(false);
    }
    // The distributor is wired in both directions, to the page's widgit and as the page's event
    // sink, before it is set operating, so it never runs without a target. page_ is used unchecked
    // and must exist by now.
    void onStarted() override
    {
        distributor_ = NewWidgitContainerUiEventDistributor();
        distributor_->setWidgit(page_->widgit());
        page_->setUiEventSink(distributor_->uiEventSink());
        distributor_->setRunMode(RunModeOperating);
    }
    // The depth rank needs the platform window, so it is applied here and not in setZOrderFlag. A
    // background file named before the window was shown is also loaded here, because
    // setBackgroundFileNameHook loads at once only when shown() holds.
    void onShown() override
    {
        if (zOrder_)
            platformWindow()->setDepthRank(NativeZOrderRank);
        tellChanged();
        if (!backgroundFile_.empty())
            loadBackgroundFile();
    }
    void onGeometryChanged() override { tellChanged(); }
    // The GUI manager counts a window open only while it is visible.
    void onVisibilityChanged() override { tellChanged(); }
    // Undoes onStarted and the background, in an order that leaves no pointer to something
    // deleted: the page drops its event sink before the distributor that owns the sink goes. The
    // null checks cover a window stopped without page or distributor.
    void onStopping() override
    {
        PiUiFocusDistributor* own = nativeUiFocusDistributor();
        // Mouse focus is given up only when this window holds it, so stopping one window doesn't
        // take the focus from another.
        if (own != nullptr && own->mouseFocus() == static_cast<PiUiFocusHolder*>(this))
            own->setMouseFocus(nullptr);
        dropBackground();
        if (page_ != nullptr)
            page_->setUiEventSink(nullptr);
        if (distributor_ != nullptr)
            distributor_->deleteMe();
        distributor_ = nullptr;
        // Back to the default, so a mode set during one run doesn't carry over into the next.
        eventMode_ = EventModePassOn;
    }
    // Last word to the tracker, matching the creation report in setGuiWindowNativeTracker.
    void onDeleting() override
    {
        if (nativeTracker_ != nullptr)
            nativeTracker_->onNativeWindowGone(this);
    }
    // Positions are applied as they come.
    void constrainPosition(OutZamtaPositionAdvice&) override {}
    // The kind of event plays no part: a window without a platform window, or with a hidden one,
    // takes none.
    bool takesUiEvents(const UiEvent&) override
    {
        return platformWindow() != nullptr && platformWindow()->visible();
    }
    // An event is dropped unless the mode is 2 and there is a focus object offering a sink. With
    // mode 0, 1 or 3 the focus object isn't even asked.
    void passOnUiEvent(UiEvent& event) override
    {
        if (eventMode_ != EventModePassOn || focus_ == nullptr)
            return;
        if (PiUiEventSink* sink = focus_->passOnUiEventSink())
            sink->onUiEvent(event);
    }

    // --- PiUiWindowUser
    bool onMinimizeRequested(PiUiWindow*, bool minimize) override
    {
        // Only minimising registers with the manager; a request to restore changes nothing here.
        // The request is granted in both cases, also without a manager.
        if (minimize && manager_ != nullptr)
            manager_->addMinimizedWindow(this, true);
        return true;
    }
    // Used for a move: the size is the window's current one, and only the position is adjusted.
    bool adjustPosition(PiUiWindow*, int x, int y, int* outX, int* outY) override
    {
        return ConstrainGuiWindowPosition(visibleArea(), x, y, width_, height_, outX, outY, true);
    }
    // Used when the size changes too, so the proposed width and height are passed in place of
    // width_ and height_, and all four values may come back changed.
    bool adjustPlacement(PiUiWindow*, int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                         int* outHeight) override
    {
        return ConstrainGuiWindowRect(visibleArea(), x, y, width, height, outX, outY, outWidth, outHeight);
    }
    void onVerticalScroll(int pixels) override
    {
        // The scope is entered before the body is touched, as the other body and background calls
        // here do. A page without a body, or with one that can't scroll, ignores the scroll bar.
        FidInnerScope domain(static_cast<PiGuiWindow*>(this));
        if (body_ == nullptr || body_->widgitScrollable() == nullptr)
            return;
        body_->widgitScrollable()->setScrollPosition(pixels, 0, true);
        redrawGuiWindow();
    }

    // --- the visible area when none was given: the parent's client area
    PiGuiWindowPlacementArea* visibleArea()
    {
        // Without a given area the window serves as its own area, through the private base whose
        // four edges follow below. The choice is made on each call, so an area set later takes
        // effect at the next drag.
        return visibleArea_ != nullptr ? visibleArea_ : static_cast<PiGuiWindowPlacementArea*>(this);
    }
    int top() override { return 0; }
    // The edges are in the parent's client coordinates and read afresh each time. With a parent
    // whose client area is 800 by 600, the area runs from 0, 0 to 800, 600; with no parent it is
    // empty, 0 by 0.
    int bottom() override { return parent_ != nullptr ? parent_->clientHeight() : 0; }
    int left() override { return 0; }
    int right() override { return parent_ != nullptr ? parent_->clientWidth() : 0; }

    // --- PiUiFocusHolder
    void onUiFocusLost() override {}
    // As focus holder the window receives the events itself; onUiFocusLost has nothing to undo.
    PiUiEventSink* uiEventSink() override { return this; }

    // --- backgrounds
    void setBackgroundFileNameHook(const WChar* name) override
    {
        FidInnerScope domain(static_cast<PiGuiWindow*>(this));
        // A null name is stored as an empty one. An empty name loads nothing and leaves a
        // background already in use alone.
        backgroundFile_ = name != nullptr ? name : u"";
        if (shown() && !backgroundFile_.empty())
            loadBackgroundFile();
    }
    void setBackgroundGrasterHook(const GrasterDesc* raster) override
    {
        FidInnerScope domain(static_cast<PiGuiWindow*>(this));
        if (assets_ == nullptr || raster == nullptr || page_ == nullptr)
            return;
        // The page colour is cleared and the old background dropped before the new asset is asked
        // for, so if newAsset gives null the window is left with no background and not with the
        // earlier one.
        page_->setBackgroundColor(0, 0);
        dropBackground();
        PiGraAsset* asset = assets_->newAsset(0, StringIdNull);
        if (asset == nullptr)
            return;
        asset->setName(GetStringId(u"Standard2BackgroundProvided"));
        asset->setTargetFormat(raster->format);
        asset->setSourceKind(GraAssetFromPixels);
        asset->setGraster(raster);
        // The asset is set running only after its name, format, source kind and pixels are in
        // place.
        asset->setRunMode(RunModeOperating);
        useBackground(asset);
        if (shown())
            redrawGuiWindow();
    }
    // Called from onShown and, for a window already shown, from the file name hook. Loading the
    // same file again is fine: the old reference is released first.
    void loadBackgroundFile()
    {
        if (assets_ == nullptr || page_ == nullptr)
            return;
        FidInnerScope domain(static_cast<PiGuiWindow*>(this));
        page_->setBackgroundColor(0, 0);
        dropBackground();
        std::u16string name;
        // The stored name has to pass this check and is turned into a resource name before any
        // asset is requested. On refusal the old background is already gone, so the page stays
        // without a picture.
        if (!GuiElementResourceName(backgroundFile_.c_str(), name)) {
            ZLOG(sLog, 2, u"GuiWindowStandardNative: background file '%s' refused\n", backgroundFile_.c_str());
            return;
        }
        useBackground(assets_->getAsset(GetStringId(name.c_str()), BackgroundFormat, 5, StringIdNull));
    }
    // Takes over the reference the asset came with.
    void useBackground(PiGraAsset* asset)
    {
        // Exactly one reference is held in background_, and dropBackground releases it; call that
        // first, since this overwrites the pointer. A null asset is stored as null, which
        // dropBackground treats as nothing to release. Without a body the asset is just held.
        background_ = asset;
        if (body_ != nullptr) {
            body_->setBackgroundStyle(1, 0);
            body_->setBackgroundGraAsset(asset, 0);
        }
    }
    // The body lets go of its reference, then the window of its own.
    void dropBackground()
    {
        if (background_ == nullptr)
            return;
        FidInnerScope domain(static_cast<PiGuiWindow*>(this));
        if (body_ != nullptr)
            body_->setBackgroundGraAsset(nullptr, 0);
        background_->releaseRef();
        // Clearing the pointer makes a second call do nothing, so onStopping may follow an earlier
        // drop without a double release.
        background_ = nullptr;
    }

    // Single path for change reports, used when the window is shown and when its geometry or
    // visibility changes. The tracker gets only the window and must read the new state from it.
    void tellChanged()
    {
        if (nativeTracker_ != nullptr)
            nativeTracker_->onNativeWindowChanged(this);
    }

    PiUiWindow* viewport_ = nullptr;
    PiGuiWindowPlacementArea* visibleArea_ = nullptr;
    PiUiWindow* parent_ = nullptr;
    bool mdiSibling_ = false;
    PixNativeWindowTracker* nativeTracker_ = nullptr;
    // Lives from onStarted to onStopping; null outside a run.
    PiWidgitContainerUiEventDistributor* distributor_ = nullptr;
    // The name as given, unchecked; it outlasts a stop, so the next onShown loads it again.
    std::u16string backgroundFile_;
    PiGraAsset* background_ = nullptr;
    int eventMode_ = EventModePassOn;
    bool zOrder_ = false;
    bool draggable_ = false;
    bool presenceSuppressed_ = false;
};

}  // namespace

// The interface's destructor is protected, so the caller ends the window with deleteMe, not with
// delete.
PoxGuiWindowStandardNative* NewGuiWindowStandardNative(int viewportWidth, int viewportHeight)
{
    return ZAMTA_NEW_TAG("GuiWindowStandardNative", SystemNew, false)
        GuiWindowStandardNative(viewportWidth, viewportHeight);
}
