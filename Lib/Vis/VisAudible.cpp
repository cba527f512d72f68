#include "Vis/VisAudible.h"

#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"Vis");

namespace {
using ULL = unsigned long long;
constexpr u32 MaxInterval = 4;
}  // namespace

bool VoiceFormatThrottle::sendVoice(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid)
{
    const TvpVoiceFormat& f = header.format[0];
    if (f.baseVolume != baseVolume_ || f.soundFormat != soundFormat_ || f.jitter != jitter_) {
        baseVolume_ = f.baseVolume;
        soundFormat_ = f.soundFormat;
        jitter_ = f.jitter;
        interval_ = 1;
    }
    if (count_ % interval_ != 0)
        header.hasformat = 0;
    else if (interval_ < MaxInterval)
        interval_ *= 2;
    ++count_;
    return sender_->sendVoice(header, tbuf, channelDoid);
}

bool VisAudible::doVisVoiceTbuf(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid)
{
    for (Entry& e : entries_) {
        if (!e.throttle->sendVoice(header, tbuf, channelDoid))
            ZLOG(sLog, 3, u"VisAudible::doVisVoiceTbuf - tbuf was rejected for channel %llu listener %llu.\n",
                 static_cast<ULL>(channelDoid), static_cast<ULL>(e.doid));
        header.hasformat = 1;
    }
    return false;
}

void VisAudible::clearSeenFlags()
{
    for (Entry& e : entries_)
        e.seen = false;
}

void VisAudible::addUser(PixVisVoiceSender* sender)
{
    for (Entry& e : entries_)
        if (e.sender == sender) {
            e.seen = true;
            return;
        }
    const u64 doid = sender->doid();
    entries_.push_back({doid, sender, true, std::make_unique<VoiceFormatThrottle>(sender)});
    ZLOG(sLog, 4, u"VisAudible::addUser - voice listener %llu is audible to one listener.\n", static_cast<ULL>(doid));
}

void VisAudible::sweep()
{
    for (size_t i = 0; i < entries_.size();) {
        if (entries_[i].seen) {
            ++i;
            continue;
        }
        ZLOG(sLog, 4, u"VisAudible::sweep - voice listener %llu is not audible to one listener.\n",
             static_cast<ULL>(entries_[i].doid));
        if (i + 1 != entries_.size())
            entries_[i] = std::move(entries_.back());
        entries_.pop_back();
    }
}

bool VisAudible::contains(u64 doid) const
{
    for (const Entry& e : entries_)
        if (e.doid == doid)
            return true;
    return false;
}
