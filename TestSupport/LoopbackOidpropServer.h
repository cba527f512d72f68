// An object-property server for tests: oids, subtrees (flags, version, values with versions,
// child subtrees) and read permission in memory; OVP on control id 16 of the server half of real
// channel connections, written with fresh item tables per connection; and the service
// "oidpropUpdate" (command "processUpdates") that applies updates and answers their versions.
//
//     LoopbackOidpropServer server;
//     server.fill(42, u"/p_preferences", u"ui/color", u"blue");
//     server.attach(serverConnection);            // serves the client at the other end
//     local.serve(server.updateService());        // updates through the service-request client
//     server.change(42, u"/p_preferences", u"ui/color", u"red");   // as another user would
#pragma once

#include "NarrowText.h"

#include "AvMan/PixAvManSession.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Oidprop/OVPMessage.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Keeps the property trees in one map that tests, channel sessions and the update service share. A
// client's Subscribe reaches its session, which refuses it or registers it and sends the subtree's
// content between a begin and a synced message. Later changes, from a test or from an update
// request, go through change, which stores the value under a new version and offers it to each
// session; a session passes on just what its client subscribed to. Sessions and update requests
// hold plain pointers to the server, so it must outlive them.
class LoopbackOidpropServer
{
public:
    // A deleted value stays in the map without text, so its version survives; sync skips it, while
    // a live change sends it with a null value.
    struct Value
    {
        std::optional<std::u16string> text;  // none: the value was deleted
        u32 version = 0;
    };
    struct Subtree
    {
        u32 flags = 0;
        u32 version = 0;
        // When false, a new subscription is refused; one already made goes on receiving changes.
        bool readable = true;
        std::map<std::u16string, Value> values;
        std::set<std::u16string> children;  // names relative to the subtree
    };

    LoopbackOidpropServer() = default;
    // Releases the endpoints while the server's members are all still alive, before their own
    // destruction begins.
    ~LoopbackOidpropServer()
    {
        for (auto& session : sessions_)
            session->detach();
    }
    // Sessions and updates_ store the server's address, so a copy would have parts that point at
    // the first object.
    LoopbackOidpropServer(const LoopbackOidpropServer&) = delete;
    LoopbackOidpropServer& operator=(const LoopbackOidpropServer&) = delete;

    // --- Test controls ------------------------------------------------------------------------

    // Pre-fills a value (no message).
    void fill(u64 oid, const std::u16string& subtree, const std::u16string& path, const std::u16string& value)
    {
        // Creates the oid and the subtree when they are new. The clock starts at 100, so the first
        // value filled gets version 101 and the next one 102, whatever their subtrees.
        Subtree& s = oids[oid][subtree];
        s.values[path] = Value{value, ++clock_};
    }
    // Changes (or, with no value, deletes) a value as another user would; subscribers get a Set.
    void change(u64 oid, const std::u16string& subtree, const std::u16string& path,
                std::optional<std::u16string> value)
    {
        Subtree& s = oids[oid][subtree];
        Value& v = s.values[path];
        v.text = std::move(value);
        // The version is set before the sessions are told, since sendSet copies it into the
        // message. The subtree's own version stays as it was.
        v.version = ++clock_;
        for (auto& session : sessions_)
            session->sendSet(oid, subtree, path, v);
    }
    // Syncs answer only after releaseSyncs while held.
    bool holdSyncs = false;
    void releaseSyncs()
    {
        std::vector<std::pair<Session*, std::pair<u64, std::u16string>>> held;
        // The swap empties the list first, so a subscription that is held while these syncs go out
        // waits for the next release. holdSyncs itself is not changed here.
        held.swap(heldSyncs_);
        for (auto& [session, what] : held) {
            // A lambda cannot capture a structured binding before C++20, hence the plain copy.
            Session* target = session;
            // A session may have been erased by detach since its sync was held. Its pointer is
            // therefore only compared with the live sessions, and used after a match.
            if (std::find_if(sessions_.begin(), sessions_.end(), [&](auto& s) { return s.get() == target; }) !=
                sessions_.end())
                session->sync(what.first, what.second);
        }
    }
    // Cancels a subscription with a reason.
    void cancel(u64 oid, const std::u16string& subtree, u8 reason)
    {
        for (auto& session : sessions_)
            session->cancel(oid, subtree, reason);
    }
    // The next update requests fail: with a transport error when errorCode is 0, else answered
    // with that "errorcode".
    int failUpdates = 0;
    // With failUpdates 2 and failCode 7, the next two requests are answered with errorcode 7 and
    // the third is applied.
    int failCode = 0;
    // Update requests served.
    int updateCalls = 0;
    // The values the update service changed, as "oid subtree path".
    std::vector<std::string> updated;

    std::map<u64, std::map<std::u16string, Subtree>> oids;

    // --- Channel ------------------------------------------------------------------------------

    // Serves OVP to the client at the far end of the connection.
    void attach(PixEtpConnection* connection) { sessions_.push_back(std::make_unique<Session>(this, connection)); }
    // Forgets the connection's session (the connection is about to go).
    void detach(PixEtpConnection* connection)
    {
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if ((*it)->connection() == connection) {
                (*it)->detach();
                // Erasing destroys the session and ends the use of the iterator, so the loop must
                // return at once. Syncs still held for the session stay listed and are skipped by
                // releaseSyncs.
                sessions_.erase(it);
                return;
            }
        }
    }
    // Messages received from clients, as "type oid subtree".
    std::vector<std::string> received;

    // --- The update service -------------------------------------------------------------------

    PixAvManSessionFactory* updateService() { return &updates_; }

private:
    class Session final : public PixEtpSession
    {
    public:
        Session(LoopbackOidpropServer* server, PixEtpConnection* connection)
            : server_(server), connection_(connection), strings_(NewOVPStringTable()), oids_(NewOVPOidTable())
        {
            // The endpoint gets this session as its receiver, so it is made last, when the tables
            // needed for sending exist.
            endpoint_ = connection->newEtpEndpoint(16, this);
        }
        ~Session() { detach(); }
        PixEtpConnection* connection() const { return connection_; }
        // May be called more than once: the server calls it, and the destructor calls it again.
        void detach()
        {
            if (endpoint_ != nullptr) {
                PixEtpEndpoint* e = endpoint_;
                // Cleared before the release, so a call that comes back into the session meanwhile
                // finds no endpoint to send on or to release twice.
                endpoint_ = nullptr;
                e->releaseEtpEndpoint();
            }
        }
        void receiveTbufChain(PoTbufChain* chain) override
        {
            OVPMessage m;
            // A message that cannot be decoded is dropped and is not recorded in received.
            if (OVPMessageDecode(chain, nullptr, nullptr, &m, nullptr) != 0)
                return;
            const std::u16string name = Text(m.subtreeName);
            // Every decoded message is recorded, even of a type that is not handled below. A
            // subscription that may create its subtree gets " make" at the end of its entry.
            server_->received.push_back(std::to_string(m.type) + " " + std::to_string(m.oid) + " " +
                                        std::string(name.begin(), name.end()) + (m.makeIfNecessary ? " make" : ""));
            if (m.type == OVPMessageTypeSubscribe)
                subscribe(m.oid, name, m.makeIfNecessary != 0);
            else if (m.type == OVPMessageTypeUnsubscribe)
                unsubscribe(m.oid, name);
        }
        // The endpoint is forgotten without a release; from here on send does nothing, though the
        // session stays in the server's list.
        void onEtpConnectionClosed() override { endpoint_ = nullptr; }

        void subscribe(u64 oid, const std::u16string& name, bool make)
        {
            auto& subtrees = server_->oids[oid];
            auto it = subtrees.find(name);
            // An absent subtree is refused with reason 5 unless the client asked to make it; then
            // it starts empty and readable, and the subscription goes on as usual.
            if (it == subtrees.end()) {
                if (!make) {
                    cancelOne(oid, name, 5);
                    return;
                }
                it = subtrees.emplace(name, Subtree{}).first;
            }
            if (!it->second.readable) {
                cancelOne(oid, name, 4);
                return;
            }
            // Must come before sync, because sendSet drops values of subtrees that are not in this
            // set. It also means that a change made while syncs are held is sent at once, and
            // again by the later sync.
            subscribed_.insert({oid, name});
            if (server_->holdSyncs) {
                server_->heldSyncs_.push_back({this, {oid, name}});
                return;
            }
            sync(oid, name);
        }
        // Sends begin, then the values, then the children, then synced, which carries the
        // subtree's version and flags. An empty subtree still gets the first and the last message.
        void sync(u64 oid, const std::u16string& name)
        {
            Subtree& s = server_->oids[oid][name];
            send(Message(OVPMessageTypeBeginSubscriptionSync, oid, name));
            for (const auto& [path, value] : s.values) {
                if (value.text)
                    sendSet(oid, name, path, value);
            }
            for (const std::u16string& child : s.children) {
                OVPMessage m = Message(OVPMessageTypeChildSubtreeAdded, oid, name);
                m.nodeName = Id(child);
                send(m);
            }
            OVPMessage synced = Message(OVPMessageTypeSubscriptionSynced, oid, name);
            synced.version = s.version;
            // Only the low eight bits are sent: flags of 257 arrive as 1.
            synced.flags = static_cast<u8>(s.flags);
            send(synced);
        }
        void unsubscribe(u64 oid, const std::u16string& name)
        {
            // The answer goes out even if there was no such subscription.
            subscribed_.erase({oid, name});
            send(Message(OVPMessageTypeUnsubscribed, oid, name));
        }
        void cancel(u64 oid, const std::u16string& name, u8 reason)
        {
            // Only a client that holds the subscription hears of it, and just once: a second
            // cancel finds nothing to erase. Refusals call cancelOne directly, as nothing was
            // registered yet.
            if (subscribed_.erase({oid, name}) != 0)
                cancelOne(oid, name, reason);
        }
        void cancelOne(u64 oid, const std::u16string& name, u8 reason)
        {
            OVPMessage m = Message(OVPMessageTypeSubscriptionCancelled, oid, name);
            m.reason = reason;
            send(m);
        }
        void sendSet(u64 oid, const std::u16string& name, const std::u16string& path, const Value& value)
        {
            // The server offers each change to every session; this check keeps it from clients
            // that did not subscribe.
            if (subscribed_.count({oid, name}) == 0)
                return;
            OVPMessage m = Message(OVPMessageTypeSet, oid, name);
            m.nodeName = Id(path);
            m.value = value.text ? Id(*value.text) : StringIdNull;
            m.version = value.version;
            send(m);
        }

    private:
        static OVPMessage Message(u8 type, u64 oid, const std::u16string& name)
        {
            OVPMessage m;
            m.type = type;
            m.oid = oid;
            m.subtreeName = Id(name);
            return m;
        }
        void send(const OVPMessage& m)
        {
            if (endpoint_ == nullptr)
                return;
            // When encoding gives no chain, nothing is sent.
            if (PoTbufChain* chain = OVPMessageEncode(m, strings_.get(), oids_.get()))
                endpoint_->sendTbufChain(chain);
        }

        LoopbackOidpropServer* server_;
        PixEtpConnection* connection_;
        PixEtpEndpoint* endpoint_ = nullptr;
        std::unique_ptr<OVPStringTable> strings_;
        std::unique_ptr<OVPOidTable> oids_;
        // Pairs of oid and subtree name this client now follows; a held sync is already counted
        // here.
        std::set<std::pair<u64, std::u16string>> subscribed_;
    };

    // "processUpdates": the query names the oid and the subtree, the body lists the updates.
    class UpdateSession final : public PixAvManSession
    {
    public:
        explicit UpdateSession(LoopbackOidpropServer* server) : server_(server) {}
        void setAuthDoid(u64) override {}
        void setMethod(int) override {}
        void setCommand(const WChar* command) override { command_ = command ? command : u""; }
        void setQuery(PixStringMap* query) override
        {
            const WChar* oid = query->value(u"oid");
            // The decimal digits are narrowed to a plain string because stoull takes no UTF-16
            // text. A missing oid counts as 0.
            oid_ = oid ? std::stoull(std::string(oid, oid + std::char_traits<char16_t>::length(oid))) : 0;
            const WChar* name = query->value(u"subtreeName");
            subtree_ = name ? name : u"";
        }
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr) {
                // The string is sized first, as copyChainData writes into its bytes. The chain is
                // owned here and is deleted once copied.
                body_.resize(body->chainLength());
                body->copyChainData(0, body_.data(), body->chainLength());
                body->deleteMe(TBUF_HERE);
            }
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        // Answers within the call and deletes the session, so a caller must not call
        // releaseSession after it.
        void startRequest() override
        {
            PixAvManRequester* requester = requester_;
            LoopbackOidpropServer* server = server_;
            // Runs while the session still exists, since it reads the query and the body.
            // Subscribers therefore get their Set messages before the requester gets the answer.
            const std::u16string answer = run();
            // Empty text can stand for a transport error because the other answers start with
            // <result>.
            const bool transportError = answer.empty();
            // After this line only the locals may be used; the requester is called when the
            // session is already gone.
            delete this;
            if (transportError) {
                requester->onAvManRequestError(u"connection refused", -1, 0);
                return;
            }
            PoPrintableTbufChain out(TBUF_HERE);
            out.appendString(answer.c_str());
            (void)server;
            requester->onAvManResult(out.getTbufChain(), AvManResultXml);
        }
        void releaseSession() override { delete this; }

    private:
        // The answer, or empty text for a transport error.
        std::u16string run()
        {
            // Requests that are made to fail are counted too.
            ++server_->updateCalls;
            if (server_->failUpdates > 0) {
                --server_->failUpdates;
                if (server_->failCode == 0)
                    return u"";
                return u"<result><errorcode>" + Number(static_cast<u32>(server_->failCode)) +
                       u"</errorcode><error>refused</error></result>";
            }
            std::u16string answer = u"<result><updates>";
            const std::u16string text = Utf16(body_);
            size_t at = 0;
            int index = 0;
            while ((at = text.find(u"<update>", at)) != std::u16string::npos) {
                const size_t end = text.find(u"</update>", at);
                const std::u16string one = text.substr(at, end - at);
                // The search goes on from the closing tag, so the same update is not found twice.
                // Without a closing tag this is npos, and the loop ends after this update.
                at = end;
                const std::u16string type = Field(one, u"type");
                // Type 2 sets or deletes a value and type 4 sets the subtree's flags; other types
                // are only counted.
                if (type == u"2") {
                    std::optional<std::u16string> value;
                    // With valueisnull at 1 the optional stays empty, which change takes as a
                    // deletion.
                    if (Field(one, u"valueisnull") != u"1")
                        value = Unescape(Field(one, u"value"));
                    const std::u16string path = Unescape(Field(one, u"path"));
                    server_->change(oid_, subtree_, path, value);
                    server_->updated.push_back(std::to_string(oid_) + " " + NarrowText(subtree_.c_str()) + " " +
                                              NarrowText(path.c_str()));
                    // change has just raised clock_ for this value, so reading it here gives the
                    // value's version.
                    answer += u"<update><type>2</type><index>" + Number(static_cast<u32>(index)) +
                              u"</index><version>" + Number(server_->clock_) + u"</version></update>";
                } else if (type == u"4") {
                    // Only the stored flags change: no version is drawn, no message goes to
                    // subscribers, and the answer has no entry for it. A client sees the flags
                    // with its next sync.
                    server_->oids[oid_][subtree_].flags = std::stoul(NarrowText(Field(one, u"flags").c_str()));
                }
                // Counts every update, answered or not, so an index is the position in the
                // request: after a type 4 update at 0, a type 2 update is answered with index 1.
                ++index;
            }
            return answer + u"</updates></result>";
        }
        // Gives the raw text between the first such tag and its closing tag, or empty text when
        // the tag is absent. For "<type>2</type>" the text starts at 6 and the closing tag is at
        // 7, which leaves "2".
        static std::u16string Field(const std::u16string& text, const std::u16string& tag)
        {
            const std::u16string open = u"<" + tag + u">";
            const size_t from = text.find(open);
            if (from == std::u16string::npos)
                return u"";
            const size_t start = from + open.size();
            return text.substr(start, text.find(u"</" + tag + u">", start) - start);
        }
        static std::u16string Unescape(std::u16string s)
        {
            // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and decoding
            // "&amp;" first would turn it into "<".
            const std::pair<const char16_t*, char16_t> entities[] = {
                {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&amp;", u'&'}};
            for (const auto& [entity, c] : entities) {
                const std::u16string e(entity);
                // Stepping past the character just written keeps it from being decoded again:
                // "&amp;amp;" becomes "&amp;" and not "&".
                for (size_t at = 0; (at = s.find(e, at)) != std::u16string::npos; ++at)
                    s.replace(at, e.size(), 1, c);
            }
            return s;
        }
        static std::u16string Utf16(const std::string& bytes)
        {
            // The first call measures the UTF-16 length, so the second can fill a string of
            // exactly that size.
            const u32 n = Utf8ToWcharLength(bytes.data(), static_cast<u32>(bytes.size()));
            std::u16string out(n, u'\0');
            ConvertUtf8ToWchar(out.data(), n, bytes.data(), static_cast<u32>(bytes.size()));
            return out;
        }

        LoopbackOidpropServer* server_;
        PixAvManRequester* requester_ = nullptr;
        std::u16string command_;
        u64 oid_ = 0;
        std::u16string subtree_;
        std::string body_;
    };

    class UpdateService final : public PixAvManSessionFactory
    {
    public:
        explicit UpdateService(LoopbackOidpropServer* server) : server_(server) {}
        void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"oidpropUpdate", this); }
        PixAvManSession* newAvManSession() override { return new UpdateSession(server_); }
        const WChar* description() override { return u"oidpropUpdate"; }

    private:
        LoopbackOidpropServer* server_;
    };

    static StringId Id(const std::u16string& s) { return GetStringId(s.c_str(), static_cast<int>(s.size())); }
    // A null id has no text to copy and gives an empty string.
    static std::u16string Text(const StringId& s) { return s.isNull() ? std::u16string() : std::u16string(s.chars()); }
    static std::u16string Number(u32 n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    std::vector<std::unique_ptr<Session>> sessions_;
    // Subscriptions waiting for releaseSyncs. The pointers do not own their sessions and may
    // outlast them.
    std::vector<std::pair<Session*, std::pair<u64, std::u16string>>> heldSyncs_;
    UpdateService updates_{this};
    // The last version given out, shared by all oids and subtrees, so a later change always has a
    // higher number than an earlier one until the counter wraps.
    u32 clock_ = 100;
};
