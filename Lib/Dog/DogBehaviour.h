// The dog's moods frame by frame: where the head looks and how the neck is pitched, what the ears
// and tail do, panting, blinking, the sneeze and whimper sequences, barks, growls and whines, and
// the weights with which the special postures are blended in.
#pragma once

#include "Dog/DogBody.h"
#include "Dog/DogPoseInput.h"
#include "Dog/PixDogVoice.h"

enum DogPoseWeight
{
    DogWeight14,
    DogWeight15And16,
    DogWeight23,
    DogWeight19,
    DogWeight20,
    DogWeight22,
    DogWeight21,
    DogWeightCount
};

struct DogBehaviourState
{
    double neckPitch = 0, neckPitchTarget = 0, neckRestPitch = 80;
    double headTilt = 0, headTiltTarget = 0;
    double earTarget[2] = {0, 0};  // left, right
    double tailWag = 0, tailRaise = 0;
    Triple earShake{0, 0, 0};  // extra pull on the ear chains
    bool panting = false;
    double pantLevel = 0;
    double jawOpening = 0;
    double barkCounter = 0;
    double walkBobFactor = 0.5;
    bool lookAround = false, lying = false, hold = false;
    bool jumpStart = false;
    Triple headTarget{0, 0, 0};
    double weights[DogWeightCount] = {};
    bool sneezeArmed = false;
    s64 sneezeArmedAt = 0, sneezeSubCounter = 0;
    bool whimpering = false;
    s64 whimperStart = 0;
    double whimperValue = 0;
    bool eyesShown = true;
    int blinkCounter = 0;
};

// What a frame's stages read besides the pose input.
struct DogFrameContext
{
    s64 frame;
    double horizontalSpeed;
    double hipHeight;  // of the hip point above the ground
    double hindLegLength;
    Triple headPosition, forward, right;
};

class DogBehaviour
{
public:
    DogBehaviour(PixDogVoice* voice, const DogBreedParams* breed) : voice_(voice), breed_(breed) {}

    DogBehaviourState state;

    // Hold, jump start, attitude and lying, in that order.
    void behaviourStages(const DogPoseInput& in, const DogFrameContext& c);
    // The weights of modes 14, 15 and 16, 23, 19, 20, 22 and 21 in that order; true for each weight
    // rising this frame (its legs are then not planted).
    void poseWeightStages(const DogPoseInput& in, const DogFrameContext& c, bool rising[DogWeightCount]);
    void armSneeze(s64 frame);
    // The sneeze sequence's frame while armed.
    void sneezeStage(s64 frame);
    void whimperStage(s64 frame);
    void pantStage(s64 frame);
    void headTargetStage(const DogPoseInput& in, const DogFrameContext& c);
    void blinkStage(const DogPoseInput& in);

    void bark();
    void growl();
    void whine();
    void stopPanting();
    // Stops the sniff, hum and pant sounds that play.
    void stopBreathing();
    PixDogVoice* voice() { return voice_; }

private:
    // Stops the breathing, closes the pant, opens the jaw and plays one of count sounds from first.
    void speak(DogSound first, int count, double jaw, double barks, double pitch);
    void attitudeStage(const DogPoseInput& in, const DogFrameContext& c);
    double r();

    PixDogVoice* voice_;
    const DogBreedParams* breed_;
};
