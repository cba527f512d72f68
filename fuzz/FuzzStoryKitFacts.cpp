// The story-kit service's intake of facts: fact texts and query strings from any sender, matched
// against a fixed table of story-event types, for one registered story.
//
// Input: byte 0 picks the sender (trusted or not) and its identifier (forwarded or not); the rest
// holds the fact text and the query string, separated by a line feed (bytes widened one to one).
//
// The service must keep: no event from a forwarded fact of an untrusted sender; no event from an
// untrusted sender whose identity is not the event's source.
#include "StoryKit/StoryKitService.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeGroup.h"
#include "Fact/PoxFactMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LocalServices.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"
#include "Pob/PobDirectory.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Trusts the loopback address alone, which is the one used for from below when the trusted bit is
// set.
class Trusted final : public PixStoryKitTrustedHosts
{
public:
    bool isTrustedHost(u32 address) override { return address == ParseInetAddr(u"127.0.0.1"); }
};

// The registered story. It records the source of each fire-and-forget event, and that list is the
// evidence the final checks use; events that arrive through enqueueStoryEventRequest are not
// recorded.
class Story final : public PixLivePob, public PixStoryEventSink
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*, PixPobDirectory*) override {}
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    void* getInterface(const StringId& name, int) override
    {
        // The cast has to come before the conversion to void*. The class has two bases, so the
        // sink part may lie at another address than the PixLivePob part, and a caller turning the
        // void* back into a sink would otherwise get the wrong pointer.
        return std::u16string(name.chars()) == u"PixStoryEventSink" ? static_cast<PixStoryEventSink*>(this) : nullptr;
    }
    // References are not counted, because the story is a local of the fuzz function and must not
    // be freed by whoever drops the last one.
    PixLivePob* addReference() override { return this; }
    void dropReference() override {}
    PixTaskRequest* enqueueStoryEventRequest(u64, u64, u64, u64, const PoxHttpQuery*, PoXmlElement*) override
    {
        return nullptr;
    }
    void enqueueStoryEventRequestFireAndForget(u64, u64 source, u64, u64, const PoxHttpQuery*) override
    {
        sources.push_back(source);
    }
    void storyStatusIntoXml(PoXmlElement*, u32) override {}
    bool isActive() override { return false; }
    bool isExperienceBound() override { return false; }
    std::vector<u64> sources;
};

// A directory that knows one pob, 7001. Until record is set it answers null for that one as well.
class OnePob final : public PixPobDirectory
{
public:
    PiPob* pob(u64 poid) override { return poid == 7001 ? record : nullptr; }
    u32 pobStatus(u64) override { return 0; }
    PixTaskRequest* newLoadPobRequest(u64) override { return nullptr; }
    PixPobNotificationSource* notificationSource() override { return nullptr; }
    u32 numPobs() override { return 1; }
    PiPob* nthPob(u32 i) override { return i == 0 ? record : nullptr; }
    PiPob* record = nullptr;
};

// Both rows share FactId 500, so one fact can concern both types. Join authenticates the source
// avatar and has four parameters, of which only b is required; Clue authenticates the story host
// instead, allows no extra parameters and filters on k being v.
const char16_t* const kRows =
    u"<S><Row><EventId>9</EventId><EventName>Join</EventName><Enabled>1</Enabled><IsPotentialJoinRequest>1</IsPotentialJoinRequest>"
    u"<AuthStoryHost>0</AuthStoryHost><AuthSourceAvatar>1</AuthSourceAvatar><ClientAuthenticated>1</ClientAuthenticated>"
    u"<AllowExtraParams>1</AllowExtraParams><FactId>500</FactId><ParameterArray><Item><ParameterName>av</ParameterName>"
    u"<ParameterType>1</ParameterType><Required>0</Required></Item><Item><ParameterName>t</ParameterName>"
    u"<ParameterType>2</ParameterType><Required>0</Required></Item><Item><ParameterName>b</ParameterName>"
    u"<ParameterType>3</ParameterType><Required>1</Required></Item><Item><ParameterName>x</ParameterName>"
    u"<ParameterType>9</ParameterType><Required>0</Required></Item></ParameterArray></Row>"
    u"<Row><EventId>30</EventId><EventName>Clue</EventName><Enabled>1</Enabled><IsPotentialJoinRequest>0</IsPotentialJoinRequest>"
    u"<AuthStoryHost>1</AuthStoryHost><AuthSourceAvatar>0</AuthSourceAvatar><ClientAuthenticated>0</ClientAuthenticated>"
    u"<AllowExtraParams>0</AllowExtraParams><FactId>500</FactId><FilterKeyName>k</FilterKeyName><FilterValue>v</FilterValue></Row></S>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::u16string parts[2];
    int part = 0;
    for (size_t i = 1; i < size; ++i) {
        // Only the first line feed separates. Later ones stay in the query string: A, line feed,
        // B, line feed gives the fact text A and a query of B with a line feed at its end.
        if (data[i] == '\n' && part == 0) part = 1;
        else if (data[i] != 0) parts[part].push_back(static_cast<char16_t>(data[i]));
    }
    // Bits 0 and 1 are independent and the others are ignored: 0 is untrusted and direct, 1
    // trusted and direct, 2 untrusted and forwarded, 3 both trusted and forwarded.
    const bool trusted = (data[0] & 1) != 0;
    const bool forwarded = (data[0] & 2) != 0;

    // The type table is shared by the whole process, so the rows are read on the first input only.
    // The services and the story below are made anew for each input, so no events carry over.
    static bool loaded = false;
    if (!loaded) {
        PoPrintableTbufChain text(TBUF_HERE);
        text.appendString(kRows);
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        Require(doc->readFromTbufChain(text.getTbufChain()));
        StoryEventTypeDescriptorsReadDocument(doc->rootElement(), true);
        doc->release();
        loaded = true;
    }

    LocalServices local;
    local.factory->setNullHostAddrIsLocal(true);
    FakeAvManService dobhome{u"dobhome"};
    dobhome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";
    local.serve(&dobhome);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    OnePob directory;
    Story story;
    PoxPob* record = NewPob();
    record->setPoid(7001);
    record->setType(PobTypeStoryKitPob);
    record->setLivePob(&story);
    // Registration passes only the number 7001, not the story itself. The directory leads from
    // that number to the record, and the record to the live pob, so both links are made before the
    // service receives the environment.
    directory.record = record->pob();
    SetPobDirectory(store->environment(), &directory);
    Trusted filter;
    PoxStoryKitService* service = NewStoryKitService();
    service->setAvManClientFactory(local.factory);
    service->setEnvironment(store->environment());
    service->setEventQueue(local.vq.queue());
    service->setTrustedHosts(&filter);
    service->setScheduler(local.fibers);
    // Passed by address, so the groups have to live as long as the registration. They are locals
    // of this function, which deletes the service before it returns.
    FakeGroup participants, buoys;
    participants.members = {69101, 69201};
    buoys.members = {8001};
    PixTaskRequest* r = service->storyEventSource()->registerForStoryEvents(7001, 69101, &participants, &buoys);
    r->setRequester(nullptr);
    r->startRequest();
    // Lets the registration run before the fact is sent. A fact that came first could find no
    // story registered, and the checks would then pass without testing anything.
    local.settle();

    PoxHttpQuery query;
    query.setQueryString(parts[1].c_str());
    // The identity the sender claims, taken from the same query object that the service receives,
    // so the check below and the service work from the same text.
    u64 authDoid = 0;
    query.numericValue(u"authDoid", &authDoid);
    const u64 from = MakeHostAddr(ParseInetAddr(trusted ? u"127.0.0.1" : u"10.1.2.3"), 0x6000);
    service->factSink()->onFact(forwarded ? u"StoryEventForwardedFactSender" : u"dataWarehouseFactSender", from,
                                parts[0].c_str(), &query);
    // Moves the queue's clock on and lets pending work finish, so that events caused by the fact
    // have reached the story before its list is read.
    local.vq.advance(0.1);
    local.settle();

    // A trusted sender may name any source, so nothing is required of it. With first byte 2 a
    // single event aborts; with first byte 0 and authDoid=5, an event from source 5 passes and one
    // from source 6 aborts.
    if (!trusted) {
        Require(!forwarded || story.sources.empty());
        for (u64 source : story.sources) Require(source == authDoid);
    }
    // The service goes first, since it was given the store's environment and reaches the record
    // through the directory.
    service->deleteMe();
    record->deleteMe();
    store->deleteMe();
    return 0;
}
