// A change-me service in a local service host, with scripted "pobman", "dobRepository",
// "Commerce" and "Product" peers, a product configuration in memory and recorders for the
// activity log and the data-warehouse facts.
#pragma once

#include "ChangeMe/ChangeMeServiceFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include "AvManAnswerRecorder.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "NarrowText.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Both lists keep call order, so a test can compare a whole run of activities with one expected
// vector.
struct RecordingActivityLog final : PixChangeMeActivityLog
{
    void beginActivity(const WChar* name) override { begun.push_back(NarrowText(name)); }
    void reportActivityFailure(const WChar* text) override { failures.push_back(NarrowText(text)); }
    std::vector<std::string> begun;
    std::vector<std::string> failures;
};

struct RecordingFactSender final : PixDataWarehouseFactSender
{
    struct Fact
    {
        u32 code;
        u64 doid;
        std::string query;
    };
    // Only this overload records; the two below have empty bodies, so an event or a registered
    // fact leaves the list unchanged. A null query, or one without a query string, is stored as
    // "", and the float array and the double are dropped.
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, query != nullptr && query->queryString() ? NarrowText(query->queryString()) : ""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    std::vector<Fact> facts;
};

// A query value of a recorded call ("" when missing).
inline std::string CallValue(const FakeServiceCall& call, const WChar* key)
{
    // The value points into this local query, so it is copied into a std::string before returning.
    // A key that is present but empty gives the same "" as a missing one; compare the raw query
    // text where that matters.
    PoxHttpQuery q;
    q.setQueryString(call.query.c_str());
    const WChar* v = q.value(key);
    return v != nullptr ? NarrowText(v) : "";
}

class ChangeMeRig
{
public:
    ChangeMeRig()
    {
        for (FakeAvManService* s : {&pobman, &dob, &commerce, &product})
            local.serve(s);
        local.factory->setNullHostAddrIsLocal(true);
        service = NewChangeMeServiceFactory();
        service->setActivityLog(&activity);
        service->setAvManClientFactory(local.factory);
        service->registerWithAvMan(&local.avMan);
        service->setFileSystem(&fs);
        service->setDataWarehouseFactSender(&facts);
        // Looks the id up at call time, so a test may add or change catalogue entries until the
        // request is made. An unknown id gets a reply with the second field set, which reaches the
        // service as an error instead of an XML answer.
        product.reply = [this](const FakeServiceCall& c) -> FakeAvManService::Reply {
            const std::string id = CallValue(c, u"ProductId");
            auto it = catalogue.find(id);
            if (it == catalogue.end())
                return {u"no such product", true};
            return {it->second};
        };
    }
    // The service goes first, and settle() then runs what is still pending while the peers, the
    // file system and the recorders, all members, are still alive.
    ~ChangeMeRig()
    {
        service->deleteMe();
        local.settle();
    }
    // The reply function captures this, and the service and the host hold addresses of members, so
    // a copy would point into the original.
    ChangeMeRig(const ChangeMeRig&) = delete;
    ChangeMeRig& operator=(const ChangeMeRig&) = delete;

    // The configuration: the five products with ids 101..105 and edprop files of their own.
    void configureAll()
    {
        // The position in this list fixes the id and the price: lookset-male is 101,
        // lookset-female 102, lookset-refresh 103, outfit-male 104 and outfit-female 105. Tests
        // rely on these numbers, so reordering the tags breaks them.
        const char* const tags[] = {"lookset-male", "lookset-female", "lookset-refresh", "outfit-male",
                                    "outfit-female"};
        std::string config = "<config>";
        for (int i = 0; i < 5; ++i) {
            const std::string id = std::to_string(101 + i);
            config += std::string("<") + tags[i] + "><edpropnames>" + tags[i] + ".xml</edpropnames><productid>" + id +
                      "</productid><characteristics><shortname>" + tags[i] + "</shortname></characteristics></" +
                      tags[i] + ">";
            // The three looksets list appearance edprops and the two outfits list item edprops,
            // including one named just "Poid".
            fs.putFile(u"/ChangeMe/" + std::u16string(tags[i], tags[i] + std::char_traits<char>::length(tags[i])) +
                           u".xml",
                       i < 3 ? "<names><name>skinShade</name><name>hairSkute</name></names>"
                             : "<names><name>shirtPoid</name><name>hatPoid</name><name>Poid</name></names>");
            // The price is the digit for i + 1 followed by "00": i = 1 (lookset-female) costs 200.
            catalogue[id] = u"<Answer><Product><ShortName>" + std::u16string(tags[i], tags[i] + std::strlen(tags[i])) +
                            u"</ShortName><Price>" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u"00</Price></Product></Answer>";
        }
        config += "</config>";
        fs.putFile(u"/ChangeMe/avmanconfig.xml", config);
        start();
    }
    void start()
    {
        // Settling lets the configuration and the product answers arrive before the test goes on,
        // unless a test defers reads or holds the peer. Files must be in place before this call.
        service->startOperating();
        local.settle();
    }

    // Runs one request to the service as the host would and returns its answer.
    std::string ask(u64 authDoid, const WChar* command, const WChar* query)
    {
        // The session gets plain pointers to the query and the recorder, so both stay in the rig
        // until it is destroyed.
        queries.push_back(std::make_unique<PoxHttpQuery>());
        queries.back()->setQueryString(query);
        recorders.push_back(std::make_unique<AvManAnswerRecorder>());
        PixAvManSession* s = service->newAvManSession();
        s->setAuthDoid(authDoid);
        s->setCommand(command);
        s->setQuery(queries.back().get());
        s->setRequester(recorders.back().get());
        s->request()->startRequest();
        local.settle();
        // Both no answer and a second answer fail here, but the run goes on and returns the
        // recorder's text.
        EXPECT_EQ(recorders.back()->answers, 1) << NarrowText(command);
        return recorders.back()->text;
    }
    // Needs an earlier ask(): back() on an empty deque is undefined.
    int lastType() const { return recorders.back()->type; }
    // Calls of a peer with the command.
    static std::vector<FakeServiceCall> Calls(const FakeAvManService& s, const std::u16string& command)
    {
        // Returns copies in call order, so a result stays valid while later requests add calls.
        // The match is exact, case included.
        std::vector<FakeServiceCall> out;
        for (const FakeServiceCall& c : s.calls) {
            if (c.command == command)
                out.push_back(c);
        }
        return out;
    }

    // Declared first and so destroyed last, after the peers that were handed to it.
    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService dob{u"dobRepository"};
    FakeAvManService commerce{u"Commerce"};
    FakeAvManService product{u"Product"};
    std::map<std::string, std::u16string> catalogue;
    MemFileSystem fs;
    RecordingActivityLog activity;
    RecordingFactSender facts;
    ChangeMeServiceFactory* service = nullptr;
    std::deque<std::unique_ptr<PoxHttpQuery>> queries;
    std::deque<std::unique_ptr<AvManAnswerRecorder>> recorders;
};
