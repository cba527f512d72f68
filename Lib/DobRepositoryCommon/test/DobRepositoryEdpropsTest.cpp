// Repository edprop writes: the "setEdprops" request of one or several edprops, and reading one
// edprop out of a repository answer.
#include "DobRepositoryCommon/DobRepositoryEdprops.h"

#include "Editor/EdpropFunctions.h"
#include "LocalServices.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kDoid = 123456789;

EdpropValue StringValue(const WChar* text)
{
    EdpropValue v;
    v.type = EdpropTypeString;
    v.string = StringIdToStringIdLeaky(GetStringId(text, -1));
    return v;
}

// A parsed answer that frees itself.
struct Parsed
{
    explicit Parsed(const char16_t* text)
    {
        doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(text);
        EXPECT_TRUE(doc->readFromTbufChain(chain.getTbufChain())) << NarrowText(text);
    }
    ~Parsed() { doc->release(); }
    PoXmlElement* root() { return doc->rootElement(); }
    PoXmlDocument* doc;
};

class DobRepositoryEdpropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&repository);
        local.homeHere({kDoid});
        repository.answer = u"<Answer><Success>1</Success></Answer>";
    }
    void run(PixTaskRequest* task)
    {
        task->setRequester(&outcome);
        task->startRequest();
        local.settle();
    }

    LocalServices local;
    FakeAvManService repository{u"dobRepository"};
    RecordingOutcome outcome;
};

}  // namespace

TEST_F(DobRepositoryEdpropsTest, SingleStringEdpropIsOneWavpSentAsDoidOneToTheHome)
{
    PixAvManClient* client = local.factory->newAvManClient(__FILE__, __LINE__);
    run(DobRepositorySetSingleEdpropForDoid(client, kDoid, u"objectName", StringValue(u"Desk lamp")));
    EXPECT_EQ(outcome.completes, 1);
    ASSERT_EQ(repository.calls.size(), 1u);
    const FakeServiceCall& call = repository.calls[0];
    EXPECT_EQ(call.command, u"setEdprops");
    EXPECT_EQ(call.authDoid, 1u);
    EXPECT_EQ(call.query, u"doid=123456789");
    // The body travels as UTF-8.
    EXPECT_EQ(call.body, "<edprops><WAVP><WA>objectName</WA><WAT>S</WAT><WV>Desk lamp</WV></WAVP></edprops>");
    EXPECT_EQ(local.home.lookups.size(), 1u);
    EXPECT_EQ(local.home.lookups[0].first, kDoid);
}

TEST_F(DobRepositoryEdpropsTest, SeveralEdpropsKeepTheirOrderAndTextIsUtf8)
{
    EdpropValue owner;
    owner.type = EdpropTypeDoid;
    owner.doid = 42;
    const WChar* paths[] = {u"owner", u"objectName"};
    const EdpropValue values[] = {owner, StringValue(u"Caf\u00e9 <1>")};
    PixAvManClient* client = local.factory->newAvManClient(__FILE__, __LINE__);
    run(DobRepositorySetEdpropsForDoid(client, kDoid, 2, paths, values));
    ASSERT_EQ(repository.calls.size(), 1u);
    const std::string& body = repository.calls[0].body;
    const size_t first = body.find("<WA>owner</WA>");
    const size_t second = body.find("<WA>objectName</WA>");
    ASSERT_NE(first, std::string::npos) << body;
    ASSERT_NE(second, std::string::npos) << body;
    EXPECT_LT(first, second);
    EXPECT_NE(body.find("Caf\xc3\xa9 &lt;1&gt;"), std::string::npos) << body;
}

TEST_F(DobRepositoryEdpropsTest, AFailedWriteReachesTheRequester)
{
    repository.errorText = u"repository down";
    PixAvManClient* client = local.factory->newAvManClient(__FILE__, __LINE__);
    run(DobRepositorySetSingleEdpropForDoid(client, kDoid, u"objectName", StringValue(u"x")));
    EXPECT_EQ(outcome.completes, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.error, "repository down");
}

TEST(DobRepositoryAnswerTest, OneNamedEdpropFromTheAnswer)
{
    const struct {
        const char16_t* answer;
        const WChar* path;
        bool found;
        const char* value;
    } cases[] = {
        {u"<answer><edprops><WAVP><WA>objectName</WA><WAT>S</WAT><WV>Lamp</WV></WAVP></edprops></answer>",
         u"objectName", true, "Lamp"},
        {u"<answer><edprops><WAVP><WA>/objectName</WA><WAT>S</WAT><WV>Lamp</WV></WAVP></edprops></answer>",
         u"objectName", true, "Lamp"},
        {u"<answer><edprops><WAVP><WA>other</WA><WAT>S</WAT><WV>Lamp</WV></WAVP></edprops></answer>",
         u"objectName", false, ""},
        {u"<answer><WAVP><WA>objectName</WA><WAT>S</WAT><WV>Lamp</WV></WAVP></answer>", u"objectName", false, ""},
        {u"<answer><edprops><WAVP><WA>count</WA><WAT>I</WAT><WV>many</WV></WAVP></edprops></answer>", u"count",
         false, ""},
    };
    for (const auto& c : cases) {
        Parsed parsed(c.answer);
        EdpropValue out;
        EXPECT_EQ(SingleNamedEdpropFromDobRepositoryXmlResponse(parsed.root(), c.path, &out), c.found)
            << NarrowText(c.answer);
        if (c.found) {
            EXPECT_EQ(out.type, EdpropTypeString);
            EXPECT_EQ(NarrowText(out.string.chars()), c.value);
        }
    }
    EdpropValue out;
    EXPECT_FALSE(SingleNamedEdpropFromDobRepositoryXmlResponse(nullptr, u"objectName", &out));
}
