/*
 * Drives sessions of the "editor" service against fakes and mostly compares their answers as exact
 * text. The fixture wires one small edprop tree, /size and /mass with /lamp/power below, behind a
 * host manager, an admin and a dira, and gives the session factory a local scene service to call.
 * A request goes from a new session through those fakes to the answer recorder, and the test then
 * reads the recorder and the counters on the fakes. These are shared by all requests of one test,
 * so a test sending several replaces the recorder in between.
 */
#include "EditorService/PoxEditorAvManSessionFactory.h"

#include "EditorTestHost.h"
#include "Env/PoxHashingEnvironment.h"
#include "LocalServices.h"
#include "TestEditable.h"
#include "TestLogCapture.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

namespace {

// A user the service accepts as administrator; the refusal test uses 1000000 as one it turns away.
constexpr u64 Admin = 7;
constexpr u64 Object = 5001;
// Made local in the fixture's constructor, so a setedprops naming it reaches the fake scene;
// queries spell it as the text 9001.
constexpr u64 Scomp = 9001;

// An editable object whose run mode the test sets.
class ModeEditable final : public TestEditable
{
public:
    using TestEditable::TestEditable;
    RunMode runMode() override { return runModeValue; }
    // Starts as operating because getedprops refuses a frozen object; only the refusal test
    // changes it.
    RunMode runModeValue = RunModeOperating;
};

// Members are destroyed only after the destructor's body, so the host, the objects and the local
// services are still there while the factory lets go of them.
class EditorSessionTest : public ::testing::Test
{
protected:
    EditorSessionTest()
    {
        FidEnableFidsInThread();
        // The order matters: edprop(0) is later read as size, and exports list size, then mass,
        // then the child's edprops.
        object.addInteger(u"size", 7);
        object.addInteger(u"mass", 3);
        lamp.addInteger(u"power", 60);
        object.addChild(u"lamp", &lamp);
        admin.object.editable = &object;
        // Holds angle brackets so that the getedprops test can see the name being escaped in the
        // answer.
        admin.clideValue = StringId(u"Lamp<Post>");
        host.admins[Object] = &admin;
        env = NewHashingEnvironment();
        // Has to come before setEnvironment, which reads the host manager from this variable.
        env->environment()->setVariable(StringId(HostManEnvName), &host);
        factory = NewEditorAvManSessionFactory();
        factory->setEnvironment(env->environment());
        factory->setAvManClientFactory(local.factory);
        factory->setRunMode(RunModeOperating);
        local.serve(&scene);
        local.homeHere({Scomp});
    }
    ~EditorSessionTest() override
    {
        // The factory goes first: its deleteMe drops its references while the environment still
        // exists.
        factory->deleteMe();
        env->deleteMe();
    }

    // Runs one request; values are set unescaped, in order.
    void run(const std::u16string& command, std::initializer_list<std::pair<std::u16string, std::u16string>> query,
             u64 user = Admin, int method = 1)
    {
        // Lives until run returns, which is after settle, so the pointer given to the session
        // stays valid while a scene request is pending.
        PoxHttpQuery q;
        for (const auto& [k, v] : query)
            q.setValue(k.c_str(), v.c_str(), false);
        PixAvManSession* session = factory->newAvManSession();
        session->setAuthDoid(user);
        // Method 1 reaches the commands; with 3 the named commands are unknown, though the index
        // is still answered.
        session->setMethod(method);
        session->setCommand(command.c_str());
        session->setQuery(&q);
        session->setRequester(&answer);
        session->startRequest();
        // A setedprops that names a scene component can answer only after the scene has, so the
        // local requests must finish before the test looks at the answer.
        local.settle();
    }

    LocalServices local;
    FakeAvManService scene{u"Scene"};
    ModeEditable object{Object};
    TestEditable lamp;
    FakeEditorDiraAdmin admin;
    FakeEditorHostMan host;
    PoxHashingEnvironment* env = nullptr;
    PoxEditorAvManSessionFactory* factory = nullptr;
    // Assigning a new recorder between requests keeps the count and text of an earlier answer out
    // of the next checks.
    AvManAnswerRecorder answer;
};

TEST_F(EditorSessionTest, RegistersAsEditorAndFollowsItsRunModes)
{
    FakeAvMan avMan;
    factory->registerWithHost(&avMan);
    EXPECT_EQ(avMan.factories[u"editor"], factory);
    EXPECT_EQ(std::u16string(factory->description()), u"Editor service");
    EXPECT_EQ(factory->runMode(), RunModeOperating);
    // Any mode but operating returns the factory to its idle state, so asking for frozen reads
    // back as reboot.
    factory->setRunMode(RunModeFrozen);
    EXPECT_EQ(factory->runMode(), RunModeReboot);
}

// The query would be good enough for a view, so the user alone causes the refusal. Unknown
// commands get the same text, which shows that permission is checked before the command is looked
// up.
TEST_F(EditorSessionTest, NonAdministratorsAreRefusedWhateverTheCommand)
{
    for (const char16_t* command : {u"", u"view", u"getedprops", u"setedprops", u"other"}) {
        answer = AvManAnswerRecorder();
        run(command, {{u"doid", u"5001"}, {u"edprop", u"/size"}}, 1000000);
        EXPECT_EQ(answer.answers, 1);
        // This refusal arrives as the recorder's error, unlike the failures further down, which
        // are XML documents in its text.
        EXPECT_EQ(answer.error, "You don't have permission to perform this operation");
    }
    EXPECT_EQ(object.sets, 0);
}

TEST_F(EditorSessionTest, IndexForAnyMethodAndPostIsAnUnknownCommand)
{
    run(u"", {}, Admin, 3);
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text,
              "<HTML><ul>\n<li><A HREF=/editor/view>view</A>\n<li><A HREF=/editor/setedprops>setedprops</A>\n"
              "<li><A HREF=/editor/getedprops>getedprops</A>\n</ul></HTML>\n");
    for (const char16_t* command : {u"view", u"getedprops", u"setedprops"}) {
        answer = AvManAnswerRecorder();
        run(command, {{u"doid", u"5001"}}, Admin, 3);
        // With method 3 the failure is a plain error; the unknown command below, sent with method
        // 1, gets an XML answer and a capital U instead.
        EXPECT_EQ(answer.error, "unknown command");
    }
    answer = AvManAnswerRecorder();
    run(u"frobnicate", {{u"doid", u"5001"}});
    EXPECT_EQ(answer.type, AvManResultXml);
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Unknown command</Error>\n</Answer>\n");
}

TEST_F(EditorSessionTest, EmptyQueriesAnswerTheForms)
{
    run(u"view", {});
    EXPECT_EQ(answer.text,
              "<HTML>\n  <FORM METHOD=GET ACTION=/editor/view>\n    What is the Doid of the object?     <INPUT "
              "NAME=doid><BR>\n    What is the path of the edprop you'd like to view?     <INPUT NAME=edprop><BR>\n"
              "    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
    answer = AvManAnswerRecorder();
    run(u"getedprops", {});
    EXPECT_NE(answer.text.find("<INPUT NAME=recursive TYPE=\"checkbox\" VALUE=\"0\"><BR>\n"), std::string::npos);
    // The fields run from edprop0 to edprop99, which makes the 100 paths of EditorMaxEdpropPaths;
    // a change of that limit changes these two checks.
    EXPECT_NE(answer.text.find("<INPUT NAME=edprop99><BR>\n"), std::string::npos);
    EXPECT_EQ(answer.text.find("edprop100"), std::string::npos);
}

TEST_F(EditorSessionTest, ViewAnswersOneValueOrTheFailure)
{
    run(u"view", {{u"doid", u"5001"}, {u"edprop", u"/lamp/power"}});
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text, "<answer><WAT>I</WAT><WV>60</WV></answer>");

    struct Case
    {
        // The list does not own its pairs. Initialising the array in place with braces keeps them
        // alive as long as cases; a Case filled by later assignment would point at pairs already
        // gone.
        std::initializer_list<std::pair<std::u16string, std::u16string>> query;
        const char* error;
    };
    // One case for each stage: reading the doid, reading the edprop, finding the admin, finding
    // the property. The last names /lamp, which exists but is a child and has no value of its own,
    // so it counts as not found.
    const Case cases[] = {
        {{{u"doid", u"x"}, {u"edprop", u"/size"}}, "bad ( or no ) doid for object to edit"},
        {{{u"doid", u"5001"}}, "bad ( or no ) edprop"},
        {{{u"doid", u"42"}, {u"edprop", u"/size"}},
         "EditorAvManSession::startViewRequest - hostMan can't find diraAdmin for doid 42"},
        {{{u"doid", u"5001"}, {u"edprop", u"/nothing"}}, "Couldn't find that property"},
        {{{u"doid", u"5001"}, {u"edprop", u"/lamp"}}, "Couldn't find that property"},
    };
    for (const Case& c : cases) {
        answer = AvManAnswerRecorder();
        run(u"view", c.query);
        EXPECT_EQ(answer.text, std::string("<Answer>\n<Error>") + c.error + "</Error>\n</Answer>\n");
    }
    // The admin is still found, but its object offers no editable interface. This comes after the
    // table because it spoils the shared object for the cases there.
    admin.object.editable = nullptr;
    answer = AvManAnswerRecorder();
    run(u"view", {{u"doid", u"5001"}, {u"edprop", u"/size"}});
    EXPECT_EQ(answer.text, "<Answer>\n<Error>can't get editable interface on object 5001</Error>\n</Answer>\n");
}

// With no path named, the whole tree is exported, children included, without the recursive flag.
// Child edprops carry their full path from the object, as in /lamp/power.
TEST_F(EditorSessionTest, GetEdpropsExportsTheTreeWithTheClide)
{
    run(u"getedprops", {{u"doid", u"5001"}, {u"clideToo", u"1"}});
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text,
              "<Answer>\n<Success>success</Success>\n<clide>Lamp&lt;Post&gt;</clide>\n<edprops><edprops>"
              "<WAVP><WA>/size</WA><WAT>I</WAT><WV>7</WV></WAVP><WAVP><WA>/mass</WA><WAT>I</WAT><WV>3</WV></WAVP>"
              "<WAVP><WA>/lamp/power</WA><WAT>I</WAT><WV>60</WV></WAVP></edprops></edprops>\n</Answer>\n");
}

TEST_F(EditorSessionTest, GetEdpropsExportsExactlyTheNamedPaths)
{
    // Numbers 3 to 5 are missing altogether, yet edprop7 is still exported: a gap does not end the
    // search for paths.
    run(u"getedprops", {{u"doid", u"5001"},
                        {u"edprop0", u"/mass"},
                        {u"edprop1", u""},
                        {u"edprop2", u""},
                        {u"edprop6", u""},
                        {u"edprop7", u"/lamp/power"}});
    EXPECT_NE(answer.text.find("<edprops><WAVP><WA>/mass</WA><WAT>I</WAT><WV>3</WV></WAVP><WAVP><WA>/lamp/power</WA>"
                               "<WAT>I</WAT><WV>60</WV></WAVP></edprops>"),
              std::string::npos)
        << answer.text;
    // Naming paths replaces the export of the whole tree, so an edprop nobody named must be
    // absent.
    EXPECT_EQ(answer.text.find("/size"), std::string::npos);

    // A child path with recursive exports that child's subtree.
    answer = AvManAnswerRecorder();
    run(u"getedprops", {{u"doid", u"5001"}, {u"recursive", u"1"}, {u"edprop0", u"/lamp"}});
    EXPECT_NE(answer.text.find("<WA>/lamp/power</WA>"), std::string::npos) << answer.text;
    EXPECT_EQ(answer.text.find("/mass"), std::string::npos);
}

TEST_F(EditorSessionTest, MoreThanAHundredPathsUseTheFirstHundredAndLog)
{
    // Two letters count in base 26 after the e: 99 is 3 * 26 + 21 and gives edv, 100 gives edw.
    // The paths built below must use the same formula.
    for (int i = 0; i < 101; ++i)
        object.addInteger(std::u16string(u"e").append(1, u'a' + i / 26).append(1, u'a' + i % 26), i);
    PoxHttpQuery q;
    q.setValue(u"doid", u"5001", false);
    for (int i = 0; i < 101; ++i) {
        // Always three digits, so 7 becomes edprop007 and 100 becomes edprop100.
        const std::u16string key = u"edprop" + std::u16string(1, u'0' + i / 100) + std::u16string(1, u'0' + i / 10 % 10) +
                                   std::u16string(1, u'0' + i % 10);
        const std::u16string path = u"/e" + std::u16string(1, u'a' + i / 26) + std::u16string(1, u'a' + i % 26);
        q.setValue(key.c_str(), path.c_str(), false);
    }
    // Must exist before the request starts, or the message would be logged with nobody capturing
    // it.
    TestLogCapture log(u"Editor");
    // Sent by hand because run takes an initializer list, whose length is fixed in the source.
    // Nothing is settled here, so getedprops has to answer within startRequest.
    PixAvManSession* session = factory->newAvManSession();
    session->setAuthDoid(Admin);
    session->setMethod(1);
    session->setCommand(u"getedprops");
    session->setQuery(&q);
    session->setRequester(&answer);
    session->startRequest();
    EXPECT_TRUE(log.has(u"EditorAvManSession: received request for 100 edprop paths (> 100), only returning first 100"));
    size_t pairs = 0;
    // The closing tag has a slash and does not match, so each pair counts once; starting at the
    // next character keeps the search from finding the same pair again.
    for (size_t at = answer.text.find("<WAVP>"); at != std::string::npos; at = answer.text.find("<WAVP>", at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 100u);
    EXPECT_NE(answer.text.find("<WA>/edv</WA>"), std::string::npos);  // path 99
    EXPECT_EQ(answer.text.find("<WA>/edw</WA>"), std::string::npos);  // path 100
}

// Each step breaks one condition and the next step repairs it first, so every refusal has a single
// cause. The frozen mode comes last and is left standing, since each test gets a new fixture.
TEST_F(EditorSessionTest, GetEdpropsRefusals)
{
    admin.kindValue = 2;
    run(u"getedprops", {{u"doid", u"5001"}});
    EXPECT_NE(answer.text.find("EditorAvManSession::getEdprops - doid 5001 is not a sob, is a 2"), std::string::npos);
    admin.kindValue = DiraAdminKindSob;
    admin.hasDira = false;
    answer = AvManAnswerRecorder();
    run(u"getedprops", {{u"doid", u"5001"}});
    EXPECT_NE(answer.text.find("EditorAvManSession::getEdprops - hostMan can't find PiDira for doid 5001"),
              std::string::npos);
    admin.hasDira = true;
    answer = AvManAnswerRecorder();
    // An unknown path is no error here, unlike in view: the answer simply has an empty edprops
    // element.
    run(u"getedprops", {{u"doid", u"5001"}, {u"edprop0", u"/nothing"}});
    EXPECT_NE(answer.text.find("<edprops><edprops></edprops></edprops>"), std::string::npos) << answer.text;
    object.runModeValue = RunModeFrozen;
    answer = AvManAnswerRecorder();
    run(u"getedprops", {{u"doid", u"5001"}});
    EXPECT_NE(answer.text.find("<Error>object 5001 is not operating, so edprops are not accessible</Error>"),
              std::string::npos)
        << answer.text;
}

TEST_F(EditorSessionTest, SetEdpropsAppliesAndCountsThePairs)
{
    // A scompid of 0 names no scene component, so the edit goes ahead without a scene request, as
    // the empty call list shows.
    run(u"setedprops", {{u"doid", u"5001"},
                        {u"scompid", u"0"},
                        {u"edprops", u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>11</WV></WAVP>"
                                     u"<WAVP><WA>/lamp/power</WA><WAT>I</WAT><WV>100</WV></WAVP></edprops>"}});
    EXPECT_EQ(answer.type, AvManResultXml);
    EXPECT_EQ(answer.text, "<Answer>\n<setedprops>\n<Success>\n<Pairs>2</Pairs>\n<Errors>0</Errors>\n</Success>\n"
                           "</setedprops>\n</Answer>\n");
    EXPECT_EQ(object.edprop(0).value.integerRange, 11);
    EXPECT_EQ(lamp.edprop(0).value.integerRange, 100);
    EXPECT_TRUE(scene.calls.empty());
    // Two pairs were set but the admin hears of one change and one edit: it is told per request,
    // not per pair.
    EXPECT_EQ(admin.stateChanges, 1);
    EXPECT_EQ(admin.lastChange, std::make_pair(true, true));
    EXPECT_EQ(admin.edits, 1);
}

TEST_F(EditorSessionTest, SetEdpropsRefusesDocumentsThatAreNotEdprops)
{
    // Among these are pairs without the enclosing edprops element and a document whose elements
    // are never closed.
    for (const char16_t* text : {u"<WAVP><WA>/size</WA><WAT>I</WAT><WV>11</WV></WAVP>", u"<edprops><open>", u""}) {
        answer = AvManAnswerRecorder();
        run(u"setedprops", {{u"doid", u"5001"}, {u"edprops", text}});
        EXPECT_EQ(answer.text, "<Answer>\n<Error>error while trying to set edprops</Error>\n</Answer>\n");
    }
    EXPECT_EQ(object.sets, 0);
    answer = AvManAnswerRecorder();
    // Leaving the value out is reported differently from a document that cannot be used.
    run(u"setedprops", {{u"doid", u"5001"}});
    EXPECT_EQ(answer.text, "<Answer>\n<Error>bad ( or no ) edprops</Error>\n</Answer>\n");
}

TEST_F(EditorSessionTest, AnObjectDyingWhileSetEndsTheRequest)
{
    // Allocations inside a domain land in its heap: what the object holds goes with its domain.
    struct DomainHeaps
    {
        // The member below is initialised before this body runs, so it has already saved the old
        // default store, which the destructor puts back.
        DomainHeaps() { SetDefaultStore(PlatformDefaultStore()); }
        ~DomainHeaps() { SetDefaultStore(previous); }
        PixStore* previous = DefaultStore();
    } heaps;
    unsigned fid = 0;
    TestEditable* dying = NewTestEditableInDomain(&fid);
    dying->addInteger(u"size", 0);
    // Setting the edprop faults inside the object's own domain, so the domain dies and the test
    // process goes on.
    dying->faultOnSet = true;
    FakeEditorDira* dira = nullptr;
    {
        // The dira is placed in the same domain as the object, and the system scope is held just
        // for that allocation. The test never deletes it, as its memory belongs to the domain.
        FidSystemScope system;
        dira = new (FidProcessManager()->allocateIn(fid, sizeof(FakeEditorDira))) FakeEditorDira;
    }
    dira->editable = dying;
    admin.elsewhere = dira;
    run(u"setedprops",
        {{u"doid", u"5001"}, {u"edprops", u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>11</WV></WAVP></edprops>"}});
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Object died while trying to modify properties</Error>\n</Answer>\n");
    // The admin is not told of a change when the object died under it.
    EXPECT_EQ(admin.stateChanges, 0);
}

TEST_F(EditorSessionTest, SceneComponentIsToldFirstAndItsTextComesBackEscaped)
{
    // The text reads a, b in angle brackets and an ampersand once unescaped; the answer must carry
    // it escaped exactly once, neither raw nor doubly escaped.
    scene.answer = u"<Answer><Success>1</Success><sclasup>a&lt;b&gt;&amp;</sclasup></Answer>";
    run(u"setedprops",
        {{u"doid", u"5001"},
         {u"scompid", u"9001"},
         {u"scorse", u"77"},
         {u"edprops", u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>12</WV></WAVP></edprops>"}});
    // Asserts instead of expecting, because the next lines index the first call and would read
    // past an empty list.
    ASSERT_EQ(scene.calls.size(), 1u);
    EXPECT_EQ(scene.calls[0].command, u"notedoidchanged");
    // The scorse value is passed on as given, between the component and the object's doid.
    EXPECT_EQ(scene.calls[0].query, u"scompid=9001&scorse=77&doid=5001");
    EXPECT_EQ(answer.text, "<Answer>\n<setedprops>\n<Success>\n<Pairs>1</Pairs>\n<Errors>0</Errors>\n</Success>\n"
                           "</setedprops>\n<sclasup>a&lt;b&gt;&amp;</sclasup></Answer>\n");
    EXPECT_EQ(object.edprop(0).value.integerRange, 12);
}

TEST_F(EditorSessionTest, SceneRefusalsEndTheRequestUnchanged)
{
    // A named list keeps its pairs alive for the whole test, so the three requests below can share
    // it.
    const std::initializer_list<std::pair<std::u16string, std::u16string>> query = {
        {u"doid", u"5001"},
        {u"scompid", u"9001"},
        {u"edprops", u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>12</WV></WAVP></edprops>"}};
    // The scene replies, but with neither a success nor an error element, and that counts as a
    // refusal without a reason.
    scene.answer = u"<Answer><Result>1</Result></Answer>";
    run(u"setedprops", query);
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Unknown error</Error>\n</Answer>\n");

    // A reason given by the scene is passed on, and its angle brackets stay escaped in the answer.
    scene.answer = u"<Answer><Error>not &lt;yours&gt;</Error></Answer>";
    answer = AvManAnswerRecorder();
    run(u"setedprops", query);
    EXPECT_EQ(answer.text, "<Answer>\n<Error>not &lt;yours&gt;</Error>\n</Answer>\n");

    // Now the scene request itself fails. The check stops at the fixed start of the message and
    // leaves out whatever follows it.
    scene.errorText = u"gone";
    answer = AvManAnswerRecorder();
    run(u"setedprops", query);
    EXPECT_NE(answer.text.find("<Error>Request to edit doid 5001 denied: \n\tRequest claimed scomp 9001 owned doid, "
                               "failed to update scomp: "),
              std::string::npos)
        << answer.text;
    // Covers all three refusals at once: the scene is asked before anything is set, so a refused
    // edit leaves the object untouched.
    EXPECT_EQ(object.sets, 0);
}

}  // namespace
