// The chat history view on the offscreen platform: rows, their gradients and colours (checked
// against test/data/chat_name_colours.py), names arriving late, system lines, following, and the
// limit of lines kept.
#include "ImQt/ChatHistoryWidget.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Names final : PiChatNameDirectory
{
    ChatNameRecord lookupChatName(u64 doid) override
    {
        auto it = names.find(doid);
        if (it == names.end())
            return {};
        return {true, it->second.c_str()};
    }
    std::map<u64, std::u16string> names;
};

struct Row
{
    std::string background;  // "white" or "grey"
    std::string name;
    u32 nameColour;
    std::string text;
    u32 textColour;
};

u32 Rgb(const QColor& c)
{
    return (u32(c.red()) << 16) | (u32(c.green()) << 8) | u32(c.blue());
}

// The rows of the history as drawn: one paragraph each in the rows' frame.
std::vector<Row> Rows(ChatHistoryWidget& w)
{
    std::vector<Row> rows;
    QTextFrame* frame = w.rowFrame();
    if (frame == nullptr)
        return rows;
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        Row row{};
        const QGradient* g = block.blockFormat().background().gradient();
        row.background = g == nullptr ? "none" : g->stops().size() == 2 ? "white" : "grey";
        int part = 0;
        for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f, ++part) {
            const QTextFragment frag = f.fragment();
            if (part == 0) {
                row.name = frag.text().toStdString();
                row.nameColour = Rgb(frag.charFormat().foreground().color());
            } else {
                row.text += frag.text().toStdString();
                row.textColour = Rgb(frag.charFormat().foreground().color());
            }
        }
        rows.push_back(row);
    }
    return rows;
}

class ChatHistoryTest : public ::testing::Test
{
protected:
    ChatHistoryTest()
    {
        history.setNameDirectory(&names);
        names.names = {{20, u"Ann"}, {30, u"Bob"}, {40, u"Cy"}};
    }
    void say(u64 doid, const char16_t* text) { history.historySink()->messageReceived(doid, text); }

    bool appMade = (ImTestApp(), true);
    Names names;
    ChatHistoryWidget history;
};

TEST_F(ChatHistoryTest, EachChangeOfSpeakerFlipsTheRowGradient)
{
    EXPECT_EQ(history.placeholderText().toStdString(), "Click on the 3D view below and start typing to send a message.");
    QSignalSpy added(&history, &ChatHistoryWidget::messageAdded);
    say(20, u"hello");
    EXPECT_TRUE(history.placeholderText().isEmpty());
    say(20, u"anyone?");
    say(30, u"hi Ann");
    say(40, u"<b>hey</b> all");
    say(20, u"welcome");
    EXPECT_EQ(added.count(), 5);
    const std::vector<Row> rows = Rows(history);
    ASSERT_EQ(rows.size(), 5u);
    const char* expected[] = {"white", "white", "grey", "white", "grey"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].background, expected[i]) << i;
    EXPECT_EQ(rows[0].name, " Ann: ");
    EXPECT_EQ(rows[0].text, "hello");
    // Server text is shown as it is, never as markup.
    EXPECT_EQ(rows[3].text, "<b>hey</b> all");
    // Without an assigned colour the text is black.
    EXPECT_EQ(rows[2].textColour, 0u);

    history.setFont(GoldenFont());
    history.resize(400, 200);
    EXPECT_EQ(CompareWithGolden(history.grab().toImage(), "chat_history_rows"), "");
}

TEST_F(ChatHistoryTest, NameColoursMatchTheIndependentComputation)
{
    // doid, lightened colour, name colour: from test/data/chat_name_colours.py.
    struct Case
    {
        u64 doid;
        u32 light;
        u32 name;
    } cases[] = {
        {0, 0xf8deba, 0xae9c82}, {1, 0xdfdad6, 0x9c9996}, {2, 0xffdfef, 0xb39ca8}, {3, 0xeaeaea, 0xa4a4a4},
        {4, 0xffd0d0, 0xb39292}, {5, 0xedf8ba, 0xa6ae82}, {6, 0xd4eae1, 0x95a49e}, {7, 0xe9e9c4, 0xa3a389},
        {8, 0xe6ebfb, 0xa1a5b0}, {9, 0xffdfd0, 0xb39c92}, {10, 0xbfedd8, 0x86a697}, {20, 0xffd0d0, 0xb39292},
        {255, 0xffffd0, 0xb3b392}, {256, 0xffdfd0, 0xb39c92}, {1000, 0xeaeaea, 0xa4a4a4},
        {65537, 0xffdfef, 0xb39ca8}, {4294967296ull, 0xdfdad6, 0x9c9996}, {123456789012ull, 0xdfdad6, 0x9c9996},
        {9223372036854775807ull, 0xe6ebfb, 0xa1a5b0}, {18446744073709551615ull, 0xe6ebfb, 0xa1a5b0},
    };
    for (const Case& c : cases)
        say(c.doid, u"x");
    const std::vector<Row> rows = Rows(history);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].doid);
        ASSERT_NE(history.member(cases[i].doid), nullptr);
        EXPECT_EQ(history.member(cases[i].doid)->colour, cases[i].light);
        EXPECT_EQ(rows[i].nameColour, cases[i].name);
    }
    // Doid 1 is the system participant.
    EXPECT_EQ(rows[1].name, " System: ");
    EXPECT_EQ(history.member(1)->name.toStdString(), "System");
}

TEST_F(ChatHistoryTest, ALateNameRendersEveryRowAgainAndColoursApplyFromThen)
{
    say(50, u"who am I");
    say(20, u"you tell me");
    EXPECT_EQ(Rows(history)[0].name, " : ");
    history.historySink()->setParticipantColour(20, 0x123456);
    names.names[50] = u"Dee";
    // A line from the nameless participant looks the name up again: every row is drawn anew.
    say(50, u"I am Dee");
    const std::vector<Row> rows = Rows(history);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, " Dee: ");
    EXPECT_EQ(rows[1].textColour, 0x123456u);
    EXPECT_EQ(rows[2].name, " Dee: ");
    EXPECT_EQ(rows[0].background, "white");
    EXPECT_EQ(rows[1].background, "grey");
    EXPECT_EQ(rows[2].background, "white");
    // Leaving and coming back keeps the participant.
    history.historySink()->participantLeft(50);
    EXPECT_FALSE(history.member(50)->present);
    history.historySink()->participantEntered(50);
    EXPECT_TRUE(history.member(50)->present);
}

TEST_F(ChatHistoryTest, TheViewFollowsOnlyWithinFiveOfTheEnd)
{
    history.resize(300, 120);
    history.show();
    for (int i = 0; i < 40; ++i)
        say(20, u"line");
    QScrollBar* bar = history.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 20);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() - 10);
    const int held = bar->value();
    say(30, u"new");
    EXPECT_EQ(bar->value(), held);
    bar->setValue(bar->maximum() - 5);
    say(30, u"newer");
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ChatHistoryTest, KeepsTheLastTwoThousandLinesInOrder)
{
    // 2,000 lines from Ann and Bob by turns, then three more: the first three go.
    for (int i = 0; i < ChatHistoryLinesMax + 3; ++i)
        say(i % 2 == 0 ? 20 : 30, QString::number(i).toStdU16String().c_str());
    EXPECT_EQ(history.lineCount(), 2000);
    std::vector<Row> rows = Rows(history);
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows.front().text, "3");
    EXPECT_EQ(rows.front().name, " Bob: ");
    EXPECT_EQ(rows.back().text, "2002");
    // Every row keeps its own look: the speaker changes each line, so the gradients alternate.
    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_NE(rows[i].background, rows[i - 1].background) << i;
    // A new name renders the kept lines only, and the limit holds after it.
    names.names[30] = u"Bobby";
    history.historySink()->participantEntered(30);
    rows = Rows(history);
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows.front().text, "3");
    EXPECT_EQ(rows.front().name, " Bobby: ");
    say(20, u"after");
    rows = Rows(history);
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows.front().text, "4");
    EXPECT_EQ(rows.front().name, " Ann: ");
    EXPECT_EQ(rows.back().text, "after");
}

} // namespace
