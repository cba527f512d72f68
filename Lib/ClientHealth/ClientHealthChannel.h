// One named channel of health samples: the template of the fields it reports, how many samples
// it keeps (a ring: the newest replace the oldest), how often it is sampled and whether it is on.
//
//     ClientHealthChannel* c = NewClientHealthChannel(ClientHealthChannelNamePerformance);
//     c->setTemplate(fields);                 // the channel owns it
//     PoXmlElement* s = c->newSample();       // <perf> holding a copy of the fields
//     ... fill s ...
//     c->addSample(s);                        // the channel owns it
//     c->deleteMe();
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PoXmlElement;

class ZAMTA_NETCLIENT_API ClientHealthChannel
{
public:
    explicit ClientHealthChannel(const StringId& name);
    ClientHealthChannel(const ClientHealthChannel&) = delete;
    ClientHealthChannel& operator=(const ClientHealthChannel&) = delete;

    const StringId& name() const { return name_; }
    // Lowering it releases the oldest samples beyond the new maximum; negative counts as 0.
    void setMaxSamples(int count);
    int maxSamples() const { return static_cast<int>(slots_.size()); }
    // Seconds between samples; 0 samples once.
    void setPeriod(double seconds) { period_ = seconds; }
    double period() const { return period_; }
    void setToggled(bool on) { toggled_ = on; }
    bool toggled() const { return toggled_; }
    // The channel owns the template and releases the previous one.
    void setTemplate(PoXmlElement* fields);
    PoXmlElement* templateElement() const { return template_; }
    // A new element named after the channel holding a copy of the template's fields; the caller
    // owns it.
    PoXmlElement* newSample() const;
    // The channel owns the sample; when the ring is full the oldest sample is released.
    void addSample(PoXmlElement* sample);
    int numSamples() const { return count_; }
    // From the oldest (0) to the newest; null out of range.
    PoXmlElement* sample(int index) const;
    void clearSamples();
    void setName(const StringId& name) { name_ = name; }
    void deleteMe();

private:
    ~ClientHealthChannel();

    StringId name_;
    double period_ = 0.0;
    PoXmlElement* template_ = nullptr;
    bool toggled_ = true;
    // The ring: next_ is the slot the next sample goes to, count_ the samples held.
    std::vector<PoXmlElement*> slots_;
    int next_ = 0;
    int count_ = 0;
};

// A channel of that name: at most one sample, period 0, on, no template.
ZAMTA_NETCLIENT_API ClientHealthChannel* NewClientHealthChannel(const StringId& name);
