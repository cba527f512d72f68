/*
 * Moves each replicated item between the local fields and its record, and remembers per item
 * whether it has still to be reported or sent. One item number, 0 to 49, indexes both flag arrays,
 * and ItemOf and CodeOf translate between it and the record's item code. A received record enters
 * through apply and is reported by deliverNotifications; a local write enters through flag and
 * leaves through sendPending.
 */
#include "Parts/PartsFrameworkDaspState.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PixDiraAdmin.h"
#include "Tbuf/PoTbuf.h"

namespace {

constexpr u32 kFirstAttachment = 2;
// Attachments are items 2 to 21, defaults 22 to 41 and boosts 42 to 49. More than 20 attachments
// would also run into the codes of the defaults, which start at 70.
constexpr u32 kFirstDef = kFirstAttachment + PartsFrameworkAttachmentCount;
constexpr u32 kFirstBoost = kFirstDef + PartsFrameworkDefCount;

// The item of an item code, or -1.
int ItemOf(u32 code)
{
    if (code == PartsFrameworkCodeScript)
        return 0;
    if (code == PartsFrameworkCodePrevOwner)
        return 1;
    if (code >= PartsFrameworkCodeAttachment && code < PartsFrameworkCodeAttachment + PartsFrameworkAttachmentCount)
        return static_cast<int>(kFirstAttachment + code - PartsFrameworkCodeAttachment);
    if (code >= PartsFrameworkCodeDef && code < PartsFrameworkCodeDef + PartsFrameworkDefCount)
        return static_cast<int>(kFirstDef + code - PartsFrameworkCodeDef);
    if (code >= PartsFrameworkCodeBoost && code < PartsFrameworkCodeBoost + PartsFrameworkBoostCount)
        return static_cast<int>(kFirstBoost + code - PartsFrameworkCodeBoost);
    // The attach, detach and prepare-for-sale codes, 16 to 18, end here too.
    return -1;
}

// Inverse of ItemOf: item 25 is default 3 and gives 70 + 25 - 22 = 73.
u32 CodeOf(u32 item)
{
    if (item == 0)
        return PartsFrameworkCodeScript;
    if (item == 1)
        return PartsFrameworkCodePrevOwner;
    if (item < kFirstDef)
        return PartsFrameworkCodeAttachment + item - kFirstAttachment;
    if (item < kFirstBoost)
        return PartsFrameworkCodeDef + item - kFirstDef;
    return PartsFrameworkCodeBoost + item - kFirstBoost;
}

} // namespace

// The flags go with the values, so a change still waiting to be reported or sent is forgotten.
void PartsFrameworkDaspState::clear()
{
    *this = PartsFrameworkDaspState();
}

void PartsFrameworkDaspState::apply(const PartsFrameworkDasp& r)
{
    // Strips the code base that record adds, which works while the base is a multiple of 256: 512
    // + 73 = 585 gives 73 again.
    const int item = ItemOf(r.code & 0xFF);
    if (item < 0)
        return;
    const u32 i = static_cast<u32>(item);
    if (i == 0)
        script = StringId(r.partsScript.filename);
    else if (i == 1)
        prevOwner = r.prevOwner;
    else if (i < kFirstDef)
        attachments[i - kFirstAttachment] = r.attachment;
    else if (i < kFirstBoost)
        defs[i - kFirstDef] = r.def;
    else
        boosts[i - kFirstBoost] = r.boost.multiplier;
    notify_[i] = true;
    notifyPending_ = true;
}

void PartsFrameworkDaspState::tell(u32 item, PixPartsFrameworkDaspUser* user)
{
    if (item == 0)
        user->scriptChanged();
    else if (item == 1)
        user->prevOwnerChanged();
    else if (item < kFirstDef)
        user->attachmentChanged(item - kFirstAttachment);
    else if (item < kFirstBoost)
        user->defChanged(item - kFirstDef);
    else
        user->boostChanged(item - kFirstBoost);
}

bool PartsFrameworkDaspState::canSend(u32 item, PixPartsFrameworkDaspUser* user)
{
    if (item == 0)
        return user->canSendScript();
    if (item == 1)
        return user->canSendPrevOwner();
    if (item < kFirstDef)
        return user->canSendAttachment(item - kFirstAttachment);
    if (item < kFirstBoost)
        return user->canSendDef(item - kFirstDef);
    return user->canSendBoost(item - kFirstBoost);
}

void PartsFrameworkDaspState::deliverNotifications(PixPartsFrameworkDaspUser* user)
{
    if (!notifyPending_ || user == nullptr)
        return;
    for (u32 i = 0; i < ItemCount; ++i) {
        if (!notify_[i])
            continue;
        notify_[i] = false;
        tell(i, user);
    }
    notifyPending_ = false;
}

// Reads the fields at the time of sending, so several writes to one item before a send go out as
// one record with the last value.
PartsFrameworkDasp PartsFrameworkDaspState::record(u32 item, u32 codeBase) const
{
    PartsFrameworkDasp r{};
    r.code = codeBase + CodeOf(item);
    if (item == 0)
        r.partsScript.filename = StringIdLeaky(StringId::Adopt{}, script.chars());  // lives while the record does
    else if (item == 1)
        r.prevOwner = prevOwner;
    else if (item < kFirstDef)
        r.attachment = attachments[item - kFirstAttachment];
    else if (item < kFirstBoost)
        r.def = defs[item - kFirstDef];
    else
        r.boost.multiplier = boosts[item - kFirstBoost];
    return r;
}

void PartsFrameworkDaspState::sendPending(PiDobDaspSink* sink, PixPartsFrameworkDaspUser* user, u32 codeBase)
{
    if (!sendPending_ || sink == nullptr || user == nullptr)
        return;
    // One refused item keeps sendPending_ set, so the next call tries it again.
    bool heldBack = false;
    for (u32 i = 0; i < ItemCount; ++i) {
        if (!send_[i])
            continue;
        if (!canSend(i, user)) {
            heldBack = true;
            continue;
        }
        send_[i] = false;
        PoTbuf* tbuf = PartsFrameworkDaspMarshal(record(i, codeBase));
        // A buffer the sink turns down is released here; one it accepts is left to it.
        if (tbuf != nullptr && !sink->takeDasp(tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
    }
    if (!heldBack)
        sendPending_ = false;
}

void PartsFrameworkDaspState::flag(u32 item, PixPartsFrameworkDaspUser* user)
{
    // Set before the owner and the host hear of the change, so a send they start finds the item
    // flagged.
    send_[item] = true;
    sendPending_ = true;
    // An item told at once gets no notify mark, so this change is not reported twice. In other
    // modes, or without a user, the mark waits for deliverNotifications.
    if (user != nullptr && user->runMode() == 3) {
        tell(item, user);
        if (PixDiraAdmin* entry = user->diraEntry())
            entry->wakeUp(true, true);
        return;
    }
    notify_[item] = true;
    notifyPending_ = true;
}

void PartsFrameworkDaspState::flagAttachment(u32 index, PixPartsFrameworkDaspUser* user)
{
    // Index 20 would otherwise become item 22, the first default.
    if (index < PartsFrameworkAttachmentCount)
        flag(kFirstAttachment + index, user);
}

void PartsFrameworkDaspState::flagDef(u32 index, PixPartsFrameworkDaspUser* user)
{
    if (index < PartsFrameworkDefCount)
        flag(kFirstDef + index, user);
}

void PartsFrameworkDaspState::flagBoost(u32 index, PixPartsFrameworkDaspUser* user)
{
    // Index 8 would be item 50, one past the end of the flag arrays.
    if (index < PartsFrameworkBoostCount)
        flag(kFirstBoost + index, user);
}
