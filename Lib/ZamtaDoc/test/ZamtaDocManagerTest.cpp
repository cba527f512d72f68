#include "DocDataFixture.h"

#include "ZamtaDoc/PixDocDef.h"

namespace {

class ZamtaDocManagerTest : public DocDataFixture
{
protected:
    ZamtaDocManagerTest()
    {
        putScript(u"script/doc/limited.zs",
                  "return { nameFunc = function(t) if env then return 'Limited' end return 'NoEnv' end,"
                  " hasLinksFunc = function(t) return 1 end, totalLinksFunc = function(t) return 2 end,"
                  " CopyLimited = 1 }");
        local.homeHere({71, 72});
    }
    // Runs a helper request to its end.
    void runRequest(ZamtaDocOperation operation, u64 receiver = 0)
    {
        outcome = RecordingOutcome();
        PixTaskRequest* request = manager->newHelperRequest(&outcome, TestDoid, operation, receiver);
        request->startRequest();
        for (int i = 0; i < 60 && outcome.completes + outcome.errors == 0; ++i) {
            local.vq.advance(0.1);
            vq.advance(0.1);
        }
    }
    RecordingOutcome outcome;
};

TEST_F(ZamtaDocManagerTest, DocumentsOfOneKindShareTheDefinitionAndItsScriptLoadsOnce)
{
    PixDocDef* def = manager->docDef(u"script/doc/letter.zs");
    EXPECT_EQ(manager->docDef(u"script/doc/letter.zs"), def);
    EXPECT_NE(manager->docDef(u"script/doc/Letter.zs"), def) << "script names compare with case";
    EXPECT_EQ(def->loadState(), DocDefLoadStateNew) << "not started until a document uses it";

    for (int i = 0; i < 2; ++i) {
        PixDocData* doc = manager->newDocDataForPoid(TestPoid);
        doc->addUser(&user);
        user.heard.clear();
        run(doc->load(local.vq.queue()));
        EXPECT_EQ(user.heard, std::vector<std::string>{"loaded"});
        EXPECT_EQ(doc->myDocDef(), def);
        doc->removeUser(&user);
        doc->release();
    }
    EXPECT_EQ(std::count(fs.reads().begin(), fs.reads().end(), u"/Resources/script/doc/letter.zs"), 1);
}

TEST_F(ZamtaDocManagerTest, ANewDocumentIsNamedAfterItsKindAndSaved)
{
    pobman.answer = u"<Answer><Poid>900</Poid>" + ItemAnswer(u"script/doc/letter.zs").substr(8);
    runRequest(ZamtaDocOperationNewDocument);
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_EQ(outcome.errors, 0);
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(pobman.calls[0].command, u"finddobowner") << "the request names the document doid";
    ASSERT_EQ(content.calls.size(), 2u);
    EXPECT_EQ(content.calls[1].method, 2);
    EXPECT_NE(content.calls[1].body.find("<DocTitle></DocTitle><DocHeader>Letter</DocHeader><DocText></DocText>"),
              std::string::npos)
        << content.calls[1].body;
}

TEST_F(ZamtaDocManagerTest, FailuresEndTheRequestWithTheirCodes)
{
    pobman.answer = u"<Answer><Poid>900</Poid>" + ItemAnswer(u"script/doc/limited.zs").substr(8);
    docNode().set(u"Copy1", u"61");
    docNode().set(u"Copy1Holder", u"71");
    docNode().set(u"LinksRemain", u"1");
    runRequest(ZamtaDocOperationGiveACopy, 71);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.code, 2900002) << "a holder under the copy limit";
    EXPECT_EQ(outcome.error, "Zamta doc error");
    EXPECT_EQ(Text(manager->docDef(u"script/doc/limited.zs")->name()), "Limited") << "scripts see the global env";

    pobman.errorText = u"no such item";
    runRequest(ZamtaDocOperationDeleteCopies);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.code, 2900003);
}

TEST_F(ZamtaDocManagerTest, CopiesAreGivenAndDeletedThroughRequests)
{
    FakeAvManService dalloc{u"dalloc"};
    local.serve(&dalloc);
    local.homeHere({61, 62});
    const std::u16string item = u"<Answer><Poid>900</Poid>" + ItemAnswer(u"script/doc/limited.zs").substr(8);
    pobman.answer = item;
    docNode().set(u"Copy1", u"61");
    docNode().set(u"Copy1Holder", u"71");
    docNode().set(u"LinksRemain", u"1");
    content.answer = u"<DocData><Edited>1</Edited><LinksUsed>1</LinksUsed></DocData>";
    // The allocation's answer holds the copy's poid as well.
    pobman.answer = u"<Answer><Poid>900</Poid><Success>1</Success><Details>5001</Details><Piad>7</Piad>"
                    u"<ProductsPid>8</ProductsPid><Owner>4711</Owner><Url>script/doc/limited.zs</Url></Answer>";
    runRequest(ZamtaDocOperationGiveACopy, 72);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(pobman.calls[2].command, u"allocatepob");
    EXPECT_EQ(docNode().text(u"Copy2Holder"), u"72");
    EXPECT_EQ(docNode().text(u"LinksRemain"), u"0");

    runRequest(ZamtaDocOperationDeleteCopies);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(dalloc.calls.size(), 2u);
}

TEST_F(ZamtaDocManagerTest, AHelperOnItsOwnReportsToItsRequesterAndGoes)
{
    RecordingOutcome direct;
    PoxZamtaDocHelper* helper = NewZamtaDocHelper();
    helper->setDocManager(manager);
    helper->setPoid(TestPoid);
    helper->setRequester(&direct);
    helper->setEventQueue(local.vq.queue());
    helper->setRunMode(RunModeOperating);
    for (int i = 0; i < 60 && direct.completes + direct.errors == 0; ++i) {
        local.vq.advance(0.1);
        vq.advance(0.1);
    }
    EXPECT_EQ(direct.completes, 1);
    EXPECT_EQ(pobman.calls[0].command, u"getpobs");
}

}  // namespace

namespace {

TEST_F(ZamtaDocManagerTest, ANewDocumentMustNotLoadHolders)
{
    RecordingOutcome direct;
    PoxZamtaDocHelper* helper = NewZamtaDocHelper();
    helper->setRequester(&direct);
    helper->setReleaseWhenDone(false);
    EXPECT_EQ(helper->resultCode(), 2900004) << "the initial code";
    EXPECT_EQ(helper->helperState(), ZamtaDocHelperIdle);
    auto* user = dynamic_cast<PixDocDataUser*>(helper);
    ASSERT_NE(user, nullptr);
    user->onDocDataCopyHolderLoadSuccess(nullptr);
    EXPECT_EQ(direct.errors, 1);
    EXPECT_EQ(direct.code, 2900004);
    EXPECT_EQ(direct.error, "Incorrect operation in ZamtaDoc");
    EXPECT_EQ(helper->helperState(), ZamtaDocHelperDone);
    helper->deleteMe();
}

}  // namespace
