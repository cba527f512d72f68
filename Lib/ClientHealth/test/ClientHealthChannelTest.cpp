#include "ClientHealth/ClientHealthChannel.h"
#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"

#include "NarrowText.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PoXmlElement* Numbered(int n)
{
    PoXmlElement* e = NewXmlElement();
    e->setTag(u"n");
    e->createValue()->setFormattedValue(u"%d", n);
    return e;
}

std::vector<int> Held(const ClientHealthChannel* c)
{
    std::vector<int> out;
    for (int i = 0; i < c->numSamples(); ++i)
        out.push_back(c->sample(i)->value()->intValue());
    return out;
}

std::string Compact(const PoXmlElement* e)
{
    PoTbufChain* chain = e->tbufChain(__FILE__, __LINE__, false, true, false);
    std::u16string text(TbufChainLength(chain) / 2, u'\0');
    chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * 2));
    chain->deleteMe(TBUF_HERE);
    return NarrowText(text.c_str());
}

struct RingCase
{
    const char* title;
    int max;
    int added;
    int newMax;  // -1: unchanged
    std::vector<int> held;
};

class ClientHealthRingTest : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(ClientHealthRingTest, KeepsTheNewestSamples)
{
    const RingCase& c = GetParam();
    ClientHealthChannel* channel = NewClientHealthChannel(StringId(u"ring"));
    channel->setMaxSamples(c.max);
    for (int i = 1; i <= c.added; ++i)
        channel->addSample(Numbered(i));
    if (c.newMax >= 0)
        channel->setMaxSamples(c.newMax);
    EXPECT_EQ(Held(channel), c.held);
    EXPECT_EQ(channel->sample(static_cast<int>(c.held.size())), nullptr);
    // The ring goes on from where it stands.
    if (channel->maxSamples() > 0) {
        channel->addSample(Numbered(100));
        EXPECT_EQ(Held(channel).back(), 100);
        EXPECT_LE(channel->numSamples(), channel->maxSamples());
    }
    channel->deleteMe();
}

INSTANTIATE_TEST_SUITE_P(
    Ring, ClientHealthRingTest,
    ::testing::Values(RingCase{"OneByDefault", 1, 3, -1, {3}},
                      RingCase{"FourIntoThree", 3, 4, -1, {2, 3, 4}},
                      RingCase{"NotYetFull", 3, 2, -1, {1, 2}},
                      RingCase{"WrappedTwice", 3, 8, -1, {6, 7, 8}},
                      RingCase{"LoweredAfterWrapping", 4, 6, 2, {5, 6}},
                      RingCase{"LoweredBeforeFull", 5, 2, 3, {1, 2}},
                      RingCase{"RaisedAddsEmptySlots", 2, 5, 4, {4, 5}},
                      RingCase{"LoweredToNothing", 3, 3, 0, {}}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.title); });

TEST(ClientHealthChannelTest, RaisedRingFillsBeforeItDropsAnything)
{
    ClientHealthChannel* channel = NewClientHealthChannel(StringId(u"ring"));
    channel->setMaxSamples(2);
    for (int i = 1; i <= 3; ++i)
        channel->addSample(Numbered(i));
    channel->setMaxSamples(4);
    for (int i = 4; i <= 6; ++i)
        channel->addSample(Numbered(i));
    EXPECT_EQ(Held(channel), (std::vector<int>{3, 4, 5, 6}));
    channel->clearSamples();
    EXPECT_EQ(channel->numSamples(), 0);
    channel->addSample(Numbered(7));
    EXPECT_EQ(Held(channel), std::vector<int>{7});
    channel->deleteMe();
}

TEST(ClientHealthChannelTest, NewSampleIsNamedAfterTheChannelAndCopiesTheTemplate)
{
    ClientHealthChannel* channel = NewClientHealthChannel(StringId(u"perf"));
    EXPECT_EQ(channel->maxSamples(), 1);
    EXPECT_EQ(channel->period(), 0.0);
    EXPECT_TRUE(channel->toggled());
    PoXmlElement* empty = channel->newSample();  // no template
    EXPECT_EQ(Compact(empty), "<perf></>");
    empty->deleteMe();
    PoXmlElement* fields = NewXmlElement();
    fields->setTag(u"whatever");
    NewXmlElement(fields, u"a", u"%d", 1);
    channel->setTemplate(fields);
    PoXmlElement* replacement = NewXmlElement();
    replacement->setTag(u"x");
    NewXmlElement(replacement, u"b", u"%d", 2);
    channel->setTemplate(replacement);  // the first template is released
    PoXmlElement* sample = channel->newSample();
    EXPECT_EQ(Compact(sample), "<perf><b>2</></>");
    sample->deleteMe();
    // The template itself is untouched.
    EXPECT_EQ(Compact(channel->templateElement()), "<x><b>2</></>");
    channel->setName(StringId(u"vr"));
    sample = channel->newSample();
    EXPECT_EQ(Compact(sample), "<vr><b>2</></>");
    sample->deleteMe();
    channel->deleteMe();
}

TEST(ClientHealthChannelManTest, StartingBuildsTheFourReportedChannels)
{
    PoxClientHealthChannelMan* man = NewClientHealthChannelMan();
    EXPECT_EQ(man->numChannels(), 0);
    man->setRunMode(RunModeOperating);
    ASSERT_EQ(man->numChannels(), 4);
    struct Expected
    {
        const char16_t* name;
        int max;
        double period;
        bool on;
    };
    const Expected expected[] = {{u"sys", 1, 0.0, true}, {u"perf", 6, 10.0, false}, {u"vr", 6, 10.0, false},
                                 {u"knob", 6, 10.0, false}};
    for (int i = 0; i < 4; ++i) {
        ClientHealthChannel* c = man->nthChannel(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(NarrowText(c->name().chars()), NarrowText(expected[i].name));
        EXPECT_EQ(c->maxSamples(), expected[i].max);
        EXPECT_EQ(c->period(), expected[i].period);
        EXPECT_EQ(c->toggled(), expected[i].on);
        EXPECT_EQ(man->channelByName(expected[i].name), c);
    }
    EXPECT_EQ(man->nthChannel(4), nullptr);
    EXPECT_EQ(man->nthChannel(-1), nullptr);
    EXPECT_EQ(man->channelByName(ClientHealthChannelNameSystem), man->nthChannel(0));

    PoXmlElement* sys = man->nthChannel(0)->newSample();
    EXPECT_EQ(Compact(sys), "<sys><t><v></><rp></></><o><v></></><gl><v></><vd></><rd></></><xp><v></></>"
                            "<xm><v></></><wi><v></></><m><ph></><vi></></><c><sp></></>"
                            "<sc><wd></><h></><cd></><zd></></><gd></><sd></><n><li></><gi></></></>");
    sys->deleteMe();
    PoXmlElement* vr = man->channelByName(u"vr")->newSample();
    EXPECT_EQ(Compact(vr), "<vr><vr><ms></><me></><mt></><pr></><ps></><pis></><pl></><pnf></><pp0></><pp1></>"
                           "<pp2></><pp3></><rj></><sse></></></>");
    vr->deleteMe();
    PoXmlElement* knob = man->channelByName(u"knob")->newSample();
    EXPECT_EQ(Compact(knob), "<knob><knob><sv></><tr></><vs></><vb></><uur></><ls></><ssld></><sldd></><wd></>"
                             "<ht></><vsd></><vusd></><vrp></><vurp></><ga></><gv></><dtb></></></>");
    knob->deleteMe();
    PoXmlElement* perf = man->channelByName(u"perf")->newSample();
    EXPECT_EQ(Compact(perf).substr(0, 60), "<perf><s></><gd><fs></><fm></><f></><g></></><p><f></><g></>");
    EXPECT_NE(perf->searchTreeForXmlElement(u"sd", -1), nullptr);
    perf->deleteMe();

    // "std" exists only once asked for.
    EXPECT_EQ(man->channelByName(u"std"), nullptr);
    EXPECT_EQ(man->channelByName(u"no such channel at all"), nullptr);
    ClientHealthChannel* std = man->channel(ClientHealthChannelNameStandard);
    EXPECT_EQ(man->channel(ClientHealthChannelNameStandard), std);
    EXPECT_EQ(man->numChannels(), 5);
    EXPECT_EQ(man->nthChannel(4), std);
    EXPECT_EQ(std->templateElement(), nullptr);
    man->deleteMe();
}

}  // namespace
