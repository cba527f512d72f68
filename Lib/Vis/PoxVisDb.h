// The vis database: between one vis client and its sector connection. Every dup from the view
// server passes through it: it keeps per object the last record of each dasp code, the recent
// broadcasts and the distribution types, drops a record that repeats the stored one byte for
// byte, sends an object's records again to any sink, places alive objects in a presence directory
// and answers where they are and which zone they share.
#pragma once

#include "HostApi/PixDobDupSink.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <string>

class PiTbufBlock;
class PixEnvironment;
class PixRemoteClock;
class PixVisZone;
class PixVisZoneMan;
class PoxVisDirectory1;
class TvpDoidTable;

// One entry of the list buildDigests walks: an object and how many digests it stands for when
// it has no client-computed records. The list ends with doid 0.
struct VisDigestEntry
{
    u64 doid;
    int count;
};

// Writes the digests of client-computed records for a replication session (the vis database
// is one).
class PixVisDigestWriter
{
public:
    // The TvpDigestDanim record (one block, the caller's hold) of the digests of the objects from
    // *cursor on, numbered through table; *cursor moves past the entries used. Null when there is
    // no digest.
    virtual PiTbufBlock* buildDigests(u64 step, const VisDigestEntry** cursor, TvpDoidTable* table) = 0;

protected:
    ~PixVisDigestWriter() = default;
};

// Grid coordinates of a world position for the presence directory (the terrain coordinate
// system's); without one the metres east and north are used.
class PixVisGridCoordinates
{
public:
    virtual void gridCoordinates(const Triple& position, s32* x, s32* y) = 0;

protected:
    ~PixVisGridCoordinates() = default;
};

// Asked about objects the vis database does not know.
class PixVisDbLookupSource
{
public:
    // The zone and place of doid (value is the caller's hint): true when known.
    virtual bool zoneOfDoid(u64 doid, u64 value, int flags, PixVisZone** zone, u64* place) = 0;
    // The key bytes of doid: 0 when written.
    virtual int keyOfDoid(u64 doid, u8* bytes, int capacity, int* number) = 0;

protected:
    ~PixVisDbLookupSource() = default;
};

// The sector (host id) that serves a world position; for the avatar-position page.
class PixVisSectorLookup
{
public:
    virtual u32 sectorOfPosition(const Triple& position) = 0;

protected:
    ~PixVisSectorLookup() = default;
};

class PoxVisDb : public PixVisDigestWriter
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Kept as the ihost id of the id's host index.
    virtual void setHost(u32 hostId) = 0;
    virtual u32 host() = 0;
    // The vis client's sink.
    virtual PixDobDupSink* dupSink() = 0;
    // The key face: asks the look-up source; 1 when there is none.
    virtual int keyOf(u64 doid, u8* bytes, int capacity, int* number) = 0;
    // The sector connection: dups go on to it; it gets this database's dup-source face.
    virtual void setUser(PixDobDupSink* user) = 0;
    virtual PixDobDupSource* dupSource() = 0;
    virtual bool isAlive(u64 doid) = 0;
    virtual bool sameZone(u64 a, u64 value, u64 b) = 0;
    // 1 for an unknown doid (or a position asked for and not found); else 0 with the local
    // position's kind, and the reference doid for kinds 2 and 3.
    virtual int objectInfo(u64 doid, Triple* position, int* kind, u64* reference) = 0;
    virtual void setVisDirectory(PoxVisDirectory1* directory) = 0;
    virtual void setDigestsOn(bool on) = 0;
    // With digests on: the TvpDigestDanim record (one block, the caller's hold) of the digests of
    // the client-computed records of the objects from *cursor on, at most 32, numbered through
    // table; *cursor moves past the entries used. Null when there is no digest.
    PiTbufBlock* buildDigests(u64 step, const VisDigestEntry** cursor, TvpDoidTable* table) override = 0;
    virtual void setZoneTrackingOn(bool on) = 0;
    // The vis client's estimate of the server's clock; the current step is its time x 30.
    virtual void setClock(PixRemoteClock* clock) = 0;
    virtual void setLookupSource(PixVisDbLookupSource* source) = 0;
    virtual void setZoneMan(PixVisZoneMan* zoneMan) = 0;
    virtual void setGridCoordinates(PixVisGridCoordinates* coordinates) = 0;
    // Without one the avatar-position page answers that the database is misconfigured.
    virtual void setSectorLookup(PixVisSectorLookup* lookup) = 0;
    // The admin pages under "/visDb/": page is "" (the index), "getAvPositions", "showThobs" or
    // "details" (with the doid asked for).
    virtual std::u16string adminPage(const WChar* page, u64 doid) = 0;
    // Logs every object and its stored records.
    virtual void dumpThobs() = 0;
    // The alive avatars ("Avatar3") known, in no order.
    virtual int avatarCount() = 0;
    virtual int doidCount() = 0;

protected:
    ~PoxVisDb() = default;
};

// The per-record states ("VisDbDaspState" blocks of the pool "VisDbDaspStatePool") all vis
// databases hold.
size_t VisDbDaspStatesInUse();
PoxVisDb* NewVisDb();
