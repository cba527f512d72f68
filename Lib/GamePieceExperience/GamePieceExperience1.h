// A game piece's experience as a real experience framework: the piece's calls mapped onto the
// framework's hosting operations, the piece's host face serving as its script holder, the piece's
// model as its model source, and the framework's emotion reports passed on to the piece's listener.
// The world it lives in comes from the piece's kit and the kit's host record: the clock, the
// avatars' riders and poses, the sinks its records leave through (made in the kit's domain, since
// they outlive the experience's), system messages and names, and the experience script in the
// engine of the experience's own domain.
#pragma once

#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceScriptLoader.h"
#include "Experience/ExperienceSomModel.h"
#include "Experience/ExperienceSlotRelay.h"
#include "GamePiece/GamePieceExperience.h"

#include <memory>

class GamePieceExperience1 final : public PixGamePieceExperience,
                                   public PixExperienceScriptHolder,
                                   public PixExperienceEmotionListener,
                                   private PixExperienceLink,
                                   private PixExperienceRiders,
                                   private PixExperienceMessages
{
public:
    GamePieceExperience1();

    // The system-message type of the experience's messages to avatars.
    static constexpr int MessageType = 2;

    ExperienceFramework1* framework() { return framework_; }
    void* attachment() const { return attachment_; }

    // PixGamePieceExperience.
    void setKit(PixGameKitFramework* kit, PixObstacleDiraBase* kitRecord) override;
    void setHostDoid(u64 doid) override;
    void setComponentId(u8 id) override;
    void setHost(PixExperienceHost* host) override;
    void setEnvironment(PixEnvironment* env) override;
    void setDoid(u64 doid) override;
    void setDiraType(u32 type) override;
    void setUser(PixSubthobUser* user) override;
    void setModel(PixSom* model) override;
    void setPosition(const Triple& position) override;
    void setOrientation(const FastOri& orientation) override;
    void setHeading(double degrees) override;
    void setRecordCode(u32 code) override;
    void setHostParentId(u64 id) override;
    void setFlags(u32 flags) override;
    void setPoid(u64 poid, const WChar* path) override;
    void setAttachment(void* attachment) override;
    void setCameraService(PixCameraAdvisorManager* advisors) override;
    void setRunMode(int mode) override;
    void setEnabled(bool on) override;
    void step() override;
    void flushState(PiTbufSink* sink) override;
    void receiveState(const u8* bytes, u32 length) override;
    void receiveEvent(u64 requester, const u8* bytes, u32 length) override;
    void* getInterface(const StringId& name, s32 componentId) override;
    PixSubthob* experienceInfo() override;
    PixExperienceControls* experienceControls() override;
    void releaseExperience() override;
    void setEmotionListener(PixGamePieceEmotionListener* listener) override;
    void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b, int fadeIn, s64 c,
                     s64 duration, s64 d, s64 hold, float speed, float weight, bool loop) override;
    bool avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation) override;
    StringId avatarLooksName(u32 slot) override;
    u64 avatarInSlot(u32 slot) override;

    // PixExperienceScriptHolder: the piece's host face.
    const WChar* experienceScriptFileName() override;
    bool isAutoChatGroup() override;
    u8 partIdForNewSlot() override;
    u64 hostDoid() override;

    // PixExperienceEmotionListener: the emotion's id is the request id the piece played it under.
    void emotionStarting(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) override;
    void emotionAnnotation(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot,
                           const WChar* annotation) override;
    void emotionStopping(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) override;
    void emotionStopped(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) override;

private:
    ~GamePieceExperience1() = default;

    // PixExperienceLink: the bytes are a record of the kit's host already (every code byte first).
    void sendState(const u8* bytes, u32 length) override;
    void sendEvent(const u8* bytes, u32 length) override;
    void send(PiTbufSink* sink, const u8* bytes, u32 length);
    // PixExperienceRiders: the avatars' objects through the host's presences.
    PiWobRider* riderOf(u64 doid) override;
    bool avatarPose(u64 doid, Triple* position, FastOri* orientation) override;
    PixChatgroupParticipant* participantOf(u64 doid) override;
    void* presenceFace(u64 doid, const WChar* interfaceName);
    // PixExperienceMessages: the kit's sender and its name cache.
    void sendSystemMessage(u64 doid, const WChar* text) override;
    bool avatarName(u64 doid, WChar* out, u32 size) override;

    ExperienceFramework1* framework_;
    PixGameKitFramework* kit_ = nullptr;
    PixObstacleDiraBase* kitRecord_ = nullptr;
    // While a flush runs, the sink its state records go to.
    PiTbufSink* flushSink_ = nullptr;
    ExperienceScriptLoader scripts_;
    PixExperienceHost* host_ = nullptr;
    std::unique_ptr<ExperienceSomModel> model_;
    PixGamePieceEmotionListener* listener_ = nullptr;
    StringId scriptName_;
    void* attachment_ = nullptr;
};

// Makes a piece's experience over a new framework (inside the domain it is to live in).
PixGamePieceExperience* NewGamePieceExperience1();
// Makes the pieces host their experiences as GamePieceExperience1; returns the previous factory.
GamePieceExperienceFactory RegisterGamePieceExperience1();
