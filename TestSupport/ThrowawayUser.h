// A system user made for a test (which runs as root) and removed after it.
#pragma once

#include "HttpTestSupport.h"

#include "Os/OsClock.h"
#include "Os/OsTcpPeer.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdlib>
#include <string>
#include <vector>

class ThrowawayUser
{
public:
    bool make()
    {
        name_ = "zamtaslow" + std::to_string(OsProcessId());
        if (!runTool({"useradd", "--system", "--no-create-home", "--no-user-group", "--shell", "/usr/sbin/nologin",
                      name_}))
            return false;
        made_ = true;
        std::string text;
        if (!runTool({"id", "-u", name_}, &text))
            return false;
        uid = static_cast<u32>(std::stoul(text));
        return true;
    }
    ~ThrowawayUser()
    {
        if (made_)
            runTool({"userdel", name_});
    }
    // Starts a Python script as this user, with its one argument.
    bool runPython(ChildPeer& peer, const std::string& script, const std::string& argument) const
    {
        return peer.start({"setpriv", "--reuid=" + std::to_string(uid), "--regid=65534", "--clear-groups",
                           "/usr/bin/python3", "-c", script, argument});
    }
    u32 uid = 0;

private:
    static bool runTool(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        ChildPeer c;
        if (!c.start(args))
            return false;
        for (int i = 0; i < 2000 && !c.pump(); ++i)
            OsSleepMilliseconds(5);
        if (c.running())
            return false;
        if (out)
            *out = c.out;
        return c.status == 0;
    }
    std::string name_;
    bool made_ = false;
};

// Only root can make a user: the test fails under CI (which runs as root) and is skipped elsewhere.
#define ZAMTA_NEED_ROOT_FOR_A_THROWAWAY_USER()                                          \
    do {                                                                                \
        if (OsEffectiveUid() != 0) {                                                    \
            if (std::getenv("CI"))                                                      \
                FAIL() << "CI runs this test as root, to make a user of its own";       \
            GTEST_SKIP() << "needs root to make a throwaway user";                      \
        }                                                                               \
    } while (0)
