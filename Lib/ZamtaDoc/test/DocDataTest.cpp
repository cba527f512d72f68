/*
 * Takes a document record through loading, saving, the XML views, answer checking and its end.
 * Loading asks for the item, runs the script the item names, then reads the content file, the
 * edprops and the properties; saving goes the other way. A fake service keeps its answer until it
 * is replaced, so a test sets the answers before the step that reads them. Afterwards the tests
 * compare recorded requests, the notices the user heard and the printed XML. Request counts
 * include those made by loading, which is why many checks start at index 1.
 */
#include "DocDataFixture.h"

#include "Editor/EdpropFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaDoc/PixZamtaDocElement.h"
#include "ZamtaDoc/ZamtaDocContent.h"

#include <cmath>

namespace {

// The printed tree, with full end tags.
std::string Printed(PoXmlElement* root)
{
    // The text is copied out before the chain is freed.
    PoTbufChain* chain = root->tbufChain(__FILE__, __LINE__, true, true, false);
    const std::string text = Utf16ChainText(chain);
    TbufChainDelete(chain, TBUF_HERE);
    // Takes the tree over and deletes it, so a view can be printed once and its pointer must not
    // be used again.
    root->deleteMe();
    return text;
}

// Builds the answer with the real edprop writer, so the test does not depend on a format written
// out by hand.
std::u16string RetrieveStepAnswer(u64 step)
{
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    EdpropValue value;
    value.type = EdpropTypeUint64;
    value.uint64 = step;
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"retrieveStep", value, 0);
    const std::string text = Printed(edprops);
    // The printed text is plain ASCII, so widening it character by character is enough.
    return u"<Answer>" + std::u16string(text.begin(), text.end()) + u"</Answer>";
}

class DocDataTest : public DocDataFixture
{
};

TEST_F(DocDataTest, LoadingReadsTheItemTheContentAndTheProperties)
{
    // The letter kind has three links, so three remaining means none in use.
    docNode().set(u"LinksRemain", u"3");
    // The number is larger than 32 bits can hold, so a cut-off would show.
    oidprops.node(TestPoid, u"/p_StoryKit").set(u"StoryOid", u"123456789012");
    oidprops.node(TestPoid, u"/p_StoryKit").set(u"StoryBuoyIndex", u"4");
    PixDocData* doc = loaded();
    EXPECT_EQ(doc->state(), DocDataStateReady);
    // The whole list is compared: holders are read as part of loading and bring no notice of their
    // own.
    EXPECT_EQ(user.heard, std::vector<std::string>{"loaded"});

    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"getpobs");
    EXPECT_EQ(pobman.calls[0].query, u"poid=900");
    EXPECT_EQ(pobman.calls[0].authDoid, 1u);
    ASSERT_EQ(content.calls.size(), 1u);
    // The path is built from the document's doid, although the request is routed by the poid.
    EXPECT_EQ(content.calls[0].command, u"/usr/5001/private/ZamtaDoc.xml");
    EXPECT_EQ(content.calls[0].method, 1);
    EXPECT_EQ(content.calls[0].authDoid, 321u) << "the content request takes the factory's authentication doid";
    EXPECT_TRUE(avpro.calls.empty()) << "the content named the editor";
    ASSERT_EQ(repository.calls.size(), 1u);
    EXPECT_EQ(repository.calls[0].command, u"getEdprops");
    EXPECT_EQ(repository.calls[0].query, u"avatardoid=4711&doid=5001&edprop0=retrieveStep");
    const std::vector<std::pair<u64, bool>> routes{{TestPoid, false}, {TestPoid, false}, {TestPoid, false}};
    EXPECT_EQ(local.home.lookups, routes) << "item, content and edprops are routed by the poid";

    // Order counts here as well: the document's own node is opened first, then the two under the
    // poid.
    const std::vector<std::pair<u64, std::u16string>> opened{
        {TestDoid, u"/p_ZamtaDoc"}, {TestPoid, u"/p_ZamtaDoc"}, {TestPoid, u"/p_StoryKit"}};
    EXPECT_EQ(oidprops.opened, opened);
    EXPECT_EQ(docNode().flags(), 9u);
    EXPECT_EQ(oidprops.node(TestPoid, u"/p_StoryKit").flags(), 9u);

    EXPECT_EQ(doc->documentDoid(), TestDoid);
    EXPECT_EQ(doc->ownerDoid(), TestOwner);
    EXPECT_EQ(doc->piad(), 7u);
    EXPECT_EQ(doc->productsPid(), 8u);
    // 777 differs from the owner, which shows that the editor came from the content file.
    EXPECT_EQ(doc->editorDoid(), 777u);
    EXPECT_TRUE(doc->edited());
    EXPECT_EQ(Text(doc->title()), "Hello");
    EXPECT_EQ(Text(doc->header()), "") << "missing texts read as empty";
    EXPECT_EQ(Text(doc->elementText(u"greeting")), "hey") << "element names compare without regard to case";
    EXPECT_EQ(doc->elementNumber(u"AllowTakeCopy", -1), 1) << "\"on\" reads as 1";
    EXPECT_EQ(doc->elementNumber(u"Nothing", -1), -1);
    EXPECT_EQ(doc->storyOid(), 123456789012u);
    EXPECT_EQ(doc->storyBuoyIndex(), 4);
    EXPECT_TRUE(doc->holdersLoaded()) << "a kind with links reads its holders";
    ASSERT_NE(doc->myDocDef(), nullptr);
    EXPECT_EQ(Text(doc->myDocDef()->name()), "Letter");
}

TEST_F(DocDataTest, ADocumentKnownByItsDoidFindsItsOwnerFirst)
{
    // One answer serves both questions: the owner's item, then the item.
    pobman.answer = u"<Answer><Poid>900</Poid>" + ItemAnswer(u"script/doc/letter.zs").substr(8);
    // The answer set above is the usual item answer with its opening Answer tag, eight characters,
    // cut off by substr(8) so that a Poid can go in front. The record starts with poid 0 and has
    // to learn it from the first request.
    PixDocData* doc = newDoc(0, TestDoid);
    run(doc->load(local.vq.queue()));
    EXPECT_EQ(user.last(), "loaded");
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(pobman.calls[0].command, u"finddobowner");
    EXPECT_EQ(pobman.calls[0].query, u"doid=5001");
    EXPECT_EQ(pobman.calls[1].command, u"getpobs");
    EXPECT_EQ(pobman.calls[1].query, u"poid=900");
    // At that point no poid is known that could be used for the routing.
    EXPECT_EQ(local.home.lookups[0].first, TestDoid) << "the find-owner request is routed by the document doid";
    EXPECT_EQ(doc->poid(), TestPoid);
}

TEST_F(DocDataTest, LoadFailuresReachTheUsers)
{
    struct Case
    {
        const char* what;
        std::u16string item;
        std::u16string script;
    };
    // An unclosed table, so the script does not compile.
    putScript(u"script/doc/broken.zs", "return {");
    // The first two cases fail on the item's answer, the last two on the definition that the item
    // names.
    const Case cases[] = {
        {"no Details", u"<Answer><Success>1</Success></Answer>", u""},
        {"no Piad", u"<Answer><Success>1</Success><Details>5001</Details><ProductsPid>8</ProductsPid></Answer>", u""},
        {"script fails", ItemAnswer(u"script/doc/broken.zs"), u""},
        {"script outside the root", ItemAnswer(u"../letter.zs"), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pobman.answer = c.item;
        user.heard.clear();
        // Made with newDoc(), since loaded() expects success. Each case needs a new record and a
        // cleared list to show exactly one notice.
        PixDocData* doc = newDoc(TestPoid, 0);
        run(doc->load(local.vq.queue()));
        EXPECT_EQ(doc->state(), DocDataStateFailed);
        EXPECT_EQ(user.heard, std::vector<std::string>{"loadError"});
    }
}

TEST_F(DocDataTest, AMissingOwnerStillLoadsAndAMissingContentFileStartsANewDocument)
{
    TestLogCapture log(u"ZamtaDoc");
    // Leaves the owner out of the item; the record then works with owner 0.
    pobman.answer = ItemAnswer(u"script/doc/letter.zs", false);
    content.errorText = u"404 not found";
    PixDocData* doc = loaded();
    EXPECT_EQ(doc->ownerDoid(), 0u);
    EXPECT_TRUE(log.has(u"tag=339602fb Cannot get owner Doid", 2));
    EXPECT_TRUE(log.contains(u"DocData::onReadRequestError(404 not found"));
    EXPECT_FALSE(doc->edited());
    EXPECT_EQ(doc->linksUsed(), 0);
    // With no content file there is no stored editor name, so it is requested, here for doid 0.
    ASSERT_EQ(avpro.calls.size(), 1u) << "the editor's name is asked for";
    EXPECT_EQ(avpro.calls[0].command, u"doidtoname");
    EXPECT_EQ(avpro.calls[0].query, u"avatardoid=0");

    // Nothing changed since, yet the first save writes the world object's edprops.
    content.errorText.clear();
    // A forced save. The error was cleared above so that the content file can be written this
    // time.
    run(doc->save(local.vq.queue(), false, true));
    EXPECT_EQ(user.last(), "saved");
    // The first request is the read made by loading, the second the write of this save.
    ASSERT_EQ(repository.calls.size(), 2u);
    EXPECT_EQ(repository.calls[1].command, u"setEdprops");
    EXPECT_EQ(repository.calls[1].query, u"avatardoid=0&doid=5001");
}

TEST_F(DocDataTest, RemainingTimeComesFromTheRetrieveStepAgainstThePlatformClock)
{
    const u64 now = static_cast<u64>(PlatformDefaultTimeClock()->time());
    // 90061 seconds are 86400 + 3600 + 60 + 1, so one of each unit and a spare second in case the
    // clock ticks before the view is made. A second has 30 steps; the extra 29 stay below a full
    // one and must not change the result.
    repository.answer = RetrieveStepAnswer((now + 90061) * 30 + 29);
    PixDocData* doc = loaded();
    std::string view = Printed(doc->getXMLData(DocDataViewRead, 0, nullptr, nullptr, 0));
    EXPECT_NE(view.find("<InWorldRemainingTime>1 day(s) 1 hour(s) 1 minute(s)</InWorldRemainingTime>"),
              std::string::npos)
        << view;

    // Five seconds in the past has to give an empty element, not a negative time.
    repository.answer = RetrieveStepAnswer((now - 5) * 30);
    // The step is read while loading, so a new answer needs a new record.
    PixDocData* past = newDoc(TestPoid, 0);
    run(past->load(local.vq.queue()));
    view = Printed(past->getXMLData(DocDataViewRead, 0, nullptr, nullptr, 0));
    EXPECT_NE(view.find("<InWorldRemainingTime></InWorldRemainingTime>"), std::string::npos) << view;
}

TEST_F(DocDataTest, SavingACleanRecordSendsNothing)
{
    PixDocData* doc = loaded();
    const size_t before = repository.calls.size() + pobman.calls.size() + content.calls.size();
    // Neither changed nor forced, and the kind has links, so the price grid request of the sign
    // test is left out too.
    run(doc->save(local.vq.queue(), false, false));
    EXPECT_EQ(user.last(), "saved");
    EXPECT_EQ(repository.calls.size() + pobman.calls.size() + content.calls.size(), before);

    user.heard.clear();
    // With the second argument true the record deletes itself after saving.
    run(doc->save(local.vq.queue(), true, false));
    // The record no longer exists, so the fixture must not delete it again; the pointer is used
    // for comparison only.
    forget(doc);
    EXPECT_EQ(user.heard, std::vector<std::string>{"gone"}) << "released without a saved notice";
}

TEST_F(DocDataTest, SavingWritesEdpropsPropertiesAndTheContentFile)
{
    // A kind without links. The title goes to slot 3 and Motto to slot 4, while the text asks for
    // slot 50, for which no TextSlot entry is expected.
    putScript(u"script/doc/sign.zs",
              "return { nameFunc = function(t) return 'Sign' end,"
              " titleSignSlotFunc = function(t) return 3 end,"
              " textSignSlotFunc = function(t) return 50 end,"
              " elementsFunc = function(s, t) return {"
              "  { Name = 'AllowTakeCopy', Limits = { NumericValueMin = 0, NumericValueMax = 1 }, Value = 1 },"
              "  { Name = 'Motto', Limits = { MaxTextLength = 20 }, Value = 'go', SignSlot = 4, Editable = 1 } } end }");
    pobman.answer = ItemAnswer(u"script/doc/sign.zs");
    PixDocData* doc = loaded();
    // Longer than a sign slot takes: 99 characters are expected in TextSlot3, but the full 120 as
    // the object's name and in the Name property.
    const std::u16string longTitle(120, u't');
    doc->setTitle(longTitle.c_str());
    doc->setText(u"body");
    run(doc->save(local.vq.queue(), false, false));
    EXPECT_EQ(user.last(), "saved");
    ASSERT_EQ(repository.calls.size(), 2u);
    const FakeServiceCall& set = repository.calls[1];
    EXPECT_EQ(set.command, u"setEdprops");
    EXPECT_EQ(set.authDoid, 1u);
    const std::string t99(99, 't'), t120(120, 't');
    // The sequence is part of the check: the fixed entries first, then those of the elements as
    // the script lists them.
    EXPECT_EQ(set.body, "<edprops>"
                        "<WAVP><WA>availableLinks</WA><WAT>I</WAT><WV>0</WV></WAVP>"
                        "<WAVP><WA>editedAtLeastOnce</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                        "<WAVP><WA>TextSlot3</WA><WAT>S</WAT><WV>" + t99 + "</WV></WAVP>"
                        "<WAVP><WA>objectName</WA><WAT>S</WAT><WV>" + t120 + "</WV></WAVP>"
                        "<WAVP><WA>takingCopiesAllowed</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                        "<WAVP><WA>TextSlot4</WA><WAT>S</WAT><WV>go</WV></WAVP>"
                        "</edprops>")
        << "elements in order; slot 50 is not written";
    EXPECT_EQ(docNode().text(u"Edited"), u"1");
    EXPECT_EQ(oidprops.node(TestPoid, u"/p_ZamtaDoc").text(u"Name"), longTitle);
    EXPECT_EQ(docNode().text(u"LinksRemain"), u"(none)") << "a kind without links";
    // The writes went to the servers as update requests: the flags when the subtree was read,
    // then the value.
    EXPECT_EQ(docNode().updates, (std::vector<std::u16string>{u"4 9", u"2 Edited=1"}));
    // One request from loading and one from this save.
    ASSERT_EQ(pobman.calls.size(), 2u) << "no links and unforced: the price grid is reset";
    EXPECT_EQ(pobman.calls[1].command, u"updatepob");
    EXPECT_EQ(pobman.calls[1].query, u"poid=900&returnpricegridsid=0");
    ASSERT_EQ(content.calls.size(), 2u);
    // Loading used method 1 for the same file, saving uses 2.
    EXPECT_EQ(content.calls[1].method, 2);
    // Finding the text at position 0 means that the body starts with it. Setting the title made
    // the owner the editor in place of 777, and the stored name Bob is gone with the old editor.
    EXPECT_EQ(content.calls[1].body.rfind("<DocData><NextOp></NextOp><ZamtaDocError></ZamtaDocError>"
                                          "<PurchaserAvoid>4711</PurchaserAvoid><EditorAvoid>4711</EditorAvoid>"
                                          "<AvatarName></AvatarName><ZamtaDocName>Sign</ZamtaDocName>",
                                          0),
              0u)
        << content.calls[1].body;

    // Every unforced save of such a kind resets the price grid again.
    doc->setHeader(u"again");
    // Only the header changed, so the content file and the price grid are sent but no edprops.
    run(doc->save(local.vq.queue(), false, false));
    EXPECT_EQ(pobman.calls.size(), 3u);
    EXPECT_EQ(repository.calls.size(), 2u) << "the header is on no sign";

    // A failed write ends the save as failed and keeps the record dirty.
    content.errorText = u"disk full";
    doc->setHeader(u"once more");
    // Forced, so the price grid request stays out and the content file is the write that fails.
    run(doc->save(local.vq.queue(), false, true));
    EXPECT_EQ(user.last(), "saveFailed");
    content.errorText.clear();
    run(doc->save(local.vq.queue(), false, true));
    EXPECT_EQ(user.last(), "saved");
    // One read by loading and four writes: the first save, the header, the failed one and its
    // repeat.
    EXPECT_EQ(content.calls.size(), 5u);
}

TEST_F(DocDataTest, StoredContentReadsBackIntoANewRecord)
{
    PixDocData* doc = loaded();
    // Holds characters that have to be escaped in the file and restored on reading.
    doc->setTitle(u"Fish & <Chips>");
    doc->setAppearanceName(u"fancy");
    // Element 0 is the letter's Greeting, as the check by name further down shows.
    doc->element(0)->setTextValue(u"yo");
    run(doc->save(local.vq.queue(), false, true));
    ASSERT_EQ(content.calls.size(), 2u);
    const std::string stored = content.calls[1].body;
    // Feeds the written body back as the next answer; it is ASCII, so it can be widened directly.
    content.answer = std::u16string(stored.begin(), stored.end());
    PixDocData* again = loaded();
    EXPECT_EQ(Text(again->title()), "Fish & <Chips>");
    EXPECT_EQ(Text(again->appearanceName()), "fancy");
    EXPECT_EQ(Text(again->elementText(u"Greeting")), "yo");
    EXPECT_EQ(again->editorDoid(), TestOwner) << "the setter made the owner the editor";
    // Values read from the file do not count as changes, otherwise a record would be dirty
    // straight after loading.
    EXPECT_FALSE(again->element(0)->changed());
}

TEST_F(DocDataTest, ViewsShowWhatTheirReadersMaySee)
{
    // Names no editor and no Edited flag, so the owner stands in as the editor and the document
    // counts as not yet edited. Greeting is missing as well and keeps the script's "hi".
    content.answer = u"<DocData><AvatarName>Bob</AvatarName><UserData><DocTitle>T</DocTitle>"
                     u"<Secret>s3cret</Secret></UserData></DocData>";
    PixDocData* doc = loaded();
    EXPECT_FALSE(doc->edited());
    // Has to come before the read view, which changes AllowTakeCopy in the record itself.
    const std::string edit = Printed(doc->getXMLData(DocDataViewEdit, 0, u"next", u"err", 0));
    EXPECT_EQ(edit.rfind("<DocData><NextOp>next</NextOp><ZamtaDocError>err</ZamtaDocError>"
                         "<PurchaserAvoid>4711</PurchaserAvoid><EditorAvoid>4711</EditorAvoid>"
                         "<AvatarName>Bob</AvatarName><Poid>900</Poid><ZamtaDocName>Letter</ZamtaDocName>"
                         "<Appearances><Name>plain</Name><Name>fancy</Name></Appearances>"
                         "<AppearanceName>plain</AppearanceName><Editable>1</Editable><EditableOnce>0</EditableOnce>"
                         "<Edited>0</Edited><AnswerRequired>0</AnswerRequired><LinksPresent>1</LinksPresent>"
                         "<LinksTotal>3</LinksTotal><LinksUsed>0</LinksUsed><FormAction></FormAction>"
                         "<UserData><DocTitle>T</DocTitle><DocHeader></DocHeader><DocText></DocText>"
                         "<Greeting>hi</Greeting><AllowTakeCopy>1</AllowTakeCopy></UserData></DocData>",
                         0),
              0u)
        << edit;
    // For a document that was not edited this view turns AllowTakeCopy from 1 to 0, and the
    // element keeps the 0 afterwards.
    const std::string read = Printed(doc->getXMLData(DocDataViewRead, 0, nullptr, nullptr, 0));
    EXPECT_NE(read.find("<ZamtaDocPicture>pictures/letter.png</ZamtaDocPicture>"), std::string::npos);
    EXPECT_NE(read.find("<AllowTakeCopy>0</AllowTakeCopy>"), std::string::npos) << "never edited";
    EXPECT_EQ(read.find("Secret"), std::string::npos) << "owner-only elements stay hidden";
    EXPECT_EQ(doc->elementNumber(u"AllowTakeCopy", -1), 0) << "and it stays so";
    const std::string noText = Printed(doc->getXMLData(DocDataViewNoText, 0, nullptr, nullptr, 0));
    EXPECT_EQ(noText.find("DocText"), std::string::npos);
    // This is the form that is written to the file, so it must hold the hidden element but not the
    // poid.
    const std::string stored = Printed(doc->getXMLData(DocDataViewStored, 0, nullptr, nullptr, 0));
    EXPECT_NE(stored.find("<Secret>s3cret</Secret>"), std::string::npos) << "the stored view holds every element";
    EXPECT_EQ(stored.find("<Poid>"), std::string::npos);

    // A copy not in the table numbers after the used entries; a known one keeps its place.
    docNode().set(u"Copy1", u"61");
    docNode().set(u"Copy1Holder", u"62");
    docNode().set(u"LinksRemain", u"2");
    // Loaded anew because the table was written after the first load; 3 - 2 gives one used entry.
    PixDocData* copies = loaded();
    ASSERT_EQ(copies->numHolders(), 1);
    // Copy 61 is entry 1 and keeps that number.
    std::string view = Printed(copies->getXMLData(DocDataViewRead, 61, nullptr, nullptr, 62));
    EXPECT_NE(view.find("<CopyNumber>1</CopyNumber>"), std::string::npos) << view;
    // Copy 99 is not in the table, so it gets the number after the one used entry.
    view = Printed(copies->getXMLData(DocDataViewRead, 99, nullptr, nullptr, 0));
    EXPECT_NE(view.find("<CopyNumber>2</CopyNumber>"), std::string::npos) << view;
}

TEST_F(DocDataTest, AnswersMatchWholeLinesWithoutRegardToCase)
{
    struct Case
    {
        const char16_t* correct;
        const char16_t* answer;
        bool matches;
    };
    // The correct text holds one accepted answer per line, compared as a whole: "blu" is not
    // enough and "blue green" is too much. Lines are split at the line feed alone, so "red" does
    // not equal the line that still ends in a carriage return. A closing line feed leaves an empty
    // last line, which an empty answer matches.
    const Case cases[] = {
        {u"red\nblue", u"blue", true},      {u"red\nblue", u"RED", true},    {u"red\nblue", u"blu", false},
        {u"red\nblue", u"blue green", false}, {u"red\r\nblue", u"red", false}, {u"red\n", u"", true},
        {u"", u"x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZamtaDocAnswerMatches(c.correct, c.answer), c.matches)
            << NarrowText(c.correct) << " / " << NarrowText(c.answer);

    // The doubled backslash leaves the escape to Lua, which turns it into a line feed inside the
    // value.
    putScript(u"script/doc/quiz.zs",
              "return { nameFunc = function(t) return 'Quiz' end,"
              " elementsFunc = function(s, t) return {"
              "  { Name = 'CorrectAnswer', Limits = { MaxTextLength = 50 }, Value = 'red\\nblue' },"
              "  { Name = 'Answer', Limits = { MaxTextLength = 50 } },"
              "  { Name = 'ResponseToCorrect', Limits = { MaxTextLength = 50 }, Value = 'Yes' },"
              "  { Name = 'ResponseToIncorrect', Limits = { MaxTextLength = 50 }, Value = 'No' },"
              "  { Name = 'LinkAnswerUrl', Limits = { MaxTextLength = 50 }, Value = 'http://x' } } end }");
    pobman.answer = ItemAnswer(u"script/doc/quiz.zs");
    // Matches the second accepted line in another case, so the response for a correct answer is
    // expected.
    content.answer = u"<DocData><UserData><Answer>BLUE</Answer></UserData></DocData>";
    PixDocData* quiz = loaded();
    std::string result = Printed(quiz->checkAnswer());
    EXPECT_NE(result.find("<UserData><ResponseToCorrect>Yes</ResponseToCorrect><LinkAnswerUrl>http://x</LinkAnswerUrl>"
                          "<AllowTakeCopy>0</AllowTakeCopy><DocTitle></DocTitle><DocHeader></DocHeader></UserData>"),
              std::string::npos)
        << result;
    // Element 1 is Answer by the order in the script. The same record is checked again, so the
    // result is worked out at each call. The link is expected for a correct answer only.
    quiz->element(1)->setTextValue(u"blu");
    result = Printed(quiz->checkAnswer());
    EXPECT_NE(result.find("<UserData><ResponseToIncorrect>No</ResponseToIncorrect><AllowTakeCopy>"), std::string::npos)
        << result;

    TestLogCapture log(u"ZamtaDoc");
    PixDocData* letter = nullptr;
    pobman.answer = ItemAnswer(u"script/doc/letter.zs");
    // The letter kind lacks the quiz elements, so the check returns null and logs instead of
    // building a tree.
    letter = loaded();
    EXPECT_EQ(letter->checkAnswer(), nullptr);
    EXPECT_TRUE(log.has(u"tag=c0f1d676 Cannot check answer for this document", 2));
}

TEST_F(DocDataTest, StoppingTellsTheUsersAndLeavesTheDefinition)
{
    PixDocData* doc = loaded();
    PixDocDef* def = doc->myDocDef();
    // A second user of the same definition, to see when the definition itself ends. It lives on
    // the stack, so the manager has to be deleted before the test returns.
    RecordingDocDefUser other;
    def->addUser(&other);
    user.heard.clear();
    // The record loaded last is the last in docs. It is deleted here by hand and then forgotten,
    // so the fixture does not delete it again.
    docs.back()->deleteMe();
    forget(doc);
    EXPECT_EQ(user.heard, std::vector<std::string>{"gone"});
    managerObject->deleteMe();
    // Tells the fixture's destructor that the manager is gone. The manager pointer beside it is
    // stale from here on, so newDoc() must not be called any more.
    managerObject = nullptr;
    EXPECT_EQ(other.heard, std::vector<std::string>{"gone"}) << "the record is no user any more";
}

}  // namespace

namespace {

TEST_F(DocDataTest, ARecordWhoseDefinitionWentAwayFailsItsSaveOnce)
{
    // The record is kept alive while the manager and its definitions go, the reverse of the normal
    // order.
    PixDocData* doc = loaded();
    TestLogCapture log(u"ZamtaDoc");
    managerObject->deleteMe();
    managerObject = nullptr;
    EXPECT_TRUE(log.has(u"tag=f0046a26 DocData should die before DocDef!", 2));
    // The record drops its pointer when the definition goes, so later calls find null instead of a
    // deleted object.
    EXPECT_EQ(doc->myDocDef(), nullptr);
    EXPECT_EQ(doc->elementText(u"Greeting"), nullptr);
    doc->setTitle(u"changed");
    // The new title makes the record dirty, so this unforced save has something to write and
    // reaches the missing definition.
    run(doc->save(local.vq.queue(), false, false));
    EXPECT_EQ(user.last(), "saveFailed");
    // A count of 1 shows that the save ends at this step and does not try again.
    EXPECT_EQ(log.count(u"DocData::setEdprops() myDocDef() is NULL\n"), 1);
    // Names, elements and settings come from the definition, so just the two texts passed in
    // remain in the view.
    EXPECT_EQ(Printed(doc->getXMLData(DocDataViewEdit, 0, u"n", u"e", 0)),
              "<DocData><NextOp>n</NextOp><ZamtaDocError>e</ZamtaDocError></DocData>");
}

}  // namespace
