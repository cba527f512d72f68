// The dog animator's sounds (attachments of its animated object) and its host's random numbers.
#pragma once

enum DogSound
{
    DogSoundBark1,
    DogSoundBark2,
    DogSoundBark3,
    DogSoundFootFall1,
    DogSoundFootFall2,
    DogSoundFootFall3,
    DogSoundFootFall4,
    DogSoundGrowl1,
    DogSoundGrowl2,
    DogSoundGrowl3,
    DogSoundGrowl4,
    DogSoundGrowl5,
    DogSoundWhine1,
    DogSoundWhine2,
    DogSoundWhine3,
    DogSoundWhine4,
    DogSoundWhine5,
    DogSoundWhine6,
    DogSoundWhine7,
    DogSoundWhine8,
    DogSoundWhine9,
    DogSoundPant,
    DogSoundSniff,
    DogSoundSneeze,
    DogSoundBite,
    DogSoundBreedChange,
    DogSoundHum,
    DogSoundScratch,
    DogSoundNoPose,
    DogSoundCount
};

class PixDogVoice
{
public:
    // In [0, 1), a new number at each call.
    virtual double randomUnit() = 0;
    virtual void play(DogSound sound, double factor, double pitch) = 0;
    virtual void stop(DogSound sound) = 0;
    virtual bool isPlaying(DogSound sound) = 0;
    // Whether the dog's configuration names an attachment for the sound.
    virtual bool exists(DogSound sound) = 0;
    virtual void setPitch(DogSound sound, double pitch) = 0;

protected:
    ~PixDogVoice() = default;
};
