/*
 * Serialises playlist requests over one decoder: the head of the queue is the request in progress,
 * and the others wait behind it. The decoder's answer comes back through the asx callbacks, which
 * look up the head's target by name, pass the result on, then drop the head and start the next.
 * Answers arrive only if this queue has been set as the decoder's user, which the constructor does
 * not do.
 */
#include "Movie/MovieAsxQueue.h"

#include "LogApi/Log.h"
#include "Movie/MovieText.h"

namespace
{
LogFacilityHandle sLog(u"MovieManager");
}

// The lookup must hold a callable, as calling an empty std::function throws; music may be null.
MovieAsxQueue::MovieAsxQueue(PoxMovieAsxDecoder* decoder, Lookup lookup, PiMovieAsxTarget* music)
    : decoder_(decoder), lookup_(std::move(lookup)), music_(music)
{
}

void MovieAsxQueue::getUrlFromAsx(const WChar* url, const WChar* name)
{
    // The count includes the request in progress. A refused request is only logged, with no
    // callback to its movie.
    if (queue_.size() >= MaxWaiting) {
        ZLOG(sLog, 2, u"getUrlFromAsx: %d requests are waiting, %s for %s is refused", static_cast<int>(MaxWaiting),
             MovieBoundedText(url).c_str(), MovieBoundedText(name).c_str());
        return;
    }
    // Queued before it starts, so that an answer given at once finds its request.
    queue_.push_back({MovieBoundedText(name), MovieBoundedText(url)});
    // With more than one entry a request is already in progress, and its end starts this one.
    if (queue_.size() == 1)
        startHead();
}

void MovieAsxQueue::requestComplete()
{
    ZLOG(sLog, 4, u"requestComplete: entering for MovieManager 0x%x", MovieLogId(this));
    dropHeadAndStartNext();
}

void MovieAsxQueue::asxReadComplete(const WChar* mediaUrl)
{
    ZLOG(sLog, 4, u"asxReadComplete: entering for MovieManager 0x%x url %s", MovieLogId(this),
         mediaUrl != nullptr ? mediaUrl : u"(null)");
    if (!queue_.empty()) {
        // A copy, because the target may call back into the queue and remove the node during the
        // call.
        const Node head = queue_.front();
        if (PiMovieAsxTarget* movie = lookup_(head.name))
            movie->asxReadComplete(mediaUrl, head.url.c_str());
    }
    // Dropped only after the target has been told. If it asks for another playlist meanwhile, the
    // size becomes 2, nothing starts at once, and this call starts it.
    dropHeadAndStartNext();
}

void MovieAsxQueue::asxXmlComplete(PoXmlElement* root)
{
    ZLOG(sLog, 4, u"asxXmlComplete: entering for MovieManager 0x%x", MovieLogId(this));
    if (!queue_.empty()) {
        const Node head = queue_.front();
        if (PiMovieAsxTarget* movie = lookup_(head.name)) {
            ZLOG(sLog, 4, u"asxXmlComplete: request for %s in MovieManager 0x%x completed, alerting movie",
                 head.name.c_str(), MovieLogId(this));
            movie->loadPlaylist(root);
        } else {
            ZLOG(sLog, 4, u"asxXmlComplete: request for %s in MovieManager 0x%x completed, alerting music",
                 head.name.c_str(), MovieLogId(this));
            if (music_ != nullptr)
                music_->loadPlaylist(root);
        }
    }
    dropHeadAndStartNext();
}

void MovieAsxQueue::asxReadFailed()
{
    ZLOG(sLog, 4, u"asxReadFailed: entering for MovieManager 0x%x", MovieLogId(this));
    if (!queue_.empty()) {
        const Node head = queue_.front();
        if (PiMovieAsxTarget* movie = lookup_(head.name)) {
            ZLOG(sLog, 4, u"asxReadFailed: request for %s in MovieManager 0x%x failed, alerting movie", head.name.c_str(),
                 MovieLogId(this));
            movie->asxReadFailed(head.url.c_str());
        } else {
            ZLOG(sLog, 4, u"asxReadFailed: request for %s in MovieManager 0x%x failed, alerting music", head.name.c_str(),
                 MovieLogId(this));
            if (music_ != nullptr)
                music_->asxReadFailed(head.url.c_str());
        }
    }
    dropHeadAndStartNext();
}

void MovieAsxQueue::dropHeadAndStartNext()
{
    if (!queue_.empty())
        queue_.pop_front();
    if (!queue_.empty())
        startHead();
}

void MovieAsxQueue::startHead()
{
    // An answer given inside resolveUrl starts the next request from this loop, not recursively.
    if (starting_) {
        startAgain_ = true;
        return;
    }
    // If A fails inside resolveUrl, asxReadFailed drops A and calls startHead again, which only
    // sets startAgain_; the loop then runs B. A row of bad URLs thus costs no stack depth.
    starting_ = true;
    do {
        startAgain_ = false;
        if (queue_.empty() || decoder_ == nullptr)
            break;
        decoder_->setUrl(queue_.front().url.c_str());
        decoder_->resolveUrl();
    } while (startAgain_);
    starting_ = false;
}
