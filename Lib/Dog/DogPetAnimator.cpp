#include "Dog/DogPetAnimator.h"

#include "Dog/DogPosePipeline.h"
#include "Dog/DogTuning.h"
#include "Dog/PixDogVoice.h"

DogPetAnimator::DogPetAnimator(PixDogVoice* voice, const DogTuning* tuning)
    : voice_(voice),
      tuning_(tuning),
      body_(DogBreedDimensions(0)),
      params_(DogBreedParameters(0)),
      behaviour_(voice, &params_),
      earFlap_(&behaviour_, &input_),
      catchTreat_(&behaviour_, tuning, &headOrientation_)
{
    skeleton_.build(body_);
}

void DogPetAnimator::start()
{
    frame_ = s64(voice_->randomUnit() * 100);
    body_ = DogBreedDimensions(breed_);
    builtBreed_ = breed_;
    behaviour_.state = DogBehaviourState{};
    skeleton_.build(body_);
    breedSetup();
}

void DogPetAnimator::breedSetup()
{
    body_ = DogBreedDimensions(breed_);
    params_ = DogBreedParameters(breed_);
    behaviour_.state.neckRestPitch = params_.neckRestPitch;
    behaviour_.state.neckPitch = params_.neckRestPitch;
    behaviour_.state.neckPitchTarget = params_.neckRestPitch;
}

bool DogPetAnimator::bind(ViewableHelper* host)
{
    bound_ = DogBindSkeleton(host, {&skeleton_, &eyes_, &tongueRest_, &tongueOffset_, &body_,
                                    behaviour_.state.neckRestPitch});
    return bound_;
}

void DogPetAnimator::frameUpdate(const DogPoseInput& input, double horizontalSpeed, double hipHeight)
{
    input_ = input;
    if (breed_ != builtBreed_) {
        builtBreed_ = breed_;
        breedSetup();
        voice_->play(DogSoundBreedChange, 1.0, 0.0);
    }
    ++frame_;
    if (input_.poseMode == 0)
        return;
    const DogFrameContext c{frame_, horizontalSpeed, hipHeight, body_.hindLegLength, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}};
    behaviour_.behaviourStages(input_, c);
    DogBehaviourState& s = behaviour_.state;
    if (!s.sneezeArmed && frame_ % 4000 == 560 && voice_->randomUnit() < 0.12 && horizontalSpeed < 0.01 &&
        input_.jumpElapsed == 0)
        behaviour_.armSneeze(frame_);
    bool rising[DogWeightCount];
    behaviour_.poseWeightStages(input_, c, rising);
    local_.frame();
    behaviour_.pantStage(frame_);
    behaviour_.whimperStage(frame_);
    behaviour_.sneezeStage(frame_);
    behaviour_.blinkStage(input_);
}

void DogPetAnimator::poseOutput(FastOri* orientations, FastTriple* positions)
{
    if (bound_)
        DogPoseOutput(&skeleton_, input_, tongueOffset_, orientations, positions);
}

void DogPetAnimator::startCatch(s64 throwStep, s64 nowStep)
{
    local_.switchTo(&catchTreat_, int(u32(u64(nowStep - throwStep))));
}

void DogPetAnimator::startEarFlap()
{
    local_.switchTo(&earFlap_, tuning_->trickEarFlapDuration);
}
