// The dog's viewable part: owns the dog's animator, feeds it the pose input and the ground each step,
// runs the trick operations of the simulator's modes, and aims thrown treats at the dog's head.
#pragma once

#include "Dog/DogPetAnimator.h"
#include "Dog/PixDogViewableHost.h"

#include <memory>

class PixDogPoseHost;

class DogViewable final : public PixTreatSinkViewable
{
public:
    DogViewable(ViewableHelper* host, PixDogPoseHost* pose, PixDogViewableHost* dogHost, PixDogVoice* voice);
    ~DogViewable();

    void initialize();
    void step();
    void* getInterface(const StringId& name, s32 index) override;
    int treatTarget(s64 throwStep, s64 nowStep, Triple* out) override;
    s64 getStepNumber() override { return stepNumber_; }

    DogPetAnimator* animator() { return animator_.get(); }
    const DogPoseInput& poseInput() const { return input_; }
    bool stepping() const { return stepping_; }
    // The flag itself, for the sounds that play only while it is set.
    const bool* steppingFlag() const { return &stepping_; }

private:
    ViewableHelper* host_;
    PixDogPoseHost* pose_;
    PixDogViewableHost* dogHost_;
    PixDogVoice* voice_;
    const DogTuning* tuning_ = nullptr;
    // Released with the viewable part.
    std::unique_ptr<DogPetAnimator> animator_;
    DogPoseInput input_;
    s64 stepNumber_ = 0;
    bool stepping_ = false;
};
