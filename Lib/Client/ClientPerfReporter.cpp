#include "Client/ClientPerfReporter.h"

#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr double SampleSeconds = 300.0;

RegisteredFactData* PerfFact()
{
    static RegisteredFactData* fact =
        RegisterFactType(302, u"Client: Client Performance Sample", u"s=ABC123", DataWarehouseFactOriginFixedHost);
    return fact;
}
RegisteredFactData* const sPerfFact = PerfFact();

struct Metric
{
    std::u16string path;
    u32 current = 0;
    u32 previous = 0;
};

std::u16string Path(const StringId& a, const StringId& b)
{
    WChar text[256];
    SnprintfU(text, 256, u"%s/%s", a.chars(), b.chars());
    return text;
}
std::u16string Path(const StringId& a, const StringId& b, const StringId& c, const StringId& d)
{
    WChar text[256];
    SnprintfU(text, 256, u"%s/%s/%s/%s", a.chars(), b.chars(), c.chars(), d.chars());
    return text;
}

// The integer at the path of tags below the root (0 when absent).
u32 ValueAt(const PoXmlElement* root, const std::u16string& path)
{
    const PoXmlElement* at = root;
    size_t start = 0;
    while (at != nullptr && start <= path.size()) {
        size_t slash = path.find(u'/', start);
        if (slash == std::u16string::npos)
            slash = path.size();
        const std::u16string tag = path.substr(start, slash - start);
        at = at->nthTagElement(tag.c_str(), 0);
        start = slash + 1;
    }
    if (at == nullptr)
        return 0;
    u64 value = 0;
    if (!at->searchTreeForNumericValue(at->tag(), &value, 0))
        return 0;
    return static_cast<u32>(value);
}

class ClientPerfReporter final : public PoxClientPerfReporter, public PiClientLoginNotify, public PiEventHandler
{
public:
    ~ClientPerfReporter() override { stopOperating(); }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }

    void startOperating() override
    {
        const StringId& g = ClientHealthComponentGraphicsTag;
        const StringId& z = ClientHealthComponentMiscTag;
        const StringId& p = ClientHealthComponentPhysicsTag;
        metrics_.clear();
        for (const std::u16string& path :
             {Path(g, ClientHealthDataFramesMissedTag), Path(g, ClientHealthDataGapsTag),
              Path(z, ClientHealthDataEventFreezesTag),
              Path(p, ClientHealthDataRovivRepairsTag, ClientHealthDataPilotTag, ClientHealthDataSignificantTag),
              Path(p, ClientHealthDataRovivRepairsTag, ClientHealthDataOtherTag, ClientHealthDataSignificantTag),
              Path(z, ClientHealthDataClockChangesTag), Path(z, ClientHealthDataNetClockDivergenceTag),
              Path(p, ClientHealthDataGapsTag), Path(z, ClientHealthDataSlowObjectStartupsTag),
              Path(z, ClientHealthDataSlowDerarevRequestsTag), Path(z, ClientHealthDataSlowAvmanRequestsTag),
              Path(z, ClientHealthDataPilotFidExitsTag), Path(z, ClientHealthDataTimeWithoutPilotTag),
              Path(z, ClientHealthDataCpuSpeedDeltaTag)})
            metrics_.push_back({path});
        slowStartups_ = Path(z, ClientHealthDataSlowObjectStartupsTag);
        if (environment_ == nullptr)
            return;
        monitor_ = static_cast<PixClientHealthMonitor*>(environment_->variable(ClientHealthMonitorEnvName));
        queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        login_ = GetClientLoginManager(environment_);
        if (login_ != nullptr)
            registration_ = login_->addClientLoginNotify(this);
    }
    void stopOperating() override
    {
        metrics_.clear();
        if (login_ != nullptr)
            login_->removeClientLoginNotify(registration_);
        login_ = nullptr;
        cancelEvent();
    }

    void onLoginDoidChange(u64 doid, const WChar*, u64) override
    {
        for (Metric& m : metrics_)
            m.current = m.previous = 0;
        cancelEvent();
        if (doid != 0 && queue_ != nullptr)
            event_ = queue_->addEventWithDelay(this, 0.0);
        doid_ = doid;
    }

    void onEvent(unsigned) override
    {
        event_ = EventIdNull;
        sample();
        send();
        if (queue_ != nullptr)
            event_ = queue_->addEventWithDelay(this, SampleSeconds);
    }
    Name name() override { return Name(u"ClientPerfReporter"); }

private:
    void cancelEvent()
    {
        if (event_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
    }
    void sample()
    {
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        PoXmlElement* holder = NewXmlElement_(__FILE__, __LINE__);
        if (monitor_ != nullptr)
            monitor_->queryClientHealth(ClientHealthChannelNamePerformance.chars(), holder);
        document->setRootElement(holder);
        for (Metric& m : metrics_) {
            m.previous = m.current;
            m.current = ValueAt(holder, m.path);
        }
        document->release();
    }
    void send()
    {
        ZLOG(sLog, 5, u"ClientPerfReporter: sending samples\n");
        std::u16string text;
        for (const Metric& m : metrics_) {
            const u32 change = m.current > m.previous ? m.current - m.previous : m.previous - m.current;
            const int code = m.path == slowStartups_ ? 63 : ClientPerfCompress(change);
            const WChar encoded[2] = {ClientPerfEncode(code), 0};
            ZLOG(sLog, 5, u"ClientPerfReporter::sendSamples: path: %s val: %lu compressed: %lu encoded: %s\n",
                 m.path.c_str(), change, static_cast<unsigned>(code), encoded);
            text.push_back(encoded[0]);
        }
        PixDataWarehouseFactSender* sender = environment_ != nullptr ? GetDataWarehouseFactSender(environment_) : nullptr;
        if (sender == nullptr || sPerfFact == nullptr)
            return;
        PoxHttpQuery query;
        query.setValue(u"s", text.c_str(), true);
        const float position[3] = {0.0f, 0.0f, 0.0f};
        sender->sendRegisteredFact(sPerfFact, doid_, position, 0.0, &query);
    }

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixClientHealthMonitor* monitor_ = nullptr;
    PixClientLoginManager* login_ = nullptr;
    unsigned registration_ = 0;
    unsigned event_ = EventIdNull;
    u64 doid_ = 0;
    std::vector<Metric> metrics_;
    std::u16string slowStartups_;
};

}  // namespace

int ClientPerfCompress(u32 change)
{
    if (change < 4)
        return static_cast<int>(change);
    int k = 31;
    while (((change >> k) & 1u) == 0)
        --k;
    return 2 * k + static_cast<int>((change >> (k - 1)) & 1u);
}

WChar ClientPerfEncode(int code)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return static_cast<WChar>(alphabet[code & 63]);
}

PoxClientPerfReporter* NewClientPerfReporter()
{
    return ZAMTA_NEW_TAG("ClientPerfReporter", SystemNew, false) ClientPerfReporter;
}
