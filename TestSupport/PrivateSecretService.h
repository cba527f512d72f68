// A desktop secret store of the test program's own: a private session bus (dbus-daemon) with GNOME
// Keyring's secret service on it, keeping an unencrypted default keyring in a scratch folder (so
// nothing asks for a password or a prompt), and
// DBUS_SESSION_BUS_ADDRESS pointing at that bus. Made on first use and kept for the rest of the
// process, which ignores SIGTERM from then on: the secret-store client library raises it when its
// bus goes away, which would end the process before its report is written. The bus ends only after
// the last test (a GoogleTest environment). A thread drains both daemons' output into this
// process's standard error, so neither ever blocks on a full pipe, and says when one ends early.
// Every wait is bounded.
#pragma once

#include "ScopedVariable.h"
#include "XvfbServer.h"

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Os/OsTcpPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class PrivateSecretService
{
public:
    // The process's service; error() is empty when it runs.
    static PrivateSecretService& Instance()
    {
        static PrivateSecretService* service = [] {
            auto* made = new PrivateSecretService;
            ::testing::AddGlobalTestEnvironment(new Ender(made));
            return made;
        }();
        return *service;
    }

    const std::string& error() const { return error_; }

private:
    // Ends the bus and the keyring after the last test; their loss no longer ends the process.
    class Ender final : public ::testing::Environment
    {
    public:
        explicit Ender(PrivateSecretService* service) : service_(service) {}
        void TearDown() override
        {
            service_->end();
        }

    private:
        PrivateSecretService* service_;
    };

    PrivateSecretService()
    {
        std::signal(SIGTERM, SIG_IGN);
        folder_ = std::filesystem::temp_directory_path() /
                  ("zamta-secrets-" + std::to_string(OsProcessId()));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        for (const char* sub : {"data", "data/keyrings", "runtime"}) {
            std::filesystem::create_directories(folder_ / sub);
            std::filesystem::permissions(folder_ / sub, std::filesystem::perms::owner_all);
        }
        // A keyring file in GNOME Keyring's plain form, named as the default collection.
        std::ofstream(folder_ / "data/keyrings/login.keyring")
            << "[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n";
        std::ofstream(folder_ / "data/keyrings/default") << "login";
        if (const int rc = OsSpawnWithPipes({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                             "--print-address=1"},
                                            &bus_);
            rc != 0) {
            error_ = "dbus-daemon could not be started (error " + std::to_string(rc) + ")";
            return;
        }
        std::string out;
        std::string err;
        const double deadline = OsMonotonicSeconds() + 10.0;
        while (out.find('\n') == std::string::npos && OsMonotonicSeconds() < deadline) {
            DrainPipe(bus_.outFd, &out);
            DrainPipe(bus_.errFd, &err);
            OsSleepMilliseconds(2);
        }
        if (out.find('\n') == std::string::npos) {
            error_ = "dbus-daemon reported no address: " + err;
            return;
        }
        const std::string address = out.substr(0, out.find('\n'));
        OsSetenv("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        {
            // The keyring keeps its files and control socket in the scratch folder.
            const std::string data = (folder_ / "data").string();
            const std::string runtime = (folder_ / "runtime").string();
            ScopedVariable dataHome("XDG_DATA_HOME", data.c_str());
            ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
            // Pipes of its own: a keyring left behind by a crashed test never holds the test's output open.
            if (const int rc = OsSpawnWithPipes({"gnome-keyring-daemon", "--foreground", "--components=secrets"},
                                                &keyring_);
                rc != 0) {
                error_ = "gnome-keyring-daemon could not be started (error " + std::to_string(rc) + ")";
                return;
            }
        }
        std::string early = out.substr(out.find('\n') + 1) + err;
        drainer_ = std::thread([this, early] { drain(early); });
        while (OsMonotonicSeconds() < deadline) {
            std::string reply;
            std::string ignoredErr;
            if (RunTool({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                        &ignoredErr, &reply) == 0 &&
                reply.find("boolean true") != std::string::npos)
                return;
            OsSleepMilliseconds(10);
        }
        error_ = "the secret service did not appear on the private bus";
    }

    // Echoes the daemons' output until end(), and reports a daemon that ends before it.
    void drain(std::string pending)
    {
        bool busGone = false;
        bool keyringGone = false;
        while (!ending_.load()) {
            DrainPipe(bus_.outFd, &pending);
            DrainPipe(bus_.errFd, &pending);
            DrainPipe(keyring_.outFd, &pending);
            DrainPipe(keyring_.errFd, &pending);
            int status = 0;
            if (!busGone && OsTryReapChild(bus_.pid, &status)) {
                busGone = true;
                pending += "dbus-daemon ended early (status " + std::to_string(status) + ")\n";
            }
            if (!keyringGone && OsTryReapChild(keyring_.pid, &status)) {
                keyringGone = true;
                pending += "gnome-keyring-daemon ended early (status " + std::to_string(status) + ")\n";
            }
            if (!pending.empty()) {
                std::fprintf(stderr, "[secret store] %s", pending.c_str());
                if (pending.back() != '\n')
                    std::fputc('\n', stderr);
                pending.clear();
            }
            OsSleepMilliseconds(20);
        }
        if (busGone)
            bus_.pid = -1;
        if (keyringGone)
            keyring_.pid = -1;
    }

    void end()
    {
        ending_.store(true);
        if (drainer_.joinable())
            drainer_.join();
        if (keyring_.pid > 0)
            OsEndChild(keyring_.pid, 2000);
        keyring_.pid = -1;
        OsClosePipe(&keyring_.outFd);
        OsClosePipe(&keyring_.errFd);
        if (bus_.pid > 0)
            OsEndChild(bus_.pid, 2000);
        bus_.pid = -1;
        OsClosePipe(&bus_.outFd);
        OsClosePipe(&bus_.errFd);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    OsChildProcess bus_;
    OsChildProcess keyring_;
    std::string error_;
    std::thread drainer_;
    std::atomic<bool> ending_{false};
};

// Starts (once) the private secret store, or fails (under CI) or skips the test without one.
#define ZAMTA_NEED_SECRET_SERVICE()                                                              \
    do {                                                                                         \
        const std::string& why = PrivateSecretService::Instance().error();                       \
        if (!why.empty()) {                                                                      \
            if (XvfbServer::Required())                                                          \
                FAIL() << why << " (CI is set: dbus and gnome-keyring must be installed)";       \
            GTEST_SKIP() << why;                                                                 \
        }                                                                                        \
    } while (0)
