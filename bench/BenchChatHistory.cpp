// The chat history view beside stock Qt, on the offscreen platform:
// - appending 10,000 lines from alternating speakers to a ChatHistoryWidget (one table row each,
//   gradients and colours), beside QTextEdit::append of the same plain lines and
//   QPlainTextEdit::appendPlainText (target: within 3x of QTextEdit::append);
// - a full re-render of the history when a name arrives, at 1,000 and 5,000 lines;
// - appending one line to a full history of 100, 1,000 and 10,000 lines (the history keeps the
//   last 2,000), beside QPlainTextEdit::appendPlainText with the same maximum block count
//   (target: the cost per line at 10,000 within 1.5x of the cost at 100).
#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/ZamtaQtApp.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

ZamtaQtApp* App()
{
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

struct Names final : PiChatNameDirectory
{
    ChatNameRecord lookupChatName(u64 doid) override
    {
        auto it = names.find(doid);
        return it != names.end() ? ChatNameRecord{true, it->second.c_str()} : ChatNameRecord{};
    }
    std::map<u64, std::u16string> names{{20, u"Ann"}, {30, u"Bob"}};
};

const char16_t* Line(int i)
{
    return i % 3 == 0 ? u"hello there, how is everybody doing today?" : u"fine thanks";
}

void BM_ChatHistoryAppend(benchmark::State& state)
{
    App();
    Names names;
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* history = new ChatHistoryWidget();
        history->setNameDirectory(&names);
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i)
            history->historySink()->messageReceived(i % 2 == 0 ? 20 : 30, Line(i));
        state.PauseTiming();
        delete history;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ChatHistoryAppend)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QTextEditAppend(benchmark::State& state)
{
    App();
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* edit = new QTextEdit();
        edit->setReadOnly(true);
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i)
            edit->append(QString::fromUtf16(Line(i)));
        state.PauseTiming();
        delete edit;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_QTextEditAppend)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QPlainTextEditAppend(benchmark::State& state)
{
    App();
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* edit = new QPlainTextEdit();
        edit->setReadOnly(true);
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i)
            edit->appendPlainText(QString::fromUtf16(Line(i)));
        state.PauseTiming();
        delete edit;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_QPlainTextEditAppend)->Arg(10000)->Unit(benchmark::kMillisecond);

// The bare cost of the history's form: one row appended to one table per line, nothing else.
void BM_QTextTableRowAppend(benchmark::State& state)
{
    App();
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* edit = new QTextEdit();
        edit->setReadOnly(true);
        state.ResumeTiming();
        QTextCursor cursor = edit->textCursor();
        QTextTable* table = cursor.insertTable(1, 1);
        for (int i = 0; i < lines; ++i) {
            if (i > 0)
                table->appendRows(1);
            QTextCursor cell = table->cellAt(table->rows() - 1, 0).firstCursorPosition();
            cell.insertText(QString::fromUtf16(Line(i)));
        }
        state.PauseTiming();
        delete edit;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_QTextTableRowAppend)->Arg(10000)->Unit(benchmark::kMillisecond);

// A name that changes makes the history draw every row again.
void BM_ChatHistoryRerender(benchmark::State& state)
{
    App();
    Names names;
    ChatHistoryWidget history;
    history.setNameDirectory(&names);
    const int lines = static_cast<int>(state.range(0));
    for (int i = 0; i < lines; ++i)
        history.historySink()->messageReceived(i % 2 == 0 ? 20 : 30, Line(i));
    bool flip = false;
    for (auto _ : state) {
        names.names[20] = flip ? u"Ann" : u"Annie";
        flip = !flip;
        history.historySink()->participantEntered(20);
    }
}
BENCHMARK(BM_ChatHistoryRerender)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One line more in a history that already holds the lines of the argument. Below 2,000 the
// history is made with room for just that many, so each line added also drops the oldest, as the
// real history does from 2,000 lines on; at 10,000 it is the real history after 10,000 lines.
void BM_ChatHistoryAppendOne(benchmark::State& state)
{
    App();
    Names names;
    const int lines = static_cast<int>(state.range(0));
    ChatHistoryWidget history(nullptr, std::min(lines, ChatHistoryLinesMax));
    history.setNameDirectory(&names);
    int i = 0;
    for (; i < lines; ++i)
        history.historySink()->messageReceived(i % 2 == 0 ? 20 : 30, Line(i));
    for (auto _ : state) {
        history.historySink()->messageReceived(i % 2 == 0 ? 20 : 30, Line(i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["kept"] = history.lineCount();
}
BENCHMARK(BM_ChatHistoryAppendOne)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_QPlainTextEditAppendOne(benchmark::State& state)
{
    App();
    const int lines = static_cast<int>(state.range(0));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setMaximumBlockCount(std::min(lines, ChatHistoryLinesMax));
    int i = 0;
    for (; i < lines; ++i)
        edit.appendPlainText(QString::fromUtf16(Line(i)));
    for (auto _ : state) {
        edit.appendPlainText(QString::fromUtf16(Line(i)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["kept"] = edit.document()->blockCount();
}
BENCHMARK(BM_QPlainTextEditAppendOne)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
