// One full client against the local test world, as the full client's tests run them: the world
// (LocalWorld) and the client (FullClient, its -reportTimes lines) each a process of its own, the
// client on an Xvfb display (1280x1024x24, started here) drawing with Mesa's llvmpipe, its pilot
// signed on at once.
//
// BM_FullClientFrames: once the pilot's avatar stands in the view at rest (its shirt's box the
// same in two captures in a row, the ground at the viewport's foot unchanged for two seconds),
// the next 600 main steps: each step's milliseconds (median, 99th percentile, maximum), those of
// the steps that drew, and the steps and views per second. A capture after the steps is kept as
// "BenchFullClient-scene.png" in the current folder, to be looked at.
//
// BM_Glmark2: glmark2's default benchmarks at 800x600 (the client's viewport) on the same display
// and driver, the machine's drawing yardstick: its score and the median of its scenes' frame
// times.
//
// BM_FullClientStartupToFirstSwap: from the making of the client's configuration (AppConfig) to
// the end of its first frame's swap, and from the spawn; the three slowest start-up steps in the
// label, every step on the standard error.
#include "BenchXvfb.h"

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsRegistry.h"

#include <QImage>
#include <QRect>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kSteps = 600;
constexpr double kWaitSeconds = 180.0;

const std::string& SharedDisplay()
{
    static BenchXvfb xvfb("1280x1024x24");
    return xvfb.display();
}

// A child process with its output collected.
class Child
{
public:
    explicit Child(const std::vector<std::string>& args) { started_ = OsSpawnWithPipes(args, &child_) == 0; }
    ~Child()
    {
        end();
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return started_; }
    // Collects what it wrote; true once it has ended.
    bool poll()
    {
        for (auto [fd, text] : {std::pair{child_.outFd, &out_}, std::pair{child_.errFd, &err_}}) {
            char buffer[4096];
            for (long long n; (n = OsReadPipe(fd, buffer, sizeof buffer)) > 0;)
                text->append(buffer, static_cast<size_t>(n));
        }
        if (started_ && !ended_ && OsTryReapChild(child_.pid, &status_))
            ended_ = true;
        return !started_ || ended_;
    }
    // SIGTERM, then SIGKILL after the grace.
    void end(unsigned graceMs = 10000)
    {
        if (started_ && !ended_)
            OsEndChild(child_.pid, graceMs);
        ended_ = true;
    }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    OsChildProcess child_;
    bool started_ = false;
    bool ended_ = false;
    int status_ = -1;
    std::string out_;
    std::string err_;
};

// Runs a tool to its end or the deadline; its standard output.
std::string ToolOutput(const std::vector<std::string>& args, double seconds = 20.0)
{
    Child tool(args);
    const double deadline = OsMonotonicSeconds() + seconds;
    while (!tool.poll() && OsMonotonicSeconds() < deadline)
        OsSleepMilliseconds(5);
    return tool.out();
}

fs::path NewRoot(const char* tag)
{
    const fs::path root = fs::temp_directory_path() /
                          (std::string("zamta-bench-full-client-") + tag + "-" + std::to_string(OsMonotonicNanoseconds()));
    fs::create_directories(root);
    return root;
}

// The process environment of a program run in that installation root.
void UseRoot(const fs::path& root, const std::string& display)
{
    OsSetenv("ZamtaRootPath", root.c_str());
    OsUnsetenv("ZAMTALOGFILE");
    OsSetenv("ZAMTASLEEP", "1");
    OsSetenv("XDG_RUNTIME_DIR", root.c_str());
    OsSetenv("XDG_CONFIG_HOME", (root / "config").c_str());
    OsSetenv("CI", "1");
    if (display.empty()) {
        OsUnsetenv("DISPLAY");
    } else {
        OsSetenv("DISPLAY", display.c_str());
        OsSetenv("GALLIUM_DRIVER", "llvmpipe");
        OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
}

// The world and one client's installation root, its content copied in, its cluster settings
// naming the world's view server and its local settings an 800x600 OpenGL viewport, as the full
// client's tests make them.
class Scene
{
public:
    Scene() : worldRoot_(NewRoot("world")), root_(NewRoot("client"))
    {
        UseRoot(worldRoot_, "");
        world_ = std::make_unique<Child>(std::vector<std::string>{ZAMTA_LOCAL_WORLD_PATH});
        until([&] { return out("ready") != "-" || world_->poll(); }, 60.0);
        if (out("ready") == "-") {
            error_ = "the local world did not start: " + world_->err();
            return;
        }
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        fs::copy(fs::path(ZAMTA_SOURCE_DIR) / "resources", root_ / "resources", options);
        fs::copy(fs::path(ZAMTA_SOURCE_DIR) / "Resources", root_ / "Resources", options);
        fs::copy(fs::path(ZAMTA_GENERATED_RESOURCES_DIR), root_ / "Resources", options);
        const std::string visman = out("visman");
        const size_t colon = visman.rfind(':');
        fs::create_directories(root_ / "Resources" / "Config");
        std::ofstream(root_ / "Resources" / "Config" / "UrlGenConfig.xml")
            << "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>";
        std::ofstream(root_ / "clusterconf.dob") << "DnsServer file\nDnsFile \"clusterdns.dob\"\n";
        // The world's names (its host "localworld" and the homes of its avatars), then its view server.
        std::ifstream names(out("names"));
        std::ofstream(root_ / "clusterdns.dob") << names.rdbuf() << "S \"vis1:srv\" \"localworld:"
                                                << visman.substr(colon + 1) << "\"\n";
        const std::string registry = (root_ / "config" / "ZamtaWorks" / "Registry").string();
        OsRegistrySetLocations(registry.c_str(), nullptr);
        const char* key = "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings";
        const s64 width = 800, height = 600;
        OsRegistrySetValue(OsRegistryRoot::CurrentUser, key, "windowWidth", 11, &width, 8);
        OsRegistrySetValue(OsRegistryRoot::CurrentUser, key, "windowHeight", 11, &height, 8);
        OsRegistrySetValue(OsRegistryRoot::CurrentUser, key, "graphicsPlatform", OsRegistryTypeString, "OGL", 4);
        OsRegistrySetLocations(nullptr, nullptr);
    }
    ~Scene()
    {
        client_.reset();
        world_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::remove_all(worldRoot_, ignored);
    }

    const std::string& error() const { return error_; }
    const fs::path& root() const { return root_; }
    Child& client() { return *client_; }

    // The client of the pilot on the shared display, started from its installation root; the
    // monotonic time of the spawn.
    double startClient(const std::string& pilot)
    {
        UseRoot(root_, SharedDisplay());
        const fs::path previous = fs::current_path();
        fs::current_path(root_);
        const double spawn = OsMonotonicSeconds();
        client_ = std::make_unique<Child>(std::vector<std::string>{ZAMTA_FULL_CLIENT_PATH, "-a", out("address"),
                                                                   "tlsCaFile=" + out("ca"), "-pilot", pilot,
                                                                   "-pilotPassword", "secret77", "-reportTimes"});
        fs::current_path(previous);
        if (!client_->started())
            error_ = "the client did not start";
        return spawn;
    }

    // Collects both children's output until done() holds, the client ends or the seconds ran out;
    // done() is asked every periodMs milliseconds.
    template <class F>
    bool until(F done, double seconds, int periodMs = 5)
    {
        const double deadline = OsMonotonicSeconds() + seconds;
        for (;;) {
            world_->poll();
            const bool ended = client_ != nullptr && client_->poll();
            if (done())
                return true;
            if (ended || OsMonotonicSeconds() > deadline)
                return false;
            OsSleepMilliseconds(periodMs);
        }
    }
    void pause(double seconds)
    {
        until([] { return false; }, seconds);
    }

private:
    // The value of the world's line "key value" ("-" until it came).
    std::string out(const std::string& key) const
    {
        std::smatch m;
        const std::string& text = world_->out();
        if (std::regex_search(text, m, std::regex("(^|\n)" + key + "( ([^\n]*))?\n")))
            return m[3];
        return "-";
    }

    fs::path worldRoot_;
    fs::path root_;
    std::unique_ptr<Child> world_;
    std::unique_ptr<Child> client_;
    std::string error_;
};

// The client window once mapped ("" when it did not come).
std::string ClientWindow(Scene& scene)
{
    std::string window;
    scene.until(
        [&] {
            const std::string ids = ToolOutput({"xdotool", "search", "--onlyvisible", "--name", "Client Title Bar"});
            window = ids.substr(0, ids.find('\n'));
            return !window.empty();
        },
        kWaitSeconds, 200);
    return window;
}

QImage Capture(const std::string& window, const fs::path& shot)
{
    ToolOutput({"import", "-display", SharedDisplay(), "-window", window, shot.string()});
    return QImage(QString::fromStdString(shot.string()));
}

// The box of the viewport's pixels (above the GUI's bar, 800 by 560) in the avatar body's shirt
// colour, a green well apart from the sky's, the sea's and the GUI's.
QRect ShirtBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < std::min(image.height(), 560); ++y)
        for (int x = 0; x < std::min(image.width(), 800); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qGreen(c) > qRed(c) + 80 && qGreen(c) > qBlue(c) + 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Waits until the pilot's avatar stands in the view at rest: its shirt wider than 60 and taller
// than 80 pixels, its box within 3 pixels in two captures in a row, and the ground at the foot of
// the viewport's middle column unchanged for two seconds.
bool UntilTheSceneRests(Scene& scene, const std::string& window)
{
    const fs::path shot = scene.root() / "rest.png";
    QRect was;
    QImage footWas;
    double footSince = OsMonotonicSeconds();
    return scene.until(
        [&] {
            const QImage image = Capture(window, shot);
            const QRect box = ShirtBox(image);
            const QImage foot = image.copy(396, 460, 8, 100);
            const double now = OsMonotonicSeconds();
            if (foot != footWas) {
                footWas = foot;
                footSince = now;
            }
            const bool rests = box.width() > 60 && box.height() > 80 && !was.isNull() &&
                               std::abs(box.left() - was.left()) <= 3 && std::abs(box.right() - was.right()) <= 3 &&
                               std::abs(box.top() - was.top()) <= 3 && std::abs(box.bottom() - was.bottom()) <= 3;
            was = box;
            if (rests && now - footSince >= 2.0)
                return true;
            scene.pause(0.5);
            return false;
        },
        kWaitSeconds);
}

struct Step
{
    double start;
    double ms;
    bool drew;
};

// The client's step lines that began at or after from, read as they come.
class StepReader
{
public:
    explicit StepReader(double from) : from_(from) {}
    const std::vector<Step>& read(const std::string& out)
    {
        for (size_t end; (end = out.find('\n', at_)) != std::string::npos; at_ = end + 1) {
            Step s{};
            int drew = 0;
            if (std::sscanf(out.c_str() + at_, "step %lf %lf %d", &s.start, &s.ms, &drew) == 3 && s.start >= from_) {
                s.drew = drew != 0;
                steps_.push_back(s);
            }
        }
        return steps_;
    }

private:
    double from_;
    size_t at_ = 0;
    std::vector<Step> steps_;
};

// The median, 99th percentile and maximum of the values.
void ReportSpread(benchmark::State& state, std::vector<double> values, const std::string& prefix)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[prefix + "_median_ms"] = values[values.size() / 2];
    state.counters[prefix + "_p99_ms"] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    state.counters[prefix + "_max_ms"] = values.back();
}

void BM_FullClientFrames(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        if (scene.error().empty())
            scene.startClient("ann");
        const std::string window = scene.error().empty() ? ClientWindow(scene) : "";
        if (window.empty()) {
            state.SkipWithError(scene.error().empty() ? "no client window" : scene.error().c_str());
            break;
        }
        // The window is active, as a window manager makes the window it maps (an inactive
        // program's view is dimmed).
        ToolOutput({"xdotool", "windowfocus", "--sync", window});
        if (!UntilTheSceneRests(scene, window)) {
            state.SkipWithError("the pilot's avatar did not come to rest in the view");
            break;
        }
        // Read a few times a second, so that the reading takes little from the client.
        StepReader reader(OsMonotonicSeconds());
        std::vector<Step> steps;
        scene.until(
            [&] {
                steps = reader.read(scene.client().out());
                return steps.size() >= kSteps;
            },
            kWaitSeconds, 250);
        if (steps.size() < kSteps) {
            state.SkipWithError("the client stopped stepping");
            break;
        }
        steps.resize(kSteps);
        const QImage after = Capture(window, "BenchFullClient-scene.png");
        std::vector<double> all, drawn;
        for (const Step& s : steps) {
            all.push_back(s.ms);
            if (s.drew)
                drawn.push_back(s.ms);
        }
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(sorted[sorted.size() / 2] / 1000.0);
        ReportSpread(state, all, "frame");
        ReportSpread(state, drawn, "drawn");
        const double span = steps.back().start - steps.front().start;
        state.counters["steps_per_s"] = span > 0.0 ? (kSteps - 1) / span : 0.0;
        state.counters["views_per_s"] = span > 0.0 ? drawn.size() * (kSteps - 1.0) / kSteps / span : 0.0;
        state.counters["shirt_height_px"] = ShirtBox(after).height();
        scene.client().end();
    }
}

void BM_Glmark2(benchmark::State& state)
{
    OsSetenv("DISPLAY", SharedDisplay().c_str());
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    for (auto _ : state) {
        const std::string out = ToolOutput({"glmark2", "-s", "800x600"}, 1800.0);
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("glmark2 Score: ([0-9]+)"))) {
            state.SkipWithError(("no glmark2 score: " + out).c_str());
            break;
        }
        state.counters["score"] = std::stod(m[1]);
        std::vector<double> frames;
        const std::regex scene("FrameTime: ([0-9.]+) ms");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), scene); it != std::sregex_iterator(); ++it)
            frames.push_back(std::stod((*it)[1]));
        state.counters["scenes"] = static_cast<double>(frames.size());
        ReportSpread(state, frames, "scene_frame");
        std::sort(frames.begin(), frames.end());
        state.SetIterationTime(frames.empty() ? 0.0 : frames[frames.size() / 2] / 1000.0);
        if (std::regex_search(out, m, std::regex("GL_RENDERER: *([^\n]*)")))
            state.SetLabel(m[1]);
    }
}

void BM_FullClientStartupToFirstSwap(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        const double spawn = scene.error().empty() ? scene.startClient("ann") : 0.0;
        std::smatch m;
        const std::regex swap("(^|\n)firstswap ([0-9.]+) ([0-9.]+)\n");
        if (!scene.error().empty() ||
            !scene.until([&] { return std::regex_search(scene.client().out(), m, swap); }, kWaitSeconds)) {
            state.SkipWithError(scene.error().empty() ? "no first swap" : scene.error().c_str());
            break;
        }
        const double firstSwapMs = std::stod(m[2]);
        const double swapAt = std::stod(m[3]);
        std::vector<std::pair<double, std::string>> steps;
        const std::string out = scene.client().out();
        const std::regex line("(^|\n)startup ([0-9.-]+) ([^\n]*)");
        std::fprintf(stderr, "start-up steps (ms):\n");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
            steps.emplace_back(std::stod((*it)[2]), (*it)[3]);
            std::fprintf(stderr, "  %10.3f  %s\n", steps.back().first, steps.back().second.c_str());
        }
        std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string label;
        for (size_t i = 0; i < 3 && i < steps.size(); ++i) {
            state.counters["slowest" + std::to_string(i + 1) + "_ms"] = steps[i].first;
            label += (i > 0 ? "; " : "") + steps[i].second;
        }
        state.SetLabel(label);
        state.counters["first_swap_ms"] = firstSwapMs;
        state.counters["spawn_to_first_swap_ms"] = (swapAt - spawn) * 1000.0;
        state.SetIterationTime(firstSwapMs / 1000.0);
        scene.client().end();
    }
}

}  // namespace

BENCHMARK(BM_FullClientStartupToFirstSwap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullClientFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glmark2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
