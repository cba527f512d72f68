// A local test world for trying the program on one machine: the loopback world with its door
// open (any name signs on with any password of the allowed lengths and is made at its first
// log-in), every avatar the others' buddy, and "guide", a messenger without windows that stays
// online and answers each chat line it hears with one fixed line. The world's object host holds
// an avatar for each pilot signed on and replicates it to the clients that ask for a session; the
// pilots' in-world chat is relayed among them. The world's names give its host as the home of
// the doids it hands out, and its host offers "dobhome" and the pilots' "teleport" favourites
// (none saved).
//
//     LocalTestWorld w(stack, serverEnvironment, queue);
//     ... programs sign on at w.world.loginAddress() ...
//     for (;;) { stack->poll(0.01); w.step(); }
#pragma once

#include "HeadlessChatPeer.h"
#include "LoopbackAccRelay.h"
#include "LoopbackObjectHost.h"
#include "LoopbackWorldHomes.h"
#include "LoopbackWorldServer.h"
#include "RecordingAvatarDirectory.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

class LocalTestWorld
{
public:
    static constexpr u64 kGuide = 100000;
    static constexpr const char16_t* kGuideAnswer = u"Hello from the guide of this local test world.";

    LocalTestWorld(PiInetStack* stack, PixEnvironment* environment, PiEventQueue* queue)
        : world(stack, environment, queue), homes(&world.login, queue, kGuide, kGuide + 99999), objects(stack, &world.keys)
    {
        world.openDoor = true;
        world.calls.recordRelayed = true;
        // The guide has no password: it never signs on through the login, it is there from the start.
        world.addAvatar(u"guide", u"", kGuide);
        directory.doids[u"guide"] = kGuide;
        world.avatarMade = [this](const LoopbackWorldServer::Avatar& a) { directory.doids[a.name] = a.doid; };

        pair_ = NewEtpMemoryTransportPair();
        client_ = channelEnd(pair_->end(0), 0);
        server_ = channelEnd(pair_->end(1), kGuide);
        world.calls.connect(kGuide, server_->castToPixEtpConnection());
        guide = std::make_unique<HeadlessChatPeer>(kGuide, "guide", &world.calls, &directory, world.local.vq.queue());
        guide->attach(client_->castToPixEtpConnection());
        world.presence.attach(server_->castToPixEtpConnection());
        // A program signing on loads its buddy list after its channel opens: for a while it is
        // told again, each second, who of its buddies is there.
        const auto opened = world.channels.opened;
        world.channels.opened = [this, opened](u64 doid, PixEtpConnection* c) {
            opened(doid, c);
            chat.connect(doid, c);
            arrivals_[doid] = {Clock::now(), Clock::time_point()};
            objects.pilotArrived(doid);
        };
        const auto closed = world.channels.closed;
        world.channels.closed = [this, closed](u64 doid, PixEtpConnection* c) {
            closed(doid, c);
            chat.disconnect(doid, c);
            objects.pilotLeft(doid);
        };
        // The pilots' sector look-up and the view server's sessions are the object host's.
        world.login.alsoServe(u"dobRepository");
        world.login.alsoServe(u"visMan");
        world.login.alsoServe(u"teleport");
        world.login.answers[u"listFavorites"] =
            u"<Answer><success>1</success><favorites></favorites><numfavorites>0</numfavorites></Answer>";
        const auto answer = world.login.answerFor;
        world.login.answerFor = [this, answer](const LoopbackLoginServer::Call& call) {
            std::u16string text = objects.answer(call);
            return !text.empty() ? text : answer(call);
        };
    }
    ~LocalTestWorld()
    {
        // The channels end while the object host and the chat they tell are still there.
        world.channels.dropAll();
        world.presence.detach(server_->castToPixEtpConnection());
        world.calls.disconnect(kGuide);
        guide.reset();
        client_->deleteMe();
        server_->deleteMe();
        pair_->deleteMe();
    }
    LocalTestWorld(const LocalTestWorld&) = delete;
    LocalTestWorld& operator=(const LocalTestWorld&) = delete;

    // One round of the guide's channel and name lookups; the guide answers what it heard since.
    void step()
    {
        const auto now = Clock::now();
        for (auto it = arrivals_.begin(); it != arrivals_.end();) {
            auto& [arrived, told] = it->second;
            if (now - arrived > std::chrono::seconds(15) || !world.presence.online(it->first)) {
                it = arrivals_.erase(it);
                continue;
            }
            if (now - told >= std::chrono::seconds(1)) {
                told = now;
                world.presence.tellBuddiesOnline(it->first);
            }
            ++it;
        }
        world.local.settle();
        directory.answerAll();
        for (ImCpid cpid : guide->cpids()) {
            const std::vector<std::string>& lines = guide->chat(cpid)->history.lines;
            size_t& seen = answered_[cpid];
            bool heard = false;
            for (; seen < lines.size(); ++seen)
                heard = heard || SpokenByOther(lines[seen]);
            if (heard)
                guide->type(cpid, std::u16string(kGuideAnswer) + u"\r");
        }
    }

    LoopbackWorldServer world;
    // The homes of the guide's doid and of those the open door hands out after it.
    LoopbackWorldHomes homes;
    LoopbackObjectHost objects;
    LoopbackAccRelay chat;
    RecordingAvatarDirectory directory;
    std::unique_ptr<HeadlessChatPeer> guide;

private:
    // A history line "<doid>: <text>" of an avatar other than the guide (the system's lines come
    // from doids below 2).
    static bool SpokenByOther(const std::string& line)
    {
        const u64 doid = std::strtoull(line.c_str(), nullptr, 10);
        return doid > 1 && doid != kGuide;
    }
    PoxEtpConnection1* channelEnd(PixEtpPreplumbedTransport* transport, u64 doid)
    {
        PoxEtpConnection1* c = NewEtpConnection1();
        c->setEventQueue(world.local.vq.queue());
        c->setAvManClientFactory(world.local.factory);
        if (doid != 0)
            c->setConnectionPointDoid(doid);
        c->setPreplumbedTransport(transport);
        c->setRunMode(RunModeOperating);
        return c;
    }

    PoxEtpMemoryTransportPair* pair_ = nullptr;
    PoxEtpConnection1* client_ = nullptr;
    PoxEtpConnection1* server_ = nullptr;
    std::map<ImCpid, size_t> answered_;
    using Clock = std::chrono::steady_clock;
    // Avatars signed on lately: when, and when last told of their buddies.
    std::map<u64, std::pair<Clock::time_point, Clock::time_point>> arrivals_;
};
