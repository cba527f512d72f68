#include "GuiWindow/GuiWindowExternal1.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiWindow/GuiWindowContent.h"
#include "GuiWindow/GuiWindowEventHelper.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "LogApi/Log.h"
#include "Session/PixSessionClient.h"
#include "TxmlSources/PoXmlElement.h"
#include "Ui/PiUiFocusDistributor.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Gui");

// The raster format of the page and the painter: 16 bits, five a channel.
constexpr int PageRasterFormat = 8;
// Seconds before a failed page read is tried again.
constexpr double PageRetrySeconds = 5.0;
// Pixels of the window kept on the screen when its position is restored.
constexpr int KeptOnScreen = 100;
constexpr size_t UniqueNameUnits = 31;

bool NoText(const WChar* text) { return text == nullptr || text[0] == 0; }

bool IsTag(const PoXmlElement* element, const WChar* tag)
{
    const WChar* own = element->tag();
    return own != nullptr && std::u16string(own) == tag;
}

bool SameText(const WChar* a, const WChar* b)
{
    return a != nullptr && b != nullptr && std::u16string(a) == b;
}

StringId FaceName(const std::type_info& type) { return StringId(InterfaceStringIdFromTypeInfo(type)); }

}  // namespace

GuiWindowExternal1::GuiWindowExternal1(int viewportWidth, int viewportHeight, const char16_t* className)
    : GuiWindowNativeCommon(viewportWidth, viewportHeight), className_(className)
{
}

GuiWindowExternal1::~GuiWindowExternal1()
{
    if (operatingMode() == RunModeOperating)
        stop();
}

void GuiWindowExternal1::setGuiWindowExternalTracker(PixExternalWindowTracker* tracker)
{
    tracker_ = tracker;
    if (tracker_ != nullptr)
        tracker_->addExternalWindow(this);
}

void GuiWindowExternal1::setRunMode(int mode)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (operatingMode() == RunModeReboot) {
        if (mode != RunModeReboot)
            start();
        return;
    }
    if (mode != RunModeOperating)
        stop();
}

void GuiWindowExternal1::deleteMe()
{
    if (deleted_)
        return;
    deleted_ = true;
    if (user_ != nullptr)
        user_->onGuiWindowDestroyed(this);
    if (tracker_ != nullptr)
        tracker_->removeExternalWindow(this);
    onDeleting();
    for (PixGuiWindowDeleteUser* user : std::vector<PixGuiWindowDeleteUser*>(deleteUsers_))
        user->onGuiWindowDeleted(this);
    deleteUsers_.clear();
    if (manager_ != nullptr)
        manager_->deleteGuiWindow(this);
    setRunMode(RunModeReboot);
    delete this;
}

void GuiWindowExternal1::start()
{
    helper_ = NewGuiElementContainerHelper1();
    events_ = NewGuiWindowEventHelper();
    PiGuiElementContainerHelper* faces = helper_->guiElementContainerHelper();

    page_ = NewGraContainerWidgit();
    page_->setNumStates(1);
    page_->widgit()->setState(0);
    page_->setName(u"<Gui Page>");
    page_->setWidth(unminimizedWidth());
    page_->setHeight(unminimizedHeight());
    page_->setBackgroundColor(0xFFFFFF, 0);

    helper_->setGuiElementUser(this);
    helper_->setGraAssetManager(assets_);
    helper_->setGraAssetBlockId(block_);
    helper_->setGrasterFormat(PageRasterFormat);
    helper_->setUiFocusDistributor(events_->uiFocusDistributor());
    helper_->setEventQueue(queue_);
    helper_->setParentWidgitListener(page_->widgitContainer());
    helper_->setSoundManager3(sound_);
    helper_->setRunMode(RunModeOperating);

    body_ = faces->guiElementContainer()->graContainerWidgit();
    body_->setNumStates(1);
    body_->widgit()->setState(0);
    body_->setBackgroundColor(0xFFFFFF, 0);
    body_->setName(u"<Gui Page - body>");
    body_->setWidth(unminimizedWidth());
    body_->setHeight(unminimizedHeight());

    events_->setGuiElementContainer(faces->guiElementContainer());
    events_->setRunMode(RunModeOperating);
    focus_ = events_->uiFocusDistributor();

    page_->setNumChildren(1);
    page_->setChild(body_->widgit(), 0);
    page_->setChildPosition(0, 0, 0);
    page_->setContainer(this);
    page_->setRunMode(RunModeOperating);

    setOperatingMode(RunModeOperating);
    Win32UiWindow* window = ui_ != nullptr ? ui_->newUiWindow() : nullptr;
    if (window != nullptr) {
        window->setVisible(false);
        window->setUiWindowUser(this);
        window->setUiEventSink(this);
        configurePlatformWindow(window);
        window->setWindowPosition(x_, y_, false);
        window->setWindowSize(unminimizedWidth(), unminimizedHeight());
        setPlatformWindow(window);
        helper_->setNativeParentWindow(window);
    }
    painter_ = newPainter_ != nullptr ? newPainter_() : nullptr;
    if (painter_ != nullptr) {
        painter_->setOwner(static_cast<PiGuiWindow*>(this));
        painter_->setFormat(PageRasterFormat);
        painter_->setUiWindow(window);
        painter_->setWidth(std::max(window != nullptr ? window->clientWidth() : width_, 1));
        painter_->setHeight(std::max(window != nullptr ? window->clientHeight() : height_, 1));
    }
    onStarted();
}

void GuiWindowExternal1::configurePlatformWindow(Win32UiWindow* window)
{
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setUiWindowBorder(true);
    window->setMinimizeButton(true);
    window->setCloseButton(true);
    window->setTitleBar(true);
}

void GuiWindowExternal1::stop()
{
    onStopping();
    if (notifier_ != nullptr && transitionId_ != 0) {
        notifier_->removeTransitionNotify(transitionId_);
        transitionId_ = 0;
    }
    cancelRequest();
    if (!uniqueName_.empty() && manager_ != nullptr)
        manager_->removeGuiWindowName(uniqueName_.c_str());
    uniqueName_.clear();
    if (reloadEvent_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(reloadEvent_);
    reloadEvent_ = EventIdNull;
    url_.clear();
    hasUrl_ = false;
    // The page lets go of the body before the helper that owns it goes.
    if (page_ != nullptr) {
        page_->setChild(nullptr, 0);
        page_->setNumChildren(0);
    }
    if (helper_ != nullptr) {
        helper_->guiElementContainerHelper()->guiElementConstructor()->deleteAllElements();
        for (PixGuiWindowContent* content : contents_)
            content->destroy();
        contents_.clear();
        helper_->deleteMe();
    }
    helper_ = nullptr;
    body_ = nullptr;
    // The elements gave up their focus to the event helper's distributor as they went.
    if (events_ != nullptr)
        events_->deleteMe();
    events_ = nullptr;
    focus_ = nullptr;
    if (page_ != nullptr)
        page_->deleteMe();
    page_ = nullptr;
    if (Win32UiWindow* window = platformWindow()) {
        window->setUiEventSink(nullptr);
        window->setUiWindowUser(nullptr);
    }
    // The painter lets go of the native window before it is destroyed.
    if (painter_ != nullptr)
        painter_->deleteMe();
    painter_ = nullptr;
    releaseNativeCommon();
    dirty_ = false;
    dirtyRect_ = {};
    windowType_ = 0;
    creatorDoid_ = 0;
    creationTime_ = updateTime_ = 0;
    setOperatingMode(RunModeReboot);
}

PiUiWindow* GuiWindowExternal1::uiWindow() { return platformWindow(); }

void GuiWindowExternal1::setGuiWindowExternalRemainOnTop(bool onTop)
{
    if (Win32UiWindow* window = platformWindow())
        window->setDepthCategory(onTop ? UiWindowDepthCategoryTopmost : UiWindowDepthCategoryNonTopmost);
}

void GuiWindowExternal1::setGuiWindowExternalRunMode(int mode)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (shown() || mode == RunModeReboot || operatingMode() != RunModeOperating || platformWindow() == nullptr)
        return;
    show();
}

void GuiWindowExternal1::show()
{
    if (windowType_ != 0 && notifier_ != nullptr)
        transitionId_ = notifier_->addTransitionNotify(this);
    Win32UiWindow* window = platformWindow();
    window->setRunMode(RunModeOperating);
    if (painter_ != nullptr) {
        // The painter finds the native window only now that it exists.
        painter_->setUiWindow(window);
        painter_->setRunMode(RunModeOperating);
    }
    showPlatformWindow();
    recalculateLayout();
    if (windowType_ != 0 && notifier_ != nullptr && transitionNotify_ != nullptr)
        transitionNotify_->onOutZamtaTransition(notifier_->transitionState());
    savePosition();
    onShown();
    if (window->visible())
        invalidatePage(nullptr);
}

bool GuiWindowExternal1::sizeAllowed(int value, const char16_t* what)
{
    if (value >= GuiWindowSizeMin && value <= GuiWindowSizeMax)
        return true;
    ZLOG(sLog, 3, u"%s: %s %d ignored (1 to 8192)\n", className_, what, value);
    return false;
}

void GuiWindowExternal1::setWidth(int width)
{
    if (sizeAllowed(width, u"width"))
        GuiWindowNativeCommon::setWidth(width);
}

void GuiWindowExternal1::setHeight(int height)
{
    if (sizeAllowed(height, u"height"))
        GuiWindowNativeCommon::setHeight(height);
}

void GuiWindowExternal1::recalculateLayout()
{
    if (operatingMode() != RunModeOperating)
        return;
    Win32UiWindow* window = platformWindow();
    if (shown() && window != nullptr)
        applyGeometry();
    const int width = std::max(window != nullptr ? window->clientWidth() : width_, 1);
    const int height = std::max(window != nullptr ? window->clientHeight() : height_, 1);
    page_->setWidth(width);
    page_->setHeight(height);
    body_->setWidth(width);
    body_->setHeight(height);
    if (painter_ != nullptr) {
        painter_->setWidth(width);
        painter_->setHeight(height);
    }
    redrawGuiWindow();
}

void GuiWindowExternal1::redrawGuiWindow()
{
    if (operatingMode() == RunModeOperating && shown())
        invalidatePage(nullptr);
}

void GuiWindowExternal1::invalidatePage(const WidgitRect* region)
{
    WidgitRect all{0, 0, width_, height_};
    invalidateRect(page_ != nullptr ? page_->widgit() : nullptr,
                   const_cast<WidgitRect*>(region != nullptr ? region : &all));
}

void GuiWindowExternal1::repaintRect(const WidgitRect& rect)
{
    WidgitRect copy = rect;
    invalidateRect(page_ != nullptr ? page_->widgit() : nullptr, &copy);
}

// --- PiWidgitContainer ------------------------------------------------------------------------

void GuiWindowExternal1::invalidateRect(PiWidgit*, WidgitRect* rect)
{
    if (!shown() || redrawSuppressed() || rect == nullptr)
        return;
    if (dirty_) {
        const int x0 = std::min(dirtyRect_.x, rect->x), y0 = std::min(dirtyRect_.y, rect->y);
        const int x1 = std::max(dirtyRect_.x + dirtyRect_.width, rect->x + rect->width);
        const int y1 = std::max(dirtyRect_.y + dirtyRect_.height, rect->y + rect->height);
        dirtyRect_ = {x0, y0, x1 - x0, y1 - y0};
    } else {
        dirtyRect_ = *rect;
    }
    dirty_ = true;
    Win32UiWindow* window = platformWindow();
    if (painter_ != nullptr && window != nullptr && !window->minimized() && !window->hasEmptyClientArea())
        painter_->invalidateRect(rect->x, rect->y, rect->width, rect->height);
}

void GuiWindowExternal1::invalidateWidgit(PiWidgit* child)
{
    WidgitRect all{0, 0, child != nullptr ? child->width() : width_, child != nullptr ? child->height() : height_};
    invalidateRect(child, &all);
}

int GuiWindowExternal1::widthOf(PiWidgit* child) { return child != nullptr ? child->width() : 0; }

int GuiWindowExternal1::heightOf(PiWidgit* child) { return child != nullptr ? child->height() : 0; }

// --- painting ---------------------------------------------------------------------------------

bool GuiWindowExternal1::paintable()
{
    Win32UiWindow* window = platformWindow();
    return operatingMode() == RunModeOperating && shown() && window != nullptr && !window->minimized() &&
           !window->hasEmptyClientArea() && dirty_ && painter_ != nullptr && page_ != nullptr;
}

void GuiWindowExternal1::render()
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (!paintable())
        return;
    dirty_ = false;
    GraPointRect clipped{};
    GraRectClip(dirtyRect_, width_, height_, clipped);
    if (clipped.width <= 0 || clipped.height <= 0)
        return;
    paintRegion(clipped, true);
    painter_->invalidateRect(clipped.x, clipped.y, clipped.width, clipped.height);
}

void GuiWindowExternal1::paintRegion(const WidgitRect& region, bool toUser)
{
    GrasterDesc* raster = painter_->lockRaster();
    if (raster == nullptr)
        return;
    GrasterDesc view{};
    GraSubDesc(*raster, view, 0, 0, painter_->width(), painter_->height());
    // The client area may be smaller than the window: nothing is drawn past the raster.
    WidgitRect clip{};
    GraRectClip(region, view.width, view.height, clip);
    if (clip.width <= 0 || clip.height <= 0) {
        painter_->unlockRaster();
        return;
    }
    page_->widgit()->render(&view, &clip, 0);
    if (toUser && externalUser_ != nullptr)
        externalUser_->onExternalWindowPainted(raster, region);
    painter_->unlockRaster();
}

// --- UI events --------------------------------------------------------------------------------

bool GuiWindowExternal1::takesUiEvents(const UiEvent& event)
{
    return platformWindow() != nullptr && event.window == platformWindow();
}

void GuiWindowExternal1::onUiEvent(UiEvent& event)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (!takesUiEvents(event))
        return;
    if (event.type == UiEventTypeRepaint) {
        if (!shown() || platformWindow()->minimized())
            return;
        render();
        if (painter_ != nullptr && painter_->runMode() == RunModeOperating)
            painter_->uiEventSink()->onUiEvent(event);
        return;
    }
    passOnUiEvent(event);
}

void GuiWindowExternal1::passOnUiEvent(UiEvent& event)
{
    if (externalUser_ != nullptr) {
        if (PiUiEventSink* sink = externalUser_->externalUiEventSink()) {
            sink->onUiEvent(event);
            return;
        }
    }
    if (focus_ != nullptr)
        if (PiUiEventSink* sink = focus_->passOnUiEventSink())
            sink->onUiEvent(event);
}

// --- platform-window callbacks ----------------------------------------------------------------

void GuiWindowExternal1::onResized(PiUiWindow*, int width, int height)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    const bool minimised = platformWindow() != nullptr && platformWindow()->minimized();
    if (!minimised)
        setSavedSize(width, height);
    if (user_ != nullptr)
        user_->onGuiWindowResized(width, height, this);
    if (!minimised)
        recalculateLayout();
    savePosition();
    onGeometryChanged();
}

void GuiWindowExternal1::onMoved(PiUiWindow*, int x, int y)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    x_ = x;
    y_ = y;
    Win32UiWindow* window = platformWindow();
    if (window != nullptr && !window->minimized() && !window->hasEmptyClientArea())
        setSavedPosition(x, y);
    savePosition();
    onGeometryChanged();
}

void GuiWindowExternal1::onKeyboardFocus(PiUiWindow*, bool gained)
{
    if (user_ != nullptr)
        user_->onChangedKeyboardFocus(gained, this);
}

void GuiWindowExternal1::requestClose()
{
    if (user_ != nullptr)
        user_->onGuiWindowRequestDestroy(this);
    else
        deleteMe();
}

void GuiWindowExternal1::constrainPosition(OutZamtaPositionAdvice& rect)
{
    if (ui_ == nullptr)
        return;
    const int screenWidth = ui_->screenWidth(), screenHeight = ui_->screenHeight();
    rect.x = std::max(rect.x, KeptOnScreen - rect.width);
    rect.x = std::min(rect.x, screenWidth - KeptOnScreen);
    rect.y = std::min(rect.y, screenHeight - KeptOnScreen);
    rect.y = std::max(rect.y, 0);
}

PiUiPresence* GuiWindowExternal1::pagePresenceAt(int x, int y)
{
    return helper_ != nullptr ? helper_->guiElementContainerHelper()->guiElementContainer()->nearestUiPresence(x, y)
                              : nullptr;
}

// --- PiGuiWindow ------------------------------------------------------------------------------

PiGuiElementConstructor* GuiWindowExternal1::guiElementConstructor()
{
    return helper_ != nullptr ? helper_->guiElementContainerHelper()->guiElementConstructor() : nullptr;
}

PiGuiElementContainer* GuiWindowExternal1::guiElementContainer()
{
    return helper_ != nullptr ? helper_->guiElementContainerHelper()->guiElementContainer() : nullptr;
}

PiGuiWindowStandard* GuiWindowExternal1::createNewGuiWindowStandardNative()
{
    return manager_ != nullptr && platformWindow() != nullptr
               ? manager_->createNewGuiWindowStandardNative(platformWindow())
               : nullptr;
}

void GuiWindowExternal1::setKeyboardFocus(bool focus)
{
    if (focus && platformWindow() != nullptr)
        platformWindow()->setKeyboardFocus(true);
}

int GuiWindowExternal1::setCursorPosition(int x, int y)
{
    Win32UiWindow* window = platformWindow();
    if (window == nullptr || ui_ == nullptr)
        return 0;
    int sx = 0, sy = 0;
    window->convertCoordinatesFromWindowToAbsolute(x, y, &sx, &sy);
    ui_->setCursorPos(sx, sy);
    return 1;
}

PiUiFocusDistributor* GuiWindowExternal1::nativeUiFocusDistributor()
{
    return events_ != nullptr ? events_->uiFocusDistributor() : nullptr;
}

void GuiWindowExternal1::useVerticalScrollBarIfNecessary(bool use)
{
    if (platformWindow() != nullptr)
        platformWindow()->useVerticalScrollBarIfNecessary(use);
}

void GuiWindowExternal1::updateVerticalExtent(int extent)
{
    if (platformWindow() != nullptr)
        platformWindow()->updateVerticalExtent(extent);
}

int GuiWindowExternal1::verticalScrollPos()
{
    return platformWindow() != nullptr ? platformWindow()->verticalScrollPos() : 0;
}

int GuiWindowExternal1::horizontalScrollPos()
{
    return platformWindow() != nullptr ? platformWindow()->horizontalScrollPos() : 0;
}

void GuiWindowExternal1::setVerticalScrollPos(int position)
{
    if (platformWindow() != nullptr)
        platformWindow()->setVerticalScrollPos(position);
}

void GuiWindowExternal1::setHorizontalScrollPos(int position)
{
    if (platformWindow() != nullptr)
        platformWindow()->setHorizontalScrollPos(position);
}

void* GuiWindowExternal1::getInterface(StringId name, int version)
{
    if (version > 0)
        return nullptr;
    if (name == FaceName(typeid(PiUiEventSink)))
        return static_cast<PiUiEventSink*>(this);
    if (name == FaceName(typeid(PixTooltipGenerator)))
        return static_cast<PixTooltipGenerator*>(this);
    if (name == FaceName(typeid(PiGuiWindow)))
        return static_cast<PiGuiWindow*>(this);
    if (name == FaceName(typeid(PoxGuiWindowExternal)))
        return static_cast<PoxGuiWindowExternal*>(this);
    if (name == FaceName(typeid(PiUiWindow)))
        return static_cast<PiUiWindow*>(platformWindow());
    return nullptr;
}

const WChar* GuiWindowExternal1::tooltipText(void*, int*, double* delay, int, int)
{
    if (delay != nullptr)
        *delay = 0;
    const std::u16string& text = GuiWindowNativeCommon::tooltipText();
    return text.empty() ? nullptr : text.c_str();
}

// --- advanced attributes ----------------------------------------------------------------------

void GuiWindowExternal1::setUrl(u64 doid, const WChar* url)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (doid == 0 || NoText(url))
        return;
    ZLOG(sLog, 4, u"%s::setUrl Doid %lld Url `%s`\n", className_, static_cast<long long>(doid), url);
    url_ = url;
    hasUrl_ = true;
    if (services_ == nullptr)
        return;
    cancelRequest();
    PixAvManClient* client = services_->newAvManClient(__FILE__, __LINE__);
    if (client == nullptr)
        return;
    client->setAuthDoid(doid_);
    client->setCommand(url_.c_str());
    client->setXmlUser(this);
    serviceRequest_ = client->avManClientRequest();
    if (serviceRequest_ != nullptr)
        serviceRequest_->startRequest();
}

void GuiWindowExternal1::setUrl(const WChar* url)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    if (NoText(url))
        return;
    ZLOG(sLog, 4, u"%s::setUrl `%s`\n", className_, url);
    url_ = url;
    hasUrl_ = true;
    requestSessionPage();
}

void GuiWindowExternal1::retryLoadingGuiWindow(double seconds)
{
    if (seconds == 0) {
        requestSessionPage();
        return;
    }
    ZLOG(sLog, 4, u"%s::rescheduling to reload the page -- waiting %f seconds.\n", className_, seconds);
    if (queue_ == nullptr)
        return;
    if (reloadEvent_ != EventIdNull)
        queue_->removeEvent(reloadEvent_);
    reloadEvent_ = queue_->addEventWithDelay(this, seconds);
}

void GuiWindowExternal1::onEvent(unsigned)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    reloadEvent_ = EventIdNull;
    requestSessionPage();
}

void GuiWindowExternal1::requestSessionPage()
{
    if (session_ == nullptr || !hasUrl_)
        return;
    cancelRequest();
    PixTaskRequest* request = session_->newXmlDocumentRequest(url_.c_str(), this, nullptr, false);
    if (request == nullptr)
        return;
    sessionRequest_ = request;
    request->setRequester(this);
    request->startRequest();
}

void GuiWindowExternal1::cancelRequest()
{
    if (sessionRequest_ != nullptr) {
        PixTaskRequest* request = sessionRequest_;
        sessionRequest_ = nullptr;
        request->cancelRequest();
    }
    if (serviceRequest_ != nullptr) {
        PixRequest* request = serviceRequest_;
        serviceRequest_ = nullptr;
        request->cancelRequest();
    }
}

void GuiWindowExternal1::pageFailed(const WChar* text)
{
    if (loadUser_ != nullptr)
        loadUser_->onLoadFail(text);
    else
        retryLoadingGuiWindow(PageRetrySeconds);
}

void GuiWindowExternal1::onParseComplete(PoXmlDocument* document, PoXmlElement* root)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    const auto started = std::chrono::steady_clock::now();
    sessionRequest_ = nullptr;
    applyPage(root);
    if (document != nullptr)
        document->release();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ZLOG(sLog, 5, u"%s::onParseComplete -- took %.7f seconds.\n", className_, seconds);
}

void GuiWindowExternal1::onXmlDocumentReadError(const WChar* text)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    sessionRequest_ = nullptr;
    ZLOG(sLog, 3, u"%s::onXmlDocumentReadError: %s.\n", className_, text != nullptr ? text : u"");
    pageFailed(text);
}

void GuiWindowExternal1::onParseError(const WChar* text, u32)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    sessionRequest_ = nullptr;
    ZLOG(sLog, 3, u"%s::onParseError: %s.\n", className_, text != nullptr ? text : u"");
    pageFailed(text);
}

void GuiWindowExternal1::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    serviceRequest_ = nullptr;
    applyPage(root);
}

void GuiWindowExternal1::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    FidInnerScope domain(static_cast<PiGuiWindow*>(this));
    serviceRequest_ = nullptr;
    ZLOG(sLog, 3, u"%s::onAvManClientXmlUserError: %s.\n", className_, text != nullptr ? text : u"");
    if (loadUser_ != nullptr)
        loadUser_->onLoadFail(text);
}

void GuiWindowExternal1::applyPage(PoXmlElement* root)
{
    sessionRequest_ = nullptr;
    serviceRequest_ = nullptr;
    if (operatingMode() != RunModeOperating)
        return;
    bool sized = false;
    for (PoXmlElement* child = root != nullptr ? root->firstChild() : nullptr; child != nullptr;
         child = child->nextSibling()) {
        if (IsTag(child, u"Content")) {
            PixGuiWindowContent* content = NewGuiWindowContent();
            content->setXmlElement(child);
            content->setRunMode(RunModeOperating);
            PiGuiElementBasicAttributes* element = AddPageContent(content, guiElementConstructor());
            if (element != nullptr) {
                element->setAppData(content);
                contents_.push_back(content);
            } else {
                content->destroy();
            }
            continue;
        }
        if (NoText(child->stringValue()))
            continue;
        if (IsTag(child, u"CreatorDoid")) {
            creatorDoid_ = child->uint64Value();
        } else if (IsTag(child, u"CreationTime")) {
            creationTime_ = child->doubleValue();
        } else if (IsTag(child, u"UpdateTime")) {
            updateTime_ = child->doubleValue();
        } else if (IsTag(child, u"Height")) {
            setHeight(child->intValue());
            sized = true;
        } else if (IsTag(child, u"Width")) {
            setWidth(child->intValue());
            sized = true;
        } else if (IsTag(child, u"X")) {
            setAbsolutePosition(child->intValue(), y_);
        } else if (IsTag(child, u"Y")) {
            setAbsolutePosition(x_, child->intValue());
        } else if (IsTag(child, u"Title")) {
            setTitleBar(true);
            setTitleBarText(child->stringValue());
        } else if (IsTag(child, u"TooltipText")) {
            setTooltipText(child->stringValue());
        }
    }
    if (sized)
        recalculateLayout();
    else
        redrawGuiWindow();
    if (loadUser_ != nullptr)
        loadUser_->onLoadComplete(url());
}

void GuiWindowExternal1::setUniqueName(const WChar* name)
{
    if (name == nullptr)
        return;
    if (!uniqueName_.empty() && manager_ != nullptr)
        manager_->removeGuiWindowName(uniqueName_.c_str());
    uniqueName_.clear();
    for (const WChar* p = name; *p != 0 && uniqueName_.size() < UniqueNameUnits; ++p)
        uniqueName_.push_back(*p);
    if (manager_ != nullptr)
        manager_->addGuiWindowName(uniqueName_.c_str(), this);
}

void GuiWindowExternal1::addGuiWindowDeleteUser(PixGuiWindowDeleteUser* user)
{
    if (user != nullptr)
        deleteUsers_.push_back(user);
}

void GuiWindowExternal1::removeGuiWindowDeleteUser(PixGuiWindowDeleteUser* user)
{
    auto it = std::find(deleteUsers_.begin(), deleteUsers_.end(), user);
    if (it != deleteUsers_.end())
        deleteUsers_.erase(it);
}

void GuiWindowExternal1::setEditable(bool) {}

void GuiWindowExternal1::getWindowRectFromClientRect(int x, int y, int width, int height, int& outX, int& outY,
                                                     int& outWidth, int& outHeight)
{
    outX = x;
    outY = y;
    outWidth = width;
    outHeight = height;
    if (platformWindow() != nullptr)
        platformWindow()->getWindowRectFromClientRect(x, y, width, height, &outX, &outY, &outWidth, &outHeight);
}

void GuiWindowExternal1::setOutZamtaTransitionNotify(PixOutZamtaTransitionNotify* notify)
{
    transitionNotify_ = notify;
    if (notify != nullptr && operatingMode() == RunModeOperating && transitionId_ != 0 && notifier_ != nullptr)
        notify->onOutZamtaTransition(notifier_->transitionState());
}

void GuiWindowExternal1::onOutZamtaTransition(int state)
{
    if (shown() && transitionNotify_ != nullptr)
        transitionNotify_->onOutZamtaTransition(state);
}

// --- element events ---------------------------------------------------------------------------

void GuiWindowExternal1::moveFocusAfter(const WChar* id)
{
    PiGuiElementContainer* container = guiElementContainer();
    if (container == nullptr)
        return;
    std::vector<PiGuiElementUiWidgitAttributes*> elements;
    container->resetForwardScan();
    while (PiGuiElementUiWidgitAttributes* element = container->getNext())
        elements.push_back(element);
    auto from = std::find_if(elements.begin(), elements.end(), [id](PiGuiElementUiWidgitAttributes* e) {
        return SameText(e->guiElementBasicAttributes()->elementId(), id);
    });
    if (from == elements.end())
        return;
    const size_t start = static_cast<size_t>(from - elements.begin());
    for (size_t step = 1; step < elements.size(); ++step) {
        PiGuiElementUiWidgitAttributes* next = elements[(start + step) % elements.size()];
        if (next->acceptsKeyboardFocus()) {
            (*from)->guiElementBasicAttributes()->setUiFocus(false);
            next->guiElementBasicAttributes()->setUiFocus(true);
            return;
        }
    }
}

void GuiWindowExternal1::onElementStringEntered(const WChar* id, const WChar* text, PiGuiElementContainer*)
{
    moveFocusAfter(id);
    if (user_ != nullptr)
        user_->onStringEntered(id, text, this);
}

void GuiWindowExternal1::onElementLeftClick(const WChar* id, PiGuiElementContainer*)
{
    if (user_ != nullptr)
        user_->onLeftClick(id, this);
}

void GuiWindowExternal1::onElementRightClick(const WChar* id, PiGuiElementContainer*)
{
    if (user_ != nullptr)
        user_->onRightClick(id, this);
}

void GuiWindowExternal1::onElementDoubleClick(const WChar* id, PiGuiElementContainer*)
{
    if (user_ != nullptr)
        user_->onDoubleClick(id, this);
}

PoxGuiWindowExternal* NewGuiWindowExternal1(int viewportWidth, int viewportHeight)
{
    return ZAMTA_NEW_TAG("GuiWindowExternal1", SystemNew, false)
        GuiWindowExternal1(viewportWidth, viewportHeight, u"GuiWindowExternal1");
}
