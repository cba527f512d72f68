// The dog's animator: its skeleton and body for the breed, the binding to the model, and the frame
// update's behaviour stages, posture weights, sequences and local animators.
#pragma once

#include "Dog/DogBehaviour.h"
#include "Dog/DogChains.h"
#include "Dog/DogEyes.h"
#include "Dog/DogLegs.h"
#include "Dog/DogPosePipeline.h"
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
    void takeGround(const RovivContactSlot* ground) { ground_.take(ground, input_.up); }
    // The stages, weights, pose pipeline and joint world state of one frame.
    void frameUpdate(const DogPoseInput& input);
    // Nothing is written for an unbound dog.
    void poseOutput(FastOri* orientations, FastTriple* positions);

    // The eyes as the last frame left them, on the canvas.
    void drawEyes(DogEyeCanvas* canvas);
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
    const Triple& headPosition() const { return head_; }
    const Triple& bodyPosition() const { return bodyPoint_; }
    const DogHip& hip() const { return hip_; }
    const DogLegs& legs() const { return legs_; }
    double horizontalSpeed() const { return speed_; }

private:
    void breedSetup();
    void resetMotion();
    void bodyStage();
    void headStage();
    void tailAndWorldState();
    double pitchOf(DogPoseWeight w) const { return behaviour_.state.weights[w]; }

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

    DogGround ground_;
    Triple bodyPoint_{0, 0, 0}, previousBody_{0, 0, 0}, forward_{0, 0, -1}, displacement_{0, 0, 0};
    Triple horizontal_{0, 0, 0};
    FastOri bodyOrientation_{0, 0, 0, 1};
    double speed_ = 0, lean_ = 0;
    DogHip hip_;
    Triple neckBase_{0, 0, 0};
    FastOri neck_{0, 0, 0, 1};
    double neckYaw_ = 0;
    Triple head_{0, 0, 0}, jaw_{0, 0, 0};
    FastOri jawOrientation_{0, 0, 0, 1};
    Triple leftEye_{0, 0, 0}, rightEye_{0, 0, 0};
    Triple leftEarBase_{0, 0, 0};
    DogLegs legs_;
    DogChains chains_;
    DogTail tail_;
};
