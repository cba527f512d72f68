// The movie manager's queue of playlist requests: one decoder serves every movie, one request at
// a time, in the order asked; each answer goes to the movie (or the music) that asked.
#pragma once

#include "Movie/MovieAsxDecoder.h"

#include <deque>
#include <functional>
#include <string>

// What a movie offers the queue.
class PiMovieAsxTarget
{
public:
    virtual void asxReadComplete(const WChar* mediaUrl, const WChar* asxUrl) = 0;
    virtual void loadPlaylist(PoXmlElement* root) = 0;
    // The request for the playlist at asxUrl failed.
    virtual void asxReadFailed(const WChar* asxUrl) = 0;

protected:
    ~PiMovieAsxTarget() = default;
};

class MovieAsxQueue final : public PiMovieAsxUser
{
public:
    // The movie of a texture name, or null.
    using Lookup = std::function<PiMovieAsxTarget*(const std::u16string& name)>;
    // Requests beyond this many waiting are refused.
    static constexpr size_t MaxWaiting = 256;

    MovieAsxQueue(PoxMovieAsxDecoder* decoder, Lookup lookup, PiMovieAsxTarget* music);
    void getUrlFromAsx(const WChar* url, const WChar* name);
    // Drops the head request and starts the next.
    void requestComplete();
    size_t size() const { return queue_.size(); }

    void asxReadComplete(const WChar* mediaUrl) override;
    void asxXmlComplete(PoXmlElement* root) override;
    void asxReadFailed() override;

private:
    struct Node
    {
        std::u16string name;
        std::u16string url;
    };
    void dropHeadAndStartNext();
    void startHead();

    PoxMovieAsxDecoder* decoder_;
    Lookup lookup_;
    PiMovieAsxTarget* music_;
    std::deque<Node> queue_;
    bool starting_ = false;
    bool startAgain_ = false;
};
