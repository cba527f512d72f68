/*
 * Gives an obstacle its experience framework and answers that framework's requests. The
 * constructor fills a service table with the provider's clocks, compass and presences and with
 * this object itself, then registers the framework as a part. Afterwards setModel and place push
 * the prop's state in, while the framework calls back to send records and to find avatars and
 * camera advisors. The callbacks reach the world through cvp_, which must therefore outlive this
 * object.
 */
#include "Obstacle/ObstacleExperience.h"

#include "Camera/PixCameraAdvisor.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Experience/ExperienceScriptLoader.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTexts.h"
#include "Tbuf/PoTbuf.h"
#include "Viewer/PixViewer.h"

#include <cstring>

namespace {

constexpr u8 ObstacleExperiencePartId = 129;

// Copies the bytes into a new buffer, so the caller's memory may be reused once this returns. The
// buffer belongs to the caller until a sink accepts it.
PoTbuf* TbufOf(const u8* bytes, u32 length)
{
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(length, TBUF_HERE), bytes, length);
    return t;
}

}  // namespace

ObstacleExperience::ObstacleExperience(ContentVp1* cvp, u64 hostAddress, u64 ownerDoid) : cvp_(cvp)
{
    ExperienceServices s;
    s.clock = cvp->wobClock();
    s.platformClock = cvp->eventTimeClock();
    s.link = this;
    s.riders = this;
    s.messages = this;
    s.pilotDoid = cvp->pilotDoid();
    s.presences = cvp->wobPresenceDirectory();
    s.compass = cvp->rovivCompass();
    // With a view, the experience's cameras take the user's camera through the viewer's advisors,
    // looked up at each use: the viewer may come after the obstacle.
    s.cameraAdvisorSource = this;
    // The loader gets a function instead of an environment, so the environment is looked up when
    // that function is called and not here.
    scripts_ = std::make_unique<ExperienceScriptLoader>([cvp] { return cvp->environment(); });
    s.scripts = scripts_.get();
    framework_ = NewExperienceFramework1();
    framework_->setServices(s);
    framework_->setHostIdentifier(hostAddress);
    framework_->setPartId(ObstacleExperiencePartId);
    framework_->setOwnerDoid(ownerDoid);
    framework_->setRecordCodeBase(ObstacleExperienceCode);
    framework_->setOwnerDoid(ownerDoid);
    // Registration comes last, so the manager receives a part that already has its services and
    // ids. A refused framework has no owner and is released here; the null pointer then makes
    // setModel and place return early.
    if (!cvp->subthobMan()->addSubthob(framework_->subthob())) {
        framework_->releaseSubthob();
        framework_ = nullptr;
    }
}

ObstacleExperience::~ObstacleExperience() = default;

void ObstacleExperience::setModel(PixSom* som)
{
    if (framework_ == nullptr)
        return;
    som_ = som;
    // The framework lets go of the old model before it is freed.
    std::unique_ptr<ExperienceSomModel> old = std::move(model_);
    if (som != nullptr)
        model_ = std::make_unique<ExperienceSomModel>(som);
    // Points the framework at the new model, or at none, while old still holds the previous one,
    // which is destroyed only when the method ends.
    framework_->setModelSource(model_.get());
}

void ObstacleExperience::place(const Triple& position, const FastOri& orientation, bool carried)
{
    if (framework_ == nullptr)
        return;
    const int state = carried ? 3 : 0;
    if (state != framework_->carriedState())
        framework_->setCarriedState(state);
    framework_->setRootPosition(position);
    framework_->setRootOrientation(orientation);
}

void ObstacleExperience::sendState(const u8* bytes, u32 length)
{
    PiDobDaspSink* out = cvp_->daspSender();
    PoTbuf* t = TbufOf(bytes, length);
    // A sink that accepts takes over the buffer. With no sink, or one that returns false, the
    // buffer is still ours and would leak if it were not deleted here.
    if (out == nullptr || !out->takeDasp(t, 0, length))
        t->deleteMe(TBUF_HERE);
}

void ObstacleExperience::sendEvent(const u8* bytes, u32 length)
{
    PiDobDeveSink* out = cvp_->deveSender();
    PoTbuf* t = TbufOf(bytes, length);
    // The host puts the authenticated sender on the event; the doid given here is not trusted.
    if (out == nullptr || !out->takeDeve(0, t, 0, length))
        t->deleteMe(TBUF_HERE);
}

PixCameraAdvisorManager* ObstacleViewCameraAdvisors(ContentVp1* cvp)
{
    // Asked of the environment, not of the content view provider, which keeps what it first found.
    PixEnvironment* env = cvp != nullptr ? cvp->environment() : nullptr;
    PixViewer* viewer = env != nullptr ? GetViewer(env) : nullptr;
    PixCameraAdvisable* view = viewer != nullptr ? viewer->advisableView() : nullptr;
    return view != nullptr ? view->advisorManager() : nullptr;
}

PixCameraAdvisorManager* ObstacleExperience::currentCameraAdvisors()
{
    return ObstacleViewCameraAdvisors(cvp_);
}

PiWobRider* ObstacleExperience::riderOf(u64 doid)
{
    return static_cast<PiWobRider*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobRider>(), -1));
}

PixChatgroupParticipant* ObstacleExperience::participantOf(u64 doid)
{
    return static_cast<PixChatgroupParticipant*>(
        cvp_->interfaceOfDoid(doid, InterfaceStringId<PixChatgroupParticipant>(), -1));
}

bool ObstacleExperience::avatarPose(u64 doid, Triple* position, FastOri* orientation)
{
    PiWobRider* rider = riderOf(doid);
    PiWobPresence* presence = rider != nullptr ? rider->riderPresence() : nullptr;
    // Either a missing rider or a missing presence ends here with position and orientation
    // untouched, so callers must check the result before using them.
    if (presence == nullptr)
        return false;
    *position = presence->presencePosition();
    presence->presenceOrientationAt(static_cast<u64>(cvp_->currentStepNumber()), orientation);
    return true;
}

void ObstacleExperience::sendSystemMessage(u64 doid, const WChar* text)
{
    // The obstacle has no system-message sender; the text is kept in the log.
    ObstacleLog(4, u"Obstacle experience: system message for %llu: %s\n", static_cast<unsigned long long>(doid),
                text != nullptr ? text : u"");
}
