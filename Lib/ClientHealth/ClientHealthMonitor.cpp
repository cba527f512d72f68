#include "ClientHealth/ClientHealthChannel.h"
#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"
#include "ClientHealth/PoxClientHealthMonitor.h"

#include "AccCommon/WireBytes.h"
#include "AccCommon/WireText.h"
#include "Compression/Compression.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "LogApi/PixLogFilter.h"
#include "LogApi/PixSysMesgSender.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"ClientHealth");

namespace {

_dataDrivenSprintfHandle* const sTechDifficulties = RegisterDataDrivenSprintfHandle(
    u"System Message: Due to technical difficulties, you may have momentary problems chatting or interacting in the "
    u"world",
    u"");
_dataDrivenSprintfHandle* const sRepaired =
    RegisterDataDrivenSprintfHandle(u"System Message: System has been repaired, enjoy!", u"");

constexpr double kFirstSampleDelay = 1.0;
constexpr size_t kSysMesgTextSize = 2048;

void WriteLittleEndianUint32(u8* at, u32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<u8>(value >> (8 * i));
}

// Reads a suggestion's count words (the last one the name's length) and the name after them,
// keeping room units of it (name has room for room + 1); logs a body too short for them.
bool ReadWordsAndName(const u8* body, u32 length, u32* words, u32 count, WChar* name, u32 room)
{
    WireReader in(body, length);
    for (u32 i = 0; i < count; ++i)
        words[i] = in.readUint32();
    if (!in.ok() || !ReadWireUtf16(in, words[count - 1], name, room)) {
        ZLOG(sLog, 3, u"ClientHealthMonitor: message too small (%d bytes)\n", static_cast<int>(length));
        return false;
    }
    return true;
}

class ClientHealthMonitor;

// The monitor's endpoint on one connection.
struct EndpointSlot final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;

    ClientHealthMonitor* monitor = nullptr;
    PixEtpEndpoint* endpoint = nullptr;
};

// A channel's pending sampling.
struct SampleEvent
{
    unsigned id = EventIdNull;
    StringId channel;
};

class ClientHealthMonitor final : public PoxClientHealthMonitor,
                                  public PixClientHealthMonitor,
                                  public PixEtpService,
                                  public PixEtpConnectionTrafficMonitor,
                                  public PiEventHandler
{
public:
    ~ClientHealthMonitor() override
    {
        stopAll();
    }

    // --- PoxClientHealthMonitor ---
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setMonitoredDoid(u64 doid) override
    {
        if (doid == monitoredDoid_)
            return;
        missesLeft_ = 0;
        warned_ = false;
        monitoredDoid_ = doid;
    }
    PixClientHealthMonitor* clientHealthMonitor() override { return this; }

    void startOperating() override
    {
        ZLOG(sLog, 6, u"ClientHealthMonitor: start operating\n");
        if (environment_ != nullptr) {
            services_ = GetEtpServiceManager(environment_);
            connections_ = GetEtpConnectionManager(environment_);
            channels_ = static_cast<PoxClientHealthChannelMan*>(environment_->variable(ClientHealthChannelManEnvName));
            sender_ = GetSysMesgSender(environment_);
            queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        }
        if (queue_ == nullptr)
            queue_ = DefaultEventQueue();
        if (services_ != nullptr)
            services_->addEtpService(this);
        if (connections_ != nullptr)
            connections_->setTrafficMonitor(this);
        heartbeatEventId_ = queue_->addEvent(this, now() + ClientHealthHeartbeatCheckSeconds);
    }

    void stopOperating() override
    {
        ZLOG(sLog, 6, u"ClientHealthMonitor: stop operating\n");
        stopAll();
    }

    // --- PixClientHealthMonitor ---
    void addUser(PixClientHealthMonitorUser* user) override
    {
        if (user != nullptr && std::find(users_.begin(), users_.end(), user) == users_.end())
            users_.push_back(user);
    }
    void removeUser(PixClientHealthMonitorUser* user) override
    {
        users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
    }
    void addXmlProvider(PixClientHealthXmlProvider* provider) override
    {
        if (provider != nullptr && std::find(providers_.begin(), providers_.end(), provider) == providers_.end())
            providers_.push_back(provider);
    }
    void removeXmlProvider(PixClientHealthXmlProvider* provider) override
    {
        providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
    }
    int queryClientHealth(const WChar* channelName, PoXmlElement* holder) override
    {
        ClientHealthChannel* channel = channels_ != nullptr ? channels_->channelByName(channelName) : nullptr;
        if (channel == nullptr)
            return 1;
        PoXmlElement* sample = makeSample(channel);
        if (holder != nullptr)
            holder->swap(sample);
        sample->deleteMe();
        return 0;
    }

    // --- PixEtpService ---
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        auto* slot = ZAMTA_NEW_TAG("ClientHealthMonitor::EndpointSlot", SystemNew, false) EndpointSlot;
        slot->monitor = this;
        slot->endpoint = connection->newEtpEndpoint(EtpControlIdClientHealth, slot);
        slots_.push_back(slot);
        if (!scheduledOnce_) {
            scheduledOnce_ = true;
            if (channels_ != nullptr)
                for (int i = 0; i < channels_->numChannels(); ++i)
                    scheduleSampling(channels_->nthChannel(i)->name(), kFirstSampleDelay);
        }
    }

    // --- PixEtpConnectionTrafficMonitor ---
    void onMessageSent(PixEtpConnection*, int, u32) override {}
    void onMessageReceived(PixEtpConnection*, int controlId, u32 length) override
    {
        const double t = now();
        const double since = t - lastMessageTime_;
        if (since > 1.0 || controlId == EtpControlIdHeartbeat)
            ZLOG(sLog, 8, u"Heartbeat: got %u byte etp msg, id %d %s(%0.1f sec since last msg, %d misses left)", length,
                 controlId, controlId == EtpControlIdHeartbeat ? u"(heartbeat) " : u"", since, missesLeft_);
        lastMessageTime_ = t;
    }
    void onConnectionClosed(PixEtpConnection*) override {}
    void onConnectionOpened(PixEtpConnection*) override {}

    // --- PiEventHandler ---
    void onEvent(unsigned id) override
    {
        if (id == heartbeatEventId_) {
            heartbeatEventId_ = EventIdNull;
            checkHeartbeat();
            return;
        }
        for (size_t i = 0; i < events_.size(); ++i)
            if (events_[i]->id == id) {
                sampleChannel(i);
                return;
            }
    }
    Name name() override { return Name(u"ClientHealthMonitor"); }

    // --- The endpoints ---
    void receiveSuggestion(PoTbufChain* chain);
    void forgetSlot(EndpointSlot* slot)
    {
        slots_.erase(std::remove(slots_.begin(), slots_.end(), slot), slots_.end());
        delete slot;
    }

private:
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }
    // The newest open endpoint, or null.
    PixEtpEndpoint* endpoint() { return slots_.empty() ? nullptr : slots_.back()->endpoint; }

    void stopAll()
    {
        if (queue_ != nullptr) {
            if (heartbeatEventId_ != EventIdNull)
                queue_->removeEvent(heartbeatEventId_);
            for (SampleEvent* e : events_)
                if (e->id != EventIdNull)
                    queue_->removeEvent(e->id);
        }
        heartbeatEventId_ = EventIdNull;
        for (SampleEvent* e : events_)
            delete e;
        events_.clear();
        if (connections_ != nullptr)
            connections_->removeTrafficMonitor(this);
        if (services_ != nullptr)
            services_->removeEtpService(this);
        connections_ = nullptr;
        services_ = nullptr;
        while (!slots_.empty()) {
            EndpointSlot* slot = slots_.back();
            slots_.pop_back();
            slot->endpoint->releaseEtpEndpoint();
            delete slot;
        }
    }

    PoXmlElement* makeSample(ClientHealthChannel* channel)
    {
        PoXmlElement* sample = channel->newSample();
        const std::vector<PixClientHealthXmlProvider*> providers = providers_;
        for (PixClientHealthXmlProvider* provider : providers)
            if (std::find(providers_.begin(), providers_.end(), provider) != providers_.end())
                FidGuardedCall(provider, [&] { provider->fillSample(sample); });
        return sample;
    }

    void scheduleSampling(const StringId& channel, double delay)
    {
        for (SampleEvent* e : events_)
            if (e->channel == channel) {
                if (e->id != EventIdNull)
                    queue_->removeEvent(e->id);
                e->id = queue_->addEvent(this, now() + delay);
                return;
            }
        auto* e = ZAMTA_NEW_TAG("ClientHealthEvent", SystemNew, false) SampleEvent;
        e->channel = channel;
        e->id = queue_->addEvent(this, now() + delay);
        events_.push_back(e);
    }

    void sampleChannel(size_t index)
    {
        SampleEvent* e = events_[index];
        e->id = EventIdNull;
        const double before = now();
        ClientHealthChannel* channel = channels_ != nullptr ? channels_->channelByName(e->channel) : nullptr;
        if (channel == nullptr) {
            ZLOG(sLog, 3, u"ClientHealthMonitor: couldn't find channel %s\n", e->channel.chars());
            return;
        }
        if (channel->toggled()) {
            PoXmlElement* sample = makeSample(channel);
            if (PixEtpEndpoint* out = endpoint()) {
                ZLOG(sLog, 7, u"ClientHealthMonitor: sending update for channel %s\n", e->channel.chars());
                sendUpdate(out, sample);
                ZLOG(sLog, 7, u"ClientHealthMonitor: update for channel %s sent\n", e->channel.chars());
            }
            channel->addSample(sample);
            if (channel->period() != 0.0) {
                e->id = queue_->addEvent(this, before + channel->period());
                return;
            }
        }
        events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(index));
        delete e;
    }

    static void sendUpdate(PixEtpEndpoint* out, PoXmlElement* sample)
    {
        PoPrintableTbufChain text(TBUF_HERE);
        text.print(u"<%s><%s>", ClientHealthUpdateTag.chars(), ClientHealthUpdateChannelsTag.chars());
        sample->printToTbufChain(&text, false, true, false);
        text.print(u"</></>");
        PoTbufChain* utf8 = ConvertUcs2ToUtf8(text.getTbufChain());
        if (!out->sendTbufChain(utf8))
            ZLOG(sLog, 2, u"ClientHealthMonitor: update not sent\n");
    }

    bool toggleChannel(const u8* body, u32 length);
    bool sendLog(const u8* body, u32 length);

    void checkHeartbeat()
    {
        const double silence = now() - lastMessageTime_;
        if (silence > ClientHealthHeartbeatSilenceSeconds) {
            if (missesLeft_ == 1 && sender_ != nullptr) {
                tellUser(sTechDifficulties);
                ZLOG(sLog, 2, u"Heartbeat: Told user 'tech difficulties' after no heartbeats in %0.1f seconds", silence);
            }
            if (missesLeft_ != 0)
                --missesLeft_;
        } else {
            if (missesLeft_ == 0 && warned_ && sender_ != nullptr) {
                tellUser(sRepaired);
                ZLOG(sLog, 2, u"Heartbeat: Told user 'system repaired' ");
            }
            missesLeft_ = ClientHealthHeartbeatMisses;
            warned_ = true;
        }
        heartbeatEventId_ = queue_->addEvent(this, now() + ClientHealthHeartbeatCheckSeconds);
    }

    void tellUser(_dataDrivenSprintfHandle* handle)
    {
        WChar text[kSysMesgTextSize];
        DataDrivenFormatter formatter(handle);
        formatter.format(text, kSysMesgTextSize);
        sender_->sendSysMesg(0, 0, text);
    }

    PixEnvironment* environment_ = nullptr;
    PixEtpServiceManager* services_ = nullptr;
    PixEtpConnectionManager* connections_ = nullptr;
    PoxClientHealthChannelMan* channels_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    std::vector<SampleEvent*> events_;
    std::vector<PixClientHealthMonitorUser*> users_;
    std::vector<PixClientHealthXmlProvider*> providers_;
    bool scheduledOnce_ = false;
    PixSysMesgSender* sender_ = nullptr;
    // Oldest first; updates and log replies go out on the newest.
    std::vector<EndpointSlot*> slots_;
    double lastMessageTime_ = 0.0;
    unsigned heartbeatEventId_ = EventIdNull;
    int missesLeft_ = 0;
    bool warned_ = false;
    u64 monitoredDoid_ = 0;
};

void EndpointSlot::receiveTbufChain(PoTbufChain* chain)
{
    monitor->receiveSuggestion(chain);
}

void EndpointSlot::onEtpConnectionClosed()
{
    // The connection destroys the endpoint right after.
    monitor->forgetSlot(this);
}

void ClientHealthMonitor::receiveSuggestion(PoTbufChain* chain)
{
    const u32 length = TbufChainLength(chain);
    if (length < 4) {
        ZLOG(sLog, 3, u"ClientHealthMonitor: received invalid suggestion, length %d", static_cast<int>(length));
        TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    std::vector<u8> bytes(length);
    chain->copyChainData(0, bytes.data(), length);
    TbufChainDelete(chain, TBUF_HERE);
    const u8* cursor = bytes.data();
    const u32 type = ReadBigEndianUint32(cursor);
    const u8* body = cursor;
    const u32 bodyLength = length - 4;
    bool wellFormed = true;
    if (type == ClientHealthSuggestionToggleChannel)
        wellFormed = toggleChannel(body, bodyLength);
    else if (type == ClientHealthSuggestionSendLog)
        wellFormed = sendLog(body, bodyLength);
    if (!wellFormed)
        return;
    const std::vector<PixClientHealthMonitorUser*> users = users_;
    for (PixClientHealthMonitorUser* user : users)
        if (std::find(users_.begin(), users_.end(), user) != users_.end())
            FidGuardedCall(user, [&] { user->onSuggestion(type, body, bodyLength); });
}

bool ClientHealthMonitor::toggleChannel(const u8* body, u32 length)
{
    ZLOG(sLog, 6, u"ClientHealthMonitor: got toggle channel message\n");
    u32 words[2];
    WChar name[ClientHealthChannelNameRoom + 1];
    if (!ReadWordsAndName(body, length, words, 2, name, ClientHealthChannelNameRoom))
        return false;
    const bool on = (words[0] & 0x80000000u) != 0;
    const u32 period = words[0] & 0x7FFFFFFFu;
    ClientHealthChannel* channel = channels_ != nullptr ? channels_->channelByName(name) : nullptr;
    if (channel == nullptr) {
        ZLOG(sLog, 3, u"ClientHealthMonitor: unrecognized channel %s", name);
        return true;
    }
    if (period <= ClientHealthMaxPeriodSeconds)
        channel->setPeriod(period);
    else
        ZLOG(sLog, 3, u"ClientHealthMonitor: invalid sample period: %lu seconds", period);
    channel->setToggled(on);
    if (on)
        scheduleSampling(channel->name(), kFirstSampleDelay);
    ZLOG(sLog, 6, u"ClientHealthMonitor: set channel %s to %s with sample period of %lu seconds\n", name,
         on ? u"ON" : u"OFF", static_cast<u32>(channel->period()));
    return true;
}

bool ClientHealthMonitor::sendLog(const u8* body, u32 length)
{
    ZLOG(sLog, 6, u"ClientHealthMonitor: got get log message\n");
    u32 words[3];
    WChar facility[ClientHealthLogFacilityNameRoom + 1];
    if (!ReadWordsAndName(body, length, words, 3, facility, ClientHealthLogFacilityNameRoom))
        return false;
    const u32 level = words[0];
    const u32 flag = words[1];
    PixLogFilter* filter = environment_ != nullptr ? GetLogFilter(environment_) : nullptr;
    if (filter == nullptr) {
        ZLOG(sLog, 3, u"ClientHealthMonitor: no log filter\n");
        return true;
    }
    filter->setMaxLines(static_cast<int>(level));
    filter->setSearchText(facility, flag != 0);
    filter->startFilter(true);
    u32 textLength = 0;
    const char* text = filter->filteredText(&textLength);
    if (text == nullptr)
        textLength = 0;
    PixEtpEndpoint* out = endpoint();
    if (out == nullptr)
        return true;
    std::vector<u8> packed(textLength);
    unsigned written = 0;
    const bool compressed = textLength > 0 &&
                            CompressBlock(text, textLength, packed.data(), textLength, &written) == CompressionSuccess &&
                            written < textLength;
    const u32 packedLength = compressed ? written : textLength;
    u8 header[12];
    WriteLittleEndianUint32(header, ClientHealthLogReplyMarker);
    WriteLittleEndianUint32(header + 4, textLength);
    WriteLittleEndianUint32(header + 8, packedLength);
    PoPrintableTbufChain reply(TBUF_HERE);
    reply.appendData(header, sizeof(header));
    if (packedLength > 0)
        reply.appendData(compressed ? packed.data() : reinterpret_cast<const u8*>(text), packedLength);
    if (!out->sendTbufChain(reply.getTbufChain()))
        ZLOG(sLog, 2, u"ClientHealthMonitor: log reply of %u bytes not sent\n", packedLength + 12);
    return true;
}

}  // namespace

PoxClientHealthMonitor* NewClientHealthMonitor()
{
    return ZAMTA_NEW_TAG("ClientHealthMonitor", SystemNew, false) ClientHealthMonitor();
}
