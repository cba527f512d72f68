// A kit's game controller (the object the kit's script returns) and the face of the kit it acts
// through.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitControls;
class Triple;

// A kit's action values travel as separate numbers (scripts bind them one by one): an action
// broadcast carries to, code and num1..num8; an action request carries to, code and num1..num7
// (its eighth number is sent as 0), and its receiver is told the requester first.
class PixGameKitController
{
public:
    virtual void setControls(PixGameKitControls* controls) = 0;
    virtual void onActionKitLoaded(u64 kitDoid, double x, double y, double z) = 0;
    virtual void onPlayerEntered(u64 doid) = 0;
    virtual void onPlayerLeft(u64 doid) = 0;
    virtual void onStep(double seconds) = 0;
    virtual void onDanim(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                         u64 num7, u64 num8) = 0;
    virtual void onDeve(u64 requester, u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4,
                        u64 num5, u64 num6, u64 num7) = 0;
    virtual void onPilotGuiId(u64 pilotDoid, u64 id) = 0;

protected:
    ~PixGameKitController() = default;
};

class PixGameKitControls
{
public:
    virtual bool iAmSob() = 0;
    virtual u64 pilotDoid() = 0;
    // The kit's own vector, valid until the next call.
    virtual Triple* playerPos(u64 doid) = 0;
    virtual bool playerInZone(u64 doid) = 0;
    virtual bool playerCanManipulate(u64 doid) = 0;
    virtual bool playerIsOwner(u64 doid) = 0;
    virtual double seconds() = 0;
    virtual void sendDanim(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                           u64 num7, u64 num8) = 0;
    virtual void sendDeve(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                          u64 num7) = 0;
    virtual void destroyHud(int hud) = 0;
    virtual void destroyAllHuds() = 0;
    virtual bool createHudFromDescription(int hud, const WChar* xml) = 0;
    virtual void updateHudElementText(int hud, int element, const WChar* text) = 0;
    virtual void updateHudElementPicture(int hud, int element, const WChar* picture) = 0;
    virtual void updateHudAlpha(int hud, float alpha) = 0;
    virtual void moveHud(int hud, int x, int y, int width, int height) = 0;
    virtual void showHud(int hud, bool show) = 0;
    virtual void setGuideArrowTarget(bool on, double x, double y, double z) = 0;
    virtual unsigned numPiecesOfClass(const WChar* pieceClass) = 0;
    virtual unsigned nthPieceOfClass(int n, const WChar* pieceClass) = 0;
    // The kit's own vector, valid until the next call.
    virtual Triple* piecePos(int component, double x, double y, double z) = 0;
    virtual void playSFX(const WChar* sound) = 0;
    virtual void teleportAvatar(u64 avatar, u64 object, double x, double y, double z, double heading) = 0;
    virtual s64 avoidInSlot(int component, int slot) = 0;
    virtual void sendSysMessageToPilot(const WChar* text, const WChar* answer1, const WChar* answer2,
                                       const WChar* answer3) = 0;

protected:
    ~PixGameKitControls() = default;
};
