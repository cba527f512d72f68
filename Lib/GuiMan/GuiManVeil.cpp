/*
 * Runs the veil as a small state machine stepped once per frame: a request fades in, stays shown
 * under its limits, fades out and is deleted. GuiManVeil holds the current request and lends it
 * clock, viewer and page maker; the request keeps its stage, steers the viewer, opens the pages
 * and reports to its requester. A caller makes a request, sets it up and starts it, and from then
 * on the manager deletes it. Apart from this, a hints file is read into an XML tree, from which
 * service queries get a random hint.
 */
#include "GuiMan/GuiManVeil.h"

#include "Fid/Fid.h"
#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdlib>
#include <string>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// Fade times below this count as zero, which keeps opacity() from dividing by them.
constexpr double kTiny = 1e-12;

enum VeilStage
{
    StageCreated = 0,
    StageFadingIn = 1,
    StageShown = 2,
    StageFadingOut = 3,
};

// The %llu format needs exactly an unsigned long long, whatever type u64 stands for.
unsigned long long Ull(u64 v)
{
    return v;
}

} // namespace

// One veil from set-up to fade-out. Until it is started it belongs to its maker, and
// cancelRequest() deletes it; once started, the manager deletes it when it has faded out, is
// replaced or the veil stops.
class GuiManVeilRequest final : public PixGuiManVeilRequest,
                                public PixRequest,
                                public PixGuiManPageUser,
                                public FidTerminationWatch::Context
{
public:
    explicit GuiManVeilRequest(GuiManVeil* owner) : owner_(owner) { requesterWatch_.setContext(this); }
    ~GuiManVeilRequest()
    {
        ZLOG(sLog, 5, u"veil request destructor, lifting veil\n");
        closePages();
        // A requester still set here has heard nothing yet, since fadeOut() and cancelRequest()
        // both take it away first. So a request that is replaced or stopped early reports an
        // error, and one that completed does not report twice.
        if (PixRequester* r = takeRequester()) {
            FidEntryScope domain(r);
            r->onRequestError(1, u"veil lifted before it completed");
        }
        // A request that was never started has not touched the viewer, and lifting here could
        // disturb the veil that is current.
        if (started_)
            liftViewer();
        if (query_ != nullptr)
            query_->deleteMe();
    }

    // PixGuiManVeilRequest
    void setFadeInTime(double s) override { fadeIn_ = s; }
    void setFadeOutTime(double s) override { fadeOut_ = s; }
    // Drops any minimum but keeps the readiness flag, so after setUntilViewerReady() the veil
    // lifts at whichever comes first. The other limit setters replace all three values, so the
    // order of calls matters.
    void setMaxTime(double s) override { limits(-1, s, fadeWhenReady_); }
    void setUntilViewerReady() override { limits(-1, -1, true); }
    void setMinMaxTimeUntilViewerReady(double minimum, double maximum) override { limits(minimum, maximum, true); }
    void setMinTimeUntilViewerReady(double minimum) override { limits(minimum, -1, true); }
    void setMaxTimeUntilViewerReady(double maximum) override { limits(-1, maximum, true); }
    // With no limits and no wait for the viewer, step() does not end the shown stage by itself; it
    // takes a cancel, a replacement, a stop or fadeWhenViewerReady().
    void setIndefinite() override { limits(-1, -1, false); }
    void setRequester(PixRequester* requester) override
    {
        requester_ = requester;
        requesterWatch_.watch(requester);
    }
    // The requester's domain ended: it is forgotten.
    void onWatchedFidTerminated() override
    {
        ZLOG(sLog, 3, u"veil request: the requester's domain ended; it will not be told\n");
        requester_ = nullptr;
        requesterWatch_.watch(nullptr);
    }
    void setUrl(const StringId& url) override { url_ = url; }
    void setSecondUrl(const StringId& url) override { secondUrl_ = url; }
    void setQuery(const PoxHttpQuery* query) override
    {
        if (query_ == nullptr)
            query_ = NewHttpQuery();
        query_->setQueryString(query != nullptr && query->queryString() != nullptr ? query->queryString() : u"");
    }
    void setViewPosition(const Triple& position) override
    {
        position_ = position;
        hasPosition_ = true;
    }
    PixRequest* request() override { return this; }
    void setUntilViewerReadyAgain() override { setUntilViewerReady(); }

    // PixRequest
    void startRequest() override
    {
        FidInnerScope domain(owner_);
        started_ = true;
        owner_->start(this);
    }
    void cancelRequest() override
    {
        FidInnerScope domain(owner_);
        ZLOG(sLog, 5, u"veil request canceled\n");
        // Taken before the fade starts, so that fadeOut() finds no requester and a cancelled
        // request does not report completion.
        takeRequester();
        if (!owner_->isCurrent(this)) {
            // Never shown: nothing to fade.
            if (!started_)
                delete this;
            return;
        }
        fadeOut(owner_->now());
    }

    // PixGuiManPageUser: the pages' commands are ignored and the user cannot close them.
    void onPageCommand(PixGuiManPage*, const StringId&, PoxHttpQuery*) override {}
    bool requestPageClose(PixGuiManPage*) override { return false; }

    double opacity(double t) const
    {
        // A 3 s fade-in begun at 10 gives (11.5 - 10) / 3 = 0.5 at 11.5. The clamp covers times
        // past the end of a fade, which occur until the next step() changes the stage.
        double o = 0;
        switch (stage_) {
        case StageCreated: o = 0; break;
        case StageShown: o = 1; break;
        case StageFadingIn: o = fadeIn_ < kTiny ? 1 : (t - stageBegan_) / fadeIn_; break;
        case StageFadingOut: o = fadeOut_ < kTiny ? 0 : 1 - (t - stageBegan_) / fadeOut_; break;
        }
        return std::clamp(o, 0.0, 1.0);
    }
    void scaleFadeIn(double factor) { fadeIn_ *= factor; }

    // True when the request has ended and should be deleted.
    bool step(double t)
    {
        switch (stage_) {
        case StageCreated:
            // The fade is timed from the first step and not from startRequest(), so time spent
            // between the two does not eat into it.
            stage_ = StageFadingIn;
            stageBegan_ = t;
            if (hasPosition_ && owner_->viewer() != nullptr)
                owner_->viewer()->setViewPositionHold(true);
            if (fadeIn_ < kTiny)
                display(t);
            break;
        case StageFadingIn:
            if (t >= stageBegan_ + fadeIn_)
                display(t);
            break;
        case StageShown:
            // The minimum is tested first and holds back both other conditions. With a minimum of
            // 2 and a maximum of 5, a viewer ready after 1 s lifts the veil at the first step from
            // 2 s on; one that is never ready lifts it just after 5 s.
            if (min_ >= 0 && t < stageBegan_ + min_) {
                ZLOG(sLog, 6, u"GuiManVeilRequest min time hasn't passed yet. minTime: %lf timeStageBegan: %lf now: %lf\n",
                     min_, stageBegan_, t);
            } else if (fadeWhenReady_ && owner_->viewer() != nullptr && owner_->viewer()->viewerReady()) {
                ZLOG(sLog, 5, u"GuiManVeilRequest transition to fade out due to viewer\n");
                fadeOut(t);
            } else if (max_ >= 0 && t > stageBegan_ + max_) {
                ZLOG(sLog, 5, u"GuiManVeilRequest past max time: %lf\n", max_);
                fadeOut(t);
            }
            break;
        case StageFadingOut:
            return t >= stageBegan_ + fadeOut_;
        }
        return false;
    }

    void extend(double seconds, double now)
    {
        if (stage_ == StageFadingOut)
            return;
        ZLOG(sLog, 5, u"GuiManVeilRequest extending veil %lf seconds.\n", seconds);
        // Limits count from the moment the veil is fully shown, which during a fade-in is still
        // ahead. Shown since 10 and extended by 5 s at 14, the minimum becomes 14 + 5 - 10 = 9;
        // fading in since 10 over 3 s and extended at 11, it becomes 16 - 13 = 3.
        const double base = stageBegan_ + (stage_ == StageShown ? 0.0 : fadeIn_);
        const double wanted = now + seconds - base;
        // An extension can only raise the minimum, and a set maximum still caps it: a wanted 9
        // with a maximum of 7 gives 7.
        if (min_ < 0 || min_ < wanted)
            min_ = wanted;
        if (max_ >= 0 && max_ < min_)
            min_ = max_;
        ZLOG(sLog, 5, u"extended veil (%lf, %lf)\n", min_, max_);
    }
    void setFadeWhenReady() { fadeWhenReady_ = true; }

private:
    void limits(double minimum, double maximum, bool fadeWhenReady)
    {
        min_ = minimum;
        max_ = maximum;
        fadeWhenReady_ = fadeWhenReady;
    }
    void display(double t)
    {
        stage_ = StageShown;
        stageBegan_ = t;
        ZLOG(sLog, 5, u"veil request displaying veil (%lf, %lf)\n", min_, max_);
        // The world is switched off and the view moved only now that the veil is opaque; done
        // earlier, the change would show through the fade.
        if (PixGuiManViewer* viewer = owner_->viewer()) {
            viewer->setIgnoreWorld(true);
            if (hasPosition_)
                viewer->setViewPosition(position_);
        }
        pages_[0] = openPage(url_, 0);
        pages_[1] = openPage(secondUrl_, GuiManVeilSecondPageY);
    }
    PixGuiManPage* openPage(const StringId& url, int y)
    {
        // An unset URL or a missing page maker leaves the slot null, and the veil then works
        // without that page.
        if (url.isNull() || owner_->pageMaker() == nullptr)
            return nullptr;
        PixGuiManPage* page = owner_->pageMaker()->createNewGuiWindowPlugin();
        if (page == nullptr)
            return nullptr;
        page->setPageUser(this);
        page->setPluginName(url.chars());
        page->setFlashVariables(query_ != nullptr && query_->queryString() != nullptr ? query_->queryString() : u"");
        page->setPosition(0, y);
        page->setRenderedDepthRank(GuiManVeilPageDepthRank);
        return page;
    }
    void fadeOut(double t)
    {
        ZLOG(sLog, 5, u"veil request removing veil\n");
        stage_ = StageFadingOut;
        stageBegan_ = t;
        // The requester is told when the fade-out begins, not when it ends, so the veil is still
        // partly visible during its callback.
        if (PixRequester* r = takeRequester()) {
            FidEntryScope domain(r);
            r->onRequestComplete();
        }
        closePages();
        liftViewer();
    }
    PixRequester* takeRequester()
    {
        // Forgets the requester and its watch before the caller uses it, so it is notified at most
        // once even if the callback leads back into this request.
        PixRequester* r = requester_;
        requester_ = nullptr;
        requesterWatch_.watch(nullptr);
        return r;
    }
    void closePages()
    {
        for (PixGuiManPage*& page : pages_) {
            if (page != nullptr)
                page->close();
            // Clearing the slot lets the destructor call this again after fadeOut() without
            // closing a page twice.
            page = nullptr;
        }
    }
    void liftViewer()
    {
        if (PixGuiManViewer* viewer = owner_->viewer()) {
            viewer->setViewPositionHold(false);
            viewer->setIgnoreWorld(false);
        }
    }

    GuiManVeil* owner_;
    double fadeIn_ = 3.0;
    double fadeOut_ = 3.0;
    // Both are seconds counted from the start of the shown stage; a negative value means no limit.
    double min_ = -1;
    double max_ = -1;
    bool fadeWhenReady_ = false;
    PixRequester* requester_ = nullptr;
    // Watches the requester's domain so that requester_ does not dangle when that domain ends
    // first.
    FidTerminationWatch requesterWatch_;
    StringId url_;
    StringId secondUrl_;
    PoxHttpQuery* query_ = nullptr;
    Triple position_;
    bool hasPosition_ = false;
    bool started_ = false;
    // Moves forward through VeilStage; stageBegan_ is the clock time at which the present stage
    // was entered.
    int stage_ = StageCreated;
    double stageBegan_ = 0;
    PixGuiManPage* pages_[2] = {nullptr, nullptr};
};

GuiManVeil::~GuiManVeil()
{
    // The hints tree is freed here and not in stop(), so it survives a stop.
    stop();
    if (hints_ != nullptr)
        hints_->deleteMe();
}

double GuiManVeil::now()
{
    // Without a clock time stands at 0, and a fade of any real length does not finish.
    return clock_ != nullptr ? clock_->time() : 0.0;
}

PixGuiManVeilRequest* GuiManVeil::newVeilRequest()
{
    FidInnerScope domain(this);
    return ZAMTA_NEW_TAG("GuiManVeilRequest", SystemNew, false) GuiManVeilRequest(this);
}

void GuiManVeil::start(GuiManVeilRequest* request)
{
    if (current_ != nullptr && current_ != request) {
        // The new fade-in is shortened by the darkness already reached: at opacity 0.75 a 3 s fade
        // becomes 0.75 s, and at 1 it becomes 0, so the first step shows the veil at once.
        const double o = current_->opacity(now());
        request->scaleFadeIn(1 - o);
        GuiManVeilRequest* previous = current_;
        // Cleared before the delete, because the destructor calls the requester, which must not
        // find the dying request as the current one.
        current_ = nullptr;
        delete previous;
    }
    current_ = request;
    // Registered once, with the first veil, under the pilot set by then; a later setPilotDoid()
    // does not change the registration. After stop() the next start registers again.
    if (services_ != nullptr && hintsCommand_ == nullptr) {
        hintsCommand_ = services_->registerCommand(this, true, StringId(u"veilHints"), pilot_);
        services_->onNewXmlDataAvailable(hintsCommand_);
    }
}

void GuiManVeil::step()
{
    FidInnerScope domain(this);
    if (current_ != nullptr && current_->step(now())) {
        GuiManVeilRequest* done = current_;
        current_ = nullptr;
        delete done;
    }
}

double GuiManVeil::opacity()
{
    return current_ != nullptr ? current_->opacity(now()) : 0.0;
}

void GuiManVeil::stop()
{
    FidInnerScope domain(this);
    if (current_ != nullptr) {
        GuiManVeilRequest* request = current_;
        current_ = nullptr;
        delete request;
    }
    if (services_ != nullptr && hintsCommand_ != nullptr)
        services_->unregisterCommand(hintsCommand_);
    hintsCommand_ = nullptr;
    releaseHintsFile();
}

void GuiManVeil::extendVeil(double seconds)
{
    FidInnerScope domain(this);
    if (current_ != nullptr)
        current_->extend(seconds, now());
}

void GuiManVeil::fadeWhenViewerReady()
{
    FidInnerScope domain(this);
    if (current_ != nullptr)
        current_->setFadeWhenReady();
}

void GuiManVeil::openHints(PiTfsFileSystem* fileSystem)
{
    FidInnerScope domain(this);
    hint_.clear();
    if (fileSystem == nullptr)
        return;
    // Drops a file still open from an earlier call, so at most one hints file is held.
    releaseHintsFile();
    hintsFile_ = fileSystem->newFile(__FILE__, __LINE__);
    hintsFile_->setFileUser(this);
    hintsFile_->setName(GuiManVeilHintsFileName);
    hintsFile_->setCacheTimeout(-1.0);
    hintsFile_->useDownloadManager();
    hintsFile_->setAuthDoid(1);
    if (PixRequest* read = hintsFile_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity))
        read->startRequest();
}

void GuiManVeil::releaseHintsFile()
{
    if (hintsFile_ != nullptr)
        hintsFile_->releaseTfsFile();
    hintsFile_ = nullptr;
}

void GuiManVeil::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    FidInnerScope domain(this);
    PoTbufChain* text = data != nullptr ? ConvertUtf8ToUcs2(data) : nullptr;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (text != nullptr && document->readFromTbufChain(text) && document->rootElement() != nullptr) {
        if (hints_ != nullptr)
            hints_->deleteMe();
        // The tree is detached from the document before its release, which would otherwise take
        // the root with it. hints_ now owns it. A file that fails to parse leaves the earlier
        // hints in place.
        hints_ = document->rootElement();
        document->setRootElement(nullptr);
    } else {
        ZLOG(sLog, 2, u"failed to parse hints file %s\n", GuiManVeilHintsFileName);
    }
    document->release();
    releaseHintsFile();
}

void GuiManVeil::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    FidInnerScope domain(this);
    ZLOG(sLog, 2, u"onReadError: read error on config file %s: %s\n", GuiManVeilHintsFileName,
         details != nullptr ? details : u"");
    releaseHintsFile();
}

void GuiManVeil::requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                                VersionedXmlOpenRequest* request, u64, PoxHttpQuery*)
{
    FidInnerScope domain(this);
    if (command != hintsCommand_) {
        manager->onRequestedXmlDataUnavailable(request);
        return;
    }
    if (hints_ != nullptr) {
        // The count is checked first because the modulo below would divide by zero. With no hints,
        // hint_ keeps its last value, which is empty after openHints().
        const u32 count = hints_->numChildren(u"Hint");
        if (count > 0) {
            const PoXmlElement* chosen = hints_->nthTagElement(u"Hint", static_cast<u32>(std::rand()) % count);
            const PiXmlValue* value = chosen != nullptr ? chosen->value() : nullptr;
            const WChar* text = value != nullptr ? value->stringValue() : nullptr;
            hint_ = text != nullptr ? text : u"";
        }
    }
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"AvatarHints");
    PoXmlElement* doid = NewXmlElement();
    doid->setTag(u"Doid");
    doid->createValue()->setFormattedValue(u"%llu", Ull(pilot_));
    root->appendChild(doid);
    PoXmlElement* hint = NewXmlElement();
    hint->setTag(u"Hint");
    hint->createValue()->setStringValue(hint_.c_str());
    root->appendChild(hint);
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    document->setRootElement(root);
    manager->onRequestedXmlDataReady(request, document);
    document->release();
    // Each answer draws a new hint, so the data is announced as new again as soon as this one is
    // delivered.
    manager->onNewXmlDataAvailable(hintsCommand_);
}
