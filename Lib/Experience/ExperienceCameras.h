// The cameras an experience's controller places (fixed ones relative to the world, the prop's
// root, a node of its model or a joint of a seated avatar, and procedural ones) and the camera
// sequence of cuts, dollies, delays and wink-outs played one entry per step. While the user's
// avatar sits in the experience the cameras take the user's view as a camera advisor.
#pragma once

#include "Experience/PixExperienceCamera.h"
#include "ZamtaCore/StringId.h"

#include <array>
#include <string>

// Ids 1 to 128 are fixed cameras, 129 to 144 procedural ones, and 0 is none. The first procedural
// id has to follow directly on the fixed range, so the count and that id change together.
constexpr u64 ExperienceFirstFixedCamera = 1;
constexpr u64 ExperienceFixedCameraCount = 128;
constexpr u64 ExperienceFirstProceduralCamera = 129;
constexpr u64 ExperienceProceduralCameraCount = 16;
constexpr double ExperienceFrameworkCameraDefaultMaxVelocity = 10.0;

class ExperienceCameras final : public PixCameraAdvisor
{
public:
    // Counts the end marker, so 63 entries can be played.
    static constexpr int SequenceLength = 64;
    // A dolly has arrived when both the position and the focus are within this distance of theirs.
    static constexpr double DollyArrival = 0.04;
    static constexpr double StartVelocity = 333333344.0;
    static constexpr int AdvisorPriority = 2;
    // End marks the stop as well as every unused entry.
    enum Kind { Delay, Cut, Dolly, WinkOut, WinkIn, End };
    enum Mode { World, OffRoot, OffModel, OffAvatar };
    // The value depends on the kind: a camera id for a cut or dolly, the steps left for a delay,
    // the slot for a wink.
    struct Entry
    {
        int kind = End;
        u64 value = 0;
    };
    // Where a point is anchored. The slot matters only for an avatar, the node only for a model or
    // avatar; in world mode none of these fields is read.
    struct Placement
    {
        int mode = World;
        int slot = 0;
        std::u16string node;
        Triple offset{0, 0, 0};
    };
    // One fixed camera. position and lookAt are world points; the placements say how to derive
    // them again when the prop or avatar moves.
    struct Fixed
    {
        bool allocated = false;
        Triple position{0, 0, 0};
        Triple lookAt{0, 0, 0};
        // In degrees.
        double fov = 45.0;
        // The share of the remaining way covered per step once a dolly has eased in.
        double positionPullTightness = 0.1;
        double focusPullTightness = 0.1;
        double fovTightness = 1.0;
        // How fast the pull approaches its target: 1 is at once, smaller values ease in. It is
        // also passed on to the view.
        double tightnessTightness = 1.0;
        // Distance per unit of the geometry's camera time.
        double maxVelocity = ExperienceFrameworkCameraDefaultMaxVelocity;
        bool nearClipSet = false;
        double nearClipDistance = 0.0;
        // 2 keeps the type of the camera before.
        int uiType = 0;
        StringId name;
        Placement positionPlacement;
        Placement lookAtPlacement;
    };

    explicit ExperienceCameras(PixExperienceSlotGeometry* geometry);
    ~ExperienceCameras();
    // The advisor manager and the procedural cameras hold this object's address, and a copy would
    // release the same cameras twice.
    ExperienceCameras(const ExperienceCameras&) = delete;
    ExperienceCameras& operator=(const ExperienceCameras&) = delete;

    static bool IsFixed(u64 id) { return id >= ExperienceFirstFixedCamera && id < ExperienceFirstFixedCamera + ExperienceFixedCameraCount; }
    static bool IsProcedural(u64 id)
    {
        return id >= ExperienceFirstProceduralCamera && id < ExperienceFirstProceduralCamera + ExperienceProceduralCameraCount;
    }

    // The controls' camera operations.
    void addCameraOffset(u64 id, double x, double y, double z);
    void addCameraLookAtOffset(u64 id, double x, double y, double z);
    void setCameraFov(u64 id, double fov);
    u64 newFixedCamera();
    void setCameraPosOffRoot(u64 id, double x, double y, double z);
    void setCameraPosOffModel(u64 id, const WChar* node, double x, double y, double z);
    void setCameraPosOffAvatar(u64 id, int slot, const WChar* joint, double x, double y, double z);
    void setCameraLookAtPosOffRoot(u64 id, double x, double y, double z);
    void setCameraLookAtPosOffModel(u64 id, const WChar* node, double x, double y, double z);
    void setCameraLookAtPosOffAvatar(u64 id, int slot, const WChar* joint, double x, double y, double z);
    void setCameraPositionPullTightness(u64 id, double value);
    void setCameraFocusPullTightness(u64 id, double value);
    void setCameraFovTightness(u64 id, double value);
    void setCameraTightnessTightness(u64 id, double value);
    void setCameraMaxVelocity(u64 id, double value);
    void setCameraNearClipDistance(u64 id, double distance);
    void setCameraUiType(u64 id, int type);
    void setCameraName(u64 id, const WChar* name);
    void setCameraEnsureVisibility(bool on);
    void setCameraMaxFov(double fov);
    u64 newProceduralCamera(const WChar* kind);
    void setProceduralCameraStringArg(u64 id, u32 index, const WChar* text);
    void setProceduralCameraNumberArg(u64 id, u32 index, double value);
    void releaseCamera(u64 id);
    void delay(s64 steps);
    void cutTo(u64 id);
    void dollyTo(u64 id);
    void winkOutAvatarInSlot(int slot, bool out);
    void beginCameraSequence();
    void beginTempCameraSequence();
    void endCameraSequence();
    void clearCameraSequence();
    u64 activeCamera() const { return current_; }
    u64 baseCamera() const { return base_; }
    void setBaseCamera(u64 id);
    bool cameraSequencePlaying() const;

    // After every call into the controller.
    void markReevaluation()
    {
        // The next entry appended then drops what has been played, and its cut or dolly moves the
        // base again.
        reevaluate_ = true;
        temporary_ = false;
    }
    bool reevaluation() const { return reevaluate_; }
    bool temporary() const { return temporary_; }
    // The controller is dropped or replaced.
    void reset();
    // The experience goes: the view is given back at once.
    void giveViewBack();
    // Once per experience step: the view given back or taken, the sequence played.
    void step();
    int uiType() const { return uiType_; }
    bool viewTaken() const { return viewTaken_; }
    // No range check: test IsFixed() first, because id 0 would wrap round to a huge index.
    const Fixed& fixed(u64 id) const { return fixed_[id - ExperienceFirstFixedCamera]; }
    // The same rule with IsProcedural(); null for an entry that is free.
    PixExperienceCamera* procedural(u64 id) const { return procedural_[id - ExperienceFirstProceduralCamera]; }
    const std::array<Entry, SequenceLength>& sequence() const { return sequence_; }
    int sequenceIndex() const { return index_; }
    double positionPull() const { return positionPull_; }
    double focusPull() const { return focusPull_; }

    // PixCameraAdvisor.
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    const WChar* cameraViewName(int viewIndex) override;

private:
    Fixed* allocatedFixed(u64 id, const char16_t* operation);
    bool known(u64 id, const char16_t* operation);
    void setNumber(u64 id, const char16_t* operation, double Fixed::*field, double value);
    void invalid(const char16_t* operation, u64 id);
    void place(u64 id, bool lookAt, int mode, int slot, const WChar* node, double x, double y, double z,
               const char16_t* operation);
    void recompute(Fixed& c);
    bool placed(Placement& p, Triple* point);
    void prepare(u64 id);
    void apply(u64 id, bool cut);
    void append(int kind, u64 value);
    void advance() { ++index_; }
    void playEntry();
    void stopProceduralControl();
    void resetSequence();

    PixExperienceSlotGeometry* geometry_;
    std::array<Fixed, ExperienceFixedCameraCount> fixed_{};
    // Owned: each entry is released exactly once, after it has been taken out of the table.
    std::array<PixExperienceCamera*, ExperienceProceduralCameraCount> procedural_{};
    // The camera to rest on when no sequence plays. step() cuts to it as soon as it differs from
    // current_.
    u64 base_ = 0;
    u64 current_ = 0;
    // The entry of procedural_ now in control of the view; it has to be stopped before that entry
    // is released.
    PixExperienceCamera* activeProcedural_ = nullptr;
    // Borrowed from the advisor system, and null while this advisor is not in control.
    PixCameraAdvisable* advisable_ = nullptr;
    // Results of prepare() for lastPrepared_, valid while parametersChanged_ is false.
    Triple target_{0, 0, 0};
    double targetFov_ = 45.0;
    u64 lastPrepared_ = 0;
    bool parametersChanged_ = false;
    bool ensureVisibility_ = false;
    double maxFov_ = 105.0;
    int uiType_ = 0;
    // Whether this object is registered with the manager, which is not the same as being in
    // control: that is advisable_.
    bool viewTaken_ = false;
    bool reevaluate_ = false;
    bool temporary_ = false;
    std::array<Entry, SequenceLength> sequence_{};
    // The entry to play next. It stays put through a delay or a dolly in progress.
    int index_ = 0;
    // The eased pulls of the running dolly, carried over from one dolly to the next and zeroed
    // with the sequence.
    double positionPull_ = 0.0;
    double focusPull_ = 0.0;
    double positionPullTarget_ = 0.0;
    double focusPullTarget_ = 0.0;
    double easingRate_ = 0.0;
    // Whether the geometry has been told that a sequence runs, so that start and end are each
    // reported once.
    bool sequenceTold_ = false;
    // The seating seen in the previous step; comparing the two shows when the avatar sits down.
    bool pilotSeated_ = false;
    double previousTime_ = 0.0;
};
