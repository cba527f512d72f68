// The TLS manager: wraps transport connections in TLS endpoints driven by OpenSSL through memory
// buffers, so the socket stack, not OpenSSL, owns the sockets. Servers present the configured
// certificate; clients verify the peer's chain (system store or a configured CA file) and name.
#pragma once

#include "SslManager/PixSslManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class SslManager : public RunModeMixIn
{
public:
    // PEM files of the server certificate (chain) and its private key.
    virtual void setCertificateFile(const WChar* path) = 0;
    virtual void setPrivateKeyFile(const WChar* path) = 0;
    // PEM file of the CAs clients trust instead of the system's store (null or empty: the store).
    virtual void setCaFile(const WChar* path) = 0;
    // Takes the pointer variable "eventQueue" when going Operating.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixSslManager* sslManager() = 0;
};

ZAMTA_NETCLIENT_API SslManager* NewSslManager();

// Endpoint states, as the socket face reports them.
enum SslConnState
{
    SslConnStateNull = 0,
    SslConnStateClosed = 1,
    SslConnStateOpening = 2,
    SslConnStateOpen = 3,
    SslConnStateFailed = 4,
};

// "Null", "Closed", "Opening", "Open", "Failed", else "Unknown".
ZAMTA_NETCLIENT_API const WChar* SslConnStateName(int state);
// Seconds a server endpoint waits for a handshake to finish.
constexpr double SslHandshakeTimeout = 5.0;
