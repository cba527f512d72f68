/*
 * Checks what a document record does with its copies: reading the holders, giving, updating,
 * deleting, inviting, drawing a raffle, listing and sending facts. The copy table lives in the
 * properties under docNode(), which a test fills before loaded(), because the record reads them
 * while loading. Operations come back as an object that run() starts and carries through on both
 * queues. The tests then compare the last notice the user heard, the requests the fake services
 * recorded and the properties written. With three links in the kind, LinksRemain decides how many
 * table entries count as used.
 */
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DocDataFixture.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Rnd/RndIsaac.h"
#include "ZamtaDoc/PixZamtaDocElement.h"

namespace {

// A kind with three links, a copy limit and the raffle's elements.
const char* RaffleScript()
{
    // The order of the elements matters: the listing test reaches ListingsCategory as element(2).
    // The WinningTicket limit of 10 leaves room for the ticket numbers 1 to 3.
    return "return { nameFunc = function(t) return 'Raffle' end,"
           " hasLinksFunc = function(t) return 1 end, totalLinksFunc = function(t) return 3 end,"
           " couldBeListedFunc = function(t) return 1 end, CopyLimited = 1,"
           " elementsFunc = function(s, t) return {"
           "  { Name = 'WinnerSelected', Limits = { NumericValueMin = 0, NumericValueMax = 1 } },"
           "  { Name = 'WinningTicket', Limits = { NumericValueMin = 0, NumericValueMax = 10 } },"
           "  { Name = 'ListingsCategory', Limits = { MaxTextLength = 40 } } } end }";
}

class RecordingFactSender final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        // A null type is recorded as code 0. The query becomes a string of its own, so later
        // comparisons do not need the query object to be alive.
        sent.push_back({type != nullptr ? type->factCode : 0, doid, query->queryString()});
    }
    struct Fact
    {
        u32 code;
        u64 subject;
        std::u16string query;
        // Lets a whole list of facts be compared at once, order included.
        bool operator==(const Fact&) const = default;
    };
    std::vector<Fact> sent;
};

class DocDataCopiesTest : public DocDataFixture
{
protected:
    DocDataCopiesTest()
    {
        // Replaces the letter kind of the base fixture; it has to happen before a test calls
        // loaded().
        putScript(u"script/doc/raffle.zs", RaffleScript());
        pobman.answer = ItemAnswer(u"script/doc/raffle.zs");
        local.homeHere({61, 62, 63, 71, 72});
    }
    // Writes the table under names that count from 1: the pair {62, 72} at index 1 becomes Copy2 =
    // 62 and Copy2Holder = 72. Entries beyond the given ones are left as they were, so a shorter
    // table needs a reset first. The remaining count is a text so that odd values can be tried.
    void holders(const std::vector<std::pair<u64, u64>>& copies, const std::u16string& remain)
    {
        for (size_t i = 0; i < copies.size(); ++i) {
            const std::u16string n = ToText(i + 1);
            docNode().set(u"Copy" + n, ToText(copies[i].first));
            docNode().set(u"Copy" + n + u"Holder", ToText(copies[i].second));
        }
        docNode().set(u"LinksRemain", remain);
    }
    static std::u16string ToText(u64 v)
    {
        // Decimal digits are ASCII, so widening them one by one is correct.
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    }
    // These four are not served by the constructor; a test that needs one passes it to
    // local.serve() first.
    FakeAvManService call{u"CallServer"};
    FakeAvManService skills{u"SkillsService"};
    FakeAvManService listings{u"Listings"};
    FakeAvManService dalloc{u"dalloc"};
};

TEST_F(DocDataCopiesTest, HoldersAreReadUpToTheLinksInUse)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<u64, u64>> copies;
        std::u16string remain;
        int used;
    };
    // Used is 3 less the remaining count when that lies in 0 to 3: 1 remaining gives 2. A
    // remaining count of 7 would give -4 and one of -1 would give 4, and both are expected to read
    // as no entries in use.
    const Case cases[] = {
        {"two of three used", {{61, 71}, {62, 72}, {63, 73}}, u"1", 2},
        {"remaining above the total", {{61, 71}}, u"7", 0},
        {"remaining negative", {{61, 71}}, u"-1", 0},
        {"none remaining", {{61, 71}, {62, 72}, {63, 73}}, u"0", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, Copy2 and Copy3 of the first case would still be there for the cases with
        // one entry.
        oidprops.reset();
        holders(c.copies, c.remain);
        PixDocData* doc = loaded();
        ASSERT_TRUE(doc->holdersLoaded());
        EXPECT_EQ(doc->numHolders(), c.used);
        if (c.used >= 2) {
            EXPECT_EQ(doc->copyPoid(1), 62u);
            EXPECT_EQ(doc->holderDoid(1), 72u);
        }
        EXPECT_EQ(doc->copyPoid(c.used), 0u) << "past the used entries";
    }

    // A missing second copy leaves the used count at the first.
    oidprops.reset();
    docNode().set(u"Copy1", u"61");
    // 3 - 1 promises two entries, but Copy2 was not written, so the count has to drop to 1.
    docNode().set(u"LinksRemain", u"1");
    PixDocData* doc = loaded();
    EXPECT_EQ(doc->numHolders(), 1);
    EXPECT_EQ(doc->holderDoid(0), 0u) << "a missing holder reads 0";
    EXPECT_EQ(doc->loadCopies(local.vq.queue()), nullptr) << "already loaded";
}

TEST_F(DocDataCopiesTest, CopiesAreGivenUntilTheLinksRunOut)
{
    // Two of three links remain, so one entry is in use and there is room for two more.
    holders({{61, 71}}, u"2");
    PixDocData* doc = loaded();
    EXPECT_TRUE(doc->canTakeACopy(TestOwner)) << "the owner always may";
    EXPECT_FALSE(doc->canTakeACopy(71)) << "a holder may not under the kind's copy limit";
    EXPECT_TRUE(doc->canTakeACopy(72));

    // Set after loading, which needed the item answer; from here the service replies with the poid
    // of the new copy.
    pobman.answer = u"<Answer><Poid>62</Poid></Answer>";
    run(doc->giveACopy(local.vq.queue(), 72));
    EXPECT_EQ(user.last(), "given");
    // A reference into the list of calls, valid only until another request is recorded.
    const FakeServiceCall& give = pobman.calls.back();
    EXPECT_EQ(give.command, u"allocatepob");
    // 7 and 8 are the Piad and ProductsPid of the item answer, 900 is TestPoid, and the slashes of
    // the script path are sent as %2f.
    EXPECT_EQ(give.query, u"piad=7&type=8&details=900&owner=72&purchaseprice=0&returnpricegridsid=0&productspid=8"
                          u"&url=script%2fdoc%2fraffle.zs");
    EXPECT_EQ(give.authDoid, 1u);
    EXPECT_EQ(local.home.lookups.back().first, 72u) << "routed by the receiver";
    EXPECT_EQ(doc->numHolders(), 2);
    // Giving enters the copy in the table but does not move the link count: 3 less the unchanged
    // LinksRemain of 2 is still 1.
    EXPECT_EQ(doc->linksUsed(), 1);
    EXPECT_EQ(docNode().text(u"Copy2"), u"62");
    EXPECT_EQ(docNode().text(u"Copy2Holder"), u"72");
    EXPECT_EQ(docNode().text(u"LinksRemain"), u"2");
    EXPECT_FALSE(doc->canTakeACopy(72));

    // A known copy changes its holder; an unknown one is appended.
    EXPECT_FALSE(doc->setCopyHolder(73, 62));
    EXPECT_EQ(docNode().text(u"Copy2Holder"), u"73");
    // The holder comes first, then the copy; true reports a new entry. Copy 63 takes the third
    // place, which fills the table for the next step.
    EXPECT_TRUE(doc->setCopyHolder(74, 63));
    EXPECT_EQ(doc->numHolders(), 3);

    // All links used: the operation ends at once, without a request.
    const size_t requests = pobman.calls.size();
    // The user hears "given" whether or not a copy was made, so the unchanged request count and
    // the log line are what show that nothing was asked for.
    TestLogCapture log(u"ZamtaDoc");
    run(doc->giveACopy(local.vq.queue(), 75));
    EXPECT_EQ(user.last(), "given");
    EXPECT_EQ(pobman.calls.size(), requests);
    EXPECT_TRUE(log.has(u"tag=ff3e1fed attempt to get more links than we have!", 2));
}

TEST_F(DocDataCopiesTest, CopyOperationsNeedTheHolders)
{
    TestLogCapture log(u"ZamtaDoc");
    // Not loaded on purpose of the case: the record has neither holders nor a definition, so the
    // four operations below return null and log one line apiece.
    PixDocData* doc = newDoc(TestPoid, 0);
    EXPECT_EQ(doc->giveACopy(local.vq.queue(), 1), nullptr);
    EXPECT_EQ(doc->deleteCopies(local.vq.queue()), nullptr);
    EXPECT_EQ(doc->updateCopies(local.vq.queue()), nullptr);
    EXPECT_EQ(doc->callHolders(local.vq.queue()), nullptr);
    EXPECT_EQ(log.count(u"tag=95e2783c Copy holders are not loaded", 2), 4);
    EXPECT_FALSE(doc->canTakeACopy(1));
    EXPECT_EQ(doc->listZamtaDoc(local.vq.queue(), true, u"x"), nullptr) << "no definition";
}

TEST_F(DocDataCopiesTest, UpdatingAndDeletingWalkEveryCopy)
{
    local.serve(&dalloc);
    holders({{61, 71}, {62, 72}, {63, 73}}, u"0");
    PixDocData* doc = loaded();
    pobman.answer = u"<Answer><Success>1</Success><Owner>88</Owner></Answer>";
    run(doc->updateCopies(local.vq.queue()));
    EXPECT_EQ(user.last(), "updated");
    // One request from loading and one for each of the three copies, which puts copy 63 at index
    // 3.
    EXPECT_EQ(pobman.calls.size(), 4u);
    EXPECT_EQ(pobman.calls[3].query, u"poid=63");
    // The Owner in the answer replaces the holder in memory.
    EXPECT_EQ(doc->holderDoid(2), 88u);
    EXPECT_EQ(docNode().text(u"Copy3Holder"), u"73") << "the properties are not rewritten";

    // Makes the three deletions fail; the table is still emptied and the record returns to the
    // ready state.
    dalloc.errorText = u"gone already";
    run(doc->deleteCopies(local.vq.queue()));
    EXPECT_EQ(user.last(), "deleted");
    ASSERT_EQ(dalloc.calls.size(), 3u) << "an error does not stop the pass";
    EXPECT_EQ(dalloc.calls[0].command, u"deleteOid");
    EXPECT_EQ(dalloc.calls[0].query, u"oid=61&isdob=0");
    EXPECT_EQ(doc->copyPoid(0), 0u);
    EXPECT_EQ(doc->state(), DocDataStateReady);
}

TEST_F(DocDataCopiesTest, HoldersAreInvitedOnceEach)
{
    local.serve(&call);
    // The group id is what later invitations have to carry.
    call.answer = u"<Answer><groupid>555</groupid></Answer>";
    holders({{61, 71}, {62, 71}, {63, TestOwner}}, u"0");
    local.homeHere({TestOwner});
    PixDocData* doc = loaded();
    doc->setCopyHolder(0, 64);  // nothing: the table is full
    // Changed after loading: the record works from the table it has read, so 72 is not invited.
    docNode().set(u"Copy3Holder", u"72");
    run(doc->callHolders(local.vq.queue()));
    EXPECT_EQ(user.last(), "called");
    ASSERT_EQ(call.calls.size(), 1u) << "A twice and the owner: one invitation";
    EXPECT_EQ(call.calls[0].command, u"createnewconversation");
    EXPECT_EQ(call.calls[0].query,
              u"initiatordoid=4711&inviteddoid=71&requestgroupid=1&allowclose=1&donotincludeowner=0");

    // A, A, B: A once, then B into the same conversation.
    oidprops.reset();
    holders({{61, 71}, {62, 71}, {63, 72}}, u"0");
    // Cleared so that the indexes below count from this pass.
    call.calls.clear();
    PixDocData* second = loaded();
    run(second->callHolders(local.vq.queue()));
    // The first invitation opens the conversation, and the 555 from its answer goes into the
    // second.
    ASSERT_EQ(call.calls.size(), 2u);
    EXPECT_EQ(call.calls[1].command, u"invitetoconversation");
    EXPECT_EQ(call.calls[1].query, u"initiatordoid=4711&inviteddoid=72&groupid=555");
}

TEST_F(DocDataCopiesTest, TheRaffleSkipsEmptyEntriesAndWraps)
{
    holders({{61, 71}, {62, 72}, {63, 73}}, u"0");
    // Same generator and same seed as the record's draw, so the test knows beforehand which entry,
    // 0 to 2, will come up.
    PoRndIsaac* rnd = NewRndIsaac();
    rnd->seed(static_cast<u32>(TestPoid));
    const int drawn = static_cast<int>(rnd->randomBelow(3));
    rnd->deleteMe();
    // Empty the drawn entry and the one after it (cyclically): the winner is the third.
    const int empty2 = (drawn + 1) % 3, winner = (drawn + 2) % 3;
    // With 2 drawn, entries 2 and 0 are emptied and entry 1 wins, so the search has to wrap past
    // the end of the table. The names count from 1, hence i + 1.
    for (int i : {drawn, empty2})
        docNode().set(u"Copy" + ToText(static_cast<u64>(i + 1)) + u"Holder", u"0");
    PixDocData* doc = loaded();
    EXPECT_TRUE(doc->raffleNotYetDrawn());
    EXPECT_TRUE(doc->raffleDraw());
    EXPECT_EQ(doc->elementNumber(u"WinnerSelected", -1), 1);
    // The ticket is the table index plus one. Emptied entries still count as used links below.
    EXPECT_EQ(doc->elementNumber(u"WinningTicket", -1), winner + 1);
    EXPECT_FALSE(doc->raffleNotYetDrawn());
    EXPECT_EQ(doc->linksUsed(), 3);
    EXPECT_EQ(docNode().text(u"LinksRemain"), u"0");

    oidprops.reset();
    // One entry is in use, but its holder is 0, so there is nobody to draw.
    holders({{61, 0}}, u"2");
    PixDocData* nobody = loaded();
    EXPECT_FALSE(nobody->raffleDraw()) << "no entry holds a holder";
}

TEST_F(DocDataCopiesTest, ListingSendsTheEscapedTextsWithTheAuthorsSkill)
{
    local.serve(&skills);
    local.serve(&listings);
    local.homeHere({TestOwner});
    skills.answer = u"<Answer><AuthorSkill>12</AuthorSkill></Answer>";
    PixDocData* doc = loaded();
    doc->setTitle(u"Fish & <Chips>");
    // Four characters more than the 126 that the listing is expected to carry.
    doc->setText(std::u16string(130, u'x').c_str());
    run(doc->listZamtaDoc(local.vq.queue(), true, u"Food \"fine\""));
    EXPECT_EQ(user.last(), "listed");
    ASSERT_EQ(skills.calls.size(), 1u);
    EXPECT_EQ(skills.calls[0].command, u"getSkillSet");
    EXPECT_EQ(skills.calls[0].query, u"avdoid=4711");
    ASSERT_EQ(listings.calls.size(), 1u);
    EXPECT_EQ(listings.calls[0].command, u"addListing");
    const std::string x126(126, 'x');
    // Quotes, ampersands and angle brackets have to arrive escaped. The id is TestPoid and the
    // author's name comes from the content file.
    EXPECT_EQ(listings.calls[0].body,
              "<Listing>\n <ListingType>17</ListingType>\n <ListingId>900</ListingId>\n <Searchable>\n"
              "   <AuthorId>\n    <T>S</T>\n    <V>4711</V>\n   </AuthorId>\n"
              "   <Author>\n    <T>S</T>\n    <V>Bob</V>\n   </Author>\n"
              "   <ListingsCategory>\n    <T>S</T>\n    <V>Food &quot;fine&quot;</V>\n   </ListingsCategory>\n"
              "   <DocTitle>\n    <T>S</T>\n    <V>Fish &amp; &lt;Chips&gt;</V>\n   </DocTitle>\n"
              "   <DocText>\n    <T>S</T>\n    <V>" + x126 + "</V>\n   </DocText>\n"
              " </Searchable>\n <NonSearchable>\n"
              "   <AuthorSkill>\n    <T>S</T>\n    <V>12</V>\n   </AuthorSkill>\n"
              " </NonSearchable>\n</Listing>\n");

    // Not listed and not adding: nothing to do.
    EXPECT_EQ(doc->listZamtaDoc(local.vq.queue(), false, u""), nullptr);
    // Listed (its category element holds a text): a refresh, the skill asked once.
    doc->element(2)->setTextValue(u"Food");
    // The text in element 2 marks the document as listed, so adding turns into a refresh and not
    // adding into a removal.
    run(doc->listZamtaDoc(local.vq.queue(), true, u"Food"));
    EXPECT_EQ(listings.calls.back().command, u"refreshListing");
    run(doc->listZamtaDoc(local.vq.queue(), false, u""));
    EXPECT_EQ(listings.calls.back().command, u"removeListing");
    // This also rules out the NonSearchable block, whose name contains the same word.
    EXPECT_EQ(listings.calls.back().body.find("Searchable"), std::string::npos);
    // The skill from the first listing is kept, so the service is not asked again.
    EXPECT_EQ(skills.calls.size(), 1u);
}

TEST_F(DocDataCopiesTest, FactsCarryTheirQueryKeys)
{
    RecordingFactSender facts;
    PixDocData* doc = loaded();
    EXPECT_FALSE(doc->sendFact(188, 1, false)) << "no sender";
    doc->setFactSender(&facts);
    EXPECT_TRUE(doc->sendFact(188, 30, false));
    EXPECT_TRUE(doc->sendFact(188, TestOwner, false));
    EXPECT_TRUE(doc->sendFact(189, TestOwner, false));
    EXPECT_TRUE(doc->sendFact(191, 31, false));
    EXPECT_TRUE(doc->sendFact(193, 32, false));
    EXPECT_TRUE(doc->sendFact(282, 33, false));
    EXPECT_FALSE(doc->sendFact(190, 34, false));
    const std::u16string base = u"ownerdoid=4711&doid=5001&storykitdoid=0";
    // Six accepted calls give seven facts, since 282 sends 280 ahead of itself. Fact 193 is filed
    // under the owner instead of the 32 passed in, and the owner does not count as a new reader
    // for 188.
    const std::vector<RecordingFactSender::Fact> expected{
        {188, 30, base + u"&reader=30&isnewreader=1"},
        {188, TestOwner, base + u"&reader=4711&isnewreader=0"},
        {189, TestOwner, base + u"&reader=4711&readerisowner=1"},
        {191, 31, base + u"&receiver=31&readerisowner=0"},
        {193, TestOwner, base},
        {280, 33, base + u"&reader=33&readerisowner=0"},
        {282, 33, base + u"&reader=33&readerisowner=0"},
    };
    EXPECT_EQ(facts.sent, expected);
    const RegisteredFactData* type = RegisteredFactTableInstance().findKey(191);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(type->shortDescription.chars()), u"ZamtaDoc:TakeACopy");
}

}  // namespace
