// A loopback world that separate program processes sign on to, served by the test on 127.0.0.1:
// the login service (TLS) and, on the dob home (plain), the channel service "etp" whose continuous
// request is taken over as the avatar's channel connection. Frames from the avatar are checked
// with its session key; the channel carries the system messages (4, 5) and the presence hub (6).
// Once asked to, the messenger's "ImSupport" service keeps each avatar's look: a chat partner's
// look goes to the members of a conversation both are in, and an avatar saves only its own.
//
//     LoopbackWorldServer world(stack, serverEnvironment, queue);   // environment holds "sslManager"
//     world.addAvatar(u"ann", u"pw", 4242);
//     ... the program signs on as "ann"; world.online(4242) ...
//     world.sysMesg.push(4242, *LoopbackSysMesgServer::Question(...));
#pragma once

#include "Group/test/GroupTestSupport.h"
#include "HttpTestSupport.h"
#include "LocalServices.h"
#include "LoopbackPersonalGroups.h"
#include "LoopbackCallServer.h"
#include "LoopbackLoginServer.h"
#include "LoopbackOidpropServer.h"
#include "LoopbackPresenceHub.h"
#include "LoopbackSysMesgServer.h"

#include "Av3/Avatar3Dasp.h"
#include "Av3/Avatar3Edprops.h"
#include "Editor/EdpropFunctions.h"
#include "Env/PixEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "ZamtaText/Base64.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The service "etp": each continuous request takes its TCP connection over, answers it and runs
// the server end of a channel connection on it, whose point is the request's identity (checked by
// the host with the avatar's session key; the query's "doid" must name the same avatar).
class LoopbackEtpService final : public PixAvManSessionFactory
{
public:
    using ConnectionEvent = std::function<void(u64 doid, PixEtpConnection*)>;

    LoopbackEtpService(PiEventQueue* queue, PixLoginServiceSessionKeyDirectory* keys) : queue_(queue), keys_(keys) {}
    ~LoopbackEtpService() { dropAll(); }
    LoopbackEtpService(const LoopbackEtpService&) = delete;
    LoopbackEtpService& operator=(const LoopbackEtpService&) = delete;

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"etp", this); }
    PixAvManSession* newAvManSession() override { return new Request(this); }
    const WChar* description() override { return u"Loopback channels"; }

    ConnectionEvent opened;
    ConnectionEvent closed;
    // Requests refused (no identity, or a query naming another avatar).
    int refused = 0;
    // Bytes carried by the channels, each way.
    u64 bytesIn = 0;
    u64 bytesOut = 0;

    // Ends the avatar's channel connections (test control: the connection drops).
    void drop(u64 doid)
    {
        for (size_t i = channels_.size(); i-- > 0;)
            if (channels_[i]->doid == doid)
                end(channels_[i].get());
    }
    void dropAll()
    {
        while (!channels_.empty())
            end(channels_.front().get());
    }
    bool online(u64 doid) const
    {
        return std::any_of(channels_.begin(), channels_.end(), [&](const auto& c) { return c->doid == doid; });
    }

private:
    // One channel: the taken-over socket as the connection's transport.
    class Channel final : public PixEtpPreplumbedTransport,
                          public PiTbufSink,
                          public PiInetTcpSocketUser,
                          public PixEtpConnectionStateObserver,
                          public PiEventHandler
    {
    public:
        Channel(LoopbackEtpService* owner, u64 d, InetTcpSocket* socket) : doid(d), owner_(owner), socket_(socket)
        {
            socket_->inetSocket()->setUser(this);
            socket_->inetSocket()->setReceiveSink(this);
        }
        ~Channel()
        {
            if (endEvent_ != 0)
                owner_->queue_->removeEvent(endEvent_);
            if (connection != nullptr) {
                connection->setStateObserver(nullptr);
                connection->deleteMe();
            }
            socket_->inetSocket()->setUser(nullptr);
            socket_->inetSocket()->setReceiveSink(nullptr);
            socket_->deleteMe();
            for (PoTbuf* t : held_)
                t->deleteMe(TBUF_HERE);
        }
        // Writes bytes on the socket (the answer's head, then the frames).
        void write(PoTbuf* tbuf)
        {
            owner_->bytesOut += tbuf->length();
            if (PiTbufSink* out = socket_->inetSocket()->tbufSink())
                out->doTbuf(tbuf);
            else
                tbuf->deleteMe(TBUF_HERE);
        }

        PiTbufSink* transmitSink() override { return &outbound_; }
        void setReceiveSink(PiTbufSink* sink) override { receive_ = sink; }
        void start() override
        {
            started_ = true;
            std::vector<PoTbuf*> held;
            held.swap(held_);
            for (PoTbuf* t : held)
                doTbuf(t);
        }
        bool doTbuf(PoTbuf* tbuf) override
        {
            tbuf->setNext(nullptr);
            if (!started_ || receive_ == nullptr) {
                held_.push_back(tbuf);
                return true;
            }
            owner_->bytesIn += tbuf->length();
            return receive_->doTbuf(tbuf);
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"LoopbackEtpService.channel"); }
        // The program went: the channel ends on the next turn of the queue.
        void onTcpSocketState(InetTcpSocket*, int state) override
        {
            if ((state == InetTcpStateClosed || state == InetTcpStateFailed) && endEvent_ == 0)
                endEvent_ = owner_->queue_->addEventWithDelay(this, 0);
        }
        void onEtpConnectionOpenConfirmed(PixEtpConnection*) override {}
        void onEtpConnectionClosing(PixEtpConnection*) override {}
        // The connection deletes itself (a frame failed its check).
        void onEtpConnectionClosed(PixEtpConnection*) override
        {
            connection = nullptr;
            if (endEvent_ == 0)
                endEvent_ = owner_->queue_->addEventWithDelay(this, 0);
        }
        void onEvent(unsigned) override
        {
            endEvent_ = 0;
            owner_->end(this);
        }

        u64 doid;
        PoxEtpConnection1* connection = nullptr;

    private:
        struct Outbound final : PiTbufSink
        {
            explicit Outbound(Channel* c) : channel(c) {}
            bool doTbuf(PoTbuf* tbuf) override
            {
                tbuf->setNext(nullptr);
                channel->write(tbuf);
                return true;
            }
            void setTbufSinkListener(PiTbufSinkListener*) override {}
            Name name() override { return Name(u"LoopbackEtpService.out"); }
            Channel* channel;
        } outbound_{this};

        LoopbackEtpService* owner_;
        InetTcpSocket* socket_;
        PiTbufSink* receive_ = nullptr;
        bool started_ = false;
        std::vector<PoTbuf*> held_;
        unsigned endEvent_ = 0;
    };

    // The HTTP side of one request: checks it and hands its connection over.
    class Request final : public PixAvManSession, public PixRequest
    {
    public:
        explicit Request(LoopbackEtpService* owner) : owner_(owner) {}
        void setAuthDoid(u64 doid) override { authDoid_ = doid; }
        void setMethod(int) override {}
        void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
        void setQuery(PixStringMap* query) override
        {
            const WChar* doid = query->value(u"doid");
            queryDoid_ = doid != nullptr ? std::strtoull(Narrow(std::u16string(doid)).c_str(), nullptr, 10) : 0;
            contread_ = query->value(u"contread") != nullptr;
        }
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr)
                TbufChainDelete(body, TBUF_HERE);
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        PixRequest* request() override { return this; }
        void startRequest() override
        {
            PixAvManRequester* requester = requester_;
            void* endpoint = nullptr;
            void* leftover = nullptr;
            if (command_ != u"createetpconnection" || !contread_ || authDoid_ <= 1 || queryDoid_ != authDoid_ ||
                requester->hijackConnection(&endpoint, &leftover) != 0) {
                ++owner_->refused;
                delete this;
                requester->onAvManRequestError(u"channel refused", -1, 0);
                return;
            }
            owner_->open(authDoid_, static_cast<InetTcpSocket*>(endpoint), static_cast<PoTbufChain*>(leftover));
            delete this;
        }
        void cancelRequest() override { delete this; }
        void releaseSession() override { delete this; }

    private:
        LoopbackEtpService* owner_;
        PixAvManRequester* requester_ = nullptr;
        std::u16string command_;
        u64 authDoid_ = 0;
        u64 queryDoid_ = 0;
        bool contread_ = false;
    };

    void open(u64 doid, InetTcpSocket* socket, PoTbufChain* leftover)
    {
        channels_.push_back(std::make_unique<Channel>(this, doid, socket));
        Channel* c = channels_.back().get();
        // The answer's head and its first piece open the channel at the program.
        static const char head[] = "HTTP/1.1 200 OK\r\ncontent-length: 2\r\nContent-Type: text/plain\r\n\r\nok";
        HttpFeedSink(c->transmitSink(), HttpChainFromBytes(head, sizeof(head) - 1));
        if (leftover != nullptr)
            HttpFeedSink(c, leftover);
        c->connection = NewEtpConnection1();
        c->connection->setEventQueue(queue_);
        c->connection->setConnectionPointDoid(doid);
        c->connection->setLoginSessionKeyDirectory(keys_);
        c->connection->setPreplumbedTransport(c);
        c->connection->setStateObserver(c);
        c->connection->castToPixEtpConnection()->setAuthIncoming(true);
        c->connection->castToPixEtpConnection()->setAuthOutgoing(false);
        c->connection->setRunMode(RunModeOperating);
        if (opened)
            opened(doid, c->connection->castToPixEtpConnection());
    }
    void end(Channel* c)
    {
        if (c->connection != nullptr && closed)
            closed(c->doid, c->connection->castToPixEtpConnection());
        auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& p) { return p.get() == c; });
        if (it != channels_.end())
            channels_.erase(it);
    }

    PiEventQueue* queue_;
    PixLoginServiceSessionKeyDirectory* keys_;
    std::vector<std::unique_ptr<Channel>> channels_;
};

class LoopbackWorldServer
{
public:
    struct Avatar
    {
        std::u16string name;
        std::u16string password;
        u64 doid = 0;
        u32 sessionNumber = 0;
        u8 key[16] = {};
    };

    LoopbackWorldServer(PiInetStack* stack, PixEnvironment* environment, PiEventQueue* queue)
        : channels(queue, &keys), login(authenticating(environment, stack), environment)
    {
        login.serve(u"etp", &channels);
        login.alsoServe(u"AvPro");
        login.setDobHome(&homes);
        login.answerFor = [this](const LoopbackLoginServer::Call& call) { return answer(call); };
        // The personal groups live in a host-mode group manager of the world, homed here.
        local.factory->setEventQueue(queue);
        addressTest.local = local.address;
        groups = NewGroupManager();
        groups->setAvManClientFactory(local.factory);
        groups->setEventQueue(queue);
        groups->setEtpServiceManager(&groupChannels);
        groups->setDobHomeService(&local.home);
        groups->setLocalHostTest(&addressTest);
        groups->setGroupServiceGetter(&groupRows);
        groups->setName(u"LoopbackWorld");
        groups->setMode(GroupManagerModeHost);
        groups->setRunMode(RunModeOperating);
        personal = std::make_unique<LoopbackPersonalGroups>(groups);
        login.serve(u"PersonalGroups", personal.get());
        login.serve(u"oidpropUpdate", properties.updateService());
        presence.groups = groups;
        calls.recordRelayed = true;
        calls.onMembership = [this](u64 id, u64 doid, bool added) { conversationMember(id, doid, added); };
        channels.opened = [this](u64 doid, PixEtpConnection* c) {
            sysMesg.connect(doid, c);
            properties.attach(c);
            for (PixEtpService* s : std::vector<PixEtpService*>(groupChannels.services))
                s->onEtpConnectionOpened(c);
            presence.attach(c);
            calls.connect(doid, c);
        };
        channels.closed = [this](u64 doid, PixEtpConnection* c) {
            calls.disconnect(doid);
            presence.detach(c);
            properties.detach(c);
            sysMesg.disconnect(doid);
        };
    }
    ~LoopbackWorldServer()
    {
        channels.dropAll();
        groups->deleteMe();
    }
    LoopbackWorldServer(const LoopbackWorldServer&) = delete;
    LoopbackWorldServer& operator=(const LoopbackWorldServer&) = delete;

    // An avatar that may sign on with that name and password; its session key is fixed per doid.
    void addAvatar(const std::u16string& name, const std::u16string& password, u64 doid)
    {
        Avatar a;
        a.name = name;
        a.password = password;
        a.doid = doid;
        a.sessionNumber = static_cast<u32>(doid % 1000) + 1;
        for (int i = 0; i < 16; ++i)
            a.key[i] = static_cast<u8>(doid * 31 + i * 7);
        avatars.push_back(a);
        homes.homes[doid] = login.plainHostAddr;
        // Its personal groups "Ignore<doid>" and "Buddy<doid>", empty.
        for (const char* kind : {"Ignore", "Buddy"}) {
            GroupRow row;
            row.id = doid * 10 + (kind[0] == 'B' ? 2 : 1);
            row.name = kind + std::to_string(doid);
            row.owner = doid;
            groupRows.rows.push_back(row);
            local.homeHere({doid, row.id});
        }
    }
    // The owner's buddy group holds these avatars when the world starts.
    void setBuddies(u64 owner, std::vector<u64> buddies)
    {
        for (GroupRow& row : groupRows.rows)
            if (row.name == "Buddy" + std::to_string(owner))
                row.members = std::move(buddies);
    }
    // The buddy joins the owner's buddy group, also where a program has it loaded.
    void addBuddy(u64 owner, u64 buddy)
    {
        for (GroupRow& row : groupRows.rows)
            if (row.name == "Buddy" + std::to_string(owner) && std::find(row.members.begin(), row.members.end(), buddy) == row.members.end()) {
                row.members.push_back(buddy);
                tellGroup(row.id, buddy, true);
            }
    }
    const Avatar* avatar(const std::u16string& name) const
    {
        for (const Avatar& a : avatars)
            if (a.name == name)
                return &a;
        return nullptr;
    }
    // Test control: the next log-ins fail with this text (empty: they succeed).
    std::u16string loginFailure;
    // A log-in under a name the world does not know makes that avatar (a name of 1 to 31
    // characters, a password of 6 to 20) with a random session key; it and every other avatar
    // become each other's buddies. An avatar without a password never signs on.
    bool openDoor = false;
    // Told of each avatar the open door makes.
    std::function<void(const Avatar&)> avatarMade;
    // The login address a program is given: the TLS port raised by 15536.
    std::string loginAddress() const { return "127.0.0.1:" + std::to_string(login.tlsPort + 15536); }
    bool online(u64 doid) const { return channels.online(doid); }
    // The look of an avatar that saved none: the installed body "ft0" in its default garments and
    // colours, as the world's host sends its avatars.
    static std::u16string BodyLook() { return u"<edprops>" + BodyParts() + u"</edprops>"; }
    // Every part an avatar waits for before it goes operating: the colour scheme, the skeleton,
    // each skin (named by none, so it wears the body's default garment), no accoutrement and the
    // forcefield.
    static std::u16string BodyParts()
    {
        std::u16string text = Edprop(Avatar3EdpropColorSchemeEyes, u"") + Edprop(Avatar3EdpropSkeletonName, u"ft0");
        for (u32 skin = 0; skin < 8; ++skin)
            text += Edprop(static_cast<u32>(Avatar3EdpropSkute[skin] >= 0 ? Avatar3EdpropSkute[skin] : Avatar3EdpropTexture[skin]), u"");
        return text + Edprop(Avatar3EdpropAccoutrementFirst, u"0") + Edprop(Avatar3EdpropForcefield, u"0");
    }
    // The same body with its upper body in another colour (0xRRGGBB), the features below it in
    // their default colours.
    static std::u16string BodyLook(u32 upperBody)
    {
        static const u32 below[5] = {0xb1825e, 0x8e684b, 0x9e7454, 0xa86264, 0x000000};
        std::u16string text = u"<edprops>" + BodyParts();
        for (u32 k = 0; k < 6; ++k) {
            const u32 c = k < 5 ? below[k] : upperBody;
            text += Edprop(Avatar3EdpropFeatureColorFirst + k, Wide(std::to_string(c >> 16) + "," +
                                                                    std::to_string((c >> 8) & 0xff) + "," +
                                                                    std::to_string(c & 0xff)));
        }
        return text + u"</edprops>";
    }
    static std::u16string Edprop(u32 index, const std::u16string& value)
    {
        const EdpropTypeDesc& d = Avatar3EdpropDescriptors()[index];
        return u"<WAVP><WA>/" + std::u16string(d.editableId) + u"</WA><WAT>" + std::u16string(EdpropTypeNames[d.type]) +
               u"</WAT><WV>" + value + u"</WV></WAVP>";
    }
    // The looks the avatars saved, by doid.
    std::map<u64, std::u16string> looks;
    // From now on the messenger's "ImSupport" service answers (the looks).
    void serveLooks() { login.alsoServe(u"ImSupport"); }

    std::vector<Avatar> avatars;
    LocalServices local;
    FixtureGroupService groupRows;
    AddressTest addressTest;
    // Offers every channel to the services registered (the group manager).
    struct ServiceManager final : PixEtpServiceManager
    {
        void addEtpService(PixEtpService* service) override { services.push_back(service); }
        void removeEtpService(PixEtpService* service) override { std::erase(services, service); }
        std::vector<PixEtpService*> services;
    } groupChannels;
    PoxGroupManager* groups = nullptr;
    std::unique_ptr<LoopbackPersonalGroups> personal;
    FakeKeyDirectory keys;
    // Every avatar is homed on the world's plain host.
    FakeDobHome homes;
    // Signed requests are checked against the wall clock, as the programs sign them.
    struct WallClock final : PiTimeClock
    {
        double time() override
        {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        }
        void setTime(double) override {}
        void sleep(double) override {}
        bool virtualClock() override { return false; }
    } wallClock;
    LoopbackSysMesgServer sysMesg;
    LoopbackOidpropServer properties;
    LoopbackCallServer calls;
    LoopbackPresenceHub presence;
    LoopbackEtpService channels;
    // Last: its host ends the channels' sessions while the hubs are still there.
    LoopbackLoginServer login;

private:
    // A conversation's group lives in the world's group manager too, where the programs load it:
    // a row for its first load, member messages once it is loaded.
    void conversationMember(u64 id, u64 doid, bool added)
    {
        auto row = std::find_if(groupRows.rows.begin(), groupRows.rows.end(), [&](const GroupRow& r) { return r.id == id; });
        if (row == groupRows.rows.end()) {
            GroupRow fresh;
            fresh.id = id;
            fresh.name = "Call" + std::to_string(id);
            fresh.type = "Call";
            fresh.owner = doid;
            groupRows.rows.push_back(fresh);
            local.homeHere({id});
            row = groupRows.rows.end() - 1;
        }
        if (added)
            row->members.push_back(doid);
        else
            std::erase(row->members, doid);
        tellGroup(id, doid, added);
    }
    // A member message to the world's group manager, when it has the group loaded.
    void tellGroup(u64 id, u64 doid, bool added)
    {
        if (groups->groupManager()->findGroupById(id) == nullptr)
            return;
        GroupMessage* m = ZAMTA_NEW(GroupMessage)();
        m->type = added ? GroupMessageTypeAddMember : GroupMessageTypeRemoveMember;
        m->groupId = id;
        m->addOrRemoveMember.numDoids = 1;
        m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, 1);
        m->addOrRemoveMember.doids[0] = doid;
        groups->receiveGroupMessage(m);
    }
    // The host's connections check the avatars' signatures with the session keys of their log-ins.
    PiInetStack* authenticating(PixEnvironment* environment, PiInetStack* stack)
    {
        environment->setVariable(GetStringId(u"loginServiceSessionKeyDirectory"), &keys);
        environment->setVariable(GetStringId(u"authTimeClock"), static_cast<PiTimeClock*>(&wallClock));
        return stack;
    }
    static std::u16string QueryValue(const std::u16string& query, const std::u16string& key)
    {
        PoxHttpQuery q;
        q.setCaseSensitive(false);
        q.setQueryString(query.c_str());
        const WChar* v = q.value(key.c_str());
        return v != nullptr ? v : u"";
    }
    std::u16string answer(const LoopbackLoginServer::Call& call)
    {
        if (call.command == u"doidtoname" || call.command == u"nametodoid") {
            const Avatar* a = nullptr;
            for (const Avatar& each : avatars)
                if (call.command == u"doidtoname" ? Wide(std::to_string(each.doid)) == QueryValue(call.query, u"avatardoid")
                                                  : each.name == QueryValue(call.query, u"avatarname"))
                    a = &each;
            if (a == nullptr)
                return u"<Answer><Error>no such avatar</Error></Answer>";
            return u"<Answer><AvatarName>" + a->name + u"</AvatarName><AvatarDoid>" + Wide(std::to_string(a->doid)) +
                   u"</AvatarDoid></Answer>";
        }
        if (call.command == u"GetChatPartnerEdprops")
            return partnerLook(call);
        if (call.command == u"SaveEdprops")
            return saveLook(call);
        if (call.command != u"avatarlogin")
            return u"";
        const std::u16string name = QueryValue(call.query, u"avname");
        const std::u16string password = QueryValue(call.query, u"password");
        const Avatar* a = avatar(name);
        if (a == nullptr && openDoor && !name.empty() && name.size() <= 31 && password.size() >= 6 && password.size() <= 20)
            a = welcome(name, password);
        if (!loginFailure.empty() || a == nullptr || a->password.empty() || password != a->password)
            // A refused log-in carries no "success".
            return u"<Answer><errorCode>1</errorCode><error>" +
                   (loginFailure.empty() ? std::u16string(u"Bad name or password") : loginFailure) + u"</error></Answer>";
        keys.entries[a->doid] = {};
        std::copy(a->key, a->key + 16, keys.entries[a->doid].key);
        keys.entries[a->doid].session = a->sessionNumber;
        const std::string key = Base64(a->key, 16);
        const std::u16string home(HostAddrString(login.plainHostAddr, true));
        return u"<Answer><success>1</success><avname>" + a->name + u"</avname><sessionkey>" +
               std::u16string(key.begin(), key.end()) + u"</sessionkey><dobhome>" + home +
               u"</dobhome><ticket>T" + Wide(std::to_string(a->doid)) +
               u"</ticket><sslticket>S1</sslticket><domain>zamta.test</domain><sessionnumber>" +
               Wide(std::to_string(a->sessionNumber)) + u"</sessionnumber><avdoid>" +
               Wide(std::to_string(a->doid)) + u"</avdoid></Answer>";
    }
    static u64 Number(const std::u16string& text)
    {
        return std::strtoull(Narrow(text).c_str(), nullptr, 10);
    }
    // A signed-on avatar asks for its own look, or for a partner's in a conversation of both.
    std::u16string partnerLook(const LoopbackLoginServer::Call& call)
    {
        const u64 partner = Number(QueryValue(call.query, u"partnerDoid"));
        LoopbackCallServer::Group* conversation = calls.group(Number(QueryValue(call.query, u"conversationId")));
        const bool known = std::any_of(avatars.begin(), avatars.end(), [&](const Avatar& a) { return a.doid == partner; });
        const bool shared = conversation != nullptr && conversation->isMember(call.authDoid) &&
                            conversation->isMember(partner);
        if (call.authDoid <= 1 || !known || (partner != call.authDoid && !shared))
            return u"<Answer><Error>no look for that avatar</Error></Answer>";
        const auto saved = looks.find(partner);
        return u"<Answer>" + WithPrivileges(saved != looks.end() ? saved->second : BodyLook()) + u"</Answer>";
    }
    // The world answers with the avatar's whole record: the look it keeps and the privileges it
    // grants (none stored beyond the ones every avatar has), which a look saved by a program
    // does not carry.
    static std::u16string WithPrivileges(const std::u16string& look)
    {
        const std::u16string privileges = Edprop(Avatar3EdpropPrivileges, u"0");
        const size_t end = look.rfind(u"</edprops>");
        if (end == std::u16string::npos || look.find(privileges.substr(0, privileges.find(u"</WA>"))) != std::u16string::npos)
            return look;
        return look.substr(0, end) + privileges + look.substr(end);
    }
    // A signed-on avatar saves its own look (an edprops element).
    std::u16string saveLook(const LoopbackLoginServer::Call& call)
    {
        const std::u16string look = QueryValue(call.query, u"edprops");
        if (call.authDoid <= 1 || Number(QueryValue(call.query, u"doid")) != call.authDoid ||
            look.find(u"<edprops") == std::u16string::npos)
            return u"<Answer><Result>0</Result></Answer>";
        looks[call.authDoid] = look;
        return u"<Answer><Result>1</Result></Answer>";
    }
    // An avatar made at its first log-in, buddies with everyone there.
    const Avatar* welcome(const std::u16string& name, const std::u16string& password)
    {
        u64 doid = 100001;
        for (const Avatar& each : avatars)
            doid = std::max(doid, each.doid + 1);
        addAvatar(name, password, doid);
        std::random_device random;
        for (u8& b : avatars.back().key)
            b = static_cast<u8>(random());
        std::vector<u64> others;
        for (const Avatar& each : avatars)
            if (each.doid != doid) {
                others.push_back(each.doid);
                addBuddy(each.doid, doid);
                presence.buddies[each.doid].insert(doid);
            }
        setBuddies(doid, others);
        presence.buddies[doid] = std::set<u64>(others.begin(), others.end());
        if (avatarMade)
            avatarMade(avatars.back());
        return &avatars.back();
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    static std::string Base64(const u8* bytes, size_t n)
    {
        char out[64];
        return std::string(out, Base64Encode(bytes, bytes + n, out, out + sizeof(out)));
    }
};
