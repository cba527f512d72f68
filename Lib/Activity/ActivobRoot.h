// An activity zone as its carrier (an obstacle) holds it: one object that is a part of the
// obstacle, its editable configuration ("Activob"), the zone avatars ask and the teleport
// destination of its arrival point. On the source of truth it judges the requests of the copies,
// keeps the participants and the conversation; on a copy it carries out the decisions that concern
// the local pilot. It steps with its host, sends its changed configuration and keeps its timers on
// the environment's event queue.
//
//     PoxActivobRoot* root = NewActivobRoot();
//     root->setWob(cvp);                      // the obstacle's host link
//     root->setCodeBase(133);
//     cvp->subthobMan()->addSubthob(root->subthob());
//     root->resetPropertiesToDefaults(&position);
//     root->setInteractionBase(150);
//     root->setPlacement(position, layer, front, up);
//     root->setEnabled(true);
//     ...
//     root->deleteMe();
#pragma once

#include "Activity/ActivobEntryGeometry.h"
#include "Activity/ActivobRootDasp.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class ContentVp1;
class PixActivityZone;
class PixEditableObject;
class PixPermChecker;
class PixSubthob;
class PixTeleportServiceTeleportDestProvider;
struct EdpropPosOrDel;

class PoxActivobRoot
{
public:
    static constexpr s64 GroupRetryMinSteps = 30;
    static constexpr s64 GroupRetryMaxSteps = 432000;

    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Cancels its timers and requests and frees the root.
    virtual void deleteMe() = 0;

    // Reads the optional services from the environment.
    virtual void connectServices() = 0;
    virtual PixSubthob* subthob() = 0;
    virtual PixEditableObject* editableObject() = 0;
    // Null until the entry areas are ready (placed, with explicit positions or a model).
    virtual PixActivityZone* activityZone() = 0;
    virtual PixTeleportServiceTeleportDestProvider* teleportDestProvider() = 0;
    // The zone's permission advice: its advisors' opinions combined (0 deny, 1 allow, 2 none). The
    // carrier's zone asks it first at every permission check ("PixPermChecker").
    virtual PixPermChecker* permissionAdvice() = 0;
    // Appends an advisor (asked in the order added); removes the first entry holding one.
    virtual void addPermissionAdvisor(PixPermChecker* advisor) = 0;
    virtual void removePermissionAdvisor(PixPermChecker* advisor) = 0;

    // The carrier's host link; its host entry tells whether the object is on a connected host and
    // the host's id.
    virtual void setWob(ContentVp1* cvp) = 0;
    // The first interaction number of the entry areas.
    virtual void setInteractionBase(u8 base) = 0;
    // On the source of truth: every property to its default.
    virtual void resetPropertiesToDefaults(EdpropPosOrDel* position) = 0;
    virtual void setPlacement(const Triple& position, u32 layer, const Triple& front, const Triple& up) = 0;
    // The named nodes of the carrier's model in world coordinates (an empty lookup: no model); not
    // taken while explicit positions are set.
    virtual void setSkeleton(ActivobNodeLookup nodes) = 0;
    virtual void setExplicitPositions(const ActivobPoints& points) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setExitOptionAllowed(u32 allowed) = 0;
    virtual void setInfoOptionAllowed(u32 allowed) = 0;
    virtual void setOwnerDoid(u64 doid) = 0;
    virtual void setHostId64(u64 id) = 0;
    // Record codes are the component number shifted left by 8 plus the member selector.
    virtual void setCodeBase(u32 componentNumber) = 0;

    // A configuration record from the source of truth, digested at the next step.
    virtual void warehouseDasp(const ActivobRootDasp& dasp) = 0;
    // A request of the copy whose authenticated avatar is sender (on the source of truth only).
    virtual void receiveDeve(u64 sender, const ActivobRootDeve& deve) = 0;
    // A decision of the source of truth (on a copy on a connected host).
    virtual void receiveDanim(const ActivobRootDanim& danim) = 0;

    // --- state for the carrier and the tests ---
    virtual bool enabled() = 0;
    virtual u32 diraType() = 0;
    virtual bool hostConnected() = 0;
    virtual u32 hostId() = 0;
    // The world step of the next group retry (0: none) and its delay in steps.
    virtual s64 groupRetryStep() = 0;
    virtual s64 groupRetryDelay() = 0;
    virtual const ActivobRootDasp& state() = 0;
    virtual size_t participantCount() = 0;
    virtual bool inGracePeriod() = 0;
    // Whether the timer of that name is scheduled: "startupGrace", "eventParticipantPoll",
    // "voucherCheck", "conversationSync", "sectorSweep".
    virtual bool timerScheduled(const char* name) = 0;

protected:
    ~PoxActivobRoot() = default;
};

// Made in run mode 2 (frozen); null when it cannot be made.
PoxActivobRoot* NewActivobRoot();
