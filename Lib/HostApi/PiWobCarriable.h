// The face of a world object that avatars pick up, hold and put away, asked for by its interface
// name. The operations keep their slot order.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PiWobCarriable
{
public:
    virtual u64 doid() = 0;
    // The object's name into buffer (length characters with the terminator); buffer.
    virtual char* name(char* buffer, u32 length) = 0;
    // A face of the object by interface name and index, or null.
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual s64 danimHoldStep() = 0;
    virtual s64 presentationStep() = 0;
    virtual void reserved5() {}
    virtual int reserved6() { return 0; }
    virtual void reserved7() {}
    virtual void requestPickUp(u64 avatarDoid) = 0;
    virtual void requestDrop(u64 avatarDoid) = 0;
    virtual void requestToHand(u64 avatarDoid) = 0;
    virtual void requestPutAway(u64 avatarDoid) = 0;
    // The carrier's doid at step when known: true with *doid (0 for none); false when unknown.
    virtual bool carrierDoidAtIfKnown(s64 step, u64* doid) = 0;
    // The status text for an avatar (length UTF-16 units with the terminator).
    virtual void statusText(u32 avatar, WChar* text, u32 length) = 0;

protected:
    ~PiWobCarriable() = default;
};
