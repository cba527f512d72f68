// LocalWorld: a local test world on 127.0.0.1 for trying ZamtaStation on one machine (not a real
// world). It makes a private CA and server certificate in the user's runtime folder, serves the
// login over TLS and the channels on the dob home, and writes on its standard output:
//
//     address 127.0.0.1:PORT          the program's "-a" option
//     ca /run/user/1000/.../ca.crt    the program's "tlsCaFile=" option
//     visman 127.0.0.1:PORT          the view server's management address (host "vis1")
//     names /run/user/1000/.../names.dob   the world's names: a program's "clusterdns.dob"
//     ready
//
// then one line per chat line the world relays ("line <doid>: <text>", as the record carries it),
// one per line said in the world ("says <doid>: <text>", once the line is finished) and one per
// avatar a pilot's client has been sent ("sees <pilot doid> <avatar doid>"), each followed by the
// world's host's step number then ("step N"), and, each second, the count of input blocks relayed
// from each avatar's pilot when it has grown ("relayed <avatar doid> N"); one per request its host
// answered from its fixed answers ("call <command> <doid>", the request's identity), one per
// object property a pilot's update changed ("update <oid> <subtree> <path>") and one per teleport
// its "teleport" service had an avatar accept ("teleport <doid> X Y Z", the destination).
// SIGTERM, SIGINT or SIGHUP end it; the certificates go with it.
#include "LoopbackWorld/LocalTestWorld.h"

#include "Env/PoxHashingEnvironment.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Os/OsClock.h"
#include "Os/OsQuitSignals.h"
#include "SslManager/test/SslTestSupport.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace {

// The user's runtime folder, else the temporary folder.
std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime))
        return runtime;
    return std::filesystem::temp_directory_path().string();
}

// A chat text for one output line: printable ASCII as it is, every other unit as '?' (the
// records carry none; this only keeps the line one line).
std::string Printable(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

int main()
{
    OsInstallQuitSignals();
    TestCertificates certs;
    if (!certs.make(RuntimeFolder())) {
        std::fprintf(stderr, "LocalWorld: the test certificates could not be made (is openssl installed?)\n");
        return 1;
    }
    // Only the CA's certificate and the server's key and certificate stay; the server's key is
    // the user's alone.
    for (const char* name : {"ca.key", "wrong.key", "ip2.key", "expired.key", "self.key", "other.key"})
        std::filesystem::remove(certs.path(name));
    std::filesystem::permissions(certs.path("server.key"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    SslManager* ssl = NewTestServerSslManager(certs);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->environment()->setVariable(GetStringId(u"sslManager"), ssl->sslManager());
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    PiInetStack* stack = owner->inetStack();
    int status = 0;
    {
        // Timers run on the wall clock's seconds.
        VirtualQueue vq;
        PiEventQueue* previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        {
            LocalTestWorld local(stack, store->environment(), vq.queue());
            local.world.login.answers[u"avatarlogout"] = u"<Answer><success>1</success></Answer>";
            const std::string names = certs.path("names.dob");
            std::ofstream(names) << local.homes.hostsText();
            std::printf("Local test world: any name signs on with any password of 6 to 20 characters; "
                        "\"guide\" answers chats.\naddress %s\nca %s\nvisman %s\nnames %s\nready\n",
                        local.world.loginAddress().c_str(), certs.path("ca.crt").c_str(),
                        Narrow(HostAddrString(local.world.login.plainHostAddr, true)).c_str(), names.c_str());
            std::fflush(stdout);
            double last = OsMonotonicSeconds();
            double lastRelayLine = last;
            std::map<u64, u64> relaysPrinted;
            size_t printed = 0;
            size_t saidPrinted = 0;
            size_t callsPrinted = 0;
            size_t updatesPrinted = 0;
            size_t teleportsPrinted = 0;
            while (OsTakeQuitSignal() == 0) {
                stack->poll(0.01);
                const double now = OsMonotonicSeconds();
                vq.advance(now - last);
                local.world.local.vq.advance(now - last);
                local.objects.advance(now - last);
                last = now;
                local.step();
                const auto& lines = local.world.calls.lines;
                for (; printed < lines.size(); ++printed)
                    std::printf("line %llu: %s\n", static_cast<unsigned long long>(lines[printed].first),
                                Printable(lines[printed].second).c_str());
                const auto& said = local.chat.lines;
                for (; saidPrinted < said.size(); ++saidPrinted)
                    std::printf("says %llu: %s\n", static_cast<unsigned long long>(said[saidPrinted].first),
                                Printable(said[saidPrinted].second).c_str());
                const auto& calls = local.world.login.calls;
                for (; callsPrinted < calls.size(); ++callsPrinted)
                    std::printf("call %s %llu\n", Printable(calls[callsPrinted].command).c_str(),
                                static_cast<unsigned long long>(calls[callsPrinted].authDoid));
                const auto& updated = local.world.properties.updated;
                for (; updatesPrinted < updated.size(); ++updatesPrinted)
                    std::printf("update %s\n", updated[updatesPrinted].c_str());
                const auto& teleports = local.objects.teleports();
                for (; teleportsPrinted < teleports.size(); ++teleportsPrinted) {
                    const auto& t = teleports[teleportsPrinted];
                    std::printf("teleport %llu %.3f %.3f %.3f\n", static_cast<unsigned long long>(t.doid),
                                t.destination.x(), t.destination.y(), t.destination.z());
                }
                for (const auto& [pilot, avatar] : local.objects.newSightings())
                    std::printf("sees %llu %llu\nstep %llu\n", static_cast<unsigned long long>(pilot),
                                static_cast<unsigned long long>(avatar),
                                static_cast<unsigned long long>(local.objects.currentStep()));
                if (now - lastRelayLine >= 1.0) {
                    lastRelayLine = now;
                    for (const auto& [avatar, count] : local.objects.relayCounts())
                        if (std::exchange(relaysPrinted[avatar], count) != count)
                            std::printf("relayed %llu %llu\n", static_cast<unsigned long long>(avatar),
                                        static_cast<unsigned long long>(count));
                }
                std::fflush(stdout);
            }
            local.world.channels.dropAll();
            for (int i = 0; i < 10; ++i)
                stack->poll(0.001);
        }
        SetDefaultEventQueue(previousQueue);
    }
    owner->deleteMe();
    store->deleteMe();
    ssl->deleteMe();
    return status;
}
