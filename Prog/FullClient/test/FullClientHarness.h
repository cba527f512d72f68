// What the full client's test programs share: the installation root each client runs from, the
// local test world's process and its lines, and a pilot's client on a display of its own.
#pragma once

#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Math/Triple.h"
#include "Os/OsQuitSignals.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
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

// The client's cluster settings beside its installation: a hosts file naming the world's view
// server ("vis1", the host of the pilots' sector) at its management address "127.0.0.1:PORT"; and
// the URL generator's configuration, which the client's log-in waits for.
inline void JoinCluster(const TempRoot& root, const std::string& visman)
{
    const size_t colon = visman.rfind(':');
    ASSERT_NE(colon, std::string::npos) << visman;
    fs::create_directories(root.path() / "Resources" / "Config");
    std::ofstream(root.path() / "Resources" / "Config" / "UrlGenConfig.xml")
        << "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>";
    std::ofstream(root.path() / "clusterconf.dob") << "DnsServer file\nDnsFile \"clusterdns.dob\"\n";
    std::ofstream(root.path() / "clusterdns.dob") << "A \"localworld\" " << visman.substr(0, colon)
                                                  << "\nS \"vis1:srv\" \"localworld:" << visman.substr(colon + 1) << "\"\n";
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

}  // namespace full_client_test
