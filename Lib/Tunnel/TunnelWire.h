// The tunnel's wire: datagram frames carried over TCP, the tunnel password with its text, the
// new-connection request, the server's acknowledgement, and the scout's primary-address answer.
// Readers gather what arrives in any pieces and judge only on everything received so far.
#pragma once

#include "Inet/InetAddr.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t TunnelMaxPayload = 1472;
constexpr size_t TunnelFrameHeaderSize = 3;
constexpr size_t TunnelAckSize = 36;
constexpr size_t TunnelPasswordSize = 16;
// The most bytes a request or a scout answer may take before it is judged.
constexpr size_t TunnelTextLimit = 4096;

struct TunnelPassword
{
    u8 bytes[TunnelPasswordSize] = {};

    // 32 upper-case hexadecimal digits.
    std::string hex() const;
    // The first 4 hexadecimal digits and "…": what logs and pages show.
    std::u16string fingerprint() const;
    // Equal passwords, compared in constant time.
    bool equals(const TunnelPassword& other) const;
    // Overwrites the bytes.
    void wipe();
};
// The password of 32 upper-case hexadecimal digits (lower case is refused); false when malformed.
bool ParseTunnelPassword(const char* text, size_t length, TunnelPassword* out);

// A frame: the payload's length (big-endian, at most 1472), its sequence number, the payload.
// Appends it to out; false (nothing appended) when the payload is too long.
bool AppendTunnelFrame(std::vector<u8>& out, const u8* payload, size_t length, u8 sequence);

// Takes the frames out of the bytes a connection received.
class TunnelFrameReader
{
public:
    enum class Result
    {
        Frame,     // one frame taken
        NeedMore,  // no complete frame yet
        Bad,       // a header announced more than 1472 bytes: all unread data were discarded
    };
    void append(const u8* data, size_t size);
    Result next(u8* sequence, std::vector<u8>* payload);
    size_t unread() const { return data_.size() - start_; }

private:
    std::vector<u8> data_;
    size_t start_ = 0;
};

// Orders one poll's datagrams by sequence number, where a number below 64 counts as after one of
// 192 or more (the numbers wrap at 256).
bool TunnelSequenceBefore(u8 a, u8 b);

// What chooses the connection a datagram goes out on: the first ready one in this order.
struct TunnelConnRank
{
    bool hasSocket;
    int inputPending;  // the socket's unread received bytes
    double lastSend;
};
// Server side: connections without socket first, then the fewest unread bytes, then the oldest
// last send; client side: the oldest last send only.
bool TunnelConnBefore(const TunnelConnRank& a, const TunnelConnRank& b, bool serverSide);

// "GET /Tunnel/newTunnelConn?dstPort=<port>[&pw=<32 digits>] HTTP/1.0\r\n\r\n".
std::string TunnelNewConnectionRequest(u16 hostPort, const TunnelPassword* password);

// The server's reading of a new-connection request.
class TunnelRequestReader
{
public:
    enum class Result
    {
        Pending,   // the request has not ended yet
        Accepted,  // a well-formed request; what followed it is in rest()
        Refused,   // malformed or longer than 4 KiB
    };
    Result feed(const u8* data, size_t size);
    u16 hostPort() const { return port_; }
    // Null for the first connection of a new tunnel.
    const TunnelPassword* password() const { return hasPassword_ ? &password_ : nullptr; }
    const std::vector<u8>& rest() const { return rest_; }

private:
    Result judge(size_t end);
    std::vector<u8> data_;
    std::vector<u8> rest_;
    Result result_ = Result::Pending;
    u16 port_ = 0;
    bool hasPassword_ = false;
    TunnelPassword password_;
};

// The 36-byte acknowledgement: "OK", a zero byte, the new tunnel's password, one byte unexamined.
void AppendTunnelAck(std::vector<u8>& out, const TunnelPassword& password);

// The client's reading of the acknowledgement, on all bytes gathered until 36 have come.
class TunnelAckReader
{
public:
    enum class Result
    {
        Pending,      // fewer than 36 bytes so far
        Accepted,     // the password is in password(), the bytes after it in rest()
        Short,        // the connection closed before 36 bytes came
        WrongStart,   // not "OK" and a zero byte
        BadPassword,  // not 32 upper-case hexadecimal digits
    };
    Result feed(const u8* data, size_t size);
    // The connection closed: Short unless already judged.
    Result closed();
    const TunnelPassword& password() const { return password_; }
    const std::vector<u8>& rest() const { return rest_; }

private:
    std::vector<u8> data_;
    std::vector<u8> rest_;
    Result result_ = Result::Pending;
    TunnelPassword password_;
};

// "GET /mgmt/primaryAddr HTTP/1.0\r\n\r\n".
std::string TunnelScoutRequest();

// The scout's reading of the answer, gathered until "</Addr>" follows "<Addr>", 4 KiB have come or
// the connection closes.
class TunnelScoutAnswerReader
{
public:
    enum class Result
    {
        Pending,
        Found,       // the address is in address()
        NoEnd,       // "<Addr>" without "</Addr>": the scout fails
        NoMarker,    // no "<Addr>" at all: the answer is ignored
        BadAddress,  // the text between the markers is no host address (or over 23 characters)
    };
    Result feed(const u8* data, size_t size);
    Result closed();
    HostAddr address() const { return address_; }

private:
    Result judge(bool final);
    std::string data_;
    Result result_ = Result::Pending;
    HostAddr address_ = 0;
};
