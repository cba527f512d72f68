// Data-warehouse facts end to end: the sender, the fact sender over UDP on 127.0.0.1, the fact
// receiver and the handler writing its daily file into a scratch folder. Every doid's home host is
// the receiver's own address.
//
//     DataWarehouseLoopback loop(someTime);
//     loop.sender()->sendDataWarehouseEvent(event, doid, position, 0.0);
//     loop.runUntil([&] { return loop.dayFile().find(...) != std::string::npos; });
#pragma once

#include "DataWarehouse/DataWarehouseFactHandler.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "Inet/InetAddr.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Os/OsEnvironment.h"
#include "Tfs/PoStdioTfsFileSystem.h"

#include "ScratchFolder.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

class DataWarehouseLoopback final : private PixLocalDobHomeService
{
public:
    // now: the handler's clock (seconds since 1970), which names the day's file and times the lines.
    explicit DataWarehouseLoopback(double now) : clock_(now)
    {
        OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILEPREFIX");
        stackOwner_->setPlatform(platform_);
        PixEnvironment* env = henv_->environment();
        man_->setEnvironment(env);
        man_->setInetStack(stack_);
        man_->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        man_->setRunMode(RunModeOperating);

        factSender_->setInetStack(stack_);
        factSender_->setEnvironment(env);
        factSender_->setLocalDobHomeService(this);
        factSender_->setRunMode(RunModeOperating);

        dwSender_->setFactSender(factSender_->factSender());
        dwSender_->setRunMode(RunModeOperating);

        std::u16string root;
        for (char c : folder_.path.string())
            root.push_back(static_cast<unsigned char>(c));
        fs_->setEventQueue(vq_.queue());
        fs_->setRoot(root.c_str());
        handler_->setTimeClock(&clock_);
        handler_->registerWith(man_);
        handler_->setFileSystem(fs_);
    }
    ~DataWarehouseLoopback()
    {
        man_->setRunMode(RunModeReboot);
        handler_->deleteMe();
        dwSender_->deleteMe();
        factSender_->deleteMe();
        man_->deleteMe();
        stdio_->deleteMe();
        henv_->deleteMe();
        stackOwner_->deleteMe();
        platform_->deleteMe();
    }
    DataWarehouseLoopback(const DataWarehouseLoopback&) = delete;
    DataWarehouseLoopback& operator=(const DataWarehouseLoopback&) = delete;

    PixDataWarehouseFactSender* sender() { return dwSender_->dataWarehouseFactSender(); }
    // The text of a file of the folder (empty when there is none).
    std::string file(const std::string& name) const
    {
        std::ifstream in(folder_.path / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Polls the sockets and runs the file system's events until done answers true (at most about
    // three seconds).
    bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300; ++i) {
            if (done())
                return true;
            stack_->poll(0.01);
            vq_.scheduler->runDueEvents();
        }
        return done();
    }
    // The doids whose home host the fact sender asked for, in order.
    const std::vector<u64>& homesAsked() const { return homesAsked_; }

private:
    u64 dobHomeHostAddr(u64 doid) override
    {
        homesAsked_.push_back(doid);
        return man_->hostAddr();
    }

    ScratchFolder folder_;
    VirtualQueue vq_;
    VirtualClock clock_;
    PiBsdlikeInetPlatform* platform_ = NewOsInetPlatform();
    PoBsdlikeInetStack* stackOwner_ = NewBsdlikeInetStack();
    PiInetStack* stack_ = stackOwner_->inetStack();
    PoxHashingEnvironment* henv_ = NewHashingEnvironment();
    PoxFactMan* man_ = NewFactMan();
    PoxFactSender* factSender_ = NewFactSender();
    PoxDataWarehouseFactSender* dwSender_ = NewDataWarehouseFactSender();
    PoStdioTfsFileSystem* stdio_ = NewStdioTfsFileSystem();
    PiTfsFileSystem* fs_ = stdio_->tfsFileSystem();
    PoxDataWarehouseFactHandler* handler_ = NewDataWarehouseFactHandler();
    std::vector<u64> homesAsked_;
};
