// What the full client's test programs share: the installation root each client runs from, the
// local test world's process and its lines, and a pilot's client on a display of its own.
#pragma once

#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Math/Triple.h"
#include "Os/OsQuitSignals.h"
#include "Os/OsRegistry.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace full_client_test {

using namespace station_test;

inline void Sleep(double seconds)
{
    OsSleepMilliseconds(static_cast<int>(seconds * 1000));
}

inline std::vector<u8> Rgba(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<u8> bytes(static_cast<size_t>(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(bytes.data() + static_cast<size_t>(y) * rgba.width() * 4, rgba.constScanLine(y),
                    static_cast<size_t>(rgba.width()) * 4);
    return bytes;
}

// The installation root of the test: the checkout's installation files and content, and the
// content generated in the build tree (the static-data tables, the avatars' body).
inline void FillRoot(const TempRoot& root)
{
    const fs::path checkout = fs::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(checkout / "resources", root.path() / "resources", options);
    fs::copy(checkout / "Resources", root.path() / "Resources", options);
    fs::copy(fs::path(ZAMTA_GENERATED_RESOURCES_DIR), root.path() / "Resources", options);
}

class LocalWorldChild
{
public:
    explicit LocalWorldChild(const TempRoot& root) : child(root, "", {}, true, ZAMTA_LOCAL_WORLD_PATH) {}
    // The value of the world's line "key value" ("" until it came).
    std::string value(const std::string& key)
    {
        child.ended();
        std::smatch m;
        const std::string& out = child.out();
        if (std::regex_search(out, m, std::regex("(^|\n)" + key + " ([^\n]*)\n")))
            return m[2];
        return "";
    }
    Station child;
};

// The client's cluster settings beside its installation: a hosts file with the world's names (its
// host as the home of its avatars) and its view server ("vis1", the host of the pilots' sector)
// at its management address "127.0.0.1:PORT"; and the URL generator's configuration, which the
// client's log-in waits for.
inline void JoinCluster(const TempRoot& root, LocalWorldChild& world)
{
    const std::string visman = world.value("visman");
    const size_t colon = visman.rfind(':');
    ASSERT_NE(colon, std::string::npos) << visman;
    std::ifstream names(world.value("names"));
    ASSERT_TRUE(names.good()) << world.value("names");
    fs::create_directories(root.path() / "Resources" / "Config");
    std::ofstream(root.path() / "Resources" / "Config" / "UrlGenConfig.xml")
        << "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>";
    std::ofstream(root.path() / "clusterconf.dob") << "DnsServer file\nDnsFile \"clusterdns.dob\"\n";
    // The names hold the world's host "localworld".
    std::ofstream(root.path() / "clusterdns.dob") << names.rdbuf() << "S \"vis1:srv\" \"localworld:"
                                                  << visman.substr(colon + 1) << "\"\n";
}

// The full client of a pilot on a display, in the installation root it runs from. The exit's leak
// check is off: the quit path ends the process with the heap's freeing off. The display is named
// through env (which runs the client in its own process), so that the sanitizer keeps its fast
// unwinding: the full unwinding a display brings for the leak suppressions would slow every drawn
// frame's allocations many times.
inline std::unique_ptr<Station> StartClient(const TempRoot& root, const std::string& display, const std::string& address,
                                     const std::string& ca, const std::string& pilot,
                                     const std::vector<std::string>& options = {})
{
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    // The client finds the content in its current folder.
    const fs::path previous = fs::current_path();
    fs::current_path(root.path());
    std::vector<std::string> words{"DISPLAY=" + display, ZAMTA_FULL_CLIENT_PATH, "-a", address, "tlsCaFile=" + ca,
                                   "-pilot", pilot, "-pilotPassword", "secret77"};
    words.insert(words.end(), options.begin(), options.end());
    auto client = std::make_unique<Station>(root, "", words, false, "/usr/bin/env");
    fs::current_path(previous);
    return client;
}

// Where the client last said an avatar stands (its -reportAvatars lines "avatar DOID X Y Z"); false
// until it said so.
inline bool ReportedPlace(Station& client, const std::string& doid, Triple* at)
{
    client.ended();
    const std::string& out = client.out();
    const std::regex line("(^|\n)avatar " + doid + " (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\n");
    bool found = false;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        *at = Triple(std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]));
        found = true;
    }
    return found;
}

// The pilot's doid from the client's log once it has signed on ("" until then).
inline std::string SignedOnDoid(const TempRoot& root, const std::string& pilot)
{
    std::smatch m;
    const std::string log = root.log();
    if (std::regex_search(log, m, std::regex("onLoginDoidChange: loginDoid ([0-9]+), name " + pilot + ", dobHome 127\\.0\\.0\\.1:")))
        return m[1];
    return "";
}

// The client window as it shows now (null until there is a frame), kept in the installation root
// as "NAME.png" (and in the folder ZAMTA_KEEP_CAPTURES names, when set).
inline QImage Capture(const TempRoot& root, const std::string& display, const std::string& window,
                      const std::string& name)
{
    const fs::path shot = root.path() / (name + ".png");
    std::string err;
    ::RunTool({"import", "-display", display, "-window", window, shot.string()}, &err);
    std::error_code none;
    if (const char* keep = std::getenv("ZAMTA_KEEP_CAPTURES"))
        fs::copy_file(shot, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing, none);
    return QImage(QString::fromStdString(shot.string()));
}

// The pixels of the viewport (above the GUI's bar at its foot, 800 by 560) in the avatar body's
// shirt colour, a green well apart from the sky's, the sea's and the GUI's colours under any light,
// and the box that holds them.
struct ShirtPixels
{
    int count = 0;
    QRect box;
};
inline ShirtPixels Shirt(const QImage& image, const QRect& leaveOut = QRect())
{
    ShirtPixels s;
    for (int y = 0; y < std::min(image.height(), 560); ++y)
        for (int x = 0; x < std::min(image.width(), 800); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qGreen(c) > qRed(c) + 80 && qGreen(c) > qBlue(c) + 40 && !leaveOut.contains(x, y)) {
                ++s.count;
                s.box |= QRect(x, y, 1, 1);
            }
        }
    return s;
}

// Waits until the client window shows an avatar's body at the pilot's camera's resting distance:
// its shirt wider than 60 and taller than 80 pixels (the client's first camera sees the avatars
// from afar), its box within a few pixels (the body sways as it stands) in two captures in a row.
// The last capture and its shirt are given back; false when that never came.
inline bool UntilABodyRests(Desktop& desktop, const TempRoot& root, const std::string& display,
                            const std::string& window, const std::string& name, QImage* frame, ShirtPixels* shirt)
{
    *shirt = ShirtPixels();
    return desktop.until(
        [&] {
            *frame = Capture(root, display, window, name);
            const ShirtPixels now = Shirt(*frame);
            const QRect was = shirt->box;
            *shirt = now;
            return now.box.width() > 60 && now.box.height() > 80 && !was.isNull() &&
                   std::abs(now.box.left() - was.left()) <= 3 && std::abs(now.box.right() - was.right()) <= 3 &&
                   std::abs(now.box.top() - was.top()) <= 3 && std::abs(now.box.bottom() - was.bottom()) <= 3;
        },
        kWaitSeconds);
}

// The pilot of the client window on the display turns to her left (her Left key held for a second)
// and walks (her Up key held for three seconds): a few metres off to one side of where she stood.
inline void TurnLeftAndWalk(Desktop& desktop, const std::string& display, const std::string& window)
{
    Xdotool(display, {"windowfocus", "--sync", window});
    Xdotool(display, {"keydown", "Left"});
    desktop.until([] { return false; }, 1.0);
    Xdotool(display, {"keyup", "Left"});
    Xdotool(display, {"keydown", "Up"});
    desktop.until([] { return false; }, 3.0);
    Xdotool(display, {"keyup", "Up"});
}

// What a running client holds: the processes it started (each with its start time, so that a
// reused number is not taken for it), down the whole tree, and the sockets it and they hold open
// (their inode numbers), with the local ports of its TCP sockets.
struct RunningTree
{
    std::vector<std::pair<int, std::string>> processes;
    std::set<std::string> sockets;
    std::set<int> tcpPorts;
};

// The start time of a process ("" when there is none by that number).
inline std::string ProcessStart(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return "";
    // After the name: state (3) ... start time (22).
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

// The sockets of the kernel's tables (TCP, UDP, Unix) by inode: the line of each, and the local
// and remote ports of the TCP ones.
struct SocketTables
{
    std::map<std::string, std::string> byInode;
    std::map<std::string, int> tcpLocalPort;
    // The open TCP sockets (inode not 0) as (local port, remote port).
    std::vector<std::pair<int, int>> tcpOpen;
};
inline SocketTables ReadSocketTables()
{
    SocketTables t;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6", "unix"}) {
        std::ifstream in(std::string("/proc/net/") + table);
        std::string line;
        std::getline(in, line);
        const bool isUnix = std::strcmp(table, "unix") == 0;
        const bool tcp = std::strncmp(table, "tcp", 3) == 0;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> w((std::istream_iterator<std::string>(words)), std::istream_iterator<std::string>());
            // Unix: Num RefCount Protocol Flags Type St Inode [Path]; IP: sl local remote st ... uid timeout inode.
            const size_t at = isUnix ? 6 : 9;
            if (w.size() <= at || w[at] == "0")
                continue;
            t.byInode[w[at]] = std::string(table) + ": " + line;
            if (tcp) {
                const int local = std::stoi(w[1].substr(w[1].find(':') + 1), nullptr, 16);
                const int remote = std::stoi(w[2].substr(w[2].find(':') + 1), nullptr, 16);
                t.tcpLocalPort[w[at]] = local;
                t.tcpOpen.emplace_back(local, remote);
            }
        }
    }
    return t;
}

// The process and every process below it, with the sockets they hold.
inline RunningTree WhatRuns(int pid)
{
    RunningTree tree;
    const SocketTables tables = ReadSocketTables();
    std::vector<int> todo{pid};
    while (!todo.empty()) {
        const int p = todo.back();
        todo.pop_back();
        const fs::path proc = fs::path("/proc") / std::to_string(p);
        std::error_code none;
        if (p != pid)
            tree.processes.emplace_back(p, ProcessStart(p));
        for (const auto& fd : fs::directory_iterator(proc / "fd", none)) {
            const std::string target = fs::read_symlink(fd.path(), none).string();
            if (target.rfind("socket:[", 0) != 0)
                continue;
            const std::string inode = target.substr(8, target.size() - 9);
            tree.sockets.insert(inode);
            if (const auto port = tables.tcpLocalPort.find(inode); port != tables.tcpLocalPort.end())
                tree.tcpPorts.insert(port->second);
        }
        for (const auto& task : fs::directory_iterator(proc / "task", none)) {
            std::ifstream in(task.path() / "children");
            for (int child; in >> child;)
                todo.push_back(child);
        }
    }
    return tree;
}

// What of a client's tree still runs once it has ended, "" for nothing: any process it started,
// any socket it held, and any open TCP socket of another process (the world's) still connected to
// one of its ports.
inline std::string LeftRunning(const RunningTree& tree)
{
    std::string left;
    for (const auto& [pid, start] : tree.processes)
        if (!start.empty() && ProcessStart(pid) == start)
            left += "process " + std::to_string(pid) + " still runs\n";
    const SocketTables now = ReadSocketTables();
    for (const std::string& inode : tree.sockets)
        if (const auto open = now.byInode.find(inode); open != now.byInode.end())
            left += "socket " + inode + " still open: " + open->second + "\n";
    for (const auto& [local, remote] : now.tcpOpen)
        if (tree.tcpPorts.count(remote) != 0)
            left += "port " + std::to_string(local) + " still connected to the client's port " + std::to_string(remote) + "\n";
    return left;
}

// The texts of the crash dumps the client wrote in its installation root, for a failure's message.
inline std::string CrashDumps(const TempRoot& root)
{
    std::string out;
    for (const auto& entry : fs::directory_iterator(root.path()))
        if (entry.path().filename().string().rfind("crashdump_", 0) == 0 && entry.path().extension() == ".txt") {
            std::ifstream in(entry.path());
            out += "\n" + entry.path().filename().string() + ":\n" +
                   std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return out;
}

// The registry store of the client's installation root, for the calls between (the client's own
// store, as the program finds it from XDG_CONFIG_HOME).
struct ClientRegistry
{
    explicit ClientRegistry(const TempRoot& root)
    {
        const std::string folder = (root.path() / "config" / "ZamtaWorks" / "Registry").string();
        OsRegistrySetLocations(folder.c_str(), nullptr);
    }
    ~ClientRegistry() { OsRegistrySetLocations(nullptr, nullptr); }
    ClientRegistry(const ClientRegistry&) = delete;
    ClientRegistry& operator=(const ClientRegistry&) = delete;
};
inline constexpr const char* kLocalSettingsKey = "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings";
inline constexpr u32 kRegistryQword = 11;

// The user's local settings as an earlier session of the client left them: the client window's
// viewport size (800 by 600) and the OpenGL renderer.
inline void SeedSettings(const TempRoot& root)
{
    ClientRegistry registry(root);
    const s64 width = 800, height = 600;
    ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, kLocalSettingsKey, "windowWidth", kRegistryQword, &width, 8),
              OsRegistryOk);
    ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, kLocalSettingsKey, "windowHeight", kRegistryQword, &height, 8),
              OsRegistryOk);
    ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, kLocalSettingsKey, "graphicsPlatform", OsRegistryTypeString,
                                 "OGL", 4),
              OsRegistryOk);
}

// A value of the client's local settings in its store: its type and bytes, false when missing.
inline bool SavedSetting(const TempRoot& root, const char* name, u32* type, std::string* bytes)
{
    ClientRegistry registry(root);
    char data[256];
    u32 size = sizeof data;
    if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, kLocalSettingsKey, name, type, data, &size) != OsRegistryOk)
        return false;
    bytes->assign(data, size);
    return true;
}

// Quits each client as the user's desktop does (SIGTERM, the program's quit path): it ends with
// status 0; the local settings of SeedSettings, read at its start, are in the registry store of its
// installation root as they were, and the store is whole (no half-written copy beside it); nothing
// it started or held is left running, nor is the world still connected to it.
inline void QuitClients(Desktop& desktop, const std::vector<std::pair<Station*, const TempRoot*>>& clients)
{
    for (const auto& quitting : clients) {
        Station* client = quitting.first;
        const TempRoot* root = quitting.second;
        client->ended();
        const RunningTree tree = WhatRuns(client->pid());
        EXPECT_FALSE(tree.sockets.empty()) << "the client holds no socket before its quit";
        ASSERT_TRUE(OsSendTerminate(client->pid()));
        ASSERT_TRUE(client->waitExit()) << client->err();
        EXPECT_EQ(client->status(), 0) << client->err() << CrashDumps(*root);
        EXPECT_TRUE(Contains(root->startupLog(), "QUIT=normal\n")) << root->startupLog();

        // The settings are there after the quit as they were.
        auto number = [&](const char* name) {
            u32 type = 0;
            std::string bytes;
            s64 value = -1;
            if (SavedSetting(*root, name, &type, &bytes) && type == kRegistryQword && bytes.size() == 8)
                std::memcpy(&value, bytes.data(), 8);
            return value;
        };
        EXPECT_EQ(number("windowWidth"), 800);
        EXPECT_EQ(number("windowHeight"), 600);
        u32 type = 0;
        std::string renderer;
        EXPECT_TRUE(SavedSetting(*root, "graphicsPlatform", &type, &renderer));
        EXPECT_EQ(type, OsRegistryTypeString);
        EXPECT_EQ(renderer, std::string("OGL", 4));
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(root->path() / "config" / "ZamtaWorks" / "Registry", none))
            EXPECT_EQ(entry.path().filename(), "HKEY_CURRENT_USER.txt");

        std::string left;
        EXPECT_TRUE(desktop.until(
            [&] {
                left = LeftRunning(tree);
                return left.empty();
            },
            10.0))
            << left;
    }
}

}  // namespace full_client_test
