// A program's display as a test drives it: windows found by name with xdotool, the login typed,
// and captures of the root window (settled, with the parts that change painted over). Waits run
// the test's own poll function between looks, so a world served by the test keeps running.
#pragma once

#include "StationChild.h"
#include "StationServerTls.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace station_test {

// The chat history pane of a chat window at the screen's top-left corner, and one line's pitch.
inline const QRect kHistory(9, 30, 375, 95);
inline constexpr int kLinePitch = 19;
// The lowest line of the history: the lowest band of the pane that is not its background (the
// colour of the pane's bottom-left pixel), one line's pitch high; up lines higher.
inline QImage HistoryLine(const QImage& screen, int up = 0)
{
    const QRgb background = screen.pixel(kHistory.left(), kHistory.bottom());
    for (int y = kHistory.bottom(); y >= kHistory.top() + kLinePitch; --y)
        for (int x = kHistory.left(); x <= kHistory.right(); ++x)
            if (screen.pixel(x, y) != background)
                return screen.copy(kHistory.left(), y - (up + 1) * kLinePitch + 1, kHistory.width(), kLinePitch);
    return QImage();
}

class Desktop
{
public:
    // poll runs whatever the test serves for about that many seconds.
    Desktop(std::string display, std::function<void(double)> poll) : display_(std::move(display)), poll_(std::move(poll)) {}

    const std::string& display() const { return display_; }

    // Polls until done() holds or the seconds ran out.
    template <class F>
    bool until(F done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            poll_(0.01);
        }
        return done();
    }
    std::string xdotool(std::vector<std::string> args) const { return Xdotool(display_, std::move(args)); }

    // The first visible top-level window of that name ("" when there is none).
    std::string windowId(const std::string& name) const
    {
        const std::string ids = Xdotool(display_, {"search", "--onlyvisible", "--name", "^" + name + "$"});
        return ids.substr(0, ids.find('\n'));
    }
    // Types the name and password into the login window and signs on.
    bool signOn(const std::string& name, const std::string& password, std::string* loginId)
    {
        if (!until([&] { return !windowId("ZamtaIM").empty(); }, kWaitSeconds))
            return false;
        *loginId = windowId("ZamtaIM");
        xdotool({"windowfocus", "--sync", *loginId});
        xdotool({"type", "--delay", "1", name});
        xdotool({"key", "Tab"});
        xdotool({"type", "--delay", "1", password});
        xdotool({"key", "Return"});
        return true;
    }
    // Waits until a window of the messenger other than the buddy window shows (the conversation
    // windows' frame) and the conversation takes typing: its history shows at least that many
    // lines of the participants who are in it (the caller's own line is missing when its window
    // opened after it joined). With a conversation's world started for its window, the window
    // comes up later and the participants' names come in later still.
    bool chatReady(const TempRoot& root, const std::string& buddyWindow, int lines = 1)
    {
        // The windows open at the same corner: the chat's is raised over the buddy window, which
        // a click may have raised after the chat's came up.
        return until([&] { return !chatWindow(buddyWindow).empty(); }, kWaitSeconds) &&
               until(
                   [&] {
                       xdotool({"windowraise", chatWindow(buddyWindow)});
                       return HistoryLines(settled(root, "chat-ready", {})) >= lines;
                   },
                   kWaitSeconds);
    }
    // The lines in the history pane of a chat window at the screen's top-left corner: each is a
    // row framed in grey across the pane (the hint the pane shows while empty is not), so their
    // right edge is grey one pixel inside the pane's, and the pane is white above them. 0 while
    // the window has not its size.
    static int HistoryLines(const QImage& screen)
    {
        constexpr int kRowPitch = 15;
        const int x = kHistory.right() - 1;
        const auto white = [](QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; };
        const auto frame = [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) >= 150 && qRed(c) <= 230; };
        if (screen.width() <= x || screen.height() <= kHistory.bottom() || !white(screen.pixel(x, kHistory.top())))
            return 0;
        int framed = 0;
        for (int y = kHistory.top(); y <= kHistory.bottom(); ++y)
            framed += frame(screen.pixel(x, y)) ? 1 : 0;
        return (framed + 2) / kRowPitch;
    }
    // Double-clicks at (x, y) in the buddy window until a conversation window shows (a click on a
    // row that is not there yet opens nothing), then waits until it takes typing.
    bool openChat(const TempRoot& root, const std::string& buddyWindow, int x, int y, int lines = 1)
    {
        bool shown = false;
        for (int tries = 0; tries < 3 && !shown; ++tries) {
            xdotool({"mousemove", "--window", buddyWindow, std::to_string(x), std::to_string(y), "click", "--repeat",
                     "2", "1"});
            shown = until([&] { return !chatWindow(buddyWindow).empty(); }, kWaitSeconds / 3);
        }
        return shown && chatReady(root, buddyWindow, lines);
    }
    // Captures the root window into the root's folder (and into ZAMTA_KEEP_CAPTURES when set).
    fs::path capture(const TempRoot& root, const std::string& name) const
    {
        const fs::path shot = root.path() / (name + ".png");
        std::string err;
        ::RunTool({"import", "-display", display_, "-window", "root", shot.string()}, &err);
        if (const char* keep = std::getenv("ZAMTA_KEEP_CAPTURES"))
            fs::copy_file(shot, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
        return shot;
    }
    // Captures until two captures in a row agree (bounded), the parts that change painted over.
    QImage settled(const TempRoot& root, const std::string& name, const std::vector<QRect>& masks)
    {
        QImage last = Masked(capture(root, name), masks);
        until(
            [&] {
                poll_(0.15);
                QImage next = Masked(capture(root, name), masks);
                const bool same = next == last;
                last = next;
                return same;
            },
            5.0);
        return last;
    }
    // A capture with the parts that change painted over.
    static QImage Masked(const fs::path& shot, const std::vector<QRect>& masks)
    {
        QImage image(QString::fromStdString(shot.string()));
        for (const QRect& r : masks)
            for (int y = r.top(); y <= r.bottom() && y < image.height(); ++y)
                for (int x = r.left(); x <= r.right() && x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(0, 0, 0));
        return image;
    }

private:
    // The first visible window of the messenger other than the buddy window ("" when none).
    std::string chatWindow(const std::string& buddyWindow) const
    {
        const std::string ids = Xdotool(display_, {"search", "--onlyvisible", "--name", "^ZamtaIM$"}) + "\n";
        for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at && ids.substr(at, end - at) != buddyWindow)
                return ids.substr(at, end - at);
        return "";
    }

    std::string display_;
    std::function<void(double)> poll_;
};

}  // namespace station_test
