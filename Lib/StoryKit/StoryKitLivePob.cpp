// The story-kit live pob: the running story of a story-kit item, and its factory.
#include "StoryKit/StoryKit.h"
#include "StoryKit/StoryKitCardGame.h"
#include "StoryKit/StoryKitGame3d.h"
#include "StoryKit/StoryKitHud.h"
#include "StoryKit/StoryKitStandardData.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DobRepositoryCommon/DobRepositoryEdprops.h"
#include "AvManSession/AvManSynchronous.h"
#include "AvProCommon/AvProFunctions.h"
#include "Inet/InetAddr.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fiber/Scheduler.h"
#include "Group/PoxGroupManager.h"
#include "Group/PoxGroupSyn.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Pob/DeedLivePob.h"
#include "Pob/MemberTask.h"
#include "Pob/OrganizerPobFaces.h"
#include "Pob/PobDirectory.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptCollector.h"
#include "Script/ScriptEngineTaskAdapter.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "SkillsCommon/SkillsCommon.h"
#include "SkillsCommon/SkillsManager.h"
#include "StoryKit/StoryKitScriptFaces.h"
#include "StoryKit/StoryKitScriptList.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/ToidHashTable.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaText/Name.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"StoryKit");

// The %llu of the log and format texts needs an unsigned long long, and u64 may be another type of
// the same width; each id passed through variadic arguments is therefore wrapped here.
inline unsigned long long Ull(u64 v) { return v; }
// Keeps just the low 32 bits of an address so that it fits the %x of the log texts. On a 64-bit
// build two objects can show the same value, so it is a label for reading logs and not an
// identity.
inline unsigned Ptr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

constexpr u32 StandardSubtreeFlags = 13;
constexpr u32 PrivateSubtreeFlags = 5;
// Seconds on the event queue's clock. An ordinary story polls 3 s after its start or after a buoy
// is picked up, then 120 s after each poll; armPollTimer replaces a timer that is still running,
// so there is one poll timer at a time.
constexpr double PollFirstDelay = 3.0;
constexpr double PollInterval = 120.0;
// An event counts as old when more than 10 s passed between its making and its processing. Reports
// of old events are kept more than 60 s apart within a story, so a long queue does not fill the
// log: with late events at 100, 130 and 161 s, the first and the last are reported.
constexpr double OldEventAge = 10.0;
constexpr double OldEventReportInterval = 60.0;
constexpr double SecondsPerDay = 86400.0;

// Shared by the stories of this process and compared with MaxStoriesPerAvman when one wants to
// become active. Only countActive changes it, and each story's countedActive_ flag keeps that
// story's share at 0 or 1.
u32 sNumActiveStories = 0;

// The two reward ids name separate limits for ordinary and experience-bound stories.
// doStoryModeTransition picks one by experienceBound_ and compares it with a count of the host's
// stories of that same sort, so the two sorts do not use up each other's allowance.
const u32 sStoriesRewardId =
    DeclareSkillRewardId(u"How many stories may an avatar have active at one time?", SkillRewardReturnTypeInteger);
const u32 sExperienceStoriesRewardId = DeclareSkillRewardId(
    u"How many experience-based stories may an avatar have active at one time?", SkillRewardReturnTypeInteger);

// Four refusal texts: one pair for the host's own limit and one for the process's limit, each with
// a variant for experience-bound stories. An ordinary story sends its text to the owner at once;
// an experience-bound one tells the members of the experience later, in tellMembersAboutLimit.
_dataDrivenSysMesgHandle* const sExceedActive = RegisterDataDrivenSysMesg(
    u"StoryKitExceedMaximumActiveStories",
    u"StoryKit Message: You have exceeded the maximum number of active stories.  Try again later.", u"");
_dataDrivenSysMesgHandle* const sExceedActiveEbs = RegisterDataDrivenSysMesg(
    u"StoryKitExceedMaximumActiveStoriesEBS",
    u"StoryKit Message: Story owner has exceeded maximum number of active stories, experience-bound.", u"");
_dataDrivenSysMesgHandle* const sExceedAvman = RegisterDataDrivenSysMesg(
    u"StoryKitExceedMaximumAvmanStories",
    u"StoryKit Message: Sorry, there are too many adventures currently running to start yours right now. Please "
    u"try again later, when some of the adventures may have ended.",
    u"");
_dataDrivenSysMesgHandle* const sExceedAvmanEbs = RegisterDataDrivenSysMesg(
    u"StoryKitExceedMaximumAvmanStoriesEBS",
    u"StoryKit Message: Sorry, there are too many stories running to start this one right now. Please try again "
    u"later, ebs",
    u"");
_dataDrivenSysMesgHandle* const sExpired = RegisterDataDrivenSysMesg(
    u"StoryExpiredSysMesg",
    u"StoryKit Message: Your $OrganizerName ($storyName) has expired. The clues have been auto-retrieved.",
    u"OrganizerName=%s&StoryName=%s");

// The third argument is a sample of the query that goes with the fact. The code that sends the
// fact fills the same keys, so a key renamed in one place has to be renamed in the other.
RegisteredFactData* const sModeFact = RegisterFactType(283, u"StoryKit: story changed modes",
                                                       u"storyOid=100010&storyHost=69101&oldMode=1&newMode=4",
                                                       DataWarehouseFactOriginClient);
RegisteredFactData* const sJoinFact = RegisterFactType(
    284, u"StoryKit: avatar joined story",
    u"storyOid=100010&storyHostDoid=69101&addedAvatarDoid=69201&storyMode=3&newTotalParticipants=10",
    DataWarehouseFactOriginClient);
RegisteredFactData* const sLeaveFact = RegisterFactType(
    285, u"StoryKit: avatar left story",
    u"storyOid=100010&storyHostDoid=69101&removedAvatarDoid=69201&storyMode=3&newTotalParticipants=10",
    DataWarehouseFactOriginClient);
[[maybe_unused]] RegisteredFactData* const sAdvanceFact = RegisterFactType(
    309, u"StoryKit: avatar (a non-host participant) advanced in a running non-ScripterKit story",
    u"storyOid=100010&storyHostDoid=69101&advancedAvatarDoid=69201&storyMode=3&buoyOid=100001",
    DataWarehouseFactOriginClient);

// A name a kit's configuration gives for a script: relative, without "..", "\" or a colon.
bool IsSafeScriptName(const WChar* name)
{
    // A null or empty name is refused, and so is a leading slash, because copyGenreScript puts the
    // name behind "/resources/". A kit without a GenreScriptName gives the empty string and
    // therefore ends here.
    if (name == nullptr || *name == 0 || *name == u'/') return false;
    std::u16string n(name);
    if (n.find(u'\\') != std::u16string::npos || n.find(u':') != std::u16string::npos) return false;
    // Walks the segments between slashes. Only a segment that is exactly ".." is refused: "a/../b"
    // fails, while "a..b/c" passes because its first segment is "a..b". The test start <= size
    // lets the last segment be checked too, even an empty one after a closing slash.
    size_t start = 0;
    while (start <= n.size()) {
        size_t slash = n.find(u'/', start);
        if (slash == std::u16string::npos) slash = n.size();
        if (n.compare(start, slash - start, u"..") == 0) return false;
        start = slash + 1;
    }
    return true;
}

class StoryKitLivePob;

// An object of a story that its scripts may hold. The engine's collector releases it once no script
// refers to it any more, and the story gives back every hold still taken when its engine goes.
class StoryScriptHeld
{
public:
    // Gives back the one hold the scripts have, however many script values refer to the object.
    // When the story's code has let go as well, this call deletes the object, so a caller must not
    // use it afterwards.
    virtual void release() = 0;
    // The object as the scripts see it.
    virtual ScriptValue scriptFace(PixScriptEngine* engine) = 0;

protected:
    // Protected and not virtual: nobody may delete through this face. The holders end themselves
    // in their own endIfUnheld.
    ~StoryScriptHeld() = default;
};

// The story keeps the objects its scripts hold (held true) and forgets those given back.
void NoteScriptHold(StoryKitLivePob* story, StoryScriptHeld* object, bool held);

// One participant of a story.
class StoryAv;

// A participant's progress, kept in story properties of kind "StoryProgress". It works from its
// own avatar doid, so a script that holds it after the participant left still reaches the values.
class StoryProgress final : public PixZsStoryProgress, public StoryScriptHeld
{
public:
    StoryProgress(StoryKitLivePob* story, u64 avatar);
    StringId description() override;
    PixZsStoryAv* avatar() override;
    PixZsStoryBuoy* buoy() override;
    double timestamp() override;
    double timeInStory() override;
    void stopTotalTime() override;
    void resumeTotalTime() override;
    bool totalTimeStopped() override;
    void update(const WChar* description, PixZsStoryBuoy* buoy) override;
    void release() override;
    void hold() override;
    void intoXml(PoXmlElement* element) override;
    ScriptValue scriptFace(PixScriptEngine* e) override
    {
        return e->makeUserTypeValue(static_cast<PixZsStoryProgress*>(this), "PixZsStoryProgress");
    }
    // The participant gives it up.
    void dropCode();
    u64 avatarDoid() const { return avatar_; }

private:
    ~StoryProgress();
    void endIfUnheld();

    StoryKitLivePob* story_;
    u64 avatar_;
    // The doid of the buoy last reached, 0 for none. It is read from the property store once, in
    // the constructor, and follows later calls of update on this object.
    u64 lastBuoy_ = 0;
    // The object lives while one of the two flags is set: a script's hold or the story's own. Both
    // are booleans and not counts, so a second hold() by a script is still ended by one release().
    bool heldByScript_ = false;
    bool heldByCode_ = true;
};

// A participant of a story.
class StoryAv final : public PixZsStoryAv, public PiEventHandler, public StoryScriptHeld
{
public:
    // The participant keeps the avatar's skill set and releases it when it goes.
    StoryAv(StoryKitLivePob* story, u64 doid, PixSkillSet* skills);
    s64 id() override { return static_cast<s64>(doid_); }
    const WChar* avatarName() override { return name_.c_str(); }
    ScriptValue property(const WChar* name) override;
    ScriptValue setProperty(const WChar* name, const WChar* value) override;
    void setTimeout(double seconds) override;
    // Starts the idle period over with the length last set. While that is still -1, the call arms
    // nothing.
    void resetTimeout() override { setTimeout(timeout_); }
    double joinTimestamp() override;
    void ejectFromStory() override;
    WaitResult teleportToBuoy(PixFiber* fiber, PixZsStoryBuoy* buoy, bool& teleported) override;
    PixZsStoryProgress* progress() override;
    bool isStoryHost() override;
    void sendSysMesg(const WChar* text) override;
    WaitResult askYesNoQuestion(PixFiber* fiber, const WChar* question, StringId& answer) override;
    void hold() override;
    void release() override;
    ScriptValue scriptFace(PixScriptEngine* e) override
    {
        return e->makeUserTypeValue(static_cast<PixZsStoryAv*>(this), "PixZsStoryAv");
    }
    // PiEventHandler: the idle timer.
    void onEvent(unsigned) override;
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"StoryAv::PiEventHandler");
        return n;
    }
    // The story gives the participant up (left, reset or stopped).
    void dropCode();
    u64 doid() const { return doid_; }
    // Overwrites the stored time without asking; the callers decide whether an earlier time should
    // stand, as addParticipant does.
    void setJoinTimestamp(double t);
    // The participant's slot in the experience of an experience-bound story; false when none is
    // recorded.
    bool experienceSlot(s32* slot);
    void setExperienceSlot(s32 slot);
    // The progress object for the story's own code (not held for a script).
    StoryProgress* progressObject();
    // Names are cut to 31 characters, the same length hostName_ is cut to for an experience-bound
    // story.
    void setName(const std::u16string& name) { name_ = name.substr(0, 31); }
    // The participant's HUD of the story, when the kit names one.
    PoxStoryKitAvatarHudHelper* hud = nullptr;

private:
    ~StoryAv();
    void endIfUnheld();
    // The "message" request to the avatar: text, then the answers (word, command type) and the
    // index of the "Leave Story" answer.
    PixAvManClient* newMessage(const WChar* text, const std::vector<const WChar*>& answers, int leaveIndex);

    StoryKitLivePob* story_;
    u64 doid_;
    // Handed over at construction and given back in the destructor through the story, which knows
    // the skills manager it came from.
    PixSkillSet* skills_;
    std::u16string name_;
    StoryProgress* progress_ = nullptr;
    unsigned idleEvent_ = 0;
    // The idle period in seconds; -1 means that no idle timer runs.
    double timeout_ = -1.0;
    bool heldByScript_ = false;
    bool heldByCode_ = true;
};

// A standard buoy of a story: a world object whose "/p_ZamtaDoc" name the story follows.
class StoryKitBuoy final : public PixZsStoryBuoy, public PixOidpropSubtreeUser, public StoryScriptHeld
{
public:
    StoryKitBuoy(StoryKitLivePob* story, const StoryBuoyDoidContainer& entry, u32 index);
    s64 id() override { return static_cast<s64>(doid_); }
    StringId buoyName() override { return name_; }
    ScriptValue property(const WChar* name) override;
    ScriptValue setProperty(const WChar* name, const WChar* value) override;
    u32 index() override { return index_; }
    s32 buoyStatus() override;
    // Neighbours are kept as doids and looked up on each call, so a buoy that has left the story's
    // table gives null rather than an old pointer. A buoy that is found is held for the script
    // before it is returned.
    PixZsStoryBuoy* next() override { return neighbour(next_, u"next"); }
    PixZsStoryBuoy* prev() override { return neighbour(prev_, u"prev"); }
    void hold() override
    {
        // The story is told only when the flag changes. Its set of held objects and the
        // collector's hold thus stay in step with the flag, however often a script asks for the
        // same buoy.
        if (!heldByScript_) NoteScriptHold(story_, this, true);
        heldByScript_ = true;
    }
    void release() override
    {
        // The story forgets the hold before the buoy may delete itself in endIfUnheld; the other
        // order would touch a deleted object and leave its address in scriptHeld_.
        if (heldByScript_) NoteScriptHold(story_, this, false);
        heldByScript_ = false;
        endIfUnheld();
    }
    ScriptValue scriptFace(PixScriptEngine* e) override
    {
        return e->makeUserTypeValue(static_cast<PixZsStoryBuoy*>(this), "PixZsStoryBuoy");
    }
    // The four kinds of change are treated alike: subtreeChanged only needs to know which subtree
    // it was and reads the values afresh.
    void onSubtreeFlagsChanged(PixOidpropSubtree* s) override { subtreeChanged(s); }
    void onChildSubtreeAdded(PixOidpropSubtree* s, const StringId&) override { subtreeChanged(s); }
    void onChildSubtreeRemoved(PixOidpropSubtree* s, const StringId&) override { subtreeChanged(s); }
    void onNodeValueChanged(PixOidpropSubtree* s, PixOidpropNode*) override { subtreeChanged(s); }
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        // The subtree is already going, so only the pointers are cleared. With them null, stop()
        // does not remove the user or release the subtree a second time.
        if (subtree == nameSubtree_) {
            ZLOG(sLog, 3, u"%s", u"onSubtreeReleased called on StoryKitBuoy, subtree == subtreeForBuoyName_, why?\n");
            nameSubtree_ = nullptr;
            user_ = nullptr;
        }
        if (subtree == gameKit_) {
            ZLOG(sLog, 3, u"%s",
                 u"onSubtreeReleased called on StoryKitBuoy, subtree == subtreeForExperienceMembers_, why?\n");
            gameKit_ = nullptr;
            gameKitUser_ = nullptr;
        }
    }

    // --- game-table buoys ---
    // The avatars of the table's experience by doid.
    struct Member
    {
        // One avatar of the table's experience as this story tracks it. experienceMembers hands
        // out copies of these records, so a change made to a copy has to go back through
        // copyMemberIntoBuoys.
        u64 avatar = 0;
        u64 buoy = 0;
        // The seat the experience gives the avatar now, counted from 1. 0 marks an avatar that was
        // listed and no longer is; the next reevaluation erases it and posts its leave event.
        s32 slot = 0;
        // Set to 1 once the avatar was told about a limit, so that repeated reevaluations do not
        // send the message again.
        s32 limitNotified = 0;
        // The seat for which the story last asked the avatar to join, or -1 when none is known.
        // Reevaluation compares it with slot to see whether the avatar must leave, join or move.
        s32 storySlot = -1;
    };
    std::map<u64, Member> members;
    // Reads the experience node when the members may have changed; true when they did.
    bool updateMembers();
    bool hasExperienceMembers();
    // Posts a game-table state change when the table now shows another game kit; true when posted.
    bool checkGameKit();
    u64 shownGameKit();
    // Records what the table shows once a take-down or an activation has succeeded; 0 stands for
    // no game kit. checkGameKit compares against this value, so recording it too early would hide
    // a failed change from later checks.
    void gameKitFollowed(u64 doid)
    {
        gameKitDoid_ = doid;
        gameKitPending_ = false;
        if (table_ != nullptr) table_->setGameKitDoid(doid);
    }
    PoxStoryKitGameTableHelper* table() const { return table_; }
    bool showsInWorld() const { return world_ != nullptr; }
    // Only a game-table buoy has the 2-D translator; for other buoys the two HUD calls do nothing,
    // which lets the story call them for its whole buoy table.
    void addHudState(PixStoryKitAvatarHudState* state)
    {
        if (hud_ != nullptr) hud_->addAvatarHudState(state);
    }
    void removeHudState(PixStoryKitAvatarHudState* state)
    {
        if (hud_ != nullptr) hud_->removeAvatarHudState(state);
    }
    // Shows the table on the game kit the buoy's properties name now (waits on the fiber); 0, or
    // the wait's result when the table could not be taken down or shown.
    int followGameKit(PixFiber* fiber);

    // Sets its "/p_StoryKit" and "/p_ZamtaDoc" properties and follows its name; false (the fiber
    // in error) on a failure.
    bool start(PixFiber* fiber);
    // With a fiber, a table shown in the world is taken down before the buoy lets it go; the
    // result of that wait (completed without one).
    WaitResult stop(PixFiber* fiber = nullptr);
    // Set by initBuoys after all buoys are made, in the order of the record; 0 stands for the
    // missing neighbour at either end.
    void setNeighbours(u64 prev, u64 next)
    {
        prev_ = prev;
        next_ = next;
    }
    s32 type() const { return type_; }
    u64 doid() const { return doid_; }
    // The story gives the buoy up; unless a script holds it, it leaves the story's table.
    void dropCode();

private:
    ~StoryKitBuoy();
    void endIfUnheld()
    {
        if (!heldByScript_ && !heldByCode_) delete this;
    }
    void readName();
    void subtreeChanged(PixOidpropSubtree* subtree);
    bool startGameTable(PixFiber* fiber);
    PixZsStoryBuoy* neighbour(u64 doid, const WChar* which);

    StoryKitLivePob* story_;
    u64 doid_;
    u64 poid_;
    s32 type_;
    u32 index_;
    u64 prev_ = 0;
    u64 next_ = 0;
    StringId name_;
    PixOidpropSubtree* nameSubtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    PixOidpropSubtree* gameKit_ = nullptr;
    OidpropUserId gameKitUser_ = nullptr;
    // Set when the experience node may have changed and cleared by updateMembers, so that several
    // notifications in a row cost one reading.
    bool membersPending_ = false;
    // The experience's version as last read. A different one lifts a limit the story had run into,
    // which lets it try to go live again.
    StringId version_;
    // The game kit whose pieces the table shows, 0 for none. It changes only after the 3-D
    // translator has answered.
    u64 gameKitDoid_ = 0;
    // True from the posting of a game-table event until followGameKit starts on it, so that there
    // is at most one such event waiting for this buoy.
    bool gameKitPending_ = false;
    PoxStoryKitGameTableHelper* table_ = nullptr;
    PoxStoryKitGame3dTranslator* world_ = nullptr;
    PoxStoryKitGame2dTranslator* hud_ = nullptr;
    bool heldByScript_ = false;
    bool heldByCode_ = true;
};

// One story event: the task request its enqueuer starts, and the requester of the fiber that
// processes it.
class StoryKitEvent final : public PixTaskRequest, public PixRequester, public PixZsStoryEvent, public StoryScriptHeld
{
public:
    // Made only through makeEvent, which takes the lock on the story that the destructor gives
    // back. An event made without that call would unlock the story once too often.
    StoryKitEvent(StoryKitLivePob* story, u64 id, double timestamp);

    // PixZsStoryEvent.
    s64 id() override { return static_cast<s64>(eventId); }
    PixZsStoryAv* sourceAvatar() override;
    PixZsStoryAv* targetAvatar() override;
    ScriptValue extraArgs() override;
    PixZsStoryBuoy* buoy() override;
    double timestamp() override { return time; }
    StringId eventName() override;
    ScriptValue hold() override;
    ScriptValue scriptFace(PixScriptEngine* e) override
    {
        return e->makeUserTypeValue(static_cast<PixZsStoryEvent*>(this), "PixZsStoryEvent");
    }
    void release() override
    {
        if (heldByScript_) NoteScriptHold(story, this, false);
        heldByScript_ = false;
        endIfUnheld();
    }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"StoryKitEvent 0x%x id=%llu", Ptr(this), Ull(eventId));
        return buffer.text();
    }
    // A null text is the sign of success for finish; the code is then not used.
    void onRequestComplete() override { finish(nullptr, 0); }
    void onRequestError(int code, const WChar* text) override { finish(text, code); }

    // Stays valid for the whole life of the event because the event holds a lock on the story.
    StoryKitLivePob* story;
    u64 eventId;
    double time;
    u64 sourceDoid = 0;
    u64 targetDoid = 0;
    u64 buoyDoid = 0;
    // Found by resolve from the doids and not held. They go stale when participants are replaced,
    // so the reset and join branches call resolve again after changing the table.
    StoryAv* source = nullptr;
    StoryAv* target = nullptr;
    // The avatar an experience-bound story's join event would add, made before the event's
    // processors seat it; dropped unless the join is accepted.
    StoryAv* prospective = nullptr;
    StoryKitBuoy* buoyObject = nullptr;
    PoxHttpQuery arguments;
    // The caller's element, not owned here. It is set to null as soon as an answer was written,
    // which tells finish that it need not add an empty one.
    PoXmlElement* response = nullptr;

    // The processed arguments are let go with the event's processing (a script that keeps the
    // event gets a fresh table from them).
    void endProcessing() { args_ = ScriptValue(); }
    // The story's code is done with the event (it is deleted once no script holds it).
    void dropCode()
    {
        heldByCode_ = false;
        endIfUnheld();
    }

private:
    ~StoryKitEvent();
    void finish(const WChar* errorText, int code);
    void endIfUnheld()
    {
        if (!heldByCode_ && !heldByScript_) delete this;
    }

    bool heldByScript_ = false;
    bool heldByCode_ = true;
    // The arguments as the script and the event's processors see them (made on first use).
    ScriptValue args_;

    // The one who waits for the event, or null for fire-and-forget.
    PixRequester* requester_ = nullptr;
    // The processing fiber while it runs; cancelRequest passes the cancellation on to it.
    PixTaskRequest* inner_ = nullptr;
};

// The story is driven by events. Starting reads the configuration, the property record, buoys,
// participants and genre script; afterwards timers, services and scripts enqueue StoryKitEvents,
// which pass through serializer_ and then processStoryEvent: preparation, the script's
// OnStoryEvent, follow-up and saving. Events, participants, progress objects, buoys and iterators
// each lock the story, so it outlives them. On a host other than AvMan only configuration and
// record are loaded.
class StoryKitLivePob final : public RunModeMixIn,
                              public PixLivePob,
                              public PixZsStory,
                              public PixStoryEventSink,
                              public PixOrganizerActivatablePob,
                              public PixOrganizerActivatableItem,
                              public PixOrganizerBundle,
                              public PixOidpropSubtreeUser,
                              public PixSerializeState,
                              public PiEventHandler
{
public:
    StoryKitLivePob()
    {
        setAllowRefCountedDelete(true);
        serializer_ = NewSerializeTaskRequestAdapter(this);
    }
    ~StoryKitLivePob() override
    {
        // The host's skill set goes back first, while the skills manager is still known. The
        // engine goes after the record, and the serializer last, since it was made for this
        // object.
        releaseSkillSet(&hostSkills_);
        releaseAll();
        releaseEngine();
        serializer_->deleteMe();
    }

    // --- PixLivePob ---
    void setPobHostContext(PobHostContext context) override { context_ = context; }
    // The record is cloned, so the caller's copy may go; a clone from an earlier call is released
    // first. Nothing is read or started here, and without a record the poid and owner are 0.
    void init(PiPob* record, PixEnvironment* environment, PixScheduler* scheduler, PixOidpropManager* oidprop,
              PixTaskRequestAdapter*, PixPobDirectory* directory) override
    {
        if (record_ != nullptr) record_->releasePob();
        record_ = record != nullptr ? record->clone() : nullptr;
        poid_ = record_ != nullptr ? record_->poid() : 0;
        owner_ = record_ != nullptr ? record_->owner() : 0;
        env_ = environment;
        scheduler_ = scheduler;
        oidprop_ = oidprop;
        directory_ = directory;
    }
    PixTaskRequest* newStartOperatingRequest() override
    {
        if (scheduler_ == nullptr) return nullptr;
        // Starting, stopping and the events use the same serializer, so that they take turns on
        // the story's tables instead of overlapping while one of them waits.
        return serializer_->adaptTaskRequest(
            scheduler_->newFiber(NewMemberTask(this, &StoryKitLivePob::doStartOperating)));
    }
    PixTaskRequest* newStopOperatingRequest() override
    {
        // Cleared at once and not in the stopping fiber: events that arrive while the stop waits
        // its turn are refused instead of lining up behind it.
        acceptingEvents_ = false;
        if (scheduler_ == nullptr) return nullptr;
        return serializer_->adaptTaskRequest(
            scheduler_->newFiber(NewMemberTask(this, &StoryKitLivePob::doStopOperating)));
    }
    bool isReady() override { return runMode() == RunModeOperating; }
    void* getInterface(const StringId& name, int) override
    {
        // Each face is a separate base class with its own address inside the object. The cast to
        // that base before the conversion to void* is therefore needed; returning this directly
        // would give callers a wrong pointer.
        const std::u16string n = name.isNull() ? u"" : name.chars();
        if (n == u"PixLivePob") return static_cast<PixLivePob*>(this);
        if (n == u"PixStoryEventSink") return static_cast<PixStoryEventSink*>(this);
        if (n == u"PixOrganizerActivatablePob") return static_cast<PixOrganizerActivatablePob*>(this);
        if (n == u"PixOrganizerActivatableItem") return static_cast<PixOrganizerActivatableItem*>(this);
        if (n == u"PixOrganizerBundle") return static_cast<PixOrganizerBundle*>(this);
        if (n == u"PixZsStory") return static_cast<PixZsStory*>(this);
        // An unknown or null name gives null, which hostActiveStories checks before it uses the
        // face.
        return nullptr;
    }
    PixLivePob* addReference() override
    {
        lockMe();
        return this;
    }
    void dropReference() override { unlockMe(); }

    // --- PixStoryEventSink ---
    PixTaskRequest* enqueueStoryEventRequest(u64 eventId, u64 sourceAvatar, u64 targetAvatar, u64 buoy,
                                             const PoxHttpQuery* arguments, PoXmlElement* response) override
    {
        // A refused event gives null, so each caller has to allow for that. Events are accepted
        // from the beginning of initialisation until a stop is requested.
        if (!acceptingEvents_) {
            ZLOG(sLog, 3,
                 u"StoryKitLivePob[poid=%llu]::enqueueStoryEventRequest: story is not accepting events, not enqueuing "
                 u"event %llu",
                 Ull(poid_), Ull(eventId));
            return nullptr;
        }
        StoryKitEvent* event = makeEvent(eventId, sourceAvatar, targetAvatar, buoy, arguments);
        event->response = response;
        ZLOG(sLog, 4,
             u"StoryKitLivePob[poid=%llu]::enqueueStoryEventRequest, StoryKitEvent 0x%x, type = %llu, new num "
             u"pending = %d",
             Ull(poid_), Ptr(event), Ull(eventId), numPending_);
        // While the story initialises, the bare event is returned without the serializer, through
        // which the start request itself went. The caller starts it.
        if (initialising_) return event;
        return serializer_->adaptTaskRequest(event);
    }
    void enqueueStoryEventRequestFireAndForget(u64 eventId, u64 sourceAvatar, u64 targetAvatar, u64 buoy,
                                               const PoxHttpQuery* arguments) override
    {
        if (!acceptingEvents_) {
            ZLOG(sLog, 3,
                 u"StoryKitLivePob[poid=%llu]::enqueueStoryEventRequestFireAndForget: story is not accepting events, "
                 u"not enqueuing event %llu",
                 Ull(poid_), Ull(eventId));
            return;
        }
        StoryKitEvent* event = makeEvent(eventId, sourceAvatar, targetAvatar, buoy, arguments);
        PixTaskRequest* request = serializer_->adaptTaskRequest(event);
        // Events raised during initialisation wait in startupSeries_ until the setup event is
        // done. doStopOperating cancels the ones still there, which also deletes them and returns
        // their locks on the story.
        if (initialising_) {
            startupSeries_.push_back(request);
            return;
        }
        request->startRequest();
    }
    void storyStatusIntoXml(PoXmlElement* element, u32 contents) override;
    bool isActive() override { return StoryModeIsActive(data_.storyMode); }
    bool isExperienceBound() override { return experienceBound_; }

    // --- PixZsStory ---
    s64 id() override { return static_cast<s64>(data_.storyOid); }
    StringId storyName() override;
    s32 mode() override { return data_.storyMode; }
    ScriptValue property(const WChar* name) override { return asScript(readProperty(u"Story", data_.storyOid, name)); }
    ScriptValue setProperty(const WChar* name, const WChar* value) override
    {
        return writeProperty(u"Story", data_.storyOid, name, value);
    }
    // The status is an ordinary story property of its own kind, "StoryStatus", so it counts
    // towards the write limit and disappears with a reset like the others.
    ScriptValue setStatus(const WChar* status) override
    {
        return writeProperty(u"StoryStatus", data_.storyOid, u"Status", status);
    }
    ScriptValue buoyList() override
    {
        PixScriptEngine* e = engine();
        if (e == nullptr) return ScriptValue();
        ScriptValue list = e->newTable();
        for (auto& [doid, buoy] : buoyTable_) {
            buoy->hold();
            // Stored under the buoy's own index and not in the order of the table, which is sorted
            // by doid. With buoys 1 and 2 whose doids are 900 and 300, the script still finds doid
            // 900 at index 1.
            e->setTableIndex(list, buoy->index(), e->makeUserTypeValue(static_cast<PixZsStoryBuoy*>(buoy), "PixZsStoryBuoy"));
        }
        return list;
    }
    ScriptValue avatarList() override
    {
        PixScriptEngine* e = engine();
        if (e == nullptr) return ScriptValue();
        ScriptValue list = e->newTable();
        // Participants have no index of their own; they are numbered from 1 in doid order, so a
        // number can change when somebody joins or leaves.
        unsigned i = 0;
        for (auto& [doid, av] : avTable_) {
            // Held before the script gets the value; without the hold a leave event could delete
            // the participant while the script still has it.
            av->hold();
            e->setTableIndex(list, ++i, e->makeUserTypeValue(static_cast<PixZsStoryAv*>(av), "PixZsStoryAv"));
        }
        return list;
    }

    // --- story properties ---
    // Nil, or an error value when a limit refuses the write.
    ScriptValue writeProperty(const WChar* kind, u64 object, const WChar* key, const WChar* value);
    // The value, or the null string.
    StringId readProperty(const WChar* kind, u64 object, const WChar* key);
    void clearOldVersions();
    static ScriptValue asScript(const StringId& value)
    {
        // Scripts see nil for a value that is not there and not an empty string, so they can tell
        // a property never written from one written empty.
        return value.isNull() ? ScriptValue::nil() : ScriptValue(value.chars());
    }

    // --- for buoys ---
    StoryKitBuoy* buoyFor(u64 doid)
    {
        auto it = buoyTable_.find(doid);
        return it != buoyTable_.end() ? it->second : nullptr;
    }
    PixOidpropManager* oidprops() { return oidprop_; }
    PixScheduler* taskService() { return scheduler_; }
    PobHostContext hostContext() const { return context_; }
    void forgetBuoy(StoryKitBuoy* buoy)
    {
        // Searches by pointer and not by doid, so a newer buoy filed under the same doid would
        // stay.
        for (auto it = buoyTable_.begin(); it != buoyTable_.end(); ++it)
            if (it->second == buoy) {
                buoyTable_.erase(it);
                return;
            }
    }

    // --- for what scripts hold ---
    void noteScriptHold(StoryScriptHeld* object, bool held)
    {
        // Null when the engine is going or gone. The set of held objects is still kept up to date
        // in that case, and only the dealings with the collector are skipped.
        PixScriptEngine* e = engine();
        if (held) {
            scriptHeld_.insert(object);
            // The collector's hold; pinned until the script call that took it has returned, so
            // that a collection before the script has the object cannot end it.
            if (e != nullptr) pinned_.push_back(e->transferToScript(object->scriptFace(e)));
        } else {
            scriptHeld_.erase(object);
            // Given back by the script itself: a later collection must not release it again.
            if (e != nullptr) ScriptCollectorLetGo(e, object->scriptFace(e));
        }
    }

    // --- for participants ---
    PixScriptEngine* scriptEngine() { return engine(); }
    double clockTime() { return now(); }
    u64 ownerDoid() const { return owner_; }
    PixEnvironment* environment() { return env_; }
    StoryAv* participantFor(u64 doid) { return participant(doid); }
    bool isProgrammable() { return kconf("IsProgrammable").isTrue(); }
    void sendAdvanceFact(u64 avatar, u64 buoy);
    PoxAvManClientFactory* avManClients() { return env_ != nullptr ? GetAvManClientFactory(env_) : nullptr; }
    // The avatar's skill set into *set, or false with the fiber in error.
    bool loadSkillSet(PixFiber* fiber, u64 avatar, PixSkillSet** set);
    void releaseSkillSet(PixSkillSet** set)
    {
        // The caller's pointer is cleared whether or not there is anything to release, so a second
        // call is harmless and no caller keeps a set that was given back.
        PixSkillSet* s = *set;
        *set = nullptr;
        if (s != nullptr && skills_ != nullptr) skills_->releaseSkillSet(s);
    }
    // Sends the avatar to the world object through the teleport service; completed when it got there.
    WaitResult teleportAvatarToObject(PixFiber* fiber, u64 avatar, u64 object);

    // --- PixOrganizerActivatablePob ---
    const WChar* displayName() override { return organizerName_.c_str(); }
    const WChar* secondText() override
    {
        // Only editing and live have words of their own; pre-configured, expired and unset all
        // read as inactive.
        switch (data_.storyMode) {
        case StoryModeEditing: return u"Editing";
        case StoryModeLive: return u"Running";
        default: return u"Inactive";
        }
    }
    const WChar* thirdText() override { return u""; }
    void setOrganizerValue(u64 value) override { organizerValue_ = value; }

    // --- PixOrganizerActivatableItem ---
    const WChar* iconName() override { return hasIcon_ ? iconName_.c_str() : nullptr; }
    PixOrganizerPobMenu* organizerMenu() override { return &menu_; }
    void setActivatablePobListener(PixOrganizerInventoryAggregator* listener) override { listener_ = listener; }
    void tellListener()
    {
        // The listener needs the record to know which item changed, so nothing is sent before init
        // or after releaseAll.
        if (listener_ != nullptr && record_ != nullptr) listener_->notifyActivatablePobChanged(record_);
    }

    // The organizer menu of the story.
    class OrganizerMenu final : public PixOrganizerPobMenu
    {
    public:
        // Reads through to the story on each call, so a menu shown after a mode change sees the
        // new mode. As a member of the story it needs no lock.
        explicit OrganizerMenu(StoryKitLivePob* story) : story_(story) {}
        u64 poid() override { return story_->data_.storyOid; }
        int menuItemFlag(const ScriptValue& item) override { return story_->menuItemFlag(item); }
        void* owningObject() override { return static_cast<PixLivePob*>(story_); }

    private:
        StoryKitLivePob* story_;
    };
    int menuItemFlag(const ScriptValue& item);

    // --- PixOrganizerBundle (the buoys) ---
    PixOrganizerBundleIterator* newIterator() override;
    const std::vector<StoryBuoyDoidContainer>& buoyEntries() const { return data_.buoyDoids; }

    // --- PixOidpropSubtreeUser ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override { onAnySubtreeChange(); }
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override { onAnySubtreeChange(); }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override { onAnySubtreeChange(); }
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override
    {
        // The story's own save changes these nodes too. Reading the record back in the middle of
        // the save could replace newer values in data_ with ones just being written.
        if (!savingRecord_) onAnySubtreeChange();
    }
    void onSubtreeReleased(PixOidpropSubtree*) override {}

    // --- PixSerializeState ---
    void onContainerBusy() override { lockMe(); }
    void onContainerIdle() override { unlockMe(); }

    // --- PiEventHandler (the poll timer) ---
    void onEvent(unsigned id) override
    {
        // One handler serves three timers and tells them apart by id. The two experience ids are
        // compared only when set; whatever is left is the poll timer.
        if (id == experienceEvent_ && experienceEvent_ != EventIdNull) {
            // Cleared before the work, because the work may schedule the next one; schedule would
            // otherwise take the fired event for one still waiting.
            experienceEvent_ = EventIdNull;
            runExperienceReevaluation();
            return;
        }
        if (id == gameTableEvent_ && gameTableEvent_ != EventIdNull) {
            gameTableEvent_ = EventIdNull;
            // Walks a copy of the table, so the loop does not depend on the table staying
            // unchanged while checkGameKit enqueues events.
            for (auto& [doid, buoy] : std::map<u64, StoryKitBuoy*>(buoyTable_))
                if (buoy->type() == StoryKitBuoyTypeGameTable) buoy->checkGameKit();
            return;
        }
        // Cleared first so that armPollTimer does not try to remove the event that has just fired.
        pollTimer_ = 0;
        // The poll is an event like others, so a mode change it leads to runs in turn with the
        // rest and not from inside the timer.
        enqueueStoryEventRequestFireAndForget(StoryKitEventPollActivationStatus, 0, 0, 0, nullptr);
        armPollTimer(PollInterval);
    }

    // --- experience-bound stories ---
    void setExperienceBound() { experienceBound_ = true; }
    void addStoryEventProcessor(PixStoryEventProcessor* p) { processors_.push_back(p); }
    void removeStoryEventProcessor(PixStoryEventProcessor* p) { std::erase(processors_, p); }
    PixStoryEventSink* eventSink() { return this; }
    bool limitHit() const { return limitHit_; }
    // Called when the experience's version changes or when no valid experience is left; from then
    // on going live may be tried again.
    void clearLimit()
    {
        limitHit_ = false;
        processLimit_ = false;
    }
    // Used after anything that can change who belongs in the story. The short delay gathers
    // several property notifications into one pass.
    void scheduleReevaluateExperienceBoundStory(double seconds);
    void scheduleReevaluateGameTableState(StoryKitBuoy* buoy, double seconds);
    // The request that makes the story live or unlive, or null.
    PixTaskRequest* reevaluateExperienceBoundStory();
    int kconfMaxPlayers() { return kconfInt("MaxPlayers"); }
    std::u16string kconfOrganizerName() { return kconfText("OrganizerName"); }
    std::u16string kconfHudConfig() { return kconfText("HudConfig"); }
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"StoryKitLivePob");
        return n;
    }

    // The members of every valid experience by avatar; whether any experience is valid.
    bool experienceMembers(std::map<u64, StoryKitBuoy::Member>* out);
    // Writes a changed record back into the tables that list the avatar. It does not add the
    // avatar to tables that lack it.
    void copyMemberIntoBuoys(const StoryKitBuoy::Member& member)
    {
        for (auto& [doid, buoy] : buoyTable_)
            if (buoy->type() == StoryKitBuoyTypeGameTable) {
                auto it = buoy->members.find(member.avatar);
                if (it != buoy->members.end()) it->second = member;
            }
    }
    void tellMembersAboutLimit(std::map<u64, StoryKitBuoy::Member>& members);
    void runExperienceReevaluation();
    void schedule(unsigned* id, double* fire, double seconds, const WChar* what);
    // A separate requester for the one request that reevaluation returns, so that its end can be
    // told from the end of other requests and its error code can be read.
    class MembershipRequester final : public PixRequester
    {
    public:
        explicit MembershipRequester(StoryKitLivePob* story) : story_(story) {}
        void onRequestComplete() override { story_->membershipEnded(0, nullptr); }
        void onRequestError(int code, const WChar* text) override { story_->membershipEnded(code, text); }

    private:
        StoryKitLivePob* story_;
    };
    void membershipEnded(int code, const WChar* text);

    // --- RunModeMixIn ---
    void stopOperating() override
    {
        releaseEngine();
        data_.buoyDoids.clear();
    }

    // --- for events ---
    WaitResult processStoryEvent(PixFiber* fiber, StoryKitEvent* event);
    void eventEnded(StoryKitEvent* event)
    {
        // Called once for each event, from finish or cancelRequest. The test keeps the count from
        // going below zero.
        if (numPending_ > 0) --numPending_;
        if (currentEvent_ == event) currentEvent_ = nullptr;
    }
    u64 poid() const { return poid_; }
    // The event itself waits on this fiber: startRequest makes itself the requester and passes the
    // result on.
    PixTaskRequest* newEventFiber(StoryKitEvent* event)
    {
        return scheduler_->newFiber(NewMemberTask(this, &StoryKitLivePob::processStoryEvent, event));
    }

private:
    StoryKitEvent* makeEvent(u64 id, u64 source, u64 target, u64 buoy, const PoxHttpQuery* arguments)
    {
        // Returned in the event's destructor. It keeps the story alive between enqueueing and
        // processing even when the sender has let go.
        lockMe();
        auto* event = new StoryKitEvent(this, id, now());
        event->sourceDoid = source;
        event->targetDoid = target;
        event->buoyDoid = buoy;
        if (arguments != nullptr) {
            // The arguments are copied key by key because the event may run long after the
            // caller's query is gone.
            for (u32 i = 0; i < arguments->numKeys(); ++i) {
                const WChar* key = arguments->nthKey(i);
                event->arguments.setValue(key, arguments->value(key), false);
            }
        }
        ++numPending_;
        return event;
    }
    double now()
    {
        // The queue is looked up on the first call and kept. Without a queue or a clock the time
        // is 0; such a story still processes events but has no timers.
        if (queue_ == nullptr && env_ != nullptr) queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
        return queue_ != nullptr && queue_->timeClock() != nullptr ? queue_->timeClock()->time() : 0.0;
    }
    PixScriptEngine* engine() { return engine_ != nullptr ? engine_->myScriptEngine() : nullptr; }
    ScriptValue kconf(const char* key)
    {
        PixScriptEngine* e = engine();
        // An empty value stands for a missing engine, a configuration not yet read and, through
        // the table, an absent key. The typed readers below turn it into 0 or an empty text.
        return e != nullptr && kconf_.isTable() ? e->getTableValue(kconf_, ScriptValue(key)) : ScriptValue();
    }
    int kconfInt(const char* key)
    {
        const ScriptValue v = kconf(key);
        // A value of another type counts as 0, so a number written as a string in the kit's file
        // is not converted.
        return v.isNumber() ? static_cast<int>(v) : 0;
    }
    std::u16string kconfText(const char* key)
    {
        const ScriptValue v = kconf(key);
        return v.isString() ? std::u16string(static_cast<const WChar*>(v)) : std::u16string();
    }
    void armPollTimer(double delay)
    {
        // Experience-bound stories follow their game kit's properties instead of asking where the
        // buoys are, so they have no poll timer.
        if (queue_ == nullptr || experienceBound_) return;
        if (pollTimer_ != 0) queue_->removeEvent(pollTimer_);
        pollTimer_ = queue_->addEventWithDelay(this, delay);
    }
    // Logs the text and posts it on the fiber, which puts the fiber in error; the caller still has
    // to return its own failure value.
    void fail(PixFiber* fiber, const std::u16string& text, int code = -1)
    {
        ZLOG(sLog, 2, u"%s", text.c_str());
        fiber->postError(text.c_str(), code);
    }
public:
    template <class... A>
    static std::u16string format(const WChar* f, const A&... args)
    {
        // The text is formatted into a buffer of 1024 characters. The property paths are built
        // here as well as the messages, so long keys use the same space.
        WChar buffer[1024];
        SnprintfU(buffer, 1024, f, args...);
        return buffer;
    }

private:

    WaitResult doStartOperating(PixFiber* fiber);
    WaitResult doStopOperating(PixFiber* fiber);
    int avManOnlyInitialization(PixFiber* fiber);
    int initBuoys(PixFiber* fiber);
    // The story's group of that name (made when missing): its oid and object, and its members when
    // asked; 0 with nothing set on a host without a group manager.
    int initGroup(PixFiber* fiber, const std::u16string& name, std::vector<u64>* members, u64* oid, PixGroup** group);
    int initParticipants(PixFiber* fiber);
    // Adds the doid to the group, or takes it out; the fiber status.
    int changeMembership(PixFiber* fiber, PixGroup* group, u64 doid, bool add);
    int createBuoyForAvatar(PixFiber* fiber, u64 product, u64 host, u64* doid, u64* poid);
    int setRetrieveSteps(PixFiber* fiber);
    // Stops every buoy; one that fails to stop is logged and the others still stop (without
    // waiting once the fiber is cancelled).
    void stopBuoys(PixFiber* fiber);
    WaitResult readKconf(PixFiber* fiber);
    WaitResult loadGenreScript(PixFiber* fiber);
    void onAnySubtreeChange();
    void countActive(bool nowActive, const WChar* where);
    WaitResult saveRecord(PixFiber* fiber);
    int doStoryModeTransition(PixFiber* fiber, s32 newMode);
    int copyGenreScript(PixFiber* fiber);
    int hostActiveStories();
    bool isExpired() { return data_.expirationDate > 0 && now() > data_.expirationDate; }
    int checkExpiration(PixFiber* fiber);
    int pollActivationStatus(PixFiber* fiber);
    void sendSysMesg(_dataDrivenSysMesgHandle* handle, const WChar* organizer = nullptr,
                     const WChar* storyName = nullptr);
    void sendFact(RegisteredFactData* type, u64 subject, PoxHttpQuery* values)
    {
        if (facts_ != nullptr) {
            const float position[3] = {0, 0, 0};
            facts_->sendRegisteredFact(type, subject, position, now(), values);
        }
    }
    int internalPreProcessStoryEvent(PixFiber* fiber, StoryKitEvent* event, bool* deliver);
    int deliverStoryEventToStoryMaster(PixFiber* fiber, StoryKitEvent* event, ScriptValue* response);
    int postProcessStoryEvent(PixFiber* fiber, StoryKitEvent* event, ScriptValue* response);
    // Turns the event's doids into pointers to what is in the tables now. It is called again
    // whenever a step has replaced or added participants.
    void resolve(StoryKitEvent* event)
    {
        event->source = participant(event->sourceDoid);
        event->target = participant(event->targetDoid);
        event->buoyObject = event->buoyDoid != 0 ? buoyFor(event->buoyDoid) : nullptr;
    }
    StoryAv* participant(u64 doid)
    {
        auto it = avTable_.find(doid);
        return it != avTable_.end() ? it->second : nullptr;
    }
    // Every participant leaves the table, its HUD closed on the fiber.
    void clearParticipants(PixFiber* fiber)
    {
        // The table is emptied before the loop, because closing a HUD can wait on the fiber and
        // nobody should find a participant there that is about to go.
        std::map<u64, StoryAv*> table;
        table.swap(avTable_);
        for (auto& [doid, av] : table) {
            // The seat is cleared before dropCode, since the participant may be deleted there and
            // the game table would keep its address.
            unseat(av);
            closeHud(fiber, av);
            av->dropCode();
        }
    }
    // Empties every game-table seat that holds the participant.
    void unseat(StoryAv* av);
    // The participant's HUD: opened on the fiber when the kit names one, shown by every game table.
    void openHud(PixFiber* fiber, StoryAv* av);
    // Taken back from the tables; closed on the fiber when there is one.
    void closeHud(PixFiber* fiber, StoryAv* av);
    void dropProspective(StoryKitEvent* event)
    {
        // Only a participant that was not taken over is still here: an accepted join clears the
        // field in postProcessStoryEvent. A refused or failed join therefore gives up the seat and
        // the object in this one place.
        if (StoryAv* av = event->prospective) {
            event->prospective = nullptr;
            unseat(av);
            av->dropCode();
        }
    }
    // Records the made participant as joined.
    StoryAv* addParticipant(u64 doid, double timestamp, bool sendFact, StoryAv* av);
    // A new participant with its name, or null (the fiber in error) when the name cannot be had.
    StoryAv* makeParticipant(PixFiber* fiber, u64 doid);
    int removeParticipant(PixFiber* fiber, u64 doid);
    // Runs a join request of the event's source avatar to its end in this fiber and answers its
    // code; 0 when it gave none, -1 (the fiber in error) when it failed.
    double joinFirst(PixFiber* fiber, StoryKitEvent* event);
    static void writeResponse(PoXmlElement* element, const ScriptValue& value)
    {
        // The answer element is written in each case; a value that is neither a string nor a
        // number leaves it empty. joinFirst reads the Number element back.
        PoXmlElement* r = NewXmlElement(element, u"StoryMasterResponse", u"");
        if (value.isString()) NewXmlElement(r, u"String", u"%s", static_cast<const WChar*>(value));
        else if (value.isNumber()) NewXmlElement(r, u"Number", u"%s", StoryKitDoubleText(static_cast<double>(value)).c_str());
    }
    void releaseEngine()
    {
        // Script values go before the engine they belong to, first the configuration and then the
        // pins.
        kconf_ = ScriptValue();
        pinned_.clear();
        if (PoxScriptLuaEngine1* e = engine_) {
            // Set to null before the engine is deleted, so that engine() answers null during the
            // releases below and no script value is made for a dead engine.
            engine_ = nullptr;
            e->deleteMe();
        }
        // No script is left to give its holds back.
        while (!scriptHeld_.empty()) (*scriptHeld_.begin())->release();
    }
    void releaseAll()
    {
        if (PixOidpropSubtree* s = private_) {
            // Each member is cleared before its subtree is released, so a notification raised by
            // the release finds nothing to read and a second call does nothing.
            private_ = nullptr;
            s->release();
        }
        if (PixOidpropSubtree* s = standard_) {
            standard_ = nullptr;
            // The story stops listening before it gives the subtree back; afterwards the user id
            // has no meaning.
            if (user_ != nullptr) s->removeUser(user_);
            user_ = nullptr;
            s->release();
        }
        if (PiPob* r = record_) {
            record_ = nullptr;
            r->releasePob();
        }
    }

    PiPob* record_ = nullptr;
    u64 poid_ = 0;
    u64 owner_ = 0;
    PixEnvironment* env_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PixOidpropManager* oidprop_ = nullptr;
    PixPobDirectory* directory_ = nullptr;
    PobHostContext context_ = PobHostContextNull;
    PiEventQueue* queue_ = nullptr;
    PixSysMesgSender* sysmesg_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    PixStoryEventSource* source_ = nullptr;
    PixSkillsManager* skills_ = nullptr;
    // The story host's skill set, for the host's limit.
    PixSkillSet* hostSkills_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
    ScriptValue kconf_;
    // The working copy of the "/p_Standard" record. Changes are made here and written by
    // saveRecord; a change from elsewhere is read back by onAnySubtreeChange.
    StoryKitStandardData data_;
    PixOidpropSubtree* standard_ = nullptr;
    PixOidpropSubtree* private_ = nullptr;
    OidpropUserId user_ = nullptr;
    bool savingRecord_ = false;
    // Whether this story has its one share in sNumActiveStories. It can differ from the mode for a
    // moment during a transition, which is why the mode alone is not used for counting.
    bool countedActive_ = false;
    // Set when a game-table buoy starts. From then on the experience's members decide who takes
    // part, the host is not added by itself and no poll timer runs.
    bool experienceBound_ = false;
    bool acceptingEvents_ = false;
    // True until the setup event is done; it changes how events raised meanwhile are handed out or
    // kept back.
    bool initialising_ = false;
    PixGroup* participantGroup_ = nullptr;
    PixGroup* buoyGroup_ = nullptr;
    std::vector<PixTaskRequest*> startupSeries_;
    PixTaskRequestAdapter* serializer_ = nullptr;
    std::map<u64, StoryAv*> avTable_;
    std::map<u64, StoryKitBuoy*> buoyTable_;
    // Counts writeProperty calls since the last delivery to the script began or ended. It is set
    // to 0 on both sides of the call.
    u32 writesInEvent_ = 0;
    // 0 means no limit, which holds until the first event is delivered to the script. Properties
    // written while the participants are first set up are thus not refused for their number.
    u32 writeLimit_ = 0;
    // Events made and not yet ended, including one being processed. It appears in the logs and in
    // the status element.
    int numPending_ = 0;
    StoryKitEvent* currentEvent_ = nullptr;
    double startTime_ = 0;
    // Far in the past, so the first old event is reported whatever the clock shows.
    double lastOldEventReport_ = -1e300;
    unsigned pollTimer_ = 0;
    u32 uniqueKeysLimit_ = 0;
    std::u16string lastError_;
    std::u16string hostName_;
    std::u16string organizerName_;
    std::u16string iconName_;
    bool hasIcon_ = false;
    PixOrganizerInventoryAggregator* listener_ = nullptr;
    OrganizerMenu menu_{this};
    // What scripts hold of the story (given back when the engine goes).
    std::set<StoryScriptHeld*> scriptHeld_;
    // Values that keep freshly held objects from being collected during the current script call.
    // processStoryEvent empties the list at the end of each event, and the start does so after
    // loading the script.
    std::vector<ScriptValue> pinned_;
    u64 organizerValue_ = 0;
    // Not owned. A game-table buoy adds its two processors when it starts and removes them in
    // stop, before it deletes them.
    std::vector<PixStoryEventProcessor*> processors_;
    // True during reevaluateExperienceBoundStory. It refuses both a nested run and the scheduling
    // of a new one from inside the pass.
    bool reevaluating_ = false;
    // The last attempt to go live was refused by a limit. While it is set the story does not try
    // again and the members are told why; processLimit_ says which limit it was.
    bool limitHit_ = false;
    bool processLimit_ = false;
    unsigned experienceEvent_ = EventIdNull;
    double experienceFire_ = 0;
    unsigned gameTableEvent_ = EventIdNull;
    double gameTableFire_ = 0;
    // The request from the last reevaluation while it is under way, kept so that stopping can
    // cancel it.
    PixTaskRequest* membershipRequest_ = nullptr;
    MembershipRequester membershipRequester_{this};
};

// ---------------------------------------------------------------- events

void NoteScriptHold(StoryKitLivePob* story, StoryScriptHeld* object, bool held) { story->noteScriptHold(object, held); }

StoryKitEvent::StoryKitEvent(StoryKitLivePob* s, u64 i, double t) : story(s), eventId(i), time(t) {}

// Matches the lock taken in makeEvent. This can be the last one on the story, so nothing may
// follow it.
StoryKitEvent::~StoryKitEvent() { story->unlockMe(); }

void StoryKitEvent::startRequest()
{
    ZLOG(sLog, 4, u"StoryKitEvent %p (story %llu): startRequest: starting request to process event type %llu",
         static_cast<const void*>(this), Ull(story->poid()), Ull(eventId));
    // The processing fiber is made only when the event's turn comes and not at enqueueing, so a
    // waiting event costs no fiber.
    inner_ = story->newEventFiber(this);
    inner_->setRequester(this);
    inner_->startRequest();
}

void StoryKitEvent::cancelRequest()
{
    // The pointer is cleared before the cancellation, so a callback from the inner request does
    // not find it again.
    if (PixTaskRequest* inner = inner_) {
        inner_ = nullptr;
        inner->cancelRequest();
    }
    // Cleared without adding an empty answer, since the caller may not want its element touched
    // any more. The setup and nested join events end this way after their processing has run
    // directly.
    response = nullptr;
    story->eventEnded(this);
    dropCode();
}

void StoryKitEvent::finish(const WChar* errorText, int code)
{
    // The normal end of an event, good or bad. The order matters: answer the caller's element,
    // leave the story's count, copy what is still needed, drop the event, then tell the requester.
    inner_ = nullptr;
    if (response != nullptr) NewXmlElement(response, u"StoryMasterResponse", u"");
    response = nullptr;
    story->eventEnded(this);
    PixRequester* requester = requester_;
    // Copied because the text may belong to something that goes away with the event, while the
    // requester is told only after that.
    const std::u16string text = errorText != nullptr ? errorText : u"";
    StoryKitLivePob* s = story;
    // Dropping the event may delete it and return its lock. This extra lock keeps the story alive
    // until the requester's callback has returned, as that callback may use the story, for
    // instance in membershipEnded.
    s->lockMe();
    dropCode();
    if (requester != nullptr) {
        if (errorText != nullptr) requester->onRequestError(code, text.c_str());
        else requester->onRequestComplete();
    }
    s->unlockMe();
}

// ---------------------------------------------------------------- start and stop

WaitResult StoryKitLivePob::doStartOperating(PixFiber* fiber)
{
    lastError_.clear();
    // This call also finds the event queue: now() fills queue_ on first use, and the engine is
    // given queue_ a few lines below.
    startTime_ = now();
    engine_ = NewScriptLuaEngine1();
    engine_->setEnvironment(env_);
    engine_->setEventQueue(queue_);
    engine_->setName(GetStringId(format(u"StoryKitLivePob 0x%x Poid %llu", Ptr(this), Ull(poid_)).c_str()));
    // Only this host runs the genre script, so only here does the engine get a statement budget
    // and a memory limit. Elsewhere it just reads the kit's configuration.
    if (context_ == PobHostContextAvMan) {
        // The owner of a programmable kit writes its genre script and it runs on a world host.
        engine_->setStatementBudget(1000);
        engine_->setMemoryLimit(1000);
    }
    engine_->setRunMode(RunModeOperating);
    ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu] this = 0x%x, getting ready to go live", Ull(poid_), Ptr(this));

    // Read on each kind of host, because the organizer's name and icon come from it; the later
    // steps of the start need its limits, products and script name.
    if (const WaitResult r = readKconf(fiber); r != WaitResultCompleted) return r;

    if (oidprop_ == nullptr) {
        fail(fiber, u"StoryKitLivePob has no oid property manager");
        return WaitResultFailed;
    }
    PixOidpropSubtree* standard = nullptr;
    PixTaskRequest* get = oidprop_->newGetOrMakeSubtreeRequest(poid_, StringId(u"/p_Standard"), StringId(), &standard);
    if (get == nullptr || fiber->wait(get) != WaitResultCompleted || standard == nullptr) return WaitResultFailed;
    // Kept in the member only after the request has succeeded, so releaseAll finds either a loaded
    // subtree or null.
    standard_ = standard;
    if (context_ == PobHostContextAvMan) {
        standard_->setFlags(StandardSubtreeFlags);
        PixOidpropSubtree* priv = nullptr;
        const std::u16string name = format(u"%s/%s", u"/p_Standard", u"p_ScriptPrivateData");
        get = oidprop_->newGetOrMakeSubtreeRequest(poid_, GetStringId(name.c_str()), StringId(), &priv);
        if (get == nullptr || fiber->wait(get) != WaitResultCompleted || priv == nullptr) return WaitResultFailed;
        // The store behind writeProperty and readProperty. On other hosts it stays null: reads
        // there give the null string and writes are refused.
        private_ = priv;
        private_->setFlags(PrivateSubtreeFlags);
    }
    user_ = standard_->addUser(this);
    // Listening starts before the first reading, so a change between the two is not missed. This
    // call also counts a story whose record is already active.
    onAnySubtreeChange();
    data_.storyOid = poid_;

    if (context_ != PobHostContextAvMan) {
        setRunMode(RunModeOperating);
        return WaitResultCompleted;
    }
    // The mode becomes operating only after a full initialisation. Until then processStoryEvent
    // turns away events other than the setup event.
    if (avManOnlyInitialization(fiber) == 0) setRunMode(RunModeOperating);
    return fiber->status() == 0 ? WaitResultCompleted : WaitResultFailed;
}

WaitResult StoryKitLivePob::readKconf(PixFiber* fiber)
{
    const WChar* url = record_ != nullptr ? record_->url() : nullptr;
    // The configuration's address is the URL of the item's record, so a story without a record or
    // URL cannot start.
    if (url == nullptr || *url == 0) {
        fail(fiber, format(u"Story had no URL for parent pob %llu\n", Ull(poid_)));
        return WaitResultFailed;
    }
    ScriptValue table;
    const WaitResult r = fiber->wait(ScriptEngineReadRequest(engine(), StringId(url), &table));
    if (r != WaitResultCompleted) return r;
    // Taken over only after a complete read. When a reload fails, the old configuration stays in
    // force.
    kconf_ = table;
    organizerName_ = kconfText("OrganizerName");
    // Kept apart from the text so that iconName can answer null for a kit that names no icon.
    hasIcon_ = kconf("IconName").isString();
    iconName_ = kconfText("IconName");
    return WaitResultCompleted;
}

WaitResult StoryKitLivePob::loadGenreScript(PixFiber* fiber)
{
    std::u16string path;
    if (kconf("IsProgrammable").isTrue()) {
        // A programmable kit runs the owner's own script from a path made of the story's oid, so
        // there is no configured name to check. Other kits run the named script, checked before it
        // is used.
        path = format(u"/usr/%llu/public/storyscript.zs", Ull(data_.storyOid));
    } else {
        path = kconfText("GenreScriptName");
        if (!IsSafeScriptName(path.c_str())) {
            fiber->postError(format(u"GenreScriptName '%s' is not a script name below the resources", path.c_str()).c_str(),
                             -1);
            return WaitResultFailed;
        }
    }
    return fiber->wait(ScriptEngineReadRequest(engine(), GetStringId(path.c_str()), nullptr));
}

int StoryKitLivePob::avManOnlyInitialization(PixFiber* fiber)
{
    sysmesg_ = GetSysMesgSender(env_);
    facts_ = GetDataWarehouseFactSender(env_);
    source_ = static_cast<PixStoryEventSource*>(env_->variable(StoryEventSourceEnvName()));
    skills_ = GetSkillsManager(env_);
    // Both flags go up before the buoys are made: starting a game table enqueues an event, which
    // has to be accepted and then kept back until the story is ready.
    initialising_ = true;
    acceptingEvents_ = true;

    // Ends initialisation with the text posted on the fiber and a non-zero result. What was set up
    // so far stays for doStopOperating to take down.
    auto abort = [&](const std::u16string& text) {
        ZLOG(sLog, 2, u"%s", text.c_str());
        fiber->postError((text + u": ").c_str(), -1);
        initialising_ = false;
        return 1;
    };
    // A story that is new or has expired begins again as pre-configured. That mode is inactive, so
    // no limit is checked and the host's skill set, loaded later, is not needed yet.
    if (data_.storyMode == StoryModeNull || data_.storyMode == StoryModeExpired) {
        if (doStoryModeTransition(fiber, StoryModePreConfigured) != 0)
            return abort(format(
                u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to do story mode transition, aborting "
                u"initialization",
                Ull(poid_)));
    }
    const std::u16string kconfName = record_ != nullptr && record_->url() != nullptr ? record_->url() : u"";
    // Read again at each start, so a change in the kit's file takes effect on stories that already
    // exist. A missing value gives 0, and the join check then answers that the story is full.
    data_.maxParticipants = static_cast<u32>(kconfInt("MaxParticipants"));
    if (data_.maxParticipants == 0)
        ZLOG(sLog, 2,
             u"tag=bbbd2660 StoryKit %llu has MaxParticipants set to 0 - nobody will be able to join. This is probably "
             u"an error in kconf file '%s'\n",
             Ull(poid_), kconfName.c_str());
    uniqueKeysLimit_ = static_cast<u32>(kconfInt("UniqueKeysLimit"));
    if (uniqueKeysLimit_ == 0)
        ZLOG(sLog, 2,
             u"tag=063065ba StoryKit %llu has UniqueKeysLimit set to 0 - the genre script cannot set properties. This "
             u"is probably an error in kconf file '%s'\n",
             Ull(poid_), kconfName.c_str());
    // The story host is the first participant of an ordinary story.
    clearOldVersions();
    // Buoys come before participants: a game-table buoy makes the story experience-bound, which
    // decides whether the host becomes a participant, and the recorded seats need the tables to be
    // there.
    if (initBuoys(fiber) != 0)
        return abort(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to init buoys, aborting "
                            u"initialization",
                            Ull(poid_)));
    if (initParticipants(fiber) != 0)
        return abort(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to init participants, "
                            u"aborting initialization",
                            Ull(poid_)));
    // Saves the buoy entries and group oids obtained above. Without it the next start would not
    // know the buoys and would buy them again.
    if (saveRecord(fiber) != WaitResultCompleted) return abort(u"StoryKitLivePob: failed to save the standard record");

    if (PixGroupManager* groups = GetGroupManager(env_)) {
        // Fetches a group the record names when the earlier steps did not find its object, because
        // registration passes both group objects to the event source.
        if (data_.participantGroupOid != 0 && participantGroup_ == nullptr) {
            PixTaskRequest* r = groups->getGroupTaskById(data_.participantGroupOid, &participantGroup_);
            if (r == nullptr || fiber->wait(r) != WaitResultCompleted || participantGroup_ == nullptr)
                return abort(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to get participant "
                                    u"group %llu, aborting initialization",
                                    Ull(poid_), Ull(data_.participantGroupOid)));
        }
        if (data_.buoyGroupOid != 0 && buoyGroup_ == nullptr) {
            PixTaskRequest* r = groups->getGroupTaskById(data_.buoyGroupOid, &buoyGroup_);
            if (r == nullptr || fiber->wait(r) != WaitResultCompleted || buoyGroup_ == nullptr)
                return abort(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to get buoy group "
                                    u"%llu, aborting initialization",
                                    Ull(poid_), Ull(data_.buoyGroupOid)));
        }
    }
    PixTaskRequest* registration =
        source_ != nullptr ? source_->registerForStoryEvents(poid_, owner_, participantGroup_, buoyGroup_) : nullptr;
    if (registration == nullptr || fiber->wait(registration) != WaitResultCompleted)
        return abort(format(
            u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to register for story events, aborting "
            u"initialization",
            Ull(poid_)));
    PixScriptEngine* e = engine();
    // The descriptors are numbered from 0 without gaps, so the first null ends the loop. Each
    // enabled, named event type becomes a global of the script holding its id.
    for (u32 i = 0;; ++i) {
        const StoryEventTypeDescriptor* d = source_->nthStoryEventTypeDescriptor(i);
        if (d == nullptr) break;
        if (!d->enabled || d->eventName.isNull()) continue;
        const std::u16string name = d->eventName.chars();
        // Takes each UTF-16 unit as one char, which keeps ASCII names intact; the global's name
        // has to be a narrow string.
        const std::string narrow(name.begin(), name.end());
        e->setGlobal(narrow.c_str(), ScriptValue(static_cast<double>(d->eventId)));
    }

    // The story and the event names are set before the script is loaded, so that statements at the
    // top of the script can already use them.
    e->setGlobalUserType("story", static_cast<PixZsStory*>(this), "PixZsStory");
    const WaitResult loaded = loadGenreScript(fiber);
    // Loading may have run code that took holds, and this happens outside the processing of an
    // event, which would otherwise clear the pins.
    pinned_.clear();
    if (loaded == WaitResultCanceled)
        return abort(format(
            u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: could not load genre script, aborting "
            u"initialization",
            Ull(poid_)));
    // A script that fails to load does not stop the story. The error is logged and cleared;
    // OnStoryEvent is then missing, and each delivery ends with a logged error while built-in
    // steps before it still work.
    if (loaded != WaitResultCompleted) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: could not load genre script: %s",
             Ull(poid_), error.text());
        fiber->clearError();
    }

    // The setup event runs before the story is operating, in this fiber.
    StoryKitEvent* setup = makeEvent(StoryKitEventSetup, 0, 0, 0, nullptr);
    // Run directly because this fiber is still the start request. The cancelRequest after it only
    // ends the event: it lowers the pending count and drops the object.
    processStoryEvent(fiber, setup);
    setup->cancelRequest();
    if (fiber->status() != 0) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        return abort(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: could not process setup event: %s",
                            Ull(poid_), error.text()));
    }
    armPollTimer(PollFirstDelay);
    initialising_ = false;
    // Does nothing for an ordinary story. An experience-bound one gets its first look at the
    // members soon after the start.
    scheduleReevaluateExperienceBoundStory(0.05);
    std::vector<PixTaskRequest*> series;
    // The list is moved out before the loop, so that anything enqueued by a started request does
    // not change the vector being walked.
    series.swap(startupSeries_);
    for (PixTaskRequest* r : series) r->startRequest();
    return 0;
}

WaitResult StoryKitLivePob::doStopOperating(PixFiber* fiber)
{
    // These events were made but not started; cancelling each one lowers the pending count and
    // deletes it.
    for (PixTaskRequest* r : startupSeries_) r->cancelRequest();
    startupSeries_.clear();
    ZLOG(sLog, 4,
         u"StoryKitLivePob[poid=%llu]::stopOperating() removing all members from buoyTable_, pobHostContext_ %d\n",
         Ull(poid_), static_cast<int>(context_));
    // The participants' HUDs close while the tables still show them; the participants go once the
    // tables have stopped (they leave no seat).
    for (auto& [doid, av] : std::map<u64, StoryAv*>(avTable_)) closeHud(fiber, av);
    // The buoys stop while scheduler, engine and environment still exist, because taking down a
    // table shown in the world may wait on this fiber.
    stopBuoys(fiber);
    // Without a fiber nothing waits here. The HUDs were closed above and the buoy table is empty
    // by now, so this only drops the objects.
    clearParticipants(nullptr);
    if (pollTimer_ != 0 && queue_ != nullptr) queue_->removeEvent(pollTimer_);
    // A timer left in the queue would call a story that no longer operates, so each one is removed
    // and its id forgotten.
    for (unsigned* id : {&experienceEvent_, &gameTableEvent_}) {
        if (*id != EventIdNull && queue_ != nullptr) queue_->removeEvent(*id);
        *id = EventIdNull;
    }
    if (PixTaskRequest* r = membershipRequest_) {
        // Cleared before the cancellation so that the member does not point at a request that is
        // going away.
        membershipRequest_ = nullptr;
        r->cancelRequest();
    }
    releaseSkillSet(&hostSkills_);
    pollTimer_ = 0;
    participantGroup_ = nullptr;
    buoyGroup_ = nullptr;
    // A story that counted itself active gives its count back, so that reloads do not use up the
    // process's limit.
    countActive(false, u"stopOperating");
    releaseAll();
    setRunMode(RunModeFrozen);
    // Comes after the buoys and participants, whose translators and seats work with script values
    // of this engine. It also gives back the holds that scripts did not return.
    releaseEngine();
    return WaitResultCompleted;
}

// ---------------------------------------------------------------- the standard record

void StoryKitLivePob::countActive(bool nowActive, const WChar* where)
{
    // Calls that do not change the story's state leave the total alone, so the several places that
    // report the mode need not know about each other. Two reports of active in a row count as one.
    if (nowActive == countedActive_) return;
    countedActive_ = nowActive;
    if (nowActive) {
        ++sNumActiveStories;
        ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::%s: storykit went active, incrementing NumActiveStories_ to %d",
             Ull(poid_), where, static_cast<int>(sNumActiveStories));
    } else {
        if (sNumActiveStories > 0) --sNumActiveStories;
        ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::%s: storykit went inactive, decrementing NumActiveStories_ to %d",
             Ull(poid_), where, static_cast<int>(sNumActiveStories));
    }
}

void StoryKitLivePob::onAnySubtreeChange()
{
    if (standard_ == nullptr) return;
    // Replaces the working copy by what the properties say now. The mode may have changed with it,
    // so the active count and the organizer entry are brought up to date as well.
    StoryKitStandardDataRead(standard_->rootNode(), &data_);
    // A new record has no oid yet. The poid stands in, since the oid is part of property paths,
    // script paths and facts.
    if (data_.storyOid == 0) data_.storyOid = poid_;
    countActive(StoryModeIsActive(data_.storyMode), u"onAnySubtreeChange");
    tellListener();
    ZLOG(sLog, 4, u"onAnySubtreeChange called for story %llu\n", Ull(poid_));
}

int StoryKitLivePob::menuItemFlag(const ScriptValue& item)
{
    // An item without a numeric id gets 0, as does an id not listed below. The ids 2, 3 and 4 get
    // 1 in each mode; 7 and 8 depend on whether the story is live and complement each other.
    if (!item.isTable()) return 0;
    const ScriptValue id = item.get(ScriptValue("id"));
    if (!id.isNumber()) return 0;
    switch (static_cast<int>(id)) {
    case 2:  // give
    case 3:  // auction
    case 4:  // return
        return 1;
    case 7: return data_.storyMode == StoryModeLive ? 1 : 0;     // start story
    case 8: return data_.storyMode != StoryModeLive ? 1 : 0;     // edit story
    case 9: return isProgrammable() ? 0 : 1;                     // edit script
    default: return 0;
    }
}

namespace {

// The story's buoy entries, from the first; the story lives while the iterator does.
class StoryBuoyIterator final : public PixOrganizerBundleIterator
{
public:
    // The lock is returned in deleteMe, so an iterator has to be ended there and not merely
    // dropped.
    explicit StoryBuoyIterator(StoryKitLivePob* story) : story_(story) { story_->lockMe(); }
    void advance() override
    {
        // Moving past the last entry and being done are two steps. With two buoys the second
        // advance leaves no entry and the third sets done; doid() answers 0 in between.
        if (hasEntry()) ++index_;
        else done_ = true;
    }
    bool hasEntry() override { return index_ < story_->buoyEntries().size(); }
    bool isDone() override { return done_; }
    u64 doid() override { return hasEntry() ? story_->buoyEntries()[index_].buoyDoid : 0; }
    // "Take Out" applies to every buoy but the first while the story is pre-configured.
    int menuItemFlag(const ScriptValue& item) override
    {
        // The first buoy carries the story's name and opens the story, so it is left out along
        // with other modes and malformed items.
        if (!hasEntry() || index_ == 0 || story_->mode() != StoryModePreConfigured || !item.isTable()) return 0;
        const ScriptValue name = item.get(ScriptValue("name"));
        const WChar* text = name.isString() ? static_cast<const WChar*>(name) : nullptr;
        const WChar* takeOut = GuiConstantsCommonWordTakeOut.text();
        return text != nullptr && takeOut != nullptr && std::u16string(text) == takeOut ? 1 : 0;
    }
    void deleteMe() override
    {
        story_->unlockMe();
        delete this;
    }

private:
    StoryKitLivePob* story_;
    size_t index_ = 0;
    bool done_ = false;
};

// A join's "slot" argument as a number; -1 when it is not a decimal number.
s32 SlotNumber(const ScriptValue& slot)
{
    // Arguments of an event arrive as text, so the usual input is a string such as "3", which
    // gives 3. "3x" and the empty string give -1, because the whole text has to be a number.
    if (slot.isNumber()) return static_cast<s32>(static_cast<double>(slot));
    const WChar* text = slot.isString() ? static_cast<const WChar*>(slot) : nullptr;
    if (text == nullptr || *text == 0) return -1;
    WChar* end = nullptr;
    const s32 n = StrtolU(text, &end, 10);
    return end != nullptr && *end == 0 ? n : -1;
}

}  // namespace

PixOrganizerBundleIterator* StoryKitLivePob::newIterator() { return new StoryBuoyIterator(this); }

WaitResult StoryKitLivePob::saveRecord(PixFiber* fiber)
{
    if (standard_ == nullptr) return WaitResultFailed;
    const StoryKitPropertyWrites writes = StoryKitStandardDataWrites(data_);
    // Sized once and then filled; the request takes a pointer to the elements, so the vector must
    // stay as it is until the wait below is over.
    std::vector<OidpropUpdate> updates(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        updates[i].type = 2;
        updates[i].path = GetStringId(writes[i].first.c_str());
        updates[i].value = GetStringId(writes[i].second.c_str());
    }
    PixTaskRequest* r = standard_->newUpdateRequest(updates.data(), static_cast<int>(updates.size()));
    if (r == nullptr) return WaitResultFailed;
    // Raised only around the wait, during which the story's own changes come back as
    // notifications. It is lowered whatever the result, or later changes from elsewhere would be
    // ignored.
    savingRecord_ = true;
    const WaitResult result = fiber->wait(r);
    savingRecord_ = false;
    // The organizer shows text that depends on the mode, so its entry is refreshed after a save
    // that worked.
    if (result == WaitResultCompleted) tellListener();
    return result;
}

// ---------------------------------------------------------------- modes and limits

void StoryKitLivePob::sendSysMesg(_dataDrivenSysMesgHandle* handle, const WChar* organizer, const WChar* storyName)
{
    if (sysmesg_ == nullptr) return;
    // The formatter may be null, in which case the message goes out without arguments. It always
    // goes to the owner; messages to members are sent in tellMembersAboutLimit.
    DataDrivenFormatter* f = sysmesg_->messageBodyFormatter(handle);
    if (f != nullptr && organizer != nullptr) f->setArg(u"OrganizerName", organizer);
    if (f != nullptr && storyName != nullptr) f->setArg(u"StoryName", storyName);
    sysmesg_->sendDataDrivenSysMesg(handle, f, owner_, 0, SysMesgMessageTypeInformation);
}

int StoryKitLivePob::hostActiveStories()
{
    int count = 0;
    if (directory_ == nullptr) return 0;
    for (u32 i = 0; i < directory_->numPobs(); ++i) {
        PiPob* pob = directory_->nthPob(i);
        // Leaves out the story itself, since it asks whether there is room for one more, and also
        // other owners' stories and other kinds of pob.
        if (pob == nullptr || pob->poid() == poid_ || pob->owner() != owner_ || pob->type() != PobTypeStoryKitPob)
            continue;
        auto* sink = static_cast<PixStoryEventSink*>(pob->getInterface(StringId(u"PixStoryEventSink"), 0));
        // Counts only stories of the same sort as this one, because ordinary and experience-bound
        // stories have separate limits.
        if (sink != nullptr && sink->isActive() && sink->isExperienceBound() == experienceBound_) ++count;
    }
    return count;
}

int StoryKitLivePob::doStoryModeTransition(PixFiber* fiber, s32 newMode)
{
    // Changes data_.storyMode and checks what the new mode requires. 0 is success; otherwise the
    // fiber carries an error. The record is not saved here; for an event that happens at the end
    // of postProcessStoryEvent.
    const s32 oldMode = data_.storyMode;
    ZLOG(sLog, 4,
         u"StoryKitLivePob[poid=%llu]::doStoryModeTransition: storyKitStandardData_ mode is %u, transitioning to %u\n",
         Ull(poid_), static_cast<unsigned>(oldMode), static_cast<unsigned>(newMode));
    {
        PoxHttpQuery values;
        values.setNumericValue(u"storyOid", data_.storyOid, false);
        values.setNumericValue(u"storyHost", owner_, false);
        values.setSignedNumericValue(u"oldMode", oldMode, false);
        values.setSignedNumericValue(u"newMode", newMode, false);
        sendFact(sModeFact, owner_, &values);
    }
    // Asking for the mode the story already has succeeds without an event, a new expiration date
    // or a limit check, so handlers can ask without looking first.
    if (newMode == oldMode) return 0;
    {
        PoxHttpQuery args;
        args.setSignedNumericValue(u"newMode", newMode, false);
        args.setSignedNumericValue(u"oldMode", oldMode, false);
        // Enqueued and not run here: the script hears of the change as an event of its own, after
        // the one now being processed.
        enqueueStoryEventRequestFireAndForget(StoryKitEventModeChange, 0, 0, 0, &args);
    }
    const bool wasActive = StoryModeIsActive(oldMode);
    // Set before the checks and put back when one of them refuses, so on the refusing paths below
    // data_ again holds oldMode.
    data_.storyMode = newMode;
    const bool isActiveNow = StoryModeIsActive(newMode);
    // The first transition of a programmable kit copies the kit's genre script to the owner's
    // path, from which loadGenreScript reads it later in the start.
    if (oldMode == StoryModeNull && isProgrammable()) {
        if (const int r = copyGenreScript(fiber); r != 0) return r;
    }
    // Going from editing to live or back stays within the active modes. The story keeps its place
    // in the limits and its expiration date.
    if (wasActive == isActiveNow) return 0;
    if (!isActiveNow) {
        countActive(false, u"doStoryModeTransition");
        return 0;
    }
    // Becoming active: a new expiration date, then the two limits.
    const int days = kconfInt("KitDurationInDays");
    // Counted from the activation: 7 days give now + 604800 s. With 0 days the date is left as it
    // is, and isExpired treats a date of 0 as no expiration.
    if (days > 0) data_.expirationDate = now() + days * SecondsPerDay;
    // Runs even when the date did not change, so the buoys in the world get the date that data_
    // holds now.
    if (const int r = setRetrieveSteps(fiber); r != 0) {
        data_.storyMode = oldMode;
        ZLOG(sLog, 2,
             u"StoryKitLivePob[poid=%llu]::doStoryModeTransition: encountered an error resetting the expiration date",
             Ull(poid_));
        return r;
    }

    _dataDrivenSysMesgHandle* message = nullptr;
    const u32 processLimit = static_cast<u32>(env_->integerVariable(StringId(u"MaxStoriesPerAvman"), 0));
    // The story itself is not counted yet, so the comparison is >=. With a limit of 3 a third
    // story passes because two are counted, and a fourth is refused. A limit of 0 refuses every
    // activation.
    if (sNumActiveStories >= processLimit) {
        data_.storyMode = oldMode;
        fiber->postError(format(u"StoryKitLivePob[poid=%llu]::doStoryModeTransition: could not transition from mode "
                                u"%u to mode %u, NumActiveStories_(%u) bigger than limit %u",
                                Ull(poid_), static_cast<unsigned>(oldMode), static_cast<unsigned>(newMode),
                                sNumActiveStories, processLimit)
                             .c_str(),
                         StoryKitErrorProcessLimit);
        message = experienceBound_ ? sExceedAvmanEbs : sExceedAvman;
    } else {
        const int count = hostActiveStories();
        SkillRewardResult limit;
        if (skills_ != nullptr)
            skills_->rewardValue(&limit, experienceBound_ ? sExperienceStoriesRewardId : sStoriesRewardId,
                                 hostSkills_);
        // Compared in the same way as the process limit: with two other active stories and a limit
        // of 2, this one is refused.
        if (count >= limit.numberValue) {
            data_.storyMode = oldMode;
            fiber->postError(format(u"StoryKitLivePob[poid=%llu]::doStoryModeTransition: could not transition from "
                                    u"mode %u to mode %u, avActiveStories(%u) bigger than skill-based limit %u",
                                    Ull(poid_), static_cast<unsigned>(oldMode), static_cast<unsigned>(newMode),
                                    static_cast<unsigned>(count), static_cast<unsigned>(limit.numberValue))
                                 .c_str(),
                             StoryKitErrorHostLimit);
            message = experienceBound_ ? sExceedActiveEbs : sExceedActive;
        } else {
            // Reached only when both limits leave room; the story takes its place in the process's
            // count here.
            countActive(true, u"doStoryModeTransition");
            return 0;
        }
    }
    int code = 0;
    ZLOG(sLog, 2, u"%s", fiber->lastError(&code).text());
    // An experience-bound story stays quiet here. Its error code travels through the request to
    // membershipEnded, and the members are told from the next reevaluation.
    if (!experienceBound_) sendSysMesg(message);
    return 1;
}

int StoryKitLivePob::checkExpiration(PixFiber* fiber)
{
    // Run at the start of each event's preparation, so an expired story ends with the first event
    // after its date, the poll included. Being inactive afterwards, it sends the message once.
    if (!isActive() || !isExpired()) return 0;
    if (const int r = doStoryModeTransition(fiber, StoryModePreConfigured); r != 0) return r;
    const StringId name = storyName();
    sendSysMesg(sExpired, organizerName_.c_str(), name.isNull() ? u"" : name.chars());
    return 0;
}

int StoryKitLivePob::pollActivationStatus(PixFiber* fiber)
{
    if (experienceBound_) return 0;
    // An ordinary story is active while at least one of its buoys lies in the world. Placing one
    // starts editing; once all are back in inventories the story returns to pre-configured.
    bool inWorld = false;
    for (auto& [doid, buoy] : buoyTable_)
        if (buoy->buoyStatus() == StoryBuoyStatusInWorld) inWorld = true;
    if (inWorld) {
        // An expired story is not started again by buoys that still lie in the world; otherwise it
        // would expire and restart with each poll.
        if (!isActive() && !isExpired()) return doStoryModeTransition(fiber, StoryModeEditing);
        return 0;
    }
    if (isActive()) return doStoryModeTransition(fiber, StoryModePreConfigured);
    return 0;
}

// ---------------------------------------------------------------- participants

StoryAv* StoryKitLivePob::addParticipant(u64 doid, double timestamp, bool announce, StoryAv* av)
{
    // A participant loaded again after a restart keeps its first join time; only one without a
    // stored time gets the given one.
    if (readProperty(u"StoryProgress", doid, u"JoinTimestamp").isNull()) av->setJoinTimestamp(timestamp);
    if (announce) {
        PoxHttpQuery values;
        values.setNumericValue(u"storyOid", data_.storyOid, false);
        values.setNumericValue(u"storyHostDoid", owner_, false);
        values.setNumericValue(u"addedAvatarDoid", doid, false);
        values.setSignedNumericValue(u"storyMode", data_.storyMode, false);
        values.setNumericValue(u"newTotalParticipants", avTable_.size(), false);
        sendFact(sJoinFact, doid, &values);
    }
    // The table takes over the code's hold on the object. Callers make sure that the doid has no
    // entry yet, because a replaced participant would not be dropped here.
    avTable_[doid] = av;
    return av;
}

int StoryKitLivePob::removeParticipant(PixFiber* fiber, u64 doid)
{
    StoryAv* av = participant(doid);
    // Leaving a story one is not in counts as success, so repeated leave requests do no harm.
    if (av == nullptr) return 0;
    PoxHttpQuery values;
    values.setNumericValue(u"storyOid", data_.storyOid, false);
    values.setNumericValue(u"storyHostDoid", owner_, false);
    values.setNumericValue(u"removedAvatarDoid", doid, false);
    values.setSignedNumericValue(u"storyMode", data_.storyMode, false);
    values.setNumericValue(u"newTotalParticipants", avTable_.size(), false);
    sendFact(sLeaveFact, doid, &values);
    // The host of an ordinary story cannot leave it. In an experience-bound story the owner is a
    // member like the others and may.
    if (doid == owner_ && !experienceBound_) {
        fiber->postError(u"Cannot remove story host from story", -1);
        return 1;
    }
    // Seats and HUD are cleared while the object still exists and is in the table. After dropCode
    // it may be gone, so the group change below uses only the doid.
    unseat(av);
    closeHud(fiber, av);
    avTable_.erase(doid);
    av->dropCode();
    if (participantGroup_ != nullptr && participantGroup_->isMember(doid))
        if (const int r = changeMembership(fiber, participantGroup_, doid, false); r != 0) return r;
    ZLOG(sLog, 4, u"Avatar %llu removed from story %llu\n", Ull(doid), Ull(poid_));
    return 0;
}

bool StoryKitLivePob::loadSkillSet(PixFiber* fiber, u64 avatar, PixSkillSet** set)
{
    if (skills_ == nullptr) {
        fiber->postError(u"StoryKitLivePob has no skills manager", -1);
        return false;
    }
    PixSkillSet* loaded = nullptr;
    if (fiber->wait(skills_->newLoadSkillSetRequest(avatar, &loaded, nullptr, __FILE__, __LINE__)) !=
        WaitResultCompleted) {
        // A load that failed or was cancelled may still have delivered a set; it is given back
        // here because the caller's pointer is not filled.
        if (loaded != nullptr) skills_->releaseSkillSet(loaded);
        return false;
    }
    *set = loaded;
    return true;
}

StoryAv* StoryKitLivePob::makeParticipant(PixFiber* fiber, u64 doid)
{
    PoxAvManClientFactory* clients = avManClients();
    if (clients == nullptr) {
        fiber->postError(u"StoryKitLivePob has no AvMan client factory to name avatars", -1);
        return nullptr;
    }
    PixSkillSet* skills = nullptr;
    if (!loadSkillSet(fiber, doid, &skills)) return nullptr;
    // From here on the participant owns the skill set, so dropping it on a failed name lookup
    // returns both. It is not in the story's table yet; addParticipant puts it there.
    auto* av = new StoryAv(this, doid, skills);
    StringId name;
    if (AvProSyncGetAvatarName(fiber, clients, doid, &name) != WaitResultCompleted) {
        av->dropCode();
        return nullptr;
    }
    av->setName(name.isNull() ? u"" : name.chars());
    return av;
}

void StoryKitLivePob::sendAdvanceFact(u64 avatar, u64 buoy)
{
    PoxHttpQuery values;
    values.setNumericValue(u"storyOid", data_.storyOid, false);
    values.setNumericValue(u"storyHostDoid", owner_, false);
    values.setNumericValue(u"advancedAvatarDoid", avatar, false);
    values.setSignedNumericValue(u"storyMode", data_.storyMode, false);
    values.setNumericValue(u"buoyOid", buoy, false);
    sendFact(sAdvanceFact, avatar, &values);
}

// ---------------------------------------------------------------- properties and status

ScriptValue StoryKitLivePob::writeProperty(const WChar* kind, u64 object, const WChar* key, const WChar* value)
{
    const WChar* k = key != nullptr ? key : u"";
    // Counted before the checks, so refused writes use up the limit as well. Writes by the story's
    // own code during the script call count too, such as those of StoryProgress::update.
    ++writesInEvent_;
    auto refuse = [&](const std::u16string& text) {
        ScriptValue error(text.c_str());
        error.setExplodingError(true);
        return error;
    };
    if (writeLimit_ != 0 && writesInEvent_ > writeLimit_)
        return refuse(format(u"Limit of %u writes per Story Event exceeded trying to write key '%s' for object '%s'",
                             writeLimit_, k, kind));
    if (private_ == nullptr) return refuse(u"The story has no property store");
    // The version number is the first part of each path. With version 3, key "score" of avatar
    // 69201 lies at Version3/StoryAv/69201/score; raising the version makes the old values
    // unreachable at once.
    const std::u16string objectPath = format(u"Version%u/%s/%llu", data_.versionNumber, kind, Ull(object));
    PixOidpropNode* node = private_->rootNode() != nullptr ? private_->rootNode()->child(GetStringId(objectPath.c_str())) : nullptr;
    if (node != nullptr && node->numChildren() > uniqueKeysLimit_)
        return refuse(format(u"Limit of %u unique keys per object reached trying to write key '%s' for object '%s'",
                             uniqueKeysLimit_, k, kind));
    OidpropUpdate update;
    update.type = 2;
    update.path = GetStringId(format(u"%s/%s", objectPath.c_str(), k).c_str());
    update.value = value != nullptr ? StringId(value) : StringIdNull;
    if (PixTaskRequest* r = private_->newUpdateRequest(&update, 1)) {
        // Nobody waits for the result; the request runs on its own and the script goes on at once.
        r->setRequester(nullptr);
        r->startRequest();
    }
    return ScriptValue::nil();
}

StringId StoryKitLivePob::readProperty(const WChar* kind, u64 object, const WChar* key)
{
    if (private_ == nullptr || private_->rootNode() == nullptr || key == nullptr) return StringIdNull;
    // Must be put together in the same way as in writeProperty, or values written there would not
    // be found.
    const std::u16string path = format(u"Version%u/%s/%llu/%s", data_.versionNumber, kind, Ull(object), key);
    PixOidpropNode* node = private_->rootNode()->child(GetStringId(path.c_str()));
    return node != nullptr ? node->value() : StringIdNull;
}

void StoryKitLivePob::clearOldVersions()
{
    if (private_ == nullptr || private_->rootNode() == nullptr) return;
    // Branches of other versions are left over from resets. Only nodes whose name begins with
    // "Version" are considered, so other entries in the private store stay.
    const std::u16string current = format(u"Version%u", data_.versionNumber);
    std::vector<OidpropUpdate> updates;
    std::vector<std::pair<PixOidpropNode*, std::u16string>> stack;
    PixOidpropNode* root = private_->rootNode();
    for (u32 i = 0; i < root->numChildren(); ++i) {
        StringId name;
        PixOidpropNode* child = nullptr;
        if (!root->getChild(i, &name, &child) || child == nullptr || name.isNull()) continue;
        const std::u16string n = name.chars();
        if (n == current || n.compare(0, 7, u"Version") != 0) continue;
        stack.emplace_back(child, n);
    }
    // Walks the old branches with an explicit stack and collects the full path of each node that
    // has a value. An update without a value for such a path clears it.
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        if (!node->value().isNull()) {
            OidpropUpdate u;
            u.type = 2;
            u.path = GetStringId(path.c_str());
            updates.push_back(u);
        }
        for (u32 i = 0; i < node->numChildren(); ++i) {
            StringId name;
            PixOidpropNode* child = nullptr;
            if (node->getChild(i, &name, &child) && child != nullptr && !name.isNull())
                stack.emplace_back(child, path + u"/" + name.chars());
        }
    }
    // Nothing is sent when there is nothing old. Otherwise the whole clearing goes out as one
    // request, and nobody waits for it.
    if (updates.empty()) return;
    if (PixTaskRequest* r = private_->newUpdateRequest(updates.data(), static_cast<int>(updates.size()))) {
        r->setRequester(nullptr);
        r->startRequest();
    }
}

void StoryKitLivePob::storyStatusIntoXml(PoXmlElement* element, u32 contents)
{
    if (element == nullptr) return;
    const StringId status = readProperty(u"StoryStatus", data_.storyOid, u"Status");
    NewXmlElement(element, u"StoryStatus", u"%s", status.isNull() ? u"" : status.chars());
    // Both of the two lowest bits must be set to get the progress of the participants: 3 and 7
    // include it, 1 and 2 do not.
    if ((contents & 3) == 3) {
        PoXmlElement* progress = NewXmlElement(element, u"StoryProgress", u"");
        for (auto& [doid, av] : avTable_)
            av->progressObject()->intoXml(NewXmlElement(progress, u"AvProgress", u""));
    }
    NewXmlElement(element, u"PendingEvents", u"%llu", Ull(static_cast<u64>(numPending_)));
    PoXmlElement* standard = NewXmlElement(element, u"Standard", u"");
    for (const auto& [path, value] : StoryKitStandardDataWrites(data_)) {
        // The record's paths become nested elements.
        PoXmlElement* at = standard;
        size_t start = 0;
        // Follows one path down the tree and makes missing levels on the way. For "A/B" and then
        // "A/C" the second pass finds the element A of the first, so B and C end up side by side
        // in it.
        while (true) {
            const size_t slash = path.find(u'/', start);
            const std::u16string tag = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
            PoXmlElement* next = at->nthTagElement(tag.c_str(), 0);
            if (slash == std::u16string::npos) {
                NewXmlElement(at, tag.c_str(), u"%s", value.c_str());
                break;
            }
            at = next != nullptr ? next : NewXmlElement(at, tag.c_str(), u"");
            start = slash + 1;
        }
    }
    if (PoXmlElement* list = standard->nthTagElement(u"BuoyDoids", 0)) {
        // The entries were written above as Item0, Item1 and so on. The status is not part of the
        // record, so it is asked from the live buoy and added to the matching item.
        for (u32 i = 0; i < data_.buoyDoids.size(); ++i) {
            StoryKitBuoy* b = buoyFor(data_.buoyDoids[i].buoyDoid);
            PoXmlElement* item = list->nthTagElement(format(u"Item%u", i).c_str(), 0);
            if (b != nullptr && item != nullptr) NewXmlElement(item, u"BuoyStatus", u"%d", static_cast<int>(b->buoyStatus()));
        }
    }
    NewXmlElement(element, u"LastError", u"%s", lastError_.c_str());
    const StringId name = storyName();
    NewXmlElement(element, u"StoryName", u"%s", name.isNull() ? u"" : name.chars());
    NewXmlElement(element, u"HostDoid", u"%llu", Ull(owner_));
    NewXmlElement(element, u"HostName", u"%s", hostName_.c_str());
    if (data_.expirationDate > 0) {
        double r = data_.expirationDate - now();
        // A date that has passed is shown as zero time left, which also keeps the conversion to an
        // unsigned number below from getting a negative value.
        if (r < 0) r = 0;
        const u64 sec = static_cast<u64>(r);
        PoXmlElement* e = NewXmlElement(element, u"ExpirationTime", u"");
        NewXmlElement(e, u"TotalSeconds", u"%s", StoryKitDoubleText(r).c_str());
        // Split by whole division: 93784 s are 1 day, 26 % 24 = 2 hours and 1563 % 60 = 3 minutes,
        // with 4 seconds in the separate element.
        NewXmlElement(e, u"String", u"%u days, %u hours, %u minutes", static_cast<unsigned>(sec / 86400),
                      static_cast<unsigned>(sec / 3600 % 24), static_cast<unsigned>(sec / 60 % 60));
        NewXmlElement(e, u"Hours", u"%llu", Ull(sec / 3600 % 24));
        NewXmlElement(e, u"Minutes", u"%llu", Ull(sec / 60 % 60));
        NewXmlElement(e, u"Days", u"%llu", Ull(sec / 86400));
        NewXmlElement(e, u"Seconds", u"%llu", Ull(sec % 60));
    }
}

// ---------------------------------------------------------------- event processing

WaitResult StoryKitLivePob::processStoryEvent(PixFiber* fiber, StoryKitEvent* event)
{
    // Runs one event from start to end. Each way out goes through finished(), which gives up an
    // unaccepted participant, the script's view of the arguments and the pins. It returns
    // completed even after a failure; an error posted in preparation stays on the fiber.
    currentEvent_ = event;
    const double t = now();
    const double age = t - event->time;
    ZLOG(sLog, 4,
         u"StoryKitLivePob[poid=%llu]::processStoryEvent found StoryKitEvent 0x%x, type = %llu, age = %.3fs, num "
         u"pending = %d",
         Ull(poid_), Ptr(event), Ull(event->eventId), age, numPending_);
    // Two conditions: the event waited more than 10 s, and the last report is more than 60 s back.
    // An event that waited 12 s is thus logged at most once a minute.
    if (age > OldEventAge && t - lastOldEventReport_ > OldEventReportInterval) {
        lastOldEventReport_ = t;
        ZLOG(sLog, 2,
             u"StoryKitLivePob[poid=%llu]::processStoryEvent: StoryKitEvent 0x%x, type = %llu, timestamp = %.3f is "
             u"%.3fs old (more than %.3fs); story age = %.3fs, num pending = %d",
             Ull(poid_), Ptr(event), Ull(event->eventId), event->time, age, OldEventAge, t - startTime_, numPending_);
    }
    auto finished = [&] {
        ZLOG(sLog, 4,
             u"StoryKitLivePob[poid=%llu]::processStoryEvent finished StoryKitEvent 0x%x, type = %llu, num pending = "
             u"%d",
             Ull(poid_), Ptr(event), Ull(event->eventId), numPending_);
        currentEvent_ = nullptr;
        dropProspective(event);
        event->endProcessing();
        pinned_.clear();
        return WaitResultCompleted;
    };
    // The setup event is let through because it is run on purpose before the story operates. Other
    // events that arrive before or after that state end here without an error.
    if (runMode() != RunModeOperating && event->eventId != StoryKitEventSetup) {
        ZLOG(sLog, 3, u"%s", u"processStoryEvent called while not operating!");
        return finished();
    }
    bool deliver = true;
    const int pre = internalPreProcessStoryEvent(fiber, event, &deliver);
    int code = 0;
    // The error is logged but left on the fiber, unlike a script's error further down. A refused
    // GoLive has to reach membershipEnded with its limit code.
    if (pre == 1) {
        ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::processStoryEvent calling internalPreProcessStoryEvent failed: %s",
             Ull(poid_), fiber->lastError(&code).text());
        return finished();
    }
    if (pre == 2) {
        ZLOG(sLog, 3,
             u"StoryKitLivePob[poid=%llu]::processStoryEvent ending because internalPreProcessStoryEvent returned "
             u"WaitCanceled",
             Ull(poid_));
        return finished();
    }
    if (pre != 0) {
        ZLOG(sLog, 2,
             u"StoryKitLivePob[poid=%llu]::processStoryEvent ending because internalPreProcessStoryEvent returned bad "
             u"wait result",
             Ull(poid_));
        return finished();
    }
    ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::processStoryEvent preProcess done 0x%x\n", Ull(poid_), Ptr(event));
    // Stays invalid when the event is not delivered to the script; post-processing then treats it
    // as an answer that is no number.
    ScriptValue response = ScriptValue::invalid();
    if (deliver) {
        const int d = deliverStoryEventToStoryMaster(fiber, event, &response);
        ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::processStoryEvent deliver to story master done 0x%x\n", Ull(poid_),
             Ptr(event));
        if (d == 1) {
            ZLOG(sLog, 2,
                 u"tag=5d942b0c StoryKitLivePob[poid=%llu]::processStoryEvent calling deliverStoryEventToStoryMaster "
                 u"failed: %s",
                 Ull(poid_), fiber->lastError(&code).text());
            // A story master that fails ends the event without post-processing; the event itself
            // ends normally with an empty answer.
            fiber->clearError();
            return finished();
        }
        if (d == 2) {
            ZLOG(sLog, 3,
                 u"StoryKitLivePob[poid=%llu]::processStoryEvent ending because deliverStoryEventToStoryMaster",
                 Ull(poid_));
            return finished();
        }
    }
    const int post = postProcessStoryEvent(fiber, event, &response);
    ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::processStoryEvent post process done 0x%x", Ull(poid_), Ptr(event));
    if (post == 0) {
        lastError_.clear();
        if (event->response != nullptr) {
            writeResponse(event->response, response);
            // Cleared after the answer was written, because finish adds an empty answer to an
            // element that is still set.
            event->response = nullptr;
        }
    } else if (post == 1 && fiber->status() == 1) {
        ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::processStoryEvent calling internalPreStoryEvent failed: %s",
             Ull(poid_), fiber->lastError(&code).text());
    } else if (post == 2) {
        ZLOG(sLog, 3, u"StoryKitLivePob[poid=%llu]::processStoryEvent ending because internalPreStoryEvent",
             Ull(poid_));
    }
    return finished();
}

int StoryKitLivePob::internalPreProcessStoryEvent(PixFiber* fiber, StoryKitEvent* event, bool* deliver)
{
    // Prepares an event before the script sees it. The result is 0 to go on, 1 for a failure and 2
    // for a cancelled wait; *deliver is set to false when the script is not to be asked.
    resolve(event);
    // Echoes the event into the caller's element ahead of the answer, so the element shows which
    // event was processed even when the preparation fails later.
    if (event->response != nullptr) {
        PoXmlElement* e = NewXmlElement(event->response, u"StoryEvent", u"");
        NewXmlElement(e, u"StoryEventId", u"%llu", Ull(event->eventId));
        NewXmlElement(e, u"SourceAvatarDoid", u"%llu", Ull(event->sourceDoid));
        NewXmlElement(e, u"TargetAvatarDoid", u"%llu", Ull(event->targetDoid));
        NewXmlElement(e, u"BuoyDoid", u"%llu", Ull(event->buoyDoid));
        NewXmlElement(e, u"Timestamp", u"%s", StoryKitDoubleText(event->time).c_str());
    }
    if (const int r = checkExpiration(fiber); r != 0) return r;
    auto failWith = [&](const std::u16string& text) {
        fiber->postError(text.c_str(), -1);
        return 1;
    };
    auto respond = [&](u32 code) {
        if (event->response != nullptr) {
            writeResponse(event->response, ScriptValue(static_cast<double>(code)));
            event->response = nullptr;
        }
        *deliver = false;
        return 0;
    };
    // A source avatar has to be a participant, except for event types that the event source marks
    // as possible join requests. A source doid of 0 means the event has no source and passes.
    if (event->sourceDoid != 0 && event->source == nullptr) {
        const StoryEventTypeDescriptor* d = source_ != nullptr ? source_->storyEventTypeDescriptor(event->eventId) : nullptr;
        if (d == nullptr || !d->isPotentialJoinRequest)
            return failWith(format(u"Source Avatar %llu is not a participant in story %llu", Ull(event->sourceDoid),
                                   Ull(poid_)));
    }
    if (event->targetDoid != 0 && event->target == nullptr)
        return failWith(
            format(u"Target Avatar %llu is not a participant in story %llu", Ull(event->targetDoid), Ull(poid_)));
    if (experienceBound_ && event->eventId == StoryKitEventAvatarRequestsJoinStory && event->sourceDoid != 0 &&
        event->source == nullptr) {
        // Made this early because the game table's processors run before the switch below and have
        // to find somebody to seat. An ordinary story makes it only after its own join checks.
        event->prospective = makeParticipant(fiber, event->sourceDoid);
        if (event->prospective == nullptr) return 1;
    }
    if (event->eventId == StoryKitEventGameTableStateChanged) {
        if (event->buoyObject == nullptr)
            return failWith(
                format(u"StoryKitEventGameTableStateChanged requires a Buoy (got doid %llu)", Ull(event->buoyDoid)));
        // The table changes what it shows before the processors and the script hear of the event,
        // so both see the new state.
        if (const int r = event->buoyObject->followGameKit(fiber); r != 0) return r;
    }
    // The game tables see every event before the story changes its participants.
    for (PixStoryEventProcessor* p : std::vector<PixStoryEventProcessor*>(processors_)) {
        const int r = p->onPreProcessStoryEvent(fiber, event, event->extraArgs());
        if (r == 1 || r == 2) return r;
    }

    switch (event->eventId) {
    case StoryKitEventReloadStory: {
        // The cached assets are dropped first; otherwise the two reads below could return the old
        // texts. Configuration comes before script because it says which script to load.
        if (PixScriptEngine* e = engine()) e->reloadAssets();
        if (const WaitResult r = readKconf(fiber); r != WaitResultCompleted) return r;
        if (const WaitResult r = loadGenreScript(fiber); r != WaitResultCompleted) return r;
        break;
    }
    case StoryKitEventShowProgress:
        if (event->response != nullptr) {
            u64 contents = 0;
            // Stays 0 when the argument is missing, which gives the status without the
            // participants' progress.
            event->arguments.numericValue(u"StatusContents", &contents);
            storyStatusIntoXml(event->response, static_cast<u32>(contents));
        }
        *deliver = false;
        break;
    case StoryKitEventAvatarRequestsJoinStory:
        if (event->sourceDoid == 0)
            return failWith(u"Event StoryKitEventAvatarRequestsJoinStory requires a source avatar doid, but you "
                            u"provided DoidNull\n");
        // Answered without asking the script, and a full story is reported before one that is not
        // live. With MaxParticipants of 0 the table is full from the start and nobody gets in.
        if (avTable_.size() >= data_.maxParticipants) return respond(StoryEventResponseCodeAvatarJoinRequestRefusedStoryFull);
        if (data_.storyMode != StoryModeLive) return respond(StoryEventResponseCodeStoryNotReady);
        if (event->source != nullptr) {
            ZLOG(sLog, 3, u"Avatar %llu requested to join story %llu but they are already in the story\n",
                 Ull(event->sourceDoid), Ull(poid_));
        } else if (event->prospective == nullptr) {
            // The story master sees the avatar it decides about; it joins the table only when
            // accepted.
            event->prospective = makeParticipant(fiber, event->sourceDoid);
            if (event->prospective == nullptr) return 1;
        }
        break;
    case StoryKitEventZamtaDocOpenRequest:
        // Before the story is live only its owner may open the documents, in order to edit them.
        if (data_.storyMode != StoryModeLive && event->sourceDoid != owner_) return respond(StoryEventResponseCodeStoryNotReady);
        if (event->buoyObject == nullptr)
            return failWith(format(u"StoryKitEventZamtaDocOpenRequest requires a Buoy (got doid %llu)", Ull(event->buoyDoid)));
        // Opening the first document of the story asks to join it first.
        if (event->buoyObject->index() == 1 && event->source == nullptr) {
            const double joined = joinFirst(fiber, event);
            if (joined < 0) return 1;
            // A refusal of the join becomes the answer to the opening request, so the avatar
            // learns the reason.
            if (joined != static_cast<double>(StoryEventResponseCodeAcceptAvatar)) return respond(static_cast<u32>(joined));
            // The join has added a participant since the event was first resolved; without this,
            // source would still be null for the script.
            resolve(event);
        }
        break;
    case StoryKitEventZamtaDocFinished:
        if (event->buoyObject == nullptr) return failWith(u"StoryKitEventZamtaDocFinished requires a Buoy");
        break;
    case StoryKitEventResetProgress: {
        // Raised first, so that participants made further down start without properties. The old
        // version's values are cleared afterwards, and the new number is saved with the record.
        ++data_.versionNumber;
        if (const int r = doStoryModeTransition(fiber, StoryModePreConfigured); r != 0) return r;
        clearOldVersions();
        // The group is emptied before the participants go. The host of an ordinary story stays in
        // it, because a new host participant is made right after.
        for (auto& [doid, av] : std::map<u64, StoryAv*>(avTable_))
            if ((doid != owner_ || experienceBound_) && participantGroup_ != nullptr && participantGroup_->isMember(doid))
                if (const int r = changeMembership(fiber, participantGroup_, doid, false); r != 0) return r;
        clearParticipants(fiber);
        if (!experienceBound_ && owner_ != 0) {
            StoryAv* host = makeParticipant(fiber, owner_);
            if (host == nullptr) return 1;
            addParticipant(owner_, now(), false, host);
        }
        // The participants the event pointed to were dropped above, so the pointers have to be
        // replaced before the script or a processor uses them.
        resolve(event);
        break;
    }
    case StoryKitEventGoLive:
        if (const int r = doStoryModeTransition(fiber, StoryModeLive); r != 0) return r;
        break;
    case StoryKitEventEditStory:
        if (const int r = doStoryModeTransition(fiber, StoryModeEditing); r != 0) return r;
        break;
    case StoryKitEventObjectPickup:
        // A picked-up buoy may have been the last one in the world. The poll is brought forward to
        // 3 s from now, so the story does not stay active until the next regular one.
        if (event->buoyDoid != 0 && !experienceBound_) armPollTimer(PollFirstDelay);
        break;
    case StoryKitEventPollActivationStatus:
        if (!experienceBound_)
            if (const int r = pollActivationStatus(fiber); r != 0) return r;
        *deliver = false;
        break;
    case StoryKitEventAvatarRequestsTeleportToBuoy:
        if (event->buoyObject == nullptr)
            return failWith(format(u"StoryKitEventAvatarRequestsTeleportToBuoy requires a Buoy (got doid %llu)",
                                   Ull(event->buoyDoid)));
        // An avatar cannot be sent to a buoy that lies in somebody's inventory, so the request is
        // answered without asking the script.
        if (event->buoyObject->buoyStatus() != StoryBuoyStatusInWorld) return respond(StoryEventResponseCodeBuoyNotInWorld);
        break;
    case StoryKitEventObjectDrop:
        // The owner's first dropped buoy moves a pre-configured story to editing at once instead
        // of at the next poll.
        if (event->buoyObject != nullptr && event->sourceDoid == owner_ && data_.storyMode == StoryModePreConfigured)
            if (const int r = doStoryModeTransition(fiber, StoryModeEditing); r != 0) return r;
        break;
    default: break;
    }
    ZLOG(sLog, 4, u"internalPreProcessStoryEvent calling notifyListeners type = %llu", Ull(event->eventId));
    ZLOG(sLog, 4, u"internalPreProcessStoryEvent called notifyListeners type = %llu", Ull(event->eventId));
    return 0;
}

int StoryKitLivePob::deliverStoryEventToStoryMaster(PixFiber* fiber, StoryKitEvent* event, ScriptValue* response)
{
    PixScriptEngine* e = engine();
    if (e == nullptr) return 1;
    const ScriptValue function = e->getGlobal("OnStoryEvent");
    if (!function.isFunction()) {
        fiber->postError(u"the genre script has no function OnStoryEvent", -1);
        return 1;
    }
    // Started from 0 so that each event gets the whole allowance, whatever the story's own code
    // wrote since the last one.
    writesInEvent_ = 0;
    // With one participant the limit is 12. A progress update that names a buoy makes four writes
    // (time-out, timestamp, buoy and description), so a script gets three such updates and the
    // 13th write is refused.
    writeLimit_ = 2 * static_cast<u32>(avTable_.size()) + 10;
    const ScriptValue table = e->makeUserTypeValue(static_cast<PixZsStoryEvent*>(event), "PixZsStoryEvent");
    ScriptValue result;
    const int r = e->callOnFiber(fiber, function, &result, table);
    writesInEvent_ = 0;
    *response = result;
    // The value of callOnFiber is passed on; processStoryEvent reads 1 as a failure and 2 as a
    // cancelled call.
    return r;
}

int StoryKitLivePob::postProcessStoryEvent(PixFiber* fiber, StoryKitEvent* event, ScriptValue* response)
{
    // The game tables free the seats of leavers while their participants still exist.
    for (PixStoryEventProcessor* p : std::vector<PixStoryEventProcessor*>(processors_)) {
        const int r = p->onPostProcessStoryEvent(fiber, event, *response);
        if (r == 1 || r == 2) return r;
    }
    switch (event->eventId) {
    case StoryKitEventAvatarRequestsLeaveStory:
        if (removeParticipant(fiber, event->sourceDoid) != 0) return 1;
        break;
    case StoryKitEventAvatarRequestsJoinStory: {
        // Anything but a number counts as 0, so a script that returns nothing does not admit the
        // avatar.
        const u32 code = response->isNumber() ? static_cast<u32>(static_cast<double>(*response)) : 0;
        if (code == StoryEventResponseCodeAcceptAvatar) {
            // An avatar that already takes part is not added again; the script's acceptance then
            // leaves the table as it is.
            if (participant(event->sourceDoid) == nullptr) {
                StoryAv* made = event->prospective != nullptr ? event->prospective : makeParticipant(fiber, event->sourceDoid);
                // The table now owns the participant. With the field still set, dropProspective
                // would drop it at the end of the event.
                event->prospective = nullptr;
                if (made == nullptr) return 1;
                StoryAv* av = addParticipant(event->sourceDoid, event->time, true, made);
                if (participantGroup_ != nullptr && !participantGroup_->isMember(event->sourceDoid))
                    if (const int r = changeMembership(fiber, participantGroup_, event->sourceDoid, true); r != 0) return r;
                openHud(fiber, av);
                ZLOG(sLog, 4,
                     u"Avatar %llu successfully joined story %llu because Story Master returned "
                     u"StoryEventResponseCode %u\n",
                     Ull(event->sourceDoid), Ull(poid_), code);
                if (experienceBound_) {
                    PixScriptEngine* e = engine();
                    const ScriptValue args = event->extraArgs();
                    const ScriptValue slot =
                        e != nullptr && args.isTable() ? e->getTableValue(args, ScriptValue("slot")) : ScriptValue();
                    // Only experience-bound stories record the seat. It outlives a restart in the
                    // properties and is read back by initParticipants and by reevaluation.
                    if (!slot.isNil()) av->setExperienceSlot(SlotNumber(slot));
                }
                av->setTimeout(60.0);
                // A new join replaces a join time left from an earlier stay, which addParticipant
                // would have kept.
                av->setJoinTimestamp(event->time);
                const StringId name = storyName();
                // Gives the newcomer a first progress entry: the story's name as description and
                // no buoy yet.
                av->progressObject()->update(name.isNull() ? u"" : name.chars(), nullptr);
            }
        } else {
            ZLOG(sLog, 4,
                 u"Avatar %llu denied join of story %llu because Story Master returned StoryEventResponseCode %u\n",
                 Ull(event->sourceDoid), Ull(poid_), code);
        }
        if (code == StoryEventResponseCodeAcceptAvatar && experienceBound_ && event->prospective == nullptr &&
            participant(event->sourceDoid) != nullptr && event->source != nullptr)
            scheduleReevaluateExperienceBoundStory(0.05);
        break;
    }
    case StoryKitEventZamtaDocOpenRequest:
        // The owner may open the documents before the story is live whatever the script answered,
        // since this is how the story is edited.
        if (data_.storyMode != StoryModeLive && event->sourceDoid == owner_) {
            ZLOG(sLog, 4,
                 u"StoryKitLivePob[poid=%llu]: decided to grant ZamtaDocOpenRequest because av %llu is the story host. "
                 u"Story Mode = %u\n",
                 Ull(poid_), Ull(event->sourceDoid), static_cast<unsigned>(data_.storyMode));
            *response = ScriptValue(static_cast<double>(StoryEventResponseCodeZamtaDocOpenRequestGranted));
        }
        break;
    case StoryKitEventAvatarRequestsTeleportToBuoy: {
        u32 code = response->isNumber() ? static_cast<u32>(static_cast<double>(*response)) : 0;
        if (code == StoryEventResponseCodeNull) code = StoryEventResponseCodeNotAllowed;
        // The host may always go to a buoy, even when the script refuses. For others only the
        // script's own grant leads to a teleport.
        if (event->sourceDoid == owner_) code = StoryEventResponseCodeAvatarTeleportRequestGranted;
        if (code == StoryEventResponseCodeAvatarTeleportRequestGranted) {
            const WaitResult r = teleportAvatarToObject(fiber, event->sourceDoid, event->buoyDoid);
            if (r == WaitResultCanceled) return r;
            if (r != WaitResultCompleted) {
                int error = 0;
                fiber->lastError(&error);
                // A teleport that did not work becomes an answer and not an error; with the error
                // left on the fiber the event would fail and the answer would be lost.
                fiber->clearError();
                // The teleport service's refusals of this request; anything else means the buoy
                // cannot be reached yet.
                code = error == 2600014 || error == 2600006 || error == 2600000 ? StoryEventResponseCodeNotAllowed
                                                                              : StoryEventResponseCodeBuoyNotReady;
            }
        }
        *response = ScriptValue(static_cast<double>(code));
        break;
    }
    default: break;
    }
    // Each event that gets this far saves the record, so mode, version and expiration changes made
    // in either phase are written in one go.
    return saveRecord(fiber) == WaitResultCompleted ? 0 : 1;
}

// ---------------------------------------------------------------- script faces of events

PixZsStoryAv* StoryKitEvent::sourceAvatar()
{
    StoryAv* av = story->participantFor(sourceDoid);
    // During a join the avatar is not in the table yet. The script still gets the participant it
    // is to decide on, from the event itself.
    if (av == nullptr && prospective != nullptr && prospective->doid() == sourceDoid) av = prospective;
    if (av != nullptr) av->hold();
    return av;
}

PixZsStoryAv* StoryKitEvent::targetAvatar()
{
    StoryAv* av = story->participantFor(targetDoid);
    if (av != nullptr) av->hold();
    return av;
}

ScriptValue StoryKitEvent::extraArgs()
{
    // Made once and then shared, so a change a processor makes to the table is seen by the script
    // and by post-processing. The cache is only used when it still is a table.
    if (args_.isTable()) return args_;
    PixScriptEngine* e = story->scriptEngine();
    if (e == nullptr) return ScriptValue();
    ScriptValue table = e->newTable();
    for (u32 i = 0; i < arguments.numKeys(); ++i) {
        const WChar* key = arguments.nthKey(i);
        e->setTableValue(table, ScriptValue(key), ScriptValue(arguments.value(key)));
    }
    args_ = table;
    return table;
}

StringId StoryKitEvent::eventName()
{
    PixStoryEventSource* source = static_cast<PixStoryEventSource*>(
        story->environment() != nullptr ? story->environment()->variable(StoryEventSourceEnvName()) : nullptr);
    const StoryEventTypeDescriptor* d = source != nullptr ? source->storyEventTypeDescriptor(eventId) : nullptr;
    return d != nullptr ? d->eventName : StringIdNull;
}

ScriptValue StoryKitEvent::hold()
{
    // Lets a script keep the event beyond its processing. The story is told once, and the event is
    // then deleted when the script's hold ends after the story's own.
    if (!heldByScript_) NoteScriptHold(story, this, true);
    heldByScript_ = true;
    PixScriptEngine* e = story->scriptEngine();
    return e != nullptr ? e->makeUserTypeValue(static_cast<PixZsStoryEvent*>(this), "PixZsStoryEvent") : ScriptValue();
}

// ---------------------------------------------------------------- participants

StoryAv::StoryAv(StoryKitLivePob* story, u64 doid, PixSkillSet* skills) : story_(story), doid_(doid), skills_(skills)
{
    // Returned in the destructor, so a participant that a script still holds can reach the story's
    // property store.
    story_->lockMe();
}

StoryAv::~StoryAv()
{
    // The progress object may stay alive by itself when a script holds it, as it has its own lock
    // on the story. The story is therefore unlocked last, when nothing here needs it any more.
    if (progress_ != nullptr) progress_->dropCode();
    story_->releaseSkillSet(&skills_);
    story_->unlockMe();
}

void StoryAv::endIfUnheld()
{
    if (!heldByScript_ && !heldByCode_) delete this;
}

void StoryAv::hold()
{
    if (!heldByScript_) NoteScriptHold(story_, this, true);
    heldByScript_ = true;
}

void StoryAv::release()
{
    ZLOG(sLog, 5, u"StoryAv::release() - %p heldByCpp(%d)\n", static_cast<const void*>(this), heldByCode_ ? 1 : 0);
    if (heldByScript_) NoteScriptHold(story_, this, false);
    heldByScript_ = false;
    endIfUnheld();
}

void StoryAv::dropCode()
{
    PiEventQueue* queue = static_cast<PiEventQueue*>(story_->environment()->variable(EventQueueEnvName));
    // The queue holds a plain pointer to this object as the timer's handler, so the timer has to
    // go before the object may be deleted.
    if (idleEvent_ != 0 && queue != nullptr) queue->removeEvent(idleEvent_);
    idleEvent_ = 0;
    ZLOG(sLog, 5, u"StoryAv::deleteMe() - %p heldByLua(%d)\n", static_cast<const void*>(this), heldByScript_ ? 1 : 0);
    // The same in each holder: the flag goes first, then endIfUnheld decides. With a script's hold
    // left the object lives on, but the story no longer knows it as a participant.
    heldByCode_ = false;
    endIfUnheld();
}

ScriptValue StoryAv::property(const WChar* name)
{
    return StoryKitLivePob::asScript(story_->readProperty(u"StoryAv", doid_, name));
}

ScriptValue StoryAv::setProperty(const WChar* name, const WChar* value)
{
    return story_->writeProperty(u"StoryAv", doid_, name, value);
}

void StoryAv::setTimeout(double seconds)
{
    PiEventQueue* queue = static_cast<PiEventQueue*>(story_->environment()->variable(EventQueueEnvName));
    if (idleEvent_ != 0 && queue != nullptr) queue->removeEvent(idleEvent_);
    // A participant has at most one idle timer, so the old one goes before a new one can come.
    idleEvent_ = 0;
    WChar text[64];
    SnprintfU(text, 64, u"%f", seconds);
    story_->writeProperty(u"StoryAv", doid_, u"IdleTimeoutTime", text);
    // No timer for -1, nor for a participant the story has given up: a script may still call this
    // on it, and nobody would remove the timer afterwards.
    if (seconds != -1.0 && heldByCode_ && queue != nullptr) idleEvent_ = queue->addEventWithDelay(this, seconds);
    timeout_ = seconds;
}

void StoryAv::onEvent(unsigned)
{
    idleEvent_ = 0;
    // The time-out does not remove the participant by itself. It is an event for the script, which
    // decides what idleness means.
    static_cast<PixStoryEventSink*>(story_)->enqueueStoryEventRequestFireAndForget(StoryKitEventAvatarIdleTimeout, doid_,
                                                                                   0, 0, nullptr);
}

void StoryAv::setJoinTimestamp(double t)
{
    WChar text[64];
    SnprintfU(text, 64, u"%f", t);
    story_->writeProperty(u"StoryProgress", doid_, u"JoinTimestamp", text);
}

bool StoryAv::experienceSlot(s32* slot)
{
    const StringId v = story_->readProperty(u"StoryAv", doid_, u"ExperienceSlot");
    // Parses the whole text as an unsigned number and turns it back: -1 was written as 4294967295
    // and becomes -1 again, while 3 stays 3.
    if (v.isNull()) return false;
    // Written as unsigned: -1 reads back as -1.
    *slot = static_cast<s32>(static_cast<u32>(StrtoullU(v.chars(), nullptr, 10)));
    return true;
}

void StoryAv::setExperienceSlot(s32 slot)
{
    WChar text[16];
    SnprintfU(text, 16, u"%u", static_cast<u32>(slot));
    story_->writeProperty(u"StoryAv", doid_, u"ExperienceSlot", text);
}

double StoryAv::joinTimestamp()
{
    const StringId v = story_->readProperty(u"StoryProgress", doid_, u"JoinTimestamp");
    const double t = v.isNull() ? 0 : std::strtod(std::string(v.chars(), v.chars() + std::char_traits<WChar>::length(v.chars())).c_str(), nullptr);
    // A stored 0 is treated like a missing time. The current time is then written and returned, so
    // later calls give the same value.
    if (t != 0) return t;
    const double now = story_->clockTime();
    ZLOG(sLog, 3, u"For avatar %llu, story %llu, join timestamp is 0, resetting to now (%g)\n", Ull(doid_),
         Ull(story_->poid()), now);
    setJoinTimestamp(now);
    return now;
}

void StoryAv::ejectFromStory()
{
    ZLOG(sLog, 4, u"StoryAv::ejectFromStory - doid %llu.\n", Ull(doid_));
    // Only asks for the leave event and returns at once. The participant is still there for the
    // rest of the script call and goes when that event is processed.
    static_cast<PixStoryEventSink*>(story_)->enqueueStoryEventRequestFireAndForget(
        StoryKitEventAvatarRequestsLeaveStory, doid_, 0, 0, nullptr);
}

WaitResult StoryAv::teleportToBuoy(PixFiber* fiber, PixZsStoryBuoy* buoy, bool& teleported)
{
    teleported = false;
    // Without a buoy or a client factory the call completes with teleported false, so the script
    // gets an answer rather than an error.
    if (buoy == nullptr || story_->avManClients() == nullptr) return WaitResultCompleted;
    const WaitResult r = story_->teleportAvatarToObject(fiber, doid_, static_cast<u64>(buoy->id()));
    // teleported follows the wait's result alone; when it is false the fiber may be in error,
    // which the returned result shows.
    teleported = r == WaitResultCompleted;
    return r;
}

WaitResult StoryKitLivePob::teleportAvatarToObject(PixFiber* fiber, u64 avatar, u64 object)
{
    PoxAvManClientFactory* clients = avManClients();
    if (clients == nullptr) {
        fiber->postError(u"no AvMan client factory to teleport with", -1);
        return WaitResultFailed;
    }
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(avatar);
    c->setAuthDoid(1);
    c->setService(u"teleport");
    c->setCommand(u"gotoObject");
    c->httpQuery()->setNumericValue(u"objdoid", object, false);
    c->httpQuery()->setNumericValue(u"requester", 1, false);
    c->httpQuery()->setNumericValue(u"doid", avatar, false);
    // The fiber waits until the avatar's teleport service has answered. A refusal leaves its error
    // code on the fiber, which postProcessStoryEvent translates into an answer.
    return fiber->wait(c->avManClientTaskRequest());
}

double StoryKitLivePob::joinFirst(PixFiber* fiber, StoryKitEvent* event)
{
    // Runs a whole join inside the event that opens a document, so script and processors see a
    // real join event. It cannot go through the serializer, since the outer event occupies this
    // fiber until the answer is there.
    StoryKitEvent* join =
        makeEvent(StoryKitEventAvatarRequestsJoinStory, event->sourceDoid, event->targetDoid, event->buoyDoid, nullptr);
    // The join counts from the moment the document was asked for and not from when the event's
    // turn came.
    join->time = event->time;
    PoXmlElement* answer = NewXmlElement();
    answer->setTag(u"Response");
    join->response = answer;
    currentEvent_ = nullptr;
    processStoryEvent(fiber, join);
    // processStoryEvent left the field null when the join was done, while the outer event is still
    // being processed.
    currentEvent_ = event;
    // Ends the nested event, which also clears its pointer to the answer element; the element
    // itself is read below and then deleted here.
    join->cancelRequest();
    double code = 0;
    if (PoXmlElement* m = answer->nthTagElement(u"StoryMasterResponse", 0))
        m->searchTreeForDoubleNumericValue(u"Number", &code, 1);
    answer->deleteMe();
    return fiber->status() != 0 ? -1 : code;
}

StoryProgress* StoryAv::progressObject()
{
    // Made on first use. The participant keeps it until its own end, so repeated calls give the
    // same object.
    if (progress_ == nullptr) progress_ = new StoryProgress(story_, doid_);
    return progress_;
}

PixZsStoryProgress* StoryAv::progress()
{
    StoryProgress* p = progressObject();
    p->hold();
    return p;
}

bool StoryAv::isStoryHost() { return doid_ == story_->ownerDoid(); }

PixAvManClient* StoryAv::newMessage(const WChar* text, const std::vector<const WChar*>& answers, int leaveIndex)
{
    PoxAvManClientFactory* clients = story_->avManClients();
    if (clients == nullptr) return nullptr;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(doid_);
    c->setAuthDoid(1);
    c->setService(u"message");
    c->setCommand(u"add");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"doid", doid_, false);
    q->setNumericValue(u"initiatordoid", 1, false);
    q->setNumericValue(u"messagetype", 0, false);
    WChar body[255];
    // The script's text is an argument, never the format.
    SnprintfU(body, 255, u"STORY KIT: %s", text != nullptr ? text : u"");
    q->setValue(u"text", body, false);
    // The answers are numbered from 0: key "answer0" with "answerCmdType0" and so on. Only the
    // answer at leaveIndex gets command type 2, and only that one has a command below.
    for (size_t i = 0; i < answers.size(); ++i) {
        WChar key[32];
        SnprintfU(key, 32, u"%s%d", u"answer", static_cast<int>(i));
        q->setValue(key, answers[i], false);
        SnprintfU(key, 32, u"%s%d", u"answerCmdType", static_cast<int>(i));
        q->setSignedNumericValue(key, static_cast<int>(i) == leaveIndex ? 2 : 0, false);
    }
    // The leave answer carries a ready request back to this story, so leaving works without the
    // script or a waiting fiber.
    PoxHttpQuery leave;
    leave.setNumericValue(u"homedoid", story_->poid(), false);
    leave.setNumericValue(u"StoryEventId", StoryKitEventAvatarRequestsLeaveStory, false);
    leave.setNumericValue(u"StoryOid", story_->poid(), false);
    leave.setNumericValue(u"SourceAvDoid", doid_, false);
    WChar command[1024];
    SnprintfU(command, 1024, u"/%s/%s?%s", u"StoryKitService", u"PostStoryEvent", leave.queryString());
    WChar key[32];
    SnprintfU(key, 32, u"%s%d", u"answerCmd", leaveIndex);
    q->setValue(key, command, false);
    return c;
}

void StoryAv::sendSysMesg(const WChar* text)
{
    // The message offers two answers, and index 1 is the one that leaves the story. Nobody waits
    // for the answer.
    PixAvManClient* c = newMessage(text, {GuiConstantsCommonWordOk.text(), GuiConstantsCommonWordLeaveStory.text()}, 1);
    if (c == nullptr) return;
    c->avManClientTaskRequest()->setRequester(nullptr);
    c->avManClientRequest()->startRequest();
}

WaitResult StoryAv::askYesNoQuestion(PixFiber* fiber, const WChar* question, StringId& answer)
{
    // The null answer covers everything but yes and no: no client, a failed wait, an unreadable
    // result or the leave answer, which is index 2.
    answer = StringIdNull;
    PixAvManClient* c = newMessage(
        question,
        {GuiConstantsCommonWordYes.text(), GuiConstantsCommonWordNo.text(), GuiConstantsCommonWordLeaveStory.text()}, 2);
    if (c == nullptr) return WaitResultCompleted;
    PoXmlElement* result = NewXmlElement();
    c->bindXmlElement(result);
    const WaitResult r = fiber->wait(c->avManClientTaskRequest());
    // 99 is none of the answers' numbers, so a reply without a result cannot be taken for yes,
    // which is 0.
    u64 choice = 99;
    if (r == WaitResultCompleted && result->searchTreeForNumericValue(u"Result", &choice, 3)) {
        if (choice == 0) answer = GuiConstantsCommonWordYes.stringId();
        else if (choice == 1) answer = GuiConstantsCommonWordNo.stringId();
    }
    result->deleteMe();
    return r;
}

// ---------------------------------------------------------------- progress

StoryProgress::StoryProgress(StoryKitLivePob* story, u64 avatar) : story_(story), avatar_(avatar)
{
    story_->lockMe();
    // A progress object made for an avatar that returns after a restart finds the last buoy in the
    // properties. Reading stops at the first character that is no digit.
    const StringId v = story_->readProperty(u"StoryProgress", avatar_, u"BuoyDoid");
    if (!v.isNull()) {
        u64 doid = 0;
        for (const WChar* p = v.chars(); *p >= u'0' && *p <= u'9'; ++p) doid = doid * 10 + static_cast<u64>(*p - u'0');
        lastBuoy_ = doid;
    }
}

StoryProgress::~StoryProgress() { story_->unlockMe(); }

void StoryProgress::endIfUnheld()
{
    if (!heldByScript_ && !heldByCode_) delete this;
}

void StoryProgress::hold()
{
    if (!heldByScript_) NoteScriptHold(story_, this, true);
    heldByScript_ = true;
}

void StoryProgress::release()
{
    if (heldByScript_) NoteScriptHold(story_, this, false);
    heldByScript_ = false;
    endIfUnheld();
}

void StoryProgress::dropCode()
{
    heldByCode_ = false;
    endIfUnheld();
}

StringId StoryProgress::description() { return story_->readProperty(u"StoryProgress", avatar_, u"Description"); }

PixZsStoryAv* StoryProgress::avatar()
{
    StoryAv* av = story_->participantFor(avatar_);
    if (av != nullptr) av->hold();
    return av;
}

PixZsStoryBuoy* StoryProgress::buoy()
{
    StoryKitBuoy* b = lastBuoy_ != 0 ? story_->buoyFor(lastBuoy_) : nullptr;
    if (b != nullptr) b->hold();
    return b;
}

namespace {
double PropertyNumber(const StringId& v)
{
    if (v.isNull()) return 0;
    std::string text;
    // Narrows the text for strtod, at most 64 characters. The stored times are plain ASCII, and
    // another character becomes '?', at which strtod stops.
    for (const WChar* p = v.chars(); *p != 0 && text.size() < 64; ++p) text.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return std::strtod(text.c_str(), nullptr);
}
}  // namespace

double StoryProgress::timestamp() { return PropertyNumber(story_->readProperty(u"StoryProgress", avatar_, u"Timestamp")); }

double StoryProgress::timeInStory()
{
    // A stopped clock ends at the last progress update. Joined at 1000, updated at 1300 and asked
    // at 1500, a stopped participant has 300 s and a running one 500 s; resuming counts the time
    // in between again.
    const double end = totalTimeStopped() ? timestamp() : story_->clockTime();
    return end - PropertyNumber(story_->readProperty(u"StoryProgress", avatar_, u"JoinTimestamp"));
}

void StoryProgress::stopTotalTime() { story_->writeProperty(u"StoryProgress", avatar_, u"TotalTimeStopped", u"1"); }
void StoryProgress::resumeTotalTime() { story_->writeProperty(u"StoryProgress", avatar_, u"TotalTimeStopped", u"0"); }
bool StoryProgress::totalTimeStopped()
{
    return PropertyNumber(story_->readProperty(u"StoryProgress", avatar_, u"TotalTimeStopped")) != 0;
}

void StoryProgress::update(const WChar* text, PixZsStoryBuoy* buoy)
{
    // The participant's own time-out restarts only while it still takes part.
    if (StoryAv* av = story_->participantFor(avatar_)) av->resetTimeout();
    WChar number[64];
    SnprintfU(number, 64, u"%f", story_->clockTime());
    story_->writeProperty(u"StoryProgress", avatar_, u"Timestamp", number);
    if (buoy != nullptr) {
        // Kept in the object too, so that buoy() answers with the new one at once, without reading
        // the property back.
        lastBuoy_ = static_cast<u64>(buoy->id());
        // An advance is reported only for a live story that runs the kit's own script, and not for
        // the host trying it out.
        if (story_->mode() == StoryModeLive && avatar_ != story_->ownerDoid() && !story_->isProgrammable())
            story_->sendAdvanceFact(avatar_, lastBuoy_);
        SnprintfU(number, 64, u"%llu", Ull(lastBuoy_));
        story_->writeProperty(u"StoryProgress", avatar_, u"BuoyDoid", number);
    }
    story_->writeProperty(u"StoryProgress", avatar_, u"Description", text != nullptr ? text : u"");
}

void StoryProgress::intoXml(PoXmlElement* element)
{
    if (element == nullptr) return;
    const StringId d = description();
    NewXmlElement(element, u"Description", u"%s", d.isNull() ? u"" : d.chars());
    NewXmlElement(element, u"AvDoid", u"%llu", Ull(avatar_));
    StoryAv* av = story_->participantFor(avatar_);
    // The name comes from the participant, so after a leave the element shows an empty name while
    // the stored values are still listed.
    NewXmlElement(element, u"AvName", u"%s", av != nullptr ? av->avatarName() : u"");
    NewXmlElement(element, u"LastBuoyDoid", u"%llu", Ull(lastBuoy_));
    if (StoryKitBuoy* last = lastBuoy_ != 0 ? story_->buoyFor(lastBuoy_) : nullptr)
        NewXmlElement(element, u"LastBuoyIndex", u"%d", static_cast<int>(last->index()));
    const double stamp = timestamp();
    const double joined = PropertyNumber(story_->readProperty(u"StoryProgress", avatar_, u"JoinTimestamp"));
    NewXmlElement(element, u"Timestamp", u"%s", StoryKitDoubleText(stamp).c_str());
    NewXmlElement(element, u"JoinTimestamp", u"%s", StoryKitDoubleText(joined).c_str());
    WChar when[22];
    TSecondsToString(stamp, when, 22);
    NewXmlElement(element, u"TimestampTstring", u"%s", when);
    TSecondsToString(joined, when, 22);
    NewXmlElement(element, u"JoinTimestampTstring", u"%s", when);
    // A clock behind the join time would give a negative span; it is shown as 0 and so does not
    // reach the unsigned conversion.
    const double t = timeInStory() > 0 ? timeInStory() : 0;
    const u64 sec = static_cast<u64>(t);
    PoXmlElement* total = NewXmlElement(element, u"TotalTimeTaken", u"");
    NewXmlElement(total, u"TotalSeconds", u"%s", StoryKitDoubleText(t).c_str());
    NewXmlElement(total, u"String", u"%u days, %u hours, %u minutes", static_cast<unsigned>(sec / 86400),
                  static_cast<unsigned>(sec / 3600 % 24), static_cast<unsigned>(sec / 60 % 60));
    NewXmlElement(total, u"Hours", u"%llu", Ull(sec / 3600 % 24));
    NewXmlElement(total, u"Minutes", u"%llu", Ull(sec / 60 % 60));
    NewXmlElement(total, u"Days", u"%llu", Ull(sec / 86400));
    NewXmlElement(total, u"Seconds", u"%llu", Ull(sec % 60));
}

// ---------------------------------------------------------------- buoys

PixZsStoryBuoy* StoryKitEvent::buoy()
{
    StoryKitBuoy* b = story->buoyFor(buoyDoid);
    if (b != nullptr) b->hold();
    return b;
}

StoryKitBuoy::StoryKitBuoy(StoryKitLivePob* story, const StoryBuoyDoidContainer& entry, u32 index)
    : story_(story), doid_(entry.buoyDoid), poid_(entry.buoyPoid), type_(entry.buoyType), index_(index)
{
    story_->lockMe();
}

void StoryKitBuoy::dropCode()
{
    heldByCode_ = false;
    // While a script holds the buoy it stays in the story's table, so that lookups by doid still
    // find it.
    if (!heldByScript_) {
        ZLOG(sLog, 5, u"StoryKitBuoy::deleteMe removing buoy %llu from buoyTable for story %llu, pobHostContext_ %d\n",
             Ull(doid_), Ull(story_->poid()), static_cast<int>(story_->hostContext()));
        story_->forgetBuoy(this);
    }
    endIfUnheld();
}

StoryKitBuoy::~StoryKitBuoy()
{
    // For a buoy that was not stopped before. After a stop the pointers are null and this does
    // nothing; without a fiber it does not wait.
    stop();
    story_->unlockMe();
}

ScriptValue StoryKitBuoy::property(const WChar* name)
{
    return StoryKitLivePob::asScript(story_->readProperty(u"StoryBuoy", doid_, name));
}

ScriptValue StoryKitBuoy::setProperty(const WChar* name, const WChar* value)
{
    return story_->writeProperty(u"StoryBuoy", doid_, name, value);
}

s32 StoryKitBuoy::buoyStatus()
{
    PixEnvironment* env = story_->environment();
    auto* where = static_cast<PixDobRepositoryMgmt*>(env != nullptr ? env->variable(StringId(u"dobRepositoryMgmt")) : nullptr);
    if (where == nullptr) return StoryBuoyStatusNull;
    u64 holder = 0;
    where->inventoryHolder(doid_, &holder);
    // The repository names the inventory that holds the object, and no holder means that it lies
    // in the world. Without a repository the status is null, which the poll does not count as in
    // the world.
    return holder == 0 ? StoryBuoyStatusInWorld : StoryBuoyStatusInInventory;
}

PixZsStoryBuoy* StoryKitBuoy::neighbour(u64 doid, const WChar* which)
{
    if (doid == 0) return nullptr;
    StoryKitBuoy* b = story_->buoyFor(doid);
    if (b == nullptr) {
        ZLOG(sLog, 3, u"StoryKitBuoy::%s - No buoy for doid %llu, story %llu\n", which, Ull(doid), Ull(story_->poid()));
        return nullptr;
    }
    b->hold();
    return b;
}

void StoryKitBuoy::readName()
{
    if (nameSubtree_ == nullptr || nameSubtree_->rootNode() == nullptr) return;
    PixOidpropNode* name = nameSubtree_->rootNode()->child(StringId(u"Name"));
    name_ = name != nullptr ? name->value() : StringIdNull;
}

bool StoryKitBuoy::start(PixFiber* fiber)
{
    const u64 story = story_->poid();
    // A buoy is only as good as its record entry; without a poid there is nothing to mark as part
    // of the story.
    if (poid_ == 0) {
        fiber->postError(u"Bad data in oidprop subtree - DoidNull in poid", -1);
        return false;
    }
    PixOidpropManager* oidprops = story_->oidprops();
    PixOidpropSubtree* marks = nullptr;
    PixTaskRequest* r = oidprops->newGetOrMakeSubtreeRequest(poid_, StringId(u"/p_StoryKit"), StringId(), &marks);
    if (r == nullptr || fiber->wait(r) != WaitResultCompleted || marks == nullptr) {
        fiber->postError(StoryKitLivePob::format(u"StoryKitLivePob[poid=%llu]::setStandardBuoyOidprops: failed to do load "
                                                 u"oidprops for buoy oid %llu: ",
                                                 Ull(story), Ull(poid_))
                             .c_str(),
                         -1);
        return false;
    }
    const std::u16string storyText = StoryKitLivePob::format(u"%llu", Ull(story));
    const std::u16string indexText = StoryKitLivePob::format(u"%u", index_);
    // One request for three changes: the first sets the subtree's flags, the others write the
    // story's oid and the buoy's index, so other code can find the story from the object.
    OidpropUpdate updates[3];
    updates[0].type = 4;
    updates[0].flags = 13;
    updates[1].type = 2;
    updates[1].path = StringId(u"StoryOid");
    updates[1].value = GetStringId(storyText.c_str());
    updates[2].type = 2;
    updates[2].path = StringId(u"StoryBuoyIndex");
    updates[2].value = GetStringId(indexText.c_str());
    r = marks->newUpdateRequest(updates, 3);
    const bool marked = r != nullptr && fiber->wait(r) == WaitResultCompleted;
    // The marks are written and not followed, so the subtree goes back whether or not the update
    // worked.
    marks->release();
    if (!marked) {
        fiber->postError(StoryKitLivePob::format(u"StoryKitLivePob[poid=%llu]::setStandardBuoyOidprops: failed to update "
                                                 u"oidprops for buoy oid %llu: ",
                                                 Ull(story), Ull(poid_))
                             .c_str(),
                         -1);
        return false;
    }
    // After the common marks the types part: a game table sets up its own helpers, a standard buoy
    // goes on to follow its document's name, and other types are done.
    if (type_ == StoryKitBuoyTypeGameTable) return startGameTable(fiber);
    if (type_ != StoryKitBuoyTypeStandard) return true;
    PixOidpropSubtree* doc = nullptr;
    r = oidprops->newGetOrMakeSubtreeRequest(doid_, StringId(u"/p_ZamtaDoc"), StringId(), &doc);
    if (r == nullptr || fiber->wait(r) != WaitResultCompleted || doc == nullptr) {
        fiber->postError(StoryKitLivePob::format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to load "
                                                 u"ZamtaDoc oidprops for buoy %llu, aborting initialization: ",
                                                 Ull(story), Ull(doid_))
                             .c_str(),
                         -1);
        return false;
    }
    doc->setFlags(13);
    PixOidpropNode* name = doc->rootNode() != nullptr ? doc->rootNode()->child(StringId(u"Name")) : nullptr;
    // Only a document without a name gets one, such as "2: New Adventure" for the second buoy; a
    // name the owner has given stays.
    if (name == nullptr || name->value().isNull() || name->value().chars()[0] == 0) {
        const std::u16string fresh = StoryKitLivePob::format(u"%u: New Adventure", index_);
        OidpropUpdate named[2];
        named[0].type = 2;
        named[0].path = StringId(u"Name");
        named[0].value = GetStringId(fresh.c_str());
        named[1].type = 2;
        named[1].path = StringId(u"LinksRemain");
        named[1].value = StringId(u"0");
        r = doc->newUpdateRequest(named, 2);
        if (r == nullptr || fiber->wait(r) != WaitResultCompleted) {
            doc->release();
            fiber->postError(StoryKitLivePob::format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to "
                                                     u"update ZamtaDoc oidprops for buoy %llu, aborting initialization: ",
                                                     Ull(story), Ull(doid_))
                                 .c_str(),
                             -1);
            return false;
        }
    }
    // Set before the story listens, because subtreeChanged tells the subtrees apart by this
    // pointer.
    nameSubtree_ = doc;
    user_ = doc->addUser(this);
    readName();
    return true;
}

WaitResult StoryKitBuoy::stop(PixFiber* fiber)
{
    // Takes down whatever start had set up, in a form that can be called twice: each pointer is
    // cleared before its object is released, and a missing one is passed over.
    WaitResult result = WaitResultCompleted;
    if (PixOidpropSubtree* s = nameSubtree_) {
        nameSubtree_ = nullptr;
        if (user_ != nullptr) s->removeUser(user_);
        user_ = nullptr;
        s->release();
    }
    if (PixOidpropSubtree* s = gameKit_) {
        gameKit_ = nullptr;
        if (gameKitUser_ != nullptr) s->removeUser(gameKitUser_);
        gameKitUser_ = nullptr;
        s->release();
    }
    if (PoxStoryKitGameTableHelper* t = table_) {
        table_ = nullptr;
        if (PoxStoryKitGame3dTranslator* w = world_) {
            world_ = nullptr;
            // The table stops telling the translator before the translator goes; otherwise the
            // next table change would call a deleted listener.
            t->removeListener(w->tableListener());
            // Without a fiber the translator stays until its deactivation has run.
            if (w->isActivated())
                if (PixTaskRequest* r = w->newDeactivateRequest()) {
                    // Waits only when there is a fiber in good order. Otherwise the take-down runs
                    // by itself, so the destructor and a cancelled stop do not block.
                    if (fiber != nullptr && fiber->status() == 0) {
                        result = fiber->wait(r);
                    } else {
                        r->setRequester(nullptr);
                        r->startRequest();
                    }
                }
            w->deleteMe();
        }
        if (PoxStoryKitGame2dTranslator* h = hud_) {
            hud_ = nullptr;
            t->removeListener(h->tableListener());
            // The story's list holds plain pointers to these processors, so each is taken out
            // before its owner is deleted, first the HUD's and at the end the table's own.
            story_->removeStoryEventProcessor(h->storyEventProcessor());
            h->deleteMe();
        }
        story_->removeStoryEventProcessor(t->storyEventProcessor());
        t->deleteMe();
    }
    return result;
}

int StoryKitBuoy::followGameKit(PixFiber* fiber)
{
    // Cleared before the first wait. A further change of the kit during the waits can then post
    // its own event instead of being lost.
    gameKitPending_ = false;
    const u64 shown = shownGameKit();
    // The kit may have changed back since the event was posted, in which case there is nothing to
    // do.
    if (shown == gameKitDoid_ || world_ == nullptr) return 0;
    auto failed = [&](WaitResult r, bool activating) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        if (activating)
            ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]: failed to activate game table %llu. Error: %s",
                 Ull(story_->poid()), Ull(doid_), error.text());
        else
            ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]: failed to deactivate game table %llu. Error: %s",
                 Ull(story_->poid()), Ull(doid_), error.text());
        // A request that could not be made, or a failure without a text, leaves no error on the
        // fiber; one is posted so that the event does not end as a success.
        if (fiber->status() == 0) fiber->postError(u"the game table's pieces did not answer", -1);
        return r == WaitResultCanceled ? static_cast<int>(WaitResultCanceled) : static_cast<int>(WaitResultFailed);
    };
    if (gameKitDoid_ != 0) {
        PixTaskRequest* r = world_->newDeactivateRequest();
        const WaitResult done = r != nullptr ? fiber->wait(r) : WaitResultFailed;
        if (done != WaitResultCompleted) return failed(done, false);
        // Noted between the two steps: when the new kit then fails to activate, the record says
        // that nothing is shown, and a later check sees a difference and tries again.
        gameKitFollowed(0);
    }
    if (shown == 0) return 0;
    world_->setGameKitDoid(shown);
    PixTaskRequest* r = world_->newActivateRequest();
    const WaitResult done = r != nullptr ? fiber->wait(r) : WaitResultFailed;
    if (done != WaitResultCompleted) return failed(done, true);
    gameKitFollowed(shown);
    return 0;
}

bool StoryKitBuoy::startGameTable(PixFiber* fiber)
{
    // Done before anything that can fail or wait, since the later parts of the start depend on
    // knowing the kind of story.
    story_->setExperienceBound();
    PixOidpropSubtree* kit = nullptr;
    PixTaskRequest* r = story_->oidprops()->newGetOrMakeSubtreeRequest(doid_, StringId(u"/p_gamekit"), StringId(), &kit);
    if (r == nullptr || fiber->wait(r) != WaitResultCompleted || kit == nullptr) {
        fiber->postError(StoryKitLivePob::format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to load "
                                                 u"oidprops for Experience buoy %llu, aborting initialization",
                                                 Ull(story_->poid()), Ull(doid_))
                             .c_str(),
                         -1);
        return false;
    }
    table_ = NewStoryKitGameTableHelper();
    table_->setStoryKitPoid(story_->poid());
    table_->setGameTableDoid(doid_);
    // Starts with no kit. The real one comes through the event posted by checkGameKit below, once
    // the story can process it.
    table_->setGameKitDoid(0);
    table_->setNumPlayers(story_->kconfMaxPlayers());
    table_->setScriptEngine(story_->scriptEngine());
    table_->setStoryEventSink(story_->eventSink());
    table_->setEnvironment(story_->environment());
    const std::u16string organizer = story_->kconfOrganizerName();
    table_->setGameName(organizer.empty() ? StringIdNull : StringId(organizer.c_str()));
    hud_ = NewStoryKitGame2dTranslator();
    hud_->setEnvironment(story_->environment());
    hud_->setStoryKitPoid(story_->poid());
    hud_->setHudId(StringId(u"0"));
    // Both translators read the state from the table helper's game table, so the helper is made
    // and configured before them.
    hud_->setGameTable(table_->gameTable());
    hud_->setScriptEngine(story_->scriptEngine());
    const std::u16string resource = story_->kconfHudConfig();
    hud_->setResource(resource.empty() ? StringIdNull : StringId(resource.c_str()));
    hud_->setRunMode(RunModeOperating);
    // Both translators listen to the table, and the HUD's is added before the 3-D one.
    table_->addListener(hud_->tableListener());
    world_ = NewStoryKitGame3dTranslator();
    world_->setEnvironment(story_->environment());
    world_->setStoryKitPoid(story_->poid());
    world_->setGameTableDoid(doid_);
    world_->setGameTable(table_->gameTable());
    world_->setTaskService(story_->taskService());
    world_->setScriptEngine(story_->scriptEngine());
    table_->addListener(world_->tableListener());
    // Order counts: processors are called in the order they were added, so the table updates its
    // seats before the HUD's processor looks at them.
    story_->addStoryEventProcessor(table_->storyEventProcessor());
    story_->addStoryEventProcessor(hud_->storyEventProcessor());
    gameKit_ = kit;
    gameKitUser_ = kit->addUser(this);
    // Forces a first reading, because no notification comes for what the subtree already holds.
    membersPending_ = true;
    updateMembers();
    // The story is still initialising here, so the event this posts waits in startupSeries_ until
    // the setup is done.
    checkGameKit();
    name_ = StringId(u"UsersNeverSeeThisExprcBuoyName");
    table_->setRunMode(RunModeOperating);
    return true;
}

void StoryKitBuoy::subtreeChanged(PixOidpropSubtree* subtree)
{
    if (subtree == nameSubtree_) {
        readName();
        return;
    }
    if (subtree != gameKit_ || gameKit_ == nullptr) return;
    // A change of the kit can mean new members, another kit or both. The members are read later
    // from the reevaluation; the two timers keep the work out of the notification itself.
    membersPending_ = true;
    story_->scheduleReevaluateExperienceBoundStory(0.05);
    story_->scheduleReevaluateGameTableState(this, 0);
}

namespace {

// The experience node of a game kit's properties, when it is valid.
PixOidpropNode* ValidExperience(PixOidpropSubtree* kit)
{
    // Valid means that the experience node has a child n_valid, whatever its value. Null at each
    // missing step lets the callers use the result as a plain yes or no.
    PixOidpropNode* root = kit != nullptr ? kit->rootNode() : nullptr;
    PixOidpropNode* experience = root != nullptr ? root->child(StringId(u"experience")) : nullptr;
    return experience != nullptr && experience->child(StringId(u"n_valid")) != nullptr ? experience : nullptr;
}

u64 NumericValue(const StringId& value)
{
    if (value.isNull() || value.chars()[0] == 0) return 0;
    WChar* end = nullptr;
    const u64 n = StrtoullU(value.chars(), &end, 10);
    // The whole text has to be a decimal number: "42" gives 42, while "42x" and an empty value
    // give 0, which callers read as no object.
    return end != nullptr && *end == 0 ? n : 0;
}

}  // namespace

bool StoryKitBuoy::hasExperienceMembers() { return ValidExperience(gameKit_) != nullptr; }

bool StoryKitBuoy::updateMembers()
{
    // Returns at once when nothing was reported since the last reading, so it can be called
    // freely.
    if (!membersPending_) return false;
    PixOidpropNode* experience = ValidExperience(gameKit_);
    if (experience == nullptr) {
        membersPending_ = false;
        const bool had = !members.empty();
        // Without a valid experience no member is left. The result says whether there were any
        // before.
        members.clear();
        return had;
    }
    bool changed = false;
    u64 host = 0;
    std::map<u64, s32> fresh;
    for (u32 i = 0;; ++i) {
        StringId name;
        PixOidpropNode* child = nullptr;
        if (!experience->getChild(i, &name, &child)) break;
        if (child == nullptr || name.isNull() || child->value().isNull()) continue;
        const std::u16string n = name.chars();
        if (n == u"host") {
            host = NumericValue(child->value());
        } else if (n == u"version") {
            if (child->value() != version_) {
                version_ = child->value();
                // A new version means that the experience has moved on, so an earlier refusal by a
                // limit no longer counts.
                if (story_->limitHit()) {
                    story_->clearLimit();
                    changed = true;
                }
            }
        } else if (!n.empty() && n[0] >= u'0' && n[0] <= u'9') {
            // Keys that begin with a digit are seats counted from 0, while the story counts from
            // 1: key "2" becomes slot 3. This keeps slot 0 free to mean that the avatar is gone.
            const s32 slot = static_cast<s32>(StrtolU(n.c_str(), nullptr, 10)) + 1;
            const u64 avatar = NumericValue(child->value());
            if (avatar == 0) continue;
            fresh[avatar] = slot;
            auto it = members.find(avatar);
            if (it == members.end()) {
                Member m;
                m.avatar = avatar;
                m.buoy = doid_;
                m.slot = slot;
                members[avatar] = m;
                changed = true;
            } else if (it->second.slot != slot) {
                // Only the seat changes. storySlot keeps the old one, and reevaluation sees from
                // the difference that the avatar has moved.
                it->second.slot = slot;
                changed = true;
            }
        }
    }
    // Passed on each time, with 0 when the experience names no host.
    if (table_ != nullptr) table_->setHostDoid(host);
    for (auto& [avatar, m] : members)
        if (fresh.count(avatar) == 0 && m.slot != 0) {
            // Marked and not erased, so that the next reevaluation can still post the leave event;
            // it erases the record afterwards.
            m.slot = 0;
            changed = true;
        }
    membersPending_ = false;
    return changed;
}

u64 StoryKitBuoy::shownGameKit()
{
    if (ValidExperience(gameKit_) == nullptr) return 0;
    PixOidpropNode* root = gameKit_->rootNode();
    // The kit's doid is the value of the root node, trusted only together with a valid experience;
    // otherwise the table should show nothing.
    return root != nullptr ? NumericValue(root->value()) : 0;
}

bool StoryKitBuoy::checkGameKit()
{
    const u64 shown = shownGameKit();
    // Nothing is posted when the table already shows this kit or an event for a change is waiting;
    // followGameKit reads the newest value anyway when its turn comes.
    if (shown == gameKitDoid_ || gameKitPending_) return false;
    gameKitPending_ = true;
    PoxHttpQuery none;
    story_->eventSink()->enqueueStoryEventRequestFireAndForget(StoryKitEventGameTableStateChanged, 0, 0, doid_, &none);
    return true;
}

// ---------------------------------------------------------------- experience-bound stories

void StoryKitLivePob::unseat(StoryAv* av)
{
    PixScriptEngine* e = engine();
    // Looks through all tables and all their seats, so the caller need not know where the
    // participant sits.
    for (auto& [doid, buoy] : buoyTable_) {
        PoxStoryKitGameTableHelper* table = buoy->table();
        if (table == nullptr || e == nullptr) continue;
        const ScriptValue players = table->gameTable()->playerList();
        // The player list is a script table, so its entries are counted from 1, the same numbers
        // setAvatarInPlayerIndex takes.
        for (int i = 1; i <= e->tableLength(players); ++i) {
            const ScriptValue entry = e->getTableIndex(players, static_cast<unsigned>(i));
            auto* p = e->isUserType(entry, StoryKitBoundName<PixZsStoryKitPlayer>())
                          ? static_cast<PixZsStoryKitPlayer*>(static_cast<void*>(entry))
                          : nullptr;
            PixZsStoryAv* seated = p != nullptr ? p->avatar() : nullptr;
            if (seated == nullptr) continue;
            seated->release();
            if (seated == static_cast<PixZsStoryAv*>(av)) table->setAvatarInPlayerIndex(nullptr, i);
        }
    }
}

void StoryKitLivePob::openHud(PixFiber* fiber, StoryAv* av)
{
    const std::u16string name = kconfText("HudName");
    // A kit without a HudName has no avatar HUD, and a participant that already has one keeps it.
    if (name.empty() || av->hud != nullptr) return;
    PoxStoryKitAvatarHudHelper* h = NewStoryKitAvatarHudHelper();
    h->setEnvironment(env_);
    h->setStoryKitPoid(poid_);
    h->setAvatarDoid(av->doid());
    h->setHudName(StringId(name.c_str()));
    h->setHudId(StringId(u"0"));
    h->setTaskService(scheduler_);
    // The activation may wait on the fiber. The HUD is given to the tables afterwards whether or
    // not it is ready, as later changes come through its listener.
    h->activate(fiber);
    av->hud = h;
    for (auto& [doid, buoy] : buoyTable_) buoy->addHudState(h->hudState());
}

void StoryKitLivePob::closeHud(PixFiber* fiber, StoryAv* av)
{
    PoxStoryKitAvatarHudHelper* h = av->hud;
    if (h == nullptr) return;
    // Cleared first, so that a second call, for instance from clearParticipants during a stop,
    // finds nothing to close.
    av->hud = nullptr;
    // The tables forget the state before the helper that owns it is deleted.
    for (auto& [doid, buoy] : buoyTable_) buoy->removeHudState(h->hudState());
    if (fiber != nullptr) h->deactivate(fiber);
    h->deleteMe();
}

void StoryKitLivePob::schedule(unsigned* id, double* fire, double seconds, const WChar* what)
{
    if (!acceptingEvents_ || queue_ == nullptr) {
        ZLOG(sLog, 4, u"%s not doing it because we're not accepting events", what);
        return;
    }
    // Keeps the earlier of two times. With an event due at 10.00, a request at 9.98 for 0.05 s
    // later (10.03) is dropped, while a request at 9.50 for at once replaces it.
    const double t = now() + seconds;
    if (*id != EventIdNull) {
        if (*fire < t) {
            ZLOG(sLog, 4, u"%s returned because we have an event that will fire at %f, sooner than my %f\n", what, *fire, t);
            return;
        }
        queue_->removeEvent(*id);
        ZLOG(sLog, 4, u"%s removed event that would fire at %f because this one will fire at %f\n", what, *fire, t);
    }
    *id = queue_->addEventWithDelay(this, seconds);
    *fire = t;
}

void StoryKitLivePob::scheduleReevaluateExperienceBoundStory(double seconds)
{
    ZLOG(sLog, 4, u"scheduleReevaluateExperienceBoundStory in %f seconds, poid = %llu\n", seconds, Ull(poid_));
    if (!experienceBound_) {
        ZLOG(sLog, 4, u"%s", u"scheduleReevaluateExperienceBoundStory - not doing it because we're not ebs\n");
        return;
    }
    // A pass in progress already looks at the current state, and the end of its request schedules
    // the next one.
    if (reevaluating_) {
        ZLOG(sLog, 4, u"%s", u"scheduleReevaluateExperienceBoundStory not doing it because we're already in reev");
        return;
    }
    schedule(&experienceEvent_, &experienceFire_, seconds, u"scheduleReevaluateExperienceBoundStory");
}

void StoryKitLivePob::scheduleReevaluateGameTableState(StoryKitBuoy* buoy, double seconds)
{
    ZLOG(sLog, 4, u"scheduleReevaluateGameTableState in %f seconds, poid = %llu\n", seconds, Ull(poid_));
    // Needs the 3-D translator, which a game-table buoy has from its start until its stop.
    if (buoy == nullptr || !buoy->showsInWorld()) {
        ZLOG(sLog, 4, u"%s", u"scheduleReevaluateGameTableState - not doing it because we have no game table\n");
        return;
    }
    schedule(&gameTableEvent_, &gameTableFire_, seconds, u"scheduleReevaluateGameTableState");
}

bool StoryKitLivePob::experienceMembers(std::map<u64, StoryKitBuoy::Member>* out)
{
    bool alive = false;
    for (auto& [doid, buoy] : buoyTable_) {
        if (buoy->type() != StoryKitBuoyTypeGameTable) continue;
        if (!buoy->hasExperienceMembers()) {
            buoy->members.clear();
            continue;
        }
        buoy->updateMembers();
        // emplace keeps the first entry, so an avatar listed at two tables is handled once, with
        // the record of the table that has the lower doid.
        for (auto& [avatar, m] : buoy->members) out->emplace(avatar, m);
        // One table with a valid experience is enough to keep the story alive, even when it has no
        // members yet.
        alive = true;
    }
    return alive;
}

void StoryKitLivePob::tellMembersAboutLimit(std::map<u64, StoryKitBuoy::Member>& members)
{
    for (auto& [avatar, m] : members) {
        // Each member is told once. The mark goes into the buoys' own records, because the map
        // passed in holds copies.
        if (m.limitNotified != 0) continue;
        if (sysmesg_ != nullptr) {
            _dataDrivenSysMesgHandle* handle = processLimit_ ? sExceedAvmanEbs : sExceedActiveEbs;
            sysmesg_->sendDataDrivenSysMesg(handle, sysmesg_->messageBodyFormatter(handle), avatar, 0,
                                            SysMesgMessageTypeInformation);
        }
        for (auto& [doid, buoy] : buoyTable_) {
            auto it = buoy->members.find(avatar);
            if (it != buoy->members.end()) it->second.limitNotified = 1;
        }
    }
}

PixTaskRequest* StoryKitLivePob::reevaluateExperienceBoundStory()
{
    ZLOG(sLog, 4, u"StoryKitLivePob[%llu]::reevaluateExperienceBoundStory", Ull(poid_));
    if (runMode() != RunModeOperating) {
        ZLOG(sLog, 3, u"%s", u"StoryKitLivePob::reevaluateExperienceBoundStory() - called while not in operating mode!\n");
        return nullptr;
    }
    if (reevaluating_) {
        ZLOG(sLog, 3, u"StoryKitLivePob[%llu]::reevaluateExperienceBoundStory: returning because we're already in it!",
             Ull(poid_));
        return nullptr;
    }
    // Raises the flag for the length of the pass and lowers it on each way out, the early returns
    // included.
    struct Flag
    {
        bool& f;
        explicit Flag(bool& x) : f(x) { f = true; }
        ~Flag() { f = false; }
    } flag(reevaluating_);
    if (!experienceBound_) {
        ZLOG(sLog, 4,
             u"StoryKitLivePob[%llu]::reevaluateExperienceBoundStory: returning because I am not an experienceBoundStory_",
             Ull(poid_));
        return nullptr;
    }
    std::map<u64, StoryKitBuoy::Member> members;
    const bool alive = experienceMembers(&members);
    ZLOG(sLog, 4, u"reevaluatedExperienceBoundStory - getExperienceBoundStoryExperienceMembers says we're alive: %d and we "
                  u"have %d members.\n",
         alive ? 1 : 0, static_cast<int>(members.size()));
    auto post = [&](u64 id, u64 avatar, const PoxHttpQuery* args) {
        enqueueStoryEventRequestFireAndForget(id, avatar, 0, 0, args);
    };
    // The story has to be live before joins are accepted, so members are not seated in this pass.
    // When the returned request has ended, membershipEnded schedules another pass, which does it.
    if (alive && !isActive()) {
        if (limitHit_) {
            // Going live was refused by a limit: whoever is still in the table is asked to leave,
            // and the members hear why. No new attempt is made until the limit is cleared.
            for (auto it = avTable_.rbegin(); it != avTable_.rend(); ++it)
                post(StoryKitEventAvatarRequestsLeaveStory, it->first, nullptr);
            tellMembersAboutLimit(members);
            return nullptr;
        }
        PoxHttpQuery none;
        ZLOG(sLog, 4, u"%s", u"reevaluatedExperienceBoundStory - returning request to go live\n");
        return enqueueStoryEventRequest(StoryKitEventGoLive, 0, 0, 0, &none, nullptr);
    }
    // Participants that the experience no longer lists leave. With no valid experience the member
    // list is empty, so this covers everybody.
    for (auto& [doid, av] : std::map<u64, StoryAv*>(avTable_))
        if (members.count(doid) == 0) {
            ZLOG(sLog, 4,
                 u"StoryKitLivePob[poid=%llu]::reevaluateExperienceBoundStory %llu was in the story but not part of the "
                 u"experience, making a leave request.\n",
                 Ull(poid_), Ull(doid));
            post(StoryKitEventAvatarRequestsLeaveStory, doid, nullptr);
        }
    for (auto& entry : members) {
        const u64 avatar = entry.first;
        StoryKitBuoy::Member& m = entry.second;
        ZLOG(sLog, 4, u"reevaluatedExperienceBoundStory - %llu should be in story, is he?\n", Ull(avatar));
        const bool inTable = participant(avatar) != nullptr;
        auto leave = [&] {
            ZLOG(sLog, 4,
                 u"StoryKitLivePob[poid=%llu]::reevaluateExperienceBoundStory %llu was in slot %d and is %s, making a "
                 u"leave request.\n",
                 Ull(poid_), Ull(avatar), m.storySlot, inTable ? u"a member of avTable" : u"not a member of avTable");
            post(StoryKitEventAvatarRequestsLeaveStory, avatar, nullptr);
        };
        // Still listed in the copy, but gone from the experience. The record is erased from each
        // table, so the leave is posted once.
        if (m.slot == 0) {
            for (auto& [doid, buoy] : buoyTable_) buoy->members.erase(avatar);
            leave();
            continue;
        }
        // A participant whose seat was recorded before (the story started again) keeps it.
        s32 recorded = 0;
        // After a restart the record is new and storySlot is -1, although the avatar may already
        // have its seat. Taking the stored seat avoids a needless join event.
        if (StoryAv* av = participant(avatar); m.storySlot == -1 && av != nullptr && av->experienceSlot(&recorded)) {
            m.storySlot = recorded;
            copyMemberIntoBuoys(m);
        }
        // Nothing to do for an avatar in its right seat. A newcomer has -1 here and gets a join;
        // one that moved from slot 3 to slot 1 gets a leave and then a join for slot 1.
        if (m.storySlot == m.slot) continue;
        if (m.storySlot != -1) leave();
        ZLOG(sLog, 4,
             u"StoryKitLivePob[poid=%llu]::reevaluateExperienceBoundStory %llu is %s, making a join request for slot "
             u"%d.\n",
             Ull(poid_), Ull(avatar), inTable ? u"a member of avTable" : u"not a member of avTable", m.slot);
        PoxHttpQuery slot;
        slot.setSignedNumericValue(u"slot", m.slot, false);
        post(StoryKitEventAvatarRequestsJoinStory, avatar, &slot);
        // Noted when the request is posted and not when it is answered, so the next pass does not
        // ask again while the event waits.
        m.storySlot = m.slot;
        copyMemberIntoBuoys(m);
    }
    if (limitHit_) {
        if (alive) return nullptr;
        clearLimit();
    }
    // The experience is over: the reset takes the story back to pre-configured, clears its
    // properties and drops the participants.
    if (!alive && isActive()) {
        PoxHttpQuery none;
        PixTaskRequest* r = enqueueStoryEventRequest(StoryKitEventResetProgress, 0, 0, 0, &none, nullptr);
        ZLOG(sLog, 4, u"%s", u"reevaluatedExperienceBoundStory - returning request to go unlive\n");
        return r;
    }
    return nullptr;
}

void StoryKitLivePob::runExperienceReevaluation()
{
    PixTaskRequest* r = reevaluateExperienceBoundStory();
    // Null means the pass found nothing to change about the mode; the chain of passes ends here
    // until something schedules a new one.
    if (r == nullptr) return;
    membershipRequest_ = r;
    r->setRequester(&membershipRequester_);
    r->startRequest();
}

void StoryKitLivePob::membershipEnded(int code, const WChar* text)
{
    membershipRequest_ = nullptr;
    if (text != nullptr) {
        ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::onRequestError, membershipRequest_, code = %d, message = %s\n",
             Ull(poid_), code, text);
        // Only the two limit errors stop further attempts. Other errors are logged, and the next
        // pass looks at the state again.
        if (experienceBound_ && (code == StoryKitErrorProcessLimit || code == StoryKitErrorHostLimit)) {
            limitHit_ = true;
            processLimit_ = code == StoryKitErrorProcessLimit;
        }
    }
    // Whatever the result, the story has to be looked at again: after going live the members must
    // be seated, and after a refusal they must be told.
    scheduleReevaluateExperienceBoundStory(0.05);
}

int StoryKitLivePob::createBuoyForAvatar(PixFiber* fiber, u64 product, u64 host, u64* doid, u64* poid)
{
    ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::createBuoyForAvatar product %llu, host %llu", Ull(poid_), Ull(product),
         Ull(host));
    PoxAvManClientFactory* clients = avManClients();
    if (clients == nullptr) {
        fiber->postError(u"StoryKitLivePob has no AvMan client factory", -1);
        return 1;
    }
    u64 home = 0;
    // The home host of the story's own object is found first and sent along with the purchase as
    // the address for the new object.
    if (AvManSyncGetObHomeForToid(poid_, fiber, clients, &home) != WaitResultCompleted) return 1;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(host);
    c->setAuthDoid(1);
    c->setService(u"Commerce");
    c->setCommand(u"BuyObject");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"Avoid", host, false);
    q->setNumericValue(u"ProductId", product, false);
    q->setNumericValue(u"PriceOverride", 0, false);
    q->setValue(u"DallocHostAddr", HostAddrString(home, true), false);
    PoXmlElement* answer = NewXmlElement();
    c->bindXmlElement(answer);
    const WaitResult r = fiber->wait(c->avManClientTaskRequest());
    int result = r == WaitResultCompleted ? 0 : 1;
    // Both ids are needed for the record entry, so an answer that lacks one counts as a failure
    // even when the service call itself completed.
    if (result == 0 && !answer->searchTreeForNumericValue(u"Doid", doid, -1)) {
        fiber->postError(format(u"StoryKitLivePob[poid=%llu]::createBuoyForAvatar failed, could not find CommerceDoidKey "
                                u"(%s) in result",
                                Ull(poid_), u"Doid")
                             .c_str(),
                         -1);
        result = 1;
    }
    if (result == 0 && !answer->searchTreeForNumericValue(u"Poid", poid, -1)) {
        fiber->postError(format(u"StoryKitLivePob[poid=%llu]::createBuoyForAvatar failed, could not find PobReturnPoidKey "
                                u"(%s) in result",
                                Ull(poid_), u"Poid")
                             .c_str(),
                         -1);
        result = 1;
    }
    answer->deleteMe();
    if (result == 0)
        ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::createBuoyForAvatar purchased product %llu, host %llu, doid %llu",
             Ull(poid_), Ull(product), Ull(host), Ull(*doid));
    return result;
}

int StoryKitLivePob::initBuoys(PixFiber* fiber)
{
    PixScriptEngine* e = engine();
    const ScriptValue products = kconf("buoyProductIds");
    // The list comes from the kit's configuration. A missing one gives no buoys, and the story
    // then starts without any.
    const int count = products.isTable() ? e->tableLength(products) : 0;
    for (int i = 1; i <= count; ++i) {
        const ScriptValue item = e->getTableIndex(products, static_cast<unsigned>(i));
        u64 product = 0;
        s32 type = StoryKitBuoyTypeStandard;
        // An entry is either a product number, which makes a standard buoy, or a pair of product
        // and type.
        if (item.isTable()) {
            const ScriptValue p = e->getTableIndex(item, 1);
            const ScriptValue t = e->getTableIndex(item, 2);
            product = p.isNumber() ? static_cast<u64>(static_cast<double>(p)) : 0;
            type = t.isNumber() ? static_cast<s32>(static_cast<double>(t)) : StoryKitBuoyTypeStandard;
        } else if (item.isNumber()) {
            product = static_cast<u64>(static_cast<double>(item));
        }
        // The i-th product belongs to the i-th entry of the record. With three products and two
        // recorded buoys, the first two are used again and only the third is bought. A recorded
        // buoy keeps its recorded type.
        if (static_cast<size_t>(i) <= data_.buoyDoids.size()) {
            const StoryBuoyDoidContainer& reused = data_.buoyDoids[i - 1];
            ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]: reusing ith buoy (0x%x) i=%u, buoyOid=%llu for owner %llu\n",
                 Ull(poid_), Ptr(&reused), static_cast<unsigned>(i - 1), Ull(reused.buoyDoid), Ull(owner_));
        } else {
            StoryBuoyDoidContainer fresh;
            fresh.buoyType = type;
            // Joins the record only after the purchase has worked, so a failure leaves no entry
            // without ids.
            if (createBuoyForAvatar(fiber, product, owner_, &fresh.buoyDoid, &fresh.buoyPoid) != 0) {
                ZLOG(sLog, 2,
                     u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to create buoy for story host, "
                     u"aborting initialization",
                     Ull(poid_));
                return 1;
            }
            data_.buoyDoids.push_back(fresh);
            ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]: created new ith buoy (0x%x) i=%u, buoyOid=%llu for owner %llu\n",
                 Ull(poid_), Ptr(&data_.buoyDoids.back()), static_cast<unsigned>(i - 1), Ull(fresh.buoyDoid),
                 Ull(owner_));
        }
        const StoryBuoyDoidContainer& entry = data_.buoyDoids[i - 1];
        auto* buoy = new StoryKitBuoy(this, entry, static_cast<u32>(i));
        // In the table before it starts, so that a start that fails or only half succeeds is still
        // taken down by stopBuoys.
        buoyTable_[entry.buoyDoid] = buoy;
        ZLOG(sLog, 4,
             u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization adding buoy %llu (0x%x) to buoyTable, pobHostContext_ "
             u"%d\n",
             Ull(poid_), Ull(entry.buoyDoid), Ptr(buoy), static_cast<int>(context_));
        if (!buoy->start(fiber)) {
            ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization could not start buoy %llu (0x%x) ",
                 Ull(poid_), Ull(entry.buoyDoid), Ptr(buoy));
            return 1;
        }
    }
    for (size_t i = 0; i < data_.buoyDoids.size(); ++i)
        if (StoryKitBuoy* b = buoyFor(data_.buoyDoids[i].buoyDoid))
            b->setNeighbours(i > 0 ? data_.buoyDoids[i - 1].buoyDoid : 0,
                             i + 1 < data_.buoyDoids.size() ? data_.buoyDoids[i + 1].buoyDoid : 0);
    // Saved right after the purchases and before the group calls: should one of those fail, the
    // next start finds the bought buoys in the record.
    if (saveRecord(fiber) != WaitResultCompleted) return 1;
    const std::u16string name = format(u"StoryBuoys%llu", Ull(poid_));
    if (initGroup(fiber, name, nullptr, &data_.buoyGroupOid, &buoyGroup_) != 0) {
        ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::initBuoys: failed to init buoy group, aborting initialization",
             Ull(poid_));
        return 1;
    }
    // Only missing members are added, so later starts make no calls for buoys that are already in
    // the group.
    for (const StoryBuoyDoidContainer& entry : data_.buoyDoids)
        if (buoyGroup_ != nullptr && !buoyGroup_->isMember(entry.buoyDoid) &&
            changeMembership(fiber, buoyGroup_, entry.buoyDoid, true) != 0) {
            ZLOG(sLog, 2,
                 u"StoryKitLivePob[poid=%llu]::initBuoys: failed to add buoy %llu to group '%s' (%llu), aborting "
                 u"initialization",
                 Ull(poid_), Ull(entry.buoyDoid), name.c_str(), Ull(data_.buoyGroupOid));
            return 1;
        }
    return 0;
}

int StoryKitLivePob::initGroup(PixFiber* fiber, const std::u16string& name, std::vector<u64>* members, u64* oid,
                               PixGroup** group)
{
    PixGroupManager* manager = GetGroupManager(env_);
    // A host without a group manager runs the story without groups; the callers check the group
    // pointer for null before each use.
    if (manager == nullptr) return 0;
    PoxGroupSyn syn(manager, poid_, name.c_str());
    if (fiber->wait(syn.initGroup()) != WaitResultCompleted) {
        fiber->postError(format(u"StoryKitLivePob[poid=%llu]::initGroup: failed to initialize group '%s': ", Ull(poid_),
                                name.c_str())
                             .c_str(),
                         -1);
        return 1;
    }
    // Looked up first and created only when there is none, so each later start finds the same
    // group under the name made from the poid.
    if (syn.status() == PoxGroupSyn::GroupStatusNoGroup) {
        ZLOG(sLog, 4, u"StoryKitLivePob[poid=%llu]::initGroup needs to create new group '%s'", Ull(poid_), name.c_str());
        GroupSettings settings{};
        settings.ownerDoid = poid_;
        if (fiber->wait(syn.createGroup(name.c_str(), u"", settings)) != WaitResultCompleted) {
            fiber->postError(format(u"StoryKitLivePob[poid=%llu]::initGroup: failed to create story group '%s', aborting "
                                    u"initialization: ",
                                    Ull(poid_), name.c_str())
                                 .c_str(),
                             -1);
            return 1;
        }
    }
    *oid = syn.groupId();
    *group = manager->findGroupById(*oid);
    if (members != nullptr) {
        ToidHashTable table(64);
        if (fiber->wait(syn.getAllMembers(&table)) != WaitResultCompleted) {
            fiber->postError(format(u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to get members from "
                                    u"group '%s', aborting initialization: ",
                                    Ull(poid_), name.c_str())
                                 .c_str(),
                             -1);
            return 1;
        }
        for (unsigned i = 0; i < table.members(); ++i) members->push_back(*table.nthMember(i));
    }
    return 0;
}

int StoryKitLivePob::changeMembership(PixFiber* fiber, PixGroup* group, u64 doid, bool add)
{
    PixGroupManager* manager = GetGroupManager(env_);
    if (manager == nullptr || group == nullptr) return 0;
    PoxGroupSyn syn(manager, group->groupId());
    syn.setAuthDoid(1);
    // A completed wait gives 0; otherwise the fiber's status is passed on, which the callers treat
    // as failure when it is not 0.
    return fiber->wait(add ? syn.addMember(doid) : syn.removeMember(doid)) == WaitResultCompleted ? 0 : fiber->status();
}

int StoryKitLivePob::initParticipants(PixFiber* fiber)
{
    // The group is the lasting list of participants. After a restart the objects are made again
    // from it, with progress and properties still in the store under their doids.
    std::vector<u64> members;
    if (initGroup(fiber, format(u"Story%llu", Ull(poid_)), &members, &data_.participantGroupOid, &participantGroup_) !=
        0) {
        ZLOG(sLog, 2,
             u"StoryKitLivePob[poid=%llu]::initParticipants: failed to init participant group, aborting initialization",
             Ull(poid_));
        return 1;
    }
    for (u64 doid : members) {
        if (participant(doid) != nullptr) continue;
        StoryAv* av = makeParticipant(fiber, doid);
        if (av == nullptr) {
            ZLOG(sLog, 2,
                 u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to add participant %llu, aborting "
                 u"initialization",
                 Ull(poid_), Ull(doid));
            return 1;
        }
        addParticipant(doid, now(), true, av);
        // Puts a returning member of an experience back in the seat stored at the join. A member
        // without a stored seat waits for the first reevaluation.
        s32 slot = 0;
        if (experienceBound_ && av->experienceSlot(&slot))
            for (auto& [buoyDoid, buoy] : buoyTable_)
                if (PoxStoryKitGameTableHelper* table = buoy->table()) table->setAvatarInPlayerIndex(av, slot);
    }
    // The host of an ordinary story takes part from the beginning, even when the group is new.
    // Object and group are checked separately, since either may already know the host.
    if (!experienceBound_ && owner_ != 0) {
        StoryAv* host = participant(owner_);
        if (host == nullptr) {
            host = makeParticipant(fiber, owner_);
            if (host != nullptr) addParticipant(owner_, now(), true, host);
        }
        if (host == nullptr ||
            (participantGroup_ != nullptr && !participantGroup_->isMember(owner_) &&
             changeMembership(fiber, participantGroup_, owner_, true) != 0)) {
            ZLOG(sLog, 2,
                 u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to create av for story host %llu, "
                 u"aborting initialization",
                 Ull(poid_), Ull(owner_));
            return 1;
        }
        hostName_ = host->avatarName();
    }
    // A set from an earlier start goes back before the pointer is filled again.
    // doStoryModeTransition reads the host's limit from it.
    releaseSkillSet(&hostSkills_);
    if (!loadSkillSet(fiber, owner_, &hostSkills_)) {
        ZLOG(sLog, 2,
             u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to load skillset for story host %llu, "
             u"aborting initialization",
             Ull(poid_), Ull(owner_));
        return 1;
    }
    // An experience-bound story has no participant for its host to take the name from.
    if (experienceBound_) {
        StringId name;
        PoxAvManClientFactory* clients = avManClients();
        if (clients == nullptr || AvProSyncGetAvatarName(fiber, clients, owner_, &name) != WaitResultCompleted) {
            ZLOG(sLog, 2,
                 u"StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to get avatar name for story host %llu, "
                 u"aborting initialization",
                 Ull(poid_), Ull(owner_));
            return 1;
        }
        hostName_ = std::u16string(name.isNull() ? u"" : name.chars()).substr(0, 31);
    }
    return 0;
}

void StoryKitLivePob::stopBuoys(PixFiber* fiber)
{
    std::map<u64, StoryKitBuoy*> table;
    // The story's table is empty while the buoys stop, so events or timers that come in during the
    // waits find no half-stopped buoy.
    table.swap(buoyTable_);
    for (auto& [doid, buoy] : table) {
        const WaitResult r = buoy->stop(fiber);
        if (r == WaitResultFailed) {
            ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]::doStopOperatingRequest: failed to shut down buoy %llu, moving on",
                 Ull(poid_), Ull(doid));
            // Cleared so that the next buoy can wait on the same fiber; stop does not wait on one
            // that is in error.
            fiber->clearError();
        } else if (r == WaitResultCanceled) {
            // A cancelled fiber cannot wait any more, so the remaining buoys stop without one. The
            // error branch above is not reached with a null fiber, because stop then reports
            // completion.
            fiber = nullptr;
        }
        buoy->dropCode();
    }
}

// The owner of a programmable kit starts from a copy of the kit's genre script: read from the
// resources and written to the story's own script, both in the servers' name.
int StoryKitLivePob::copyGenreScript(PixFiber* fiber)
{
    const std::u16string name = kconfText("GenreScriptName");
    if (!IsSafeScriptName(name.c_str())) {
        fail(fiber, format(u"StoryKitLivePob[poid=%llu]::copyGenreScript: genre script name '%s' is not below the "
                           u"resources",
                           Ull(poid_), name.c_str()));
        return 1;
    }
    PoxAvManClientFactory* clients = avManClients();
    if (clients == nullptr) {
        fail(fiber, format(u"StoryKitLivePob[poid=%llu]::copyGenreScript: no AvMan client factory", Ull(poid_)));
        return 1;
    }
    // Makes the client for both steps: method 1 reads from the resources and method 2 writes to
    // the story's path, which is the path loadGenreScript reads for a programmable kit.
    auto request = [&](int method, const std::u16string& path) {
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        c->setAvManDoid(data_.storyOid);
        c->setAuthDoid(1);
        c->setMethod(method);
        c->setService(u"");
        c->setCommand(path.c_str());
        return c;
    };
    // One buffer for both steps. It is deleted here only when the read fails; otherwise it is
    // handed to the writing client.
    PoTbufChain* script = MakeTbufChain(0, TBUF_HERE);
    PixAvManClient* read = request(1, u"/resources/" + name);
    read->bindTbufChain(script);
    if (fiber->wait(read->avManClientTaskRequest()) != WaitResultCompleted) {
        TbufChainDelete(script, TBUF_HERE);
        return 1;
    }
    PixAvManClient* write = request(2, format(u"/usr/%llu/public/storyscript.zs", Ull(data_.storyOid)));
    write->setTbufChain(script);
    return fiber->wait(write->avManClientTaskRequest()) == WaitResultCompleted ? 0 : 1;
}

int StoryKitLivePob::setRetrieveSteps(PixFiber* fiber)
{
    PoxAvManClientFactory* clients = avManClients();
    for (auto& [doid, buoy] : buoyTable_) {
        // Game tables are left out, and without a client factory the whole step passes as done.
        if (buoy->type() == StoryKitBuoyTypeGameTable || clients == nullptr) continue;
        EdpropValue values[3];
        values[0].type = EdpropTypeUint64;
        // Converts the expiration date to the unit of the property: a date of 1000 s gives 30000,
        // and a date of 0 gives 0.
        values[0].uint64 = static_cast<u64>(static_cast<s64>(data_.expirationDate * 30));
        values[1].type = EdpropTypeIntegerRange;
        values[1].integerRange = 1;
        values[2].type = EdpropTypeIntegerRange;
        values[2].integerRange = 0;
        const WChar* paths[] = {u"/retrieveStep", u"/retainOldStep", u"/obstacleUsesDefaultCounting"};
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        // One buoy after the other; the first failure ends the loop, and doStoryModeTransition
        // then goes back to the old mode.
        if (fiber->wait(DobRepositorySetEdpropsForDoid(c, doid, 3, paths, values)) != WaitResultCompleted) {
            int code = 0;
            ZLOG(sLog, 2, u"StoryKitLivePob[poid=%llu]: Error while setting edprops on doid %llu, DobRepository said: %s\n",
                 Ull(poid_), Ull(doid), fiber->lastError(&code).text());
            return 1;
        }
    }
    return 0;
}

StringId StoryKitLivePob::storyName()
{
    const u64 first = data_.buoyDoids.empty() ? 0 : data_.buoyDoids[0].buoyDoid;
    StoryKitBuoy* b = buoyFor(first);
    // The story is called what its first document is called. A game table has no name meant for
    // people, so such a story gets the null string, as does one without buoys.
    if (b != nullptr && b->type() == StoryKitBuoyTypeStandard) return b->buoyName();
    ZLOG(sLog, 3, u"First buoy either does not exist or doesn't have good name for doid %llu, story %llu\n", Ull(first),
         Ull(poid_));
    return StringIdNull;
}

class StoryKitLivePobFactory final : public PixLivePobFactory
{
public:
    u64 pobType() override { return PobTypeStoryKitPob; }
    PixLivePob* newLivePob() override { return new StoryKitLivePob(); }
    // The story belongs to the running AvMan and not to the presence of its avatar or of some
    // other object.
    LivePobLifeCycleType lifeCycleType() override { return LivePobLifeCycleTypeWhileAvManRunning; }
};

// Registers the factory when the program loads. It passes a function and not an object, so the
// factory itself is made on first use and does not depend on the order of static objects.
PobFactoryRegistration sStoryKitFactory(&MakeStoryKitLivePobFactory);

}  // namespace

const StringId& StoryEventSourceEnvName()
{
    // Made on first use and never deleted, so the reference stays valid for code that runs while
    // the program shuts down.
    static const StringId* name = new StringId(u"storyEventSource");
    return *name;
}

PixLivePobFactory* MakeStoryKitLivePobFactory()
{
    // One factory for the whole process, owned here; callers must not delete it.
    static StoryKitLivePobFactory factory;
    return &factory;
}

// For readers outside this code: the stories of this process that are counted as active at the
// moment, over all owners and both sorts.
u32 StoryKitNumActiveStories() { return sNumActiveStories; }
