/*
 * Turns a left-button release in the 3-D view, or a doid given directly, into an interface pointer
 * for a waiting requester. Service owns the content view provider, keeps the current Request and
 * passes clicks to it through its Focus object. Request looks the interface up in the doid map,
 * answers its requester and then deletes itself. Request reaches the focus distributor, main menu
 * and transition manager through Service, both in start() and when end() undoes it, so Service
 * deletes the request before it drops those pointers.
 */
#include "Wob/WobSelectionService.h"

#include "Camera/PixAnimoCam.h"
#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Ui/UiEvent.h"
#include "Viewer/PixViewer.h"
#include "Wob/PixWobScreenPick.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Where");

namespace {

const WChar* const NotFoundMessage = u"Could not find right doid/interface combo";
const WChar* const CancelledMessage = u"Object request cancelled because another one was started.";

class Service;

// Deletes itself after an answer, a failed lookup, an abort or a stop, so a pointer to it must not
// be used after any of these. Copying a callback pointer and clearing its member before the call
// is the rule throughout: code that re-enters then finds nothing left to notify twice.
class Request final : public WobSelectionRequestMain, public PixWobSelectionRequest, private PixDoidDiraMapRequester
{
public:
    // WobSelectionRequestMain
    void start() override;
    void stop() override { deleteMe(); }
    void deleteMe() override
    {
        // select() still has this object on the stack, so the delete is only noted here and
        // select() carries it out before it returns.
        if (busy_ > 0) {
            deleteWanted_ = true;
            return;
        }
        FidInnerScope domain(this);
        setRunMode(RunModeReboot);
        FidSystemScope system;
        delete this;
    }
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }

    void setService(Service* service) { service_ = service; }

    // PixWobSelectionRequest
    WobSelectionRequestMain* requestMain() override { return this; }
    void setRequester(PixWobSelectionRequester* requester) override { requester_ = requester; }
    void setInterfaceName(const StringId& name) override { interfaceName_ = name; }
    void setUseIndex(bool useIndex) override { useIndex_ = useIndex; }
    void setEndListener(PixWobSelectionEndListener* listener) override { endListener_ = listener; }
    void abort(const WChar* message) override
    {
        // Must come before deleteMe(): it uses up the requester, so the end() that follows has
        // nobody left to send CancelledMessage to.
        fail(message);
        deleteMe();
    }
    // Does not need start(), since select() uses only the service's doid map. Index 0 matters only
    // after setUseIndex(true).
    void selectDoid(u64 doid) override { select(doid, 0); }

    void select(u64 doid, u8 index);

private:
    // Takes the requester away and tells it the message.
    void fail(const WChar* message)
    {
        PixWobSelectionRequester* requester = requester_;
        requester_ = nullptr;
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onObjectRequestFailed(message); });
    }
    void releaseLookup()
    {
        PixRequest* lookup = lookup_;
        lookup_ = nullptr;
        if (lookup != nullptr)
            lookup->cancelRequest();
    }
    void end();

    // PixDoidDiraMapRequester: the answer of the interface lookup.
    void onDoidInterface(u64 doid, void* face) override;

    int runMode_ = RunModeReboot;
    Service* service_ = nullptr;
    PixWobSelectionRequester* requester_ = nullptr;
    PixRequest* lookup_ = nullptr;
    StringId interfaceName_;
    bool useIndex_ = false;
    PixWobSelectionEndListener* endListener_ = nullptr;
    // Set once by start() and not reset; tells end() whether there is a menu, veil and focus
    // change to undo.
    bool started_ = false;
    int busy_ = 0;
    bool deleteWanted_ = false;
};

// Creates the content view provider with itself and deletes it in the destructor; the other
// pointers are borrowed.
class Service final : public WobSelectionService, public PixWobSelectionService
{
public:
    Service() : cvp_(NewContentVp1()) {}
    ~Service() { cvp_->deleteMe(); }

    // The focus holder handed to the distributor; its sink takes the clicks.
    class Focus final : public PiUiFocusHolder, public PiUiEventSink
    {
    public:
        explicit Focus(Service* owner) : owner_(owner) {}
        void onUiFocusLost() override {}
        PiUiEventSink* uiEventSink() override { return this; }
        void onUiEvent(UiEvent& event) override { owner_->onClick(event); }

    private:
        Service* owner_;
    };

    void setEnvironment(PixEnvironment* environment) override
    {
        cvp_->setEnvironment(environment);
        if (environment == nullptr)
            return;
        distributor_ = static_cast<PiUiFocusDistributor*>(environment->variable(GetStringId(u"uiFocusDistributor")));
        mainMenu_ = GetGuiManMainMenu(environment);
        transitions_ = static_cast<PixOutZamtaTransitionManager*>(environment->variable(OutZamtaTransitionManagerEnvName));
    }
    void setView(PixWobViewSize* view) override { view_ = view; }
    PixWobSelectionService* selectionService() override { return this; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        FidSystemScope system;
        delete this;
    }
    void setRunMode(int mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ != RunModeOperating)
                cvp_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            return;
        }
        // The request goes first because its end() still needs the menu, transition manager and
        // distributor cleared below. current_ is emptied before the call, so forgetRequest() finds
        // nothing to do.
        if (Request* request = current_) {
            current_ = nullptr;
            request->deleteMe();
        }
        transitions_ = nullptr;
        mainMenu_ = nullptr;
        view_ = nullptr;
        distributor_ = nullptr;
        if (runMode_ == RunModeOperating)
            cvp_->setRunMode(RunModeReboot);
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }
    void setScreenPick(PixWobScreenPick* pick) override { pick_ = pick; }
    ContentVp1* contentViewProvider() override { return cvp_; }

    // PixWobSelectionService
    PixWobSelectionRequest* newSelectionRequest() override
    {
        Request* request = nullptr;
        {
            FidSystemScope system;
            request = ZAMTA_NEW(Request)();
        }
        request->setService(this);
        request->setRunMode(RunModeOperating);
        // The old request is ended before the new one is handed out and can be started, so the old
        // one's focus release cannot undo the new one's start().
        if (Request* old = current_) {
            current_ = nullptr;
            old->deleteMe();
        }
        current_ = request;
        return request;
    }

    void setAsUiFocus(bool on)
    {
        if (distributor_ == nullptr)
            return;
        if (on) {
            LogWrite(sLog, 4, u"WobSelectionService::setAsUiFocus - setting mouse focus with (%u).\n",
                     static_cast<u32>(reinterpret_cast<uintptr_t>(distributor_)));
            distributor_->setMouseFocus(&focus_);
            // The size is taken once, with the focus, and clicks are tested against it until the
            // next start(). Without a view it is 0 by 0, and onClick() then drops each click.
            viewWidth_ = view_ != nullptr ? view_->viewWidth() : 0;
            viewHeight_ = view_ != nullptr ? view_->viewHeight() : 0;
        } else if (distributor_->mouseFocus() == &focus_) {
            // Reached only while the focus is still ours; a holder that has taken it since keeps
            // it.
            distributor_->setMouseFocus(nullptr);
        }
    }
    void forgetRequest(Request* request)
    {
        // A request that has already been replaced must not clear its successor.
        if (current_ == request)
            current_ = nullptr;
    }
    PixOutZamtaTransitionManager* transitions() { return transitions_; }
    PixGuiManMainMenu* mainMenu() { return mainMenu_; }
    PixDoidDiraMap* doidDiraMap() { return cvp_->doidDiraMap(); }

private:
    void onClick(UiEvent& event);

    int runMode_ = RunModeReboot;
    ContentVp1* cvp_;
    PiUiFocusDistributor* distributor_ = nullptr;
    PixWobViewSize* view_ = nullptr;
    Request* current_ = nullptr;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    PixGuiManMainMenu* mainMenu_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    PixWobScreenPick* pick_ = nullptr;
    Focus focus_{this};
};

void Service::onClick(UiEvent& event)
{
    CameraView camera{};
    PixViewer* viewer = cvp_->viewer();
    PixViewerViewSource* source = viewer != nullptr ? viewer->viewSource() : nullptr;
    if (source != nullptr)
        source->currentView(&camera);
    const int x = event.value1;
    const int y = event.value2;
    if (current_ == nullptr || event.type != UiEventTypeLeftMouseButton || event.value0 != UiButtonStateUp)
        return;
    // Pixels run from 0 to size - 1: with a width of 800, x = 799 passes and x = 800 is dropped.
    if (x < 0 || x >= viewWidth_ || y < 0 || y >= viewHeight_ || pick_ == nullptr || source == nullptr)
        return;
    double distance = 0.0;
    PiWobPresence* hit = pick_->pickNearestClickableWob(x, y, viewWidth_, viewHeight_, camera,
                                                        cvp_->wobPresenceDirectory(), nullptr, &distance,
                                                        WobPickMaxDistance);
    // A click on empty space leaves the request open, so the user can click again.
    if (hit == nullptr)
        return;
    u64 doid = 0;
    u8 index = 255;
    if (!FidGuardedCall(hit, [&] {
            doid = hit->presenceDoid();
            index = hit->presenceKind();
        })) {
        // The call may fail after doid was already written, so both go back to their starting
        // values; the request still runs and looks up doid 0.
        doid = 0;
        index = 255;
    }
    Request* request = current_;
    FidGuardedCall(request, [&] { request->select(doid, index); });
}

void Request::start()
{
    FidInnerScope domain(this);
    if (service_ == nullptr || started_)
        return;
    started_ = true;
    service_->setAsUiFocus(true);
    if (PixOutZamtaTransitionManager* transitions = service_->transitions())
        transitions->addVeilSuppressRequest();
    if (PixGuiManMainMenu* menu = service_->mainMenu())
        menu->suppressMainMenu();
}

void Request::setRunMode(int mode)
{
    if (mode == RunModeOperating) {
        runMode_ = RunModeOperating;
        return;
    }
    // end() needs service_, requester_ and endListener_, so it runs before they are cleared.
    if (runMode_ == RunModeOperating)
        end();
    service_ = nullptr;
    requester_ = nullptr;
    endListener_ = nullptr;
    interfaceName_ = StringId();
    runMode_ = RunModeReboot;
}

void Request::end()
{
    // Set first so that a lookup answer arriving during the steps below is ignored by
    // onDoidInterface(), and a nested setRunMode() does not end the request again.
    runMode_ = RunModeReboot;
    if (started_ && service_ != nullptr) {
        if (PixGuiManMainMenu* menu = service_->mainMenu())
            menu->unsuppressMainMenu();
        if (PixOutZamtaTransitionManager* transitions = service_->transitions())
            transitions->removeVeilSuppressRequest();
    }
    if (PixWobSelectionEndListener* listener = endListener_) {
        endListener_ = nullptr;
        FidGuardedCall(listener, [&] { listener->onSelectionRequestEnded(); });
    }
    if (service_ != nullptr) {
        service_->forgetRequest(this);
        if (started_)
            service_->setAsUiFocus(false);
    }
    // Reaches a requester only if none of the earlier paths answered it; after a successful pick
    // requester_ is already null.
    fail(CancelledMessage);
    releaseLookup();
}

void Request::select(u64 doid, u8 index)
{
    // A second click while a lookup is pending cancels that lookup and starts over with the new
    // object.
    releaseLookup();
    PixDoidDiraMap* map = service_ != nullptr ? service_->doidDiraMap() : nullptr;
    if (map == nullptr) {
        fail(NotFoundMessage);
        deleteMe();
        return;
    }
    // The answer may arrive inside the calls below. Then busy_ is 1, onDoidInterface() calls
    // deleteMe(), which only sets deleteWanted_; busy_ drops back to 0 and the deleteMe() at the
    // end really deletes.
    ++busy_;
    PixRequest* lookup = useIndex_ ? map->interfaceOf(doid, interfaceName_, index, this)
                                   : map->interfaceOf(doid, interfaceName_, this);
    lookup_ = lookup;
    if (lookup != nullptr)
        lookup->startRequest();
    --busy_;
    if (lookup == nullptr)
        fail(NotFoundMessage);
    if (deleteWanted_ || lookup == nullptr) {
        deleteWanted_ = false;
        deleteMe();
    }
}

// A null face counts as not found. Either way the request is finished and deletes itself, at once
// or when select() unwinds.
void Request::onDoidInterface(u64, void* face)
{
    FidInnerScope domain(this);
    if (runMode_ != RunModeOperating)
        return;
    PixWobSelectionRequester* requester = requester_;
    requester_ = nullptr;
    if (requester != nullptr) {
        if (face != nullptr)
            FidGuardedCall(requester, [&] { requester->onObjectSelected(face); });
        else
            FidGuardedCall(requester, [&] { requester->onObjectRequestFailed(NotFoundMessage); });
    }
    deleteMe();
}

}  // namespace

WobSelectionService* NewWobSelectionService()
{
    FidSystemScope system;
    return ZAMTA_NEW(Service)();
}
