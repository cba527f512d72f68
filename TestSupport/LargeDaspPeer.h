// A loopback HTTP peer for large record files (TestSupport/large_dasp_peer.py: files and digests
// made with Python's hashlib; GET serves them, PUT stores them) and the service-request stack that
// reaches it as the home host of the objects' doids.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Http/PoxHttpClientFactory.h"

#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "HttpTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

class LargeDaspPeer
{
public:
    ~LargeDaspPeer()
    {
        if (clients != nullptr) {
            clients->deleteMe();
            http->deleteMe();
        }
        peer_.stop();
    }

    // files: "path=time:hexdata" with ":bad" (a wrong digest) or ":short" (10 bytes) appended
    // when asked; doids: the objects whose home is the peer. poll runs the caller's loop once.
    template <class Poll>
    bool start(PiInetStack* stack, PiEventQueue* queue, const std::vector<std::string>& files,
               const std::vector<u64>& doids, Poll poll)
    {
        std::vector<std::string> args = {"/usr/bin/python3", "-u", std::string(ZamtaTestDataDir("TestSupport")) +
                                                                      "/large_dasp_peer.py"};
        args.insert(args.end(), files.begin(), files.end());
        if (!peer_.start(args))
            return false;
        for (int i = 0; i < 2000 && peer_.out.find('\n') == std::string::npos; ++i) {
            peer_.pump();
            poll();
        }
        if (peer_.out.find('\n') == std::string::npos)
            return false;
        const int port = std::stoi(peer_.out.substr(0, peer_.out.find('\n')));
        peer_.out.erase(0, peer_.out.find('\n') + 1);
        clients = NewAvManClientsOverHttp(stack, queue, &http);
        for (u64 doid : doids)
            home.homes[doid] = MakeHostAddr(InetAddrLoopback, NetPort(u16(port)));
        clients->setDobHomeService(&home);
        return true;
    }

    // The request lines so far: "GET path" or "PUT path length verified|unverified".
    std::vector<std::string> requests()
    {
        peer_.pump();
        std::vector<std::string> lines;
        std::istringstream in(peer_.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t gets(const std::string& path)
    {
        size_t n = 0;
        for (const std::string& l : requests())
            n += l == "GET " + path ? 1 : 0;
        return n;
    }

    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    FakeDobHome home;

private:
    ChildPeer peer_;
};

// The hex text of bytes, for the peer's command line.
inline std::string LargeDaspHex(const std::vector<u8>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (u8 b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
