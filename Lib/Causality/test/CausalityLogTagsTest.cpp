/*
 * Checks which log tags stand before a message, depending on the causality that is current. LineOf
 * sends a message to a sink in memory and TagsPiece cuts the tags out of the finished line. The
 * fixture lends its factory to the log manager for the length of a test, which is how the log code
 * learns of causalities.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/TbufChainCausalityChannel.h"

namespace {

class LineSink final : public PixLogSink
{
public:
    void write(PixLogFacility*, int, const WChar* line) override { lines.push_back(line); }
    const WChar* name() override { return u"Lines"; }
    std::vector<std::u16string> lines;
};

const LogFacilityHandle& Facility()
{
    static LogFacilityHandle* handle = new LogFacilityHandle(u"TagTest");
    return *handle;
}

std::u16string LineOf(LineSink& sink, const WChar* text)
{
    // The text goes in as an argument of %s, so a percent sign in it is not read as a format.
    const auto pack = MakePrintfArgPack(text);
    _LogToSink(&sink, Facility(), 4, u"%s", pack.list());
    return sink.lines.back();
}

// The text between the detail piece ("TagTest:4  ") and the message.
std::u16string TagsPiece(const std::u16string& line, const std::u16string& message)
{
    const std::u16string detail = u"TagTest:4  ";
    const size_t start = line.find(detail);
    // Searched from the right, as a short message such as p may also occur earlier in the line.
    // The result ? equals no expected piece, so a line of the wrong shape fails the check.
    const size_t end = line.rfind(message);
    if (start == std::u16string::npos || end == std::u16string::npos)
        return u"?";
    return line.substr(start + detail.size(), end - start - detail.size());
}

class LogTagsTest : public CausalityFixture
{
protected:
    void SetUp() override
    {
        CausalityFixture::SetUp();
        // The factory exists once the base SetUp has run. TearDown goes the other way and detaches
        // it before the base takes it down.
        LogManager()->setCausalityFactory(factory);
    }
    void TearDown() override
    {
        LogManager()->setCausalityFactory(nullptr);
        CausalityFixture::TearDown();
    }
};

TEST_F(LogTagsTest, LineCarriesTheJoinedTagsOfTheCausalityAndItsParent)
{
    LineSink sink;
    // With no causality current the whole piece is missing, including the colon.
    EXPECT_EQ(TagsPiece(LineOf(sink, u"none"), u"none"), u"");

    PixCausality* parent = factory->newCausality(u"parent", CausalityCompleteModeDefault);
    PixCausalityRef* parentRef = parent->ref(u"p");
    PixCausality* child = factory->newCausality(u"child", CausalityCompleteModeDefault);
    PixCausalityRef* childRef = child->ref(u"c");
    {
        ResumeCausality in(parentRef);
        LogManager()->setLogTags(u"b;c");
        EXPECT_EQ(TagsPiece(LineOf(sink, u"p"), u"p"), u"b;c: ");
    }
    PixCausalityRef* blockRef = parent->ref(u"block");
    PixCausalityRef::Block* block = nullptr;
    {
        ResumeCausality in(childRef);
        LogManager()->setLogTags(u"a;b");
        EXPECT_EQ(TagsPiece(LineOf(sink, u"alone"), u"alone"), u"a;b: ");
        block = blockRef->block(u"b");  // the child now runs on the parent's behalf
        // The child's tags a;b come first, then those of the parent's b;c that are not there yet,
        // so b is not repeated.
        EXPECT_EQ(TagsPiece(LineOf(sink, u"joined"), u"joined"), u"a;b;c: ");

        // The joined tags travel with a fork as the other side's own tags.
        LocalCausalityChannel channel;
        PixCausalityFork* fork = factory->fork(&channel, 1, u"remote");
        PoxHttpQuery q;
        ASSERT_TRUE(channel.getValue(StringId(u"LT"), &q));
        EXPECT_EQ(std::u16string(q.value(u"T")), u"a;b;c");
        EXPECT_TRUE(channel.getValue(StringId(u"CC"), &q));
        fork->abandon();

        // True because the child was the last one in the block. The parent's tags go with it, as
        // the next line shows.
        EXPECT_TRUE(block->leave());
        EXPECT_EQ(TagsPiece(LineOf(sink, u"left"), u"left"), u"a;b: ");
    }
    // Can be released from outside because parentRef still holds the parent. The last references
    // below go while their own causality is current.
    blockRef->release();
    {
        ResumeCausality in(childRef);
        childRef->release();
    }
    {
        ResumeCausality in(parentRef);
        parentRef->release();
    }
}

TEST_F(LogTagsTest, CausalityFromAChannelStartsWithTheSendersTags)
{
    LineSink sink;
    LocalCausalityChannel channel;
    PoxHttpQuery tags;
    tags.setCaseSensitive(true);
    tags.setValue(u"T", u"x;y", true);
    channel.setValue(StringId(u"LT"), &tags);
    PixCausality* c = nullptr;
    {
        StartCausality start(factory, u"served", &channel, c);
        EXPECT_EQ(TagsPiece(LineOf(sink, u"in"), u"in"), u"x;y: ");
        RecordingRequester requester;
        // complete() needs c to be current, so this runs inside the scope that started it.
        PixTaskRequest* task = c->complete(nullptr);
        task->setRequester(&requester);
        task->startRequest();
        EXPECT_EQ(requester.completed, 1);
    }
    scheduler->reapCompleted();
    EXPECT_NE(ReportText(report).find("<TD>Running:</TD><TD>0</TD>"), std::string::npos);
}

}  // namespace
