/*
 * Launches clouds of icons from a skeleton's control point and runs them until they end. A launch
 * fills a slot, a release starts its clock, and each step lets at most one slot create an icon,
 * then steps the live icons and frees the dead ones. Icons live in a table of fixed size, which
 * must be sized before any can appear, and they count against their slot. Movies, clickable
 * highlights and the clock are looked up in the render context's environment, and the work that
 * needs them is skipped or replaced when they are missing.
 */
#include "Moodicon/MoodicloudGroup.h"

#include "Env/PixEnvironment.h"
#include "Fx/PiFxAnimatedTexture.h"
#include "Fx/PiFxSparklingTrails.h"
#include "GameKit/PixGamePiece.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaText/GreenwichTime.h"

#include <string>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Moodicon");

constexpr double FaceDistance = 0.6;

// A movie icon's movie: its volume radii while it shows (full, zero, view, unload) and its rating.
constexpr double MovieRadii[4] = {20, 30, 45, 50};
constexpr char16_t MovieRating[] = u"G";

// A name without characters and an empty one both count as not given.
bool Named(const StringIdLeaky& name)
{
    return name.chars() && name.chars()[0] != 0;
}

// The caller owns the new icon. An unknown type gives null, which makeMoodicon treats as nothing
// to create.
PixMoodicon* MakeKind(u32 type)
{
    switch (type) {
    case 0:
        return new BubblingMoodicon();
    case 1:
        return new TravellingWaveMoodicon();
    case 2:
        return new SoundMoodicon();
    default:
        return nullptr;
    }
}

}  // namespace

MoodicloudGroup::MoodicloudGroup()
{
    // Both factories are tested before use, so a null one simply leaves out its effect.
    makers_.sparkleTrails = NewFxSparklingTrails;
    makers_.billboard = NewFxAnimatedTexture;
}

MoodicloudGroup::~MoodicloudGroup()
{
    // Icons go before the sparkles, because they hold this group as their host and its trail
    // methods work on sparkles_.
    clearTable();
    if (sparkles_) {
        sparkles_->setRunMode(RunModeFrozen);
        sparkles_->deleteMe();
    }
}

void MoodicloudGroup::clearTable()
{
    for (MoodiconStruct& m : table_)
        if (m.inUse)
            freeEntry(&m);
    table_.clear();
}

void MoodicloudGroup::freeEntry(MoodiconStruct* m)
{
    // The movie, highlight and callback are released before the icon is deleted: clickable and
    // movieCallback are interfaces of that icon, and the services would otherwise keep pointers to
    // a deleted object.
    if (!m->movie.empty()) {
        if (PixTexMovieManager* service = movies()) {
            service->stopMovieRender(m->movie.c_str());
            // Zero radii at the icon's last centre withdraw the movie that startMovie placed with
            // MovieRadii.
            service->setMoviePosition(m->record.centre, 0, 0, 0, 0, 0, MovieRating, m->movie.c_str(), 0, true);
            if (m->movieCallback)
                service->removeMovieCallback(m->movie.c_str(), m->movieCallback);
        }
    }
    // An empty name marks a plain icon for stepMoodicon, so a reused entry must not keep the old
    // one.
    m->movie.clear();
    m->movieCallback = nullptr;
    if (m->clickable && context_.environment) {
        static const StringId highlights(u"labelObjectHighlights");
        if (auto* h = static_cast<PixObjectHighlighter*>(context_.environment->variable(highlights)))
            h->unregisterInteractable(m->clickable);
    }
    m->clickable = nullptr;
    if (m->moodicon)
        m->moodicon->deleteMe();
    m->moodicon = nullptr;
    m->inUse = false;
    // step ends a cloud whose time is over only once this count is back at 0.
    if (m->cloud >= 0 && slots_[m->cloud].liveMoodicons > 0)
        --slots_[m->cloud].liveMoodicons;
    m->cloud = -1;
}

// The render context's time: its environment's authoritative clock, else Greenwich time.
double MoodicloudGroup::currentTime() const
{
    static const StringId name(u"authTimeClock");
    auto* clock = context_.environment ? static_cast<PiTimeClock*>(context_.environment->variable(name)) : nullptr;
    return clock ? clock->time() : TGetCurrentGreenwichTimeInSeconds();
}

PixTexMovieManager* MoodicloudGroup::movies() const
{
    static const StringId name(u"MovieManager");
    return context_.environment ? static_cast<PixTexMovieManager*>(context_.environment->variable(name)) : nullptr;
}

// A movie icon plays its movie into the texture of that name at the launch point from now, and is clickable
// through the label highlights and ended by the movie; kinds without a PiWobInteractable or a
// PiMovieCallback are not registered.
void MoodicloudGroup::startMovie(MoodiconStruct* m, const std::u16string& texture, const Triple& position)
{
    static const StringId highlights(u"labelObjectHighlights");
    static const StringId interactable = InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable));
    static const StringId callback = InterfaceStringIdFromTypeInfo(typeid(PiMovieCallback));
    // The service knows the movie by the same prefixed name that the billboard uses as its
    // animation: a.mov becomes Moodicon/a.mov. The icon itself is told the bare name below.
    m->movie = u"Moodicon/" + texture;
    PixTexMovieManager* service = movies();
    if (service) {
        service->setMoviePosition(position, MovieRadii[0], MovieRadii[1], MovieRadii[2], MovieRadii[3], 0, MovieRating,
                                  m->movie.c_str(), 0, true);
        service->setMovieStartTime(m->movie.c_str(), currentTime());
        service->prepareMovieTexAsset(m->movie.c_str());
    }
    auto* clickable = static_cast<PiWobInteractable*>(m->moodicon->moodiconQueryInterface(interactable));
    auto* h = context_.environment ? static_cast<PixObjectHighlighter*>(context_.environment->variable(highlights))
                                   : nullptr;
    if (clickable && h) {
        h->registerInteractable(clickable, 0);
        // Remembered only when registered, so freeEntry undoes just what was done here. The movie
        // callback follows the same rule.
        m->clickable = clickable;
    }
    auto* ending = static_cast<PiMovieCallback*>(m->moodicon->moodiconQueryInterface(callback));
    if (ending && service) {
        service->addMovieCallback(m->movie.c_str(), ending);
        m->movieCallback = ending;
    }
    m->moodicon->setMovieName(texture);
}

// A movie icon steps only while the movie service still has its movie, which then draws on.
void MoodicloudGroup::stepMoodicon(MoodiconStruct* m)
{
    // Without a movie, or without a movie service, the icon steps as a plain one.
    PixTexMovieManager* service = m->movie.empty() ? nullptr : movies();
    if (!service) {
        m->moodicon->step();
        return;
    }
    if (!service->hasMovie(m->movie.c_str()))
        return;
    m->moodicon->step();
    service->startMovieRender(m->movie.c_str());
}

void MoodicloudGroup::setRenderRecord(ViewerSubviewableDescNode* record)
{
    // Keeps the pointer, not a copy: makeMoodicon later writes the launch position into this
    // record, so it must outlive its use here. Null turns that off.
    record_ = record;
    if (!record)
        return;
    MoodiconResetRecord(record);
    // Set after the reset so that the reset cannot replace it.
    record->radius = 2.0;
}

void MoodicloudGroup::setSkeleton(PixSkeletonControlPoints* skeleton)
{
    static const StringId head(u"Head");
    skeleton_ = skeleton;
    // The index is valid for this skeleton only, so it is looked up again on each change. Without
    // a head it is -1, and launches use the control point's own orientation.
    head_ = skeleton ? skeleton->controlPointIndex(head) : -1;
}

void MoodicloudGroup::setMaxMoodicons(u32 count)
{
    // Icons hold the address of their entry's record, and resizing can move the entries, so none
    // may be live at this point.
    clearTable();
    table_.resize(count);
}

// Returns the slot number, or -1 when no slot is free or the control point is not found. The cloud
// creates nothing until releaseMoodicloud is called for that number.
int MoodicloudGroup::launchMoodicloud(const EmotionMoodicloudData& data, PixSkeletonControlPoints* target)
{
    // The sparkle system is made at the first launch that finds a memory size set, and takes the
    // render context and record as they stand at that moment.
    if (sparkleBytes_ != 0 && !sparkles_ && makers_.sparkleTrails) {
        sparkles_ = makers_.sparkleTrails();
        if (record_)
            sparkleRecord_ = *record_;
        // The copy brought along the list links of record_; they are cut so that it stands alone.
        sparkleRecord_.next = nullptr;
        sparkleRecord_.back = nullptr;
        sparkles_->setRenderSettings(context_);
        sparkles_->setSubviewableDesc(&sparkleRecord_);
        sparkles_->setMemoryPool(sparkleBytes_);
        sparkles_->setRunMode(RunModeOperating);
    }
    int id = 0;
    while (id < MoodicloudSlots && slots_[id].active)
        ++id;
    if (id == MoodicloudSlots)
        return -1;
    const int point = skeleton_ ? skeleton_->controlPointIndex(data.launchControlPoint) : -1;
    if (point < 0) {
        ZLOG(sLog, 3, u"Could not find %s control point to launch moodicon.\n",
             data.launchControlPoint.chars() ? data.launchControlPoint.chars() : u"");
        return -1;
    }
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    skeleton_->controlPointPlacement(point, &position, &orientation);
    if (head_ >= 0) {
        Triple headPosition;
        // Only the head's orientation is used, overwriting that of the control point. The launch
        // position stays as it was.
        skeleton_->controlPointPlacement(head_, &headPosition, &orientation);
    }
    const Triple front = orientation.front();
    // The default goal lies straight ahead: from (0, 1.5, 0) with front (0, 0, 1) it is (0, 1.5,
    // 0.6).
    Triple destination(position.x() + FaceDistance * front.x(), position.y() + FaceDistance * front.y(),
                       position.z() + FaceDistance * front.z());
    if (target && Named(data.targetControlPoint)) {
        const int at = target->controlPointIndex(data.targetControlPoint);
        FastOri ignored;
        // A target without that control point leaves the default goal in place. The goal is read
        // once, so a target that moves later is not followed.
        if (at >= 0)
            target->controlPointPlacement(at, &destination, &ignored);
    }
    MoodicloudSlot& slot = slots_[id];
    // Replaces the whole slot, so no release or creation time of the previous cloud carries over.
    slot = MoodicloudSlot();
    slot.active = true;
    slot.data = data;
    slot.cloudDuration = data.cloudDuration;
    slot.launchControlPoint = point;
    slot.destination = destination;
    return id;
}

void MoodicloudGroup::releaseMoodicloud(int id, u64 step)
{
    if (id < 0 || id >= MoodicloudSlots)
        return;
    // The step must be on the same scale as the argument of step, which adds the cloud's duration
    // to it.
    slots_[id].releaseStep = step;
    slots_[id].released = true;
}

bool MoodicloudGroup::moodicloudReleased(int id)
{
    return id >= 0 && id < MoodicloudSlots && slots_[id].released;
}

void MoodicloudGroup::stopMoodicloud(int id)
{
    if (id < 0 || id >= MoodicloudSlots)
        return;
    // Only creation ends here: icons already made live on in the table. The flags are cleared
    // before the user is told, so the slot is already free during that call.
    slots_[id].active = false;
    slots_[id].released = false;
    if (user_)
        user_->moodicloudEnded(id);
}

void MoodicloudGroup::step(u64 t)
{
    int winner = -1;
    u64 longest = 0;
    for (int i = 0; i < MoodicloudSlots; ++i) {
        MoodicloudSlot& s = slots_[i];
        if (!s.active || !s.released)
            continue;
        // Creation runs until release plus duration: released at 1000 for 500, a cloud may still
        // create at 1499 but not at 1500. A creation step of 0 means no icon yet, so even a very
        // short cloud gets its first one.
        if (t < s.releaseStep + s.cloudDuration || s.lastCreationStep == 0) {
            const u64 waited = t - s.lastCreationStep;
            // The cloud that has waited longest wins, and the lower slot on a tie. At step 1300
            // with interval 300, last creations at 900 and 600 give waits of 400 and 700, so the
            // second is chosen.
            if (waited >= s.data.creationInterval && (winner < 0 || waited > longest)) {
                winner = i;
                longest = waited;
            }
        } else if (s.liveMoodicons == 0) {
            stopMoodicloud(i);
        }
    }
    // Comes before the table pass, so a new icon gets its first step in this same call.
    if (winner >= 0)
        makeMoodicon(winner, t);

    for (MoodiconStruct& m : table_) {
        if (!m.inUse)
            continue;
        if (m.moodicon->alive()) {
            stepMoodicon(&m);
            continue;
        }
        freeEntry(&m);
    }
    if (sparkles_)
        sparkles_->stepAndRender();
}

void MoodicloudGroup::makeMoodicon(int cloud, u64 t)
{
    MoodiconStruct* entry = nullptr;
    for (MoodiconStruct& m : table_)
        if (!m.inUse) {
            entry = &m;
            break;
        }
    // With a full table the creation step is left unchanged, so the cloud keeps its waiting time
    // and competes again at the next step.
    if (!entry)
        return;
    MoodicloudSlot& slot = slots_[cloud];
    slot.lastCreationStep = t;
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    if (skeleton_)
        skeleton_->controlPointPlacement(slot.launchControlPoint, &position, &orientation);
    if (sparkles_)
        sparkles_->setOrientation(orientation);
    if (record_) {
        record_->centre = position;
        // Each icon draws from its own copy, so later launches that move the shared record do not
        // move this icon.
        entry->record = *record_;
        sparkleRecord_.centre = position;
        sparkleRecord_.radius = record_->radius;
    }
    entry->record.next = nullptr;
    entry->record.back = nullptr;

    PixMoodicon* moodicon = MakeKind(slot.data.type);
    // Type 2 makes a single icon per cloud. The user therefore hears of the end before that icon
    // is configured.
    if (slot.data.type == 2)
        stopMoodicloud(cloud);
    // The entry has not been marked in use, so it stays free for the next attempt.
    if (!moodicon)
        return;
    moodicon->setHost(this);
    moodicon->setRenderRecord(&entry->record);
    moodicon->setRenderContext(context_);
    moodicon->configure(slot.data);
    moodicon->launch(position, orientation, slot.destination);

    // Must be set before startMovie, which queries the icon through the entry.
    entry->moodicon = moodicon;
    if (Named(slot.data.textureName)) {
        const std::u16string texture = slot.data.textureName.chars();
        // Matches .mov anywhere in the name and in lower case only. Such an icon gets the
        // billboard below as well, which shows the movie's texture.
        if (texture.find(u".mov") != std::u16string::npos)
            startMovie(entry, texture, position);
        if (makers_.billboard) {
            WChar path[128];
            SnprintfU(path, 128, u"Moodicon/%s", texture.c_str());
            PiFxAnimatedTexture* billboard = makers_.billboard();
            billboard->setRenderSettings(context_);
            billboard->setSubviewableDesc(&entry->record);
            billboard->setAnimation(StringId(path), 1, 1, 1, nullptr);
            billboard->setSize(slot.data.width, slot.data.height);
            billboard->setNumActiveSequences(1);
            billboard->setCentred(true);
            billboard->setFaceScreen(slot.data.billBoard != 0);
            billboard->setMirrored(slot.data.textureFlip != 0);
            billboard->setRunMode(RunModeOperating);
            billboard->play();
            // The group keeps no pointer of its own to the billboard; from here on it is reached
            // through the icon.
            moodicon->setBillboard(billboard);
        }
    }
    // Marked last, so that step and freeEntry see only complete entries.
    entry->inUse = true;
    entry->cloud = cloud;
    ++slot.liveMoodicons;
}

u32 MoodicloudGroup::startSparkleTrail(const Triple& point, const Triple& direction)
{
    if (!sparkles_)
        return 0;
    trails_.push_back(sparkles_->addTrail(point, direction));
    // Ids are the index plus one, which leaves 0 to mean no trail: the first trail gets 1.
    return static_cast<u32>(trails_.size());
}

void MoodicloudGroup::endSparkleTrail(u32 id)
{
    if (sparkles_ && id > 0 && id <= trails_.size() && trails_[id - 1]) {
        sparkles_->endTrail(trails_[id - 1]);
        // The place is emptied, not removed, so the other ids stay valid, and ending or moving
        // this trail again does nothing.
        trails_[id - 1] = nullptr;
    }
}

void MoodicloudGroup::moveSparkleTrail(u32 id, const Triple& point)
{
    if (sparkles_ && id > 0 && id <= trails_.size() && trails_[id - 1])
        sparkles_->moveTrail(trails_[id - 1], point);
}

PixMoodicloudGroup* NewMoodicloudGroup()
{
    return new MoodicloudGroup();
}
