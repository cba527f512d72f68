// Two copies of the dog made by the real root and drawn on hosts with a viewer and a model whose
// skeleton is a standing dog's (the 30 dog joints under the chest and the two eyes), each step the
// host draws both, each client with its chat sender; and what the tests read of a copy: its dog viewable part and its skeleton's pose.
#pragma once

#include "Animob/AnimobViewable1.h"
#include "Dog/DogProductParts.h"
#include "Dog/DogRoot.h"
#include "Env/EnvAccessors.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomDasp.h"

#include "AnimobCarryingAvatar.h"
#include "AnimobProductRig.h"
#include "RecordingAccMessageSender.h"
#include "RecordingSom.h"
#include "RecordingViewer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DogModelJoint
{
    const WChar* name;
    const WChar* parent;  // null for the root
    Triple at;            // in the model, the dog facing -z, y up
};

inline std::vector<DogModelJoint> DogStandingModel()
{
    return {
        {u"Chest", nullptr, {0, 0.55, -0.2}},
        {u"Neck", u"Chest", {0, 0.65, -0.3}},
        {u"Head", u"Neck", {0, 0.85, -0.4}},
        {u"Jaw", u"Head", {0, 0.8, -0.55}},
        {u"Tongue1", u"Head", {0, 0.79, -0.5}},
        {u"Tongue2", u"Tongue1", {0, 0.79, -0.58}},
        {u"LeftEar1", u"Head", {-0.05, 0.9, -0.38}},
        {u"LeftEar2", u"LeftEar1", {-0.1, 0.85, -0.38}},
        {u"LeftEar3", u"LeftEar2", {-0.13, 0.78, -0.38}},
        {u"RightEar1", u"Head", {0.05, 0.9, -0.38}},
        {u"RightEar2", u"RightEar1", {0.1, 0.85, -0.38}},
        {u"RightEar3", u"RightEar2", {0.13, 0.78, -0.38}},
        {u"LeftEye", u"Head", {-0.04, 0.9, -0.47}},
        {u"RightEye", u"Head", {0.04, 0.9, -0.47}},
        {u"LeftUpperArm", u"Chest", {-0.12, 0.5, -0.2}},
        {u"LeftForearm", u"LeftUpperArm", {-0.12, 0.27, -0.2}},
        {u"LeftFrontPaw", u"LeftForearm", {-0.12, 0.05, -0.22}},
        {u"RightUpperArm", u"Chest", {0.12, 0.5, -0.2}},
        {u"RightForearm", u"RightUpperArm", {0.12, 0.27, -0.2}},
        {u"RightFrontPaw", u"RightForearm", {0.12, 0.05, -0.22}},
        {u"Pelvis", u"Chest", {0, 0.55, 0.2}},
        {u"LeftThigh", u"Pelvis", {-0.1, 0.5, 0.2}},
        {u"LeftShin", u"LeftThigh", {-0.1, 0.35, 0.25}},
        {u"LeftFoot", u"LeftShin", {-0.1, 0.2, 0.2}},
        {u"LeftBackPaw", u"LeftFoot", {-0.1, 0.05, 0.22}},
        {u"RightThigh", u"Pelvis", {0.1, 0.5, 0.2}},
        {u"RightShin", u"RightThigh", {0.1, 0.35, 0.25}},
        {u"RightFoot", u"RightShin", {0.1, 0.2, 0.2}},
        {u"RightBackPaw", u"RightFoot", {0.1, 0.05, 0.22}},
        {u"Tail1", u"Pelvis", {0, 0.6, 0.25}},
        {u"Tail2", u"Tail1", {0, 0.68, 0.38}},
        {u"Tail3", u"Tail2", {0, 0.76, 0.5}},
    };
}

// The model's skeleton asset as the model loader leaves it (the file's master root dropped).
struct DogSkeletonAsset
{
    // missing: a joint the model lacks (none when null).
    explicit DogSkeletonAsset(const WChar* missing = nullptr)
    {
        std::vector<DogModelJoint> joints = DogStandingModel();
        if (missing != nullptr)
            std::erase_if(joints, [&](const DogModelJoint& j) { return std::u16string(j.name) == missing; });
        const size_t n = joints.size();
        std::vector<SomSkeletonJointParentIndex> parents(n + 1, SomSkeletonJointParentIndex{0});
        std::vector<SomSkeletonJointName> names(n + 1);
        std::vector<SomTriple> positions(n);
        names[0].name = StringIdToStringIdLeaky(GetStringId(u"master"));
        for (size_t i = 0; i < n; ++i) {
            names[i + 1].name = StringIdToStringIdLeaky(GetStringId(joints[i].name));
            positions[i] = SomTriple{float(joints[i].at.x()), float(joints[i].at.y()), float(joints[i].at.z())};
            for (size_t p = 0; joints[i].parent != nullptr && p < i; ++p)
                if (std::u16string(joints[p].name) == joints[i].parent)
                    parents[i + 1].parentIndex = u32(p + 1);
        }
        asset->setParents(u32(n), false, parents.data());
        asset->setPositions(positions.data());
        asset->setNames(names.data());
    }
    ~DogSkeletonAsset() { asset->destroy(); }
    PixLoadedSkeletonAsset* asset = NewLoadedSkeletonAsset1();
};

constexpr const char* kDrawnDogAconf =
    "return { object = { productName = 'Dog', appearance = { modelName = 'dog.som' } },"
    " balls = { root = { mass = 10.0, radius = 0.3 } },"
    " appKeys = { breed = 'lab', personality = 'friendly', gender = 'male', trickPlayDelay = 10 } }";

struct DrawnDogs
{
    // missing: a joint the model lacks (none when null).
    // sounds: each copy's sound manager (none by default); owner: the dog's owner (none when 0);
    // carrier: an avatar both hosts know from the start (it must outlive the dogs).
    explicit DrawnDogs(const char* aconf = kDrawnDogAconf, const WChar* missing = nullptr,
                       PixSoundManager3* sobSounds = nullptr, PixSoundManager3* cloneSounds = nullptr, u64 owner = 0,
                       AnimobCarryingAvatar* carrier = nullptr)
        : skeleton(missing), dogs(u"Dog3", aconf)
    {
        if (carrier != nullptr) {
            carrier->offerIn(dogs.envs.sob());
            carrier->offerIn(dogs.envs.clone());
        }
        for (AnimobProductCopy<DogAnimob>* c : {&dogs.sob, &dogs.clone}) {
            if (owner == 0)
                break;
            auto record = std::make_unique<AnimalRootDasp>();
            record->code = 0;
            record->dStatic.ownerDoid = owner;
            c->copy.object->root()->receiveState(*record);
        }
        for (auto [environment, sounds] :
             {std::pair{dogs.envs.sob(), sobSounds}, std::pair{dogs.envs.clone(), cloneSounds}}) {
            SetViewer(environment, &viewer);
            environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
            SetSoundManager3(environment, sounds);
        }
        dogs.envs.sob()->setVariable(StringId(AccMessageSenderEnvName), &sobChat, true);
        dogs.envs.clone()->setVariable(StringId(AccMessageSenderEnvName), &cloneChat, true);
        dogs.start();
        for (auto& model : models.made) {
            model->skeletonAnswer = skeleton.asset->queryFace();
            model->becomeReady();
        }
        steps(4);
    }
    ~DrawnDogs()
    {
        for (PixEnvironment* environment : {dogs.envs.sob(), dogs.envs.clone()})
            SetSoundManager3(environment, nullptr);
    }
    DrawnDogs(const DrawnDogs&) = delete;
    DrawnDogs& operator=(const DrawnDogs&) = delete;
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            dogs.host.step();
            for (AnimobProductCopy<DogAnimob>* c : {&dogs.sob, &dogs.clone}) {
                u8 visible = 1;
                if (AnimobViewable1* v = c->copy.object->viewable())
                    v->render(&visible);
            }
        }
    }
    // The copy's dog viewable part; null before the object is shown.
    static DogViewableT* part(AnimobProductCopy<DogAnimob>& c)
    {
        AnimobViewable1* v = c.copy.object->viewable();
        return v != nullptr ? static_cast<DogViewableT*>(v->productViewable()) : nullptr;
    }
    // The model's pose at the current step in the object's frame (or the world's); null before the
    // skeleton is built.
    const SkeletonPoseResult* pose(AnimobProductCopy<DogAnimob>& c, bool world = false)
    {
        AnimobViewable1* v = c.copy.object->viewable();
        PixSkeleton* s = v != nullptr ? v->skeleton() : nullptr;
        if (s == nullptr)
            return nullptr;
        return world ? s->poseSource()->worldPoseAtStep(dogs.now()) : s->poseSource()->skeletonPoseAtStep(dogs.now());
    }
    int joint(AnimobProductCopy<DogAnimob>& c, const WChar* name)
    {
        PixSkeleton* s = c.copy.object->viewable()->skeleton();
        return s != nullptr ? s->jointIndexByName(name) : -1;
    }

    // Each copy's chat sender, which outlives the dogs.
    RecordingAccMessageSender sobChat, cloneChat;
    DogSkeletonAsset skeleton;
    RecordingViewer viewer;
    RecordingSomFactory models;
    AnimobProductPair<DogAnimob> dogs;
};
