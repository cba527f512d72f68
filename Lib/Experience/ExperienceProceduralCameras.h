// The procedural cameras of the experiences: the intimate camera frames two seated avatars face
// to face; the avatar head camera looks out from the pilot's avatar.
#pragma once

#include "Experience/PixExperienceCamera.h"
#include "Fid/Fid.h"

// Serves as both the experience's camera and the advisor that an advisable camera is driven by. It
// holds plain pointers to the geometry, user and camera and deletes none of them; release()
// deletes the object itself.
class ExperienceIntimateCam final : public PixExperienceCamera, public PixCameraAdvisor
{
public:
    // The values are the indexes setNthArgument receives, 0 for Tightness through 5 for RightSlot,
    // so reordering them changes what callers set.
    enum Argument { Tightness, ZoomDistanceFactor, Fov, UiType, LeftSlot, RightSlot };
    // Distance a head may move from its smoothed position before that position is pulled along.
    static constexpr double HeadLag = 0.05;
    static constexpr double HeadRaise = 0.7;
    // Share of the remaining gap closed per step, for both focus and distance. A gap of 1.0
    // becomes 0.92, then about 0.85; the pace follows the step count, not elapsed time.
    static constexpr double Follow = 0.08;
    static constexpr double DistanceMinimum = 0.7;
    static constexpr double DistanceBack = 0.4;

    ExperienceIntimateCam();

    // PixExperienceCamera.
    void setSlotGeometry(PixExperienceSlotGeometry* geometry) override { geometry_ = geometry; }
    void setCameraUser(PixCameraAdvisor* user) override { user_ = user; }
    void setNthArgument(u32 index, double value) override;
    void setNthArgument(u32 index, const WChar* text) override;
    void step() override;
    PixCameraAdvisor* cameraFace() override { return this; }
    int uiType() override { return uiType_; }
    void release() override { delete this; }

    // PixCameraAdvisor.
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    const WChar* cameraViewName(int) override { return u"Intimate Camera"; }

    double tightness() const { return tightness_; }
    double fov() const { return fov_; }
    double zoom() const { return zoom_; }
    int leftSlot() const { return leftSlot_; }
    int rightSlot() const { return rightSlot_; }
    const Triple& position() const { return position_; }
    const Triple& focus() const { return focus_; }
    double distance() const { return distance_; }

private:
    bool head(int slot, const WChar* node, Triple* out);
    // The identity given with every camera call: the user set from outside, or this object when
    // there is none.
    PixCameraAdvisor* user() { return user_ ? user_ : this; }

    // Counts completed steps since control started; a step that cannot locate a head returns
    // before counting, so the snap to the targets waits for the first one that can.
    int steps_ = 0;
    Triple position_{0, 0, 0};
    double tightness_ = 0.1;
    double fov_ = 70.0;
    int uiType_ = 1;
    int leftSlot_ = 0;
    int rightSlot_ = 1;
    // Smoothed head positions, carried from step to step along with focus_ and distance_.
    Triple left_{0, 0, 0};
    Triple right_{0, 0, 0};
    Triple focus_{0, 0, 0};
    Triple midpoint_{0, 0, 0};
    FastOri orientation_{0, 0, 0, 1};
    // Sampled from the geometry when control starts and not refreshed by later steps.
    Triple up_{0, 0, 1};
    double distance_ = 0.0;
    // Derived from fov_ and must change with it; 2.0 is the value for the default 70 degrees.
    double zoom_ = 2.0;
    PixExperienceSlotGeometry* geometry_ = nullptr;
    PixCameraAdvisor* user_ = nullptr;
    PixCameraAdvisable* advisable_ = nullptr;
};

// Keeps a pointer to the pilot's avatar between steps, and so watches that avatar's domain in
// order to drop the pointer when the domain ends.
class ExperienceAvatarHeadCam final : public PixExperienceCamera,
                                      public PixCameraAdvisor,
                                      private FidTerminationWatch::Context
{
public:
    ExperienceAvatarHeadCam() = default;
    // Ends the watch so that no termination notice is directed at a destroyed object.
    ~ExperienceAvatarHeadCam() { avatarWatch_.watch(nullptr); }
    // The watch refers back to this object as its context, so a copy could not simply take it
    // over.
    ExperienceAvatarHeadCam(const ExperienceAvatarHeadCam&) = delete;
    ExperienceAvatarHeadCam& operator=(const ExperienceAvatarHeadCam&) = delete;

    // PixExperienceCamera.
    void setSlotGeometry(PixExperienceSlotGeometry* geometry) override { geometry_ = geometry; }
    void setCameraUser(PixCameraAdvisor* user) override { user_ = user; }
    void setNthArgument(u32 index, double value) override;
    void setNthArgument(u32 index, const WChar* text) override;
    void step() override;
    PixCameraAdvisor* cameraFace() override { return this; }
    int uiType() override { return 0; }
    void release() override { delete this; }

    // PixCameraAdvisor.
    void startControllingCamera(PixCameraAdvisable* camera, int) override { advisable_ = camera; }
    void stopControllingCamera(PixCameraAdvisable*, int) override
    {
        advisable_ = nullptr;
        // The next session's first step then asks the geometry for the pilot's avatar again, which
        // matters if the pilot has changed in between.
        forgetAvatar();
    }
    const WChar* cameraViewName(int) override { return u"Avatar Head Camera"; }

    bool hide() const { return hide_; }
    double fov() const { return fov_; }
    const Triple& offset() const { return offset_; }

private:
    PixCameraAdvisor* user() { return user_ ? user_ : this; }
    // The watched avatar's domain ended.
    void onWatchedFidTerminated() override { avatar_ = nullptr; }
    void forgetAvatar()
    {
        avatarWatch_.watch(nullptr);
        avatar_ = nullptr;
    }

    // Null until a step finds the pilot's avatar, and null again once control stops or the
    // avatar's domain ends.
    PiWobAvatar* avatar_ = nullptr;
    FidTerminationWatch avatarWatch_;
    PixExperienceSlotGeometry* geometry_ = nullptr;
    PixCameraAdvisor* user_ = nullptr;
    PixCameraAdvisable* advisable_ = nullptr;
    bool hide_ = false;
    double fov_ = 45.0;
    Triple offset_{0, 0, 0};
};
