#include "ClientHealth/ClientHealthChannel.h"
#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"

#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/Heap.h"

#include <initializer_list>
#include <vector>

namespace {

using Tags = std::initializer_list<const StringId*>;

PoXmlElement* Add(PoXmlElement* parent, const StringId& tag)
{
    return AddComplexSubElement(parent, tag.chars());
}

// An element with empty children.
void AddGroup(PoXmlElement* parent, const StringId& tag, Tags children)
{
    PoXmlElement* group = Add(parent, tag);
    for (const StringId* child : children)
        Add(group, *child);
}

PoXmlElement* NewTemplate(const StringId& channel)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(channel);
    return root;
}

PoXmlElement* SystemTemplate()
{
    PoXmlElement* t = NewTemplate(ClientHealthChannelNameSystem);
    AddGroup(t, ClientHealthComponentZamtaTag, {&ClientHealthDataVersionTag, &ClientHealthDataRootPathTag});
    AddGroup(t, ClientHealthComponentOsTag, {&ClientHealthDataVersionTag});
    AddGroup(t, ClientHealthComponentOpenGlTag,
             {&ClientHealthDataVersionTag, &ClientHealthDataVendorTag, &ClientHealthDataRendererTag});
    AddGroup(t, ClientHealthComponentExplorerTag, {&ClientHealthDataVersionTag});
    AddGroup(t, ClientHealthComponentXmlParserTag, {&ClientHealthDataVersionTag});
    AddGroup(t, ClientHealthComponentWindowsInstallerTag, {&ClientHealthDataVersionTag});
    AddGroup(t, ClientHealthComponentMemoryTag, {&ClientHealthDataPhysicalTag, &ClientHealthDataVirtualTag});
    AddGroup(t, ClientHealthComponentCpuTag, {&ClientHealthDataSpeedTag});
    AddGroup(t, ClientHealthComponentScreenTag,
             {&ClientHealthDataWidthTag, &ClientHealthDataHeightTag, &ClientHealthDataColorDepthTag,
              &ClientHealthDataZDepthTag});
    Add(t, ClientHealthComponentGraphicsDevicesTag);
    Add(t, ClientHealthComponentSoundDevicesTag);
    AddGroup(t, ClientHealthComponentNetworkTag,
             {&ClientHealthDataLocalIPAddressTag, &ClientHealthDataGlobalIPAddressTag});
    return t;
}

PoXmlElement* PerformanceTemplate()
{
    PoXmlElement* t = NewTemplate(ClientHealthChannelNamePerformance);
    Add(t, ClientHealthComponentCurrentStepNumberTag);
    AddGroup(t, ClientHealthComponentGraphicsDevicesTag,
             {&ClientHealthDataFramesTag, &ClientHealthDataFramesMissedTag, &ClientHealthDataFrameRateTag,
              &ClientHealthDataGapsTag});
    AddGroup(t, ClientHealthComponentPhysicsTag,
             {&ClientHealthDataFrameRateTag, &ClientHealthDataGapsTag, &ClientHealthDataRovivCountTag,
              &ClientHealthDataRovivRepairsTag, &ClientHealthDataPilotTag, &ClientHealthDataOtherTag});
    AddGroup(t, ClientHealthComponentNetworkTag,
             {&ClientHealthDataCurrentRttTag, &ClientHealthDataMinimumRttTag, &ClientHealthDataRttVarianceTag,
              &ClientHealthDataLossRateTag, &ClientHealthDataBandwidthUsedInTag, &ClientHealthDataBandwidthUsedOutTag,
              &ClientHealthDataNetworkUdpInTag, &ClientHealthDataNetworkUdpOutTag, &ClientHealthDataNetworkTcpInTag,
              &ClientHealthDataNetworkTcpOutTag, &ClientHealthDataDownloadQueueTag,
              &ClientHealthDataDownloadedBytesTag, &ClientHealthDataUiSentTag, &ClientHealthDataUiReceivedOnTimeTag,
              &ClientHealthDataUiReceivedLateTag, &ClientHealthDataUiReceivedEarlyTag});
    AddGroup(t, ClientHealthComponentTimingTag,
             {&ClientHealthDataSlowAvmanRequestsTag, &ClientHealthDataSlowDerarevRequestsTag,
              &ClientHealthDataRenderTag, &ClientHealthDataSlowObjectStartupsTag});
    AddGroup(t, ClientHealthComponentMemoryTag,
             {&ClientHealthDataPhysicalAvailableTag, &ClientHealthDataVirtualAvailableTag,
              &ClientHealthComponentZamtaTag});
    AddGroup(t, ClientHealthComponentCpuTag, {&ClientHealthDataUtilizationTag});
    AddGroup(t, ClientHealthComponentMiscTag,
             {&ClientHealthDataOtherTag, &ClientHealthDataSlowAvmanRequestsTag, &ClientHealthDataWorldTag,
              &ClientHealthDataPilotTag, &ClientHealthDataTimeWithoutPilotTag, &ClientHealthDataEventFreezesTag,
              &ClientHealthDataClockChangesTag, &ClientHealthDataNetClockDivergenceTag,
              &ClientHealthDataCpuSpeedJumpsTag, &ClientHealthDataMinCpuSpeedTag, &ClientHealthDataMaxCpuSpeedTag,
              &ClientHealthDataCpuSpeedDeltaTag});
    return t;
}

PoXmlElement* VoiceTemplate()
{
    PoXmlElement* t = NewTemplate(ClientHealthChannelNameVoice);
    AddGroup(t, ClientHealthChannelNameVoice,
             {&ClientHealthDataVoiceMonologueStart, &ClientHealthDataVoiceMonologueTerm,
              &ClientHealthDataVoiceMonologueTimeout, &ClientHealthDataVoicePacketReceive,
              &ClientHealthDataVoicePacketSilence, &ClientHealthDataVoicePacketImmediateSilence,
              &ClientHealthDataVoicePacketLate, &ClientHealthDataVoicePacketNoFormat,
              &ClientHealthDataVoicePacketPartial0, &ClientHealthDataVoicePacketPartial1,
              &ClientHealthDataVoicePacketPartial2, &ClientHealthDataVoicePacketPartial3,
              &ClientHealthDataVoiceReceiveJitter, &ClientHealthDataVoiceHasSse});
    return t;
}

PoXmlElement* KnobTemplate()
{
    static const WChar* const kKnobs[] = {u"sv", u"tr",  u"vs",   u"vb",   u"uur", u"ls", u"ssld", u"sldd", u"wd",
                                          u"ht", u"vsd", u"vusd", u"vrp", u"vurp", u"ga", u"gv",   u"dtb"};
    PoXmlElement* t = NewTemplate(ClientHealthChannelNamePerfKnobs);
    PoXmlElement* knobs = Add(t, ClientHealthChannelNamePerfKnobs);
    for (const WChar* knob : kKnobs)
        AddComplexSubElement(knobs, knob);
    return t;
}

class ClientHealthChannelMan final : public PoxClientHealthChannelMan
{
public:
    ~ClientHealthChannelMan() override
    {
        for (ClientHealthChannel* c : channels_)
            c->deleteMe();
    }

    ClientHealthChannel* channel(const StringId& name) override
    {
        if (ClientHealthChannel* c = channelByName(name))
            return c;
        ClientHealthChannel* c = NewClientHealthChannel(name);
        channels_.push_back(c);
        return c;
    }
    ClientHealthChannel* channelByName(const WChar* name) override
    {
        if (name == nullptr)
            return nullptr;
        const StringId id = LookupStringId(name);
        return id.isNull() ? nullptr : channelByName(id);
    }
    ClientHealthChannel* channelByName(const StringId& name) override
    {
        for (ClientHealthChannel* c : channels_)
            if (c->name() == name)
                return c;
        return nullptr;
    }
    int numChannels() override { return static_cast<int>(channels_.size()); }
    ClientHealthChannel* nthChannel(int n) override
    {
        return n >= 0 && n < numChannels() ? channels_[static_cast<size_t>(n)] : nullptr;
    }

    void startOperating() override
    {
        configure(ClientHealthChannelNameSystem, SystemTemplate(), 1, 0.0, true);
        configure(ClientHealthChannelNamePerformance, PerformanceTemplate(), 6, 10.0, false);
        configure(ClientHealthChannelNameVoice, VoiceTemplate(), 6, 10.0, false);
        configure(ClientHealthChannelNamePerfKnobs, KnobTemplate(), 6, 10.0, false);
    }

private:
    void configure(const StringId& name, PoXmlElement* fields, int maxSamples, double period, bool on)
    {
        ClientHealthChannel* c = channel(name);
        c->setTemplate(fields);
        c->setMaxSamples(maxSamples);
        c->setPeriod(period);
        c->setToggled(on);
    }

    std::vector<ClientHealthChannel*> channels_;
};

}  // namespace

PoxClientHealthChannelMan* NewClientHealthChannelMan()
{
    return ZAMTA_NEW_TAG("ClientHealthChannelMan", SystemNew, false) ClientHealthChannelMan();
}
