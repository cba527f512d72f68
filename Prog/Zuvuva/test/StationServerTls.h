// What program tests serving the program over TLS share: the test's CA and server certificate with
// a store that holds the server's SSL manager as "sslManager", and xdotool run on a display.
#pragma once

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "ZamtaCore/StringId.h"

#include "XvfbServer.h"

#include <string>
#include <vector>

namespace station_test {

struct ServerTls
{
    // Makes the certificates, the server's SSL manager and the store; false when the certificates
    // cannot be made.
    bool make()
    {
        if (!certs.make())
            return false;
        ssl = NewTestServerSslManager(certs);
        store = NewHashingEnvironment();
        store->environment()->setVariable(GetStringId(u"sslManager"), ssl->sslManager());
        return true;
    }
    // Frees the store and the SSL manager (after the servers using them are gone).
    void free()
    {
        if (store != nullptr)
            store->deleteMe();
        store = nullptr;
        if (ssl != nullptr)
            ssl->deleteMe();
        ssl = nullptr;
    }
    PixEnvironment* environment() const { return store->environment(); }

    TestCertificates certs;
    SslManager* ssl = nullptr;
    PoxHashingEnvironment* store = nullptr;
};

// Runs xdotool with those arguments on the display; its output.
inline std::string Xdotool(const std::string& display, std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::string err, out;
    OsSetenv("DISPLAY", display.c_str());
    ::RunTool(args, &err, &out);
    return out;
}

}  // namespace station_test
