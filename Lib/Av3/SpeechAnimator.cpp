/*
 * Turns a voice level into smoothed face values, using one ring slot per call to step. A step
 * gates the amplitude, then updates energy, mouth, lips and brows, and picks the accent last from
 * how fast the amplitude rose. The numeric tunings serve the whole process, while rings, outputs
 * and gesture names belong to one animator. Leaving operating mode wipes the animator, including
 * its energy source and gesture names, so both must be supplied again; the tunings remain.
 */
#include "Av3/PixSpeechAnimator.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Rnd/LxRandom.h"
#include "Script/ScriptValue.h"
#include "Sound/PixVoiceEnergySource.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Speech Animator");

// Every look back must be shorter than this: a distance of 70 would land on the slot just written.
constexpr int RingSize = 70;
// Gesture names are held with room for this many characters and the terminator.
constexpr int GestureNameCapacity = 1024;
constexpr double E = 2.718281828459045;

// Windows count steps and decays apply once per step, so the pace of the face follows how often
// step is called.
struct Tunings
{
    unsigned accentSteps = 3;
    double energyIncrease = 0.04;
    double energyDecay = 0.012;
    double minHighAccent = 0.6;
    double minMediumAccent = 0.3;
    double minLowAccent = 0.1;
    double minimumAmplitude = 0.1;
    double puckerLikelihood = 0.2;
    double puckerDecay = 0.9;
    double minEyebrowEnergy = 0.7;
    double maxEyebrowEnergy = 0.8;
    double maxEyebrowUp = 0.5;
    unsigned mouthSteps = 3;
    double mouthNearClosed = 0.05;
    double mouthBias = 2.4;
    double puckerMinimum = 0.0;
    double puckerMaximum = 1.0;
};

// One set for the process; configure on any animator changes it for all.
Tunings& Shared()
{
    static Tunings tunings;
    return tunings;
}

// A number stored as it is, or with negatives raised to 0; a value that is no number is of the wrong
// kind.
void ReadNumber(const ScriptValue& table, const char* key, double* out, bool nonNegative)
{
    const ScriptValue v = table[key];
    if (!v.isNumber())
        return;
    const double d = static_cast<double>(v);
    if (d != d)
        return;
    *out = nonNegative && d < 0 ? 0.0 : d;
}

// A window length: it must fit the ring.
void ReadWindow(const ScriptValue& table, const char* key, const WChar* name, unsigned* out)
{
    const ScriptValue v = table[key];
    if (!v.isNumber())
        return;
    const double d = static_cast<double>(v);
    // The negated test refuses NaN along with negatives. Fractions are cut below, so 3.9 gives 3.
    if (!(d >= 0) || d >= RingSize) {
        ZLOG(sLog, 2, u"%s of %g refused: it must be below %d; it stays %u.\n", name, d, RingSize, *out);
        return;
    }
    *out = static_cast<unsigned>(d);
}

// The slot n steps before i. One wrap is enough because n stays below the ring size: i 1 and n 3
// give -2, hence slot 68.
int Back(int i, unsigned n)
{
    const int j = i - static_cast<int>(n);
    return j < 0 ? j + RingSize : j;
}

class SpeechAnimator final : public PixSpeechAnimator
{
public:
    // The ring arrays have no initialisers; resetState fills them before a step can read them.
    SpeechAnimator() { resetState(); }

    void setSkin(ImpSkuteAggregateSkin* skin) override { skin_ = skin; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEnergySource(PixVoiceEnergySource* source) override { source_ = source; }
    PixVoiceEnergySource* energySource() override { return source_; }

    void configure(const ScriptValue& table) override
    {
        if (!table.isTable())
            return;
        Tunings& t = Shared();
        ReadWindow(table, "AccentDetectionBufferNumSteps", u"AccentDetectionBufferNumSteps", &t.accentSteps);
        ReadNumber(table, "EnergyIncreaseScalar", &t.energyIncrease, true);
        ReadNumber(table, "EnergyDecay", &t.energyDecay, true);
        ReadNumber(table, "MinHighAccentLevel", &t.minHighAccent, true);
        ReadNumber(table, "MinMediumAccentLevel", &t.minMediumAccent, true);
        ReadNumber(table, "MinLowAccentLevel", &t.minLowAccent, true);
        ReadNumber(table, "MinimumAmplitude", &t.minimumAmplitude, true);
        ReadNumber(table, "LipsPuckeringLikelihood", &t.puckerLikelihood, true);
        ReadNumber(table, "LipsPuckeringDecay", &t.puckerDecay, true);
        ReadNumber(table, "MinimumEyebrowEnergyThreshold", &t.minEyebrowEnergy, true);
        ReadNumber(table, "MaximumEyebrowEnergyThreshold", &t.maxEyebrowEnergy, true);
        ReadNumber(table, "MaximumEyebrowUpValue", &t.maxEyebrowUp, true);
        ReadWindow(table, "MouthOpenSmoothingNumSteps", u"MouthOpenSmoothingNumSteps", &t.mouthSteps);
        ReadNumber(table, "MouthNearClosed", &t.mouthNearClosed, true);
        // The one tuning allowed below 0, being an exponent.
        ReadNumber(table, "MouthOpenBias", &t.mouthBias, false);
        ReadNumber(table, "LipsPuckeringMinimum", &t.puckerMinimum, true);
        ReadNumber(table, "LipsPuckeringMaximum", &t.puckerMaximum, true);
        readGesture(table, "StrongGestures", u"StrongGestures", &gestures_[SpeechAccentStrong]);
        readGesture(table, "MediumGestures", u"MediumGestures", &gestures_[SpeechAccentMedium]);
        readGesture(table, "LightGestures", u"LightGestures", &gestures_[SpeechAccentLight]);
    }

    void setSpeaking(int speaking) override { speaking_ = speaking != 0 ? 1 : 0; }
    int isSpeaking() override { return speaking_; }
    void step() override;
    void frameDone() override {}
    int accent() override { return accent_; }
    bool accentPending() override { return pending_; }
    void clearAccentPending() override { pending_ = false; }
    // The accent doubles as the index, so the enum's 0 to 2 must match the three slots of
    // gestures_.
    StringId gestureName() override { return accent_ >= 0 ? gestures_[accent_] : StringId(); }
    double energy() override { return energy_; }
    double mouthOpen() override { return mouth_; }
    double lipPucker() override { return pucker_; }
    double eyebrowUp() override { return eyebrow_; }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // The reset happens on the way out of operating, so a source and gestures set during
        // reboot survive the start.
        if (runMode_ == RunModeOperating) {
            resetState();
            runMode_ = RunModeReboot;
        } else {
            runMode_ = RunModeOperating;
        }
    }
    void deleteMe() override
    {
        // Returns early when already in reboot, which is why the names are cleared separately
        // below.
        setRunMode(RunModeReboot);
        for (StringId& g : gestures_)
            g = StringId();
        delete this;
    }
    int runMode() override { return runMode_; }

private:
    static constexpr int RunModeReboot = 1;
    static constexpr int RunModeOperating = 3;

    static void readGesture(const ScriptValue& table, const char* key, const WChar* name, StringId* out)
    {
        const ScriptValue v = table[key];
        if (!v.isString())
            return;
        const WChar* text = static_cast<const WChar*>(v);
        if (text == nullptr)
            return;
        int length = 0;
        while (text[length] != 0 && length < GestureNameCapacity)
            ++length;
        // The longest name taken has 1023 characters; a refused one leaves the earlier gesture in
        // place.
        if (length >= GestureNameCapacity) {
            ZLOG(sLog, 2, u"%s refused: a gesture name must be shorter than %d characters.\n", name,
                 GestureNameCapacity);
            return;
        }
        *out = StringId(text, length);
    }

    // The mouth's weight of an amplitude. Silence weighs 0 whatever the bias (0 raised to a negative
    // bias would be infinite and the mouth's average no number).
    static double shaped(double x, double bias)
    {
        if (x <= 0)
            return 0.0;
        if (x > 1)
            return 1.0;
        return MathPow(x, bias);
    }

    void resetState()
    {
        accent_ = SpeechAccentNone;
        pending_ = false;
        for (StringId& g : gestures_)
            g = StringId();
        speaking_ = 0;
        energy_ = mouth_ = carry_ = pucker_ = eyebrow_ = 0.0;
        for (int k = 0; k < RingSize; ++k)
            amplitudes_[k] = rises_[k] = 0.0;
        i_ = 0;
        skin_ = nullptr;
        environment_ = nullptr;
        source_ = nullptr;
    }

    int runMode_ = RunModeReboot;
    [[maybe_unused]] ImpSkuteAggregateSkin* skin_ = nullptr;
    [[maybe_unused]] PixEnvironment* environment_ = nullptr;
    PixVoiceEnergySource* source_ = nullptr;
    int speaking_ = 0;
    int i_ = 0;
    double amplitudes_[RingSize];
    double rises_[RingSize];
    // carry_ is the part of mouth_ that came from an accent's jump rather than from the average
    // and is still to be bled off.
    double energy_ = 0, mouth_ = 0, carry_ = 0, pucker_ = 0, eyebrow_ = 0;
    int accent_ = SpeechAccentNone;
    bool pending_ = false;
    StringId gestures_[3];
};

void SpeechAnimator::step()
{
    const Tunings& t = Shared();
    const unsigned n = t.mouthSteps;
    // Infinite for a window of 0, but used only where n is 2 or more.
    const double w = static_cast<float>(1.0f / static_cast<float>(n));

    // The exponential keeps 0 at 0 and 1 at 1 and bends between them: 0.5 gives about 0.38.
    // Without a source, a sawtooth from 0 to 17/18 stands in.
    double a = 0.0;
    if (speaking_ && source_ != nullptr)
        a = (MathExp(source_->voiceEnergy()) - 1.0) / (E - 1.0);
    else if (speaking_)
        a = static_cast<double>(i_ % 18) / 18.0;

    // The gate applies to the ring only; energy takes the ungated level. With the defaults a level
    // of 0.3 adds 0.012, exactly what the decay below removes.
    amplitudes_[i_] = a < t.minimumAmplitude ? 0.0 : a;
    energy_ += a * t.energyIncrease;
    if (energy_ > 1.0)
        energy_ = 1.0;

    pucker_ *= t.puckerDecay;
    // The sample dropping out of the window, shaped as on entry so that the average gives back
    // what it took in.
    const double leaving = n < 2 ? 0.0 : shaped(amplitudes_[Back(i_, n)], t.mouthBias);
    if (speaking_) {
        if (n < 2) {
            mouth_ = amplitudes_[i_];
            carry_ = 0.0;
        } else {
            const double h = w * carry_;
            // The newest share goes in, the oldest comes out, and a share of the carry goes with
            // it. With a window of 3, a carry of 0.6 loses 0.2 and leaves 0.4.
            mouth_ = mouth_ + w * shaped(amplitudes_[i_], t.mouthBias) - w * leaving - h;
            // A bias or window changed between a sample's entry and exit can push the sum out of
            // range.
            mouth_ = mouth_ < 0 ? 0.0 : (mouth_ > 1 ? 1.0 : mouth_);
            carry_ = carry_ - h < 0 ? 0.0 : carry_ - h;
        }
        // This step's rise is not computed yet, so the previous one decides.
        if (rises_[Back(i_, 1)] > 0 && LxRandom::getRandomDouble() < t.puckerLikelihood)
            pucker_ = t.puckerMinimum + LxRandom::getRandomDouble() * (t.puckerMaximum - t.puckerMinimum);
    } else if (n < 2) {
        mouth_ = 0.0;
        carry_ = 0.0;
    } else {
        const double h = w * carry_;
        mouth_ = mouth_ - (w * leaving + h);
        if (mouth_ < 0)
            mouth_ = 0.0;
        carry_ = carry_ - h < 0 ? 0.0 : carry_ - h;
    }

    const double lo = t.minEyebrowEnergy, hi = t.maxEyebrowEnergy;
    double brow = 0.0;
    // Testing hi first means the division runs only when hi is above lo. With the defaults, energy
    // 0.75 gives 0.5 and so brows at 0.25.
    if (energy_ >= hi)
        brow = 1.0;
    else if (energy_ >= lo)
        brow = (energy_ - lo) / (hi - lo);
    eyebrow_ = brow * t.maxEyebrowUp;

    energy_ -= t.energyDecay;
    if (energy_ < 0)
        energy_ = 0.0;

    // An accent window of 0 compares the slot with itself, so no accent arises.
    const double rise = amplitudes_[i_] - amplitudes_[Back(i_, t.accentSteps)];
    rises_[i_] = rise;
    int level = SpeechAccentNone;
    // The rise must also exceed the last step's; one that merely holds or slackens gives no level.
    if (rise > 0 && rise > rises_[Back(i_, 1)]) {
        if (rise > t.minHighAccent)
            level = SpeechAccentStrong;
        else if (rise > t.minMediumAccent)
            level = SpeechAccentMedium;
        else if (rise > t.minLowAccent)
            level = SpeechAccentLight;
    }
    // An onset from a nearly closed mouth bypasses the averaging. With the defaults, 0.4 after
    // silence lifts the average to about 0.037; the mouth then jumps to 0.4 and about 0.363 goes
    // into the carry.
    if (level >= 0 && amplitudes_[i_] > mouth_ && mouth_ <= t.mouthNearClosed) {
        carry_ += amplitudes_[i_] - mouth_;
        mouth_ = amplitudes_[i_];
    }

    // A stronger level replaces the accent at once, while a weaker one or none waits until pending
    // is cleared. Falling back to none sets pending too.
    if (level != accent_ && (level > accent_ || !pending_)) {
        accent_ = level;
        pending_ = true;
    }

    // Advanced last, since everything above indexes from this step's slot.
    i_ = (i_ + 1) % RingSize;
}

}  // namespace

PixSpeechAnimator* NewSpeechAnimator()
{
    return ZAMTA_NEW(SpeechAnimator)();
}
