// A sparse map from record code to an untyped value, as a byte trie: leaf chunks for a code's last
// byte (0 to 127) and inner chunks for a preceding byte (128 to 255), each chunk holding 10
// consecutive indices. Chunks come from two process-wide block pools. The table never owns its
// values. Used on one thread (its owner guards a shared table).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct VoidTableLeafChunk;
struct VoidTableInnerChunk;

struct VoidTableEntry
{
    u32 code;
    void* value;
};

class ZAMTA_NETCLIENT_API VoidTableIndexedByDaspCode
{
public:
    VoidTableIndexedByDaspCode() = default;
    // Address of the entry's value slot (the entry's code stored); null when a chunk on the way is
    // missing and create is false. With create, missing chunks are made zero-filled.
    void** lookup(u32 code, bool create);
    // Returns every chunk of the table and its sub-tables to the pools.
    void clear();
    // Bytes of the table's chunks and of its sub-tables' chunks.
    size_t memoryUsage() const;

    VoidTableLeafChunk* leaves = nullptr;
    VoidTableInnerChunk* inners = nullptr;
};

struct VoidTableLeafChunk
{
    u32 base;
    VoidTableEntry entries[10];
    VoidTableLeafChunk* next;
};

struct VoidTableInnerChunk
{
    u32 base;
    VoidTableIndexedByDaspCode entries[10];
    VoidTableInnerChunk* next;
};

// Walks a table: every slot of its leaf chunks in index order (empty slots included: callers skip
// entries without a value), then the sub-tables of its inner chunks in index order.
class ZAMTA_NETCLIENT_API VoidTableIndexedByDaspCodeIterator
{
public:
    enum NodeType
    {
        NodeTable = 1,
        NodeLeafChunk = 2,
        NodeInnerChunk = 3
    };
    static constexpr int StackMax = 50;

    void begin(VoidTableIndexedByDaspCode* table);
    void incr();
    // Null when the iteration has ended.
    VoidTableEntry* current() const { return current_; }
    // A push beyond the stack's capacity logs and ends the iteration.
    bool push(int type, void* node);

private:
    struct Node
    {
        int type;
        void* node;
    };
    void end();

    Node stack_[StackMax];
    int depth_ = 0;
    u32 slot_ = 0;
    VoidTableEntry* current_ = nullptr;
};
