// Mood icons: the icon that bubbles up from a head, the icon that spirals from one avatar to another
// and the mood sound, each made by a moodicloud group and stepped by it until it reports done.
#pragma once

#include "Emotion/EmotionDasp.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Tex/PixTexAsset.h"
#include "Viewer/PixViewer.h"

#include <string>

class PiFxAnimatedTexture;
class PixRovivCompass;
class PixSoundManager3;
class PixSoundSampleSource;

// What a mood icon asks of its group.
class PixMoodiconHost
{
public:
    virtual PixRovivCompass* compass() = 0;
    virtual PixSoundManager3* soundManager() = 0;
    // A sparkle trail's id (0: none).
    virtual u32 startSparkleTrail(const Triple& point, const Triple& direction) = 0;
    virtual void endSparkleTrail(u32 id) = 0;
    virtual void moveSparkleTrail(u32 id, const Triple& point) = 0;

protected:
    ~PixMoodiconHost() = default;
};

class PixMoodicon
{
public:
    virtual void* moodiconQueryInterface(const StringId& name) = 0;
    // A copy of the group's record: its centre becomes zero and its two mode words 1 and 0.
    virtual void setRenderRecord(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderContext(const RenderSettingsBlock& context) = 0;
    virtual void setHost(PixMoodiconHost* host) = 0;
    virtual void configure(const EmotionMoodicloudData& data) = 0;
    virtual void launch(const Triple& start, const FastOri& orientation, const Triple& destination) = 0;
    // Takes the drawn icon; the previous one is released.
    virtual void setBillboard(PiFxAnimatedTexture* billboard) = 0;
    virtual void step() = 0;
    virtual bool alive() = 0;
    virtual void setMovieName(const std::u16string& name) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixMoodicon() = default;
};

// Resets the record for a mood icon: centre zero, mode words 1 and 0.
void MoodiconResetRecord(ViewerSubviewableDescNode* record);

// A positional sound "Moodicon/<name>" of the manager (null for an empty name or no manager).
PixSoundSampleSource* MakeMoodiconSound(PixSoundManager3* sounds, const StringIdLeaky& name, double volume);
// At the point with zero velocity and range 15.
void PlaceMoodiconSound(PixSoundSampleSource* sound, const Triple& at);
// Stopped when it plays, then played.
void RestartMoodiconSound(PixSoundSampleSource* sound);

class MoodiconBase : public PixMoodicon
{
public:
    virtual ~MoodiconBase();
    void* moodiconQueryInterface(const StringId&) override { return nullptr; }
    void setRenderRecord(ViewerSubviewableDescNode* record) override;
    void setRenderContext(const RenderSettingsBlock& context) override { context_ = context; }
    void setHost(PixMoodiconHost* host) override { host_ = host; }
    void setBillboard(PiFxAnimatedTexture* billboard) override;
    bool alive() override { return alive_; }
    void setMovieName(const std::u16string&) override {}
    void deleteMe() override { delete this; }

    PiFxAnimatedTexture* billboard() const { return billboard_; }
    const Triple& position() const { return position_; }
    int stepCount() const { return count_; }

protected:
    bool billboardReady() const;
    void makeSounds(const EmotionMoodicloudData& data);
    void showBillboard(const Triple& at, u8 alpha);

    ViewerSubviewableDescNode record_;
    RenderSettingsBlock context_;
    PixMoodiconHost* host_ = nullptr;
    PiFxAnimatedTexture* billboard_ = nullptr;
    PixSoundSampleSource* launchSound_ = nullptr;
    PixSoundSampleSource* travelSound_ = nullptr;
    PixSoundSampleSource* arrivalSound_ = nullptr;
    Triple position_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
    int count_ = 0;
    bool alive_ = true;
};

// An icon that rises from the launch point, drifts, and fades; clickable when it shows a movie.
class BubblingMoodicon final : public MoodiconBase, public PiWobInteractable, public PiMovieCallback
{
public:
    ~BubblingMoodicon() override;
    void* moodiconQueryInterface(const StringId& name) override;
    void configure(const EmotionMoodicloudData& data) override;
    void launch(const Triple& start, const FastOri& orientation, const Triple& destination) override;
    void step() override;
    void setMovieName(const std::u16string& name) override { movie_ = name; }

    // --- PiWobInteractable ---
    int numInteractions(PiWobAvatar*) override { return 1; }
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId&, PiWobAvatar*) override { return false; }
    char* interactableName(char* buffer, u32 length) override;
    // "GuiElement/ObjectHighlightQuestionIcon.png.dds", asked once from the graphics asset manager.
    PiGraAsset* highlightIcon() override;
    // Half a metre out from the position (away from the origin), then 0.8 across the context's
    // direction.
    bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override;

    // --- PiMovieCallback ---
    void onMovieCallback() override { alive_ = false; }

    int growSteps() const { return grow_; }
    int fadeSteps() const { return fade_; }
    const Triple& velocity() const { return velocity_; }
    const std::u16string& movieName() const { return movie_; }

private:
    Triple velocity_{0, 0, 0};
    int grow_ = 100;
    int fade_ = 30;
    std::u16string movie_;
    bool iconAsked_ = false;
    PiGraAsset* icon_ = nullptr;
};

// An icon that spirals along the way from the launch point to the destination with a sparkle trail.
class TravellingWaveMoodicon final : public MoodiconBase
{
public:
    TravellingWaveMoodicon();
    void configure(const EmotionMoodicloudData& data) override;
    void launch(const Triple& start, const FastOri& orientation, const Triple& destination) override;
    void step() override;

    int travelSteps() const { return travel_; }
    int fadeSteps() const { return fade_; }
    const Triple& from() const { return from_; }
    const Triple& to() const { return to_; }
    const Triple& up() const { return up_; }
    const FastOri& orientation() const { return orientation_; }
    double phase() const { return phase_; }
    u32 sparkleTrail() const { return trail_; }
    u8 lastAlpha() const { return alpha_; }

private:
    Triple from_{0, 0, 0};
    Triple to_{0, 0, 0};
    Triple up_{0, 1, 0};
    Triple forward_{1, 0, 0};
    int travel_ = 55;
    int fade_ = 44;
    bool reversed_ = false;
    double phase_ = 0;
    u32 trail_ = 0;
    u8 alpha_ = 255;
};

// A sound only: played once after a countdown.
class SoundMoodicon final : public MoodiconBase
{
public:
    void configure(const EmotionMoodicloudData& data) override;
    void launch(const Triple& start, const FastOri& orientation, const Triple& destination) override;
    void step() override;
    bool alive() override;

    PixSoundSampleSource* sound() const { return launchSound_; }
    u32 countdown() const { return countdown_; }

private:
    u32 countdown_ = 0;
    bool played_ = false;
};

// The keyword of a movie name that a click opens a page for, or null.
const char16_t* MoodiconVideoKeyword(const std::u16string& movie);
// The environment string variable that holds the page address of a keyword ("moodiconVideoAddress_"
// and the keyword).
StringId MoodiconVideoAddressName(const char16_t* keyword);
