/*
 * Keeps one block of marshalled bytes per index and moves it between an owner's live data and the
 * wire. On the way out, a format string set for an index yields a marshaller, a redigest request
 * packs the live data into the block, and the send pass hands pending blocks to the user object.
 * On the way in, received bytes are stored first and unpacked into live data by a later digest
 * pass. Helper-wide pending flags let the send and receive passes return early, while per-block
 * flags pick the entries to handle. The user object must be bound before blocks are described,
 * sent, received or digested.
 */
#include "GameKit/GameKitOpaqueDataWarehouse.h"

#include "Dob/DobFunctions.h"
#include "Dob/MarshalCodecs.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/MarshalHelper.h"
#include "GameKit/GameKitLog.h"
#include "Math/Triple.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"GameKit");

namespace {

// Member code k of each kind and whether its wire index starts at 16.
constexpr u32 kMemberCodes[GameKitWarehouseKinds] = {145, 147, 146, 148, 128, 129, 149, 150};
// Added to a slot number when sending and subtracted when receiving, so both directions must use
// this same table. With base 16, slot 2 travels as wire index 18; with base 0 it stays 2.
constexpr u32 kIndexBases[GameKitWarehouseKinds] = {16, 16, 16, 16, 0, 0, 16, 16};
constexpr u32 kRedigestDelay = 60;

const Triple kOrigin(0.0, 0.0, 0.0);

}  // namespace

GameKitOpaqueDataWarehouseHelper::GameKitOpaqueDataWarehouseHelper(GameKitWarehouseKind kind, const WChar* memberName)
    : kind_(kind), memberName_(memberName)
{
}

GameKitOpaqueDataWarehouseHelper::~GameKitOpaqueDataWarehouseHelper()
{
    // Destroying a slot nulls it without shrinking the vector, so the size stays steady during
    // this loop.
    for (u32 i = 0; i < warehouses_.size(); ++i)
        destroyWarehouse(i);
}

// The element count is the upper bound that setWarehouseDesc and receiveDataDasp check before they
// may grow the vector.
void GameKitOpaqueDataWarehouseHelper::bind(PixGameKitWarehouseUser* user, u32 elements)
{
    user_ = user;
    elements_ = elements;
}

u32 GameKitOpaqueDataWarehouseHelper::memberCode() const
{
    return kMemberCodes[kind_];
}

u32 GameKitOpaqueDataWarehouseHelper::indexBase() const
{
    return kIndexBases[kind_];
}

const WChar* GameKitOpaqueDataWarehouseHelper::role() const
{
    return user_->warehouseIsSob() ? u"SOB" : u"CLOB";
}

// Null covers both an index past the end and a slot that was never filled, so callers need just
// one test.
GameKitOpaqueDataWarehouse* GameKitOpaqueDataWarehouseHelper::find(u32 index) const
{
    return index < warehouses_.size() ? warehouses_[index] : nullptr;
}

const GameKitOpaqueDataWarehouse* GameKitOpaqueDataWarehouseHelper::warehouse(u32 index) const
{
    return find(index);
}

GameKitOpaqueDataWarehouse* GameKitOpaqueDataWarehouseHelper::getOrCreate(u32 index)
{
    if (GameKitOpaqueDataWarehouse* w = find(index))
        return w;
    // Growing fills the gap with nulls: asking for index 5 in an empty vector gives six slots,
    // with 0 to 4 null. This is why the loops over the vector test each pointer.
    if (index >= warehouses_.size())
        warehouses_.resize(index + 1, nullptr);
    warehouses_[index] = ZAMTA_NEW(GameKitOpaqueDataWarehouse);
    ZLOG(sLog, 5, u"GameKit %llu created new opaque data warehouse, index = %d\n", GameKitUll(user_->warehouseDoid()),
         static_cast<int>(index));
    return warehouses_[index];
}

// True for the three Glu runtime kinds on the non-SOB side. There a redigest reads the stored
// block back into live data after a delay instead of packing live data into the block.
bool GameKitOpaqueDataWarehouseHelper::cloneRereads() const
{
    return !user_->warehouseIsSob() && (kind_ == GameKitWarehouseGluRuntime || kind_ == GameKitWarehouseGluPieceRuntime ||
                                        kind_ == GameKitWarehouseGluPlayerRuntime);
}

void GameKitOpaqueDataWarehouseHelper::setWarehouseDesc(u32 index, const WChar* format, void* data)
{
    if (index >= elements_) {
        ZLOG(sLog, 3, u"%llu %s setWarehouseDesc: index %d out of range\n", GameKitUll(user_->warehouseDoid()), memberName_,
             static_cast<int>(index));
        return;
    }
    const bool withdraw = format == nullptr || *format == 0;
    GameKitOpaqueDataWarehouse* w = nullptr;
    if (withdraw) {
        w = find(index);
        if (!w) {
            ZLOG(sLog, 5, u"%llu %s setWarehouseDesc: (i=%d) desc:%s no current warehouse\n", GameKitUll(user_->warehouseDoid()),
                 role(), static_cast<int>(index), u"");
            return;
        }
        ZLOG(sLog, 5, u"%llu %s setWarehouseDesc: (i=%d) desc:%s curdesc:%s curlen:%d\n", GameKitUll(user_->warehouseDoid()),
             role(), static_cast<int>(index), u"", w->desc.c_str(), static_cast<int>(w->length));
        // Dropping the description also releases the marshaller. With the data pointer cleared as
        // well, digest leaves this block alone until a new owner describes it.
        setDesc(w, nullptr);
        w->data = nullptr;
        w->redigestStep = 0;
        // On the SOB side the state goes away with its owner, so the next send carries an empty
        // block. The other side keeps its length and bytes, which lets a later description digest
        // them.
        if (user_->warehouseIsSob())
            w->length = 0;
        if (w->length == 0)
            emptyBlock_ = true;
    } else {
        w = getOrCreate(index);
        ZLOG(sLog, 5, u"%llu %s setWarehouseDesc: (i=%d) desc:%s curdesc:%s curlen:%d\n", GameKitUll(user_->warehouseDoid()),
             role(), static_cast<int>(index), format, w->desc.c_str(), static_cast<int>(w->length));
        // The marshaller and data pointer must both be in place before the digest below, which
        // does nothing if either is missing.
        setDesc(w, format);
        w->data = data;
        // A late owner gets the state already received.
        if (!user_->warehouseIsSob() && w->length > 0)
            digest(index, w);
    }
    w->sendPending = true;
    sendPending_ = true;
    user_->warehouseRedigestHost();
}

void GameKitOpaqueDataWarehouseHelper::warehouseScheduleRedigest(u32 index)
{
    GameKitOpaqueDataWarehouse* w = find(index);
    if (!w) {
        ZLOG(sLog, 4, u"%llu opaqueDataWarehouseHelper::warehouseScheduleRedigest has no warehouse for index %d\n",
             GameKitUll(user_->warehouseDoid()), static_cast<int>(index));
        return;
    }
    if (cloneRereads()) {
        // Just the low 12 bits of the due step are kept. At step 4090 the sum is 4150, stored as
        // 54; checkRedigests expands it again against the current step. A stored zero means
        // nothing is scheduled.
        w->redigestStep = static_cast<u32>(user_->warehouseStep() + kRedigestDelay) & 0xFFF;
        return;
    }
    if (!w->marshaller || !w->data)
        return;
    MarshalHelper writer(w->buffer, GameKitMaxDataBlockSize);
    u8* cursor = static_cast<u8*>(w->data);
    // The packer stops where the block ends.
    w->marshaller->walk(MarshalOperationMarshal, &writer, &cursor, cursor, nullptr, kOrigin);
    const u32 used = writer.bytesUsed();
    // The length is capped at the block size because later sends and digests use it as the count
    // of valid bytes in the buffer.
    w->length = used > GameKitMaxDataBlockSize ? GameKitMaxDataBlockSize : used;
    w->sendPending = true;
    sendPending_ = true;
    user_->warehouseRedigestHost();
    // While operating, the packed bytes are unpacked at once, so the user gets its digested
    // callback within this call. Otherwise the block is marked as received and waits for
    // digestReceived.
    if (user_->warehouseOperating()) {
        digest(index, w);
    } else {
        w->received = true;
        received_ = true;
    }
}

void GameKitOpaqueDataWarehouseHelper::receiveDataDasp(u32 wireIndex, const u8* bytes, u32 length)
{
    const u32 index = wireIndex - indexBase();
    ZLOG(sLog, 5, u"%llu: receiveDataDasp( idx: %d, len: %d )\n", GameKitUll(user_->warehouseDoid()), static_cast<int>(index),
         static_cast<int>(length));
    // The lower bound is tested on the wire index because the unsigned subtraction wraps: wire
    // index 3 with base 16 gives 4294967283. The length test protects the copy into the fixed-size
    // buffer.
    if (wireIndex < indexBase() || index >= elements_ || length > GameKitMaxDataBlockSize) {
        ZLOG(sLog, 3, u"%llu %s receiveDataDasp: index %d or length %d out of range, ignored\n", GameKitUll(user_->warehouseDoid()),
             memberName_, static_cast<int>(wireIndex), static_cast<int>(length));
        return;
    }
    GameKitOpaqueDataWarehouse* w = nullptr;
    if (length > 0) {
        w = getOrCreate(index);
        std::memcpy(w->buffer, bytes, length);
        w->length = length;
        w->received = true;
        received_ = true;
    } else {
        // An empty block clears an existing entry but never creates one, so a clear for an unknown
        // index changes nothing.
        w = find(index);
        if (w) {
            w->length = 0;
            w->received = true;
            received_ = true;
            emptyBlock_ = true;
        }
    }
    // Newly arrived state replaces the one a delayed redigest was meant to reread, so that
    // redigest is cancelled.
    if (w)
        w->redigestStep = 0;
}

void GameKitOpaqueDataWarehouseHelper::sendDasps()
{
    if (!sendPending_)
        return;
    for (u32 i = 0; i < warehouses_.size(); ++i) {
        GameKitOpaqueDataWarehouse* w = warehouses_[i];
        if (!w || !w->sendPending)
            continue;
        // Zero-length blocks are sent too; receiveDataDasp treats them as a clear.
        user_->warehouseSendBlock(memberCode(), indexBase() + i, w->buffer, w->length);
        w->sendPending = false;
        if (w->length == 0)
            emptyBlock_ = true;
    }
    sendPending_ = false;
}

void GameKitOpaqueDataWarehouseHelper::digestReceived()
{
    if (!received_)
        return;
    for (u32 i = 0; i < warehouses_.size(); ++i) {
        GameKitOpaqueDataWarehouse* w = warehouses_[i];
        if (!w || !w->received)
            continue;
        w->received = false;
        if (kind_ == GameKitWarehouseGluPlayerRuntime && user_->warehouseHasLogic()) {
            // Bytes without a data pointer mean that nobody has claimed this index yet. The block
            // stays stored, so a description set during or after the callback can digest it
            // through setWarehouseDesc.
            if (!w->data && w->length > 0) {
                ZLOG(sLog, 4, u"%llu calling logic->onParticipantDiscovered, idx = %d\n", GameKitUll(user_->warehouseDoid()),
                     static_cast<int>(i));
                user_->warehouseParticipantDiscovered(i);
                continue;
            }
            if (w->data && w->length == 0) {
                ZLOG(sLog, 4, u"%llu calling logic->onParticipantForgotten, idx = %d\n", GameKitUll(user_->warehouseDoid()),
                     static_cast<int>(i));
                user_->warehouseParticipantForgotten(i);
            }
        }
        // The pointer is read again here because the forgotten callback may have withdrawn the
        // description. If data remains but the length is zero, digest returns without touching it.
        if (w->data)
            digest(i, w);
    }
    received_ = false;
}

void GameKitOpaqueDataWarehouseHelper::checkRedigests(s64 step)
{
    for (u32 i = 0; i < warehouses_.size(); ++i) {
        GameKitOpaqueDataWarehouse* w = warehouses_[i];
        if (!w || w->redigestStep == 0)
            continue;
        const u64 due = DobExpandStepNumber(w->redigestStep, static_cast<u64>(step));
        if (static_cast<u64>(step) >= due) {
            // Cleared before digesting, so a redigest scheduled from the digested callback is
            // kept.
            w->redigestStep = 0;
            digest(i, w);
        }
    }
}

void GameKitOpaqueDataWarehouseHelper::digest(u32 index, GameKitOpaqueDataWarehouse* w)
{
    // Live data is left as it was when the block is empty, so a clear does not reset the owner's
    // fields.
    if (w->length == 0 || !w->data || !w->marshaller)
        return;
    MarshalHelper reader(w->buffer, w->length, MarshalHelper::Reader{});
    u8* cursor = static_cast<u8*>(w->data);
    w->marshaller->walk(MarshalOperationDemarshal, &reader, &cursor, cursor, nullptr, kOrigin);
    user_->warehouseDigested(kind_, index);
    ZLOG(sLog, 5, u"%llu %s warehouseDigestData done: (i=%d) tramp:%s logic:%08x\n", GameKitUll(user_->warehouseDoid()), role(),
         static_cast<int>(index), memberName_, user_->warehouseLogicTag());
}

void GameKitOpaqueDataWarehouseHelper::setDesc(GameKitOpaqueDataWarehouse* w, const WChar* format)
{
    // An unchanged format keeps its marshaller, so an owner can move its data pointer without a
    // rebuild. Null or empty text leaves the block without a marshaller.
    if (format && w->desc == format && w->marshaller)
        return;
    if (w->marshaller)
        w->marshaller->deleteMe();
    w->marshaller = nullptr;
    w->desc = format ? format : u"";
    if (!w->desc.empty())
        w->marshaller = NewFormatStringMarshaller(w->desc.c_str());
}

void GameKitOpaqueDataWarehouseHelper::destroyWarehouse(u32 index)
{
    if (index >= warehouses_.size())
        return;
    // The marshaller is released through setDesc first, since it is freed with deleteMe.
    if (warehouses_[index])
        setDesc(warehouses_[index], nullptr);
    delete warehouses_[index];
    warehouses_[index] = nullptr;
}
