// The buggy's chassis: its model instance from the model factory, a skeleton over the model's
// skeleton asset, the chassis joints looked up once the skeleton is built, and the faces through
// which the parts framework reads the skeleton's nodes and the model's materials and levels.
#pragma once

#include "Parts/PixPartsChassis.h"
#include "Skel/Skeleton.h"
#include "Som/Som1.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixSomFactory;

// The chassis joints, in the order they are looked up.
enum BuggyJoint : int
{
    BuggyJointWheelFrontLeft,
    BuggyJointWheelFrontRight,
    BuggyJointWheelRearLeft,
    BuggyJointWheelRearRight,
    BuggyJointBody,
    BuggyJointAntenna,
    BuggyJointEngine,
    BuggyJointExhaust0,
    BuggyJointExhaust1,
    BuggyJointDriver,
    BuggyJointPassenger,
    BuggyJointPassenger1,
    BuggyJointPassenger2,
    BuggyJointDoorLeft,
    BuggyJointDoorRight,
    BuggyJointHood,
    BuggyJointSteeringWheel,
    BuggyJointDriverHandLeft,
    BuggyJointDriverHandRight,
    BuggyJointGlass,
    BuggyJointCount,
};

// The joint's name in the chassis model and whether the model must have it.
const WChar* BuggyJointName(int joint);
bool BuggyJointRequired(int joint);

// The chassis model the buggy uses while its res member names none.
constexpr const char16_t* BuggyDefaultChassis = u"bg/m001bg.model";

// What a drawn frame poses the chassis joints with (degrees; places in the model's frame).
struct BuggyChassisPose
{
    Triple wheels[4]{};
    FastOri wheelTurns[4]{FastOri::identity(), FastOri::identity(), FastOri::identity(), FastOri::identity()};
    Triple engineShake{0, 0, 0};
    double steeringYaw = 0.0;
    double hoodPitch = 0.0;
    double doorLeftYaw = 0.0;
    double doorRightYaw = 0.0;
};

class BuggyChassis final : public PixSomReadyListener,
                           public PixSkeletonAssetProvider,
                           public PixPartsChassisSkeleton,
                           public PixPartsChassisModel
{
public:
    BuggyChassis();
    ~BuggyChassis();
    BuggyChassis(const BuggyChassis&) = delete;
    BuggyChassis& operator=(const BuggyChassis&) = delete;

    // Loads the named model with a new skeleton over it, unless that model is the one loaded
    // (names compared on their first 192 characters); the joints are looked up again. true when a
    // model was loaded (false: the same one, or the factory gave none).
    bool load(PixSomFactory* factory, const StringId& name);
    // Whether the model of that name is the one loaded.
    bool holds(const StringId& name) const;
    // Releases the model and the skeleton; the joints are unbound.
    void release();

    PixSom* model() const { return model_; }
    PixSkeleton* skeleton() const { return skeleton_; }
    const StringId& modelName() const { return name_; }
    // The model's skeleton asset is there and the skeleton is built over it.
    bool skeletonReady();
    // Looks the chassis joints up (the skeleton must be ready): a required joint the model lacks is
    // logged with the buggy's doid and the model's name and takes index 0, an optional one takes 0
    // silently. The four wheel joints and the steering wheel's make the joint mask.
    void bindJoints(u64 doid);
    bool jointsBound() const { return bound_; }
    // The joint's index (-1 until bound).
    int joint(int which) const { return which >= 0 && which < BuggyJointCount ? joints_[which] : -1; }
    // Four words, bit j % 32 of word j / 32 for joint j.
    const u32* jointMask() const { return mask_; }

    // The skeleton's pose of a drawn frame in the model's frame. Each joint turns what lies below
    // it: its place is its parent's plus the parent's orientation applied to its offset, its
    // orientation its own turn after its parent's. Each wheel joint (front left, front right, rear
    // left, rear right) sits at the given place with its turn; the engine joint's offset is moved by
    // the shake; the steering wheel yaws about its own axes, the hood pitches and the doors yaw.
    // false until the joints are bound.
    bool framePose(const BuggyChassisPose& pose);
    bool framePose(const Triple wheels[4]);
    // The last frame pose: one entry per joint of the skeleton.
    const std::vector<Triple>& posePositions() const { return positions_; }
    const std::vector<FastOri>& poseOrientations() const { return orientations_; }

    // PixSomReadyListener
    void somReady(PixSom* som, u32 argument) override;
    // PixSkeletonAssetProvider
    PixSkeletonAssetQuery* skeletonAsset() override;

    // PixPartsChassisSkeleton: the skeleton's joints at rest, in the model's frame.
    u32 nodeCount() override;
    const WChar* nodeName(u32 node) override;
    Triple nodePosition(u32 node) override;
    FastOri nodeOrientation(u32 node) override;

    // PixPartsChassisModel: the instance's materials and the model's levels of detail.
    bool isReady() override;
    bool hasMaterialList() override;
    bool materialListReady() override;
    u32 materialCount() override;
    const WChar* materialName(u32 material) override;
    const WChar* textureName(u32 material, PartsChassisMap map) override;
    u32 lodCount() override;
    double lodDistance(u32 lod) override;
    u32 lodVertexCount(u32 lod) override;
    void applyModelSettings(const ScriptValue& settings) override;

private:
    const SkeletonJointTemplate* templates(u32* count);

    PixSom* model_ = nullptr;
    PixSkeleton* skeleton_ = nullptr;
    StringId name_;
    bool loaded_ = false;
    bool bound_ = false;
    int joints_[BuggyJointCount];
    bool found_[BuggyJointCount] = {};
    u32 mask_[4] = {};
    std::vector<Triple> positions_;
    std::vector<FastOri> orientations_;
};
