/*
 * Runs the life of three kinds of mood icon: one that rises and fades, one that spirals to a
 * destination, and one that is only a sound. The host has to be set before configure, because the
 * sounds are made there from the host's sound manager; launch then places the icon, and step moves
 * it on. The two drawn kinds do not count steps until their billboard has loaded, so a slow
 * texture delays the icon instead of shortening it. Travelling icons share one flag, which keeps a
 * group of arrivals from each playing its sound.
 */
#include "Moodicon/Moodicon.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fx/PiFxAnimatedTexture.h"
#include "Gra/GraAssetManager.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSingleBall.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <typeinfo>

namespace {

constexpr double SoundRange = 15.0;
constexpr double SoundVolume = 0.35;

// Set by a travelling icon while it flies; the first to arrive afterwards plays its arrival sound.
bool sTravelling = false;

Triple Sum(const Triple& a, const Triple& b)
{
    return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

Triple Diff(const Triple& a, const Triple& b)
{
    return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

Triple Scaled(const Triple& a, double s)
{
    return Triple(a.x() * s, a.y() * s, a.z() * s);
}

Triple Cross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

// World up at a point, taken from the compass; without a host or compass it stays the y axis, so
// launch still gets a usable direction.
Triple UpAt(PixMoodiconHost* host, const Triple& at)
{
    Triple up(0, 1, 0);
    PixRovivCompass* compass = host ? host->compass() : nullptr;
    if (compass)
        compass->upAt(&up, at, 0);
    return up;
}

// A sound that is still starting counts as playing, so callers do not start it again while it gets
// going.
bool Playing(PixSoundSampleSource* sound)
{
    if (!sound)
        return false;
    const SoundPlayState state = sound->playState();
    return state == SoundPlayStateStarting || state == SoundPlayStatePlaying;
}

// Takes the pointer by reference so that the released source cannot be reached through it
// afterwards.
void Drop(PixSoundSampleSource*& sound)
{
    if (sound) {
        sound->stop();
        sound->releaseSource();
    }
    sound = nullptr;
}

// Silences the sound but keeps the source, which the icon still owns until its destructor.
void Stop(PixSoundSampleSource* sound)
{
    if (sound)
        sound->stop();
}

}  // namespace

void MoodiconResetRecord(ViewerSubviewableDescNode* record)
{
    record->centre.set(0, 0, 0);
    record->wordPair[0] = 1;
    record->wordPair[1] = 0;
}

PixSoundSampleSource* MakeMoodiconSound(PixSoundManager3* sounds, const StringIdLeaky& name, double volume)
{
    if (!sounds || !name.chars() || name.chars()[0] == 0)
        return nullptr;
    WChar path[128];
    SnprintfU(path, 128, u"Moodicon/%s", name.chars());
    return MakeSoundSampleSource3d(sounds, StringId(path), volume);
}

void PlaceMoodiconSound(PixSoundSampleSource* sound, const Triple& at)
{
    if (sound)
        sound->set3dPositionAndRange(at, Triple(0, 0, 0), SoundRange);
}

void RestartMoodiconSound(PixSoundSampleSource* sound)
{
    if (!sound)
        return;
    if (Playing(sound))
        sound->stop();
    sound->play();
}

MoodiconBase::~MoodiconBase()
{
    Drop(launchSound_);
    Drop(travelSound_);
    Drop(arrivalSound_);
    setBillboard(nullptr);
}

void MoodiconBase::setRenderRecord(ViewerSubviewableDescNode* record)
{
    // The whole node is copied, links included, so both links are cleared: the copy must not
    // appear to be part of the group's list.
    record_ = *record;
    record_.next = nullptr;
    record_.back = nullptr;
    MoodiconResetRecord(&record_);
}

// The icon owns its billboard: the old one is stopped and deleted before the new one is stored.
// Passing null only releases, which is how the destructor uses it.
void MoodiconBase::setBillboard(PiFxAnimatedTexture* billboard)
{
    if (billboard_) {
        billboard_->stop();
        billboard_->deleteMe();
    }
    billboard_ = billboard;
}

bool MoodiconBase::billboardReady() const
{
    return billboard_ && billboard_->isLoaded();
}

void MoodiconBase::makeSounds(const EmotionMoodicloudData& data)
{
    // Without a host or manager all three sounds stay null, and the icon runs silently.
    PixSoundManager3* sounds = host_ ? host_->soundManager() : nullptr;
    launchSound_ = MakeMoodiconSound(sounds, data.launchSoundName, SoundVolume);
    travelSound_ = MakeMoodiconSound(sounds, data.travelingSoundName, SoundVolume);
    arrivalSound_ = MakeMoodiconSound(sounds, data.arrivalSoundName, SoundVolume);
}

// Needs a billboard; both step methods make sure of it with billboardReady before they come here.
void MoodiconBase::showBillboard(const Triple& at, u8 alpha)
{
    billboard_->setAlpha(alpha);
    billboard_->setPosition(at);
    billboard_->setOrientation(orientation_);
    billboard_->step();
}

// --- BubblingMoodicon ---

void* BubblingMoodicon::moodiconQueryInterface(const StringId& name)
{
    static const StringId interactable = InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable));
    static const StringId callback = InterfaceStringIdFromTypeInfo(typeid(PiMovieCallback));
    // The cast comes before the conversion to void* because each interface is a different base
    // within the object. A plain this would hand the caller the wrong address.
    if (name == interactable)
        return static_cast<PiWobInteractable*>(this);
    if (name == callback)
        return static_cast<PiMovieCallback*>(this);
    return nullptr;
}

void BubblingMoodicon::configure(const EmotionMoodicloudData& data)
{
    // Nine tenths of the duration rise and one tenth fades: 60 gives 54 and 6. Truncation can
    // leave zero, as 5 gives 4 and 0, and then the default of 30 steps applies; step divides by
    // fade_, so it must not be zero.
    grow_ = static_cast<int>(0.9 * static_cast<double>(data.moodiconDuration));
    fade_ = static_cast<int>(0.1 * static_cast<double>(data.moodiconDuration));
    if (grow_ == 0)
        grow_ = 100;
    if (fade_ == 0)
        fade_ = 30;
    makeSounds(data);
}

void BubblingMoodicon::launch(const Triple& start, const FastOri& orientation, const Triple&)
{
    orientation_ = orientation;
    const Triple up = UpAt(host_, start);
    // Starts 0.1 above the launch point. With the damping in step, a speed of 0.03 adds up to at
    // most about 0.57 more along up, apart from the random drift.
    position_ = Sum(start, Scaled(up, 0.1));
    velocity_ = Scaled(up, 0.03);
    PlaceMoodiconSound(launchSound_, position_);
    RestartMoodiconSound(launchSound_);
}

void BubblingMoodicon::step()
{
    if (!alive_ || !billboardReady())
        return;
    ++count_;
    if (count_ <= grow_) {
        if (travelSound_) {
            PlaceMoodiconSound(travelSound_, position_);
            travelSound_->setLooping(true);
            if (!Playing(travelSound_))
                travelSound_->play();
        }
    } else {
        Stop(travelSound_);
        if (arrivalSound_ && !Playing(arrivalSound_)) {
            PlaceMoodiconSound(arrivalSound_, position_);
            arrivalSound_->play();
        }
        // The arrival sound is started again whenever it ends during the fade, so it has to be
        // stopped here.
        if (count_ > grow_ + fade_) {
            Stop(arrivalSound_);
            alive_ = false;
            return;
        }
    }
    // A random value of 0.5 leaves the axis unchanged; smaller and larger values push it either
    // way by up to 0.001.
    velocity_.set(velocity_.x() + (LxRandom::getRandomDouble() * 0.002 - 0.001),
                  velocity_.y() + (LxRandom::getRandomDouble() * 0.002 - 0.001),
                  velocity_.z() + (LxRandom::getRandomDouble() * 0.002 - 0.001));
    velocity_ = Scaled(velocity_, 0.95);
    position_ = Sum(position_, velocity_);
    // With 54 rising and 6 fading steps, step 57 gives 255 - 3 * 255 / 6 = 128 and step 60 gives
    // 0. Step 61 has already returned above, so the value cannot drop below zero.
    const u8 alpha = count_ < grow_ ? 255 : static_cast<u8>(255 - (count_ - grow_) * 255 / fade_);
    showBillboard(position_, alpha);
}

bool BubblingMoodicon::executeNthInteraction(int, PiWobAvatar*)
{
    const char16_t* keyword = MoodiconVideoKeyword(movie_);
    PixEnvironment* env = context_.environment;
    // False means that nothing was opened: the movie has no keyword, or the address or the window
    // spawner is absent. The transition manager is optional and is told before the window opens.
    if (!keyword || !env)
        return false;
    const StringId address = env->stringVariable(MoodiconVideoAddressName(keyword));
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(env->variable(OutZamtaWindowSpawnerEnvName));
    if (address.isNull() || !spawner)
        return false;
    if (auto* transitions = static_cast<PixOutZamtaTransitionManager*>(env->variable(OutZamtaTransitionManagerEnvName)))
        transitions->outZamtaClientState();
    spawner->spawnWindow(address.chars(), u"videoEmotes", true);
    return true;
}

BubblingMoodicon::~BubblingMoodicon()
{
    if (icon_)
        icon_->releaseRef();
}

PiGraAsset* BubblingMoodicon::highlightIcon()
{
    if (!iconAsked_) {
        // Set before the lookup, so a failed one is not repeated and null is returned from then
        // on.
        iconAsked_ = true;
        if (PiGraAssetManager* assets = context_.environment ? GetGraAssetManager(context_.environment) : nullptr)
            icon_ = assets->getAsset(StringId(u"GuiElement/ObjectHighlightQuestionIcon.png.dds"), 5, 0, StringIdNull);
    }
    return icon_;
}

bool BubblingMoodicon::highlightAnchor(int, PixWobHighlightContext* context, Triple* point)
{
    PixWobHighlightDirection* direction = context ? context->direction() : nullptr;
    if (!direction || !point)
        return false;
    // A zero vector has no direction and adds nothing.
    const auto unit = [](const Triple& v) {
        const double n = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
        return n > 0 ? Scaled(v, 1.0 / n) : Triple(0, 0, 0);
    };
    // For a position of (0, 10, 0) and a direction of (0, 0, -1), p is (0, 10.5, 0) and the result
    // (-0.8, 10.5, 0). If the direction is parallel to p, the cross product is zero and the point
    // stays at p.
    const Triple p = Sum(position_, Scaled(unit(position_), 0.5));
    const Triple v = direction->highlightDirection();
    const Triple across(p.y() * v.z() - p.z() * v.y(), p.z() * v.x() - p.x() * v.z(), p.x() * v.y() - p.y() * v.x());
    *point = Sum(p, Scaled(unit(across), 0.8));
    return true;
}

char* BubblingMoodicon::interactableName(char* buffer, u32 length)
{
    if (length > 0)
        std::snprintf(buffer, length < 128 ? length : 128, "%s", "BubblingMoodicon");
    return buffer;
}

// --- TravellingWaveMoodicon ---

TravellingWaveMoodicon::TravellingWaveMoodicon()
{
    phase_ = LxRandom::getRandomDouble() * 4.0;
}

void TravellingWaveMoodicon::configure(const EmotionMoodicloudData& data)
{
    // A duration of 100 gives 55 and 44, not 45, since the second factor lies just below 0.45 and
    // the product is truncated. Zero falls back to the same numbers; step divides by travel_.
    travel_ = static_cast<int>(0.55 * static_cast<double>(data.moodiconDuration));
    fade_ = static_cast<int>(0.44999999999999996 * static_cast<double>(data.moodiconDuration));
    if (travel_ == 0)
        travel_ = 55;
    if (fade_ == 0)
        fade_ = 44;
    makeSounds(data);
    reversed_ = data.reversed != 0;
}

void TravellingWaveMoodicon::launch(const Triple& start, const FastOri& orientation, const Triple& destination)
{
    up_ = UpAt(host_, start);
    Triple way = Diff(destination, start);
    if (way.lengthSquared() == 0) {
        forward_.set(1, 0, 0);
    } else {
        way.normalize();
        // Removes the part of the way that points along up, leaving forward level. If the
        // destination is straight above or below, nothing usable remains and the compass's right,
        // or the x axis, stands in.
        forward_ = Diff(way, Scaled(up_, Triple::dotProduct(way, up_)));
        if (forward_.lengthSquared() < 1e-24) {
            PixRovivCompass* compass = host_ ? host_->compass() : nullptr;
            if (compass)
                compass->rightAt(&forward_, start);
            else
                forward_.set(1, 0, 0);
        } else {
            forward_.normalize();
        }
    }
    orientation_.setRightUpBackward(forward_, up_, Cross(forward_, up_));
    // Reversal swaps only the ends; the frame built above still follows the way from start to
    // destination.
    from_ = reversed_ ? destination : start;
    to_ = reversed_ ? start : destination;
    position_ = from_;
    PlaceMoodiconSound(launchSound_, from_);
    RestartMoodiconSound(launchSound_);
    if (trail_ == 0 && host_)
        trail_ = host_->startSparkleTrail(from_, orientation.back());
}

void TravellingWaveMoodicon::step()
{
    if (!alive_ || !billboardReady())
        return;
    ++count_;
    Triple point;
    u8 alpha = 255;
    if (count_ < travel_) {
        if (travelSound_) {
            PlaceMoodiconSound(travelSound_, from_);
            travelSound_->setLooping(true);
            travelSound_->play();
        }
        sTravelling = true;
        const double t = static_cast<double>(count_) / travel_;
        const Triple path = Diff(to_, from_);
        const double d = path.length();
        // The spiral's radius factor is 0 at both ends and 1 halfway, so the icon leaves and
        // arrives exactly on the line. On a way of length 2 the radius peaks at 0.2, while the
        // angle turns 12 radians, nearly two turns.
        const double b = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t);
        const double r = 0.1 * d * b;
        const double a = 12.0 * t + phase_;
        point = Sum(from_, Scaled(path, t));
        point = Sum(point, Scaled(Cross(up_, forward_), r * std::sin(a)));
        point = Sum(point, Scaled(up_, r * std::cos(a)));
        if (host_ && trail_)
            host_->moveSparkleTrail(trail_, point);
    } else {
        point = to_;
        Stop(travelSound_);
        if (host_ && trail_)
            host_->endSparkleTrail(trail_);
        // This branch runs on every step after arrival; clearing the id makes sure the trail is
        // ended once.
        trail_ = 0;
        // The arriving icon clears the flag, so others landing with it stay silent until some icon
        // flies again.
        if (sTravelling && arrivalSound_ && !Playing(arrivalSound_)) {
            PlaceMoodiconSound(arrivalSound_, to_);
            arrivalSound_->play();
            sTravelling = false;
        }
        // The icon stays opaque for the first half of the fade. With fade_ 44, h is 22: alpha is
        // 255 at 22 steps after arrival and 0 at 44. An odd 45 reaches 23 * 255 / 22 = 266, hence
        // the clamp.
        int h = fade_ / 2;
        if (h < 1)
            h = 1;
        const int since = count_ - travel_;
        if (since >= h) {
            const int faded = (since - h) * 255 / h;
            alpha = faded >= 256 ? 0 : static_cast<u8>(255 - faded);
        }
        if (count_ > travel_ + fade_) {
            Stop(arrivalSound_);
            alive_ = false;
            return;
        }
    }
    position_ = point;
    alpha_ = alpha;
    showBillboard(point, alpha);
}

// --- SoundMoodicon ---

void SoundMoodicon::configure(const EmotionMoodicloudData& data)
{
    countdown_ = data.uintParam;
    // There is no picture here, so the width serves as volume: a width of 1 gives 0.5.
    launchSound_ = MakeMoodiconSound(host_ ? host_->soundManager() : nullptr, data.launchSoundName,
                                     static_cast<double>(data.width) / 2.0);
}

void SoundMoodicon::launch(const Triple& start, const FastOri&, const Triple&)
{
    position_ = start;
    PlaceMoodiconSound(launchSound_, start);
}

void SoundMoodicon::step()
{
    // A countdown of 3 plays on the third step, and 0 plays on the first. played_ keeps later
    // steps from restarting the sound.
    if (countdown_ > 0)
        --countdown_;
    if (countdown_ == 0 && !played_) {
        RestartMoodiconSound(launchSound_);
        played_ = true;
    }
}

bool SoundMoodicon::alive()
{
    // The icon outlives its countdown for as long as the sound plays; with no sound it is done
    // when the countdown reaches zero.
    return countdown_ > 0 || Playing(launchSound_);
}

const char16_t* MoodiconVideoKeyword(const std::u16string& movie)
{
    // List order decides when a name holds several keywords: "laugh_hero" gives "hero". The match
    // is case-sensitive, and the returned pointer stays valid because the words are literals.
    static const char16_t* const keywords[] = {u"hero", u"bff", u"laugh", u"rules", u"shoot"};
    for (const char16_t* k : keywords)
        if (movie.find(k) != std::u16string::npos)
            return k;
    return nullptr;
}

StringId MoodiconVideoAddressName(const char16_t* keyword)
{
    // The keyword must not be null; executeNthInteraction checks that first. "bff" gives
    // "moodiconVideoAddress_bff".
    return StringId((std::u16string(u"moodiconVideoAddress_") + keyword).c_str());
}
