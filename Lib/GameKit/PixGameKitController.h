// A kit's game controller (the object the kit's script returns) and the face of the kit it acts
// through.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitControls;

// The ten values an action request or broadcast carries.
struct GameKitActionValues
{
    u64 to = 0;
    u64 code = 0;
    u64 num[8] = {};
};

class PixGameKitController
{
public:
    virtual void setControls(PixGameKitControls* controls) = 0;
    virtual void onActionKitLoaded(u64 kitDoid, double x, double y, double z) = 0;
    virtual void onPlayerEntered(u64 doid) = 0;
    virtual void onPlayerLeft(u64 doid) = 0;
    virtual void onStep(double seconds) = 0;
    virtual void onDanim(const GameKitActionValues& values) = 0;
    virtual void onDeve(u64 requester, const GameKitActionValues& values) = 0;
    virtual void onPilotGuiId(u64 pilotDoid, u32 id) = 0;

protected:
    ~PixGameKitController() = default;
};

class PixGameKitControls
{
public:
    virtual bool iAmSob() = 0;
    virtual u64 pilotDoid() = 0;
    virtual void playerPos(u64 doid, double* x, double* y, double* z) = 0;
    virtual bool playerInZone(u64 doid) = 0;
    virtual bool playerCanManipulate(u64 doid) = 0;
    virtual bool playerIsOwner(u64 doid) = 0;
    virtual double seconds() = 0;
    virtual void sendDanim(const GameKitActionValues& values) = 0;
    virtual void sendDeve(const GameKitActionValues& values) = 0;
    virtual void destroyHud(u32 hud) = 0;
    virtual void destroyAllHuds() = 0;
    virtual void createHudFromDescription(u32 hud, const WChar* xml) = 0;
    virtual void updateHudElementText(u32 hud, const WChar* element, const WChar* text) = 0;
    virtual void updateHudElementPicture(u32 hud, const WChar* element, const WChar* picture) = 0;
    virtual void updateHudAlpha(u32 hud, double alpha) = 0;
    virtual void moveHud(u32 hud, double x, double y) = 0;
    virtual void showHud(u32 hud, bool show) = 0;
    virtual void setGuideArrowTarget(bool on, double x, double y, double z) = 0;
    virtual int numPiecesOfClass(const WChar* pieceClass) = 0;
    virtual int nthPieceOfClass(int n, const WChar* pieceClass) = 0;
    virtual void piecePos(int component, double* x, double* y, double* z) = 0;
    virtual void playSFX(const WChar* sound) = 0;
    virtual void teleportAvatar(u64 avatar, u64 object, double x, double y, double z, double heading) = 0;
    virtual u64 avoidInSlot(int component, int slot) = 0;
    virtual void sendSysMessageToPilot(const WChar* text, const WChar* answer1, const WChar* answer2,
                                       const WChar* answer3) = 0;

protected:
    ~PixGameKitControls() = default;
};
