/*
 * Keeps one reference-counted entry per pob id and fills it from control files. A new pob gets a
 * blank entry; the caller requests its file and leaves the request handle here, and the file's
 * arrival under that handle lets parse fill in the channel data. Removals take references away
 * until the entry is erased and its channel id goes back to the caller.
 */
#include "Movie/MoviePobChannels.h"

#include "LogApi/Log.h"
#include "Movie/MovieText.h"
#include "Movie/MovieXml.h"

namespace
{
LogFacilityHandle sLog(u"MovieManager");
}  // namespace

// A blank entry starts at 0 references; reading its channel from a control file adds the first. A
// known pob only gains a reference and is not requested again, even if its entry came from another
// pob's file.
bool MoviePobChannels::onNewPob(u64 pobId)
{
    auto found = entries_.find(pobId);
    if (found != entries_.end()) {
        ++found->second.references;
        return false;
    }
    MoviePobChannel& entry = entries_[pobId];
    entry.pobId = pobId;
    return entry.request == nullptr;
}

void MoviePobChannels::setRequest(u64 pobId, const void* request)
{
    auto found = entries_.find(pobId);
    if (found != entries_.end())
        found->second.request = request;
}

bool MoviePobChannels::onControlFile(const void* request, const PoXmlElement* root)
{
    bool found = false;
    // Idle entries hold null, so a null handle must not match one of them. Clearing the handle on
    // the match makes an entry answer its request once.
    for (auto& [id, entry] : entries_)
        if (request != nullptr && entry.request == request) {
            entry.request = nullptr;
            found = true;
            break;
        }
    if (!found)
        return false;
    parse(root);
    return true;
}

void MoviePobChannels::parse(const PoXmlElement* root)
{
    ZLOG(sLog, 4, u"parsePobChannels: entering for MovieManager 0x%x root %X", MovieLogId(this), root);
    if (root == nullptr)
        return;
    for (const PoXmlElement* element = root->firstChild(); element != nullptr; element = element->nextSibling()) {
        if (!MovieXmlIs(element, u"PobChannel"))
            continue;
        u64 pobId = 0;
        u64 channelId = 0;
        std::u16string rating, name, tfsUrl, webUrl;
        for (const PoXmlElement* part = element->firstChild(); part != nullptr; part = part->nextSibling()) {
            if (MovieXmlIs(part, u"Pob"))
                pobId = MovieXmlNumber(part);
            else if (MovieXmlIs(part, u"Rating"))
                rating = MovieXmlText(part);
            else if (MovieXmlIs(part, u"ChannelId"))
                channelId = MovieXmlNumber(part);
            else if (MovieXmlIs(part, u"ChannelName"))
                name = MovieXmlText(part);
            else if (MovieXmlIs(part, u"TFSurl"))
                tfsUrl = MovieXmlText(part);
            else if (MovieXmlIs(part, u"WebUrl"))
                webUrl = MovieXmlText(part);
        }
        // Incomplete channels are skipped before the lookup, so they neither create an entry nor
        // change one.
        if (pobId == 0 || rating.empty() || channelId == 0 || name.empty() || (tfsUrl.empty() && webUrl.empty()))
            continue;
        auto found = entries_.find(pobId);
        if (found == entries_.end()) {
            ZLOG(sLog, 4,
                 u"parsePobChannels: adding pobChannel: pid=%llu rating=%s channel=%llu channelName=%s tfsurl=%s "
                 u"asxurl=%s for MovieManager 0x%x",
                 MovieUll(pobId), rating.c_str(), MovieUll(channelId), name.c_str(), tfsUrl.c_str(), webUrl.c_str(), MovieLogId(this));
            found = entries_.emplace(pobId, MoviePobChannel()).first;
            found->second.pobId = pobId;
        }
        MoviePobChannel& entry = found->second;
        entry.rating = rating;
        entry.channelId = channelId;
        entry.channelName = name;
        entry.tfsUrl = tfsUrl;
        // WebUrl is kept only when TFSurl is empty, so a filled entry has one of the two
        // addresses, not both.
        entry.asxUrl = tfsUrl.empty() ? webUrl : std::u16string();
        ++entry.references;
    }
}

bool MoviePobChannels::onPobRemoved(u64 pobId, u64* channelId)
{
    auto found = entries_.find(pobId);
    if (found == entries_.end())
        return false;
    // Arrival, file, second arrival count 0, 1, 2: the first removal then leaves 1 and the second
    // erases. A count of 0, with no channel read yet, also erases and gives channel id 0.
    if (found->second.references > 1) {
        --found->second.references;
        return false;
    }
    *channelId = found->second.channelId;
    entries_.erase(found);
    return true;
}

// The pointer holds while other entries come and go, until this pob's own entry is erased.
const MoviePobChannel* MoviePobChannels::find(u64 pobId) const
{
    auto found = entries_.find(pobId);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<const MoviePobChannel*> MoviePobChannels::all() const
{
    std::vector<const MoviePobChannel*> out;
    for (const auto& [id, entry] : entries_)
        out.push_back(&entry);
    return out;
}
