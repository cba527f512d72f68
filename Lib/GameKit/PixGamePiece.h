// A game piece as the kit drives it, the factory the kit makes pieces with, the kit's script-load
// answers and the object highlighter the kit registers with.
#pragma once

#include "HostApi/PixObjectHighlighter.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitFramework;

class PixGamePiece
{
public:
    virtual void setDiraType(u32 type) = 0;
    virtual void setHostParentId(u64 id) = 0;
    virtual void setHostDoid(u64 doid) = 0;
    virtual void setSuspended(bool suspended) = 0;
    virtual void createEffects() = 0;
    virtual void destroyEffects() = 0;
    virtual void stepPiece() = 0;
    // The piece's face for a query by component id, or null when the piece does not answer it.
    virtual void* queryInterface(const StringId& name, s32 componentId) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixGamePiece() = default;
};

// Makes the piece of a class in a component slot (0 to 110); null when it cannot.
using GamePieceFactory = PixGamePiece* (*)(PixGameKitFramework* kit, u32 component, const WChar* pieceClass);
// The factory kits make their pieces with (null: kits make none). Returns the previous one.
GamePieceFactory SetGamePieceFactory(GamePieceFactory factory);

class PixGameKitScriptLoadUser
{
public:
    virtual void onScriptLoaded(const WChar* name) = 0;
    virtual void onScriptLoadFailed(const WChar* name) = 0;
    virtual void onScriptReloaded(const WChar* name) = 0;

protected:
    ~PixGameKitScriptLoadUser() = default;
};

