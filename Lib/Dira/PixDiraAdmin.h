// The object host's faces as its objects and the services beside it see them: the admin of one
// object (the host's record of it, through which the object reads and changes its standard state
// records, asks where it is and reports its idleness) and the host that finds the admin of a doid.
#pragma once

#include "Dira/PiDira.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Kind of an admin whose object is a sob.
constexpr int DiraAdminKindSob = 1;

// Where an object is: its world position and layer, and the carrier that holds it (0 when none).
struct DiraPosition
{
    Triple position{0, 0, 0};
    u32 layer = 0;
    u64 delegate = 0;
};

class PixDiraAdmin
{
public:
    // Setters of the static record's fields store it, distribute it and hand it to the object;
    // each answers whether it was taken.
    virtual bool setVisClass(u32 visClass) = 0;
    // 0 while the static record is unknown.
    virtual u32 visClass() = 0;
    virtual bool setProductId(u64 productId) = 0;
    virtual bool setOwnerDoid(u64 ownerDoid) = 0;
    virtual bool isAvatar() = 0;
    // True when nothing was refused.
    virtual bool returnToInventory() = 0;
    virtual bool setIsUuDob(bool on) = 0;
    virtual bool isUuDob() = 0;
    virtual bool noPersistence() = 0;
    virtual bool isServerHost() = 0;
    // Operating or migrating out.
    virtual bool isOperating() = 0;
    virtual u32 sectorHostId() = 0;
    virtual void setPhysicsRadius(double radius) = 0;
    // The retrieve record's setters store, distribute and hand it on.
    virtual bool setRetrieveStep(u64 step) = 0;
    virtual u64 retrieveStep() = 0;
    virtual bool setRetain(bool retain) = 0;
    virtual u64 droppedStep() = 0;
    virtual bool setDroppedStep(u64 step) = 0;
    virtual void setDaspDistType(u32 code, u32 type) = 0;
    // Asks for the source of truth's state to be saved.
    virtual void checkpointSob() = 0;
    virtual void setViewRadius(double radius) = 0;
    // Writes the view radius; answers 0.
    virtual int viewRadius(double* radius) = 0;
    virtual u32 staticUploadVersion() = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual void setLabel(const StringId& label) = 0;
    // Hands the name and value to the host and answers one of its interfaces, or null.
    virtual void* hostInterface(const StringId& name, u64 value) = 0;
    // The low 4 bits of the doid equal value.
    virtual bool doidLowBitsEqual(u32 value) = 0;
    virtual int reserved27() = 0;
    // False when the pair is listed already or the list is full.
    virtual bool addInterestingSubthob(u32 subthobType, u32 baseDupCode) = 0;
    // The sinks the object writes its own records into.
    virtual PiDobDaspSink* daspSink() = 0;
    virtual PiDobDeveSink* deveSink() = 0;
    virtual PiDobDanimSink* danimSink() = 0;
    virtual u64 sobHostAddress() = 0;
    virtual StringId clide() = 0;
    // The clide's text ("" for none).
    virtual const WChar* clideText() = 0;
    // Null when the admin holds no object.
    virtual PiDira* dira() = 0;
    // DiraAdminKindSob for a sob.
    virtual int kind() = 0;
    virtual const WChar* adminName() = 0;
    virtual u64 doid() = 0;
    virtual bool addDoidLink(u32 linkType, u64 doid) = 0;
    virtual bool removeDoidLink(u32 linkType, u64 doid) = 0;
    // Leaves hibernation; changed: the object's state changed (its saved state is stale).
    virtual void wakeUp(bool force, bool changed) = 0;
    virtual void startHibernateTimer() = 0;
    // True when hibernating; mayNotHibernate (may be null) tells whether it may not.
    virtual bool hibernating(bool* mayNotHibernate) = 0;
    virtual void idleStep() = 0;
    // False when the local record is missing or its mode is not 0 to 3; 0 when not carried.
    virtual bool carrierDoid(u64* carrier) = 0;
    // 0 and the position, or 1 when it cannot be determined.
    virtual int determinePosition(DiraPosition* position) = 0;
    // False while the static record is unknown.
    virtual bool ownerDoid(u64* owner) = 0;
    // Every kept dasp whose code c has mask 0 or (c & mask) == value, again to the object.
    virtual void resendDasps(u32 mask, u32 value) = 0;

protected:
    ~PixDiraAdmin() = default;
};

// Stands in for the object of one doid that the host holds no record of (a dummy object).
class PixDummyDiraProvider
{
public:
    virtual u64 dummyDoid() = 0;
    // The interface of that name and index of the dummy object, or null.
    virtual void* dummyInterface(const StringId& name, int index) = 0;

protected:
    ~PixDummyDiraProvider() = default;
};

// Told when a record's local position changes while a move is pending; the positions are world
// positions, valid only when known is set (the record has a global position and both local
// positions are relative to it).
class PixHostPositionListener
{
public:
    virtual void onDiraMoved(u64 doid, bool known, const Triple& position, const Triple& previous) = 0;

protected:
    ~PixHostPositionListener() = default;
};

// The host's list of position listeners.
class PixHostPositionListenerList
{
public:
    virtual void addPositionListener(PixHostPositionListener* listener) = 0;
    virtual void removePositionListener(PixHostPositionListener* listener) = 0;

protected:
    ~PixHostPositionListenerList() = default;
};

class PiEventQueue;
class PixDiraMan;
class PixDobDupSink;
class PixDoidDiraMap;
class PixEnvironment;
class PixFactSender;
class PixLoginServiceSessionKeyDirectory;
class PixRemoteClock;
class PoTbufChain;
class PoxDobCluster;
class PoxFactMan;

// Characters of a host's name.
constexpr int HostNameMaxLength = 128;

// The object host's main face: its set-up, its records by doid and the faces it offers.
class PixHostMan
{
public:
    // Steps the run mode one step at a time towards mode; entering Operating starts the host.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() const = 0;
    // Stops the host and frees it.
    virtual void deleteMe() = 0;
    // Keeps at most HostNameMaxLength characters.
    virtual void setName(const WChar* name) = 0;
    // Copies the name into out (HostNameMaxLength + 1 units, terminated).
    virtual void copyName(WChar* out) = 0;
    virtual void setCluster(PoxDobCluster* cluster) = 0;
    virtual PoxDobCluster* cluster() const = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() const = 0;
    // Also stores the host's remote clock in env under "timeRemoteClock".
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PixEnvironment* environment() const = 0;
    // A value kept for the application; the host does not read it.
    virtual void setAppValue(u32 value) = 0;
    virtual u32 appValue() const = 0;
    // The next sink of dasps and danims; it gets the host as its dup source.
    virtual void setDistributor(PixDobDupSink* distributor) = 0;
    virtual void setOwnHostAddress(u32 ip, u16 port) = 0;
    virtual u64 ownHostAddress() const = 0;
    // The in-process fact receiver: host update envelopes arrive under the empty service name,
    // facts under "zivoz"; the envelopes leave through its UDP sender.
    virtual void setServiceHost(PoxFactMan* factMan) = 0;
    virtual PoxFactMan* serviceHost() const = 0;
    virtual void setStartSpacing(double seconds) = 0;
    virtual void setServerRole(bool on) = 0;
    virtual void setNoPilot(bool on) = 0;
    virtual bool noPilot() const = 0;
    // A local object becomes a source of truth.
    virtual void addDira(PiDira* object, u64 doid, const StringId& clide) = 0;
    virtual void loadSob(u64 doid) = 0;
    // At most two; a third is ignored.
    virtual void addDummyDiraProvider(PixDummyDiraProvider* provider) = 0;
    virtual PixDiraMan* diraMan() = 0;
    virtual PixDoidDiraMap* doidDiraMap() = 0;
    // Ends the object of the doid's record by ending its domain.
    virtual void killDira(u64 doid) = 0;
    // The owner in the record's static dasp; 0 when none.
    virtual u64 ownerOf(u64 doid) const = 0;
    // 1 when doid is not a source of truth here, else 0.
    virtual int setSobInvisible(u64 doid, bool invisible) = 0;
    virtual PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() = 0;
    // Host update envelopes sent.
    virtual u64 hostUpdatesSent() const = 0;
    // The deve timing page of the doid (the caller owns the chain).
    virtual PoTbufChain* deveTimingPage(u64 doid) const = 0;
    virtual PixRemoteClock* remoteClock() = 0;
    // "nothing known about this dira" for an unknown doid; else the record's failure reason, ""
    // when none.
    virtual const WChar* failureReasonOf(u64 doid) const = 0;
    // The sender of the records' accelerate facts; none are sent while it is unset.
    virtual void setFactSender(PixFactSender* sender) = 0;
    virtual PixHostPositionListenerList* positionListeners() = 0;
    // The world object of the index-th record, newest first; null past the end.
    virtual PiDira* objectAt(u32 index) = 0;
    // The admin of the doid, or null when the host does not know it.
    virtual PixDiraAdmin* findDiraAdmin(u64 doid) = 0;

protected:
    ~PixHostMan() = default;
};
