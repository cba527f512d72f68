// The mood icon clouds of one emotion instance: up to five clouds, one new icon per step from the
// cloud that has waited longest, the live icons stepped and dropped once done.
#pragma once

#include "Emotion/PixMoodicloudGroup.h"
#include "Moodicon/Moodicon.h"
#include "Particle/ParticleManager.h"
#include "Viewer/PixViewer.h"

#include <string>
#include <vector>

class PiFxAnimatedTexture;
class PiFxSparklingTrails;

constexpr int MoodicloudSlots = 5;

struct MoodicloudSlot
{
    bool active = false;
    bool released = false;
    EmotionMoodicloudData data{};
    u64 lastCreationStep = 0;
    u64 releaseStep = 0;
    u32 cloudDuration = 0;
    int launchControlPoint = -1;
    Triple destination{0, 0, 0};
    int liveMoodicons = 0;
};

struct MoodiconStruct
{
    bool inUse = false;
    PixMoodicon* moodicon = nullptr;
    ViewerSubviewableDescNode record;
    int cloud = -1;
    // Registered with the label highlights (null: not registered).
    PiWobInteractable* clickable = nullptr;
    // The movie the icon shows ("Moodicon/<name>"; empty: none) and its callback registered with
    // the movie service (null: none).
    std::u16string movie;
    PiMovieCallback* movieCallback = nullptr;
};

// The effect objects a group makes (replaceable for tests).
struct MoodiconEffectMakers
{
    PiFxSparklingTrails* (*sparkleTrails)() = nullptr;
    PiFxAnimatedTexture* (*billboard)() = nullptr;
};

class MoodicloudGroup final : public PixMoodicloudGroup, public PixMoodiconHost
{
public:
    MoodicloudGroup();
    ~MoodicloudGroup();
    MoodicloudGroup(const MoodicloudGroup&) = delete;
    MoodicloudGroup& operator=(const MoodicloudGroup&) = delete;

    void setEffectMakers(const MoodiconEffectMakers& makers) { makers_ = makers; }

    // --- PixMoodicloudGroup ---
    void setRenderRecord(ViewerSubviewableDescNode* record) override;
    void setRenderContext(const RenderSettingsBlock& context) override { context_ = context; }
    void setSkeleton(PixSkeletonControlPoints* skeleton) override;
    void setMaxMoodicons(u32 count) override;
    void setSparkleTrailSize(u32 bytes) override { sparkleBytes_ = bytes; }
    void setCompass(PixRovivCompass* compass) override { compass_ = compass; }
    void setSoundManager(PixSoundManager3* sounds) override { sounds_ = sounds; }
    void setUser(PixMoodicloudGroupUser* user) override { user_ = user; }
    int launchMoodicloud(const EmotionMoodicloudData& record, PixSkeletonControlPoints* target) override;
    void releaseMoodicloud(int id, u64 step) override;
    bool moodicloudReleased(int id) override;
    void stopMoodicloud(int id) override;
    void step(u64 step) override;
    void deleteMe() override { delete this; }

    // --- PixMoodiconHost ---
    PixRovivCompass* compass() override { return compass_; }
    PixSoundManager3* soundManager() override { return sounds_; }
    u32 startSparkleTrail(const Triple& point, const Triple& direction) override;
    void endSparkleTrail(u32 id) override;
    void moveSparkleTrail(u32 id, const Triple& point) override;

    const MoodicloudSlot& cloud(int id) const { return slots_[id]; }
    const std::vector<MoodiconStruct>& moodicons() const { return table_; }
    PiFxSparklingTrails* sparkleTrails() const { return sparkles_; }

private:
    void makeMoodicon(int cloud, u64 step);
    void startMovie(MoodiconStruct* entry, const std::u16string& texture, const Triple& position);
    void stepMoodicon(MoodiconStruct* entry);
    PixTexMovieManager* movies() const;
    double currentTime() const;
    void freeEntry(MoodiconStruct* entry);
    void clearTable();

    MoodicloudSlot slots_[MoodicloudSlots];
    std::vector<MoodiconStruct> table_;
    ViewerSubviewableDescNode* record_ = nullptr;
    RenderSettingsBlock context_;
    PixSkeletonControlPoints* skeleton_ = nullptr;
    int head_ = -1;
    PixRovivCompass* compass_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    PixMoodicloudGroupUser* user_ = nullptr;
    u32 sparkleBytes_ = 0;
    PiFxSparklingTrails* sparkles_ = nullptr;
    ViewerSubviewableDescNode sparkleRecord_;
    std::vector<ParticleEmitterHandle> trails_;  // id - 1
    MoodiconEffectMakers makers_;
};

// A new group, owned by the caller (deleteMe).
PixMoodicloudGroup* NewMoodicloudGroup();
