// The homes of a loopback world's objects: a hosts database that names the world's plain host as
// the service host "avman1" and as the home of every block of 10,000 doids in a range, a name
// resolver over it, and the object home service over that resolver, served on the world's host
// as "dobhome". A program whose cluster reads the same database (hostsText) finds the homes of
// the world's avatars there.
//
//     LoopbackWorldHomes homes(&world.login, queue, 100000, 199999);
//     write homes.hostsText() as the program's "clusterdns.dob"
//
// The hosts-file resolver's tables are the process's: making this empties them first, so that a
// world made earlier in the process leaves no names behind.
#pragma once

#include "LoopbackLoginServer.h"
#include "MemFileSystem.h"

#include "DobHome/PoxDobHomeService.h"
#include "Dns/PoFileDnsResolver.h"
#include "Inet/InetAddr.h"
#include "Tns/PixTnsResolver.h"

#include <string>

class LoopbackWorldHomes
{
public:
    LoopbackWorldHomes(LoopbackLoginServer* login, PiEventQueue* queue, u64 firstDoid, u64 lastDoid)
    {
        const std::u16string address(HostAddrString(login->plainHostAddr, true));
        const std::string host(address.begin(), address.end());
        const std::string port = host.substr(host.rfind(':') + 1);
        text_ = "A \"localworld\" " + host.substr(0, host.rfind(':')) + "\nS \"avman1:srv\" \"localworld:" + port + "\"\n";
        for (u64 block = firstDoid / 10000; block <= lastDoid / 10000; ++block)
            text_ += "C \"avman1:srv\" \"" + BlockName(block) + "\"\n";
        files_.putFile(u"/names.dob", text_);
        FileDnsResolverClearTables();
        dns_ = NewFileDnsResolver();
        dns_->setName(u"LoopbackWorldNames");
        dns_->setFileSystem(&files_);
        dns_->setFileName(u"/names.dob");
        dns_->setEventQueue(queue);
        dns_->setRunMode(RunModeOperating);
        names_ = NewTnsResolver1();
        names_->setName(u"LoopbackWorldNames");
        names_->setDnsResolver(dns_->dnsResolver());
        names_->setDnsUpdater(dns_->dnsUpdater());
        names_->setRunMode(RunModeOperating);
        home_ = NewDobHomeService();
        home_->setNameResolver(names_->tnsResolver());
        home_->setRunMode(RunModeOperating);
        login->serve(u"dobhome", home_->sessionFactory());
    }
    ~LoopbackWorldHomes()
    {
        home_->deleteMe();
        names_->setRunMode(RunModeFrozen);
        names_->deleteMe();
        dns_->setRunMode(RunModeFrozen);
        dns_->deleteMe();
    }
    LoopbackWorldHomes(const LoopbackWorldHomes&) = delete;
    LoopbackWorldHomes& operator=(const LoopbackWorldHomes&) = delete;

    // The world's names, as a hosts database.
    const std::string& hostsText() const { return text_; }
    PixDobHomeService* dobHomeService() { return home_->dobHomeService(); }

private:
    // The name of a block's home: its number, then its tens and units digits ('0' for a missing
    // tens digit), then "oh" (block 123: "123.23.oh").
    static std::string BlockName(u64 block)
    {
        const std::string number = std::to_string(block);
        const char tens = number.size() > 1 ? number[number.size() - 2] : '0';
        return number + "." + tens + number.back() + ".oh";
    }

    MemFileSystem files_;
    std::string text_;
    PoFileDnsResolver* dns_ = nullptr;
    PoxTnsResolver1* names_ = nullptr;
    PoxDobHomeService* home_ = nullptr;
};
