// The replicated items of a parts framework (the parts script name, the previous owner, 20
// installed parts, 20 default parts, 8 boosts), each with a flag for a change still to report to
// the owner and one for a change still to send.
#pragma once

#include "Parts/PartsFrameworkDasp.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiDobDaspSink;
class PixDiraAdmin;

constexpr u32 PartsFrameworkAttachmentCount = 20;
constexpr u32 PartsFrameworkDefCount = 20;
constexpr u32 PartsFrameworkBoostCount = 8;

// Item codes (the lowest byte of a record's code).
constexpr u32 PartsFrameworkCodeScript = 40;
constexpr u32 PartsFrameworkCodePrevOwner = 41;
constexpr u32 PartsFrameworkCodeAttachment = 50;
constexpr u32 PartsFrameworkCodeDef = 70;
constexpr u32 PartsFrameworkCodeBoost = 90;
constexpr u32 PartsFrameworkCodeAttach = 16;
constexpr u32 PartsFrameworkCodeDetach = 17;
constexpr u32 PartsFrameworkCodePrepareForSale = 18;

// The owner of the state: told of changes, asked whether an item may go out now.
class PixPartsFrameworkDaspUser
{
public:
    virtual void scriptChanged() = 0;
    virtual bool canSendScript() = 0;
    virtual void prevOwnerChanged() = 0;
    virtual bool canSendPrevOwner() = 0;
    virtual void attachmentChanged(u32 index) = 0;
    virtual bool canSendAttachment(u32 index) = 0;
    virtual void defChanged(u32 index) = 0;
    virtual bool canSendDef(u32 index) = 0;
    virtual void boostChanged(u32 index) = 0;
    virtual bool canSendBoost(u32 index) = 0;
    virtual int runMode() = 0;
    // The owner's entry in the object host (asked to send after a change while operating), or null.
    virtual PixDiraAdmin* diraEntry() = 0;

protected:
    ~PixPartsFrameworkDaspUser() = default;
};

class PartsFrameworkDaspState
{
public:
    // The empty state.
    void clear();
    // Stores a received item (by the code's lowest byte) and marks it to be reported; received
    // items are not sent again. Codes of no item change nothing.
    void apply(const PartsFrameworkDasp& record);
    // Reports every marked item, in item order.
    void deliverNotifications(PixPartsFrameworkDaspUser* user);
    // Sends every item flagged for sending whose can-send answers true, with code base + item
    // code; the others stay flagged. Nothing without a sink.
    void sendPending(PiDobDaspSink* sink, PixPartsFrameworkDaspUser* user, u32 codeBase);

    // Called after the owner wrote an item: flags it for sending; while the owner is Operating it
    // is told at once and the host asked to send, otherwise it is reported at the next delivery.
    void flagScript(PixPartsFrameworkDaspUser* user) { flag(0, user); }
    void flagPrevOwner(PixPartsFrameworkDaspUser* user) { flag(1, user); }
    void flagAttachment(u32 index, PixPartsFrameworkDaspUser* user);
    void flagDef(u32 index, PixPartsFrameworkDaspUser* user);
    void flagBoost(u32 index, PixPartsFrameworkDaspUser* user);

    bool notifyPending() const { return notifyPending_; }
    bool isSendPending() const { return sendPending_; }

    StringId script;
    u64 prevOwner = 0;
    PartsFrameworkAttachment attachments[PartsFrameworkAttachmentCount] = {};
    PartsFrameworkDef defs[PartsFrameworkDefCount] = {};
    double boosts[PartsFrameworkBoostCount] = {};

private:
    // Items in order: the script name, the previous owner, the attachments, the defaults, the boosts.
    static constexpr u32 ItemCount = 2 + PartsFrameworkAttachmentCount + PartsFrameworkDefCount + PartsFrameworkBoostCount;
    void flag(u32 item, PixPartsFrameworkDaspUser* user);
    static void tell(u32 item, PixPartsFrameworkDaspUser* user);
    static bool canSend(u32 item, PixPartsFrameworkDaspUser* user);
    PartsFrameworkDasp record(u32 item, u32 codeBase) const;

    bool notify_[ItemCount] = {};
    bool send_[ItemCount] = {};
    bool notifyPending_ = false;
    bool sendPending_ = false;
};
