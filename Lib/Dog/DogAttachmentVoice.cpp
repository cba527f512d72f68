#include "Dog/DogAttachmentVoice.h"

#include "Dog/DogTuning.h"

const char16_t* const DogSoundNames[DogSoundCount] = {
    u"bark1Sound",     u"bark2Sound",     u"bark3Sound",     u"footFall1Sound",  u"footFall2Sound",
    u"footFall3Sound", u"footFall4Sound", u"growl1Sound",    u"growl2Sound",     u"growl3Sound",
    u"growl4Sound",    u"growl5Sound",    u"whine1Sound",    u"whine2Sound",     u"whine3Sound",
    u"whine4Sound",    u"whine5Sound",    u"whine6Sound",    u"whine7Sound",     u"whine8Sound",
    u"whine9Sound",    u"pantSound",      u"sniffSound",     u"sneezeSound",     u"biteSound",
    u"breedChangeSound", u"humSound",     u"scratchSound",   u"noPoseSound",
};

namespace {

double radiusFactor(DogSound s)
{
    if (s <= DogSoundBark3 || (s >= DogSoundGrowl1 && s <= DogSoundWhine9))
        return 50;
    if (s <= DogSoundFootFall4)
        return 40;
    switch (s) {
    case DogSoundPant:
    case DogSoundSniff:
    case DogSoundSneeze:
    case DogSoundBite:
        return 45;
    case DogSoundScratch:
        return 20;
    default:
        return 15;  // breed change, hum, no pose
    }
}

}  // namespace

double DogSoundVolume(const DogTuning& t, DogSound s)
{
    double own;
    if (s <= DogSoundBark3)
        own = t.barkSoundVolume[s - DogSoundBark1] * t.barkSoundMasterScalar;
    else if (s <= DogSoundFootFall4)
        own = t.footFallSoundVolume[s - DogSoundFootFall1] * t.footFallSoundMasterScalar;
    else if (s <= DogSoundGrowl5)
        own = t.growlNSoundVolume[s - DogSoundGrowl1] * t.growlSoundVolume;
    else if (s <= DogSoundWhine9)
        own = t.whineSoundVolume[s - DogSoundWhine1] * t.whineSoundMasterScalar;
    else {
        switch (s) {
        case DogSoundPant: own = t.pantSoundVolume; break;
        case DogSoundSniff: own = t.sniffSoundVolume; break;
        case DogSoundSneeze: own = t.sneezeSoundVolume; break;
        case DogSoundBite: own = t.biteSoundVolume; break;
        case DogSoundBreedChange: own = t.breedChangeSoundVolume; break;
        case DogSoundHum: own = t.humSoundVolume; break;
        case DogSoundScratch: own = t.scratchSoundVolume; break;
        default: own = t.noPoseSoundVolume; break;
        }
    }
    return own * t.dogSoundMasterScalar;
}

void DogAttachmentVoice::load()
{
    for (int i = 0; i < DogSoundCount; ++i) {
        handles_[i] = attachments_->findAttachment(DogSoundNames[i]);
        if (handles_[i] != 0)
            attachments_->placeAttachment(handles_[i], tuning_->soundRadiusScalar * radiusFactor(DogSound(i)));
    }
}

void DogAttachmentVoice::play(DogSound sound, double factor, double pitch)
{
    const u64 h = handles_[sound];
    if (!*stepping_ || h == 0)
        return;
    const double v = DogSoundVolume(*tuning_, sound) * factor;
    if (v <= 0)
        return;
    attachments_->setHandleVolume(h, v >= 1 ? 0.99 : v);
    attachments_->setHandlePitch(h, pitch);
    attachments_->setAttachmentActive(h, true);
}

void DogAttachmentVoice::stop(DogSound sound)
{
    const u64 h = handles_[sound];
    if (*stepping_ && h != 0)
        attachments_->setAttachmentActive(h, false);
}

bool DogAttachmentVoice::isPlaying(DogSound sound)
{
    const u64 h = handles_[sound];
    return h != 0 && attachments_->isAttachmentActive(h);
}

void DogAttachmentVoice::setPitch(DogSound sound, double pitch)
{
    const u64 h = handles_[sound];
    if (h != 0)
        attachments_->setHandlePitch(h, pitch);
}
