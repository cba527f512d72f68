/*
 * Exercises the building blocks of the movie manager on their own: the tree of ratings, the
 * reference-counted table of pob channels, the serial queue of ASX requests and the volume of
 * music under a movie. XML reaches the parsers as literal text, so no file system takes part. In
 * the queue tests the queue sits between a scripted decoder, which notes what was started, and
 * recording targets, which note what came out. The test itself answers the request in flight by
 * calling the queue's callbacks.
 */
#include "Movie/MovieAsxQueue.h"
#include "Movie/MovieAudio.h"
#include "Movie/MoviePobChannels.h"
#include "Movie/MovieRatings.h"
#include "MovieTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Being equal is not enough while no tree is loaded: G against G is false here, whereas after a
// parse even a name absent from the file contains itself (the Unknown case below).
TEST(MovieRatings, NothingContainsAnythingBeforeTheFileIsParsed)
{
    MovieRatings ratings;
    EXPECT_FALSE(ratings.contains(u"G", u"G"));
    EXPECT_FALSE(ratings.contains(u"R", u"G"));
}

TEST(MovieRatings, ARatingContainsItselfAndEveryRatingBelowIt)
{
    // The nesting is R over PG13 over PG over G, with Mature as a second child of R and Kids as a
    // separate root. So R reaches G through three levels, PG13 and its sibling Mature do not
    // contain each other, and Kids is out of R's reach.
    XmlText xml(u"<Ratings><Rating><Identifier>R</Identifier>"
                u"<Rating><Identifier>PG13</Identifier><Rating><Identifier>PG</Identifier>"
                u"<Rating><Identifier>G</Identifier></Rating></Rating></Rating>"
                u"<Rating><Identifier>Mature</Identifier></Rating></Rating>"
                u"<Rating><Identifier>Kids</Identifier></Rating></Ratings>");
    MovieRatings ratings;
    ratings.parse(xml.root());
    struct Case
    {
        const char16_t* r1;
        const char16_t* r2;
        bool contains;
    };
    const Case cases[] = {
        {u"R", u"G", true},       {u"R", u"PG13", true},  {u"R", u"Mature", true}, {u"PG13", u"G", true},
        {u"PG", u"G", true},      {u"G", u"G", true},     {u"Unknown", u"Unknown", true},
        {u"G", u"PG", false},     {u"PG13", u"R", false}, {u"PG13", u"Mature", false},
        {u"Kids", u"G", false},   {u"X", u"G", false},    {u"R", u"Kids", false},
    };
    // The reference points into the array itself, so the pointer difference is the index of the
    // failing case.
    for (const Case& c : cases)
        EXPECT_EQ(ratings.contains(c.r1, c.r2), c.contains) << "case " << (&c - cases);
}

XmlText ChannelFile(const std::u16string& body)
{
    return XmlText(u"<PobChannels>" + body + u"</PobChannels>");
}

// onNewPob answers true for a pob not yet in the table and false when it merely adds a reference,
// which is how a caller knows whether a control file has to be requested.
TEST(MoviePobChannels, TheSamePobTwiceNeedsTwoRemovals)
{
    MoviePobChannels channels;
    // Only the address matters: it is the token that ties an answer to its entry.
    int request = 0;
    EXPECT_TRUE(channels.onNewPob(5));
    channels.setRequest(5, &request);
    EXPECT_FALSE(channels.onNewPob(5));
    XmlText file = ChannelFile(u"<PobChannel><Pob>5</Pob><Rating>PG</Rating><ChannelId>77</ChannelId>"
                               u"<ChannelName>News</ChannelName><TFSurl>/tv/news.xml</TFSurl></PobChannel>");
    // The answer fills in the channel and clears the pending request, but leaves the count at the
    // 2 reached by the two onNewPob calls.
    ASSERT_TRUE(channels.onControlFile(&request, file.root()));
    const MoviePobChannel* entry = channels.find(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->references, 2u);
    EXPECT_EQ(entry->channelId, 77u);
    EXPECT_EQ(entry->channelName, u"News");
    EXPECT_EQ(entry->rating, u"PG");
    EXPECT_EQ(entry->request, nullptr);

    u64 channelId = 0;
    // The count goes from 2 to 1, so the entry stays. The next call takes it to 0, answers true
    // and still hands out channel id 77 although the entry is gone; a further call finds nothing
    // and answers false.
    EXPECT_FALSE(channels.onPobRemoved(5, &channelId));
    EXPECT_NE(channels.find(5), nullptr);
    EXPECT_TRUE(channels.onPobRemoved(5, &channelId));
    EXPECT_EQ(channelId, 77u);
    EXPECT_EQ(channels.find(5), nullptr);
    EXPECT_FALSE(channels.onPobRemoved(5, &channelId));
}

TEST(MoviePobChannels, AnAnswerGoesToTheEntryOfItsOwnRequest)
{
    MoviePobChannels channels;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(channels.onNewPob(5));
    channels.setRequest(5, &first);
    ASSERT_TRUE(channels.onNewPob(6));
    channels.setRequest(6, &second);
    XmlText file = ChannelFile(u"<PobChannel><Pob>6</Pob><Rating>G</Rating><ChannelId>8</ChannelId>"
                               u"<ChannelName>Cartoons</ChannelName><WebUrl>http://h/c.asx</WebUrl></PobChannel>");
    // Two requests are pending, and the token picks pob 6's entry while pob 5 goes on waiting.
    // Once answered, the token no longer matches an entry, so the same answer is refused the
    // second time.
    ASSERT_TRUE(channels.onControlFile(&second, file.root()));
    EXPECT_EQ(channels.find(5)->request, &first);
    EXPECT_EQ(channels.find(6)->request, nullptr);
    EXPECT_FALSE(channels.onControlFile(&second, file.root()));
}

TEST(MoviePobChannels, ChannelsNeedEveryFieldAndKeepOneUrl)
{
    MoviePobChannels channels;
    int request = 0;
    channels.onNewPob(1);
    channels.setRequest(1, &request);
    // Two of the six channels survive. Pob 3 has no name, pob 4 has channel id 0, the fifth has
    // pob 0 and pob 6 has no rating. Pob 2 is kept although it was never announced through
    // onNewPob, and pob 1, which has both URLs, keeps the TFS one.
    XmlText file = ChannelFile(
        u"<PobChannel><Pob>1</Pob><Rating>G</Rating><ChannelId>10</ChannelId><ChannelName>A</ChannelName>"
        u"<TFSurl>/a.xml</TFSurl><WebUrl>http://h/a.asx</WebUrl></PobChannel>"
        u"<PobChannel><Pob>2</Pob><Rating>G</Rating><ChannelId>20</ChannelId><ChannelName>B</ChannelName>"
        u"<WebUrl>http://h/b.asx</WebUrl></PobChannel>"
        u"<PobChannel><Pob>3</Pob><Rating>G</Rating><ChannelId>30</ChannelId><TFSurl>/c.xml</TFSurl></PobChannel>"
        u"<PobChannel><Pob>4</Pob><Rating>G</Rating><ChannelId>0</ChannelId><ChannelName>D</ChannelName>"
        u"<TFSurl>/d.xml</TFSurl></PobChannel>"
        u"<PobChannel><Pob>0</Pob><Rating>G</Rating><ChannelId>50</ChannelId><ChannelName>E</ChannelName>"
        u"<TFSurl>/e.xml</TFSurl></PobChannel>"
        u"<PobChannel><Pob>6</Pob><ChannelId>60</ChannelId><ChannelName>F</ChannelName><TFSurl>/f.xml</TFSurl>"
        u"</PobChannel>");
    ASSERT_TRUE(channels.onControlFile(&request, file.root()));
    ASSERT_NE(channels.find(1), nullptr);
    EXPECT_EQ(channels.find(1)->tfsUrl, u"/a.xml");
    EXPECT_EQ(channels.find(1)->asxUrl, u"");
    ASSERT_NE(channels.find(2), nullptr);
    EXPECT_EQ(channels.find(2)->tfsUrl, u"");
    EXPECT_EQ(channels.find(2)->asxUrl, u"http://h/b.asx");
    EXPECT_EQ(channels.all().size(), 2u);
    // The id and the rating predicate must both accept the entry. Id 0 finds nothing even with a
    // predicate that accepts any rating.
    EXPECT_EQ(channels.findChannel(20, [](const std::u16string& r) { return r == u"G"; }), channels.find(2));
    EXPECT_EQ(channels.findChannel(20, [](const std::u16string&) { return false; }), nullptr);
    EXPECT_EQ(channels.findChannel(0, [](const std::u16string&) { return true; }), nullptr);
}

// --- The request queue ---------------------------------------------------------------------------

// A decoder the test answers; URLs starting with "bad" fail inside resolveUrl, as bad URLs do.
class ScriptedDecoder final : public PoxMovieAsxDecoder
{
public:
    void setInetStack(PiInetStack*) override {}
    void setDnsResolver(PiDnsResolver*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void setUrl(const WChar* url) override { url_ = url; }
    void setUser(PiMovieAsxUser* user) override { user_ = user; }
    // A failure is reported while this call is still on the stack, so the queue is re-entered from
    // its own start. The depth counter shows whether the queue then starts its next request from
    // inside that callback.
    void resolveUrl() override
    {
        started.push_back(url_);
        ++depth_;
        maxDepth = std::max(maxDepth, depth_);
        if (url_.compare(0, 3, u"bad") == 0)
            user_->asxReadFailed();
        --depth_;
    }
    void cancelRequest() override { user_->asxReadFailed(); }
    int state() override { return 0; }
    const WChar* decoderName() override { return u"ScriptedDecoder"; }
    const WChar* host() override { return u""; }
    const WChar* path() override { return u""; }
    int port() override { return 0; }
    void deleteMe() override {}

    PiMovieAsxUser* user_ = nullptr;
    std::u16string url_;
    std::vector<std::u16string> started;
    int depth_ = 0;
    int maxDepth = 0;
};

// Turns each callback into one line of text, so a single comparison checks the kind of outcome,
// its order and the URL it belongs to.
class RecordingTarget final : public PiMovieAsxTarget
{
public:
    void asxReadComplete(const WChar* mediaUrl, const WChar* asxUrl) override
    {
        events.push_back(std::u16string(u"url ") + mediaUrl + u" for " + asxUrl);
    }
    void loadPlaylist(PoXmlElement* root) override { events.push_back(std::u16string(u"playlist ") + root->tag()); }
    void asxReadFailed(const WChar* asxUrl) override { events.push_back(std::u16string(u"failed ") + asxUrl); }
    std::vector<std::u16string> events;
};

class AsxQueueTest : public ::testing::Test
{
protected:
    AsxQueueTest()
        : queue(&decoder,
                [this](const std::u16string& name) -> PiMovieAsxTarget* {
                    // Null tells the queue that no movie has this name, and the answer then goes
                    // to the music target.
                    auto found = movies.find(name);
                    return found == movies.end() ? nullptr : &found->second;
                },
                &music)
    {
        decoder.setUser(&queue);
    }
    ScriptedDecoder decoder;
    // Map nodes keep their addresses, so the pointers handed out by the lookup stay valid.
    std::map<std::u16string, RecordingTarget> movies{{u"screenA", {}}, {u"screenB", {}}};
    RecordingTarget music;
    // Declared last, so it is built after the decoder and targets it points to and destroyed
    // before them.
    MovieAsxQueue queue;
};

TEST_F(AsxQueueTest, RequestsRunOneAtATimeInTheirOrder)
{
    queue.getUrlFromAsx(u"http://h/a.asx", u"screenA");
    queue.getUrlFromAsx(u"http://h/b.asx", u"screenB");
    queue.getUrlFromAsx(u"http://h/radio.asx", u"station");
    ASSERT_EQ(decoder.started.size(), 1u);
    EXPECT_EQ(decoder.started[0], u"http://h/a.asx");

    // The test stands in for the decoder here. An answer goes to the target of the oldest request
    // and then starts the next one, so started grows from 1 to 2.
    queue.asxReadComplete(u"mms://m/a.wmv");
    ASSERT_EQ(movies[u"screenA"].events.size(), 1u);
    EXPECT_EQ(movies[u"screenA"].events[0], u"url mms://m/a.wmv for http://h/a.asx");
    ASSERT_EQ(decoder.started.size(), 2u);
    EXPECT_EQ(decoder.started[1], u"http://h/b.asx");

    queue.asxReadFailed();
    ASSERT_EQ(movies[u"screenB"].events.size(), 1u);
    EXPECT_EQ(movies[u"screenB"].events[0], u"failed http://h/b.asx");
    ASSERT_EQ(decoder.started.size(), 3u);

    // A name without a movie is the music's.
    XmlText playlist(u"<playlist><track><url>u</url></track></playlist>");
    queue.asxXmlComplete(playlist.root());
    ASSERT_EQ(music.events.size(), 1u);
    EXPECT_EQ(music.events[0], u"playlist playlist");
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(decoder.started.size(), 3u);
}

TEST_F(AsxQueueTest, FailuresInsideTheStartMoveTheQueueOnWithoutRecursion)
{
    // This request holds the queue, so the 51 that follow pile up behind it. Completing it lets
    // the 50 bad ones fail one after another and leaves the last in flight, which is why size is
    // 1. Starting each from the previous failure's callback would nest resolveUrl 51 deep instead
    // of 1.
    queue.getUrlFromAsx(u"http://h/slow.asx", u"screenA");
    for (int i = 0; i < 50; ++i)
        queue.getUrlFromAsx(u"bad://h/x.asx", u"screenB");
    queue.getUrlFromAsx(u"http://h/last.asx", u"screenA");
    queue.requestComplete();
    EXPECT_EQ(movies[u"screenB"].events.size(), 50u);
    EXPECT_EQ(decoder.started.back(), u"http://h/last.asx");
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(decoder.maxDepth, 1);
}

// Volumes run from -10000 (silent) to 0 (full), and the music gets the mirror image of the movie:
// -(-2500) - 10000 = -7500.
TEST(MovieAudio, MusicIsDuckedByTheLoudestMovie)
{
    EXPECT_EQ(MovieDuckedMusicVolume(0), -10000);
    EXPECT_EQ(MovieDuckedMusicVolume(-10000), 0);
    EXPECT_EQ(MovieDuckedMusicVolume(-2500), -7500);
}
}  // namespace
