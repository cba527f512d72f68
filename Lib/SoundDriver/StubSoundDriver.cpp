/*
 * Provides sound drivers that make no sound, and puts them in an environment where real ones would
 * be looked up. Each stub owns one MIDI face and one sample face as members, so the pointers it
 * hands out last only as long as the stub. Publishing creates two stubs and stores three of their
 * faces; releasing must take those faces out of the environment before the stubs are deleted.
 */
#include "SoundDriver/StubSoundDriver.h"

#include "SoundDriver/SoundDrivers.h"

#include <initializer_list>

namespace {

// The MIDI face: the type given, no players, nothing to load or convert.
class SilentMidiDriver final : public PixSoundMidiDriver
{
public:
    u32 numPlayers() override { return 0; }
    PixSoundMidiPlayer* player(u32) override { return nullptr; }
    SoundMidiDriverType driverType() override { return type; }
    void loadDls(const void*, u32) override {}
    u32 errorStatus() override { return 0; }
    void setListenerPosition(const Triple&) override {}
    void setListenerVelocity(const Triple&) override {}
    void setListenerOrientation(const FastOri&) override {}
    void setListenerVector(const Triple&) override {}
    void setVolumeScale(double) override {}
    void setMasterVolume(double) override {}
    void step() override {}
    SoundMidiSequenceId convertMidi(const void*, u32) override { return SoundMidiSequenceIdNull; }
    void freeMidi(SoundMidiSequenceId) override {}

    SoundMidiDriverType type = SoundMidiDriverTypeGm;
};

// The sample face: no voices.
class SilentSampleDriver final : public PixSoundSampleDriver
{
public:
    u32 numPlayers() override { return 0; }
    PixSoundSamplePlayer* player(u32) override { return nullptr; }
    void setListenerPosition(const Triple&) override {}
    void setListenerVelocity(const Triple&) override {}
    void setListenerOrientation(const FastOri&) override {}
    void setListenerVector(const Triple&) override {}
    void setMasterVolume(double) override {}
    void setVolumeScale(double) override {}
    void step() override {}
    double cpuLoad() override { return 0.0; }
};

class StubSoundDriver final : public PoxStubSoundDriver
{
public:
    // The type is only stored for driverType to report; it changes nothing else.
    void setMidiDriverType(SoundMidiDriverType type) override { midi_.type = type; }
    PixSoundMidiDriver* midiDriver() override { return &midi_; }
    PixSoundSampleDriver* sampleDriver() override { return &sample_; }
    void clearConfiguredState() override { midi_.type = SoundMidiDriverTypeGm; }

private:
    SilentMidiDriver midi_;
    SilentSampleDriver sample_;
};

}  // namespace

PoxStubSoundDriver* NewStubSoundDriver()
{
    return new StubSoundDriver;
}

SilentSoundDrivers PublishSilentSoundDrivers(PixEnvironment* env)
{
    SilentSoundDrivers drivers;
    // A stub has a single MIDI face with a single type, so serving both General MIDI and DLS takes
    // two stubs.
    drivers.gm = NewStubSoundDriver();
    drivers.gm->setMidiDriverType(SoundMidiDriverTypeGm);
    drivers.gm->setRunMode(RunModeOperating);
    drivers.dls = NewStubSoundDriver();
    drivers.dls->setMidiDriverType(SoundMidiDriverTypeDls);
    drivers.dls->setRunMode(RunModeOperating);
    PutDlsSoundMidiDriver(drivers.dls->midiDriver(), env);
    PutGmSoundMidiDriver(drivers.gm->midiDriver(), env);
    // One sample driver is enough, so the sample face of the gm stub stays unpublished.
    PutSoundSampleDriver(drivers.dls->sampleDriver(), env);
    return drivers;
}

void ReleaseSilentSoundDrivers(PixEnvironment* env, SilentSoundDrivers* drivers)
{
    // Walks the addresses of the two fields, so each can be set to null once its stub is gone and
    // a second release finds nothing to do.
    for (PoxStubSoundDriver** stub : {&drivers->gm, &drivers->dls}) {
        if (*stub == nullptr)
            continue;
        // The variable is cleared only if it still holds this stub's face, so a driver published
        // since then stays in place. With a null env nothing matches, and the stubs are still
        // deleted.
        if (GetGmSoundMidiDriver(env) == (*stub)->midiDriver())
            PutGmSoundMidiDriver(nullptr, env);
        if (GetDlsSoundMidiDriver(env) == (*stub)->midiDriver())
            PutDlsSoundMidiDriver(nullptr, env);
        if (GetSoundSampleDriver(env) == (*stub)->sampleDriver())
            PutSoundSampleDriver(nullptr, env);
        (*stub)->setRunMode(RunModeFrozen);
        (*stub)->deleteMe();
        *stub = nullptr;
    }
}
