// Short self-timed animations the dog's animator runs on top of its stages, one at a time: the ear
// flap (head up, ears flapping, humming) and the treat catch (jaw opening, head pitching up).
#pragma once

#include "Dog/DogBehaviour.h"

struct DogTuning;

class DogLocalAnimator
{
public:
    virtual ~DogLocalAnimator() = default;
    virtual void end() = 0;
    virtual void start(int startValue) = 0;
    virtual void tick() = 0;
    bool finished() const { return ticks_ == startValue_; }
    int ticks() const { return ticks_; }

protected:
    int startValue_ = 0;
    int ticks_ = 0;
};

class DogEarFlapLocalAnimator final : public DogLocalAnimator
{
public:
    DogEarFlapLocalAnimator(DogBehaviour* owner, const DogPoseInput* input) : owner_(owner), input_(input) {}
    void end() override;
    void start(int startValue) override;
    void tick() override;

private:
    DogBehaviour* owner_;
    const DogPoseInput* input_;
};

class DogCatchTreatLocalAnimator final : public DogLocalAnimator
{
public:
    // headOrientation: the frame's head orientation, rebuilt by the pipeline before each tick.
    DogCatchTreatLocalAnimator(DogBehaviour* owner, const DogTuning* tuning, FastOri* headOrientation)
        : owner_(owner), tuning_(tuning), head_(headOrientation)
    {
    }
    void end() override {}
    void start(int startValue) override;
    void tick() override;

private:
    DogBehaviour* owner_;
    const DogTuning* tuning_;
    FastOri* head_;
};

// The one local animator that runs.
class DogLocalAnimatorSlot
{
public:
    // Ends the running one, then starts next (when not null) with the start value.
    void switchTo(DogLocalAnimator* next, int startValue);
    // Once per frame: a finished animator is ended and forgotten, another is ticked.
    void frame();
    DogLocalAnimator* running() const { return running_; }

private:
    DogLocalAnimator* running_ = nullptr;
};
