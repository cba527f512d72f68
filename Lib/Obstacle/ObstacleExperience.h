// An obstacle's experience: the framework made when the configuration asks for one, registered as
// a part of the obstacle, and the services it takes from the obstacle's environment: its records
// travel under the obstacle's experience code, riders are the avatars' objects found by doid, the
// prop's seat nodes are the joints of model type 0.
#pragma once

#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceServices.h"
#include "Experience/ExperienceSomModel.h"

#include <memory>

class ContentVp1;
class ExperienceScriptLoader;
class PixSom;

// The camera advisors of the viewer the obstacle's environment publishes now; null without a view.
PixCameraAdvisorManager* ObstacleViewCameraAdvisors(ContentVp1* cvp);

class ObstacleExperience final : private PixExperienceLink,
                                 private PixExperienceRiders,
                                 private PixExperienceMessages,
                                 private PixExperienceCameraAdvisorSource
{
public:
    // Makes the framework, configures it as an obstacle does and registers it with the obstacle's
    // part manager, which owns it from then on (a reboot of the manager releases it).
    ObstacleExperience(ContentVp1* cvp, u64 hostAddress, u64 ownerDoid);
    ~ObstacleExperience();
    ObstacleExperience(const ObstacleExperience&) = delete;
    ObstacleExperience& operator=(const ObstacleExperience&) = delete;

    // Null when the part manager refused it.
    ExperienceFramework1* framework() { return framework_; }
    // The prop's model: model type 0 once loaded, or none.
    void setModel(PixSom* som);
    PixSom* model() const { return som_; }
    // The prop's pose and whether it is being carried.
    void place(const Triple& position, const FastOri& orientation, bool carried);

private:
    // PixExperienceLink: the bytes are an obstacle record already (its code first).
    void sendState(const u8* bytes, u32 length) override;
    void sendEvent(const u8* bytes, u32 length) override;
    // PixExperienceRiders.
    PiWobRider* riderOf(u64 doid) override;
    PixChatgroupParticipant* participantOf(u64 doid) override;
    bool avatarPose(u64 doid, Triple* position, FastOri* orientation) override;
    // PixExperienceCameraAdvisorSource: the advisors of the viewer published now, or none.
    PixCameraAdvisorManager* currentCameraAdvisors() override;
    // PixExperienceMessages.
    void sendSystemMessage(u64 doid, const WChar* text) override;
    bool avatarName(u64, WChar*, u32) override { return false; }

    ContentVp1* cvp_;
    PixSom* som_ = nullptr;
    ExperienceFramework1* framework_ = nullptr;
    std::unique_ptr<ExperienceSomModel> model_;
    // The engine of the obstacle's domain (the framework loads during the obstacle's step), made
    // at the first load.
    std::unique_ptr<ExperienceScriptLoader> scripts_;
};
