/*
 * Gives an obstacle its jukebox, movie screen and mannequin, and carries menu choices, records and
 * events to them. The first two are each wrapped in a Part and handed to the obstacle's part
 * manager, which from then on decides when they go; the Part nulls music_ or movie_ as it is
 * released. The pointers therefore double as the test for whether a helper exists, and the menus,
 * events and placement check them before use. The mannequin is no part, so this class sets it up
 * and deletes it itself.
 */
#include "Obstacle/ObstacleSwobHelpers.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTexts.h"
#include "Zamta/InterfaceStringId.h"

// A helper as one of the obstacle's parts: the part manager hands it the environment, doid and
// dira type, steps it and releases it; the holder forgets it then.
class ObstacleSwobHelpers::Part final : public PixSubthob
{
public:
    // Only the constructor knows the helper's real type. Each captureless lambda becomes a plain
    // function pointer that casts the RunModeMixIn back to Helper, so Part need not be a template.
    // held is the address of the holder's own pointer (&music_ or &movie_) and is written on
    // release, so the holder must outlive the part.
    template <class Helper>
    Part(Helper* helper, Helper** held)
        : mixIn_(helper), forget_([](void* h) { *static_cast<Helper**>(h) = nullptr; }), held_(held),
          environment_([](RunModeMixIn* m, PixEnvironment* e) { static_cast<Helper*>(m)->setEnvironment(e); }),
          doid_([](RunModeMixIn* m, u64 d) { static_cast<Helper*>(m)->setDoid(d); }),
          diraType_([](RunModeMixIn* m, u32 t) { static_cast<Helper*>(m)->setDiraType(t); }),
          step_([](RunModeMixIn* m) { return static_cast<Helper*>(m)->step(); })
    {
    }
    void setRunMode(int mode) override { mixIn_->setRunMode(static_cast<RunMode>(mode)); }
    int runMode() override { return mixIn_->runMode(); }
    void releaseSubthob() override
    {
        // The holder's pointer is cleared before the helper goes, so no call can reach it through
        // music_ or movie_ meanwhile. "delete this" stays last because the lines before it still
        // read members.
        forget_(held_);
        mixIn_->deleteMe();
        delete this;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        // Index 0 and negative indexes such as -1 find the part; 1 and above, or another interface
        // name, give null.
        return index <= 0 && name == InterfaceStringId<PixSubthob>() ? static_cast<PixSubthob*>(this) : nullptr;
    }
    // The helper is given its user by the obstacle.
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment* environment) override { environment_(mixIn_, environment); }
    void setDoid(u64 doid) override { doid_(mixIn_, doid); }
    void setDiraType(u32 type) override { diraType_(mixIn_, type); }
    bool readyToGoOperating() override { return true; }
    int step() override { return step_(mixIn_); }

private:
    RunModeMixIn* mixIn_;
    void (*forget_)(void*);
    void* held_;
    void (*environment_)(RunModeMixIn*, PixEnvironment*);
    void (*doid_)(RunModeMixIn*, u64);
    void (*diraType_)(RunModeMixIn*, u32);
    int (*step_)(RunModeMixIn*);
};

// One block of the obstacle's menu answered by a helper.
class ObstacleSwobHelpers::Menu final : public PixObstacleInteractionHelper
{
public:
    // A menu keeps the holder and not the helper, and looks the helper up again at each call, so
    // it stays valid while helpers come and go.
    Menu(ObstacleSwobHelpers* h, ObstacleHelperKind kind) : h_(h), kind_(kind) {}
    StringId helperInteraction(int local, PiWobAvatar* avatar, bool* shown, const StringId& entry) override
    {
        StringId word;
        // The jukebox and the screen say whether they offer the entry; the mannequin only clears it.
        *shown = true;
        const SwobMusicListener a = listener(avatar);
        // When the helper of this kind is not held, the chain ends in the last branch: the entry
        // is hidden and the word stays as constructed.
        if (kind_ == ObstacleHelperKind::Jukebox && h_->music_ != nullptr)
            h_->music_->nthInteractionName(&word, local, a, shown);
        else if (kind_ == ObstacleHelperKind::MovieScreen && h_->movie_ != nullptr)
            h_->movie_->nthInteractionName(&word, local, shown);
        else if (kind_ == ObstacleHelperKind::Mannequin && h_->mannequin_ != nullptr)
            h_->mannequin_->nthInteractionName(&word, local, a.doid, shown, entry);
        else
            *shown = false;
        return word;
    }
    void executeHelperInteraction(int local, PiWobAvatar* avatar, const StringId& entry) override
    {
        const SwobMusicListener a = listener(avatar);
        // With no helper held the choice does nothing, which covers a helper that went away after
        // its entry was shown.
        if (kind_ == ObstacleHelperKind::Jukebox && h_->music_ != nullptr)
            h_->music_->executeNthInteraction(local, a);
        else if (kind_ == ObstacleHelperKind::MovieScreen && h_->movie_ != nullptr)
            h_->movie_->executeNthInteraction(local);
        else if (kind_ == ObstacleHelperKind::Mannequin && h_->mannequin_ != nullptr)
            h_->mannequin_->executeNthInteraction(local, a.doid, entry);
    }

private:
    static SwobMusicListener listener(PiWobAvatar* avatar)
    {
        SwobMusicListener a;
        // A fault in the avatar leaves it a stranger who may do nothing.
        if (avatar != nullptr)
            FidGuardedCall(avatar, [&] {
                a.doid = avatar->doid();
                a.canHearMusic = avatar->canHearMusic();
                a.canControlMusic = avatar->canControlMusic();
            });
        return a;
    }
    ObstacleSwobHelpers* h_;
    ObstacleHelperKind kind_;
};

ObstacleSwobHelpers::ObstacleSwobHelpers(Obstacle* obstacle)
    : o_(obstacle), states_(obstacle, ObstacleRecordSink::State), events_(obstacle, ObstacleRecordSink::Event)
{
    // The index in menus_ is the kind's own value; the make methods rely on that when they pick
    // the menu to register.
    for (int k = 0; k < ObstacleHelperKinds; ++k)
        menus_[k] = new Menu(this, static_cast<ObstacleHelperKind>(k));
}

ObstacleSwobHelpers::~ObstacleSwobHelpers()
{
    // Must come before the menus are deleted, since it takes the mannequin's menu back from the
    // obstacle. It calls into o_, so the obstacle must still be usable here.
    release();
    for (Menu* m : menus_)
        delete m;
}

// Takes the part over whatever happens. On refusal the part is released at once, which deletes it
// and its helper and nulls the holder's pointer, so after false the caller must touch neither.
bool ObstacleSwobHelpers::addPart(PixSubthob* part)
{
    ContentVp1* cvp = o_->contentVp();
    if (cvp != nullptr && cvp->subthobMan()->addSubthob(part))
        return true;
    ObstacleLog(2, u"Obstacle %llu: no room for a helper among its parts\n",
                static_cast<unsigned long long>(o_->doid()));
    part->releaseSubthob();
    return false;
}

// A second call returns true without making anything, and does not apply the defaults even if
// asked to. False means either no ContentVp1 yet or no room among the parts.
bool ObstacleSwobHelpers::makeMusic(bool defaults)
{
    if (music_ != nullptr)
        return true;
    if (o_->contentVp() == nullptr)
        return false;
    SwobMusicHelper* h = NewSwobMusicHelper();
    h->setHelperType(SwobMusicHelperType);
    h->setSinks(&states_, &events_);
    h->setUser(this);
    // Set before addPart, because a refused part clears this same pointer; setting it afterwards
    // would bring back a deleted helper.
    music_ = h;
    if (!addPart(new Part(h, &music_)))
        return false;
    o_->setInteractionHelper(ObstacleHelperKind::Jukebox, menus_[static_cast<int>(ObstacleHelperKind::Jukebox)]);
    // A helper can be made long after the obstacle was placed, so it is given the current position
    // now and need not wait for the next move.
    place(o_->position(), o_->posMode() != ObstaclePosOutAndAbout);
    if (defaults)
        h->initialiseDefaults();
    return true;
}

bool ObstacleSwobHelpers::makeMovie(bool defaults)
{
    if (movie_ != nullptr)
        return true;
    if (o_->contentVp() == nullptr)
        return false;
    SwobMovieHelper* h = NewSwobMovieHelper();
    h->setEnvironment(o_->contentVp()->environment());
    h->setHelperType(SwobMovieHelperType);
    h->setSinks(&states_, &events_);
    h->setUser(this);
    movie_ = h;
    if (!addPart(new Part(h, &movie_)))
        return false;
    o_->setInteractionHelper(ObstacleHelperKind::MovieScreen,
                             menus_[static_cast<int>(ObstacleHelperKind::MovieScreen)]);
    place(o_->position(), o_->posMode() != ObstaclePosOutAndAbout);
    if (defaults)
        h->initialiseDefaults();
    return true;
}

// The part manager never sees this helper, so the environment, doid and run mode that a Part would
// pass on are set here by hand.
void ObstacleSwobHelpers::makeMannequin()
{
    ContentVp1* cvp = o_->contentVp();
    if (mannequin_ != nullptr || cvp == nullptr)
        return;
    mannequin_ = NewSwobMannequinHelper();
    mannequin_->setEnvironment(cvp->environment());
    mannequin_->setContentVp(cvp);
    mannequin_->setDoid(o_->doid());
    mannequin_->setUser(this);
    mannequin_->setRunMode(RunModeOperating);
    o_->setInteractionHelper(ObstacleHelperKind::Mannequin, menus_[static_cast<int>(ObstacleHelperKind::Mannequin)]);
}

// Makes the helper without defaults, since the record that follows brings its state. If the helper
// cannot be made, the record is dropped.
void ObstacleSwobHelpers::receiveDasp(const ObstacleDasp& record)
{
    if (record.code == SwobMusicHelperType && makeMusic(false))
        music_->receiveDasp(record.musicHelper);
    if (record.code == SwobMovieHelperType && makeMovie(false))
        movie_->receiveDasp(record.movieHelper);
}

// Unlike a record, an event never makes a helper; with none held it is ignored.
void ObstacleSwobHelpers::receiveDeve(u64 sender, const ObstacleDeve& event)
{
    if (event.code == SwobMusicHelperType && music_ != nullptr)
        music_->receiveDeve(sender, event.musicHelper);
    if (event.code == SwobMovieHelperType && movie_ != nullptr)
        movie_->receiveDeve(sender, event.movieHelper);
}

void ObstacleSwobHelpers::place(const Triple& position, bool carried)
{
    if (music_ != nullptr)
        music_->setPosition(position, Triple(0.0, 0.0, 0.0));
    if (movie_ != nullptr) {
        movie_->setPosition(position, Triple(0.0, 0.0, 0.0));
        // The override is on only for an obstacle standing in the world: posMode
        // ObstaclePosOutAndAbout gives carried = false and so an override of true.
        movie_->setPositionOverride(position, !carried);
    }
}

void ObstacleSwobHelpers::release()
{
    if (mannequin_ != nullptr) {
        // The obstacle lets go of the menu before the helper is deleted. Clearing the pointer
        // afterwards makes a second release harmless and lets makeMannequin make a new one.
        o_->setInteractionHelper(ObstacleHelperKind::Mannequin, nullptr);
        mannequin_->deleteMe();
        mannequin_ = nullptr;
    }
}

// Gives 0 unless the obstacle has started and stands in the world.
s64 ObstacleSwobHelpers::activeStepNumber()
{
    ContentVp1* cvp = o_->contentVp();
    if (cvp == nullptr || !o_->started() || o_->posMode() != ObstaclePosOutAndAbout)
        return 0;
    return cvp->currentStepNumber();
}

u64 ObstacleSwobHelpers::ownerAvatarDoid()
{
    const ObstacleDaspTable& w = o_->warehouse();
    return w.dStaticPresent ? w.dStatic.ownerDoid : 0;
}

bool ObstacleSwobHelpers::avatarPresent(u64 doid, bool* canHearMusic)
{
    ContentVp1* cvp = o_->contentVp();
    auto* avatar = doid != 0 && cvp != nullptr
                       ? static_cast<PiWobAvatar*>(cvp->interfaceOfDoid(doid, InterfaceStringId<PiWobAvatar>(), -1))
                       : nullptr;
    if (avatar == nullptr)
        return false;
    // The answer goes through a local, so a fault in the avatar counts as present but not hearing
    // music. When no avatar is found, *canHearMusic is left as it was.
    bool hear = false;
    FidGuardedCall(avatar, [&] { hear = avatar->canHearMusic(); });
    *canHearMusic = hear;
    return true;
}
