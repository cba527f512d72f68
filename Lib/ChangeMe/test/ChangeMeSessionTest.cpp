/*
 * Runs commands through real sessions against scripted peers and compares the exact answer text as
 * well as the calls the peers received. The base fixture has a rig without product configuration;
 * the rename, outfit and lookset fixtures add peer replies, and the last two also configure the
 * five products. Many replies read fixture members at call time, so a test changes a member and
 * then asks. The parsers for names and id lists are tested directly, without a rig. Two tests
 * leave the usual path: one sends its request through the client factory, the other starts its
 * session inside an object's domain.
 */
#include "ChangeMe/ChangeMeSession.h"

#include "ChangeMeRig.h"
#include "DomainRun.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Reply = FakeAvManService::Reply;

// The details go in as given, so text with special characters must be passed already escaped.
std::string Error(int code, const std::string& details)
{
    return "<ChangeMe><ErrorCode>" + std::to_string(code) + "</ErrorCode><ErrorDetails>" + details +
           "</ErrorDetails></ChangeMe>";
}

// A pob answer holding the extras.
std::u16string PobWithExtras(const std::u16string& extras)
{
    // The extras are surrounded by line breaks and blanks, so the service has to find the element
    // among white space. The rename test expects that white space to be gone from what is written
    // back.
    return u"<Answer><Success>1</Success><Pob><Poid>6001</Poid><XmlExtras>\n  " + extras +
           u"\n  </XmlExtras></Pob></Answer>";
}

// Nothing is configured here. A test that needs products or prices calls configureAll() first.
class ChangeMeSessionTest : public ::testing::Test
{
protected:
    ChangeMeRig rig;
};

TEST_F(ChangeMeSessionTest, EmptyCommandAnswersTheIndexPage)
{
    const std::string page = rig.ask(1, u"", u"");
    // The index page goes out as text, not as an XML answer.
    EXPECT_EQ(rig.lastType(), AvManResultText);
    EXPECT_EQ(page, "<HTML><BODY>All of these go to the Avatar's Home Avman:<br><br>\n"
                    "<a href=\"/ChangeMe/GetLooksetPricing\">Lookset Pricing</a><br>"
                    "<a href=\"/ChangeMe/BuyConfigureNewLookset\">Buy and Configure New Lookset</a><br>"
                    "<a href=\"/ChangeMe/ReconfigureOldLookset\">Reconfigure Old Lookset</a><br>"
                    "<a href=\"/ChangeMe/PutOnLookset\">Put On Lookset</a><br>"
                    "<a href=\"/ChangeMe/PutOnSafeLookset\">Put On Safe Lookset</a><br>"
                    "<a href=\"/ChangeMe/RenameLookset\">Rename Lookset</a><br>"
                    "<a href=\"/ChangeMe/BuyConfigureNewOutfit\">Buy and Configure New Outfit</a><br>"
                    "<a href=\"/ChangeMe/GetRealizedOutfit\">Get Realized Outfit</a><br>"
                    "<a href=\"/ChangeMe/GiveCompleteOutfit\">Give Complete Outfit</a><br>"
                    "<a href=\"/ChangeMe/RenameOutfit\">Rename Outfit</a><br>"
                    "</BODY></HTML>");
}

TEST_F(ChangeMeSessionTest, CommandsAreMatchedExactly)
{
    EXPECT_EQ(rig.ask(1, u"getrealizedoutfit", u"avoid=42&poid=7"), Error(2, "No Such Command: getrealizedoutfit"));
    // The unknown name is echoed in the error, so its < and > must come back escaped.
    EXPECT_EQ(rig.ask(1, u"RenameOutfit<x>", u"avoid=42"), Error(2, "No Such Command: RenameOutfit&lt;x&gt;"));
}

TEST_F(ChangeMeSessionTest, QueryWithoutKeysAnswersTheFormAndAsksNobody)
{
    // An empty query gets the form and not an error such as "no doid supplied". The rig has no
    // products either, so for the outfit purchase below the form must also come before the product
    // check.
    EXPECT_EQ(rig.ask(1, u"RenameOutfit", u""),
              "<HTML><BODY><FORM>\nAvatar ID?<br/><input name=\"avoid\"><br/>\n"
              "Lookset/Outfit Poid?<br/><input name=\"poid\"><br/>\n"
              "Old Name?<br/><input name=\"oldname\"><br/>\n"
              "New Name?<br/><input name=\"name\"><br/>\n"
              "<br/><input type=\"submit\"><br/></FORM></BODY></HTML>\n");
    EXPECT_EQ(rig.lastType(), AvManResultText);
    EXPECT_EQ(rig.ask(1, u"BuyConfigureNewOutfit", u""),
              "<HTML><BODY><FORM>\nAvatar ID?<br/><input name=\"avoid\"><br/>\n"
              "Outfit Name?<br/><input name=\"name\"><br/>\n"
              "Outfit Poids (optional) (comma-delimited poids of outfit items.) <INPUT NAME=poid><BR>\n"
              "<br/><input type=\"submit\"><br/></FORM></BODY></HTML>\n");
    for (const FakeAvManService* s : {&rig.pobman, &rig.dob, &rig.commerce})
        EXPECT_TRUE(s->calls.empty());
}

// Identity 1 may act for another avatar; others must match avoid. Identity 0 is refused even when
// avoid is 0 as well, so equality alone is not enough.
TEST_F(ChangeMeSessionTest, IdentityChecks)
{
    // The store reports a skeleton name, so accepted requests run to the end. With no products
    // configured their answers hold just the avatar id, without prices.
    rig.dob.answer = u"<Answer><edprops><WAVP><WA>skeletonName</WA><WV>fsk</WV></WAVP></edprops></Answer>";
    struct Case
    {
        u64 auth;
        const WChar* query;
        std::string answer;
    } const cases[] = {
        {1, u"avoid=42", "<ChangeMe><avoid>42</avoid></ChangeMe>"},
        {42, u"avoid=42", "<ChangeMe><avoid>42</avoid></ChangeMe>"},
        {7, u"avoid=42", Error(4, "Authdoid does not match ChangeMeAvoidKey")},
        {7, u"avoid=1", Error(4, "Authdoid does not match ChangeMeAvoidKey")},
        {0, u"avoid=0", Error(4, "Authdoid does not match ChangeMeAvoidKey")},
        {1, u"avoid=4x", Error(3, "no doid supplied")},
        {1, u"avoid=", Error(3, "no doid supplied")},
        {1, u"name=x", Error(3, "no doid supplied")},
        {1, u"avoid=99999999999999999999", Error(3, "no doid supplied")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.ask(c.auth, u"GetLooksetPricing", c.query), c.answer) << NarrowText(c.query);
    // Only the two accepted rows may reach the appearance store; the refused ones end before a
    // request is sent.
    EXPECT_EQ(rig.dob.calls.size(), 2u);
}

TEST(ChangeMeNames, CleanedAndBounded)
{
    // White space is skipped before characters are dropped. In " <>&'\" " the skipping stops at
    // "<", the five special characters are dropped, and the last blank remains as the name, which
    // is accepted. Trailing blanks are kept, and 200 characters are cut to 199 without an error.
    struct Case
    {
        std::u16string in;
        bool ok;
        std::u16string out;
    } const cases[] = {
        {u"  a<b>", true, u"ab"},
        {u" \t\n", false, u""},
        {u" <>&'\" ", false, u" "},
        {u"Gala  ", true, u"Gala  "},
        {std::u16string(200, u'x'), true, std::u16string(199, u'x')},
        {u"\u00e9t\u00e9", true, u"\u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_EQ(ChangeMeParseName(c.in.c_str(), &out), c.ok) << NarrowText(c.in.c_str());
        // The output is compared only on success; nothing is promised here about its content after
        // a refusal.
        if (c.ok)
            EXPECT_EQ(out, c.out);
    }
}

TEST(ChangeMeNames, PoidLists)
{
    // The same vector serves every call, but its content is checked only after the first, where it
    // must hold exactly the two ids in order.
    std::vector<u64> out;
    EXPECT_TRUE(ChangeMeParsePoidList(u"301,302", &out));
    EXPECT_EQ(out, (std::vector<u64>{301, 302}));
    EXPECT_FALSE(ChangeMeParsePoidList(u"", &out));
    // A trailing comma leaves an empty last value, which is not a number, so the whole list is
    // refused.
    EXPECT_FALSE(ChangeMeParsePoidList(u"301,", &out));
    EXPECT_FALSE(ChangeMeParsePoidList(u"301;302", &out));
    EXPECT_TRUE(ChangeMeParsePoidList(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", &out));
    // A sixteenth id makes the list fail, unlike an overlong name, which is cut.
    EXPECT_FALSE(ChangeMeParsePoidList(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", &out));
}

class RenameTest : public ChangeMeSessionTest
{
protected:
    RenameTest()
    {
        rig.local.homeHere({6001});
        // This peer checks ownership only: getpobs succeeds when the owner in the query is 4242,
        // whatever the item id, and other commands succeed at once. A refusal is a normal answer
        // with Success 0 and an error text, not a failed request.
        rig.pobman.reply = [](const FakeServiceCall& c) -> Reply {
            if (c.command == u"getpobs") {
                if (CallValue(c, u"owner") != "4242")
                    return {u"<Answer><Success>0</Success><Error>not the owner</Error></Answer>"};
                return {PobWithExtras(u"<outfit><name>Party</name><poid>6001</poid><pid>20</pid></outfit>")};
            }
            return {u"<Answer><Success>1</Success></Answer>"};
        };
    }
};

TEST_F(RenameTest, RenameOutfitRewritesTheExtrasAndTellsTheHost)
{
    // The name decodes to "  G<al>a"; skipping the leading blanks and dropping the angle brackets
    // leaves "Gala".
    EXPECT_EQ(rig.ask(4242, u"RenameOutfit", u"homedoid=4242&avoid=4242&poid=6001&name=%20%20G%3Cal%3Ea&oldname=Party"),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>4242</avoid><poid>6001</poid></ChangeMe>");
    ASSERT_EQ(rig.pobman.calls.size(), 2u);
    EXPECT_EQ(CallValue(rig.pobman.calls[0], u"xtratoo"), "1");
    const FakeServiceCall& update = rig.pobman.calls[1];
    EXPECT_EQ(update.command, u"updatepob");
    // The user asks as 4242, but the update itself is sent as identity 1. The owner check
    // therefore has to happen in the getpobs call before it.
    EXPECT_EQ(update.authDoid, 1u);
    // Renaming an existing item also asks for the host to be told; the update after an outfit
    // purchase leaves this key out.
    EXPECT_EQ(CallValue(update, u"notetouhost"), "1");
    EXPECT_EQ(CallValue(update, u"poid"), "6001");
    EXPECT_EQ(CallValue(update, u"url"), "Gala");
    // Only the name inside the extras changes. The item id and product ids must survive, because
    // the realized outfit is worked out from them later.
    EXPECT_EQ(CallValue(update, u"xmlextras"), "<outfit><name>Gala</name><poid>6001</poid><pid>20</pid></outfit>");
}

TEST_F(RenameTest, Refusals)
{
    // The first four rows fail on the query or the identity. In the last row 77 matches its own
    // avoid, so pobman is asked, finds another owner, and its text comes back under code 9.
    struct Case
    {
        u64 auth;
        const WChar* query;
        std::string answer;
    } const cases[] = {
        {4242, u"avoid=4242&poid=6001&name=%20&oldname=Party", Error(6, "no name supplied")},
        {4242, u"avoid=4242&poid=6001&name=Gala", Error(6, "no old name supplied")},
        {4242, u"avoid=4242&poid=x&name=Gala&oldname=Party", Error(5, "no poid supplied")},
        {77, u"avoid=4242&poid=6001&name=Gala&oldname=Party", Error(4, "Authdoid does not match ChangeMeAvoidKey")},
        {77, u"avoid=77&poid=6001&name=Gala&oldname=Party", Error(9, "not the owner")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.ask(c.auth, u"RenameLookset", c.query), c.answer) << NarrowText(c.query);
    // No refused rename, not even the one turned down by pobman, may get as far as writing.
    EXPECT_TRUE(ChangeMeRig::Calls(rig.pobman, u"updatepob").empty());
}

TEST_F(RenameTest, MessengerRenameOverLoopback)
{
    // The gear window's request, sent through the request factory to the local host.
    struct User final : PixAvManClientXmlUser
    {
        void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
        {
            // Counts an answer even when the root is null; the code is then left empty and the
            // comparison with "0" fails.
            ++answers;
            if (root != nullptr && root->searchTreeForStringValue(u"ErrorCode", 1) != nullptr)
                code = NarrowText(root->searchTreeForStringValue(u"ErrorCode", 1));
        }
        void onAvManClientXmlUserError(PixRequest*, const WChar* text) override { error = NarrowText(text); }
        int answers = 0;
        std::string code;
        std::string error;
    } user;
    // The rename is addressed to the avatar, so 4242 is homed here in addition to the item 6001
    // from the fixture.
    rig.local.homeHere({4242});
    PixAvManClient* c = rig.local.factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(4242);
    c->setAuthDoid(4242);
    c->setService(u"ChangeMe");
    c->setCommand(u"RenameOutfit");
    c->httpQuery()->setQueryString(u"homedoid=4242&avoid=4242&poid=6001&name=Gala&oldname=Party");
    c->setXmlUser(&user);
    c->avManClientRequest()->startRequest();
    // The listener is a local variable, so the answer has to arrive before the test returns.
    rig.local.settle();
    EXPECT_EQ(user.error, "");
    // The error text is checked first, so a transport failure shows its message and not just a
    // missing answer.
    EXPECT_EQ(user.answers, 1);
    EXPECT_EQ(user.code, "0");
    ASSERT_EQ(ChangeMeRig::Calls(rig.pobman, u"updatepob").size(), 1u);
    EXPECT_EQ(CallValue(ChangeMeRig::Calls(rig.pobman, u"updatepob")[0], u"url"), "Gala");
}

class OutfitTest : public ChangeMeSessionTest
{
protected:
    OutfitTest()
    {
        rig.configureAll();
        rig.local.homeHere({6001, 301, 302, 501, 502, 9});
        // Product 11 has a name and product 13 has none. These entries are used to name missing
        // items, and the nameless one leads to the placeholder text.
        rig.catalogue["11"] = u"<Answer><Product><ShortName>Hat</ShortName></Product></Answer>";
        rig.catalogue["13"] = u"<Answer><Product></Product></Answer>";
        rig.pobman.reply = [this](const FakeServiceCall& c) -> Reply {
            // Must come before the general getpobs case: 6001 is the outfit with its list of
            // product ids, while other items answer with a single product id.
            if (c.command == u"getpobs" && CallValue(c, u"poid") == "6001")
                return {PobWithExtras(u"<outfit><name>Party</name><poid>6001</poid><pid>10</pid><pid>11</pid>"
                                      u"<pid>0</pid><pid>1</pid>" +
                                      extraPids + u"</outfit>")};
            // For an item not in the map, operator[] gives an empty text, so item 9 comes back
            // with an empty product id and the request still succeeds.
            if (c.command == u"getpobs")
                return {u"<Answer><Success>1</Success><Pob><ProductsPid>" + itemPids[CallValue(c, u"poid")] +
                        u"</ProductsPid></Pob></Answer>"};
            if (c.command == u"poidsforpids")
                return {poidsForPids};
            // The transfer of item 501 is refused so that giving a whole outfit can be tested with
            // one failing part.
            if (c.command == u"changepobowner" && CallValue(c, u"poid") == "501")
                return {u"transfer refused", true};
            return {u"<Answer><Success>1</Success></Answer>"};
        };
        // "mbody" makes the avatar male, which selects product 104 for outfits. The shirt is item
        // 301, the bare "Poid" is item 9, and a hat value of 0 means that nothing is worn there.
        rig.dob.answer = u"<Answer><edprops><WAVP><WA>skeletonName</WA><WV>mbody</WV></WAVP>"
                         u"<WAVP><WA>shirtPoid</WA><WV>301</WV></WAVP><WAVP><WA>Poid</WA><WV>9</WV></WAVP>"
                         u"<WAVP><WA>hatPoid</WA><WV>0</WV></WAVP></edprops></Answer>";
        // 7007 is the new outfit's item id; it comes back in the answer, in the store and in the
        // extras.
        rig.commerce.answer = u"<Answer><Result>1</Result><Doid>7007</Doid></Answer>";
    }
    // Added to the end of the outfit's product ids; empty unless a test sets it before asking.
    std::u16string extraPids;
    std::map<std::string, std::u16string> itemPids{{"301", u"20"}, {"302", u"21"}};
    std::u16string poidsForPids = u"<Answer><Success>1</Success>"
                                  u"<PidGroup><ProductsPid>10</ProductsPid><Poid>0</Poid><Poid>501</Poid></PidGroup>"
                                  u"<PidGroup><ProductsPid>11</ProductsPid></PidGroup></Answer>";
};

TEST_F(OutfitTest, RealizedOutfitWithMissingItems)
{
    TestLogCapture log(u"ChangeMe");
    extraPids = u"<pid>13</pid>";
    // Product 10 lists a 0 and then 501, so the 0 must be passed over and the item counts as
    // found. Product 11 has no item and product 13 has only a 0; both count as missing.
    poidsForPids = u"<Answer><Success>1</Success>"
                   u"<PidGroup><ProductsPid>10</ProductsPid><Poid>0</Poid><Poid>501</Poid></PidGroup>"
                   u"<PidGroup><ProductsPid>11</ProductsPid></PidGroup>"
                   u"<PidGroup><ProductsPid>13</ProductsPid><Poid>0</Poid></PidGroup></Answer>";
    EXPECT_EQ(rig.ask(42, u"GetRealizedOutfit", u"avoid=42&poid=6001"),
              "<ChangeMe><avoid>42</avoid><poid>6001</poid><name>Party</name><found><poid>501</poid></found>"
              "<missing><name>Hat</name><name>[unknown article of clothing]</name></missing></ChangeMe>");
    const auto asked = ChangeMeRig::Calls(rig.pobman, u"poidsforpids");
    ASSERT_EQ(asked.size(), 1u);
    // The outfit holds the product ids 10, 11, 0, 1 and 13. Id 0 is logged as unparsable and id 1
    // is skipped as an outfit, so three are left to ask about.
    EXPECT_EQ(NarrowText(asked[0].query.c_str()), "owner=42&pid=10&pid=11&pid=13");
    EXPECT_EQ(log.count(u"ChangeMeSession::doPoidsForPidsBegin - skipping outfit pid 1\n"), 1);
    EXPECT_EQ(log.count(u"ChangeMeSession::doPoidsForPidsBegin - unable to parse pid correctly\n"), 1);
}

TEST_F(OutfitTest, RealizedOutfitWithEverythingOwned)
{
    // Each product has an item, so the answer must have no <missing> element at all, not an empty
    // one.
    poidsForPids = u"<Answer><Success>1</Success>"
                   u"<PidGroup><ProductsPid>10</ProductsPid><Poid>501</Poid></PidGroup>"
                   u"<PidGroup><ProductsPid>11</ProductsPid><Poid>502</Poid></PidGroup></Answer>";
    EXPECT_EQ(rig.ask(1, u"GetRealizedOutfit", u"avoid=42&poid=6001"),
              "<ChangeMe><avoid>42</avoid><poid>6001</poid><name>Party</name><found><poid>501</poid>"
              "<poid>502</poid></found></ChangeMe>");
    // Without its product id a group cannot be matched to a part of the outfit, so the whole
    // command fails with code 9 instead of leaving the group out.
    poidsForPids = u"<Answer><Success>1</Success><PidGroup><Poid>501</Poid></PidGroup></Answer>";
    EXPECT_EQ(rig.ask(1, u"GetRealizedOutfit", u"avoid=42&poid=6001"),
              Error(9, "getpoidsforpids pidgroup had no productspid child"));
}

TEST_F(OutfitTest, GiveCompleteOutfitGivesTheOutfitFirstAndIgnoresSingleFailures)
{
    poidsForPids = u"<Answer><Success>1</Success>"
                   u"<PidGroup><ProductsPid>10</ProductsPid><Poid>501</Poid></PidGroup>"
                   u"<PidGroup><ProductsPid>11</ProductsPid><Poid>502</Poid></PidGroup></Answer>";
    // Item 501 is refused by the scripted peer, yet the answer reports code 0: a failed transfer
    // of one item does not fail the command.
    EXPECT_EQ(rig.ask(42, u"GiveCompleteOutfit", u"avoid=42&avoid2=43&poid=6001"),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>42</avoid><avoid2>43</avoid2><poid>6001</poid></ChangeMe>");
    const auto gives = ChangeMeRig::Calls(rig.pobman, u"changepobowner");
    ASSERT_EQ(gives.size(), 3u);
    // The transfers run in parallel: the outfit item is sent first, the clothing in any order.
    EXPECT_EQ(CallValue(gives[0], u"poid"), "6001");
    // Compared as a set because the order of the parallel transfers is not fixed.
    EXPECT_EQ((std::set<std::string>{CallValue(gives[1], u"poid"), CallValue(gives[2], u"poid")}),
              (std::set<std::string>{"501", "502"}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CallValue(gives[i], u"currentownerdoid"), "42");
        EXPECT_EQ(CallValue(gives[i], u"newownerdoid"), "43");
    }
    // A missing receiver has the same code as a missing avatar id; only the text tells them apart.
    EXPECT_EQ(rig.ask(42, u"GiveCompleteOutfit", u"avoid=42&poid=6001"), Error(3, "no avoid2 supplied"));
}

TEST_F(OutfitTest, BuyConfigureNewOutfitFromGivenItems)
{
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Beach&poid=301,302"),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>42</avoid><poid>7007</poid></ChangeMe>");
    const auto buys = ChangeMeRig::Calls(rig.commerce, u"BuyObject");
    ASSERT_EQ(buys.size(), 1u);
    EXPECT_EQ(CallValue(buys[0], u"Avoid"), "42");
    // The skeleton name in the store is "mbody", so the male outfit, 104, is bought.
    EXPECT_EQ(CallValue(buys[0], u"ProductId"), "104");
    EXPECT_EQ(CallValue(buys[0], u"hackurl"), "Beach");
    const auto sets = ChangeMeRig::Calls(rig.dob, u"setEdprops");
    ASSERT_EQ(sets.size(), 1u);
    // The avatar is made to remember the outfit just bought, by the id that Commerce returned.
    EXPECT_EQ(CallValue(sets[0], u"edprops"),
              "<edprops><WAVP><WAT>EdpropTypeDoid</WAT><WA>lastAppliedOutfit</WA><WV>7007</WV></WAVP></edprops>");
    const auto reads = ChangeMeRig::Calls(rig.dob, u"getEdprops");
    ASSERT_EQ(reads.size(), 2u);
    // The first read fetches the skeleton name. The second asks for the edprops listed in
    // outfit-male.xml, in file order, and is made even though the items were given in the query.
    EXPECT_EQ(NarrowText(reads[1].query.c_str()), "doid=42&edprop0=shirtPoid&edprop1=hatPoid&edprop2=Poid");
    const auto items = ChangeMeRig::Calls(rig.pobman, u"getpobs");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(CallValue(items[0], u"poid"), "301");
    EXPECT_EQ(CallValue(items[1], u"poid"), "302");
    const auto updates = ChangeMeRig::Calls(rig.pobman, u"updatepob");
    ASSERT_EQ(updates.size(), 1u);
    // The extras store product ids, not the given item ids: items 301 and 302 become 20 and 21
    // through their getpobs answers.
    EXPECT_EQ(CallValue(updates[0], u"xmlextras"),
              "<outfit><name>Beach</name><poid>7007</poid><pid>20</pid><pid>21</pid></outfit>");
    EXPECT_EQ(CallValue(updates[0], u"notetouhost"), "");
    // The activity log receives the full method name, so renaming that method changes the recorded
    // text.
    EXPECT_EQ(rig.activity.begun, (std::vector<std::string>{"ChangeMeSession::doBuyConfigureNewOutfit"}));
    EXPECT_TRUE(rig.activity.failures.empty());
}

TEST_F(OutfitTest, BuyConfigureNewOutfitFromWornItemsAndRefusingOutfits)
{
    // An empty poid value means "use what is worn" and is not an error, although an empty list is
    // refused by the parser.
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Worn&poid="),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>42</avoid><poid>7007</poid></ChangeMe>");
    // Worn items: every edprop named "...Poid" (the bare "Poid" too) with a non-zero item.
    const auto items = ChangeMeRig::Calls(rig.pobman, u"getpobs");
    // Of the three edprops read, hatPoid is 0 and is left out, so items 301 and 9 remain, in the
    // order of the store's answer.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(CallValue(items[0], u"poid"), "301");
    EXPECT_EQ(CallValue(items[1], u"poid"), "9");

    // Product id 1 marks an item as an outfit. Item 302 now has it, so the new outfit is refused
    // with code 14.
    itemPids["302"] = u"1";
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Beach&poid=301,302"),
              Error(14, "cannot create outfit that contains another outfit"));
    // Exactly one failure in two requests shows that the successful first one reported none.
    ASSERT_EQ(rig.activity.failures.size(), 1u);
    EXPECT_EQ(rig.activity.failures[0],
              "ChangeMeSession::screamAndDie - 14 'cannot create outfit that contains another outfit'");
}

TEST_F(OutfitTest, PurchaseFailures)
{
    // The purchase is refused by Commerce itself, and its code and text are both put into the
    // details.
    rig.commerce.answer = u"<Answer><Result>0</Result><ErrorCode>-5</ErrorCode><Error>no money</Error></Answer>";
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Beach"),
              Error(8, "Purchase Failed; commerce code=-5, commerce error=no money"));
    // Here the purchase is accepted but names no item. Without an id nothing can be configured, so
    // this ends with code 8 as well.
    rig.commerce.answer = u"<Answer><Result>1</Result></Answer>";
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Beach"),
              Error(8, "No Poid supplied, and Commerce did not return one"));
    rig.commerce.answer = u"<Answer><Result>1</Result><Doid>7007</Doid></Answer>";
    // With the purchase working again, the store now gives an error to whatever it is asked, and
    // its text is passed on under code 10.
    rig.dob.answer = u"<Answer><Error>store down</Error></Answer>";
    EXPECT_EQ(rig.ask(42, u"BuyConfigureNewOutfit", u"avoid=42&name=Beach"), Error(10, "store down"));
}

TEST_F(OutfitTest, UnconfiguredProductsAnswerCodeOne)
{
    // A second rig without configureAll(); the fixture's own rig is already configured and cannot
    // show this case.
    ChangeMeRig bare;
    bare.local.homeHere({6001});
    EXPECT_EQ(bare.ask(42, u"GetRealizedOutfit", u"avoid=42&poid=6001"),
              Error(1, "ChangeMe service is improperly configured"));
    // The product check comes before the first request, so pobman must not have been asked.
    EXPECT_TRUE(bare.pobman.calls.empty());
}

class SafeLooksetTest : public ChangeMeSessionTest
{
protected:
    SafeLooksetTest()
    {
        rig.configureAll();
        rig.local.homeHere({900, 42});
        // The first edprop name decides the reply: the last applied lookset, the skeleton name, or
        // otherwise the avatar's present appearance. The final, empty answer is for setEdprops and
        // counts as success because it holds no error.
        rig.dob.reply = [this](const FakeServiceCall& c) -> Reply {
            if (c.command == u"getEdprops" && CallValue(c, u"edprop0") == "lastAppliedLookset")
                return {u"<Answer><edprops><WAVP><WA>lastAppliedLookset</WA><WV>" + lastApplied +
                        u"</WV></WAVP></edprops></Answer>"};
            // "fbody" makes the avatar female, so a new lookset is product 102.
            if (c.command == u"getEdprops" && CallValue(c, u"edprop0") == "skeletonName")
                return {u"<Answer><edprops><WAVP><WA>skeletonName</WA><WV>fbody</WV></WAVP></edprops></Answer>"};
            if (c.command == u"getEdprops")
                return {u"<Answer><edprops><WAVP><WA>skinShade</WA><WAT>int</WAT><WV>4</WV></WAVP></edprops></Answer>"};
            return {u"<Answer></Answer>"};
        };
        rig.pobman.reply = [this](const FakeServiceCall& c) -> Reply {
            if (c.command == u"getpobs")
                return {lookset};
            if (c.command == u"poidsfortypes")
                return {owned};
            if (c.command == u"allocatepob")
                return {u"<Answer><Success>1</Success><Pob><Poid>950</Poid></Pob></Answer>"};
            return {u"<Answer><Success>1</Success></Answer>"};
        };
    }
    // By default the avatar remembers lookset 900 and also owns it, but reading it fails. A test
    // changes one of these three members to choose the path.
    std::u16string lastApplied = u"900";
    std::u16string lookset = u"<Answer><Success>0</Success><Error>No Such Pob</Error></Answer>";
    std::u16string owned = u"<Answer><Success>1</Success><TypeGroup><Poid>900</Poid></TypeGroup></Answer>";
};

TEST_F(SafeLooksetTest, LastAppliedLooksetPutOnThroughTheService)
{
    // Makes lookset 900 readable, so the first attempt succeeds.
    lookset = PobWithExtras(u"<edprops><poid>900</poid><name>Mine</name><WAVP><WA>skinShade</WA><WV>3</WV></WAVP>"
                            u"</edprops>");
    EXPECT_EQ(rig.ask(42, u"PutOnSafeLookset", u"avoid=42"),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>42</avoid><poid>900</poid></ChangeMe>");
    const auto sets = ChangeMeRig::Calls(rig.dob, u"setEdprops");
    ASSERT_EQ(sets.size(), 1u);
    // The stored extras are sent on as they are, with the item id and name still inside the
    // edprops element.
    EXPECT_EQ(CallValue(sets[0], u"edprops"),
              "<edprops><poid>900</poid><name>Mine</name><WAVP><WA>skinShade</WA><WV>3</WV></WAVP></edprops>");
    // The search for owned looksets is a fallback, so it must not run when the remembered one
    // works.
    EXPECT_TRUE(ChangeMeRig::Calls(rig.pobman, u"poidsfortypes").empty());
}

TEST_F(SafeLooksetTest, FailingLooksetIsLookedUpOnceThenCodeThirteen)
{
    // Lookset 900 cannot be read, the search for owned looksets finds 900 again, and the second
    // read fails too. The command then gives up with code 13 instead of searching forever: one
    // search and two reads.
    EXPECT_EQ(rig.ask(42, u"PutOnSafeLookset", u"avoid=42"), Error(13, "attempts to apply safe lookset have failed"));
    const auto lookups = ChangeMeRig::Calls(rig.pobman, u"poidsfortypes");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(NarrowText(lookups[0].query.c_str()), "owner=42&type=1001");
    EXPECT_EQ(ChangeMeRig::Calls(rig.pobman, u"getpobs").size(), 2u);
}

TEST_F(SafeLooksetTest, NoLooksetAllocatesTheFirstOne)
{
    // A value of 0 stands for no last applied lookset, and the search finds none either, so a new
    // one has to be created.
    lastApplied = u"0";
    owned = u"<Answer><Success>1</Success></Answer>";
    EXPECT_EQ(rig.ask(42, u"PutOnSafeLookset", u"avoid=42"),
              "<ChangeMe><ErrorCode>0</ErrorCode><avoid>42</avoid><poid>950</poid></ChangeMe>");
    const auto allocations = ChangeMeRig::Calls(rig.pobman, u"allocatepob");
    ASSERT_EQ(allocations.size(), 1u);
    // The product is the female lookset, 102, and the owner is the avatar itself.
    EXPECT_EQ(NarrowText(allocations[0].query.c_str()), "piad=1&type=1001&details=0&owner=42&productspid=102");
    const auto updates = ChangeMeRig::Calls(rig.pobman, u"updatepob");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(CallValue(updates[0], u"url"), "First Lookset");
    // The new lookset records how the avatar looks now: skinShade 4 comes from the store's answer
    // and keeps its type, and the new item id and the name are put in front.
    EXPECT_EQ(CallValue(updates[0], u"xmlextras"),
              "<edprops><poid>950</poid><name>First Lookset</name><WAVP><WA>skinShade</WA><WAT>int</WAT><WV>4</WV>"
              "</WAVP></edprops>");
    // The free lookset is reported exactly once, for the avatar, with the new item and its product
    // in the query.
    ASSERT_EQ(rig.facts.facts.size(), 1u);
    EXPECT_EQ(rig.facts.facts[0].code, 194u);
    EXPECT_EQ(rig.facts.facts[0].doid, 42u);
    EXPECT_EQ(rig.facts.facts[0].query, "poid=950&pid=102");
    // The activity is begun by the step that creates the lookset, not by the command, so the
    // step's name is the one recorded.
    EXPECT_EQ(rig.activity.begun, (std::vector<std::string>{"ChangeMeSession::tryCreateNewFreeLookset"}));
}

TEST_F(ChangeMeSessionTest, PricingByGender)
{
    rig.configureAll();
    // "fsk" selects the female lookset, product 102 at 200. The refresh, product 103 at 300, is
    // the same for both genders, as the male case in the next test shows.
    rig.dob.answer = u"<Answer><edprops><WAVP><WA>skeletonName</WA><WV>fsk</WV></WAVP></edprops></Answer>";
    EXPECT_EQ(rig.ask(42, u"GetLooksetPricing", u"avoid=42"),
              "<ChangeMe><avoid>42</avoid><looksetprice>200</looksetprice>"
              "<looksetrefreshprice>300</looksetrefreshprice></ChangeMe>");
}

TEST_F(ChangeMeSessionTest, ASessionStartedFromAnObjectsCodeKeepsItsStateOutOfThatObjectsHeap)
{
    rig.configureAll();
    rig.dob.answer = u"<Answer><edprops><WAVP><WA>skeletonName</WA><WV>msk</WV></WAVP></edprops></Answer>";
    // The query and the recorder are locals used by the session through pointers, so the request
    // has to be finished by the settle below.
    PoxHttpQuery query;
    query.setQueryString(u"avoid=42");
    AvManAnswerRecorder recorder;
    // The session is created outside the domain. Only startRequest() runs inside it, so what is
    // tested is the state built up while the command starts, such as its steps and the request to
    // the store.
    PixAvManSession* s = rig.service->newAvManSession();
    s->setAuthDoid(42);
    s->setCommand(u"GetLooksetPricing");
    s->setQuery(&query);
    s->setRequester(&recorder);
    // The request is started from inside an object's domain, which then ends before the answer of
    // the appearance store arrives.
    DomainRun object;
    object([&] { s->request()->startRequest(); });
    object.end();
    // The store's answer is handled here, after the domain has ended. The session can go on only
    // if its state was not taken from the domain's heap.
    rig.local.settle();
    EXPECT_EQ(recorder.answers, 1);
    // "msk" selects the male lookset, product 101 at 100.
    EXPECT_EQ(recorder.text, "<ChangeMe><avoid>42</avoid><looksetprice>100</looksetprice>"
                             "<looksetrefreshprice>300</looksetrefreshprice></ChangeMe>");
}

}  // namespace
