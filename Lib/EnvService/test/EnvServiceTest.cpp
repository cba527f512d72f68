// The environment page over a real hashing environment: the editor, setting values of each kind,
// the type checks, the dump and its collection switch, escaping and masked secrets.
#include "EnvService/EnvService.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

namespace {

using Text = std::u16string;

class EnvServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        factory = NewEnvServiceFactory();
        factory->setEnvironment(env);
    }
    void TearDown() override
    {
        delete factory;
        hashing->deleteMe();
    }
    // Runs one request; the page, or the error text prefixed with "error: ".
    Text ask(const Text& command, const Text& query, int method = 1)
    {
        return AskPage(*factory, command, query, method);
    }

    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    EnvServiceFactory* factory = nullptr;
};

TEST_F(EnvServiceTest, EmptyEditorPageExactly)
{
    EXPECT_EQ(Text(factory->description()), u"Environment variable editing service");
    const Text expected =
        u"<HTML>\n<head><title>Environment Variables</title></head><body>\n"
        u"<h3>Zamta Environment Variable Editor</h3>\n"
        u"  <FORM METHOD=GET ACTION=/environment/top>\n"
        u"    Variable: <INPUT NAME=variable SIZE=20 VALUE=\"\"\"\"><br>\n"
        u"    <INPUT TYPE=SUBMIT VALUE=query>\n"
        u"  </FORM>\n"
        u"  <FORM METHOD=GET ACTION=/environment/top>\n"
        u"    Variable: <INPUT NAME=variable VALUE=\"\"\"\" SIZE=20><br>\n"
        u"    Value: <INPUT NAME=value SIZE=20 VALUE=\"\"><br>\n"
        u"    Override the type? <INPUT NAME=override type=checkbox value=\"1\" default=\"0\"><BR>\n"
        u"    <INPUT TYPE=hidden NAME=modify><br>\n"
        u"    <INPUT TYPE=SUBMIT VALUE=modify>\n"
        u"  </FORM>\n"
        u"<a href=/environment/dump>dump all variables</a>\n"
        u"</HTML>\n";
    EXPECT_EQ(ask(u"", u""), expected);
    EXPECT_EQ(ask(u"top", u""), expected);
    EXPECT_EQ(ask(u"", u"", 3), expected);
}

TEST_F(EnvServiceTest, ErrorsTable)
{
    const struct {
        Text command, query;
        int method;
        Text error;
    } cases[] = {
        {u"top", u"variable=a", 3, u"error: bad method: only GET is supported"},
        {u"dump", u"", 2, u"error: bad method: only GET is supported"},
        {u"other", u"", 1, u"error: bad command"},
        {u"top", u"value=1", 1, u"error: no variable was specified"},
        {u"top", u"variable=a&modify=", 1, u"error: no value was specified"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.command, c.query, c.method), c.error) << std::string(c.query.begin(), c.query.end());
}

TEST_F(EnvServiceTest, SettingValuesTable)
{
    env->setIntegerVariable(StringId(u"count"), 7);
    env->setStringVariable(StringId(u"label"), StringId(u"text"));
    env->setVariable(StringId(u"object"), this);
    env->setStringVariable(StringId(u"userPassword"), StringId(u"hunter2"));
    const struct {
        Text query;
        EnvVarPresence kind;  // afterwards
        Text shown;           // a part of the page
    } cases[] = {
        // Integer and double count as one kind: 3.5 on an integer stores a double.
        {u"variable=count&value=3.5&modify=", EnvVarDouble, u"VALUE=\"3.500000\"><br>\n    Type: Double<br>"},
        // 42 on a string is refused with the mismatch page...
        {u"variable=label&value=42&modify=", EnvVarString,
         u"<HTML>\nError: I expected label to be of type Integer, but is is really of type String, ignoring set.\n"
         u"</HTML>\n"},
        // ...and stored as an integer with override.
        {u"variable=label&value=42&override=1&modify=", EnvVarInteger, u"VALUE=\"42\"><br>\n    Type: Integer<br>"},
        {u"variable=hex&value=0x1F&modify=", EnvVarInteger, u"VALUE=\"31\""},
        {u"variable=oct&value=017&modify=", EnvVarInteger, u"VALUE=\"15\""},
        {u"variable=neg&value=-5&modify=", EnvVarDouble, u"VALUE=\"-5.000000\""},
        {u"variable=word&value=0x1G&modify=", EnvVarString, u"VALUE=\"0x1G\""},
        {u"variable=empty&value=&modify=", EnvVarString, u"VALUE=\"\"><br>\n    Type: String<br>"},
        // Pointers are never set: a new one is an error, onto a string a mismatch.
        {u"variable=ptr&value=pointer: 0x1234&modify=", EnvVarUnset,
         u"error: not allowed to set/change pointer values in final mode"},
        {u"variable=word&value=pointer: 0xAB&modify=", EnvVarString,
         u"Error: I expected word to be of type Pointer, but is is really of type String"},
        // "(not set)" changes nothing; an unset variable has no type line.
        {u"variable=nothing&value=(not set)&modify=", EnvVarUnset, u"VALUE=\"(not set)\"><br>\n    Override"},
        {u"variable=nothing", EnvVarUnset, u"VALUE=\"(not set)\"><br>\n    Override"},
        {u"variable=object", EnvVarPointer, u"VALUE=\"pointer: 0x"},
        // Outside text comes back escaped.
        {u"variable=label&value=<script>x</script>&override=1&modify=", EnvVarString,
         u"VALUE=\"&lt;script&gt;x&lt;/script&gt;\""},
        {u"variable=<b>&value=1&modify=", EnvVarInteger, u"VALUE=\"&lt;b&gt;\""},
        // A secret is never shown, but it can be set.
        {u"variable=userPassword", EnvVarString, u"VALUE=\"******\""},
        {u"variable=userPassword&value=swordfish&modify=", EnvVarString, u"VALUE=\"******\""},
    };
    for (const auto& c : cases) {
        const Text page = ask(u"top", c.query);
        EXPECT_TRUE(PageHas(page, c.shown)) << std::string(c.query.begin(), c.query.end()) << "\n"
                                        << std::string(page.begin(), page.end());
        const Text variable = c.query.substr(9, c.query.find(u'&') == Text::npos ? Text::npos : c.query.find(u'&') - 9);
        EXPECT_EQ(env->variablePresence(StringId(variable.c_str())), c.kind)
            << std::string(c.query.begin(), c.query.end());
        EXPECT_FALSE(PageHas(page, u"hunter2"));
        EXPECT_FALSE(PageHas(page, u"swordfish"));
    }
    EXPECT_DOUBLE_EQ(env->doubleVariable(StringId(u"count")), 3.5);
    EXPECT_EQ(Text(env->stringVariable(StringId(u"label")).chars()), u"<script>x</script>");
    EXPECT_EQ(Text(env->stringVariable(StringId(u"userPassword")).chars()), u"swordfish");
    EXPECT_EQ(env->variable(StringId(u"object")), this);
}

TEST_F(EnvServiceTest, DumpPrintsTablesEscapedWithSecretsMasked)
{
    env->setIntegerVariable(StringId(u"answer"), 42);
    env->setStringVariable(StringId(u"evil"), StringId(u"<script>alert(1)</script>"));
    env->setStringVariable(StringId(u"LoginTicket"), StringId(u"t0p"));
    env->setDoubleVariable(StringId(u"ratio"), 0.5);
    const Text page = ask(u"dump", u"");
    EXPECT_EQ(page.substr(0, 71), u"<html><head><title>Environment Variable Dump</title></head>\n<body>\n<p>T");
    EXPECT_TRUE(PageHas(page, u"<p>The dump service is not collecting query data.<br>\n"
                          u"<a href=/environment/dump?collect=1>Turn on</a></p>\n<h3>Integers:</h3>\n"
                          u"<table bgcolor=#a0a0a0 cellpadding=1 cellspacing=1><tr><th bgcolor=#eeeeee>"));
    EXPECT_TRUE(PageHas(page, u"<tr><td bgcolor=#ffffff><a href=\"/environment/top?variable=answer\">answer</a></td>"
                          u"<td bgcolor=#ffffff>42</td></tr>"));
    EXPECT_TRUE(PageHas(page, u"&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(PageHas(page, u"<script>"));
    EXPECT_TRUE(PageHas(page, u">LoginTicket</a></td><td bgcolor=#ffffff>******</td>"));
    EXPECT_FALSE(PageHas(page, u"t0p"));
    EXPECT_TRUE(PageHas(page, u"<h3>Strings:</h3>\n<table"));
    EXPECT_TRUE(PageHas(page, u"<h3>Doubles:</h3>\n<table"));
    EXPECT_TRUE(PageHas(page, u"\n</table>\n</body>\n</html>\n"));
}

TEST_F(EnvServiceTest, CollectSwitchesQueryTracking)
{
    const Text on = ask(u"dump", u"collect=1");
    EXPECT_TRUE(PageHas(on, u"<p>The dump service is collecting query data.<br>\n"
                        u"<a href=/environment/dump?collect=0>Turn off</a></p>\n"
                        u"<p>Collection changed. <a href=/environment/dump>Click</a> to dump variables again.</p>\n"
                        u"</body>\n"));
    env->integerVariable(StringId(u"asked"));
    const Text queries = ask(u"dump", u"");
    EXPECT_TRUE(PageHas(queries, u"<h3>Queries:</h3>\n"));
    EXPECT_TRUE(PageHas(queries, u">asked</a>"));
    EXPECT_FALSE(PageHas(queries, u"<h3>Integers:</h3>"));
    const Text off = ask(u"dump", u"collect=0");
    EXPECT_TRUE(PageHas(off, u"is not collecting query data"));
    EXPECT_TRUE(PageHas(off, u"<p>Collection changed."));
    EXPECT_FALSE(PageHas(off, u"<h3>"));
}

TEST(EnvServiceNoEnvironment, DumpWithoutTheServiceSaysSo)
{
    EnvServiceFactory factory;
    WideAvManAnswers answers;
    PixAvManSession* s = factory.newAvManSession();
    s->setMethod(1);
    s->setCommand(u"dump");
    s->setRequester(&answers.recorder);
    s->startRequest();
    answers.settle();
    EXPECT_EQ(answers.page, u"<html><head><title>Environment Variable Dump</title></head>\n<body>\n"
                            u"<p>The dump service is not available.</p>\n</body>\n</html>\n");
}

TEST(EnvServiceSecrets, NamesHoldingASecretsWord)
{
    for (const Text name : {u"password", u"UserPassWord", u"loginTicket", u"SESSIONKEY", u"mySecret"})
        EXPECT_TRUE(EnvServiceIsSecretName(name)) << std::string(name.begin(), name.end());
    for (const Text name : {u"pass", u"ticker", u"session", u"count"})
        EXPECT_FALSE(EnvServiceIsSecretName(name)) << std::string(name.begin(), name.end());
}

}  // namespace
