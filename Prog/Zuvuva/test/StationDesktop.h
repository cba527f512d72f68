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
    std::string display_;
    std::function<void(double)> poll_;
};

}  // namespace station_test
