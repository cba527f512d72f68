/*
 * Turns passwords, datagram frames, requests and acknowledgements into bytes and back; it opens no
 * socket, so callers pass in what they received and send what is built here. Password text goes
 * out through hex() and comes back through ParseTunnelPassword in both the request and the
 * acknowledgement. The request, acknowledgement and scout readers start as Pending, gather bytes
 * in data_ and keep their first verdict through later calls. TunnelFrameReader has no final
 * verdict: after append(), next() is called until it stops returning Frame.
 */
#include "Tunnel/TunnelWire.h"

#include "ZamtaCore/SecretMemory.h"

#include <cstring>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Gives -1 for anything outside kDigits, so callers only test for a negative value.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TunnelPassword::hex() const
{
    std::string s;
    for (u8 b : bytes) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 15]);
    }
    return s;
}

std::u16string TunnelPassword::fingerprint() const
{
    std::u16string s;
    // Two bytes give four digits: 0xAB, 0xCD becomes "ABCD…".
    for (int i = 0; i < 2; ++i) {
        s.push_back(static_cast<char16_t>(kDigits[bytes[i] >> 4]));
        s.push_back(static_cast<char16_t>(kDigits[bytes[i] & 15]));
    }
    s.push_back(u'\u2026');
    return s;
}

bool TunnelPassword::equals(const TunnelPassword& other) const
{
    // A comparison that stopped at the first difference would show by its duration how many
    // leading bytes match.
    return SecretBytesEqual(bytes, other.bytes, TunnelPasswordSize);
}

void TunnelPassword::wipe()
{
    SecretWipe(bytes, TunnelPasswordSize);
}

bool ParseTunnelPassword(const char* text, size_t length, TunnelPassword* out)
{
    // The exact length keeps each index below in range, so text needs no terminator.
    if (length != 2 * TunnelPasswordSize)
        return false;
    // Parsed into a local first, so a bad digit halfway leaves *out untouched.
    TunnelPassword p;
    for (size_t i = 0; i < TunnelPasswordSize; ++i) {
        const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        p.bytes[i] = static_cast<u8>(hi << 4 | lo);
    }
    *out = p;
    p.wipe();
    return true;
}

bool AppendTunnelFrame(std::vector<u8>& out, const u8* payload, size_t length, u8 sequence)
{
    // Checked before the first push. The limit also fits the two length bytes: 1472 is 0x05C0,
    // sent as 05 C0.
    if (length > TunnelMaxPayload)
        return false;
    out.push_back(static_cast<u8>(length >> 8));
    out.push_back(static_cast<u8>(length));
    out.push_back(sequence);
    out.insert(out.end(), payload, payload + length);
    return true;
}

void TunnelFrameReader::append(const u8* data, size_t size)
{
    // Read bytes are dropped before the buffer grows.
    if (start_ > 0 && start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    } else if (start_ > 4096) {
        // Unread bytes are moved to the front only after more than 4096 read ones have piled up,
        // so small reads don't each pay for a move.
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    data_.insert(data_.end(), data, data + size);
}

// Only Frame writes *sequence and *payload and moves start_ on; after NeedMore the same header is
// parsed again once more bytes have come.
TunnelFrameReader::Result TunnelFrameReader::next(u8* sequence, std::vector<u8>* payload)
{
    const size_t have = unread();
    if (have < TunnelFrameHeaderSize)
        return Result::NeedMore;
    const u8* p = data_.data() + start_;
    const size_t length = static_cast<size_t>(p[0]) << 8 | p[1];
    // Tested before waiting for the payload, or a false length could hold the reader back for up
    // to 65535 bytes. After Bad, the next bytes appended are read as a new header.
    if (length > TunnelMaxPayload) {
        data_.clear();
        start_ = 0;
        return Result::Bad;
    }
    if (have < TunnelFrameHeaderSize + length)
        return Result::NeedMore;
    *sequence = p[2];
    payload->assign(p + TunnelFrameHeaderSize, p + TunnelFrameHeaderSize + length);
    start_ += TunnelFrameHeaderSize + length;
    return Result::Frame;
}

bool TunnelSequenceBefore(u8 a, u8 b)
{
    // For a = 254, b = 0 only bWrapped holds, so 254 comes before 0; for 100 and 200 neither holds
    // and the plain comparison decides.
    const bool aWrapped = a < 64 && b >= 192;
    const bool bWrapped = b < 64 && a >= 192;
    if (aWrapped != bWrapped)
        return bWrapped;
    return a < b;
}

bool TunnelConnBefore(const TunnelConnRank& a, const TunnelConnRank& b, bool serverSide)
{
    if (serverSide) {
        if (a.hasSocket != b.hasSocket)
            return !a.hasSocket;
        if (a.inputPending != b.inputPending)
            return a.inputPending < b.inputPending;
    }
    // Equal times give false both ways, as a sort's ordering requires.
    return a.lastSend < b.lastSend;
}

std::string TunnelNewConnectionRequest(u16 hostPort, const TunnelPassword* password)
{
    std::string s = "GET /Tunnel/newTunnelConn?dstPort=" + std::to_string(hostPort);
    if (password != nullptr)
        s += "&pw=" + password->hex();
    return s + " HTTP/1.0\r\n\r\n";
}

TunnelRequestReader::Result TunnelRequestReader::feed(const u8* data, size_t size)
{
    // Bytes after an accepted request belong to whoever reads rest(), so they are added in order;
    // after a refusal they are dropped.
    if (result_ != Result::Pending) {
        if (result_ == Result::Accepted)
            rest_.insert(rest_.end(), data, data + size);
        return result_;
    }
    // Up to three bytes of the blank line may have come in an earlier call, so the search backs up
    // by three.
    const size_t before = data_.size();
    data_.insert(data_.end(), data, data + size);
    // Look for the blank line from just before the new bytes.
    const size_t from = before >= 3 ? before - 3 : 0;
    for (size_t i = from; i + 4 <= data_.size() && i + 4 <= TunnelTextLimit; ++i)
        if (std::memcmp(data_.data() + i, "\r\n\r\n", 4) == 0)
            return judge(i);
    if (data_.size() >= TunnelTextLimit)
        result_ = Result::Refused;
    return result_;
}

TunnelRequestReader::Result TunnelRequestReader::judge(size_t end)
{
    // The text stops before the blank line. Header lines after the request line make one of the
    // checks below fail.
    const std::string line(reinterpret_cast<const char*>(data_.data()), end);
    static const std::string prefix = "GET /Tunnel/newTunnelConn?dstPort=";
    static const std::string suffix = " HTTP/1.0";
    // Refused stands until every check has passed, so the early returns need set nothing.
    result_ = Result::Refused;
    // The size test comes first: it keeps prefix and suffix from overlapping and the subtractions
    // from wrapping below zero.
    if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return result_;
    const std::string query = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    size_t i = 0;
    u32 port = 0;
    // Five digits at most keep port within 99999, so it can't overflow. In "123456" the 6 is left
    // over and fails as not being "&pw=".
    while (i < query.size() && query[i] >= '0' && query[i] <= '9' && i < 5)
        port = port * 10 + static_cast<u32>(query[i++] - '0');
    if (i == 0 || port > 65535)
        return result_;
    if (i < query.size()) {
        static const std::string pw = "&pw=";
        if (query.compare(i, pw.size(), pw) != 0 ||
            !ParseTunnelPassword(query.data() + i + pw.size(), query.size() - i - pw.size(), &password_))
            return result_;
        hasPassword_ = true;
    }
    port_ = static_cast<u16>(port);
    // Copied before data_ is cleared; end + 4 skips the blank line.
    rest_.assign(data_.begin() + static_cast<std::ptrdiff_t>(end + 4), data_.end());
    data_.clear();
    result_ = Result::Accepted;
    return result_;
}

void AppendTunnelAck(std::vector<u8>& out, const TunnelPassword& password)
{
    out.push_back('O');
    out.push_back('K');
    out.push_back(0);
    const std::string hex = password.hex();
    out.insert(out.end(), hex.begin(), hex.end());
    out.push_back(0);
}

TunnelAckReader::Result TunnelAckReader::feed(const u8* data, size_t size)
{
    if (result_ != Result::Pending) {
        if (result_ == Result::Accepted)
            rest_.insert(rest_.end(), data, data + size);
        return result_;
    }
    data_.insert(data_.end(), data, data + size);
    // Even a wrong first byte is judged only once 36 bytes are there.
    if (data_.size() < TunnelAckSize)
        return result_;
    if (data_[0] != 'O' || data_[1] != 'K' || data_[2] != 0)
        result_ = Result::WrongStart;
    else if (!ParseTunnelPassword(reinterpret_cast<const char*>(data_.data()) + 3, 2 * TunnelPasswordSize, &password_))
        result_ = Result::BadPassword;
    else {
        result_ = Result::Accepted;
        rest_.assign(data_.begin() + TunnelAckSize, data_.end());
    }
    // The copy held the password's text.
    for (size_t i = 0; i < data_.size() && i < TunnelAckSize; ++i)
        static_cast<volatile u8&>(data_[i]) = 0;
    // clear() alone would leave the text in the memory the vector keeps, hence the overwriting
    // first.
    data_.clear();
    return result_;
}

TunnelAckReader::Result TunnelAckReader::closed()
{
    if (result_ == Result::Pending)
        result_ = Result::Short;
    return result_;
}

std::string TunnelScoutRequest()
{
    return "GET /mgmt/primaryAddr HTTP/1.0\r\n\r\n";
}

TunnelScoutAnswerReader::Result TunnelScoutAnswerReader::feed(const u8* data, size_t size)
{
    if (result_ != Result::Pending)
        return result_;
    // Can't wrap: a reader still Pending holds fewer than TunnelTextLimit bytes, because
    // judge(true) always ends Pending.
    const size_t room = TunnelTextLimit - data_.size();
    data_.append(reinterpret_cast<const char*>(data), size < room ? size : room);
    return judge(data_.size() >= TunnelTextLimit);
}

TunnelScoutAnswerReader::Result TunnelScoutAnswerReader::closed()
{
    return result_ != Result::Pending ? result_ : judge(true);
}

// final says that no more bytes will count, which turns a missing marker from a reason to wait
// into a verdict.
TunnelScoutAnswerReader::Result TunnelScoutAnswerReader::judge(bool final)
{
    const size_t open = data_.find("<Addr>");
    if (open == std::string::npos) {
        if (final)
            result_ = Result::NoMarker;
        return result_;
    }
    const size_t from = open + 6;
    const size_t close = data_.find("</Addr>", from);
    if (close == std::string::npos) {
        if (final)
            result_ = Result::NoEnd;
        return result_;
    }
    result_ = Result::BadAddress;
    if (close - from > 23)
        return result_;
    std::u16string text;
    for (size_t i = from; i < close; ++i) {
        const unsigned char c = static_cast<unsigned char>(data_[i]);
        // A zero would end the c_str() text early and let whatever follows it go unnoticed.
        if (c == 0)
            return result_;
        text.push_back(c);
    }
    address_ = ParseHostAddr(text.c_str());
    if (address_ != 0)
        result_ = Result::Found;
    return result_;
}
