// The camera manager with recording advisors: who controls the camera, the lock, the visibility
// advisors, an advisor's domain ending, and the user's camera buttons.
#include "Camera/CameraUserAdvisableManager.h"

#include "Animo/SingleBall.h"
#include "Ui/UiEvent.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Records starts and stops as "start A 0" / "stop A 0" into a shared list.
class RecordingAdvisor final : public PixCameraAdvisor
{
public:
    // The event list is borrowed, not owned. Several advisors write to the same one, which is how
    // a test sees the order of calls between advisors as well as within one.
    RecordingAdvisor(const char* name, Events* events) : name_(name), events_(events) {}
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override
    {
        // The event is recorded before the optional throw, so a start that fails still shows up in
        // the list as "start F 0".
        events_->push_back("start " + name_ + " " + std::to_string(viewIndex));
        lastCamera = camera;
        if (throwOnStart)
            throw std::runtime_error("advisor fault");
    }
    void stopControllingCamera(PixCameraAdvisable*, int viewIndex) override
    {
        events_->push_back("stop " + name_ + " " + std::to_string(viewIndex));
    }
    // Every view of every advisor has the same name, so the log texts compared in
    // StartAndSwitchAreLogged cannot tell D from A.
    const WChar* cameraViewName(int) override { return u"recorded view"; }

    // Set by a start and left alone by a stop, so it holds the camera passed at the latest start,
    // or null if the advisor never had control.
    PixCameraAdvisable* lastCamera = nullptr;
    bool throwOnStart = false;

private:
    std::string name_;
    Events* events_;
};

// Fids are enabled for the calling thread before the process manager is used. Tests call this
// several times, so the enabling is repeated within one thread.
StdFidImpl* Manager()
{
    FidEnableFidsInThread();
    return FidProcessManager();
}

// An advisor placed in a domain of its own, so that the domain can end under it.
using DomainAdvisor = ObjectInOwnDomain<RecordingAdvisor>;

// Each test begins with a manager in Operating mode that has no default advisor, so nobody
// controls the camera until the test sets one or adds and switches to one.
class CameraManagerTest : public ::testing::Test
{
protected:
    CameraManagerTest()
    {
        FidEnableFidsInThread();
        envStore = NewHashingEnvironment();
        manager = NewCameraUserAdvisableManager(&clock);
        // The environment is handed over before the run mode changes. After the switch to
        // Operating, the environment holds the camera under CameraAnimoCam, which
        // RunModeSwitchPublishesTheCameraAndRebootForgetsAdvisors checks.
        manager->setEnvironment(envStore->environment());
        manager->setRunMode(RunModeOperating);
        advisors = manager->advisorManager();
    }
    ~CameraManagerTest() override
    {
        // The manager goes before the environment store it was given. The advisors, the clock and
        // the event list are members, destroyed after this body, so they still exist while the
        // manager shuts down.
        manager->deleteMe();
        envStore->deleteMe();
    }

    // Returns what was recorded since the last call and leaves the list empty, so each expectation
    // covers one action. The swap keeps the events object itself in place, because the advisors
    // hold its address.
    Events Take()
    {
        Events e;
        e.swap(events);
        return e;
    }

    VirtualClock clock{1000.0};
    PoxHashingEnvironment* envStore = nullptr;
    PixCameraUserAdvisableManager* manager = nullptr;
    PixCameraAdvisorManager* advisors = nullptr;
    Events events;
    // Declared after the list they point to, so they are destroyed before it.
    RecordingAdvisor d{"D", &events}, a{"A", &events}, b{"B", &events}, c{"C", &events};
};

TEST_F(CameraManagerTest, AddingWithNoneActiveStartsNothingUntilADefaultIsSet)
{
    advisors->addCameraAdvisor(&a, 3, 1);
    EXPECT_EQ(Events{}, Take());
    // A is registered, yet the answer is false while nobody controls the camera. It becomes true
    // below, once the default is in control and A is another choice.
    EXPECT_FALSE(advisors->hasOtherCameraAdvisors());
    // The default starts although A is already registered with priority 3. Setting a default does
    // not weigh it against the advisors added earlier; adding an advisor does.
    manager->setDefaultCameraAdvisor(&d);
    EXPECT_EQ((Events{"start D 0"}), Take());
    EXPECT_EQ(manager->cameraAdvisable(), d.lastCamera);
    EXPECT_TRUE(advisors->hasOtherCameraAdvisors());
    // The same default again changes nothing.
    manager->setDefaultCameraAdvisor(&d);
    EXPECT_EQ(Events{}, Take());
}

TEST_F(CameraManagerTest, SmallerPriorityTakesTheCameraFromTheDefault)
{
    struct Case
    {
        int priority;
        Events expected;
    };
    // On adding, 6 and 7 leave the default in control and 2 takes the camera.
    // RemovingTheActivePicksSmallestPriorityThenOldestThenDefault shows 4 taking it too, so the
    // default ranks somewhere between 4 and 6.
    const Case cases[] = {
        {6, {}},
        {7, {}},
        {2, {"stop D 0", "start A 0"}},
    };
    manager->setDefaultCameraAdvisor(&d);
    Take();
    // Paired with the cases by index: B gets 6, C gets 7 and A gets 2. All three stay registered,
    // so A is the last to be added and takes the camera with the others present.
    RecordingAdvisor* added[] = {&b, &c, &a};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].priority);
        advisors->addCameraAdvisor(added[i], cases[i].priority, 1);
        EXPECT_EQ(cases[i].expected, Take());
    }
}

TEST_F(CameraManagerTest, OverrideSlotHoldsTheCameraWhateverThePriority)
{
    manager->setDefaultCameraAdvisor(&d);
    advisors->setCameraViewIndex(0);
    // Drops the default's start and whatever the view index call recorded, so the override is
    // judged alone.
    Take();
    advisors->overrideCameraAdvisor(nullptr); // no advisor: nothing changes
    EXPECT_EQ(Events{}, Take());
    advisors->overrideCameraAdvisor(&b);
    EXPECT_EQ((Events{"stop D 0", "start B 0"}), Take());
    // Far smaller than any other priority used here, yet adding it does not take the camera from
    // the override slot. A is still registered and is found on release.
    advisors->addCameraAdvisor(&a, -100, 1);
    EXPECT_EQ(Events{}, Take());
    // Released: the next view after the override slot is the newest advisor.
    advisors->releaseOverrideCameraAdvisor();
    EXPECT_EQ((Events{"stop B 0", "start A 0"}), Take());
}

TEST_F(CameraManagerTest, RemovingTheActivePicksSmallestPriorityThenOldestThenDefault)
{
    manager->setDefaultCameraAdvisor(&d);
    advisors->addCameraAdvisor(&a, 4, 1);
    advisors->addCameraAdvisor(&b, 2, 1);
    advisors->addCameraAdvisor(&c, 4, 1);
    // A with 4 takes the camera from D, then B with 2 takes it from A. C with 4 does not beat B's
    // 2, so its adding leaves no event.
    EXPECT_EQ((Events{"start D 0", "stop D 0", "start A 0", "stop A 0", "start B 0"}), Take());

    advisors->removeCameraAdvisor(&b);
    EXPECT_EQ((Events{"stop B 0", "start A 0"}), Take()); // A and C tie: the older one
    advisors->removeCameraAdvisor(&a);
    EXPECT_EQ((Events{"stop A 0", "start C 0"}), Take());
    advisors->removeCameraAdvisor(&c);
    // No added advisor is left, so control falls back to the default.
    EXPECT_EQ((Events{"stop C 0", "start D 0"}), Take());
    // Not registered: ignored.
    advisors->removeCameraAdvisor(&b);
    EXPECT_EQ(Events{}, Take());
}

TEST_F(CameraManagerTest, RemovingAnInactiveAdvisorLeavesTheActiveAlone)
{
    manager->setDefaultCameraAdvisor(&d);
    // Priority 7 does not outrank the default, so A is registered without being started.
    advisors->addCameraAdvisor(&a, 7, 1);
    Take();
    advisors->removeCameraAdvisor(&a);
    EXPECT_EQ(Events{}, Take());
    EXPECT_FALSE(advisors->hasOtherCameraAdvisors());
}

TEST_F(CameraManagerTest, ViewButtonCyclesViewsThenAdvisorsNewestFirstThenDefault)
{
    manager->setUserCameraControlsAllowed(true);
    advisors->addCameraAdvisor(&a, 7, 1);
    advisors->addCameraAdvisor(&b, 7, 3);
    // Set after A and B were added, so D is the one in control when the first press comes.
    manager->setDefaultCameraAdvisor(&d);
    Take();
    // B was added last and has three views, A has one. From D the presses visit B 0, B 1, B 2 and
    // A 0, and the fifth returns to D. Moving between two views of one advisor also sends a stop
    // and a start.
    const Events expected[] = {
        {"stop D 0", "start B 0"}, {"stop B 0", "start B 1"}, {"stop B 1", "start B 2"},
        {"stop B 2", "start A 0"}, {"stop A 0", "start D 0"},
    };
    for (const Events& e : expected) {
        manager->clickUserButton(CameraButtonView);
        EXPECT_EQ(e, Take());
    }
}

TEST_F(CameraManagerTest, SecondAddKeepsTheFirstPriorityAndViewCount)
{
    manager->setDefaultCameraAdvisor(&d);
    advisors->addCameraAdvisor(&a, 7, 1);
    Take();
    // Priority 2 outranks the default, so the existing record of A takes over...
    advisors->addCameraAdvisor(&a, 2, 3);
    EXPECT_EQ((Events{"stop D 0", "start A 0"}), Take());
    // ...but it keeps priority 7: an advisor of priority 6 outranks it.
    advisors->addCameraAdvisor(&b, 6, 1);
    EXPECT_EQ((Events{"stop A 0", "start B 0"}), Take());
    // And its single view: removing B goes back to A's view 0, and View moves on from A.
    advisors->removeCameraAdvisor(&b);
    EXPECT_EQ((Events{"stop B 0", "start A 0"}), Take());
    manager->setUserCameraControlsAllowed(true);
    manager->clickUserButton(CameraButtonView);
    // With the three views of the second add, this press would have started A 1. With the single
    // view of the first add it leaves A, and only the default remains.
    EXPECT_EQ((Events{"stop A 0", "start D 0"}), Take());
}

TEST_F(CameraManagerTest, DeadAdvisorGetsNoStopAndTheDefaultReturnsAtTheNextStep)
{
    // Placed in its own domain, so that end() can take the advisor away while the manager still
    // has it as the active one.
    DomainAdvisor dying("X", &events);
    manager->setDefaultCameraAdvisor(&d);
    advisors->addCameraAdvisor(dying.object, 1, 1);
    EXPECT_EQ((Events{"start D 0", "stop D 0", "start X 0"}), Take());
    dying.end();
    // Ending the domain records neither a stop for X nor a start for D. Control stays vacant until
    // the manager's next step, although the record of X is already gone.
    EXPECT_EQ(Events{}, Take());
    EXPECT_FALSE(advisors->hasOtherCameraAdvisors());
    manager->step();
    EXPECT_EQ((Events{"start D 0"}), Take());
    // Its record is gone: removing it again is ignored.
    advisors->removeCameraAdvisor(dying.object);
    EXPECT_EQ(Events{}, Take());
}

TEST_F(CameraManagerTest, FaultInStartEndsTheAdvisorAndTheManagerGoesOn)
{
    DomainAdvisor faulty("F", &events);
    // Set before the advisor is added, because priority 1 makes the manager start it within the
    // add call itself.
    faulty.object->throwOnStart = true;
    manager->setDefaultCameraAdvisor(&d);
    Take();
    advisors->addCameraAdvisor(faulty.object, 1, 1);
    // The exception does not reach the test from addCameraAdvisor. D was stopped before the failed
    // start, and F gets no stop, so the camera has no controller until the next step.
    EXPECT_EQ((Events{"stop D 0", "start F 0"}), Take());
    EXPECT_FALSE(advisors->hasOtherCameraAdvisors());
    manager->step();
    EXPECT_EQ((Events{"start D 0"}), Take());
}

TEST_F(CameraManagerTest, StartAndSwitchAreLogged)
{
    TestLogCapture log(u"Graphics");
    manager->setDefaultCameraAdvisor(&d);
    advisors->addCameraAdvisor(&a, 1, 1);
    std::vector<std::u16string> texts;
    for (const auto& line : log.lines)
        texts.push_back(line.message);
    // The first two texts come from setting the default, where no advisor was active and so no
    // stop is logged. The other four come from adding A: the call itself, the stop of D, then the
    // start of A and the switch.
    const std::vector<std::u16string> expected = {
        u"** Camera Manager sending StartControlling for: recorded view\n",
        u"*** Switching to camera view: recorded view ***\n",
        u"CameraUserAdvisableManager::addCameraAdvisor\n",
        u"** Camera Manager sending stopControlling for: recorded view\n",
        u"** Camera Manager sending StartControlling for: recorded view\n",
        u"*** Switching to camera view: recorded view ***\n",
    };
    EXPECT_EQ(expected, texts);
}

TEST_F(CameraManagerTest, LockHoldsBackSetPosButNotCut)
{
    manager->setUserCameraControlsAllowed(true);
    manager->setDefaultCameraAdvisor(&d);
    PixCameraAdvisable* camera = manager->cameraAdvisable();
    // The setters take the advisor as their first argument. Tests that set no default pass null
    // there.
    camera->setPos(&d, Triple(1, 2, 3));
    EXPECT_EQ(3.0, camera->pos().z());
    manager->clickUserButton(CameraButtonLock);
    camera->setPos(&d, Triple(7, 8, 9));
    // The lock does not lose the request: requestedPos() already gives the new position while
    // pos() keeps the old one.
    EXPECT_EQ(9.0, manager->requestedPos().z());
    EXPECT_EQ(3.0, camera->pos().z());
    // The cut needs an ideal position to go to, so the mode and the ideal are set first. It then
    // moves the camera from z 3 to z 4 with the lock still on.
    camera->setCameraMode(&d, CameraModeAdvisorIdeal);
    camera->setIdealPos(&d, Triple(4, 4, 4));
    camera->cutToIdealPosOri(&d);
    EXPECT_EQ(4.0, camera->pos().z());
    // Unlocked, settings pass again.
    manager->clickUserButton(CameraButtonLock);
    camera->setDesiredFov(&d, 60.0);
    EXPECT_EQ(60.0, camera->fov());
}

TEST_F(CameraManagerTest, RunModeSwitchPublishesTheCameraAndRebootForgetsAdvisors)
{
    EXPECT_EQ(RunModeOperating, manager->runMode());
    // The environment stores the camera as an untyped pointer, so the typed one is cast to compare
    // the same address.
    EXPECT_EQ(static_cast<void*>(manager->animoCam()),
              envStore->environment()->variable(StringId(u"CameraAnimoCam")));
    // Zero differs from both expected values, so a call that wrote nothing would be noticed.
    double up = 0, back = 0;
    manager->requestedUpBackDistance(up, back);
    EXPECT_EQ(1.0, up);
    EXPECT_EQ(5.0, back);
    EXPECT_EQ(45.0, manager->requestedDesiredFov());

    manager->setDefaultCameraAdvisor(&d);
    advisors->addCameraAdvisor(&a, 7, 1);
    manager->setRunMode(RunModeFrozen); // any other request: back to Reboot
    EXPECT_EQ(RunModeReboot, manager->runMode());
    // Discards whatever the change of run mode recorded, so that the removal below is judged
    // alone.
    Take();
    advisors->removeCameraAdvisor(&a);
    EXPECT_EQ(Events{}, Take());
    manager->setRunMode(RunModeFrozen); // from Reboot: Operating
    EXPECT_EQ(RunModeOperating, manager->runMode());
}

// Visibility advisors are asked in order; the first true answers.
class FixedVisibilityAdvisor final : public PixCameraVisibilityAdvisor
{
public:
    explicit FixedVisibilityAdvisor(bool answer) : answer_(answer) {}
    bool ignoreForCameraVisibility(u64 id, bool) override
    {
        // The id is kept, so a test can check who was asked, about what and how often, and not
        // just the combined answer.
        asked.push_back(id);
        return answer_;
    }
    std::vector<u64> asked;

private:
    bool answer_;
};

TEST_F(CameraManagerTest, VisibilityAdvisorsAnswerInOrder)
{
    // The advisor manager is itself a visibility advisor. Asked through this interface, it passes
    // the question on to the registered ones.
    auto* face = dynamic_cast<PixCameraVisibilityAdvisor*>(advisors);
    ASSERT_NE(nullptr, face);
    // With no visibility advisor registered the answer is false.
    EXPECT_FALSE(face->ignoreForCameraVisibility(5, false));
    FixedVisibilityAdvisor no(false), yes(true), later(true);
    advisors->addCameraVisibilityAdvisor(&no);
    // Adding the same advisor twice keeps one record: for each question below its list grows by a
    // single id.
    advisors->addCameraVisibilityAdvisor(&no);
    advisors->addCameraVisibilityAdvisor(&yes);
    advisors->addCameraVisibilityAdvisor(&later);
    EXPECT_TRUE(face->ignoreForCameraVisibility(9, true));
    EXPECT_EQ(std::vector<u64>{9}, no.asked);
    EXPECT_EQ(std::vector<u64>{9}, yes.asked);
    // The answer was settled by the advisor before it, so this one was not asked at all.
    EXPECT_TRUE(later.asked.empty());
    advisors->removeCameraVisibilityAdvisor(&yes);
    advisors->removeCameraVisibilityAdvisor(&later);
    // The one advisor left says false, and with nobody left to ask that is the result.
    EXPECT_FALSE(face->ignoreForCameraVisibility(10, true));
    EXPECT_EQ((std::vector<u64>{9, 10}), no.asked);
}

// A visibility advisor that throws when asked, placed in a domain of its own; it counts outside
// that domain, whose memory is gone once it ends.
class ThrowingVisibilityAdvisor final : public PixCameraVisibilityAdvisor
{
public:
    explicit ThrowingVisibilityAdvisor(int* asked) : asked_(asked) {}
    bool ignoreForCameraVisibility(u64, bool) override
    {
        // Counted before the throw, so an attempt that ends in a fault is still seen.
        ++*asked_;
        throw std::runtime_error("visibility advisor fault");
    }

private:
    int* asked_;
};

TEST_F(CameraManagerTest, FaultingOrDeadVisibilityAdvisorsAreDropped)
{
    auto* face = dynamic_cast<PixCameraVisibilityAdvisor*>(advisors);
    // The interface pointer is used below without further checks, so the test must stop here if
    // the cast fails.
    ASSERT_NE(nullptr, face);
    int asked = 0;
    ThrowingVisibilityAdvisor* faulty = nullptr;
    {
        // Covers making the domain and building the advisor in it. The scope closes before
        // anything is registered or asked, so those calls run outside it.
        FidSystemScope system;
        const unsigned id = Manager()->newFid(0x100);
        // Constructed in memory taken from the new domain. There is no matching delete: the memory
        // goes when the domain ends.
        faulty = new (Manager()->allocateIn(id, sizeof(ThrowingVisibilityAdvisor))) ThrowingVisibilityAdvisor(&asked);
    }
    FixedVisibilityAdvisor yes(true);
    advisors->addCameraVisibilityAdvisor(faulty);
    advisors->addCameraVisibilityAdvisor(&yes);
    // The fault ends the advisor's domain; the next advisor still answers.
    EXPECT_TRUE(face->ignoreForCameraVisibility(3, false));
    EXPECT_EQ(1, asked);
    EXPECT_EQ(std::vector<u64>{3}, yes.asked);
    // Its record went with its domain: it is not asked again.
    EXPECT_TRUE(face->ignoreForCameraVisibility(4, false));
    EXPECT_EQ(1, asked);
    EXPECT_EQ((std::vector<u64>{3, 4}), yes.asked);

    // A domain that simply ends takes its record too. (The advisor holds nothing on the heap: it is
    // never destroyed.)
    class AlwaysIgnore final : public PixCameraVisibilityAdvisor
    {
    public:
        bool ignoreForCameraVisibility(u64, bool) override { return true; }
    };
    // Kept outside the block because the domain is ended by its id further down.
    unsigned id2 = 0;
    AlwaysIgnore* dying = nullptr;
    {
        FidSystemScope system;
        id2 = Manager()->newFid(0x100);
        dying = new (Manager()->allocateIn(id2, sizeof(AlwaysIgnore))) AlwaysIgnore;
    }
    // Had this advisor stayed, it would answer true for id 6 as well and hide whether the ended
    // one was dropped.
    advisors->removeCameraVisibilityAdvisor(&yes);
    advisors->addCameraVisibilityAdvisor(dying);
    EXPECT_TRUE(face->ignoreForCameraVisibility(5, false));
    Manager()->terminateFid(id2);
    EXPECT_FALSE(face->ignoreForCameraVisibility(6, false));
}

// An ensurer that records what the manager asks of it.
class RecordingEnsurer final : public PixCameraVisibilityEnsurer
{
public:
    // Hands the ideal position back unchanged and puts the focus at the origin, so a call never
    // pushes the camera off its ideal.
    void ensureVisible(const Triple&, const Triple& ideal, double, Triple* pos, Triple* focus) override
    {
        ++calls;
        *pos = ideal;
        *focus = Triple(0, 0, 0);
    }
    // All modes are kept in order rather than just the last, so an unexpected extra call would
    // show.
    void setMode(int mode) override { modes.push_back(mode); }
    void setTightenToPos(const Triple& pos) override { tightenTo = pos; }
    void setVisibilityAdvisor(PixCameraVisibilityAdvisor* a) override { advisor = a; }
    void resetEnsurer() override { ++resets; }

    int calls = 0, resets = 0;
    std::vector<int> modes;
    Triple tightenTo{};
    PixCameraVisibilityAdvisor* advisor = nullptr;
};

TEST_F(CameraManagerTest, EnsurerIsConnectedResetOnStartAndSwitchedByTheAdvisor)
{
    RecordingEnsurer ensurer;
    manager->setVisibilityEnsurer(&ensurer);
    // Connecting the ensurer also gives it the manager's visibility interface, so it can put its
    // questions to the registered visibility advisors.
    EXPECT_EQ(dynamic_cast<PixCameraVisibilityAdvisor*>(advisors), ensurer.advisor);
    EXPECT_EQ(&ensurer, manager->visibilityEnsurer());
    manager->setDefaultCameraAdvisor(&d);
    // By the time the default has started, the ensurer has been set to mode 0 once and reset once.
    EXPECT_EQ(std::vector<int>{0}, ensurer.modes);
    EXPECT_EQ(1, ensurer.resets);
    PixCameraAdvisable* camera = manager->cameraAdvisable();
    camera->setVisibilityEnsurerMode(&d, 3);
    camera->setVisibilityTightenToPos(&d, Triple(1, 2, 3));
    EXPECT_EQ((std::vector<int>{0, 3}), ensurer.modes);
    EXPECT_EQ(3.0, ensurer.tightenTo.z());
    camera->setVisibilityEnsurerEnabled(&d, false);
    // Disabling hides the ensurer from callers without forgetting it: enabling it again gives back
    // the same object with no new setVisibilityEnsurer call.
    EXPECT_EQ(nullptr, manager->visibilityEnsurer());
    camera->setVisibilityEnsurerEnabled(&d, true);
    EXPECT_EQ(&ensurer, manager->visibilityEnsurer());
    manager->resetVisibilityEnsurer();
    // One reset from the start and one from the explicit call. Changing the mode and switching the
    // ensurer off and on caused none.
    EXPECT_EQ(2, ensurer.resets);
}

// --- User controls ---

TEST_F(CameraManagerTest, NothingIsUsableUntilUserControlsAreAllowed)
{
    for (int i = 0; i < CameraButtonCount; ++i)
        EXPECT_FALSE(manager->userButtonUsable(i)) << i;
    // Clicked while controls are not allowed. If the click were remembered, the lock would hold
    // back the setPos below.
    manager->clickUserButton(CameraButtonLock);
    manager->setUserCameraControlsAllowed(true);
    // The lock did not take: a setPos still passes.
    manager->cameraAdvisable()->setPos(nullptr, Triple(0, 0, 5));
    EXPECT_EQ(5.0, manager->cameraAdvisable()->pos().z());
}

TEST_F(CameraManagerTest, FovButtonsNeedGroupFourAndLockTheFieldOfView)
{
    manager->setUserCameraControlsAllowed(true);
    EXPECT_TRUE(manager->userButtonUsable(CameraButtonLock));
    EXPECT_FALSE(manager->userButtonUsable(CameraButtonFovUp));
    // The button's group is off, so the click is ignored and the field of view stays at its
    // initial 45.
    manager->clickUserButton(CameraButtonFovUp);
    EXPECT_EQ(45.0, manager->cameraAdvisable()->fov());
    manager->enableUserControlGroup(4);
    manager->clickUserButton(CameraButtonFovUp);
    // One press multiplies by 1.25: 45 becomes 56.25.
    EXPECT_DOUBLE_EQ(45.0 * 1.25, manager->cameraAdvisable()->fov());
    manager->cameraAdvisable()->setDesiredFov(nullptr, 30.0);
    // The advisor's 30 is stored as the request, but the user's 56.25 stays in effect until the
    // user gives it up.
    EXPECT_EQ(30.0, manager->requestedDesiredFov());
    EXPECT_DOUBLE_EQ(45.0 * 1.25, manager->cameraAdvisable()->fov());
    // Returns to the latest request, 30, and not to the 45 that was in force before the first
    // press.
    manager->clickUserButton(CameraButtonDefault);
    EXPECT_EQ(30.0, manager->cameraAdvisable()->fov());
    manager->resetUserControls();
    EXPECT_FALSE(manager->userControlGroupEnabled(4));
    EXPECT_TRUE(manager->userControlGroupEnabled(3));
    EXPECT_FALSE(manager->userControlGroupEnabled(5));
}

TEST_F(CameraManagerTest, RaiseStopsOnceTheBackDistanceWouldFallTo01)
{
    manager->setUserCameraControlsAllowed(true);
    // (up, back) = 5 (cos a, sin a) with a = 61 degrees: each press takes 15 degrees off a, so the
    // camera climbs towards straight above; the fourth would leave back 5 sin 1 = 0.087, not above
    // 0.1, and is refused.
    const double length = 5.0;
    const double start = 61.0 * M_PI / 180.0;
    manager->cameraAdvisable()->setUpBackDistance(nullptr, length * std::cos(start), length * std::sin(start));
    // The repeated 16 stands for the fourth and fifth presses, which are refused and leave both
    // distances as they were.
    const double expectedAngles[] = {46.0, 31.0, 16.0, 16.0, 16.0};
    for (double expected : expectedAngles) {
        SCOPED_TRACE(expected);
        manager->clickUserButton(CameraButtonRaise);
        double up = 0, back = 0;
        manager->upBackDistance(up, back);
        EXPECT_NEAR(length * std::cos(expected * M_PI / 180.0), up, 1e-9);
        EXPECT_NEAR(length * std::sin(expected * M_PI / 180.0), back, 1e-9);
    }
    // Lower turns back the other way.
    manager->clickUserButton(CameraButtonLower);
    double up = 0, back = 0;
    manager->upBackDistance(up, back);
    // Lower adds the 15 degrees back, 16 to 31, so the refused presses left nothing to undo first.
    EXPECT_NEAR(length * std::sin(31.0 * M_PI / 180.0), back, 1e-9);
}

TEST_F(CameraManagerTest, ZoomScalesTheRequestedOffset)
{
    manager->setUserCameraControlsAllowed(true);
    manager->cameraAdvisable()->setUpBackDistance(nullptr, 2.0, 8.0);
    manager->clickUserButton(CameraButtonZoomIn);
    double up = 0, back = 0;
    manager->upBackDistance(up, back);
    // One zoom in halves both distances, 2 and 8 becoming 1 and 4, so the direction to the camera
    // is kept.
    EXPECT_EQ(1.0, up);
    EXPECT_EQ(4.0, back);
    // An advisor's new offset is zoomed too.
    manager->cameraAdvisable()->setUpBackDistance(nullptr, 4.0, 6.0);
    manager->upBackDistance(up, back);
    EXPECT_EQ(2.0, up);
    EXPECT_EQ(3.0, back);
}

TEST_F(CameraManagerTest, FlipCameraTwoRestoresTheRequestedCameraWhenClosed)
{
    manager->setUserCameraControlsAllowed(true);
    PixEnvironment* env = envStore->environment();
    manager->cameraAdvisable()->setUpBackDistance(nullptr, 2.0, 8.0);
    env->setIntegerVariable(StringId(u"flipCamera"), 2, true);
    // The variable is acted on in a step, so it must be set before this call.
    manager->step();
    EXPECT_TRUE(manager->userControlsShown());
    // The request is consumed: the variable is put back to 0. The fallback 99 would appear if it
    // had been removed instead.
    EXPECT_EQ(0u, env->integerVariable(StringId(u"flipCamera"), 99));
    manager->clickUserButton(CameraButtonZoomOut);
    double up = 0, back = 0;
    manager->upBackDistance(up, back);
    // Zooming out doubles the requested 8.
    EXPECT_EQ(16.0, back);
    env->setIntegerVariable(StringId(u"flipCamera"), 1, true);
    manager->step();
    EXPECT_FALSE(manager->userControlsShown());
    manager->upBackDistance(up, back);
    // Closing the controls drops the user's zoom, and the requested distance is back without the
    // advisor setting it again.
    EXPECT_EQ(8.0, back);
}

TEST_F(CameraManagerTest, ViewNameOfTwentyOneCharactersIsRefused)
{
    EXPECT_EQ(std::u16string(u"UserCam+"), manager->userCameraViewName());
    manager->setUserCameraViewName(u"Chase");
    EXPECT_EQ(std::u16string(u"Chase"), manager->userCameraViewName());
    manager->setUserCameraViewName(u"abcdefghijklmnopqrstu");
    // A name that is too long is not cut short; the one set before stays.
    EXPECT_EQ(std::u16string(u"Chase"), manager->userCameraViewName());
    // Null brings back the initial name.
    manager->setUserCameraViewName(nullptr);
    EXPECT_EQ(std::u16string(u"UserCam+"), manager->userCameraViewName());
}

TEST_F(CameraManagerTest, FirstPersonPutsTheSubjectTenUnitsAhead)
{
    manager->setUserCameraControlsAllowed(true);
    PixCameraAdvisable* camera = manager->cameraAdvisable();
    camera->setSubjectOri(nullptr, FastOri::identity());
    camera->setSubjectPos(nullptr, Triple(1, 2, 3));
    manager->clickUserButton(CameraButtonFirstPerson);
    // Identity orientation: up is y, back is z.
    const Triple s = manager->subjectPos();
    // From the requested (1, 2, 3) the subject moves 1 along up and 10 against back: y is 2 + 1 =
    // 3 and z is 3 - 10 = -7.
    EXPECT_EQ(1.0, s.x());
    EXPECT_EQ(3.0, s.y());
    EXPECT_EQ(-7.0, s.z());
    camera->setSubjectPos(nullptr, Triple(0, 0, 0));
    // The shift is applied to later requests as well: 0 - 10 = -10.
    EXPECT_EQ(-10.0, manager->subjectPos().z());
    double up = 0, back = 0;
    manager->upBackDistance(up, back);
    EXPECT_EQ(0.0, up);
    // The 10 back cancels the 10 ahead, which leaves the camera at the requested subject, raised
    // by the 1 along up.
    EXPECT_EQ(10.0, back);
}

// The angle (degrees) of the turn between two orientations.
double TurnBetween(const FastOri& a, const FastOri& b)
{
    FastOri ac, rel;
    FastOri::invert(a, &ac);
    // The turn that leads from the first orientation to the second, got by undoing the first.
    FastOri::apply(b, ac, &rel);
    const double v = std::sqrt(double(rel.x) * rel.x + double(rel.y) * rel.y + double(rel.z) * rel.z);
    // A quaternion and its negative are the same turn, so the absolute w keeps the result within 0
    // to 180. The sign is lost: left and right turns of 30 both give 30, from sin 15 = 0.259 and
    // cos 15 = 0.966.
    return 2.0 * std::atan2(v, std::fabs(double(rel.w))) * 180.0 / M_PI;
}

void ExpectNearTriple(const Triple& expected, const Triple& actual)
{
    EXPECT_NEAR(expected.x(), actual.x(), 1e-6);
    EXPECT_NEAR(expected.y(), actual.y(), 1e-6);
    EXPECT_NEAR(expected.z(), actual.z(), 1e-6);
}

// The third-person views and the turn buttons set the subject's orientation from the requested
// one, turned about its up axis by the heading offset; "Tight" and "Loose" step the position
// pull by 0.05 within (0.01, 0.99).
TEST_F(CameraManagerTest, ThirdPersonViewsTurnButtonsAndTightnessSteps)
{
    manager->setUserCameraControlsAllowed(true);
    PixCameraAdvisable* camera = manager->cameraAdvisable();
    const FastOri requested = FastOri::identity();
    camera->setSubjectOri(nullptr, requested);
    camera->setSubjectPos(nullptr, Triple(1, 2, 3));
    camera->setFocusPullTightness(nullptr, 0.3);
    camera->setPositionPullTightness(nullptr, 0.5);
    // A turn about the subject's own up axis leaves this vector at (0, 1, 0), which the angle
    // alone would not show.
    auto upOfSubject = [&] {
        Triple r, u, b;
        manager->subjectOri().rightUpBackward(&r, &u, &b);
        return u;
    };
    auto upBack = [&] {
        double up = 0, back = 0;
        manager->upBackDistance(up, back);
        return std::vector<double>{up, back};
    };

    manager->clickUserButton(CameraButtonFirstPerson);
    manager->step();
    // First person uses its own pull of 0.9 in place of the requested 0.5. The front view below
    // must bring the requested pulls back.
    EXPECT_DOUBLE_EQ(manager->positionPullTightness(), 0.9);
    manager->clickUserButton(CameraButtonThirdPersonFront);
    manager->step();
    EXPECT_EQ(upBack(), (std::vector<double>{0, 3}));
    EXPECT_EQ(manager->subjectPos().z(), 3.0) << "the requested subject position, not the first-person one";
    EXPECT_DOUBLE_EQ(manager->focusPullTightness(), 0.3);
    EXPECT_DOUBLE_EQ(manager->positionPullTightness(), 0.5);
    EXPECT_NEAR(TurnBetween(requested, manager->subjectOri()), 180.0, 1e-3);
    ExpectNearTriple(Triple(0, 1, 0), upOfSubject());
    // The offset stays on: an advisor's orientation is turned too.
    camera->setSubjectOri(nullptr, requested);
    EXPECT_NEAR(TurnBetween(requested, manager->subjectOri()), 180.0, 1e-3);

    manager->clickUserButton(CameraButtonThirdPersonTop);
    EXPECT_EQ(upBack(), (std::vector<double>{10, 0.1}));
    camera->setSubjectOri(nullptr, requested);
    EXPECT_NEAR(TurnBetween(requested, manager->subjectOri()), 0.0, 1e-3) << "the offset is off";

    // The turn buttons start from zero angles when the offset is off.
    struct Turn
    {
        CameraUserButton button;
        double expected;
    };
    // The angles add up from press to press: 30, then 60, then back to 30 with one press to the
    // right.
    for (const Turn& t : {Turn{CameraButtonRotateLeft, 30.0}, Turn{CameraButtonRotateLeft, 60.0},
                          Turn{CameraButtonRotateRight, 30.0}}) {
        manager->clickUserButton(t.button);
        EXPECT_NEAR(TurnBetween(requested, manager->subjectOri()), t.expected, 1e-3);
        ExpectNearTriple(Triple(0, 1, 0), upOfSubject());
    }
    // The top view switches the offset off while 30 degrees are still in it, so the next press
    // shows whether the old angle was kept.
    manager->clickUserButton(CameraButtonThirdPersonTop);
    manager->clickUserButton(CameraButtonRotateRight);
    EXPECT_NEAR(TurnBetween(requested, manager->subjectOri()), 30.0, 1e-3) << "not 30 - 30";

    // From the requested 0.5: up by 0.05 while below 0.99, so it stops at 0.95.
    for (int i = 0; i < 20; ++i) {
        manager->clickUserButton(CameraButtonTight);
        manager->step();
    }
    // Nine presses lead from 0.5 to 0.95. The other eleven would reach 1.0 and change nothing.
    EXPECT_NEAR(manager->positionPullTightness(), 0.95, 1e-9);
    // Down by 0.05 while above 0.01, so it stops at 0.05.
    for (int i = 0; i < 30; ++i) {
        manager->clickUserButton(CameraButtonLoose);
        manager->step();
    }
    // Eighteen presses lead from 0.95 to 0.05, and the remaining twelve would reach 0.
    EXPECT_NEAR(manager->positionPullTightness(), 0.05, 1e-9);
}

TEST_F(CameraManagerTest, LookAroundTurnsTheViewThenSwingsBackByHalves)
{
    PixAnimoCam* cam = manager->animoCam();
    // The camera stands at y -5 and looks at the origin, so the view runs along y with z as up,
    // and a yaw turns it sideways without tilting.
    manager->cameraAdvisable()->setUp(nullptr, Triple(0, 0, 1));
    manager->cameraAdvisable()->setCameraMode(nullptr, CameraModeFixed);
    manager->cameraAdvisable()->setPos(nullptr, Triple(0, -5, 0));
    manager->cameraAdvisable()->setFocusPos(nullptr, Triple(0, 0, 0));

    // The yaw slider as the part describes it, driven by the same force: the reference.
    SingleBall* reference = NewSingleBall();
    reference->setDamping(0.3);
    reference->setMass(1.0);
    reference->setLowerLimit(-135.0);
    reference->setUpperLimit(135.0);
    reference->setRunMode(RunModeOperating);

    PixCameraLookAroundTool* tool = manager->dragInput();
    tool->beginLookAround();
    UiEvent motion;
    motion.type = UiEventTypeMouseDelta;
    motion.value0 = 20; // horizontal only
    tool->lookAroundEventSink()->onUiEvent(motion);
    UiEvent other;
    other.type = UiEventTypeMousePositionChange;
    other.value0 = 50;
    // Its 50 is not added to the reference, so if the sink took this event the angles below would
    // disagree.
    tool->lookAroundEventSink()->onUiEvent(other); // ignored
    // The same force the drag should give the yaw slider: 20 times -40, or -800.
    reference->addForce(20 * -40.0);
    double yaw = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Both are stepped once per round. Any extra step on one side would make the angles drift
        // apart.
        manager->step();
        reference->step();
        yaw = reference->position();
        // The yaw is compared by size because TurnBetween has no sign. The limits of 135 keep it
        // below 180, where that measure would fold back.
        EXPECT_NEAR(std::fabs(yaw), TurnBetween(cam->oriWithoutOffset(), cam->ori()), 1e-3);
    }
    // Makes the release worth testing: from more than 1 degree it takes at least ten halvings to
    // get within 0.001, which the count of more than 8 below relies on.
    ASSERT_GT(std::fabs(yaw), 1.0);
    reference->deleteMe();

    // Released: the offset halves at every step until within 0.001, then it is gone.
    tool->endLookAround();
    int steps = 0;
    while (std::fabs(yaw) > 0.001) {
        yaw /= 2.0;
        manager->step();
        ++steps;
        EXPECT_NEAR(std::fabs(yaw), TurnBetween(cam->oriWithoutOffset(), cam->ori()), 1e-3);
    }
    EXPECT_GT(steps, 8);
    manager->step();
    const FastOri plain = cam->oriWithoutOffset(), shown = cam->ori();
    // Compared exactly, since the offset must be gone and not just too small for the tolerance
    // used above.
    EXPECT_EQ(plain.x, shown.x);
    EXPECT_EQ(plain.y, shown.y);
    EXPECT_EQ(plain.z, shown.z);
    EXPECT_EQ(plain.w, shown.w);
}

} // namespace
