// The datagram envelope in which object hosts send each other single dups (in practice deves):
// the authenticated form, signed with the session key of the doid on whose behalf it travels, and
// the trusted-cluster form that server hosts exchange inside their cluster. One envelope carries
// one HostDobUpdateHeader, the dup's data and the extensions behind it.
//
//     HostUpdateEnvelope envelope(host);             // host: what the envelope needs of its host
//     envelope.onTbufFact(source, datagram);         // from the flag byte on; takes the buffer
//     envelope.sendHostDobUpdate(doid, pilot, to, payload, DobDupDeve, false, timing, sobHost);
#pragma once

#include "Host/HostDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <deque>
#include <map>
#include <unordered_set>
#include <string>
#include <vector>

class PiTbufBlock;
class PixDobClusterAddrValidator;
class PixDobDupSink;
class PixLoginServiceSessionKeyDirectory;
class PoTbuf;

// Offsets of the two envelope forms.
constexpr u32 HostEnvelopeAuthHeaderLength = 33;
constexpr u32 HostEnvelopeTrustedHeaderLength = 9;
// Steps between the sender's stamp and the receiver's step number that are still accepted.
constexpr u64 HostEnvelopeStepWindow = 300;
// The largest dup data a header can describe.
constexpr u32 HostDobUpdateDataMax = 4095;
// Extension code of HostManDupTimingInfo and its body size.
constexpr u8 HostDobUpdateExtTiming = 1;
constexpr u8 HostManDupTimingInfoBytes = 22;

// Dup types of the header ("???", "Dasp", "Deve", "Danim").
enum HostDupType
{
    HostDupDasp = 1,
    HostDupDeve = 2,
    HostDupDanim = 3,
};

// What the envelope needs of the object host that owns it.
class PixHostEnvelopeHost
{
public:
    // The prefix of every log line.
    virtual const WChar* hostName() = 0;
    virtual bool isServerRole() = 0;
    // Null when the host has none.
    virtual PixDobClusterAddrValidator* clusterAddrValidator() = 0;
    virtual PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() = 0;
    virtual u64 currentStepNumber() = 0;
    // Seconds of the host's platform clock.
    virtual double platformTime() = 0;
    // Where received deves go.
    virtual PixDobDupSink* dupIntake() = 0;
    // Sends one datagram; inetAddr and netPort as a host address keeps them.
    virtual void sendDatagram(u32 inetAddr, u16 netPort, const u8* data, u32 length) = 0;
    // A timing extension arrived with a dup sent on behalf of authDoid.
    virtual void noteDupTiming(u64 authDoid, const HostManDupTimingInfo& timing) = 0;
    // Asks the record of doid, if any, to send its login keep-alive accelerate fact.
    virtual void requestKeepAlive(u64 doid) = 0;
    // The sector connection in use: its host's cluster index, its vis client's estimated latency
    // and vis time; all 0 without one.
    virtual void viewTiming(u32* viewHost, double* latency, double* visTime) = 0;

protected:
    ~PixHostEnvelopeHost() = default;
};

class ZAMTA_NETCLIENT_API HostUpdateEnvelope
{
public:
    explicit HostUpdateEnvelope(PixHostEnvelopeHost* host) : host_(host) {}

    // One received envelope, from the flag byte on; releases the buffer.
    void onTbufFact(u64 source, PoTbuf* envelope);
    // The same over bytes.
    void onEnvelope(u64 source, const u8* data, u32 length);
    // One dup from data: 0 and the bytes used in *used, or 1 when the header cannot be read or the
    // data is short.
    int handleHostDobUpdate(u64 source, u64 authDoid, const u8* data, u32 length, u32* used);
    // Sends one dup; payload (a hold the call takes over; may be null for no data) is released in
    // every case. ihost 0: none.
    void sendHostDobUpdate(u64 doid, u64 authDoid, u64 destination, PiTbufBlock* payload, int dupType, bool forwarded,
                           bool timing, u64 ihost);

    u64 envelopesReceived() const { return envelopesReceived_; }
    u64 updatesSent() const { return updatesSent_; }

private:
    bool authenticate(u64 source, const u8* data, u32 length);
    bool seenBefore(const u8 mac[16], u64 step);
    void logReplay(u64 source);

    PixHostEnvelopeHost* host_;
    u64 envelopesReceived_ = 0;
    u64 updatesSent_ = 0;
    double lastKeepAlive_ = -1e300;
    // Codes of authenticated envelopes accepted within the step window, oldest first.
    struct SeenMac
    {
        std::string mac;
        u64 step;
    };
    std::deque<SeenMac> seenOrder_;
    std::unordered_set<std::string> seen_;
    std::map<u64, double> replayLogged_;
};
