// The experience a game piece hosts (a bench, a hot tub) as the piece drives it, the piece's face
// that the experience calls, and the factory the piece makes experiences with.
#pragma once

#include "GameKit/PixGamePieceControl.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiTbufSink;
class PixCameraAdvisorManager;
class PixEnvironment;
class PixExperienceControls;
class PixGameKitFramework;
class PixObstacleDiraBase;
class PixSom;
class PixSubthob;
class PixSubthobUser;

// The piece's face given to its experience. The operations keep their slot order.
class PixExperienceHost
{
public:
    virtual StringId experienceScriptName() = 0;
    virtual bool experienceHostQuery() = 0;
    // A further component id from the kit's allocator; 255 when none is left (the source of truth
    // then schedules the piece's deletion).
    virtual u8 allocateExperienceComponentId() = 0;
    virtual void releaseExperienceComponentId(u8 id) = 0;
    virtual u64 ownerDoid() = 0;
    virtual void addPendingLink(u32 link, u64 doid) = 0;
    virtual void releasePendingLink(u32 link, u64 doid) = 0;

protected:
    ~PixExperienceHost() = default;
};

// A hosted experience. The piece calls it only inside the experience's own domain.
class PixGamePieceExperience
{
public:
    // Where the experience lives: the piece's kit (its pilot, messages, compass and environment)
    // and the kit's host record (its clock, the avatars' presences and the sinks its records
    // leave through; null: its records go nowhere).
    virtual void setKit(PixGameKitFramework* kit, PixObstacleDiraBase* kitRecord) = 0;
    virtual void setHostDoid(u64 doid) = 0;
    virtual void setComponentId(u8 id) = 0;
    virtual void setHost(PixExperienceHost* host) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setModel(PixSom* model) = 0;
    virtual void setPosition(const Triple& position) = 0;
    virtual void setOrientation(const FastOri& orientation) = 0;
    virtual void setHeading(double degrees) = 0;
    virtual void setRecordCode(u32 code) = 0;
    virtual void setHostParentId(u64 id) = 0;
    virtual void setFlags(u32 flags) = 0;
    virtual void setPoid(u64 poid, const WChar* path) = 0;
    virtual void setAttachment(void* attachment) = 0;
    // The view's camera advisors through which it takes the view of a seated pilot (null: none).
    virtual void setCameraService(PixCameraAdvisorManager* advisors) = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void step() = 0;
    // Its pending state records into the sink now.
    virtual void flushState(PiTbufSink* sink) = 0;
    // A state record from the source of truth, or a request to it from an authenticated
    // requester, in the experience's wire form (its member code first).
    virtual void receiveState(const u8* bytes, u32 length) = 0;
    virtual void receiveEvent(u64 requester, const u8* bytes, u32 length) = 0;
    virtual void* getInterface(const StringId& name, s32 componentId) = 0;
    // Its part face and its controller's controls.
    virtual PixSubthob* experienceInfo() = 0;
    virtual PixExperienceControls* experienceControls() = 0;
    // Ends the experience; the face is gone afterwards.
    virtual void releaseExperience() = 0;
    // The listener the experience reports the emotions it plays to (null: none).
    virtual void setEmotionListener(PixGamePieceEmotionListener* listener) = 0;
    // What piece controllers ask of the avatars in its slots, as PixControlledPieceExperience.
    virtual void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b, int fadeIn,
                             s64 c, s64 duration, s64 d, s64 hold, float speed, float weight, bool loop) = 0;
    virtual bool avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation) = 0;
    virtual StringId avatarLooksName(u32 slot) = 0;
    // The doid of the avatar in the slot; 0 when it is empty or there is no such slot.
    virtual u64 avatarInSlot(u32 slot) = 0;

protected:
    ~PixGamePieceExperience() = default;
};

// Makes an experience, inside the domain it is to live in; null when it cannot.
using GamePieceExperienceFactory = PixGamePieceExperience* (*)();
// The factory pieces make their experiences with (null: pieces host none). Returns the previous one.
GamePieceExperienceFactory SetGamePieceExperienceFactory(GamePieceExperienceFactory factory);
