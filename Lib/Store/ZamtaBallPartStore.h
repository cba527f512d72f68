// The ball's pending-part store: the latest value of each part of its state record that the ball
// keeps (static, global, local, name, retrieve, colour, physical, test ball), with per part the
// flags held, to-apply and to-send, and two store-wide flags. Received parts are latched and
// applied at the ball's next step; local changes are applied at once when operating (else at the
// next step) and sent at the next step by the source of truth.
//
//     ZamtaBallPartStore store;
//     store.latch(received);                       // from the record sink
//     store.applyLatched(handler);                 // each step
//     store.sendPending(handler, 0, daspSender);   // each step, dira type 1
#pragma once

#include "Store/ZamtaBallDasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDobDaspSink;

// Part codes the store keeps.
enum ZamtaBallPartCode : u32
{
    ZamtaBallPartStatic = 0,
    ZamtaBallPartGlobal = 1,
    ZamtaBallPartLocal = 2,
    ZamtaBallPartName = 5,
    ZamtaBallPartRetrieve = 9,
    ZamtaBallPartColor = 32,
    ZamtaBallPartPhys = 33,
    ZamtaBallPartHackBall = 34,
};

// What the ball does with its parts.
class PixZamtaBallPartHandler
{
public:
    // A part to apply; the record's code names it, its member holds the value.
    virtual void applyPart(const ZamtaBallDasp& part) = 0;
    // Whether the part of that code may be sent now (the name part is sent without asking).
    virtual bool mayMarshalPart(u32 code) = 0;

protected:
    ~PixZamtaBallPartHandler() = default;
};

class ZamtaBallPartStore
{
public:
    ZamtaBallPartStore() { clear(); }

    // Everything to zeros: no part held, nothing to apply or send.
    void clear();
    // A received part. A code the store does not keep (another part, or a code a peer made up) is
    // dropped with a log line; it never indexes the store. False when dropped.
    bool latch(const ZamtaBallDasp& part);
    // Applies the latched parts in the order static, global, local, retrieve, colour, physical,
    // test ball.
    void applyLatched(PixZamtaBallPartHandler* handler);
    // A part set by the ball itself (name, colour, physical, test ball; the local part is kept
    // but never sent from here). Operating: applied at once (not the name) and true is returned,
    // asking the caller to have the record sender send soon; otherwise applied at the next step.
    bool setLocal(const ZamtaBallDasp& part, bool operating, PixZamtaBallPartHandler* handler);
    // Keeps the layer a placement names as the global part's layer, marking nothing.
    void setGlobalLayer(u32 layer) { values_.global.globalLayer = layer; }
    // Sends each part marked for sending that the handler lets go, in the order static, global,
    // local, name, retrieve, colour, physical, test ball, with code base + its code; a part the
    // handler holds back, or the sink refuses, stays marked. Returns the number of parts sent.
    int sendPending(PixZamtaBallPartHandler* handler, u32 baseCode, PiDobDaspSink* sink);

    // The stored value of a part (its member of the record), and its flags.
    const ZamtaBallDasp& values() const { return values_; }
    bool held(u32 code) const;
    bool toApply(u32 code) const;
    bool toSend(u32 code) const;
    bool anyToApply() const { return anyToApply_; }
    bool anyToSend() const { return anyToSend_; }

private:
    struct Flags
    {
        bool held;
        bool toApply;
        bool toSend;
    };
    static constexpr int kParts = 8;

    void store(const ZamtaBallDasp& part);
    // The index of a part's flags, or -1 for a code the store does not keep.
    static int slotOf(u32 code);

    ZamtaBallDasp values_;
    Flags flags_[kParts];
    bool anyToApply_ = false;
    bool anyToSend_ = false;
};
