#include "GameKit/GamePieceControllerProxy.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/GameKitLog.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKit/PixGamePiece.h"
#include "OidpropCommon/OidpropCommon.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

static LogFacilityHandle sLog(u"GameKit");

namespace {

const WChar* Text(const StringId& s)
{
    return s.isNull() ? u"" : s.chars();
}

// A state node's name as a piece index: a decimal number below 20.
bool PieceIndexOfName(const StringId& name, u32* index)
{
    if (name.isNull())
        return false;
    const WChar* c = name.chars();
    if (*c < u'0' || *c > u'9')
        return false;
    u32 n = 0;
    for (; *c >= u'0' && *c <= u'9'; ++c) {
        n = n * 10 + static_cast<u32>(*c - u'0');
        if (n >= GamePieceControllerPieces)
            return false;
    }
    if (*c != 0)
        return false;
    *index = n;
    return true;
}

constexpr u8 kNoPart = 255;
constexpr u8 kNoSlot = 255;
constexpr u32 kNoEmotion = 0xFFFFFFFFu;

}  // namespace

bool GamePieceControllerAnim::hasAnnotation(const StringId& name) const
{
    for (u32 i = 0; i < numAnnotations; ++i)
        if (annotations[i] == name)
            return true;
    return false;
}

int GamePieceControllerPieceTramp::computePosOri(s64, Triple* position, Triple* velocity, FastOri* orientation,
                                                 Triple* spin)
{
    return proxy->computePosOri(*this, position, velocity, orientation, spin);
}

GamePieceControllerProxy* NewGamePieceControllerProxy()
{
    return ZAMTA_NEW(GamePieceControllerProxy)();
}

GamePieceControllerProxy::GamePieceControllerProxy()
{
    for (u32 i = 0; i < GamePieceControllerPieces; ++i) {
        pieceTramps_[i].proxy = this;
        pieceTramps_[i].index = static_cast<u8>(i);
    }
}

GamePieceControllerProxy::~GamePieceControllerProxy()
{
    if (runMode() == RunModeOperating)
        stopOperating();
}

void GamePieceControllerProxy::reinitialise()
{
    controller_ = nullptr;
    kit_ = nullptr;
    oidprops_ = nullptr;
    piecesSubtree_ = StringIdNull;
    controllerPoid_ = 0;
    homePiece_ = nullptr;
    homeComponent_ = 0;
    causality_ = nullptr;
    locatorInvalid_ = false;
    homePieceChanged_ = false;
    for (GamePieceControllerPieceTramp& t : pieceTramps_) {
        t.active = false;
        t.piece = nullptr;
        t.anim = nullptr;
        t.needsUpdate = false;
        t.stateVersion = 0;
        t.currentPart = 0;
    }
}

bool GamePieceControllerProxy::isClob()
{
    return kit_ && kit_->diraType() == GameKitClob;
}

u64 GamePieceControllerProxy::kitDoid()
{
    return controller_ ? controller_->man->kit()->controllerKitDoid() : 0;
}

void GamePieceControllerProxy::startOperating()
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::startOperating()", GameKitUll(kitDoid()),
         GameKitUll(controllerPoid_));
    subscribe();
}

void GamePieceControllerProxy::subscribe()
{
    u64 oid = 0;
    StringId name;
    if (!OidpropSplitLocatorIntoOidAndName(piecesSubtree_, &oid, &name)) {
        locatorInvalid_ = true;
        ZLOG(sLog, 3,
             u"GamePieceControllerProxy::startOperating: invalid oidprop locator '%s', cannot subscribe to controlled "
             u"piece state subtree for poid %llu!",
             Text(piecesSubtree_), GameKitUll(controllerPoid_));
        return;
    }
    PixTaskRequestAdapter* adapter = causality_ ? GetAutoCausalityTaskRequestAdapter(causality_) : nullptr;
    if (subtree_ || request_ || !oidprops_)
        return;
    received_ = nullptr;
    PixTaskRequest* request = isClob() ? oidprops_->newGetSubtreeRequest(oid, name, StringIdNull, &received_)
                                       : oidprops_->newGetOrMakeSubtreeRequest(oid, name, StringIdNull, &received_);
    if (!request)
        return;
    if (adapter)
        request = adapter->adaptTaskRequest(request);
    request_ = request;
    request->setRequester(this);
    request->startRequest();
}

void GamePieceControllerProxy::stopOperating()
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::stopOperating()", GameKitUll(kitDoid()),
         GameKitUll(controllerPoid_));
    if (homePiece_)
        homePiece_->setEmotionListener(nullptr);
    for (u32 i = 0; i < GamePieceControllerPieces; ++i)
        if (pieceTramps_[i].active)
            destroyPiece(i);
    for (GamePieceControllerPieceTramp& t : pieceTramps_)
        t.anim = nullptr;
    anims_.clear();
    if (PixTaskRequest* pending = request_) {
        request_ = nullptr;
        pending->cancelRequest();
    }
    if (PixOidpropSubtree* subtree = subtree_) {
        subtree_ = nullptr;
        subtree->removeUser(subscription_);
        subscription_ = nullptr;
        subtree->release();
    }
}

void GamePieceControllerProxy::onRequestComplete()
{
    FidInnerScope inProxy(this);
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onRequestComplete", GameKitUll(kitDoid()),
         GameKitUll(controllerPoid_));
    request_ = nullptr;
    subtree_ = received_;
    received_ = nullptr;
    if (!subtree_)
        return;
    subscription_ = subtree_->addUser(this);
    PixOidpropNode* root = subtree_->rootNode();
    if (!root)
        return;
    std::vector<StringId> names;
    const u32 n = root->numChildren();
    for (u32 i = 0; i < n; ++i) {
        StringId name;
        if (root->getChild(i, &name, nullptr))
            names.push_back(name);
    }
    for (const StringId& name : names) {
        u32 index = 0;
        if (PieceIndexOfName(name, &index))
            createPiece(index);
        else
            ZLOG(sLog, 3,
                 u"GamePieceControllerProxy::onRequestComplete: controlled game piece state subtree for %llu contains "
                 u"invalid game piece id '%s', not configuring",
                 GameKitUll(controllerPoid_), Text(name));
    }
}

void GamePieceControllerProxy::onRequestError(int code, const WChar* text)
{
    FidInnerScope inProxy(this);
    ZLOG(sLog, 3,
         u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onRequestError: could not get controlled game piece state "
         u"subtree! Error code: %d, message: %s",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), code, text ? text : u"");
    request_ = nullptr;
    received_ = nullptr;
}

void GamePieceControllerProxy::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node)
{
    FidInnerScope inProxy(this);
    if (!node)
        return;
    const StringId name = node->nameRelativeToSubtree();
    const StringId value = node->value();
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onNodeValueChanged: nodeName = '%s', nodeValue = '%s'",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), Text(name), Text(value));
    u32 index = 0;
    if (!PieceIndexOfName(name, &index)) {
        ZLOG(sLog, 3,
             u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onNodeValueChanged: nodeName = '%s', nodeValue = '%s', name "
             u"does not designate a valid game piece controller, not configuring",
             GameKitUll(kitDoid()), GameKitUll(controllerPoid_), Text(name), Text(value));
        return;
    }
    GamePieceControllerPieceTramp& tramp = pieceTramps_[index];
    if (OidpropNodeIsCleared(node)) {
        if (tramp.active)
            destroyPiece(index);
        return;
    }
    if (tramp.active) {
        ZLOG(sLog, 5,
             u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onNodeValueChanged: nodeName = '%s', nodeValue = '%s', "
             u"updating existing piece %d",
             GameKitUll(kitDoid()), GameKitUll(controllerPoid_), Text(name), Text(value), static_cast<int>(index));
        readPieceState(index, false);
        tramp.currentPart = kNoPart;
        if (tramp.anim)
            advancePart(tramp.anim, tramp);
        if (tramp.currentPart == kNoPart)
            tramp.currentPart = 0;
        updatePiece(index);
        return;
    }
    ZLOG(sLog, 5,
         u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onNodeValueChanged: nodeName = '%s', nodeValue = '%s', piece %d "
         u"does not exist, creating",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), Text(name), Text(value), static_cast<int>(index));
    createPiece(index);
}

void GamePieceControllerProxy::onSubtreeReleased(PixOidpropSubtree*)
{
    FidInnerScope inProxy(this);
    ZLOG(sLog, 3, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onSubtreeReleased: we don't expect this call!",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_));
    subtree_ = nullptr;
    subscription_ = nullptr;
}

void GamePieceControllerProxy::createPiece(u32 index)
{
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    t.active = true;
    t.piece = nullptr;
    t.currentPart = 0;
    t.anim = nullptr;
    t.stateVersion = 0;
    t.state.numParts = 0;
    t.state.clearEmotion();
    readPieceState(index, true);
    if (controller_)
        controller_->requestControlledPiece(index);
}

void GamePieceControllerProxy::destroyPiece(u32 index)
{
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    detachAnim(t);
    if (t.piece) {
        if (controller_)
            controller_->setControlledPieceClass(index, StringIdNull);
        t.piece->setPositionProvider(nullptr);
    }
    t.active = false;
    t.piece = nullptr;
    if (controller_)
        controller_->releaseControlledPiece(index);
}

GamePieceControllerAnim* GamePieceControllerProxy::animEntry(u32 serial, u8 owner)
{
    std::unique_ptr<GamePieceControllerAnim>& entry = anims_[AnimKey(serial, owner)];
    if (!entry) {
        entry = std::make_unique<GamePieceControllerAnim>();
        entry->ownerIndex = owner;
    }
    return entry.get();
}

void GamePieceControllerProxy::removeAnim(GamePieceControllerAnim* anim)
{
    for (auto it = anims_.begin(); it != anims_.end(); ++it)
        if (it->second.get() == anim) {
            for (GamePieceControllerPieceTramp& t : pieceTramps_)
                if (t.anim == anim)
                    t.anim = nullptr;
            anims_.erase(it);
            return;
        }
}

void GamePieceControllerProxy::readPieceState(u32 index, bool isNew)
{
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    detachAnim(t);
    const bool settled = isClob() ? isNew : true;
    PixOidpropNode* root = subtree_ ? subtree_->rootNode() : nullptr;
    const std::string digits = std::to_string(index);
    PixOidpropNode* node = root ? root->child(GetStringId(std::u16string(digits.begin(), digits.end()).c_str())) : nullptr;
    const StringId value = node ? node->value() : StringIdNull;
    GameKitReadControlledPieceState(&t.state, Text(value));
    t.needsUpdate = true;
    t.stateVersion = node ? node->version() : 0;
    const GameKitControlledPieceState& s = t.state;
    const u8 lastPart = s.numParts > 0 ? static_cast<u8>(s.numParts - 1) : 0;
    // A master of 20 or more names no piece: such a state has no master.
    const u8 master = s.masterPiece < GamePieceControllerPieces ? s.masterPiece : 255;
    if (s.emotionSerial != kNoEmotion && master == 255) {
        t.currentPart = settled ? 0 : lastPart;
        GamePieceControllerAnim* anim = animEntry(s.emotionSerial, static_cast<u8>(index));
        anim->emotionTag = s.emotionTag;
        anim->slot = s.emotionSlot;
        anim->started = settled;
        anim->stopped = settled;
        t.anim = anim;
        return;
    }
    if (s.emotionSerial != kNoEmotion && !settled) {
        const GamePieceControllerPieceTramp& m = pieceTramps_[master];
        if (m.stateVersion == 0 || m.stateVersion <= t.stateVersion) {
            t.currentPart = lastPart;
            t.anim = animEntry(s.emotionSerial, master);
            return;
        }
    }
    t.currentPart = 0;
}

void GamePieceControllerProxy::detachAnim(GamePieceControllerPieceTramp& t)
{
    GamePieceControllerAnim* anim = t.anim;
    if (!anim)
        return;
    if (anim->ownerIndex == t.index) {
        if (!anim->stopped) {
            anim->stopped = true;
            anim->needsReevaluation = true;
            reevaluateAnim(anim);
        }
        removeAnim(anim);
    }
    t.anim = nullptr;
}

bool GamePieceControllerProxy::advancePart(GamePieceControllerAnim* anim, GamePieceControllerPieceTramp& t)
{
    if (!anim)
        return false;
    const u8 lastPart = t.state.numParts > 0 ? static_cast<u8>(t.state.numParts - 1) : 0;
    u8 part = 0;
    if (anim->stopped) {
        part = 0;
    } else if (!anim->started) {
        part = lastPart;
    } else {
        if (t.currentPart == kNoPart || t.currentPart >= GameKitControlledPieceMaxParts ||
            !anim->hasAnnotation(t.state.parts[t.currentPart].annotation) || t.currentPart == 0)
            return false;
        part = static_cast<u8>(t.currentPart - 1);
    }
    if (part == t.currentPart)
        return false;
    t.currentPart = part;
    if (part == 0 && anim->ownerIndex != t.index)
        t.anim = nullptr;
    t.needsUpdate = true;
    return true;
}

void GamePieceControllerProxy::reevaluateAnim(GamePieceControllerAnim* anim)
{
    for (u32 i = 0; i < GamePieceControllerPieces; ++i) {
        GamePieceControllerPieceTramp& t = pieceTramps_[i];
        if (t.anim == anim && advancePart(anim, t))
            updatePiece(i);
    }
    anim->needsReevaluation = false;
}

void GamePieceControllerProxy::updatePiece(u32 index)
{
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    if (!t.needsUpdate)
        return;
    t.needsUpdate = false;
    if (!t.piece)
        return;
    if (!homePiece_) {
        if (controller_)
            controller_->setControlledPieceClass(index, StringIdNull);
        return;
    }
    const u8 partIndex = t.currentPart < GameKitControlledPieceMaxParts ? t.currentPart : 0;
    const GameKitControlledPiecePart& part = t.state.parts[partIndex];
    StringId pieceClass;
    if (part.slot == kNoSlot) {
        Triple position(0, 0, 0);
        FastOri orientation = FastOri::identity();
        if (homePiece_->isHeld()) {
            pieceClass = StringIdNull;
        } else if (part.node.isNull()) {
            if (homePiece_->posOri(&position, &orientation) == 0) {
                t.piece->setPosOri(position, orientation);
                pieceClass = part.classId;
            }
        } else if (kit_ && kit_->pieceAnchorPosOri(static_cast<u8>(homeComponent_), Text(part.node), &position,
                                                   &orientation) == 0) {
            t.piece->setPosOri(position, orientation);
            pieceClass = part.classId;
        }
    } else {
        pieceClass = part.classId;
    }
    if (controller_)
        controller_->setControlledPieceClass(index, pieceClass);
    t.piece->setDynamicSurface(part.dynamicSurface);
    if (part.slot != kNoSlot)
        t.piece->setPositionProvider(&t);
    GamePieceControllerAnim* anim = t.anim;
    if (anim && anim->ownerIndex == t.index && !anim->started) {
        anim->started = true;
        PixControlledPieceExperience* experience = homePiece_->experience();
        if (!experience) {
            ZLOG(sLog, 5,
                 u"GameKit[%llu]::GamePieceControllerProxy[%llu]::updatePiece: index = %d, skipping emotion '%s' on slot "
                 u"%d because no experience present",
                 GameKitUll(kitDoid()), GameKitUll(controllerPoid_), static_cast<int>(index), Text(anim->emotionTag),
                 static_cast<int>(anim->slot));
            anim->stopped = true;
            anim->needsReevaluation = true;
        } else {
            anim->requestId = static_cast<s32>(230 + index);
            experience->playEmotion(anim->slot, static_cast<u8>(anim->requestId), Text(anim->emotionTag), 0, 0, 0, 45, 0,
                                    600, 0, 600, 1.0f, 1.0f, false);
        }
    }
}

int GamePieceControllerProxy::computePosOri(GamePieceControllerPieceTramp& t, Triple* position, Triple* velocity,
                                            FastOri* orientation, Triple* spin)
{
    if (velocity)
        *velocity = Triple(0, 0, 0);
    if (spin)
        *spin = Triple(0, 0, 0);
    PixControlledPieceExperience* experience = homePiece_ ? homePiece_->experience() : nullptr;
    if (!experience)
        return 1;
    const u8 partIndex = t.currentPart < GameKitControlledPieceMaxParts ? t.currentPart : 0;
    const GameKitControlledPiecePart& part = t.state.parts[partIndex];
    Triple nodePosition(0, 0, 0);
    FastOri nodeOrientation = FastOri::identity();
    if (!experience->avatarNodePosOri(part.slot, Text(part.node), &nodePosition, &nodeOrientation))
        return 1;
    Triple offset(0, 0, 0);
    FastOri hotspotOrientation = FastOri::identity();
    bool found = false;
    if (t.piece) {
        const std::u16string node = Text(part.node);
        const StringId looks = experience->avatarLooksName(part.slot);
        if (!looks.isNull() && Text(looks)[0] != 0) {
            std::u16string name = u"h_" + node + u"_" + Text(looks);
            if (name.size() > 31)
                name.resize(31);
            found = t.piece->hotspot(name.c_str(), &offset, &hotspotOrientation);
        }
        if (!found) {
            std::u16string name = u"h_" + node;
            if (name.size() > 31)
                name.resize(31);
            found = t.piece->hotspot(name.c_str(), &offset, &hotspotOrientation);
        }
        if (!found)
            found = t.piece->hotspot(u"h_Default", &offset, &hotspotOrientation);
    }
    if (!found) {
        offset = Triple(0, 0, 0);
        hotspotOrientation = FastOri::identity();
    }
    FastOri inverse = hotspotOrientation;
    inverse.invert();
    FastOri result;
    FastOri::apply(inverse, nodeOrientation, &result);
    Triple turned(0, 0, 0);
    FastOri::apply(offset, result, &turned);
    if (orientation)
        *orientation = result;
    if (position)
        *position = TripleDifference(nodePosition, turned);
    return 0;
}

void GamePieceControllerProxy::onHomePieceAvailable(PixGamePiece* piece, u32 componentId)
{
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onHomePieceAvailable: piece = 0x%08x, componentId = %d",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), static_cast<u32>(reinterpret_cast<uintptr_t>(piece)),
         static_cast<int>(componentId));
    homePiece_ = piece;
    homeComponent_ = componentId;
    if (piece)
        piece->setEmotionListener(this);
    homePieceChanged_ = true;
}

void GamePieceControllerProxy::onHomePieceUnavailable()
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onHomePieceUnavailable", GameKitUll(kitDoid()),
         GameKitUll(controllerPoid_));
    homePiece_ = nullptr;
    homeComponent_ = 0;
    homePieceChanged_ = true;
}

void GamePieceControllerProxy::onHomePieceConfigChanged()
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onHomePieceConfigChanged", GameKitUll(kitDoid()),
         GameKitUll(controllerPoid_));
    homePieceChanged_ = true;
}

void GamePieceControllerProxy::onControlledPieceAvailable(u32 index, PixGamePiece* piece, u32 componentId)
{
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onControlledPieceAvailable: index = %d, piece = 0x%08x, "
         u"componentId = %d",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), static_cast<int>(index),
         static_cast<u32>(reinterpret_cast<uintptr_t>(piece)), static_cast<int>(componentId));
    if (index >= GamePieceControllerPieces)
        return;
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    t.piece = piece;
    t.needsUpdate = true;
    if (t.anim)
        advancePart(t.anim, t);
    updatePiece(index);
}

void GamePieceControllerProxy::onControlledPieceUnavailable(u32 index)
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerProxy[%llu]::onControlledPieceUnavailable: index = %d",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), static_cast<int>(index));
    if (index >= GamePieceControllerPieces)
        return;
    GamePieceControllerPieceTramp& t = pieceTramps_[index];
    if (t.active && t.piece) {
        t.piece->setPositionProvider(nullptr);
        t.piece = nullptr;
    }
}

GamePieceControllerAnim* GamePieceControllerProxy::findAnim(u32 slot, s32 requestId)
{
    for (auto& entry : anims_)
        if (entry.second->slot == slot && entry.second->requestId == requestId)
            return entry.second.get();
    return nullptr;
}

void GamePieceControllerProxy::onEmotionAnnotation(u32 slot, s32 requestId, const WChar* annotation)
{
    FidInnerScope inProxy(this);
    GamePieceControllerAnim* anim = findAnim(slot, requestId);
    if (!anim)
        return;
    const StringId name = GetStringId(annotation ? annotation : u"");
    if (anim->hasAnnotation(name))
        return;
    if (anim->numAnnotations < GamePieceControllerMaxAnnotations) {
        anim->annotations[anim->numAnnotations++] = name;
        anim->needsReevaluation = true;
        return;
    }
    ZLOG(sLog, 2,
         u"tag=b739a388 GameKit[%llu]::GamePieceControllerProxy[%llu]::setHasReachedAnnotation: emotion '%s' reached "
         u"annotation '%s' but has more than the maximum allowed annotations per emotion (%d), not triggering piece "
         u"state change until end of emotion",
         GameKitUll(kitDoid()), GameKitUll(controllerPoid_), Text(anim->emotionTag), Text(name),
         static_cast<int>(GamePieceControllerMaxAnnotations));
}

void GamePieceControllerProxy::onEmotionStopped(u32 slot, s32 requestId)
{
    FidInnerScope inProxy(this);
    if (GamePieceControllerAnim* anim = findAnim(slot, requestId)) {
        anim->stopped = true;
        anim->needsReevaluation = true;
    }
}

void GamePieceControllerProxy::step()
{
    if (!subtree_ && !request_ && !locatorInvalid_ && !piecesSubtree_.isNull())
        subscribe();
    std::vector<GamePieceControllerAnim*> due;
    for (auto& entry : anims_)
        if (entry.second->needsReevaluation)
            due.push_back(entry.second.get());
    for (GamePieceControllerAnim* anim : due)
        reevaluateAnim(anim);
    if (homePieceChanged_) {
        homePieceChanged_ = false;
        for (u32 i = 0; i < GamePieceControllerPieces; ++i)
            if (pieceTramps_[i].active) {
                pieceTramps_[i].needsUpdate = true;
                updatePiece(i);
            }
    }
}
