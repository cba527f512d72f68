/*
 * Fetches a playlist over HTTP, parses it whole and plays its entries in order, one stream decoder
 * at a time. The setters come first, then startRequest(); the fetch answers through
 * onHttpClientUserResult() or onHttpClientUserError(), and a good playlist leads to play(). From
 * then on the stop of one entry starts the next, while its other events go on to the listener.
 * Every end runs through cancelRequest(), which reports the stop and deletes the object, so no
 * code may touch a member after calling it.
 */
#include "Music/ShoutcastPlaylistDecoder.h"

#include "Http/PoxHttpClientFactory.h"
#include "LogApi/Log.h"
#include "Music/ShoutcastDecoder.h"
#include "Music/ShoutcastPlaylistParser.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <vector>

namespace {
LogFacilityHandle sLog(u"Music");

constexpr size_t NameMax = 128;

ShoutcastEntryDecoderMaker sEntryMaker = nullptr;

class ShoutcastPlaylistDecoderImpl final : public PoxStreamingMusicDecoder,
                                           public PixRequest,
                                           public PixHttpClientUser,
                                           public PixStreamingMusicListener
{
public:
    ShoutcastPlaylistDecoderImpl() : name_(u"ShoutcastPlaylistDecoder(not streaming)") {}

    // Nothing here deletes the objects set by pointer; play() hands them to each entry's decoder,
    // so they have to outlive the playback.
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setDnsResolver(PiDnsResolver* resolver) override { resolver_ = resolver; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setStreamingSoundPlayer(PiStreamingSoundPlayer* player) override { player_ = player; }
    void setHttpClientFactory(PixHttpClientFactory* factory) override { factory_ = factory; }
    void setUrl(const WChar* url) override { url_ = url != nullptr ? url : u""; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setStreamingMusicListener(PixStreamingMusicListener* listener) override { listener_ = listener; }
    PixRequest* streamingRequest() override { return this; }

    void startRequest() override
    {
        name_ = u"ShoutcastPlaylistDecoder(" + url_ + u")";
        if (name_.size() > NameMax)
            name_.resize(NameMax);
        ZLOG(sLog, 5, u"ShoutcastPlaylistDecoder: starting request for %s\n", url_.c_str());
        // A missing factory takes the road of a failed fetch, so the object is already deleted
        // when this returns.
        if (factory_ == nullptr) {
            onHttpClientUserError(nullptr, HttpClientErrorRequest, u"no HTTP client factory");
            return;
        }
        PixHttpClient* client = factory_->newHttpClient();
        client->setUrl(url_.c_str(), true);
        client->setVersion(2);
        client->setHttpClientUser(this);
        http_ = client->httpClientRequest();
        http_->startRequest();
    }

    void cancelRequest() override
    {
        if (cancelled_)
            return;
        // Set before any call goes out, because cancelling the entry or telling the listener can
        // lead back into this object. The flag makes a second cancelRequest() and
        // onStreamingMusicStopped() return at once, so the object is deleted once and no further
        // entry starts.
        cancelled_ = true;
        index_ = -1;
        if (http_ != nullptr) {
            PixRequest* http = http_;
            http_ = nullptr;
            http->cancelRequest();
        }
        if (stream_ != nullptr) {
            PixRequest* stream = stream_;
            stream_ = nullptr;
            stream->cancelRequest();
        }
        player_ = nullptr;
        entries_.clear();
        if (listener_ != nullptr)
            listener_->onStreamingMusicStopped(this);
        delete this;
    }

    // --- The playlist fetch ---
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32) override
    {
        http_ = nullptr;
        ZLOG(sLog, 5, u"ShoutcastPlaylistDecoder: got playlist back, parsing...\n");
        if (body == nullptr) {
            ZLOG(sLog, 3, u"ShoutcastPlaylistDecoder: got NULL tbufchain instead of playlist data.  Aborting.");
            parsed_ = false;
            index_ = -1;
            cancelRequest();
            return;
        }
        ShoutcastPlaylistParser parser;
        std::vector<u8> bytes;
        // Each buffer is one piece for the parser, which joins lines that run across buffers.
        for (PoTbuf* tbuf = body->head(); tbuf != nullptr && !parser.failed(); tbuf = tbuf->next()) {
            bytes.resize(tbuf->length());
            tbuf->copyData(0, bytes.data(), tbuf->length());
            parser.feed(bytes.data(), bytes.size());
        }
        body->deleteMe(TBUF_HERE);
        if (parser.failed() || !parser.finish()) {
            cancelRequest();
            return;
        }
        entries_ = parser.entries();
        index_ = 0;
        parsed_ = true;
        play();
    }
    void onHttpClientUserError(PixRequest*, int, const WChar* text) override
    {
        http_ = nullptr;
        ZLOG(sLog, 2, u"tag=df1c615d ShoutcastPlaylistDecoder: error retrieving playlist: %s", text);
        parsed_ = false;
        index_ = -1;
        if (listener_ != nullptr)
            listener_->onStreamingMusicError(this, u"could not fetch playlist");
        cancelRequest();
    }

    // --- Events of the current entry ---
    void onStreamingMusicError(PixRequest*, const WChar* text) override
    {
        // An error does not move on to the next entry; the stop that the entry reports does that.
        // Advancing here as well would skip a station.
        ZLOG(sLog, 2, u"tag=0668740b ShoutcastPlaylistDecoder: error streaming station %d: %s\n", index_, text);
        if (listener_ != nullptr)
            listener_->onStreamingMusicError(this, text);
    }
    void onStreamingMusicStarted(PixRequest*, const WChar* station, const WChar* genre, const WChar* url,
                                 int kbps) override
    {
        if (listener_ != nullptr)
            listener_->onStreamingMusicStarted(this, station, genre, url, kbps);
    }
    void onStreamingMusicMetadata(PixRequest*, const WChar* song, const WChar* url) override
    {
        if (listener_ != nullptr)
            listener_->onStreamingMusicMetadata(this, song, url);
    }
    void onStreamingMusicStopped(PixRequest*) override
    {
        // The entry is ending by itself, so its pointer has to go before cancelRequest() could use
        // it.
        stream_ = nullptr;
        if (index_ == -1 || cancelled_)
            return;
        // With two entries, the stop of index 0 starts index 1, and the next stop makes the index
        // 2, which play() takes as the end.
        ++index_;
        play();
    }

private:
    // Plays the entry at the index; entries without a URL are passed over, and after the last
    // one the decoder stops.
    void play()
    {
        // Entries lack a URL when the Version line came early: with three declared and only File1
        // given, indexes 1 and 2 are passed over and 3 ends the playlist. The range is tested
        // before the index is cast and used.
        while (index_ >= 0 && index_ < static_cast<int>(entries_.size()) && !entries_[static_cast<size_t>(index_)]) {
            ZLOG(sLog, 3, u"ShoutcastPlaylistDecoder: entry %d has no URL, skipping it\n", index_ + 1);
            ++index_;
        }
        if (index_ < 0 || index_ >= static_cast<int>(entries_.size())) {
            index_ = -1;
            cancelRequest();
            return;
        }
        PoxStreamingMusicDecoder* decoder = sEntryMaker != nullptr ? sEntryMaker() : NewShoutcastDecoder();
        decoder->setInetStack(stack_);
        decoder->setDnsResolver(resolver_);
        decoder->setEnvironment(environment_);
        decoder->setStreamingSoundPlayer(player_);
        decoder->setHttpClientFactory(factory_);
        decoder->setUrl(entries_[static_cast<size_t>(index_)]->c_str());
        decoder->setSysMesgSender(sender_);
        // Events come here and not straight to the outer listener, since the stop of one entry
        // must not look like the end of the playlist.
        decoder->setStreamingMusicListener(this);
        stream_ = decoder->streamingRequest();
        // Has to stay the last statement: if the entry reports its stop from within this call, the
        // next entry may already be playing or this object may be deleted.
        stream_->startRequest();
    }

    PiInetStack* stack_ = nullptr;
    PiDnsResolver* resolver_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiStreamingSoundPlayer* player_ = nullptr;
    PixHttpClientFactory* factory_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixStreamingMusicListener* listener_ = nullptr;
    std::u16string url_;
    std::u16string name_;
    PixRequest* http_ = nullptr;
    PixRequest* stream_ = nullptr;
    std::vector<std::optional<std::u16string>> entries_;
    // Zero-based position in entries_; -1 means nothing is to be played, which also keeps a stop
    // event from starting another entry.
    int index_ = -1;
    bool parsed_ = false;
    bool cancelled_ = false;
};
}  // namespace

PoxStreamingMusicDecoder* NewShoutcastPlaylistDecoder()
{
    return new ShoutcastPlaylistDecoderImpl();
}

void SetShoutcastEntryDecoderMakerForTest(ShoutcastEntryDecoderMaker maker)
{
    sEntryMaker = maker;
}
