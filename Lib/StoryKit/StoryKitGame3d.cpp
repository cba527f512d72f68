// The game-piece controller of a story's card table and the 3-D translator that drives it.
#include "StoryKit/StoryKitGame3d.h"

#include "StoryKit/StoryKitPropertyText.h"
#include "StoryKit/StoryKitTaskHeld.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fiber/Scheduler.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "Pob/MemberTask.h"
#include "Script/PixScriptEngine.h"
#include "StoryKit/StoryKitScriptFaces.h"
#include "StoryKit/StoryKitScriptList.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"StoryKit");

// The formats spell 64-bit ids as %llu, which needs an unsigned long long argument whatever type
// u64 is on the platform.
inline unsigned long long Ull(u64 v) { return v; }

// Lies outside 0 to 19, so the range checks of the piece methods turn it away like any other bad
// index. The translator also uses it as "no seat" in a part's slot and as "no master" in a state.
constexpr u8 NoPiece = 255;
// Bounds both the slot names "0" to "19" and the taken_ array, so the two must change together.
constexpr u8 MaxPieces = 20;

StringId Format(const WChar* format, const auto&... args) { return StoryKitFormat(format, args...); }
std::u16string Text(const StringId& id) { return StoryKitText(id); }

// Sends the updates and lets them finish on their own.
void SendUpdates(PixOidpropSubtree* subtree, const OidpropUpdate* updates, int count)
{
    // There is no subtree before activation or after deactivation; updates sent then are dropped.
    if (subtree == nullptr) return;
    if (PixTaskRequest* r = subtree->newUpdateRequest(updates, count)) {
        // Nobody waits for the outcome, so a caller must not expect to read the new value back
        // from the subtree right after this returns.
        r->setRequester(nullptr);
        r->startRequest();
    }
}

// Callers here set recursive together with a null value, to clear a node along with what lies
// below it.
OidpropUpdate SetValue(const StringId& path, const StringId& value, bool recursive = false)
{
    return StoryKitSetValue(path, value, recursive);
}

// ---------------------------------------------------------------- the controller

class StoryKitGamePieceController final : public PoxStoryKitGamePieceController,
                                          public PixStoryKitGamePieces,
                                          public PixOidpropSubtreeUser,
                                          public StoryKitTaskHeld<StoryKitGamePieceController>
{
public:
    // The user registration goes first, while ext_ is still held, so no node change is reported to
    // an object being destroyed. Deactivation nulls the pointers it releases, so whatever is
    // non-null here is still owed a release.
    ~StoryKitGamePieceController()
    {
        if (ext_ != nullptr && extUser_ != nullptr) ext_->removeUser(extUser_);
        for (PixOidpropSubtree* s : {valid_, pieces_, ext_})
            if (s != nullptr) s->release();
    }

    // --- controller face ---
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    // Without a scheduler task() returns null, and so do both request methods.
    void setTaskService(PixScheduler* scheduler) override { tasks_ = scheduler; }
    // The three ids build the property locators, so they have to be set before the activate
    // request runs.
    void setStoryKitPoid(u64 poid) override { skoid_ = poid; }
    void setGameTableDoid(u64 doid) override { tableoid_ = doid; }
    void setGameKitDoid(u64 doid) override { gkdoid_ = doid; }
    PixTaskRequest* newActivateRequest() override { return task(&StoryKitGamePieceController::internalActivate); }
    PixTaskRequest* newDeactivateRequest() override { return task(&StoryKitGamePieceController::internalDeactivate); }
    PixStoryKitGamePieces* pieces() override { return this; }
    // Fibers made by task() run members of this object, so it goes through deleteWhenFree instead
    // of a plain delete.
    void deleteMe() override { deleteWhenFree(); }

    // --- pieces face ---
    u8 allocatePiece() override
    {
        for (u8 i = 0; i < MaxPieces; ++i) {
            PixOidpropNode* n = slot(i);
            // A slot is free when the subtree shows no value for it and it has not been handed out
            // locally. Both tests are needed, since either side can lag behind the other.
            if ((n == nullptr || n->value().isNull()) && !taken_[i]) {
                const OidpropUpdate u = SetValue(slotName(i), GetStringId(u""));
                SendUpdates(pieces_, &u, 1);
                // The reservation above is still on its way. Without this mark a second allocation
                // in the same event could find slot 0 still null and return it again; with it the
                // second caller gets 1.
                taken_[i] = true;
                return i;
            }
        }
        // All 20 slots are in use. The translator then leaves the cardset without a piece.
        return NoPiece;
    }
    void releasePiece(u8 index) override
    {
        if (index >= MaxPieces) return;
        const OidpropUpdate u = SetValue(slotName(index), StringIdNull, true);
        SendUpdates(pieces_, &u, 1);
        // Clearing the mark alone does not free the slot: until the removal shows in the subtree,
        // the old node value keeps allocatePiece from reusing it.
        taken_[index] = false;
    }
    int freePieceCount() override
    {
        // Counts the slot nodes the subtree shows, not taken_: three children give 17, and no
        // subtree gives 20.
        PixOidpropNode* root = pieces_ != nullptr ? pieces_->rootNode() : nullptr;
        return MaxPieces - static_cast<int>(root != nullptr ? root->numChildren() : 0);
    }
    void setPieceState(u8 index, const GameKitControlledPieceState& state) override
    {
        if (index >= MaxPieces) return;
        WChar text[GameKitControlledPieceStateMaxText + 1];
        // A state that cannot be written as text is not sent, and the slot keeps its previous
        // value.
        if (GameKitWriteControlledPieceState(state, text, GameKitControlledPieceStateMaxText + 1) != 0) return;
        const OidpropUpdate u = SetValue(slotName(index), GetStringId(text));
        SendUpdates(pieces_, &u, 1);
    }
    void pieceState(u8 index, GameKitControlledPieceState* state) override
    {
        *state = GameKitControlledPieceState();
        // A bad index, a missing node and a null or zero-length value leave the default state set
        // above, so the reader never sees them.
        PixOidpropNode* n = index < MaxPieces ? slot(index) : nullptr;
        if (n != nullptr && !n->value().isNull() && n->value().chars()[0] != 0)
            GameKitReadControlledPieceState(state, n->value().chars());
    }
    u32 pieceSerial(u8 index) override
    {
        PixOidpropNode* n = index < MaxPieces ? slot(index) : nullptr;
        // The node's version serves as the sequence number of a move; 0 stands for a missing node
        // or a bad index.
        return n != nullptr ? n->version() : 0;
    }

    // --- the game kit's link node ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override
    {
        // Without a scheduler there is no fiber on which the link could be written again.
        if (subtree != ext_ || node == nullptr || tasks_ == nullptr) return;
        const StringId value = node->value();
        // A link that still has a value is left alone; the work below is for one that was cleared.
        if (!value.isNull() && value.chars()[0] != 0) return;
        // Nodes under the kit's subtree are named by table id, so a node of another name belongs
        // to somebody else.
        if (node->name() != Format(u"%llu", Ull(tableoid_))) return;
        // Has to be set before the fiber runs, because linkTask returns at once when nothing is
        // pending.
        linkPending_ = true;
        // Writing the link means waiting for a request, and this callback has no fiber to wait on,
        // so the work gets its own.
        PixTaskRequest* r = task(&StoryKitGamePieceController::linkTask);
        r->setRequester(nullptr);
        r->startRequest();
    }
    void onSubtreeReleased(PixOidpropSubtree*) override {}

private:
    // Wraps a member function as a fiber request, or gives null without a scheduler; whoever uses
    // the result has to allow for that null.
    PixTaskRequest* task(WaitResult (StoryKitGamePieceController::*body)(PixFiber*))
    {
        return tasks_ != nullptr ? tasks_->newFiber(NewMemberTask(this, body)) : nullptr;
    }
    StringId slotName(u8 i) const { return Format(u"%u", static_cast<unsigned>(i)); }
    PixOidpropNode* slot(u8 i)
    {
        PixOidpropNode* root = pieces_ != nullptr ? pieces_->rootNode() : nullptr;
        return root != nullptr ? root->child(slotName(i)) : nullptr;
    }
    // Serves twice: as the locator of pieces_ and as the value stored under the table's id in the
    // kit's subtree. Story kit 7 and table 12 give "7:/n_pieces/n_12".
    StringId link() const { return Format(u"%llu:/%s/n_%llu", Ull(skoid_), u"n_pieces", Ull(tableoid_)); }
    // Gets (or makes) the subtree of the locator into *out unless it is held already.
    bool fetch(PixFiber* fiber, PixOidpropManager* manager, u64 oid, const StringId& name, PixOidpropSubtree** out)
    {
        // Lets an activation that failed halfway be run again: subtrees already held are kept and
        // not fetched, or referenced, a second time.
        if (*out != nullptr) return true;
        PixOidpropSubtree* got = nullptr;
        PixTaskRequest* r = manager->newGetOrMakeSubtreeRequest(oid, name, StringId(), &got);
        // *out is written after full success, so a failed fetch leaves it null and the next
        // activation tries that subtree again.
        if (r == nullptr || fiber->wait(r) != WaitResultCompleted || got == nullptr) return false;
        *out = got;
        return true;
    }
    // Fetches the three subtrees, registers for changes of the kit's subtree and then publishes
    // the link. A failure returns early and keeps what was gained, for a later activation or
    // deactivation to pick up.
    WaitResult internalActivate(PixFiber* fiber)
    {
        ZLOG(sLog, 4, u"StoryKitGamePieceController[storykit=%llu,gametable=%llu,gamekit=%llu]::internalActivate: ",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        PixOidpropManager* manager = env_ != nullptr ? GetOidpropManager(env_) : nullptr;
        u64 kitOid = 0, storyOid = 0;
        StringId kitName, storyName;
        // Both locators must split before any fetch, since the fetches use the ids and names this
        // fills in. Game kit 9 gives "9:/n_extpieces".
        const bool split =
            OidpropSplitLocatorIntoOidAndName(Format(u"%llu:/%s", Ull(gkdoid_), u"n_extpieces"), &kitOid, &kitName) &&
            OidpropSplitLocatorIntoOidAndName(link(), &storyOid, &storyName);
        // The order of the tests matters: the manager is checked before fetch uses it, and the
        // first failure stops the rest.
        if (manager == nullptr || !split || !fetch(fiber, manager, kitOid, kitName, &ext_) ||
            !fetch(fiber, manager, kitOid, Format(u"%s/%llu/%s", u"n_extpieces", Ull(tableoid_), u"n_valid"), &valid_) ||
            !fetch(fiber, manager, storyOid, storyName, &pieces_)) {
            // An error already on the fiber tells more, so the general one is posted only when
            // there is none.
            if (fiber->status() == 0) fiber->postError(u"no oidprop subtree", -1);
            int code = 0;
            ZLOG(sLog, 2,
                 u"tag=d9b04436 StoryKitGamePieceController::internalActivate: unable to connect to piece subtrees, error: "
                 u"%s",
                 fiber->lastError(&code).text());
            return WaitResultFailed;
        }
        pieces_->setFlags(9);
        // A repeated activation keeps its existing registration. Registering before the link is
        // written means a later clearing of it is noticed.
        if (extUser_ == nullptr) extUser_ = ext_->addUser(this);
        // Forces the write even if an earlier activation had already stored the link.
        linkPending_ = true;
        // Called directly, so it waits on this same fiber and the activation does not complete
        // before the link is stored.
        if (linkTask(fiber) != WaitResultCompleted) {
            int code = 0;
            ZLOG(sLog, 2,
                 u"tag=7e805e9d StoryKitGamePieceController::internalActivate: unable to update external pieces subtree, "
                 u"error: %s",
                 fiber->lastError(&code).text());
            return WaitResultFailed;
        }
        activated_ = true;
        return WaitResultCompleted;
    }
    WaitResult linkTask(PixFiber* fiber)
    {
        // Also covers a fiber started by onNodeValueChanged that gets to run after deactivation
        // has dropped ext_.
        if (!linkPending_ || ext_ == nullptr) return WaitResultCompleted;
        const OidpropUpdate u = SetValue(Format(u"%llu", Ull(tableoid_)), link());
        PixTaskRequest* r = ext_->newUpdateRequest(&u, 1);
        const WaitResult result = r != nullptr ? fiber->wait(r) : WaitResultFailed;
        // Cleared on success alone, so after a failure the link still counts as unwritten.
        if (result == WaitResultCompleted) linkPending_ = false;
        return result;
    }
    // Undoes activation: drops valid_, clears and drops the slots, then takes the table's link out
    // of the kit. Each part is skipped when its pointer is already null, so it can be run again
    // after a failure.
    WaitResult internalDeactivate(PixFiber* fiber)
    {
        ZLOG(sLog, 4, u"StoryKitGamePieceController[storykit=%llu,gametable=%llu,gamekit=%llu]::internalDeactivate: ",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        if (PixOidpropSubtree* v = valid_) {
            // Nulled before the release, so a call that comes back into this object meanwhile
            // finds no subtree.
            valid_ = nullptr;
            v->release();
        }
        if (PixOidpropSubtree* p = pieces_) {
            // The names are collected first and cleared in one batch, so the children are not
            // changed while they are being walked by index.
            std::vector<OidpropUpdate> clears;
            PixOidpropNode* root = p->rootNode();
            for (u32 i = 0; root != nullptr; ++i) {
                StringId name;
                // getChild returning false marks the end of the children.
                if (!root->getChild(i, &name, nullptr)) break;
                clears.push_back(SetValue(name, StringIdNull, true));
            }
            if (!clears.empty()) SendUpdates(p, clears.data(), static_cast<int>(clears.size()));
            pieces_ = nullptr;
            p->release();
        }
        // Without this, the slots handed out before would stay refused by allocatePiece after the
        // next activation.
        std::fill(std::begin(taken_), std::end(taken_), false);
        if (ext_ != nullptr) {
            // Must come before the link is cleared: onNodeValueChanged would take the clearing for
            // a lost link and write it back.
            if (extUser_ != nullptr) ext_->removeUser(extUser_);
            extUser_ = nullptr;
            const OidpropUpdate u = SetValue(Format(u"%llu", Ull(tableoid_)), StringIdNull, true);
            PixTaskRequest* r = ext_->newUpdateRequest(&u, 1);
            // On failure ext_ stays held, so another deactivation can try to remove the link
            // again.
            if (r == nullptr || fiber->wait(r) != WaitResultCompleted) return WaitResultFailed;
            PixOidpropSubtree* e = ext_;
            ext_ = nullptr;
            e->release();
        }
        activated_ = false;
        return WaitResultCompleted;
    }

    u64 skoid_ = 0;
    u64 tableoid_ = 0;
    u64 gkdoid_ = 0;
    PixEnvironment* env_ = nullptr;
    PixScheduler* tasks_ = nullptr;
    PixOidpropSubtree* pieces_ = nullptr;
    PixOidpropSubtree* valid_ = nullptr;
    PixOidpropSubtree* ext_ = nullptr;
    // Non-null while this object is registered with ext_; guards against registering or removing
    // twice.
    OidpropUserId extUser_ = nullptr;
    bool activated_ = false;
    // True while the table's link has yet to be stored; linkTask does nothing otherwise.
    bool linkPending_ = false;
    // Slots handed out whose value the property service may not show yet.
    bool taken_[MaxPieces] = {};
};

// ---------------------------------------------------------------- looks

bool SamePart(const GameKitControlledPiecePart& a, const GameKitControlledPiecePart& b)
{
    // Tells updatePieces whether a piece already shows the wanted look, so an unchanged one is not
    // sent again. Class ids are compared by their text.
    return a.annotation == b.annotation && Text(a.classId) == Text(b.classId) && a.dynamicSurface == b.dynamicSurface &&
           a.slot == b.slot && a.node == b.node;
}

// Shows each visible cardset as one piece and keeps one more, the master, for cards on the move.
// Plain looks are written by updatePieces once an event ends with dirty_ set; a move with an
// animation is written at once by onCardsMoved as states that hold the looks before and after it.
class StoryKitGame3dTranslator final : public PoxStoryKitGame3dTranslator,
                                       public PixStoryKitGameTableListener,
                                       public StoryKitTaskHeld<StoryKitGame3dTranslator>
{
public:
    // The controller may still have fibers of its own, so it is told to delete itself when it can.
    ~StoryKitGame3dTranslator() { controller_->deleteMe(); }
    StoryKitGame3dTranslator() : controller_(NewStoryKitGamePieceController()) {}

    void setEnvironment(PixEnvironment* environment) override { controller_->setEnvironment(environment); }
    void setTaskService(PixScheduler* scheduler) override
    {
        tasks_ = scheduler;
        controller_->setTaskService(scheduler);
    }
    void setStoryKitPoid(u64 poid) override
    {
        skoid_ = poid;
        controller_->setStoryKitPoid(poid);
    }
    void setGameTableDoid(u64 doid) override
    {
        tableoid_ = doid;
        controller_->setGameTableDoid(doid);
    }
    // Not held or released here. While it is null updatePieces does nothing.
    void setGameTable(PixZsStoryKitGameTable* table) override { table_ = table; }
    void setGameKitDoid(u64 doid) override
    {
        gkdoid_ = doid;
        controller_->setGameKitDoid(doid);
    }
    void setScriptEngine(PixScriptEngine* engine) override { engine_ = engine; }
    PixTaskRequest* newActivateRequest() override
    {
        return tasks_ != nullptr ? tasks_->newFiber(NewMemberTask(this, &StoryKitGame3dTranslator::internalActivate)) : nullptr;
    }
    PixTaskRequest* newDeactivateRequest() override
    {
        return tasks_ != nullptr ? tasks_->newFiber(NewMemberTask(this, &StoryKitGame3dTranslator::internalDeactivate))
                                 : nullptr;
    }
    bool isActivated() override { return activated_; }
    PixStoryKitGameTableListener* tableListener() override { return this; }
    void deleteMe() override { deleteWhenFree(); }

    // Only marks the change, so many changes within one event cost a single pass over the
    // cardsets.
    void onTableChanged(PixZsStoryKitGameTable*) override { dirty_ = true; }
    void onMessage(PixZsStoryKitGameTable*, const WChar*) override {}
    void onCardsMoved(PixZsStoryKitGameTable* table, PixZsStoryKitCardsetMove* move) override;
    PixTaskRequest* onEventComplete(PixZsStoryKitGameTable*) override
    {
        // While not activated the mark stays set; activation draws everything and clears it.
        if (dirty_ && activated_) {
            ZLOG(sLog, 4,
                 u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onEventComplete: table dirty, "
                 u"updating pieces",
                 Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
            updatePieces();
            dirty_ = false;
        }
        return nullptr;
    }

private:

    template <class T>
    std::vector<T*> listOf(const ScriptValue& list)
    {
        return StoryKitTypedList<T>(engine_, list, StoryKitBoundName<T>());
    }
    std::vector<PixZsStoryKitCard*> cardsOf(const ScriptValue& list) { return listOf<PixZsStoryKitCard>(list); }
    std::vector<PixZsStoryKitCardset*> setsOf(const ScriptValue& list) { return listOf<PixZsStoryKitCardset>(list); }
    // Works out class, slot and node for a set of cards. The name "<transient>" stands for cards
    // in an actor's hand, which take nodeOverride as their node. No cards, or a style that is not
    // shown, gives a cleared part.
    GameKitControlledPiecePart look(const std::u16string& name, s32 style, PixZsStoryKitPlayer* player,
                                    const std::vector<PixZsStoryKitCard*>& cards, const WChar* nodeOverride)
    {
        GameKitControlledPiecePart part;
        part.clear();
        if (cards.empty()) return part;
        const size_t count = cards.size();
        switch (style) {
        case StoryKitCardsetStyleSingle: {
            const StringId face = cards[0]->asString();
            // A single card is shown by its face, so without a face text there is nothing to show.
            if (Text(face).empty()) return part;
            part.dynamicSurface = face;
            part.classId = Format(u"%s_sg_xx", u"std");
            break;
        }
        case StoryKitCardsetStyleFan:
            // The fan classes end at 13: five cards give "std_sg_fn5", seventeen give
            // "std_sg_fn13".
            part.classId = Format(u"%s_sg_fn%d", u"std", static_cast<int>(std::min<size_t>(count, 13)));
            break;
        case StoryKitCardsetStyleStack:
            // Three heights stand for all stacks: 19 cards give "std_sg_dk5", 20 to 39 give
            // "std_sg_dk25", 40 and more "std_sg_dk50".
            part.classId = Format(u"%s_sg_dk%s", u"std", count < 20 ? u"5" : count < 40 ? u"25" : u"50");
            break;
        default:
            return part;
        }
        if (name == u"<transient>") {
            // Player ids start at 1 and slots at 0, so player 1 takes slot 0.
            part.slot = player != nullptr ? static_cast<u8>(player->id() - 1) : NoPiece;
            part.node = GetStringId(nodeOverride != nullptr ? nodeOverride : u"");
        } else if (name == u"deck") {
            PixZsStoryKitPlayer* dealer = table_ != nullptr ? table_->dealer() : nullptr;
            // The deck sits with the dealer, at node "deck3" for player 3, or at plain "deck"
            // while there is no dealer. A change of dealer therefore changes the look.
            part.node = dealer != nullptr ? Format(u"%s%d", u"deck", static_cast<int>(dealer->id())) : GetStringId(u"deck");
        } else if (player != nullptr && style == StoryKitCardsetStyleFan) {
            // A fan that has a player is held in that player's hand. Other styles fall through to
            // the node named after the cardset, even when they have a player.
            part.slot = static_cast<u8>(player->id() - 1);
            part.node = GetStringId(u"LeftFingers2");
        } else {
            part.node = GetStringId(name.c_str());
        }
        return part;
    }
    GameKitControlledPiecePart currentLook(PixZsStoryKitCardset* c, const std::vector<PixZsStoryKitCard*>& cards)
    {
        return look(Text(c->id()), c->style(), c->player(), cards, nullptr);
    }
    // Brings the cardset's piece in line with its style: allocates one when it becomes visible,
    // releases it when it becomes hidden, and returns the current index or NoPiece.
    u8 pieceFor(PixZsStoryKitCardset* c)
    {
        const bool wanted = c->style() != StoryKitCardsetStyleNull && c->style() != StoryKitCardsetStyleHidden;
        const std::u16string name = Text(c->id());
        auto it = std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& e) { return e.first == name; });
        if (wanted && it == pieces_.end()) {
            const u8 p = controller_->pieces()->allocatePiece();
            // Nothing is recorded, so the next call for this cardset tries to allocate again.
            if (p == NoPiece) return NoPiece;
            pieces_.emplace_back(name, p);
            return p;
        }
        if (!wanted && it != pieces_.end()) {
            // Copied out first, because erasing the entry invalidates the iterator.
            const u8 p = it->second;
            pieces_.erase(it);
            controller_->pieces()->releasePiece(p);
            return NoPiece;
        }
        return it != pieces_.end() ? it->second : NoPiece;
    }
    void updatePieces()
    {
        ZLOG(sLog, 4, u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::updatePieces: ", Ull(skoid_),
             Ull(tableoid_), Ull(gkdoid_));
        if (table_ == nullptr) return;
        for (PixZsStoryKitCardset* c : setsOf(table_->cardsetList())) {
            const u8 p = pieceFor(c);
            if (p == NoPiece) continue;
            GameKitControlledPieceState state;
            controller_->pieces()->pieceState(p, &state);
            const GameKitControlledPiecePart now = currentLook(c, cardsOf(c->cardList()));
            // After an animated move parts[0] already holds the look after it, so once the subtree
            // shows that state this pass leaves it in place instead of replacing it with one that
            // has no emotion.
            if (state.numParts >= 1 && SamePart(state.parts[0], now)) continue;
            GameKitControlledPieceState fresh;
            fresh.clearEmotion();
            fresh.numParts = 1;
            fresh.parts[0] = now;
            controller_->pieces()->setPieceState(p, fresh);
        }
    }
    // Runs the controller's request on the fiber, logging the step and its outcome.
    bool runController(PixFiber* fiber, PixTaskRequest* r, const WChar* step, const WChar* failed,
                       const WChar* succeeded)
    {
        ZLOG(sLog, 4, u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::%s: ", Ull(skoid_),
             Ull(tableoid_), Ull(gkdoid_), step);
        // A null request, as given without a scheduler, counts as a failure.
        const bool ok = r != nullptr && fiber->wait(r) == WaitResultCompleted;
        ZLOG(sLog, ok ? 4 : 2, u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::%s: %s", Ull(skoid_),
             Ull(tableoid_), Ull(gkdoid_), step, ok ? succeeded : failed);
        return ok;
    }
    WaitResult internalActivate(PixFiber* fiber)
    {
        // Comes first because allocating a piece needs the slots subtree that the controller
        // fetches here.
        if (!runController(fiber, controller_->newActivateRequest(), u"internalActivate",
                           u"failed to active game piece controller", u"successfully activated game piece controller"))
            return WaitResultFailed;
        // Taken before updatePieces, so the cardsets cannot use up the slots first; that leaves
        // them at most 19 of the 20.
        masterPiece_ = controller_->pieces()->allocatePiece();
        activated_ = true;
        updatePieces();
        dirty_ = false;
        return WaitResultCompleted;
    }
    WaitResult internalDeactivate(PixFiber* fiber)
    {
        if (!runController(fiber, controller_->newDeactivateRequest(), u"internalDeactivate",
                           u"failed to deactivate game controller", u"successfully deactivated game controller"))
            return WaitResultFailed;
        // The controller has already cleared every slot, so the indexes are just forgotten and not
        // released one by one.
        masterPiece_ = NoPiece;
        pieces_.clear();
        activated_ = false;
        return WaitResultCompleted;
    }

    enum StepKind
    {
        // The cards are put at the head of the cardset.
        Arrive = 1,
        // The given cards are taken out wherever they lie.
        Leave = 2,
        // The master piece shows the cards in the actor's hand; there is no cardset for this step.
        Carry = 3,
        // As many cards as are dealt are taken from the head.
        LeaveFirst = 4,
    };
    // The state of one piece for a step of an animated move.
    void step(StepKind kind, PixZsStoryKitCardset* c, const std::vector<PixZsStoryKitCard*>& arriving,
              const std::vector<PixZsStoryKitCard*>& leaving, const StringId& m1, const StringId& m2, u32 seq,
              PixZsStoryKitPlayer* actor, const StringId& animation, const WChar* hand)
    {
        GameKitControlledPieceState s;
        s.clearEmotion();
        // Every piece of one move carries the same number, the one read from the master piece
        // before the move was written.
        s.emotionSerial = seq;
        u8 piece = NoPiece;
        if (kind == Carry) {
            piece = masterPiece_;
            s.masterPiece = NoPiece;
            s.emotionTag = animation;
            s.emotionSlot = static_cast<u8>(actor->id() - 1);
            // The looks run from last to first: an empty hand at the end, the carried cards tagged
            // m2, and an empty hand tagged m1. For a one-to-one move those tags are "drop" and
            // "pickup".
            s.numParts = 3;
            s.parts[0].clear();
            s.parts[1] = look(u"<transient>", arriving.size() == 1 ? StoryKitCardsetStyleSingle : StoryKitCardsetStyleStack,
                              actor, arriving, hand);
            s.parts[1].annotation = m2;
            s.parts[2].clear();
            s.parts[2].annotation = m1;
        } else {
            // A cardset that is not shown has no piece, so its step is left out while the rest of
            // the move is still written.
            piece = pieceFor(c);
            if (piece == NoPiece) return;
            s.masterPiece = masterPiece_;
            // The table reports a move before it changes any cardset, so this is the list before
            // the move and the one after it has to be worked out below.
            const std::vector<PixZsStoryKitCard*> current = cardsOf(c->cardList());
            const GameKitControlledPiecePart before = currentLook(c, current);
            std::vector<PixZsStoryKitCard*> after;
            if (kind == Arrive) {
                // Arriving cards go in front, which matters for the single style, where the first
                // card is the face shown: "2s" arriving on "th" shows "2s".
                after = arriving;
                after.insert(after.end(), current.begin(), current.end());
            } else if (kind == Leave) {
                for (PixZsStoryKitCard* card : current)
                    if (std::find(leaving.begin(), leaving.end(), card) == leaving.end()) after.push_back(card);
            } else {
                // The count is capped at the cards present, so the range cannot start past the
                // end. Dealing 20 cards from a stack of 52 leaves 32, and the look goes from
                // "std_sg_dk50" to "std_sg_dk25".
                after.assign(current.begin() + static_cast<std::ptrdiff_t>(std::min(arriving.size(), current.size())),
                             current.end());
            }
            s.parts[0] = currentLook(c, after);
            if (kind == LeaveFirst) {
                // A deal has a look in between: the cardset as it was, tagged m2, then nothing,
                // tagged m1, then what is left in parts[0].
                s.numParts = 3;
                s.parts[1].clear();
                s.parts[1].annotation = m1;
                s.parts[2] = before;
                s.parts[2].annotation = m2;
            } else {
                s.numParts = 2;
                s.parts[1] = before;
                // Arrive callers pass their tag in m1 and leave callers in m2; the other one is
                // null.
                s.parts[1].annotation = kind == Arrive ? m1 : m2;
            }
        }
        if (piece != NoPiece) controller_->pieces()->setPieceState(piece, s);
    }

    PoxStoryKitGamePieceController* controller_;
    PixScheduler* tasks_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    u64 skoid_ = 0;
    u64 gkdoid_ = 0;
    u64 tableoid_ = 0;
    u8 masterPiece_ = NoPiece;
    PixZsStoryKitGameTable* table_ = nullptr;
    // Cardset name and piece index. The master piece is not in here.
    std::vector<std::pair<std::u16string, u8>> pieces_;
    bool activated_ = false;
    bool dirty_ = false;
};

// Turns a move into one state for each piece involved, all following the master piece. Whenever
// the move cannot be animated while activated, dirty_ is set instead, so the result still appears
// when the event ends.
void StoryKitGame3dTranslator::onCardsMoved(PixZsStoryKitGameTable* table, PixZsStoryKitCardsetMove* move)
{
    if (!activated_) {
        ZLOG(sLog, 4,
             u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onCardsMoved: ignoring event because "
             u"I'm not activated (where is my gamekit?)\n",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        return;
    }
    const StringId animation = move->animation();
    if (Text(animation).empty()) {
        ZLOG(sLog, 4,
             u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onCardsMoved: no emotion specified, "
             u"not playing one",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        dirty_ = true;
        return;
    }
    PixZsStoryKitCardset* source = move->cardset();
    PixZsStoryKitPlayer* actor = source->player();
    // A deck without a player of its own is handled by the dealer.
    if (actor == nullptr && Text(source->id()) == u"deck") actor = table->dealer();
    PixZsStoryAv* seated = actor != nullptr ? actor->avatar() : nullptr;
    // avatar() hands over a reference, which is given back at once; from here on the pointer only
    // tells whether the seat is taken.
    if (seated != nullptr) seated->release();
    if (seated == nullptr) {
        ZLOG(sLog, 4,
             u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onCardsMoved: no player appropriate "
             u"for the cardset, not playing an emotion",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        dirty_ = true;
        return;
    }
    // Without a master piece there is no emotion for the others to follow: the move is shown as
    // the sets' looks once the event ends.
    if (masterPiece_ == NoPiece) {
        dirty_ = true;
        return;
    }
    const std::vector<PixZsStoryKitCard*> v = cardsOf(move->cardList());
    const std::vector<PixZsStoryKitCardset*> targets = setsOf(move->cardsetList());
    const int n = static_cast<int>(targets.size());
    // Read once, before any step writes a piece, so that all steps get the same number.
    const u32 seq = controller_->pieces()->pieceSerial(masterPiece_);
    ZLOG(sLog, 4,
         u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onCardsMoved: moveType = %d, numCardsets "
         u"= %d, player = %d, emotion = %s, sequenceNum = %d",
         Ull(skoid_), Ull(tableoid_), Ull(gkdoid_), move->cardsetMoveType(), n, static_cast<int>(actor->id()),
         animation.chars(), static_cast<int>(seq));
    const StringId pickup = GetStringId(u"pickup");
    const StringId drop = GetStringId(u"drop");
    const u32 per = move->numCards();
    // The cards of target k, in the order of the move's card list: with five cards per cardset, k
    // = 1 takes v[5] to v[9]. A short list gives the last targets fewer cards or none.
    auto slice = [&](int k) {
        std::vector<PixZsStoryKitCard*> part;
        for (size_t i = static_cast<size_t>(k) * per; i < static_cast<size_t>(k + 1) * per && i < v.size(); ++i)
            part.push_back(v[i]);
        return part;
    };
    switch (move->cardsetMoveType()) {
    case StoryKitCardsetMoveTypeOneToOne:
        // In all three cases the master piece is written last, after the pieces that name it as
        // their master.
        step(Leave, source, {}, v, StringIdNull, pickup, seq, actor, animation, nullptr);
        for (PixZsStoryKitCardset* t : targets) step(Arrive, t, v, {}, drop, StringIdNull, seq, actor, animation, nullptr);
        step(Carry, nullptr, v, {}, pickup, drop, seq, actor, animation, u"RightFingers2");
        break;
    case StoryKitCardsetMoveTypeOneToMany:
        step(LeaveFirst, source, v, v, drop, pickup, seq, actor, animation, nullptr);
        for (int k = 0; k < n; ++k) {
            PixZsStoryKitPlayer* owner = targets[static_cast<size_t>(k)]->player();
            // Spreads the targets over twelve positions: with four targets the spacing is 3, so
            // player 2 gets "deal6". The division is whole, so five targets are spaced by 2. A
            // cardset without a player uses its place in the list, and with no targets the loop,
            // and so the division, is not reached.
            const int d = (12 / n) * (owner != nullptr ? static_cast<int>(owner->id()) : k + 1);
            step(Arrive, targets[static_cast<size_t>(k)], slice(k), {}, Format(u"deal%d", d), StringIdNull, seq, actor,
                 animation, nullptr);
        }
        step(Carry, nullptr, v, {}, pickup, drop, seq, actor, animation, u"LeftFingers2");
        break;
    case StoryKitCardsetMoveTypeManyToOne:
        // In a gather the move's own cardset receives, so the listed cardsets lose their slices
        // here and source gains all the cards below.
        for (int k = 0; k < n; ++k)
            step(Leave, targets[static_cast<size_t>(k)], {}, slice(k), StringIdNull, pickup, seq, actor, animation, nullptr);
        step(Arrive, source, v, {}, drop, StringIdNull, seq, actor, animation, nullptr);
        step(Carry, nullptr, v, {}, pickup, drop, seq, actor, animation, u"RightFingers2");
        break;
    default:
        ZLOG(sLog, 3,
             u"StoryKitGame3dTranslator[storykit=%llu,gametable=%llu,gamekit=%llu]::onCardsMoved: unknown cardset move "
             u"type, not playing an emotion",
             Ull(skoid_), Ull(tableoid_), Ull(gkdoid_));
        dirty_ = true;
        break;
    }
}

}  // namespace

// The ids, environment and scheduler have to be set before activation. The owner ends the object
// with deleteMe.
PoxStoryKitGamePieceController* NewStoryKitGamePieceController() { return new StoryKitGamePieceController(); }

// Makes its own controller and passes the ids, environment and scheduler on to it. Until it is
// activated, moves reported to it are ignored.
PoxStoryKitGame3dTranslator* NewStoryKitGame3dTranslator() { return new StoryKitGame3dTranslator(); }
