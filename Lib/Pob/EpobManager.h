// The ePob manager: a private script engine ("EpobManager") that runs the game-kit framework
// script and the script of every game-kit extension (pob type 9) the pilot owns, so that the
// scripts fill PIECE_CLASSES, LAYOUT_CLASSES and KIT_CONTENTS; game kits read them through
// PixEpobManager (published with SetEpobManager by the application).
//
//     PoxEpobManager* m = NewEpobManager();
//     m->setEnvironment(env);              // finds the briefcase and the oidprop manager there
//     m->setRunMode(RunModeOperating);
//     m->setPilotDoid(pilot);
//     ... m->step() repeatedly ...
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiEventQueue;
class PixEnvironment;
class PixScriptEngine;

// A piece class as the scripts describe it; script is the pob list entry's, where one applies.
struct PobExtensionDescriptor
{
    std::u16string id;
    std::u16string layoutClass;
    std::u16string name;
    std::u16string scriptName;
    std::u16string script;
};

class ZAMTA_NETCLIENT_API PixEpobManager
{
public:
    // State 4 (3) with the framework script loaded.
    virtual bool isSynced() = 0;
    virtual bool isSyncing() = 0;
    virtual u64 pilotDoid() = 0;
    virtual u32 numLayoutEntries(const WChar* layoutId) = 0;
    // index from 0; true when the entry reads and the pilot owns some of it.
    virtual bool layoutEntry(const WChar* layoutId, u32 index, PobExtensionDescriptor* out) = 0;
    virtual u32 numPobsOfPieceClass(const WChar* pieceId) = 0;
    virtual bool nthPobOfPieceClass(const WChar* pieceId, u32 index, u64* poid, u64* count) = 0;
    virtual u32 numKitContents() = 0;
    virtual bool kitContent(u32 index, PobExtensionDescriptor* out) = 0;
    virtual bool pieceDescriptorForPoid(u64 poid, std::u16string* pieceId, PobExtensionDescriptor* out) = 0;
    // The count the pilot owns; 0 for no limit. False when the pilot owns none of the class.
    virtual bool ownedCount(const WChar* pieceId, u64* count) = 0;
    // The status at the root of the ePob's "/p_gamekit" subtree; false while none is there.
    virtual bool epobStatus(u64 poid, u64* status) = 0;
    virtual u64 lastLoadedPoid() = 0;
    virtual void claim(u64 poid, u64 claimant) = 0;
    virtual bool pieceDescriptor(const WChar* pieceId, PobExtensionDescriptor* out) = 0;

protected:
    ~PixEpobManager() = default;
};

class ZAMTA_NETCLIENT_API PoxEpobManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Queue of the script engine; the default queue when none is set.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // One turn of the state machine.
    virtual void step() = 0;
    virtual int state() = 0;
    virtual PixEpobManager* pixEpobManager() = 0;
    virtual PixScriptEngine* scriptEngine() = 0;
};

ZAMTA_NETCLIENT_API PoxEpobManager* NewEpobManager();

// Attempts an ePob script gets.
constexpr int EpobScriptLoadAttempts = 3;
