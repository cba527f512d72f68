/*
 * Publishes and finds an environment's sound drivers through its named variables. Each getter and
 * its Put share one name helper, so both sides use the same key, and a null environment makes a
 * getter return null and a Put do nothing.
 */
#include "SoundDriver/SoundDrivers.h"

#include "Env/PixEnvironment.h"
#include "ZamtaCore/StringId.h"

namespace {

const StringId& SampleName()
{
    // Built on the first call and kept, so later lookups reuse one StringId.
    static const StringId name(u"SoundSampleDriver");
    return name;
}

const StringId& DlsName()
{
    static const StringId name(u"DlsSoundMidiDriver");
    return name;
}

const StringId& GmName()
{
    static const StringId name(u"GmSoundMidiDriver");
    return name;
}

}  // namespace

PixSoundSampleDriver* GetSoundSampleDriver(PixEnvironment* environment)
{
    // The cast checks nothing, so only a PixSoundSampleDriver may be stored under this name.
    return environment != nullptr ? static_cast<PixSoundSampleDriver*>(environment->variable(SampleName())) : nullptr;
}

PixSoundMidiDriver* GetDlsSoundMidiDriver(PixEnvironment* environment)
{
    return environment != nullptr ? static_cast<PixSoundMidiDriver*>(environment->variable(DlsName())) : nullptr;
}

PixSoundMidiDriver* GetGmSoundMidiDriver(PixEnvironment* environment)
{
    return environment != nullptr ? static_cast<PixSoundMidiDriver*>(environment->variable(GmName())) : nullptr;
}

void PutSoundSampleDriver(PixSoundSampleDriver* driver, PixEnvironment* environment)
{
    if (environment != nullptr)
        environment->setVariable(SampleName(), driver, true);
}

void PutDlsSoundMidiDriver(PixSoundMidiDriver* driver, PixEnvironment* environment)
{
    if (environment != nullptr)
        environment->setVariable(DlsName(), driver, true);
}

void PutGmSoundMidiDriver(PixSoundMidiDriver* driver, PixEnvironment* environment)
{
    if (environment != nullptr)
        environment->setVariable(GmName(), driver, true);
}
