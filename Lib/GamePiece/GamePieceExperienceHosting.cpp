// The experience a piece hosts: made in a domain of its own with a heap of 1 MiB, given component
// ids from the kit's allocator, placed, stepped and ended with the piece. Every call into it runs
// guarded inside its domain; a fault there ends that domain only.
#include "Env/PixEnvironment.h"
#include "Fid/FidExceptFilter.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GamePiece/GamePiece1.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/MathGeometry.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Roviv/RovivSingleBall.h"

#include <algorithm>
#include <cmath>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u8 kNoId = 255;
constexpr unsigned kExperienceHeap = 1048576;
constexpr double kCompassDistance = 5900000;
constexpr u32 kSob = 1;
constexpr int kOperating = 3;
constexpr int kNotOperating = 1;
// The kit's member code of its pieces' experience records, and the first code of a piece's own.
constexpr u32 kExperienceMember = 130;
constexpr u32 kFirstExperienceCode = 144;
// Selects the two middle bytes of a record code, those that hold the member code and the piece's
// slot; the low byte is ignored.
constexpr u32 kExperienceCodeMask = 0xFFFF00;

GamePieceExperienceFactory sExperienceFactory = nullptr;

double NormalizeAngle(double degrees)
{
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90, -270 becomes 90, and 540 becomes 180 and stays there.
    double h = std::fmod(degrees, 360.0);
    if (h > 180.0)
        h -= 360.0;
    else if (h < -180.0)
        h += 360.0;
    return h;
}

}  // namespace

GamePieceExperienceFactory SetGamePieceExperienceFactory(GamePieceExperienceFactory factory)
{
    // Returned so that a caller can put the earlier factory back.
    GamePieceExperienceFactory previous = sExperienceFactory;
    sExperienceFactory = factory;
    return previous;
}

bool GamePiece1::ownsComponentId(u8 id) const
{
    // experienceComponentId_ holds this same value while there is no experience, so without the
    // test "no id" would count as owned.
    if (id == kNoId)
        return false;
    return id == experienceComponentId_ || std::find(experienceIds_.begin(), experienceIds_.end(), id) != experienceIds_.end();
}

// The experience asks from inside its own domain: what the piece and the kit keep of it is allocated
// in the piece's domain, which outlives the experience's.
u8 GamePiece1::allocateExperienceComponentId()
{
    FidInnerScope inside(this);
    const u8 id = kit_->allocatePieceIndex();
    if (id != kNoId) {
        // Remembered so that destroyExperience can give back whatever the experience has not
        // returned by then.
        experienceIds_.push_back(id);
        return id;
    }
    if (diraType_ == kSob)
        kit_->scheduleDeletePiece(componentId_);
    return kNoId;
}

void GamePiece1::releaseExperienceComponentId(u8 id)
{
    if (id == kNoId)
        return;
    FidInnerScope inside(this);
    // An id the experience no longer holds is not given back twice.
    auto it = std::find(experienceIds_.begin(), experienceIds_.end(), id);
    if (it == experienceIds_.end())
        return;
    experienceIds_.erase(it);
    kit_->releasePieceIndex(id);
}

u64 GamePiece1::ownerDoid()
{
    return kit_ ? kit_->ownerDoid() : 0;
}

void GamePiece1::addPendingLink(u32 link, u64 doid)
{
    FidInnerScope inside(this);
    kit_->addPendingLink(link, doid);
}

void GamePiece1::releasePendingLink(u32 link, u64 doid)
{
    FidInnerScope inside(this);
    kit_->releasePendingLink(link, doid);
}

void GamePiece1::setDiraType(u32 type)
{
    // Stored first, then passed on: a running experience learns of the change now, and one made
    // later gets the stored value from createExperience. setHostParentId, setPoid and
    // setExperienceAttachment work the same way.
    diraType_ = type;
    inExperience([&](PixGamePieceExperience* e) { e->setDiraType(type); });
}

void GamePiece1::setHostParentId(u64 id)
{
    hostParentId_ = id;
    inExperience([&](PixGamePieceExperience* e) { e->setHostParentId(id); });
}

void GamePiece1::setPoid(u64 poid)
{
    if (poid == poid_)
        return;
    poid_ = poid;
    inExperience([&](PixGamePieceExperience* e) { e->setPoid(poid, u"/p_gamekit"); });
}

void GamePiece1::setExperienceAttachment(void* attachment)
{
    attachment_ = attachment;
    inExperience([&](PixGamePieceExperience* e) { e->setAttachment(attachment); });
}

void GamePiece1::createExperience()
{
    // Returning here leaves experienceDone_ unset, so a call made before the model is loaded or
    // the kit is known can simply be repeated.
    if (experienceDone_ || experienceScript_.isNull() || !modelLoaded_ || experience_ || !kit_ || !sExperienceFactory)
        return;
    FidInnerScope inside(this);
    experienceComponentId_ = kit_->allocatePieceIndex();
    if (experienceComponentId_ == kNoId) {
        // Running out of ids is final for this piece; without the mark each later call would ask,
        // log and send the message again.
        experienceDone_ = true;
        if (diraType_ != kSob) {
            ZLOG(sLog, 2, u"tag=a0068422 We could not get get a presence ID for the experience framework.\n");
            return;
        }
        kit_->scheduleDeletePiece(componentId_);
        PixSysMesgSender* sender = kit_->sysMesgSender();
        if (deployer_ != 0 && sender)
            sender->sendSysMesg(deployer_, 2, u"Item retrieved, too many seats deployed in this area.");
        else
            ZLOG(sLog, 2, u"tag=778f3141 could not inform deployer about picking up piece.\n");
        return;
    }
    {
        FidSystemScope system;
        experienceFid_ = DefaultFidManager_ ? DefaultFidManager_->newFid(kExperienceHeap) : 0;
    }
    if (experienceFid_ == 0) {
        ZLOG(sLog, 2, u"tag=cc850671 %llu unable to create fid for experience framework piece %s",
             static_cast<unsigned long long>(kit_->kitDoid()), pieceClass_.isNull() ? u"" : pieceClass_.chars());
        FidExit();
    }
    // The factory runs with the new domain entered, so that what it allocates lands in the
    // experience's heap and goes when that domain ends.
    void* token = FidPushEntry(experienceFid_);
    experience_ = sExperienceFactory();
    FidPopEntry(token);
    if (!experience_) {
        // With experience_ null this skips the farewell calls, but still ends the new domain,
        // gives back the component id and marks the attempt as done.
        destroyExperience();
        return;
    }
    // Watching starts before the first setter runs, so a domain that ends during setup already
    // clears experience_.
    experienceWatch_.setContext(this);
    experienceWatch_.watch(experience_);

    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    const bool hasPose = posOri(&position, &orientation) == 0;
    double heading = 0;
    // Heading is measured against the compass only when the piece is farther than this from the
    // origin; nearer, or without a pose or compass, it stays 0.
    if (hasPose && position.length() > kCompassDistance) {
        if (auto* compass = static_cast<PixRovivCompass*>(kit_->rovivCompass())) {
            FastOri reference;
            compass->orientationAt(position, &reference);
            double pitch = 0;
            MathRelativePitchHeading(reference, orientation, &pitch, &heading);
            heading = NormalizeAngle(heading);
        }
    }
    // Slots count from component id 16, so componentId_ must not be lower: id 20 is slot 4.
    const u32 slot = componentId_ - 16;
    // Puts the member code, the slot code and a free low byte side by side. With a host member
    // code of 0 and slot 4 this is (130 * 256 + 148) * 256 = 0x829400; a host member code of 1
    // gives 0x839400.
    const u32 recordCode = ((kit_->hostMemberCode() + kExperienceMember) * 256 + kFirstExperienceCode + slot) * 256;
    PixEnvironment* env = kit_->environment();
    const u64 kitDoid = kit_->kitDoid();
    // The pilot here may sit in it: it gets the view's camera advisors from the kit's host.
    PixObstacleHelper* helper = kit_->pilotInZone() ? kit_->hostHelper() : nullptr;
    PixCameraAdvisorManager* cameraAdvisors = helper ? helper->cameraAdvisors() : nullptr;
    if (som_) {
        // The experience's model gets a hold of its own, kept in experienceSom_ so that
        // destroyExperience releases the very object held here even if som_ has changed since.
        som_->holdSom();
        experienceSom_ = som_;
    }
    inExperience([&](PixGamePieceExperience* e) {
        e->setKit(kit_, kitDira_);
        e->setHostDoid(hostDoid_);
        e->setComponentId(experienceComponentId_);
        e->setHost(this);
        e->setEnvironment(env);
        e->setDoid(kitDoid);
        e->setDiraType(diraType_);
        e->setUser(user_);
        e->setModel(experienceSom_);
        // From here experience() answers and stepExperience steps it; kit, host, environment and
        // model have been handed over by then.
        experienceStarted_ = true;
        e->setPosition(position);
        e->setOrientation(orientation);
        e->setHeading(heading);
        e->setRecordCode(recordCode);
        e->setHostParentId(hostParentId_);
        e->setFlags(0);
        e->setPoid(poid_, u"/p_gamekit");
        e->setAttachment(attachment_);
        e->setEmotionListener(emotionListener_);
        if (helper)
            e->setCameraService(cameraAdvisors);
        // Run mode comes before enabling, and destroyExperience undoes the two in the opposite
        // order.
        e->setRunMode(kOperating);
        e->setEnabled(true);
        // Last on purpose: a setup cut short by a fault asks for no replay of states.
        announceExperience_ = true;
    });
}

void GamePiece1::stepExperience()
{
    if (experience_ && experienceStarted_)
        inExperience([](PixGamePieceExperience* e) { e->step(); });
    // Without a kit record or component id the flag stays set and the replay waits for a later
    // step. It is cleared before the replay, so that each new experience asks once.
    if (announceExperience_ && kitDira_ && componentId_ != kNoId) {
        announceExperience_ = false;
        // What the host keeps of this piece's experience reaches the new experience again
        // (through the kit's receiveDasp).
        const u32 slot = componentId_ - 16;
        kitDira_->replayStates(kExperienceCodeMask, (kExperienceMember * 256 + kFirstExperienceCode + slot) * 256);
    }
}

void GamePiece1::flushExperienceState(PiTbufSink* sink)
{
    if (sink)
        inExperience([&](PixGamePieceExperience* e) { e->flushState(sink); });
}

PixSubthob* GamePiece1::experienceInfo()
{
    // Null unless a running experience fills it in. The face belongs to the experience and must
    // not be kept beyond its end.
    PixSubthob* face = nullptr;
    inExperience([&](PixGamePieceExperience* e) { face = e->experienceInfo(); });
    return face;
}

PixExperienceControls* GamePiece1::experienceControls()
{
    PixExperienceControls* controls = nullptr;
    inExperience([&](PixGamePieceExperience* e) { controls = e->experienceControls(); });
    return controls;
}

u64 GamePiece1::avatarInSlot(u32 slot)
{
    u64 avatar = 0;
    inExperience([&](PixGamePieceExperience* e) { avatar = e->avatarInSlot(slot); });
    return avatar;
}

void GamePiece1::receiveExperienceState(const u8* bytes, u32 length)
{
    inExperience([&](PixGamePieceExperience* e) { e->receiveState(bytes, length); });
}

void GamePiece1::receiveExperienceDeve(u64 requester, const u8* bytes, u32 length)
{
    inExperience([&](PixGamePieceExperience* e) { e->receiveEvent(requester, bytes, length); });
}

// Also cleans up after a failed creation and after a domain that ended by itself, so each part is
// tested on its own and cleared once given back. A second call finds nothing left to release.
void GamePiece1::destroyExperience()
{
    if (experience_) {
        PixGamePieceExperience* e = experience_;
        experienceDone_ = true;
        // The watch goes first, so that the end brought about below does not come back through
        // onWatchedFidTerminated as an unexpected one.
        experienceWatch_.watch(nullptr);
        // Guarded, so a fault in these last calls does not keep the domain, ids and model below
        // from being given back.
        FidGuardedCall(e, [&] {
            e->setEnabled(false);
            e->setRunMode(kNotOperating);
            e->releaseExperience();
        });
        experience_ = nullptr;
    }
    if (experienceFid_ != 0) {
        experienceDone_ = true;
        DefaultFidManager_->terminateFid(experienceFid_);
        experienceFid_ = 0;
    }
    if (experienceComponentId_ != kNoId && kit_) {
        kit_->releasePieceIndex(experienceComponentId_);
        experienceComponentId_ = kNoId;
    }
    for (u8 id : experienceIds_)
        kit_->releasePieceIndex(id);
    experienceIds_.clear();
    experienceStarted_ = false;
    // Released only after the domain has been terminated, so the model outlasts the experience
    // that uses it.
    if (experienceSom_) {
        experienceSom_->releaseSom();
        experienceSom_ = nullptr;
    }
}

void GamePiece1::onWatchedFidTerminated()
{
    // The experience's domain ended: its memory is gone. The watch runs while the domain stack is
    // cut; the piece reacts once its own code runs again (experienceCallAbandoned).
    experience_ = nullptr;
    experienceFid_ = 0;
    // experienceDone_ is left as it was: still false, it tells experienceCallAbandoned that the
    // experience ended without destroyExperience. The component ids and the model hold also stay
    // recorded.
    experienceStarted_ = false;
}

void GamePiece1::experienceCallAbandoned()
{
    // Goes on only for an experience that was lost: one still present, one ended through
    // destroyExperience and a piece without an experience script all return here.
    if (experience_ || experienceDone_ || experienceScript_.isNull())
        return;
    ZLOG(sLog, 2, u"%llu GamePiece id %d: its experience ended; restarting\n",
         static_cast<unsigned long long>(kit_ ? kit_->kitDoid() : 0), int(componentId_));
    FidRestart();
}
