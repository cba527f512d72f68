// Dups and the sinks they flow into. A dup is one state record (dasp), event (deve) or broadcast
// (danim) of one object, as a host receives it; the vis client, the vis database, the sector
// connection and the host hand dups on through PixDobDupSink.
#pragma once

#include "Tbuf/PiTbufBlock.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDobDupSink;
class PixDobDupSource;

// One dup, handed by value. The payload is one block hold that travels with the dup: the sink that
// receives it keeps or releases that hold.
struct DobDup
{
    // IPv4 address in the low 32 bits, port in the next 16 bits; 0 when none.
    u64 sourceHostAddress = 0;
    // True when another host already forwarded this dup.
    bool forwarded = false;
    // The object on whose behalf the dup was sent; 0 when not known.
    u64 authDoid = 0;
    u64 doid = 0;
    // 1 dasp, 2 deve, 3 danim.
    int dupType = 0;
    // The record's union code; 0xFFFFFFFF when it cannot be read.
    u32 recordCode = 0xFFFFFFFFu;
    // The record's distribution type; 7 when not known.
    u32 distType = 7;
    // The marshalled record.
    PiTbufBlock* payload = nullptr;
};

class PixDobDupSink
{
public:
    virtual void receiveDup(DobDup dup) = 0;
    // The two-bit digest of the client-computable dasp code of doid at step.
    virtual void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) = 0;
    // The source to which this sink's requests go back.
    virtual void setDupSource(PixDobDupSource* source) = 0;
    // Asks the sink to send the object's current records again when flag is set.
    virtual void resendDasps(u64 doid, bool flag) = 0;

protected:
    ~PixDobDupSink() = default;
};

// Where a dup sink's requests go back: the host, a sector connection, the vis client or the vis
// database in front of it.
class PixDobDupSource
{
public:
    // The distribution type of the doid's slot of code.
    virtual void setDaspDistType(u64 doid, u32 code, u32 type) = 0;
    // The client-computed record's digest did not match: ask for the record again.
    virtual void onCcDaspDigestError(u64 doid, u32 code) = 0;
    // The usually-uniform record's version is out of line: want it and ask for it again.
    virtual void onUuVersionError(u64 doid, u32 code) = 0;
    // The object's stored records (only codes below 16 when standardOnly) and broadcasts go to sink.
    virtual void sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool standardOnly) = 0;
    virtual void sendDoidDanimsToSink(u64 doid, PixDobDupSink* sink) = 0;
    virtual void sendAllDaspsToSink(PixDobDupSink* sink, bool standardOnly) = 0;
    // Takes the block.
    virtual void replaceDasp(u64 doid, u32 code, PiTbufBlock* block) = 0;
    // The stored record with one more hold for the caller, or null.
    virtual PiTbufBlock* getDasp(u64 doid, u32 code) = 0;

protected:
    ~PixDobDupSource() = default;
};
