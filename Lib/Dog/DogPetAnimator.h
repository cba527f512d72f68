// The dog's animator: its skeleton and body for the breed, the binding to the model, and the frame
// update's behaviour stages, posture weights, sequences and local animators.
#pragma once

#include "Dog/DogBehaviour.h"
#include "Dog/DogLocalAnimator.h"
#include "Dog/DogSkeletonBinding.h"

class ViewableHelper;
struct DogTuning;

class DogPetAnimator
{
public:
    // voice gives the random numbers and plays the sounds; tuning is the dog's, not owned.
    DogPetAnimator(PixDogVoice* voice, const DogTuning* tuning);

    // Builds the body, skeleton and breed parameters for the breed set so far (0 at first); the
    // frame counter starts at a random frame below 100.
    void start();
    void setBreed(int breed) { breed_ = breed; }
    int breed() const { return breed_; }
    // False when the model lacks a dog joint or an eye: the dog is then left unposed.
    bool bind(ViewableHelper* host);
    bool bound() const { return bound_; }

    void takePoseInput(const DogPoseInput& input) { input_ = input; }
    void frameUpdate(const DogPoseInput& input, double horizontalSpeed, double hipHeight);
    // Nothing is written for an unbound dog.
    void poseOutput(FastOri* orientations, FastTriple* positions);

    void startCatch(s64 throwStep, s64 nowStep);
    void startEarFlap();
    void endLocalAnimator() { local_.switchTo(nullptr, 0); }
    void armSneeze() { behaviour_.armSneeze(frame_); }

    s64 frame() const { return frame_; }
    const DogBodyDimensions& body() const { return body_; }
    const DogBreedParams& breedParams() const { return params_; }
    DogSkeleton& skeleton() { return skeleton_; }
    DogBehaviour& behaviour() { return behaviour_; }
    const DogLocalAnimatorSlot& localAnimator() const { return local_; }
    FastOri& headOrientation() { return headOrientation_; }

private:
    void breedSetup();

    PixDogVoice* voice_;
    const DogTuning* tuning_;
    int breed_ = 0, builtBreed_ = 0;
    s64 frame_ = 0;
    DogBodyDimensions body_;
    DogBreedParams params_;
    DogBehaviour behaviour_;
    DogSkeleton skeleton_;
    DogEyeBinding eyes_;
    Triple tongueRest_{0, 0, 0}, tongueOffset_{0, 0, 0};
    bool bound_ = false;
    DogPoseInput input_;
    FastOri headOrientation_{0, 0, 0, 1};
    DogEarFlapLocalAnimator earFlap_;
    DogCatchTreatLocalAnimator catchTreat_;
    DogLocalAnimatorSlot local_;
};
