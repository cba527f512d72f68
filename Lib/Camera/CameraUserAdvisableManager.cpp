/*
 * Stands between camera advisors, the user's button panel and one camera model, cam_. Advisor
 * settings are stored in req_ and mostly held back from cam_ while the user has locked the camera;
 * button presets, zoom and turns act on cam_ on top of them, and restoreRequested brings req_
 * back. One record, active_, holds the advisor in control, and a normal switch runs
 * stopControlling and then startControlling. step() drives the camera, the panel's toggle
 * variable, the fallback to the default advisor and the look-around turn. The manager also answers
 * the visibility ensurer by asking its own list of visibility advisors.
 */
#include "Camera/CameraUserAdvisableManager.h"

#include "Animo/SingleBall.h"
#include "Camera/CameraAnimoCam.h"
#include "Camera/PixCameraPanelWindow.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Ui/UiEvent.h"
#include "Math/MathFunc.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ZamtaCore/StringId.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"Graphics");

const StringId& animoCamVariableName()
{
    static const StringId name(u"CameraAnimoCam");
    return name;
}

const StringId& flipCameraVariableName()
{
    static const StringId name(u"flipCamera");
    return name;
}

const WChar kDefaultViewName[] = u"UserCam+";

// Control group of each button.
constexpr int kButtonGroup[CameraButtonCount] = {0, 0, 0, 0, 2, 2, 4, 4, 2, 2, 1, 1, 0, 0, 3, 3};

// The panel: its size, window style and background, the buttons' labels, font size and colours.
constexpr int kPanelWidth = 240;
constexpr int kPanelHeight = 140;
constexpr u32 kPanelBackground = 0xD4D0C8;
constexpr int kButtonPointSize = 13;
constexpr u32 kUsableColour = 0x000000;
constexpr u32 kUnusableColour = 0x808080;
// Shares its index with kButtonGroup, so both tables must keep one order: entry 6, FOV+, belongs
// to group 4.
const WChar* const kButtonLabel[CameraButtonCount] = {u"Default", u"1stP",  u"3rdPfnt", u"3rdPtop",
                                                      u"Zoom+",   u"Zoom-", u"FOV+",    u"FOV-",
                                                      u"Raise",   u"Lower", u"RotX+",   u"RotX-",
                                                      u"Lock",    u"View",  u"Tight",   u"Loose"};

// A button's element id: its number in decimal ("0" to "15").
void ElementIdOf(int button, WChar (&id)[3])
{
    // Holds for 0 to 99: the buffer takes two digits and the terminator, so 13 becomes '1', '3', 0
    // and 7 becomes '7', 0.
    int k = 0;
    if (button >= 10)
        id[k++] = static_cast<WChar>(u'0' + button / 10);
    id[k++] = static_cast<WChar>(u'0' + button % 10);
    id[k] = 0;
}

// The button of an element id ("0" to "15"), -1 for any other id.
int ButtonOfElementId(const WChar* id)
{
    if (id == nullptr || id[0] == 0)
        return -1;
    int n = 0;
    for (const WChar* c = id; *c != 0; ++c) {
        // Refusing a third character also keeps n at 99 or less, so it cannot overflow. "07" is
        // read as 7, while "16" fails the count test below.
        if (*c < u'0' || *c > u'9' || c - id >= 2)
            return -1;
        n = n * 10 + (*c - u'0');
    }
    return n < CameraButtonCount ? n : -1;
}

CameraPanelWindowMaker& PanelWindowMaker()
{
    // Returned by reference so that CameraSetPanelWindowMaker can assign it; while it is null no
    // panel window is made.
    static CameraPanelWindowMaker maker = nullptr;
    return maker;
}

class CameraUserAdvisableManager;

// One registered advisor, or one of the manager's two slots.
struct AdvisorRecord final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override;

    FidTerminationWatch watch;
    CameraUserAdvisableManager* owner = nullptr;
    PixCameraAdvisor* advisor = nullptr;
    s32 priority = 0;
    // Stays 0 in the two slots, which nextCameraView treats as a single view.
    u32 viewCount = 0;
    AdvisorRecord* next = nullptr;
    AdvisorRecord* prev = nullptr;

    void watchAdvisor(PixCameraAdvisor* a)
    {
        advisor = a;
        watch.setContext(this);
        watch.watch(a);
    }
    void stopWatching()
    {
        // The watch is dropped before the pointer is cleared; a null advisor then marks the slot
        // as empty.
        watch.watch(nullptr);
        advisor = nullptr;
    }
};

struct VisibilityRecord final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override;

    FidTerminationWatch watch;
    CameraUserAdvisableManager* owner = nullptr;
    PixCameraVisibilityAdvisor* advisor = nullptr;
    VisibilityRecord* next = nullptr;
};

class CameraUserAdvisableManager final : public PixCameraUserAdvisableManager,
                                         public PixCameraAdvisable,
                                         public PixCameraAdvisorManager,
                                         public PixCameraVisibilityAdvisor,
                                         public PixCameraLookAroundTool,
                                         public PiUiEventSink,
                                         public PixCameraPanelUser
{
public:
    explicit CameraUserAdvisableManager(PiTimeClock* clock) : cam_(NewCameraAnimoCam(clock))
    {
        defaultSlot_.owner = overrideSlot_.owner = this;
        // While the default advisor is in control, one added with a priority below 6 takes over
        // from it.
        defaultSlot_.priority = 6;
        yawSlider_ = newSlider(135.0);
        pitchSlider_ = newSlider(75.0);
        reset();
    }

    void advisorDied(AdvisorRecord* record);
    void visibilityAdvisorDied(VisibilityRecord* record) { removeCameraVisibilityAdvisor(record->advisor); }

    // --- PixCameraUserAdvisableManager ---
    void setUserCameraViewName(const WChar* name) override
    {
        if (name == nullptr)
            name = kDefaultViewName;
        size_t length = 0;
        while (name[length] != 0)
            ++length;
        if (length > CameraUserViewNameSize)
            return;
        // A name of exactly 20 characters is cut to fit with its terminator.
        size_t i = 0;
        for (; i < length && i + 1 < CameraUserViewNameSize; ++i)
            viewName_[i] = name[i];
        viewName_[i] = 0;
    }
    const WChar* userCameraViewName() override { return viewName_; }
    void setUserCameraControlsAllowed(bool allowed) override
    {
        if (allowed == allowed_)
            return;
        allowed_ = allowed;
        refreshButtonColours();
    }
    bool userCameraControlsAllowed() override { return allowed_; }
    void enableUserControlGroup(int group) override
    {
        if (group >= 0 && group < CameraUserControlGroupCount)
            groups_[group] = true;
        refreshButtonColours();
    }
    void disableUserControlGroup(int group) override
    {
        if (group >= 0 && group < CameraUserControlGroupCount)
            groups_[group] = false;
        refreshButtonColours();
    }
    bool userControlGroupEnabled(int group) override
    {
        return group >= 0 && group < CameraUserControlGroupCount && groups_[group];
    }
    void enableUserControls() override
    {
        for (bool& g : groups_)
            g = true;
        refreshButtonColours();
    }
    void disableUserControls() override
    {
        for (bool& g : groups_)
            g = false;
        refreshButtonColours();
    }
    void resetUserControls() override
    {
        // Group 4, the two field-of-view buttons, starts switched off and needs
        // enableUserControlGroup(4) or enableUserControls.
        for (int g = 0; g < CameraUserControlGroupCount; ++g)
            groups_[g] = g != 4;
        refreshButtonColours();
    }
    void setVisibilityEnsurer(PixCameraVisibilityEnsurer* ensurer) override
    {
        FidInnerScope scope(this);
        ensurer_ = ensurer;
        if (ensurer)
            ensurer->setVisibilityAdvisor(this);
        cam_->setVisibilityEnsurer(ensurer);
    }
    PixCameraVisibilityEnsurer* visibilityEnsurer() override { return cam_->visibilityEnsurer(); }
    // Like its neighbours, this forwards to the advisor form with a null advisor, so a value set
    // here is recorded in req_ and held back by the lock in the same way.
    void setAutomaticTeleportDistance(double d) override { setAutomaticTeleportDistance(nullptr, d); }
    double automaticTeleportDistance() override { return cam_->automaticTeleportDistance(); }
    void setMinNearDistance(double d, bool enabled) override { setMinNearDistance(nullptr, d, enabled); }
    double minNearDistance() override { return cam_->minNearDistance(); }
    bool minNearDistanceEnabled() override { return cam_->minNearDistanceEnabled(); }
    void setSubjectOri(const FastOri& o) override { setSubjectOri(nullptr, o); }
    FastOri subjectOri() override { return cam_->subjectOri(); }
    void setSubjectPos(const Triple& p) override { setSubjectPos(nullptr, p); }
    Triple subjectPos() override { return cam_->subjectPos(); }
    // The requested getters answer from req_, the plain ones from cam_; the two can differ while
    // the camera is locked or after a button has changed it.
    Triple requestedSubjectPos() override { return req_.subjectPos; }
    void setUpBackDistance(double up, double back) override { setUpBackDistance(nullptr, up, back); }
    void upBackDistance(double& up, double& back) override { cam_->upBackDistance(up, back); }
    void requestedUpBackDistance(double& up, double& back) override
    {
        up = req_.up;
        back = req_.back;
    }
    void setFocusPullTightness(double t) override { setFocusPullTightness(nullptr, t); }
    double focusPullTightness() override { return cam_->focusPullTightness(); }
    double requestedFocusPullTightness() override { return req_.focusPull; }
    void setPitchFocusTightness(double t) override { setPitchFocusTightness(nullptr, t); }
    double pitchFocusTightness() override { return cam_->pitchFocusTightness(); }
    double requestedPitchFocusTightness() override { return req_.pitchFocus; }
    void setUserControlledPitchFocusTightness(bool on) override { setUserControlledPitchFocusTightness(nullptr, on); }
    void setPositionPullTightness(double t) override { setPositionPullTightness(nullptr, t); }
    double positionPullTightness() override { return cam_->positionPullTightness(); }
    double requestedPositionPullTightness() override { return req_.positionPull; }
    void setTightnessTightness(double t) override { setTightnessTightness(nullptr, t); }
    double tightnessTightness() override { return cam_->tightnessTightness(); }
    double requestedTightnessTightness() override { return req_.tightnessTightness; }
    void setDesiredFov(double degrees) override { setDesiredFov(nullptr, degrees); }
    double requestedDesiredFov() override { return req_.fov; }
    void setUp(const Triple& up) override { setUp(nullptr, up); }
    Triple up() override { return cam_->up(); }
    void setPos(const Triple& p) override { setPos(nullptr, p); }
    Triple requestedPos() override { return req_.pos; }
    void setFocusPos(const Triple& p) override { setFocusPos(nullptr, p); }
    Triple focusPos() override { return cam_->focusPos(); }
    Triple requestedFocusPos() override { return req_.focus; }
    FastOri idealOri() override { return cam_->idealOri(); }
    Triple idealPos() override { return cam_->idealPos(); }
    void cutToIdealPosOri() override { cutToIdealPosOri(nullptr); }
    void setViewOri(const FastOri& o) override { cam_->setViewOri(o); }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void step() override;
    PixCameraViewSource* cameraViewSource() override { return cam_->viewSource(); }
    void setGuiWindowManager(PiGuiWindowManager* manager) override { windowManager_ = manager; }
    void showUserControls() override;
    void hideUserControls() override;
    bool userControlsShown() override { return panelShown_; }
    PixCameraAdvisable* cameraAdvisable() override { return this; }
    PixCameraAdvisorManager* advisorManager() override { return this; }
    void setDefaultCameraAdvisor(PixCameraAdvisor* advisor) override;
    void setRunMode(RunMode mode) override;
    RunMode runMode() override { return runMode_; }
    void deleteMe() override;
    void resetVisibilityEnsurer() override
    {
        if (ensurer_)
            ensurer_->resetEnsurer();
    }
    bool userButtonUsable(int button) override
    {
        // A button needs the overall permission and its own group. The range test comes before the
        // table lookup, so an out-of-range number is refused without reading past kButtonGroup.
        return allowed_ && button >= 0 && button < CameraButtonCount && groups_[kButtonGroup[button]];
    }
    void clickUserButton(int button) override;
    PixAnimoCam* animoCam() override { return cam_; }

    PixCameraLookAroundTool* dragInput() override { return this; }

    // --- PixCameraLookAroundTool ---
    void beginLookAround() override
    {
        FidInnerScope scope(this);
        dragging_ = true;
        for (SingleBall* slider : {yawSlider_, pitchSlider_}) {
            slider->setPosition(0.0);
            slider->setVelocity(0.0);
        }
    }
    // The angle is kept; lookAround halves it at each step until the view is back.
    void endLookAround() override { dragging_ = false; }
    PiUiEventSink* lookAroundEventSink() override { return this; }

    // --- PiUiEventSink ---
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope scope(this);
        if (event.type != UiEventTypeMouseDelta)
            return;
        // Mouse movement acts as a force on the damped sliders, not as an angle: a delta of 2 adds
        // a force of -80, and the view turns as step() advances the sliders.
        pitchSlider_->addForce(event.value1 * -40.0);
        yawSlider_->addForce(event.value0 * -40.0);
    }

    // --- PixCameraPanelUser ---
    void onPanelLeftClick(const WChar* elementId) override
    {
        const int button = ButtonOfElementId(elementId);
        if (button >= 0)
            clickUserButton(button);
    }
    void onPanelRequestDestroy() override { hideUserControls(); }

    // --- PixCameraAdvisorManager ---
    void addCameraAdvisor(PixCameraAdvisor* advisor, int priority, int viewCount) override;
    bool hasOtherCameraAdvisors() override
    {
        // Counts listed advisors other than the one in control; the two slots are not looked at,
        // and with nothing active the answer is false.
        if (!active_)
            return false;
        for (AdvisorRecord* r = head_; r; r = r->next)
            if (r != active_)
                return true;
        return false;
    }
    void removeCameraAdvisor(PixCameraAdvisor* advisor) override;
    void setCameraViewIndex(int index) override { viewIndex_ = index; }
    // Puts an advisor in control regardless of priorities: while the override slot is active,
    // addCameraAdvisor does not take over, whatever priority it is given.
    void overrideCameraAdvisor(PixCameraAdvisor* advisor) override
    {
        FidInnerScope scope(this);
        if (!advisor)
            return;
        overrideSlot_.stopWatching();
        overrideSlot_.watchAdvisor(advisor);
        stopControlling();
        active_ = &overrideSlot_;
        startControlling();
    }
    void releaseOverrideCameraAdvisor() override
    {
        FidInnerScope scope(this);
        // Control has to move on before the slot is emptied, because stopControlling still needs
        // the advisor pointer. From the override slot it goes to the advisor listed last, or to
        // the default one when the list is empty.
        if (active_ == &overrideSlot_)
            nextCameraView();
        overrideSlot_.stopWatching();
        // An advisor called during the switch may have made the slot active again; active_ must
        // not stay on an emptied slot.
        if (active_ == &overrideSlot_)
            active_ = nullptr;
    }
    void addCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) override;
    void removeCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) override;

    // --- PixCameraVisibilityAdvisor ---
    bool ignoreForCameraVisibility(u64 id, bool flag) override;

    // --- PixCameraAdvisable ---
    void setUserControlsEnabled(PixCameraAdvisor*, bool enabled) override
    {
        if (enabled)
            enableUserControls();
        else
            disableUserControls();
    }
    void setUserControlsDisplayed(PixCameraAdvisor*, bool displayed) override
    {
        if (displayed)
            showUserControls();
        else
            hideUserControls();
    }
    void setFocusPullTightness(PixCameraAdvisor*, double t) override
    {
        // The pattern of the setters that have a field in req_: the value is recorded even while
        // locked_ is set, but reaches cam_ only when it is not. The advisor thus need not know
        // about the lock, and restoreRequested can bring back what it asked for last.
        FidInnerScope scope(this);
        req_.focusPull = t;
        if (!locked_)
            cam_->setFocusPullTightness(t);
    }
    void setPitchFocusTightness(PixCameraAdvisor*, double t) override
    {
        FidInnerScope scope(this);
        req_.pitchFocus = t;
        // Needs userPitchFocus_ too, which starts off; until it is switched on the value is only
        // recorded.
        if (userPitchFocus_ && !locked_)
            cam_->setPitchFocusTightness(t);
    }
    void setUserControlledPitchFocusTightness(PixCameraAdvisor*, bool on) override
    {
        FidInnerScope scope(this);
        userPitchFocus_ = on;
        cam_->setUserControlledPitchFocusTightness(on);
    }
    void setPositionPullTightness(PixCameraAdvisor*, double t) override
    {
        FidInnerScope scope(this);
        req_.positionPull = t;
        if (!locked_)
            cam_->setPositionPullTightness(t);
    }
    void setFovTightness(PixCameraAdvisor*, double t) override { cam_->setFovTightness(t); }
    void setTightnessTightness(PixCameraAdvisor*, double t) override
    {
        FidInnerScope scope(this);
        req_.tightnessTightness = t;
        if (!locked_)
            cam_->setTightnessTightness(t);
    }
    void setDesiredFov(PixCameraAdvisor*, double degrees) override
    {
        FidInnerScope scope(this);
        req_.fov = degrees;
        // fovLocked_ is set by the field-of-view buttons and keeps the advisor from undoing the
        // user's choice.
        if (!locked_ && !fovLocked_)
            cam_->setDesiredFov(degrees);
    }
    void setDesiredOrthographicWidth(PixCameraAdvisor*, double width) override
    {
        FidInnerScope scope(this);
        req_.orthoWidth = width;
        if (!locked_)
            cam_->setOrthographicWidth(width);
    }
    void setDesiredProjectionType(PixCameraAdvisor*, int type) override
    {
        FidInnerScope scope(this);
        req_.projection = type;
        if (!locked_)
            cam_->setProjectionType(type);
    }
    void setVisibilityEnsurerEnabled(PixCameraAdvisor*, bool enabled) override
    {
        FidInnerScope scope(this);
        ensurerEnabled_ = enabled;
        cam_->setVisibilityEnsurer(enabled ? ensurer_ : nullptr);
    }
    void setMinNearDistance(PixCameraAdvisor*, double d, bool enabled) override
    {
        FidInnerScope scope(this);
        req_.minNear = d;
        req_.minNearEnabled = enabled;
        if (!locked_)
            cam_->setMinNearDistance(d, enabled);
    }
    void setVisibilityEnsurerMode(PixCameraAdvisor*, int mode) override
    {
        FidInnerScope scope(this);
        ensurerMode_ = mode;
        if (ensurer_)
            ensurer_->setMode(mode);
    }
    void setVisibilityTightenToPos(PixCameraAdvisor*, const Triple& p) override
    {
        if (ensurer_)
            ensurer_->setTightenToPos(p);
    }
    void setCameraMode(PixCameraAdvisor*, int mode) override { cam_->setCameraMode(mode); }
    void setUpBackDistance(PixCameraAdvisor*, double up, double back) override
    {
        FidInnerScope scope(this);
        req_.up = up;
        req_.back = back;
        // The user's zoom stays a factor on whatever the advisor asks for: a request of 2 up and 6
        // back after one zoom-out click becomes 4 and 12.
        if (!locked_)
            cam_->setUpBackDistance(up * upZoom_, back * backZoom_);
    }
    void setSubjectPos(PixCameraAdvisor*, const Triple& p) override
    {
        FidInnerScope scope(this);
        req_.subjectPos = p;
        if (!locked_)
            passSubjectPos();
    }
    void setSubjectOri(PixCameraAdvisor*, const FastOri& o) override
    {
        FidInnerScope scope(this);
        req_.subjectOri = o;
        if (!locked_)
            passSubjectOri();
    }
    void setUp(PixCameraAdvisor*, const Triple& up) override
    {
        FidInnerScope scope(this);
        req_.upVector = up;
        if (!locked_)
            cam_->setUp(up);
    }
    // Has no field in req_, so it goes to cam_ even while locked and restoreRequested cannot bring
    // it back.
    void setIdealPos(PixCameraAdvisor*, const Triple& p) override { cam_->setIdealPos(p); }
    void setIdealFocusPos(PixCameraAdvisor*, const Triple& p) override { cam_->setIdealFocusPos(p); }
    void setMaximumVelocity(PixCameraAdvisor*, double v) override { cam_->setMaximumVelocity(v); }
    void setPos(PixCameraAdvisor*, const Triple& p) override
    {
        FidInnerScope scope(this);
        req_.pos = p;
        if (!locked_)
            cam_->setPos(p);
    }
    void setOri(PixCameraAdvisor*, const FastOri& o) override { cam_->setOri(o); }
    void setFocusPos(PixCameraAdvisor*, const Triple& p) override
    {
        FidInnerScope scope(this);
        req_.focus = p;
        if (!locked_)
            cam_->setFocusPos(p);
    }
    void setSubjectNonclipRadius(PixCameraAdvisor*, double r) override { cam_->setSubjectNonclipRadius(r); }
    double subjectNonclipRadius(PixCameraAdvisor*) override { return cam_->subjectNonclipRadius(); }
    void jolt(PixCameraAdvisor*, double strength) override { cam_->jolt(strength); }
    void joltAdvanced(PixCameraAdvisor*, double a, double f, double d) override { cam_->joltAdvanced(a, f, d); }
    Triple pos() override { return cam_->pos(); }
    FastOri ori() override { return cam_->ori(); }
    double fov() override { return cam_->desiredFov(); }
    double orthographicWidth() override { return cam_->orthographicWidth(); }
    int projectionType() override { return cam_->projectionType(); }
    void cutToIdealPosOri(PixCameraAdvisor*) override { cam_->cutToIdealPosOri(); }
    void setAutomaticTeleportDistance(PixCameraAdvisor*, double d) override
    {
        FidInnerScope scope(this);
        req_.teleport = d;
        if (!locked_)
            cam_->setAutomaticTeleportDistance(d);
    }
    void zeroOutCameraTightnesses(PixCameraAdvisor*) override { cam_->zeroOutCameraTightnesses(); }
    void setSubjectPitchThreshold(PixCameraAdvisor*, double v) override { cam_->setSubjectPitchThreshold(v); }
    void setSubjectPitchSpeedMax(PixCameraAdvisor*, double v) override { cam_->setSubjectPitchSpeedMax(v); }
    void setSubjectPitchSlope(PixCameraAdvisor*, double v) override { cam_->setSubjectPitchSlope(v); }
    void setSubjectPitchSensitivity(PixCameraAdvisor*, double v) override { cam_->setSubjectPitchSensitivity(v); }
    void setSubjectPosUpThreshold(PixCameraAdvisor*, double v) override { cam_->setSubjectPosUpThreshold(v); }
    void setSubjectPosUpSpeedMax(PixCameraAdvisor*, double v) override { cam_->setSubjectPosUpSpeedMax(v); }
    void setSubjectPosUpSlope(PixCameraAdvisor*, double v) override { cam_->setSubjectPosUpSlope(v); }
    void setSubjectPosUpSensitivity(PixCameraAdvisor*, double v) override { cam_->setSubjectPosUpSensitivity(v); }

private:
    // The advisor side's last settings.
    struct Requested
    {
        double teleport;
        double minNear;
        bool minNearEnabled;
        FastOri subjectOri;
        Triple subjectPos;
        double up, back;
        double focusPull, positionPull, tightnessTightness, pitchFocus;
        double fov, orthoWidth;
        int projection;
        Triple upVector, pos, focus;
    };

    ~CameraUserAdvisableManager() = default;

    void reset();
    void freeRecords();
    AdvisorRecord* findRecord(PixCameraAdvisor* advisor)
    {
        for (AdvisorRecord* r = head_; r; r = r->next)
            if (r->advisor == advisor)
                return r;
        return nullptr;
    }
    bool isListed(AdvisorRecord* record)
    {
        for (AdvisorRecord* r = head_; r; r = r->next)
            if (r == record)
                return true;
        return false;
    }
    bool isKnown(AdvisorRecord* record)
    {
        // Compares addresses and reads nothing through record, so it may be handed a pointer whose
        // record has been deleted.
        return record == &defaultSlot_ || record == &overrideSlot_ || isListed(record);
    }
    void startControlling();
    void stopControlling();
    void nextCameraView();
    void passSubjectPos();
    void passSubjectOri();
    void restoreRequested();
    PixOutZamtaTransitionManager* transitions();
    void refreshButtonColours();
    void closePanelWindow();
    void turnUpBack(double degrees);
    void lookAround();
    static SingleBall* newSlider(double limit)
    {
        // The caller owns the slider and frees it with deleteMe. The limits keep its position
        // between -limit and limit.
        SingleBall* slider = NewSingleBall();
        slider->setDamping(0.3);
        slider->setMass(1.0);
        slider->setPosition(0.0);
        slider->setVelocity(0.0);
        slider->setLowerLimit(-limit);
        slider->setUpperLimit(limit);
        slider->setRunMode(RunModeOperating);
        return slider;
    }

    PixAnimoCam* cam_;
    PixEnvironment* environment_ = nullptr;
    PixCameraVisibilityEnsurer* ensurer_ = nullptr;
    bool ensurerEnabled_ = true;
    int ensurerMode_ = 0;
    // In order of registration, not of priority; nextCameraView walks it backwards from the tail.
    AdvisorRecord* head_ = nullptr;
    AdvisorRecord* tail_ = nullptr;
    AdvisorRecord defaultSlot_;
    AdvisorRecord overrideSlot_;
    // A listed record, one of the two slots, or null when nobody controls the camera. It must be
    // moved off a record before that record is freed.
    AdvisorRecord* active_ = nullptr;
    int viewIndex_ = 0;
    // Set when the controlling advisor dies, so that the default one is started from the next
    // step() and not from inside the termination notice.
    bool fallbackPending_ = false;
    VisibilityRecord* visibilityHead_ = nullptr;
    Requested req_{};
    bool locked_ = false;
    bool firstPerson_ = false;
    Triple firstPersonOffset_{};
    bool oriOffsetOn_ = false;
    double offsetHeading_ = 0.0, offsetPitch_ = 0.0, offsetRoll_ = 0.0;
    double upZoom_ = 1.0, backZoom_ = 1.0;
    bool fovLocked_ = false;
    bool userPitchFocus_ = false;
    WChar viewName_[CameraUserViewNameSize] = {};
    bool allowed_ = false;
    bool groups_[CameraUserControlGroupCount] = {};
    bool panelShown_ = false;
    PiGuiWindowManager* windowManager_ = nullptr;
    PixCameraPanelWindow* panel_ = nullptr;
    int buttonElements_[CameraButtonCount] = {};
    // Set when the panel was opened through flipCamera 2: closing it then undoes the user's camera
    // changes.
    bool restoreOnClose_ = false;
    RunMode runMode_ = RunModeReboot;
    SingleBall* yawSlider_ = nullptr;
    SingleBall* pitchSlider_ = nullptr;
    bool dragging_ = false;
    double lookYaw_ = 0.0, lookPitch_ = 0.0;
};

void AdvisorRecord::onWatchedFidTerminated() { owner->advisorDied(this); }
void VisibilityRecord::onWatchedFidTerminated() { owner->visibilityAdvisorDied(this); }

void CameraUserAdvisableManager::reset()
{
    // The panel goes with the rest of the user's camera state, without restoring the camera.
    restoreOnClose_ = false;
    hideUserControls();
    freeRecords();
    req_ = Requested{};
    req_.subjectOri.setIdentity();
    req_.minNear = 0.8;
    req_.minNearEnabled = false;
    ensurerEnabled_ = true;
    ensurerMode_ = 0;
    ensurer_ = nullptr;
    upZoom_ = backZoom_ = 1.0;
    setUserCameraViewName(nullptr);
    // The advisor in control is dropped without a stop call. The default and override slots are
    // not part of the list, so they keep their advisors.
    active_ = nullptr;
    viewIndex_ = 0;
    fallbackPending_ = false;
    locked_ = false;
    firstPerson_ = false;
    firstPersonOffset_.clear();
    oriOffsetOn_ = false;
    offsetHeading_ = offsetPitch_ = offsetRoll_ = 0.0;
    fovLocked_ = false;
    userPitchFocus_ = false;
    allowed_ = false;
    resetUserControls();
    restoreOnClose_ = false;
    dragging_ = false;
    lookYaw_ = lookPitch_ = 0.0;
}

void CameraUserAdvisableManager::freeRecords()
{
    while (head_) {
        AdvisorRecord* r = head_;
        head_ = r->next;
        // Ends the watch first, so that no notice can reach a deleted record.
        r->stopWatching();
        delete r;
    }
    tail_ = nullptr;
    while (visibilityHead_) {
        VisibilityRecord* r = visibilityHead_;
        visibilityHead_ = r->next;
        r->watch.watch(nullptr);
        delete r;
    }
}

// Gives the camera to active_: sets cam_, req_ and the user's offsets back to a common start, then
// calls the advisor last so that its own settings win. With no active record or an empty slot it
// does nothing.
void CameraUserAdvisableManager::startControlling()
{
    AdvisorRecord* record = active_;
    if (!record || !record->advisor)
        return;
    cam_->setFocusPullTightness(0.1);
    cam_->setPitchFocusTightness(0.1);
    cam_->setPositionPullTightness(0.1);
    cam_->setFovTightness(1.0);
    cam_->setTightnessTightness(1.0);
    cam_->setMaximumVelocity(1e12);
    cam_->setDesiredFov(45.0);
    // Width and projection have no fixed default here; the last requested ones carry over to the
    // new advisor.
    cam_->setOrthographicWidth(req_.orthoWidth);
    cam_->setProjectionType(req_.projection);
    cam_->setVisibilityEnsurer(ensurer_);
    cam_->setCameraMode(CameraModeFollow);
    cam_->setSubjectNonclipRadius(0.9);
    cam_->setUserControlledPitchFocusTightness(false);
    cam_->setSubjectPitchThreshold(0.0);
    cam_->setSubjectPosUpThreshold(0.0);
    // req_ must match the values just sent, or the Default button would bring back settings of the
    // previous advisor.
    req_.focusPull = req_.pitchFocus = req_.positionPull = 0.1;
    req_.tightnessTightness = 1.0;
    req_.fov = 45.0;

    // locked_ and the zoom factors are left alone, so they outlast a change of advisor; under a
    // lock the settings of the new one are recorded but mostly not passed on.
    firstPerson_ = false;
    oriOffsetOn_ = false;
    offsetHeading_ = offsetPitch_ = offsetRoll_ = 0.0;
    fovLocked_ = false;
    userPitchFocus_ = false;
    ensurerEnabled_ = true;
    ensurerMode_ = 0;
    if (ensurer_) {
        ensurer_->setMode(0);
        ensurer_->resetEnsurer();
    }

    PixCameraAdvisor* advisor = record->advisor;
    // Copies, because the advisor may change active_ or viewIndex_ or remove its own record during
    // the call.
    const int view = viewIndex_;
    PixCameraAdvisable* camera = this;
    FidGuardedCall(advisor, [advisor, view, camera] {
        ZLOG(sLog, 4, u"** Camera Manager sending StartControlling for: %s\n", advisor->cameraViewName(view));
        advisor->startControllingCamera(camera, view);
        ZLOG(sLog, 5, u"*** Switching to camera view: %s ***\n", advisor->cameraViewName(view));
    });
}

void CameraUserAdvisableManager::stopControlling()
{
    AdvisorRecord* record = active_;
    if (!record)
        return;
    // Cleared before the advisor is called, so a call back into the manager sees nobody in control
    // and cannot stop the same advisor twice. viewIndex_ is kept for nextCameraView.
    active_ = nullptr;
    PixCameraAdvisor* advisor = record->advisor;
    if (!advisor)
        return;
    const int view = viewIndex_;
    PixCameraAdvisable* camera = this;
    FidGuardedCall(advisor, [advisor, view, camera] {
        ZLOG(sLog, 4, u"** Camera Manager sending stopControlling for: %s\n", advisor->cameraViewName(view));
        advisor->stopControllingCamera(camera, view);
    });
}

void CameraUserAdvisableManager::addCameraAdvisor(PixCameraAdvisor* advisor, int priority, int viewCount)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 4, u"CameraUserAdvisableManager::addCameraAdvisor\n");
    if (!advisor)
        return;
    bool takeOver = false;
    // A smaller number wins and a tie does not: with priority 3 in control, a new 3 waits and a 2
    // takes over. With nobody in control the advisor is only listed, and an active override is not
    // displaced.
    if (active_ && active_ != &overrideSlot_ && priority < active_->priority) {
        stopControlling();
        takeOver = true;
    }
    // A repeated registration keeps its first record, with the old priority and view count, but
    // can still take over by the priority given now.
    AdvisorRecord* record = findRecord(advisor);
    if (!record) {
        record = new AdvisorRecord;
        record->owner = this;
        record->priority = priority;
        record->viewCount = static_cast<u32>(viewCount);
        record->prev = tail_;
        if (tail_)
            tail_->next = record;
        else
            head_ = record;
        tail_ = record;
        record->watchAdvisor(advisor);
    }
    if (takeOver) {
        viewIndex_ = 0;
        active_ = record;
        startControlling();
    }
}

void CameraUserAdvisableManager::removeCameraAdvisor(PixCameraAdvisor* advisor)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 4, u"CameraUserAdvisableManager::removeCameraAdvisor\n");
    AdvisorRecord* record = findRecord(advisor);
    if (!record)
        return;
    if (active_ == record) {
        ZLOG(sLog, 4, u"CameraUserAdvisableManager::removeCameraAdvisor -- Stopping active\n");
        stopControlling();
        viewIndex_ = 0;
        // A fault in the advisor has removed it already.
        if (findRecord(advisor) != record)
            return;
        AdvisorRecord* chosen = nullptr;
        // The smallest priority number wins, the earliest registered on a tie: of 4, 2, 2 it is
        // the first 2. The default advisor gets its turn only when no other one is listed, even if
        // the listed priorities are above 6.
        for (AdvisorRecord* r = head_; r; r = r->next)
            if (r != record && (!chosen || r->priority < chosen->priority))
                chosen = r;
        if (!chosen && defaultSlot_.advisor)
            chosen = &defaultSlot_;
        active_ = chosen;
        if (chosen)
            startControlling();
        // startControlling has run the new advisor's code, which may have removed this record, so
        // the pointer is looked up again before it is used.
        record = findRecord(advisor);
        if (!record)
            return;
    }
    if (record->prev)
        record->prev->next = record->next;
    else
        head_ = record->next;
    if (record->next)
        record->next->prev = record->prev;
    else
        tail_ = record->prev;
    record->stopWatching();
    delete record;
}

void CameraUserAdvisableManager::advisorDied(AdvisorRecord* record)
{
    FidInnerScope scope(this);
    // Copied first: stopWatching below clears the slot's own field, and removeCameraAdvisor
    // deletes a listed record.
    PixCameraAdvisor* dead = record->advisor;
    // Compares advisors, not records, since one advisor can sit in the list and in a slot at once.
    // The dead one gets no stop call.
    if (active_ && active_->advisor == dead) {
        active_ = nullptr;
        if (defaultSlot_.advisor && defaultSlot_.advisor != dead)
            fallbackPending_ = true;
    }
    if (defaultSlot_.advisor == dead)
        defaultSlot_.stopWatching();
    if (overrideSlot_.advisor == dead)
        overrideSlot_.stopWatching();
    // active_ no longer leads to the dead advisor, so this skips the hand-over and just unlinks;
    // it does nothing for an advisor that was only in a slot.
    removeCameraAdvisor(dead);
}

// Steps through the active advisor's views, then to the next advisor. The order runs from the last
// registered back to the first, then the default, then an override if one is held, then the last
// again. With A and B listed and a default set: B, A, default, B.
void CameraUserAdvisableManager::nextCameraView()
{
    AdvisorRecord* record = active_;
    if (!record)
        return;
    stopControlling();
    // stopControlling has run the advisor's code, which may have deleted the record; isKnown must
    // come first, as it is the test that does not read through the pointer.
    if (!isKnown(record) || !record->advisor)
        return;
    // With 3 views the index goes 0, 1, 2 and then on to the next record; a slot, with a count of
    // 0, moves on at once.
    if (static_cast<u32>(viewIndex_ + 1) < record->viewCount) {
        ++viewIndex_;
        active_ = record;
    } else {
        viewIndex_ = 0;
        const bool listed = isListed(record);
        if (listed && record->prev)
            active_ = record->prev;
        else if (defaultSlot_.advisor && (record == head_ || (!head_ && record != &defaultSlot_)))
            active_ = &defaultSlot_;
        else if (record == &defaultSlot_ && overrideSlot_.advisor)
            active_ = &overrideSlot_;
        else
            active_ = tail_;
    }
    startControlling();
}

void CameraUserAdvisableManager::setDefaultCameraAdvisor(PixCameraAdvisor* advisor)
{
    FidInnerScope scope(this);
    if (defaultSlot_.advisor == advisor)
        return;
    const bool wasActive = active_ == &defaultSlot_;
    if (wasActive)
        stopControlling();
    defaultSlot_.stopWatching();
    defaultSlot_.priority = 6;
    if (advisor)
        defaultSlot_.watchAdvisor(advisor);
    // The new default starts at once if it replaces a default in control or if nobody is in
    // control; otherwise it waits for its turn. Null just empties the slot.
    if ((wasActive || !active_) && advisor) {
        viewIndex_ = 0;
        active_ = &defaultSlot_;
        startControlling();
    }
}

void CameraUserAdvisableManager::addCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor)
{
    FidInnerScope scope(this);
    if (!advisor)
        return;
    // Ends on the null link after the last record, where the new one is hung in; finding the
    // advisor on the way makes a second registration a no-op.
    VisibilityRecord** link = &visibilityHead_;
    for (; *link; link = &(*link)->next)
        if ((*link)->advisor == advisor)
            return;
    auto* record = new VisibilityRecord;
    record->owner = this;
    record->advisor = advisor;
    record->watch.setContext(record);
    record->watch.watch(advisor);
    *link = record;
}

void CameraUserAdvisableManager::removeCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor)
{
    FidInnerScope scope(this);
    // Walking by link lets the head and inner records be unlinked alike; after a removal link
    // already leads to the next record.
    for (VisibilityRecord** link = &visibilityHead_; *link;) {
        VisibilityRecord* r = *link;
        if (r->advisor == advisor) {
            *link = r->next;
            r->watch.watch(nullptr);
            delete r;
        } else {
            link = &r->next;
        }
    }
}

bool CameraUserAdvisableManager::ignoreForCameraVisibility(u64 id, bool flag)
{
    FidInnerScope scope(this);
    for (VisibilityRecord* r = visibilityHead_; r;) {
        // Read before the call, since the advisor may remove its own record while it answers.
        VisibilityRecord* next = r->next;
        PixCameraVisibilityAdvisor* advisor = r->advisor;
        bool ignore = false;
        // An advisor that fails before answering counts as not ignoring, and the next one is
        // asked; the first that says yes ends the search.
        FidGuardedCall(advisor, [&] { ignore = advisor->ignoreForCameraVisibility(id, flag); });
        if (ignore)
            return true;
        r = next;
    }
    return false;
}

void CameraUserAdvisableManager::passSubjectPos()
{
    if (firstPerson_) {
        Triple p;
        // The offset is turned by the orientation recorded last, so in first person an advisor
        // should set the orientation before the position; a new orientation alone does not move
        // the point.
        FastOri::apply(firstPersonOffset_, req_.subjectOri, &p);
        p.add(req_.subjectPos);
        cam_->setSubjectPos(p);
    } else {
        cam_->setSubjectPos(req_.subjectPos);
    }
}

void CameraUserAdvisableManager::passSubjectOri()
{
    if (oriOffsetOn_) {
        FastOri turn, o;
        // The offset is combined afresh with each orientation the advisor sends, so the camera
        // keeps its turned place as the subject turns.
        turn.setHpr(offsetHeading_, offsetPitch_, offsetRoll_);
        FastOri::apply(turn, req_.subjectOri, &o);
        cam_->setSubjectOri(o);
    } else {
        cam_->setSubjectOri(req_.subjectOri);
    }
}

void CameraUserAdvisableManager::restoreRequested()
{
    cam_->setAutomaticTeleportDistance(req_.teleport);
    cam_->setMinNearDistance(req_.minNear, req_.minNearEnabled);
    // Sent raw and not through passSubjectOri and passSubjectPos, which would add the offsets
    // whose flags are cleared only further down.
    cam_->setSubjectOri(req_.subjectOri);
    cam_->setSubjectPos(req_.subjectPos);
    cam_->setUpBackDistance(req_.up, req_.back);
    cam_->setFocusPullTightness(req_.focusPull);
    cam_->setPitchFocusTightness(req_.pitchFocus);
    cam_->setUserControlledPitchFocusTightness(false);
    cam_->setPositionPullTightness(req_.positionPull);
    cam_->setTightnessTightness(req_.tightnessTightness);
    cam_->setOrthographicWidth(req_.orthoWidth);
    cam_->setDesiredFov(req_.fov);
    cam_->setProjectionType(req_.projection);
    cam_->setUp(req_.upVector);
    cam_->setSubjectPitchThreshold(0.0);
    cam_->setSubjectPosUpThreshold(0.0);
    firstPerson_ = false;
    oriOffsetOn_ = false;
    offsetHeading_ = offsetPitch_ = offsetRoll_ = 0.0;
    fovLocked_ = false;
    locked_ = false;
    userPitchFocus_ = false;
    // Back to 1 to match the plain distances sent above; otherwise the advisor's next
    // setUpBackDistance would bring the zoom back.
    upZoom_ = backZoom_ = 1.0;
}

// Turns the up and back pair about the subject, keeping its length, and stores the result as zoom
// factors so that later advisor requests stay raised. A request of 2 and 6 turned by 15 degrees
// gives 3.48 and 5.28, so factors of 1.74 and 0.88.
void CameraUserAdvisableManager::turnUpBack(double degrees)
{
    double u, b;
    cam_->upBackDistance(u, b);
    const double a = degrees * MathDegToRad;
    const double s = MathSin(a), c = MathCos(a);
    const double u2 = u * c + b * s;
    const double b2 = b * c - u * s;
    // Stops before the camera passes over the top: from 0 up and 10 back, five raises reach 75
    // degrees and back 2.59; the sixth would make back 0 and is refused.
    if (b2 <= 0.1)
        return;
    if (std::fabs(req_.up) > 1e-12)
        upZoom_ = u2 / req_.up;
    if (std::fabs(req_.back) > 1e-12)
        backZoom_ = b2 / req_.back;
    cam_->setUpBackDistance(u2, b2);
}

PixOutZamtaTransitionManager* CameraUserAdvisableManager::transitions()
{
    return environment_ != nullptr
               ? static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName))
               : nullptr;
}

void CameraUserAdvisableManager::showUserControls()
{
    FidInnerScope scope(this);
    if (panelShown_)
        return;
    // Set before a window exists: with no window the panel still counts as shown, so
    // hideUserControls takes back the veil request made here.
    panelShown_ = true;
    if (PixOutZamtaTransitionManager* t = transitions())
        t->addVeilSuppressRequest();
    // The client publishes its GUI window manager once its window exists, after the camera starts.
    PiGuiWindowManager* windows = windowManager_;
    if (windows == nullptr && environment_ != nullptr)
        windows = GetGuiWindowManager(environment_);
    panel_ = CameraNewPanelWindow(windows);
    if (panel_ == nullptr)
        return;
    panel_->setTitleBar(true);
    panel_->setTitleBarText(viewName_);
    panel_->setWidth(kPanelWidth);
    panel_->setHeight(kPanelHeight);
    panel_->setGuiWindowStyle(0);
    panel_->setGuiWindowBackgroundColor(kPanelBackground);
    panel_->recalculateLayout();
    const int w = panel_->width();
    const int h = panel_->height();
    for (int i = 0; i < CameraButtonCount; ++i) {
        WChar id[3];
        ElementIdOf(i, id);
        // Four columns and four rows. At 240 by 140 a cell is 48 by 28 and the grid starts at 24,
        // 5; button 6 (column 2, row 1) lands at 120, 33.
        buttonElements_[i] = panel_->addTextElement(id, w / 10 + (w / 5) * (i % 4), h / 25 + (h / 5) * (i / 4), w / 5,
                                                    h / 5, kButtonPointSize, false, kButtonLabel[i]);
    }
    panel_->setPanelUser(this);
    panel_->redrawGuiWindow();
    refreshButtonColours();
}

void CameraUserAdvisableManager::hideUserControls()
{
    if (!panelShown_)
        return;
    FidInnerScope scope(this);
    // Cleared first, so that a second call made while the window closes returns at once.
    panelShown_ = false;
    if (restoreOnClose_) {
        restoreOnClose_ = false;
        restoreRequested();
    }
    if (PixOutZamtaTransitionManager* t = transitions())
        t->removeVeilSuppressRequest();
    closePanelWindow();
}

void CameraUserAdvisableManager::closePanelWindow()
{
    if (PixCameraPanelWindow* gone = panel_) {
        // Forgotten before it is deleted, so calls during the deletion find no panel.
        panel_ = nullptr;
        gone->deleteWindow();
    }
}

void CameraUserAdvisableManager::refreshButtonColours()
{
    if (panel_ == nullptr)
        return;
    FidInnerScope scope(this);
    for (int i = 0; i < CameraButtonCount; ++i)
        if (buttonElements_[i] >= 0)
            panel_->setElementFontColor(buttonElements_[i], userButtonUsable(i) ? kUsableColour : kUnusableColour);
    panel_->redrawGuiWindow();
}

void CameraUserAdvisableManager::clickUserButton(int button)
{
    FidInnerScope scope(this);
    // Tested here as well, because an unusable button is merely drawn grey and its click still
    // arrives.
    if (!userButtonUsable(button))
        return;
    switch (button) {
    case CameraButtonDefault:
        restoreRequested();
        break;
    case CameraButtonFirstPerson:
        // The offset of -10 and the back distance of 10 belong together: the followed point lies
        // ahead of the subject and the camera stays that far behind it, which puts the eye near
        // the subject.
        firstPersonOffset_.set(0.0, 1.0, -10.0);
        firstPerson_ = true;
        passSubjectPos();
        cam_->setUpBackDistance(0.0, 10.0);
        cam_->setFocusPullTightness(0.9);
        cam_->setPositionPullTightness(0.9);
        oriOffsetOn_ = locked_ = userPitchFocus_ = false;
        break;
    case CameraButtonThirdPersonFront:
        cam_->setSubjectPos(req_.subjectPos);
        cam_->setUpBackDistance(0.0, 3.0);
        cam_->setFocusPullTightness(req_.focusPull);
        cam_->setPitchFocusTightness(req_.pitchFocus);
        cam_->setPositionPullTightness(req_.positionPull);
        firstPerson_ = false;
        // Turning the orientation by half a circle puts the camera, which stays behind the
        // subject, in front of it.
        offsetHeading_ = 180.0;
        offsetPitch_ = offsetRoll_ = 0.0;
        oriOffsetOn_ = true;
        passSubjectOri();
        locked_ = userPitchFocus_ = false;
        break;
    case CameraButtonThirdPersonTop:
        cam_->setSubjectPos(req_.subjectPos);
        cam_->setUpBackDistance(10.0, 0.1);
        cam_->setFocusPullTightness(req_.focusPull);
        cam_->setPitchFocusTightness(req_.pitchFocus);
        cam_->setPositionPullTightness(req_.positionPull);
        firstPerson_ = oriOffsetOn_ = locked_ = userPitchFocus_ = false;
        break;
    case CameraButtonZoomIn:
    case CameraButtonZoomOut: {
        // The two factors cancel: one click in and one out give 0.5 * 2.0 = 1. The result goes
        // straight to cam_, even while the advisor is locked out.
        const double f = button == CameraButtonZoomIn ? 0.5 : 2.0;
        upZoom_ *= f;
        backZoom_ *= f;
        cam_->setUpBackDistance(req_.up * upZoom_, req_.back * backZoom_);
        break;
    }
    case CameraButtonFovUp:
    case CameraButtonFovDown: {
        // 1.25 and 0.8 cancel too: 45 goes to 56.25 and back to 45. A field of view means nothing
        // in an orthographic projection, so perspective is selected next.
        const double f = cam_->desiredFov() * (button == CameraButtonFovUp ? 1.25 : 0.8);
        cam_->setProjectionType(CameraProjectionPerspective);
        cam_->setDesiredFov(f);
        fovLocked_ = true;
        break;
    }
    case CameraButtonRaise:
        turnUpBack(15.0);
        break;
    case CameraButtonLower:
        turnUpBack(-15.0);
        break;
    case CameraButtonRotateLeft:
    case CameraButtonRotateRight:
        // Angles may be left from a preset that was switched off, such as 180 after front then
        // top; without this the first click would jump.
        if (!oriOffsetOn_)
            offsetHeading_ = offsetPitch_ = offsetRoll_ = 0.0;
        offsetHeading_ += button == CameraButtonRotateLeft ? 30.0 : -30.0;
        oriOffsetOn_ = true;
        passSubjectOri();
        break;
    case CameraButtonLock:
        // Unlocking sends nothing by itself; a setting catches up at the advisor's next call for
        // it, or through Default.
        locked_ = !locked_;
        break;
    case CameraButtonView:
        nextCameraView();
        break;
    case CameraButtonTight:
    case CameraButtonLoose: {
        const bool tight = button == CameraButtonTight;
        const double x = cam_->positionPullTightness() + (tight ? 0.05 : -0.05);
        // A step that would leave the range from 0.01 to 0.99 is refused, not clamped: from 0.1,
        // one loosening gives 0.05 and the next is ignored. req_ is not changed, so the advisor's
        // next value replaces it.
        if (tight ? x < 0.99 : x > 0.01)
            cam_->setPositionPullTightness(x);
        break;
    }
    default:
        break;
    }
}

void CameraUserAdvisableManager::step()
{
    FidInnerScope scope(this);
    cam_->subthob()->step();
    if (environment_) {
        const u64 flip = environment_->integerVariable(flipCameraVariableName(), 0);
        if (flip != 0) {
            // Zeroed so that one request is handled once. Any non-zero value toggles the panel; 2
            // also asks for the camera to be restored on closing.
            environment_->setIntegerVariable(flipCameraVariableName(), 0, true);
            if (panelShown_) {
                hideUserControls();
            } else {
                showUserControls();
                if (flip == 2 && panelShown_)
                    restoreOnClose_ = true;
            }
        }
    }
    if (fallbackPending_) {
        // Cleared whether or not the default starts; an advisor that took control in the meantime
        // keeps it.
        fallbackPending_ = false;
        if (!active_ && defaultSlot_.advisor) {
            viewIndex_ = 0;
            active_ = &defaultSlot_;
            startControlling();
        }
    }
    lookAround();
}

// Angles follow the sliders during a drag and afterwards halve at each step: from 40 they fall
// below 0.001 after 16 steps, and then the offset is cleared.
void CameraUserAdvisableManager::lookAround()
{
    if (dragging_) {
        yawSlider_->step();
        pitchSlider_->step();
        lookYaw_ = yawSlider_->position();
        lookPitch_ = pitchSlider_->position();
    }
    if (std::fabs(lookYaw_) <= 0.001 && std::fabs(lookPitch_) <= 0.001) {
        cam_->clearOriOffset();
        return;
    }
    if (!dragging_) {
        lookYaw_ /= 2.0;
        lookPitch_ /= 2.0;
    }
    // The turn (yaw about the up vector, then pitch) expressed in the view's own frame.
    FastOri view = cam_->oriWithoutOffset();
    const Triple up = req_.upVector;
    Triple back;
    back.setToCrossProduct(view.right(), up);
    // When the view's right axis lines up with up, the product vanishes and gives no direction, so
    // the view's own back axis stands in.
    if (back.lengthSquared() < 1e-12)
        back = view.back();
    Triple left;
    left.setToCrossProduct(up, back);
    FastOri frame;
    frame.setRightUpBackward(left, up, back);
    FastOri turn;
    turn.setHpr(lookYaw_, lookPitch_, 0.0);
    // The frame and its inverse around the turn make it act about the up vector's axes; the view
    // and its inverse then carry it into the view's frame. invert() changes its object in place,
    // so each must be applied once plain and then once inverted, in this order.
    turn.postApply(frame);
    frame.invert();
    turn.preApply(frame);
    turn.preApply(view);
    view.invert();
    turn.postApply(view);
    cam_->setOriOffset(turn);
}

void CameraUserAdvisableManager::setRunMode(RunMode mode)
{
    FidInnerScope scope(this);
    if (mode == runMode_)
        return;
    if (runMode_ == RunModeReboot) {
        runMode_ = RunModeOperating;
        if (environment_)
            environment_->setVariable(animoCamVariableName(), cam_, true);
        cam_->subthob()->setEnvironment(environment_);
        cam_->subthob()->setRunMode(RunModeOperating);
        // Filled from the camera's own values, so that the requested getters, restoreRequested and
        // the up vector in lookAround have something to work with before an advisor has set
        // anything. Done after the camera starts operating.
        req_.teleport = cam_->automaticTeleportDistance();
        req_.minNear = cam_->minNearDistance();
        req_.minNearEnabled = cam_->minNearDistanceEnabled();
        req_.subjectOri = cam_->subjectOri();
        req_.subjectPos = cam_->subjectPos();
        cam_->upBackDistance(req_.up, req_.back);
        req_.focusPull = cam_->focusPullTightness();
        req_.pitchFocus = cam_->pitchFocusTightness();
        req_.positionPull = cam_->positionPullTightness();
        req_.tightnessTightness = cam_->tightnessTightness();
        req_.fov = cam_->desiredFov();
        req_.orthoWidth = cam_->orthographicWidth();
        req_.projection = cam_->projectionType();
        req_.upVector = cam_->up();
        req_.pos = cam_->pos();
        req_.focus = cam_->focusPos();
    } else {
        runMode_ = RunModeReboot;
        reset();
    }
}

void CameraUserAdvisableManager::deleteMe()
{
    // Resets only if the manager is operating; the hiding and freeing below do that work for one
    // still in Reboot.
    setRunMode(RunModeReboot);
    restoreOnClose_ = false;
    hideUserControls();
    freeRecords();
    cam_->deleteMe();
    cam_ = nullptr;
    // reset() leaves the slots watched, so their watches are ended here, before the records die
    // with the object.
    defaultSlot_.stopWatching();
    overrideSlot_.stopWatching();
    yawSlider_->deleteMe();
    pitchSlider_->deleteMe();
    delete this;
}

} // namespace

CameraPanelWindowMaker CameraSetPanelWindowMaker(CameraPanelWindowMaker maker)
{
    const CameraPanelWindowMaker previous = PanelWindowMaker();
    PanelWindowMaker() = maker;
    return previous;
}

PixCameraPanelWindow* CameraNewPanelWindow(PiGuiWindowManager* manager)
{
    const CameraPanelWindowMaker maker = PanelWindowMaker();
    // Either one missing gives null, which showUserControls takes as a panel without a window.
    return maker != nullptr && manager != nullptr ? maker(manager) : nullptr;
}

PixCameraUserAdvisableManager* NewCameraUserAdvisableManager(PiTimeClock* clock)
{
    return new CameraUserAdvisableManager(clock);
}
