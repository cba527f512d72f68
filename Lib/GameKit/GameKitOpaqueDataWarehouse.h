// Opaque data warehouses: a piece's or a logic's variables packed by a format string into a block
// of at most 112 bytes, sent from the source of truth to every copy, and unpacked there into the
// owner's variables. One helper per kind of block keeps the warehouses of that kind by index.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixMarshaller;

constexpr u32 GameKitMaxDataBlockSize = 112;

// The eight kinds of block, in the kit's order.
enum GameKitWarehouseKind : u32
{
    GameKitWarehousePieceConfig,
    GameKitWarehousePieceRuntime,
    GameKitWarehouseGluPieceConfig,
    GameKitWarehouseGluPieceRuntime,
    GameKitWarehouseGluConfig,
    GameKitWarehouseGluRuntime,
    GameKitWarehouseGluPlayerRuntime,
    GameKitWarehouseGluHistory,
    GameKitWarehouseKinds
};

struct GameKitOpaqueDataWarehouse
{
    std::u16string desc;  // empty: no owner's description (never registered or withdrawn)
    PixMarshaller* marshaller = nullptr;  // made from desc, kept while desc stands
    void* data = nullptr;
    u8 buffer[GameKitMaxDataBlockSize] = {};
    u32 length = 0;
    u32 redigestStep = 0;  // 12 bits; 0 = none
    bool sendPending = false;
    bool received = false;
};

// What a helper needs of its kit.
class PixGameKitWarehouseUser
{
public:
    virtual u64 warehouseDoid() = 0;
    virtual bool warehouseIsSob() = 0;
    virtual bool warehouseOperating() = 0;
    virtual s64 warehouseStep() = 0;
    // The host collects the kit's records again.
    virtual void warehouseRedigestHost() = 0;
    // Sends one block: member code k, wire index byte, bytes.
    virtual void warehouseSendBlock(u32 memberCode, u32 wireIndex, const u8* bytes, u32 length) = 0;
    // The block was unpacked into its owner's variables: tell the owner.
    virtual void warehouseDigested(GameKitWarehouseKind kind, u32 index) = 0;
    // Player blocks: a block the logic has not registered arrived with data, or a registered one
    // arrived empty (asked only with a logic unit).
    virtual bool warehouseHasLogic() = 0;
    virtual u32 warehouseLogicTag() = 0;
    virtual void warehouseParticipantDiscovered(u32 index) = 0;
    virtual void warehouseParticipantForgotten(u32 index) = 0;

protected:
    ~PixGameKitWarehouseUser() = default;
};

class GameKitOpaqueDataWarehouseHelper
{
public:
    GameKitOpaqueDataWarehouseHelper(GameKitWarehouseKind kind, const WChar* memberName);
    ~GameKitOpaqueDataWarehouseHelper();
    GameKitOpaqueDataWarehouseHelper(const GameKitOpaqueDataWarehouseHelper&) = delete;
    GameKitOpaqueDataWarehouseHelper& operator=(const GameKitOpaqueDataWarehouseHelper&) = delete;

    void bind(PixGameKitWarehouseUser* user, u32 elements);
    GameKitWarehouseKind kind() const { return kind_; }
    // The record member code k and the wire index byte of a warehouse index.
    u32 memberCode() const;
    u32 indexBase() const;
    u32 elements() const { return elements_; }

    // Register (non-empty format) or withdraw (empty or null format) one block.
    void setWarehouseDesc(u32 index, const WChar* format, void* data);
    // The owner changed its variables.
    void warehouseScheduleRedigest(u32 index);
    // A block arrived (wire index byte, bytes).
    void receiveDataDasp(u32 wireIndex, const u8* bytes, u32 length);
    void sendDasps();
    void digestReceived();
    void checkRedigests(s64 step);
    void destroyWarehouse(u32 index);

    // Tests and editors: the warehouse at the index, or null.
    const GameKitOpaqueDataWarehouse* warehouse(u32 index) const;
    bool sendPending() const { return sendPending_; }
    bool receivedPending() const { return received_; }

private:
    GameKitOpaqueDataWarehouse* getOrCreate(u32 index);
    static void setDesc(GameKitOpaqueDataWarehouse* w, const WChar* format);
    GameKitOpaqueDataWarehouse* find(u32 index) const;
    // Runtime blocks of a logic are re-read, not packed, on a clone.
    bool cloneRereads() const;
    void digest(u32 index, GameKitOpaqueDataWarehouse* w);
    const WChar* role() const;

    GameKitWarehouseKind kind_;
    const WChar* memberName_;
    PixGameKitWarehouseUser* user_ = nullptr;
    u32 elements_ = 0;
    std::vector<GameKitOpaqueDataWarehouse*> warehouses_;
    bool sendPending_ = false;
    bool received_ = false;
    bool emptyBlock_ = false;
};
