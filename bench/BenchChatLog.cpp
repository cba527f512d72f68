// Adding lines to a chat log (UTF-8 conversion, row formatting, page handling and the writer
// thread woken by the manager's ten-second event) beside fprintf of the same rows to a buffered
// FILE*. Both write to files in the temporary folder.
#include "ChatLog/ChatLogManager.h"
#include "VirtualQueue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times adding one chat log line and printing one fprintf row, both fed from the same 64 prepared
// lines. Each loop walks that list by index and wraps around, so both sides get the same names,
// texts and colours in the same order, built before the timing starts. The log side also moves the
// virtual clock on by ten seconds after every 64 lines, inside the timed loop, so that cost is
// spread over the lines.
constexpr int kLinesPerFlush = 64;

struct Line
{
    std::u16string name;
    std::u16string text;
    std::string name8;
    std::string text8;
    u32 colour;
};

const std::vector<Line>& Lines()
{
    // Built on the first call and then shared by both benchmarks. The cycles of 4 names, 5 texts
    // and 7 colours only line up again after 140 lines, so no combination repeats within the 64.
    static const std::vector<Line> lines = [] {
        std::vector<Line> out;
        const char* texts[] = {"hi there", "how are you doing today? see the house over by the lake",
                               "lol", "going to the party later, want to come? it starts at nine near the fountain",
                               "nice avatar, where did you get it"};
        for (int i = 0; i < 64; ++i) {
            Line l;
            l.name8 = "Speaker" + std::to_string(i % 4);
            l.text8 = texts[i % 5];
            // Widening byte by byte gives correct UTF-16 only because the names and texts are
            // plain ASCII.
            l.name.assign(l.name8.begin(), l.name8.end());
            l.text.assign(l.text8.begin(), l.text8.end());
            l.colour = 0x102030u * static_cast<u32>(i % 7);
            out.push_back(l);
        }
        return out;
    }();
    return lines;
}

std::filesystem::path Folder(const char* leaf)
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() / leaf;
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so files from an earlier call are cleared first.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

void BM_ChatLogAddLine(benchmark::State& state)
{
    const std::filesystem::path folder = Folder("zamta-bench-chatlog");
    const std::string f = folder.string();
    VirtualQueue vq;
    PoxChatLogManager* manager = NewChatLogManager();
    manager->setDirectory(std::u16string(f.begin(), f.end()).c_str());
    manager->setEventQueue(vq.queue());
    manager->setRunMode(RunModeOperating);
    ChatLog* log = manager->chatLogFactory()->newChatLog(u"Bench");
    const std::vector<Line>& lines = Lines();
    size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i % lines.size()];
        log->addLine(l.name.c_str(), l.text.c_str(), l.colour);
        if (++i % kLinesPerFlush == 0)
            vq.advance(10.0);
    }
    // The manager must go before the folder it was told to write in is removed.
    manager->deleteMe();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ChatLogAddLine);

void BM_FprintfRows(benchmark::State& state)
{
    const std::filesystem::path folder = Folder("zamta-bench-fprintf");
    std::FILE* file = std::fopen((folder / "rows.htm").c_str(), "wb");
    std::fputs("<html><head><title>Chat History</title></head><body><table>\n", file);
    const std::vector<Line>& lines = Lines();
    size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i++ % lines.size()];
        std::fprintf(file, "<tr><td><b>%s</b></td><td><font color=#%02x%02x%02x>%s</font></td></tr>\n",
                     l.name8.c_str(), (l.colour >> 16) & 0xFFu, (l.colour >> 8) & 0xFFu, l.colour & 0xFFu,
                     l.text8.c_str());
    }
    std::fputs("</table></body></html>\n", file);
    std::fclose(file);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FprintfRows);

} // namespace

BENCHMARK_MAIN();
