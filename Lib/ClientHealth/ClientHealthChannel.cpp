#include "ClientHealth/ClientHealthChannel.h"

#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

ClientHealthChannel::ClientHealthChannel(const StringId& name) : name_(name), slots_(1, nullptr) {}

ClientHealthChannel::~ClientHealthChannel()
{
    clearSamples();
    if (template_ != nullptr)
        template_->deleteMe();
}

void ClientHealthChannel::deleteMe()
{
    delete this;
}

void ClientHealthChannel::setMaxSamples(int count)
{
    if (count < 0)
        count = 0;
    std::vector<PoXmlElement*> held;
    for (int i = 0; i < count_; ++i)
        held.push_back(sample(i));
    // The newest samples stay.
    const int drop = count_ > count ? count_ - count : 0;
    for (int i = 0; i < drop; ++i)
        held[static_cast<size_t>(i)]->deleteMe();
    slots_.assign(static_cast<size_t>(count), nullptr);
    count_ = 0;
    for (size_t i = static_cast<size_t>(drop); i < held.size(); ++i)
        slots_[static_cast<size_t>(count_++)] = held[i];
    next_ = count > 0 ? count_ % count : 0;
}

void ClientHealthChannel::setTemplate(PoXmlElement* fields)
{
    if (template_ != nullptr && template_ != fields)
        template_->deleteMe();
    template_ = fields;
}

PoXmlElement* ClientHealthChannel::newSample() const
{
    PoXmlElement* sample = NewXmlElement();
    if (template_ != nullptr)
        sample->copyElement(__FILE__, __LINE__, template_);
    sample->setTag(name_);
    return sample;
}

void ClientHealthChannel::addSample(PoXmlElement* sample)
{
    if (sample == nullptr)
        return;
    if (slots_.empty()) {
        sample->deleteMe();
        return;
    }
    PoXmlElement*& slot = slots_[static_cast<size_t>(next_)];
    if (slot != nullptr)
        slot->deleteMe();
    else
        ++count_;
    slot = sample;
    next_ = (next_ + 1) % static_cast<int>(slots_.size());
}

PoXmlElement* ClientHealthChannel::sample(int index) const
{
    if (index < 0 || index >= count_)
        return nullptr;
    const int size = static_cast<int>(slots_.size());
    const int oldest = (next_ - count_ + size) % size;
    return slots_[static_cast<size_t>((oldest + index) % size)];
}

void ClientHealthChannel::clearSamples()
{
    for (PoXmlElement*& slot : slots_) {
        if (slot != nullptr)
            slot->deleteMe();
        slot = nullptr;
    }
    count_ = 0;
    next_ = 0;
}

ClientHealthChannel* NewClientHealthChannel(const StringId& name)
{
    return ZAMTA_NEW_TAG("ClientHealthChannel", SystemNew, false) ClientHealthChannel(name);
}
