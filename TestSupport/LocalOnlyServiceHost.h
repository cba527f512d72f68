// A real local service host on a test stack that serves one service as the full client registers
// its administrative ones: on this machine only, for its user's local key; and the curl command
// line that asks it, with or without that key.
#pragma once

#include "AvManHost/AvMan1.h"
#include "HttpTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct LocalOnlyServiceHost
{
    void start(PiInetStack* stack, const WChar* hostName, const WChar* service, PixAvManSessionFactory* factory)
    {
        host = NewAvMan();
        host->setName(hostName);
        host->addInetStack(stack, false, 0, 4, false);
        host->setAvManSessionFactory(service, factory);
        host->setAllowDoidNull(service, false);
        host->setDoidRootOnly(service, true);
        host->setLocalOnly(service, true);
        host->setRunMode(3);
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(hostName, port));
        std::getline(in, key);
    }
    void stop()
    {
        if (host != nullptr)
            host->deleteMe();
        host = nullptr;
    }
    // curl printing the answer, a line break and the status code.
    std::vector<std::string> curlArgs(const std::string& path, bool withKey) const
    {
        std::vector<std::string> args = {"curl", "-s", "--max-time", "10", "-w", "\n%{http_code}"};
        if (withKey)
            args.insert(args.end(), {"-H", "zamta-local-key: " + key});
        args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
        return args;
    }

    // What curl printed: the answer's body, and its status code into *status (0 when none came).
    static std::string CurlAnswer(const std::string& out, int* status)
    {
        const size_t cut = out.rfind('\n');
        *status = cut == std::string::npos ? 0 : std::atoi(out.c_str() + cut + 1);
        return cut == std::string::npos ? out : out.substr(0, cut);
    }
    // Asks the host with curl, pumping it through poll (the fixture's pollUntil with its limit).
    template <class Poll>
    std::string get(const std::string& path, bool withKey, int* status, Poll&& poll) const
    {
        ChildPeer curl;
        EXPECT_TRUE(curl.start(curlArgs(path, withKey)));
        EXPECT_TRUE(poll([&] { return curl.pump(); }));
        return CurlAnswer(curl.out, status);
    }

    PoxAvMan* host = nullptr;
    u16 port = 0;
    std::string key;
};
