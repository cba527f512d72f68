// A movie host's user that hands the movie's commands to a recording page's user, as the plug-in
// window does: the command and its arguments as a query. It keeps what the movie sent. And a GUI
// command handler that records each command with its origin.
#pragma once

#include "AppApi/PixGuiManActionFacilitator.h"
#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "NarrowText.h"
#include "RecordingGuiManPages.h"
#include "UiQtWeb/test/RecordingFlashMovieUser.h"

#include <algorithm>
#include <string>
#include <vector>

class PageCommandsToUser final : public PixUiFlashMovieUser
{
public:
    explicit PageCommandsToUser(RecordingGuiManPage* page) : page_(page) {}
    RecordingFlashMovieUser seen;
    void activate() override {}
    void closeWindow(const std::u16string& args) override { seen.closeWindow(args); }
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        seen.onFlashMessage(command, args);
        PoxHttpQuery* query = NewHttpQuery();
        query->setQueryString(args.c_str());
        page_->user->onPageCommand(page_, StringId(command.c_str()), query);
        query->deleteMe();
    }

private:
    RecordingGuiManPage* page_;
};

// Each command as its query string and its origin ("client" without one).
struct OriginRecordingCommands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { seen.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        seen.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    bool got(const std::string& command) const { return std::find(seen.begin(), seen.end(), command) != seen.end(); }
    std::vector<std::string> seen;
};

// What the handler and the page saw, for a failure message.
inline std::string SeenByHandlerAndPage(const OriginRecordingCommands& commands, const RecordingFlashMovieUser& page)
{
    std::string out = " (handler:";
    for (const std::string& c : commands.seen)
        out += " [" + c + "]";
    out += ") (page:";
    for (const std::string& m : page.messages)
        out += " [" + m + "]";
    return out + ")";
}
