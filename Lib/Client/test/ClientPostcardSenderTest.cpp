// The postcard sender: the template filled with the photo's escaped name, the service address and
// the photo in Base64, written beside the photo and opened as a file address; and its failures.
#include "Client/ClientPostcardSender.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Url/PoxUrlGenerator.h"

#include "MemFs/MemFileSystem.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Sends postcards through a real ClientPostcardSender, with in-memory file systems, a facilitator
// that records queries and a URL generator that can be told to fail. The fixture puts the
// facilitator and generator into an environment, then gives the sender that environment and its
// file systems before it starts operating. The tests judge a send by the page's bytes, the
// recorded queries, the log lines and the count of open files. Narrow cuts each UTF-16 unit to one
// byte, so it suits ASCII text only.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class Facilitator final : public PixGuiManActionFacilitator
{
public:
    void performQuery(const PoxHttpQuery* query) override
    {
        queries.push_back(Narrow(query->value(u"action")) + " " + Narrow(query->value(u"url")));
    }
    void performQueryFrom(const PoxHttpQuery* query, const WChar* origin) override
    {
        // The origin goes in front, so a query sent by this route cannot equal the plain "browse
        // ..." text the test expects.
        queries.push_back(Narrow(origin) + ": " + Narrow(query->value(u"action")));
    }
    std::vector<std::string> queries;
};

class Urls final : public PixUrlGenerate
{
public:
    Result getUrlArgs(StringId* out, const WChar* name, PrintfArgList) override
    {
        // Any other name, or known set to false, gives an empty id and Error, which the sender's
        // log line shows as 1.
        if (!known || std::u16string(name) != u"SendPostcardUrl") {
            *out = StringId();
            return Error;
        }
        *out = StringId(u"https://post.example/send?a=1&b=2");
        return Ok;
    }
    Result getUrlVar(StringId*, const WChar*) override { return Error; }
    bool known = true;
};

// Used as a printf format, this text would have its "%n", "%d" and "%%" acted on, so it tells
// literal filling from formatting. The last two bytes are one UTF-8 letter that must come through
// unchanged.
const std::string kTemplate = "<p>%s</p><a href=\"%s\">%n 100%</a><img src=\"data:image/jpeg;base64,%s\">%s %d %% \xC3\xA9";

class PostcardTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // SetUp also runs between the cases of one test, so a case that cleared this must not
        // affect the next. The file systems and recorded queries are not emptied here.
        urls.known = true;
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
        SetGuiManActionFacilitator(env, &facilitator);
        env->setVariable(StringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
        resources.putFile(u"/resources/postcard/template.html", kTemplate);
        // The length is given because the first byte is zero and would end a C string. Bytes 00 01
        // 02 become "AAEC" in the page and the lone FF becomes "/w==".
        local.putFile(u"/my album/a&b <x>.jpg", std::string("\x00\x01\x02\xFF", 4));
        sender = NewClientPostcardSender();
        sender->setEnvironment(env);
        sender->setResourceFileSystem(&resources);
        sender->setLocalFileSystem(&local);
        sender->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The sender goes first because it was given the environment that henv owns.
        sender->deleteMe();
        henv->deleteMe();
    }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    Facilitator facilitator;
    Urls urls;
    MemFileSystem resources, local;
    ClientPostcardSender* sender = nullptr;
};

TEST_F(PostcardTest, ThePageBesideThePhotoIsFilledLiterallyAndOpenedAsAFileAddress)
{
    EXPECT_EQ(GetClientPostcardSender(env), sender->postcardSender());
    TestLogCapture log(u"Client");
    EXPECT_TRUE(sender->postcardSender()->sendImageAsPostcard(u"/my album/a&b <x>.jpg"));
    const std::u16string page = u"/my album/zamta.postcard.temp.html";
    ASSERT_TRUE(local.hasFile(page));
    // Exactly three placeholders, in order; the stray "%n", the fourth "%s", "%d" and "%%" stay.
    EXPECT_EQ(local.fileBytes(page),
              "<p>/my album/a&amp;b &lt;x&gt;.jpg</p><a href=\"https://post.example/send?a=1&b=2\">%n 100%</a>"
              "<img src=\"data:image/jpeg;base64,AAEC/w==\">%s %d %% \xC3\xA9");
    EXPECT_TRUE(local.ownerOnly(page));
    // Comparing the whole vector also proves that just one query was made.
    EXPECT_EQ(facilitator.queries,
              std::vector<std::string>{"browse file:///my%20album/zamta.postcard.temp.html"});
    for (const char* line : {"ClientPostcardSender::sendImageAsPostcard fileName /my album/a&b <x>.jpg",
                             "ClientPostcardSender::readPostcardTemplate",
                             "ClientPostcardSender::readScreenImage FileName /my album/a&b <x>.jpg",
                             "ClientPostcardSender::customizeTemplateAndWriteHTML",
                             "ClientPostcardSender::onWriteComplete filename /my album/zamta.postcard.temp.html",
                             "ClientPostcardSender::openBrowserWithHTML"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_EQ(local.openFiles(), 0);
    EXPECT_EQ(resources.openFiles(), 0);
    // Leaving the operating mode withdraws the sender from the environment.
    sender->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientPostcardSender(env), nullptr);
}

TEST_F(PostcardTest, FailuresWriteNoPageAndOpenNothing)
{
    struct Case
    {
        const char* what;
        const WChar* path;
        // Runs on a newly set up fixture, just before the send, to break one thing.
        std::function<void(PostcardTest&)> arrange;
        const char* line;
    };
    // In this order: the missing template stays missing for the cases after it.
    const Case cases[] = {
        {"no path", nullptr, [](PostcardTest&) {}, "ClientPostcardSender::sendImageAsPostcard NULL filename passed!!"},
        {"no slash", u"photo.jpg", [](PostcardTest& t) { t.local.putFile(u"photo.jpg", "xyz"); },
         "ClientPostcardSender::customizeTemplateAndWriteHTML Could not find last \\ in photo.jpg!"},
        {"no photo", u"/my album/missing.jpg", [](PostcardTest&) {}, "ClientPostcardSender::onReadError file /my album/missing.jpg"},
        {"no address", u"/my album/a&b <x>.jpg", [](PostcardTest& t) { t.urls.known = false; },
         "ClientPostcardSender::customizeTemplateAndWriteHTML urlGenerator_->getUrl failed with 1"},
        {"unwritable", u"/my album/a&b <x>.jpg",
         [](PostcardTest& t) {
             t.local.failWrites(u"/my album/zamta.postcard.temp.html", TfsResultHardError, u"full");
         },
         "ClientPostcardSender::onWriteError File /my album/zamta.postcard.temp.html Count 0 Result 2 Error full"},
        {"no template", u"/my album/a&b <x>.jpg",
         [](PostcardTest& t) {
             t.resources.failReads(u"/resources/postcard/template.html", TfsResultHardError, u"gone");
         },
         "ClientPostcardSender::onReadError file /resources/postcard/template.html Count 0 Result 2 Error gone"},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp once, so each pass tears down before setting up.
        // The last pass leaves one live fixture for the framework's own TearDown.
        TearDown();
        SetUp();
        c.arrange(*this);
        TestLogCapture log(u"Client");
        // Only the null path makes the call return false. The other failures still return true and
        // show in the log alone.
        EXPECT_EQ(sender->postcardSender()->sendImageAsPostcard(c.path), c.path != nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        EXPECT_FALSE(local.hasFile(u"/my album/zamta.postcard.temp.html")) << c.what;
        // A photo path without a slash has no folder part, so a page written for it would land
        // under this bare name.
        EXPECT_FALSE(local.hasFile(u"zamta.postcard.temp.html")) << c.what;
        EXPECT_TRUE(facilitator.queries.empty()) << c.what;
        EXPECT_EQ(local.openFiles(), 0) << c.what;
    }
}

TEST(PostcardTexts, FileAddressesEscapeEveryByteOutsideTheUrlSet)
{
    // Characters are escaped as their UTF-8 bytes in lower-case hex: U+00EB becomes %c3%ab and
    // U+20AC becomes %e2%82%ac. Slashes and dots stay, while "+" is escaped.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"/a/b.html", "file:///a/b.html"},
        {u"/my album/x+y#1%.html", "file:///my%20album/x%2by%231%25.html"},
        {u"/Zo\u00eb/\u20ac.html", "file:///Zo%c3%ab/%e2%82%ac.html"},
    };
    for (const auto& [path, address] : cases)
        EXPECT_EQ(Narrow(ClientFileAddress(path)), address);
    EXPECT_EQ(Narrow(ClientHtmlEscape(u"<a href=\"x\">'&'</a>")), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
