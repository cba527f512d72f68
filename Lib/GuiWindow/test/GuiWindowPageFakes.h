// Fakes of the services a window loads its page and keeps its position through: a session client
// and a service client answered by hand, a load user that records, and a position record with its
// advice manager.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "Session/PixSessionClient.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>
#include <string>
#include <vector>

// A session client whose document requests the test answers by hand.
struct FakeSessionClient final : PixSessionClient
{
    // A request that loads nothing: starting and cancelling only raise flags, and the test gives
    // the answer by calling `user` itself.
    struct Request final : PixTaskRequest
    {
        void setRequester(PixRequester*) override {}
        const WChar* name(Name&) override { return u"page"; }
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
        std::u16string url;
        PiXmlDocumentUser* user = nullptr;
        bool started = false;
        bool cancelled = false;
    };
    void setFileSystem(PiTfsFileSystem*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void setAuthDoid(u64) override {}
    // The session keeps ownership and returns a bare pointer. Each request has its own allocation,
    // so the pointer stays valid when the vector grows. `name` is copied into `url` and must not
    // be null.
    PixTaskRequest* newXmlDocumentRequest(const WChar* name, PiXmlDocumentUser* user, void*, bool) override
    {
        requests.push_back(std::make_unique<Request>());
        requests.back()->url = name;
        requests.back()->user = user;
        return requests.back().get();
    }
    void setRunMode(int) override {}
    int runMode() override { return 3; }
    void deleteMe() override {}
    // In the order made. Cancelled requests stay too, so a test can still look at them.
    std::vector<std::unique_ptr<Request>> requests;
};

// A service request client answered by hand.
struct XmlClient final : PixAvManClient, PixRequest
{
    void setAvManDoid(u64) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setMethod(int) override {}
    void setUseSsl(bool) override {}
    void setTimeout(double) override {}
    void setService(const WChar*) override {}
    void setCommand(const WChar* c) override { command = c; }
    void setTbufChain(PoTbufChain*) override {}
    void setContinuousMode(bool) override {}
    void setXmlUser(PixAvManClientXmlUser* u) override { user = u; }
    void setTbufChainUser(PixAvManClientTbufChainUser*) override {}
    PoxHttpQuery* httpQuery() override { return nullptr; }
    // The client is its own request, so starting what this returns sets `started` on this same
    // object.
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return nullptr; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    void startRequest() override { started = true; }
    // Leaves `started` as it is: a test that waits for a second start must clear the flag first.
    void cancelRequest() override {}
    std::u16string command;
    u64 authDoid = 0;
    // Not owned; the last user set, null until then.
    PixAvManClientXmlUser* user = nullptr;
    bool started = false;
};

// Both outcomes go into one list, so a test can check their order and number: completing u"page"
// adds "complete page".
struct LoadUser final : PiGuiWindowLoadUser
{
    void onLoadComplete(const WChar* url) override { calls.push_back("complete " + Narrow(url)); }
    void onLoadFail(const WChar* text) override { calls.push_back("fail " + Narrow(text)); }
    // Cuts each unit to one char, so only ASCII text comes through unchanged. Null gives an empty
    // string: a failure without text is recorded as "fail ".
    static std::string Narrow(const WChar* t)
    {
        std::string s;
        for (; t != nullptr && *t; ++t)
            s.push_back(static_cast<char>(*t));
        return s;
    }
    std::vector<std::string> calls;
};

// Reads and writes are kept apart: a written position is added to `written` and leaves `stored`
// alone, so the next read gives the test's value again.
struct Record final : PixGuiWindowPositionRecord
{
    // `out` is overwritten even when the result is false.
    bool readPosition(OutZamtaPositionAdvice& out) override
    {
        out = stored;
        return readable;
    }
    void writePosition(const OutZamtaPositionAdvice& r) override { written.push_back(r); }
    // Only marks the release, since the record is a member of `Advice` and is freed with it.
    void release() override { released = true; }
    OutZamtaPositionAdvice stored;
    bool readable = false;
    std::vector<OutZamtaPositionAdvice> written;
    bool released = false;
};

struct Advice final : PixGuiWindowPositionAdvice
{
    // Every name gets the same record, so windows with different names would share its `written`
    // list.
    PixGuiWindowPositionRecord* positionRecord(const WChar*) override { return &record; }
    bool defaultPlacement(const WChar*, OutZamtaPositionAdvice& out) override
    {
        out = placement;
        return hasPlacement;
    }
    Record record;
    OutZamtaPositionAdvice placement;
    bool hasPlacement = false;
};
