// Doubles for the login manager's tests: scripted service requests answered on demand, and
// recorders for cookies, sounds, facts and the session user.
#pragma once

#include "Causality/PixCausality.h"
#include "Fact/PoxFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "LoginManager/LoginManager1.h"
#include "LoginManager/LoginManagerPeers.h"
#include "LoginManager/PixLoginManager.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include "RecordingAvManClientFactory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One request as the manager prepared it; answered by the test.
struct ScriptedRequest final : PixAvManClient, PixTaskRequest
{
    u64 host = 0;
    bool ssl = false;
    u64 authDoid = 0;
    std::u16string service;
    std::u16string command;
    PoxHttpQuery query;
    PixAvManClientXmlUser* user = nullptr;
    bool started = false;
    bool cancelled = false;
    bool done = false;

    // Keys as the manager wrote them.
    ScriptedRequest() { query.setCaseSensitive(true); }

    void setAvManDoid(u64) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64 value) override { host = value; }
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setMethod(int) override {}
    void setUseSsl(bool value) override { ssl = value; }
    void setTimeout(double) override {}
    void setService(const WChar* value) override { service = value; }
    void setCommand(const WChar* value) override { command = value; }
    void setTbufChain(PoTbufChain*) override {}
    void setContinuousMode(bool) override {}
    void setXmlUser(PixAvManClientXmlUser* value) override { user = value; }
    void setTbufChainUser(PixAvManClientTbufChainUser*) override {}
    PoxHttpQuery* httpQuery() override { return &query; }
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return this; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }
    void setRequester(PixRequester*) override {}
    const WChar* name(Name&) override { return u"ScriptedRequest"; }

    std::u16string value(const WChar* key) const
    {
        const WChar* v = query.value(key);
        return v != nullptr ? v : u"(none)";
    }
    // Answers with the XML text (empty: no answer element at all).
    void answer(const std::u16string& xml)
    {
        done = true;
        if (xml.empty()) {
            user->onAvManClientXmlUserResult(this, nullptr);
            return;
        }
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(xml.c_str());
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        const bool parsed = document->readFromTbufChain(chain.getTbufChain());
        user->onAvManClientXmlUserResult(this, parsed ? document->rootElement() : nullptr);
        document->release();
    }
    void fail(const std::u16string& text)
    {
        done = true;
        user->onAvManClientXmlUserError(this, text.c_str());
    }
};

class ScriptedRequests final : public RecordingAvManClientFactory<ScriptedRequest>
{
public:
    // The latest request with the command.
    ScriptedRequest* latest(const std::u16string& command)
    {
        for (auto it = clients.rbegin(); it != clients.rend(); ++it)
            if ((*it)->command == command)
                return it->get();
        return nullptr;
    }
    int count(const std::u16string& command) const
    {
        int n = 0;
        for (const auto& r : clients)
            n += r->command == command ? 1 : 0;
        return n;
    }
};

struct RecordingCookies final : PixUiCookieSetter
{
    void setCookie(const WChar* url, const WChar* cookie) override { set.push_back({url, cookie}); }
    std::vector<std::pair<std::u16string, std::u16string>> set;
};

struct RecordingSounds final : PixLoginSoundManager
{
    struct Sound final : PixLoginSoundInstance
    {
        Sound(RecordingSounds* owner, std::u16string name) : owner(owner), name(std::move(name)) {}
        void play() override { owner->played.push_back(name); }
        void releaseSoundInstance() override { ++owner->released; }
        RecordingSounds* owner;
        std::u16string name;
        double volume = 0;
    };
    PixLoginSoundInstance* newSoundInstance(const WChar* name, double volume) override
    {
        sounds.push_back(std::make_unique<Sound>(this, name));
        sounds.back()->volume = volume;
        return sounds.back().get();
    }
    std::vector<std::unique_ptr<Sound>> sounds;
    std::vector<std::u16string> played;
    int released = 0;
};

struct RecordingFacts final : PixFactSender
{
    struct Fact
    {
        u64 host;
        std::u16string service;
        std::u16string handler;
        std::u16string query;
    };
    void sendFact(u64 hostAddr, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        facts.push_back({hostAddr, service, handler, query != nullptr && query->queryString() ? query->queryString() : u""});
        causalities.push_back(GetCurrentCausality());
    }
    void sendFactToZivoz(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    void sendFactToDobHome(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    std::vector<Fact> facts;
    // The causality current at each send.
    std::vector<PixCausalityRef*> causalities;
};

struct RecordingSessionUser final : PixLoginManagerSessionUser
{
    struct Success
    {
        u64 doid;
        std::u16string name;
        u64 dobHome;
        std::u16string warningUrl;
        std::u16string domain;
    };
    struct Failure
    {
        int code;
        std::u16string message;
        double suspension;
        std::u16string errorUrl;
        bool hasErrorUrl;
    };
    void onLoginSucceeded(PixLoginManagerSession*, u64 doid, const WChar* avName, u64 dobHome, const WChar* warningUrl,
                          const WChar*, const WChar*, const WChar* domain) override
    {
        successes.push_back({doid, avName, dobHome, warningUrl ? warningUrl : u"", domain ? domain : u""});
    }
    void onLoginFailed(PixLoginManagerSession*, int code, const WChar* message, double suspension,
                       const WChar* errorUrl) override
    {
        failures.push_back({code, message, suspension, errorUrl ? errorUrl : u"", errorUrl != nullptr});
    }
    void onLoggedOut(PixLoginManagerSession*) override { ++loggedOut; }
    std::vector<Success> successes;
    std::vector<Failure> failures;
    int loggedOut = 0;
};

// A login manager, Operating, whose requests the test answers: the environment gets the request
// factory and the event queue first.
inline PoxLoginManager1* NewScriptedLoginManager(PixEnvironment* env, ScriptedRequests* requests, PiEventQueue* queue)
{
    env->setVariable(GetStringId(u"avManClientFactory"), static_cast<PoxAvManClientFactory*>(requests));
    env->setVariable(GetStringId(u"eventQueue"), queue);
    PoxLoginManager1* manager = NewLoginManager1();
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    return manager;
}

// Keeps calling poll until curl (started by the caller) ends, calling answer once when a login
// request waits unanswered; poll is the fixture's loop, given how long it may run.
template <class Curl, class Poll>
bool PumpCurlAnsweringLogin(Curl& curl, ScriptedRequests& requests, Poll poll, const std::function<void()>& answer)
{
    bool answered = !answer;
    return poll([&] {
        if (!answered && requests.last() != nullptr && !requests.last()->done) {
            answered = true;
            answer();
        }
        return curl.pump();
    });
}
