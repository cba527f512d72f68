// TV channels carried by the user's channel pobs: one entry per pob id with its reference count
// and the request of its control file.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <string>
#include <vector>

class PoXmlElement;

struct MoviePobChannel
{
    u64 pobId = 0;
    std::u16string rating;
    u64 channelId = 0;
    std::u16string channelName;
    std::u16string tfsUrl;
    std::u16string asxUrl;
    u64 references = 0;
    // The control-file request in flight (an opaque handle), or null.
    const void* request = nullptr;
};

class MoviePobChannels
{
public:
    // A pob arrived. True when its control file is to be requested (a new entry without a
    // request); the caller then gives the request with setRequest.
    bool onNewPob(u64 pobId);
    void setRequest(u64 pobId, const void* request);
    // The control file of a request was parsed: the entry of that request loses it and the
    // channels of the file are read. False when no entry holds the request.
    bool onControlFile(const void* request, const PoXmlElement* root);
    // A pob went away: true when its entry was removed (the caller removes the channel from every
    // movie), false when it only lost a reference or was unknown.
    bool onPobRemoved(u64 pobId, u64* channelId);
    const MoviePobChannel* find(u64 pobId) const;
    std::vector<const MoviePobChannel*> all() const;
    // The first channel of that id accepted by the test; none for id 0.
    template <class Accept>
    const MoviePobChannel* findChannel(u64 channelId, Accept accept) const
    {
        if (channelId == 0)
            return nullptr;
        for (const auto& [id, entry] : entries_)
            if (entry.channelId == channelId && accept(entry.rating))
                return &entry;
        return nullptr;
    }

private:
    void parse(const PoXmlElement* root);
    std::map<u64, MoviePobChannel> entries_;
};
