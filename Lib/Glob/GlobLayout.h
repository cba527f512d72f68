// Layout editing of a glob: the layout face handed out by beginLayoutEdit, the operation face that
// adds, removes and changes blocks, the block listener and the operation log whose entries let
// whole operations be undone and redone.
#pragma once

#include "Glob/GlobBlockDesc.h"
#include "ZamtaBase/ZamtaBase.h"

class GlobBlock;
class Triple;
class FastOri;
struct GlobCustomMaterialDesc;

// Texts of refused operations.
inline constexpr const WChar* GlobMessageTooManyTextures = u"Too many custom textures.  They won't fit in the glob.";
inline constexpr const WChar* GlobMessageTooManyMaterials = u"Too many different materials in layout.  Use less variety.";
inline constexpr const WChar* GlobMessageOperationTooBig = u"This is too big an operation.  Try a smaller operation.";
inline constexpr const WChar* GlobMessageBlockLimit = u"You can't add any more blocks.  You are at the limit.";

enum GlobLogKind : u32
{
    GlobLogNone = 0,
    GlobLogAdded = 1,
    GlobLogRemoved = 2,
    GlobLogChanged = 3,
};

struct GlobLogEntry
{
    u32 kind = GlobLogNone;
    GlobBlockDesc desc = GlobDefaultBlockDesc();
    GlobBlock* block = nullptr;
    u32 word1 = 0;
    u32 word2 = 0;
    bool groupEnd = false;
};

class PixGlobBlockListener
{
public:
    virtual void blockAdded(GlobBlock* block) = 0;
    virtual void blockRemoved(GlobBlock* block) = 0;
    virtual void blockChanged(GlobBlock* block, const GlobBlockDesc& desc) = 0;

protected:
    ~PixGlobBlockListener() = default;
};

// May change a block's description before it is written to a file.
class PixGlobBlockFilter
{
public:
    virtual void filterBlock(GlobBlock* block, GlobBlockDesc* desc) = 0;

protected:
    ~PixGlobBlockFilter() = default;
};

class PixGlobLayoutOperation
{
public:
    // 0 done, 1 refused (lastMessage tells why). The description's substitutions index descs.
    virtual u32 addBlock(const GlobBlockDesc& desc, u32 count, const GlobCustomMaterialDesc* descs, GlobBlock** out) = 0;
    virtual u32 removeBlock(GlobBlock* block) = 0;
    virtual u32 changeBlock(GlobBlock* block, const GlobBlockDesc& desc, u32 count,
                            const GlobCustomMaterialDesc* descs) = 0;
    virtual const WChar* lastMessage() = 0;
    virtual void commit() = 0;
    virtual void cancel() = 0;

protected:
    ~PixGlobLayoutOperation() = default;
};

class PixGlobLayout
{
public:
    virtual void setBlockListener(PixGlobBlockListener* listener) = 0;
    virtual void endLayoutEdit(bool notify) = 0;
    virtual u32 numBlocks() = 0;
    virtual GlobBlock* nthBlock(u32 index) = 0;
    virtual u8 freeGroupId() = 0;
    virtual u32 freeGroupIds(u8* out, u32 n) = 0;
    virtual void setLodRanges(const double ranges[4]) = 0;
    virtual PixGlobLayoutOperation* beginOperation() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual u32 mergeWithPrevious() = 0;
    virtual bool lastOperationTouched(GlobBlock* block) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void forgetHistory() = 0;
    virtual void forgetUndo() = 0;
    virtual void forgetRedo() = 0;
    virtual void position(Triple* out) = 0;
    virtual void orientation(FastOri* out) = 0;

protected:
    ~PixGlobLayout() = default;
};
