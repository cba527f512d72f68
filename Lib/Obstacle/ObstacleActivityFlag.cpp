// The obstacle as an activity flag: its label from the first text slots, and on the source of
// truth the assistant that counts, checks and ends the flag, the watch on its host (whose name
// the flag shows) and the requests of avatars to end it.
#include "Obstacle/Obstacle.h"

#include "ActivityFlag/PoxActivityFlagAssistant.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/ObstacleTexts.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

#include <cstring>

namespace {

constexpr u64 kSystemDoid = 1;
constexpr size_t kLabelLength = 180;
constexpr u32 kHostNameSlot = 5;
// Privileges 0 and 1 may end any activity flag.
constexpr u32 kEndAnyFlagPrivileges = 3;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

const WChar* TextOf(const StringIdLeaky& s)
{
    return s.chars() != nullptr ? s.chars() : u"";
}

void Cancel(PixRequest** request)
{
    if (PixRequest* r = *request) {
        *request = nullptr;
        r->cancelRequest();
    }
}

}  // namespace

void Obstacle::digestActivityFlag()
{
    const ObstacleDaspActivityFlag& f = warehouse_.activityFlag;
    const bool hostChanged = f.hostDoid != flagHostDoid_;
    flagHostDoid_ = f.hostDoid;
    if (f.startTime == 0) {
        releaseActivityFlag();
        return;
    }
    if (isSob()) {
        if (flagAssistant_ == nullptr) {
            flagAssistant_ = NewActivityFlagAssistant();
            flagAssistant_->setActivityFlag(&activityFlag_);
            flagAssistant_->setEnvironment(environment_);
            // It runs while the obstacle does.
            if (started_)
                flagAssistant_->setRunMode(RunModeOperating);
        }
        if (hostChanged)
            flagAssistant_->refreshHostListing();
    }
    // The label: text slots 0, 1 and 2 joined, each one that is set, at most 180 characters.
    size_t n = 0;
    for (int i = 0; i < 3; ++i) {
        if (!warehouse_.textSlotPresent[i])
            continue;
        for (const WChar* s = TextOf(warehouse_.textSlot[i].text); *s != 0 && n < kLabelLength; ++s)
            label_[n++] = *s;
    }
    // A cut between the halves of a surrogate pair leaves the whole character out.
    if (n == kLabelLength && label_[n - 1] >= 0xD800 && label_[n - 1] <= 0xDBFF)
        --n;
    label_[n] = 0;
    if (isSob() && hostChanged)
        watchFlagHost(f.hostDoid);
}

void Obstacle::releaseActivityFlag()
{
    flagHostDoid_ = 0;
    label_[0] = 0;
    Cancel(&flagHostWatch_);
    Cancel(&flagPrivilege_);
    if (PoxActivityFlagAssistant* a = flagAssistant_) {
        flagAssistant_ = nullptr;
        a->setRunMode(RunModeFrozen);
        a->deleteMe();
    }
}

void Obstacle::watchFlagHost(u64 host)
{
    Cancel(&flagHostWatch_);
    PixAvatarDirectory* directory = cvp1_ != nullptr ? cvp1_->avatarDirectory() : nullptr;
    if (directory == nullptr || host == 0)
        return;
    flagHostWatch_ = directory->asynchronousGetName(host, &flagHostWatchUser_);
    if (flagHostWatch_ != nullptr)
        flagHostWatch_->startRequest();
}

// The host's name becomes the flag's text slot 5 on its source of truth.
void Obstacle::FlagHostWatch::nameAndDoidResponse(PixRequest* request, const WChar* name, u64)
{
    FidInnerScope inside(o_);
    // The request ends with its answer.
    if (request == o_->flagHostWatch_)
        o_->flagHostWatch_ = nullptr;
    if (!o_->isSob() || o_->warehouse_.activityFlag.startTime == 0)
        return;
    o_->warehouse_.textSlot[kHostNameSlot].text = StringIdToStringIdLeaky(GetStringId(name != nullptr ? name : u""));
    o_->warehouse_.postTextSlot(&o_->tableUser_, kHostNameSlot, 1);
}

void Obstacle::endActivityFlagMsg(u64 sender)
{
    if (!isSob() || warehouse_.activityFlag.startTime == 0 || sender == 0)
        return;
    if (sender == warehouse_.activityFlag.hostDoid) {
        if (flagAssistant_ != nullptr)
            flagAssistant_->deleteActivityFlag();
        else
            ObstacleLog(3, u"Obstacle %llu: activity flag end asked before the flag was digested\n", Ull(doid_));
        return;
    }
    // Anyone else needs privilege 0 or 1, which the privilege service tells.
    Cancel(&flagPrivilege_);
    PoxAvManClientFactory* factory = requestFactory();
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(&flagPrivilegeUser_);
    c->setAvManDoid(sender);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"AvPriv");
    c->setCommand(u"getpriv");
    c->httpQuery()->setNumericValue(u"doid", sender, true);
    flagPrivilegeAsker_ = sender;
    flagPrivilege_ = c->avManClientRequest();
    flagPrivilege_->startRequest();
}

void Obstacle::FlagPrivilegeUser::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidInnerScope inside(o_);
    if (request != o_->flagPrivilege_)
        return;
    o_->flagPrivilege_ = nullptr;
    o_->flagPrivilegeAnswered(root);
}

void Obstacle::FlagPrivilegeUser::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    FidInnerScope inside(o_);
    if (request != o_->flagPrivilege_)
        return;
    o_->flagPrivilege_ = nullptr;
    ObstacleLog(3, u"Obstacle %llu: privileges of %llu to end the activity flag not known: %s\n", Ull(o_->doid_),
                Ull(o_->flagPrivilegeAsker_), text != nullptr ? text : u"");
}

void Obstacle::flagPrivilegeAnswered(PoXmlElement* root)
{
    u8 bytes[8];
    if (root == nullptr || !root->searchTreeForFixedSizeBinaryValue(u"avprivbtst", bytes, 8, -1)) {
        ObstacleLog(3, u"Obstacle %llu: no privileges of %llu in the answer; the activity flag stays\n", Ull(doid_),
                    Ull(flagPrivilegeAsker_));
        return;
    }
    AvPrivBits bits;
    std::memcpy(bits.words, bytes, sizeof bits.words);
    if ((bits.words[0] & kEndAnyFlagPrivileges) == 0) {
        ObstacleLog(3, u"Obstacle %llu: %llu may not end the activity flag\n", Ull(doid_), Ull(flagPrivilegeAsker_));
        return;
    }
    if (warehouse_.activityFlag.startTime != 0 && flagAssistant_ != nullptr)
        flagAssistant_->deleteActivityFlag();
}
